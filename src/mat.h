// mat.h - a 4 x 4 single-precision matrix and the viewing transforms.
// Part of Zentil.h; include that header.
//
// Storage is row-major: element (i, j) is field j of row i, and the sixteen
// floats lie row after row. OpenGL reads column by column, so upload with the
// transpose flag: glUniformMatrix4fv(location, 1, GL_TRUE, m).
#ifndef ZENTIL_MAT_H
#define ZENTIL_MAT_H

#include <vector>

// Writes "[file:line] str" to the standard error stream.
#define Error(str)                                                               \
    do {                                                                         \
        std::cerr << "[" __FILE__ ":" << __LINE__ << "] " << (str) << std::endl; \
    } while (0)

namespace Zentil {

class mat4;

// Three vec3 rows, nine packed floats; the same conventions as mat4 below.
class mat3 {
    vec3 _m[3];

public:
    // d on the diagonal, 0 elsewhere; default-constructed it is the identity.
    mat3(GLfloat d = GLfloat(1.0)) {
        _m[0].x = d;
        _m[1].y = d;
        _m[2].z = d;
    }

    // Rows a, b, c.
    mat3(const vec3& a, const vec3& b, const vec3& c) : _m{a, b, c} {}

    // Nine values in storage order, row by row.
    mat3(GLfloat m00, GLfloat m01, GLfloat m02,  //
         GLfloat m10, GLfloat m11, GLfloat m12,  //
         GLfloat m20, GLfloat m21, GLfloat m22)
        : _m{vec3(m00, m01, m02), vec3(m10, m11, m12), vec3(m20, m21, m22)} {}

    // The upper-left 3 x 3 of m: rows 0 to 2 without their w.
    explicit mat3(const mat4& m);

    vec3& operator[](int i) { return _m[i]; }
    const vec3& operator[](int i) const { return _m[i]; }

    mat3 operator+(const mat3& m) const { return mat3(_m[0] + m[0], _m[1] + m[1], _m[2] + m[2]); }
    mat3 operator-(const mat3& m) const { return mat3(_m[0] - m[0], _m[1] - m[1], _m[2] - m[2]); }
    mat3 operator*(GLfloat s) const { return mat3(_m[0] * s, _m[1] * s, _m[2] * s); }
    mat3 operator/(GLfloat s) const {
        GLfloat r = GLfloat(1.0) / s;
        return *this * r;
    }

    // Matrix product this x m, each element accumulated from +0 in k order.
    mat3 operator*(const mat3& m) const {
        mat3 a(GLfloat(0.0));
        for (int i = 0; i < 3; ++i) {
            const vec3& r = _m[i];
            a._m[i] = vec3(GLfloat(0.0)) + m._m[0] * r.x + m._m[1] * r.y + m._m[2] * r.z;
        }
        return a;
    }

    // The matrix times v taken as a column vector: the usual M * v.
    vec3 operator*(const vec3& v) const {
        ZENTIL_UNFUSED
        vec3 r;
        for (int i = 0; i < 3; ++i) {
            r[i] = GLfloat(0.0) + _m[i].x * v.x + _m[i].y * v.y + _m[i].z * v.z;
        }
        return r;
    }

    mat3& operator+=(const mat3& m) { return *this = *this + m; }
    mat3& operator-=(const mat3& m) { return *this = *this - m; }
    mat3& operator*=(GLfloat s) { return *this = *this * s; }
    mat3& operator*=(const mat3& m) { return *this = *this * m; }
    mat3& operator/=(GLfloat s) { return *this = *this / s; }

    // Every element compared as a float: NaN equals nothing, +0 equals -0.
    bool operator==(const mat3& m) const {
        return _m[0] == m._m[0] && _m[1] == m._m[1] && _m[2] == m._m[2];
    }
    bool operator!=(const mat3& m) const { return !(*this == m); }

    // Element (0, 0), the first of nine row-major floats.
    operator GLfloat*() { return _m[0]; }
    operator const GLfloat*() const { return _m[0]; }
};

inline mat3 operator*(GLfloat s, const mat3& m) { return m * s; }

inline std::ostream& operator<<(std::ostream& os, const mat3& m) {
    return os << "\n" << m[0] << "\n" << m[1] << "\n" << m[2] << "\n";
}

class mat4 {
    vec4 _m[4];

public:
    // d on the diagonal, 0 elsewhere; default-constructed it is the identity.
    mat4(GLfloat d = GLfloat(1.0)) {
        _m[0].x = d;
        _m[1].y = d;
        _m[2].z = d;
        _m[3].w = d;
    }

