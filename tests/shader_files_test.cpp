// The shader-program builder through the real viewer: what it says and how it
// ends when its shader files are missing, odd or broken.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "session.h"
#include "viewer_cases.h"

namespace {

const std::string V = VertexShaderFile;
const std::string F = FragmentShaderFile;

std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void good(const TempDir& d, const std::string& name) { writeFile(d / name, shippedShader(name)); }

struct FailureCase {
    const char* name;
    std::function<void(const TempDir& dir)> prepare;
    std::vector<std::string> firstLines;  // any of these
    bool logFollows;                      // a non-empty info log on the next line
    std::vector<SpecialFile> needs = {};  // the kinds of special file it makes
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ShaderFiles : public ::testing::TestWithParam<FailureCase> {
protected:
    TempDir dir;
};

TEST_P(ShaderFiles, FailWithAMessageAndStatusOne) {
    const FailureCase& c = GetParam();
    ASSERT_TRUE(dir.ok());
    for (SpecialFile kind : c.needs)
        if (!viewerBackend().reads(kind))
            GTEST_SKIP() << viewerBackend().name() << " has no such files";
    c.prepare(dir);
    ViewerSession session(ViewerStart{dir.path(), {}});
    const std::optional<Ending> end = session.ending();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 1) << end->err;
    EXPECT_NE(std::find(c.firstLines.begin(), c.firstLines.end(), messageLine(end->err, 0)),
              c.firstLines.end())
        << "stderr was:\n"
        << end->err;
    if (c.logFollows) {
        EXPECT_NE(messageLine(end->err, 1), "") << "no info log after the first line";
    }
    EXPECT_EQ(end->err.back(), '\n');
}

// The UTF-8 text as UTF-16 with its mark, as Windows Notepad saves "Unicode"
// (little-endian) and "Unicode big endian".
std::string asUtf16(const std::string& text, bool bigEndian) {
    std::string out;
    auto put = [&](unsigned unit) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        out += bigEndian ? std::string{high, low} : std::string{low, high};
    };
    put(0xFEFF);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        unsigned c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += std::size_t(extra) + 1;
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// The shared cases in regular files, then those that make special files,
// then those in encodings that are not taken.
std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    for (const ShaderCase& c : shaderCases()) {
        const auto prepare = [c](const TempDir& d) {
            const std::pair<const std::string&, const ShaderFile&> files[] = {{V, c.vertex},
                                                                              {F, c.fragment}};
            for (const auto& [name, file] : files) {
                if (file.kind == ShaderFile::Own) good(d, name);
                if (file.kind == ShaderFile::Text) writeFile(d / name, file.text);
            }
        };
        cases.push_back(FailureCase{c.name, prepare, c.firstLines, c.logFollows});
    }
    const std::vector<FailureCase> special = {
        FailureCase{"Folder",
                    [](const TempDir& d) {
                        mkdir((d / V).c_str(), 0755);
                        good(d, F);
                    },
                    {"Failed to read vshader42.glsl"},
                    false},
        // Opening a FIFO for reading would wait for a writer forever.
        FailureCase{"Fifo",
                    [](const TempDir& d) {
                        mkfifo((d / V).c_str(), 0644);
                        good(d, F);
                    },
                    {"Failed to read vshader42.glsl"},
                    false,
                    {SpecialFile::Fifo}},
        FailureCase{"Device",
                    [](const TempDir& d) {
                        good(d, V);
                        ASSERT_EQ(symlink("/dev/zero", (d / F).c_str()), 0);
                    },
                    {"Failed to read fshader42.glsl"},
                    false,
                    {SpecialFile::Device, SpecialFile::SymbolicLink}},
        FailureCase{"DanglingLink",
                    [](const TempDir& d) {
                        ASSERT_EQ(symlink((d / "nowhere").c_str(), (d / V).c_str()), 0);
                        good(d, F);
                    },
                    {"Failed to read vshader42.glsl"},
                    false,
                    {SpecialFile::SymbolicLink}},
        // One file serving as both shaders is read and compiled twice, once
        // per type: this text is a valid vertex shader, but a fragment shader
        // has no gl_Position.
        FailureCase{"SameFileForBothIsCompiledForEachType",
                    [](const TempDir& d) {
                        writeFile(d / V, "void main() { gl_Position = vec4(0.0); }\n");
                        ASSERT_EQ(symlink(V.c_str(), (d / F).c_str()), 0);
                    },
                    {"fshader42.glsl failed to compile:"},
                    true,
                    {SpecialFile::SymbolicLink}}};
    cases.insert(cases.end(), special.begin(), special.end());
    // Texts in no encoding the builder takes: UTF-32, whose mark would
    // otherwise read as UTF-16's, and UTF-16 that is cut short or holds a
    // lone surrogate, which some compilers would take with U+FFFD for it.
    const auto savedAs = [](const std::function<std::string(const std::string&)>& save) {
        return [save](const TempDir& d) {
            writeFile(d / V, save(shippedShader(V)));
            good(d, F);
        };
    };
    const std::vector<FailureCase> encodings = {
        FailureCase{"Utf32LittleEndian",
                    savedAs([](const std::string& text) {
                        std::string out("\xFF\xFE\0\0", 4);
                        for (char c : text) out += std::string{c, '\0', '\0', '\0'};
                        return out;
                    }),
                    {"Failed to read vshader42.glsl"},
                    false},
        FailureCase{"Utf32BigEndian",
                    savedAs([](const std::string& text) {
                        std::string out("\0\0\xFE\xFF", 4);
                        for (char c : text) out += std::string{'\0', '\0', '\0', c};
                        return out;
                    }),
                    {"Failed to read vshader42.glsl"},
                    false},
        FailureCase{"Utf16WithAnOddLastByte",
                    savedAs([](const std::string& text) { return asUtf16(text, false) + "\n"; }),
                    {"Failed to read vshader42.glsl"},
                    false},
        FailureCase{"Utf16WithALoneSurrogate",
                    savedAs([](const std::string& text) {
                        // "// " U+D800 alone, a line end, then the shader.
                        return asUtf16("// ", false) + std::string("\x00\xD8\n\0", 4) +
                               asUtf16(text, false).substr(2);
                    }),
                    {"Failed to read vshader42.glsl"},
                    false}};
    cases.insert(cases.end(), encodings.begin(), encodings.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Viewer, ShaderFiles, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

std::string withByteOrderMark(const std::string& text) { return "\xEF\xBB\xBF" + text; }

// Two-, three- and four-byte characters; in UTF-16 the first has a 0x1A
// byte, which Windows' text mode takes for the end of the file.
const std::string NonAsciiComment =
    "// \xD0\x9A\xD1\x83\xD0\xB1, \xE7\xAB\x8B\xE6\x96\xB9, \xF0\x9F\x8E\xB2\n";

// The shipped shaders as Windows editors may save them; each draws the usual
// picture.
struct SavedAsCase {
    const char* name;
    std::function<std::string(const std::string&)> save;
};

void PrintTo(const SavedAsCase& c, std::ostream* os) { *os << c.name; }

class ShaderFilesSavedAs : public ::testing::TestWithParam<SavedAsCase> {};

TEST_P(ShaderFilesSavedAs, DrawTheCube) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    writeFile(dir / V, GetParam().save(shippedShader(V)));
    writeFile(dir / F, GetParam().save(shippedShader(F)));
    ViewerSession session(ViewerStart{dir.path(), {}});
    ASSERT_TRUE(session.openWindow());
    EXPECT_TRUE(session.showsView(ViewState(), "start-up"));
    session.send("q");
    EXPECT_TRUE(session.endsCleanly());
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ShaderFilesSavedAs,
    ::testing::Values(
        // Read as they are; the compiler takes CR as white space.
        SavedAsCase{"CrLfLineEnds", withCrLf},
        // UTF-8 "with signature": the reader skips the mark, which no GLSL
        // compiler on the desktop accepts.
        SavedAsCase{"ByteOrderMark", withByteOrderMark},
        SavedAsCase{"ByteOrderMarkAndCrLf",
                    [](const std::string& text) { return withByteOrderMark(withCrLf(text)); }},
        // UTF-16 with its mark: converted to UTF-8 as it is read.
        SavedAsCase{"Utf16LittleEndianAndCrLf",
                    [](const std::string& text) { return asUtf16(withCrLf(text), false); }},
        SavedAsCase{"Utf16BigEndianAndCrLf",
                    [](const std::string& text) { return asUtf16(withCrLf(text), true); }},
        SavedAsCase{"Utf16WithCharactersBeyondAscii",
                    [](const std::string& text) {
                        return asUtf16(NonAsciiComment + withCrLf(text), false);
                    }}),
    [](const ::testing::TestParamInfo<SavedAsCase>& info) { return std::string(info.param.name); });

}  // namespace
