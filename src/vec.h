// vec.h - single-precision vectors of two, three and four components.
// Part of Zentil.h; include that header.
//
// The fields are plain GLfloats with nothing between them, so an array of
// vectors is a packed float array that can be handed to OpenGL as it is.
// Nothing here checks its arguments: division by zero gives infinities and
// NaN, and indices are not bounds-checked.
#ifndef ZENTIL_VEC_H
#define ZENTIL_VEC_H

#include "lanes.h"

namespace Zentil {

struct vec4;

struct vec2 {
    GLfloat x;
    GLfloat y;

    // Default-constructs to (0, 0), like vec4.
    vec2(GLfloat s = GLfloat(0.0)) : x(s), y(s) {}
    vec2(GLfloat x0, GLfloat y0) : x(x0), y(y0) {}

    // Field i by name: walking a pointer from x to the next field is undefined
    // behaviour that optimisers act on. Not bounds-checked: any i outside
    // 0..1 gives y.
    GLfloat& operator[](int i) {
        switch (i) {
            case 0: return x;
            default: return y;
        }
    }
    GLfloat operator[](int i) const {
        switch (i) {
            case 0: return x;
            default: return y;
        }
    }

    vec2 operator-() const { return vec2(-x, -y); }
    vec2 operator+(const vec2& v) const { return vec2(x + v.x, y + v.y); }
    vec2 operator-(const vec2& v) const { return vec2(x - v.x, y - v.y); }
    vec2 operator*(GLfloat s) const { return vec2(s * x, s * y); }
    // Component-wise (Hadamard) product, as in GLSL.
    vec2 operator*(const vec2& v) const { return vec2(x * v.x, y * v.y); }
    vec2 operator/(GLfloat s) const {
        GLfloat r = GLfloat(1.0) / s;
        return *this * r;
    }

    vec2& operator+=(const vec2& v) { return *this = *this + v; }
    vec2& operator-=(const vec2& v) { return *this = *this - v; }
    vec2& operator*=(GLfloat s) { return *this = *this * s; }
    vec2& operator*=(const vec2& v) { return *this = *this * v; }
    vec2& operator/=(GLfloat s) { return *this = *this / s; }

    // Every field compared as a float: NaN equals nothing, +0 equals -0.
    bool operator==(const vec2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const vec2& v) const { return !(*this == v); }

    operator GLfloat*() { return &x; }
    operator const GLfloat*() const { return &x; }
};

struct vec3 {
    GLfloat x;
    GLfloat y;
    GLfloat z;

    // Default-constructs to (0, 0, 0), like vec4.
    vec3(GLfloat s = GLfloat(0.0)) : x(s), y(s), z(s) {}
    vec3(GLfloat x0, GLfloat y0, GLfloat z0) : x(x0), y(y0), z(z0) {}
    vec3(const vec2& v, float z0) : x(v.x), y(v.y), z(z0) {}
    // (v.x, v.y, v.z): w is dropped.
    explicit vec3(const vec4& v);

    // Field i; any i outside 0..2 gives z.
    GLfloat& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            default: return z;
        }
    }
    GLfloat operator[](int i) const {
        switch (i) {
            case 0: return x;
            case 1: return y;
            default: return z;
        }
    }

    vec3 operator-() const { return vec3(-x, -y, -z); }
    vec3 operator+(const vec3& v) const { return vec3(x + v.x, y + v.y, z + v.z); }
    vec3 operator-(const vec3& v) const { return vec3(x - v.x, y - v.y, z - v.z); }
    vec3 operator*(GLfloat s) const { return vec3(s * x, s * y, s * z); }
    // Component-wise (Hadamard) product, as in GLSL.
    vec3 operator*(const vec3& v) const { return vec3(x * v.x, y * v.y, z * v.z); }
    vec3 operator/(GLfloat s) const {
        GLfloat r = GLfloat(1.0) / s;
        return *this * r;
    }

    vec3& operator+=(const vec3& v) { return *this = *this + v; }
    vec3& operator-=(const vec3& v) { return *this = *this - v; }
    vec3& operator*=(GLfloat s) { return *this = *this * s; }
    vec3& operator*=(const vec3& v) { return *this = *this * v; }
    vec3& operator/=(GLfloat s) { return *this = *this / s; }

    // Every field compared as a float: NaN equals nothing, +0 equals -0.
    bool operator==(const vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const vec3& v) const { return !(*this == v); }

    operator GLfloat*() { return &x; }
    operator const GLfloat*() const { return &x; }
};

