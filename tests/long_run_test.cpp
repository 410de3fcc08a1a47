// Long runs of the real viewer: a soak of 10,000 redraws with its resident
// memory read before and after, every typable key, and a memcheck run under
// valgrind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "viewer_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Alternates r and R, each time waiting until the centre pixel shows the
// frame of the new radius, so that every key is one redraw. The two colours
// come from frames already matched against the reference.
class Toggler {
public:
    explicit Toggler(ViewerSession& s) : session_(s) {}

    ::testing::AssertionResult learn() {
        const int cx = session_.width() / 2, cy = session_.height() / 2;
        ViewState near, far;
        applyKey(far, 'r');
        auto ok = session_.showsView(near, "radius 1");
        if (!ok) return ok;
        near_ = session_.pixel(cx, cy);
        session_.send("r");
        ok = session_.showsView(far, "radius 2");
        if (!ok) return ok;
        far_ = session_.pixel(cx, cy);
        session_.send("R");
        ok = session_.showsView(near, "radius 1 again");
        if (!ok) return ok;
        if (near_ == far_)
            return ::testing::AssertionFailure() << "the centre pixel does not tell r from R";
        return ::testing::AssertionSuccess();
    }

    // n redraws; ends at radius 1 when n is even.
    ::testing::AssertionResult redraw(int n, std::chrono::seconds patience) {
        for (int i = 0; i < n; ++i) {
            const bool toFar = i % 2 == 0;
            session_.send(toFar ? "r" : "R");
            if (!session_.waitForPixel(session_.width() / 2, session_.height() / 2,
                                       toFar ? far_ : near_, patience))
                return ::testing::AssertionFailure()
                       << "redraw " << i << " never showed; the viewer said:\n"
                       << session_.process().stderrText();
        }
        return ::testing::AssertionSuccess();
    }

private:
    ViewerSession& session_;
    Rgb near_{}, far_{};
};

TEST(Soak, TenThousandRedrawsKeepMemoryFlat) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    Toggler toggler(session);
    ASSERT_TRUE(toggler.learn());
    ASSERT_TRUE(toggler.redraw(500, Patience));  // warm-up: the driver's caches fill

    const long before = session.process().residentKiB();
    const auto start = Clock::now();
    ASSERT_TRUE(toggler.redraw(10000, Patience));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long after = session.process().residentKiB();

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
TEST(Soak, EveryTypableKeyOnce) {
    ViewerSession session;
    ASSERT_TRUE(session.openWindow());
    ASSERT_TRUE(session.showsView(ViewState(), "start-up"));
    const Image first = session.grab();

    std::string keys;
    for (int c = 0x20; c <= 0x7E; ++c)
        if (c != 'q' && c != 'Q') keys += char(c);
    for (int c : {1, 2, 3, 8, 9, 10, 13, 17, 26}) keys += char(c);
    session.send(keys);

    ViewState state;
    applyKeys(state, keys);
    ASSERT_TRUE(session.showsView(state, "after every key"));
    ASSERT_TRUE(session.process().running());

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
            if (std::regex_search(text, o, obj) && o[1] == COLORCUBE_PATH) {
                std::regex_search(text, n, fn);
                found.push_back(k[1].str() + " in " + (n.empty() ? "?" : n[1].str()));
                break;
            }
        }
    }
    return found;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Start, a few hundred frames driven by keys, a resize, a quit key: no
// memory error and no lost block anywhere under the viewer's own code.
TEST(Memcheck, KeysResizeAndQuit) {
    const std::string xml = artifactDir() + "/memcheck.xml";
    std::remove(xml.c_str());
    ViewerSession session(
        COLORCUBE_DIR, {},
        {"valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
         "--errors-for-leak-kinds=definite,indirect", "--keep-debuginfo=yes",
         std::string("--suppressions=") + VALGRIND_SUPPRESSIONS, "--xml=yes", "--xml-file=" + xml});
    session.setPatience(std::chrono::seconds(180));
    ASSERT_TRUE(session.openWindow());
    Toggler toggler(session);
    ASSERT_TRUE(toggler.learn());
    ASSERT_TRUE(toggler.redraw(300, std::chrono::seconds(60)));
    ASSERT_TRUE(session.resize(700, 400));
    ViewState state;
    session.press(state, "oopPzZ");
    ASSERT_TRUE(session.showsView(state, "resized"));

    session.send("q");
    int code = -1;
    ASSERT_TRUE(session.process().waitExit(std::chrono::seconds(180), &code));
    EXPECT_EQ(code, 0) << session.process().stderrText();

    const std::string report = readAll(xml);
    ASSERT_NE(report.find("</valgrindoutput>"), std::string::npos)
        << "no complete report in " << xml;
    const std::vector<std::string> errors = errorsInProjectCode(report);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    std::printf("memcheck: %zu errors under the viewer's code; report in %s\n", errors.size(),
                xml.c_str());
}

}  // namespace
