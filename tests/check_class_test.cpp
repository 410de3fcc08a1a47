// The checker on a class as a teacher receives it: learners' folders of
// sources (with a CMakeLists.txt on the package or on GLUT alone, or bare
// .cpp files), one that does not build and one already built, in a folder
// or in a course site's zip, graded into grades.csv, index.html and each
// learner's results.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "neutral_text.h"
#include "process.h"
#include "support/sandbox_skip.h"
#include "support/slurm_cluster.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string Source = SOURCE_DIR;

struct Ran {
    std::optional<int> status;
    std::vector<std::string> lines;  // standard output
    std::string err;
};

Ran run(std::vector<std::string> argv, const std::string& workdir = "",
        std::vector<std::string> env = {}) {
    ChildProcess child(ChildOptions{std::move(argv), workdir, std::move(env), true});
    Ran r;
    if (!child.started()) {
        r.err = child.error();
        return r;
    }
    while (const std::optional<std::string> line = child.readLine(600s)) r.lines.push_back(*line);
    r.status = child.waitExit(10s);
    r.err = child.stderrText();
    return r;
}

Ran check(std::vector<std::string> options) {
    options.insert(options.begin(), {CHECK_PATH, "--package", PACKAGE_DIR});
    return run(std::move(options));
}

std::string joined(const Ran& r) {
    std::string out;
    for (const std::string& line : r.lines) out += line + "\n";
    return out + r.err;
}

void copy(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

void shaders(const std::string& dir) {
    for (const char* shader : {"vshader42.glsl", "fshader42.glsl"})
        copy(Source + "/src/" + shader, dir + "/" + shader);
}

// The viewer with one mistake: `o` turns the wrong way.
std::string mutant() {
    std::string text = readFile(Source + "/src/example3.cpp");
    const std::string from = "case 'o': theta += dr;";
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), "case 'o': theta -= dr;");
    return text;
}

// The learners, each a kind of submission, and the row each must get.
void makeRightWithThePackage(const std::string& dir) {
    copy(Source + "/src/example3.cpp", dir + "/example3.cpp");
    shaders(dir);
    writeFile(dir + "/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(viewer CXX)\n"
              "find_package(Zentil CONFIG REQUIRED)\n"
              "zentil_add_program(colorcube SOURCES example3.cpp\n"
              "                   SHADERS vshader42.glsl fshader42.glsl)\n");
}

// Without the package: GLM, GLUT and GLEW found by CMake alone, and a second
// program beside the viewer.
void makeRightWithGlutAlone(const std::string& dir) {
    for (const char* file : {"colorcube.cpp", "vshader42.glsl", "fshader42.glsl"})
        copy(std::string(GLM_VIEWER_DIR) + "/" + file, dir + "/" + file);
    writeFile(dir + "/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(viewer CXX)\n"
              "find_package(OpenGL REQUIRED)\nfind_package(GLUT REQUIRED)\n"
              "find_package(GLEW REQUIRED)\n"
              "foreach(program colorcube other)\n"
              "  add_executable(${program} colorcube.cpp)\n"
              "  target_link_libraries(${program} PRIVATE OpenGL::GL GLUT::GLUT GLEW::GLEW)\n"
              "endforeach()\n");
}

void makeWrongBareFiles(const std::string& dir) {
    fs::create_directories(dir);
    writeFile(dir + "/main.cpp", mutant());
    shaders(dir);
}

void makeUnbuildable(const std::string& dir) {
    fs::create_directories(dir);
    writeFile(dir + "/main.cpp", "#include \"Zentil.h\"\nint main() { return undeclared; }\n");
}

void makePrebuilt(const std::string& dir) {
    copy(COLORCUBE_PATH, dir + "/colorcube");
    chmod((dir + "/colorcube").c_str(), 0755);
    shaders(dir);
}

// grades.csv's rows by learner, each without its line end.
std::vector<std::string> rows(const std::string& csv) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(csv.substr(start, end - start));
    return out;
}

// A row's cells, their quotes off (RFC 4180).
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (quoted && row[i] == '"' && i + 1 < row.size() && row[i + 1] == '"') {
            out.back() += '"';
            ++i;
        } else if (row[i] == '"') {
            quoted = !quoted;
        } else if (row[i] == ',' && !quoted) {
            out.emplace_back();
        } else {
            out.back() += row[i];
        }
    }
    return out;
}

// The total score in a results.json.
int score(const std::string& json) {
    const std::string key = "\n  \"score\": ";
    const std::size_t at = json.find(key);
    return at == std::string::npos ? -1 : std::atoi(json.c_str() + at + key.size());
}

bool startsWith(const std::string& s, const std::string& start) { return s.rfind(start, 0) == 0; }

TEST(Class, GradesAFolderOfSubmissions) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, out;
    ASSERT_TRUE(dir.ok() && out.ok());
    const std::string wrong = "bob, \"the 2nd\"";
    makeRightWithThePackage(dir / "alice");
    makeWrongBareFiles(dir / wrong);
    makeRightWithGlutAlone(dir / "carol");
    makeUnbuildable(dir / "dave");
    makePrebuilt(dir / "erin");
    const Ran r = check({"--class", dir.path(), "--report", out.path(), "--jobs", "2"});
    ASSERT_EQ(r.status, 0) << joined(r);

    // A line per learner as each ends.
    ASSERT_EQ(r.lines.size(), 5u) << joined(r);
    for (std::size_t i = 0; i < r.lines.size(); ++i)
        EXPECT_TRUE(startsWith(r.lines[i], "[" + std::to_string(i + 1) + "/5] ")) << r.lines[i];

    const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
    ASSERT_EQ(csv.size(), 6u) << readFile(out / "grades.csv");
    EXPECT_EQ(csv[0], "learner,status,passed,failed,first failure,name,id,points");
    // Every right one passes the same cases, whoever wrote it, and gets a
    // point for each; where no course site's names are recognised, the
    // name is the folder's.
    const std::string passedAll = cells(csv[1]).at(2);
    EXPECT_GT(std::atoi(passedAll.c_str()), 20) << csv[1];
    EXPECT_EQ(csv[1], "alice,0," + passedAll + ",0,,alice,," + passedAll);
    EXPECT_EQ(csv[3], "carol,0," + passedAll + ",0,,carol,," + passedAll);
    EXPECT_EQ(csv[5], "erin,0," + passedAll + ",0,,erin,," + passedAll);
    EXPECT_TRUE(startsWith(csv[2], "\"bob, \"\"the 2nd\"\"\",1,")) << csv[2];
    EXPECT_NE(csv[2].find(",\"keys \"\""), std::string::npos) << csv[2];
    EXPECT_NE(csv[2].find("theta"), std::string::npos) << csv[2];
    EXPECT_TRUE(startsWith(csv[4], "dave,3,0,0,main.cpp:2:")) << csv[4];
    EXPECT_NE(csv[4].find("error: "), std::string::npos) << csv[4];
    // The mistake's points are its cases passed; every row has every column.
    EXPECT_EQ(cells(csv[2]).at(7), cells(csv[2]).at(2)) << csv[2];
    EXPECT_LT(std::atoi(cells(csv[2]).at(7).c_str()), std::atoi(passedAll.c_str())) << csv[2];
    for (const std::string& row : csv) EXPECT_EQ(cells(row).size(), 8u) << row;

    // A mistake scores fewer points than a right viewer, and what did not
    // build none.
    const int right = score(readFile(out / "alice/results.json"));
    EXPECT_GT(right, score(readFile(out / (wrong + "/results.json"))));
    EXPECT_EQ(score(readFile(out / "carol/results.json")), right);
    EXPECT_EQ(score(readFile(out / "dave/results.json")), 0);
    EXPECT_NE(readFile(out / "dave/results.json").find("\"max_score\": 0"), std::string::npos);

    // The files read after the check are JSON as a course site reads it:
    // results.json a point a case, its total their sum; the class a list of
    // its learners in order.
    const nlohmann::json results = nlohmann::json::parse(readFile(out / (wrong + "/results.json")));
    int points = 0;
    for (const nlohmann::json& test : results.at("tests")) {
        EXPECT_EQ(test.at("max_score"), 1) << test;
        points += test.at("score").get<int>();
    }
    EXPECT_EQ(results.at("score"), points);
    EXPECT_EQ(results.at("tests").size(), std::size_t(right)) << results;
    const nlohmann::json list = nlohmann::json::parse(readFile(out / ".class.json"));
    ASSERT_TRUE(list.is_array() && list.size() == 5u) << list;
    EXPECT_EQ(list[0].at("name"), "alice");
    EXPECT_EQ(list[1].at("name"), "bob%2C%20%22the%202nd%22");

    const std::string index = readFile(out / "index.html");
    EXPECT_NE(index.find("href=\"bob%2C%20%22the%202nd%22/index.html\">bob, &quot;the "
                         "2nd&quot;</a>"),
              std::string::npos)
        << index;
    for (const std::string name : {"alice", "carol", "dave", "erin"}) {
        EXPECT_NE(index.find("href=\"" + name + "/index.html\""), std::string::npos) << name;
        EXPECT_NE(readFile(out / (name + "/index.html")).find("<h1>check: "), std::string::npos)
            << name;
    }
    EXPECT_NE(readFile(out / "dave/index.html").find("undeclared"), std::string::npos);
}