    // Rows a, b, c, d.
    mat4(const vec4& a, const vec4& b, const vec4& c, const vec4& d) : _m{a, b, c, d} {}

    // Sixteen values in storage order, row by row, so the source reads like
    // the matrix: mat4(m00, m01, m02, m03,  m10, ...).
    mat4(GLfloat m00, GLfloat m01, GLfloat m02, GLfloat m03,  //
         GLfloat m10, GLfloat m11, GLfloat m12, GLfloat m13,  //
         GLfloat m20, GLfloat m21, GLfloat m22, GLfloat m23,  //
         GLfloat m30, GLfloat m31, GLfloat m32, GLfloat m33)
        : _m{vec4(m00, m01, m02, m03), vec4(m10, m11, m12, m13), vec4(m20, m21, m22, m23),
             vec4(m30, m31, m32, m33)} {}

    // m in the upper-left 3 x 3, 0 in the rest of row and column 3, 1 at (3, 3).
    explicit mat4(const mat3& m)
        : _m{vec4(m[0], 0), vec4(m[1], 0), vec4(m[2], 0), vec4(0, 0, 0, 1)} {}

    vec4& operator[](int i) { return _m[i]; }
    const vec4& operator[](int i) const { return _m[i]; }

    mat4 operator+(const mat4& m) const {
        return mat4(_m[0] + m[0], _m[1] + m[1], _m[2] + m[2], _m[3] + m[3]);
    }
    mat4 operator-(const mat4& m) const {
        return mat4(_m[0] - m[0], _m[1] - m[1], _m[2] - m[2], _m[3] - m[3]);
    }
    mat4 operator*(GLfloat s) const { return mat4(_m[0] * s, _m[1] * s, _m[2] * s, _m[3] * s); }
    mat4 operator/(GLfloat s) const {
        GLfloat r = GLfloat(1.0) / s;
        return *this * r;
    }

    // Matrix product this x m. Element (i, j) is accumulated from +0 in k
    // order, one rounding per step: 0 + a(i,0) m(0,j) + ... + a(i,3) m(3,j),
    // so a sum of negative zeros is +0.
    mat4 operator*(const mat4& m) const {
        const lanes::f4 b0 = lanes::load(m._m[0]), b1 = lanes::load(m._m[1]),
                        b2 = lanes::load(m._m[2]), b3 = lanes::load(m._m[3]);
        // Row by row, unrolled: the compiler then drops the zeros a starts with.
        mat4 a(GLfloat(0.0));
        lanes::store(a._m[0], lanes::productRow(lanes::load(_m[0]), b0, b1, b2, b3));
        lanes::store(a._m[1], lanes::productRow(lanes::load(_m[1]), b0, b1, b2, b3));
        lanes::store(a._m[2], lanes::productRow(lanes::load(_m[2]), b0, b1, b2, b3));
        lanes::store(a._m[3], lanes::productRow(lanes::load(_m[3]), b0, b1, b2, b3));
        return a;
    }

    // The matrix times v taken as a column vector: the usual M * v.
    vec4 operator*(const vec4& v) const {
        ZENTIL_UNFUSED
        vec4 r;
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k < 4; ++k) {
                r[i] += _m[i][k] * v[k];
            }
        }
        return r;
    }

    mat4& operator+=(const mat4& m) { return *this = *this + m; }
    mat4& operator-=(const mat4& m) { return *this = *this - m; }
    mat4& operator*=(GLfloat s) { return *this = *this * s; }
    mat4& operator*=(const mat4& m) { return *this = *this * m; }
    mat4& operator/=(GLfloat s) { return *this = *this / s; }

    // Every element compared as a float: NaN equals nothing, +0 equals -0.
    bool operator==(const mat4& m) const {
        return _m[0] == m._m[0] && _m[1] == m._m[1] && _m[2] == m._m[2] && _m[3] == m._m[3];
    }
    bool operator!=(const mat4& m) const { return !(*this == m); }

    // Element (0, 0), the first of sixteen row-major floats.
    operator GLfloat*() { return _m[0]; }
    operator const GLfloat*() const { return _m[0]; }
};

inline mat3::mat3(const mat4& m) : _m{vec3(m[0]), vec3(m[1]), vec3(m[2])} {}

inline mat4 operator*(GLfloat s, const mat4& m) { return m * s; }

inline std::ostream& operator<<(std::ostream& os, const mat4& m) {
    return os << "\n" << m[0] << "\n" << m[1] << "\n" << m[2] << "\n" << m[3] << "\n";
}

// Translation by (x, y, z).
inline mat4 Translate(GLfloat x, GLfloat y, GLfloat z) {
    mat4 c;
    c[0][3] = x;
    c[1][3] = y;
    c[2][3] = z;
    return c;
}

