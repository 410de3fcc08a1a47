// What only the browser build shows: the page's status line after the end,
// and that the ended viewer draws nothing more, whatever keys follow.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "files.h"
#include "session.h"
#include "web_driver.h"

namespace {

class QuitKeysOnThePage : public ::testing::TestWithParam<char> {};

TEST_P(QuitKeysOnThePage, StatusShownThenNothingIsRedrawn) {
    std::string error;
    std::unique_ptr<WebDriver> owned = WebDriver::start(ViewerStart{}, error);
    ASSERT_TRUE(owned) << error;
    WebDriver& web = *owned;
    ViewerSession session(StartedViewer{std::move(owned), ""});
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    // A frame unlike the start-up one, so that a redraw after the end shows.
    session.press(state, "oop");
    ASSERT_TRUE(session.showsView(state, "before the end"));
    const Image last = session.grab();

    session.send(std::string(1, GetParam()));
    ASSERT_TRUE(session.endsCleanly());
    EXPECT_EQ(web.statusText(), "The viewer ended with status 0.");

    const std::optional<long> drawn = web.draws();
    ASSERT_TRUE(drawn) << web.error();
    session.send(" rRzoq");
    ASSERT_TRUE(web.settle()) << web.error();
    EXPECT_EQ(web.draws(), drawn);
    EXPECT_EQ(session.grab(), last);
    EXPECT_EQ(web.statusText(), "The viewer ended with status 0.");
}

INSTANTIATE_TEST_SUITE_P(Page, QuitKeysOnThePage, ::testing::Values('\x1b', 'q', 'Q'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return keyName(info.param);
                         });

// A shader failure: the message in the page's standard error panel and the
// status on its status line.
TEST(ShaderFailureOnThePage, MessageAndStatusOne) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    writeFile(dir / "vshader42.glsl", "void main() { gl_Position = no_such_value; }\n");
    writeFile(dir / "fshader42.glsl", shippedShader("fshader42.glsl"));
    std::string error;
    std::unique_ptr<WebDriver> owned = WebDriver::start(ViewerStart{dir.path(), {}}, error);
    ASSERT_TRUE(owned) << error;
    WebDriver& web = *owned;
    ViewerSession session(StartedViewer{std::move(owned), ""});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(end->err.rfind("vshader42.glsl failed to compile:\n", 0), 0u) << end->err;
    EXPECT_EQ(web.statusText(), "The viewer ended with status 1.");
    EXPECT_EQ(web.draws(), 0L);
}

}  // namespace
