// example3.cpp - a colour cube seen through an orbiting perspective camera.
//
// Keys: o/O and p/P orbit, r/R move the camera away/closer, z/Z scale the
// clipping distances up/down, space resets, Esc, q or Q quits.
#include "Zentil.h"

#include <cstdio>
#include <cstdlib>

// Start-up guards, defined after main: closed standard streams are opened on
// /dev/null, and missing OpenGL entry points end the program with a message.
static void openStandardStreams();
static void requireEntryPoints(GLenum glewStatus);

typedef vec4 color4;
typedef vec4 point4;

const int NumVertices = 36;  // 6 faces x 2 triangles x 3 vertices

static point4 points[NumVertices];
static color4 colors[NumVertices];

// The eight corners of a unit cube centred on the origin, and their colours.
// clang-format off
static point4 vertices[8] = {
    point4(-0.5, -0.5,  0.5, 1.0), point4(-0.5,  0.5,  0.5, 1.0),
    point4( 0.5,  0.5,  0.5, 1.0), point4( 0.5, -0.5,  0.5, 1.0),
    point4(-0.5, -0.5, -0.5, 1.0), point4(-0.5,  0.5, -0.5, 1.0),
    point4( 0.5,  0.5, -0.5, 1.0), point4( 0.5, -0.5, -0.5, 1.0),
};

static color4 vertex_colors[8] = {
    color4(0.0, 0.0, 0.0, 1.0),  // black
    color4(1.0, 0.0, 0.0, 1.0),  // red
    color4(1.0, 1.0, 0.0, 1.0),  // yellow
    color4(0.0, 1.0, 0.0, 1.0),  // green
    color4(0.0, 0.0, 1.0, 1.0),  // blue
    color4(1.0, 0.0, 1.0, 1.0),  // magenta
    color4(1.0, 1.0, 1.0, 1.0),  // white
    color4(0.0, 1.0, 1.0, 1.0),  // cyan
};
// clang-format on

// Camera and projection parameters; angles in radians, fovy in degrees.
static GLfloat radius = 1.0;
static GLfloat theta = 0.0;
static GLfloat phi = 0.0;
static const GLfloat dr = GLfloat(5.0 * DegreesToRadians);

static GLfloat fovy = 45.0;
static GLfloat aspect = 0.0;  // set by reshape, which runs before the first frame
static GLfloat zNear = 0.5;
static GLfloat zFar = 3.0;

static GLuint model_view;  // uniform locations
static GLuint projection;

static int Index = 0;

// One face as the triangles (a, b, c) and (a, c, d), each vertex with its
// corner's colour.
static void quad(int a, int b, int c, int d) {
    const int corners[6] = {a, b, c, a, c, d};
    for (int k : corners) {
        colors[Index] = vertex_colors[k];
        points[Index] = vertices[k];
        Index++;
    }
}

// Six faces, each with its corners counter-clockwise seen from outside.
static void colorcube() {
    quad(1, 0, 3, 2);
    quad(2, 3, 7, 6);
    quad(3, 0, 4, 7);
    quad(6, 5, 1, 2);
    quad(4, 5, 6, 7);
    quad(5, 4, 0, 1);
}

static void init() {
    colorcube();

    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(points) + sizeof(colors), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(points), points);
    glBufferSubData(GL_ARRAY_BUFFER, sizeof(points), sizeof(colors), colors);

    GLuint program = InitShader("vshader42.glsl", "fshader42.glsl");
    glUseProgram(program);

    GLuint vPosition = glGetAttribLocation(program, "vPosition");
    glEnableVertexAttribArray(vPosition);
    glVertexAttribPointer(vPosition, 4, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(0));

    GLuint vColor = glGetAttribLocation(program, "vColor");
    glEnableVertexAttribArray(vColor);
    glVertexAttribPointer(vColor, 4, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(sizeof(points)));

    model_view = glGetUniformLocation(program, "model_view");
    projection = glGetUniformLocation(program, "projection");

    glEnable(GL_DEPTH_TEST);
    glClearColor(1.0, 1.0, 1.0, 1.0);
}