// Translation by (v.x, v.y, v.z); a vec4's w is ignored.
inline mat4 Translate(const vec3& v) { return Translate(v.x, v.y, v.z); }
inline mat4 Translate(const vec4& v) { return Translate(v.x, v.y, v.z); }

// Symmetric perspective projection onto OpenGL clip space (eye looks down -z,
// the near plane maps to depth -1 and the far plane to +1). fovy is the
// vertical field of view in degrees; zNear and zFar are positive distances.
// Degenerate arguments give infinite or NaN elements; nothing is checked.
inline mat4 Perspective(GLfloat fovy, GLfloat aspect, GLfloat zNear, GLfloat zFar) {
    // The half angle and its tangent stay in double until top is stored.
    const GLfloat top =
        GLfloat(std::tan(double(fovy) * double(DegreesToRadians) / 2.0) * double(zNear));
    const GLfloat right = top * aspect;
    const GLfloat depth = zFar - zNear;
    // The four quotients in one division.
    const lanes::f4 q = lanes::set(zNear, zNear, -(zFar + zNear), GLfloat(-2.0) * zFar * zNear) /
                        lanes::set(right, top, depth, depth);
    return mat4(lanes::get<0>(q), 0, 0, 0,                 //
                0, lanes::get<1>(q), 0, 0,                 //
                0, 0, lanes::get<2>(q), lanes::get<3>(q),  //
                0, 0, -1, 0);
}

// View matrix of a camera at eye looking at at, with up giving the upward
// direction: eye maps to the origin and at onto the -z axis. eye and at are
// points (w = 1), up a direction (w = 0). eye == at, or up parallel to
// eye - at, gives NaN rows; nothing is checked.
inline mat4 LookAt(const vec4& eye, const vec4& at, const vec4& up) {
    using namespace lanes;
    // n = normalize(eye - at), u = normalize(cross(up, n)), v = normalize(cross(n, u)),
    // each scaled by the reciprocal of its length; u and v have w = 0, which
    // only their rows of the product below would read.
    const f4 d = load(eye) - load(at);
    const f4 n = scaleByInverseRoot(d, dot4(d));
    const f4 cu = cross(load(up), n);
    const f4 u = scaleByInverseRoot(cu, dot3(cu));
    const f4 cv = cross(n, u);
    const f4 v = scaleByInverseRoot(cv, dot3(cv));
    // mat4(u, v, n, (0, 0, 0, 1)) * Translate(-eye), with the translation's
    // rows built in place.
    const f4 t0 = set(1, 0, 0, -eye.x), t1 = set(0, 1, 0, -eye.y), t2 = set(0, 0, 1, -eye.z);
    const f4 t3 = set(0, 0, 0, 1);
    mat4 c(GLfloat(0.0));
    store(c[0], productRowW0(u, t0, t1, t2));
    store(c[1], productRowW0(v, t0, t1, t2));
    store(c[2], productRow(n, t0, t1, t2, t3));
    store(c[3], productRow(t3, t0, t1, t2, t3));
    return c;
}

// Scaling by x, y and z along the axes.
inline mat4 Scale(GLfloat x, GLfloat y, GLfloat z) {
    mat4 c;
    c[0][0] = x;
    c[1][1] = y;
    c[2][2] = z;
    return c;
}

// Scaling by v.x, v.y and v.z along the axes; a vec4's w is ignored.
inline mat4 Scale(const vec3& v) { return Scale(v.x, v.y, v.z); }
inline mat4 Scale(const vec4& v) { return Scale(v.x, v.y, v.z); }

// Scaling by s along every axis (w stays 1).
inline mat4 Scale(GLfloat s) { return Scale(s, s, s); }

