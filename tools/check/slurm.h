// A class on Slurm, the batch system of university clusters: the learners'
// commands as one job array, a task each, submitted with sbatch and watched
// with squeue (and sacct, for a task the controller no longer holds), with a
// progress line on standard error as its tasks start and end.
#ifndef ZENTIL_TOOLS_CHECK_SLURM_H
#define ZENTIL_TOOLS_CHECK_SLURM_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct SlurmJob {
    std::string id;                   // the array's job id; empty if it was not submitted
    std::vector<std::string> states;  // each task's last state seen, "" where none was
    std::string error;                // why it was not submitted, or not watched to its end
};

// Submits `commands` (each a line for sh) as the tasks 0, 1, ... of one job
// array, its script and each task's output (JOB_TASK.log) in the folder
// `logs`, sbatch given `options` after its own; and waits until every task
// has ended, calling `ended(job, task, state)` as each does.
SlurmJob runOnSlurm(
    const std::vector<std::string>& commands, const std::string& logs,
    const std::vector<std::string>& options,
    const std::function<void(const std::string&, std::size_t, const std::string&)>& ended);

// Why a task that ended in `state` left its learner ungraded, in words; empty
// where the state says nothing of it (COMPLETED, or none known), and then
// the learner's results tell.
std::string slurmEnding(const std::string& state);

#endif
