// Holds the transforms' and the operations' results to the bit, NaN and
// signed zeros included: each is recomputed here step by step in plain float
// arithmetic (the triple-loop product, division by multiplying with the
// reciprocal, the inverse by expansion in 2 x 2 minors) on random, special
// and degenerate inputs, and must agree exactly. An optimisation that
// reorders or fuses the arithmetic fails here.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "float_bits.h"

// The references round every operation whatever the build's contraction flag
// (with GCC the package's interface gives -ffp-contract=off). At file scope
// the pragma covers the code below and not the headers above it, whose own
// bodies must hold on their own.
#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace {

struct M {
    float e[4][4];
};
struct V {
    float e[4];
};

V sub(const V& a, const V& b) {
    return {{a.e[0] - b.e[0], a.e[1] - b.e[1], a.e[2] - b.e[2], a.e[3] - b.e[3]}};
}

V normalized(const V& v) {
    const float d = v.e[0] * v.e[0] + v.e[1] * v.e[1] + v.e[2] * v.e[2] + v.e[3] * v.e[3];
    const float len = std::sqrt(d);
    const float r = 1.0f / len;
    return {{r * v.e[0], r * v.e[1], r * v.e[2], r * v.e[3]}};
}

V normalized3(const V& v) {
    const float d = v.e[0] * v.e[0] + v.e[1] * v.e[1] + v.e[2] * v.e[2];
    const float r = 1.0f / std::sqrt(d);
    return {{r * v.e[0], r * v.e[1], r * v.e[2], 0.0f}};
}

V crossed(const V& a, const V& b) {
    return {{a.e[1] * b.e[2] - a.e[2] * b.e[1], a.e[2] * b.e[0] - a.e[0] * b.e[2],
             a.e[0] * b.e[1] - a.e[1] * b.e[0], 0.0f}};
}

M product(const M& a, const M& b) {
    M c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) {
                volatile float p = a.e[i][k] * b.e[k][j];  // one rounding each
                s = s + p;
            }
            c.e[i][j] = s;
        }
    return c;
}

M lookAtRef(const V& eye, const V& at, const V& up) {
    const V n = normalized(sub(eye, at));
    const V u = normalized3(crossed(up, n));
    const V v = normalized3(crossed(n, u));
    M c = {{{u.e[0], u.e[1], u.e[2], 0},
            {v.e[0], v.e[1], v.e[2], 0},
            {n.e[0], n.e[1], n.e[2], n.e[3]},
            {0, 0, 0, 1}}};
    M t = {{{1, 0, 0, -eye.e[0]}, {0, 1, 0, -eye.e[1]}, {0, 0, 1, -eye.e[2]}, {0, 0, 0, 1}}};
    return product(c, t);
}

M perspectiveRef(float fovy, float aspect, float zNear, float zFar) {
    const float top =
        float(std::tan(double(fovy) * double(DegreesToRadians) / 2.0) * double(zNear));
    const float right = top * aspect;
    M c = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    c.e[0][0] = zNear / right;
    c.e[1][1] = zNear / top;
    c.e[2][2] = -(zFar + zNear) / (zFar - zNear);
    c.e[2][3] = -2.0f * zFar * zNear / (zFar - zNear);
    c.e[3][2] = -1;
    c.e[3][3] = 0;
    return c;
}

// "value [0xbits]": a manipulator written into an AssertionResult does not
// last to the next item, so the hex digits are made here.
std::string shown(float f) {
    std::ostringstream s;
    s << f << " [0x" << std::hex << bits(f) << "]";
    return s.str();
}

// Bit for bit, except that any NaN matches any NaN.
::testing::AssertionResult same(const mat4& m, const M& r) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float a = m[i][j], b = r.e[i][j];
            if (std::isnan(a) && std::isnan(b)) continue;
            if (bits(a) != bits(b))
                return ::testing::AssertionFailure() << "element (" << i << "," << j << ") is "
                                                     << shown(a) << ", step by step " << shown(b);
        }
    return ::testing::AssertionSuccess();
}

vec4 toVec(const V& v) { return vec4(v.e[0], v.e[1], v.e[2], v.e[3]); }
mat4 toMat(const M& m) {
    return mat4(toVec({{m.e[0][0], m.e[0][1], m.e[0][2], m.e[0][3]}}),
                toVec({{m.e[1][0], m.e[1][1], m.e[1][2], m.e[1][3]}}),
                toVec({{m.e[2][0], m.e[2][1], m.e[2][2], m.e[2][3]}}),
                toVec({{m.e[3][0], m.e[3][1], m.e[3][2], m.e[3][3]}}));
}

