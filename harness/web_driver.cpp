/*
 * Drives a page in a browser by exchanging JSON lines with a node child process. Nearly every
 * public call builds its fields as JSON text and goes through request(), which numbers the line,
 * writes it to the child and waits for the reply with the same number. FlatObject turns that reply
 * into a map of strings, from which the callers take what they need. The start functions must
 * launch the child before other requests can succeed. A failed call leaves its reason in error_,
 * which later successes do not clear, so it is worth reading only right after a failure.
 */
#include "web_driver.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// A JSON string literal.
std::string quote(const std::string& text) {
    // A raw line break would split the request, since each request is one line; hence control
    // characters are always escaped. Bytes from 0x80 up pass unchanged, so UTF-8 text stays UTF-8.
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string field(const std::string& name, const std::string& value) {
    return quote(name) + ":" + quote(value);
}
// Whole numbers only: a double passed here would be silently cut to a long, 1.5 becoming 1.
std::string field(const std::string& name, long value) {
    return quote(name) + ":" + std::to_string(value);
}

// Each branch puts the top bits in the lead byte and six bits in each byte after it: 0xe9 becomes
// c3 a9, and 0x20ac becomes e2 82 ac.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

// Reads a JSON object whose values are strings, numbers, booleans or null,
// as the node driver writes its replies; nothing if it is not one.
class FlatObject {
public:
    // Only a reference to the text is kept, so the text must outlive the parser. The map that
    // parse() returns holds copies and may outlive both.
    explicit FlatObject(const std::string& text) : s_(text) {}

    std::optional<WebDriver::Reply> parse() {
        WebDriver::Reply out;
        if (!take('{')) return {};
        // The empty object is taken here because the loop below insists on a name first; for the
        // same reason a comma before the closing brace is refused.
        if (take('}')) return end(out);
        do {
            std::optional<std::string> name = string();
            if (!name || !take(':')) return {};
            std::optional<std::string> value = peek() == '"' ? string() : literal();
            if (!value) return {};
            // A name that occurs twice keeps its last value. Strings and literals end up alike as
            // text, so "true" and true can no longer be told apart.
            out[*name] = *value;
        } while (take(','));
        if (!take('}')) return {};
        return end(out);
    }

private:
    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }
    char peek() {
        space();
        // The zero character stands for the end of the text; it matches none of the characters
        // that the parser asks for, so a truncated reply fails instead of reading past the end.
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    // Skips white space before the character, and moves past the character only on a match, so a
    // failed take can be followed by a try for another one.
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    std::optional<WebDriver::Reply> end(const WebDriver::Reply& out) {
        space();
        // Anything but white space after the closing brace makes the whole reply invalid.
        if (i_ != s_.size()) return {};
        return out;
    }
    std::optional<std::uint32_t> hex4() {
        // All four digits must be there before any is read. A bad digit leaves the position in the
        // middle, which is harmless because the callers then give up the whole parse.
        if (i_ + 4 > s_.size()) return {};
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= std::uint32_t(c - 'A' + 10);
            else
                return {};
        }
        return v;
    }
    std::optional<std::string> string() {
        if (!take('"')) return {};
        std::string out;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return {};
            switch (const char e = s_[i_++]) {
                case '"':
                case '\\':
                case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::optional<std::uint32_t> code = hex4();
                    if (!code) return {};
                    // A surrogate pair is one character beyond the first plane.
                    if (*code >= 0xd800 && *code < 0xdc00 && s_.compare(i_, 2, "\\u") == 0) {
                        i_ += 2;
                        const std::optional<std::uint32_t> low = hex4();
                        if (!low || *low < 0xdc00 || *low >= 0xe000) return {};
                        *code = 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
                    }
                    appendUtf8(out, *code);
                    break;
                }
                default: return {};
            }
        }
        // The text ended before the closing quote.
        return {};
    }
    // A number, true, false or null, as written.
    std::optional<std::string> literal() {
        space();
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') ++i_;
        // A missing value, as in {"a":,}, is refused. Otherwise the characters are not checked to
        // be a real number or word; whoever reads the field interprets them.
        if (i_ == start) return {};
        return s_.substr(start, i_ - start);
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

// Standard base64 (RFC 4648), as node writes it; nothing if malformed.
std::optional<std::string> fromBase64(const std::string& text) {
    std::array<int, 256> value{};
    // -1 marks the characters outside the alphabet, '=' among them, so padding anywhere but in the
    // last two places is refused below.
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
            // Padding counts as six zero bits so that the last group still fills 24 bits; the
            // surplus bytes are cut off at the end.
            bits <<= 6;
        } else {
            const int v = value[static_cast<unsigned char>(c)];
            // Once padding has begun no ordinary character may follow.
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
    // One byte too many was written for each padding sign: "TWE=" gives 'M', 'a' and a zero byte,
    // and is cut to "Ma".
    out.resize(out.size() - padding);
    return out;
}

// A missing field reads as an empty string, so a reply without "ok" counts as a failure in
// request().
std::string get(const WebDriver::Reply& reply, const std::string& name) {
    const auto it = reply.find(name);
    return it == reply.end() ? std::string() : it->second;
}

}  // namespace

