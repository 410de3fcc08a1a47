// What only the browser build shows: the page's status line after the end,
// its key buttons disabled, and that the ended viewer draws nothing more,
// whatever keys follow; the page on a phone and on a high-DPI screen, its key
// buttons, its shader editor (the first error's line marked, the canvas in
// view after Run); named keys through each engine's own keyboard input; and
// the link to the browser driver itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "key_text.h"
#include "session.h"
#include "waits.h"
#include "web_backend.h"

namespace {

const std::string Running =
    "Running: the keys listed here act on the picture; a drag on it orbits.";
std::string endedWith(int status) {
    return "The viewer ended with status " + std::to_string(status) +
           ". Run, under Shaders, starts it again.";
}

// Every key button is there and disabled, as once the viewer has ended.
::testing::AssertionResult keyButtonsDisabled(WebDriver& web) {
    const std::optional<PageLook> look = web.look();
    if (!look) return ::testing::AssertionFailure() << web.error();
    if (look->keyButtons == 0) return ::testing::AssertionFailure() << "no key buttons";
    if (look->disabledKeyButtons != look->keyButtons)
        return ::testing::AssertionFailure()
               << look->disabledKeyButtons << " of " << look->keyButtons << " key buttons disabled";
    return ::testing::AssertionSuccess();
}

class QuitKeysOnThePage : public ::testing::TestWithParam<char> {};

TEST_P(QuitKeysOnThePage, StatusShownThenNothingIsRedrawn) {
    Started<WebDriver> started = WebDriver::start(ViewerStart{});
    ASSERT_TRUE(started) << started.error;
    WebDriver& web = *started.driver;
    ViewerSession session(StartedViewer{std::move(started.driver), ""});
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    // A frame unlike the start-up one, so that a redraw after the end shows.
    session.press(state, "oop");
    ASSERT_TRUE(session.showsView(state, "before the end"));
    const Image last = session.grab();
    const std::optional<PageLook> before = web.look();
    ASSERT_TRUE(before) << web.error();
    EXPECT_EQ(before->disabledKeyButtons, 0);

    session.send(std::string(1, GetParam()));
    ASSERT_TRUE(session.endsCleanly());
    EXPECT_EQ(web.statusText(), endedWith(0));
    EXPECT_TRUE(keyButtonsDisabled(web));

    const std::optional<long> drawn = web.draws();
    ASSERT_TRUE(drawn) << web.error();
    session.send(" rRzoq");
    ASSERT_TRUE(web.settle()) << web.error();
    EXPECT_EQ(web.draws(), drawn);
    EXPECT_EQ(session.grab(), last);
    EXPECT_EQ(web.statusText(), endedWith(0));
}

INSTANTIATE_TEST_SUITE_P(Page, QuitKeysOnThePage, ::testing::ValuesIn(quitKeys()),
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
    Started<WebDriver> started = WebDriver::start(ViewerStart{dir.path(), {}});
    ASSERT_TRUE(started) << started.error;
    WebDriver& web = *started.driver;
    ViewerSession session(StartedViewer{std::move(started.driver), ""});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(end->err.rfind("vshader42.glsl failed to compile:\n", 0), 0u) << end->err;
    EXPECT_EQ(web.statusText(), endedWith(1));
    EXPECT_TRUE(keyButtonsDisabled(web));
    EXPECT_EQ(web.draws(), 0L);
}

// A page on a given screen, its viewer's window open at the size its
// canvas covers in device pixels.
class OnThePage : public ::testing::Test {
protected:
    void open(WebScreen screen = {}, const std::string& shaderDir = "") {
        Started<WebDriver> started = WebDriver::start(ViewerStart{shaderDir, {}}, screen);
        ASSERT_TRUE(started) << started.error;
        web = started.driver.get();
        session = std::make_unique<ViewerSession>(StartedViewer{std::move(started.driver), ""});
        ASSERT_TRUE(web->request("open", {{"timeoutMs", 30000}}, Patience)) << web->error();
        const std::optional<CanvasSize> measured = web->canvasSize();
        ASSERT_TRUE(measured) << web->error();
        size = *measured;
        // The drawing buffer is the box in device pixels before anything
        // resizes it: the page gave the viewer its true size.
        ASSERT_EQ(size.width, size.boxWidth);
        ASSERT_EQ(size.height, size.boxHeight);
        ASSERT_TRUE(session->openWindow(size.width, size.height));
    }

