#include "submission.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "limits.h"
#include "process.h"
#include "sandbox.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

const std::chrono::seconds BuildTime = Limits.buildTime;
// The program taken where a build makes several: the viewer's own name.
const char* const ProgramName = "colorcube";
// What the build of one learner's files may run at once, beside the others.
const char* const BuildJobs = "2";

bool isSource(const fs::path& file) {
    const std::string ext = file.extension().string();
    return ext == ".cpp" || ext == ".cc" || ext == ".cxx";
}

// A regular file, not a link to one: a link a learner or a build made could
// lead anywhere.
bool isOwnFile(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.symlink_status(ec).type() == fs::file_type::regular;
}

// A program a build or a learner made: an ELF executable (not a shared
// library), or a Windows .exe; a learner's may also be a script.
bool isProgram(const fs::directory_entry& entry, bool script) {
    std::error_code ec;
    if (!isOwnFile(entry)) return false;
    const std::string name = entry.path().filename().string();
    if (endsWith(name, ".exe") || endsWith(name, ".EXE")) return true;
    if (endsWith(name, ".so") || name.find(".so.") != std::string::npos) return false;
    const fs::perms perms = entry.symlink_status(ec).permissions();
    if ((perms & fs::perms::owner_exec) == fs::perms::none) return false;
    char start[4] = {};
    std::ifstream(entry.path(), std::ios::binary).read(start, sizeof start);
    const bool elf = std::memcmp(start, "\177ELF", sizeof start) == 0;
    return elf || (script && start[0] == '#' && start[1] == '!');
}

// The one of `programs` to check, or why none is.
std::optional<fs::path> choose(const std::vector<fs::path>& programs, std::string& why) {
    if (programs.size() == 1) return programs.front();
    std::string names;
    for (const fs::path& p : programs) {
        const std::string name = p.filename().string();
        if (name == ProgramName || name == std::string(ProgramName) + ".exe") return p;
        names += (names.empty() ? "" : ", ") + name;
    }
    why = programs.empty() ? "no program"
                           : std::to_string(programs.size()) + " programs (" + names +
                                 "), none named " + ProgramName;
    return std::nullopt;
}

// The line a learner reads for an entry the checker left out; a control
// character in its name would break the line.
std::string leftOutLine(const std::string& path, const std::string& what) {
    std::string name = path;
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return "left out " + name + ": " + what;
}

void note(std::vector<std::string>& notes, const std::vector<LeftOut>& leftOut,
          const std::string& under = "") {
    for (const LeftOut& l : leftOut) notes.push_back(leftOutLine(under + l.path, l.what));
}

// The first line of a build's output that says what went wrong: the
// compiler's or the linker's error, or CMake's; else its last line.
std::string firstError(const std::string& log) {
    std::string last;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const char* mark :
             {"error:", "CMake Error", "undefined reference", "multiple definition"})
            if (line.find(mark) != std::string::npos) return line;
        if (line.find_first_not_of(" \t") != std::string::npos) last = line;
        start = end + 1;
    }
    return last.empty() ? "the build failed and wrote nothing" : last;
}

// pkg-config's words: separated by blanks, a blank in a word escaped.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool in = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
            in = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in) out.push_back(word);
            word.clear();
            in = false;
        } else {
            word += c;
            in = true;
        }
    }
    if (in) out.push_back(word);
    return out;
}

// The package's compiler and linker flags, as pkg-config gives them.
std::optional<std::vector<std::string>> packageFlags(const std::string& package, std::string& why) {
    ChildProcess query(ChildOptions{
        {"pkg-config", "--cflags", "--libs", "zentil"},
        "",
        {"PKG_CONFIG_PATH=" + package + "/lib/pkgconfig:" + package + "/lib64/pkgconfig"},
        true});
    std::string out;
    while (const std::optional<std::string> line = query.readLine(std::chrono::seconds(10)))
        out += *line + "\n";
    if (query.waitExit(std::chrono::seconds(10)) != 0) {
        why = "pkg-config finds no package zentil in " + package + ": " + query.error() +
              query.stderrText();
        return std::nullopt;
    }
    return words(out);
}

