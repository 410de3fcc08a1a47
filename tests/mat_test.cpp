// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "float_bits.h"

// Checks the matrix type, the functions that build translations, projections and camera views, the
// stream output and the matrix stack against values worked out by hand. Matrices are stored row by
// row and act on column vectors, so a translation sits at the end of the rows and the rightmost
// factor of a product applies first. Many inputs are small numbers that float holds exactly, which
// lets results be compared for equality; tolerances appear where tangents and square roots round.
// The tests share two row helpers but no matrices or stacks, so each stands alone.
static_assert(sizeof(mat4) == 64, "sixteen packed floats");
static_assert(std::is_standard_layout<mat4>::value && std::is_trivially_copyable<mat4>::value,
              "mat4 is a plain value");

namespace {

// Compares exactly, with no tolerance, so it suits only rows whose values come out unrounded. A
// NaN would fail here even against NaN.
void expectRow(const vec4& r, float x, float y, float z, float w) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.z, z);
    EXPECT_EQ(r.w, w);
}

// NaN is unequal to itself, so an equality check cannot find it. All four elements must be NaN;
// one finite element makes this false.
bool rowIsNaN(const vec4& r) {
    return std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z) && std::isnan(r.w);
}

TEST(Mat, DiagonalConstructor) {
    mat4 two(2.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(two[i][j], i == j ? 2.0f : 0.0f) << i << "," << j;
    mat4 id;
    EXPECT_EQ(id[3][3], 1.0f);
    EXPECT_EQ(id[0][1], 0.0f);
}

TEST(Mat, RowAndSixteenValueConstructorsAreRowOrder) {
    mat4 a(vec4(1, 2, 3, 4), vec4(5, 6, 7, 8), vec4(9, 10, 11, 12), vec4(13, 14, 15, 16));
    mat4 b(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const GLfloat* pa = a;
    // The conversion must give the address of the matrix itself, not of a copy, so the pointer is
    // good for as long as the matrix lives.
    EXPECT_EQ(static_cast<const void*>(pa), static_cast<const void*>(&a));
    const auto fa = packed<16>(a), fb = packed<16>(b);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(fa[i], float(i + 1));
        EXPECT_EQ(fb[i], float(i + 1));
    }
    EXPECT_EQ(b[1][2], 7.0f);
    // Writing through the two indices must reach the stored floats: row 2, column 0 is element 2 *
    // 4 + 0 = 8.
    b[2][0] = -1;
    EXPECT_EQ(packed<16>(b)[8], -1.0f);
}

TEST(Mat, TranslateFloatSequence) {
    // The offsets land at indices 3, 7 and 11, the last element of each of the first three rows.
    // Column order would put them at 12, 13 and 14.
    const float expected[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    const auto p = packed<16>(Translate(1, 2, 3));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], expected[i]) << "index " << i;

    const auto q = packed<16>(Translate(vec4(1, 2, 3, 5)));  // w is ignored
    for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], expected[i]) << "index " << i;

    const auto r = packed<16>(Translate(vec3(1, 2, 3)));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], expected[i]) << "index " << i;
}

TEST(Mat, TranslatedPointMovesDirectionDoesNot) {
    mat4 t = Translate(1, -2, 3);
    // With w = 1 the last column is added: 10 + 1, 20 - 2, 30 + 3. With w = 0 it is multiplied
    // away, so a direction keeps its value.
    expectRow(t * vec4(10, 20, 30, 1), 11, 18, 33, 1);
    expectRow(t * vec4(10, 20, 30, 0), 10, 20, 30, 0);
    // Translations compose by adding.
    mat4 tt = Translate(1, 2, 3) * Translate(4, 5, 6);
    expectRow(tt[0], 1, 0, 0, 5);
    expectRow(tt[1], 0, 1, 0, 7);
    expectRow(tt[2], 0, 0, 1, 9);
    expectRow(tt[3], 0, 0, 0, 1);
}

