#include "sandbox.h"

#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "files.h"
#include "stopping.h"

namespace {

namespace fs = std::filesystem;

// The namespaces, rights and lifetime every sandbox has: all namespaces,
// the user's among them even for root, so that its user is no one outside
// (the network's leaves only a loopback of its own); no capability, and no
// user namespace of its own making in which it would have them again; the
// child killed when bubblewrap goes, a session of its own so that it cannot
// type into the invoking terminal.
const char* const Isolation[] = {
    "--unshare-all", "--unshare-user", "--disable-userns", "--uid", "1000",
    "--gid",         "1000",           "--cap-drop",       "ALL",   "--die-with-parent",
    "--new-session"};

// What bubblewrap's failure to start one says, before its own words.
const std::string NamespacesRefused =
    "bubblewrap cannot make a sandbox here (are user namespaces allowed?)";

// Who it is inside, for the programs that look themselves up.
const char* const Passwd = "learner:x:1000:1000:learner:/tmp/home:/bin/sh\n";
const char* const Group = "learner:x:1000:\n";

// What it sees of the machine, read-only: the programs and libraries...
const char* const SystemFolders[] = {"/usr",   "/bin",   "/sbin",  "/lib",
                                     "/lib32", "/lib64", "/libx32"};
// ...and of /etc what the dynamic loader, the compilers (alternatives), the
// GL driver (glvnd, drirc) and wine (fonts) read.
const char* const SystemFiles[] = {"/etc/ld.so.cache",  "/etc/ld.so.conf", "/etc/ld.so.conf.d",
                                   "/etc/alternatives", "/etc/glvnd",      "/etc/drirc",
                                   "/etc/fonts",        "/etc/localtime",  "/etc/nsswitch.conf"};

// Calls refused with EPERM: what would change the machine or the sandbox
// (mounts, namespaces, modules, clocks, swap), reach the kernel's keys,
// BPF or performance counters, or open files by handle past the mounts.
// ptrace stays: it reaches only the sandbox's own processes, and the leak
// checker of a sanitized program needs it.
const char* const RefusedCalls[] = {"mount",
                                    "umount",
                                    "umount2",
                                    "pivot_root",
                                    "move_mount",
                                    "open_tree",
                                    "fsopen",
                                    "fsconfig",
                                    "fsmount",
                                    "fspick",
                                    "mount_setattr",
                                    "unshare",
                                    "setns",
                                    "keyctl",
                                    "add_key",
                                    "request_key",
                                    "bpf",
                                    "perf_event_open",
                                    "userfaultfd",
                                    "kexec_load",
                                    "kexec_file_load",
                                    "init_module",
                                    "finit_module",
                                    "delete_module",
                                    "reboot",
                                    "swapon",
                                    "swapoff",
                                    "syslog",
                                    "acct",
                                    "quotactl",
                                    "quotactl_fd",
                                    "lookup_dcookie",
                                    "open_by_handle_at",
                                    "name_to_handle_at",
                                    "iopl",
                                    "ioperm",
                                    "settimeofday",
                                    "clock_settime",
                                    "clock_adjtime",
                                    "adjtimex",
                                    "nfsservctl",
                                    "vhangup",
                                    "io_uring_setup",
                                    "io_uring_enter",
                                    "io_uring_register"};

const unsigned long NamespaceFlags[] = {CLONE_NEWNS,  CLONE_NEWUSER, CLONE_NEWPID,   CLONE_NEWNET,
                                        CLONE_NEWIPC, CLONE_NEWUTS,  CLONE_NEWCGROUP};

// The filter as the kernel takes it (classic BPF), made once with Debian's
// libseccomp.
const std::string& seccompProgram() {
    static const std::string program = [] {
        std::string bytes;
        scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
        if (ctx == nullptr) return bytes;
        bool ok = true;
        // Every architecture the kernel may run the sandbox's programs as,
        // whatever this build's own: a checker built for ARM64 and run under
        // qemu-user starts bubblewrap and the programs as the machine's, and
        // an x86-64 program may make 32-bit calls.
        for (const std::uint32_t arch :
             {std::uint32_t(SCMP_ARCH_X86_64), std::uint32_t(SCMP_ARCH_X86),
              std::uint32_t(SCMP_ARCH_X32), std::uint32_t(SCMP_ARCH_AARCH64),
              std::uint32_t(SCMP_ARCH_ARM)}) {
            const int added = seccomp_arch_add(ctx, arch);
            ok = (added == 0 || added == -EEXIST) && ok;
        }
        for (const char* name : RefusedCalls) {
            const int call = seccomp_syscall_resolve_name(name);
            if (call != __NR_SCMP_ERROR)
                ok = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), call, 0) == 0 && ok;
        }
        // clone3 keeps its flags in memory, which a filter cannot read:
        // refused as unknown, so that the C library falls back to clone,
        // whose flags it reads.
        ok = seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 && ok;
        // (The library's SCMP_A0 macros are C compound literals.)
        const auto refuseWhen = [&](int call, unsigned arg, scmp_datum_t mask, scmp_datum_t value) {
            scmp_arg_cmp masked{};
            masked.arg = arg;
            masked.op = SCMP_CMP_MASKED_EQ;
            masked.datum_a = mask;
            masked.datum_b = value;
            return seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(EPERM), call, 1, &masked) == 0;
        };
        for (const unsigned long flag : NamespaceFlags)
            ok = refuseWhen(SCMP_SYS(clone), 0, flag, flag) && ok;
        // Typing into a terminal it might still reach.
        for (const unsigned long request : {TIOCSTI, TIOCLINUX})
            ok = refuseWhen(SCMP_SYS(ioctl), 1, 0xFFFFFFFFul, request) && ok;
        const int fd = memfd_create("zentil-seccomp", MFD_CLOEXEC);
        if (ok && fd >= 0 && seccomp_export_bpf(ctx, fd) == 0) {
            const off_t size = lseek(fd, 0, SEEK_END);
            bytes.resize(size > 0 ? std::size_t(size) : 0);
            if (pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
        }
        if (fd >= 0) close(fd);
        seccomp_release(ctx);
        return bytes;
    }();
    return program;
}

