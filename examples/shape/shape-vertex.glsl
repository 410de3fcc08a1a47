// No #version line, as in the viewer's shaders: GLSL 1.10 on the desktop,
// GLSL ES 1.00 in WebGL.

attribute vec4 vPosition;
attribute vec3 vNormal;

uniform mat4 model_view;
uniform mat4 projection;
uniform mat3 normal_matrix;    // takes normals into eye coordinates
uniform vec3 light_direction;  // towards the light, in eye coordinates, unit length
uniform vec4 material;         // the shape's colour
uniform float ambient;         // the share of the light that reaches every face

varying vec4 color;

void main()
{
    vec3 n = normalize(normal_matrix * vNormal);
    float diffuse = max(dot(n, light_direction), 0.0);
    color = vec4(material.rgb * (ambient + (1.0 - ambient) * diffuse), material.a);
    gl_Position = projection * model_view * vPosition;
}
