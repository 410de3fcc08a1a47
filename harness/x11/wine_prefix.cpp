#include "wine_prefix.h"

#include <chrono>
#include <optional>
#include <utility>

#include "process.h"

namespace {

// Runs a helper program to its end; true if it ended with status 0.
bool runToEnd(std::vector<std::string> argv, std::vector<std::string> env = {}) {
    ChildProcess helper(ChildOptions{std::move(argv), "", std::move(env)});
    const std::optional<int> status =
        helper.started() ? helper.waitExit(std::chrono::seconds(30)) : std::nullopt;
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

}  // namespace

WinePrefix::~WinePrefix() {
    if (made_) endServer(path());
}

bool WinePrefix::make() {
    if (!home_.ok()) {
        error_ = "cannot make a temporary folder";
        return false;
    }
    // Hard links make the copy take milliseconds, but wine writes a registry
    // file that has more than one link in place: those three are copied.
    const std::string& from = prepared_;
    if (!runToEnd({"cp", "-al", from, path()}) ||
        !runToEnd({"cp", "--remove-destination", from + "/system.reg", from + "/user.reg",
                   from + "/userdef.reg", path()})) {
        error_ = "cannot copy the wine prefix " + prepared_;
        return false;
    }
    made_ = true;
    endServer(path());  // one of a removed folder with the same inode
    return true;
}

std::vector<std::string> WinePrefix::env() const {
    // No offer to download Mono or Gecko.
    return {"WINEPREFIX=" + path(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}
