#ifdef GL_ES
precision mediump float;
#endif

uniform vec4 colour;  // the body's

void main()
{
    gl_FragColor = colour;
}
