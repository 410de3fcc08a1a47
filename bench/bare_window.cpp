// The smallest program of the same kind as the viewer, for comparison: a
// freeglut window of the same size and display mode that only clears and
// swaps, once per key. The clear colour alternates between white and black
// so that each frame can be seen; Esc or q ends it.
#include <GL/freeglut.h>

#include <cstdlib>

static bool white = true;

static void display() {
    const float c = white ? 1.0f : 0.0f;
    glClearColor(c, c, c, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

static void keyboard(unsigned char key, int /*x*/, int /*y*/) {
    if (key == 27 || key == 'q') std::exit(EXIT_SUCCESS);
    white = !white;
    glutPostRedisplay();
}

static void reshape(int width, int height) { glViewport(0, 0, width, height); }

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(512, 512);
    glutCreateWindow("Bare Window");
    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    glutReshapeFunc(reshape);
    glutMainLoop();
    return 0;
}
