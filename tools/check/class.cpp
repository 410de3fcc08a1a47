#include "class.h"

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "against.h"
#include "files.h"
#include "html.h"
#include "in_order.h"
#include "limits.h"
#include "neutral.h"
#include "process.h"
#include "results.h"
#include "sandbox.h"
#include "sites.h"
#include "slurm.h"
#include "stopping.h"

namespace fs = std::filesystem;

namespace {

// Where a zip's contents are put, in OUT: a hidden folder, so that no
// learner's report folder can be it.
const char* const Unzipped = ".submissions";
// The learners, in order, for --collect.
const char* const ClassList = ".class.json";
// Beside a learner's results: what they were made from, so that a class run
// again into the same OUT keeps them while it is the same; what the results
// of a command run elsewhere (--commands, --slurm) are to be made from,
// which becomes that once they are all there; and why such a command left
// none, where that is known.
const char* const Made = ".made-from";
const char* const MadeNext = ".made-from.next";
const char* const Ended = ".ended";

const ZipLimits& Unzipping = Limits.zip;

// What is left of the limits for the zips of one learner (or of the class):
// a zip inside a zip counts in the same total.
struct ZipBudget {
    std::uint64_t bytes = Unzipping.bytes;
    std::uint64_t entries = Unzipping.entries;
};

struct Learner {
    std::string name;     // the folder's name, or the site's names' common part
    std::string person;   // the learner's name, as the site gives it
    std::string id;       // the site's id of the learner, where it gives one
    std::string report;   // the folder of its report in OUT
    std::string folder;   // what is checked, unwrapped
    std::string problem;  // why it cannot be checked, if it cannot
};

// One learner's folder holds nothing a course site adds or a system hides.
bool ignored(const std::string& name) {
    return name.empty() || name[0] == '.' || name == "__MACOSX";
}

bool controlIn(const std::string& name) {
    return std::any_of(name.begin(), name.end(), isControlByte);
}

// A zip of its own, not a link to one: a link a learner made could lead to
// any of the teacher's files.
bool isZip(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::error_code ec;
    return ext == ".zip" && fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// A size as a person reads it: "4.0 GiB", "1 GiB", "512 KiB".
std::string inUnits(std::uint64_t bytes) {
    const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    int unit = 0;
    std::uint64_t whole = 1;
    while (unit < 6 && bytes >= whole * 1024) {
        whole *= 1024;
        ++unit;
    }
    char text[32];
    if (bytes % whole == 0)
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(bytes / whole),
                      units[unit]);
    else
        std::snprintf(text, sizeof text, "%.1f %s", double(bytes) / double(whole), units[unit]);
    return text;
}

// The most a zip of `packed` bytes may unpack to, with `left` of the limit.
std::uint64_t unpackCap(std::uint64_t packed, std::uint64_t left) {
    const std::uint64_t byRatio =
        packed > Unzipping.bytes / Unzipping.ratio ? Unzipping.bytes : packed * Unzipping.ratio;
    return std::min(left, std::max(byRatio, Unzipping.ratioAt));
}

// The entries under `dir` but its folders (unzip makes those a path needs,
// listed or not), and the bytes of its files, by lstat: nothing that unzip
// made is followed.
void measure(const fs::path& dir, std::uint64_t& bytes, std::uint64_t& entries) {
    bytes = entries = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        ++entries;
        if (S_ISREG(st.st_mode)) bytes += std::uint64_t(st.st_size);
    }
}

// What the listing of a zip (`unzip -Zt`) says it holds; false if it says
// nothing readable.
bool readListing(const std::string& totals, std::uint64_t& entries, std::uint64_t& bytes) {
    if (totals.rfind("Empty zipfile.", 0) == 0) {
        entries = bytes = 0;
        return true;
    }
    // "3 files, 4294967296 bytes uncompressed, 4171234 bytes compressed:  99.9%"
    std::istringstream line(totals);
    std::string files, unit, uncompressed;
    line >> entries >> files >> bytes >> unit >> uncompressed;
    return line && (files == "file," || files == "files,") && unit == "bytes" &&
           uncompressed == "uncompressed,";
}

// unzip with `argv`, in the sandbox that only `into` can be written, each
// file it writes held to `fileSizeCap` (0 for none).
ChildOptions unzipOptions(std::vector<std::string> argv, const fs::path& zip, const fs::path& into,
                          bool inSandbox, std::uint64_t fileSizeCap = 0) {
    ChildOptions options{std::move(argv), "", {}};
    options.stderrCap = std::size_t(16) << 10;
    options.fileSizeCap = fileSizeCap;
    if (inSandbox) {
        std::error_code ec;
        Sandbox sandbox;
        sandbox.writable = {into.string()};
        sandbox.readable = {fs::absolute(zip, ec).parent_path().string()};
        options = sandboxed(std::move(options), sandbox);
    }
    return options;
}

