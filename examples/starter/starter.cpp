// starter.cpp - the smallest program on the support package: one triangle
// with a red, a green and a blue corner, blended across it. Copy this folder
// to begin a program of your own.
//
// Keys: Esc, q or Q quits.
#include "Zentil.h"

#include <cstdlib>

// The corners, already in clip coordinates (x and y from -1 to 1 across the
// window), so that no matrix is needed yet.
const int NumVertices = 3;
static const vec4 points[NumVertices] = {
    vec4(-0.6, -0.5, 0.0, 1.0),
    vec4(0.6, -0.5, 0.0, 1.0),
    vec4(0.0, 0.6, 0.0, 1.0),
};
static const vec4 colors[NumVertices] = {
    vec4(1.0, 0.0, 0.0, 1.0),
    vec4(0.0, 1.0, 0.0, 1.0),
    vec4(0.0, 0.0, 1.0, 1.0),
};

static void init() {
    // One buffer: the positions, then the colours.
    GLuint buffer;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(points) + sizeof(colors), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(points), points);
    glBufferSubData(GL_ARRAY_BUFFER, sizeof(points), sizeof(colors), colors);

    // Read from the working folder; on failure it says why and exits with 1.
    GLuint program = InitShader("starter-vertex.glsl", "starter-fragment.glsl");
    glUseProgram(program);

    // Checked lookups: a name the shaders do not have is said, with the names
    // they do have (UniformLocation does the same for a uniform).
    const GLint vPosition = AttribLocation(program, "vPosition");
    glEnableVertexAttribArray(GLuint(vPosition));
    glVertexAttribPointer(GLuint(vPosition), 4, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(0));

    const GLint vColor = AttribLocation(program, "vColor");
    glEnableVertexAttribArray(GLuint(vColor));
    glVertexAttribPointer(GLuint(vColor), 4, GL_FLOAT, GL_FALSE, 0, BUFFER_OFFSET(sizeof(points)));

    glClearColor(0.2, 0.2, 0.2, 1.0);  // dark grey
}

static void display() {
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, NumVertices);
    glutSwapBuffers();
}

static void keyboard(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
        case 033:  // Esc
        case 'q':
        case 'Q': std::exit(EXIT_SUCCESS);
        default: break;
    }
}

static void reshape(int width, int height) { glViewport(0, 0, width, height); }

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(512, 512);
    glutCreateWindow("Starter");

    // Without OpenGL 2.0 there are no shaders: say so rather than crash.
    const GLenum glew = glewInit();
    if (glew != GLEW_OK || !GLEW_VERSION_2_0) {
        std::cerr << "starter needs OpenGL 2.0 (GLEW: "
                  << reinterpret_cast<const char*>(glewGetErrorString(glew)) << ")" << std::endl;
        return EXIT_FAILURE;
    }

    init();

    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    glutReshapeFunc(reshape);
    glutMainLoop();
    return 0;
}
