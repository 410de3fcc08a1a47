/*
 * Turns a program's name into a running process on a private X display. The lookup in the table
 * CMake writes gives path, folder and title; the backend's start builds the command line from
 * wrapper, emulator and program, and makes a clock link if one is asked for. It hands both, with a
 * launcher, to startOnXHost. The launcher adds what depends on the child's options: folder,
 * environment and sandbox.
 */
#include "native_backend.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

// The built programs' paths and folders, and the emulator's command, written
// by CMake.
#include "native_viewer.inc"

namespace {

class NativeLauncher : public Launcher {
public:
    // With a `clock`, the program is put on it: the clock's library
    // preloaded, told where the socket is.
    NativeLauncher(NativeProgram program, std::vector<std::string> command, const ClockLink* clock)
        : program_(std::move(program)), command_(std::move(command)), clock_(clock) {}

    // Null means the start failed, with the reason left in error_. The options come by value, so
    // what is added here stays with this one start.
    std::unique_ptr<ChildProcess> launch(ChildOptions options) override {
        options.argv = command_;
        if (options.workdir.empty()) options.workdir = program_.dir;
        std::string preload;
#ifdef VIEWER_SANITIZER_ENV
        // The sanitizer's runtime first, as it must be.
        preload = std::string(VIEWER_SANITIZER_ENV).substr(std::strlen("LD_PRELOAD="));
        options.env.push_back(VIEWER_LSAN_OPTIONS);
#endif
        if (clock_) {
            preload += (preload.empty() ? "" : " ") + clockLibrary();
            options.env.push_back("ZENTIL_CLOCK=" + clock_->socketPath());
        }
        // One entry carries the whole list, since the loader reads a single LD_PRELOAD, its
        // libraries split at spaces: with both in use it reads "LD_PRELOAD=<sanitizer> <clock
        // library>".
        if (!preload.empty()) options.env.push_back("LD_PRELOAD=" + preload);
        if (program_.sandbox) {
            // A copy, so that the folders added for this start do not pile up in program_.
            Sandbox sandbox = *program_.sandbox;
            sandbox.readable.push_back(program_.dir);
            if (clock_) {
                sandbox.readable.push_back(clock_->folder());
                // The library's folder, its path cut before the last slash: /a/b/c.so gives /a/b.
                sandbox.readable.push_back(
                    clockLibrary().substr(0, clockLibrary().find_last_of('/')));
            }
#ifdef VIEWER_SANITIZER_ENV
            // The leak checker's suppressions, in a checkout the sandbox
            // may hide (under the home folder or /tmp).
            sandbox.readable.push_back(VIEWER_LSAN_DIR);
#endif
            // Comes after command, folder and environment are set, so that sandboxed() is given
            // them complete.
            options = sandboxed(std::move(options), sandbox);
        }
        auto viewer = std::make_unique<ChildProcess>(options);
        if (viewer->started()) return viewer;
        error_ = "cannot start " + program_.path + ": " + viewer->error();
        return nullptr;
    }
    std::string title() const override { return program_.title; }
    bool ownProcess() const override { return true; }

private:
    NativeProgram program_;
    std::vector<std::string> command_;
    const ClockLink* clock_;
};

}  // namespace

NativeProgram builtProgram(const Program& program) {
    for (const auto& built : BuiltPrograms)
        if (std::string(built[0]) == program.name) return {built[1], built[2], program.title};
    // Not built here: starting it fails, saying which.
    return {program.name, "", program.title};
}

const NativeProgram& builtViewer() {
    // Looked up at the first call and kept until the process ends, so the reference handed out
    // stays valid.
    static const NativeProgram viewer = builtProgram(ColourCube);
    return viewer;
}

const std::vector<std::string>& launchPrefix() {
    static const std::vector<std::string> prefix = EmulatorCommand;
    return prefix;
}

std::vector<std::string> nativeCommand(const std::string& program,
                                       const std::vector<std::string>& wrapper) {
    std::vector<std::string> command = wrapper;
    // The wrapper stays outermost: wrapper {valgrind} and prefix {emu} give valgrind emu program.
    // The program comes last, so a caller can append its arguments.
    command.insert(command.end(), launchPrefix().begin(), launchPrefix().end());
    command.push_back(program);
    return command;
}

NativeBackend::NativeBackend(NativeProgram program, std::vector<std::string> wrapper, MakeKeys keys)
    : program_(std::move(program)), wrapper_(std::move(wrapper)), keys_(keys) {}

bool NativeBackend::clocks() const { return launchPrefix().empty(); }

StartedViewer NativeBackend::start(const ViewerStart& how) const {
    if (how.clock && !clocks())
        return {nullptr, "a program started under an emulator cannot be put on the clock"};
    std::vector<std::string> command = nativeCommand(program_.path, wrapper_);
    command.insert(command.end(), program_.arguments.begin(), program_.arguments.end());
    std::unique_ptr<ClockLink> clock;
    if (how.clock) {
        clock = std::make_unique<ClockLink>();
        if (!clock->ok()) return {nullptr, clock->error()};
    }
    // The launcher only borrows the clock. Moving the unique_ptr below leaves the object where it
    // is, so this pointer holds as long as the new owner keeps it.
    auto launcher = std::make_unique<NativeLauncher>(program_, std::move(command), clock.get());
    return startOnXHost(std::move(launcher), keys_(), how, std::move(clock));
}

std::unique_ptr<ViewerBackend> nativeBackend(const Program& program) {
    return std::make_unique<NativeBackend>(builtProgram(program));
}
