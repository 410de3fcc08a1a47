// A program with one file on each path of the lanes gets the right values
// from both, whichever file the linker took each shared inline function
// from (the two test programs link the files in opposite orders). The
// expected values are worked out by hand and exact in float.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "mixed_layout.h"

namespace {

using Rows = std::array<float, 16>;

TEST(MixedLayouts, FileOnTheSse2Path) {
    const float move[3] = {1, 2, 3}, scale[3] = {2, 3, 4}, v[4] = {3, 0, 4, 1};
    // 90 degrees: the tangent of the half angle is 1 once rounded to float.
    const MixedResults r = computedWithSse2(move, scale, 90, 1, 3, v);
    EXPECT_EQ(r.matrix, (Rows{2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}));
    EXPECT_EQ(r.other, (Rows{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0}));
    EXPECT_EQ(r.vector, (std::array<float, 4>{7, 2, 19, 1}));
}

TEST(MixedLayouts, FileOnThePlainPath) {
    const float eye[3] = {0, 0, 2}, v[4] = {3, 0, 4, 0};
    const MixedResults r = computedWithoutSimd(eye, v);
    const Rows view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -2, 0, 0, 0, 1};
    EXPECT_EQ(r.matrix, view);
    EXPECT_EQ(r.other, (Rows{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -4, 0, 0, 0, 1}));
    // |v| = 5; each component times the float 1/5.
    const float fifth = 1.0f / 5.0f;
    EXPECT_EQ(r.vector, (std::array<float, 4>{3 * fifth, 0, 4 * fifth, 0}));
}

}  // namespace
