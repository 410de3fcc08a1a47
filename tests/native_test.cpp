// What only the native build on an X display shows.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "process.h"
#include "session.h"
#include "x11_driver.h"

namespace {

// Without an X server to talk to, the windowing library says so and the
// viewer ends with status 1.
TEST(Native, NoDisplayEndsWithAMessage) {
    ChildProcess viewer(ChildOptions{{nativeViewerPath()}, nativeViewerDir(), {"DISPLAY=:4095"}});
    ASSERT_TRUE(viewer.started());
    const std::optional<int> status = viewer.waitExit(Patience);
    ASSERT_TRUE(status);
    const std::string err = viewer.stderrText();
    EXPECT_EQ(*status, 1) << err;
    EXPECT_NE(err.find("failed to open display ':4095'"), std::string::npos) << err;
}

}  // namespace