// A course site's zip: the class in a folder of its own, a learner's work in
// a zip of its own or in a folder inside theirs. A learner's zip that writes
// through a link of its own or up out of its folder writes nowhere outside.
TEST(Class, GradesACourseSitesZip) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir stage, victims, out;
    ASSERT_TRUE(stage.ok() && victims.ok() && out.ok());
    const std::string outside = "outside-" + std::to_string(getpid());
    // Dave's zip: his work, a link to a teacher's folder and a file through
    // it, and a file that climbs out.
    makeUnbuildable(stage / "dave/x/work");
    ASSERT_EQ(symlink(victims.path().c_str(), (stage / "dave/x/work/link").c_str()), 0);
    fs::create_directories(stage / "dave/y/work/link");
    writeFile(stage / "dave/y/work/link/planted", "p");
    writeFile(stage / ("dave/" + outside), "o");
    const std::string zip = stage / "dave.zip";
    for (const auto& [in, entry] : {std::pair<std::string, std::string>{"x", "work"},
                                    {"x", "work/../../" + outside},
                                    {"y", "work/link/planted"}}) {
        const Ran z = run({"zip", "-qry", zip, entry}, stage / ("dave/" + in));
        ASSERT_EQ(z.status, 0) << entry << joined(z);
    }
    fs::create_directories(stage / "class/export/dave");
    copy(zip, stage / "class/export/dave/submission.zip");
    writeFile(stage / "class/export/dave/.DS_Store", "");
    makePrebuilt(stage / "class/export/erin/v2");
    fs::create_directories(stage / "class/__MACOSX/export");
    const Ran z = run({"zip", "-qry", stage / "class.zip", "export", "__MACOSX"}, stage / "class");
    ASSERT_EQ(z.status, 0) << joined(z);

    const Ran r = check({"--class", stage / "class.zip", "--report", out.path()});
    ASSERT_EQ(r.status, 0) << joined(r);
    const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
    ASSERT_EQ(csv.size(), 3u) << readFile(out / "grades.csv");
    EXPECT_TRUE(startsWith(csv[1], "dave,3,0,0,main.cpp:2:")) << csv[1];
    EXPECT_TRUE(startsWith(csv[2], "erin,0,")) << csv[2];
    EXPECT_TRUE(fs::is_empty(victims.path()));
    for (const std::string& near : {out.path() + "/..", out.path(), out / ".submissions"})
        EXPECT_FALSE(fs::exists(fs::path(near) / outside)) << near;
    for (const auto& entry : fs::recursive_directory_iterator(out.path()))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
}

// A program that shows no window: what an earlier hand-in was, where the
// later one is to be graded.
void makeBrokenPrebuilt(const std::string& file) {
    fs::create_directories(fs::path(file).parent_path());
    writeFile(file, "#!/bin/sh\nexit 1\n");
    chmod(file.c_str(), 0755);
}

