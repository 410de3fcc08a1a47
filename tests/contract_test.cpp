// The headers keep their own arithmetic unfused without touching the
// including file's: a multiply-add written after the include is contracted
// exactly as one written before it, whatever the build's flags (both fused
// under clang with FMA and -ffp-contract=on, neither under
// -ffp-contract=off). A switch that reached past the headers fails here in
// a build that fuses.
#include <gtest/gtest.h>

#include <cmath>

namespace {

float multiplyAddBefore(float a, float b, float c) { return a * b + c; }

}  // namespace

#include "Zentil.h"

#include "float_bits.h"

namespace {

float multiplyAddAfter(float a, float b, float c) { return a * b + c; }

TEST(Contraction, IncludingCodeKeepsItsOwn) {
    // a a = 1 + 2^-11 + 2^-24 rounds to 1 + 2^-11, so unfused the sum is 0
    // and fused it is 2^-24.
    volatile float a = 1.0f + pow2f(-12), c = -(1.0f + pow2f(-11));
    const float before = multiplyAddBefore(a, a, c), after = multiplyAddAfter(a, a, c);
    EXPECT_TRUE(before == 0.0f || before == pow2f(-24)) << before;
    EXPECT_EQ(bits(after), bits(before));
    // And the package's own sum of a product stays unfused beside it.
    EXPECT_EQ(dot(vec2(a, 1.0f), vec2(a, c)), 0.0f);
}

}  // namespace
