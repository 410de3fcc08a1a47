// Small helpers shared by the math tests.
#ifndef ZENTIL_TESTS_FLOAT_BITS_H
#define ZENTIL_TESTS_FLOAT_BITS_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::uint32_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The N floats of a vector or matrix as OpenGL reads them from its address,
// copied from its bytes: indexing the pointer past the first field would be
// undefined behaviour.
template <std::size_t N, typename T>
std::array<float, N> packed(const T& value) {
    static_assert(sizeof(T) == N * sizeof(float), "the fields are packed");
    std::array<float, N> f;
    std::memcpy(f.data(), &value, sizeof f);
    return f;
}

// 2^e as a float, exact for every e a float can hold.
inline float pow2f(int e) { return std::ldexp(1.0f, e); }

#endif
