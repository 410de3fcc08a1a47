/*
 * Turns argv into a CheckOptions, or into a message and the usage on standard error. CLI11 fills
 * the fields through references; the values it leaves as text are then converted, and last come
 * the rules between options, which differ for one program, a class and a collection. The first
 * rule broken ends the reading, so one message is printed at a time. learnerArguments goes the
 * other way, from the fields back to arguments, and the reading uses it too, to see whether such
 * options were given.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <CLI/CLI.hpp>

#include "limits.h"

namespace {

// Returns nullopt, so that a rule can report and leave readCommandLine in one return statement;
// the status from wrongCommandLine is dropped here.
std::nullopt_t wrong(const std::string& why) {
    wrongCommandLine(why);
    return std::nullopt;
}

// A few digits at most: a number past any machine's is a slip of the
// keyboard, and it must not overflow on its way in.
std::optional<unsigned> jobCount(const std::string& n) {
    // The digit test comes before strtoul, which would take a sign or leading spaces: "-1" would
    // wrap round to a huge number. Four digits end at 9999, leading zeros counted, so "0004" is 4
    // but "00004" is refused.
    if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const auto jobs = unsigned(std::strtoul(n.c_str(), nullptr, 10));
    // 0 is refused because in CheckOptions::jobs it means that no count was given.
    if (jobs == 0) return std::nullopt;
    return jobs;
}

}  // namespace

int wrongCommandLine(const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "check: %s\n", why.c_str());
    std::fprintf(stderr,
                 "usage: check [--report DIR] [--results-json FILE] [--no-sandbox] [--floor] "
                 "[--wine-prefix DIR] [--package PREFIX] [--memory SIZE]\n"
                 "             [--exercise FILE [--against REFERENCE]] [--exit-0-once-graded] "
                 "PROGRAM|FOLDER\n"
                 "       check --class DIR|ZIP --report OUT [--jobs N | --commands |\n"
                 "             --slurm [--slurm-option ARG]...] [OPTION...]\n"
                 "       check --collect OUT\n");
    return 2;
}

std::optional<CheckOptions> readCommandLine(int argc, char** argv) {
    CheckOptions o;
    // Read as text, so that jobCount decides what a number is.
    std::string jobs;
    bool noSandbox = false;
    CLI::App app("check");
    // --help is no option of the checker's: its usage is what a wrong
    // command line is answered with.
    app.set_help_flag();
    // An option given twice: the last one, as a shell script's defaults
    // before the user's own expect.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--report", o.reportDir);
    app.add_option("--results-json", o.resultsJson);
    app.add_flag("--no-sandbox", noSandbox);
    app.add_flag("--floor", o.floor);
    app.add_flag("--exit-0-once-graded", o.gradedIsZero);
    app.add_flag("--reference-checked", o.referenceChecked);
    app.add_option("--wine-prefix", o.winePrefix);
    app.add_option("--package", o.package);
    app.add_option("--memory", o.memory);
    app.add_option("--exercise", o.exerciseFile);
    app.add_option("--against", o.against);
    app.add_option("--class", o.classArg);
    app.add_option("--collect", o.collectOut);
    app.add_option("--jobs", jobs);
    app.add_flag("--commands", o.commands);
    app.add_flag("--slurm", o.slurm);
    // Each one given goes to sbatch, in order.
    app.add_option("--slurm-option", o.slurmOptions)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("program", o.program);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return wrong(e.what());
    }
    o.sandboxed = !noSandbox;

    // Assigned and tested in one: an empty result is a wrong size. The text stays in o.memory,
    // which learnerArguments passes on.
    if (!o.memory.empty() && !(o.memoryBytes = memorySize(o.memory)))
        return wrong("--memory takes a size from 64M to 64G, such as 512M or 2G");
    // A refused count becomes 0 and so fails the test: "12x" gives nullopt, then 0, then the
    // message.
    if (!jobs.empty() && !(o.jobs = jobCount(jobs).value_or(0)))
        return wrong("--jobs takes a number of checks at once, 1 to 9999");

    // isClass is also true for --collect, so both class forms go on below.
    if (!o.isClass()) {
        if (o.jobs != 0 || o.commands) return wrong("--jobs and --commands are for a class");
        if (o.slurm || !o.slurmOptions.empty()) return wrong("--slurm is for a class");
        if (o.program.empty() || (!o.against.empty() && o.exerciseFile.empty())) return wrong("");
        return o;
    }
    if (o.gradedIsZero)
        return wrong(
            "--exit-0-once-graded is for one program: a class gives it to each learner's "
            "command");
    if (!o.resultsJson.empty())
        return wrong(
            "--results-json is for one program: a class writes OUT/NAME/results.json "
            "for each learner");
    if (!o.collectOut.empty()) {
        // learnerArguments stands here for the options it spells out: one added there is refused
        // with --collect as well.
        if (!o.classArg.empty() || !o.reportDir.empty() || o.commands || o.jobs != 0 || o.slurm ||
            !o.slurmOptions.empty() || !learnerArguments(o).empty() || !o.program.empty())
            return wrong("--collect OUT takes no other option");
        return o;
    }
    if (!o.program.empty())
        return wrong("a class takes no PROGRAM: its learners are the folders in " + o.classArg);
    if (o.reportDir.empty()) return wrong("a class needs --report OUT for its grades and reports");
    if (!o.against.empty() && o.exerciseFile.empty()) return wrong("--against needs --exercise");
    if (!o.slurmOptions.empty() && !o.slurm) return wrong("--slurm-option needs --slurm");
    if (o.slurm && (o.commands || o.jobs != 0))
        return wrong(
            "--slurm runs each learner as a task of its own: not with --commands or --jobs");
    return o;
}

// Name and value are separate elements, with no shell quoting: floor set and memory "2G" give
// "--floor", "--memory", "2G". Defaults give an empty list, which the --collect rule relies on.
std::vector<std::string> learnerArguments(const CheckOptions& o) {
    std::vector<std::string> args;
    if (!o.sandboxed) args.emplace_back("--no-sandbox");
    if (o.floor) args.emplace_back("--floor");
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"--wine-prefix", &o.winePrefix},
          {"--package", &o.package},
          {"--memory", &o.memory},
          {"--exercise", &o.exerciseFile},
          {"--against", &o.against}})
        if (!value->empty()) args.insert(args.end(), {name, *value});
    return args;
}
