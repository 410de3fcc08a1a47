// Long runs of the real viewer: a soak of 10,000 redraws with its resident
// memory read before and after, every typable key, and a memcheck run under
// valgrind.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <cstdio>
#include <regex>
#include <string>

#include "files.h"
#include "native_backend.h"
#include "session.h"

namespace {

using Clock = std::chrono::steady_clock;

// The native viewer, optionally under a wrapper such as valgrind, with its
// window's pixels at hand.
class NativeSession : public ViewerSession {
public:
    explicit NativeSession(std::vector<std::string> wrapper = {})
        : ViewerSession(NativeBackend(builtViewer(), std::move(wrapper)), ViewerStart{}) {}

    // The window's pixels, one at a time; fails the test where they cannot
    // be read.
    WindowAccess* window() {
        WindowAccess* w = driver().windowAccess();
        if (w == nullptr) ADD_FAILURE() << "the window's pixels cannot be read";
        return w;
    }

    // Learns the centre pixel at radius 1 and at radius 2 from frames matched
    // against the reference, so that alternate() can tell the two apart.
    ::testing::AssertionResult learnRadiusColours() {
        ViewState near, far;
        applyKey(far, 'r');
        auto ok = showsView(near, "radius 1");
        if (!ok) return ok;
        near_ = centre();
        send("r");
        ok = showsView(far, "radius 2");
        if (!ok) return ok;
        far_ = centre();
        send("R");
        ok = showsView(near, "radius 1 again");
        if (!ok) return ok;
        if (near_ == far_)
            return ::testing::AssertionFailure() << "the centre pixel does not tell r from R";
        return ::testing::AssertionSuccess();
    }

    // n redraws, alternating r and R; ends at radius 1 when n is even.
    ::testing::AssertionResult alternate(int n, std::chrono::seconds patience) {
        WindowAccess* w = window();
        if (w != nullptr && alternateKeys(driver(), *w, width() / 2, height() / 2, {'r', far_},
                                          {'R', near_}, n, ColourTolerance, patience))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a redraw never showed; the viewer said:\n"
                                             << driver().stderrText();
    }

private:
    Rgb centre() {
        WindowAccess* w = window();
        return w != nullptr ? w->pixel(width() / 2, height() / 2) : Rgb{0, 0, 0};
    }
    Rgb near_{}, far_{};
};

TEST(Soak, TenThousandRedrawsKeepMemoryFlat) {
    NativeSession session;
    ASSERT_TRUE(session.openWindow());
    ProcessFigures* process = session.driver().processFigures();
    ASSERT_NE(process, nullptr) << "the viewer's resident memory cannot be read";
    ASSERT_TRUE(session.learnRadiusColours());
    ASSERT_TRUE(session.alternate(500, Patience));  // warm-up: the driver's caches fill

    const long before = process->residentKiB();
    const auto start = Clock::now();
    ASSERT_TRUE(session.alternate(10000, Patience));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long after = process->residentKiB();

    std::printf(
        "soak: 10000 redraws in %.1f s (%.2f ms each); resident %ld KiB before, %ld KiB after "
        "(%+ld KiB)\n",
        seconds, seconds * 1000 / 10000, before, after, after - before);
    ASSERT_GT(before, 0);
    EXPECT_LE(after - before, 1024) << "resident memory grew by more than 1 MiB";
    EXPECT_TRUE(session.showsView(ViewState(), "after the soak"));
}

// Every printable character but the quit keys, and a sample of control
// characters, sent once each: the viewer keeps running, and space brings
// back the start-up frame exactly.
using EveryKey = ViewerAtStartUp;

TEST_F(EveryKey, TypedOnceKeepsTheViewerRunning) {
    std::string keys;
    for (int c = 0x20; c <= 0x7E; ++c)
        if (quitKeys().find(char(c)) == std::string::npos) keys += char(c);
    for (int c : {1, 2, 3, 8, 9, 10, 13, 17, 26}) keys += char(c);
    session.send(keys);

    applyKeys(state, keys);
    ASSERT_TRUE(session.showsView(state, "after every key"));
    ASSERT_TRUE(session.driver().running());

    session.send(" ");
    EXPECT_TRUE(session.showsExactly(first, "after space"));
}

// The error kinds of a valgrind XML report whose stack reaches the viewer's
// own code, with the first such frame.
std::vector<std::string> errorsInProjectCode(const std::string& xml) {
    std::vector<std::string> found;
    const std::regex errorBlock("<error>([\\s\\S]*?)</error>");
    const std::regex kind("<kind>([^<]*)</kind>");
    const std::regex frame("<frame>([\\s\\S]*?)</frame>");
    const std::regex obj("<obj>([^<]*)</obj>");
    const std::regex fn("<fn>([^<]*)</fn>");
    for (auto e = std::sregex_iterator(xml.begin(), xml.end(), errorBlock);
         e != std::sregex_iterator(); ++e) {
        const std::string block = (*e)[1];
        std::smatch k;
        std::regex_search(block, k, kind);
        for (auto f = std::sregex_iterator(block.begin(), block.end(), frame);
             f != std::sregex_iterator(); ++f) {
            const std::string text = (*f)[1];
            std::smatch o, n;
            if (std::regex_search(text, o, obj) && o[1] == builtViewer().path) {
                std::regex_search(text, n, fn);
                found.push_back(k[1].str() + " in " + (n.empty() ? "?" : n[1].str()));
                break;
            }
        }
    }
    return found;
}

// Start, a few hundred frames driven by keys, a resize, a quit key: no
// memory error and no lost block anywhere under the viewer's own code.
TEST(Memcheck, KeysResizeAndQuit) {
    const std::string xml = artifactDir() + "/memcheck.xml";
    std::remove(xml.c_str());
    NativeSession session(
        {"valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
         "--errors-for-leak-kinds=definite,indirect", "--keep-debuginfo=yes",
         std::string("--suppressions=") + VALGRIND_SUPPRESSIONS, "--xml=yes", "--xml-file=" + xml});
    session.setPatience(std::chrono::seconds(180));
    ASSERT_TRUE(session.openWindow());
    ASSERT_TRUE(session.learnRadiusColours());
    ASSERT_TRUE(session.alternate(300, std::chrono::seconds(60)));
    ASSERT_TRUE(session.resize(700, 400));
    ViewState state;
    session.press(state, "oopPzZ");
    ASSERT_TRUE(session.showsView(state, "resized"));

    session.send("q");
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 0) << end->err;

    const std::string report = readFile(xml);
    ASSERT_NE(report.find("</valgrindoutput>"), std::string::npos)
        << "no complete report in " << xml;
    const std::vector<std::string> errors = errorsInProjectCode(report);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    std::printf("memcheck: %zu errors under the viewer's code; report in %s\n", errors.size(),
                xml.c_str());
}

}  // namespace
