// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <cstddef>
#include <limits>
#include <type_traits>

#include "float_bits.h"

// Layout: the viewer hands arrays of these straight to OpenGL.
static_assert(sizeof(vec2) == 8 && sizeof(vec3) == 12 && sizeof(vec4) == 16, "packed vectors");
// 36 elements of 16 bytes each give 576, so a pointer to the first float can walk the whole array
// as 144 floats.
static_assert(sizeof(vec4[36]) == 576, "an array of vec4 is a packed float array");
// Standard layout puts x at the address of the vector itself and makes the offsetof checks below
// well defined. Trivially copyable means the bytes alone carry the value, so they can be copied as
// raw memory.
static_assert(std::is_standard_layout<vec4>::value && std::is_trivially_copyable<vec4>::value,
              "vec4 is a plain value");
static_assert(std::is_trivially_copyable<vec2>::value && std::is_trivially_copyable<vec3>::value,
              "vec2 and vec3 are plain values");
// Stepping a float pointer from x reaches y, z and w only if they lie at 4, 8 and 12 bytes.
static_assert(offsetof(vec4, x) == 0 && offsetof(vec4, y) == 4 && offsetof(vec4, z) == 8 &&
                  offsetof(vec4, w) == 12,
              "fields in order, nothing between them");
// decltype looks only at the type, so nothing is computed here. A cross that returned a vec4 would
// stop the build.
static_assert(std::is_same<decltype(cross(vec4(), vec4())), vec3>::value, "cross gives a vec3");