    // Taps (or clicks) the buttons labelled so, in order.
    void press(ViewState& state, const std::vector<std::string>& labels) {
        for (const std::string& label : labels) {
            ASSERT_TRUE(web->press(label)) << web->error();
            applyKey(state, label == "space" ? ' ' : static_cast<unsigned char>(label[0]));
        }
    }

    WebDriver* web = nullptr;
    std::unique_ptr<ViewerSession> session;
    CanvasSize size;
};

TEST_F(OnThePage, OnAPhoneTheCanvasFitsSquareAndTheButtonsTypeTheKeys) {
    open(WebScreen{3, 390, 844, true});
    EXPECT_EQ(size.cssWidth, size.cssHeight);
    EXPECT_LE(size.cssWidth, 390 - 2 * 8);
    EXPECT_GE(size.cssWidth, 390 - 2 * 16);
    EXPECT_EQ(size.boxWidth, int(3 * size.cssWidth));
    ViewState state;
    ASSERT_TRUE(session->showsView(state, "phone start-up"));
    const std::vector<std::vector<std::string>> steps = {
        {"o", "o", "p"}, {"O", "P", "P"}, {"R", "z", "z"}, {"Z", "r"}, {"space"}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        press(state, steps[i]);
        ASSERT_TRUE(session->showsView(state, "phone taps " + std::to_string(i + 1)));
    }
    ASSERT_TRUE(web->press("q"));
    EXPECT_TRUE(session->endsCleanly());
    EXPECT_EQ(web->statusText(), endedWith(0));
}

TEST_F(OnThePage, AtTwoDevicePixelsPerCssPixelTheFrameIsTheReferenceAtTheDeviceSize) {
    open(WebScreen{2, 0, 0, false});
    EXPECT_EQ(size.cssWidth, ViewerSize);
    EXPECT_EQ(size.cssHeight, ViewerSize);
    EXPECT_EQ(size.width, 2 * ViewerSize);
    EXPECT_EQ(size.height, 2 * ViewerSize);
    ViewState state;
    ASSERT_TRUE(session->showsView(state, "high-DPI start-up"));
    session->press(state, "oopZ");
    ASSERT_TRUE(session->showsView(state, "high-DPI after keys"));
    press(state, {"P", "o"});
    ASSERT_TRUE(session->showsView(state, "high-DPI after clicks"));
}

TEST_F(OnThePage, RunStartsTheViewerOnTheEditedShadersAndTheShippedOnesComeBack) {
    open();
    ViewState start;
    ASSERT_TRUE(session->showsView(start, "served"));

    // The error on the third line: it is marked there, and nowhere else.
    ASSERT_TRUE(
        web->edit("vshader42.glsl",
                  "attribute vec4 vPosition;\n\nvoid main() { gl_Position = no_such_value; }\n"));
    ASSERT_TRUE(web->press("Run", true)) << web->error();
    const std::optional<Ending> end = session->ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(end->err.rfind("vshader42.glsl failed to compile:\n", 0), 0u) << end->err;
    EXPECT_EQ(web->statusText(), endedWith(1));
    EXPECT_TRUE(keyButtonsDisabled(*web));
    const std::optional<PageLook> failed = web->look();
    ASSERT_TRUE(failed) << web->error();
    EXPECT_EQ(failed->marks,
              (std::map<std::string, int>{{"fshader42.glsl", 0}, {"vshader42.glsl", 3}}))
        << end->err;

    // The same shader as shipped, but as typed on the page: the picture is
    // the reference's, and no line is marked.
    ASSERT_TRUE(
        web->edit("vshader42.glsl", "// edited on the page\n" + shippedShader("vshader42.glsl")));
    ASSERT_TRUE(web->press("Run", true)) << web->error();
    ASSERT_TRUE(session->openWindow(size.width, size.height));
    ASSERT_TRUE(session->showsView(start, "edited"));
    EXPECT_EQ(session->driver().stderrText(), "");
    const std::optional<PageLook> edited = web->look();
    ASSERT_TRUE(edited) << web->error();
    EXPECT_EQ(edited->marks,
              (std::map<std::string, int>{{"fshader42.glsl", 0}, {"vshader42.glsl", 0}}));

    // A failure in the fragment shader, further down: marked there.
    std::string fragment = shippedShader("fshader42.glsl");
    const int lines = int(std::count(fragment.begin(), fragment.end(), '\n'));
    fragment += "\n\nvoid broken() { undeclared = 1.0; }\n";
    ASSERT_TRUE(web->edit("fshader42.glsl", fragment));
    ASSERT_TRUE(web->press("Run", true)) << web->error();
    const std::optional<Ending> fragmentEnd = session->ending();
    ASSERT_TRUE(fragmentEnd);
    EXPECT_EQ(fragmentEnd->status, 1);
    const std::optional<PageLook> fragmentFailed = web->look();
    ASSERT_TRUE(fragmentFailed) << web->error();
    EXPECT_EQ(fragmentFailed->marks,
              (std::map<std::string, int>{{"fshader42.glsl", lines + 3}, {"vshader42.glsl", 0}}))
        << fragmentEnd->err;

    // Back to the shipped files, after a broken edit that they replace.
    ASSERT_TRUE(web->edit("fshader42.glsl", "broken"));
    ASSERT_TRUE(web->press("Put back the shipped shaders", true)) << web->error();
    ASSERT_TRUE(session->openWindow(size.width, size.height));
    ViewState state;
    ASSERT_TRUE(session->showsView(state, "served again"));
    session->press(state, "op");
    ASSERT_TRUE(session->showsView(state, "served again, keys"));
}

// Served as UTF-16, as Windows Notepad saves "Unicode", the shaders show in
// the editor as their text: Run starts the viewer on the text shown.
TEST_F(OnThePage, TheEditorShowsUtf16ShadersAsTheirText) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    for (const std::string name : {"vshader42.glsl", "fshader42.glsl"}) {
        std::string utf16 = "\xFF\xFE";  // the mark, little-endian
        for (char c : shippedShader(name)) utf16 += std::string{c, '\0'};  // ASCII text
        ASSERT_TRUE(writeFile(dir / name, utf16));
    }
    open({}, dir.path());
    ViewState start;
    ASSERT_TRUE(session->showsView(start, "served as UTF-16"));
    ASSERT_TRUE(web->press("Run", true)) << web->error();
    ASSERT_TRUE(session->openWindow(size.width, size.height));
    ASSERT_TRUE(session->showsView(start, "run on the editor's text"));
    EXPECT_EQ(session->driver().stderrText(), "");
}

