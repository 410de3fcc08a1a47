#include "sandbox.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <optional>
#include <utility>

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The namespaces and lifetime every sandbox has: all namespaces (the user's
// where one is needed and allowed; the network's leaves only a loopback of
// its own), the child killed when bubblewrap goes, a session of its own so
// that it cannot type into the invoking terminal.
const char* const Isolation[] = {"--unshare-all", "--die-with-parent", "--new-session"};

std::string realPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    return ec ? path : real.string();
}

}  // namespace

std::string sandboxProblem() {
    static const std::string problem = [] {
        std::vector<std::string> argv = {"bwrap", "--ro-bind", "/", "/"};
        argv.insert(argv.end(), std::begin(Isolation), std::end(Isolation));
        argv.push_back("true");
        ChildProcess probe(ChildOptions{argv, "", {}});
        if (!probe.started()) return std::string("bubblewrap (bwrap) is not installed");
        const std::optional<int> status = probe.waitExit(std::chrono::seconds(10));
        if (status && *status == 0) return std::string();
        std::string why = probe.stderrText();
        while (!why.empty() && why.back() == '\n') why.pop_back();
        return "bubblewrap cannot make a sandbox here (are user namespaces allowed?)" +
               (why.empty() ? std::string() : ": " + why);
    }();
    return problem;
}

ChildOptions sandboxed(ChildOptions options, const Sandbox& sandbox) {
    std::vector<std::string> argv = {"bwrap", "--ro-bind", "/",      "/",
                                     "--dev", "/dev",      "--proc", "/proc"};
    argv.insert(argv.end(), std::begin(Isolation), std::end(Isolation));
    const std::string size = std::to_string(sandbox.tmpBytes);
    // The invoking user's files (keys, mail, settings) are not the
    // program's to read.
    const char* home = std::getenv("HOME");
    if (home != nullptr && std::string(home) != "/" && isFolder(home))
        argv.insert(argv.end(), {"--tmpfs", home});
    argv.insert(argv.end(), {"--size", size, "--tmpfs", "/tmp", "--dir", "/tmp/home", "--size",
                             size, "--tmpfs", "/dev/shm"});
    // At their real paths: a mount cannot be made on a symbolic link (/bin
    // is one on Debian).
    for (const std::string& dir : sandbox.readable)
        argv.insert(argv.end(), {"--ro-bind", realPath(dir), realPath(dir)});
    for (const std::string& dir : sandbox.writable)
        argv.insert(argv.end(), {"--bind", realPath(dir), realPath(dir)});
    for (const std::string& setting : options.env) {
        // A local display's socket in the new /tmp; the abstract one is out
        // of reach in a network namespace of its own.
        if (setting.rfind("DISPLAY=:", 0) != 0) continue;
        const std::string number = setting.substr(9, setting.find('.') - 9);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        argv.insert(argv.end(), {"--ro-bind", socket, socket});
    }
    if (!options.workdir.empty()) argv.insert(argv.end(), {"--chdir", options.workdir});
    // Only the settings it is given, and a PATH to find helpers in.
    argv.push_back("--clearenv");
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                    "HOME=/tmp/home", "TMPDIR=/tmp"};
    env.insert(env.end(), options.env.begin(), options.env.end());
    for (const std::string& setting : env) {
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) continue;
        argv.insert(argv.end(), {"--setenv", setting.substr(0, eq), setting.substr(eq + 1)});
    }
    argv.push_back("--");
    argv.insert(argv.end(), options.argv.begin(), options.argv.end());
    options.argv = std::move(argv);
    options.env.clear();
    options.stderrCap = std::min(options.stderrCap, sandbox.stderrBytes);
    return options;
}
