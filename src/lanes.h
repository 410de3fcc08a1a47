// lanes.h - four floats operated on together, and the float square root, for
// the matrix code. Part of Zentil.h; include that header.
//
// Every operation is one IEEE operation per lane, each rounded once, so the
// SSE version and the plain one give the same bits; only their speed differs.
#ifndef ZENTIL_LANES_H
#define ZENTIL_LANES_H

// SSE2 is part of every x86-64 processor, and of 32-bit x86 when the compiler
// is told (MSVC then says so in _M_IX86_FP). Other targets take the plain
// path, and so does a program that defines ZENTIL_NO_SIMD before including
// Zentil.h.
#if !defined(ZENTIL_NO_SIMD) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define ZENTIL_LANES_SSE2 1
#include <emmintrin.h>
#else
#include <cmath>
#endif

// Keeps the headers' own float arithmetic unfused under clang, whatever
// -ffp-contract the including program has. Contraction at clang's default
// (on) fuses only a product and a sum within one expression, so this stands
// first in each body that has one: there it holds wherever the body is
// inlined, and the program's own code keeps its flags (at file scope the
// pragma would reach past these headers). GCC has no such scoped switch; see
// the README.
#ifdef __clang__
#define ZENTIL_UNFUSED _Pragma("clang fp contract(off)")
#else
#define ZENTIL_UNFUSED
#endif

namespace Zentil {
namespace lanes {

// Each implementation in an inline namespace of its own: f4 has another
// layout in each, so a program with files built both ways gets two sets of
// functions under two names, not one name for two layouts. Which file's copy
// of a caller (mat4's product, LookAt) the linker keeps does not matter:
// both give the same bits.
#ifdef ZENTIL_LANES_SSE2
inline namespace sse2 {

struct f4 {
    __m128 v;
};

// The four fields of a vec4 (V is vec4, declared after this header). The
// unaligned load and store intrinsics read and write the packed fields as one
// block, as the compiler defines them.
template <typename V>
inline f4 load(const V& v) {
    return {_mm_loadu_ps(&v.x)};
}
template <typename V>
inline void store(V& v, f4 a) {
    _mm_storeu_ps(&v.x, a.v);
}
inline f4 set(float x, float y, float z, float w) { return {_mm_setr_ps(x, y, z, w)}; }
inline f4 splat(float s) { return {_mm_set1_ps(s)}; }

// (a[i], a[j], a[k], a[l]).
template <int i, int j, int k, int l>
inline f4 shuffle(f4 a) {
    return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(l, k, j, i))};
}

template <int i>
inline float get(f4 a) {
    return _mm_cvtss_f32(shuffle<i, i, i, i>(a).v);
}

inline f4 operator+(f4 a, f4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline f4 operator-(f4 a, f4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline f4 operator*(f4 a, f4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline f4 operator/(f4 a, f4 b) { return {_mm_div_ps(a.v, b.v)}; }

// The instruction alone: std::sqrt also tests for a negative argument to set
// errno, and the squared lengths it serves here are never negative.
inline f4 sqrt(f4 a) { return {_mm_sqrt_ps(a.v)}; }
inline float sqrt(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set1_ps(x))); }

}  // namespace sse2
#else
inline namespace plain {

struct f4 {
    float v[4];
};

// Field by field: the fields are separate objects to plain C++.
template <typename V>
inline f4 load(const V& v) {
    return {{v.x, v.y, v.z, v.w}};
}
template <typename V>
inline void store(V& v, f4 a) {
    v.x = a.v[0];
    v.y = a.v[1];
    v.z = a.v[2];
    v.w = a.v[3];
}
inline f4 set(float x, float y, float z, float w) { return {{x, y, z, w}}; }
inline f4 splat(float s) { return {{s, s, s, s}}; }

template <int i, int j, int k, int l>
inline f4 shuffle(f4 a) {
    return {{a.v[i], a.v[j], a.v[k], a.v[l]}};
}

template <int i>
inline float get(f4 a) {
    return a.v[i];
}

inline f4 operator+(f4 a, f4 b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline f4 operator-(f4 a, f4 b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}
inline f4 operator*(f4 a, f4 b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
inline f4 operator/(f4 a, f4 b) {
    return {{a.v[0] / b.v[0], a.v[1] / b.v[1], a.v[2] / b.v[2], a.v[3] / b.v[3]}};
}

inline f4 sqrt(f4 a) {
    return {{std::sqrt(a.v[0]), std::sqrt(a.v[1]), std::sqrt(a.v[2]), std::sqrt(a.v[3])}};
}
inline float sqrt(float x) { return std::sqrt(x); }

}  // namespace plain
#endif

// Below, every function takes an f4, so its name too tells the two apart.

template <int i>
inline f4 broadcast(f4 a) {
    return shuffle<i, i, i, i>(a);
}

// The cross product of the xyz parts; lane 3 is a.w b.w - a.w b.w.
inline f4 cross(f4 a, f4 b) {
    return shuffle<1, 2, 0, 3>(a) * shuffle<2, 0, 1, 3>(b) -
           shuffle<2, 0, 1, 3>(a) * shuffle<1, 2, 0, 3>(b);
}

// (1/|a|) a: the reciprocal of the float square root of dd, the squared
// length, times each lane.
inline f4 scaleByInverseRoot(f4 a, float dd) { return a * (splat(1.0f) / sqrt(splat(dd))); }

// x x + y y + z z, added in that order.
inline float dot3(f4 a) {
    const f4 s = a * a;
    return (get<0>(s) + get<1>(s)) + get<2>(s);
}

// x x + y y + z z + w w, added in that order.
inline float dot4(f4 a) {
    const f4 s = a * a;
    return ((get<0>(s) + get<1>(s)) + get<2>(s)) + get<3>(s);
}

// One row of a matrix product: row r of the left factor times the rows
// b0..b3 of the right one. Element j is ((p0 + p1) + p2) + (p3 + 0) with
// pk = r[k] b_k[j]: the same bits as accumulating from +0, 0 + p0 + p1 + p2 +
// p3, which differs from the plain sum only in turning a final -0 into +0;
// adding the +0 to the last product instead of the first takes it off the
// chain of dependent additions.
inline f4 productRow(f4 r, f4 b0, f4 b1, f4 b2, f4 b3) {
    return ((broadcast<0>(r) * b0 + broadcast<1>(r) * b1) + broadcast<2>(r) * b2) +
           (broadcast<3>(r) * b3 + splat(0.0f));
}

// The same for a row whose w is +0 and a finite b3, where the last product is
// +0 in every lane; lane 3 of r is not read.
inline f4 productRowW0(f4 r, f4 b0, f4 b1, f4 b2) {
    return ((broadcast<0>(r) * b0 + broadcast<1>(r) * b1) + broadcast<2>(r) * b2) + splat(0.0f);
}

}  // namespace lanes
}  // namespace Zentil

#endif  // ZENTIL_LANES_H
