// mat3, equality of every vector and matrix type, and the vec2/vec3 helpers.
// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <limits>
#include <sstream>
#include <type_traits>

#include "float_bits.h"

static_assert(sizeof(mat3) == 36, "nine packed floats");
static_assert(std::is_standard_layout<mat3>::value && std::is_trivially_copyable<mat3>::value,
              "mat3 is a plain value");
static_assert(std::is_constructible<vec3, vec4>::value && !std::is_convertible<vec4, vec3>::value,
              "vec3 from vec4 is explicit");
static_assert(std::is_same<decltype(cross(vec3(), vec3())), vec3>::value, "cross of vec3");
static_assert(std::is_constructible<mat3, mat4>::value && !std::is_convertible<mat4, mat3>::value &&
                  std::is_constructible<mat4, mat3>::value &&
                  !std::is_convertible<mat3, mat4>::value,
              "mat3 from mat4 and mat4 from mat3 are explicit");

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

void expectRow(const vec3& r, float x, float y, float z) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.z, z);
}

TEST(Mat3, ConstructorsAndLayout) {
    mat3 id, three(3.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(id[i][j], i == j ? 1.0f : 0.0f);
            EXPECT_EQ(three[i][j], i == j ? 3.0f : 0.0f);
        }
    const mat3 rows(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9));
    const mat3 values(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const GLfloat* pr = rows;
    EXPECT_EQ(static_cast<const void*>(pr), static_cast<const void*>(&rows));
    const auto fr = packed<9>(rows), fv = packed<9>(values);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(fr[i], float(i + 1));
        EXPECT_EQ(fv[i], float(i + 1));
    }
    mat3 m = values;
    m[2][1] = -1;
    EXPECT_EQ(packed<9>(m)[7], -1.0f);
}

