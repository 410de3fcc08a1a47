// What a terminal or a spreadsheet must never be given raw, found apart from
// the checker's own code: glibc's iconv decodes the UTF-8, and the control
// characters are looked for in what it decodes.
#ifndef ZENTIL_TESTS_NEUTRAL_TEXT_H
#define ZENTIL_TESTS_NEUTRAL_TEXT_H

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Empty if `text` is valid UTF-8 with no control character (C0, DEL, C1)
// but the line ends it may hold ("\n", and "\r\n" where `crlf`); else what
// the first one is and where.
inline std::string rawControl(const std::string& text, bool crlf = false) {
    iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv cannot decode UTF-8";
    std::vector<char> in(text.begin(), text.end());
    std::vector<char> out(4 * text.size() + 4);
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    const std::size_t done = iconv(cd, &from, &left, &to, &room);
    iconv_close(cd);
    char where[64];
    if (done == std::size_t(-1)) {
        std::snprintf(where, sizeof where, "invalid UTF-8 at byte %zu", in.size() - left);
        return where;
    }
    const std::size_t n = std::size_t(to - out.data()) / 4;
    const auto at = [&](std::size_t i) {
        std::uint32_t c = 0;
        for (int k = 3; k >= 0; --k) c = (c << 8) | static_cast<unsigned char>(out[4 * i + k]);
        return c;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t c = at(i);
        const bool lineEnd = c == '\n' || (crlf && c == '\r' && i + 1 < n && at(i + 1) == '\n');
        if (!lineEnd && (c < 0x20 || (c >= 0x7f && c < 0xa0))) {
            std::snprintf(where, sizeof where, "U+%04X at character %zu", unsigned(c), i);
            return where;
        }
    }
    return "";
}

#endif