// Rotation by angle degrees about axis (any length but 0), counter-clockwise seen from its tip.
inline mat4 Rotate(GLfloat angle, const vec3& axis) {
    ZENTIL_UNFUSED
    // The angle is reduced in degrees, where that is exact, to quarter turns
    // and a rest of at most 45 degrees: whole quarter turns then give cosines
    // and sines of exactly 0 and +-1. Everything is in double, rounded once.
    const double turn = std::fmod(double(angle), 360.0);
    const double quarters = std::nearbyint(turn / 90.0);
    const double rest = (turn - 90.0 * quarters) * (detail::Pi / 180.0);
    const double q = quarters - 4.0 * std::floor(quarters / 4.0);  // 0 to 3, NaN stays NaN
    const double cr = std::cos(rest), sr = std::sin(rest);
    const double c = q == 0 ? cr : q == 1 ? -sr : q == 2 ? -cr : q == 3 ? sr : cr;
    const double s = q == 0 ? sr : q == 1 ? cr : q == 2 ? -sr : q == 3 ? -cr : sr;

    const double len = std::sqrt(double(axis.x) * double(axis.x) + double(axis.y) * double(axis.y) +
                                 double(axis.z) * double(axis.z));
    const double x = double(axis.x) / len, y = double(axis.y) / len, z = double(axis.z) / len;
    const double t = 1.0 - c;
    return mat4(GLfloat(t * x * x + c), GLfloat(t * x * y - s * z), GLfloat(t * x * z + s * y), 0,
                GLfloat(t * x * y + s * z), GLfloat(t * y * y + c), GLfloat(t * y * z - s * x), 0,
                GLfloat(t * x * z - s * y), GLfloat(t * y * z + s * x), GLfloat(t * z * z + c), 0,
                0, 0, 0, 1);
}

// Rotation by angle degrees about the x axis: y turns towards z.
inline mat4 RotateX(GLfloat angle) { return Rotate(angle, vec3(1, 0, 0)); }

// Rotation by angle degrees about the y axis: z turns towards x.
inline mat4 RotateY(GLfloat angle) { return Rotate(angle, vec3(0, 1, 0)); }

// Rotation by angle degrees about the z axis: x turns towards y.
inline mat4 RotateZ(GLfloat angle) { return Rotate(angle, vec3(0, 0, 1)); }

// Maps the box [left, right] x [bottom, top] x [-zNear, -zFar] onto the clip cube, near to -1.
inline mat4 Ortho(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear,
                  GLfloat zFar) {
    const GLfloat width = right - left, height = top - bottom, depth = zFar - zNear;
    return mat4(GLfloat(2.0) / width, 0, 0, -(right + left) / width,    //
                0, GLfloat(2.0) / height, 0, -(top + bottom) / height,  //
                0, 0, GLfloat(-2.0) / depth, -(zFar + zNear) / depth,   //
                0, 0, 0, 1);
}

// Ortho with zNear -1 and zFar 1, for drawing in the plane z = 0.
inline mat4 Ortho2D(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top) {
    return Ortho(left, right, bottom, top, GLfloat(-1.0), GLfloat(1.0));
}

// Perspective through [left, right] x [bottom, top] at -zNear, near to -1; symmetric = Perspective.
inline mat4 Frustum(GLfloat left, GLfloat right, GLfloat bottom, GLfloat top, GLfloat zNear,
                    GLfloat zFar) {
    const GLfloat width = right - left, height = top - bottom, depth = zFar - zNear;
    return mat4(GLfloat(2.0) * zNear / width, 0, (right + left) / width, 0,           //
                0, GLfloat(2.0) * zNear / height, (top + bottom) / height, 0,         //
                0, 0, -(zFar + zNear) / depth, GLfloat(-2.0) * zFar * zNear / depth,  //
                0, 0, -1, 0);
}

// Rows and columns swapped.
inline mat3 transpose(const mat3& m) {
    return mat3(m[0].x, m[1].x, m[2].x, m[0].y, m[1].y, m[2].y, m[0].z, m[1].z, m[2].z);
}

// Rows and columns swapped.
inline mat4 transpose(const mat4& m) {
    return mat4(m[0].x, m[1].x, m[2].x, m[3].x, m[0].y, m[1].y, m[2].y, m[3].y,  //
                m[0].z, m[1].z, m[2].z, m[3].z, m[0].w, m[1].w, m[2].w, m[3].w);
}

// The determinant, row 0 dotted with the cross product of rows 1 and 2.
inline GLfloat determinant(const mat3& m) { return dot(m[0], cross(m[1], m[2])); }

// The inverse, from cofactors and 1/determinant; a singular m gives infinities or NaN.
inline mat3 inverse(const mat3& m) {
    // The cofactors of the rows are the cross products of the other two.
    const vec3 c0 = cross(m[1], m[2]), c1 = cross(m[2], m[0]), c2 = cross(m[0], m[1]);
    const GLfloat r = GLfloat(1.0) / dot(m[0], c0);
    return mat3(c0.x * r, c1.x * r, c2.x * r, c0.y * r, c1.y * r, c2.y * r, c0.z * r, c1.z * r,
                c2.z * r);
}

namespace detail {

// The 2 x 2 minors of rows 0 and 1 (s) and of rows 2 and 3 (c), which the
// 4 x 4 determinant and inverse are built from.
struct Minors {
    GLfloat s0, s1, s2, s3, s4, s5;
    GLfloat c0, c1, c2, c3, c4, c5;

