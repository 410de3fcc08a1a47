// An independent picture of the lit cube (examples/lit-cube): rays cast in
// double precision through every pixel centre against the unit cube turned
// about y, the face hit first shaded with ambient plus diffuse light.
#ifndef ZENTIL_HARNESS_LIT_CUBE_REFERENCE_H
#define ZENTIL_HARNESS_LIT_CUBE_REFERENCE_H

#include "image.h"

// The frame of the lit cube turned by `angleDegrees` about y (z towards x).
Image renderLitCube(double angleDegrees, int width, int height);

#endif
