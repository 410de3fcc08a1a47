// Builds against the package and checks facts through it: the centre of the
// cube's front face, seen from the viewer's start-up camera, lies on the near
// plane (depth -1); a quarter turn about y takes +z exactly to +x, and its
// normal matrix is the turn itself; a matrix stack gives back what it was
// given. The small math tools and every upload are named, so that the strict
// warnings reach them.
#include "Zentil.h"

int main() {
    const mat4 view = LookAt(vec4(0, 0, 1, 1), vec4(0, 0, 0, 1), vec4(0, 1, 0, 0));
    const vec4 p = Perspective(45, 1, 0.5, 3) * (view * vec4(0, 0, 0.5, 1));
    const GLfloat depth = p.z / p.w;
    std::printf("depth of the front face: %g\n", double(depth));
    const mat4 turn = RotateY(90);
    const bool turned = turn * vec4(0, 0, 1, 0) == vec4(1, 0, 0, 0) &&
                        NormalMatrix(turn) * vec3(0, 0, 1) == vec3(1, 0, 0);
    std::printf("quarter turn exact: %s\n", turned ? "yes" : "no");
    MatrixStack stack;
    stack.push(turn);
    const bool stacked = stack.pop() == turn && stack.empty();
    const vec3 bounce = reflect(vec3(1, -1, 0), vec3(0, 1, 0));
    const bool tools = clamp(mix(vec4(0), vec4(4), 0.5f), 0.0f, 1.0f) == vec4(1) &&
                       distance(bounce, vec3(1, 1, 0)) == 0 && degrees(radians(180)) > 179;
    GLuint (*builder)(const char*, const char*) = InitShader;  // the library links
    GLint (*lookup)(GLuint, const GLchar*) = UniformLocation;  // and so do the lookups
    void (*upload)(GLint, const mat3&) = SetUniform;           // and the uploads are there
    void (*uploads)(GLint, const vec3*, GLsizei) = SetUniform;
    void (*uploadInt)(GLint, GLint) = SetUniform;
    const bool linked = builder != nullptr && lookup != nullptr && upload != nullptr &&
                        uploads != nullptr && uploadInt != nullptr;
    std::printf("matrix stack and tools: %s\n", stacked && tools ? "yes" : "no");
    return std::fabs(depth + 1) < 1e-6f && turned && stacked && tools && linked ? 0 : 1;
}
