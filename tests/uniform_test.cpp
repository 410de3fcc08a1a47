// SetUniform in a real GL context: every overload's value read back with
// glGetUniformfv or glGetUniformiv (which return a matrix column by column as
// the shader sees it), the type check that SetUniform makes with the checks,
// and the checked lookups. The context is a freeglut window on a private
// virtual X display.
// This file checks types, and NDEBUG changes nothing of it; uniform_unchecked.cpp
// is built with ZENTIL_NO_CHECKS.
#undef ZENTIL_NO_CHECKS
// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include <stdlib.h>
#ifdef KEEP_GL_DRIVER
#include <dlfcn.h>
#endif

#include <functional>
#include <string>
#include <vector>

#include "files.h"
#include "xdisplay.h"

#include "Zentil.h"

// SetUniform of a float, from uniform_unchecked.cpp: a file built with
// ZENTIL_NO_CHECKS has uploads of its own, which check nothing.
void uploadUnchecked(GLint location, GLfloat value);

namespace {

// Every input and uniform takes part in the output, so that none is
// optimised away; every array element is read, so that none is dropped. The
// uniforms named t... are for the type check, one mismatch each.
const char* const VertexShader = R"(
attribute vec4 vPosition;
attribute vec4 vColor;

uniform mat4 m4;
uniform mat3 m3;
uniform vec4 v4;
uniform vec3 v3;
uniform vec2 v2;
uniform float f;
uniform int i;
uniform bool b;
uniform float fs[3];
uniform int is[3];
uniform vec2 v2s[2];
uniform vec3 v3s[2];
uniform vec4 v4s[2];
uniform mat3 m3s[2];
uniform mat4 m4s[2];

uniform float tf;
uniform int ti;
uniform bool tb;
uniform vec3 tv3;
uniform mat3 tm3;
uniform float tfs[2];
uniform int tq;

varying vec4 color;

void main()
{
    vec4 arrays = vec4(fs[0] + fs[1] + fs[2], float(is[0] + is[1] + is[2]),
                       v2s[0].x + v2s[1].y, v3s[0].x + v3s[1].y)
                + v4s[0] + v4s[1] + m4s[0] * m4s[1] * vPosition
                + vec4(m3s[0] * m3s[1] * v3, 0.0);
    float tested = tf + float(ti) + (tb ? 1.0 : 0.0) + tv3.x + tm3[0].x + tfs[0] + tfs[1]
                 + float(tq);
    gl_Position = m4 * v4 + vec4(m3 * v3, f) + vec4(v2, 0.0, 0.0) + vPosition + arrays
                + vec4(float(i), b ? 1.0 : 0.0, tested, 0.0);
    color = vColor;
}
)";

const char* const FragmentShader = R"(
uniform sampler2D tex;
uniform sampler2D ts;

varying vec4 color;

void main()
{
    gl_FragColor = color + texture2D(tex, vec2(0.5)) + texture2D(ts, vec2(0.5));
}
)";

// One window and its program for the whole test program, made on first use.
struct Context {
    Xvfb xvfb;
    TempDir dir{"zentil-uniforms"};
    GLuint program = 0;
    std::string error;

    Context() {
#ifdef KEEP_GL_DRIVER
        // Sanitized: the driver is unloaded at exit before LeakSanitizer
        // looks, which would lose the names of what it still holds and hide
        // the globals that hold it. Loaded here for good, it stays mapped.
        dlopen(KEEP_GL_DRIVER, RTLD_NOW | RTLD_NODELETE);
#endif
        if (!xvfb.ok()) {
            error = xvfb.error();
            return;
        }
        setenv("DISPLAY", xvfb.name().c_str(), 1);
        char name[] = "uniform_tests";
        char* argv[] = {name, nullptr};
        int argc = 1;
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGBA);
        glutInitWindowSize(16, 16);
        glutCreateWindow("Uniforms");
        if (glewInit() != GLEW_OK) {
            error = "GLEW could not be initialised";
            return;
        }
        if (!writeFile(dir / "uniform.vert", VertexShader) ||
            !writeFile(dir / "uniform.frag", FragmentShader)) {
            error = "cannot write the shaders into " + dir.path();
            return;
        }
        // Ends the test program with the compiler's message if they do not build.
        program = InitShader((dir / "uniform.vert").c_str(), (dir / "uniform.frag").c_str());
        // OpenGL's own lines for the errors these tests make on purpose are
        // the debug checks' tests' matter (debug_checks_test.cpp), not these.
        glDisable(GL_DEBUG_OUTPUT);
    }

    // The connection closed before the server ends, or Xlib ends the process
    // with status 1 when it sees the server go.
    ~Context() {
        if (glutGet(GLUT_INIT_STATE)) glutExit();
    }
};

