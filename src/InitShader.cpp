// InitShader.cpp - build a linked shader program from two GLSL source files.
#include "Zentil.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Opens the path for reading in text mode if it names a regular file, else
// gives a null pointer. A folder, FIFO or device has no size that can be
// trusted, and reading one may wait for ever, so each is refused before
// anything is read; the check is made on the opened file itself.
#ifdef _WIN32
// Windows has no O_NONBLOCK, but no FIFOs in its file system either, and
// opening CON or NUL does not block.
static std::FILE* openRegularFile(const char* path) {
    std::FILE* fp = std::fopen(path, "r");
    struct _stat64 st {};
    if (fp != nullptr && (_fstat64(_fileno(fp), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)) {
        std::fclose(fp);
        fp = nullptr;
    }
    return fp;
}
#else
#include <fcntl.h>
#include <unistd.h>

// Non-blocking, or opening a FIFO would wait for a writer.
static std::FILE* openRegularFile(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st {};
    std::FILE* fp = nullptr;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        fp = fdopen(fd, "r");
    }
    if (fp == nullptr) {
        close(fd);
    }
    return fp;
}
#endif

namespace Zentil {

// Returns the whole file as a new NUL-terminated array, to be released with
// delete[], or a null pointer when the text cannot be had: not a regular
// file, a size that cannot be known, memory that cannot be had, or a read
// error.
static char* readShaderSource(const char* shaderFile) {
    std::FILE* fp = openRegularFile(shaderFile);
    if (fp == nullptr) {
        return nullptr;
    }

    char* buf = nullptr;
    long size = -1;
    if (std::fseek(fp, 0L, SEEK_END) == 0) {
        size = std::ftell(fp);
    }
    if (size >= 0 && std::fseek(fp, 0L, SEEK_SET) == 0) {
        buf = new (std::nothrow) char[static_cast<std::size_t>(size) + 1];
    }
    if (buf != nullptr) {
        // Never more than size bytes, even if the file grew meanwhile; text
        // mode may also give fewer, so the NUL goes after what was read.
        std::size_t n = std::fread(buf, 1, static_cast<std::size_t>(size), fp);
        if (std::ferror(fp)) {
            delete[] buf;
            buf = nullptr;
        } else {
            buf[n] = '\0';
        }
    }
    std::fclose(fp);
    return buf;
}

// Editors on Windows may start a UTF-8 file with a byte-order mark, which is
// no GLSL character: one is skipped.
static const GLchar* afterByteOrderMark(const GLchar* text) {
    return std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
}

// Writes an info log of the given length, then a line end. Some drivers
// report 0 when there is nothing to say; that is an empty line. getLog is
// glGetShaderInfoLog or glGetProgramInfoLog, which share one signature.
static void printInfoLog(GLint logSize, PFNGLGETSHADERINFOLOGPROC getLog, GLuint object) {
    if (logSize > 0) {
        char* logMsg = new char[logSize]();
        getLog(object, logSize, nullptr, logMsg);
        logMsg[logSize - 1] = '\0';
        std::fputs(logMsg, stderr);
        delete[] logMsg;
    }
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

GLuint InitShader(const char* vShaderFile, const char* fShaderFile) {
    struct Shader {
        const char* filename;
        GLenum type;
        GLchar* source;
    } shaders[2] = {
        {vShaderFile, GL_VERTEX_SHADER, nullptr},
        {fShaderFile, GL_FRAGMENT_SHADER, nullptr},
    };

    GLuint program = glCreateProgram();

    for (Shader& s : shaders) {
        s.source = readShaderSource(s.filename);
        if (s.source == nullptr) {
            std::fputs("Failed to read ", stderr);
            std::fputs(s.filename, stderr);
            std::fputs("\n", stderr);
            std::fflush(stderr);
            std::exit(EXIT_FAILURE);
        }

        GLuint shader = glCreateShader(s.type);
        const GLchar* text = afterByteOrderMark(s.source);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);

        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == 0) {
            std::fputs(s.filename, stderr);
            std::fputs(" failed to compile:\n", stderr);
            std::fflush(stderr);
            GLint logSize = 0;
            glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logSize);
            printInfoLog(logSize, glGetShaderInfoLog, shader);
            std::exit(EXIT_FAILURE);
        }

        delete[] s.source;
        s.source = nullptr;
        glAttachShader(program, shader);
    }

    glLinkProgram(program);

    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        std::fputs("Shader program failed to link\n", stderr);
        std::fflush(stderr);
        GLint logSize = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logSize);
        printInfoLog(logSize, glGetProgramInfoLog, program);
        std::exit(EXIT_FAILURE);
    }

    glUseProgram(program);
    return program;
}

}  // namespace Zentil
