#include "web_backend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "base64.h"
#include "key_text.h"

namespace {

// The link's numbers, which a page of the learner's may make anything:
// strtol and strtod end a number past the range at the range's end, where
// atoi and a double's cast to int are undefined.
long wholeNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
// Clamped because long may be wider than int: with a 64-bit long, "3000000000" gives 2147483647.
// Text without a leading number, such as the empty text of a missing field, gives 0.
int intNumber(const std::string& text) {
    return int(std::clamp<long>(wholeNumber(text), INT_MIN, INT_MAX));
}
double realNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
// NaN is tested first because clamp does not bring it into range, and casting it to int is
// undefined. Other values are cut toward zero: 511.9 gives 511, and 1e12 gives INT_MAX.
int intOf(double value) {
    return std::isnan(value) ? 0 : int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

using Json = WebDriver::Reply;

// A member of a reply as text: a string as it is, a number or a boolean as
// JSON writes it, nothing where it is absent or null.
std::string get(const Json& reply, const std::string& name) {
    const auto it = reply.find(name);
    if (it == reply.end() || it->is_null()) return std::string();
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// The page is the whole of the viewer's world: no environment, no process of
// its own (so no standard streams to close), no painting over it from
// outside, and shader files only as fetched bytes (the server sends regular
// files alone).
class WebBackend : public ViewerBackend {
public:
    explicit WebBackend(const Program& program) : program_(program) {}
    const char* name() const override { return "web"; }
    StartedViewer start(const ViewerStart& how) const override {
        // What the page cannot honour is refused rather than ignored; a case that depends on it
        // would otherwise run under conditions it did not ask for.
        if (!how.env.empty()) return {nullptr, "the web backend passes no environment"};
        if (how.closedStream >= 0) return {nullptr, "the web backend closes no streams"};
        Started<WebDriver> started = WebDriver::start(how, {}, program_);
        return {std::move(started.driver), std::move(started.error)};
    }
    // These answers must agree with what start() refuses above.
    bool environment() const override { return false; }
    bool reads(SpecialFile) const override { return false; }
    bool closesStreams() const override { return false; }

private:
    Program program_;
};

}  // namespace

std::unique_ptr<ViewerBackend> webBackend(const Program& program) {
    return std::make_unique<WebBackend>(program);
}

const std::string& webViewerDir() {
    static const std::string dir = WEB_VIEWER_DIR;
    return dir;
}

Started<WebDriver> WebDriver::start(const ViewerStart& how, WebScreen screen,
                                    const Program& program) {
    std::unique_ptr<WebDriver> driver(new WebDriver(screen, std::string(program.name) + ".html"));
    if (driver->launch(how)) return {std::move(driver), ""};
    // The error is copied into the result before the unique_ptr destroys the failed driver on
    // return.
    return {nullptr, driver->error_};
}

Started<WebDriver> WebDriver::startPage(const std::string& dir, const std::string& page) {
    std::unique_ptr<WebDriver> driver(new WebDriver({}, page, dir));
    if (driver->launch(ViewerStart{})) return {std::move(driver), ""};
    return {nullptr, driver->error_};
}

WebDriver::~WebDriver() {
    // The browser closes with the node process in any case; asking first
    // lets it remove its profile.
    if (node_ && node_->running() && request("stop", Json::object(), std::chrono::seconds(10)))
        node_->waitExit(std::chrono::seconds(10));
}

std::optional<WebDriver::Reply> WebDriver::request(const std::string& op, Reply fields,
                                                   std::chrono::milliseconds wait) {
    const long id = ++lastId_;
    fields["id"] = id;
    fields["op"] = op;
    // A shader file's text may be any bytes: what is not UTF-8 goes as
    // U+FFFD, as node would read it.
    const std::string line = fields.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!node_ || !node_->writeLine(line)) {
        error_ = "the browser driver is not running; it said:\n" +
                 (node_ ? node_->stderrText() : std::string());
        return {};
    }
    // Replies to earlier requests that came too late are passed over.
    const auto deadline = std::chrono::steady_clock::now() + wait + replyPatience_;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const std::optional<std::string> text =
            left.count() > 0 ? node_->readLine(left) : std::nullopt;
        if (!text) {
            error_ = "no reply to \"" + op + "\" from the browser driver; it said:\n" +
                     node_->stderrText();
            return {};
        }
        Reply reply = Json::parse(*text, nullptr, false);
        if (!reply.is_object()) {
            error_ = "the browser driver's reply is not a JSON object: " + *text;
            return {};
        }
        const std::string replyId = get(reply, "id");
        if (replyId != std::to_string(id)) {
            const long earlier = wholeNumber(replyId);
            if (earlier > 0 && earlier < id) continue;
            error_ = "a reply to request " + replyId + " while waiting for " + std::to_string(id) +
                     ": " + *text;
            return {};
        }
        if (get(reply, "ok") == "true") return reply;
        error_ = get(reply, "error");
        return {};
    }
}

