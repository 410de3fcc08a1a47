// The mixed-layout test's file on the package's SSE2 path (on targets without
// SSE2, the plain path like the other file).
#include "Zentil.h"

#include "float_bits.h"
#include "mixed_layout.h"

MixedResults computedWithSse2(const float move[3], const float scale[3], float fovy, float zNear,
                              float zFar, const float v[4]) {
    const mat4 m = Translate(move[0], move[1], move[2]) * Scale(scale[0], scale[1], scale[2]);
    return {packed<16>(m), packed<16>(Perspective(fovy, 1, zNear, zFar)),
            packed<4>(m * vec4(v[0], v[1], v[2], v[3]))};
}
