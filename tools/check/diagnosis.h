// The diagnosis of a wrong frame: what it shows instead of the expected view,
// in words a learner can act on.
#ifndef ZENTIL_TOOLS_CHECK_DIAGNOSIS_H
#define ZENTIL_TOOLS_CHECK_DIAGNOSIS_H

#include <optional>
#include <string>

#include "cube_reference.h"
#include "image.h"

// Why `frame` is not the view of `s` at width x height, whose reference is
// `ref`: a wrong size, a blank window, the view of a plausible mistake, or
// how many pixels differ. `before` is the view before the last keys.
std::string diagnose(const Image& frame, const Reference& ref, const ViewState& s,
                     const ViewState& before, int width, int height);

// The view the frame shows when it is not the expected one, if it is one of
// the views that a plausible mistake gives: the view before the keys, one
// parameter off by a key's step or two, turned the other way, or forgotten,
// or a stale aspect ratio.
std::optional<std::string> recognise(const Image& frame, const ViewState& s,
                                     const ViewState& before, int width, int height);

// A number as a detail shows it: four significant digits.
std::string number(double value);
// Every pixel of one colour.
bool flat(const Image& image);

// The picture of the reference nearer to the frame: with the front face on a
// clipping plane or without it.
const Image& nearer(const Reference& ref, const Image& frame);

#endif
