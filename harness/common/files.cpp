#include "files.h"

#include "stopping.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Folders nested deeper are left out: each level holds two descriptors open.
const int DeepestFolder = 64;

// A descriptor, closed however the copy ends.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string failed(const std::string& what, const std::string& path) {
    // Not strerror: copies run on several threads at once.
    return "cannot " + what + " " + (path.empty() ? "." : path) + ": " +
           std::error_code(errno, std::generic_category()).message();
}

const char* kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    return "neither a file nor a folder";
}

// The names in the folder `dir`, sorted, so that what is left out is said
// in the same order every time.
bool namesIn(int dir, std::vector<std::string>& names) {
    // A descriptor of its own: readdir moves the one it is given.
    const int again = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (again < 0) return false;
    DIR* d = fdopendir(again);
    if (d == nullptr) {
        close(again);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent* e = readdir(d);
        if (e == nullptr) {
            ok = errno == 0;
            break;
        }
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return ok;
}

bool copyBytes(int in, int out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, std::size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

std::string copyTree(int from, int to, const std::string& at, const RegularCopy& how, int depth,
                     std::vector<LeftOut>& leftOut) {
    std::vector<std::string> names;
    if (!namesIn(from, names)) return failed("read the folder", at);
    for (const std::string& name : names) {
        if (depth == 0 && !how.only.empty() &&
            std::find(how.only.begin(), how.only.end(), name) == how.only.end())
            continue;
        std::string path = at;
        if (!path.empty()) path += "/";
        path += name;
        struct stat st {};
        if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // gone since the folder was read
            return failed("read", path);
        }
        const bool folder = S_ISDIR(st.st_mode);
        if (!folder && !S_ISREG(st.st_mode)) {
            leftOut.push_back({path, kindOf(st.st_mode)});
            continue;
        }
        if (folder && !how.recursive) continue;
        if (folder && depth + 1 >= DeepestFolder) {
            leftOut.push_back({path, "a folder nested too deep"});
            continue;
        }
        // Opened without following a link and without waiting for a pipe's
        // writer: what was read above may have been replaced since, so what
        // counts is what the opened file is.
        const Fd in(
            openat(from, name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (folder ? O_DIRECTORY : 0)));
        if (in.get() < 0) {
            if (errno == ENOENT) continue;
            if (errno == ELOOP || errno == ENOTDIR || errno == ENXIO) {
                leftOut.push_back(
                    {path, errno == ELOOP ? "a symbolic link" : "replaced while it was copied"});
                continue;
            }
            return failed("open", path);
        }
        if (fstat(in.get(), &st) != 0) return failed("read", path);
        if (S_ISDIR(st.st_mode) != folder || (!folder && !S_ISREG(st.st_mode))) {
            leftOut.push_back({path, kindOf(st.st_mode)});
            continue;
        }
        if (folder) {
            if (mkdirat(to, name.c_str(), 0755) != 0 && errno != EEXIST)
                return failed("make the copy of", path);
            const Fd out(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (out.get() < 0) return failed("open the copy of", path);
            std::string why = copyTree(in.get(), out.get(), path, how, depth + 1, leftOut);
            if (!why.empty()) return why;
            continue;
        }
        const int create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int made = openat(to, name.c_str(), create, 0600);
        if (made < 0 && errno == EEXIST) {
            if (how.skipExisting) continue;
            if (unlinkat(to, name.c_str(), 0) != 0) return failed("replace the copy of", path);
            made = openat(to, name.c_str(), create, 0600);
        }
        const Fd out(made);
        if (out.get() < 0) return failed("make the copy of", path);
        if (!copyBytes(in.get(), out.get())) return failed("copy", path);
        // Its permissions (a script's x bit), not the umask's; no set-id bit.
        if (fchmod(out.get(), st.st_mode & 0777) != 0) return failed("copy", path);
    }
    return "";
}

}  // namespace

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

namespace {

// A new file beside `path` for its next bytes, or -1; its name in `made`.
int besideIt(const std::string& path, std::string& made) {
    const std::filesystem::path p(path);
    made = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(made.begin(), made.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    made = name.data();
    // mkstemp's 0600 is for its own files; these are to be read as the
    // writeFile's are.
    if (fd >= 0) fchmod(fd, 0644);
    return fd;
}

// A path that is not a regular file of its own (a device such as
// /dev/stdout, a pipe, a link) is written through, as writeFile does.
bool writtenThrough(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

}  // namespace

bool writeWhole(const std::string& path, const std::string& bytes) {
    if (writtenThrough(path)) return writeFile(path, bytes);
    std::string made;
    const int fd = besideIt(path, made);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    const bool written = close(fd) == 0 && done == bytes.size();
    if (written && rename(made.c_str(), path.c_str()) == 0) return true;
    unlink(made.c_str());
    return false;
}

bool canWrite(const std::string& path) {
    if (writtenThrough(path)) return access(path.c_str(), W_OK) == 0;
    std::string made;
    const int fd = besideIt(path, made);
    if (fd < 0) return false;
    close(fd);
    unlink(made.c_str());
    // A folder where the file would be cannot be renamed over.
    std::error_code ec;
    return !std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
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

std::string copyRegularFiles(const std::string& from, const std::string& to, const RegularCopy& how,
                             std::vector<LeftOut>& leftOut) {
    // `from` itself is the caller's path, followed as given; nothing below it is.
    const Fd in(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (in.get() < 0) return failed("read the folder", from);
    std::error_code ec;
    std::filesystem::create_directories(to, ec);
    if (ec) return "cannot make " + to + ": " + ec.message();
    const Fd out(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (out.get() < 0) return failed("open", to);
    return copyTree(in.get(), out.get(), "", how, 0, leftOut);
}
