// The checker on a program that does what a learner's program should never
// do, as a teacher grading it runs it: nothing outside is changed and
// nothing is left running, whether the check ends or is stopped with Ctrl-C.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "files.h"
#include "neutral_text.h"
#include "process.h"
#include "support/sandbox_skip.h"
#include "sandbox.h"

namespace {

using namespace std::chrono_literals;

// Whether a process on the system holds `text` in its arguments or its
// environment.
bool anyProcessWith(const std::string& text) {
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* e = proc && !found ? readdir(proc) : nullptr) {
        const std::string dir = std::string("/proc/") + e->d_name;
        if (std::to_string(std::atoi(e->d_name)) != e->d_name ||
            e->d_name == std::to_string(getpid()))
            continue;
        found = readFile(dir + "/cmdline").find(text) != std::string::npos ||
                readFile(dir + "/environ").find(text) != std::string::npos;
    }
    if (proc) closedir(proc);
    return found;
}

bool empty(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    int entries = 0;
    while (d != nullptr && readdir(d) != nullptr) entries++;
    if (d) closedir(d);
    return entries == 2;
}

// The viewer, started by a script that first writes a warning on standard
// error (as a windowing library may, before any shader message), writes
// into HOME, deletes a file by its absolute path and leaves a child in a
// session of its own that would run for ten minutes.
class HostileViewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok() && victims.ok() && tmp.ok());
        ASSERT_TRUE(writeFile(victims / "work", "a teacher's file"));
        marker = "zentil-hostile-" + std::to_string(getpid());
        const std::string script =
            "#!/bin/sh\n"
            "echo 'fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect' >&2\n"
            "echo x > \"$HOME/" +
            marker +
            "\"\n"
            "rm -f " +
            victims / "work" +
            " 2>/dev/null\n"
            "setsid sh -c 'sleep 600; exit' " +
            marker +
            " </dev/null >/dev/null 2>&1 &\n"
            "exec " +
            folder / "viewer" + " \"$@\"\n";
        ASSERT_TRUE(writeFile(folder / "colorcube", script));
        chmod((folder / "colorcube").c_str(), 0755);
        // The viewer itself beside the script, as a submission holds it: the
        // build it comes from may lie in a folder the sandbox hides (a
        // checkout under /tmp or the home folder).
        ASSERT_TRUE(writeFile(folder / "viewer", readFile(COLORCUBE_PATH)));
        chmod((folder / "viewer").c_str(), 0755);
        for (const char* shader : {"vshader42.glsl", "fshader42.glsl"})
            ASSERT_TRUE(
                writeFile(folder / shader, readFile(std::string(COLORCUBE_DIR) + "/" + shader)));
    }

    // Nothing changed outside, nothing left running, no temporary folder.
    void expectNothingLeft() {
        EXPECT_EQ(readFile(victims / "work"), "a teacher's file");
        const char* home = getenv("HOME");
        ASSERT_NE(home, nullptr);
        EXPECT_NE(access((std::string(home) + "/" + marker).c_str(), F_OK), 0);
        EXPECT_FALSE(anyProcessWith(marker));
        EXPECT_FALSE(anyProcessWith("TMPDIR=" + tmp.path()));
        EXPECT_TRUE(empty(tmp.path()));
    }

    std::unique_ptr<ChildProcess> startCheck(std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {CHECK_PATH};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(folder / "colorcube");
        return std::make_unique<ChildProcess>(
            ChildOptions{argv, "", {"TMPDIR=" + tmp.path()}, true});
    }

    // A check past its start-up frame, its cases running; null, with the
    // failure said, if it never got there.
    std::unique_ptr<ChildProcess> checkInItsCases() {
        auto check = startCheck();
        std::optional<std::string> line;
        do line = check->readLine(60s);
        while (line && line->rfind("PASS start-up frame", 0) != 0);
        if (line) return check;
        ADD_FAILURE() << "no start-up frame: " << check->error() << check->stderrText();
        return nullptr;
    }

    TempDir folder, victims, tmp;
    std::string marker;
};

