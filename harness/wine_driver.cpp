// The Windows build of the viewer under wine, each on its own private X
// display with its own wine prefix: one wine server serves one display, so
// viewers on different displays cannot share a prefix.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"
#include "process.h"
#include "wine_prefix.h"
#include "xhost.h"

namespace {

// The unpacked zip, with a folder for each program that holds NAME.exe, its
// shaders and its DLLs, and a wine prefix prepared once (wineboot), copied
// for every program started.
const std::string ZipDir = WINE_ZIP_DIR;

class WineLauncher : public Launcher {
public:
    // The prefix goes (its server ended) after the viewer and before the
    // display.
    explicit WineLauncher(const Program& program) : program_(program) {}

    std::unique_ptr<ChildProcess> launch(ChildOptions options) override {
        if (!prefix_.make()) {
            error_ = prefix_.error();
            return nullptr;
        }
        const std::string dir = ZipDir + "/" + program_.name;
        options.argv = {"wine", dir + "/" + program_.name + ".exe"};
        if (options.workdir.empty()) options.workdir = dir;
        const std::vector<std::string> wine = prefix_.env();
        options.env.insert(options.env.end(), wine.begin(), wine.end());
        auto viewer = std::make_unique<ChildProcess>(options);
        if (viewer->started()) return viewer;
        error_ = "cannot start wine: " + viewer->error();
        return nullptr;
    }

    std::string title() const override { return program_.title; }
    // Resident memory and CPU time would be wine's as much as the viewer's.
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
    Program program_;
    WinePrefix prefix_{WINE_PREFIX};
};

class WineBackend : public ViewerBackend {
public:
    explicit WineBackend(const Program& program) : program_(program) {}
    const char* name() const override { return "wine"; }
    StartedViewer start(const ViewerStart& how) const override {
        return startOnXHost(std::make_unique<WineLauncher>(program_), xtestKeys(), how);
    }
    bool environment() const override { return true; }
    bool reads(SpecialFile) const override { return true; }
    bool closesStreams() const override { return true; }

private:
    Program program_;
};

[[maybe_unused]] const bool added = addBackend("wine", [](const Program& program) {
    return std::unique_ptr<ViewerBackend>(std::make_unique<WineBackend>(program));
});

}  // namespace