class Build {
public:
    Build(std::string dir, std::string package, bool sandboxed)
        : dir_(std::move(dir)), package_(std::move(package)), sandboxed_(sandboxed) {}

    // Runs `argv` in the learner's copy; false, with its output kept, if it
    // failed or ran out of time.
    bool run(std::vector<std::string> argv) {
        // What it writes on standard output (make's lines) goes with its
        // standard error, which is read as it comes.
        argv.insert(argv.begin(), {"sh", "-c", "exec \"$@\" >&2", "sh"});
        ChildOptions options{std::move(argv), dir_ + "/source", {}};
        options.stderrCap = std::size_t(64) << 10;
        if (sandboxed_) {
            Sandbox sandbox;
            sandbox.writable = {dir_};
            sandbox.readable = {package_};
            sandbox.limits.memoryBytes = Limits.buildMemoryBytes;
            options = sandboxed(std::move(options), sandbox);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        ChildProcess child(options);
        if (!child.started()) {
            log_ += "cannot start the build: " + child.error() + "\n";
            return false;
        }
        const std::optional<int> status = child.waitExit(std::max(left, left.zero()));
        log_ += child.stderrText();
        if (!status) log_ += "the build took over " + std::to_string(BuildTime.count()) + " s\n";
        const std::string limit = child.limitReached();
        if (!limit.empty()) {
            stopped_ = "the build was stopped at its limit of " + limit;
            log_ += stopped_ + "\n";
        }
        return status == 0;
    }

    // Why the build was stopped, if a limit stopped it.
    const std::string& stopped() const { return stopped_; }

    // The build's output, with the private folder's paths as the learner's.
    std::string log() const {
        return replaceAll(replaceAll(log_, dir_ + "/source/", ""), dir_ + "/", "");
    }

private:
    std::string dir_, package_;
    bool sandboxed_;
    std::string log_, stopped_;
    Clock::time_point deadline_ = Clock::now() + BuildTime;
};

}  // namespace

