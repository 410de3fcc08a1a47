#include "results.h"

#include <cstdlib>
#include <utility>

#include "files.h"
#include "html.h"
#include "json.h"
#include "neutral.h"

namespace {

// A string of the files a course site or a class reads, which may show it
// in a terminal: valid UTF-8, its controls spelled out.
std::string quote(const std::string& text) { return jsonQuote(shown(text, LineEnds::Kept)); }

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
        notes + (v.outcomes.empty()
                     ? v.reason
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
        escapeHtml(program) +
        "</title>\n<style>\n"
        "body { font: 15px/1.4 system-ui, sans-serif; margin: 1rem; }\n"
        ".fail { color: #a00; }\n"
        "pre { background: #f4f4f4; padding: .5rem; white-space: pre-wrap; }\n"
        "</style>\n</head>\n<body>\n<h1>check: " +
        escapeHtml(program) + "</h1>\n<p class=\"fail\"><strong>" +
        (v.status == NotBuilt ? "Not built: " : "Not checked: ") + escapeHtml(v.reason) +
        "</strong></p>\n";
    for (const std::string& line : v.notes)
        html += "<p class=\"fail\">" + escapeHtml(line) + "</p>\n";
    if (!v.log.empty()) html += "<p>The build wrote:</p>\n<pre>" + escapeHtml(v.log) + "</pre>\n";
    html += "</body>\n</html>\n";
    return writeFile(dir + "/index.html", html);
}