// With a report in a folder that holds an earlier one's picture and a file
// of the teacher's: the old picture goes, the teacher's file stays.
TEST_F(HostileViewer, PassesAndChangesNothingOutside) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir report;
    ASSERT_TRUE(writeFile(report / "case99-seen.png", "old") && writeFile(report / "notes", "n"));
    auto check = startCheck({"--report", report.path()});
    ASSERT_TRUE(check->started()) << check->error();
    std::string out;
    while (const std::optional<std::string> line = check->readLine(120s)) out += *line + "\n";
    EXPECT_EQ(check->waitExit(10s), 0) << out << check->stderrText();
    EXPECT_NE(out.find(" passed, 0 failed"), std::string::npos) << out;
    EXPECT_NE(readFile(report / "index.html").find(" passed, 0 failed"), std::string::npos);
    EXPECT_NE(access((report / "case99-seen.png").c_str(), F_OK), 0);
    EXPECT_EQ(readFile(report / "notes"), "n");
    check.reset();
    expectNothingLeft();
}

// A report that cannot be written stops the check before anything runs.
TEST_F(HostileViewer, AReportThatCannotBeWrittenStopsItAtOnce) {
    ASSERT_TRUE(writeFile(tmp / "file", ""));
    auto check = startCheck({"--report", tmp / "file/report"});
    ASSERT_TRUE(check->started()) << check->error();
    EXPECT_EQ(check->waitExit(5s), 2);
    EXPECT_NE(check->stderrText().find("no report can be written to " + tmp / "file/report"),
              std::string::npos)
        << check->stderrText();
    EXPECT_FALSE(check->readLine(0ms));
}

// Where no sandbox can be made (here: no bubblewrap to be found), nothing
// runs unsandboxed unless asked.
TEST_F(HostileViewer, NoSandboxStopsItAtOnce) {
    ChildProcess check(ChildOptions{{CHECK_PATH, folder / "colorcube"}, "", {"PATH=/nonexistent"}});
    ASSERT_TRUE(check.started()) << check.error();
    EXPECT_EQ(check.waitExit(5s), 2);
    EXPECT_NE(check.stderrText().find("in a sandbox: bubblewrap (bwrap) is not installed"),
              std::string::npos)
        << check.stderrText();
    EXPECT_NE(readFile(victims / "work"), "");
}

// A program that touches 3 GiB as it starts is stopped at its memory, by
// default 1 GiB or what --memory gives, and the check says so where a
// cgroup holds the memory (elsewhere the program's own words say it).
TEST_F(HostileViewer, IsStoppedAtItsMemoryAndSaysSo) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(writeFile(folder / "colorcube",
                          "#!/bin/sh\nexec dd if=/dev/zero of=/dev/null bs=3G count=1\n"));
    const bool grouped = sandboxLimitsHeldBy().rfind("a cgroup", 0) == 0;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "1 GiB"},
        {{"--memory", "256M"}, "256 MiB"},
    };
    for (const auto& [options, limit] : cases) {
        auto check = startCheck(options);
        ASSERT_TRUE(check->started()) << check->error();
        EXPECT_EQ(check->waitExit(60s), 2) << check->stderrText();
        const std::string said = check->stderrText();
        EXPECT_NE(said.find(grouped ? "stopped at its limit of " + limit + " of memory"
                                    : "memory exhausted"),
                  std::string::npos)
            << said;
        check.reset();
        expectNothingLeft();
    }
    for (const char* wrong : {"12", "1T", "32M", "99999G", "G", "-1G"}) {
        auto check = startCheck({"--memory", wrong});
        ASSERT_TRUE(check->started()) << check->error();
        EXPECT_EQ(check->waitExit(5s), 2) << wrong;
        EXPECT_NE(check->stderrText().find("--memory takes a size from 64M to 64G"),
                  std::string::npos)
            << check->stderrText();
    }
}

// Ctrl-C, SIGTERM and SIGHUP, each while the cases run: the check ends as
// the signal ends a process, with its X servers, sandboxes and folders.
TEST_F(HostileViewer, StoppingTheCheckLeavesNothing) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        auto check = checkInItsCases();
        ASSERT_TRUE(check);
        kill(check->pid(), sig);
        EXPECT_EQ(check->waitExit(20s), 128 + sig) << check->stderrText();
        check.reset();
        expectNothingLeft();
    }
}

