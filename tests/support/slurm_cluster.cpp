/*
 * Brings up a private Slurm cluster in a temporary folder and takes it down again. The constructor
 * works in a fixed order: checks, munge key and munged, slurm.conf, slurmctld, slurmd, then a wait
 * for the node to become idle. Each step that fails writes problem_ and returns, so an empty
 * problem_ after construction is the sign of a usable cluster. The daemons and the client commands
 * find each other through the SLURM_CONF that environment() gives. The destructor copes with a
 * start that stopped half way.
 */
#include "slurm_cluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A port of the loopback address that nothing listens on, as the system
// picks one.
int freePort() {
    // Binding to port 0, which the zeroed address holds, lets the system choose, and getsockname
    // reads the choice back. A result of 0 means failure; the constructor tests for it before it
    // goes on.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    // Closed before returning, so that the daemon can bind the port itself.
    close(fd);
    return port;
}

// The last lines of a daemon's log, for why it did not start.
std::string tail(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string out;
    // With 20 lines this starts at index 12 and gives the last 8. The comparison comes first
    // because size() is unsigned: 3 - 8 would wrap to a huge index. A file that cannot be opened
    // gives an empty string.
    for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        out += "\n  " + lines[i];
    return out;
}

// Runs a command to its end and returns its output lines. An empty list means it succeeded and
// printed nothing; nullopt means it did not start, did not end in time or returned a status other
// than 0.
std::optional<std::vector<std::string>> output(ChildOptions options) {
    options.pipes = true;
    ChildProcess child(options);
    if (!child.started()) return std::nullopt;
    // The output is drained before the wait for the exit, as a child that fills its pipe would
    // otherwise block and never end.
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = child.readLine(30s)) lines.push_back(*line);
    const std::optional<int> status = child.waitExit(10s);
    if (!status || *status != 0) return std::nullopt;
    return lines;
}

}  // namespace

// Returns the child even if it did not start; callers have to look at problem_ before they use it
// as running.
std::unique_ptr<ChildProcess> SlurmCluster::start(const std::string& name,
                                                  std::vector<std::string> argv) {
    ChildOptions options{std::move(argv), dir_.path(), {environment()}};
    // Covers a test process that dies without running the destructor.
    options.endsWithStarter = true;
    auto child = std::make_unique<ChildProcess>(options);
    if (!child->started()) problem_ = "cannot start " + name + ": " + child->error();
    return child;
}

// The / binds tighter than the +, so the path is joined first and the prefix put before it.
std::string SlurmCluster::environment() const { return "SLURM_CONF=" + dir_ / "slurm.conf"; }

std::string SlurmCluster::logs() const {
    return "\nmunged:" + tail(dir_ / "munged.log") + "\nslurmctld:" + tail(dir_ / "slurmctld.log") +
           "\nslurmd:" + tail(dir_ / "slurmd.log");
}

std::optional<std::vector<std::string>> SlurmCluster::client(
    const std::vector<std::string>& argv) const {
    return output(ChildOptions{argv, "", {environment()}});
}

