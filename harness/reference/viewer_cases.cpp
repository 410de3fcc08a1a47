#include "viewer_cases.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

std::string repeat(char c, int n) { return std::string(std::size_t(n), c); }

// The #version line of a shader's text, rebuilt from its number and
// profile (core, compatibility, es) alone; empty if it has none. Only
// blanks and comments may come before it.
std::string versionLine(const std::string& text, int& number, std::string& profile) {
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i != std::string::npos) i += 2;
        } else {
            break;
        }
        if (i == std::string::npos) return "";
    }
    const std::size_t end = text.find('\n', i);
    std::istringstream line(text.substr(i, end == std::string::npos ? end : end - i));
    std::string hash, word;
    line >> hash;
    if (hash == "#") line >> hash, hash = "#" + hash;
    if (hash != "#version" || !(line >> number) || number < 100 || number > 999) return "";
    if (line >> word && (word == "core" || word == "compatibility" || word == "es")) profile = word;
    return "#version " + std::to_string(number) + (profile.empty() ? "" : " " + profile) + "\n";
}

}  // namespace

const std::string BrokenVertexText = "void main() { gl_Position = no_such_value; }\n";
const std::string BrokenFragmentText = "void main() { gl_FragColor = vec4(1.0) * ; }\n";
// Compiles, but cannot be linked with the shipped vertex shader, which
// writes no such varying. (A missing main is already a compile error in
// GLSL ES; a float needs a precision there.)
const std::string UnlinkableFragmentText =
    "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
    "varying vec4 unwritten;\nvoid main() { gl_FragColor = unwritten; }\n";

std::string unlinkableFragmentFor(const std::string& otherShader) {
    int number = 0;
    std::string profile;
    const std::string version = versionLine(otherShader, number, profile);
    if (version.empty() || (number < 130 && profile != "es"))
        return version + UnlinkableFragmentText;
    // GLSL ES 3: an input no vertex shader writes is still a link error.
    if (profile == "es")
        return version +
               "precision mediump float;\nin vec4 unwritten;\nout vec4 colour;\n"
               "void main() { colour = unwritten; }\n";
    // Desktop 1.30 on: a function declared and called, never defined, is
    // found only by the linker; main writes nothing, which every profile
    // compiles.
    return version + "void unwritten();\nvoid main() { unwritten(); }\n";
}

namespace {

const ShaderFile Own{ShaderFile::Own, ""};
const ShaderFile Missing{ShaderFile::Missing, ""};
ShaderFile text(const std::string& t) { return {ShaderFile::Text, t}; }

}  // namespace

const char* const VertexShaderFile = "vshader42.glsl";
const char* const FragmentShaderFile = "fshader42.glsl";

const std::vector<KeyCase>& keyCases() {
    static const std::vector<KeyCase> cases = {
        // No background shows; the front face lies on the near plane.
        {"StartUp", {}},
        // Radius 2 shows the cube whole, radius 4 puts it beyond zFar.
        {"FartherThenBeyondTheFarPlane", {"r", "r", "R"}},
        {"CloserPutsTheEyeOnTheFrontFace", {"R"}},
        // Z brings the front face inside the range, z clips it away.
        {"ClipRangeDown", {"Z", "Z"}},
        {"ClipRangeUpShowsTheInside", {"z", "Z"}},
        // Each clipping distance that a key scales shows on its own: turned
        // 10 degrees, the near plane cuts the front face, and z and Z move
        // the cut; turned 40 degrees at radius 2, the far plane reaches the
        // nearer faces at the fourth Z, cuts them at the fifth, and z moves
        // the cut back. (At 45 degrees the silhouette's edges run through
        // pixel centres, where renderers may differ.)
        {"NearPlaneCutsTheTurnedFace", {"oo", "z", "Z"}},
        {"FarPlaneCutsTheTurnedCube", {repeat('o', 8) + "r", "ZZZZ", "Z", "z"}},
        {"OrbitTheta", {"o", "ooo", repeat('O', 7)}},
        {"OrbitPhi", {"ooo", "pp", "PPPPP", "ooooooo"}},
        {"PhiChangesNothingAtThetaZero", {"p", "P", "ppp", "o"}},
        {"KeysWithoutACommand", {"x\x01\x1a{~A1", "o"}},
        // Space puts back every parameter: phi, which shows only once theta
        // is off 0 again, and the clipping range and radius.
        {"SpaceResetsEveryParameter", {"ooppRzz", " ", "o"}},
        // And the far distance: at radius 4 the cube lies beyond the far
        // plane of 3, not beyond that of 4.83 before the reset.
        {"SpaceResetsTheFarPlane", {"zzzzz", " ", "rr"}},
        // Nearly along the up direction: the picture turns over between the
        // 17th and the 19th press of p.
        {"TurnsOverNearTheUpDirection", {repeat('o', 18), repeat('p', 17), "pp"}},
        {"WideWindow", {"", "oopr", "zz"}, WideWidth, WideHeight},
        {"TallWindow", {"ooo"}, 300, 600},
        // At the 75th R the squared radius underflows: no view, only the
        // background, until space restores the camera.
        {"ZoomInUntilTheViewBreaks", {repeat('R', 74), "R", "RRRRR", " "}},
    };
    return cases;
}

const KeyCase& spaceRestoresCase() {
    static const KeyCase c{"SpaceRestoresTheStartUpFrame", {"oopPzRZz", " "}};
    return c;
}

const std::vector<ShaderCase>& shaderCases() {
    static const std::vector<ShaderCase> cases = {
        {"NoFiles", Missing, Missing, {"Failed to read vshader42.glsl"}, false},
        {"NoFragmentFile", Own, Missing, {"Failed to read fshader42.glsl"}, false},
        {"VertexDoesNotCompile",
         text(BrokenVertexText),
         Own,
         {"vshader42.glsl failed to compile:"},
         true},
        // The vertex file is broken and the fragment file missing: the vertex
        // shader is handled completely first.
        {"VertexFailsBeforeTheFragmentIsRead",
         text(BrokenVertexText),
         Missing,
         {"vshader42.glsl failed to compile:"},
         true},
        {"FragmentDoesNotCompile",
         Own,
         text(BrokenFragmentText),
         {"fshader42.glsl failed to compile:"},
         true},
        {"ProgramDoesNotLink",
         Own,
         text(UnlinkableFragmentText),
         {"Shader program failed to link"},
         true},
        // The compiler decides whether an empty text is an error.
        {"EmptyVertexFile",
         text(""),
         Own,
         {"vshader42.glsl failed to compile:", "Shader program failed to link"},
         false},
    };
    return cases;
}

std::string messageLine(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find('\n', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
}

std::optional<int> messageAt(const std::string& text, const ShaderCase& c) {
    int n = 0;
    for (std::size_t start = 0; start <= text.size(); ++n) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        for (const std::string& first : c.firstLines)
            if (text.compare(start, end - start, first) == 0) return n;
        start = end + 1;
    }
    return {};
}

int lineEnds(const std::string& text) {
    int n = 0;
    for (const char ch : text) n += ch == '\n';
    return n;
}
