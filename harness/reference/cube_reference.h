// An independent picture of the colour cube: rays cast in double precision
// through every pixel centre against the twelve triangles of the scene, the
// nearest hit between the clipping distances giving the pixel its colour.
#ifndef ZENTIL_HARNESS_CUBE_REFERENCE_H
#define ZENTIL_HARNESS_CUBE_REFERENCE_H

#include <string>
#include <vector>

#include "image.h"
#include "viewer_contract.h"

// Two pictures: one where a surface lying on a clipping plane (to a relative
// 1e-5) is drawn, one where it is clipped; the renderer may do either. Most
// views reach neither plane, and the two are then one picture, held once: a
// check holds the references of every view it has seen.
struct Reference {
    Image drawn;
    const Image& clipped() const { return clippedApart.empty() ? drawn : clippedApart; }
    Image clippedApart;  // empty where it is `drawn`
};

Reference renderReference(const ViewState& s, int width, int height);
// The same with the projection's aspect ratio given apart from the picture's,
// as a viewer that keeps a stale one draws it.
Reference renderReference(const ViewState& s, int width, int height, double aspect);

// A renderer and the reference differ only by rounding: a channel by a unit
// inside a face, and a few pixels whose centres lie within rounding of a
// silhouette edge (two at most are seen with llvmpipe). Allow 2 units per
// channel and 0.05 % of the pixels: an edge moved by one pixel, a wrong
// colour or a wrong view differs in far more.
const int ColourTolerance = 2;
inline int allowedMismatches(const Image& image) { return image.width * image.height / 2000; }

// The pixels of `actual` that match neither picture of the reference within
// ColourTolerance; `diff`, if given, marks them in red.
int countMismatches(const Image& actual, const Reference& ref, Image* diff = nullptr);

// Whether `frame` shows one of the `allowed` pictures up to rounding: at most
// allowedMismatches(frame) of its pixels off by more than ColourTolerance.
// The one test of a frame against what it should show, everywhere.
bool matches(const Image& frame, const std::vector<const Image*>& allowed);
// The same against either picture of the reference.
bool matches(const Image& frame, const Reference& ref);

#endif
