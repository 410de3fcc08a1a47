// SetUniform in a real GL context: every overload's value read back with
// glGetUniformfv, which returns a matrix column by column as the shader sees
// it. The context is a freeglut window on a private virtual X display.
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

namespace {

// Every uniform takes part in the position, so that none is optimised away.
const char* const VertexShader = R"(
uniform mat4 m4;
uniform mat3 m3;
uniform vec4 v4;
uniform vec3 v3;
uniform vec2 v2;
uniform float f;

void main()
{
    gl_Position = m4 * v4 + vec4(m3 * v3, f) + vec4(v2, 0.0, 0.0);
}
)";

const char* const FragmentShader = R"(
void main()
{
    gl_FragColor = vec4(1.0);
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

}  // namespace