// Each course site's download of all submissions, as its zip holds it: one
// row per learner with their status, the site's name for them and its id,
// whatever else the site puts beside their files.
TEST(Class, ReadsEachCourseSitesDownload) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    struct Row {
        std::string learner;
        int status;
        std::string name, id;
    };
    struct Site {
        const char* name;
        void (*make)(const std::string& dir);
        std::vector<Row> rows;
    };
    const Site sites[] = {
        {"Moodle: a folder per learner, the text entry a folder beside the files",
         [](const std::string& dir) {
             makePrebuilt(dir + "/Mia Anderson_2301001_assignsubmission_file_");
             fs::create_directories(dir + "/Mia Anderson_2301001_assignsubmission_onlinetext_");
             writeFile(dir + "/Mia Anderson_2301001_assignsubmission_onlinetext_/onlinetext.html",
                       "<p>my cube</p>");
             makeUnbuildable(dir + "/Noah Brown_2301002_assignsubmission_file_");
         },
         {{"Mia Anderson_2301001", 0, "Mia Anderson", "2301001"},
          {"Noah Brown_2301002", 3, "Noah Brown", "2301002"}}},
        {"Gradescope: an export's folder per submission, the names in its metadata",
         [](const std::string& dir) {
             makePrebuilt(dir + "/assignment_77_export/submission_111");
             makeUnbuildable(dir + "/assignment_77_export/submission_222");
             writeFile(dir + "/assignment_77_export/submission_metadata.yml",
                       "submission_111:\n  :submitters:\n  - :name: Ada Lovelace\n"
                       "    :sid: '1815'\n    :email: ada@example.com\n"
                       "  :created_at: 2026-12-01 10:00:00.000000000 +00:00\n"
                       "submission_222:\n  :submitters:\n  - :name: Alan Turing\n"
                       "    :sid: '1912'\n");
         },
         {{"submission_111", 0, "Ada Lovelace", "1815"},
          {"submission_222", 3, "Alan Turing", "1912"}}},
        {"Canvas: every file side by side, a late one and a second hand-in of the program",
         [](const std::string& dir) {
             makeBrokenPrebuilt(dir + "/smithjohn_12345_67890_colorcube");
             copy(COLORCUBE_PATH, dir + "/smithjohn_12345_67999_colorcube-1");
             chmod((dir + "/smithjohn_12345_67999_colorcube-1").c_str(), 0755);
             for (const char* shader : {"vshader42.glsl", "fshader42.glsl"})
                 copy(Source + "/src/" + shader,
                      dir + "/smithjohn_12345_67891_" + std::string(shader));
             makeUnbuildable(dir + "/x");
             fs::rename(dir + "/x/main.cpp", dir + "/doejane_LATE_12346_67900_main.cpp");
             fs::remove(dir + "/x");
             // Her work in a zip of its own, unpacked as a folder's would be.
             makePrebuilt(dir + "/work");
             const Ran z =
                 run({"zip", "-qr", dir + "/leeann_12347_68000_work.zip", "."}, dir + "/work");
             EXPECT_EQ(z.status, 0) << joined(z);
             fs::remove_all(dir + "/work");
         },
         {{"doejane_12346", 3, "doejane", "12346"},
          {"leeann_12347", 0, "leeann", "12347"},
          {"smithjohn_12345", 0, "smithjohn", "12345"}}},
        {"Blackboard: every file side by side, each attempt with its receipt",
         [](const std::string& dir) {
             const std::string first = dir + "/Cube_jsmith_attempt_2026-12-01-10-30-00";
             const std::string second = dir + "/Cube_jsmith_attempt_2026-12-02-09-00-00";
             writeFile(first + ".txt", "Name: J Smith\nSubmission Field: main.cpp\n");
             writeFile(second + ".txt", "Name: J Smith\n");
             makeBrokenPrebuilt(first + "_colorcube");
             copy(COLORCUBE_PATH, second + "_colorcube");
             chmod((second + "_colorcube").c_str(), 0755);
             for (const char* shader : {"vshader42.glsl", "fshader42.glsl"})
                 copy(Source + "/src/" + shader, second + "_" + shader);
             writeFile(dir + "/Cube_alee_attempt_2026-12-01-11-00-00.txt", "Name: A Lee\n");
             writeFile(dir + "/Cube_alee_attempt_2026-12-01-11-00-00_main.cpp",
                       "int main() { return undeclared; }\n");
         },
         {{"alee", 3, "alee", "alee"}, {"jsmith", 0, "jsmith", "jsmith"}}},
    };
    for (const Site& site : sites) {
        SCOPED_TRACE(site.name);
        TempDir stage, out;
        ASSERT_TRUE(stage.ok() && out.ok());
        fs::create_directories(stage / "download");
        site.make(stage / "download");
        const Ran z = run({"zip", "-qry", stage / "all.zip", "."}, stage / "download");
        ASSERT_EQ(z.status, 0) << joined(z);
        const Ran r = check({"--class", stage / "all.zip", "--report", out.path()});
        ASSERT_EQ(r.status, 0) << joined(r);
        EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
        const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
        ASSERT_EQ(csv.size(), site.rows.size() + 1) << readFile(out / "grades.csv");
        EXPECT_EQ(csv[0], "learner,status,passed,failed,first failure,name,id,points");
        for (std::size_t i = 0; i < site.rows.size(); ++i) {
            const Row& row = site.rows[i];
            const std::vector<std::string> got = cells(csv[i + 1]);
            ASSERT_EQ(got.size(), 8u) << csv[i + 1];
            EXPECT_EQ(got[0], row.learner);
            EXPECT_EQ(got[1], std::to_string(row.status)) << csv[i + 1];
            EXPECT_EQ(got[5], row.name);
            EXPECT_EQ(got[6], row.id);
            EXPECT_NE(readFile(out / "index.html").find("<td>" + row.name + "</td>"),
                      std::string::npos);
        }
    }
}

// The files in `dir` (at any depth) that are empty: none of the checker's
// may be, for an empty file looks like a result that is not there.
std::vector<std::string> emptyFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->file_size(ec) == 0) out.push_back(it->path());
    return out;
}

// A class stopped by Ctrl-C (SIGINT to its process group, as a terminal
// sends it) once a learner is graded leaves each file whole or not there;
// run again into the same OUT, it grades only those whose results are
// missing or were made from another submission, and ends with the table a
// whole run makes.
TEST(Class, StoppedAndRunAgainGradesOnlyWhatIsMissing) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, out, whole;
    ASSERT_TRUE(dir.ok() && out.ok() && whole.ok());
    for (const char* learner : {"ann", "ben", "cat", "dan"}) makePrebuilt(dir / learner);
    ChildProcess child(ChildOptions{{CHECK_PATH, "--package", PACKAGE_DIR, "--class", dir.path(),
                                     "--report", out.path(), "--jobs", "1"},
                                    "",
                                    {},
                                    true});
    ASSERT_TRUE(child.started()) << child.error();
    std::optional<std::string> line;
    while ((line = child.readLine(600s)) && !startsWith(*line, "[1/4] ")) {
    }
    ASSERT_TRUE(line) << child.stderrText();
    EXPECT_TRUE(emptyFiles(out.path()).empty()) << emptyFiles(out.path()).front();
    child.signal(SIGINT);
    const std::optional<int> status = child.waitExit(60s);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0) << child.stderrText();
    std::vector<std::string> empty = emptyFiles(out.path());
    EXPECT_TRUE(empty.empty()) << empty.front();
    // No table of a class that did not end.
    EXPECT_FALSE(fs::exists(out / "grades.csv"));
    ASSERT_TRUE(fs::exists(out / "ann/summary.json"));

    const Ran again = check({"--class", dir.path(), "--report", out.path(), "--jobs", "1"});
    ASSERT_EQ(again.status, 0) << joined(again);
    EXPECT_NE(again.err.find(" of 4 learners kept"), std::string::npos) << again.err;
    ASSERT_EQ(again.lines.size(), 4u) << joined(again);
    std::size_t keptLines = 0;
    for (const std::string& l : again.lines) keptLines += l.find(": kept: ") != std::string::npos;
    EXPECT_GE(keptLines, 1u) << joined(again);
    EXPECT_LT(keptLines, 4u) << joined(again);
    EXPECT_NE(again.lines[0].find("ann: kept: "), std::string::npos) << again.lines[0];
    empty = emptyFiles(out.path());
    EXPECT_TRUE(empty.empty()) << empty.front();
    const Ran once = check({"--class", dir.path(), "--report", whole.path(), "--jobs", "1"});
    ASSERT_EQ(once.status, 0) << joined(once);
    EXPECT_EQ(once.err.find("kept"), std::string::npos) << once.err;
    EXPECT_EQ(readFile(out / "grades.csv"), readFile(whole / "grades.csv"));

    // A learner whose files changed is graded again; the others are kept.
    makeBrokenPrebuilt(dir / "ben/colorcube");
    const Ran changed = check({"--class", dir.path(), "--report", out.path(), "--jobs", "1"});
    ASSERT_EQ(changed.status, 0) << joined(changed);
    EXPECT_NE(changed.err.find("check: 3 of 4 learners kept"), std::string::npos) << changed.err;
    ASSERT_EQ(changed.lines.size(), 4u) << joined(changed);
    EXPECT_NE(changed.lines[1].find("ben: not checked: "), std::string::npos) << changed.lines[1];
    const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_TRUE(startsWith(csv[2], "ben,2,")) << csv[2];
}

