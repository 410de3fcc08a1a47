// DebugChecks.cpp - what gives a wrong picture and no message, said once
// each with its fix: OpenGL's own debug output, and checks after a window's
// display and reshape callbacks. Programs built with the checks reach these
// through Zentil.h's InitShader, glutDisplayFunc and glutReshapeFunc.
#include "Zentil.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

// The browser build has neither KHR_debug nor the checks (Zentil.h).
#ifndef __EMSCRIPTEN__

namespace Zentil {
namespace detail {

namespace {

void say(const std::string& text) { std::fprintf(stderr, "Zentil check: %s\n", text.c_str()); }

const char* typeWord(GLenum type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: return "error";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
        default: return "message";
    }
}

// One line per distinct message: a call made every frame would otherwise
// bury everything else.
void GLAPIENTRY debugMessage(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum /*severity*/,
                             GLsizei length, const GLchar* message, const void* /*user*/) {
    static std::set<std::string> seen;
    const std::string text =
        length >= 0 ? std::string(message, std::size_t(length)) : std::string(message);
    if (!seen.insert(text).second) return;
    std::fprintf(stderr, "OpenGL %s: %s\n", typeWord(type), text.c_str());
}

// A window's callbacks and what its checks have seen.
struct Window {
    void (*display)() = nullptr;
    void (*reshape)(int, int) = nullptr;
    bool depthSeen = false;  // the depth check was made
    bool reshaped = false;   // a reshape awaits the check after the next frame
    GLint viewportBefore[4] = {0, 0, 0, 0};
    int width = 0, height = 0;  // the reshape's size
};

std::map<int, Window>& windows() {
    static std::map<int, Window> all;
    return all;
}

// Once per process: a program has one depth mistake and one viewport
// mistake to hear of, not one per window.
bool depthSaid = false;
bool viewportSaid = false;
std::set<GLuint> programsChecked;

bool isMatrix(GLenum type) {
    switch (type) {
        case GL_FLOAT_MAT2:
        case GL_FLOAT_MAT3:
        case GL_FLOAT_MAT4:
        case GL_FLOAT_MAT2x3:
        case GL_FLOAT_MAT2x4:
        case GL_FLOAT_MAT3x2:
        case GL_FLOAT_MAT3x4:
        case GL_FLOAT_MAT4x2:
        case GL_FLOAT_MAT4x3: return true;
        default: return false;
    }
}

const char* matrixName(GLenum type) {
    switch (type) {
        case GL_FLOAT_MAT2: return "mat2";
        case GL_FLOAT_MAT3: return "mat3";
        case GL_FLOAT_MAT4: return "mat4";
        default: return "matrix";
    }
}

// A depth test without a depth buffer hides nothing; a depth buffer without
// the test is asked for and not used. Either way the far faces may cover the
// near ones: the cube looks inside out.
void checkDepth(Window& window) {
    if (window.depthSeen || depthSaid) return;
    window.depthSeen = true;
    const bool test = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    const int bits = glutGet(GLUT_WINDOW_DEPTH_SIZE);
    if (test && bits == 0) {
        depthSaid = true;
        say("the depth test is on but the window has no depth buffer, so it hides nothing; "
            "ask for one: glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH)");
    } else if (!test && bits > 0) {
        depthSaid = true;
        say("the window has a depth buffer but the depth test is off, so far faces may cover "
            "near ones; call glEnable(GL_DEPTH_TEST) after creating the window (or leave "
            "GLUT_DEPTH out of glutInitDisplayMode)");
    }
}

// A matrix that was never set is all zeros, and every vertex it moves lands
// on one point: nothing is drawn.
void checkUniforms() {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    const GLuint program = GLuint(current);
    if (program == 0 || !programsChecked.insert(program).second) return;
    GLint count = 0, longest = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::vector<GLchar> name(std::size_t(longest > 0 ? longest : 1) + 1);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        glGetActiveUniform(program, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                           name.data());
        if (!isMatrix(type)) continue;
        const GLint location = glGetUniformLocation(program, name.data());
        if (location == -1) continue;
        GLfloat values[16] = {};
        glGetUniformfv(program, location, values);
        bool zero = true;
        for (const GLfloat v : values) zero = zero && v == 0;
        if (!zero) continue;
        std::string uniform(name.data(), std::size_t(length > 0 ? length : 0));
        if (uniform.size() > 3 && uniform.compare(uniform.size() - 3, 3, "[0]") == 0)
            uniform.resize(uniform.size() - 3);
        std::string text = "uniform \"" + uniform;
        text += "\" (";
        text += matrixName(type);
        text +=
            ") is all zeros at a frame: it was never set, and what it moves is not drawn; "
            "set it before drawing: SetUniform(UniformLocation(program, \"";
        text += uniform;
        text += "\"), m)";
        say(text);
    }
}

// A reshape that did not call glViewport leaves the old one: the picture is
// stretched or cut. The check waits for the frame after the reshape, since a
// program may set the viewport in its display callback instead.
void checkViewport(Window& window) {
    if (!window.reshaped) return;
    window.reshaped = false;
    if (viewportSaid) return;
    GLint now[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, now);
    const bool unchanged = now[0] == window.viewportBefore[0] &&
                           now[1] == window.viewportBefore[1] &&
                           now[2] == window.viewportBefore[2] && now[3] == window.viewportBefore[3];
    if (!unchanged || (now[2] == window.width && now[3] == window.height)) return;
    viewportSaid = true;
    say("the window is " + std::to_string(window.width) + "x" + std::to_string(window.height) +
        " but the viewport is still " + std::to_string(now[2]) + "x" + std::to_string(now[3]) +
        ", so the picture is stretched or cut; call glViewport(0, 0, width, height) in the "
        "reshape callback");
}

void display() {
    Window& window = windows()[glutGetWindow()];
    if (window.display != nullptr) window.display();
    checkDepth(window);
    checkUniforms();
    checkViewport(window);
}

void reshape(int width, int height) {
    Window& window = windows()[glutGetWindow()];
    glGetIntegerv(GL_VIEWPORT, window.viewportBefore);
    window.reshape(width, height);
    window.width = width;
    window.height = height;
    window.reshaped = true;
}

}  // namespace