// Why `zip` must not be unpacked with `left` of the limits, by its own
// listing; empty if it may, and what it says it unpacks to in `listed`.
std::string overTheLimits(const fs::path& zip, const fs::path& into, bool inSandbox,
                          const ZipBudget& left, std::uint64_t& listed) {
    std::error_code ec;
    const std::string path = fs::absolute(zip, ec).string();
    ChildOptions options = unzipOptions({"unzip", "-Zt", path}, zip, into, inSandbox);
    options.pipes = true;
    ChildProcess listing(options);
    if (!listing.started()) return "cannot start unzip: " + listing.error();
    std::string totals;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (const std::optional<std::string> line =
               listing.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::max(until - std::chrono::steady_clock::now(),
                            std::chrono::steady_clock::duration::zero()))))
        if (!line->empty()) totals = *line;
    const std::optional<int> status = listing.waitExit(std::chrono::seconds(10));
    std::uint64_t entries = 0, bytes = 0;
    if (!status || *status > 1 || !readListing(totals, entries, bytes)) {
        std::string said = listing.stderrText();
        said = said.substr(0, said.find('\n'));
        return "unzip could not read " + zip.string() + (said.empty() ? "" : ": " + said);
    }
    const std::string name = zip.filename().string();
    // What the learner's outer zips took, where they took some.
    const auto beside = [](std::uint64_t used, const std::string& what) {
        return used == 0 ? std::string() : " with the " + what + " unpacked around it";
    };
    if (entries > left.entries)
        return name + " holds " + std::to_string(entries) + " entries, over the " +
               std::to_string(Unzipping.entries) + " limit" +
               beside(Unzipping.entries - left.entries,
                      std::to_string(Unzipping.entries - left.entries) + " entries");
    if (bytes > left.bytes)
        return name + " would unpack to " + inUnits(bytes) + ", over the " +
               inUnits(Unzipping.bytes) + " limit" +
               beside(Unzipping.bytes - left.bytes, inUnits(Unzipping.bytes - left.bytes));
    listed = bytes;
    const std::uint64_t packed = fs::file_size(zip, ec);
    if (!ec && bytes > unpackCap(packed, Unzipping.bytes))
        return name + " would unpack to " + inUnits(bytes) + " from " + inUnits(packed) +
               ", over the " + std::to_string(Unzipping.ratio) + ":1 limit of unpacked to packed";
    return "";
}

// Unpacks `zip` into the new folder `into` with Debian's unzip, in the
// sandbox where only `into` can be written: whatever paths the zip holds
// (absolute, "../", through a link it made) land nowhere else. Within the
// limits that are `left`, by its listing first, then by what it writes: no
// file past them (RLIMIT_FSIZE), and unzip is ended once the folder holds
// more, for a listing can lie. Links it made are then removed, so that
// nothing read from the folder later leads out of it. Why not, if it
// cannot; and then nothing of it is left in `into`.
std::string unzip(const fs::path& zip, const fs::path& into, bool inSandbox, ZipBudget& left) {
    std::error_code ec;
    fs::remove_all(into, ec);
    fs::create_directories(into, ec);
    if (ec) return "cannot make " + into.string() + ": " + ec.message();
    if (inSandbox && !sandboxProblem().empty())
        return "cannot unzip in a sandbox: " + sandboxProblem();
    std::uint64_t listed = 0;
    std::string over = overTheLimits(zip, into, inSandbox, left, listed);
    if (!over.empty()) {
        fs::remove_all(into, ec);
        return over;
    }
    const std::uint64_t cap = unpackCap(fs::file_size(zip, ec), left.bytes);
    ChildOptions options =
        unzipOptions({"unzip", "-qq", "-o", fs::absolute(zip, ec).string(), "-d", into.string()},
                     zip, into, inSandbox, cap);
    ChildProcess child(options);
    if (!child.started()) return "cannot start unzip: " + child.error();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::optional<int> status;
    std::uint64_t bytes = 0, entries = 0;
    std::string past;
    while (!(status = child.waitExit(Unzipping.look)) && std::chrono::steady_clock::now() < until) {
        measure(into, bytes, entries);
        if (bytes > cap || entries > left.entries) {
            past = bytes > cap
                       ? "past its " + inUnits(cap) + " limit"
                       : "past the " + std::to_string(left.entries) + " entries left of the " +
                             std::to_string(Unzipping.entries) + " limit";
            break;
        }
    }
    if (!status) {
        child.signal(SIGKILL);
        status = child.waitExit(std::chrono::seconds(10));
    }
    if (status && *status == 128 + SIGXFSZ) past = "a file past its " + inUnits(cap) + " limit";
    std::string said = child.stderrText();
    while (!said.empty() && said.back() == '\n') said.pop_back();
    std::string why;
    if (!past.empty())
        why = zip.filename().string() + " unpacked " + past + " (" +
              std::to_string(Unzipping.ratio) + " times its size, at least " +
              inUnits(Unzipping.ratioAt) + ", at most " + inUnits(Unzipping.bytes) +
              "), though its listing said " + inUnits(listed) + ": left out";
    // 1 and 2: what it could not take (a "../" left out, a file it would
    // have written through a link) is said and left out, the rest is there.
    else if (!status || *status > 2)
        why = "unzip could not read " + zip.string() + (said.empty() ? "" : ": " + said);
    if (!why.empty()) {
        fs::remove_all(into, ec);
        return why;
    }
    if (!said.empty())
        std::fprintf(stderr, "check: unzip of %s: %s\n", shown(zip.string()).c_str(),
                     shown(said, LineEnds::Kept).c_str());
    measure(into, bytes, entries);
    left.bytes -= std::min(left.bytes, bytes);
    left.entries -= std::min(left.entries, entries);
    std::vector<fs::path> links;
    for (auto it = fs::recursive_directory_iterator(into, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_symlink(ec)) links.push_back(it->path());
    for (const fs::path& link : links) fs::remove(link, ec);
    return "";
}

// The entries of `dir` that count, sorted.
std::vector<fs::path> entries(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
        if (!ignored(e.path().filename().string())) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// `dir` without the folders and zips that only wrap what it holds (a link
// is neither); a zip is unpacked into `scratch`, its zips within `left`
// together. Why not, if one cannot be.
std::string unwrap(fs::path& dir, const fs::path& scratch, bool sandboxed, ZipBudget& left) {
    for (int depth = 0; depth < 8; ++depth) {
        const std::vector<fs::path> inside = entries(dir);
        if (inside.size() != 1) return "";
        if (isFolder(inside[0])) {
            dir = inside[0];
        } else if (isZip(inside[0])) {
            const fs::path into = scratch / ("unzipped-" + std::to_string(depth));
            std::string why = unzip(inside[0], into, sandboxed, left);
            if (!why.empty()) return why;
            dir = into;
        } else {
            return "";
        }
    }
    return "";
}

// The report folder's name for a learner: the name itself, but none of the
// class's own files, no control character (each one _), and each one once.
std::string reportName(const std::string& name, std::set<std::string>& taken) {
    std::string r = name;
    std::replace_if(r.begin(), r.end(), isControlByte, '_');
    if (r == "grades.csv" || r == "index.html") r += "_";
    std::string unique = r;
    for (int n = 2; !taken.insert(unique).second; ++n) unique = r + "-" + std::to_string(n);
    return unique;
}

// A path's component in a link: every byte but the unreserved ones as %XX.
std::string inUrl(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", unsigned(b));
            out += hex;
        }
    }
    return out;
}