Started<WebDriver> WebDriver::startAt(const std::string& url, const ShaderTexts& shaders) {
    std::unique_ptr<WebDriver> driver(new WebDriver({}, ""));
    Json texts = Json::object();
    for (const auto& [name, text] : shaders) texts[name] = text ? Json(*text) : Json();
    if (driver->launch({{"url", url}, {"shaders", texts}})) return {std::move(driver), ""};
    return {nullptr, driver->error_};
}

bool WebDriver::launch(Reply fields) {
    // The browser's profile and the driver's files in a folder of the
    // driver's own, removed with it however the driver ends.
    if (!tmp_.ok()) {
        error_ = "cannot make a temporary folder for the browser";
        return false;
    }
    ChildOptions options{{WEB_NODE, WEB_DRIVER_SCRIPT}, "", {"TMPDIR=" + tmp_.path()}, true};
    // Firefox starts from the profile the tests made first, where they did,
    // and a browser of the tests' pool is taken where one runs and is free.
    if (std::getenv("ZENTIL_FIREFOX_PROFILE") == nullptr)
        options.env.push_back(std::string("ZENTIL_FIREFOX_PROFILE=") + WEB_FIREFOX_PROFILE);
    if (std::getenv("ZENTIL_BROWSER_POOL") == nullptr)
        options.env.push_back(std::string("ZENTIL_BROWSER_POOL=") + WEB_BROWSER_POOL);
    node_ = std::make_unique<ChildProcess>(options);
    if (!node_->started()) {
        error_ = std::string("cannot start ") + WEB_NODE + ": " + node_->error();
        return false;
    }
    return bool(request("start", std::move(fields)));
}

bool WebDriver::launch(const ViewerStart& how) {
    const std::string shaders = how.workdir.empty() ? pageDir_ : how.workdir;
    Json fields = {{"pageDir", pageDir_}, {"shaderDir", shaders}, {"page", page_}};
    if (screen_.scale > 0) fields["scale"] = screen_.scale;
    if (screen_.width > 0) fields["width"] = screen_.width;
    if (screen_.height > 0) fields["height"] = screen_.height;
    if (screen_.touch) fields["touch"] = true;
    return launch(std::move(fields));
}

bool WebDriver::openWindow(int width, int height, std::chrono::milliseconds patience) {
    if (!request("open", {{"timeoutMs", long(patience.count())}}, patience)) return false;
    if (width == 0 || height == 0) return true;
    const std::optional<CanvasSize> size = canvasSize();
    if (!size) return false;
    return (size->width == width && size->height == height) || resize(width, height);
}

bool WebDriver::resize(int width, int height) {
    return bool(request("resize", {{"width", width}, {"height", height}}));
}

bool WebDriver::sendKey(unsigned char key) { return bool(request("key", {{"code", long(key)}})); }

bool WebDriver::sendNamedKey(const std::string& name) {
    return bool(request("namedKey", {{"name", xKeyName(name)}}));
}

bool WebDriver::press(const std::string& label, bool reloads) {
    Json fields = {{"label", label}};
    if (reloads) fields["reloads"] = true;
    return bool(request("press", std::move(fields)));
}

