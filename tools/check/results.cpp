#include "results.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "files.h"
#include "html.h"
#include "json.h"

namespace {

std::string quote(const std::string& text) { return jsonQuote(validUtf8(text)); }

int passedCount(const Verdict& v) {
    int n = 0;
    for (const Outcome& o : v.outcomes) n += o.passed ? 1 : 0;
    return n;
}

std::string firstFailure(const Verdict& v) {
    if (v.status == NotChecked || v.status == NotBuilt) return v.reason;
    for (const Outcome& o : v.outcomes)
        if (!o.passed) return o.name + ": " + o.detail;
    return "";
}

// Where no case ran: what stopped it, as a course site shows it.
const char* stoppedAt(const Verdict& v) {
    return v.status == NotBuilt ? "the program builds" : "the program starts";
}

}  // namespace

std::string validUtf8(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        bool ok = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
        if (ok && n > 1) {
            // Overlong forms, surrogates and code points past U+10FFFF are
            // not UTF-8 either.
            std::uint32_t code = c & (0x7f >> n);
            for (std::size_t k = 1; k < n; ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
            const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = code >= least[n] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        }
        if (ok) {
            out.append(text, i, n);
            i += n;
        } else {
            out += "\xef\xbf\xbd";
            ++i;
        }
    }
    return out;
}

bool writeResultsJson(const std::string& file, const Verdict& v) {
    std::string tests;
    for (const Outcome& o : v.outcomes) {
        tests += std::string(tests.empty() ? "" : ",\n") + "    {\"name\": " + quote(o.name) +
                 ", \"score\": " + (o.passed ? "1" : "0") + ", \"max_score\": 1, \"output\": " +
                 quote(o.passed ? o.detail : "FAIL: " + o.detail) + "}";
    }
    if (v.outcomes.empty())
        tests = "    {\"name\": " + quote(stoppedAt(v)) +
                ", \"score\": 0, \"max_score\": 0, \"output\": " +
                quote(v.reason + (v.log.empty() ? "" : "\n\n" + v.log)) + "}";
    const int passed = passedCount(v);
    std::string notes;
    for (const std::string& line : v.notes) notes += line + "\n";
    const std::string output =
        notes + (v.outcomes.empty() ? v.reason
                           : std::to_string(passed) + " passed, " +
                                 std::to_string(int(v.outcomes.size()) - passed) + " failed");
    return writeFile(file, "{\n  \"score\": " + std::to_string(passed) + ",\n  \"output\": " +
                               quote(output) + ",\n  \"tests\": [\n" + tests + "\n  ]\n}\n");
}

bool writeSummary(const std::string& dir, const Verdict& v) {
    const int passed = passedCount(v);
    return writeFile(dir + "/summary.json",
                     "{\"status\": " + std::to_string(v.status) +
                         ", \"passed\": " + std::to_string(passed) +
                         ", \"failed\": " + std::to_string(int(v.outcomes.size()) - passed) +
                         ", \"first failure\": " + quote(firstFailure(v)) + "}\n");
}

std::optional<Summary> readSummary(const std::string& dir) {
    const std::optional<FlatJson> json = parseFlatJson(readFile(dir + "/summary.json"));
    if (!json) return std::nullopt;
    Summary s;
    for (const auto& [name, field] : {std::pair<const char*, int*>{"status", &s.status},
                                      {"passed", &s.passed},
                                      {"failed", &s.failed}}) {
        const auto it = json->find(name);
        if (it == json->end()) return std::nullopt;
        // A count of a few digits: anything else is no summary of the checker's
        // (and a longer number would overflow an int).
        const std::string& text = it->second;
        if (text.empty() || text.size() > 6 ||
            text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        *field = int(std::strtol(text.c_str(), nullptr, 10));
    }
    const auto it = json->find("first failure");
    if (it != json->end()) s.firstFailure = it->second;
    return s;
}

bool writeUncheckedReport(const std::string& dir, const std::string& program, const Verdict& v) {
    std::string html =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>check: " +
        escapeHtml(validUtf8(program)) +
        "</title>\n<style>\n"
        "body { font: 15px/1.4 system-ui, sans-serif; margin: 1rem; }\n"
        ".fail { color: #a00; }\n"
        "pre { background: #f4f4f4; padding: .5rem; white-space: pre-wrap; }\n"
        "</style>\n</head>\n<body>\n<h1>check: " +
        escapeHtml(validUtf8(program)) + "</h1>\n<p class=\"fail\"><strong>" +
        (v.status == NotBuilt ? "Not built: " : "Not checked: ") + escapeHtml(validUtf8(v.reason)) +
        "</strong></p>\n";
    for (const std::string& line : v.notes)
        html += "<p class=\"fail\">" + escapeHtml(validUtf8(line)) + "</p>\n";
    if (!v.log.empty())
        html += "<p>The build wrote:</p>\n<pre>" + escapeHtml(validUtf8(v.log)) + "</pre>\n";
    html += "</body>\n</html>\n";
    return writeFile(dir + "/index.html", html);
}
