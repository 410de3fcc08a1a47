// The mixed-layout test's file on the plain path, as a program's file that
// asks for it.
#define ZENTIL_NO_SIMD
#include "Zentil.h"

#include "float_bits.h"
#include "mixed_layout.h"

MixedResults computedWithoutSimd(const float eye[3], const float v[4]) {
    const mat4 view = LookAt(vec4(eye[0], eye[1], eye[2], 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0));
    return {packed<16>(view), packed<16>(view * view),
            packed<4>(normalize(vec4(v[0], v[1], v[2], v[3])))};
}
