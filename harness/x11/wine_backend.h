// The Windows build of a program under wine, on its own private X display
// with its own copy of a prepared wine prefix.
#ifndef ZENTIL_HARNESS_WINE_BACKEND_H
#define ZENTIL_HARNESS_WINE_BACKEND_H

#include <memory>
#include <optional>
#include <string>

#include "driver.h"
#include "sandbox.h"

struct WineProgram {
    std::string exe;             // NAME.exe, its DLLs beside it
    std::string dir;             // where it starts when the caller names no folder
    std::string title;           // its window's title
    std::string preparedPrefix;  // made once with wineboot, copied for each start
    // Run in this sandbox, if given; its folder stays readable and its
    // prefix writable.
    std::optional<Sandbox> sandbox = {};
};

class WineBackend : public ViewerBackend {
public:
    explicit WineBackend(WineProgram program);
    const char* name() const override { return "wine"; }
    StartedViewer start(const ViewerStart& how) const override;
    bool environment() const override { return true; }
    bool reads(SpecialFile) const override { return true; }
    bool closesStreams() const override { return true; }

private:
    WineProgram program_;
};

// The backend that starts `program` from the unpacked zip the build names.
std::unique_ptr<ViewerBackend> wineBackend(const Program& program);

#endif
