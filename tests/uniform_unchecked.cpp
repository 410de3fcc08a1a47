// SetUniform as a file built without the checks has it, for uniform_test.cpp:
// the same program then holds both kinds of upload.
#ifndef ZENTIL_NO_CHECKS
#define ZENTIL_NO_CHECKS
#endif
#include "Zentil.h"

void uploadUnchecked(GLint location, GLfloat value) { SetUniform(location, value); }