namespace {

const float inf = std::numeric_limits<float>::infinity();

// Compares with ==, under which -0 equals 0 and NaN equals nothing, so cases that turn on either
// need bits() or isnan instead. EXPECT rather than ASSERT lets one failure still report the other
// fields.
void expectVec(const vec4& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

TEST(Constants, BitPatterns) {
    // Comparing bits holds the constant to one exact float; a literal with fewer digits that
    // rounds to a neighbour fails.
    EXPECT_EQ(bits(DegreesToRadians), 0x3C8EFA35u);
    EXPECT_EQ(bits(DivideByZeroTolerance), 0x33D6BF95u);
}

TEST(Vec, DefaultsAreZero) {
    // No initialiser is given, so the zeros must come from the default constructor; plain floats
    // in a local array would be indeterminate.
    vec4 many[36];
    for (const vec4& v : many) expectVec(v, 0, 0, 0, 0);
    vec2 a;
    vec3 b;
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.y, 0.0f);
    EXPECT_EQ(b.z, 0.0f);
}

TEST(Vec, Constructors) {
    expectVec(vec4(7), 7, 7, 7, 7);
    expectVec(vec4(vec3(1, 2, 3), 0.0), 1, 2, 3, 0);
    expectVec(vec4(vec2(1, 2), 3, 4), 1, 2, 3, 4);
    vec3 c(vec2(5, 6), 7);
    EXPECT_EQ(c.x, 5);
    EXPECT_EQ(c.y, 6);
    EXPECT_EQ(c.z, 7);
    vec2 d(3);
    EXPECT_EQ(d.y, 3);
}

TEST(Vec, IndexingAndPointerReachTheFields) {
    vec4 v(1, 2, 3, 4);
    v[3] = 9;
    EXPECT_EQ(v.w, 9);
    const vec4& cv = v;
    EXPECT_EQ(cv[0], 1);
    EXPECT_EQ(cv[2], 3);
    // The conversion must give the address of the live fields, not of a copy, or writes through
    // the pointer would be lost.
    GLfloat* p = v;
    EXPECT_EQ(p, &v.x);
    const GLfloat* cp = cv;
    EXPECT_EQ(static_cast<const void*>(cp), static_cast<const void*>(&v));
    v[1] = 8;
    EXPECT_EQ(v.y, 8);
    // Both writes above show here: (1, 2, 3, 4) has become (1, 8, 3, 9), read in memory order.
    EXPECT_EQ(packed<4>(v), (std::array<float, 4>{1, 8, 3, 9}));

    vec3 u(1, 2, 3);
    u[2] = 5;
    EXPECT_EQ(u.z, 5);
    vec2 t(1, 2);
    t[1] = 6;
    EXPECT_EQ(t.y, 6);
}

TEST(Vec, ArithmeticCoversEveryFieldIncludingW) {
    // Small whole numbers keep every sum and product exact in float, so == is fair. The w values
    // differ from the rest, so an operator that skipped w would show.
    vec4 a(1, 2, 3, 4), b(10, 20, 30, 40);
    expectVec(a + b, 11, 22, 33, 44);
    expectVec(b - a, 9, 18, 27, 36);
    expectVec(-a, -1, -2, -3, -4);
    expectVec(a * 2, 2, 4, 6, 8);
    expectVec(2 * a, 2, 4, 6, 8);
    expectVec(a * b, 10, 40, 90, 160);  // component-wise

    vec4 c = a;
    // Comparing addresses proves that the operator returns its left operand and not a copy. The
    // value of c carries on from step to step: (11, 22, 33, 44), back to (1, 2, 3, 4), then (3, 6,
    // 9, 12) and (3, 12, 27, 48).
    EXPECT_EQ(&(c += b), &c);
    expectVec(c, 11, 22, 33, 44);
    EXPECT_EQ(&(c -= b), &c);
    expectVec(c, 1, 2, 3, 4);
    EXPECT_EQ(&(c *= 3), &c);
    expectVec(c, 3, 6, 9, 12);
    EXPECT_EQ(&(c *= a), &c);
    expectVec(c, 3, 12, 27, 48);
    // Only the returned reference is checked here; the value that /= leaves is checked in the next
    // test.
    EXPECT_EQ(&(c /= 3), &c);

    vec3 d = vec3(1, 2, 3) + vec3(1);
    EXPECT_EQ(d.z, 4);
    vec2 e = vec2(4, 6) - vec2(1, 2);
    EXPECT_EQ(e.y, 4);
}

// Division multiplies by the float reciprocal: 5 / 3 then gives 1.66666675,
// one step above the correctly rounded quotient 1.66666663.
TEST(Vec, DivisionMultipliesByTheReciprocal) {
    // volatile keeps the compiler from folding the division or turning it into something else, so
    // the quotient is the one the machine computes at run time.
    volatile float five = 5.0f, three = 3.0f;
    const float quotient = five / three;
    const float viaReciprocal = 1.66666675f;
    // If both ways gave the same float, the checks below could not tell them apart, so the test
    // stops here.
    ASSERT_NE(quotient, viaReciprocal);
    expectVec(vec4(5) / 3, viaReciprocal, viaReciprocal, viaReciprocal, viaReciprocal);
    EXPECT_EQ((vec3(5) / 3).y, viaReciprocal);
    EXPECT_EQ((vec2(5) / 3).x, viaReciprocal);
    vec4 v(5);
    v /= 3;
    EXPECT_EQ(v.w, viaReciprocal);
}

TEST(Vec, DivisionByZeroGivesInfinityAndNaN) {
    // The reciprocal of 0 is infinity; 1, -1 and 2 times it give signed infinities, while 0 times
    // infinity is NaN.
    vec4 v = vec4(1, -1, 0, 2) / 0.0f;
    EXPECT_EQ(v.x, inf);
    EXPECT_EQ(v.y, -inf);
    EXPECT_TRUE(std::isnan(v.z));
    EXPECT_EQ(v.w, inf);
}

TEST(Vec, DotIncludesWCrossIgnoresIt) {
    vec4 a(1, 2, 3, 1), b(4, 5, 6, 1);
    // The last 1 is the product of the two w fields; without it the sum would be 32, as for the
    // vec3 below.
    EXPECT_EQ(dot(a, b), 4 + 10 + 18 + 1);
    EXPECT_EQ(dot(vec3(1, 2, 3), vec3(4, 5, 6)), 32);
    vec3 c = cross(a, b);
    // Same x, y and z as a and b but other w values, 0 and 7, so an equal result shows that w
    // plays no part.
    vec3 c0 = cross(vec4(1, 2, 3, 0), vec4(4, 5, 6, 7));
    EXPECT_EQ(c.x, -3);
    EXPECT_EQ(c.y, 6);
    EXPECT_EQ(c.z, -3);
    EXPECT_EQ(c0.x, c.x);
    EXPECT_EQ(c0.y, c.y);
    EXPECT_EQ(c0.z, c.z);
}

TEST(Vec, CrossOfTheAxes) {
    struct Case {
        vec4 a, b;
        vec3 expected;
    } cases[] = {
        {vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec3(0, 0, 1)},
        {vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), vec3(1, 0, 0)},
        {vec4(0, 0, 1, 0), vec4(1, 0, 0, 0), vec3(0, 1, 0)},
        {vec4(0, 1, 0, 0), vec4(1, 0, 0, 0), vec3(0, 0, -1)},
        {vec4(2, 0, 0, 0), vec4(2, 0, 0, 0), vec3(0, 0, 0)},
    };
    // Axes taken in cyclic order give the third axis, swapping the operands flips the sign, and
    // parallel vectors give zero.
    for (const Case& c : cases) {
        vec3 r = cross(c.a, c.b);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.z, c.expected.z);
    }
}