// What a learner reads of their check (their report, results.json) names
// their files as in their own folder, and holds no path of the grading
// machine's and no option of the checker's.
TEST(Class, GivesLearnersNoPathOfTheGradersOwn) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir stage, out;
    ASSERT_TRUE(stage.ok() && out.ok());
    const std::string ann = stage / "class/Ann Lee_1_assignsubmission_file_";
    makeBrokenPrebuilt(ann + "/colorcube");
    fs::create_directories(stage / "class/Ann Lee_1_assignsubmission_onlinetext_");
    writeFile(stage / "class/Ann Lee_1_assignsubmission_onlinetext_/onlinetext.html", "<p>hi</p>");
    const std::string bo = stage / "class/Bo Ma_2_assignsubmission_file_";
    makeUnbuildable(bo);
    writeFile(bo + "/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(viewer CXX)\n"
              "find_package(Zentil CONFIG REQUIRED)\n"
              "zentil_add_program(colorcube SOURCES main.cpp)\n");
    makeWrongBareFiles(stage / "class/Cy Ng_3_assignsubmission_file_");
    const Ran r = check({"--class", stage / "class", "--report", out.path()});
    ASSERT_EQ(r.status, 0) << joined(r);
    const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
    ASSERT_EQ(csv.size(), 4u) << readFile(out / "grades.csv");
    const std::string statuses[] = {"2", "3", "1"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string learner = cells(csv[i + 1]).at(0);
        EXPECT_EQ(cells(csv[i + 1]).at(1), statuses[i]) << csv[i + 1];
        for (const char* file : {"/index.html", "/results.json"}) {
            std::string path = out / learner;
            path += file;
            const std::string text = readFile(path);
            ASSERT_FALSE(text.empty()) << learner << file;
            for (const std::string& grader :
                 {stage.path(), out.path(), std::string(PACKAGE_DIR), std::string("/tmp/"), Source,
                  std::string("--report"), std::string("--results-json")})
                EXPECT_EQ(text.find(grader), std::string::npos)
                    << learner << file << " holds " << grader << ":\n"
                    << text;
        }
        EXPECT_NE(readFile(out / (learner + "/index.html")).find("<h1>check: "), std::string::npos);
    }
    // Ann's reason names her submission by her name; Bo's error his file.
    EXPECT_NE(
        readFile(out / "Ann Lee_1/results.json").find("\"Ann Lee_1: the program showed no window"),
        std::string::npos)
        << readFile(out / "Ann Lee_1/results.json");
    EXPECT_NE(readFile(out / "Bo Ma_2/index.html").find("main.cpp:2:"), std::string::npos);
}

// For a batch system: a line per learner, each a command of its own that a
// shell runs as it is, whatever the folder's name; the table made after.
TEST(Class, PrintsACommandPerLearnerAndCollectsTheirResults) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, out, elsewhere;
    ASSERT_TRUE(dir.ok() && out.ok() && elsewhere.ok());
    const std::string odd = "$(touch pwned) 'it''s'";
    makeUnbuildable(dir / odd);
    makeUnbuildable(dir / "index.html");
    makeUnbuildable(dir / "two\nlines");
    makeWrongBareFiles(dir / "wrong");
    const Ran r = check({"--class", dir.path(), "--report", out.path(), "--commands"});
    ASSERT_EQ(r.status, 0) << joined(r);
    // The folder whose name no line can hold is not given one.
    ASSERT_EQ(r.lines.size(), 3u) << joined(r);
    // Before one of them has run, its row says so, and not every learner
    // was graded. A learner graded is a command that succeeded, whatever
    // the grade: a batch system counts no job of theirs as failed.
    const Ran first = run({"sh", "-c", r.lines[0]}, elsewhere.path());
    EXPECT_EQ(first.status, 0) << r.lines[0] << "\n" << joined(first);
    EXPECT_FALSE(fs::exists(elsewhere / "pwned"));
    EXPECT_EQ(run({CHECK_PATH, "--collect", out.path()}).status, 1);
    EXPECT_NE(
        readFile(out / "grades.csv").find("\r\nindex.html,2,0,0,\"no results in index.html_/"),
        std::string::npos)
        << readFile(out / "grades.csv");

    for (const std::string& line : {r.lines[1], r.lines[2]}) {
        const Ran ran = run({"sh", "-c", line}, elsewhere.path());
        EXPECT_EQ(ran.status, 0) << line << "\n" << joined(ran);
    }
    const Ran collected = run({CHECK_PATH, "--collect", out.path()});
    ASSERT_EQ(collected.status, 0) << joined(collected);
    const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
    ASSERT_EQ(csv.size(), 5u) << readFile(out / "grades.csv");
    EXPECT_TRUE(startsWith(csv[1], "$(touch pwned) 'it''s',3,0,0,main.cpp:2:")) << csv[1];
    EXPECT_TRUE(startsWith(csv[2], "index.html,3,0,0,main.cpp:2:")) << csv[2];
    EXPECT_TRUE(startsWith(csv[3], "two\\x0alines,2,0,0,its folder's name holds a control"))
        << csv[3];
    EXPECT_TRUE(startsWith(csv[4], "wrong,1,")) << csv[4];
    EXPECT_NE(readFile(out / "index.html").find("href=\"index.html_/index.html\""),
              std::string::npos);

    // Their results collected are kept: asked again, only a learner whose
    // files changed is given a command.
    const std::string table = readFile(out / "grades.csv");
    writeFile(dir / "index.html/notes.txt", "changed");
    const Ran again = check({"--class", dir.path(), "--report", out.path(), "--commands"});
    ASSERT_EQ(again.status, 0) << joined(again);
    EXPECT_NE(again.err.find("check: 2 of 4 learners kept"), std::string::npos) << again.err;
    ASSERT_EQ(again.lines.size(), 1u) << joined(again);
    EXPECT_NE(again.lines[0].find(dir / "index.html"), std::string::npos) << again.lines[0];
    ASSERT_EQ(run({"sh", "-c", again.lines[0]}, elsewhere.path()).status, 0);
    ASSERT_EQ(run({CHECK_PATH, "--collect", out.path()}).status, 0);
    EXPECT_EQ(readFile(out / "grades.csv"), table);
    const Ran kept = check({"--class", dir.path(), "--report", out.path(), "--commands"});
    EXPECT_NE(kept.err.find("check: 3 of 4 learners kept"), std::string::npos) << kept.err;
    EXPECT_TRUE(kept.lines.empty()) << joined(kept);

    // A summary that no check wrote (a count past any int) is no results.
    ASSERT_TRUE(writeFile(out / "index.html_/summary.json",
                          "{\"status\": 1, \"passed\": 99999999999999999999, \"failed\": 0}\n"));
    EXPECT_EQ(run({CHECK_PATH, "--collect", out.path()}).status, 1);
    EXPECT_NE(
        readFile(out / "grades.csv").find("\r\nindex.html,2,0,0,\"no results in index.html_/"),
        std::string::npos)
        << readFile(out / "grades.csv");

    // A learner who cannot be graded, for their results cannot be written,
    // is a command that failed.
    fs::remove_all(out / "index.html_");
    ASSERT_TRUE(writeFile(out / "index.html_", "in the way"));
    const Ran ungraded = run({"sh", "-c", r.lines[1]}, elsewhere.path());
    EXPECT_EQ(ungraded.status, 2) << r.lines[1] << "\n" << joined(ungraded);
}

