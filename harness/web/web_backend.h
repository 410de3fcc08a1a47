// The browser build of the viewer (build-web) in a browser, driven through
// harness/web/driver.mjs, a node process that takes requests and gives replies as
// JSON lines on its standard input and output. The engine is the setting
// ZENTIL_BROWSER that the node process reads (chromium or firefox).
#ifndef ZENTIL_HARNESS_WEB_BACKEND_H
#define ZENTIL_HARNESS_WEB_BACKEND_H

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "driver.h"
#include "files.h"
#include "process.h"
#include "viewer_cases.h"

// The browser build's folder: the page, the viewer and its shaders.
const std::string& webViewerDir();

// The backend that starts `program` through its page, NAME.html, in that
// folder.
std::unique_ptr<ViewerBackend> webBackend(const Program& program);

// The screen the page is shown on; zeros keep the driver's desktop window.
struct WebScreen {
    double scale = 0;  // device pixels per CSS pixel
    int width = 0;     // the viewport, CSS pixels
    int height = 0;
    bool touch = false;  // a phone or tablet: taps instead of clicks
};

// The canvas: its drawing buffer, and its box on the page in CSS pixels and
// in device pixels.
struct CanvasSize {
    int width = 0;
    int height = 0;
    double cssWidth = 0;
    double cssHeight = 0;
    int boxWidth = 0;
    int boxHeight = 0;
};

// What the page shows beside the canvas.
struct PageLook {
    int keyButtons = 0;  // the buttons that type keys
    int disabledKeyButtons = 0;
    bool canvasInView = false;  // wholly inside the viewport
    double scrollY = 0;
    // The line marked as the first error's beside each text area of the
    // editor, by its label: 0 for none, -1 for more than one.
    std::map<std::string, int> marks;
};

class WebDriver : public ViewerDriver, public NamedKeys, public PointerInput, public FrameSignal {
public:
    // The page of `program` loaded, on this screen, or why not.
    static Started<WebDriver> start(const ViewerStart& how, WebScreen screen = {},
                                    const Program& program = ColourCube);
    // Another page of the same kind (the canvas, the state on <body>) that
    // needs no program: the file `page` in the folder `dir`.
    static Started<WebDriver> startPage(const std::string& dir, const std::string& page);
    // A page served elsewhere, at `url`, with the shader files named in
    // `shaders` answered by the given texts, or as missing (nothing).
    static Started<WebDriver> startAt(const std::string& url, const ShaderTexts& shaders);
    ~WebDriver() override;
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    bool openWindow(int width, int height, std::chrono::milliseconds patience) override;
    bool resize(int width, int height) override;
    bool sendKey(unsigned char key) override;
    Image grab() override;
    bool running() override;
    std::optional<int> waitExit(std::chrono::milliseconds timeout) override;
    std::string stderrText() override;
    std::string error() const override { return error_; }
    // Named keys by their X names (key_text.h), as the browser's keyboard
    // gives them; refused where the browser has no such key.
    NamedKeys* namedKeys() override { return this; }
    bool sendNamedKey(const std::string& name) override;
    PointerInput* pointerInput() override { return this; }
    bool drag(int dx, int dy, Pointer pointer) override;
    // A screenshot of the page is dear: the waits hear of each frame the
    // viewer draws from the page's count of them instead.
    FrameSignal* frameSignal() override { return this; }
    void awaitFrame(std::chrono::milliseconds atMost) override;

    // What only the page shows: the status line under the canvas, the
    // canvas's size in device pixels, and the frames the viewer has drawn so
    // far (counted from outside the page).
    std::string statusText();
    // The page's title.
    std::string title();
    std::optional<CanvasSize> canvasSize();
    std::optional<long> draws();
    // Taps or clicks the page's button whose visible text is `label`; with
    // `reloads`, returns once the page it loads has loaded.
    bool press(const std::string& label, bool reloads = false);
    // Puts `text` in the shader editor's text area labelled `file`.
    bool edit(const std::string& file, const std::string& text);
    std::optional<PageLook> look();
    // Returns once the page shows everything drawn before the call.
    bool settle();
    // The page's console errors and failed loads, one a line.
    std::optional<std::string> complaints();
    // The longest any reply is waited for, beyond the request's own wait
    // (the link's own tests shorten it).
    void setReplyPatience(std::chrono::milliseconds patience) { replyPatience_ = patience; }

    using Reply = nlohmann::json;
    // One request: the operation and its fields ({"code": 111}, or none).
    // The reply, an object, or nothing (and why, in error_).
    std::optional<Reply> request(const std::string& op, Reply fields = Reply::object(),
                                 std::chrono::milliseconds wait = {});

private:
    WebDriver(WebScreen screen, std::string page, std::string pageDir = webViewerDir())
        : screen_(screen), page_(std::move(page)), pageDir_(std::move(pageDir)) {}
    bool launch(const ViewerStart& how);
    bool launch(Reply fields);
    std::optional<int> statusFrom(const Reply& state);

    WebScreen screen_;
    std::string page_;     // its file name
    std::string pageDir_;  // the folder it is served from
    TempDir tmp_{"zentil-browser"};
    std::unique_ptr<ChildProcess> node_;
    long lastId_ = 0;
    long drawsBeforeGrab_ = 0;  // the frames drawn before the last grab was taken
    std::chrono::milliseconds replyPatience_ = std::chrono::seconds(60);
    std::string error_;
};

#endif