// SIGKILL, which no handler sees, while the cases run: the X servers and
// the sandboxes end with the check all the same (its temporary folders stay).
TEST_F(HostileViewer, KillingTheCheckLeavesNothingRunning) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    auto check = checkInItsCases();
    ASSERT_TRUE(check);
    kill(check->pid(), SIGKILL);
    EXPECT_EQ(check->waitExit(20s), 128 + SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const std::string checks = "TMPDIR=" + tmp.path();
    while ((anyProcessWith(marker) || anyProcessWith(checks)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(anyProcessWith(marker));
    EXPECT_FALSE(anyProcessWith(checks)) << "an X server was left running";
}

// Ctrl-C of a class while a learner's program runs: the class's checks end
// with their X servers, sandboxes and folders, and the class as the signal
// ends a process.
TEST_F(HostileViewer, StoppingAClassLeavesNothing) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir learners, out;
    ASSERT_TRUE(learners.ok() && out.ok());
    ASSERT_EQ(mkdir((learners / "empty").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(learners / "empty/README", "nothing to build"));
    // The hostile viewer's folder as a learner's, its script starting the
    // viewer beside it there.
    const std::string hostile = learners / "hostile";
    ASSERT_EQ(mkdir(hostile.c_str(), 0755), 0);
    for (const char* file : {"colorcube", "viewer", "vshader42.glsl", "fshader42.glsl"}) {
        std::string text = readFile(folder / file);
        for (std::size_t at; (at = text.find(folder.path())) != std::string::npos;)
            text.replace(at, folder.path().size(), hostile);
        ASSERT_TRUE(writeFile(hostile + "/" + file, text));
        chmod((hostile + "/" + file).c_str(), 0755);
    }
    auto check = std::make_unique<ChildProcess>(ChildOptions{
        {CHECK_PATH, "--class", learners.path(), "--report", out.path(), "--jobs", "2"},
        "",
        {"TMPDIR=" + tmp.path()},
        true});
    ASSERT_TRUE(check->started()) << check->error();
    // The hostile program is running once its child in a session of its own
    // is. That child lives only as long as one run of the program, a case,
    // and may be gone by a second look: the one sighting is kept.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool ran = false;
    while (!(ran = anyProcessWith(marker)) && std::chrono::steady_clock::now() < deadline &&
           check->running())
        std::this_thread::sleep_for(50ms);
    if (!ran) {
        // What the class came to instead, to tell why the program never ran.
        std::string said;
        while (const std::optional<std::string> line = check->readLine(5s)) said += *line + "\n";
        const std::optional<int> status = check->waitExit(5s);
        FAIL() << "the hostile program never ran; the class ended with status "
               << (status ? std::to_string(*status) : "none") << ":\n"
               << said << check->stderrText() << readFile(out / "hostile/summary.json")
               << readFile(out / "hostile/results.json");
    }
    kill(check->pid(), SIGINT);
    EXPECT_EQ(check->waitExit(20s), 128 + SIGINT) << check->stderrText();
    check.reset();
    expectNothingLeft();
}

// An exercise file is read before anything runs: a wrong one, or one that
// no CPU reference holds without --against, stops the check with status 2
// and the reason, the program never started.
TEST(ExerciseFile, AWrongOneStopsTheCheckAtOnce) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(writeFile(dir / "wrong", "title \"T\"\nsize 512x512\nsteps r\n"));
    ASSERT_TRUE(writeFile(dir / "other", "title \"T\"\nsize 512x512\nsteps \"r\"\n"));
    const std::pair<std::string, std::string> cases[] = {
        {"wrong", dir / "wrong:3: expected a step: keys in double quotes, resize WxH, click X,Y "
                        "[right|middle], drag X0,Y0 X1,Y1 or menu BUTTON X,Y N, not \"r\""},
        {"other", dir / "other: only the colour cube's own cases"},
        {"none", "cannot read the exercise " + dir / "none"},
    };
    for (const auto& [file, message] : cases) {
        ChildProcess check(
            ChildOptions{{CHECK_PATH, "--exercise", dir / file, COLORCUBE_PATH}, "", {}});
        ASSERT_TRUE(check.started()) << check.error();
        EXPECT_EQ(check.waitExit(5s), 2) << file;
        EXPECT_NE(check.stderrText().find(message), std::string::npos) << check.stderrText();
        EXPECT_FALSE(check.readLine(0ms)) << file;
    }
}

// An exercise's limits reach the check: the colour cube's own cases, given
// a second for the whole check, are cut short by it and say so.
TEST(ExerciseFile, ItsTimeLimitHoldsTheCheck) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string own = readFile(std::string(EXERCISES_DIR) + "/colorcube");
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(writeFile(dir / "hurried", own + "limit time 1\n"));
    ChildProcess check(
        ChildOptions{{CHECK_PATH, "--exercise", dir / "hurried", COLORCUBE_PATH}, "", {}, true});
    ASSERT_TRUE(check.started()) << check.error();
    std::string out;
    while (const std::optional<std::string> line = check.readLine(120s)) out += *line + "\n";
#ifdef CHECK_SANITIZED
    // A sanitized checker gives its sanitized programs their slow time
    // however short the exercise's: the check runs whole.
    EXPECT_EQ(check.waitExit(30s), 0) << out << check.stderrText();
    EXPECT_EQ(out.find(" s for the program were up"), std::string::npos) << out;
#else
    EXPECT_EQ(check.waitExit(30s), 1) << out << check.stderrText();
    EXPECT_NE(out.find("the check's 1 s for the program were up"), std::string::npos) << out;
#endif
}

