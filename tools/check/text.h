// The checker's small string helpers, one of each.
#ifndef ZENTIL_TOOLS_CHECK_TEXT_H
#define ZENTIL_TOOLS_CHECK_TEXT_H

#include <cctype>
#include <cstddef>
#include <string>

// Whether `s` ends with `end`; with `anyCase`, whatever the case of its
// letters (`end` in lower case: ".exe" for "GAME.EXE").
inline bool endsWith(const std::string& s, const std::string& end, bool anyCase = false) {
    if (s.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[s.size() - end.size() + i]);
        if ((anyCase ? char(std::tolower(c)) : char(c)) != end[i]) return false;
    }
    return true;
}

// `text` with each `from` replaced by `to`, left to right, what a
// replacement makes never read again; an empty `from` replaces nothing.
inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

#endif