TEST(Mat, ProductIsRowTimesColumnAndNotCommutative) {
    mat4 a(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    mat4 b(1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    mat4 ab = a * b;
    mat4 ba = b * a;
    // First element: 1 * 1 + 2 * 3 = 7. In the other order the 7 moves to row 1, column 1: 3 * 2 +
    // 1 * 1.
    expectRow(ab[0], 7, 2, 0, 0);
    expectRow(ab[1], 3, 1, 0, 0);
    expectRow(ba[0], 1, 2, 0, 0);
    expectRow(ba[1], 3, 7, 0, 0);
    mat4 c = a;
    // The compound product multiplies on the right, c = c * b; the other order would leave 1, 2,
    // 0, 0 in the first row.
    EXPECT_EQ(&(c *= b), &c);
    expectRow(c[0], 7, 2, 0, 0);
    // (A B) v = A (B v)
    vec4 v(1, 2, 3, 4);
    // Both groupings give 11, 5, 3, 4. Equality holds because every step is a small whole number;
    // with rounded values the two could differ in the last bits.
    vec4 l = ab * v, r = a * (b * v);
    expectRow(l, r.x, r.y, r.z, r.w);
}

TEST(Mat, ElementWiseOperators) {
    mat4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    mat4 sum = a + a;
    mat4 diff = sum - a;
    mat4 twice = a * 2;
    mat4 half = a / 2;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(sum[i][j], 2 * a[i][j]);
            EXPECT_EQ(diff[i][j], a[i][j]);
            EXPECT_EQ(twice[i][j], 2 * a[i][j]);
            EXPECT_EQ(half[i][j], a[i][j] * 0.5f);
        }
    mat4 m = a;
    // The four operators work in turn on one matrix and undo each other: the last element goes 16,
    // 32, 16, 48, 16. Each must return the matrix itself.
    EXPECT_EQ(&(m += a), &m);
    EXPECT_EQ(&(m -= a), &m);
    EXPECT_EQ(&(m *= 3.0f), &m);
    EXPECT_EQ(&(m /= 3.0f), &m);
    EXPECT_EQ(m[3][3], 16.0f);
}

TEST(Perspective, WorkedExample) {
    mat4 p = Perspective(45, 1, 0.5, 3);
    const float onePlusRoot2 = float(1.0 + std::sqrt(2.0));
    // Neighbouring floats of one sign have bit patterns one apart, so this allows a single step of
    // rounding. The expected value is 1 / tan(22.5 degrees) = 1 + sqrt(2).
    EXPECT_LE(std::abs(int(bits(p[0][0])) - int(bits(onePlusRoot2))), 1) << p[0][0];
    EXPECT_LE(std::abs(int(bits(p[1][1])) - int(bits(onePlusRoot2))), 1) << p[1][1];
    // -(3 + 0.5) / (3 - 0.5) = -1.4, and below it -2 * 3 * 0.5 / 2.5 = -1.2.
    EXPECT_EQ(p[2][2], -1.4f);
    EXPECT_EQ(p[2][3], -1.2f);
    EXPECT_EQ(p[3][2], -1.0f);
    EXPECT_EQ(p[3][3], 0.0f);
    int zeros = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) zeros += p[i][j] == 0.0f;
    EXPECT_EQ(zeros, 11);
}

// top is tan(half angle) * zNear formed in double and rounded once.
TEST(Perspective, TangentInDoublePrecision) {
    for (float fovy : {30.0f, 45.0f, 60.0f, 90.0f, 120.0f, 170.0f, 1.0f}) {
        for (float zNear : {0.1f, 0.5f, 0.7f, 3.0f}) {
            const float top =
                float(std::tan(double(fovy) * double(DegreesToRadians) / 2.0) * zNear);
            mat4 p = Perspective(fovy, 1.5f, zNear, 100.0f);
            // The volatile store forces the product to be rounded to float before the division, so
            // no extra precision can upset the exact comparison.
            volatile float right = top * 1.5f;
            EXPECT_EQ(p[1][1], zNear / top) << fovy << " " << zNear;
            EXPECT_EQ(p[0][0], zNear / right) << fovy << " " << zNear;
        }
    }
}

