// An independent picture of the colour cube: rays cast in double precision
// through every pixel centre against the twelve triangles of the scene, the
// nearest hit between the clipping distances giving the pixel its colour.
#ifndef ZENTIL_TESTS_CUBE_REFERENCE_H
#define ZENTIL_TESTS_CUBE_REFERENCE_H

#include <string>

#include "xdriver.h"

// The view parameters, as the keys change them.
struct ViewState {
    float radius = 1.0f;
    float theta = 0.0f;
    float phi = 0.0f;
    float zNear = 0.5f;
    float zFar = 3.0f;
};

// The viewer's key commands on a ViewState, with their float and double
// arithmetic. Returns false for the keys that end the program.
bool applyKey(ViewState& s, unsigned char key);
// The same for each character of `keys`.
void applyKeys(ViewState& s, const std::string& keys);

// Two pictures: one where a surface lying on a clipping plane (to a relative
// 1e-5) is drawn, one where it is clipped; the renderer may do either.
struct Reference {
    Image drawn;
    Image clipped;
};

Reference renderReference(const ViewState& s, int width, int height);

// Pixels of `actual` farther than `tolerance` in some channel from both
// pictures of the reference; `diff` (if given) marks them in red.
int countMismatches(const Image& actual, const Reference& ref, int tolerance,
                    Image* diff = nullptr);

// True if every pixel is the white clear colour.
bool allWhite(const Image& image);

#endif
