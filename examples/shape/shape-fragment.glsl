// GLSL ES wants a default float precision in a fragment shader; desktop GLSL
// has no such statement.
#ifdef GL_ES
precision mediump float;
#endif

varying vec4 color;

void main()
{
    gl_FragColor = color;
}
