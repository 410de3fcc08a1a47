// solar.cpp - a small solar system: a planet goes round the sun and a moon
// round the planet, moved by a GLUT timer every 20 ms.
//
// Keys: a stops and restarts it; r puts the planet and the moon back where
// they started; Esc, q or Q quits.
#include "Zentil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

typedef vec4 point4;

const int Segments = 48;  // each disc a fan of this many triangles
static point4 disc[Segments + 2];

// Each body's size and where it goes round, in the window's units (the
// shorter side from -1 to 1); how far it turns on each tick, in degrees.
static const GLfloat SunRadius = 0.25, PlanetRadius = 0.1, MoonRadius = 0.05;
static const GLfloat PlanetDistance = 0.6, MoonDistance = 0.2;
static const int TickMs = 20;
static const GLfloat PlanetTurn = 1.0;  // round the sun in 7.2 s
static const GLfloat MoonTurn = 6.0;    // round the planet in 1.2 s
static const vec4 SunColour(1.0, 0.8, 0.1, 1.0), PlanetColour(0.2, 0.5, 1.0, 1.0),
    MoonColour(0.8, 0.8, 0.8, 1.0), Sky(0.0, 0.0, 0.1, 1.0);

static GLfloat planetAngle = 0, moonAngle = 0;
static bool moving = true;

static GLint model_loc, projection_loc, colour_loc;

static void init() {
    disc[0] = point4(0.0, 0.0, 0.0, 1.0);
    for (int i = 0; i <= Segments; ++i) {
        const double a = 6.283185307179586 * i / Segments;  // 2 pi i / Segments
        disc[i + 1] = point4(GLfloat(std::cos(a)), GLfloat(std::sin(a)), 0.0, 1.0);
    }
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(disc), disc, GL_STATIC_DRAW);

    GLuint program = InitShader("solar-vertex.glsl", "solar-fragment.glsl");
    glUseProgram(program);
    const GLint vPosition = AttribLocation(program, "vPosition");
    glEnableVertexAttribArray(GLuint(vPosition));
    glVertexAttribPointer(GLuint(vPosition), 4, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(0));
    model_loc = UniformLocation(program, "model");
    projection_loc = UniformLocation(program, "projection");
    colour_loc = UniformLocation(program, "colour");
    glClearColor(Sky.x, Sky.y, Sky.z, Sky.w);
}

static void body(const mat4& model, const vec4& colour) {
    SetUniform(model_loc, model);
    SetUniform(colour_loc, colour);
    glDrawArrays(GL_TRIANGLE_FAN, 0, Segments + 2);
}

static void display() {
    glClear(GL_COLOR_BUFFER_BIT);
    body(Scale(SunRadius), SunColour);
    const mat4 planet = RotateZ(planetAngle) * Translate(PlanetDistance, 0.0, 0.0);
    body(planet * Scale(PlanetRadius), PlanetColour);
    body(planet * RotateZ(moonAngle) * Translate(MoonDistance, 0.0, 0.0) * Scale(MoonRadius),
         MoonColour);
    glutSwapBuffers();
}

// An angle turned on by `by` degrees, kept from 0 up to 360.
static GLfloat turned(GLfloat angle, GLfloat by) { return std::fmod(angle + by + 360.0f, 360.0f); }

static void tick(int value) {
    if (moving) {
        planetAngle = turned(planetAngle, PlanetTurn);
        moonAngle = turned(moonAngle, MoonTurn);
        glutPostRedisplay();
    }
    glutTimerFunc(TickMs, tick, value);
}

static void keyboard(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
        case 033:  // Esc
        case 'q':
        case 'Q': std::exit(EXIT_SUCCESS);
        case 'a': moving = !moving; break;
        case 'r':
            planetAngle = 0.0;
            moonAngle = 0.0;
            break;
        default: break;
    }
    glutPostRedisplay();
}

// The shorter side of the window from -1 to 1.
static void reshape(int width, int height) {
    glViewport(0, 0, width, height);
    const GLfloat aspect = GLfloat(width) / GLfloat(height);
    SetUniform(projection_loc, aspect >= 1 ? Ortho2D(-aspect, aspect, -1, 1)
                                           : Ortho2D(-1, 1, -1 / aspect, 1 / aspect));
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(512, 512);
    glutCreateWindow("Solar System");
    const GLenum glew = glewInit();
    if (glew != GLEW_OK || !GLEW_VERSION_2_0) {
        std::fprintf(stderr, "solar needs OpenGL 2.0 (GLEW: %s)\n",
                     reinterpret_cast<const char*>(glewGetErrorString(glew)));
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