// On a phone the editor lies below the canvas: Run, tapped there, brings the
// page back with the canvas in view, where the new start shows.
TEST_F(OnThePage, AfterRunTheCanvasIsInView) {
    open(WebScreen{3, 390, 844, true});
    ASSERT_TRUE(web->press("Run", true)) << web->error();
    ASSERT_TRUE(session->openWindow(size.width, size.height));
    const std::optional<PageLook> look = web->look();
    ASSERT_TRUE(look) << web->error();
    EXPECT_TRUE(look->canvasInView) << "scrolled to " << look->scrollY;
    EXPECT_EQ(look->disabledKeyButtons, 0);
    ASSERT_TRUE(session->showsView(ViewState(), "after Run"));
}

TEST_F(OnThePage, RunStartsTheViewerAgainAfterAQuit) {
    open();
    ViewState state;
    session->press(state, "oo");
    ASSERT_TRUE(session->showsView(state, "before the quit"));
    ASSERT_TRUE(web->press("q"));
    ASSERT_TRUE(session->endsCleanly());

    ASSERT_TRUE(web->press("Run", true)) << web->error();
    ASSERT_TRUE(session->openWindow(size.width, size.height));
    EXPECT_EQ(web->statusText(), Running);
    const std::optional<PageLook> look = web->look();
    ASSERT_TRUE(look) << web->error();
    EXPECT_EQ(look->disabledKeyButtons, 0);
    ViewState fresh;
    ASSERT_TRUE(session->showsView(fresh, "run after the quit"));
    session->press(fresh, "p");
    ASSERT_TRUE(session->showsView(fresh, "a key after the run"));
}

// The benchmark's floor, the cube written by hand in WebGL: its frames are
// the viewer's reference too, or its figures would be no floor for the page.
TEST(FloorPage, FramesMatchTheReference) {
    Started<WebDriver> started = WebDriver::startPage(FLOOR_PAGE_DIR, "colorcube-floor.html");
    ASSERT_TRUE(started) << started.error;
    WebDriver& web = *started.driver;
    ViewerSession session(StartedViewer{std::move(started.driver), ""});
    ASSERT_TRUE(session.openWindow());
    ViewState state;
    ASSERT_TRUE(session.showsView(state, "floor start-up"));
    for (const std::string keys : {"r", "ooop", "PPzR", "Zr\x01", " ro"}) {
        session.press(state, keys);
        ASSERT_TRUE(session.showsView(state, "floor after " + keys));
    }
    session.send("q");
    EXPECT_TRUE(session.endsCleanly());
    EXPECT_EQ(web.statusText(), "Ended with status 0.");
}

