// GLSL 1.20 (OpenGL 2.1): accepted by the compatibility context that freeglut
// creates by default on Mesa, on the desktop drivers and on macOS, which a
// core-profile "#version 330 core" shader is not.
#version 120

attribute vec4 vPosition;
attribute vec4 vColor;

uniform mat4 model_view;
uniform mat4 projection;

varying vec4 color;

void main()
{
    gl_Position = projection * model_view * vPosition;
    color = vColor;
}
