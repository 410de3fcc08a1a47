#include "web_driver.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Starting includes launching Chromium and loading the page; a grab of a
// large canvas is a few hundred kilobytes of PNG.
const std::chrono::seconds Reply(60);

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}

// Standard base64 (RFC 4648), as node writes it; nothing if malformed.
std::optional<std::string> fromBase64(const std::string& text) {
    std::array<int, 256> value{};
    value.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = i;
    if (text.size() % 4 != 0) return {};
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
            bits <<= 6;
        } else {
            const int v = value[static_cast<unsigned char>(c)];
            if (v < 0 || padding > 0) return {};
            bits = (bits << 6) | std::uint32_t(v);
        }
        if (++count == 4) {
            out += char((bits >> 16) & 0xff);
            out += char((bits >> 8) & 0xff);
            out += char(bits & 0xff);
            bits = 0;
            count = 0;
        }
    }
    out.resize(out.size() - padding);
    return out;
}

}  // namespace

const std::string& webViewerDir() {
    static const std::string dir = WEB_VIEWER_DIR;
    return dir;
}

namespace {

// The page is the whole of the viewer's world: no environment, no process of
// its own, no painting over it from outside, and shader files only as
// fetched bytes (the server sends regular files alone).
class WebBackend : public ViewerBackend {
public:
    const char* name() const override { return "web"; }
    StartedViewer start(const ViewerStart& how) const override {
        if (!how.env.empty()) return {nullptr, "the web backend passes no environment"};
        std::string error;
        std::unique_ptr<WebDriver> driver = WebDriver::start(how, error);
        return {std::move(driver), error};
    }
    bool environment() const override { return false; }
    bool reads(SpecialFile) const override { return false; }
};

}  // namespace

const ViewerBackend& viewerBackend() {
    static const WebBackend backend;
    return backend;
}

std::unique_ptr<WebDriver> WebDriver::start(const ViewerStart& how, std::string& error) {
    std::unique_ptr<WebDriver> driver(new WebDriver());
    if (driver->launch(how)) return driver;
    error = driver->error_;
    return nullptr;
}

WebDriver::~WebDriver() {
    // Chromium closes with the node process in any case (it talks over a
    // pipe); asking first lets it remove its profile.
    if (node_ && node_->running() && request("stop", std::chrono::seconds(10)))
        node_->waitExit(std::chrono::seconds(10));
}

std::optional<std::string> WebDriver::request(const std::string& line,
                                              std::chrono::milliseconds timeout) {
    if (!node_ || !node_->writeLine(line)) {
        error_ = "the browser driver is not running; it said:\n" +
                 (node_ ? node_->stderrText() : std::string());
        return {};
    }
    const std::optional<std::string> reply = node_->readLine(timeout);
    if (!reply) {
        error_ = "no reply to \"" + fields(line)[0] + "\" from the browser driver; it said:\n" +
                 node_->stderrText();
        return {};
    }
    if (reply->rfind("ok", 0) == 0) return reply->size() > 3 ? reply->substr(3) : "";
    error_ = reply->rfind("error\t", 0) == 0 ? reply->substr(6) : "unexpected reply: " + *reply;
    return {};
}

bool WebDriver::launch(const ViewerStart& how) {
    ChildOptions options{{WEB_NODE, WEB_DRIVER_SCRIPT}, "", {}, true};
    node_ = std::make_unique<ChildProcess>(options);
    if (!node_->started()) {
        error_ = std::string("cannot start ") + WEB_NODE + ": " + node_->error();
        return false;
    }
    const std::string shaders = how.workdir.empty() ? webViewerDir() : how.workdir;
    return bool(request("start\t" + webViewerDir() + "\t" + shaders, Reply));
}

bool WebDriver::openWindow(int width, int height, std::chrono::milliseconds patience) {
    if (!request("open\t" + std::to_string(patience.count()), patience + Reply)) return false;
    // The canvas starts at the viewer's own size.
    return (width == ViewerSize && height == ViewerSize) || resize(width, height);
}

bool WebDriver::resize(int width, int height) {
    return bool(request("resize\t" + std::to_string(width) + "\t" + std::to_string(height), Reply));
}

bool WebDriver::sendKey(unsigned char key) {
    return bool(request("key\t" + std::to_string(int(key)), Reply));
}

Image WebDriver::grab() {
    const std::optional<std::string> reply = request("grab", Reply);
    if (!reply) return Image();
    const std::optional<std::string> png = fromBase64(*reply);
    std::optional<Image> image = png ? decodePng(*png) : std::nullopt;
    if (!image) {
        error_ = "the browser driver's grab is not a PNG";
        return Image();
    }
    return *image;
}

// The status that the page's status line gives, from a "state" or "exit"
// reply: "running", "ended\tN" or "stopped\tTEXT" (the viewer aborted,
// which counts as a crash: 128 + SIGABRT).
std::optional<int> WebDriver::statusFrom(const std::string& state) {
    const std::vector<std::string> f = fields(state);
    if (f[0] == "ended" && f.size() == 2) return std::atoi(f[1].c_str());
    if (f[0] == "stopped") {
        error_ = "the page says: " + (f.size() > 1 ? f[1] : std::string());
        return 134;
    }
    return {};
}

bool WebDriver::running() {
    const std::optional<std::string> state = request("state", Reply);
    return state && *state == "running";
}

std::optional<int> WebDriver::waitExit(std::chrono::milliseconds timeout) {
    const std::optional<std::string> state =
        request("exit\t" + std::to_string(timeout.count()), timeout + Reply);
    if (!state) return {};
    return statusFrom(*state);
}

std::string WebDriver::stderrText() {
    const std::optional<std::string> reply = request("stderr", Reply);
    if (!reply) return "";
    return fromBase64(*reply).value_or("");
}

std::string WebDriver::statusText() {
    const std::optional<std::string> reply = request("status", Reply);
    return reply ? fromBase64(*reply).value_or("") : "";
}

std::optional<long> WebDriver::draws() {
    const std::optional<std::string> reply = request("draws", Reply);
    if (!reply) return {};
    return std::atol(reply->c_str());
}

bool WebDriver::settle() { return bool(request("settle", Reply)); }