const std::string& webViewerDir() {
    static const std::string dir = WEB_VIEWER_DIR;
    return dir;
}

StartedViewer WebBackend::start(const ViewerStart& how) const {
    // What this backend cannot honour is refused before any process starts, rather than ignored,
    // so a test that relies on it fails with a reason.
    if (!how.env.empty()) return {nullptr, "the web backend passes no environment"};
    if (how.closedStream >= 0) return {nullptr, "the web backend closes no streams"};
    std::string error;
    std::unique_ptr<WebDriver> driver = WebDriver::start(how, error, {}, program_);
    return {std::move(driver), error};
}

std::unique_ptr<WebDriver> WebDriver::start(const ViewerStart& how, std::string& error,
                                            WebScreen screen, const Program& program) {
    std::unique_ptr<WebDriver> driver(new WebDriver(screen, std::string(program.name) + ".html"));
    if (driver->launch(how)) return driver;
    // The reason is copied out before the driver is destroyed, as its destructor may send a
    // request of its own and overwrite error_.
    error = driver->error_;
    return nullptr;
}

WebDriver::~WebDriver() {
    // The browser closes with the node process in any case; asking first
    // lets it remove its profile.
    if (node_ && node_->running() && request("stop", "", std::chrono::seconds(10)))
        node_->waitExit(std::chrono::seconds(10));
}

std::optional<WebDriver::Reply> WebDriver::request(const std::string& op, const std::string& fields,
                                                   std::chrono::milliseconds wait) {
    // Numbers start at 1 and are never reused within a driver; this is what lets a late reply be
    // recognised.
    const long id = ++lastId_;
    std::string line = "{" + field("id", id) + "," + field("op", op);
    if (!fields.empty()) line += "," + fields;
    line += "}";
    if (!node_ || !node_->writeLine(line)) {
        error_ = "the browser driver is not running; it said:\n" +
                 (node_ ? node_->stderrText() : std::string());
        return {};
    }
    // Replies to earlier requests that came too late are passed over.
    const auto deadline = std::chrono::steady_clock::now() + wait + replyPatience_;
    // The deadline is fixed before the loop, so passing over old replies does not lengthen the
    // wait. Once it has passed, nothing more is read and the request fails.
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
        std::optional<Reply> reply = FlatObject(*text).parse();
        if (!reply) {
            error_ = "the browser driver's reply is not a flat JSON object: " + *text;
            return {};
        }
        const std::string replyId = get(*reply, "id");
        if (replyId != std::to_string(id)) {
            // If request 7 timed out and its reply arrives while 8 is awaited, 7 is skipped. An id
            // that is missing or not a number reads as 0, and like a number not yet given out it
            // ends the request with an error.
            const long earlier = std::atol(replyId.c_str());
            if (earlier > 0 && earlier < id) continue;
            error_ = "a reply to request " + replyId + " while waiting for " + std::to_string(id) +
                     ": " + *text;
            return {};
        }
        if (get(*reply, "ok") == "true") return reply;
        // The driver answered but refused: its own message becomes the error.
        error_ = get(*reply, "error");
        return {};
    }
}

std::unique_ptr<WebDriver> WebDriver::startAt(const std::string& url, const ShaderTexts& shaders,
                                              std::string& error) {
    std::unique_ptr<WebDriver> driver(new WebDriver({}, ""));
    // Builds the inner object of names and texts, with null for a file to be reported missing, as
    // in "a":"text","b":null. Nesting is fine here, since only replies have to be flat.
    std::string texts;
    for (const auto& [name, text] : shaders)
        texts += (texts.empty() ? "" : ",") + quote(name) + ":" + (text ? quote(*text) : "null");
    if (driver->launch(field("url", url) + ",\"shaders\":{" + texts + "}")) return driver;
    error = driver->error_;
    return nullptr;
}

bool WebDriver::launch(const std::string& fields) {
    ChildOptions options{{WEB_NODE, WEB_DRIVER_SCRIPT}, "", {}, true};
    node_ = std::make_unique<ChildProcess>(options);
    if (!node_->started()) {
        error_ = std::string("cannot start ") + WEB_NODE + ": " + node_->error();
        return false;
    }
    // No wait of its own is given, so the page has to be ready within replyPatience_.
    return bool(request("start", fields));
}