class SetUniformTest : public ::testing::Test {
protected:
    void SetUp() override {
        static Context context;
        ASSERT_NE(context.program, 0u) << context.error;
        program = context.program;
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    GLint location(const char* name) {
        const GLint at = glGetUniformLocation(program, name);
        EXPECT_NE(at, -1) << name;
        return at;
    }

    // The uniform's floats as GL holds them, after checking that the upload
    // raised no error (a call for another type or size would).
    std::vector<float> readBack(const char* name, std::size_t count) {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
        std::vector<float> values(16, -1.0f);
        glGetUniformfv(program, location(name), values.data());
        values.resize(count);
        return values;
    }

    std::vector<GLint> readBackInts(const char* name, std::size_t count) {
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
        std::vector<GLint> values(count, -1);
        glGetUniformiv(program, location(name), values.data());
        return values;
    }

    GLuint program = 0;
};

// Every element different, so that a transposed upload or another block
// cannot pass.
const mat4 M(11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34, 41, 42, 43, 44);

// Element (i, j) of the CPU's row-major matrix is the shader's m[j][i]:
// entry j * n + i of what glGetUniformfv returns.
template <typename Matrix>
void expectSameRowsAndColumns(const std::vector<float>& columns, const Matrix& m, int n) {
    ASSERT_EQ(columns.size(), std::size_t(n * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(columns[std::size_t(j * n + i)], m[i][j]) << "row " << i << ", column " << j;
}

TEST_F(SetUniformTest, Mat4KeepsItsRowsAndColumns) {
    SetUniform(location("m4"), M);
    expectSameRowsAndColumns(readBack("m4", 16), M, 4);
}

TEST_F(SetUniformTest, Mat3KeepsItsRowsAndColumns) {
    // The upper-left block, as a normal matrix is taken from a model-view.
    SetUniform(location("m3"), mat3(M));
    expectSameRowsAndColumns(readBack("m3", 9), mat3(11, 12, 13, 21, 22, 23, 31, 32, 33), 3);

    // And back: a mat3 embedded in a mat4.
    SetUniform(location("m4"), mat4(mat3(M)));
    expectSameRowsAndColumns(readBack("m4", 16),
                             mat4(11, 12, 13, 0, 21, 22, 23, 0, 31, 32, 33, 0, 0, 0, 0, 1), 4);
}

TEST_F(SetUniformTest, VectorsAndFloat) {
    struct Case {
        const char* name;
        std::function<void(GLint)> set;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"v4", [](GLint at) { SetUniform(at, vec4(1, 2, 3, 4)); }, {1, 2, 3, 4}},
        {"v3", [](GLint at) { SetUniform(at, vec3(5, 6, 7)); }, {5, 6, 7}},
        {"v2", [](GLint at) { SetUniform(at, vec2(8, 9)); }, {8, 9}},
        // A double literal chooses the float overload, not a vector's or a
        // matrix's constructor from one float.
        {"f", [](GLint at) { SetUniform(at, 0.25); }, {0.25f}},
        {"f", [](GLint at) { SetUniform(at, GLfloat(-3)); }, {-3}},
    };
    for (const Case& c : cases) {
        c.set(location(c.name));
        EXPECT_EQ(readBack(c.name, c.expected.size()), c.expected) << c.name;
    }
}

// An int, a bool and a sampler unit each go up with glUniform1i: the float
// call on any of them raises an error, and the int itself reads back.
TEST_F(SetUniformTest, IntsBoolsAndSamplers) {
    struct Case {
        const char* name;
        std::function<void(GLint)> set;
        GLint expected;
    };
    const Case cases[] = {
        {"i", [](GLint at) { SetUniform(at, 7); }, 7},
        {"i", [](GLint at) { SetUniform(at, GLint(-2)); }, -2},
        // A bool is promoted to an int, not converted to a float.
        {"i", [](GLint at) { SetUniform(at, true); }, 1},
        {"b", [](GLint at) { SetUniform(at, true); }, 1},
        {"b", [](GLint at) { SetUniform(at, false); }, 0},
        {"tex", [](GLint at) { SetUniform(at, 3); }, 3},
    };
    for (const Case& c : cases) {
        c.set(location(c.name));
        EXPECT_EQ(readBackInts(c.name, 1), std::vector<GLint>{c.expected}) << c.name;
    }
}

// Every element of every array arrives: an upload of one element, or a
// matrix array without the transpose flag, cannot pass.
TEST_F(SetUniformTest, ArraysArriveWhole) {
    const GLfloat fs[3] = {1.5f, 2.5f, 3.5f};
    SetUniform(location("fs"), fs, 3);
    for (int e = 0; e < 3; ++e) {
        const std::string name = "fs[" + std::to_string(e) + "]";
        EXPECT_EQ(readBack(name.c_str(), 1), std::vector<float>{fs[e]}) << name;
    }

    const GLint is[3] = {4, -5, 6};
    SetUniform(location("is"), is, 3);
    for (int e = 0; e < 3; ++e) {
        const std::string name = "is[" + std::to_string(e) + "]";
        EXPECT_EQ(readBackInts(name.c_str(), 1), std::vector<GLint>{is[e]}) << name;
    }

    const vec2 v2s[2] = {vec2(1, 2), vec2(3, 4)};
    const vec3 v3s[2] = {vec3(5, 6, 7), vec3(8, 9, 10)};
    const vec4 v4s[2] = {vec4(11, 12, 13, 14), vec4(15, 16, 17, 18)};
    SetUniform(location("v2s"), v2s, 2);
    SetUniform(location("v3s"), v3s, 2);
    SetUniform(location("v4s"), v4s, 2);
    EXPECT_EQ(readBack("v2s[1]", 2), (std::vector<float>{3, 4}));
    EXPECT_EQ(readBack("v3s[1]", 3), (std::vector<float>{8, 9, 10}));
    EXPECT_EQ(readBack("v4s[1]", 4), (std::vector<float>{15, 16, 17, 18}));
    EXPECT_EQ(readBack("v4s[0]", 4), (std::vector<float>{11, 12, 13, 14}));

    const mat4 m4s[2] = {M, M * GLfloat(2)};
    SetUniform(location("m4s"), m4s, 2);
    expectSameRowsAndColumns(readBack("m4s[0]", 16), m4s[0], 4);
    expectSameRowsAndColumns(readBack("m4s[1]", 16), m4s[1], 4);

    const mat3 m3s[2] = {mat3(M), mat3(M) * GLfloat(-1)};
    SetUniform(location("m3s"), m3s, 2);
    expectSameRowsAndColumns(readBack("m3s[1]", 9), m3s[1], 3);
}

// With the checks, a value of the wrong type is named on the standard error
// stream, once per location; what GL takes is not.
TEST_F(SetUniformTest, TypeCheckNamesTheUniformAndBothTypes) {
    struct Case {
        const char* name;
        std::function<void(GLint)> set;
        std::string message;  // empty: none
    };
    const GLint ints[2] = {1, 2};
    const Case cases[] = {
        {"tf", [](GLint at) { SetUniform(at, 1); },
         "\"tf\" is float in the shader; an int was given\n"},
        {"ti", [](GLint at) { SetUniform(at, 0.5f); },
         "\"ti\" is int in the shader; a float was given\n"},
        {"tv3", [](GLint at) { SetUniform(at, vec4(1)); },
         "\"tv3\" is vec3 in the shader; a vec4 was given\n"},
        {"tm3", [](GLint at) { SetUniform(at, M); },
         "\"tm3\" is mat3 in the shader; a mat4 was given\n"},
        {"ts", [](GLint at) { SetUniform(at, 0.0); },
         "\"ts\" is sampler2D in the shader; a float was given\n"},
        // An array element by its own location.
        {"tfs[1]", [&](GLint at) { SetUniform(at, ints, 1); },
         "\"tfs[1]\" is float in the shader; an int was given\n"},
        // GL takes a float or an int for a bool.
        {"tb", [](GLint at) { SetUniform(at, 1.0f); }, ""},
        {"tb", [](GLint at) { SetUniform(at, 0); }, ""},
        {"f", [](GLint at) { SetUniform(at, 0.5); }, ""},
        {"tex", [](GLint at) { SetUniform(at, 1); }, ""},
    };
    for (const Case& c : cases) {
        const GLint at = location(c.name);
        testing::internal::CaptureStderr();
        c.set(at);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        // The second time at that location says nothing more.
        testing::internal::CaptureStderr();
        c.set(at);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name << " again";
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // A name the program does not use stays silent, as in GL.
    testing::internal::CaptureStderr();
    SetUniform(-1, 1);
    SetUniform(-1, vec3(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A location the current program has not (one from another program, or
// from before it was linked again) is named once; GL only raises its error.
TEST_F(SetUniformTest, UploadToALocationTheProgramHasNotIsNamed) {
    const std::string said = "SetUniform: location 9999 is not a uniform of program " +
                             std::to_string(program) +
                             ", the current one; look it up in that program\n";
    testing::internal::CaptureStderr();
    SetUniform(9999, 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
    testing::internal::CaptureStderr();
    SetUniform(9999, vec3(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    while (glGetError() != GL_NO_ERROR) {
    }
}

// A program linked again is checked against what it declares now: the
// uniform that was a float and became a vec4 takes a vec4, not a float.
TEST_F(SetUniformTest, TypeCheckFollowsAProgramLinkedAgain) {
    const auto vertex = [](const char* type) {
        return std::string("uniform ") + type +
               " u;\nvoid main() { gl_Position = vec4(0.0) + vec4(u); }\n";
    };
    const char* const fragment = "void main() { gl_FragColor = vec4(1.0); }\n";
    TempDir dir;
    ASSERT_TRUE(writeFile(dir / "float.vert", vertex("float")) &&
                writeFile(dir / "plain.frag", fragment));
    const GLuint again = InitShader((dir / "float.vert").c_str(), (dir / "plain.frag").c_str());
    testing::internal::CaptureStderr();
    SetUniform(glGetUniformLocation(again, "u"), 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Its vertex shader replaced by one where u is a vec4, and linked anew.
    GLuint shaders[2] = {0, 0};
    GLsizei count = 0;
    glGetAttachedShaders(again, 2, &count, shaders);
    for (GLsizei k = 0; k < count; ++k) {
        GLint type = 0;
        glGetShaderiv(shaders[k], GL_SHADER_TYPE, &type);
        if (type == GL_VERTEX_SHADER) glDetachShader(again, shaders[k]);
    }
    const std::string text = vertex("vec4");
    const GLchar* source = text.c_str();
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    glAttachShader(again, shader);
    glLinkProgram(again);
    GLint linked = 0;
    glGetProgramiv(again, GL_LINK_STATUS, &linked);
    ASSERT_NE(linked, 0);
    glUseProgram(again);

    const GLint u = glGetUniformLocation(again, "u");
    testing::internal::CaptureStderr();
    SetUniform(u, 0.5f);
    SetUniform(u, vec4(1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\"u\" is vec4 in the shader; a float was given\n");
    while (glGetError() != GL_NO_ERROR) {
    }
    glUseProgram(program);
}

TEST_F(SetUniformTest, WithoutTheChecksNothingIsChecked) {
    const GLint at = location("tq");
    testing::internal::CaptureStderr();
    uploadUnchecked(at, 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
    // This file's own upload still checks the same location.
    testing::internal::CaptureStderr();
    SetUniform(at, 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\"tq\" is int in the shader; a float was given\n");
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));
}

// The checked lookups: silent and as GL for a name that is there; for one
// that is not, -1 and one line that quotes it and lists what there is.
TEST_F(SetUniformTest, LookupsOfNamesThatAreThere) {
    testing::internal::CaptureStderr();
    const GLint attributes[] = {AttribLocation(program, "vPosition"),
                                AttribLocation(program, "vColor")};
    const GLint uniforms[] = {UniformLocation(program, "m4"), UniformLocation(program, "fs[2]"),
                              UniformLocation(program, "tex")};
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(attributes[0], glGetAttribLocation(program, "vPosition"));
    EXPECT_EQ(attributes[1], glGetAttribLocation(program, "vColor"));
    EXPECT_EQ(uniforms[0], glGetUniformLocation(program, "m4"));
    EXPECT_EQ(uniforms[1], glGetUniformLocation(program, "fs[2]"));
    EXPECT_EQ(uniforms[2], glGetUniformLocation(program, "tex"));
    for (GLint at : uniforms) EXPECT_NE(at, -1);
}

TEST_F(SetUniformTest, LookupsOfMisspeltNamesListWhatThereIs) {
    struct Case {
        const char* what;
        std::function<GLint(GLuint, const GLchar*)> lookup;
        const char* name;
        std::vector<const char*> listed;
    };
    const Case cases[] = {
        {"attribute", AttribLocation, "vColour", {"vPosition", "vColor"}},
        {"uniform",
         UniformLocation,
         "modelView",
         {"m4", "m3", "v4", "f", "i", "b", "fs", "m4s", "tex", "ts"}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.lookup(program, c.name), -1) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(said.back(), '\n') << said;
        EXPECT_NE(said.find(std::string("\"") + c.name + "\""), std::string::npos) << said;
        EXPECT_NE(said.find(c.what), std::string::npos) << said;
        for (const char* name : c.listed)
            EXPECT_NE(said.find(std::string(" ") + name), std::string::npos)
                << name << " in " << said;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A very long name is quoted cut, never inside a UTF-8 character, with
    // its length: one short line, not the whole buffer.
    const std::string longName = std::string(99, 'a') + std::string(1 << 20, 'x');
    const std::string accented = std::string(99, 'a') + "\u00e9\u00e9\u00e9";
    testing::internal::CaptureStderr();
    EXPECT_EQ(UniformLocation(program, longName.c_str()), -1);
    EXPECT_EQ(UniformLocation(program, (accented + longName).c_str()), -1);
    const std::string cut = testing::internal::GetCapturedStderr();
    EXPECT_LT(cut.size(), 1000u);
    EXPECT_NE(cut.find("\"" + std::string(99, 'a') + "x...\" (1048675 bytes) is not"),
              std::string::npos)
        << cut;
    EXPECT_NE(cut.find("\"" + std::string(99, 'a') + "...\" (1048780 bytes) is not"),
              std::string::npos)
        << cut;

    // Not a program at all: said so, and GL's own error stays for CheckError.
    testing::internal::CaptureStderr();
    EXPECT_EQ(UniformLocation(program + 100, "m4"), -1);
    EXPECT_EQ(AttribLocation(program, nullptr), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("not a linked program"), std::string::npos) << said;
    EXPECT_NE(said.find("no name"), std::string::npos) << said;
    EXPECT_NE(glGetError(), GLenum(GL_NO_ERROR));
    while (glGetError() != GL_NO_ERROR) {
    }
}

}  // namespace
