// Zentil.h - the one header to include: vector and matrix types, viewing
// transforms, uniform uploads, the shader-program builder, checked lookups
// of a program's inputs and the GL diagnostics.
//
// The order below matters: GLEW must come before any other GL header, and
// vec.h, mat.h, SetUniform.h and CheckError.h rely on the GL types and the
// constants declared here, so include this header rather than those directly.
#ifndef ZENTIL_H
#define ZENTIL_H

#include <cmath>
#include <iostream>

// The checks (the type check of SetUniform and the debug checks below) are
// on unless ZENTIL_NO_CHECKS is defined; the browser's WebGL has no KHR_debug
// and its page is built for speed, so they are off there.
#if defined(__EMSCRIPTEN__) && !defined(ZENTIL_NO_CHECKS)
#define ZENTIL_NO_CHECKS
#endif

#include <GL/glew.h>

#ifdef __EMSCRIPTEN__
// The browser's GLUT has only the classic header, which has every call used here.
#include <GL/glut.h>
#else
#include <GL/freeglut.h>
#include <GL/freeglut_ext.h>
#endif

// Turns a byte offset into the bound array buffer into the pointer-typed last
// argument of glVertexAttribPointer.
#define BUFFER_OFFSET(offset) (reinterpret_cast<const GLvoid*>(static_cast<std::size_t>(offset)))

namespace Zentil {

// Namespace-scope constants: each source file gets its own private copy.
const GLfloat DivideByZeroTolerance = GLfloat(1.0e-7);
namespace detail {
// Pi spelled out, once for the package: M_PI is not standard C++, and MinGW
// (strict mode) and MSVC (without _USE_MATH_DEFINES) leave it undefined.
const double Pi = 3.14159265358979323846;
}  // namespace detail
const GLfloat DegreesToRadians = GLfloat(detail::Pi / 180.0);

namespace detail {
// InitShader's work, in the library (InitShader itself is below).
GLuint buildProgram(const char* vShaderFile, const char* fShaderFile);
// The debug checks, in the library: OpenGL's own debug output turned on
// where the driver has it, and the callbacks that check each frame and
// each reshape of a window.
void startChecks();
void checkedDisplayFunc(void (*display)());
void checkedReshapeFunc(void (*reshape)(int, int));
}  // namespace detail

// glGetAttribLocation and glGetUniformLocation, checked: for a name that is
// not an active input of the linked program they write one line to the
// standard error stream that quotes it and lists the names the program has,
// and return -1. The program goes on: a uniform that the compiler dropped as
// unused is a common, harmless cause.
GLint AttribLocation(GLuint program, const GLchar* name);
GLint UniformLocation(GLuint program, const GLchar* name);

}  // namespace Zentil

#include <cstdio>

#include "vec.h"
#include "mat.h"
#include "SetUniform.h"
#include "CheckError.h"

namespace Zentil {

// Reads, compiles and links a vertex and a fragment shader from the two files,
// makes the program current and returns it. On any failure it writes a message
// to the standard error stream and ends the process with status 1. With the
// checks on, it first turns on OpenGL's debug output (see detail::startChecks).
#ifdef ZENTIL_NO_CHECKS
inline namespace unchecked {
inline GLuint InitShader(const char* vShaderFile, const char* fShaderFile) {
    return detail::buildProgram(vShaderFile, fShaderFile);
}
}  // namespace unchecked
#else
inline namespace checked {
inline GLuint InitShader(const char* vShaderFile, const char* fShaderFile) {
    detail::startChecks();
    return detail::buildProgram(vShaderFile, fShaderFile);
}
}  // namespace checked
#endif

}  // namespace Zentil

// With the checks on, the display and reshape callbacks a program gives GLUT
// are called through the package's, which after each look for what gives a
// wrong picture and no message: a depth test without a depth buffer (or a
// depth buffer without the test), a matrix uniform never set, a viewport left
// behind by a reshape. Each is said once, with its fix.
#ifndef ZENTIL_NO_CHECKS
#define glutDisplayFunc(callback) Zentil::detail::checkedDisplayFunc(callback)
#define glutReshapeFunc(callback) Zentil::detail::checkedReshapeFunc(callback)
#endif

// Writes "expression = value" to the standard error stream.
#define Print(x)                                   \
    do {                                           \
        std::cerr << #x " = " << (x) << std::endl; \
    } while (0)

// Define ZENTIL_NO_USING_NAMESPACE before including this header to keep the
// package's names inside Zentil::, for programs that mix in another library.
#ifndef ZENTIL_NO_USING_NAMESPACE
using namespace Zentil;
#endif

#endif  // ZENTIL_H
