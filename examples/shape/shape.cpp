// shape.cpp - a lit pyramid turned by the keyboard and the mouse.
//
// Keys: the arrows turn it by 15 degrees (Left and Right about the vertical
// axis, Up and Down about the horizontal one), + and - scale it, Esc, q or
// Q quits. The mouse: a click of the left button gives it the next colour,
// a drag with the left button turns it (half a degree a pixel), and the
// right button's menu gives it a colour by name.
#include "Zentil.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
static void openStandardStreams() {}
#else
#include <fcntl.h>
#include <unistd.h>

// As in the colour cube: a closed standard stream's descriptor would go to
// the X connection. Each closed one is opened on /dev/null instead.
static void openStandardStreams() {
    for (int opened = 0; opened < 3; ++opened) {
        const int fd = open("/dev/null", O_RDWR);
        if (fd > 2) close(fd);
        if (fd < 0 || fd > 2) break;
    }
}
#endif

const int NumVertices = 18;  // 4 sides and a base of 2 triangles

static vec4 points[NumVertices];
static vec3 normals[NumVertices];

// The apex and the base's four corners.
// clang-format off
static const vec4 vertices[5] = {
    vec4( 0.0,  0.6,  0.0, 1.0),
    vec4(-0.5, -0.4,  0.5, 1.0), vec4( 0.5, -0.4,  0.5, 1.0),
    vec4( 0.5, -0.4, -0.5, 1.0), vec4(-0.5, -0.4, -0.5, 1.0),
};
// clang-format on

static const vec4 eye(0.0, 0.0, 3.0, 1.0);
static const vec4 at(0.0, 0.0, 0.0, 1.0);
static const vec4 up(0.0, 1.0, 0.0, 0.0);
static const GLfloat fovy = 45.0;
static const GLfloat zNear = 0.5;
static const GLfloat zFar = 10.0;

static const vec3 light_direction(1.0, 2.0, 3.0);
static const GLfloat ambient = 0.2;
static const vec4 background(0.15, 0.15, 0.2, 1.0);

// The colours a click steps through, and the menu's entries by name.
static const int NumColours = 4;
static const vec4 colours[NumColours] = {
    vec4(1.0, 0.6, 0.2, 1.0),  // orange
    vec4(0.9, 0.1, 0.1, 1.0),  // red
    vec4(0.1, 0.8, 0.2, 1.0),  // green
    vec4(0.2, 0.3, 1.0, 1.0),  // blue
};
static int colour = 0;

// The turn in degrees, about the vertical axis and the horizontal one, and
// the scale.
static const GLfloat KeyTurn = 15.0;
static const GLfloat DragTurn = 0.5;  // a pixel's
static GLfloat yaw = 30.0, pitch = 20.0;
static GLfloat scale = 1.0;

// The left button's press, and whether the pointer moved before its
// release: a click recolours, a drag turns.
static int lastX = 0, lastY = 0;
static bool dragged = false;

static GLint model_view_loc, normal_matrix_loc, projection_loc, material_loc;

static void face(int& index, int a, int b, int c) {
    const vec3 normal = normalize(cross(vertices[b] - vertices[a], vertices[c] - vertices[b]));
    for (int k : {a, b, c}) {
        points[index] = vertices[k];
        normals[index] = normal;
        ++index;
    }
}

static void init() {
    int index = 0;
    face(index, 0, 1, 2);
    face(index, 0, 2, 3);
    face(index, 0, 3, 4);
    face(index, 0, 4, 1);
    face(index, 1, 4, 3);
    face(index, 1, 3, 2);

    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(points) + sizeof(normals), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(points), points);
    glBufferSubData(GL_ARRAY_BUFFER, sizeof(points), sizeof(normals), normals);

    GLuint program = InitShader("shape-vertex.glsl", "shape-fragment.glsl");
    glUseProgram(program);

    const GLint vPosition = AttribLocation(program, "vPosition");
    glEnableVertexAttribArray(GLuint(vPosition));
    glVertexAttribPointer(GLuint(vPosition), 4, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(0));
    const GLint vNormal = AttribLocation(program, "vNormal");
    glEnableVertexAttribArray(GLuint(vNormal));
    glVertexAttribPointer(GLuint(vNormal), 3, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(sizeof(points)));

    model_view_loc = UniformLocation(program, "model_view");
    normal_matrix_loc = UniformLocation(program, "normal_matrix");
    projection_loc = UniformLocation(program, "projection");
    material_loc = UniformLocation(program, "material");
    SetUniform(UniformLocation(program, "light_direction"), normalize(light_direction));
    SetUniform(UniformLocation(program, "ambient"), ambient);

    glEnable(GL_DEPTH_TEST);
    glClearColor(background.x, background.y, background.z, background.w);
}

static void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const mat4 model_view = LookAt(eye, at, up) * RotateX(pitch) * RotateY(yaw) * Scale(scale);
    SetUniform(model_view_loc, model_view);
    SetUniform(normal_matrix_loc, NormalMatrix(model_view));
    SetUniform(material_loc, colours[colour]);
    glDrawArrays(GL_TRIANGLES, 0, NumVertices);
    glutSwapBuffers();
}

static void keyboard(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
        case 033:  // Esc
        case 'q':
        case 'Q': std::exit(EXIT_SUCCESS);
        case '+': scale *= 1.25f; break;
        case '-': scale *= 0.8f; break;
        default: return;
    }
    glutPostRedisplay();
}

static void special(int key, int /*x*/, int /*y*/) {
    switch (key) {
        case GLUT_KEY_LEFT: yaw -= KeyTurn; break;
        case GLUT_KEY_RIGHT: yaw += KeyTurn; break;
        case GLUT_KEY_UP: pitch -= KeyTurn; break;
        case GLUT_KEY_DOWN: pitch += KeyTurn; break;
        default: return;
    }
    glutPostRedisplay();
}

static void mouse(int button, int state, int x, int y) {
    if (button != GLUT_LEFT_BUTTON) return;
    if (state == GLUT_DOWN) {
        lastX = x;
        lastY = y;
        dragged = false;
    } else if (!dragged) {
        colour = (colour + 1) % NumColours;
        glutPostRedisplay();
    }
}

static void motion(int x, int y) {
    yaw += DragTurn * GLfloat(x - lastX);
    pitch += DragTurn * GLfloat(y - lastY);
    lastX = x;
    lastY = y;
    dragged = true;
    glutPostRedisplay();
}

static void menu(int entry) {
    colour = entry;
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
    // The menu before the window: made after it, freeglut's menu window
    // takes the keyboard's focus from it under wine. Each entry's value is
    // the colour's place in `colours`.
    glutCreateMenu(menu);
    glutAddMenuEntry("Orange", 0);
    glutAddMenuEntry("Red", 1);
    glutAddMenuEntry("Green", 2);
    glutAddMenuEntry("Blue", 3);
    glutCreateWindow("Shape");

    const GLenum glew = glewInit();
    if (glew != GLEW_OK || !GLEW_VERSION_2_0) {
        std::fputs("shape needs OpenGL 2.0 (GLEW: ", stderr);
        std::fputs(reinterpret_cast<const char*>(glewGetErrorString(glew)), stderr);
        std::fputs(")\n", stderr);
        std::fflush(stderr);
        return EXIT_FAILURE;
    }

    init();

    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(special);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutReshapeFunc(reshape);

    glutAttachMenu(GLUT_RIGHT_BUTTON);

    glutMainLoop();
    return 0;
}