Submission prepareSubmission(const std::string& folder, const std::string& package,
                             bool sandboxed) {
    Submission s;
    std::error_code ec;
    const fs::path from = fs::absolute(folder, ec);
    std::vector<fs::path> sources, programs;
    std::vector<std::string> links;
    bool cmake = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "CMakeLists.txt") cmake = true;
        if (isSource(entry.path()) && isOwnFile(entry)) sources.push_back(entry.path());
        if (isProgram(entry, true)) programs.push_back(entry.path());
        std::error_code linkEc;
        if (entry.is_symlink(linkEc)) links.push_back(name);
    }
    if (ec) {
        s.error = "cannot read the folder " + folder + ": " + ec.message();
        return s;
    }
    std::sort(sources.begin(), sources.end());
    std::sort(programs.begin(), programs.end());
    if (!cmake && sources.empty()) {
        // Taken as built: its own program, run from where it is. Its links
        // are followed only in the sandbox, by the program itself; the
        // checker's copies of its shaders leave them out.
        std::sort(links.begin(), links.end());
        for (const std::string& link : links)
            s.notes.push_back(leftOutLine(link, "a symbolic link"));
        if (const std::optional<fs::path> program = choose(programs, s.error)) {
            s.program = *program;
        } else {
            s.built = false;
            s.error = "no CMakeLists.txt, no .cpp file and " + s.error + " in " + folder;
        }
        return s;
    }
    if (package.empty()) {
        s.error =
            "a folder of sources is built with the package: --package PREFIX names where "
            "it is installed";
        return s;
    }
    if (sandboxed && !sandboxProblem().empty()) {
        s.error = "cannot build " + folder + " in a sandbox: " + sandboxProblem() +
                  " (--no-sandbox builds it with all the rights of the user running the check)";
        return s;
    }
    s.folder = std::make_unique<TempDir>("zentil-build");
    const std::string dir = s.folder->path();
    // A copy, so that a build that writes beside its sources (or an
    // in-source build's leftovers) changes nothing of the learner's.
    // Its files alone: a link to a file of the teacher's would put that
    // file, read with the checker's rights, where the learner's build and
    // program read it.
    std::vector<LeftOut> leftOut;
    const std::string copied = s.folder->ok()
                                   ? copyRegularFiles(from, dir + "/source", RegularCopy(), leftOut)
                                   : "cannot make a temporary folder";
    note(s.notes, leftOut);
    fs::create_directories(dir + "/build", ec);
    if (!copied.empty() || ec) {
        s.error =
            "cannot copy " + folder + " to build it: " + (copied.empty() ? ec.message() : copied);
        return s;
    }
    const std::string prefix = fs::absolute(package, ec);
    Build build(dir, prefix, sandboxed);
    bool ok;
    if (cmake) {
        ok = build.run({"cmake", "-S", dir + "/source", "-B", dir + "/build",
                        "-DCMAKE_PREFIX_PATH=" + prefix}) &&
             build.run({"cmake", "--build", dir + "/build", "-j", BuildJobs});
    } else {
        const std::optional<std::vector<std::string>> flags = packageFlags(prefix, s.error);
        if (!flags) return s;
        // The package's flags split in two at its first -L: its compiler
        // flags before the sources, its libraries after them.
        const auto libs = std::find_if(flags->begin(), flags->end(), [](const std::string& f) {
            return f.rfind("-L", 0) == 0 || f.rfind("-l", 0) == 0;
        });
        const char* cxx = std::getenv("CXX");
        std::vector<std::string> argv = {cxx != nullptr && *cxx != '\0' ? cxx : "c++", "-std=c++17",
                                         "-O2"};
        argv.insert(argv.end(), flags->begin(), libs);
        for (const fs::path& source : sources)
            argv.push_back(dir + "/source/" + source.filename().string());
        argv.insert(argv.end(), {"-o", dir + "/build/" + ProgramName});
        argv.insert(argv.end(), libs, flags->end());
        ok = build.run(argv);
    }
    s.log = build.log();
    if (!ok) {
        s.built = false;
        s.error = build.stopped().empty() ? firstError(s.log) : build.stopped();
        return s;
    }
    // The listing follows no link the build made (the iterator enters no
    // linked folder, and isProgram takes no linked file).
    std::vector<fs::path> made;
    std::vector<std::string> madeLinks;
    const fs::path built = dir + "/build";
    for (auto it = fs::recursive_directory_iterator(built, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() == "CMakeFiles") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink(ec))
            madeLinks.push_back(leftOutLine(it->path().lexically_relative(built).string(),
                                            "a symbolic link the build made"));
        else if (isProgram(*it, false))
            made.push_back(it->path());
    }
    std::sort(made.begin(), made.end());
    std::sort(madeLinks.begin(), madeLinks.end());
    s.notes.insert(s.notes.end(), madeLinks.begin(), madeLinks.end());
    const std::optional<fs::path> program = choose(made, s.error);
    if (!program) {
        s.built = false;
        s.error = "the build made " + s.error;
        return s;
    }
    // The learner's shaders (and any other file it reads) beside it, where
    // the build put none of that name; a link of the build's among those
    // stays, for no copy of the checker's to follow.
    RegularCopy beside;
    beside.recursive = false;
    beside.skipExisting = true;
    leftOut.clear();
    const std::string why =
        copyRegularFiles(dir + "/source", program->parent_path(), beside, leftOut);
    if (!why.empty()) {
        s.error = "cannot put the learner's files beside the program: " + why;
        return s;
    }
    s.program = *program;
    return s;
}