    explicit Minors(const mat4& m)
        : s0(det2(m[0].x, m[1].y, m[1].x, m[0].y)),
          s1(det2(m[0].x, m[1].z, m[1].x, m[0].z)),
          s2(det2(m[0].x, m[1].w, m[1].x, m[0].w)),
          s3(det2(m[0].y, m[1].z, m[1].y, m[0].z)),
          s4(det2(m[0].y, m[1].w, m[1].y, m[0].w)),
          s5(det2(m[0].z, m[1].w, m[1].z, m[0].w)),
          c0(det2(m[2].x, m[3].y, m[3].x, m[2].y)),
          c1(det2(m[2].x, m[3].z, m[3].x, m[2].z)),
          c2(det2(m[2].x, m[3].w, m[3].x, m[2].w)),
          c3(det2(m[2].y, m[3].z, m[3].y, m[2].z)),
          c4(det2(m[2].y, m[3].w, m[3].y, m[2].w)),
          c5(det2(m[2].z, m[3].w, m[3].z, m[2].w)) {}

    // a b - c d, in a body of its own: the pragma does not reach member
    // initialisers.
    static GLfloat det2(GLfloat a, GLfloat b, GLfloat c, GLfloat d) {
        ZENTIL_UNFUSED
        return a * b - c * d;
    }

    GLfloat determinant() const {
        ZENTIL_UNFUSED
        return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    }
};

}  // namespace detail

// The determinant, by expansion in the 2 x 2 minors of rows 0-1 and rows 2-3.
inline GLfloat determinant(const mat4& m) { return detail::Minors(m).determinant(); }

// The inverse, from cofactors and 1/determinant; a singular m gives infinities or NaN.
inline mat4 inverse(const mat4& m) {
    ZENTIL_UNFUSED
    const vec4 &a = m[0], &b = m[1], &c = m[2], &d = m[3];
    const detail::Minors n(m);
    const GLfloat r = GLfloat(1.0) / n.determinant();
    return mat4(
        (b.y * n.c5 - b.z * n.c4 + b.w * n.c3) * r, (-a.y * n.c5 + a.z * n.c4 - a.w * n.c3) * r,
        (d.y * n.s5 - d.z * n.s4 + d.w * n.s3) * r, (-c.y * n.s5 + c.z * n.s4 - c.w * n.s3) * r,
        (-b.x * n.c5 + b.z * n.c2 - b.w * n.c1) * r, (a.x * n.c5 - a.z * n.c2 + a.w * n.c1) * r,
        (-d.x * n.s5 + d.z * n.s2 - d.w * n.s1) * r, (c.x * n.s5 - c.z * n.s2 + c.w * n.s1) * r,
        (b.x * n.c4 - b.y * n.c2 + b.w * n.c0) * r, (-a.x * n.c4 + a.y * n.c2 - a.w * n.c0) * r,
        (d.x * n.s4 - d.y * n.s2 + d.w * n.s0) * r, (-c.x * n.s4 + c.y * n.s2 - c.w * n.s0) * r,
        (-b.x * n.c3 + b.y * n.c1 - b.z * n.c0) * r, (a.x * n.c3 - a.y * n.c1 + a.z * n.c0) * r,
        (-d.x * n.s3 + d.y * n.s1 - d.z * n.s0) * r, (c.x * n.s3 - c.y * n.s1 + c.z * n.s0) * r);
}

// The inverse transpose of m's upper-left 3 x 3, which carries normals; nothing is checked.
inline mat3 NormalMatrix(const mat4& m) { return transpose(inverse(mat3(m))); }

// A stack of matrices for hierarchical models, as course frameworks have:
// push the model-view before drawing a part's children, pop it to come back.
// Unbounded.
class MatrixStack {
    std::vector<mat4> _matrices;
    bool _saidEmpty = false;

public:
    void push(const mat4& m) { _matrices.push_back(m); }

    // The matrix pushed last, taken off. An empty stack has none: that is
    // said on the standard error stream, once for the stack (a pop too many
    // in every frame would say it in every frame), and the identity is
    // returned.
    mat4 pop() {
        if (_matrices.empty()) {
            if (!_saidEmpty)
                std::fputs("MatrixStack: pop of an empty stack; the identity is returned\n",
                           stderr);
            _saidEmpty = true;
            return mat4();
        }
        const mat4 m = _matrices.back();
        _matrices.pop_back();
        return m;
    }

    bool empty() const { return _matrices.empty(); }
    std::size_t size() const { return _matrices.size(); }
};

}  // namespace Zentil

#endif  // ZENTIL_MAT_H
