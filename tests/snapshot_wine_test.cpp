// The snapshot tool on the Windows lit cube under wine: upper case reaches
// it as Shift and the key, and the frame is the native one's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snapshot_run.h"
#include "wine_prefix.h"

namespace {

TEST(Snapshot, WindowsLitCubeAfterShiftedKeys) {
    WinePrefix prefix(WINE_PREFIX);
    ASSERT_TRUE(prefix.make()) << prefix.error();
    const std::string dir = std::string(WINE_ZIP_DIR) + "/lit-cube";
    const SnapshotRun run =
        runSnapshot({"--keys", " 0SS"}, {"wine", dir + "/lit-cube.exe"}, dir, prefix.env());
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.picture) << run.err;
    EXPECT_EQ(run.picture->width, ViewerSize);
    EXPECT_EQ(run.picture->height, ViewerSize);
    // 330 degrees, as the native lit cube shows after the same keys; two
    // lower-case s would give 30.
    EXPECT_TRUE(showsLitCube(*run.picture, 330));
    EXPECT_FALSE(showsLitCube(*run.picture, 30));
}

}  // namespace