// inUrl's text back as the bytes it was made from; nothing if it is not such
// a text.
std::optional<std::string> fromUrl(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const auto digit = [&](std::size_t at) {
            const char c = at < text.size() ? text[at] : '\0';
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        const int high = digit(i + 1), low = digit(i + 2);
        if (high < 0 || low < 0) return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// A word for a shell, in single quotes where it needs them. One that would
// not be shown as it is (a C1 character, a byte that is not UTF-8) is made
// by printf, those bytes in octal, so that the line stays neutral too.
std::string shellWord(const std::string& word) {
    if (shown(word) != word) {
        std::string out = "\"$(printf '";
        for (const char c : word) {
            const auto b = static_cast<unsigned char>(c);
            // A first "-" would be an option of printf's.
            if (b < 0x80 && c != '%' && c != '\\' && c != '\'' && (c != '-' || &c != &word[0])) {
                out += c;
            } else {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", unsigned(b));
                out += octal;
            }
        }
        return out + "')\"";
    }
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "-_./=:@%+,") == std::string::npos)
        return word;
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

unsigned cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

// A learner's line: what its check came to.
std::string said(const Summary& s) {
    switch (s.status) {
        case AllPassed: return std::to_string(s.passed) + " passed, 0 failed";
        case SomeFailed:
            return std::to_string(s.passed) + " passed, " + std::to_string(s.failed) +
                   " failed; first: " + s.firstFailure;
        case NotBuilt: return "did not build: " + s.firstFailure;
        default: return "not checked: " + s.firstFailure;
    }
}

// The class in its order, a learner's name and report folder each, as a
// link's path has them (%XX): text that JSON holds whatever their bytes.
bool writeList(const fs::path& out, const std::vector<Learner>& learners) {
    nlohmann::json list = nlohmann::json::array();
    for (const Learner& l : learners)
        list.push_back({{"name", inUrl(l.name)},
                        {"report", inUrl(l.report)},
                        {"person", inUrl(l.person)},
                        {"id", inUrl(l.id)}});
    return writeWhole(out / ClassList, list.dump(1) + "\n");
}

// grades.csv and index.html from each learner's summary; 0 if every one
// has one, 1 if not, 2 if they cannot be written.
int collect(const fs::path& out) {
    const nlohmann::json list = nlohmann::json::parse(readFile(out / ClassList), nullptr, false);
    if (!list.is_array()) {
        std::fprintf(stderr, "check: no class in %s (%s is made by --class)\n", out.c_str(),
                     ClassList);
        return 2;
    }
    std::string csv = "learner,status,passed,failed,first failure,name,id,points\r\n";
    std::string rows;
    int ungraded = 0, counts[4] = {0, 0, 0, 0};
    for (const nlohmann::json& learner : list) {
        const auto nameIt = learner.find("name"), reportIt = learner.find("report");
        if (!learner.is_object() || nameIt == learner.end() || reportIt == learner.end() ||
            !nameIt->is_string() || !reportIt->is_string())
            continue;
        const std::optional<std::string> named = fromUrl(nameIt->get<std::string>()),
                                         folder = fromUrl(reportIt->get<std::string>());
        if (!named || !folder) continue;
        const std::string &name = *named, &report = *folder;
        // The learner's name and id, where the class was written with them.
        const auto field = [&](const char* key) {
            const auto it = learner.find(key);
            return it != learner.end() && it->is_string()
                       ? fromUrl(it->get<std::string>()).value_or("")
                       : std::string();
        };
        const std::string person = field("person"), id = field("id");
        std::optional<Summary> s = readSummary(out / report);
        std::error_code ec;
        if (s && fs::exists(out / report / "results.json", ec) &&
            fs::exists(out / report / MadeNext, ec))
            fs::rename(out / report / MadeNext, out / report / Made, ec);
        if (!s) {
            ++ungraded;
            const std::string ended = readFile(out / report / Ended);
            s = Summary{NotChecked, 0, 0,
                        !ended.empty() ? "no results: " + ended
                                       : "no results in " + report +
                                             "/summary.json: "
                                             "its check did not end, or did not run"};
        }
        counts[std::clamp(s->status, 0, 3)]++;
        csv += csvCell(name) + "," + std::to_string(s->status) + "," + std::to_string(s->passed) +
               "," + std::to_string(s->failed) + "," + csvCell(s->firstFailure) + "," +
               csvCell(person) + "," + csvCell(id) + "," + std::to_string(s->passed) + "\r\n";
        const char* kind = s->status == AllPassed ? "pass" : "fail";
        rows += "<tr><td><a href=\"" + inUrl(report) + "/index.html\">" + escapeHtml(name) +
                "</a></td><td class=\"" + kind + "\">" + std::to_string(s->status) + "</td><td>" +
                std::to_string(s->passed) + "</td><td>" + std::to_string(s->failed) + "</td><td>" +
                escapeHtml(s->firstFailure) + "</td><td>" + escapeHtml(person) + "</td><td>" +
                escapeHtml(id) + "</td></tr>\n";
    }
    const std::string html =
        pageStart("the class",
                  "table { border-collapse: collapse; } td, th { padding: .2rem .6rem; "
                  "text-align: left; border-bottom: 1px solid #ccc; vertical-align: top; }\n"
                  ".pass { color: #060; } .fail { color: #a00; }\n") +
        "<p>" + std::to_string(counts[0]) + " passed every case, " + std::to_string(counts[1]) +
        " failed some, " + std::to_string(counts[2]) + " could not be checked, " +
        std::to_string(counts[3]) + " did not build. Status: 0 every case passed, 1 some " +
        "failed, 2 nothing could be checked, 3 did not build.</p>\n<table>\n<tr><th>learner</th>"
        "<th>status</th><th>passed</th><th>failed</th><th>first failure</th><th>name</th>"
        "<th>id</th></tr>\n" +
        rows + "</table>\n" + PageEnd;
    if (!writeWhole(out / "grades.csv", csv) || !writeWhole(out / "index.html", html)) {
        std::fprintf(stderr, "check: the class's table cannot be written to %s\n", out.c_str());
        return 2;
    }
    std::fprintf(stderr, "check: %s/grades.csv and %s/index.html\n", out.c_str(), out.c_str());
    return ungraded == 0 ? 0 : 1;
}

}  // namespace

