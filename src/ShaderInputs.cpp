// ShaderInputs.cpp - a linked program's vertex inputs and uniforms: lookups
// that say what the program has when a name is not there, and the check
// behind SetUniform that a value suits the uniform it goes to.
#include "Zentil.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Zentil {

namespace {

bool isLinkedProgram(GLuint program) {
    if (glIsProgram(program) == GL_FALSE) return false;
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != 0;
}

// One active attribute or uniform as GL describes it: an array's name ends
// in "[0]", and size is its number of elements.
struct Active {
    std::string name;
    GLint size;
    GLenum type;
};

// The GL calls as plain functions: GLEW's are pointers with the GL calling
// convention, the browser build's are functions.
GLint attribLocation(GLuint program, const GLchar* name) {
    return glGetAttribLocation(program, name);
}
GLint uniformLocation(GLuint program, const GLchar* name) {
    return glGetUniformLocation(program, name);
}
void activeAttrib(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                  GLenum* type, GLchar* name) {
    glGetActiveAttrib(program, index, bufSize, length, size, type, name);
}
void activeUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                   GLenum* type, GLchar* name) {
    glGetActiveUniform(program, index, bufSize, length, size, type, name);
}

// glGetActiveAttrib or glGetActiveUniform, through the wrappers above.
using GetActive = void (*)(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*);
using GetLocation = GLint (*)(GLuint, const GLchar*);

// The program's active attributes or uniforms, with the two queries for
// their count and longest name.
std::vector<Active> activeInputs(GLuint program, GLenum countQuery, GLenum lengthQuery,
                                 GetActive getActive) {
    GLint count = 0, longest = 0;
    glGetProgramiv(program, countQuery, &count);
    glGetProgramiv(program, lengthQuery, &longest);
    std::vector<GLchar> name(std::size_t(longest > 0 ? longest : 1) + 1);
    std::vector<Active> inputs;
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        name[0] = '\0';
        getActive(program, GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        inputs.push_back(
            {std::string(name.data(), std::size_t(length > 0 ? length : 0)), size, type});
    }
    return inputs;
}

// A name quoted for a message, cut when very long (a buffer passed by
// mistake, say) so that the line stays a line, and never inside a UTF-8
// character.
std::string quoted(const char* name) {
    const std::size_t most = 100;
    const std::size_t length = std::strlen(name);
    if (length <= most) return "\"" + std::string(name) + "\"";
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(name, cut) + "...\" (" + std::to_string(length) + " bytes)";
}

