// The snapshot tool run as a user runs it, for its tests: its exit status,
// what it wrote to standard error and the picture it saved.
#ifndef ZENTIL_TESTS_SNAPSHOT_RUN_H
#define ZENTIL_TESTS_SNAPSHOT_RUN_H

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cube_reference.h"
#include "files.h"
#include "image.h"
#include "lit_cube_reference.h"
#include "native_backend.h"
#include "process.h"

struct SnapshotRun {
    std::optional<int> status;  // nothing if it had not ended after two minutes
    std::string err;
    std::optional<Image> picture;
};

// snapshot OPTIONS... OUTPUT.png COMMAND... from `workdir`, with `env` added.
inline SnapshotRun runSnapshot(const std::vector<std::string>& options,
                               const std::vector<std::string>& command,
                               const std::string& workdir = "",
                               const std::vector<std::string>& env = {}) {
    TempDir out;
    // Under the build's emulator, as every program built here.
    std::vector<std::string> argv = nativeCommand(SNAPSHOT_PATH);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out / "frame.png");
    argv.insert(argv.end(), command.begin(), command.end());
    ChildProcess snapshot(ChildOptions{argv, workdir, env});
    SnapshotRun run;
    if (!snapshot.started()) {
        run.err = snapshot.error();
        return run;
    }
    run.status = snapshot.waitExit(std::chrono::minutes(2));
    run.err = snapshot.stderrText();
    const std::string png = readFile(out / "frame.png");
    if (!png.empty()) run.picture = decodePng(png);
    return run;
}

// The lit cube turned by `angle`, within the tolerance of every frame test.
inline ::testing::AssertionResult showsLitCube(const Image& frame, double angle) {
    const Image expected = renderLitCube(angle, frame.width, frame.height);
    if (matches(frame, {&expected})) return ::testing::AssertionSuccess();
    const int mismatches = countMismatches(frame, {&expected}, ColourTolerance);
    return ::testing::AssertionFailure()
           << mismatches << " of " << frame.width << " x " << frame.height
           << " pixels are not the cube at " << angle << " degrees";
}

#endif