namespace {

// The folder of the learners' folders: DIR, or where its zip was unzipped
// in OUT (the one folder inside it, where that is all it holds); or why not,
// and whether the command line is to blame.
struct ClassFolder {
    std::optional<fs::path> dir;
    std::string why;
    bool wrongArgument = false;
};
ClassFolder classFolder(const std::string& classArg, const fs::path& outDir, bool sandboxed) {
    std::error_code ec;
    const fs::path classDir = fs::absolute(classArg, ec);
    // The teacher's own path, followed where it is a link.
    if (const fs::path real = fs::canonical(classDir, ec); !ec && isZip(real)) {
        ZipBudget left;
        const fs::path unzipped = outDir / Unzipped / "class";
        const std::string why = unzip(real, unzipped, sandboxed, left);
        if (!why.empty()) return {std::nullopt, why};
        const std::vector<fs::path> inside = entries(unzipped);
        if (inside.size() == 1 && fs::is_directory(inside[0], ec)) return {inside[0], ""};
        return {unzipped, ""};
    }
    if (fs::is_directory(classDir, ec)) return {classDir, ""};
    return {std::nullopt, classArg + " is not a folder or a .zip of the learners' folders", true};
}

// The course site's shape of the download whose entries are `inside`: the
// one that the most of them have; nullptr where none has any.
const Shape* shapeOf(const std::vector<fs::path>& inside) {
    const Shape* best = nullptr;
    std::size_t most = 0;
    for (const Shape& shape : shapes()) {
        std::size_t n = 0;
        std::error_code ec;
        for (const fs::path& entry : inside)
            if ((shape.flat ? fs::symlink_status(entry, ec).type() == fs::file_type::regular
                            : isFolder(entry)) &&
                shape.read(entry.filename().string()))
                ++n;
        if (n > most) {
            best = &shape;
            most = n;
        }
    }
    return best;
}

void leftOut(const fs::path& entry, const char* what) {
    std::fprintf(stderr, "check: %s, left out: %s\n", what, shown(entry.string()).c_str());
}

// A learner's parts, as the site's names give them.
struct Parts {
    Part who;
    std::vector<std::pair<fs::path, Part>> parts;
};

// A flat shape's learner: their latest hand-in, each file of it by its own
// name, in a folder of `scratch`; why not, if it cannot be made.
std::string gather(const Parts& l, const fs::path& scratch, fs::path& folder) {
    std::string latest;
    for (const auto& part : l.parts) latest = std::max(latest, part.second.attempt);
    std::map<std::string, const std::pair<fs::path, Part>*> kept;
    for (const auto& part : l.parts) {
        if (part.second.attempt != latest) continue;
        const auto*& was = kept[part.second.file];
        if (!was || was->second.version <= part.second.version) was = &part;
    }
    std::error_code ec;
    // Named as the learner's report, which is what their report calls it.
    folder = scratch / "files" / scratch.filename();
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return "cannot make " + folder.string() + ": " + ec.message();
    for (const auto& [file, part] : kept) {
        fs::copy_file(part->first, folder / file, ec);
        if (ec) return "cannot copy " + part->first.filename().string() + ": " + ec.message();
    }
    return "";
}

// A folder shape's learner: their one folder, or their folders' contents
// together in `scratch`, each unwrapped first.
std::string merge(const Parts& l, const fs::path& scratch, bool sandboxed, fs::path& folder) {
    ZipBudget left;
    if (l.parts.size() == 1) {
        folder = l.parts[0].first;
        return unwrap(folder, scratch, sandboxed, left);
    }
    std::error_code ec;
    folder = scratch / "merged" / scratch.filename();
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return "cannot make " + folder.string() + ": " + ec.message();
    for (std::size_t i = 0; i < l.parts.size(); ++i) {
        fs::path part = l.parts[i].first;
        if (std::string why =
                unwrap(part, scratch / ("part-" + std::to_string(i)), sandboxed, left);
            !why.empty())
            return why;
        // Links as links: the learner's check leaves them out and says so.
        for (const fs::path& entry : entries(part))
            fs::copy(entry, folder / entry.filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                         fs::copy_options::skip_existing,
                     ec);
    }
    return "";
}

// The learners of a download of a course site's `shape`, by their names.
std::vector<Learner> learnersOf(const Shape& shape, const std::vector<fs::path>& inside,
                                const fs::path& outDir, bool sandboxed) {
    std::map<std::string, Parts> byKey;
    std::error_code ec;
    std::string side;
    for (const fs::path& entry : inside) {
        const std::string file = entry.filename().string();
        if (shape.sideFile && file == shape.sideFile &&
            fs::symlink_status(entry, ec).type() == fs::file_type::regular) {
            side = readFile(entry.string());
            continue;
        }
        const bool kind = shape.flat
                              ? fs::symlink_status(entry, ec).type() == fs::file_type::regular
                              : isFolder(entry);
        std::optional<Part> part = kind ? shape.read(file) : std::nullopt;
        if (part && shape.flat && (part->file == "." || part->file == "..")) part.reset();
        if (!part) {
            leftOut(entry, shape.flat ? "not a learner's file" : "not a learner's folder");
            continue;
        }
        if (part->leftOut) continue;
        Parts& l = byKey[part->key];
        if (l.parts.empty()) l.who = *part;
        l.parts.emplace_back(entry, *part);
    }
    if (shape.names && !side.empty()) {
        std::map<std::string, Part> named;
        shape.names(side, named);
        for (auto& [key, l] : byKey)
            if (const auto it = named.find(key); it != named.end()) {
                if (!it->second.name.empty()) l.who.name = it->second.name;
                if (!it->second.id.empty()) l.who.id = it->second.id;
            }
    }
    std::vector<Learner> learners;
    std::set<std::string> taken;
    for (const auto& [key, parts] : byKey) {
        Learner l;
        l.name = key;
        l.person = parts.who.name;
        l.id = parts.who.id;
        l.report = reportName(l.name, taken);
        fs::path folder;
        if (controlIn(l.name))
            l.problem = "its name holds a control character: rename its files to grade it";
        else {
            const fs::path scratch = outDir / Unzipped / "learners" / l.report;
            l.problem = shape.flat ? gather(parts, scratch, folder)
                                   : merge(parts, scratch, sandboxed, folder);
            // A learner's one file that is a zip of their work, as a folder's.
            ZipBudget left;
            if (l.problem.empty() && shape.flat)
                l.problem = unwrap(folder, scratch / "unzipped", sandboxed, left);
        }
        l.folder = folder.string();
        learners.push_back(l);
    }
    return learners;
}

// The learners in `classDir`: by the course site's names where they are a
// site's, else each subfolder a learner; each with its report folder's
// name, what is checked (unwrapped), or why it cannot be.
std::vector<Learner> learnersIn(const fs::path& classDir, const fs::path& outDir, bool sandboxed) {
    std::vector<fs::path> inside;
    std::error_code ec;
    for (const fs::path& entry : entries(classDir))
        // The report's own folder, where it is made among the learners'.
        if (!fs::equivalent(entry, outDir, ec)) inside.push_back(entry);
    if (const Shape* shape = shapeOf(inside)) return learnersOf(*shape, inside, outDir, sandboxed);
    std::vector<Learner> learners;
    std::set<std::string> taken;
    for (const fs::path& entry : inside) {
        if (!fs::is_directory(entry, ec)) {
            leftOut(entry, "not a learner's folder");
            continue;
        }
        Learner l;
        l.name = entry.filename().string();
        l.person = l.name;
        l.report = reportName(l.name, taken);
        fs::path folder = entry;
        ZipBudget left;
        if (controlIn(l.name))
            l.problem =
                "its folder's name holds a control character: rename the folder to grade it";
        else
            l.problem = unwrap(folder, outDir / Unzipped / "learners" / l.report, sandboxed, left);
        l.folder = folder.string();
        learners.push_back(l);
    }
    return learners;
}

// Those that cannot be checked have their row's reason where a check would
// have written it.
void writeUnchecked(const fs::path& outDir, const std::vector<Learner>& learners) {
    std::error_code ec;
    for (const Learner& l : learners) {
        if (l.problem.empty()) continue;
        Verdict v;
        v.reason = l.problem;
        fs::create_directories(outDir / l.report, ec);
        writeSummary(outDir / l.report, v);
        writeUncheckedReport(outDir / l.report, l.name, v);
        writeResultsJson(outDir / l.report / "results.json", v);
    }
}

// A learner's check: this checker with one program's options, its report
// and results in OUT/NAME.
std::vector<std::string> learnerCommand(const std::string& self, const CheckOptions& options,
                                        const fs::path& outDir, const Learner& l) {
    std::vector<std::string> argv = {self};
    const std::vector<std::string> forwarded = learnerArguments(options);
    argv.insert(argv.end(), forwarded.begin(), forwarded.end());
    // The class held the exercise's file to the teacher's program once.
    if (!options.against.empty()) argv.emplace_back("--reference-checked");
    const std::string report = (outDir / l.report).string();
    argv.insert(argv.end(), {"--exit-0-once-graded", "--report", report, "--results-json",
                             report + "/results.json", l.folder});
    return argv;
}

// The exercise's file read, and held to the teacher's program, once for the
// class before any learner's check: a slip of the teacher's is said here
// (status 2), and no learner is charged for it.
bool exerciseHolds(const CheckOptions& options) {
    bool wrong = false;
    const std::optional<Exercise> exercise = readExercise(options, wrong);
    if (wrong) return false;
    if (!exercise || options.against.empty() || options.referenceChecked) return true;
    std::string error;
    const std::unique_ptr<CheckedProgram> reference =
        checkedProgram(options.against, options, &*exercise, error);
    // One that cannot be made is each learner's check's to say, as it is.
    if (!reference) return true;
    const std::unique_ptr<Oracle> oracle = programOracle(*exercise, *reference);
    std::fprintf(stderr, "check: holding %s to %s first\n", options.exerciseFile.c_str(),
                 options.against.c_str());
    return passesItself(options, *exercise, *reference, *oracle);
}

// FNV-1a, 64 bits: the same bytes give the same value on every run and
// machine. It tells a changed submission from the same one, which is all
// it is for; nothing is kept secret by it.
struct Fnv {
    std::uint64_t value = 14695981039346656037ull;
    void add(const std::string& bytes) {
        for (const char c : bytes) {
            value ^= static_cast<unsigned char>(c);
            value *= 1099511628211ull;
        }
        // Its length too, so that no two texts run together as one.
        const std::uint64_t n = bytes.size();
        for (int i = 0; i < 8; ++i) {
            value ^= (n >> (8 * i)) & 0xff;
            value *= 1099511628211ull;
        }
    }
    std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }
};