TEST(Mat3, Arithmetic) {
    const mat3 a(1, 2, 0, 0, 1, 0, 0, 0, 1), b(1, 0, 0, 3, 1, 0, 0, 0, 1);
    const mat3 ab = a * b, ba = b * a;
    expectRow(ab[0], 7, 2, 0);
    expectRow(ab[1], 3, 1, 0);
    expectRow(ba[1], 3, 7, 0);
    const mat3 m(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const vec3 v(1, -1, 2);
    expectRow(m * v, 1 - 2 + 6, 4 - 5 + 12, 7 - 8 + 20);
    expectRow((ab * m) * v, (ab * (m * v)).x, (ab * (m * v)).y, (ab * (m * v)).z);
    expectRow((m + m)[2], 14, 16, 20);
    expectRow((m - a)[0], 0, 0, 3);
    expectRow((m * 2)[1], 8, 10, 12);
    expectRow((2 * m)[1], 8, 10, 12);
    expectRow((m / 2)[0], 0.5f, 1, 1.5f);
    mat3 c = a;
    EXPECT_EQ(&(c *= b), &c);
    EXPECT_EQ(c, ab);
    EXPECT_EQ(&(c += m), &c);
    EXPECT_EQ(&(c -= m), &c);
    EXPECT_EQ(&(c *= 4.0f), &c);
    EXPECT_EQ(&(c /= 4.0f), &c);
    EXPECT_EQ(c, ab);
    // A product of negative zeros is +0, as for mat4.
    const mat3 minusZero(vec3(-0.0f), vec3(-0.0f), vec3(-0.0f));
    EXPECT_EQ(bits((minusZero * mat3(0.0f))[1][2]), 0u);
}

TEST(Mat3, TransposeDeterminantInverse) {
    const mat3 m(2, -1, 0, 1, 3, 2, 0, 1, 4);  // determinant 2*10 + 1*4 = 24
    const mat3 t = transpose(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(t[i][j], m[j][i]);
    EXPECT_EQ(transpose(t), m);
    EXPECT_EQ(determinant(m), 24.0f);
    EXPECT_EQ(determinant(mat3(vec3(0, 1, 0), vec3(1, 0, 0), vec3(0, 0, 1))), -1.0f);
    const mat3 p = inverse(m) * m, q = m * inverse(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(p[i][j], i == j, 1e-6f) << i << "," << j;
            EXPECT_NEAR(q[i][j], i == j, 1e-6f) << i << "," << j;
        }
    EXPECT_EQ(inverse(mat3(2, 0, 0, 0, 4, 0, 0, 0, 0.5f)), mat3(0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 2));
    // Singular: nothing is checked, the entries are not finite.
    const mat3 s = inverse(mat3(1, 2, 3, 2, 4, 6, 0, 1, 1));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_FALSE(std::isfinite(s[i][j])) << i << "," << j;
}

// Every element of the 4 x 4 different, so that another block (a row or a
// column off) or a transposed one cannot pass.
TEST(Mat3, BlocksOfMat4) {
    const mat4 m(11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34, 41, 42, 43, 44);
    EXPECT_EQ(mat3(m), mat3(11, 12, 13, 21, 22, 23, 31, 32, 33));

    const mat3 b(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(mat4(b), mat4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1));
    EXPECT_EQ(mat3(mat4(b)), b);
    // Embedded, it acts on a point's x, y, z and keeps w.
    const vec4 p(1, -1, 2, 5);
    const vec3 bp = b * vec3(p);
    EXPECT_EQ(mat4(b) * p, vec4(bp, 5));
    // The normal matrix is the inverse transpose of that block.
    const mat4 r = Translate(4, 5, 6) * RotateY(30) * Scale(2, 3, 4);
    EXPECT_EQ(NormalMatrix(r), transpose(inverse(mat3(r))));
}

TEST(Mat3, StreamOutput) {
    std::ostringstream out;
    out << mat3(2.0f);
    EXPECT_EQ(out.str(), "\n( 2, 0, 0 )\n( 0, 2, 0 )\n( 0, 0, 2 )\n");
}

// One check of the equality semantics for each type: equal values in
// different objects, a difference in the last component only, +0 against -0,
// and NaN, which equals nothing, itself included.
template <typename T>
void checkEquality(const T& value, int size, float* (*at)(T&, int)) {
    T a = value, b = value;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    T last = value;
    *at(last, size - 1) += 1;
    EXPECT_FALSE(a == last);
    EXPECT_TRUE(a != last);
    T plus = value, minus = value;
    *at(plus, 0) = 0.0f;
    *at(minus, 0) = -0.0f;
    EXPECT_TRUE(plus == minus);
    T withNaN = value;
    *at(withNaN, size / 2) = nan;
    const T& same = withNaN;
    EXPECT_FALSE(withNaN == same);
    EXPECT_TRUE(withNaN != same);
}

// Element i in storage order, reached through the indexing operators.
template <typename T>
float* element(T& v, int i) {
    if constexpr (std::is_same_v<T, mat3>) {
        return &v[i / 3][i % 3];
    } else if constexpr (std::is_same_v<T, mat4>) {
        return &v[i / 4][i % 4];
    } else {
        return &v[i];
    }
}

TEST(Equality, ComparesValuesNotAddresses) {
    checkEquality(vec2(1, 2), 2, element<vec2>);
    checkEquality(vec3(1, 2, 3), 3, element<vec3>);
    checkEquality(vec4(1, 2, 3, 1), 4, element<vec4>);
    checkEquality(mat3(1, 2, 3, 4, 5, 6, 7, 8, 9), 9, element<mat3>);
    checkEquality(LookAt(vec4(1, 2, 3, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0)), 16, element<mat4>);
    EXPECT_EQ(Translate(1, 2, 3), Translate(vec4(1, 2, 3, 9)));
    EXPECT_NE(Translate(1, 2, 3), Translate(1, 2, 4));
}

TEST(VecHelpers, CrossOfVec3AndVec3FromVec4) {
    struct Case {
        vec3 a, b, expected;
    } cases[] = {
        {vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1)},
        {vec3(0, 1, 0), vec3(0, 0, 1), vec3(1, 0, 0)},
        {vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, 1, 0)},
        {vec3(1, 2, 3), vec3(4, 5, 6), vec3(-3, 6, -3)},
        {vec3(2, 2, 2), vec3(-1, -1, -1), vec3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cross(c.a, c.b), c.expected);
        EXPECT_EQ(cross(c.b, c.a), -c.expected);
        EXPECT_EQ(cross(vec4(c.a, 5), vec4(c.b, -7)), c.expected);
    }
    EXPECT_EQ(vec3(vec4(1, 2, 3, 4)), vec3(1, 2, 3));
}

TEST(VecHelpers, Vec2DotLengthNormalize) {
    EXPECT_EQ(dot(vec2(1, 2), vec2(3, -4)), -5.0f);
    EXPECT_EQ(length(vec2(3, 4)), 5.0f);
    EXPECT_EQ(normalize(vec2(0, -2)), vec2(0, -1));
    // Divides by multiplying with the reciprocal, like the other sizes.
    EXPECT_EQ(normalize(vec2(3, 4)), vec2(3, 4) * (1.0f / 5.0f));
    const vec2 zero = normalize(vec2(0, 0));
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));
}

}  // namespace
