// No #version line: GLSL 1.10 on the desktop, GLSL ES 1.00 in WebGL.
attribute vec4 vPosition;

uniform mat4 model;       // the body's size and place
uniform mat4 projection;  // the window's shorter side from -1 to 1

void main()
{
    gl_Position = projection * model * vPosition;
}