// What the checker, the exercise and the options are: the part of each
// learner's fingerprint that is the class's.
std::string classFingerprint(const std::string& self, const CheckOptions& options) {
    Fnv f;
    f.add(readFile(self));
    if (!options.exerciseFile.empty()) f.add(readFile(options.exerciseFile));
    if (!options.against.empty()) f.add(readFile(options.against));
    for (const std::string& word : learnerArguments(options)) f.add(word);
    return f.hex();
}

// A learner's fingerprint: the class's, and each of their files (its path
// in the folder, what it is, its bytes), by lstat: no link is followed.
std::string fingerprint(const std::string& ofClass, const Learner& l) {
    Fnv f;
    f.add(ofClass);
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(l.folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        f.add(file.lexically_relative(l.folder).string());
        const fs::file_status st = fs::symlink_status(file, ec);
        f.add(std::to_string(int(st.type())) + " " + std::to_string(int(st.permissions())));
        if (st.type() == fs::file_type::regular) f.add(readFile(file.string()));
        if (st.type() == fs::file_type::symlink) f.add(fs::read_symlink(file, ec).string());
    }
    return f.hex() + "\n";
}

// Whether the learner's results in OUT were made from what they are now.
bool kept(const fs::path& outDir, const Learner& l, const std::string& made) {
    return !made.empty() && readFile(outDir / l.report / Made) == made &&
           readSummary(outDir / l.report) && fs::exists(outDir / l.report / "results.json");
}

