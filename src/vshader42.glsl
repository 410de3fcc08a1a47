// No #version line: the text is then GLSL 1.10 on the desktop compatibility
// context and GLSL ES 1.00 on WebGL, which rejects "#version 120". Both take
// attribute, varying and gl_FragColor.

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
