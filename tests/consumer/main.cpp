// Builds against the package and checks one fact through it: the centre of
// the cube's front face, seen from the viewer's start-up camera, lies on the
// near plane (depth -1).
#include "Zentil.h"

int main() {
    const mat4 view = LookAt(vec4(0, 0, 1, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0));
    const vec4 p = Perspective(45, 1, 0.5, 3) * (view * vec4(0, 0, 0.5, 1));
    const GLfloat depth = p.z / p.w;
    std::printf("depth of the front face: %g\n", depth);
    GLuint (*builder)(const char*, const char*) = InitShader;  // the library links
    return std::fabs(depth + 1) < 1e-6f && builder != nullptr ? 0 : 1;
}