static void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Trigonometry and products in double, each component rounded once.
    const double st = std::sin(double(theta));
    const point4 eye(GLfloat(radius * st * std::cos(double(phi))),
                     GLfloat(radius * st * std::sin(double(phi))),
                     GLfloat(radius * std::cos(double(theta))), 1.0);
    const point4 at(0.0, 0.0, 0.0, 1.0);
    const vec4 up(0.0, 1.0, 0.0, 0.0);

    const mat4 mv = LookAt(eye, at, up);
    glUniformMatrix4fv(GLint(model_view), 1, GL_TRUE, mv);

    const mat4 p = Perspective(fovy, aspect, zNear, zFar);
    glUniformMatrix4fv(GLint(projection), 1, GL_TRUE, p);

    glDrawArrays(GL_TRIANGLES, 0, NumVertices);
    glutSwapBuffers();
}

static void keyboard(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
        case 033:  // Esc
        case 'q':
        case 'Q': std::exit(EXIT_SUCCESS);

        // The factors 1.1 and 0.9 are doubles: each product is formed in
        // double and rounded when stored.
        case 'z':
            zNear = GLfloat(zNear * 1.1);
            zFar = GLfloat(zFar * 1.1);
            break;
        case 'Z':
            zNear = GLfloat(zNear * 0.9);
            zFar = GLfloat(zFar * 0.9);
            break;
        case 'r': radius *= 2.0f; break;
        case 'R': radius *= 0.5f; break;
        case 'o': theta += dr; break;
        case 'O': theta -= dr; break;
        case 'p': phi += dr; break;
        case 'P': phi -= dr; break;

        case ' ':  // reset
            zNear = 0.5;
            zFar = 3.0;
            radius = 1.0;
            theta = 0.0;
            phi = 0.0;
            break;

        default: break;
    }
    glutPostRedisplay();
}

static void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    aspect = GLfloat(width) / GLfloat(height);
}

int main(int argc, char** argv) {
    openStandardStreams();
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(512, 512);
    glutCreateWindow("Color Cube");

    requireEntryPoints(glewInit());

    init();

    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    glutReshapeFunc(reshape);

    glutMainLoop();
    return 0;
}

#ifdef _WIN32
// Windows reaches its window system through no descriptor that a closed
// standard stream could hand over.
static void openStandardStreams() {}
#else
#include <fcntl.h>
#include <unistd.h>

// A closed standard stream's descriptor goes to the next file or connection
// opened; as the X connection's, messages on standard error would corrupt the
// protocol and exit would wait for ever. Each closed one is opened on
// /dev/null instead: three opens at most, since each takes the lowest free
// descriptor, so that an open() that keeps giving the same one cannot spin.
static void openStandardStreams() {
    for (int opened = 0; opened < 3; ++opened) {
        const int fd = open("/dev/null", O_RDWR);
        if (fd > 2) close(fd);
        if (fd < 0 || fd > 2) break;
    }
}
#endif

// True when none of the entry points is null. Where GLEW loads them they are
// pointers that may be; where they are linked functions (the browser build)
// they never are, and testing a function's address directly draws a warning.
template <typename... Function>
static bool allPresent(Function*... entryPoints) {
    return ((entryPoints != nullptr) && ...);
}

// GLEW may return without loading everything (no usable context, or one older
// than OpenGL 2.0). Calling a missing entry point would crash, so check the
// ones init uses and stop with a one-line message instead.
static void requireEntryPoints(GLenum glewStatus) {
    const bool loaded = allPresent(
        glGenBuffers, glBindBuffer, glBufferData, glBufferSubData, glCreateShader, glShaderSource,
        glCompileShader, glGetShaderiv, glGetShaderInfoLog, glCreateProgram, glAttachShader,
        glLinkProgram, glGetProgramiv, glGetProgramInfoLog, glUseProgram, glGetAttribLocation,
        glEnableVertexAttribArray, glVertexAttribPointer, glGetUniformLocation, glUniformMatrix4fv);
    if (!loaded) {
        const GLubyte* version = glGetString(GL_VERSION);
        std::fputs("OpenGL 2.0 entry points are missing (OpenGL version: ", stderr);
        std::fputs(version ? reinterpret_cast<const char*>(version) : "unknown", stderr);
        std::fputs("; GLEW: ", stderr);
        std::fputs(reinterpret_cast<const char*>(glewGetErrorString(glewStatus)), stderr);
        std::fputs(")\n", stderr);
        std::fflush(stderr);
        std::exit(EXIT_FAILURE);
    }
}
