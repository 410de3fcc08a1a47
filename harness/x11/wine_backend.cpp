// The Windows build of a program under wine, each on its own private X
// display with its own wine prefix: one wine server serves one display, so
// programs on different displays cannot share a prefix.
#include "wine_backend.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "wine_prefix.h"
#include "xhost.h"
#include "xtest_keys.h"

namespace {

class WineLauncher : public Launcher {
public:
    // The prefix goes (its server ended) after the program and before the
    // display.
    explicit WineLauncher(WineProgram program)
        : program_(std::move(program)), prefix_(program_.preparedPrefix) {}

    std::unique_ptr<ChildProcess> launch(ChildOptions options) override {
        if (!prefix_.make()) {
            error_ = prefix_.error();
            return nullptr;
        }
        options.argv = {"wine", program_.exe};
        if (options.workdir.empty()) options.workdir = program_.dir;
        const std::vector<std::string> wine = prefix_.env();
        options.env.insert(options.env.end(), wine.begin(), wine.end());
        if (program_.sandbox) {
            Sandbox sandbox = *program_.sandbox;
            sandbox.readable.push_back(program_.dir);
            sandbox.writable.push_back(prefix_.path());
            options = sandboxed(std::move(options), sandbox);
        }
        auto viewer = std::make_unique<ChildProcess>(options);
        if (viewer->started()) return viewer;
        error_ = "cannot start wine: " + viewer->error();
        return nullptr;
    }

    std::string title() const override { return program_.title; }
    // Resident memory and CPU time would be wine's as much as the program's.
    bool ownProcess() const override { return false; }

    std::string stderrText(const ChildProcess& viewer) const override {
        const std::string text = viewer.stderrText();
        std::string lf;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            lf += text[i];
        }
        return lf;
    }

private:
    WineProgram program_;
    WinePrefix prefix_;
};

}  // namespace

// The unpacked zip holds a folder for each program with NAME.exe, its
// shaders and its DLLs.
std::unique_ptr<ViewerBackend> wineBackend(const Program& program) {
    const std::string dir = std::string(WINE_ZIP_DIR) + "/" + program.name;
    return std::make_unique<WineBackend>(
        WineProgram{dir + "/" + program.name + ".exe", dir, program.title, WINE_PREFIX});
}

WineBackend::WineBackend(WineProgram program) : program_(std::move(program)) {}

StartedViewer WineBackend::start(const ViewerStart& how) const {
    if (how.clock) return {nullptr, "wine puts no program on the checker's clock"};
    return startOnXHost(std::make_unique<WineLauncher>(program_), xtestKeys(), how);
}
