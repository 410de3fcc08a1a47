/*
 * Reads and writes whole files as raw bytes, and ties a temporary folder to the lifetime of an
 * object.
 */
#include "files.h"

#include "stopping.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Flushing before the test lets a failure to write out buffered bytes show in the result.
    return bool(out.flush());
}

TempDir::TempDir(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern = (ec ? std::filesystem::path("/tmp") : base) / (prefix + "-XXXXXX");
    path_ = makeRegisteredFolder(pattern);
}

TempDir::~TempDir() {
    // An empty path means there is no folder to remove.
    if (path_.empty()) return;
    forgetFolder(path_);
    std::error_code ignored;  // what cannot be removed stays in the temporary folder
    std::filesystem::remove_all(path_, ignored);
}