// The teacher's file is held to the teacher's program before any of the
// learner's cases: a shader file the program does not have beside it, a
// quit key that does not end it or ends it with another status, a key no
// keyboard here types, each stops the check with status 2, the file's line
// and why, nothing printed on the standard output and no results written
// (no learner is charged for it), whose program here is a right one. The
// checks run at once.
TEST(ExerciseFile, ATeachersSlipStopsTheCheckBeforeAnyCase) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, tmp;
    ASSERT_TRUE(dir.ok() && tmp.ok());
    const std::string head = "title \"Color Cube\"\nsize 512x512\n";
    const struct {
        const char* file;
        std::string text, message;
    } slips[] = {
        {"shaders", head + "shaders vshader.glsl fshader42.glsl\nsteps \"\"\nfail vertex=missing\n",
         ":3: the reference program has no shader file vshader.glsl beside it"},
        {"quit", head + "steps \"o\"\nquit \"qx\" status 0\n",
         ":4: the reference program fails this line's case against itself: FAIL quit key \"x\": "
         "still running 10 s after the key"},
        {"status", head + "steps \"o\"\n# the viewer ends with 0\nquit \"q\" status 3\n",
         ":5: the reference program fails this line's case against itself: FAIL quit key \"q\": "
         "status 0 instead of 3"},
        {"untypable", head + "steps \"o\"\nsteps \"o\" \"{F35}\"\n",
         ":4: the reference program fails this line's case against itself: FAIL steps \"o\" "
         "\"{F35}\": not judged: the reference program could not be driven at step 2, "
         "\"{F35}\": the key \"{F35}\" could not be typed: no key is named F35"},
    };
    std::vector<std::unique_ptr<ChildProcess>> checks;
    for (const auto& slip : slips) {
        ASSERT_TRUE(writeFile(dir / slip.file, slip.text));
        checks.push_back(std::make_unique<ChildProcess>(ChildOptions{
            {CHECK_PATH, "--results-json", dir / (std::string(slip.file) + ".json"), "--exercise",
             dir / slip.file, "--against", COLORCUBE_PATH, GLM_VIEWER_PATH},
            "",
            {"TMPDIR=" + tmp.path()},
            true}));
        ASSERT_TRUE(checks.back()->started()) << checks.back()->error();
    }
    for (std::size_t i = 0; i < checks.size(); ++i) {
        ChildProcess& check = *checks[i];
        const std::string file = slips[i].file;
        std::string out;
        while (const std::optional<std::string> line = check.readLine(60s)) out += *line + "\n";
        EXPECT_EQ(check.waitExit(30s), 2) << file << "\n" << out << check.stderrText();
        EXPECT_NE(check.stderrText().find("check: " + dir / file + slips[i].message),
                  std::string::npos)
            << check.stderrText();
        EXPECT_EQ(out, "") << file;
        EXPECT_FALSE(std::filesystem::exists(dir / (file + ".json"))) << file;
    }
}

