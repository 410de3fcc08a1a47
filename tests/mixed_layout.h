// One program, both layouts of the four-float lanes: mixed_sse2.cpp computes
// with the package's SSE2 path, mixed_plain.cpp with ZENTIL_NO_SIMD, and the
// two are linked together, in both orders, into one test program. Each file
// uses some of the package's inline functions that the other does not, as
// two files of a real program would: the linker keeps one copy of each
// shared function, so a function kept from one file calls functions kept
// from the other.
#ifndef ZENTIL_TESTS_MIXED_LAYOUT_H
#define ZENTIL_TESTS_MIXED_LAYOUT_H

#include <array>

struct MixedResults {
    std::array<float, 16> matrix, other;
    std::array<float, 4> vector;
};

// Translate(move) * Scale(scale), Perspective(fovy, 1, zNear, zFar), and
// the product times v.
MixedResults computedWithSse2(const float move[3], const float scale[3], float fovy, float zNear,
                              float zFar, const float v[4]);

// LookAt(eye, origin, y axis), its product with itself, and normalize(v).
MixedResults computedWithoutSimd(const float eye[3], const float v[4]);

#endif  // ZENTIL_TESTS_MIXED_LAYOUT_H