// A learner about to be graded: none of the results of before.
void forget(const fs::path& outDir, const Learner& l) {
    std::error_code ignored;
    for (const char* file : {Made, MadeNext, Ended, "summary.json", "results.json"})
        fs::remove(outDir / l.report / file, ignored);
}

// One learner's check run, as its line in the class's progress says it.
std::string runLearner(const std::string& self, const CheckOptions& options, const fs::path& outDir,
                       const Learner& l, const std::string& made) {
    forget(outDir, l);
    ChildOptions child{learnerCommand(self, options, outDir, l), "", {}};
    child.stderrCap = std::size_t(64) << 10;
    ChildProcess check(child);
    const std::optional<int> status =
        check.started() ? check.waitExit(Limits.learnerTime) : std::nullopt;
    // A check ended by a stop of the class is no learner's result.
    waitDuringAStop();
    if (const std::optional<Summary> s = readSummary(outDir / l.report)) {
        // Only once its results are all there: a check stopped before is
        // graded again.
        if (status && fs::exists(outDir / l.report / "results.json"))
            writeWhole(outDir / l.report / Made, made);
        return said(*s);
    }
    std::string why = check.started() ? check.stderrText() : check.error();
    why = cutLine(why.substr(0, why.find('\n')));
    return "no results: " +
           (status ? "its check ended with status " + std::to_string(*status)
                   : std::string("its check did not end")) +
           (why.empty() ? "" : "; " + why);
}

