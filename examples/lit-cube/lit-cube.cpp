// lit-cube.cpp - a cube lit by one directional light, turning about the y axis.
//
// Each face has its own normal. The vertex shader takes it into eye
// coordinates with the normal matrix and shades the face with an ambient
// term plus a diffuse one from a light that stays put beside the camera.
//
// Keys: space pauses and resumes the turn; while paused, s / S turn the cube
// on / back by 15 degrees; 0 turns it back to where it started; Esc, q or Q
// quits.
#include "Zentil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
// Windows reaches its window system through no descriptor that a closed
// standard stream could hand over.
static void openStandardStreams() {}
#else
#include <fcntl.h>
#include <unistd.h>

// As in the colour cube: a closed standard stream's descriptor would go to
// the X connection, and a message on standard error would then corrupt it
// and hang the exit. Each closed one is opened on /dev/null instead, with
// three opens at most, so that an open() that keeps giving the same
// descriptor cannot spin.
static void openStandardStreams() {
    for (int opened = 0; opened < 3; ++opened) {
        const int fd = open("/dev/null", O_RDWR);
        if (fd > 2) close(fd);
        if (fd < 0 || fd > 2) break;
    }
}
#endif

typedef vec4 point4;

const int NumVertices = 36;  // 6 faces x 2 triangles x 3 vertices

static point4 points[NumVertices];
static vec3 normals[NumVertices];

// The eight corners of a unit cube centred on the origin.
// clang-format off
static const point4 vertices[8] = {
    point4(-0.5, -0.5,  0.5, 1.0), point4(-0.5,  0.5,  0.5, 1.0),
    point4( 0.5,  0.5,  0.5, 1.0), point4( 0.5, -0.5,  0.5, 1.0),
    point4(-0.5, -0.5, -0.5, 1.0), point4(-0.5,  0.5, -0.5, 1.0),
    point4( 0.5,  0.5, -0.5, 1.0), point4( 0.5, -0.5, -0.5, 1.0),
};
// clang-format on

// The camera, above the cube and in front of it, and its lens.
static const point4 eye(0.0, 1.0, 2.5, 1.0);
static const point4 at(0.0, 0.0, 0.0, 1.0);
static const vec4 up(0.0, 1.0, 0.0, 0.0);
static const GLfloat fovy = 45.0;  // degrees
static const GLfloat zNear = 0.5;
static const GLfloat zFar = 10.0;

// The light: the direction towards it in eye coordinates (up, right and
// behind the camera), the cube's colour, and the share of the light that
// reaches every face whichever way it faces.
static const vec3 light_direction(1.0, 2.0, 3.0);
static const vec4 material(1.0, 0.6, 0.2, 1.0);
static const GLfloat ambient = 0.2;
static const vec4 background(0.2, 0.2, 0.2, 1.0);

// The turn, in degrees from 0 up to 360.
static const int TickMs = 20;         // 50 steps a second
static const GLfloat TickTurn = 1.0;  // a whole turn in 7.2 s
static const GLfloat KeyTurn = 15.0;  // s and S while paused
static GLfloat angle = 0.0;
static bool paused = false;

static GLint model_view_loc;  // uniform locations
static GLint normal_matrix_loc;
static GLint projection_loc;

static int Index = 0;

// One face as the triangles (a, b, c) and (a, c, d), every vertex with the
// face's outward normal.
static void quad(int a, int b, int c, int d) {
    const vec3 normal = normalize(cross(vertices[b] - vertices[a], vertices[c] - vertices[b]));
    const int corners[6] = {a, b, c, a, c, d};
    for (int k : corners) {
        points[Index] = vertices[k];
        normals[Index] = normal;
        Index++;
    }
}

// Six faces, each with its corners counter-clockwise seen from outside.
static void cube() {
    quad(1, 0, 3, 2);
    quad(2, 3, 7, 6);
    quad(3, 0, 4, 7);
    quad(6, 5, 1, 2);
    quad(4, 5, 6, 7);
    quad(5, 4, 0, 1);
}

static void init() {
    cube();

    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(points) + sizeof(normals), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(points), points);
    glBufferSubData(GL_ARRAY_BUFFER, sizeof(points), sizeof(normals), normals);

    GLuint program = InitShader("lit-cube-vertex.glsl", "lit-cube-fragment.glsl");
    glUseProgram(program);

    // The checked lookups: a name misspelt here or in the shaders is named
    // on the standard error stream, with the names the program has.
    const GLint vPosition = AttribLocation(program, "vPosition");
    glEnableVertexAttribArray(GLuint(vPosition));
    glVertexAttribPointer(GLuint(vPosition), 4, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(0));

    const GLint vNormal = AttribLocation(program, "vNormal");
    glEnableVertexAttribArray(GLuint(vNormal));
    glVertexAttribPointer(GLuint(vNormal), 3, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(sizeof(points)));

    model_view_loc = UniformLocation(program, "model_view");
    normal_matrix_loc = UniformLocation(program, "normal_matrix");
    projection_loc = UniformLocation(program, "projection");

    // What does not change from frame to frame is set once.
    SetUniform(UniformLocation(program, "light_direction"), normalize(light_direction));
    SetUniform(UniformLocation(program, "material"), material);
    SetUniform(UniformLocation(program, "ambient"), ambient);

    glEnable(GL_DEPTH_TEST);
    glClearColor(background.x, background.y, background.z, background.w);
}

static void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const mat4 model_view = LookAt(eye, at, up) * RotateY(angle);
    SetUniform(model_view_loc, model_view);
    SetUniform(normal_matrix_loc, NormalMatrix(model_view));

    glDrawArrays(GL_TRIANGLES, 0, NumVertices);
    glutSwapBuffers();
}

// Turns the cube by this many degrees, keeping the angle from 0 up to 360.
static void turn(GLfloat degrees) { angle = std::fmod(angle + degrees + 360.0f, 360.0f); }

static void tick(int /*value*/) {
    if (!paused) {
        turn(TickTurn);
        glutPostRedisplay();
    }
    glutTimerFunc(TickMs, tick, 0);
}

static void keyboard(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
        case 033:  // Esc
        case 'q':
        case 'Q': std::exit(EXIT_SUCCESS);

        case ' ': paused = !paused; break;
        case 's':
            if (paused) turn(KeyTurn);
            break;
        case 'S':
            if (paused) turn(-KeyTurn);
            break;
        case '0': angle = 0.0; break;

        default: break;
    }
    glutPostRedisplay();
}

static void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    SetUniform(projection_loc, Perspective(fovy, GLfloat(width) / GLfloat(height), zNear, zFar));
}

int main(int argc, char** argv) {
    openStandardStreams();
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(512, 512);
    glutCreateWindow("Lit Cube");

    // Without OpenGL 2.0 there are no shaders: say so rather than crash.
    const GLenum glew = glewInit();
    if (glew != GLEW_OK || !GLEW_VERSION_2_0) {
        std::fputs("lit-cube needs OpenGL 2.0 (GLEW: ", stderr);
        std::fputs(reinterpret_cast<const char*>(glewGetErrorString(glew)), stderr);
        std::fputs(")\n", stderr);
        std::fflush(stderr);
        return EXIT_FAILURE;
    }

    init();

    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    glutReshapeFunc(reshape);
    glutTimerFunc(TickMs, tick, 0);

    glutMainLoop();
    return 0;
}
