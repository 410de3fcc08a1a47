// A program built here on its own private X display, started as it is or
// under a command prefix: the backend of the Linux build.
#ifndef ZENTIL_HARNESS_NATIVE_BACKEND_H
#define ZENTIL_HARNESS_NATIVE_BACKEND_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"
#include "sandbox.h"
#include "xhost.h"

struct NativeProgram {
    std::string path;
    std::string dir;  // where it starts when the caller names no folder
    std::string title = ViewerTitle;
    std::vector<std::string> arguments = {};
    // Run in this sandbox, if given; its folder stays readable.
    std::optional<Sandbox> sandbox = {};
};

// A program built beside the harness, in the folder with its shaders.
NativeProgram builtProgram(const Program& program);
// The viewer, so built.
const NativeProgram& builtViewer();

// What every program built here is started under: the build's emulator
// (CMAKE_CROSSCOMPILING_EMULATOR), nothing in a native build.
const std::vector<std::string>& launchPrefix();

// The command that starts `program`: `wrapper` (valgrind, say), the launch
// prefix, then the program alone.
std::vector<std::string> nativeCommand(const std::string& program,
                                       const std::vector<std::string>& wrapper = {});

class NativeBackend : public ViewerBackend {
public:
    // Keys reach it with XSendEvent unless `keys` makes another injector.
    using MakeKeys = std::unique_ptr<KeyInjector> (*)();
    explicit NativeBackend(NativeProgram program = builtViewer(),
                           std::vector<std::string> wrapper = {}, MakeKeys keys = sendEventKeys);

    const char* name() const override { return "native"; }
    StartedViewer start(const ViewerStart& how) const override;
    bool environment() const override { return true; }
    bool reads(SpecialFile) const override { return true; }
    bool closesStreams() const override { return true; }
    // Not under an emulator, into which the clock's library would be
    // preloaded instead of the program.
    bool clocks() const override;

private:
    NativeProgram program_;
    std::vector<std::string> wrapper_;
    MakeKeys keys_;
};

// The backend that starts `program` as this build made it.
std::unique_ptr<ViewerBackend> nativeBackend(const Program& program);

#endif
