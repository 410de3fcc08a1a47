// Every limit of the checker's in one table: the waits of a case, the time a
// program's check, a learner's build and a learner's whole check may take,
// what a sandboxed run may use (the sandbox's own table, SandboxLimits), and
// what a zip may unpack to. A limit changes here and nowhere else.
#ifndef ZENTIL_TOOLS_CHECK_LIMITS_H
#define ZENTIL_TOOLS_CHECK_LIMITS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "driver.h"
#include "sandbox.h"

// What zips may unpack to: a class's sources and programs come to a few
// megabytes, so these leave room for anything a learner hands in and none
// for a zip made to fill the disk. Checked on the zip's listing before it
// is unpacked, and held to while it is, whatever the listing says.
struct ZipLimits {
    std::uint64_t bytes;    // unpacked, in all: the class's zip, or one learner's zips together
    std::uint64_t ratio;    // unpacked to the zip's own size, for the whole zip
    std::uint64_t ratioAt;  // below this much unpacked the ratio is not held to: one
                            // picture of a single colour packs to nearly nothing
    std::uint64_t entries;  // files and folders, in all, as `bytes`
    // How often what unzip has written is measured while it runs.
    std::chrono::milliseconds look;
};

struct CheckLimits {
    // The longest any one wait may take (the harness's).
    std::chrono::seconds patience = Patience;
    // A frame that stays wrong this long after the keys is the program's
    // answer; a right one is taken at once.
    std::chrono::seconds settle{5};
    // The still-frame rule: a frame that has stayed the same this long is
    // the program's answer to the keys (the reference's frame of a step is
    // taken so); past it, a settling frame is looked at every stillPause
    // only, so that a wrong program, or a class of them, costs little CPU.
    std::chrono::milliseconds still{250};
    std::chrono::milliseconds stillPause{90};
    // How often a frame that still changes is looked at.
    std::chrono::milliseconds poll{10};
    // A program that runs redraws its uncovered window within milliseconds.
    std::chrono::seconds redrawn{2};
    // A quit key ends a right program at once; under wine, within a second.
    std::chrono::seconds quitPatience{10};
    // The most a program's whole check may take: a right one takes a
    // fraction of it. Slow: under wine, in a browser, or sanitized, where
    // each run takes seconds to start.
    std::chrono::seconds checkTime{60};
    std::chrono::seconds slowCheckTime{240};
    // How long after the check's deadline its runs are ended.
    std::chrono::seconds runEndsAfter{2};
    // The most a learner's build may take, configuring included: a viewer of
    // a few files builds in seconds, even beside a class of them.
    std::chrono::seconds buildTime{180};
    // The longest one learner's check may take, its build included, before
    // it is ended and the learner left ungraded: the deadlines above end it
    // well before.
    std::chrono::minutes learnerTime{20};
    // How often a class on Slurm asks how its job stands (a question to the
    // cluster's controller, which many users share), the most one answer may
    // take, and how long the controller may go unanswering before the class
    // is collected as it stands.
    std::chrono::seconds slurmLook{2};
    std::chrono::seconds slurmAnswer{60};
    std::chrono::seconds slurmPatience{300};
    // What a run's memory may be set to (--memory, an exercise's limit).
    std::size_t leastMemoryBytes = std::size_t(64) << 20;
    std::size_t mostMemoryBytes = std::size_t(64) << 30;
    // What an exercise may set a program's check's time to: with the build,
    // within a learner's time.
    std::chrono::seconds mostCheckTime{900};
    // What one run of a program may use, and the memory a learner's build
    // is given instead (the sandbox's own figures).
    SandboxLimits sandbox;
    std::size_t buildMemoryBytes = BuildMemoryBytes;
    ZipLimits zip{std::uint64_t(1) << 30, 100, std::uint64_t(64) << 20, 10000,
                  std::chrono::milliseconds(20)};
};

inline constexpr CheckLimits Limits{};
static_assert(Limits.buildTime + Limits.mostCheckTime + Limits.runEndsAfter < Limits.learnerTime,
              "a learner's check ends by its own deadlines before the class ends it");

// A size such as 512M or 2G, within what a run may sensibly be given; a few
// digits at most, so that nothing overflows on its way in.
inline std::optional<std::size_t> memorySize(const std::string& text) {
    const std::size_t digits = text.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || digits > 5 || digits + 1 != text.size())
        return std::nullopt;
    const int shift = text.back() == 'M' ? 20 : text.back() == 'G' ? 30 : -1;
    if (shift < 0) return std::nullopt;
    const std::size_t bytes = std::size_t(std::stoul(text.substr(0, digits))) << shift;
    if (bytes < Limits.leastMemoryBytes || bytes > Limits.mostMemoryBytes) return std::nullopt;
    return bytes;
}

#endif
