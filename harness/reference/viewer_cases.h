// The viewer's end-to-end cases as data: the key sequences and the shader
// files it must refuse. The tests run them on every backend, and
// tools/check holds any program that claims to be the viewer to them.
#ifndef ZENTIL_HARNESS_VIEWER_CASES_H
#define ZENTIL_HARNESS_VIEWER_CASES_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "viewer_contract.h"

struct KeyCase {
    const char* name;
    // Each string is sent at once; the frame must then show the view that
    // the keys so far produce. A later step that changes the picture also
    // proves that the earlier keys were handled.
    std::vector<std::string> steps;
    int width = ViewerSize;  // the window is resized to this after the first frame
    int height = ViewerSize;
};

// The sequences, the first being the start-up frame alone.
const std::vector<KeyCase>& keyCases();

// Keys that move every parameter, then space: the frame after it is the
// start-up frame to the bit.
const KeyCase& spaceRestoresCase();

// The wide window that a resize gives the viewer, before it goes back to
// ViewerSize.
const int WideWidth = 2 * ViewerSize;
const int WideHeight = ViewerSize;
// A window size as a case's name or a message shows it: "1024x512".
inline std::string sizeName(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// A shader file as a case gives it to the viewer: the program's own, none,
// or this text.
struct ShaderFile {
    enum Kind { Own, Missing, Text } kind;
    std::string text;
};

struct ShaderCase {
    const char* name;
    ShaderFile vertex;                    // "vshader42.glsl"
    ShaderFile fragment;                  // "fshader42.glsl"
    std::vector<std::string> firstLines;  // the message's first line: any of these
    // An info log follows on the next line. This viewer's, under Mesa, is
    // never empty; another's may be, written as an empty line.
    bool logFollows;
};

// Shader files by name, as a case replaces them: a text, or nothing for a
// file that is not there.
using ShaderTexts = std::map<std::string, std::optional<std::string>>;

// Shader files in regular files that the viewer must refuse with a message
// and status 1.
const std::vector<ShaderCase>& shaderCases();

// Line `n` (from 0) of a message, without its line end; empty past the last.
std::string messageLine(const std::string& text, int n);

// The line of `text` (from 0) that is the first line of `c`'s message, as a
// whole line anywhere in it: a library may write its warnings first.
// Nothing if no line is.
std::optional<int> messageAt(const std::string& text, const ShaderCase& c);
// The number of line ends in `text`.
int lineEnds(const std::string& text);

// The texts that the cases give for a vertex or a fragment file that does
// not compile, and for a fragment file that compiles but cannot be linked
// with a vertex shader that writes no varying of its input's name.
extern const std::string BrokenVertexText;
extern const std::string BrokenFragmentText;
extern const std::string UnlinkableFragmentText;
// The unlinkable fragment text written for a program whose other shader
// is `otherShader`: in its GLSL version, so that it compiles and fails at
// the link whatever the version (UnlinkableFragmentText where it has none,
// or 1.00 to 1.20: an unwritten varying is no link error from 1.30 on).
std::string unlinkableFragmentFor(const std::string& otherShader);

extern const char* const VertexShaderFile;
extern const char* const FragmentShaderFile;

#endif