// A descriptor holding `bytes`, read from its start, for bubblewrap; -1 if
// none can be made.
int descriptorOf(const std::string& bytes) {
    const int fd = memfd_create("zentil-sandbox", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string readLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The number after `key` in a file of "key value" lines (a cgroup's
// events); 0 if there is none.
long counted(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string name;
    long value = 0;
    while (in >> name >> value)
        if (name == key) return value;
    return 0;
}

bool put(const std::string& path, const std::string& value) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, value.data(), value.size()) == ssize_t(value.size());
    close(fd);
    return ok;
}

std::string sizeName(std::size_t bytes) {
    if (bytes % (std::size_t(1) << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    return std::to_string(bytes >> 20) + " MiB";
}

// Where this machine lets this user make cgroups that hold memory and
// processes: cgroup v2's one tree, or v1's memory and pids trees.
struct GroupTrees {
    bool v2 = false;
    std::vector<std::string> parents;  // v2: one; v1: memory's, then pids'
};

// This process's own group in a tree, from /proc/self/cgroup ("0::/path"
// for v2, "N:memory:/path" for v1).
std::optional<std::string> ownGroup(const std::string& controller) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string names = line.substr(a + 1, b - a - 1);
        std::istringstream list(names);
        std::string name;
        bool found = controller.empty() && names.empty();
        while (!found && std::getline(list, name, ',')) found = name == controller;
        if (found) return line.substr(b + 1);
    }
    return std::nullopt;
}

bool makeFolder(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Whether this user can make groups in `parent`: one made and removed.
// The empty groups of checks that are gone (killed before they could
// remove them) are removed on the way; a group still in use is not empty.
bool canMakeGroups(const std::string& parent) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(parent, ec)) {
        // A run's group is "PID-N"; another check's probe is not one.
        const std::string run = e.path().filename().string();
        const std::size_t dash = run.find('-');
        const std::string pid = run.substr(0, dash);
        if (dash == 0 || dash == std::string::npos ||
            pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (e.is_directory(ec) && !fs::exists("/proc/" + pid, ec)) rmdir(e.path().c_str());
    }
    const std::string probe = parent + "/probe-" + std::to_string(getpid());
    return mkdir(probe.c_str(), 0755) == 0 && rmdir(probe.c_str()) == 0;
}

std::optional<GroupTrees> findGroupTrees() {
    const std::string name = "zentil-check";
    const std::string root = "/sys/fs/cgroup";
    // v2: a group beside the machine's own at the top, where the top hands
    // memory and pids down; in it, each run's group.
    const std::string controllers = readLineOf(root + "/cgroup.controllers");
    if (controllers.find("memory") != std::string::npos &&
        controllers.find("pids") != std::string::npos) {
        const std::string parent = root + "/" + name;
        put(root + "/cgroup.subtree_control", "+memory +pids");
        if (makeFolder(parent) && put(parent + "/cgroup.subtree_control", "+memory +pids") &&
            canMakeGroups(parent))
            return GroupTrees{true, {parent}};
        return std::nullopt;
    }
    // v1: under this process's own group in each tree, so that the run
    // stays within what holds this process.
    GroupTrees trees;
    for (const std::string controller : {"memory", "pids"}) {
        const std::optional<std::string> own = ownGroup(controller);
        const std::string tree = (root + "/").append(controller);
        if (!own || access((tree + "/cgroup.procs").c_str(), F_OK) != 0) return std::nullopt;
        std::string parent = tree;
        if (*own != "/") parent += *own;
        parent += "/" + name;
        if (!makeFolder(parent) || !canMakeGroups(parent)) return std::nullopt;
        trees.parents.push_back(parent);
    }
    return trees;
}

const std::optional<GroupTrees>& groupTrees() {
    static const std::optional<GroupTrees> trees = findGroupTrees();
    return trees;
}

// What a sandboxed run holds while it lives: the descriptors bubblewrap
// reads, and the run's own cgroup, which the child joins before it starts
// and which is emptied and removed after it.
class SandboxRun : public ChildHold {
public:
    explicit SandboxRun(const SandboxLimits& limits) : limits_(limits) {}
    ~SandboxRun() override {
        for (const int fd : descriptors_) close(fd);
        for (const int fd : joins_) close(fd);
        for (const std::string& dir : groups_) removeControlGroup(dir);
    }
    SandboxRun(const SandboxRun&) = delete;
    SandboxRun& operator=(const SandboxRun&) = delete;

    // -1 if it cannot be made.
    int give(const std::string& bytes) {
        const int fd = descriptorOf(bytes);
        if (fd >= 0) descriptors_.push_back(fd);
        return fd;
    }

    // A group of its own with the limits, if the machine gives one.
    bool makeGroup() {
        const std::optional<GroupTrees>& trees = groupTrees();
        if (!trees) return false;
        static std::atomic<long> runs{0};
        const std::string name = std::to_string(getpid()) + "-" + std::to_string(++runs);
        v2_ = trees->v2;
        for (const std::string& parent : trees->parents) {
            groups_.push_back(parent);
            groups_.back() += "/" + name;
            if (!makeFolder(groups_.back())) return false;
            // Before anything joins it: a stop ends what it holds.
            registerControlGroup(groups_.back());
        }
        const std::string memory = std::to_string(limits_.memoryBytes);
        const std::string processes = std::to_string(limits_.processes);
        bool ok;
        if (v2_) {
            const std::string& g = groups_[0];
            ok = put(g + "/memory.max", memory) && put(g + "/pids.max", processes);
            put(g + "/memory.swap.max", "0");  // absent where the machine has no swap
        } else {
            ok = put(groups_[0] + "/memory.limit_in_bytes", memory) &&
                 put(groups_[1] + "/pids.max", processes);
            put(groups_[0] + "/memory.memsw.limit_in_bytes", memory);
        }
        for (const std::string& g : groups_) {
            const int fd = open((g + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) ok = false;
            if (fd >= 0) joins_.push_back(fd);
        }
        if (!ok) {
            // Half a group holds nothing: the run is held by its resource
            // limits instead.
            for (const int fd : joins_) close(fd);
            joins_.clear();
            for (const std::string& dir : groups_) removeControlGroup(dir);
            groups_.clear();
        }
        return ok;
    }

    void enter() const noexcept override {
        for (const int fd : joins_)
            if (write(fd, "0", 1) != 1) _exit(126);
    }

    std::string limitReached(std::optional<int> status) const override {
        // The signals the kernel sends at a process's own limits.
        if (status == 128 + SIGXCPU) return std::to_string(limits_.cpuSeconds) + " s of CPU time";
        if (status == 128 + SIGXFSZ) return sizeName(limits_.fileBytes) + " for a file";
        if (groups_.empty()) return "";
        const std::string memoryEvents =
            groups_[0] + (v2_ ? "/memory.events" : "/memory.oom_control");
        if (counted(memoryEvents, "oom_kill") > 0)
            return sizeName(limits_.memoryBytes) + " of memory";
        if (counted(groups_.back() + "/pids.events", "max") > 0)
            return std::to_string(limits_.processes) + " processes and threads";
        return "";
    }

private:
    SandboxLimits limits_;
    bool v2_ = false;
    std::vector<std::string> groups_;
    std::vector<int> joins_, descriptors_;
};

std::string realPath(const std::string& path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return ec ? path : real.string();
}

// The machine's system folders and files as the sandbox sees them.
std::vector<std::string> findSystemView() {
    std::vector<std::string> argv;
    for (const char* dir : SystemFolders) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(dir, ec);
        if (ec || !fs::exists(st)) continue;
        if (fs::is_symlink(st))
            argv.insert(argv.end(), {"--symlink", fs::read_symlink(dir, ec).string(), dir});
        else
            argv.insert(argv.end(), {"--ro-bind", dir, dir});
    }
    for (const char* file : SystemFiles) argv.insert(argv.end(), {"--ro-bind-try", file, file});
    return argv;
}

// The same for every run: looked up once.
const std::vector<std::string>& systemView() {
    static const std::vector<std::string> view = findSystemView();
    return view;
}

}  // namespace