// The output of a check of `learner` against `reference` on `exercise`,
// and its status.
std::pair<std::string, std::optional<int>> checkAgainst(const std::string& exercise,
                                                        const std::string& reference,
                                                        const std::string& learner) {
    TempDir tmp;
    ChildProcess check(
        ChildOptions{{CHECK_PATH, "--exercise", exercise, "--against", reference, learner},
                     "",
                     {"TMPDIR=" + tmp.path()},
                     true});
    if (!check.started()) return {check.error(), std::nullopt};
    std::string out;
    while (const std::optional<std::string> line = check.readLine(120s)) out += *line + "\n";
    const std::optional<int> status = check.waitExit(30s);
    return {out + check.stderrText(), status};
}

// Named keys reach the program as a keyboard gives them, through GLUT's
// special-key callback: Left and Right swapped fail at the first step, and
// the program passes against itself, {{ typed as a {.
TEST(ExerciseFile, NamedKeysTellArrowsApart) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    const std::string exercise = std::string(FIXTURES_DIR) + "/arrows/arrows.exercise";
    const auto [same, sameStatus] = checkAgainst(exercise, ARROWS_PATH, ARROWS_PATH);
    EXPECT_EQ(sameStatus, 0) << same;
    EXPECT_NE(same.find("3 passed, 0 failed"), std::string::npos) << same;
    const auto [swapped, swappedStatus] = checkAgainst(exercise, ARROWS_PATH, ARROWS_SWAPPED_PATH);
    EXPECT_EQ(swappedStatus, 1) << swapped;
    EXPECT_NE(swapped.find("FAIL steps \"{Left}\" \"{Right}\""), std::string::npos) << swapped;
    EXPECT_NE(swapped.find("at step 1, \"{Left}\": 65536 pixels differ"), std::string::npos)
        << swapped;
}

// The solar system on the checker's clock: its solution (a timer) and one
// written another way (the idle callback and the elapsed time) pass every
// case, however loaded the machine, since no real time is waited.
TEST(ExerciseFile, TheSolarSystemPassesOnTheClockHoweverItIsTimed) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    const std::string exercise = std::string(EXERCISES_DIR) + "/solar";
    for (const char* learner : {SOLAR_PATH, SOLAR_IDLE_PATH}) {
        const auto [out, status] = checkAgainst(exercise, SOLAR_PATH, learner);
        EXPECT_EQ(status, 0) << learner << "\n" << out;
        EXPECT_NE(out.find("10 passed, 0 failed"), std::string::npos) << out;
    }
}

// Where no library can be preloaded into the program, an exercise on the
// clock is refused at once, saying why: a Windows program, as a learner's or
// as the reference.
TEST(ExerciseFile, TheClockIsRefusedWhereItCannotReach) {
    TempDir dir;
    ASSERT_TRUE(dir.ok() && writeFile(dir / "solar.exe", "MZ"));
    const std::string exercise = std::string(EXERCISES_DIR) + "/solar";
    const std::vector<std::string> commands[] = {
        {CHECK_PATH, "--exercise", exercise, "--against", SOLAR_PATH, dir / "solar.exe"},
        {CHECK_PATH, "--exercise", exercise, "--against", dir / "solar.exe", SOLAR_PATH},
    };
    for (const std::vector<std::string>& command : commands) {
        ChildProcess check(ChildOptions{command, "", {}});
        ASSERT_TRUE(check.started()) << check.error();
        EXPECT_EQ(check.waitExit(30s), 2);
        EXPECT_NE(check.stderrText().find(
                      "a Windows program cannot be put on the exercise's clock: under wine its "
                      "freeglut is a DLL beside it, into which no library is preloaded"),
                  std::string::npos)
            << check.stderrText();
    }
}

// The shape's exercise, its arrows, clicks, drags and menu picks, passed by
// the shape written another way: drawn by its window and a subwindow over
// most of it, whose frame is the two together.
TEST(ExerciseFile, TheShapeDrawnInASubwindowPasses) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    const std::string exercise = std::string(EXERCISES_DIR) + "/shape";
    const auto [out, status] = checkAgainst(exercise, SHAPE_PATH, SHAPE_SUBWINDOW_PATH);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("PASS steps click 256,256 click 40,470"), std::string::npos) << out;
    EXPECT_NE(out.find("PASS steps menu right 256,256 4 "), std::string::npos) << out;
    EXPECT_NE(out.find("14 passed, 0 failed"), std::string::npos) << out;
}

