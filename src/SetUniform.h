// SetUniform.h - one call to set a uniform of the current program from the
// package's types. Part of Zentil.h; include that header.
//
// SetUniform(location, value) picks the glUniform* call that matches the
// value's type: GLfloat (and a double, as a float) with glUniform1f; GLint
// (and a bool, as 0 or 1) with glUniform1i, which is also the call for a
// sampler's texture unit. SetUniform(location, values, count) uploads count
// array elements from values. Matrices go up with the transpose flag, since
// they are stored by rows: the shader's m[j][i] (column j, row i) is element
// (i, j). A location of -1 (a name the program does not use) is ignored, as
// by GL.
//
// Unless ZENTIL_NO_CHECKS is defined, each call first compares the value's
// type with the type the current program declares at that location, and a
// mismatch is reported on the standard error stream, once per location: GL
// itself only raises GL_INVALID_OPERATION, naming no uniform. NDEBUG does not
// turn it off: a learner's release build needs it as much as a debug one.
#ifndef ZENTIL_SETUNIFORM_H
#define ZENTIL_SETUNIFORM_H

namespace Zentil {

namespace detail {

// What a SetUniform overload uploads, for the type check.
enum class UniformValue { Float, Int, Vec2, Vec3, Vec4, Mat3, Mat4 };

// The check itself, in the library: writes one line if the current
// program's uniform at location cannot take this kind of value.
void checkUniformType(GLint location, UniformValue given);

template <bool checked>
inline void expectUniform(GLint location, UniformValue given) {
    if (checked && location != -1) checkUniformType(location, given);
}

// The first float of an array of vectors or matrices, which lie packed.
template <typename T>
inline const GLfloat* firstFloat(const T* values) {
    return values == nullptr ? nullptr : static_cast<const GLfloat*>(*values);
}

}  // namespace detail

// Files built with and without ZENTIL_NO_CHECKS get differently named
// uploads, so a program may mix both without two definitions of one inline
// function.
#ifdef ZENTIL_NO_CHECKS
inline namespace unchecked {
// Whether SetUniform checks types in this file.
constexpr bool SetUniformChecksTypes = false;
#else
inline namespace checked {
constexpr bool SetUniformChecksTypes = true;
#endif

inline void SetUniform(GLint location, const mat4& m) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Mat4);
    glUniformMatrix4fv(location, 1, GL_TRUE, m);
}
inline void SetUniform(GLint location, const mat3& m) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Mat3);
    glUniformMatrix3fv(location, 1, GL_TRUE, m);
}
inline void SetUniform(GLint location, const vec4& v) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Vec4);
    glUniform4fv(location, 1, v);
}
inline void SetUniform(GLint location, const vec3& v) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Vec3);
    glUniform3fv(location, 1, v);
}
inline void SetUniform(GLint location, const vec2& v) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Vec2);
    glUniform2fv(location, 1, v);
}
inline void SetUniform(GLint location, GLfloat f) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Float);
    glUniform1f(location, f);
}
// A literal such as 0.5 is a double, which would convert as well to GLint.
inline void SetUniform(GLint location, double f) { SetUniform(location, GLfloat(f)); }
// Ints, bools (true is 1) and sampler units.
inline void SetUniform(GLint location, GLint i) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Int);
    glUniform1i(location, i);
}

// Arrays: count elements from values, starting at the element at location.
inline void SetUniform(GLint location, const GLfloat* values, GLsizei count) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Float);
    glUniform1fv(location, count, values);
}
inline void SetUniform(GLint location, const GLint* values, GLsizei count) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Int);
    glUniform1iv(location, count, values);
}
inline void SetUniform(GLint location, const vec2* values, GLsizei count) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Vec2);
    glUniform2fv(location, count, detail::firstFloat(values));
}
inline void SetUniform(GLint location, const vec3* values, GLsizei count) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Vec3);
    glUniform3fv(location, count, detail::firstFloat(values));
}
inline void SetUniform(GLint location, const vec4* values, GLsizei count) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Vec4);
    glUniform4fv(location, count, detail::firstFloat(values));
}
inline void SetUniform(GLint location, const mat3* values, GLsizei count) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Mat3);
    glUniformMatrix3fv(location, count, GL_TRUE, detail::firstFloat(values));
}
inline void SetUniform(GLint location, const mat4* values, GLsizei count) {
    detail::expectUniform<SetUniformChecksTypes>(location, detail::UniformValue::Mat4);
    glUniformMatrix4fv(location, count, GL_TRUE, detail::firstFloat(values));
}

}  // inline namespace

}  // namespace Zentil

#endif  // ZENTIL_SETUNIFORM_H
