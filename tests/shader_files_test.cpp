// The shader-program builder through the real viewer: what it says and how it
// ends when its shader files are missing, odd or broken.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "viewer_session.h"

namespace {

const char* const V = "vshader42.glsl";
const char* const F = "fshader42.glsl";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string goodShader(const char* name) {
    return readFile(std::string(SHADER_SOURCE_DIR) + "/" + name);
}

std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
std::string secondLine(const std::string& text) {
    const std::size_t start = text.find('\n');
    if (start == std::string::npos) return "";
    return firstLine(text.substr(start + 1));
}

const std::string BrokenVertex = "#version 120\nvoid main() { gl_Position = no_such_value; }\n";
const std::string BrokenFragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0) * ; }\n";
// Compiles, but a fragment shader without main cannot be linked.
const std::string FragmentWithoutMain = "#version 120\nvec4 shade() { return vec4(1.0); }\n";

struct FailureCase {
    const char* name;
    std::function<void(const std::string& dir)> prepare;
    std::vector<std::string> firstLines;  // any of these
    bool logFollows;                      // a non-empty info log on the next line
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ShaderFiles : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ShaderFiles, FailWithAMessageAndStatusOne) {
    const FailureCase& c = GetParam();
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    c.prepare(dir);
    {
        ViewerSession session(dir);
        ASSERT_TRUE(session.ready());
        int code = -1;
        ASSERT_TRUE(session.process().waitExit(Patience, &code)) << "the viewer hung; it said:\n"
                                                                 << session.process().stderrText();
        const std::string err = session.process().stderrText();
        EXPECT_EQ(code, 1) << err;
        EXPECT_NE(std::find(c.firstLines.begin(), c.firstLines.end(), firstLine(err)),
                  c.firstLines.end())
            << "stderr was:\n"
            << err;
        if (c.logFollows) {
            EXPECT_NE(secondLine(err), "") << "no info log after the first line:\n" << err;
        }
        EXPECT_EQ(err.back(), '\n');
    }
    removeTree(dir);
}

void good(const std::string& dir, const char* name) {
    writeFile(dir + "/" + name, goodShader(name));
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ShaderFiles,
    ::testing::Values(
        FailureCase{"NoFiles", [](const std::string&) {}, {"Failed to read vshader42.glsl"}, false},
        FailureCase{"NoFragmentFile",
                    [](const std::string& d) { good(d, V); },
                    {"Failed to read fshader42.glsl"},
                    false},
        FailureCase{"VertexDoesNotCompile",
                    [](const std::string& d) {
                        writeFile(d + "/" + V, BrokenVertex);
                        good(d, F);
                    },
                    {"vshader42.glsl failed to compile:"},
                    true},
        // The vertex file is broken and the fragment file missing: the vertex
        // shader is handled completely first.
        FailureCase{"VertexFailsBeforeTheFragmentIsRead",
                    [](const std::string& d) { writeFile(d + "/" + V, BrokenVertex); },
                    {"vshader42.glsl failed to compile:"},
                    true},
        FailureCase{"FragmentDoesNotCompile",
                    [](const std::string& d) {
                        good(d, V);
                        writeFile(d + "/" + F, BrokenFragment);
                    },
                    {"fshader42.glsl failed to compile:"},
                    true},
        FailureCase{"ProgramDoesNotLink",
                    [](const std::string& d) {
                        good(d, V);
                        writeFile(d + "/" + F, FragmentWithoutMain);
                    },
                    {"Shader program failed to link"},
                    true},
        // The compiler decides whether an empty text is an error.
        FailureCase{"EmptyVertexFile",
                    [](const std::string& d) {
                        writeFile(d + "/" + V, "");
                        good(d, F);
                    },
                    {"vshader42.glsl failed to compile:", "Shader program failed to link"},
                    false},
        FailureCase{"Folder",
                    [](const std::string& d) {
                        mkdir((d + "/" + V).c_str(), 0755);
                        good(d, F);
                    },
                    {"Failed to read vshader42.glsl"},
                    false},
        // Opening a FIFO for reading would wait for a writer forever.
        FailureCase{"Fifo",
                    [](const std::string& d) {
                        mkfifo((d + "/" + V).c_str(), 0644);
                        good(d, F);
                    },
                    {"Failed to read vshader42.glsl"},
                    false},
        FailureCase{"Device",
                    [](const std::string& d) {
                        good(d, V);
                        if (symlink("/dev/zero", (d + "/" + F).c_str()) != 0) FAIL() << "symlink";
                    },
                    {"Failed to read fshader42.glsl"},
                    false},
        FailureCase{"DanglingLink",
                    [](const std::string& d) {
                        if (symlink((d + "/nowhere").c_str(), (d + "/" + V).c_str()) != 0)
                            FAIL() << "symlink";
                        good(d, F);
                    },
                    {"Failed to read vshader42.glsl"},
                    false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Windows line ends are read as they are and compile; the picture is the
// usual one.
TEST(ShaderFilesOk, CrLfLineEndsDrawTheCube) {
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    writeFile(dir + "/" + V, withCrLf(goodShader(V)));
    writeFile(dir + "/" + F, withCrLf(goodShader(F)));
    {
        ViewerSession session(dir);
        ASSERT_TRUE(session.openWindow());
        EXPECT_TRUE(session.showsView(ViewState(), "start-up"));
        session.send("q");
        int code = -1;
        ASSERT_TRUE(session.process().waitExit(Patience, &code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(session.process().stderrText(), "");
    }
    removeTree(dir);
}

// One file serving as both shaders is read and compiled twice, once per type:
// this text is a valid vertex shader, but a fragment shader has no
// gl_Position.
TEST(ShaderFilesOk, SameFileForBothIsCompiledForEachType) {
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    writeFile(dir + "/" + V, "#version 120\nvoid main() { gl_Position = vec4(0.0); }\n");
    ASSERT_EQ(symlink(V, (dir + "/" + F).c_str()), 0);
    {
        ViewerSession session(dir);
        ASSERT_TRUE(session.ready());
        int code = -1;
        ASSERT_TRUE(session.process().waitExit(Patience, &code));
        const std::string err = session.process().stderrText();
        EXPECT_EQ(code, 1) << err;
        EXPECT_EQ(firstLine(err), "fshader42.glsl failed to compile:") << err;
        EXPECT_NE(secondLine(err), "") << err;
    }
    removeTree(dir);
}

}  // namespace
