// Rotation, scaling, the orthographic and frustum projections, inverses and
// the normal matrix, checked by what they do to points, vectors and each other.
// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <cmath>
#include <limits>
#include <random>

#include "float_bits.h"

namespace {

const float eps = 1.0f / (1 << 23);

bool isZeroOrUnit(float f) { return f == 0.0f || f == 1.0f || f == -1.0f; }

mat4 (*const axisRotations[])(GLfloat) = {RotateX, RotateY, RotateZ};

TEST(Rotate, WholeQuarterTurnsAreExact) {
    const vec3 axes[] = {vec3(1, 0, 0), vec3(0, 41, 0), vec3(0, 0, -1e-3f)};
    for (int k = -12; k <= 12; ++k) {
        for (float angle : {90.0f * float(k), 90.0f * float(k) + 3600000.0f}) {
            SCOPED_TRACE(angle);
            for (auto rotate : axisRotations) {
                const mat4 m = rotate(angle);
                for (int i = 0; i < 16; ++i) EXPECT_TRUE(isZeroOrUnit(m[i / 4][i % 4])) << i;
            }
            for (const vec3& axis : axes) {
                const mat4 m = Rotate(angle, axis);
                for (int i = 0; i < 16; ++i) EXPECT_TRUE(isZeroOrUnit(m[i / 4][i % 4])) << i;
            }
        }
    }
    // So quarter turns compose exactly.
    for (auto rotate : axisRotations) {
        EXPECT_EQ(rotate(90) * rotate(90), rotate(180));
        EXPECT_EQ(rotate(90) * rotate(-90), mat4());
        EXPECT_EQ(rotate(90) * rotate(90) * rotate(90) * rotate(90), mat4());
        EXPECT_EQ(rotate(270), rotate(-90));
        EXPECT_EQ(rotate(450), rotate(90));
    }
}

// Counter-clockwise seen from the axis's tip: each axis turns into the next.
TEST(Rotate, DirectionOfTurn) {
    struct Case {
        mat4 m;
        vec4 from, to;
    } cases[] = {
        {RotateX(90), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0)},
        {RotateY(90), vec4(0, 0, 1, 0), vec4(1, 0, 0, 0)},
        {RotateZ(90), vec4(1, 0, 0, 0), vec4(0, 1, 0, 0)},
        {Rotate(90, vec3(0, 0, -2)), vec4(1, 0, 0, 0), vec4(0, -1, 0, 0)},
        {RotateZ(-90), vec4(0, 1, 0, 1), vec4(1, 0, 0, 1)},
        {RotateY(180), vec4(1, 2, 3, 1), vec4(-1, 2, -3, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.m * c.from, c.to) << c.m;
    // A third of a turn about the diagonal cycles the axes: x to y to z.
    const mat4 third = Rotate(120, vec3(1, 1, 1));
    const vec4 y = third * vec4(1, 0, 0, 0), z = third * vec4(0, 1, 0, 0);
    EXPECT_NEAR(length(y - vec4(0, 1, 0, 0)), 0.0f, 2 * eps);
    EXPECT_NEAR(length(z - vec4(0, 0, 1, 0)), 0.0f, 2 * eps);
    // The axis itself stays.
    const vec4 axis(0.3f, -0.5f, 0.8f, 0);
    EXPECT_NEAR(length(Rotate(33, vec3(axis)) * axis - axis), 0.0f, 4 * eps);
}

// R R^T = I and det R = 1 for any angle and axis, within a few roundings of
// each element (each is rounded once from double, then nine products summed).
TEST(Rotate, TimesItsTransposeIsTheIdentity) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> angle(-1000.0f, 1000.0f), coord(-5.0f, 5.0f);
    for (int n = 0; n < 2000; ++n) {
        const vec3 axis(coord(rng), coord(rng), coord(rng));
        if (length(axis) < 0.1f) continue;
        const mat4 r = Rotate(angle(rng), axis);
        const mat4 p = r * transpose(r);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) ASSERT_NEAR(p[i][j], i == j, 4 * eps) << r;
        ASSERT_NEAR(determinant(r), 1.0f, 8 * eps) << r;
    }
}