std::string rgbText(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Named keys, typed as an exercise's steps are, reach the page's GLUT
// special-key callback as the engine's own keyboard input gives them: the
// arrows page (tests/fixtures/arrows, built for the browser into
// build-web/tests) shows the arrows, F1 and Page Up each by its colour and
// any other special key by its GLUT code, twice over in red. Each key's
// picture differs from the one before it, so each step shows its key came.
TEST(NamedKeysOnThePage, EachReachesTheSpecialKeyCallback) {
    Started<WebDriver> started = WebDriver::startPage(webViewerDir() + "/tests", "arrows.html");
    ASSERT_TRUE(started) << started.error;
    WebDriver& web = *started.driver;
    const Rgb grey{128, 128, 128}, red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255},
        yellow{255, 255, 0}, magenta{255, 0, 255}, white{255, 255, 255};
    // GLUT's codes; Emscripten's GLUT gives Delete and BackSpace to the
    // special-key callback as 111 and 120, where freeglut types characters.
    const auto code = [](int glut) { return Rgb{std::uint8_t(2 * glut), 0, 128}; };
    // The first step, "", waits for the start-up grey: the page only
    // clears, which the driver's count of frames does not see.
    const std::pair<const char*, Rgb> steps[] = {
        {"", grey},
        {"{Left}", red},
        {"{Right}", green},
        {"{Up}", blue},
        {"{Down}", yellow},
        {"{F1}", magenta},
        {"{F2}", code(2)},
        {"{Page_Up}", white},
        {"{F3}", code(3)},
        {"{F4}", code(4)},
        {"{F5}", code(5)},
        {"{F6}", code(6)},
        {"{F7}", code(7)},
        {"{F8}", code(8)},
        {"{F9}", code(9)},
        {"{F10}", code(10)},
        {"{F11}", code(11)},
        {"{F12}", code(12)},
        {"{Page_Down}", code(105)},
        {"{Prior}", white},
        {"{PageDown}", code(105)},
        {"{Home}", code(106)},
        {"{End}", code(107)},
        {"{Insert}", code(108)},
        {"{Delete}", code(111)},
        {"{BackSpace}", code(120)},
        {"{Left}", red},
    };
    const auto near = [](Rgb a, Rgb b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    for (const auto& step : steps) {
        const std::string text = step.first;
        const Rgb shown = step.second;
        std::string why;
        const std::optional<std::vector<Key>> keys = parseKeys(text, why);
        ASSERT_TRUE(keys) << text << ": " << why;
        for (const Key& key : *keys) ASSERT_EQ(typeKey(web, key), "") << text;
        Image last;
        const auto centre = [](const Image& image) {
            return image.at(image.width / 2, image.height / 2);
        };
        EXPECT_TRUE(waitForImage(
            web, [&](const Image& image) { return !image.empty() && near(centre(image), shown); },
            Patience, &last))
            << text << " shows " << (last.empty() ? "nothing" : rgbText(centre(last)));
    }
    // No key of the browser's has this X name: refused, and nothing typed.
    EXPECT_FALSE(web.sendNamedKey("Scroll_Lock"));
    EXPECT_NE(web.error().find("the browser has no key Scroll_Lock: it has Left, Right"),
              std::string::npos)
        << web.error();
    EXPECT_TRUE(web.running()) << web.error();
    // Escape, a named key that types a character, ends the page's program.
    ASSERT_TRUE(web.sendNamedKey("Escape")) << web.error();
    EXPECT_EQ(web.waitExit(Patience), 0) << web.error();
}

// A reply that comes after its request gave up is not taken for the next
// request's: "exit" waits 1.5 s in the page for an end that does not come,
// and its reply ("still running") arrives while the next request waits.
TEST(BrowserLink, ALateReplyIsPassedOver) {
    const Started<WebDriver> started = WebDriver::start(ViewerStart{});
    ASSERT_TRUE(started) << started.error;
    WebDriver& web = *started.driver;
    ASSERT_TRUE(web.openWindow(ViewerSize, ViewerSize, Patience)) << web.error();
    web.setReplyPatience(std::chrono::milliseconds(0));
    EXPECT_FALSE(web.request("exit", {{"timeoutMs", 1500}}, std::chrono::milliseconds(200)));
    web.setReplyPatience(std::chrono::seconds(60));
    EXPECT_EQ(web.statusText(), Running) << web.error();
    EXPECT_TRUE(web.running()) << web.error();
    EXPECT_EQ(web.draws(), 1L) << web.error();
}

}  // namespace
