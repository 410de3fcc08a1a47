#include "program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

#include "limits.h"
#include "native_backend.h"
#include "sandbox.h"
#include "text.h"
#include "viewer_cases.h"
#include "web_backend.h"
#include "wine_backend.h"

namespace {

const std::chrono::seconds SlowCheckTime = Limits.slowCheckTime;
#ifdef ZENTIL_CHECK_SANITIZED
// A checker built with the sanitizers checks programs built with them, whose
// runs are several times slower.
const std::chrono::seconds CheckTime = SlowCheckTime;
#else
const std::chrono::seconds CheckTime = Limits.checkTime;
#endif

// The check's time: an exercise's where it sets one, but never less than a
// slow program is given (under wine, a page, a sanitized build).
std::chrono::seconds checkTimeFor(const ProgramShape& shape, bool slow) {
    const std::chrono::seconds own = slow ? SlowCheckTime : CheckTime;
    if (!shape.checkTime) return own;
    return own > Limits.checkTime ? std::max(*shape.checkTime, own) : *shape.checkTime;
}

// A program that runs from a folder: native, or under wine; in a sandbox
// where its private folder, if it has one, is the only place it can write.
class FolderProgram : public CheckedProgram {
public:
    using MakeBackend = std::function<std::unique_ptr<ViewerBackend>(std::optional<Sandbox>)>;
    FolderProgram(std::string dir, MakeBackend make, bool sandboxed, std::chrono::seconds time,
                  ProgramShape shape, SandboxLimits limits)
        : dir_(std::move(dir)),
          make_(std::move(make)),
          sandboxed_(sandboxed),
          time_(time),
          shape_(std::move(shape)),
          limits_(limits) {}

    std::chrono::seconds checkTime() const override { return time_; }

    std::optional<std::string> ownShader(const std::string& name) const override {
        // Regular files alone, as its copies are: a link could name any file.
        struct stat st {};
        const std::string path = dir_ + "/" + name;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
        return readFile(path);
    }

    CheckedRun start(std::chrono::steady_clock::time_point endBy) const override {
        ViewerStart how{dir_, {}};
        how.endBy = endBy;
        how.clock = shape_.clock;
        return {nullptr, backend({})->start(how)};
    }

    CheckedRun startWith(const ShaderTexts& replaced,
                         std::chrono::steady_clock::time_point endBy) const override {
        auto folder = std::make_unique<TempDir>("zentil-check");
        if (!folder->ok()) return {nullptr, {nullptr, "cannot make a temporary folder"}};
        // The program's own files as regular files alone, copied outside
        // the sandbox: a link among them could name any file the checker
        // may read. One it does not have stays missing, as it is.
        RegularCopy own;
        own.recursive = false;
        for (const std::string& name : {shape_.vertexShader, shape_.fragmentShader})
            if (replaced.find(name) == replaced.end()) own.only.push_back(name);
        std::vector<LeftOut> leftOut;
        if (!own.only.empty()) {
            const std::string why = copyRegularFiles(dir_, folder->path(), own, leftOut);
            if (!why.empty()) return {nullptr, {nullptr, why}};
            if (!leftOut.empty())
                return {
                    nullptr,
                    {nullptr, "left out " + leftOut.front().path + ": " + leftOut.front().what}};
        }
        for (const std::string& name : {shape_.vertexShader, shape_.fragmentShader}) {
            const auto it = replaced.find(name);
            if (it != replaced.end() && it->second && !writeFile(*folder / name, *it->second))
                return {nullptr, {nullptr, "cannot write " + (*folder / name)}};
        }
        ViewerStart how{folder->path(), {}};
        how.endBy = endBy;
        how.clock = shape_.clock;
        StartedViewer viewer = backend({folder->path()})->start(how);
        return {std::move(folder), std::move(viewer)};
    }

