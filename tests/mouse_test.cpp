// The mouse as a user's reaches a real GLUT program: clicks, a drag and a
// menu pick, each seen in the pixels the program draws where GLUT's mouse
// and motion callbacks said the pointer was (tests/fixtures/pointer).
#include <gtest/gtest.h>

#include <string>

#include "native_backend.h"
#include "waits.h"

namespace {

const int Size = 256;
const Rgb Grey{128, 128, 128}, Red{255, 0, 0}, Blue{0, 0, 255};

// The fixture's picture: its background, and a 9 x 9 square of `mark`
// centred on (x, y) unless x < 0.
Image expected(Rgb background, int x, int y, Rgb mark) {
    Image out;
    out.width = out.height = Size;
    out.pixels.assign(std::size_t(Size) * Size, background);
    for (int j = y - 4; x >= 0 && j <= y + 4; ++j)
        for (int i = x - 4; i <= x + 4; ++i)
            if (i >= 0 && j >= 0 && i < Size && j < Size)
                out.pixels[std::size_t(j) * Size + std::size_t(i)] = mark;
    return out;
}

struct Pointer : ::testing::Test {
    void SetUp() override {
        const NativeBackend backend(NativeProgram{POINTER_PATH, POINTER_DIR, "Pointer"});
        started = backend.start(ViewerStart{});
        ASSERT_TRUE(started) << started.error;
        ASSERT_TRUE(d().openWindow(Size, Size, Patience)) << d().error();
        ASSERT_NE(d().mouseButtons(), nullptr);
    }
    ViewerDriver& d() { return *started.driver; }
    MouseButtons& mouse() { return *d().mouseButtons(); }
    // Waits until the window shows `picture` exactly.
    bool shows(const Image& picture) {
        return waitForImage(
                   d(), [&](const Image& f) { return f == picture; }, Patience)
            .has_value();
    }
    StartedViewer started;
};

TEST_F(Pointer, ClicksReachGlutWhereThePointerWas) {
    ASSERT_TRUE(shows(expected(Grey, -1, -1, Grey)));
    ASSERT_TRUE(mouse().click(1, 40, 200)) << d().error();
    EXPECT_TRUE(shows(expected(Grey, 40, 200, Red)));
    ASSERT_TRUE(mouse().click(3, 250, 5)) << d().error();
    EXPECT_TRUE(shows(expected(Grey, 250, 5, Blue)));
}

TEST_F(Pointer, DragReportsItsEndThroughTheMotionCallback) {
    ASSERT_TRUE(mouse().drag(1, 30, 30, 180, 120)) << d().error();
    EXPECT_TRUE(shows(expected(Grey, 180, 120, Red)));
}

TEST_F(Pointer, PointOutsideTheWindowIsRefused) {
    EXPECT_FALSE(mouse().click(1, 256, 10));
    EXPECT_EQ(d().error(), "the point 256,10 is outside the 256x256 window");
    EXPECT_FALSE(mouse().drag(1, 10, 10, 10, -1));
    EXPECT_EQ(d().error(), "the point 10,-1 is outside the 256x256 window");
}

// Each entry of the middle button's menu paints the background its own
// colour: the third is cyan, the first green, the last white.
TEST_F(Pointer, MenuPicksTheEntryAsked) {
    ASSERT_TRUE(mouse().pickMenu(2, 100, 100, 3)) << d().error();
    EXPECT_TRUE(shows(expected(Rgb{0, 255, 255}, -1, -1, Grey)));
    ASSERT_TRUE(mouse().pickMenu(2, 10, 200, 1)) << d().error();
    EXPECT_TRUE(shows(expected(Rgb{0, 255, 0}, -1, -1, Grey)));
    ASSERT_TRUE(mouse().pickMenu(2, 200, 20, 4)) << d().error();
    EXPECT_TRUE(shows(expected(Rgb{255, 255, 255}, -1, -1, Grey)));
    EXPECT_FALSE(mouse().pickMenu(2, 100, 100, 5));
    EXPECT_EQ(d().error(), "the menu opened at 100,100 has 4 entries, not 5");
}

}  // namespace
