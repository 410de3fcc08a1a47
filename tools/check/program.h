// The program that tools/check holds to the viewer's cases, whatever it is:
// a Linux executable, a Windows .exe under wine, or the URL of a page built
// on the project's page machinery. The one place where the checker meets the
// harness's backends.
#ifndef ZENTIL_TOOLS_CHECK_PROGRAM_H
#define ZENTIL_TOOLS_CHECK_PROGRAM_H

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "driver.h"
#include "files.h"
#include "sandbox.h"
#include "viewer_cases.h"

// What the checker looks for in a program: its window's title and the
// shader files beside it. The viewer's, unless an exercise names others;
// and the time its check may take, where an exercise sets it.
struct ProgramShape {
    std::string title = ViewerTitle;
    std::string vertexShader = VertexShaderFile;
    std::string fragmentShader = FragmentShaderFile;
    std::optional<std::chrono::seconds> checkTime;
    // Every run on the checker's clock (an exercise's clock line).
    bool clock = false;
};

// A started program, and the private folder it may run in.
struct CheckedRun {
    std::unique_ptr<TempDir> folder;
    StartedViewer viewer;
};

class CheckedProgram {
public:
    // What `program` names; null, and why in `error`, if it names nothing
    // that can be started. `winePrefix` is a prepared wine prefix, for a
    // .exe. A program run from a folder is `sandboxed` in bubblewrap, each
    // run within `limits`; a page is in the browser's own sandbox.
    static std::unique_ptr<CheckedProgram> make(const std::string& program,
                                                const std::string& winePrefix, bool sandboxed,
                                                std::string& error,
                                                const ProgramShape& shape = ProgramShape(),
                                                const SandboxLimits& limits = SandboxLimits());
    virtual ~CheckedProgram() = default;

    // Started as a user starts it: from its own folder, with its shaders.
    // The run is ended at `endBy`, whatever it is doing (ViewerStart::endBy).
    virtual CheckedRun start(std::chrono::steady_clock::time_point endBy) const = 0;
    // Started on a private copy of its shader files, with those named in
    // `replaced` replaced or taken away; its own files stay as they are.
    virtual CheckedRun startWith(const ShaderTexts& replaced,
                                 std::chrono::steady_clock::time_point endBy) const = 0;
    // The text of its own shader file of this name, as it lies beside it (a
    // regular file); nothing if it has none there, or lies elsewhere (a
    // page's). What a broken file is written in is taken from it.
    virtual std::optional<std::string> ownShader(const std::string& name) const = 0;
    // The most the whole check of it may take: under wine and in a
    // browser each run takes seconds to start.
    virtual std::chrono::seconds checkTime() const = 0;
    // The title of the window the driver found: on the X host only a window
    // of the viewer's title is found; a page says its own.
    virtual std::string title(ViewerDriver& driver) const = 0;
};

#endif