TEST(Vec, LengthAndNormalize) {
    EXPECT_EQ(length(vec3(3, 4, 12)), 13);
    EXPECT_EQ(length(vec4(1, 1, 1, 1)), 2);
    // w enters the length of a vec4 and is scaled with the rest.
    expectVec(normalize(vec4(0, 0, 0, 2)), 0, 0, 0, 1);
    for (const vec4& v : {vec4(1, 2, 3, 0), vec4(-1e-10f, 3e-9f, 2e-10f, 0),
                          vec4(1e18f, 3, -7e17f, 0), vec4(0.3f, -0.2f, 0.1f, 0.9f)}) {
        // Rounding in the root and the scaling can miss 1 slightly; 2e-7 allows one float step
        // above 1 or three below. The inputs are very small and very large, but their squares stay
        // in range: 1e18 squared is 1e36.
        EXPECT_NEAR(length(normalize(v)), 1.0f, 2e-7f);
    }
    vec3 n = normalize(vec3(0, -5, 0));
    EXPECT_EQ(n.y, -1);
}

// Edge cases of squared lengths leaving the float range.
TEST(Vec, NormalizeAtTheEdgesOfTheFloatRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        vec4 in;
        vec4 out;  // NaN means "NaN expected"
    } cases[] = {
        {"zero", vec4(0, 0, 0, 0), vec4(nan, nan, nan, nan)},
        {"2^-75: squared length rounds to 0", vec4(pow2f(-75), 0, 0, 0), vec4(inf, nan, nan, nan)},
        {"2^-74: squared length is the smallest float", vec4(pow2f(-74), 0, 0, 0),
         vec4(1, 0, 0, 0)},
        {"2^64: squared length overflows", vec4(pow2f(64), 0, 0, 0), vec4(0, 0, 0, 0)},
        {"-2^64 beside 1", vec4(-pow2f(64), 1, 0, 0), vec4(-0.0f, 0, 0, 0)},
        // Each field is far from the float range's end; their squares are not.
        {"(3e38, 3e38, 0): squared length overflows", vec4(3e38f, 3e38f, 0, 0), vec4(0, 0, 0, 0)},
        {"an infinite field", vec4(inf, 1, 0, 0), vec4(nan, 0, 0, 0)},
        {"NaN spreads", vec4(nan, 1, 0, 0), vec4(nan, nan, nan, nan)},
    };
    // The expected values follow from scaling by 1 / length. For 2^-75 the square 2^-150 rounds to
    // 0, so the factor is infinity: the first field becomes infinity and the zeros NaN. For 2^64
    // the square overflows, the factor is 0 and each finite field becomes a zero that keeps its
    // sign.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vec4 r = normalize(c.in);
        for (int i = 0; i < 4; ++i) {
            if (std::isnan(c.out[i])) {
                EXPECT_TRUE(std::isnan(r[i])) << "field " << i << " is " << r[i];
            } else {
                // Bits tell -0 from 0, which == would not; the -2^64 case depends on that. NaN has
                // many bit patterns, so it is tested with isnan above.
                EXPECT_EQ(bits(r[i]), bits(c.out[i])) << "field " << i << " is " << r[i];
            }
        }
        // w is 0 in each case, so dropping it leaves the squared length as it was and NaN must
        // appear in the same fields.
        vec3 r3 = normalize(vec3(c.in.x, c.in.y, c.in.z));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(std::isnan(r3[i]), std::isnan(r[i])) << "vec3 field " << i;
        }
    }
}

// radians is exactly x * DegreesToRadians and degrees the product with 180/pi
// as a float, each rounded once: the float of the exact double product.
TEST(Vec, RadiansAndDegreesRoundOnce) {
    const float toDegrees = float(180.0 / 3.14159265358979323846);
    for (float x : {0.0f, 1.0f, 45.0f, 90.0f, -180.0f, 360.0f, 1e30f, -0.0f, 6.3f, 0.1f, -2.5f}) {
        // Two 24-bit significands multiply to at most 48 bits, which a double holds exactly, so
        // the cast to float is the only rounding. Comparing bits also checks that -0 stays -0.
        EXPECT_EQ(bits(radians(x)), bits(float(double(x) * double(DegreesToRadians)))) << x;
        EXPECT_EQ(bits(degrees(x)), bits(float(double(x) * double(toDegrees)))) << x;
    }
    EXPECT_EQ(radians(5), 5 * DegreesToRadians);  // the viewer's step
    // The round trip rounds more than once, so it is only near 90.
    EXPECT_NEAR(degrees(radians(90)), 90.0f, 1e-5f);
    EXPECT_NEAR(degrees(3.14159265f), 180.0f, 1e-4f);
}

