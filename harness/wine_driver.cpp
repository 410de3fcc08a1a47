// The Windows build of the viewer under wine, each on its own private X
// display with its own wine prefix: one wine server serves one display, so
// viewers on different displays cannot share a prefix.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wine_driver.h"

#include "driver.h"
#include "files.h"
#include "process.h"
#include "xhost.h"

namespace {

// Runs a helper program to its end; true if it ended with status 0.
bool runToEnd(std::vector<std::string> argv, std::vector<std::string> env = {}) {
    ChildProcess helper(ChildOptions{std::move(argv), "", std::move(env)});
    const std::optional<int> status = helper.started() ? helper.waitExit(Patience) : std::nullopt;
    return status && *status == 0;
}

// Ends the prefix's server, if one runs, and waits until it is gone. Wine
// finds a prefix's server by the folder's inode number, which a folder made
// later may get again: a server that outlived its folder would answer for
// the new one, and the programs started there would end at once, silently.
void endServer(const std::string& prefix) {
    runToEnd({"wineserver", "-k"}, {"WINEPREFIX=" + prefix});
    runToEnd({"wineserver", "-w"}, {"WINEPREFIX=" + prefix});
}

class WineLauncher : public Launcher {
public:
    explicit WineLauncher(WineProgram program) : program_(std::move(program)) {}
    ~WineLauncher() override {
        // The prefix's server and wine's background programs would otherwise
        // outlive the test on a display that is about to go.
        if (prefixMade_) endServer(prefix());
    }

    std::unique_ptr<ChildProcess> launch(ChildOptions options, std::string& error) override {
        if (!home_.ok()) {
            error = "cannot make a temporary folder";
            return nullptr;
        }
        // Hard links make the copy take milliseconds, but wine writes a
        // registry file that has more than one link in place: those three
        // are copied.
        const std::string& from = program_.preparedPrefix;
        if (!runToEnd({"cp", "-al", from, prefix()}) ||
            !runToEnd({"cp", "--remove-destination", from + "/system.reg", from + "/user.reg",
                       from + "/userdef.reg", prefix()})) {
            error = "cannot copy the wine prefix " + from;
            return nullptr;
        }
        prefixMade_ = true;
        endServer(prefix());  // one of a removed folder with the same inode
        options.argv = {"wine", program_.exe};
        if (options.workdir.empty()) options.workdir = program_.dir;
        options.env.insert(options.env.end(), {"WINEPREFIX=" + prefix(), "WINEDEBUG=-all",
                                               // No offer to download Mono or Gecko.
                                               "WINEDLLOVERRIDES=mscoree,mshtml="});
        auto viewer = std::make_unique<ChildProcess>(options);
        if (viewer->started()) return viewer;
        error = "cannot start wine: " + viewer->error();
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
    std::string prefix() const { return home_ / "prefix"; }

    WineProgram program_;
    TempDir home_{"zentil-wine"};
    bool prefixMade_ = false;
};

// Wine drops the modifiers of keys sent with XSendEvent, while XTEST keys
// arrive as typed, to the window with the input focus.
class XTestKeys : public KeyInjector {
public:
    bool usable(Display* display, std::string& error) override {
        int event = 0, errorBase = 0, major = 0, minor = 0;
        if (XTestQueryExtension(display, &event, &errorBase, &major, &minor)) return true;
        error = "the display has no XTEST";
        return false;
    }

    bool send(Display* display, Window, const TypedKey& key) override {
        std::vector<KeyCode> modifiers;
        if (key.modifiers & ControlMask)
            modifiers.push_back(XKeysymToKeycode(display, XK_Control_L));
        if (key.modifiers & ShiftMask) modifiers.push_back(XKeysymToKeycode(display, XK_Shift_L));
        auto press = [&](KeyCode code, bool down) {
            return code != 0 &&
                   XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime) != 0;
        };
        bool ok = true;
        for (KeyCode m : modifiers) ok = press(m, true) && ok;
        ok = press(key.code, true) && press(key.code, false) && ok;
        for (KeyCode m : modifiers) ok = press(m, false) && ok;
        XFlush(display);
        return ok;
    }
};

}  // namespace

WineBackend::WineBackend(WineProgram program) : program_(std::move(program)) {}

StartedViewer WineBackend::start(const ViewerStart& how) const {
    return startOnXHost(std::make_unique<WineLauncher>(program_), std::make_unique<XTestKeys>(),
                        how);
}
