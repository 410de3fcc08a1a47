// No #version line: GLSL 1.10 on the desktop, GLSL ES 1.00 in WebGL.

attribute vec4 vPosition;
attribute vec4 vColor;

varying vec4 color;

void main()
{
    color = vColor;
    gl_Position = vPosition;
}