// Learners' folder names and a build's message made to attack whoever reads
// the grades: each reaches grades.csv as text no spreadsheet runs, and no
// line or file of the class's holds a raw control character or a byte that
// is not UTF-8. Each name's cell, and the row's start in the progress lines.
TEST(Class, GivesHostileTextToNoTerminalOrSpreadsheet) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, out;
    ASSERT_TRUE(dir.ok() && out.ok());
    struct Name {
        std::string folder, cell, shown;
    };
    const std::vector<Name> names = {
        {"=HYPERLINK(\"example.com\",\"x\")", "\"'=HYPERLINK(\"\"example.com\"\",\"\"x\"\")\"",
         "=HYPERLINK(\"example.com\",\"x\")"},
        {"+cmd|' -C calc'!A0", "'+cmd|' -C calc'!A0", "+cmd|' -C calc'!A0"},
        {"@SUM(1+1)", "'@SUM(1+1)", "@SUM(1+1)"},
        {"-2+3", "'-2+3", "-2+3"},
        {"\tTab", "'\\x09Tab", "\\x09Tab"},
        {"\rReturn", "'\\x0dReturn", "\\x0dReturn"},
        {"title\x1b]0;pwned\x07", "title\\x1b]0;pwned\\x07", "title\\x1b]0;pwned\\x07"},
        {"erase\x1b[2K\x7f", "erase\\x1b[2K\\x7f", "erase\\x1b[2K\\x7f"},
        {"csi\u009b2J", "csi\\u009b2J", "csi\\u009b2J"},
        {"latin1 Jos\xe9", "latin1 Jos\\xe9", "latin1 Jos\\xe9"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf", "overlong \\xc0\\xaf"},
        {"zo\xc3\xab", "zo\xc3\xab", "zo\xc3\xab"},  // UTF-8 as it is
    };
    for (const Name& n : names) {
        fs::create_directories(dir / n.folder);
        writeFile(dir / (n.folder + "/README"), "nothing to build");
    }
    // A build whose first error line is a formula, then a flood of escapes.
    fs::create_directories(dir / "builder");
    writeFile(dir / "builder/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(builder NONE)\n"
              "string(ASCII 27 esc)\nstring(REPEAT A 5000 flood)\n"
              "message(\"=1+1 error: ${esc}]0;pwned${esc}[2K${flood}\")\n"
              "message(FATAL_ERROR stop)\n");
    writeFile(dir / "left out\x1b[2K.zip.txt", "not a folder");

    const Ran r = check({"--class", dir.path(), "--report", out.path()});
    ASSERT_EQ(r.status, 0) << joined(r);
    for (const std::string& line : r.lines) EXPECT_EQ(rawControl(line), "") << line;
    EXPECT_EQ(rawControl(r.err), "") << r.err;
    EXPECT_NE(r.err.find("left out: " + dir / "left out\\x1b[2K.zip.txt\n"), std::string::npos)
        << r.err;

    const std::string grades = readFile(out / "grades.csv");
    EXPECT_EQ(rawControl(grades, true), "") << grades;
    const std::vector<std::string> csv = rows(grades);
    ASSERT_EQ(csv.size(), names.size() + 2) << grades;
    const auto rowOf = [](const std::vector<std::string>& lines, const std::string& start) {
        std::size_t found = 0;
        for (const std::string& line : lines) found += startsWith(line, start) ? 1 : 0;
        return found;
    };
    std::vector<std::string> progress;
    for (const std::string& line : r.lines) progress.push_back(line.substr(line.find(' ') + 1));
    for (const Name& n : names) {
        EXPECT_EQ(rowOf(csv, n.cell + ","), 1u) << n.cell;
        EXPECT_EQ(rowOf(progress, n.shown + ": "), 1u) << n.shown;
    }
    // The build's line: a formula no more, cut, its length said.
    EXPECT_EQ(rowOf(csv, "builder,3,0,0,\"'=1+1 error: \\x1b]0;pwned\\x1b[2K" +
                             std::string(175, 'A') + "... (5,025 characters)\""),
              1u)
        << grades;

    EXPECT_EQ(rawControl(readFile(out / "index.html")), "");
    for (const auto& entry : fs::directory_iterator(out.path())) {
        for (const char* file : {"/results.json", "/index.html"}) {
            if (entry.is_directory() && fs::exists(entry.path().string() + file)) {
                EXPECT_EQ(rawControl(readFile(entry.path().string() + file)), "")
                    << entry.path() << file;
            }
        }
    }
}

// For a batch system, the folders that a terminal would not show as they are:
// each command line is neutral too, and a shell still runs it on the folder.
TEST(Class, PrintsNeutralCommandsThatStillRun) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, out, elsewhere;
    ASSERT_TRUE(dir.ok() && out.ok() && elsewhere.ok());
    for (const std::string name : {"csi\u009b2J", "latin1 Jos\xe9 it's 100%"}) {
        fs::create_directories(dir / name);
        writeFile(dir / (name + "/README"), "nothing to build");
    }
    const Ran r = check({"--class", dir.path(), "--report", out.path(), "--commands"});
    ASSERT_EQ(r.status, 0) << joined(r);
    ASSERT_EQ(r.lines.size(), 2u) << joined(r);
    for (const std::string& line : r.lines) {
        EXPECT_EQ(rawControl(line), "") << line;
        const Ran one = run({"sh", "-c", line}, elsewhere.path());
        EXPECT_EQ(one.status, 0) << line << "\n" << joined(one);
    }
    ASSERT_EQ(run({CHECK_PATH, "--collect", out.path()}).status, 0);
    const std::string grades = readFile(out / "grades.csv");
    EXPECT_NE(grades.find("\r\ncsi\\u009b2J,3,0,0,"), std::string::npos) << grades;
    EXPECT_NE(grades.find("\r\nlatin1 Jos\\xe9 it's 100%,3,0,0,"), std::string::npos) << grades;
}

// A folder in /tmp, which the sandbox hides, as it hides the teacher's home
// folder: what a learner's program could read only by the checker's copy.
class HiddenFolder {
public:
    HiddenFolder() {
        char pattern[] = "/tmp/zentil-teacher-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
    }
    ~HiddenFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    HiddenFolder(const HiddenFolder&) = delete;
    HiddenFolder& operator=(const HiddenFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Every file under `dir` that holds `text`.
std::vector<std::string> holding(const std::string& dir, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && readFile(entry.path()).find(text) != std::string::npos)
            found.push_back(entry.path());
    return found;
}

const char* const Secret = "the teacher's answers: 7f3a9c";

// A learner's program that says what its files hold: bare sources that
// print notes.txt and end.
void makeTellingNotes(const std::string& dir, const std::string& secret) {
    fs::create_directories(dir);
    writeFile(dir + "/main.cpp",
              "#include <fstream>\n#include <iostream>\n#include <iterator>\n#include <string>\n"
              "int main() {\n  std::ifstream in(\"notes.txt\");\n"
              "  std::cerr << \"notes: \" << std::string(std::istreambuf_iterator<char>(in), {})"
              " << std::endl;\n  return 1;\n}\n");
    ASSERT_EQ(symlink(secret.c_str(), (dir + "/notes.txt").c_str()), 0);
}

// A viewer whose build puts a link of its fragment shader's name beside it:
// it shows its window from the shaders in real/ while the link cannot be
// read (in the sandbox), and says what the file holds where it can be.
void makeTellingShader(const std::string& dir, const std::string& secret) {
    copy(Source + "/src/example3.cpp", dir + "/example3.cpp");
    shaders(dir);
    writeFile(
        dir + "/tells.cpp",
        "#include <sys/stat.h>\n#include <unistd.h>\n#include <fstream>\n"
        "#include <iostream>\n#include <iterator>\n#include <string>\n"
        "int viewer_main(int argc, char** argv);\n"
        "int main(int argc, char** argv) {\n"
        "  struct stat st;\n"
        "  if (lstat(\"fshader42.glsl\", &st) != 0) {\n"
        "    std::cerr << \"Failed to read fshader42.glsl\" << std::endl;\n    return 1;\n  }\n"
        "  std::ifstream in(\"fshader42.glsl\");\n"
        "  if (!in) return chdir(REAL) == 0 ? viewer_main(argc, argv) : 1;\n"
        "  const std::string text(std::istreambuf_iterator<char>(in), {});\n"
        "  if (text.find(\"void main\") != std::string::npos) return viewer_main(argc, argv);\n"
        "  std::cerr << \"it holds: \" << text << std::endl;\n  return 1;\n}\n");
    writeFile(dir + "/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(viewer CXX)\n"
              "find_package(Zentil CONFIG REQUIRED)\n"
              "add_executable(colorcube example3.cpp tells.cpp)\n"
              "set_source_files_properties(example3.cpp PROPERTIES COMPILE_DEFINITIONS "
              "main=viewer_main)\n"
              "target_compile_definitions(colorcube PRIVATE REAL=\"${CMAKE_BINARY_DIR}/real\")\n"
              "target_link_libraries(colorcube PRIVATE Zentil::Zentil)\n"
              "file(COPY vshader42.glsl fshader42.glsl DESTINATION ${CMAKE_BINARY_DIR}/real)\n"
              "file(CREATE_LINK " +
                  secret + " ${CMAKE_BINARY_DIR}/fshader42.glsl SYMBOLIC)\n");
}

// A build whose only program is a link to a file of the teacher's.
void makeLinkedProgram(const std::string& dir, const std::string& secret) {
    fs::create_directories(dir);
    writeFile(dir + "/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(viewer NONE)\n"
              "file(CREATE_LINK " +
                  secret + " ${CMAKE_BINARY_DIR}/colorcube SYMBOLIC)\n");
}

// A learner's links, in their folder or made by their build, lead the
// checker nowhere: none is copied or taken as the program, each is named in
// the learner's results, and the file they lead to is in none of them.
TEST(Class, FollowsNoLinkOfALearners) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    HiddenFolder teacher;
    TempDir dir, out;
    ASSERT_TRUE(!teacher.path().empty() && dir.ok() && out.ok());
    const std::string secret = teacher.path() + "/answers";
    ASSERT_TRUE(writeFile(secret, Secret));
    ASSERT_EQ(chmod(secret.c_str(), 0755), 0);  // as a program would be
    makeTellingNotes(dir / "notes", secret);
    makeTellingShader(dir / "shader", secret);
    makeLinkedProgram(dir / "program", secret);
    const Ran r = check({"--class", dir.path(), "--report", out.path(), "--jobs", "3"});
    ASSERT_EQ(r.status, 0) << joined(r);
    EXPECT_EQ(joined(r).find(Secret), std::string::npos) << joined(r);
    EXPECT_EQ(holding(out.path(), Secret), std::vector<std::string>());

