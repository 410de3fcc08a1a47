#include "slurm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "limits.h"
#include "neutral.h"
#include "process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A task's states that are its end, and what each says of a learner's check
// that it left ungraded; any other state is a task still on its way.
const std::map<std::string, std::string>& endings() {
    static const std::map<std::string, std::string> states = {
        {"COMPLETED", ""},
        {"BOOT_FAIL", "its node failed to start"},
        {"CANCELLED", "it was cancelled"},
        {"DEADLINE", "it reached its deadline"},
        {"FAILED", "its check ended with a status other than 0"},
        {"NODE_FAIL", "its node failed"},
        {"OUT_OF_MEMORY", "it ran out of memory"},
        {"PREEMPTED", "it was preempted"},
        {"REVOKED", "it was revoked"},
        {"TIMEOUT", "it ran past its time limit"},
    };
    return states;
}

bool isEnd(const std::string& state) { return endings().count(state) != 0; }

struct Answer {
    bool ok = false;
    std::vector<std::string> lines;  // standard output
    std::string why;                 // standard error's first line, or why it did not start
};

// One of Slurm's commands, its standard output read as it writes it.
Answer ask(std::vector<std::string> argv) {
    const std::string program = argv.front();
    ChildOptions options{std::move(argv), "", {}, true};
    options.stderrCap = std::size_t(16) << 10;
    ChildProcess child(options);
    Answer a;
    if (!child.started()) {
        a.why = child.error();
        return a;
    }
    const auto until = Clock::now() + Limits.slurmAnswer;
    while (const std::optional<std::string> line =
               child.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::max(until - Clock::now(), Clock::duration::zero()))))
        a.lines.push_back(*line);
    const std::optional<int> status = child.waitExit(std::chrono::seconds(5));
    std::string err = child.stderrText();
    a.why = cutLine(err.substr(0, err.find('\n')));
    if (!status)
        a.why =
            program + " did not answer within " + std::to_string(Limits.slurmAnswer.count()) + " s";
    a.ok = status && *status == 0;
    return a;
}

// "TASK|STATE" lines of squeue or "JOB_TASK|STATE" of sacct (whose state
// may go on: "CANCELLED by 0"), as tasks and their states. A line of
// another job, or of a range of tasks not yet started, is left out.
std::map<std::size_t, std::string> tasksIn(const std::vector<std::string>& lines,
                                           const std::string& job) {
    std::map<std::size_t, std::string> tasks;
    for (const std::string& line : lines) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        std::string task = line.substr(0, bar);
        if (!job.empty()) {
            if (task.rfind(job + "_", 0) != 0) continue;
            task.erase(0, job.size() + 1);
        }
        if (task.empty() || task.size() > 9 ||
            task.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string state = line.substr(bar + 1);
        state = state.substr(0, state.find(' '));
        tasks[std::size_t(std::strtoul(task.c_str(), nullptr, 10))] = state;
    }
    return tasks;
}

// The job script: task N runs the command on line N, as sh reads it. Each
// command is held in the script, which sbatch keeps as it was submitted.
std::string script(const std::vector<std::string>& commands) {
    std::string text =
        "#!/bin/sh\n# A learner's check a task, in the class's order.\n"
        "case $SLURM_ARRAY_TASK_ID in\n";
    for (std::size_t i = 0; i < commands.size(); ++i)
        text += std::to_string(i) + ") exec " + commands[i] + " ;;\n";
    return text + "esac\necho \"no learner for task $SLURM_ARRAY_TASK_ID\" >&2\nexit 2\n";
}

}  // namespace

std::string slurmEnding(const std::string& state) {
    const auto it = endings().find(state);
    return it == endings().end() ? "" : it->second;
}

