/*
 * Looks after the folder a check's report is read from: prepareReport tries it and clears out old
 * files before the run, and writeReport fills it from the finished outcomes. A case's place in the
 * list, counted from 1, ties together its link, its section and its picture files. The clean-up
 * knows old pictures by those same file names, so the two must change together.
 */
#include "report.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "files.h"
#include "html.h"
#include "results.h"

namespace {

// The report's files: index.html, the summary a class reads, the case
// pictures.
bool reportFile(const std::string& name) {
    if (name == "index.html" || name == "summary.json") return true;
    if (name.rfind("case", 0) != 0) return false;
    for (const char* end : {"-expected.png", "-seen.png", "-difference.png"}) {
        const std::size_t n = std::strlen(end);
        // The name must be longer than the ending, which also keeps the subtraction from wrapping
        // below zero: case12-seen.png has 15 characters and its ending 9, so the comparison starts
        // at 6.
        if (name.size() > n && name.compare(name.size() - n, n, end) == 0) return true;
    }
    return false;
}

}  // namespace

std::string prepareReport(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "cannot make the folder: " + ec.message();
    const std::string probe = dir + "/index.html";
    if (!canWrite(probe)) return "cannot write " + probe;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // An old picture must go because a run with fewer cases would not overwrite them all;
        // index.html stays until the new page replaces it.
        if (reportFile(name) && name != "index.html") std::filesystem::remove(entry.path(), ec);
    }
    return "";
}

bool writeReport(const std::string& dir, const std::string& program,
                 const std::vector<Outcome>& outcomes, int passed, int failed,
                 const std::vector<std::string>& notes) {
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    std::string html =
        pageStart(program,
                  ".pass { color: #060; } .fail { color: #a00; }\n"
                  "section { margin: 1rem 0; padding-top: .5rem; border-top: 1px solid #ccc; }\n"
                  "figure { display: inline-block; margin: 0 1rem 0 0; vertical-align: top; }\n"
                  "img { max-width: 300px; border: 1px solid #999; image-rendering: pixelated; }\n"
                  "pre { background: #f4f4f4; padding: .5rem; white-space: pre-wrap; }\n") +
        "<p><strong>" + std::to_string(passed) + " passed, " + std::to_string(failed) +
        " failed</strong></p>\n";
    for (const std::string& line : notes)
        html += "<p class=\"fail\">" + escapeHtml(line) + "</p>\n";
    html += "<ul>\n";
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        html += "<li><a class=\"" + std::string(o.passed ? "pass" : "fail") + "\" href=\"#case" +
                std::to_string(i + 1) + "\">" + (o.passed ? "PASS " : "FAIL ") +
                escapeHtml(o.name) + "</a></li>\n";
    }
    html += "</ul>\n";
    bool ok = true;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        // The second outcome gets the id case2, which the list above links to, and pictures such
        // as case2-seen.png.
        const std::string id = "case" + std::to_string(i + 1);
        html += "<section id=\"" + id + "\">\n<h2 class=\"" + (o.passed ? "pass" : "fail") + "\">" +
                (o.passed ? "PASS " : "FAIL ") + escapeHtml(o.name) + "</h2>\n";
        if (!o.detail.empty()) html += "<p>" + escapeHtml(o.detail) + "</p>\n";
        const std::tuple<const char*, const Image*, const std::string*> pictures[] = {
            {"expected", &o.expected, &o.expectedPng},
            {"seen", &o.seen, &o.seenPng},
            {"difference", &o.diff, &o.diffPng}};
        for (const auto& [label, image, png] : pictures) {
            // A case may lack some pictures or all of them: without pixels or PNG bytes there is
            // no figure.
            if (image->empty() && png->empty()) continue;
            const std::string file = id + "-" + label + ".png";
            const std::string path = std::filesystem::path(dir) / file;
            // PNG bytes, where there are any, are written as they are in place of the pixels. The
            // write stands before the && so that one failed picture does not keep the later ones
            // from being written.
            ok = (png->empty() ? writePng(*image, path) : writeWhole(path, *png)) && ok;
            html += "<figure><img src=\"" + file + "\" alt=\"" + label + "\"><figcaption>" + label +
                    (std::strcmp(label, "difference") == 0 ? " (in red: pixels off the reference)"
                                                           : "") +
                    "</figcaption></figure>\n";
        }
        if (!o.output.empty())
            html += "<p>The program wrote:</p>\n<pre>" + escapeHtml(o.output) + "</pre>\n";
        html += "</section>\n";
    }
    html += PageEnd;
    // The page is written even where a picture failed, so its text can still be read; the result
    // is false all the same.
    return writeWhole(dir + "/index.html", html) && ok;
}
