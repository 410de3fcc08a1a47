// Text in the checker's pages: outside input (a program's output, a
// learner's folder name) shown as text, never read as markup, its controls
// and bytes that are not UTF-8 spelled out as neutral.h has it.
#ifndef ZENTIL_TOOLS_CHECK_HTML_H
#define ZENTIL_TOOLS_CHECK_HTML_H

#include <string>

#include "neutral.h"

inline std::string escapeHtml(const std::string& text) {
    std::string out;
    for (const char c : shown(text, LineEnds::Kept)) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

#endif