// Which learners' results are kept, made from what they are now, and the
// fingerprint of each learner that can be checked.
struct Plan {
    std::vector<std::string> made;
    std::vector<bool> keep;
    std::size_t keeping = 0;
};
Plan plan(const std::string& self, const CheckOptions& options, const fs::path& outDir,
          const std::vector<Learner>& learners) {
    const std::string ofClass = classFingerprint(self, options);
    Plan p{std::vector<std::string>(learners.size()), std::vector<bool>(learners.size()), 0};
    for (std::size_t i = 0; i < learners.size(); ++i) {
        if (!learners[i].problem.empty()) continue;
        p.made[i] = fingerprint(ofClass, learners[i]);
        p.keeping += (p.keep[i] = kept(outDir, learners[i], p.made[i])) ? 1 : 0;
    }
    if (p.keeping > 0)
        std::fprintf(stderr,
                     "check: %zu of %zu learners kept, their results made from the same "
                     "submission, exercise and checker\n",
                     p.keeping, learners.size());
    return p;
}

// A learner's line in the class's progress, for one that is not graded now.
std::optional<std::string> notGraded(const fs::path& outDir, const Learner& l, bool keep) {
    if (!l.problem.empty()) return "not checked: " + l.problem;
    if (keep) return "kept: " + said(readSummary(outDir / l.report).value_or(Summary{}));
    return std::nullopt;
}

void printLine(std::size_t& ended, std::size_t of, const Learner& l, const std::string& line) {
    std::printf("[%zu/%zu] %s: %s\n", ++ended, of, shown(l.name).c_str(), shown(line).c_str());
    std::fflush(stdout);
}

// Every learner's check, a few at once, with a line for each as it ends.
void runLearners(const std::string& self, const CheckOptions& options, const fs::path& outDir,
                 const std::vector<Learner>& learners, const Plan& p) {
    // Each check starts its own X servers and a few runs of its program at
    // once, and waits on them more than it computes.
    unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, cores() / 3);
    jobs = unsigned(std::min<std::size_t>(jobs, std::max<std::size_t>(1, learners.size())));
    std::fprintf(stderr, "check: grading %zu learners, %u at once\n", learners.size() - p.keeping,
                 jobs);
    std::size_t ended = 0;
    std::mutex lock;
    runPool(learners.size(), jobs, [&](std::size_t i) {
        const Learner& l = learners[i];
        std::optional<std::string> line = notGraded(outDir, l, p.keep[i]);
        if (!line) line = runLearner(self, options, outDir, l, p.made[i]);
        std::lock_guard<std::mutex> hold(lock);
        printLine(ended, learners.size(), l, *line);
    });
}

