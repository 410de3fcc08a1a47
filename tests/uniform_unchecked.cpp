// SetUniform as a file built with NDEBUG has it, whatever the build type, for
// uniform_test.cpp: the same program then holds both kinds of upload.
#ifndef NDEBUG
#define NDEBUG
#endif
#include "Zentil.h"

void uploadUnchecked(GLint location, GLfloat value) { SetUniform(location, value); }
