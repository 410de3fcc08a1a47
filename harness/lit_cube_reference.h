// An independent picture of the lit cube (examples/lit-cube): rays cast in
// double precision through every pixel centre against the unit cube turned
// about y, the face hit first shaded with ambient plus diffuse light.
#ifndef ZENTIL_HARNESS_LIT_CUBE_REFERENCE_H
#define ZENTIL_HARNESS_LIT_CUBE_REFERENCE_H

#include "image.h"

// The program's scene as its source states it.
namespace LitCube {
const char* const Title = "Lit Cube";
const double KeyTurn = 15.0;  // degrees, for s and S while paused
}  // namespace LitCube

// The frame of the lit cube turned by `angleDegrees` about y (z towards x).
Image renderLitCube(double angleDegrees, int width, int height);

#endif
