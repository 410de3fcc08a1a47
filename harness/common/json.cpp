/*
 * Writes JSON string literals, reads flat JSON objects and decodes base64. The reader makes one
 * pass over the text with a single shared position: object() asks for names and values in turn,
 * and the helpers move the position on as they accept characters. Failure at any depth comes back
 * as an empty optional and ends the whole parse, so a partly read object is not returned.
 */
#include "json.h"

#include <array>
#include <cstdint>
#include <cstdio>

std::string jsonQuote(const std::string& text) {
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
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

namespace {

// The first byte's high bits tell the length of the sequence, and each later byte carries six bits
// under 0x80. For example, 0xe9 gives c3 a9: 0xc0 | 3, then 0x80 | 0x29.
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps a reference to the text, which must outlive the reader. The position is not reset, so a
// reader serves for one object() call.
class FlatReader {
public:
    explicit FlatReader(const std::string& text) : s_(text) {}

    std::optional<FlatJson> object() {
        FlatJson out;
        if (!take('{')) return {};
        if (!take('}')) {
            // A comma must be followed by another member, so {"a":1,} is refused.
            do {
                std::optional<std::string> name = string();
                if (!name || !take(':')) return {};
                std::optional<std::string> value = peek() == '"' ? string() : literal();
                if (!value) return {};
                // A repeated name keeps its last value. The kind of value is lost: true and "true"
                // are stored alike.
                out[*name] = *value;
            } while (take(','));
            if (!take('}')) return {};
        }
        space();
        // Anything but white space after the closing brace makes the whole text invalid.
        if (i_ != s_.size()) return {};
        return out;
    }

private:
    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }
    char peek() {
        space();
        return i_ < s_.size() ? s_[i_] : '\0';
    }
    // Skips white space even when the character does not match, but steps past a character only on
    // a match, so callers can try one after another.
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    // Four hex digits after \u.
    std::optional<std::uint32_t> hex4() {
        if (i_ + 4 > s_.size()) return {};
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (isDigit(c))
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
    // The character of a \u escape, the low half of a surrogate pair taken
    // with it.
    std::optional<std::uint32_t> escapedCharacter() {
        const std::optional<std::uint32_t> code = hex4();
        if (!code) return {};
        const auto isHigh = [](std::uint32_t c) { return c >= 0xd800 && c < 0xdc00; };
        const auto isLow = [](std::uint32_t c) { return c >= 0xdc00 && c < 0xe000; };
        // hex4 leaves the position at most at the end of the text, where compare simply finds no
        // match.
        if (isHigh(*code) && s_.compare(i_, 2, "\\u") == 0) {
            const std::size_t mark = i_;
            i_ += 2;
            const std::optional<std::uint32_t> low = hex4();
            if (!low) return {};
            if (isLow(*low)) return 0x10000 + ((*code - 0xd800) << 10) + (*low - 0xdc00);
            i_ = mark;  // another escape: read on its own
        }
        if (isHigh(*code) || isLow(*code)) return 0xfffd;
        return code;
    }
    std::optional<std::string> string() {
        if (!take('"')) return {};
        std::string out;
        while (i_ < s_.size()) {
            // Reads the text directly, not through peek(), so that spaces inside the string are
            // kept.
            const char c = s_[i_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) return {};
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
                    const std::optional<std::uint32_t> code = escapedCharacter();
                    if (!code) return {};
                    appendUtf8(out, *code);
                    break;
                }
                default: return {};
            }
        }
        // The text ended before the closing quote.
        return {};
    }
    // true, false, null or a number, as written.
    std::optional<std::string> literal() {
        space();
        // What follows the word is not checked here: in truex, the x is left for object(), which
        // finds neither a comma nor a brace and refuses it.
        for (const char* word : {"true", "false", "null"}) {
            const std::string w = word;
            if (s_.compare(i_, w.size(), w) == 0) {
                i_ += w.size();
                return w;
            }
        }
        const std::size_t start = i_;
        // Steps over a run of digits and tells whether there was at least one, which a number
        // needs after its point and its exponent.
        const auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && isDigit(s_[i_])) ++i_;
            return i_ > from;
        };
        const auto skip = [&](char c) {
            if (i_ < s_.size() && s_[i_] == c) ++i_;
        };
        skip('-');
        // A leading zero stands alone: 01 is read as 0, and the 1 left over makes object() fail.
        if (i_ < s_.size() && s_[i_] == '0') {
            ++i_;
        } else if (!digits()) {
            return {};
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digits()) return {};
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return {};
        }
        return s_.substr(start, i_ - start);
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<FlatJson> parseFlatJson(const std::string& text) { return FlatReader(text).object(); }

// Collects four characters of six bits each into 24 bits, then writes them as three bytes. Padding
// counts as zero bits, and the bytes it stands for are cut off at the end. TWE= gives 'M', 'a' and
// a zero byte, and one padding character trims that to "Ma".
std::optional<std::string> decodeBase64(const std::string& text) {
    std::array<int, 256> value{};
    value.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = i;
    // Whole groups of four only, so the loop leaves no bits unwritten. Empty text passes and gives
    // empty bytes.
    if (text.size() % 4 != 0) return {};
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Padding only in the last two places, and only at the end.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
            bits <<= 6;
        } else {
            const int v = value[static_cast<unsigned char>(c)];
            // An = too early in the text has no value in the table and fails here; the second test
            // refuses a character after padding, as in TQ=A.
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
    // Padding is at most two and implies a full group of three bytes, so the subtraction cannot go
    // below zero.
    out.resize(out.size() - padding);
    return out;
}