TEST(Rotate, BadArgumentsGiveNaN) {
    for (const mat4& m :
         {RotateX(std::numeric_limits<float>::quiet_NaN()),
          RotateY(std::numeric_limits<float>::infinity()), Rotate(30, vec3(0, 0, 0))}) {
        EXPECT_TRUE(std::isnan(m[1][1])) << m;
        EXPECT_EQ(m[3], vec4(0, 0, 0, 1));
    }
}

TEST(Scale, ScalesEachAxis) {
    EXPECT_EQ(Scale(2, 3, 4) * vec4(1, 1, 1, 1), vec4(2, 3, 4, 1));
    EXPECT_EQ(Scale(2, 3, 4) * vec4(1, 1, 1, 0), vec4(2, 3, 4, 0));
    EXPECT_EQ(Scale(vec3(2, 3, 4)), Scale(2, 3, 4));
    EXPECT_EQ(Scale(vec4(2, 3, 4, 7)), Scale(2, 3, 4));  // w is ignored
    EXPECT_EQ(Scale(5), Scale(5, 5, 5));
    EXPECT_EQ(Scale(5)[3][3], 1.0f);
    EXPECT_EQ(Scale(2, 3, 4) * Scale(0.5f, 1, 0.25f), Scale(1, 3, 1));
}

struct Box {
    float left, right, bottom, top, zNear, zFar;
};
const Box boxes[] = {{-1, 1, -1, 1, 1, 10},
                     {0, 640, 480, 0, 0.5f, 2},
                     {-3, 5, -2, 7, 0.1f, 100},
                     {2, 3, 4, 5, 6, 7}};

vec4 divided(const vec4& p) { return vec4(p.x / p.w, p.y / p.w, p.z / p.w, 1); }

void expectNear(const vec4& a, const vec4& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// The eight corners of the box land on the corners of the clip cube, the
// near face at depth -1 and the far one at +1.
TEST(Ortho, BoxCornersLandOnTheClipCube) {
    for (const Box& b : boxes) {
        const mat4 m = Ortho(b.left, b.right, b.bottom, b.top, b.zNear, b.zFar);
        for (int c = 0; c < 8; ++c) {
            const float x = c & 1 ? b.right : b.left, y = c & 2 ? b.top : b.bottom;
            const float z = c & 4 ? -b.zFar : -b.zNear;
            const vec4 clip = m * vec4(x, y, z, 1);
            expectNear(clip, vec4(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1, 1), 8 * eps);
            EXPECT_EQ(clip.w, 1.0f);
        }
    }
    EXPECT_EQ(Ortho2D(0, 640, 480, 0), Ortho(0, 640, 480, 0, -1, 1));
    expectNear(Ortho2D(0, 4, 0, 2) * vec4(1, 1.5f, 0, 1), vec4(-0.5f, 0.5f, 0, 1), 2 * eps);
}

// Corners of the near rectangle, and their continuations to the far plane,
// land on the corners of the clip cube after the division by w.
TEST(Frustum, CornersLandOnTheClipCube) {
    for (const Box& b : boxes) {
        const mat4 m = Frustum(b.left, b.right, b.bottom, b.top, b.zNear, b.zFar);
        for (int c = 0; c < 8; ++c) {
            const float stretch = c & 4 ? b.zFar / b.zNear : 1;
            const float x = (c & 1 ? b.right : b.left) * stretch;
            const float y = (c & 2 ? b.top : b.bottom) * stretch;
            const vec4 clip = m * vec4(x, y, -b.zNear * stretch, 1);
            EXPECT_NEAR(clip.w, b.zNear * stretch, 4 * eps * b.zNear * stretch);
            expectNear(divided(clip), vec4(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1, 1),
                       64 * eps);
        }
    }
}

// A symmetric frustum is Perspective's, to the bit: the same roundings.
TEST(Frustum, SymmetricEqualsPerspective) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> fov(1.0f, 179.0f), asp(0.1f, 8.0f), dist(0.01f, 100.0f);
    for (int n = 0; n < 5000; ++n) {
        const float fovy = fov(rng), aspect = asp(rng), zNear = dist(rng), zFar = zNear + dist(rng);
        const float top =
            float(std::tan(double(fovy) * double(DegreesToRadians) / 2.0) * double(zNear));
        const float right = top * aspect;
        const mat4 f = Frustum(-right, right, -top, top, zNear, zFar);
        const mat4 p = Perspective(fovy, aspect, zNear, zFar);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(bits(f[i / 4][i % 4]), bits(p[i / 4][i % 4]))
                << "element " << i << ": fovy " << fovy << " aspect " << aspect << " near " << zNear
                << " far " << zFar;
    }
}

