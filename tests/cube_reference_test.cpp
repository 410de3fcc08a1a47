// The CPU reference holds its clipped picture apart only where a view
// reaches a clipping plane, and gives the same pictures either way.
#include <gtest/gtest.h>

#include "cube_reference.h"

namespace {

// At the start the cube's front face lies on the near plane: drawn, its
// centre shows the face; clipped, the cube behind it. Twice as far, no
// plane cuts the cube, and the two pictures are one.
TEST(CubeReference, HoldsTheClippedPictureApartWhereAPlaneCutsTheCube) {
    const int size = 64;
    const Reference start = renderReference(ViewState(), size, size);
    EXPECT_FALSE(start.clippedApart.empty());
    EXPECT_NE(start.clipped().at(size / 2, size / 2), start.drawn.at(size / 2, size / 2));

    ViewState far;
    ASSERT_TRUE(applyKey(far, 'r'));
    const Reference away = renderReference(far, size, size);
    EXPECT_TRUE(away.clippedApart.empty());
    EXPECT_EQ(&away.clipped(), &away.drawn);
    EXPECT_NE(away.drawn, Image(size, size, Rgb{255, 255, 255}));
}

}  // namespace