SlurmCluster::SlurmCluster() {
    if (!dir_.ok()) {
        problem_ = "no temporary folder for the cluster";
        return;
    }
    if (geteuid() != 0) {
        problem_ = "a Slurm node of its own needs root: slurmd runs each task as its user";
        return;
    }
    for (const char* program :
         {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd", "/usr/bin/sbatch"})
        if (access(program, X_OK) != 0) {
            problem_ = std::string(program) + " is not installed (scripts/setup slurm)";
            return;
        }

    // Munge's key, readable by its owner alone, and its daemon on a socket
    // of its own.
    const std::string key = dir_ / "munge.key", socket = dir_ / "munge.socket";
    std::string bytes(1024, '\0');
    std::ifstream("/dev/urandom", std::ios::binary)
        .read(bytes.data(), std::streamsize(bytes.size()));
    if (!writeFile(key, bytes) || chmod(key.c_str(), 0400) != 0) {
        problem_ = "cannot write the munge key " + key;
        return;
    }
    // In the foreground the daemon stays the child itself, so running() and the final reset act on
    // it and not on a parent that has already exited. The -D of the two Slurm daemons does the
    // same.
    munged_ = start("munged",
                    {"/usr/sbin/munged", "--foreground", "--force", "--socket=" + socket,
                     "--key-file=" + key, "--pid-file=" + dir_ / "munged.pid",
                     "--log-file=" + dir_ / "munged.log", "--seed-file=" + dir_ / "munged.seed"});
    if (!problem_.empty()) return;

    char host[256] = {};
    // One byte less than the zeroed array, so the name is terminated even when it is cut short.
    gethostname(host, sizeof host - 1);
    node_ = host;
    // slurmd looks itself up in slurm.conf by the short host name: "node7.lab" becomes "node7".
    // Without a dot, find gives npos and the whole name is kept.
    node_ = node_.substr(0, node_.find('.'));
    const int controllerPort = freePort(), nodePort = freePort();
    const std::string conf =
        "ClusterName=check\n"
        "SlurmctldHost=" +
        node_ + "(127.0.0.1)\n" + "SlurmctldPort=" + std::to_string(controllerPort) + "\n" +
        "SlurmdPort=" + std::to_string(nodePort) + "\n" +
        "SlurmUser=root\nSlurmdUser=root\n"
        "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" +
        socket + "\n" + "StateSaveLocation=" + dir_ / "state" + "\n" +
        "SlurmdSpoolDir=" + dir_ / "spool" + "\n" + "SlurmctldPidFile=" + dir_ / "slurmctld.pid" +
        "\n" + "SlurmdPidFile=" + dir_ / "slurmd.pid" + "\n" +
        "SlurmctldLogFile=" + dir_ / "slurmctld.log" + "\n" +
        "SlurmdLogFile=" + dir_ / "slurmd.log" + "\n" +
        // No cgroup: a container has none to give.
        "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
        "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
        "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
        "JobCompType=jobcomp/none\nMpiDefault=none\nSwitchType=switch/none\n"
        "ReturnToService=2\n" +
        // Processors enough for a small class's tasks at once, whatever
        // the machine has, and slurmd held to them.
        "SlurmdParameters=config_overrides\n"
        "NodeName=" +
        node_ + " CPUs=8 RealMemory=4096 NodeAddr=127.0.0.1 State=UNKNOWN\n" +
        "PartitionName=all Nodes=ALL Default=YES MaxTime=INFINITE State=UP\n";
    std::error_code ec;
    fs::create_directories(dir_ / "state", ec);
    fs::create_directories(dir_ / "spool", ec);
    if (controllerPort == 0 || nodePort == 0 || !writeFile(dir_ / "slurm.conf", conf)) {
        problem_ = "cannot write " + dir_ / "slurm.conf";
        return;
    }
    // Up to 100 waits of 50 ms, about 5 s, cut short if munged ends. The Slurm daemons
    // authenticate through this socket, so they are not started before it exists.
    for (int i = 0; i < 100 && !fs::exists(socket, ec) && munged_->running(); ++i)
        std::this_thread::sleep_for(50ms);
    // The loop can also end on the time limit or on munged's exit, so the socket is tested again.
    if (!fs::exists(socket, ec)) {
        problem_ = "munged did not start" + logs() + "\n" + munged_->stderrText();
        return;
    }
    controller_ = start("slurmctld", {"/usr/sbin/slurmctld", "-D", "-i"});
    // Skipped if the controller failed, which keeps that first problem from being overwritten.
    if (problem_.empty()) slurmd_ = start("slurmd", {"/usr/sbin/slurmd", "-D"});
    if (!problem_.empty()) return;
    // Ready once the node is idle: registered with the controller.
    for (int i = 0; i < 300; ++i) {
        if (!controller_->running() || !slurmd_->running()) break;
        // A failing sinfo, as while the controller does not answer yet, only means another round:
        // 300 rounds of 100 ms, at least 30 s.
        const std::optional<std::vector<std::string>> state = client({"sinfo", "-h", "-o", "%T"});
        // Returning with problem_ still empty is what reports success.
        if (state && !state->empty() && state->front() == "idle") return;
        std::this_thread::sleep_for(100ms);
    }
    problem_ = "the Slurm node did not become idle" + logs() + "\n" + controller_->stderrText() +
               slurmd_->stderrText();
}

SlurmCluster::~SlurmCluster() {
    // controller_ is null when the constructor stopped early; there are no jobs to cancel then.
    if (controller_ && controller_->running()) {
        // Its jobs first, so that no task outlives the node.
        if (const auto jobs = client({"squeue", "-h", "-o", "%A"}))
            for (const std::string& job : *jobs) client({"scancel", job});
        // scancel only asks for the end, so the queue is polled until it is empty, for 200 rounds
        // of 100 ms, at least 20 s. A failing squeue ends the wait too.
        for (int i = 0; i < 200; ++i) {
            const auto left = client({"squeue", "-h", "-o", "%A"});
            if (!left || left->empty()) break;
            std::this_thread::sleep_for(100ms);
        }
    }
    // The reverse of the starting order: munged goes last, as the other two authenticate through
    // it. dir_ is a member and so outlives all three.
    slurmd_.reset();
    controller_.reset();
    munged_.reset();
}
