/*
 * Turns a check's Verdict into what is read after it: JSON for an autograder, a short JSON
 * summary, and a page for a program whose cases did not run. Both JSON files count from the
 * outcomes, so passed and failed add up to the number of cases. Reasons and logs pass through
 * text() into JSON and through escapeHtml() into the page. readSummary takes back what
 * writeSummary wrote, so the two must agree on the member names.
 */
#include "results.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "files.h"
#include "html.h"
#include "neutral.h"

namespace {

using Json = nlohmann::ordered_json;

// A string of the files a course site or a class reads, which may show it
// in a terminal: valid UTF-8, its controls spelled out.
std::string text(const std::string& learners) { return shown(learners, LineEnds::Kept); }

// The file's text: its members in the order made, two spaces a level.
std::string written(const Json& json) { return json.dump(2) + "\n"; }

int passedCount(const Verdict& v) {
    int n = 0;
    for (const Outcome& o : v.outcomes) n += o.passed ? 1 : 0;
    return n;
}

std::string firstFailure(const Verdict& v) {
    // These two statuses carry a reason in place of a failed case, so they are settled before the
    // outcomes are looked at. With every case passed the result is empty.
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
    Json tests = Json::array();
    // Each inner pair that starts with a string becomes a member, so an outcome adds one object to
    // the array.
    for (const Outcome& o : v.outcomes)
        tests.push_back({{"name", text(o.name)},
                         {"score", o.passed ? 1 : 0},
                         {"max_score", 1},
                         {"output", text(o.passed ? o.detail : "FAIL: " + o.detail)}});
    // The empty list decides this, not the status: the single entry is worth 0 of 0 points, and a
    // log follows its reason after a blank line.
    if (v.outcomes.empty())
        tests.push_back({{"name", text(stoppedAt(v))},
                         {"score", 0},
                         {"max_score", 0},
                         {"output", text(v.reason + (v.log.empty() ? "" : "\n\n" + v.log))}});
    const int passed = passedCount(v);
    std::string notes;
    for (const std::string& line : v.notes) notes += line + "\n";
    // Each note ends its own line, so the count stands on a line below them: 3 of 5 cases passed
    // gives "3 passed, 2 failed".
    const std::string output =
        notes + (v.outcomes.empty()
                     ? v.reason
                     : std::to_string(passed) + " passed, " +
                           std::to_string(int(v.outcomes.size()) - passed) + " failed");
    return writeWhole(file,
                      written({{"score", passed}, {"output", text(output)}, {"tests", tests}}));
}

bool writeSummary(const std::string& dir, const Verdict& v) {
    const int passed = passedCount(v);
    return writeWhole(dir + "/summary.json", written({{"status", v.status},
                                                      {"passed", passed},
                                                      {"failed", int(v.outcomes.size()) - passed},
                                                      {"first failure", text(firstFailure(v))}}));
}

std::optional<Summary> readSummary(const std::string& dir) {
    // With false as the last argument, malformed text gives a discarded value instead of an
    // exception; that is not an object, so the next line turns it away.
    const Json json = Json::parse(readFile(dir + "/summary.json"), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    Summary s;
    // The first pair spells out its type so that the list's type can be deduced; the others are
    // converted to it. Each pointer says which field of s takes the number.
    for (const auto& [name, field] : {std::pair<const char*, int*>{"status", &s.status},
                                      {"passed", &s.passed},
                                      {"failed", &s.failed}}) {
        const auto it = json.find(name);
        // A count of a few digits: anything else is no summary of the checker's
        // (and a longer number would overflow an int).
        if (it == json.end() || !it->is_number_unsigned() || it->get<unsigned long>() > 999999)
            return std::nullopt;
        *field = it->get<int>();
    }
    // Unlike the counts, this member may be missing or of another type: the text then stays empty
    // and the summary still holds.
    const auto it = json.find("first failure");
    if (it != json.end() && it->is_string()) s.firstFailure = it->get<std::string>();
    return s;
}

bool writeUncheckedReport(const std::string& dir, const std::string& program, const Verdict& v) {
    std::string html =
        pageStart(program,
                  ".fail { color: #a00; }\n"
                  "pre { background: #f4f4f4; padding: .5rem; white-space: pre-wrap; }\n") +
        "<p class=\"fail\"><strong>" + (v.status == NotBuilt ? "Not built: " : "Not checked: ") +
        escapeHtml(v.reason) + "</strong></p>\n";
    for (const std::string& line : v.notes)
        html += "<p class=\"fail\">" + escapeHtml(line) + "</p>\n";
    if (!v.log.empty()) html += "<p>The build wrote:</p>\n<pre>" + escapeHtml(v.log) + "</pre>\n";
    html += PageEnd;
    return writeWhole(dir + "/index.html", html);
}
