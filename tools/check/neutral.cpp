// Hand-written: the decoder is a few lines, and the spelling of what it
// finds is the checker's own; iconv or ICU would stop at each bad byte and
// leave the same loop to write around them.
#include "neutral.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 character at `i`, and its code in `code`;
// 0 where the byte there starts none.
std::size_t characterAt(const std::string& text, std::size_t i, std::uint32_t& code) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > text.size()) return 0;
    code = n == 1 ? c : c & (0x7fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next >> 6) != 2) return 0;
        code = (code << 6) | (next & 0x3fu);
    }
    // Overlong forms, surrogates and codes past U+10FFFF are not UTF-8.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return n;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    out += escaped;
}

// 65535 as "65,535".
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// The first QuotedCharacters characters of `line`, and its length in
// characters.
std::string head(const std::string& line, std::size_t& characters) {
    std::size_t cut = line.size();
    characters = 0;
    for (std::size_t i = 0; i < line.size(); ++characters) {
        if (characters == QuotedCharacters) cut = i;
        std::uint32_t code = 0;
        const std::size_t n = characterAt(line, i, code);
        i += n == 0 ? 1 : n;
    }
    return line.substr(0, cut);
}

// `line` shown, between `quote`s, cut where it is long.
std::string cut(const std::string& line, const std::string& quote) {
    std::size_t characters = 0;
    const std::string kept = head(line, characters);
    return quote + shown(kept) + quote +
           (kept.size() < line.size() ? "... (" + grouped(characters) + " characters)" : "");
}

}  // namespace

bool isControlByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
}

std::string shown(const std::string& text, LineEnds ends) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        const std::size_t n = characterAt(text, i, code);
        const bool lineEnd =
            ends == LineEnds::Kept &&
            (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'));
        if (n == 0 || (n == 1 && isControlByte(text[i]) && !lineEnd)) {
            appendEscape(out, "\\x%02x", static_cast<unsigned char>(text[i]));
            ++i;
        } else if (code >= 0x80 && code <= 0x9f) {
            appendEscape(out, "\\u%04x", unsigned(code));
            i += n;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string cutLine(const std::string& line) { return cut(line, ""); }

std::string quotedLine(const std::string& line) { return cut(line, "\""); }

std::string csvCell(const std::string& text) {
    std::string cell = shown(text);
    if (!text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos)
        cell.insert(0, "'");
    if (cell.find_first_of(",\"") == std::string::npos) return cell;
    std::string out = "\"";
    for (const char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}
