// What only the native build on an X display shows, and how the native
// backend starts it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "native_backend.h"
#include "process.h"
#include "session.h"

namespace {

// Without an X server to talk to, the windowing library says so and the
// viewer ends with status 1.
TEST(Native, NoDisplayEndsWithAMessage) {
    ChildProcess viewer(
        ChildOptions{nativeCommand(builtViewer().path), builtViewer().dir, {"DISPLAY=:4095"}});
    ASSERT_TRUE(viewer.started()) << viewer.error();
    const std::optional<int> status = viewer.waitExit(Patience);
    ASSERT_TRUE(status);
    const std::string err = viewer.stderrText();
    EXPECT_EQ(*status, 1) << err;
    EXPECT_NE(err.find("failed to open display ':4095'"), std::string::npos) << err;
}

// The viewer is started as a user starts it: the launch prefix and its own
// path, no argument more.
TEST(NativeBackend, StartsTheViewerWithItsPathAlone) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ProcessFigures* process = session.driver().processFigures();
    ASSERT_NE(process, nullptr);
    std::vector<std::string> expected = launchPrefix();
    expected.push_back(builtViewer().path);
    EXPECT_EQ(process->commandLine(), expected);
    EXPECT_GT(process->residentKiB(), 0);
}

// A character that no key types is refused, and the driver says which.
TEST(NativeBackend, UntypableCharacterIsRefusedWithAReason) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    EXPECT_FALSE(session.driver().sendKey(0xC8));
    EXPECT_NE(session.driver().error().find("200"), std::string::npos) << session.driver().error();
    EXPECT_TRUE(session.driver().running());
}

// A program that cannot be started gives no driver, only the reason.
TEST(NativeBackend, MissingProgramIsAnErrorNotADriver) {
    if (!launchPrefix().empty())
        GTEST_SKIP() << "the emulator starts, and reports the missing program itself";
    const NativeBackend missing(NativeProgram{"/nonexistent/colorcube", "/", ViewerTitle});
    const StartedViewer started = missing.start(ViewerStart{});
    EXPECT_FALSE(started);
    EXPECT_NE(started.error.find("/nonexistent/colorcube"), std::string::npos) << started.error;
}

// A program that ends before any window shows is not waited for: the driver
// says it ended, and its status is there at once.
TEST(NativeBackend, ProgramThatEndsBeforeItsWindowIsReportedAsEnded) {
    if (!launchPrefix().empty()) GTEST_SKIP() << "the emulator runs programs of its own machine";
    const NativeBackend ends(NativeProgram{"/bin/false", "/", ViewerTitle});
    StartedViewer started = ends.start(ViewerStart{});
    ASSERT_TRUE(started) << started.error;
    ViewerDriver& driver = *started.driver;
    EXPECT_FALSE(driver.openWindow(ViewerSize, ViewerSize, Patience));
    EXPECT_NE(driver.error().find("ended before"), std::string::npos) << driver.error();
    EXPECT_EQ(driver.waitExit(std::chrono::milliseconds(0)), std::optional<int>(1));
}

}  // namespace