TEST(Perspective, NearPlaneToMinusOneFarPlaneToPlusOne) {
    struct Case {
        float fovy, aspect, zNear, zFar;
    } cases[] = {{45, 1, 0.5, 3}, {60, 2, 0.1f, 100}, {90, 0.5, 1, 2}, {20, 1.25, 2, 50}};
    for (const Case& c : cases) {
        mat4 p = Perspective(c.fovy, c.aspect, c.zNear, c.zFar);
        vec4 nearPoint = p * vec4(0.1f, -0.2f, -c.zNear, 1);
        vec4 farPoint = p * vec4(3, 1, -c.zFar, 1);
        // In the first case z = -0.5 gives -1.4 * -0.5 - 1.2 = -0.5 over w = 0.5, so -1; z = -3
        // gives 3 over 3, so +1.
        EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-5f);
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
        EXPECT_EQ(nearPoint.w, c.zNear);
        // The top edge of the view at the near plane lands on y = +1.
        const float top = std::tan(c.fovy * 3.14159265f / 360.0f) * c.zNear;
        vec4 edge = p * vec4(top * c.aspect, top, -c.zNear, 1);
        EXPECT_NEAR(edge.x / edge.w, 1.0f, 1e-5f);
        EXPECT_NEAR(edge.y / edge.w, 1.0f, 1e-5f);
    }
}

TEST(Perspective, DegenerateArgumentsGiveInfinityOrNaN) {
    // Equal planes make the divisor zFar - zNear zero.
    mat4 flat = Perspective(45, 1, 2, 2);
    EXPECT_TRUE(std::isinf(flat[2][2]) || std::isnan(flat[2][2]));
    EXPECT_TRUE(std::isinf(flat[2][3]));
    mat4 thin = Perspective(45, 0, 0.5, 3);
    EXPECT_TRUE(std::isinf(thin[0][0]));
    // A zero aspect spoils only the horizontal scale; the vertical one does not depend on it.
    EXPECT_EQ(thin[1][1], Perspective(45, 1, 0.5, 3)[1][1]);
}

TEST(LookAt, WorkedExampleIsExact) {
    mat4 m = LookAt(vec4(0, 0, 1, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0));
    expectRow(m[0], 1, 0, 0, 0);
    expectRow(m[1], 0, 1, 0, 0);
    // The camera's axes already match the world's, so only the eye's distance of 1 is left,
    // negated.
    expectRow(m[2], 0, 0, 1, -1);
    expectRow(m[3], 0, 0, 0, 1);
}

