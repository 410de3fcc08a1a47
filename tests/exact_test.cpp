// Holds the transforms' results to the bit, NaN and signed zeros included:
// each is recomputed here step by step in plain float arithmetic (the
// triple-loop product, division by multiplying with the reciprocal) on
// random, special and degenerate inputs, and must agree exactly. An
// optimisation that reorders or fuses the arithmetic fails here.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "float_bits.h"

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

// Bit for bit, except that any NaN matches any NaN.
::testing::AssertionResult same(const mat4& m, const M& r) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const float a = m[i][j], b = r.e[i][j];
            if (std::isnan(a) && std::isnan(b)) continue;
            if (bits(a) != bits(b))
                return ::testing::AssertionFailure()
                       << "element (" << i << "," << j << ") is " << a << " [0x" << std::hex
                       << bits(a) << "], step by step " << b << " [0x" << bits(b) << "]";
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

}  // namespace