void startChecks() {
    static bool started = false;
    if (started) return;
    started = true;
    if (!(GLEW_KHR_debug || GLEW_VERSION_4_3)) return;
    // Synchronous, so that each message comes during the call that caused it.
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // Mistakes only: not the driver's notes on performance or its notifications.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    for (const GLenum type :
         {GLenum(GL_DEBUG_TYPE_ERROR), GLenum(GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR),
          GLenum(GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR)})
        glDebugMessageControl(GL_DONT_CARE, type, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    // A shader's compiler messages are InitShader's to print, with the file's name.
    glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr,
                          GL_FALSE);
    glDebugMessageCallback(debugMessage, nullptr);
}

void checkedDisplayFunc(void (*callback)()) {
    if (callback == nullptr) {
        (glutDisplayFunc)(nullptr);
        return;
    }
    windows()[glutGetWindow()].display = callback;
    (glutDisplayFunc)(display);
}

void checkedReshapeFunc(void (*callback)(int, int)) {
    if (callback == nullptr) {
        (glutReshapeFunc)(nullptr);
        return;
    }
    windows()[glutGetWindow()].reshape = callback;
    (glutReshapeFunc)(reshape);
}

}  // namespace detail
}  // namespace Zentil

#else

namespace Zentil {
namespace detail {
void startChecks() {}
void checkedDisplayFunc(void (*callback)()) { (glutDisplayFunc)(callback); }
void checkedReshapeFunc(void (*callback)(int, int)) { (glutReshapeFunc)(callback); }
}  // namespace detail
}  // namespace Zentil

#endif
