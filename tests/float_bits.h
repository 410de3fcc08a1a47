// Small helpers shared by the math tests.
#ifndef ZENTIL_TESTS_FLOAT_BITS_H
#define ZENTIL_TESTS_FLOAT_BITS_H

#include <cmath>
#include <cstdint>
#include <cstring>

inline std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// 2^e as a float, exact for every e a float can hold.
inline float pow2f(int e) { return std::ldexp(1.0f, e); }

#endif
