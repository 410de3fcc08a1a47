// A scripted glGetError for testing the error report without a GL library.
#ifndef ZENTIL_TESTS_CHECK_ERROR_SCRIPT_H
#define ZENTIL_TESTS_CHECK_ERROR_SCRIPT_H

#include <GL/glew.h>

#include <vector>

// The codes glGetError returns, in order; GL_NO_ERROR once they run out.
void scriptErrors(std::vector<GLenum> codes);
// How many times glGetError has been called since the last scriptErrors.
int errorQueries();

// Defined in check_error_other.cpp, a second file including Zentil.h.
int checkFromOtherFile();

#endif