TEST(Vec, ClampHoldsEachComponentToItsRange) {
    struct Case {
        float x, lo, hi, want;
    };
    // Both bounds belong to the range, equal bounds leave one possible result, and infinities are
    // pulled to the nearer bound.
    const Case cases[] = {
        {0.5f, 0, 1, 0.5f}, {-2, 0, 1, 0},     {3, 0, 1, 1},    {0, 0, 1, 0},
        {1, 0, 1, 1},       {-inf, -1, 1, -1}, {inf, -1, 1, 1}, {5, 5, 5, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(clamp(c.x, c.lo, c.hi), c.want) << c.x;
    // NaN comes through as NaN and is not replaced by a bound.
    EXPECT_TRUE(std::isnan(clamp(std::nanf(""), 0, 1)));

    // Each component against its own bounds, or one number for all.
    expectVec(clamp(vec4(-1, 0.25f, 7, 2), vec4(0, 0, 0, 3), vec4(1, 1, 5, 4)), 0, 0.25f, 5, 3);
    const vec3 c3 = clamp(vec3(-1, 0.5f, 2), 0.0f, 1.0f);
    EXPECT_EQ(c3, vec3(0, 0.5f, 1));
    EXPECT_EQ(clamp(vec2(-3, 3), vec2(-1, -2), vec2(1, 2)), vec2(-1, 2));
}

TEST(Vec, MixEndsExactlyAtEitherValue) {
    // The sizes differ wildly on purpose. The form a + t * (b - a) would fail here: from 1e30 to 3
    // at t = 1, b - a rounds to -1e30 and the sum is 0, not 3.
    const float values[] = {0.1f, -7.3f, 1e30f, -1e-30f, 3.0f};
    for (float a : values) {
        for (float b : values) {
            EXPECT_EQ(mix(a, b, 0), a) << a << " to " << b;
            EXPECT_EQ(mix(a, b, 1), b) << a << " to " << b;
        }
    }
    EXPECT_EQ(mix(2.0f, 4.0f, 0.25f), 2.5f);
    // Three quarters of the way: 0 to 8 gives 6, 10 to 20 gives 17.5, -4 to 4 gives 2, and equal
    // ends stay 1.
    expectVec(mix(vec4(0, 10, -4, 1), vec4(8, 20, 4, 1), 0.75f), 6, 17.5f, 2, 1);
    EXPECT_EQ(mix(vec3(1, 2, 3), vec3(4, 5, 6), 1), vec3(4, 5, 6));
    EXPECT_EQ(mix(vec2(1, 2), vec2(4, 5), 0), vec2(1, 2));
}

TEST(Vec, DistanceIsTheLengthOfTheDifference) {
    EXPECT_EQ(distance(vec2(1, 1), vec2(4, 5)), 5.0f);
    // The difference is (1, 2, 2), whose length is the root of 9; the next line swaps the points
    // and must give the same.
    EXPECT_EQ(distance(vec3(1, 2, 3), vec3(2, 4, 5)), 3.0f);
    EXPECT_EQ(distance(vec3(2, 4, 5), vec3(1, 2, 3)), 3.0f);
    // w counts, as in length: two points 1 apart in every component.
    EXPECT_EQ(distance(vec4(1, 1, 1, 1), vec4(0, 0, 0, 0)), 2.0f);
    EXPECT_EQ(distance(vec4(0, 0, 0, 1), vec4(0, 0, 0, 1)), 0.0f);
}

TEST(Vec, ReflectMirrorsAtTheNormal) {
    const vec3 up(0, 1, 0);
    // dot(n, i) is -1, so twice the normal is added and y goes from -1 to 1.
    EXPECT_EQ(reflect(vec3(1, -1, 0), up), vec3(1, 1, 0));
    EXPECT_EQ(reflect(vec3(0, -2, 0), up), vec3(0, 2, 0));
    EXPECT_EQ(reflect(vec3(3, 0, -4), up), vec3(3, 0, -4));  // along the surface
    EXPECT_EQ(reflect(vec3(1, 2, 3), vec3(0, 0, -1)), vec3(1, 2, -3));
    // i - 2 dot(n, i) n as it stands, n not made unit: (1, -1, 0) - 2 (-2) (0, 2, 0).
    EXPECT_EQ(reflect(vec3(1, -1, 0), vec3(0, 2, 0)), vec3(1, 7, 0));
}

}  // namespace