std::string sandboxProblem() {
    static const std::string problem = [] {
        std::vector<std::string> argv = {"bwrap"};
        const std::vector<std::string>& view = systemView();
        argv.insert(argv.end(), view.begin(), view.end());
        argv.insert(argv.end(), std::begin(Isolation), std::end(Isolation));
        // The limits' own tool, which every run starts through.
        argv.insert(argv.end(), {"prlimit", "--core=0", "--", "true"});
        ChildProcess probe(ChildOptions{argv, "", {}});
        if (!probe.started()) return std::string("bubblewrap (bwrap) is not installed");
        const std::optional<int> status = probe.waitExit(std::chrono::seconds(10));
        if (status && *status == 0)
            return seccompProgram().empty() ? std::string("no seccomp filter can be made here")
                                            : std::string();
        std::string why = probe.stderrText();
        while (!why.empty() && why.back() == '\n') why.pop_back();
        return NamespacesRefused + (why.empty() ? std::string() : ": " + why);
    }();
    return problem;
}

bool namespacesRefused() {
    const std::string& problem = sandboxProblem();
    return problem.rfind(NamespacesRefused, 0) == 0 &&
           (problem.find("namespace") != std::string::npos ||
            problem.find("uid map") != std::string::npos);
}

std::string sandboxLimitsHeldBy() {
    const std::optional<GroupTrees>& trees = groupTrees();
    if (!trees) return "resource limits of each process";
    return trees->v2 ? "a cgroup (v2)" : "a cgroup (v1)";
}

