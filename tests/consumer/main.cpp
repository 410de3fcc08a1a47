// Builds against the package and checks two facts through it: the centre of
// the cube's front face, seen from the viewer's start-up camera, lies on the
// near plane (depth -1); a quarter turn about y takes +z exactly to +x, and
// its normal matrix is the turn itself.
#include "Zentil.h"

int main() {
    const mat4 view = LookAt(vec4(0, 0, 1, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0));
    const vec4 p = Perspective(45, 1, 0.5, 3) * (view * vec4(0, 0, 0.5, 1));
    const GLfloat depth = p.z / p.w;
    std::printf("depth of the front face: %g\n", depth);
    const mat4 turn = RotateY(90);
    const bool turned = turn * vec4(0, 0, 1, 0) == vec4(1, 0, 0, 0) &&
                        NormalMatrix(turn) * vec3(0, 0, 1) == vec3(1, 0, 0);
    std::printf("quarter turn exact: %s\n", turned ? "yes" : "no");
    GLuint (*builder)(const char*, const char*) = InitShader;  // the library links
    void (*upload)(GLint, const mat3&) = SetUniform;           // and the uploads are there
    const bool linked = builder != nullptr && upload != nullptr;
    return std::fabs(depth + 1) < 1e-6f && turned && linked ? 0 : 1;
}