// The name looked up, or a line on the standard error stream that says
// which names the program has.
GLint checkedLocation(const char* lookup, const char* kind, GLuint program, const GLchar* name,
                      GetLocation getLocation, GLenum countQuery, GLenum lengthQuery,
                      GetActive getActive) {
    if (name == nullptr) {
        std::fprintf(stderr, "%s: no name was given\n", lookup);
        return -1;
    }
    // GL's own call first, so that its errors are as they would be without this.
    const GLint location = getLocation(program, name);
    if (location != -1) return location;

    std::string message = std::string(lookup) + ": " + quoted(name) + " ";
    if (!isLinkedProgram(program)) {
        message += "cannot be looked up: " + std::to_string(program) + " is not a linked program";
    } else {
        message += std::string("is not an active ") + kind + " of program " +
                   std::to_string(program) + "; its active " + kind + "s: ";
        std::string names;
        for (const Active& input : activeInputs(program, countQuery, lengthQuery, getActive)) {
            // Built-in inputs have no location of their own to look up.
            if (input.name.compare(0, 3, "gl_") == 0) continue;
            names += (names.empty() ? "" : ", ") + input.name;
        }
        message += names.empty() ? "none" : names;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    return -1;
}

// The GLSL names of the types a uniform may have; opaque is true for the
// samplers (and the like), which take a texture unit through glUniform1i.
struct TypeName {
    GLenum type;
    const char* name;
};
const TypeName PlainTypes[] = {
    {GL_FLOAT, "float"},
    {GL_FLOAT_VEC2, "vec2"},
    {GL_FLOAT_VEC3, "vec3"},
    {GL_FLOAT_VEC4, "vec4"},
    {GL_INT, "int"},
    {GL_INT_VEC2, "ivec2"},
    {GL_INT_VEC3, "ivec3"},
    {GL_INT_VEC4, "ivec4"},
    {GL_UNSIGNED_INT, "uint"},
    {GL_UNSIGNED_INT_VEC2, "uvec2"},
    {GL_UNSIGNED_INT_VEC3, "uvec3"},
    {GL_UNSIGNED_INT_VEC4, "uvec4"},
    {GL_BOOL, "bool"},
    {GL_BOOL_VEC2, "bvec2"},
    {GL_BOOL_VEC3, "bvec3"},
    {GL_BOOL_VEC4, "bvec4"},
    {GL_FLOAT_MAT2, "mat2"},
    {GL_FLOAT_MAT3, "mat3"},
    {GL_FLOAT_MAT4, "mat4"},
    {GL_FLOAT_MAT2x3, "mat2x3"},
    {GL_FLOAT_MAT2x4, "mat2x4"},
    {GL_FLOAT_MAT3x2, "mat3x2"},
    {GL_FLOAT_MAT3x4, "mat3x4"},
    {GL_FLOAT_MAT4x2, "mat4x2"},
    {GL_FLOAT_MAT4x3, "mat4x3"},
};
const TypeName OpaqueTypes[] = {
    {GL_SAMPLER_2D, "sampler2D"},
    {GL_SAMPLER_3D, "sampler3D"},
    {GL_SAMPLER_CUBE, "samplerCube"},
    {GL_SAMPLER_2D_SHADOW, "sampler2DShadow"},
    {GL_SAMPLER_2D_ARRAY, "sampler2DArray"},
    {GL_SAMPLER_2D_ARRAY_SHADOW, "sampler2DArrayShadow"},
    {GL_SAMPLER_CUBE_SHADOW, "samplerCubeShadow"},
    {GL_INT_SAMPLER_2D, "isampler2D"},
    {GL_UNSIGNED_INT_SAMPLER_2D, "usampler2D"},
};

std::string typeName(GLenum type) {
    for (const TypeName& t : PlainTypes)
        if (t.type == type) return t.name;
    for (const TypeName& t : OpaqueTypes)
        if (t.type == type) return t.name;
    char text[40];
    std::snprintf(text, sizeof text, "of GL type 0x%04X", unsigned(type));
    return text;
}

bool isPlain(GLenum type) {
    for (const TypeName& t : PlainTypes)
        if (t.type == type) return true;
    return false;
}

// Whether GL takes the upload: a bool takes both the float and the int calls
// of its size, any type that is not a number (a sampler) the int call.
bool accepts(GLenum type, detail::UniformValue given) {
    using detail::UniformValue;
    switch (given) {
        case UniformValue::Float: return type == GL_FLOAT || type == GL_BOOL;
        case UniformValue::Int: return type == GL_INT || type == GL_BOOL || !isPlain(type);
        case UniformValue::Vec2: return type == GL_FLOAT_VEC2 || type == GL_BOOL_VEC2;
        case UniformValue::Vec3: return type == GL_FLOAT_VEC3 || type == GL_BOOL_VEC3;
        case UniformValue::Vec4: return type == GL_FLOAT_VEC4 || type == GL_BOOL_VEC4;
        case UniformValue::Mat3: return type == GL_FLOAT_MAT3;
        case UniformValue::Mat4: return type == GL_FLOAT_MAT4;
    }
    return true;
}

const char* givenName(detail::UniformValue given) {
    using detail::UniformValue;
    switch (given) {
        case UniformValue::Float: return "a float";
        case UniformValue::Int: return "an int";
        case UniformValue::Vec2: return "a vec2";
        case UniformValue::Vec3: return "a vec3";
        case UniformValue::Vec4: return "a vec4";
        case UniformValue::Mat3: return "a mat3";
        case UniformValue::Mat4: return "a mat4";
    }
    return "a value";
}

// What a program declares at one location: the uniform's name (an array
// element's with its index) and its element type, and the active uniform it
// belongs to (its index and GL's name and size for it), to tell whether the
// program still has it.
struct Declared {
    std::string name;
    GLenum type;
    GLuint index;
    Active active;
    bool reported;
};

// A program's table: every location, each element of an array its own, the
// number of active uniforms it was read from, and the locations already
// reported as not the program's.
struct Uniforms {
    std::map<GLint, Declared> at;
    GLint count = 0;
    std::set<GLint> strangers;
};

Uniforms declaredUniforms(GLuint program) {
    Uniforms declared;
    const std::vector<Active> active =
        activeInputs(program, GL_ACTIVE_UNIFORMS, GL_ACTIVE_UNIFORM_MAX_LENGTH, activeUniform);
    declared.count = GLint(active.size());
    for (std::size_t i = 0; i < active.size(); ++i) {
        const Active& u = active[i];
        std::string base = u.name;
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
            base.resize(base.size() - 3);
        for (GLint e = 0; e < u.size; ++e) {
            const std::string name = e == 0 ? base : base + "[" + std::to_string(e) + "]";
            const GLint location = glGetUniformLocation(program, (e == 0 ? u.name : name).c_str());
            if (location != -1)
                declared.at.emplace(location, Declared{name, u.type, GLuint(i), u, false});
        }
    }
    return declared;
}

GLint activeUniformCount(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    return count;
}

// Whether the program still has this uniform at this location: linked
// again, it may have other uniforms, of other types, in other places.
bool stillDeclared(GLuint program, GLint location, const Declared& d) {
    if (GLint(d.index) >= activeUniformCount(program)) return false;
    std::vector<GLchar> name(d.active.name.size() + 2);
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    activeUniform(program, d.index, GLsizei(name.size()), &length, &size, &type, name.data());
    return type == d.active.type && size == d.active.size &&
           std::string(name.data(), std::size_t(length > 0 ? length : 0)) == d.active.name &&
           glGetUniformLocation(program, d.name.c_str()) == location;
}

}  // namespace

