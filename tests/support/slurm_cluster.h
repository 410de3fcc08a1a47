// A Slurm cluster for the tests, on this machine and no other: a controller
// (slurmctld) and one node (slurmd) of 8 processors, whatever the machine
// has, each on a free port of its own, with a
// munge daemon of its own on its own key and socket, all in one temporary
// folder with their own slurm.conf. Debian's slurm-wlm and munge; root only,
// as slurmd runs each task as the user who submitted it. The daemons are
// ended with the cluster, and however the test's process ends.
#ifndef ZENTIL_TESTS_SLURM_CLUSTER_H
#define ZENTIL_TESTS_SLURM_CLUSTER_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

class SlurmCluster {
public:
    SlurmCluster();
    // Cancels what is left of its jobs, then ends the daemons.
    ~SlurmCluster();
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    // Why it is not running, with what the daemons said; empty once its
    // node is idle and takes jobs.
    const std::string& problem() const { return problem_; }
    // Its one node's name: this machine's.
    const std::string& node() const { return node_; }
    // SLURM_CONF=..., for a client of this cluster's.
    std::string environment() const;
    // A client command (squeue, scancel...) on this cluster: its standard
    // output, or nothing if it failed.
    std::optional<std::vector<std::string>> client(const std::vector<std::string>& argv) const;

private:
    std::unique_ptr<ChildProcess> start(const std::string& name, std::vector<std::string> argv);
    std::string logs() const;

    TempDir dir_{"zentil-slurm"};
    std::string problem_, node_;
    std::unique_ptr<ChildProcess> munged_, controller_, slurmd_;
};

#endif
