// mat.h - a 4 x 4 single-precision matrix and the viewing transforms.
// Part of Zentil.h; include that header.
//
// Storage is row-major: element (i, j) is field j of row i, and the sixteen
// floats lie row after row. OpenGL reads column by column, so upload with the
// transpose flag: glUniformMatrix4fv(location, 1, GL_TRUE, m).
#ifndef ZENTIL_MAT_H
#define ZENTIL_MAT_H

// Writes "[file:line] str" to the standard error stream.
#define Error(str)                                                               \
    do {                                                                         \
        std::cerr << "[" __FILE__ ":" << __LINE__ << "] " << (str) << std::endl; \
    } while (0)

namespace Zentil {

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
    // order, one rounding per step: 0 + a(i,0) m(0,j) + ... + a(i,3) m(3,j).
    // Written a row at a time (row i of m scaled and summed) so that the
    // compiler can use four-wide arithmetic; the +0 start is kept, as it
    // turns a sum of negative zeros into +0.
    mat4 operator*(const mat4& m) const {
        mat4 a(GLfloat(0.0));
        for (int i = 0; i < 4; ++i) {
            const vec4& r = _m[i];
            a._m[i] =
                vec4(GLfloat(0.0)) + m._m[0] * r.x + m._m[1] * r.y + m._m[2] * r.z + m._m[3] * r.w;
        }
        return a;
    }

    // The matrix times v taken as a column vector: the usual M * v.
    vec4 operator*(const vec4& v) const {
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

    // Element (0, 0), the first of sixteen row-major floats.
    operator GLfloat*() { return _m[0]; }
    operator const GLfloat*() const { return _m[0]; }
};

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

// Translation by (v.x, v.y, v.z); v.w is ignored.
inline mat4 Translate(const vec4& v) { return Translate(v.x, v.y, v.z); }

// Symmetric perspective projection onto OpenGL clip space (eye looks down -z,
// the near plane maps to depth -1 and the far plane to +1). fovy is the
// vertical field of view in degrees; zNear and zFar are positive distances.
// Degenerate arguments give infinite or NaN elements; nothing is checked.
inline mat4 Perspective(GLfloat fovy, GLfloat aspect, GLfloat zNear, GLfloat zFar) {
    // The half angle and its tangent stay in double until top is stored.
    GLfloat top = GLfloat(std::tan(double(fovy) * DegreesToRadians / 2.0) * zNear);
    GLfloat right = top * aspect;

    mat4 c;
    c[0][0] = zNear / right;
    c[1][1] = zNear / top;
    c[2][2] = -(zFar + zNear) / (zFar - zNear);
    c[2][3] = GLfloat(-2.0) * zFar * zNear / (zFar - zNear);
    c[3][2] = GLfloat(-1.0);
    c[3][3] = GLfloat(0.0);
    return c;
}

// View matrix of a camera at eye looking at at, with up giving the upward
// direction: eye maps to the origin and at onto the -z axis. eye and at are
// points (w = 1), up a direction (w = 0). eye == at, or up parallel to
// eye - at, gives NaN rows; nothing is checked.
inline mat4 LookAt(const vec4& eye, const vec4& at, const vec4& up) {
    vec4 n = normalize(eye - at);
    vec4 u = vec4(normalize(cross(up, n)), GLfloat(0.0));
    vec4 v = vec4(normalize(cross(n, u)), GLfloat(0.0));
    vec4 t = vec4(GLfloat(0.0), GLfloat(0.0), GLfloat(0.0), GLfloat(1.0));
    mat4 c = mat4(u, v, n, t);
    return c * Translate(-eye);
}

}  // namespace Zentil

#endif  // ZENTIL_MAT_H