GLint AttribLocation(GLuint program, const GLchar* name) {
    return checkedLocation("AttribLocation", "attribute", program, name, attribLocation,
                           GL_ACTIVE_ATTRIBUTES, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, activeAttrib);
}

GLint UniformLocation(GLuint program, const GLchar* name) {
    return checkedLocation("UniformLocation", "uniform", program, name, uniformLocation,
                           GL_ACTIVE_UNIFORMS, GL_ACTIVE_UNIFORM_MAX_LENGTH, activeUniform);
}

namespace detail {

void checkUniformType(GLint location, UniformValue given) {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    const GLuint program = GLuint(current);
    // Without a linked program current, GL reports the upload itself.
    if (program == 0) return;

    // Read once per program and again after it was linked anew; the
    // programs a process makes are few.
    static std::map<GLuint, Uniforms> programs;
    auto known = programs.find(program);
    auto at = known == programs.end() ? std::map<GLint, Declared>::iterator()
                                      : known->second.at.find(location);
    const bool upToDate =
        known != programs.end() &&
        (at != known->second.at.end() ? stillDeclared(program, location, at->second)
                                      : known->second.strangers.count(location) != 0 &&
                                            activeUniformCount(program) == known->second.count);
    if (!upToDate) {
        if (!isLinkedProgram(program)) return;
        Uniforms fresh = declaredUniforms(program);
        if (known != programs.end()) fresh.strangers = std::move(known->second.strangers);
        known = programs.insert_or_assign(program, std::move(fresh)).first;
        at = known->second.at.find(location);
    }
    Uniforms& uniforms = known->second;
    if (at == uniforms.at.end()) {
        // GL only raises GL_INVALID_OPERATION and drops the value.
        if (uniforms.strangers.insert(location).second)
            std::fprintf(stderr,
                         "SetUniform: location %d is not a uniform of program %u, the current "
                         "one; look it up in that program\n",
                         int(location), unsigned(program));
        return;
    }
    if (at->second.reported || accepts(at->second.type, given)) return;
    at->second.reported = true;
    std::fprintf(stderr, "\"%s\" is %s in the shader; %s was given\n", at->second.name.c_str(),
                 typeName(at->second.type).c_str(), givenName(given));
}

}  // namespace detail

}  // namespace Zentil