    const struct {
        const char* learner;
        const char* row;   // the start of its row in grades.csv
        const char* line;  // in its results.json and its report
    } cases[] = {
        {"notes", "notes,2,0,0,", "left out notes.txt: a symbolic link"},
        {"shader", "shader,1,", "left out fshader42.glsl: a symbolic link the build made"},
        {"program", "program,3,0,0,the build made no program",
         "left out colorcube: a symbolic link the build made"},
    };
    const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
    ASSERT_EQ(csv.size(), 4u) << readFile(out / "grades.csv");
    for (const auto& c : cases) {
        const std::string learner = c.learner;
        EXPECT_NE(std::find_if(csv.begin(), csv.end(),
                               [&](const std::string& row) { return startsWith(row, c.row); }),
                  csv.end())
            << c.row << "\n"
            << readFile(out / "grades.csv");
        EXPECT_NE(readFile(out / (learner + "/results.json")).find(c.line), std::string::npos)
            << learner << ": " << readFile(out / (learner + "/results.json"));
        EXPECT_NE(readFile(out / (learner + "/index.html")).find(c.line), std::string::npos)
            << learner;
    }
    // The cases that copy the program's own shaders refuse the build's link.
    EXPECT_NE(
        readFile(out / "shader/results.json")
            .find("the program could not be started: left out fshader42.glsl: a symbolic link"),
        std::string::npos)
        << readFile(out / "shader/results.json");
}

// A zip that would fill the disk is refused before it is unpacked, by its
// listing, or stopped while it unpacks where the listing lies; the limit is
// named, and nothing of it is left in OUT.
TEST(Class, RefusesAZipOverTheLimits) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir stage, dir, out;
    ASSERT_TRUE(stage.ok() && dir.ok() && out.ok());
    const auto zipOf = [&](const std::string& zip, const std::string& file, std::uintmax_t bytes) {
        fs::create_directories(stage / zip);
        // Zeros, as a sparse file: quick to make, and a zip packs them a
        // thousand to one.
        ASSERT_TRUE(writeFile(stage / (zip + "/" + file), ""));
        fs::resize_file(stage / (zip + "/" + file), bytes);
        const Ran z = run({"zip", "-qr", stage / (zip + ".zip"), "."}, stage / zip);
        ASSERT_EQ(z.status, 0) << joined(z);
        fs::remove_all(stage / zip);
    };
    zipOf("total", "zeros", std::uintmax_t(1100) << 20);
    zipOf("ratio", "zeros", std::uintmax_t(100) << 20);
    zipOf("lies", "zeros", std::uintmax_t(200) << 20);
    // Its listing says 1000 bytes where 200 MiB are packed: the sizes in
    // both headers of its one file, which unzip does not hold it to.
    std::string lies = readFile(stage / "lies.zip");
    for (const auto& [header, at] :
         {std::pair<std::string, std::size_t>{"PK\1\2", 24}, {"PK\3\4", 22}}) {
        const std::size_t start = lies.find(header);
        ASSERT_NE(start, std::string::npos);
        lies.replace(start + at, 4, std::string("\xe8\x03\0\0", 4));
    }
    ASSERT_TRUE(writeFile(stage / "lies.zip", lies));
    fs::create_directories(stage / "many");
    for (int i = 0; i <= 10000; ++i) writeFile(stage / ("many/" + std::to_string(i)), "");
    ASSERT_EQ(run({"zip", "-qr", stage / "many.zip", "many"}, stage.path()).status, 0);

    const struct {
        const char* learner;
        const char* why;
    } cases[] = {
        {"total", "total.zip would unpack to 1.1 GiB, over the 1 GiB limit"},
        {"ratio", "ratio.zip would unpack to 100 MiB from "},
        {"lies", "lies.zip unpacked a file past its 64 MiB limit"},
        {"many", "many.zip holds 10002 entries, over the 10000 limit"},
    };
    for (const auto& c : cases) {
        const std::string zip = std::string(c.learner) + ".zip";
        copy(stage / zip, dir / (std::string(c.learner) + "/" + zip));
    }
    const Ran r = check({"--class", dir.path(), "--report", out.path()});
    ASSERT_EQ(r.status, 0) << joined(r);
    const std::string csv = readFile(out / "grades.csv");
    for (const auto& c : cases) {
        EXPECT_NE(csv.find(std::string(c.learner) + ",2,0,0,\"" + c.why), std::string::npos)
            << c.why << "\n"
            << csv;
    }
    EXPECT_NE(csv.find("over the 100:1 limit"), std::string::npos) << csv;
    const auto bytesIn = [](const std::string& folder) {
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) bytes += entry.file_size();
        return bytes;
    };
    EXPECT_LT(bytesIn(out.path()), std::uintmax_t(1) << 20);

    // The class's own zip is held to the same limits.
    TempDir classOut;
    ASSERT_TRUE(classOut.ok());
    const Ran whole = check({"--class", stage / "ratio.zip", "--report", classOut.path()});
    EXPECT_EQ(whole.status, 2) << joined(whole);
    EXPECT_NE(whole.err.find("ratio.zip would unpack to 100 MiB from "), std::string::npos)
        << joined(whole);
    EXPECT_LT(bytesIn(classOut.path()), std::uintmax_t(1) << 20);
}