bool WebDriver::launch(const ViewerStart& how) {
    // A working folder replaces only the source of the shaders; the page and the viewer still come
    // from the build's folder.
    const std::string shaders = how.workdir.empty() ? webViewerDir() : how.workdir;
    std::string fields = field("pageDir", webViewerDir()) + "," + field("shaderDir", shaders) +
                         "," + field("page", page_);
    // Written by hand to keep the fraction: 1.5 is sent as 1.500000. Settings left at zero or
    // false are not sent at all.
    if (screen_.scale > 0) fields += ",\"scale\":" + std::to_string(screen_.scale);
    if (screen_.width > 0) fields += "," + field("width", screen_.width);
    if (screen_.height > 0) fields += "," + field("height", screen_.height);
    if (screen_.touch) fields += ",\"touch\":true";
    return launch(fields);
}

bool WebDriver::openWindow(int width, int height, std::chrono::milliseconds patience) {
    // The patience goes out twice: to the node process as its own limit, and to request() on top
    // of replyPatience_, so that the driver can report its timeout before this side gives up.
    if (!request("open", field("timeoutMs", long(patience.count())), patience)) return false;
    const std::optional<CanvasSize> size = canvasSize();
    if (!size) return false;
    // Two zeros accept whatever size the page chose. Otherwise a resize is sent only if the canvas
    // differs, as when it is 640 by 480 and 800 by 600 is wanted.
    return (width == 0 && height == 0) || (size->width == width && size->height == height) ||
           resize(width, height);
}

bool WebDriver::resize(int width, int height) {
    return bool(request("resize", field("width", width) + "," + field("height", height)));
}

bool WebDriver::sendKey(unsigned char key) {
    // The key travels as its number, 111 for 'o', so control characters and bytes above 0x7f need
    // no escaping.
    return bool(request("key", field("code", long(key))));
}

bool WebDriver::press(const std::string& label, bool reloads) {
    return bool(request("press", field("label", label) + (reloads ? ",\"reloads\":true" : "")));
}

bool WebDriver::edit(const std::string& file, const std::string& text) {
    return bool(request("edit", field("name", file) + "," + field("text", text)));
}

Image WebDriver::grab() {
    // Every failure gives an empty Image, with the reason in error_: from request() if no reply
    // came, from below if the picture could not be decoded.
    const std::optional<Reply> reply = request("grab", "");
    if (!reply) return Image();
    const std::optional<std::string> png = fromBase64(get(*reply, "png"));
    std::optional<Image> image = png ? decodePng(*png) : std::nullopt;
    if (!image) {
        error_ = "the browser driver's grab is not a PNG";
        return Image();
    }
    return *image;
}

// The status that the page shows in its data: an exit status once ended;
// stopped on an error counts as a crash (128 + SIGABRT).
std::optional<int> WebDriver::statusFrom(const Reply& state) {
    const std::string viewer = get(state, "viewer");
    if (viewer == "ended") return std::atoi(get(state, "status").c_str());
    if (viewer == "stopped" || viewer == "unavailable") {
        error_ = "the page says: " + get(state, "text");
        return 134;
    }
    // Any other state means that the viewer has not ended, so there is no status to give.
    return {};
}

bool WebDriver::running() {
    const std::optional<Reply> state = request("state", "");
    // A failed request also reads as not running, so false alone does not prove that the viewer
    // ended.
    return state && get(*state, "viewer") == "running";
}

std::optional<int> WebDriver::waitExit(std::chrono::milliseconds timeout) {
    const std::optional<Reply> state =
        request("exit", field("timeoutMs", long(timeout.count())), timeout);
    // Nothing is returned both when the request fails and when the viewer has not ended; only the
    // first sets error_.
    if (!state) return {};
    return statusFrom(*state);
}

std::string WebDriver::stderrText() {
    const std::optional<Reply> reply = request("stderr", "");
    return reply ? get(*reply, "text") : "";
}

std::string WebDriver::statusText() {
    const std::optional<Reply> reply = request("state", "");
    return reply ? get(*reply, "text") : "";
}

std::string WebDriver::title() {
    const std::optional<Reply> reply = request("title", "");
    return reply ? get(*reply, "title") : "";
}

std::optional<CanvasSize> WebDriver::canvasSize() {
    const std::optional<Reply> reply = request("size", "");
    if (!reply) return {};
    // Values arrive as text. All are read as doubles and the whole-number ones then cut to int; a
    // missing field becomes 0.
    const auto number = [&](const char* name) { return std::atof(get(*reply, name).c_str()); };
    return CanvasSize{int(number("width")), int(number("height")),   number("cssWidth"),
                      number("cssHeight"),  int(number("boxWidth")), int(number("boxHeight"))};
}

std::optional<long> WebDriver::draws() {
    const std::optional<Reply> reply = request("draws", "");
    if (!reply) return {};
    return std::atol(get(*reply, "draws").c_str());
}

bool WebDriver::settle() { return bool(request("settle", "")); }

std::optional<std::string> WebDriver::complaints() {
    const std::optional<Reply> reply = request("complaints", "");
    // Nothing means that the page could not be asked, while an empty string means that it had no
    // complaints to report.
    if (!reply) return {};
    return get(*reply, "text");
}