ChildOptions sandboxed(ChildOptions options, const Sandbox& sandbox) {
    SandboxLimits limits = sandbox.limits;
    // Within a cap the caller set already, which no process may raise.
    if (options.fileSizeCap != 0)
        limits.fileBytes = std::min<std::uint64_t>(limits.fileBytes, options.fileSizeCap);
    auto run = std::make_shared<SandboxRun>(limits);
    const bool grouped = run->makeGroup();
    std::vector<std::string> argv = {"bwrap"};
    const std::vector<std::string>& view = systemView();
    argv.insert(argv.end(), view.begin(), view.end());
    argv.insert(argv.end(), {"--dev", "/dev", "--proc", "/proc"});
    argv.insert(argv.end(), std::begin(Isolation), std::end(Isolation));
    // Its descriptors: the filter, then who it is.
    const std::vector<int> given = {run->give(seccompProgram()), run->give(Passwd),
                                    run->give(Group)};
    argv.insert(argv.end(), {"--seccomp", "3", "--ro-bind-data", "4", "/etc/passwd",
                             "--ro-bind-data", "5", "/etc/group"});
    const std::string size = std::to_string(limits.tmpBytes);
    argv.insert(argv.end(), {"--size", size, "--tmpfs", "/tmp", "--dir", "/tmp/home", "--size",
                             size, "--tmpfs", "/dev/shm"});
    // At their real paths: a mount cannot be made on a symbolic link.
    for (const std::string& dir : sandbox.readable)
        argv.insert(argv.end(), {"--ro-bind", realPath(dir), realPath(dir)});
    for (const std::string& dir : sandbox.writable)
        argv.insert(argv.end(), {"--bind", realPath(dir), realPath(dir)});
    for (const std::string& dir : sandbox.inMemory) {
        const std::string real = realPath(dir);
        argv.insert(argv.end(), {"--size", size, "--tmpfs", real});
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(real, ec))
            if (e.is_regular_file(ec) && !e.is_symlink(ec))
                argv.insert(argv.end(), {"--ro-bind", e.path().string(), e.path().string()});
    }
    for (const std::string& setting : options.env) {
        // A local display's socket in the new /tmp; the abstract one is out
        // of reach in a network namespace of its own.
        if (setting.rfind("DISPLAY=:", 0) != 0) continue;
        const std::string number = setting.substr(9, setting.find('.') - 9);
        const std::string socket = "/tmp/.X11-unix/X" + number;
        argv.insert(argv.end(), {"--ro-bind", socket, socket});
    }
    if (!options.workdir.empty()) argv.insert(argv.end(), {"--chdir", options.workdir});
    // Only the settings it is given, and a PATH to find helpers in.
    argv.push_back("--clearenv");
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {"PATH=" + std::string(path ? path : "/usr/bin:/bin"),
                                    "HOME=/tmp/home", "TMPDIR=/tmp", "USER=learner",
                                    "LOGNAME=learner"};
    env.insert(env.end(), options.env.begin(), options.env.end());
    for (const std::string& setting : env) {
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) continue;
        argv.insert(argv.end(), {"--setenv", setting.substr(0, eq), setting.substr(eq + 1)});
    }
    argv.push_back("--");
    // Its limits, set inside: a limit of processes set outside would count
    // every process of the user running the check.
    const std::string cpu = std::to_string(limits.cpuSeconds);
    argv.insert(argv.end(),
                {"prlimit", "--cpu=" + cpu + ":" + std::to_string(limits.cpuSeconds + 5),
                 "--fsize=" + std::to_string(limits.fileBytes), "--core=0"});
    // Without a group, each process's own data, and the processes of the
    // sandbox's user, who is no one else.
    if (!grouped)
        argv.insert(argv.end(), {"--data=" + std::to_string(limits.memoryBytes),
                                 "--nproc=" + std::to_string(limits.processes)});
    argv.push_back("--");
    argv.insert(argv.end(), options.argv.begin(), options.argv.end());
    if (std::find(given.begin(), given.end(), -1) != given.end()) {
        // Without its filter it does not start: bubblewrap finds no such
        // descriptor and says so.
        options.passed.clear();
    } else {
        options.passed = given;
    }
    options.argv = std::move(argv);
    options.env.clear();
    options.stderrCap = std::min(options.stderrCap, limits.stderrBytes);
    options.hold = std::move(run);
    return options;
}