SlurmJob runOnSlurm(
    const std::vector<std::string>& commands, const std::string& logs,
    const std::vector<std::string>& options,
    const std::function<void(const std::string&, std::size_t, const std::string&)>& ended) {
    SlurmJob job;
    job.states.assign(commands.size(), "");
    const std::string file = logs + "/tasks.sh";
    if (!writeWhole(file, script(commands))) {
        job.error = "cannot write " + file;
        return job;
    }
    std::vector<std::string> argv = {"sbatch", "--parsable", "--job-name=check",
                                     "--array=0-" + std::to_string(commands.size() - 1),
                                     "--output=" + logs + "/%A_%a.log"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    const Answer submitted = ask(argv);
    // "JOB" or "JOB;CLUSTER".
    if (submitted.ok && !submitted.lines.empty())
        job.id = submitted.lines.back().substr(0, submitted.lines.back().find(';'));
    if (job.id.empty() || job.id.find_first_not_of("0123456789") != std::string::npos) {
        job.id.clear();
        job.error = "sbatch did not submit the class" +
                    (submitted.why.empty() ? std::string() : ": " + submitted.why);
        return job;
    }
    std::fprintf(stderr,
                 "check: the class is Slurm job %s, a task per learner (scancel %s ends it); "
                 "their output in %s\n",
                 job.id.c_str(), job.id.c_str(), shown(logs).c_str());

    std::vector<bool> done(commands.size(), false);
    std::vector<int> unlisted(commands.size(), 0);
    std::size_t left = commands.size();
    std::string progress;
    Clock::time_point answered = Clock::now();
    const auto end = [&](std::size_t task) {
        done[task] = true;
        --left;
        ended(job.id, task, job.states[task]);
    };
    for (bool first = true; left > 0; first = false) {
        if (!first) std::this_thread::sleep_for(Limits.slurmLook);
        const Answer queue =
            ask({"squeue", "-h", "-r", "-j", job.id, "--states=all", "-o", "%K|%T"});
        std::map<std::size_t, std::string> seen = tasksIn(queue.lines, "");
        // The controller lets a task go some minutes after it ends (at once,
        // one cancelled before it started): the accounting may still tell.
        std::vector<std::size_t> missing;
        for (std::size_t t = 0; t < commands.size(); ++t)
            if (!done[t] && !seen.count(t)) missing.push_back(t);
        bool accounted = false;
        if (!missing.empty()) {
            const Answer accounting =
                ask({"sacct", "-n", "-P", "-X", "-j", job.id, "-o", "JobID,State"});
            accounted = accounting.ok;
            for (const auto& [t, state] : tasksIn(accounting.lines, job.id))
                if (t < commands.size() && !seen.count(t)) seen[t] = state;
        }
        if (!queue.ok && !accounted) {
            // A job the controller no longer knows, with no accounting to
            // ask: what its tasks left is all there is.
            const bool gone = queue.why.find("Invalid job id") != std::string::npos;
            if (gone || Clock::now() - answered > Limits.slurmPatience) {
                if (!gone)
                    job.error = "Slurm did not say how job " + job.id + " stands: " + queue.why;
                for (std::size_t t = 0; t < commands.size(); ++t)
                    if (!done[t]) end(t);
                break;
            }
            continue;
        }
        answered = Clock::now();
        std::size_t pending = 0, running = 0;
        for (std::size_t t = 0; t < commands.size(); ++t) {
            if (done[t]) continue;
            const auto it = seen.find(t);
            // Twice unseen, so that no task between the controller's records
            // is taken for ended.
            if (it == seen.end()) {
                if (++unlisted[t] >= 2) end(t);
                continue;
            }
            unlisted[t] = 0;
            job.states[t] = it->second;
            if (isEnd(it->second))
                end(t);
            else
                ++(it->second == "PENDING" ? pending : running);
        }
        const std::string now = "check: Slurm job " + job.id + ": " + std::to_string(pending) +
                                " pending, " + std::to_string(running) + " running, " +
                                std::to_string(commands.size() - left) + " of " +
                                std::to_string(commands.size()) + " ended";
        if (now != progress) {
            std::fprintf(stderr, "%s\n", now.c_str());
            progress = now;
        }
    }
    return job;
}