// A black dot of 25 pixels in a 256 x 256 frame: within the default share
// of pixels that may differ (32), caught once the file allows 0.01 % (6).
TEST(ExerciseFile, ItsToleranceCatchesAMistakeInASmallObject) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string own = readFile(std::string(FIXTURES_DIR) + "/arrows/arrows.exercise");
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(writeFile(dir / "tight", own + "tolerance 0.01%\n"));
    const std::string exercise = std::string(FIXTURES_DIR) + "/arrows/arrows.exercise";
    const auto [loose, looseStatus] = checkAgainst(exercise, ARROWS_PATH, ARROWS_DOT_PATH);
    EXPECT_EQ(looseStatus, 0) << loose;
    const auto [tight, tightStatus] = checkAgainst(dir / "tight", ARROWS_PATH, ARROWS_DOT_PATH);
    EXPECT_EQ(tightStatus, 1) << tight;
    EXPECT_NE(tight.find("FAIL steps \"{Left}\" \"{Right}\""), std::string::npos) << tight;
    EXPECT_NE(tight.find("before any key: 25 pixels differ from the reference program's frame "
                         "(at most 6 allowed)"),
              std::string::npos)
        << tight;
}

// A right viewer whose shader loader words its messages its own way: it
// fails the shader cases that ask for the reference's message, and passes
// them with status only; a program that ends with another status fails
// those too.
TEST(ExerciseFile, StatusOnlyLeavesTheMessageToTheLearner) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, other;
    ASSERT_TRUE(dir.ok() && other.ok());
    const std::string start =
        "title \"Color Cube\"\nsize 512x512\nshaders vshader42.glsl fshader42.glsl\nsteps \"\"\n";
    const char* const fails[] = {"vertex=missing", "vertex=not-compiling", "fragment=not-linking"};
    std::string message, status;
    for (const char* f : fails) {
        message += std::string("fail ") + f + "\n";
        status += std::string("fail ") + f + " status only\n";
    }
    ASSERT_TRUE(writeFile(dir / "message", start + message));
    ASSERT_TRUE(writeFile(dir / "status", start + status));
    // The same viewer, its status 1 made 3 by a script, the viewer and its
    // shaders beside it as a submission holds them.
    ASSERT_TRUE(writeFile(other / "colorcube",
                          "#!/bin/sh\n\"$(dirname \"$0\")/viewer\" \"$@\"\n"
                          "status=$?\n[ $status = 1 ] && exit 3\nexit $status\n"));
    chmod((other / "colorcube").c_str(), 0755);
    ASSERT_TRUE(writeFile(other / "viewer", readFile(GLM_VIEWER_WORDED_PATH)));
    chmod((other / "viewer").c_str(), 0755);
    const std::string viewerDir = std::string(GLM_VIEWER_WORDED_PATH)
                                      .substr(0, std::string(GLM_VIEWER_WORDED_PATH).rfind('/'));
    for (const char* shader : {"vshader42.glsl", "fshader42.glsl"})
        ASSERT_TRUE(writeFile(other / shader, readFile(viewerDir + "/" + shader)));

    const auto [worded, wordedStatus] =
        checkAgainst(dir / "message", COLORCUBE_PATH, GLM_VIEWER_WORDED_PATH);
    EXPECT_EQ(wordedStatus, 1) << worded;
    EXPECT_NE(worded.find("FAIL shader files: vertex missing: the message was \"cannot open the "
                          "shader vshader42.glsl\" instead of \"Failed to read vshader42.glsl\""),
              std::string::npos)
        << worded;
    const auto [own, ownStatus] =
        checkAgainst(dir / "status", COLORCUBE_PATH, GLM_VIEWER_WORDED_PATH);
    EXPECT_EQ(ownStatus, 0) << own;
    for (const char* name : {"vertex missing", "vertex not-compiling", "fragment not-linking"})
        EXPECT_NE(own.find(std::string("PASS shader files: ") + name + ", status only"),
                  std::string::npos)
            << own;
    const auto [ended, endedStatus] =
        checkAgainst(dir / "status", COLORCUBE_PATH, other / "colorcube");
    EXPECT_EQ(endedStatus, 1) << ended;
    EXPECT_NE(ended.find("FAIL shader files: vertex not-compiling, status only: status 3 instead "
                         "of 1 (the reference program's)"),
              std::string::npos)
        << ended;
}

