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

// The start of each of the checker's pages, to its heading: titled and
// headed "check: WHAT" (WHAT shown as text), in the one look they share,
// then the page's own `style` rules. Written here, not from a template: three
// short pages whose every outside text goes through escapeHtml.
inline std::string pageStart(const std::string& what, const std::string& style) {
    const std::string title = "check: " + escapeHtml(what);
    return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           title +
           "</title>\n<style>\nbody { font: 15px/1.4 system-ui, sans-serif; margin: 1rem; }\n" +
           style + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
}

// And its end.
inline const char* const PageEnd = "</body>\n</html>\n";

#endif
