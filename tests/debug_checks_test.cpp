// The debug checks as a learner meets them: a program of one's own (the
// fixture in fixtures/mistakes/) makes one mistake that OpenGL does not
// report, on a private X display, and its standard error is read. Built
// with the checks, each mistake is said in one line with its fix; the right
// program says nothing, and built without the checks nothing is said.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "native_backend.h"
#include "process.h"
#include "xdisplay.h"

namespace {

struct Ending {
    std::optional<int> status;
    std::string err;
};

// The fixture with the mistake, to its end (it ends itself once its window
// has been drawn, resized and drawn again).
Ending runMistake(const char* program, const std::string& mistake) {
    static Xvfb xvfb;
    if (!xvfb.ok()) return {std::nullopt, "no X server: " + xvfb.error()};
    ChildOptions options;
    // Under the build's emulator, as every program built here.
    options.argv = nativeCommand(program);
    options.argv.push_back(mistake);
    options.workdir = MISTAKES_DIR;
    options.env = {"DISPLAY=" + xvfb.name(), LSAN_SETTING};
#ifdef SANITIZER_ENV
    options.env.push_back(SANITIZER_ENV);
#endif
    ChildProcess child(options);
    if (!child.started()) return {std::nullopt, child.error()};
    Ending run;
    run.status = child.waitExit(std::chrono::seconds(60));
    run.err = child.stderrText();
    return run;
}

const std::string Prefix = "Zentil check: ";

struct Case {
    const char* mistake;
    std::string said;  // the whole of standard error
};

const Case Cases[] = {
    {"none", ""},
    {"no-depth-buffer",
     Prefix +
         "the depth test is on but the window has no depth buffer, so it hides nothing; ask for "
         "one: glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH)\n"},
    {"no-depth-test",
     Prefix +
         "the window has a depth buffer but the depth test is off, so far faces may cover near "
         "ones; call glEnable(GL_DEPTH_TEST) after creating the window (or leave GLUT_DEPTH out "
         "of glutInitDisplayMode)\n"},
    {"unset-matrix", Prefix +
                         "uniform \"model_view\" (mat4) is all zeros at a frame: it was never set, "
                         "and what it moves is not drawn; set it before drawing: "
                         "SetUniform(UniformLocation(program, \"model_view\"), m)\n"},
    {"no-viewport",
     Prefix +
         "the window is 300x200 but the viewport is still 512x512, so the picture is stretched "
         "or cut; call glViewport(0, 0, width, height) in the reshape callback\n"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.mistake; }

class DebugCheck : public ::testing::TestWithParam<Case> {};

TEST_P(DebugCheck, SaysTheMistakeOnceWithItsFix) {
    const Ending run = runMistake(MISTAKES_CHECKED, GetParam().mistake);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, GetParam().said);
}

TEST_P(DebugCheck, WithoutTheChecksSaysNothing) {
    const Ending run = runMistake(MISTAKES_UNCHECKED, GetParam().mistake);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Mistakes, DebugCheck, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.mistake; *c != '\0'; ++c)
                                 if (*c != '-') name += *c;
                             return name;
                         });

// OpenGL's own debug output, where the driver has KHR_debug (Mesa has): an
// invalid enum in every frame is one line, naming the call.
TEST(DebugOutput, AnErrorInEveryFrameIsOneLineNamingTheCall) {
    const Ending run = runMistake(MISTAKES_CHECKED, "gl-error");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("OpenGL error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("glEnable"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(runMistake(MISTAKES_UNCHECKED, "gl-error").err, "");
}

// The lookups are checked whatever the build: a misspelt uniform is named
// with the names the program has.
TEST(CheckedLookup, NamesAMisspeltUniformInEitherBuild) {
    for (const char* program : {MISTAKES_CHECKED, MISTAKES_UNCHECKED}) {
        const Ending run = runMistake(program, "misspelt-uniform");
        EXPECT_NE(run.err.find("UniformLocation: \"modelview\" is not an active uniform"),
                  std::string::npos)
            << program << ": " << run.err;
    }
}

}  // namespace
