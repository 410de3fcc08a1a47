// One mutant's test: runs the checker on it with --results-json, and passes
// only if the checker caught it as it must: the exit status (1, unless
// --status says otherwise) and, read from the results, a failing case, one
// that names the mutant's key where a key is given.
//   mutant_caught [--status N] [--key KEY | --step KEY --exercise FILE |
//                 --at STEP] RESULTS CHECK [ARGUMENT...]
//   --key KEY        a case of the viewer's that names KEY fails: the quit
//                    key KEY's, or a case of keys whose steps up to the one
//                    it failed at hold KEY (a mistake in a key may show
//                    only at the next)
//   --step KEY       a case of steps of the exercise FILE fails at a step
//                    whose keys, with the stop keys and those of the steps
//                    before it, hold KEY
//   --at STEP        a case of steps fails at a step whose name, as the
//                    checker writes it, starts with STEP ("{Left}" in its
//                    quotes, click)
// KEY "-" is any failing case; a KEY in double quotes is read as the
// checker quotes keys (" " for a space). The checker, CHECK ARGUMENT...
// --results-json RESULTS, writes its own output to this one's.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exercise.h"
#include "files.h"

namespace {

using Json = nlohmann::json;

// Keys as the checker writes them in a case's name ("..." with C escapes,
// exercise.h's inQuotes): the keys, and where the quotes end; nothing if
// `text` at `at` is not so quoted.
std::optional<std::string> unquoted(const std::string& text, std::size_t& at) {
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    std::string keys;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            at = i + 1;
            return keys;
        }
        if (text[i] != '\\') {
            keys += text[i];
        } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            keys += char(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else if (i + 1 < text.size()) {
            keys += text[++i];
        }
    }
    return std::nullopt;
}

// The steps of a case's name after `prefix` ("keys", "steps"): each quoted
// step's keys, and a step of another kind, a word and its value ("resize
// WxH"), as no keys; nothing if the name is not of that shape.
std::optional<std::vector<std::string>> steps(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::vector<std::string> out;
    std::size_t at = prefix.size();
    while (at < name.size()) {
        if (name[at] != ' ') return std::nullopt;
        ++at;
        if (name[at] != '"') {
            const std::size_t value = name.find(' ', at);
            if (value == std::string::npos || value == at) return std::nullopt;
            at = std::min(name.find(' ', value + 1), name.size());
            out.emplace_back();
            continue;
        }
        const auto keys = unquoted(name, at);
        if (!keys) return std::nullopt;
        out.push_back(*keys);
    }
    return out;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Whether the viewer's failing case `name`, its detail `detail`, names `key`.
bool viewerNames(const std::string& name, const std::string& detail, const std::string& key) {
    std::size_t at = 0;
    if (startsWith(name, "quit key ")) {
        at = 9;
        const auto quit = unquoted(name, at);
        return quit && *quit == key;
    }
    // "keys ..." or "resize WxH, keys ...", failed "at" one of its steps.
    const std::size_t keysAt = startsWith(name, "resize ") ? name.find(", keys") : 0;
    if (keysAt == std::string::npos) return false;
    const auto all = steps(name.substr(keysAt == 0 ? 0 : keysAt + 2), "keys");
    at = 3;
    const auto failedAt = startsWith(detail, "at ") ? unquoted(detail, at) : std::nullopt;
    if (!all || !failedAt) return false;
    std::string pressed, upTo;
    for (const std::string& step : *all) {
        pressed += step;
        if (step == *failedAt) upTo = pressed;
    }
    return upTo.find(key) != std::string::npos;
}

// Whether the exercise's failing case `name`, its detail `detail`, names
// `key` ("-": any case of steps).
bool stepNames(const std::string& name, const std::string& detail, const std::string& key,
               const std::string& stopKeys) {
    const auto all = steps(name, "steps");
    if (!all) return false;
    std::size_t step = 0;
    if (startsWith(detail, "at step ")) {
        step = std::strtoul(detail.c_str() + 8, nullptr, 10);
    } else if (!startsWith(detail, "after the stop keys ")) {
        return false;
    }
    if (key == "-") return true;
    std::string pressed = stopKeys;
    for (std::size_t i = 0; i < step && i < all->size(); ++i) pressed += (*all)[i];
    return pressed.find(key) != std::string::npos;
}

// A member of a results entry, or "" or -1 where it is not of its type.
std::string text(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : "";
}
long number(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    return it != entry.end() && it->is_number_integer() ? it->get<long>() : -1;
}

// Whether the failing case `name`, its detail `detail`, failed at a step
// whose name starts with `step`.
bool atStep(const std::string& name, const std::string& detail, const std::string& step) {
    if (!startsWith(name, "steps ") || !startsWith(detail, "at step ")) return false;
    const std::size_t stepName = detail.find(", ");
    const std::size_t end = detail.find(": ");
    return stepName != std::string::npos && stepName + 2 + step.size() <= end &&
           detail.compare(stepName + 2, step.size(), step) == 0;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "mutant_caught: %s\n"
                 "usage: mutant_caught [--status N] [--key KEY | --step KEY --exercise FILE | "
                 "--at STEP] RESULTS CHECK [ARGUMENT...]\n",
                 why);
    return 2;
}

