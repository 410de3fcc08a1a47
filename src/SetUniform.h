// SetUniform.h - one call to set a uniform of the current program from the
// package's types. Part of Zentil.h; include that header.
//
// SetUniform(location, value) picks the glUniform* call that matches the
// value's type. Matrices go up with the transpose flag, since they are
// stored by rows: the shader's m[j][i] (column j, row i) is element (i, j).
// A location of -1 (a name the program does not use) is ignored, as by GL.
#ifndef ZENTIL_SETUNIFORM_H
#define ZENTIL_SETUNIFORM_H

namespace Zentil {

inline void SetUniform(GLint location, const mat4& m) {
    glUniformMatrix4fv(location, 1, GL_TRUE, m);
}
inline void SetUniform(GLint location, const mat3& m) {
    glUniformMatrix3fv(location, 1, GL_TRUE, m);
}
inline void SetUniform(GLint location, const vec4& v) { glUniform4fv(location, 1, v); }
inline void SetUniform(GLint location, const vec3& v) { glUniform3fv(location, 1, v); }
inline void SetUniform(GLint location, const vec2& v) { glUniform2fv(location, 1, v); }
inline void SetUniform(GLint location, GLfloat f) { glUniform1f(location, f); }

}  // namespace Zentil

#endif  // ZENTIL_SETUNIFORM_H
