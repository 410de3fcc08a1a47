// The diagnosis of a wrong frame names a value only where the frame tells
// it: each frame here is the CPU reference's picture of a view that a
// mistaken viewer shows (one a renderer may draw), held to the view that
// the keys should give.
#include <gtest/gtest.h>

#include <string>

#include "cube_reference.h"
#include "diagnosis.h"
#include "viewer_contract.h"

namespace {

struct Seen {
    const char* what;
    const char* keys;  // the keys so far; the last one's effect is wrong
    ViewState shown;   // the view the mistaken viewer shows
    bool clipped;      // the picture with a face on a clipping plane clipped
    const char* diagnosis;
};

TEST(Diagnosis, NamesAValueOnlyWhereTheFrameTellsIt) {
    // The mistaken Z, zNear = GLfloat(zNear / 1.1): after z, 0.5.
    const auto mistaken = [](const std::string& keys) {
        ViewState v;
        applyKeys(v, keys);
        v.zNear = float(v.zNear / 1.1);
        v.zFar = float(v.zFar * 0.9);
        return v;
    };
    ViewState farther;
    farther.radius = 3;
    const Seen cases[] = {
        // The front face on the near plane, clipped: as at 0.55, or any
        // distance up to the back of the cube, so no distance is named.
        {"Z divides by 1.1, face on end", "zZ", mistaken("z"), true,
         "the frame matches the reference for a larger near distance than 0.495 (the frame does "
         "not tell how much)"},
        // Turned, the plane cuts the face where 0.5 alone cuts it; the far
        // plane cuts nothing, and goes unnamed.
        {"Z divides by 1.1, turned", "oozZ", mistaken("ooz"), false,
         "the frame matches the reference for near distance 0.5 instead of 0.495"},
        {"r three times as far", "r", farther, false,
         "the frame matches the reference for radius 3 instead of 2"},
    };
    for (const Seen& c : cases) {
        ViewState s, before;
        const std::string keys = c.keys;
        applyKeys(before, keys.substr(0, keys.size() - 1));
        applyKeys(s, keys);
        const Reference shown = renderReference(c.shown, ViewerSize, ViewerSize);
        const Image& frame = c.clipped ? shown.clipped() : shown.drawn;
        const Reference ref = renderReference(s, ViewerSize, ViewerSize);
        ASSERT_FALSE(matches(frame, ref)) << c.what;
        EXPECT_EQ(diagnose(frame, ref, s, before, ViewerSize, ViewerSize), c.diagnosis) << c.what;
    }
}

}  // namespace
