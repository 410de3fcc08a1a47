// gtest first: the Print macro of Zentil.h would clash with its names.
#include <gtest/gtest.h>

#include "Zentil.h"

#include <string>

#include "check_error_script.h"

namespace {
// Shared by the fake glGetError and the tests; scriptErrors sets all three anew, so nothing
// carries over from an earlier test.
std::vector<GLenum> script;
std::size_t next = 0;
int queries = 0;
}  // namespace

// Takes the place of the GL library's function at link time, so linkage and calling convention
// must match the declaration in glew.h. Calls past the end of the script are counted too, which
// lets the tests see the closing query.
extern "C" GLenum GLAPIENTRY glGetError(void) {
    ++queries;
    return next < script.size() ? script[next++] : GLenum(GL_NO_ERROR);
}

void scriptErrors(std::vector<GLenum> codes) {
    script = std::move(codes);
    next = 0;
    queries = 0;
}

int errorQueries() { return queries; }

namespace {

// __FILE__ expands here, so this prefix fits only reports made from this source file.
std::string at(int line) { return "[" __FILE__ ":" + std::to_string(line) + "] "; }

TEST(CheckError, NoPendingErrorWritesOneLine) {
    scriptErrors({});
    testing::internal::CaptureStderr();
    // The next statement takes __LINE__ - 1 as this call's line, so nothing may come between the
    // two.
    CheckError();
    const int line = __LINE__ - 1;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), at(line) + "GL_NO_ERROR\n");
    // The first GL_NO_ERROR is printed and a second query ends the report, hence 2.
    EXPECT_EQ(errorQueries(), 2);
}

TEST(CheckError, EveryPendingErrorInOrderClosingNoErrorNotPrinted) {
    scriptErrors({GL_INVALID_ENUM, GL_INVALID_VALUE});
    testing::internal::CaptureStderr();
    CheckError();
    const int line = __LINE__ - 1;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              at(line) + "GL_INVALID_ENUM\n" + at(line) + "GL_INVALID_VALUE\n");
    // Two codes and the GL_NO_ERROR that ends the loop make 3 queries.
    EXPECT_EQ(errorQueries(), 3);
}

TEST(CheckError, NamesOfTheTable) {
    // Codes are plain numbers, so the names are held to the values and not to the header's
    // constants.
    const struct {
        GLenum code;
        const char* name;
    } table[] = {
        {0x0000, "GL_NO_ERROR"},       {0x0500, "GL_INVALID_ENUM"},
        {0x0501, "GL_INVALID_VALUE"},  {0x0502, "GL_INVALID_OPERATION"},
        {0x0503, "GL_STACK_OVERFLOW"}, {0x0504, "GL_STACK_UNDERFLOW"},
        {0x0505, "GL_OUT_OF_MEMORY"},
    };
    for (const auto& entry : table) EXPECT_STREQ(ErrorString(entry.code), entry.name);
}

TEST(CheckError, CodesOutsideTheTableKeepTheirNumber) {
    EXPECT_STREQ(ErrorString(0x0506), "GL error 0x0506 (GL_INVALID_FRAMEBUFFER_OPERATION)");
    EXPECT_STREQ(ErrorString(0x0507), "GL error 0x0507 (GL_CONTEXT_LOST)");
    EXPECT_STREQ(ErrorString(0xBEEF), "GL error 0xBEEF (unknown)");

    scriptErrors({0x1234});
    testing::internal::CaptureStderr();
    CheckError();
    const int line = __LINE__ - 1;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), at(line) + "GL error 0x1234 (unknown)\n");
    EXPECT_EQ(errorQueries(), 2);
}

TEST(CheckError, ReportsTheFileItIsWrittenIn) {
    scriptErrors({GL_OUT_OF_MEMORY});
    testing::internal::CaptureStderr();
    const int line = checkFromOtherFile();
    const std::string out = testing::internal::GetCapturedStderr();
    // Only the end of the path is matched, since __FILE__ may carry a directory that depends on
    // how the compiler was called.
    EXPECT_NE(out.find("check_error_other.cpp:" + std::to_string(line) + "] GL_OUT_OF_MEMORY\n"),
              std::string::npos)
        << out;
}

TEST(Macros, PrintAndErrorOutput) {
    int a = 1, b = 2;
    testing::internal::CaptureStderr();
    Print(a + b);
    Error("no buffer");
    const int line = __LINE__ - 1;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a + b = 3\n" + at(line) + "no buffer\n");
}

// Both expand to one statement, so they can stand alone under if and else.
TEST(Macros, StandAloneUnderIfElse) {
    // The conditional arguments also test grouping: pasted bare after <<, flag ? 10 : 20 would
    // stream flag itself instead of 10.
    for (bool flag : {true, false}) {
        testing::internal::CaptureStderr();
        if (flag)
            Print(flag ? 10 : 20);
        else
            Error(flag ? "yes" : "no");
        const int line = __LINE__ - 1;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  flag ? std::string("flag ? 10 : 20 = 10\n") : at(line) + "no\n");
    }
}

}  // namespace
