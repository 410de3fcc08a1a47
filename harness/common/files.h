// Files and folders for the tests: whole-file reads and writes, and
// temporary folders that are removed however the test ends.
#ifndef ZENTIL_HARNESS_FILES_H
#define ZENTIL_HARNESS_FILES_H

#include <string>

// The file's bytes; empty if it cannot be read.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);

// A new empty folder in the system's temporary folder ($TMPDIR, else /tmp),
// removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zentil");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

#endif