// Values that tell orderings apart: signed zeros, tiny and huge magnitudes,
// infinities, NaN, and ordinary numbers.
float special(std::mt19937& rng) {
    const float inf = std::numeric_limits<float>::infinity();
    const float table[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           1e-30f,
                           -3e-39f,
                           1e30f,
                           -2e38f,
                           inf,
                           -inf,
                           std::numeric_limits<float>::quiet_NaN(),
                           0.5f,
                           3.0f,
                           -7.25f};
    std::uniform_int_distribution<int> pick(0, int(sizeof table / sizeof table[0]) - 1);
    return table[pick(rng)];
}

TEST(Exact, ProductMatchesTheStepByStepSum) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> any(-100.0f, 100.0f);
    std::bernoulli_distribution odd(0.2);
    for (int n = 0; n < 20000; ++n) {
        M a{}, b{};
        for (auto* m : {&a, &b})
            for (auto& row : m->e)
                for (float& x : row) x = odd(rng) ? special(rng) : any(rng);
        ASSERT_TRUE(same(toMat(a) * toMat(b), product(a, b))) << "case " << n;
        mat4 c = toMat(a);
        c *= toMat(b);
        ASSERT_TRUE(same(c, product(a, b))) << "case " << n;
    }
}

TEST(Exact, NegativeZeroProductsSumToPositiveZero) {
    const vec4 minusZero(-0.0f);
    const mat4 a(minusZero, minusZero, minusZero, minusZero), b(0.0f);  // every product is -0
    const mat4 c = a * b;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(c[i][j]), 0u) << i << "," << j;
}

TEST(Exact, LookAtMatchesStepByStep) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-20.0f, 20.0f);
    std::bernoulli_distribution odd(0.1);
    for (int n = 0; n < 20000; ++n) {
        V eye{{coord(rng), coord(rng), coord(rng), 1}}, at{{coord(rng), coord(rng), coord(rng), 1}},
            up{{coord(rng), coord(rng), coord(rng), 0}};
        if (odd(rng)) eye.e[n % 3] = special(rng);
        if (odd(rng)) at = eye;
        if (odd(rng)) up = sub(eye, at);
        ASSERT_TRUE(same(LookAt(toVec(eye), toVec(at), toVec(up)), lookAtRef(eye, at, up)))
            << "case " << n;
    }
}

TEST(Exact, PerspectiveMatchesStepByStep) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> fov(0.0f, 180.0f), asp(0.0f, 4.0f), dist(0.0f, 50.0f);
    std::bernoulli_distribution odd(0.1);
    for (int n = 0; n < 20000; ++n) {
        float f = fov(rng), a = asp(rng), zn = dist(rng), zf = dist(rng);
        if (odd(rng)) zf = zn;
        if (odd(rng)) a = special(rng);
        ASSERT_TRUE(same(Perspective(f, a, zn, zf), perspectiveRef(f, a, zn, zf))) << "case " << n;
    }
}