// CHECK ARGUMENT... run as it is, its output this one's: its exit status.
int run(std::vector<std::string> argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execvp(args[0], args.data());
        std::perror(args[0]);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int caught(int argc, char** argv) {
    int wanted = 1;
    std::string key = "-", exerciseFile;
    enum { ByKey, ByStep, AtStep } naming = ByKey;
    int i = 1;
    for (; i + 1 < argc && startsWith(argv[i], "--"); i += 2) {
        const std::string option = argv[i];
        if (option == "--status") {
            wanted = std::atoi(argv[i + 1]);
        } else if (option == "--key" || option == "--step" || option == "--at") {
            key = argv[i + 1];
            naming = option == "--key" ? ByKey : option == "--step" ? ByStep : AtStep;
        } else if (option == "--exercise") {
            exerciseFile = argv[i + 1];
        } else {
            return usage(("no option " + option).c_str());
        }
    }
    if (argc - i < 2) return usage("no results file or no checker");
    if ((naming == ByStep) == exerciseFile.empty())
        return usage("--step goes with --exercise, --key and --at without");
    // A step's name is compared as the checker writes it, quotes and all.
    if (naming != AtStep && key.size() >= 2 && key.front() == '"') {
        std::size_t at = 0;
        const auto keys = unquoted(key, at);
        if (!keys || at != key.size()) return usage(("a key in quotes expected: " + key).c_str());
        key = *keys;
    }
    std::string stopKeys;
    if (naming == ByStep) {
        std::string error;
        const auto exercise = parseExercise(readFile(exerciseFile), error);
        if (!exercise) return usage((exerciseFile + ": " + error).c_str());
        stopKeys = exercise->stopKeys;
    }

    const std::string results = argv[i];
    std::remove(results.c_str());
    std::vector<std::string> command(argv + i + 1, argv + argc);
    command.insert(command.begin() + 1, {"--results-json", results});
    const int status = run(command);

    const Json json = Json::parse(readFile(results), nullptr, false);
    const auto tests = json.is_object() ? json.find("tests") : json.end();
    if (!json.is_object() || tests == json.end() || !tests->is_array()) {
        std::printf("MISSED: status %d, and no results in %s\n", status, results.c_str());
        return 1;
    }
    if (status == wanted && wanted == 2) {
        // No case ran: the one entry says why.
        const bool why = tests->size() == 1 && number(tests->front(), "max_score") == 0 &&
                         !text(tests->front(), "output").empty();
        std::printf("%s: status 2, %s\n", why ? "caught" : "MISSED",
                    why ? text(tests->front(), "output").c_str() : "and no reason in the results");
        return why ? 0 : 1;
    }
    int failing = 0;
    std::string named;
    for (const Json& test : *tests) {
        const std::string name = text(test, "name");
        std::string detail = text(test, "output");
        // A case that ran and failed; where none ran, the one entry of no
        // points says why.
        if (number(test, "max_score") != 1 || number(test, "score") != 0) continue;
        ++failing;
        if (startsWith(detail, "FAIL: ")) detail.erase(0, 6);
        const bool names = key == "-" && naming != ByStep ? true
                           : naming == ByStep             ? stepNames(name, detail, key, stopKeys)
                           : naming == AtStep             ? atStep(name, detail, key)
                                                          : viewerNames(name, detail, key);
        if (names && named.empty()) named.append("FAIL ").append(name).append(": ").append(detail);
    }
    if (status == wanted && !named.empty()) {
        std::printf("caught: %s\n", named.c_str());
        return 0;
    }
    std::printf("MISSED: status %d (%d wanted), %d failing cases", status, wanted, failing);
    if (key != "-")
        std::printf(", none naming %s \"%s\"",
                    naming == ByStep   ? "a step with"
                    : naming == AtStep ? "a step that starts with"
                                       : "the key",
                    key.c_str());
    std::printf("\n");
    return 1;
}

int main(int argc, char** argv) {
    try {
        return caught(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mutant_caught: %s\n", e.what());
        return 2;
    }
}
