// The diagnosis of a wrong frame: what it shows instead of the expected view,
// in words a learner can act on.
#ifndef ZENTIL_TOOLS_CHECK_DIAGNOSIS_H
#define ZENTIL_TOOLS_CHECK_DIAGNOSIS_H

#include <string>

#include "cube_reference.h"
#include "image.h"

// Why `frame` is not the view of `s` at width x height, whose reference is
// `ref`: a wrong size, a blank window, the view of a plausible mistake, or
// how many pixels differ. `before` is the view before the last keys.
std::string diagnose(const Image& frame, const Reference& ref, const ViewState& s,
                     const ViewState& before, int width, int height);

// The picture of the reference nearer to the frame: with the front face on a
// clipping plane or without it.
const Image& nearer(const Reference& ref, const Image& frame);

#endif
