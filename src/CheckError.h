// CheckError.h - report pending OpenGL errors with the source position.
// Part of Zentil.h; include that header.
//
// CheckError(); drains glGetError and writes one line "[file:line] NAME" per
// pending error, or a single "[file:line] GL_NO_ERROR" when none is pending.
#ifndef ZENTIL_CHECKERROR_H
#define ZENTIL_CHECKERROR_H

// clang-format off
// static inline: every source file gets a private copy, and files that do not
// call them get no unused-function warning.
static inline const char* ErrorString(GLenum error) {
    const char* msg = nullptr;
    switch (error) {
#define Case(Token)  \
    case Token:      \
        msg = #Token; \
        break;

        Case(GL_NO_ERROR)
        Case(GL_INVALID_ENUM)
        Case(GL_INVALID_VALUE)
        Case(GL_INVALID_OPERATION)
        Case(GL_STACK_OVERFLOW)
        Case(GL_STACK_UNDERFLOW)
        Case(GL_OUT_OF_MEMORY)
#undef Case

        default: {
            // Outside the table: keep the numeric code so the report stays
            // useful, and name the other codes OpenGL defines.
            const char* name = "unknown";
            switch (error) {
                case 0x0506: name = "GL_INVALID_FRAMEBUFFER_OPERATION"; break;
                case 0x0507: name = "GL_CONTEXT_LOST"; break;
                case 0x8031: name = "GL_TABLE_TOO_LARGE"; break;
                default: break;
            }
            static thread_local char text[64];
            std::snprintf(text, sizeof text, "GL error 0x%04X (%s)", static_cast<unsigned>(error), name);
            msg = text;
            break;
        }
    }
    return msg;
}
// clang-format on

// The name is the package's own, kept for the code that calls it.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
static inline void _CheckError(const char* file, int line) {
    GLenum error = glGetError();
    do {
        std::fprintf(stderr, "[%s:%d] %s\n", file, line, ErrorString(error));
    } while ((error = glGetError()) != GL_NO_ERROR);
}

#define CheckError() _CheckError(__FILE__, __LINE__)

#endif  // ZENTIL_CHECKERROR_H
