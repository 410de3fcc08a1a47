// With ZENTIL_NO_USING_NAMESPACE the umbrella header keeps its names inside
// Zentil::, so another library's vec3 and Rotate-like names stay usable
// unqualified beside it.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#define ZENTIL_NO_USING_NAMESPACE
#include "Zentil.h"

using namespace glm;

namespace {

// A program's own helper of a name the package also has.
mat4 Scale(float s) { return mat4(s); }

TEST(NoUsingNamespace, OtherLibrariesNamesStayUnambiguous) {
    const vec3 g(1, 2, 3);  // glm::vec3
    const Zentil::vec3 z(1, 2, 3);
    EXPECT_EQ(dot(g, g), Zentil::dot(z, z));
    EXPECT_EQ(Scale(2.0f)[3][3], 2.0f);  // the program's, not the package's (which keeps w = 1)
    EXPECT_EQ(Zentil::Scale(2.0f)[3][3], 1.0f);
    // The operators and the stream output are found through the types.
    const Zentil::mat4 m = Zentil::RotateZ(90);
    EXPECT_EQ(m * Zentil::vec4(1, 0, 0, 0), Zentil::vec4(0, 1, 0, 0));
    Print(z);
}

}  // namespace