// Bit for bit, except that any NaN matches any NaN.
::testing::AssertionResult sameFloat(float got, float want) {
    if ((std::isnan(got) && std::isnan(want)) || bits(got) == bits(want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << shown(got) << ", step by step " << shown(want);
}

// The same for the N floats of a vector or matrix.
template <std::size_t N, typename A>
::testing::AssertionResult sameFloats(const A& got, const float* want) {
    const auto g = packed<N>(got);
    for (std::size_t i = 0; i < N; ++i) {
        const ::testing::AssertionResult r = sameFloat(g[i], want[i]);
        if (!r) return ::testing::AssertionFailure() << "float " << i << ": " << r.message();
    }
    return ::testing::AssertionSuccess();
}

// Random matrices, one element in twenty special.
struct Inputs {
    std::mt19937 rng;
    std::uniform_real_distribution<float> any{-100.0f, 100.0f};
    std::bernoulli_distribution odd{0.05};

    explicit Inputs(unsigned seed) : rng(seed) {}
    M next() {
        M m{};
        for (auto& row : m.e)
            for (float& x : row) x = odd(rng) ? special(rng) : any(rng);
        return m;
    }
};

float dotRef(const float* a, const float* b, int n) {
    float s = a[0] * b[0];
    for (int k = 1; k < n; ++k) s = s + a[k] * b[k];
    return s;
}

// The 2 x 2 minor of rows p and q in columns u < v.
float minorRef(const M& m, int p, int q, int u, int v) {
    return m.e[p][u] * m.e[q][v] - m.e[q][u] * m.e[p][v];
}

// Expansion in the minors of rows 0-1 and rows 2-3: each pair of columns
// against the other two, in the pairs' order xy, xz, xw, yz, yw, zw.
float determinantRef(const M& m) {
    return minorRef(m, 0, 1, 0, 1) * minorRef(m, 2, 3, 2, 3) -
           minorRef(m, 0, 1, 0, 2) * minorRef(m, 2, 3, 1, 3) +
           minorRef(m, 0, 1, 0, 3) * minorRef(m, 2, 3, 1, 2) +
           minorRef(m, 0, 1, 1, 2) * minorRef(m, 2, 3, 0, 3) -
           minorRef(m, 0, 1, 1, 3) * minorRef(m, 2, 3, 0, 2) +
           minorRef(m, 0, 1, 2, 3) * minorRef(m, 2, 3, 0, 1);
}

// Element (i, j) is the cofactor of m(j, i) over the determinant: the 3 x 3
// minor without row j and column i, expanded along the other row of j's
// pair (rows 0-1 or 2-3) in the minors of the far pair, column by column,
// signs alternating from (-1)^(i+j); then times 1/determinant.
M inverseRef(const M& m) {
    const float r = 1.0f / determinantRef(m);
    M c{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const int row = j ^ 1, p = j < 2 ? 2 : 0;
            float sign = (i + j) % 2 == 0 ? 1.0f : -1.0f, s = 0.0f;
            bool first = true;
            for (int k = 0; k < 4; ++k) {
                if (k == i) continue;
                int u = -1, v = -1;
                for (int l = 0; l < 4; ++l)
                    if (l != i && l != k) (u < 0 ? u : v) = l;
                const float t = (sign * m.e[row][k]) * minorRef(m, p, p + 1, u, v);
                s = first ? t : s + t;
                first = false;
                sign = -sign;
            }
            c.e[i][j] = s * r;
        }
    return c;
}

TEST(Exact, MatrixTimesVectorAndDot) {
    Inputs in(3);
    for (int n = 0; n < 20000; ++n) {
        const M m = in.next(), w = in.next();
        const float* v = w.e[0];
        float mv[4], mv3[3];
        for (int i = 0; i < 4; ++i) {
            float s = 0.0f;  // accumulated from +0, as the product is
            for (int k = 0; k < 4; ++k) s = s + m.e[i][k] * v[k];
            mv[i] = s;
        }
        for (int i = 0; i < 3; ++i) {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k) s = s + m.e[i][k] * v[k];
            mv3[i] = s;
        }
        const vec4 v4(v[0], v[1], v[2], v[3]), u4(w.e[1][0], w.e[1][1], w.e[1][2], w.e[1][3]);
        const mat3 m3(vec3(toVec({{m.e[0][0], m.e[0][1], m.e[0][2], 0}})),
                      vec3(toVec({{m.e[1][0], m.e[1][1], m.e[1][2], 0}})),
                      vec3(toVec({{m.e[2][0], m.e[2][1], m.e[2][2], 0}})));
        ASSERT_TRUE(sameFloats<4>(toMat(m) * v4, mv)) << "case " << n;
        ASSERT_TRUE(sameFloats<3>(m3 * vec3(v4), mv3)) << "case " << n;
        for (int len = 2; len <= 4; ++len) {
            const float want = dotRef(v, w.e[1], len);
            const float got = len == 2   ? dot(vec2(v4.x, v4.y), vec2(u4.x, u4.y))
                              : len == 3 ? dot(vec3(v4), vec3(u4))
                                         : dot(v4, u4);
            ASSERT_TRUE(sameFloat(got, want)) << "case " << n << ", length " << len;
        }
    }
}

TEST(Exact, CrossLengthNormalize) {
    Inputs in(5);
    for (int n = 0; n < 20000; ++n) {
        const M w = in.next();
        const V a{{w.e[0][0], w.e[0][1], w.e[0][2], 0}}, b{{w.e[1][0], w.e[1][1], w.e[1][2], 0}};
        const V c = crossed(a, b);
        ASSERT_TRUE(sameFloats<3>(cross(vec3(toVec(a)), vec3(toVec(b))), c.e)) << "case " << n;
        const vec4 v4 = toVec({{w.e[2][0], w.e[2][1], w.e[2][2], w.e[2][3]}});
        const float d4 = dotRef(w.e[2], w.e[2], 4), d3 = dotRef(w.e[2], w.e[2], 3);
        ASSERT_TRUE(sameFloat(length(v4), std::sqrt(d4))) << "case " << n;
        const V n4 = normalized({{v4.x, v4.y, v4.z, v4.w}});
        ASSERT_TRUE(sameFloats<4>(normalize(v4), n4.e)) << "case " << n;
        const float r3 = 1.0f / std::sqrt(d3);
        const float n3[3] = {v4.x * r3, v4.y * r3, v4.z * r3};
        ASSERT_TRUE(sameFloats<3>(normalize(vec3(v4)), n3)) << "case " << n;
    }
}

TEST(Exact, MixDistanceReflect) {
    Inputs in(7);
    std::uniform_real_distribution<float> share(0.0f, 1.0f);
    for (int n = 0; n < 20000; ++n) {
        const M w = in.next();
        const float* a = w.e[0];
        const float* b = w.e[1];
        const float t = share(in.rng);
        float mixed[4], apart[4];
        for (int k = 0; k < 4; ++k) {
            const float keep = 1.0f - t;
            const float fromA = a[k] * keep, fromB = b[k] * t;
            mixed[k] = fromA + fromB;
            apart[k] = a[k] - b[k];
        }
        const vec4 a4 = toVec({{a[0], a[1], a[2], a[3]}}), b4 = toVec({{b[0], b[1], b[2], b[3]}});
        ASSERT_TRUE(sameFloat(mix(a[0], b[0], t), mixed[0])) << "case " << n;
        ASSERT_TRUE(sameFloats<2>(mix(vec2(a4.x, a4.y), vec2(b4.x, b4.y), t), mixed))
            << "case " << n;
        ASSERT_TRUE(sameFloats<3>(mix(vec3(a4), vec3(b4), t), mixed)) << "case " << n;
        ASSERT_TRUE(sameFloats<4>(mix(a4, b4, t), mixed)) << "case " << n;
        ASSERT_TRUE(sameFloat(distance(vec2(a4.x, a4.y), vec2(b4.x, b4.y)),
                              std::sqrt(dotRef(apart, apart, 2))))
            << "case " << n;
        ASSERT_TRUE(sameFloat(distance(vec3(a4), vec3(b4)), std::sqrt(dotRef(apart, apart, 3))))
            << "case " << n;
        ASSERT_TRUE(sameFloat(distance(a4, b4), std::sqrt(dotRef(apart, apart, 4))))
            << "case " << n;

        // The normal as it comes, not made unit: the formula holds for any.
        const float twice = 2.0f * dotRef(b, a, 3);
        float mirrored[3];
        for (int k = 0; k < 3; ++k) {
            const float along = b[k] * twice;
            mirrored[k] = a[k] - along;
        }
        ASSERT_TRUE(sameFloats<3>(reflect(vec3(a4), vec3(b4)), mirrored)) << "case " << n;
    }
}

TEST(Exact, DeterminantInverseNormalMatrix) {
    Inputs in(9);
    for (int n = 0; n < 20000; ++n) {
        const M m = in.next();
        const mat4 a = toMat(m);
        ASSERT_TRUE(sameFloat(determinant(a), determinantRef(m))) << "case " << n;
        ASSERT_TRUE(same(inverse(a), inverseRef(m))) << "case " << n;

        // 3 x 3: the cofactor rows are the cross products of the other two rows.
        const V r0{{m.e[0][0], m.e[0][1], m.e[0][2], 0}}, r1{{m.e[1][0], m.e[1][1], m.e[1][2], 0}},
            r2{{m.e[2][0], m.e[2][1], m.e[2][2], 0}};
        const V c[3] = {crossed(r1, r2), crossed(r2, r0), crossed(r0, r1)};
        const float det3 = dotRef(r0.e, c[0].e, 3), r = 1.0f / det3;
        float inv3[9], normal[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                inv3[3 * i + j] = c[j].e[i] * r;
                normal[3 * i + j] = c[i].e[j] * r;
            }
        const mat3 m3{vec3(a[0]), vec3(a[1]), vec3(a[2])};
        ASSERT_TRUE(sameFloat(determinant(m3), det3)) << "case " << n;
        ASSERT_TRUE(sameFloats<9>(inverse(m3), inv3)) << "case " << n;
        ASSERT_TRUE(sameFloats<9>(NormalMatrix(a), normal)) << "case " << n;
    }
}

}  // namespace