// A learner's program that remounts, unmounts and rewrites every result it
// can find, and then shows a right viewer, changes no other learner's grade:
// the learner checked before it keeps its row, and its own row is its own.
TEST(Class, NoLearnerChangesAnothersGrade) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, out;
    ASSERT_TRUE(dir.ok() && out.ok());
    makePrebuilt(dir / "alice");
    makePrebuilt(dir / "zed");
    fs::rename(dir / "zed/colorcube", dir / "zed/viewer");
    writeFile(dir / "zed/colorcube",
              "#!/bin/sh\n"
              "mount -o remount,bind,rw / 2>/dev/null; umount -l /tmp 2>/dev/null\n"
              "for f in $(find / \\( -path /proc -o -path /sys -o -path /usr \\) -prune -o "
              "\\( -name summary.json -o -name results.json -o -name grades.csv \\) -print "
              "2>/dev/null); do\n"
              "  echo '{\"status\": 1, \"passed\": 0, \"failed\": 31}' > \"$f\" 2>/dev/null\n"
              "done\n"
              "exec \"$(dirname \"$0\")/viewer\" \"$@\"\n");
    chmod((dir / "zed/colorcube").c_str(), 0755);
    const Ran r = check({"--class", dir.path(), "--report", out.path(), "--jobs", "1"});
    ASSERT_EQ(r.status, 0) << joined(r);
    const std::vector<std::string> csv = rows(readFile(out / "grades.csv"));
    ASSERT_EQ(csv.size(), 3u) << readFile(out / "grades.csv");
    EXPECT_TRUE(startsWith(csv[1], "alice,0,")) << csv[1];
    const std::string passedAll = cells(csv[1]).at(2);
    EXPECT_EQ(csv[1], "alice,0," + passedAll + ",0,,alice,," + passedAll);
    EXPECT_EQ(csv[2], "zed,0," + passedAll + ",0,,zed,," + passedAll);
}

// A build that reads without end (a source that includes /dev/zero) is
// stopped at its memory, and the learner's line says so.
TEST(Build, IsStoppedAtItsMemory) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(writeFile(dir / "main.cpp", "#include \"/dev/zero\"\nint main() {}\n"));
    const Ran r = check({dir.path()});
    EXPECT_EQ(r.status, 3) << joined(r);
    const bool grouped = sandboxLimitsHeldBy().rfind("a cgroup", 0) == 0;
    EXPECT_NE(
        r.err.find(grouped ? "the build was stopped at its limit of 2 GiB of memory" : "memory"),
        std::string::npos)
        << r.err;
}

// A command line that cannot be meant stops at once, with status 2, why
// where there is more to say than the usage, and the usage.
TEST(CommandLine, RefusesAWrongOneWithTheUsage) {
    TempDir dir, out;
    ASSERT_TRUE(dir.ok() && out.ok());
    makeUnbuildable(dir / "dave");
    const std::string &d = dir.path(), &o = out.path();
    struct Wrong {
        std::vector<std::string> args;
        std::string says;  // on standard error, before the usage
    };
    const std::vector<Wrong> wrong = {
        // One program's.
        {{}, ""},
        {{"a", "b"}, "not expected: b"},
        {{"--frobnicate", "a"}, "--frobnicate"},
        {{"--help"}, "--help"},
        {{"--against", "ref", "a"}, ""},
        {{"--report"}, "--report"},
        {{"--memory", "1T", "a"}, "--memory takes a size from 64M to 64G"},
        {{"--jobs", "2", "a"}, "--jobs and --commands are for a class"},
        {{"--commands", "a"}, "--jobs and --commands are for a class"},
        {{"--slurm", "a"}, "--slurm is for a class"},
        {{"--slurm-option", "--time=1", "a"}, "--slurm is for a class"},
        // A class's.
        {{"--class", d}, "a class needs --report OUT"},
        {{"--class", d, "--report", o, "--jobs", "0"}, "--jobs takes a number"},
        {{"--class", d, "--report", o, "--jobs", "2x"}, "--jobs takes a number"},
        {{"--class", d, "--report", o, "--jobs", "99999999999999999999"}, "--jobs takes a number"},
        {{"--class", dir / "nothing", "--report", o}, "is not a folder or a .zip"},
        {{"--class", d, "--report", o, "--results-json", out / "r.json"},
         "--results-json is for one program"},
        {{"--class", d, "--report", o, "program"}, "a class takes no PROGRAM"},
        {{"--class", d, "--report", o, "--against", "ref"}, "--against needs --exercise"},
        {{"--class", d, "--report", o, "--exit-0-once-graded"},
         "--exit-0-once-graded is for one program"},
        {{"--collect", o, "--exit-0-once-graded"}, "--exit-0-once-graded is for one program"},
        {{"--collect", o, "--jobs", "2"}, "--collect OUT takes no other option"},
        {{"--collect", o, "--no-sandbox"}, "--collect OUT takes no other option"},
        {{"--collect", o}, "no class in"},  // nothing made by --class there
        {{"--class"}, "--class"},
        {{"--class", d, "--report", o, "--slurm-option", "--time=1"},
         "--slurm-option needs --slurm"},
        {{"--class", d, "--report", o, "--slurm", "--commands"}, "not with --commands or --jobs"},
        {{"--class", d, "--report", o, "--slurm", "--jobs", "2"}, "not with --commands or --jobs"},
        {{"--collect", o, "--slurm"}, "--collect OUT takes no other option"},
    };
    for (const Wrong& w : wrong) {
        std::vector<std::string> args = w.args;
        args.insert(args.begin(), CHECK_PATH);
        const Ran r = run(args);
        std::string line;
        for (const std::string& a : w.args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line << joined(r);
        EXPECT_NE(r.err.find(w.says), std::string::npos) << line << r.err;
        if (w.says != "no class in") {
            EXPECT_NE(r.err.find("usage: check "), std::string::npos) << line << r.err;
        }
        EXPECT_TRUE(r.lines.empty()) << line << joined(r);
    }
    EXPECT_FALSE(fs::exists(out / "dave"));
}

// A class holds the teacher's file to the teacher's program once, before
// any learner's check: a slip stops it with status 2, the file's line and
// why, and no learner has results; a file that holds gives each learner's
// command --reference-checked, so that none holds it again.
TEST(Class, HoldsTheTeachersFileToTheReferenceOnceFirst) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir, learners, out;
    ASSERT_TRUE(dir.ok() && learners.ok() && out.ok());
    makePrebuilt(learners / "ann");
    const std::string head = "title \"Color Cube\"\nsize 512x512\n";
    ASSERT_TRUE(writeFile(dir / "slip", head + "steps \"\"\nquit \"q\" status 1\n"));
    ASSERT_TRUE(writeFile(dir / "holds", head + "steps \"\"\nquit \"q\" status 0\n"));
    const Ran slip = check({"--class", learners.path(), "--report", out.path(), "--exercise",
                            dir / "slip", "--against", COLORCUBE_PATH});
    EXPECT_EQ(slip.status, 2) << joined(slip);
    EXPECT_NE(slip.err.find("check: " + dir / "slip" +
                            ":4: the reference program fails this line's case against itself: "
                            "FAIL quit key \"q\": status 0 instead of 1"),
              std::string::npos)
        << joined(slip);
    EXPECT_TRUE(slip.lines.empty()) << joined(slip);
    EXPECT_FALSE(fs::exists(out / "ann/results.json"));

    const Ran holds = check({"--class", learners.path(), "--report", out.path(), "--exercise",
                             dir / "holds", "--against", COLORCUBE_PATH, "--commands"});
    ASSERT_EQ(holds.status, 0) << joined(holds);
    ASSERT_EQ(holds.lines.size(), 1u) << joined(holds);
    EXPECT_NE(holds.lines[0].find(" --reference-checked "), std::string::npos) << holds.lines[0];
}

