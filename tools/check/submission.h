// A learner's submission as a folder: built first where it holds sources, in
// the same sandbox as the program it makes, so that the program checked is
// the one the learner's own files make.
#ifndef ZENTIL_TOOLS_CHECK_SUBMISSION_H
#define ZENTIL_TOOLS_CHECK_SUBMISSION_H

#include <memory>
#include <string>
#include <vector>

#include "files.h"

struct Submission {
    // The program to check; empty if none was made, and then why in
    // `error` (for a failed build, its first error line, with the paths
    // relative to the learner's folder) and the build's output in `log`.
    std::string program;
    bool built = true;  // false: the sources did not build
    std::string error;
    std::string log;
    // What of the learner's files (or of what the build made) the checker
    // left out, a line each: `left out NAME: a symbolic link`.
    std::vector<std::string> notes;
    // The private copy the build ran in, removed with this.
    std::unique_ptr<TempDir> folder;
};

// The program that `folder` holds or makes:
// - with a CMakeLists.txt: configured and built with the package installed
//   in `package` on CMAKE_PREFIX_PATH (find_package(Zentil) and
//   zentil_add_program, or find_package(GLUT) and the like);
// - with .cpp files and no CMakeLists.txt: compiled as one program with the
//   package's flags;
// - with no sources: the one executable it holds.
// Where a build makes several programs, the one named colorcube is taken.
// It runs from its own folder, which holds the learner's top-level files
// (their shaders) beside it. The build runs in the sandbox unless not
// `sandboxed`. Only regular files and folders are copied, built or taken as
// the program: a symbolic link (or a device, a pipe, a socket) is never
// followed, and is named in `notes`.
Submission prepareSubmission(const std::string& folder, const std::string& package, bool sandboxed);

#endif
