/*
 * Puts what was observed of a finished run into the words of a case's outcome. The functions that
 * judge an ending return the first problem they find, or an empty text when there is none, so
 * callers can use the result directly as a failure's detail. Each one tests for a missing exit
 * status first, because the later tests read its value.
 */
#include "cases.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "diagnosis.h"
#include "limits.h"
#include "neutral.h"
#include "viewer_cases.h"

namespace {

const std::chrono::seconds RunEndsAfter = Limits.runEndsAfter;

}  // namespace

std::chrono::steady_clock::time_point runEnd(std::chrono::steady_clock::time_point deadline) {
    return deadline + RunEndsAfter;
}

// Only the detail is replaced: a passed case stays passed, and a failed one stays failed under
// another reason.
Outcome blameLoss(Outcome o, const CheckedRun& run) {
    // A run started too late for its case never ran it.
    if (o.passed || !run.viewer || o.detail.rfind("not run: ", 0) == 0) return o;
    const std::string lost = run.viewer.driver->lost();
    if (!lost.empty()) o.detail = lost;
    return o;
}

// What a program wrote, for a detail: its first line, quoted.
std::string said(const std::string& err) {
    if (err.empty()) return "it wrote nothing";
    return "it wrote " + quotedLine(messageLine(err, 0)) +
           (messageLine(err, 1).empty() ? "" : " and more");
}

// The zero wait only asks for a status that is already there; without one, the text names no
// status.
std::string endedHow(ViewerDriver& d) {
    const std::optional<int> status = d.waitExit(std::chrono::milliseconds(0));
    const std::string how = status ? " with status " + std::to_string(*status) : "";
    const std::string limit = d.limitReached();
    return limit.empty() ? how : how + ", stopped at its limit of " + limit;
}

std::string quitProblem(const std::optional<int>& status, int expected,
                        std::chrono::milliseconds waited, const std::string& err) {
    // Dividing as a double keeps the fraction: 2500 ms is 2.5 s, not 2.
    if (!status)
        return "still running " + number(double(waited.count()) / 1000) + " s after the key";
    if (*status != expected)
        return "status " + std::to_string(*status) + " instead of " + std::to_string(expected) +
               "; " + said(err);
    return "";
}

std::string messageProblem(const std::optional<int>& status, int expected,
                           std::chrono::milliseconds waited, const std::string& err,
                           const ShaderCase& c, const std::string& whose) {
    if (!status)
        return "still running after " + number(double(waited.count()) / 1000) + " s; " + said(err);
    if (*status != expected)
        return "status " + std::to_string(*status) + " instead of " + std::to_string(expected) +
               whose + "; " + said(err);
    // With no message asked for, the status alone decides, and `logFollows` is not looked at.
    if (c.firstLines.empty()) return "";
    // The message may follow other lines (a library's warnings); its log,
    // after it, may be the empty line of an empty log.
    const std::optional<int> at = messageAt(err, c);
    if (!at && lineEnds(err) <= 1)
        return "the message was " + quotedLine(messageLine(err, 0)) + " instead of " +
               quotedLine(c.firstLines.front()) + whose;
    if (!at)
        return "no line " + quotedLine(c.firstLines.front()) + whose + " among the " +
               std::to_string(lineEnds(err)) + " lines it wrote, the first " +
               quotedLine(messageLine(err, 0));
    if (c.logFollows && lineEnds(err) < *at + 2)
        return "no info log after " + quotedLine(messageLine(err, *at)) +
               (whose.empty() ? "" : ", where the reference program wrote one");
    if (err.back() != '\n') return "the message does not end with a line end";
    return "";
}

void printOutcome(const Outcome& o) {
    const std::string line =
        o.passed ? "PASS " + o.name + (o.detail.empty() ? "" : " (" + o.detail + ")")
                 : "FAIL " + o.name + ": " + o.detail;
    std::printf("%s\n", shown(line).c_str());
    // Standard output to a pipe or file is buffered in blocks, so without this a finished case's
    // line could be held back.
    std::fflush(stdout);
}