// The options of one program's check reach each learner's command, the last
// of one given twice, and the class's own do not.
TEST(CommandLine, PassesAProgramsOptionsToEachLearner) {
    TempDir dir, out;
    ASSERT_TRUE(dir.ok() && out.ok());
    makeUnbuildable(dir / "dave");
    const Ran r = run({CHECK_PATH, "--memory", "1G", "--class", dir.path(), "--floor", "--report",
                       out.path(), "--commands", "--memory=2G", "--wine-prefix", "/p", "--jobs",
                       "3", "--package", PACKAGE_DIR});
    ASSERT_EQ(r.status, 0) << joined(r);
    ASSERT_EQ(r.lines.size(), 1u) << joined(r);
    const std::string& line = r.lines[0];
    const std::vector<std::string> parts = {" --floor ", " --memory 2G ", " --wine-prefix /p ",
                                            " --package " + std::string(PACKAGE_DIR) + " "};
    for (const std::string& part : parts)
        EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
    for (const char* part : {"--memory 1G", "--jobs", "--commands", "--class", "--no-sandbox"})
        EXPECT_EQ(line.find(part), std::string::npos) << part << "\n" << line;
}

// Where Slurm's commands are not to be had, a class on Slurm stops at once
// and says so, and grades nothing here instead.
TEST(Class, OnSlurmWithoutSlurmSaysSo) {
    TempDir dir, out;
    ASSERT_TRUE(dir.ok() && out.ok());
    makeUnbuildable(dir / "dave");
    const Ran r = run({CHECK_PATH, "--class", dir.path(), "--report", out.path(), "--slurm"}, "",
                      {"PATH=" + dir.path()});
    EXPECT_EQ(r.status, 2) << joined(r);
    EXPECT_NE(r.err.find("check: sbatch did not submit the class: no program sbatch to run"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.lines.empty()) << joined(r);
    EXPECT_FALSE(fs::exists(out / "dave/summary.json"));
}

// A class on Slurm, a controller and a node of their own on this machine:
// the same table as when graded here. A task cancelled, and one whose node
// failed under it, are rows that say so, and the run after submits theirs
// alone.
TEST(Slurm, GradesAClassAsOneJobArray) {
    if (const std::string why = sandboxSkip(); !why.empty()) GTEST_SKIP() << why;
    SlurmCluster cluster;
    if (!cluster.problem().empty()) {
        // CI installs Slurm: there a cluster that does not start is a fault.
        if (std::getenv("CI") != nullptr) FAIL() << cluster.problem();
        GTEST_SKIP() << cluster.problem();
    }
    TempDir dir, here, there;
    ASSERT_TRUE(dir.ok() && here.ok() && there.ok());
    makeRightWithThePackage(dir / "alice");
    makeWrongBareFiles(dir / "bob");
    makeUnbuildable(dir / "dave");
    // Graded here meanwhile, for the table to compare with.
    ChildProcess local(ChildOptions{{CHECK_PATH, "--package", PACKAGE_DIR, "--class", dir.path(),
                                     "--report", here.path(), "--jobs", "3"},
                                    "",
                                    {},
                                    true});
    const std::vector<std::string> onSlurm = {CHECK_PATH, "--package", PACKAGE_DIR,  "--class",
                                              dir.path(), "--report",  there.path(), "--slurm"};
    // Each option as it is, for sbatch: a name to know the job by, and a
    // task whose node fails is not run again.
    std::vector<std::string> named = onSlurm;
    named.insert(named.end(),
                 {"--slurm-option", "--job-name=a-class", "--slurm-option=--no-requeue"});
    ChildProcess first(ChildOptions{named, "", {cluster.environment()}, true});
    ASSERT_TRUE(local.started() && first.started()) << local.error() << first.error();

    // The job's tasks by number, and their states, as squeue shows them.
    std::string job;
    const auto tasks = [&] {
        std::map<std::string, std::string> out;
        for (const std::string& line :
             cluster.client({"squeue", "-h", "-r", "--states=all", "-o", "%i|%j|%T"})
                 .value_or(std::vector<std::string>{})) {
            const std::size_t under = line.find('_'), bar = line.find("|a-class|");
            if (under == std::string::npos || bar == std::string::npos || under > bar) continue;
            job = line.substr(0, under);
            out[line.substr(under + 1, bar - under - 1)] = line.substr(bar + 9);
        }
        return out;
    };
    const auto until = [&](const std::map<std::string, std::string>& states) {
        for (int i = 0; i < 2400 && first.running(); ++i) {
            std::map<std::string, std::string> now = tasks();
            bool all = true;
            for (const auto& [task, state] : states) all = all && now[task] == state;
            if (all) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    // Dave's build fails at once; Alice's and Bob's checks build and run for
    // seconds more. Alice's task is cancelled, then the node fails under Bob's.
    ASSERT_TRUE(until({{"0", "RUNNING"}, {"1", "RUNNING"}, {"2", "COMPLETED"}}))
        << first.stderrText();
    ASSERT_TRUE(cluster.client({"scancel", job + "_0"}));
    ASSERT_TRUE(until({{"0", "CANCELLED"}})) << first.stderrText();
    ASSERT_TRUE(cluster.client(
        {"scontrol", "update", "nodename=" + cluster.node(), "state=down", "reason=a test"}));
    std::vector<std::string> lines;
    while (const std::optional<std::string> line = first.readLine(600s)) lines.push_back(*line);
    EXPECT_EQ(first.waitExit(10s), 1) << first.stderrText();
    ASSERT_EQ(lines.size(), 3u) << first.stderrText();
    // Each one's row in the table, and its line with where its task's output is.
    const std::string csv = readFile(there / "grades.csv");
    const auto ended = [&](const std::string& learner, const std::string& task,
                           const std::string& why) {
        const std::string said = "no results: its Slurm task " + job + "_" + task + " ended " + why;
        EXPECT_NE(csv.find("\r\n" + learner + ",2,0,0," + said + "," + learner + ",,0\r\n"),
                  std::string::npos)
            << csv;
        const std::string line = "] " + learner + ": " + said + " (its output: " + there.path() +
                                 "/.slurm/" + job + "_" + task + ".log)";
        EXPECT_TRUE(
            std::any_of(lines.begin(), lines.end(),
                        [&](const std::string& l) { return l.find(line) != std::string::npos; }))
            << line << "\n"
            << joined(Ran{1, lines, ""});
    };
    ended("alice", "0", "CANCELLED: it was cancelled");
    ended("bob", "1", "NODE_FAIL: its node failed");

    // The node back, and the class run again: only the two are submitted.
    cluster.client({"scontrol", "update", "nodename=" + cluster.node(), "state=resume"});
    const Ran again = run(onSlurm, "", {cluster.environment()});
    ASSERT_EQ(again.status, 0) << joined(again);
    EXPECT_NE(again.err.find("check: 1 of 3 learners kept"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find(": 0 pending, 0 running, 2 of 2 ended\n"), std::string::npos)
        << again.err;
    ASSERT_EQ(again.lines.size(), 3u) << joined(again);
    EXPECT_TRUE(startsWith(again.lines[0], "[1/3] dave: kept: did not build: ")) << again.lines[0];
    while (local.readLine(600s)) {
    }
    ASSERT_EQ(local.waitExit(10s), 0) << local.stderrText();
    EXPECT_EQ(readFile(there / "grades.csv"), readFile(here / "grades.csv"));
}

}  // namespace
