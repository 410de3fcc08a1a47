// The starter as a learner first runs it: its triangle, held against a
// picture computed here from the corners and colours it promises; the quit
// keys; and the message when its shaders are not beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "files.h"
#include "session.h"

namespace {

// The corners in clip coordinates, red, green and blue, on dark grey.
const double Corners[3][2] = {{-0.6, -0.5}, {0.6, -0.5}, {0.0, 0.6}};
const Rgb Background{51, 51, 51};

// Each pixel centre inside the triangle takes its barycentric blend of the
// three corners' colours; outside, the background.
Image starterPicture(int width, int height) {
    Image img(width, height, Background);
    const auto edge = [](const double* a, const double* b, double x, double y) {
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    };
    const double area = edge(Corners[0], Corners[1], Corners[2][0], Corners[2][1]);
    const auto channel = [](double v) {
        return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            const double x = (col + 0.5) / width * 2 - 1, y = 1 - (row + 0.5) / height * 2;
            const double red = edge(Corners[1], Corners[2], x, y) / area;
            const double green = edge(Corners[2], Corners[0], x, y) / area;
            const double blue = edge(Corners[0], Corners[1], x, y) / area;
            if (red < 0 || green < 0 || blue < 0) continue;
            img.pixels[std::size_t(row) * std::size_t(width) + std::size_t(col)] =
                Rgb{channel(red), channel(green), channel(blue)};
        }
    }
    return img;
}

class StarterQuits : public ::testing::TestWithParam<char> {};

TEST_P(StarterQuits, AfterDrawingItsTriangle) {
    ViewerSession session(viewerBackend(Starter), ViewerStart{});
    ASSERT_TRUE(session.openWindow());
    EXPECT_TRUE(session.showsPicture(starterPicture(ViewerSize, ViewerSize), "starter"));
    session.send("x");  // any other key changes nothing
    EXPECT_TRUE(session.keepsShowing(starterPicture(ViewerSize, ViewerSize),
                                     std::chrono::milliseconds(200), "starter after x"));
    session.send(std::string(1, GetParam()));
    EXPECT_TRUE(session.endsCleanly());
}

INSTANTIATE_TEST_SUITE_P(Starter, StarterQuits, ::testing::ValuesIn(quitKeys()),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return keyName(info.param);
                         });

TEST(Starter, KeepsItsShapeWhenResized) {
    ViewerSession session(viewerBackend(Starter), ViewerStart{});
    ASSERT_TRUE(session.openWindow());
    ASSERT_TRUE(session.showsPicture(starterPicture(ViewerSize, ViewerSize), "starter"));
    ASSERT_TRUE(session.resize(300, 200));
    EXPECT_TRUE(session.showsPicture(starterPicture(300, 200), "starter 300x200"));
}

// Started from a folder without its shaders, it names the first one it
// reads and ends with status 1.
TEST(Starter, WithoutItsShadersNamesTheVertexShader) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ViewerSession session(viewerBackend(Starter), ViewerStart{dir.path(), {}});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1);
    EXPECT_EQ(end->err, "Failed to read starter-vertex.glsl\n");
}

}  // namespace
