#include "sites.h"

#include <regex>
#include <sstream>

namespace {

std::optional<Part> moodle(const std::string& name) {
    // "Mia Anderson_2301001_assignsubmission_file_", and beside it the same
    // learner's "..._assignsubmission_onlinetext_" and other plugins'.
    static const std::regex shape("(.+)_([0-9]+)_assign(submission|feedback)_[a-z0-9]+_");
    std::smatch m;
    if (!std::regex_match(name, m, shape)) return std::nullopt;
    Part p;
    p.key = m[1].str() + "_" + m[2].str();
    p.name = m[1];
    p.id = m[2];
    return p;
}

std::optional<Part> gradescope(const std::string& name) {
    static const std::regex shape("submission_([0-9]+)");
    std::smatch m;
    if (!std::regex_match(name, m, shape)) return std::nullopt;
    Part p;
    p.key = name;
    p.id = m[1];
    return p;
}

// submission_metadata.yml, as the export writes it:
//   submission_123:
//     :submitters:
//     - :name: Mia Anderson
//       :sid: '2301001'
// Only the first submitter's name and id, read line by line: no more of
// YAML is needed for them.
void gradescopeNames(const std::string& text, std::map<std::string, Part>& byKey) {
    static const std::regex start("(submission_[0-9]+):\\s*");
    static const std::regex field("\\s*-?\\s*:(name|sid):\\s*(.*?)\\s*");
    std::istringstream lines(text);
    std::string line, key;
    bool named = false, ided = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, start)) {
            key = m[1];
            named = ided = false;
        } else if (!key.empty() && std::regex_match(line, m, field)) {
            std::string value = m[2];
            if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') &&
                value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            bool& done = m[1] == "name" ? named : ided;
            if (done) continue;
            done = true;
            (m[1] == "name" ? byKey[key].name : byKey[key].id) = value;
        }
    }
}

std::optional<Part> canvas(const std::string& name) {
    // "smithjohn_12345_67890_colorcube.cpp", "smithjohn_LATE_12345_67890_...":
    // the name, the learner's id, the file's id, the file's name; a second
    // hand-in of the same file is "colorcube-1.cpp".
    static const std::regex shape("([a-z0-9]+)_(LATE_)?([0-9]+)_([0-9]+)_(.+)");
    static const std::regex again("(.+)-([0-9]{1,9})(\\.[^.]*)?");
    std::smatch m;
    if (!std::regex_match(name, m, shape)) return std::nullopt;
    Part p;
    p.key = m[1].str() + "_" + m[3].str();
    p.name = m[1];
    p.id = m[3];
    p.file = m[5];
    if (std::smatch n; std::regex_match(p.file, n, again)) {
        p.version = std::stoull(n[2]);
        p.file = n[1].str() + n[3].str();
    }
    return p;
}

std::optional<Part> blackboard(const std::string& name) {
    // "Assignment 1_jsmith_attempt_2026-12-01-10-30-00_colorcube.cpp", and
    // the attempt's receipt "..._attempt_2026-12-01-10-30-00.txt".
    static const std::regex shape(
        "(.*)_([^_]+)_attempt_([0-9]{4}(?:-[0-9]{2}){5})(?:_(.+)|(\\.txt))");
    std::smatch m;
    if (!std::regex_match(name, m, shape)) return std::nullopt;
    Part p;
    p.key = m[2];
    p.name = m[2];
    p.id = m[2];
    p.attempt = m[3];
    p.file = m[4];
    p.leftOut = m[5].matched;
    return p;
}

}  // namespace

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"Moodle", false, moodle, nullptr, nullptr},
        {"Gradescope", false, gradescope, "submission_metadata.yml", gradescopeNames},
        {"Canvas", true, canvas, nullptr, nullptr},
        {"Blackboard", true, blackboard, nullptr, nullptr},
    };
    return all;
}
