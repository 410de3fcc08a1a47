// Files and folders for the tests and the tools: whole-file reads and
// writes, temporary folders that are removed however the test ends, and
// copies of files not ours that never follow a link.
#ifndef ZENTIL_HARNESS_FILES_H
#define ZENTIL_HARNESS_FILES_H

#include <string>
#include <vector>

// The file's bytes; empty if it cannot be read.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& bytes);
// Writes `bytes` to `path` whole or not at all: into a new hidden file beside
// it, then renamed over it, so that a stop mid-write leaves the file as it
// was (or none), never a part of the new one that looks like a result.
bool writeWhole(const std::string& path, const std::string& bytes);
// Whether a file can be written at `path`, found by making one beside it
// and removing it: nothing is left behind, and what is there is kept.
bool canWrite(const std::string& path);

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

// An entry left out of a copy: its path below the folder copied, and what
// it is ("a symbolic link", "a device", "a named pipe", "a socket").
struct LeftOut {
    std::string path;
    std::string what;
};

struct RegularCopy {
    bool recursive = true;          // subfolders too; else the top-level files alone
    bool skipExisting = false;      // a name already in the copy keeps what it holds
    std::vector<std::string> only;  // the top-level names to copy; empty for all
};

// Copies the folder `from` into `to` (made where missing) as regular files
// and folders alone, for files a learner made: below `from`, every entry is
// opened relative to its folder's descriptor without following a link, and
// what it is is read from the opened file itself, so that no link (made
// before or during the copy) leads the copy elsewhere. Anything else is not
// copied and is added to `leftOut`. Empty if the copy was made; else why not.
std::string copyRegularFiles(const std::string& from, const std::string& to, const RegularCopy& how,
                             std::vector<LeftOut>& leftOut);

#endif
