// InitShader.cpp - build a linked shader program from two GLSL source files.
#include "Zentil.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Opens the path for reading in the mode ("r" or "rb") if it names a regular
// file, else gives a null pointer. A folder, FIFO or device has no size that can be
// trusted, and reading one may wait for ever, so each is refused before
// anything is read; the check is made on the opened file itself.
#ifdef _WIN32
// Windows has no O_NONBLOCK, but no FIFOs in its file system either, and
// opening CON or NUL does not block.
static std::FILE* openRegularFile(const char* path, const char* mode) {
    std::FILE* fp = std::fopen(path, mode);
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

// Non-blocking, or opening a FIFO would wait for a writer. Text and binary
// mode are one here.
static std::FILE* openRegularFile(const char* path, const char* /*mode*/) {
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
// error. *size is the number of bytes read.
static char* readFile(const char* path, const char* mode, std::size_t* size) {
    std::FILE* fp = openRegularFile(path, mode);
    if (fp == nullptr) {
        return nullptr;
    }

    char* buf = nullptr;
    long end = -1;
    if (std::fseek(fp, 0L, SEEK_END) == 0) {
        end = std::ftell(fp);
    }
    if (end >= 0 && std::fseek(fp, 0L, SEEK_SET) == 0) {
        buf = new (std::nothrow) char[static_cast<std::size_t>(end) + 1];
    }
    if (buf != nullptr) {
        // Never more than end bytes, even if the file grew meanwhile; text
        // mode may also give fewer, so the NUL goes after what was read.
        std::size_t n = std::fread(buf, 1, static_cast<std::size_t>(end), fp);
        if (std::ferror(fp)) {
            delete[] buf;
            buf = nullptr;
        } else {
            buf[n] = '\0';
            *size = n;
        }
    }
    std::fclose(fp);
    return buf;
}

// Appends code point c to out as UTF-8 and returns the new end.
static char* putUtf8(char* out, unsigned long c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The UTF-16 text after the mark as a new NUL-terminated UTF-8 array, or a
// null pointer if memory cannot be had or the bytes are no UTF-16 text: a
// lone surrogate, or an odd last byte (a file cut short). Such a file is
// refused rather than read with U+FFFD in their place, which some compilers
// take and some do not. A NUL character ends the text, as a NUL byte ends a
// UTF-8 file's.
static char* utf16ToUtf8(const unsigned char* bytes, std::size_t size, bool bigEndian) {
    const std::size_t units = size / 2;
    // Three bytes at most per unit (a surrogate pair is two units and four
    // bytes), and the NUL.
    char* text = new (std::nothrow) char[units * 3 + 1];
    if (text == nullptr) {
        return nullptr;
    }
    auto unit = [&](std::size_t i) {
        const unsigned long a = bytes[2 * i], b = bytes[2 * i + 1];
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    char* out = text;
    std::size_t i = 0;
    for (; i < units; ++i) {
        unsigned long c = unit(i);
        if (c == 0) {
            break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            delete[] text;
            return nullptr;
        }
        out = putUtf8(out, c);
    }
    if (i == units && size % 2 != 0) {
        delete[] text;
        return nullptr;
    }
    *out = '\0';
    return text;
}

// Returns the file's text as a new NUL-terminated UTF-8 array, to be released
// with delete[], or a null pointer when the text cannot be had.
//
// Read in text mode, as GLSL files are text. One that starts with a UTF-16
// mark (Windows Notepad's "Unicode", PowerShell 5's >) is read again in
// binary mode, since Windows' text mode would end it at any 0x1A byte and
// join 0D 0A pairs inside characters, and converted: its line ends then stay
// as they are (CR is white space to the compiler). A UTF-32 file (its mark
// FF FE 00 00 or 00 00 FE FF) is refused: no editor saves GLSL so unasked,
// and read as UTF-16 or UTF-8 it would reach the compiler as a text cut at
// its first character.
static char* readShaderSource(const char* shaderFile) {
    std::size_t size = 0;
    char* text = readFile(shaderFile, "r", &size);
    if (text != nullptr && size >= 4 &&
        (std::memcmp(text, "\xFF\xFE\0\0", 4) == 0 || std::memcmp(text, "\0\0\xFE\xFF", 4) == 0)) {
        delete[] text;
        return nullptr;
    }
    if (text == nullptr || size < 2) {
        return text;
    }
    const bool little = text[0] == '\xFF' && text[1] == '\xFE';
    const bool big = text[0] == '\xFE' && text[1] == '\xFF';
    if (!little && !big) {
        return text;
    }
    delete[] text;
    char* bytes = readFile(shaderFile, "rb", &size);
    if (bytes == nullptr || size < 2) {
        return bytes;
    }
    text = utf16ToUtf8(reinterpret_cast<const unsigned char*>(bytes) + 2, size - 2, big);
    delete[] bytes;
    return text;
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

GLuint detail::buildProgram(const char* vShaderFile, const char* fShaderFile) {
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