// Well-conditioned matrices: rotations, scalings by 1/4 to 4, translations,
// and a perspective projection times a view matrix.
std::vector<mat4> wellConditioned() {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f), coord(-1.0f, 1.0f),
        scale(0.25f, 4.0f), shift(-10.0f, 10.0f);
    std::vector<mat4> ms;
    for (int n = 0; n < 1000; ++n) {
        const vec3 axis(coord(rng), coord(rng), coord(rng) + 2);
        ms.push_back(Translate(shift(rng), shift(rng), shift(rng)) * Rotate(angle(rng), axis) *
                     Scale(scale(rng), scale(rng), scale(rng)) * RotateX(angle(rng)));
    }
    ms.push_back(Perspective(45, 1, 0.5f, 3) *
                 LookAt(vec4(1, 2, 3, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0)));
    return ms;
}

TEST(Inverse, TimesTheMatrixIsTheIdentity) {
    double worst = 0;
    for (const mat4& m : wellConditioned()) {
        const mat4 p = inverse(m) * m, q = m * inverse(m);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                worst = std::max(worst, double(std::abs(p[i][j] - float(i == j))));
                ASSERT_NEAR(p[i][j], i == j, 256 * eps) << m;
                ASSERT_NEAR(q[i][j], i == j, 256 * eps) << m;
            }
    }
    std::printf("inverse(M) * M: worst error %.3g float epsilons\n", worst / eps);
}

TEST(Inverse, OfKnownMatricesAndSingular) {
    EXPECT_EQ(inverse(Translate(1, -2, 3)), Translate(-1, 2, -3));
    EXPECT_EQ(inverse(Scale(2, 4, 0.5f)), Scale(0.5f, 0.25f, 2));
    EXPECT_EQ(inverse(RotateZ(90)), RotateZ(-90));
    EXPECT_EQ(inverse(mat4()), mat4());
    EXPECT_EQ(determinant(Scale(2, 3, 4)), 24.0f);
    EXPECT_EQ(
        determinant(mat4(vec4(0, 1, 0, 0), vec4(1, 0, 0, 0), vec4(0, 0, 1, 0), vec4(0, 0, 0, 1))),
        -1.0f);
    EXPECT_EQ(transpose(transpose(Perspective(45, 2, 1, 9))), Perspective(45, 2, 1, 9));
    const mat4 t = transpose(Translate(1, 2, 3));
    EXPECT_EQ(t[3], vec4(1, 2, 3, 1));
    // Singular: nothing is checked, the entries are not finite.
    const mat4 s = inverse(Scale(1, 0, 1));
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isfinite(s[i / 4][i % 4])) << i;
}

// Normals stay perpendicular to the transformed tangents, and the normal
// matrix of a rotation is the rotation.
TEST(NormalMatrix, KeepsNormalsPerpendicular) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    double worst = 0;
    for (const mat4& m : wellConditioned()) {
        const vec3 normal = normalize(vec3(coord(rng), coord(rng), coord(rng) + 2));
        const vec3 tangent = normalize(cross(normal, vec3(coord(rng) + 2, coord(rng), coord(rng))));
        const vec3 n = NormalMatrix(m) * normal, t = vec3(m * vec4(tangent, 0));
        const double cosine = std::abs(dot(n, t)) / (length(n) * length(t));
        worst = std::max(worst, cosine);
        ASSERT_LT(cosine, 64 * eps) << m;
    }
    std::printf("NormalMatrix: worst |cos| between normal and tangent %.3g float epsilons\n",
                worst / eps);
    const mat4 r = RotateY(90) * RotateX(-90);
    const mat3 nr = NormalMatrix(Translate(4, 5, 6) * r);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(nr[i], vec3(r[i])) << nr;
    EXPECT_EQ(NormalMatrix(Scale(2, 4, 0.5f)), mat3(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2));
}

}  // namespace