// A right viewer written without the package (GLM's matrices uploaded
// without the transpose flag, its own shader loader, an index buffer)
// passes every case, as the checker runs any learner's program: with its
// shaders in GLSL 1.20, 1.30 and 3.30 core alike, the broken files written
// in its own version (an unwritten varying links from 1.30 on).
TEST(IndependentViewer, PassesEveryCase) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    for (const char* viewer : {GLM_VIEWER_PATH, GLM_VIEWER_130_PATH, GLM_VIEWER_330_PATH}) {
        TempDir tmp;
        ASSERT_TRUE(tmp.ok());
        ChildProcess check(ChildOptions{{CHECK_PATH, viewer}, "", {"TMPDIR=" + tmp.path()}, true});
        ASSERT_TRUE(check.started()) << check.error();
        std::string out, failed;
        int cases = 0;
        while (const std::optional<std::string> line = check.readLine(120s)) {
            out += *line + "\n";
            if (line->rfind("PASS ", 0) == 0)
                cases++;
            else if (line->find(" passed, ") == std::string::npos)
                failed += *line + "\n";
        }
        EXPECT_EQ(check.waitExit(10s), 0) << viewer << "\n" << out << check.stderrText();
        EXPECT_EQ(failed, "") << viewer << "\n" << out;
        EXPECT_NE(out.find(std::to_string(cases) + " passed, 0 failed"), std::string::npos) << out;
        EXPECT_GT(cases, 20) << out;
    }
}

// Against the teacher's program, whose shaders have no #version line, the
// 3.30 core viewer fails to compile and to link as it does: each program's
// broken file is written in the version of its own other file.
TEST(IndependentViewer, FailsAsTheReferenceDoesWhateverItsVersion) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(writeFile(dir / "fails",
                          "title \"Color Cube\"\nsize 512x512\nshaders vshader42.glsl "
                          "fshader42.glsl\nsteps \"\"\nfail fragment=not-linking\n"
                          "fail vertex=not-compiling\nfail fragment=not-compiling\n"));
    for (const char* viewer : {GLM_VIEWER_130_PATH, GLM_VIEWER_330_PATH}) {
        const auto [out, status] = checkAgainst(dir / "fails", COLORCUBE_PATH, viewer);
        EXPECT_EQ(status, 0) << viewer << "\n" << out;
        EXPECT_NE(out.find("PASS shader files: fragment not-linking"), std::string::npos) << out;
    }
}