TEST(LookAt, EyeToOriginTargetOntoMinusZ) {
    struct Case {
        vec4 eye, at, up;
    } cases[] = {
        {vec4(3, 4, 5, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0)},
        {vec4(-2, 1, 0.5f, 1), vec4(1, 1, 1, 1), vec4(0, 0, 1, 0)},
        {vec4(10, -7, 3, 1), vec4(-4, 2, 8, 1), vec4(1, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        mat4 m = LookAt(c.eye, c.at, c.up);
        vec4 e = m * c.eye;
        EXPECT_NEAR(e.x, 0, 1e-5f);
        EXPECT_NEAR(e.y, 0, 1e-5f);
        EXPECT_NEAR(e.z, 0, 1e-5f);
        EXPECT_EQ(e.w, 1);
        vec4 a = m * c.at;
        const float d = length(c.eye - c.at);
        EXPECT_NEAR(a.x, 0, 1e-5f * d);
        EXPECT_NEAR(a.y, 0, 1e-5f * d);
        // The camera looks along -z, so the target lies at minus its distance. The tolerance grows
        // with d because rounding errors grow with the coordinates.
        EXPECT_NEAR(a.z, -d, 1e-5f * d);
        // Up stays in the upper half of the picture.
        vec4 u = m * (c.eye + c.up);
        // The eye maps to the origin, so this point shows the up vector in camera space. Only the
        // sign of y is checked, as up need not be at right angles to the view.
        EXPECT_GT(u.y, 0);
        // The rotation part is orthonormal.
        for (int i = 0; i < 3; ++i) {
            // The fourth element is the translation, so it is replaced by 0 to keep it out of the
            // lengths and dot products.
            vec4 ri(m[i].x, m[i].y, m[i].z, 0);
            EXPECT_NEAR(length(ri), 1.0f, 1e-6f);
            vec4 rj(m[(i + 1) % 3].x, m[(i + 1) % 3].y, m[(i + 1) % 3].z, 0);
            EXPECT_NEAR(dot(ri, rj), 0.0f, 1e-6f);
        }
    }
}

TEST(LookAt, EyeAtTargetGivesNaNRows) {
    mat4 m = LookAt(vec4(1, 2, 3, 1), vec4(1, 2, 3, 1), vec4(0, 1, 0, 0));
    // Eye minus target is the zero vector; normalizing it gives NaN, which the cross products
    // carry into the other axes.
    EXPECT_TRUE(rowIsNaN(m[0]));
    EXPECT_TRUE(rowIsNaN(m[1]));
    EXPECT_TRUE(rowIsNaN(m[2]));
    expectRow(m[3], 0, 0, 0, 1);
}

TEST(LookAt, UpAlongTheViewGivesNaNInTheFirstTwoRows) {
    mat4 m = LookAt(vec4(0, 0, 1, 1), vec4(0, 0, 0, 1), vec4(0, 0, 1, 0));
    EXPECT_TRUE(rowIsNaN(m[0]));
    EXPECT_TRUE(rowIsNaN(m[1]));
    // The viewing axis does not use up, so its row stays finite; the other two come from a zero
    // cross product.
    expectRow(m[2], 0, 0, 1, -1);
    expectRow(m[3], 0, 0, 0, 1);
}

TEST(Diagnostics, StreamOutputOfVectorsAndMatrices) {
    testing::internal::CaptureStderr();
    std::cerr << vec2(1, 2) << vec3(3, 4, 5) << vec4(6, 7, 8, 9) << mat4(2.0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out,
              "( 1, 2 )( 3, 4, 5 )( 6, 7, 8, 9 )\n( 2, 0, 0, 0 )\n( 0, 2, 0, 0 )\n"
              "( 0, 0, 2, 0 )\n( 0, 0, 0, 2 )\n");
}

// Last in, first out, as a hierarchy is walked: the sun's frame, the
// planet's inside it, and back.
TEST(MatrixStack, PopsInReverseOrderOfPushes) {
    MatrixStack stack;
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(stack.size(), 0u);
    const mat4 sun = RotateY(30), planet = sun * Translate(2, 0, 0), moon = planet * Scale(0.25f);
    stack.push(sun);
    stack.push(planet);
    stack.push(moon);
    EXPECT_EQ(stack.size(), 3u);
    EXPECT_FALSE(stack.empty());
    EXPECT_EQ(stack.pop(), moon);
    EXPECT_EQ(stack.pop(), planet);
    // A push between pops must go on top of sun and leave it untouched beneath.
    stack.push(moon * 2.0f);
    EXPECT_EQ(stack.pop(), moon * 2.0f);
    EXPECT_EQ(stack.pop(), sun);
    EXPECT_TRUE(stack.empty());

    // No depth limit.
    for (int i = 0; i < 10000; ++i) stack.push(Translate(GLfloat(i), 0, 0));
    EXPECT_EQ(stack.size(), 10000u);
    // Each matrix pushed is different, so a lost or swapped entry shows; the assertion stops at
    // the first mismatch instead of reporting thousands.
    for (int i = 9999; i >= 0; --i) ASSERT_EQ(stack.pop(), Translate(GLfloat(i), 0, 0)) << i;
    EXPECT_TRUE(stack.empty());
}

TEST(MatrixStack, PopOfAnEmptyStackSaysSoAndGivesTheIdentity) {
    MatrixStack stack;
    testing::internal::CaptureStderr();
    const mat4 m = stack.pop();
    // Fetching the text also ends the capture, which must happen before another can begin.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m, mat4());
    EXPECT_EQ(said, "MatrixStack: pop of an empty stack; the identity is returned\n");
    EXPECT_TRUE(stack.empty());
    // And it still works afterwards.
    stack.push(Scale(3));
    // This pop empties the stack again, so the two pops below are again of an empty stack.
    EXPECT_EQ(stack.pop(), Scale(3));
    // Said once for this stack, as a frame that pops once too often would
    // otherwise say it in every frame; another stack says it for itself.
    testing::internal::CaptureStderr();
    EXPECT_EQ(stack.pop(), mat4());
    EXPECT_EQ(stack.pop(), mat4());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    MatrixStack other;
    testing::internal::CaptureStderr();
    other.pop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
}

}  // namespace