bool WebDriver::edit(const std::string& file, const std::string& text) {
    return bool(request("edit", {{"name", file}, {"text", text}}));
}

bool WebDriver::drag(int dx, int dy, Pointer pointer) {
    Json fields = {{"dx", dx}, {"dy", dy}};
    if (pointer == Pointer::Finger) fields["touch"] = true;
    return bool(request("drag", std::move(fields)));
}

std::optional<PageLook> WebDriver::look() {
    const std::optional<Reply> reply = request("look");
    if (!reply) return {};
    PageLook look;
    look.keyButtons = intNumber(get(*reply, "keyButtons"));
    look.disabledKeyButtons = intNumber(get(*reply, "disabledKeyButtons"));
    look.canvasInView = get(*reply, "canvasInView") == "true";
    look.scrollY = realNumber(get(*reply, "scrollY"));
    const std::string mark = "mark:";
    for (const auto& [name, value] : reply->items())
        if (name.compare(0, mark.size(), mark) == 0)
            look.marks[name.substr(mark.size())] = intNumber(get(*reply, name));
    return look;
}

Image WebDriver::grab() {
    const std::optional<Reply> reply = request("grab");
    if (!reply) return Image();
    const std::optional<std::string> png = decodeBase64(get(*reply, "png"));
    std::optional<Image> image = png ? decodePng(*png) : std::nullopt;
    if (!image) {
        error_ = "the browser driver's grab is not a PNG";
        return Image();
    }
    drawsBeforeGrab_ = wholeNumber(get(*reply, "draws"));
    return *image;
}

void WebDriver::awaitFrame(std::chrono::milliseconds atMost) {
    // A driver that no longer answers is not asked again at once.
    if (!request("drawn", {{"after", drawsBeforeGrab_}, {"timeoutMs", long(atMost.count())}},
                 atMost))
        std::this_thread::sleep_for(atMost);
}

// The status that the page shows in its data: an exit status once ended;
// stopped on an error counts as a crash (128 + SIGABRT).
std::optional<int> WebDriver::statusFrom(const Reply& state) {
    const std::string viewer = get(state, "viewer");
    if (viewer == "ended") return intNumber(get(state, "status"));
    if (viewer == "stopped" || viewer == "unavailable") {
        // Sets error_ although a status is returned, so the page's own words are there for a
        // failure message.
        error_ = "the page says: " + get(state, "text");
        return 134;
    }
    // Any other state, "running" among them, means that there is no exit status yet.
    return {};
}

bool WebDriver::running() {
    const std::optional<Reply> state = request("state");
    return state && get(*state, "viewer") == "running";
}

std::optional<int> WebDriver::waitExit(std::chrono::milliseconds timeout) {
    const std::optional<Reply> state =
        request("exit", {{"timeoutMs", long(timeout.count())}}, timeout);
    if (!state) return {};
    return statusFrom(*state);
}

std::string WebDriver::stderrText() {
    const std::optional<Reply> reply = request("stderr");
    return reply ? get(*reply, "text") : "";
}

std::string WebDriver::statusText() {
    const std::optional<Reply> reply = request("state");
    return reply ? get(*reply, "text") : "";
}

std::string WebDriver::title() {
    const std::optional<Reply> reply = request("title");
    return reply ? get(*reply, "title") : "";
}

std::optional<CanvasSize> WebDriver::canvasSize() {
    const std::optional<Reply> reply = request("size");
    if (!reply) return {};
    const auto number = [&](const char* name) { return realNumber(get(*reply, name)); };
    return CanvasSize{intOf(number("width")),    intOf(number("height")),
                      number("cssWidth"),        number("cssHeight"),
                      intOf(number("boxWidth")), intOf(number("boxHeight"))};
}

std::optional<long> WebDriver::draws() {
    const std::optional<Reply> reply = request("draws");
    if (!reply) return {};
    return wholeNumber(get(*reply, "draws"));
}

bool WebDriver::settle() { return bool(request("settle")); }

std::optional<std::string> WebDriver::complaints() {
    const std::optional<Reply> reply = request("complaints");
    if (!reply) return {};
    return get(*reply, "text");
}