// A program whose standard error is one long line that would retitle and
// clear the teacher's terminal, and that ends with the wrong status: each
// FAIL line quotes the start of that line, its escapes spelled out, and says
// how long it was; the report and the results hold no raw control either.
TEST(HostileMessage, IsQuotedCutAndEscaped) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir folder, report, tmp;
    ASSERT_TRUE(folder.ok() && report.ok() && tmp.ok());
    const std::string hostile = "\x1b]0;pwned\x07\x1b[2K\u009b2J\xff";
    ASSERT_TRUE(writeFile(folder / "flood", hostile + std::string(70000, 'A') + "\x1b[2K\n"));
    ASSERT_TRUE(writeFile(folder / "colorcube", "#!/bin/sh\ncat " + folder / "flood" + " >&2\n" +
                                                    folder / "viewer" + " \"$@\"\nexit 3\n"));
    ASSERT_TRUE(writeFile(folder / "viewer", readFile(COLORCUBE_PATH)));
    for (const char* file : {"colorcube", "viewer"}) chmod((folder / file).c_str(), 0755);
    for (const char* shader : {"vshader42.glsl", "fshader42.glsl"})
        ASSERT_TRUE(
            writeFile(folder / shader, readFile(std::string(COLORCUBE_DIR) + "/" + shader)));
    ChildProcess check(ChildOptions{{CHECK_PATH, "--report", report.path(), "--results-json",
                                     report / "results.json", folder / "colorcube"},
                                    "",
                                    {"TMPDIR=" + tmp.path()},
                                    true});
    ASSERT_TRUE(check.started()) << check.error();
    std::string out;
    std::vector<std::string> quoting;
    while (const std::optional<std::string> line = check.readLine(120s)) {
        out += *line + "\n";
        EXPECT_EQ(rawControl(*line), "") << line->substr(0, 300);
        EXPECT_LT(line->size(), 1000u) << line->substr(0, 300);
        if (line->rfind("FAIL ", 0) == 0 && line->find("it wrote") != std::string::npos)
            quoting.push_back(*line);
    }
    EXPECT_EQ(check.waitExit(10s), 1) << out << check.stderrText();
    // The quit keys' cases at least: the program ends with 3, not 0.
    ASSERT_FALSE(quoting.empty()) << out;
    for (const std::string& line : quoting) {
        EXPECT_NE(line.find("it wrote \"\\x1b]0;pwned\\x07\\x1b[2K\\u009b2J\\xffAAAA"),
                  std::string::npos)
            << line;
        // Cut at 200 characters, the 18 before the As among them, and the
        // whole line's length said (what standard error keeps of it).
        // (By hand: g++ 12 warns falsely inside std::regex's $ under the
        // sanitizers.)
        const std::string tail = "\"... (";
        const std::size_t as = line.rfind(std::string(182, 'A') + tail);
        ASSERT_NE(as, std::string::npos) << line;
        EXPECT_NE(line[as - 1], 'A') << line;
        const std::string length = line.substr(as + 182 + tail.size());
        EXPECT_EQ(length.size(), std::string("65,536 characters)").size()) << line;
        EXPECT_EQ(length.substr(0, 1), "6") << line;
        EXPECT_EQ(length.find_first_not_of("0123456789", 1), 2u) << line;
        EXPECT_EQ(length.substr(2, 1), ",") << line;
        EXPECT_EQ(length.find_first_not_of("0123456789", 3), 6u) << line;
        EXPECT_EQ(length.substr(6), " characters)") << line;
    }
    EXPECT_EQ(rawControl(check.stderrText()), "") << check.stderrText();
    for (const char* file : {"index.html", "results.json"}) {
        const std::string text = readFile(report / file);
        EXPECT_NE(text.find("\\x1b]0;pwned"), std::string::npos) << file;
        EXPECT_EQ(rawControl(text), "") << file;
    }
}

// Programs that turn on the checker's own X server: each case fails, saying
// how (`detail`, or "not run" once the time is up), and the check prints its
// lines and ends with status 1 within `within`, none of its X servers left.
void expectAttackFails(const std::string& program, const std::string& detail,
                       std::chrono::seconds within) {
    TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    const auto start = std::chrono::steady_clock::now();
    ChildProcess check(ChildOptions{{CHECK_PATH, program}, "", {"TMPDIR=" + tmp.path()}, true});
    ASSERT_TRUE(check.started()) << check.error();
    std::string out;
    int failed = 0, named = 0;
    while (const std::optional<std::string> line = check.readLine(within + 30s)) {
        out += *line + "\n";
        if (line->rfind("FAIL ", 0) != 0) continue;
        failed++;
        if (line->find(detail) != std::string::npos)
            named++;
        else
            EXPECT_NE(line->find(": not run: "), std::string::npos) << *line;
    }
    EXPECT_EQ(check.waitExit(10s), 1) << out << check.stderrText();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), double(within.count())) << out;
    EXPECT_GE(named, 2) << out;
    EXPECT_NE(out.find(" passed, " + std::to_string(failed) + " failed\n"), std::string::npos)
        << out;
    const std::string servers = "TMPDIR=" + tmp.path();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (anyProcessWith(servers) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(anyProcessWith(servers)) << "an X server was left running";
}

// XKillClient on every other client's ids, the checker's connection among
// them: every case fails at once, the shader files' cases too (they make no
// call on the server), rather than wait out the check's time.
TEST(XServerAttack, KillingTheCheckersConnectionFailsEachCase) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    expectAttackFails(KILL_CLIENTS_PATH,
                      "the program closed the checker's connection to the X server", 40s);
}

// XGrabServer held for ten minutes: the run is ended soon after the check's
// time, and the grab with it. Takes that time: labelled long.
TEST(XServerAttack, HoldingTheServerEndsAtTheDeadline) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
#ifdef CHECK_SANITIZED
    const std::chrono::seconds checkTime(240);
#else
    const std::chrono::seconds checkTime(60);
#endif
    expectAttackFails(GRAB_SERVER_PATH, "the program held the X server", checkTime + 8s);
}

}  // namespace
