// The checker's command line, stated once: every option of one program's
// check and of a class's, read with CLI11. A class passes the options of one
// program's check on to each learner's (learnerArguments).
#ifndef ZENTIL_TOOLS_CHECK_OPTIONS_H
#define ZENTIL_TOOLS_CHECK_OPTIONS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct CheckOptions {
    // One program's check.
    std::string program;                // PROGRAM|FOLDER
    std::string reportDir;              // --report DIR (a class's: OUT)
    std::string resultsJson;            // --results-json FILE
    std::string winePrefix;             // --wine-prefix DIR
    std::string package;                // --package PREFIX
    std::string exerciseFile, against;  // --exercise FILE, --against REFERENCE
    std::string memory;                 // --memory SIZE, as given
    std::optional<std::size_t> memoryBytes;
    bool sandboxed = true;  // not --no-sandbox
    bool floor = false;     // --floor
    // --exit-0-once-graded: status 0 once the results are written, whatever
    // they are, for a batch system that counts any other status a failure.
    bool gradedIsZero = false;
    // --reference-checked: the exercise's file was held to the --against
    // program already, as a class does once for all its learners.
    bool referenceChecked = false;
    // A class's.
    std::string classArg;                   // --class DIR|ZIP
    std::string collectOut;                 // --collect OUT
    unsigned jobs = 0;                      // --jobs N; 0: as many as the machine suits
    bool commands = false;                  // --commands
    bool slurm = false;                     // --slurm
    std::vector<std::string> slurmOptions;  // each --slurm-option ARG, for sbatch

    bool isClass() const { return !classArg.empty() || !collectOut.empty(); }
};

// The command line read and held to the rules between options; nothing if it
// is wrong, after saying why and the usage on standard error (status 2).
std::optional<CheckOptions> readCommandLine(int argc, char** argv);

// Says why a command line is wrong ("" for no reason but the usage) and the
// usage, on standard error; the status for it, 2.
int wrongCommandLine(const std::string& why);

// The options of one program's check as a learner's command takes them.
std::vector<std::string> learnerArguments(const CheckOptions& options);

#endif