struct vec4 {
    GLfloat x;
    GLfloat y;
    GLfloat z;
    GLfloat w;

    vec4(GLfloat s = GLfloat(0.0)) : x(s), y(s), z(s), w(s) {}
    vec4(GLfloat x0, GLfloat y0, GLfloat z0, GLfloat w0) : x(x0), y(y0), z(z0), w(w0) {}
    vec4(const vec3& v, float w0) : x(v.x), y(v.y), z(v.z), w(w0) {}
    vec4(const vec2& v, float z0, float w0) : x(v.x), y(v.y), z(z0), w(w0) {}

    // Field i; any i outside 0..3 gives w.
    GLfloat& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            default: return w;
        }
    }
    GLfloat operator[](int i) const {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            default: return w;
        }
    }

    vec4 operator-() const { return vec4(-x, -y, -z, -w); }
    vec4 operator+(const vec4& v) const { return vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    vec4 operator-(const vec4& v) const { return vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    vec4 operator*(GLfloat s) const { return vec4(s * x, s * y, s * z, s * w); }
    // Component-wise (Hadamard) product, as in GLSL.
    vec4 operator*(const vec4& v) const { return vec4(x * v.x, y * v.y, z * v.z, w * v.w); }
    vec4 operator/(GLfloat s) const {
        GLfloat r = GLfloat(1.0) / s;
        return *this * r;
    }

    vec4& operator+=(const vec4& v) { return *this = *this + v; }
    vec4& operator-=(const vec4& v) { return *this = *this - v; }
    vec4& operator*=(GLfloat s) { return *this = *this * s; }
    vec4& operator*=(const vec4& v) { return *this = *this * v; }
    vec4& operator/=(GLfloat s) { return *this = *this / s; }

    // Every field compared as a float: NaN equals nothing, +0 equals -0.
    bool operator==(const vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const vec4& v) const { return !(*this == v); }

    operator GLfloat*() { return &x; }
    operator const GLfloat*() const { return &x; }
};

inline vec3::vec3(const vec4& v) : x(v.x), y(v.y), z(v.z) {}

// Scalar on the left, for symmetry with the members.
inline vec2 operator*(GLfloat s, const vec2& v) { return v * s; }
inline vec3 operator*(GLfloat s, const vec3& v) { return v * s; }
inline vec4 operator*(GLfloat s, const vec4& v) { return v * s; }

inline GLfloat dot(const vec2& u, const vec2& v) {
    ZENTIL_UNFUSED
    return u.x * v.x + u.y * v.y;
}

inline GLfloat dot(const vec3& u, const vec3& v) {
    ZENTIL_UNFUSED
    return u.x * v.x + u.y * v.y + u.z * v.z;
}

inline GLfloat dot(const vec4& u, const vec4& v) {
    ZENTIL_UNFUSED
    return u.x * v.x + u.y * v.y + u.z * v.z + u.w * v.w;
}

inline GLfloat length(const vec2& v) { return lanes::sqrt(dot(v, v)); }
inline GLfloat length(const vec3& v) { return lanes::sqrt(dot(v, v)); }
inline GLfloat length(const vec4& v) { return lanes::sqrt(dot(v, v)); }

// v scaled by 1/|v|. A zero vector (or one whose squared length underflows)
// gives NaN and infinities; nothing is checked.
inline vec2 normalize(const vec2& v) { return v / length(v); }
inline vec3 normalize(const vec3& v) { return v / length(v); }
inline vec4 normalize(const vec4& v) { return v / length(v); }

// Right-handed cross product: cross(x axis, y axis) is the z axis.
inline vec3 cross(const vec3& a, const vec3& b) {
    ZENTIL_UNFUSED
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Cross product of the xyz parts; w is ignored.
inline vec3 cross(const vec4& a, const vec4& b) { return cross(vec3(a), vec3(b)); }

// Degrees to radians: x * DegreesToRadians, one rounding.
inline GLfloat radians(GLfloat x) { return x * DegreesToRadians; }

// Radians to degrees: x times 180/pi rounded to a float, one rounding.
inline GLfloat degrees(GLfloat x) { return x * GLfloat(180.0 / 3.14159265358979323846); }

// x held to [lo, hi], component by component for vectors, as GLSL's clamp
// (lo must not exceed hi); a NaN stays NaN. A number for lo or hi stands for
// that number in every component.
inline GLfloat clamp(GLfloat x, GLfloat lo, GLfloat hi) { return x < lo ? lo : hi < x ? hi : x; }
inline vec2 clamp(const vec2& v, const vec2& lo, const vec2& hi) {
    return vec2(clamp(v.x, lo.x, hi.x), clamp(v.y, lo.y, hi.y));
}
inline vec3 clamp(const vec3& v, const vec3& lo, const vec3& hi) {
    return vec3(clamp(v.x, lo.x, hi.x), clamp(v.y, lo.y, hi.y), clamp(v.z, lo.z, hi.z));
}
inline vec4 clamp(const vec4& v, const vec4& lo, const vec4& hi) {
    return vec4(clamp(v.x, lo.x, hi.x), clamp(v.y, lo.y, hi.y), clamp(v.z, lo.z, hi.z),
                clamp(v.w, lo.w, hi.w));
}

// The blend a * (1 - t) + b * t, component by component for vectors, each
// step rounded once: t = 0 gives a and t = 1 gives b exactly (for finite a, b).
inline GLfloat mix(GLfloat a, GLfloat b, GLfloat t) {
    ZENTIL_UNFUSED
    return a * (GLfloat(1.0) - t) + b * t;
}
inline vec2 mix(const vec2& a, const vec2& b, GLfloat t) {
    return vec2(mix(a.x, b.x, t), mix(a.y, b.y, t));
}
inline vec3 mix(const vec3& a, const vec3& b, GLfloat t) {
    return vec3(mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.z, b.z, t));
}
inline vec4 mix(const vec4& a, const vec4& b, GLfloat t) {
    return vec4(mix(a.x, b.x, t), mix(a.y, b.y, t), mix(a.z, b.z, t), mix(a.w, b.w, t));
}

// The distance between two points: length(p - q).
inline GLfloat distance(const vec2& p, const vec2& q) { return length(p - q); }
inline GLfloat distance(const vec3& p, const vec3& q) { return length(p - q); }
inline GLfloat distance(const vec4& p, const vec4& q) { return length(p - q); }

// The direction i mirrored at a surface of unit normal n, as GLSL's reflect:
// i - 2 dot(n, i) n, the factor 2 dot(n, i) formed first.
inline vec3 reflect(const vec3& i, const vec3& n) { return i - n * (GLfloat(2.0) * dot(n, i)); }

inline std::ostream& operator<<(std::ostream& os, const vec2& v) {
    return os << "( " << v.x << ", " << v.y << " )";
}
inline std::ostream& operator<<(std::ostream& os, const vec3& v) {
    return os << "( " << v.x << ", " << v.y << ", " << v.z << " )";
}
inline std::ostream& operator<<(std::ostream& os, const vec4& v) {
    return os << "( " << v.x << ", " << v.y << ", " << v.z << ", " << v.w << " )";
}

}  // namespace Zentil

#endif  // ZENTIL_VEC_H
