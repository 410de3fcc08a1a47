// OpenGL's debug output (KHR_debug) as a Windows program meets it under
// wine: the mistakes fixture's Windows build (tests/fixtures/mistakes, with
// its shaders and DLLs beside it) on a private X display, in its own copy of
// the prepared wine prefix. Wine hands the host driver's messages to the
// program's callback: an invalid enum in every frame is one line naming the
// call, and the right program says nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "wine_prefix.h"
#include "xdisplay.h"

namespace {

struct Ending {
    std::optional<int> status;
    std::string err;  // wine's CR LF line ends as LF
};

Ending runUnderWine(const std::string& mistake) {
    static Xvfb xvfb;
    if (!xvfb.ok()) return {std::nullopt, "no X server: " + xvfb.error()};
    WinePrefix prefix(WINE_PREFIX);
    if (!prefix.make()) return {std::nullopt, prefix.error()};
    const std::string exe = MISTAKES_EXE;
    ChildOptions options{{"wine", exe, mistake}, exe.substr(0, exe.find_last_of('/')), {}};
    options.env = prefix.env();
    options.env.push_back("DISPLAY=" + xvfb.name());
    ChildProcess child(options);
    if (!child.started()) return {std::nullopt, child.error()};
    Ending run;
    // A first start in a fresh prefix takes wine some seconds.
    run.status = child.waitExit(std::chrono::minutes(2));
    for (const char c : child.stderrText())
        if (c != '\r') run.err += c;
    return run;
}

TEST(DebugOutput, ReachesAWindowsProgramUnderWine) {
    const Ending error = runUnderWine("gl-error");
    ASSERT_EQ(error.status, 0) << error.err;
    EXPECT_EQ(error.err.rfind("OpenGL error: ", 0), 0u) << error.err;
    EXPECT_NE(error.err.find("glEnable"), std::string::npos) << error.err;
    EXPECT_EQ(error.err.find('\n'), error.err.size() - 1) << error.err;
    const Ending right = runUnderWine("none");
    ASSERT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.err, "");
}

}  // namespace