    std::string title(ViewerDriver&) const override { return shape_.title; }

private:
    std::unique_ptr<ViewerBackend> backend(std::vector<std::string> workdirs) const {
        if (!sandboxed_) return make_(std::nullopt);
        Sandbox sandbox;
        sandbox.inMemory = std::move(workdirs);
        sandbox.limits = limits_;
        return make_(sandbox);
    }

    std::string dir_;
    MakeBackend make_;
    bool sandboxed_;
    std::chrono::seconds time_;
    ProgramShape shape_;
    SandboxLimits limits_;
};

// A page served elsewhere, in the browser that the web backend drives.
class PageProgram : public CheckedProgram {
public:
    PageProgram(std::string url, std::chrono::seconds time, bool clock)
        : url_(std::move(url)), time_(time), clock_(clock) {}

    // A page has no X server of its own to hold: its runs end with the
    // driver's waits.
    CheckedRun start(std::chrono::steady_clock::time_point) const override {
        return startWith({}, {});
    }

    CheckedRun startWith(const ShaderTexts& replaced,
                         std::chrono::steady_clock::time_point) const override {
        Started<WebDriver> started = WebDriver::startAt(url_, replaced, clock_);
        return {nullptr, {std::move(started.driver), std::move(started.error)}};
    }

    std::string title(ViewerDriver& driver) const override {
        return static_cast<WebDriver&>(driver).title();
    }
    std::chrono::seconds checkTime() const override { return time_; }
    std::optional<std::string> ownShader(const std::string&) const override { return std::nullopt; }

private:
    std::string url_;
    std::chrono::seconds time_;
    bool clock_;
};

}  // namespace

std::unique_ptr<CheckedProgram> CheckedProgram::make(const std::string& program,
                                                     const std::string& winePrefix, bool sandboxed,
                                                     std::string& error, const ProgramShape& shape,
                                                     const SandboxLimits& limits) {
    if (program.rfind("http://", 0) == 0)
        return std::make_unique<PageProgram>(program, checkTimeFor(shape, true), shape.clock);
    // Pages are checked as scripts/web serves them, over http://; an
    // https:// one would need its certificate trusted by the browser here.
    const std::size_t scheme = program.find("://");
    if (scheme != std::string::npos && scheme > 0 &&
        program.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+.-") >=
            scheme) {
        error = "only http:// URLs are taken: " + program;
        return nullptr;
    }
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(program, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) {
        error = program + " is not a file";
        return nullptr;
    }
    const std::string dir = path.parent_path();
    if (sandboxed && !sandboxProblem().empty()) {
        error = "cannot run " + program + " in a sandbox: " + sandboxProblem() +
                " (--no-sandbox runs it with all the rights of the user running the check)";
        return nullptr;
    }
    if (endsWith(program, ".exe", true)) {
        if (shape.clock) {
            error =
                "a Windows program cannot be put on the exercise's clock: under wine its "
                "freeglut is a DLL beside it, into which no library is preloaded (" +
                program + ")";
            return nullptr;
        }
        if (winePrefix.empty()) {
            error = "a Windows program needs a prepared wine prefix (--wine-prefix)";
            return nullptr;
        }
        return std::make_unique<FolderProgram>(
            dir,
            [=](std::optional<Sandbox> sandbox) {
                return std::make_unique<WineBackend>(
                    WineProgram{path, dir, shape.title, winePrefix, std::move(sandbox)});
            },
            sandboxed, checkTimeFor(shape, true), shape, limits);
    }
    if (access(path.c_str(), X_OK) != 0) {
        error = program + " is not executable";
        return nullptr;
    }
    if (shape.clock && !launchPrefix().empty()) {
        error =
            "a program started under an emulator cannot be put on the exercise's clock: "
            "the clock's library would be preloaded into the emulator (" +
            program + ")";
        return nullptr;
    }
    return std::make_unique<FolderProgram>(
        dir,
        [=](std::optional<Sandbox> sandbox) {
            return std::make_unique<NativeBackend>(
                NativeProgram{path, dir, shape.title, {}, std::move(sandbox)});
        },
        sandboxed, checkTimeFor(shape, false), shape, limits);
}