// The learners to be graded by commands run elsewhere, each a line for sh,
// their results of before forgotten.
std::vector<std::size_t> toRunElsewhere(const std::string& self, const CheckOptions& options,
                                        const fs::path& outDir,
                                        const std::vector<Learner>& learners, const Plan& p,
                                        std::vector<std::string>& commands) {
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < learners.size(); ++i) {
        if (!learners[i].problem.empty() || p.keep[i]) continue;
        forget(outDir, learners[i]);
        std::error_code ec;
        fs::create_directories(outDir / learners[i].report, ec);
        writeWhole(outDir / learners[i].report / MadeNext, p.made[i]);
        std::string line;
        for (const std::string& word : learnerCommand(self, options, outDir, learners[i]))
            line += (line.empty() ? "" : " ") + shellWord(word);
        commands.push_back(line);
        which.push_back(i);
    }
    return which;
}

// The commands for a batch system, a line each, and how to collect after.
int printCommands(const std::string& self, const CheckOptions& options, const fs::path& outDir,
                  const std::vector<Learner>& learners, const Plan& p) {
    std::vector<std::string> commands;
    toRunElsewhere(self, options, outDir, learners, p, commands);
    for (const std::string& line : commands) std::printf("%s\n", line.c_str());
    std::fprintf(stderr, "check: once they have run: %s --collect %s\n", shellWord(self).c_str(),
                 shellWord(outDir.string()).c_str());
    return 0;
}

// The learners to be graded as one Slurm job array, a line for each as its
// task ends; then the table. A task that ended otherwise than a check does
// leaves its learner ungraded, with why, and so graded again by a run after.
int gradeOnSlurm(const std::string& self, const CheckOptions& options, const fs::path& outDir,
                 const std::vector<Learner>& learners, const Plan& p) {
    std::size_t ended = 0;
    for (std::size_t i = 0; i < learners.size(); ++i)
        if (const std::optional<std::string> line = notGraded(outDir, learners[i], p.keep[i]))
            printLine(ended, learners.size(), learners[i], *line);
    std::vector<std::string> commands;
    const std::vector<std::size_t> which =
        toRunElsewhere(self, options, outDir, learners, p, commands);
    std::fprintf(stderr, "check: grading %zu learners on Slurm\n", which.size());
    if (which.empty()) return collect(outDir);
    const fs::path logs = outDir / ".slurm";
    std::error_code ec;
    fs::create_directories(logs, ec);
    const SlurmJob job = runOnSlurm(
        commands, logs.string(), options.slurmOptions,
        [&](const std::string& id, std::size_t task, const std::string& state) {
            const Learner& l = learners[which[task]];
            const fs::path report = outDir / l.report;
            const std::string name = id + "_" + std::to_string(task);
            const std::string log = " (its output: " + (logs / (name + ".log")).string() + ")";
            const std::optional<Summary> s = readSummary(report);
            std::string line, why = slurmEnding(state);
            std::error_code ignored;
            if (!why.empty()) {
                // Whatever it wrote, its check did not end as one does.
                why = "its Slurm task " + name + " ended " + state + ": " + why;
                for (const char* file : {"summary.json", "results.json", MadeNext})
                    fs::remove(report / file, ignored);
                writeWhole(report / Ended, why);
                line = "no results: " + why + log;
            } else if (s && fs::exists(report / "results.json", ignored)) {
                line = said(*s);
            } else {
                why = "its Slurm task " + name + " ended" + (state.empty() ? "" : " " + state) +
                      " with no results";
                writeWhole(report / Ended, why);
                line = "no results: " + why + log;
            }
            printLine(ended, learners.size(), l, line);
        });
    if (!job.error.empty())
        std::fprintf(stderr, "check: %s\n", shown(job.error, LineEnds::Kept).c_str());
    if (job.id.empty()) return 2;
    return collect(outDir);
}

}  // namespace

int classCommand(const CheckOptions& options) {
    if (!options.collectOut.empty()) return collect(options.collectOut);
    const std::string& out = options.reportDir;
    std::error_code ec;
    const fs::path outDir = fs::absolute(out, ec);
    fs::create_directories(outDir, ec);
    if (ec || !canWrite(outDir / "grades.csv")) {
        std::fprintf(stderr, "check: no report can be written to %s\n", out.c_str());
        return 2;
    }
    const ClassFolder folder = classFolder(options.classArg, outDir, options.sandboxed);
    if (!folder.dir) {
        if (folder.wrongArgument) return wrongCommandLine(folder.why);
        std::fprintf(stderr, "check: %s\n", shown(folder.why, LineEnds::Kept).c_str());
        return 2;
    }
    const std::vector<Learner> learners = learnersIn(*folder.dir, outDir, options.sandboxed);
    if (learners.empty()) return wrongCommandLine("no learner's folder in " + options.classArg);
    if (!exerciseHolds(options)) return 2;
    if (!writeList(outDir, learners)) {
        std::fprintf(stderr, "check: no report can be written to %s\n", out.c_str());
        return 2;
    }
    writeUnchecked(outDir, learners);
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const Plan p = plan(self, options, outDir, learners);
    if (options.commands) return printCommands(self, options, outDir, learners, p);
    if (options.slurm) return gradeOnSlurm(self, options, outDir, learners, p);
    runLearners(self, options, outDir, learners, p);
    return collect(outDir);
}
