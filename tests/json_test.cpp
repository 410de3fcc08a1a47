// The browser link's JSON and base64: what node writes is read back exactly,
// and anything else is refused rather than half read.
#include "json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(JsonQuote, EscapesWhatJsonMust) {
    EXPECT_EQ(jsonQuote(""), R"("")");
    EXPECT_EQ(jsonQuote("a \"b\" \\ c"), R"("a \"b\" \\ c")");
    EXPECT_EQ(jsonQuote("1\n2\t3\r"), R"("1\n2\t3\r")");
    EXPECT_EQ(jsonQuote("\x01\x1f"), R"("\u0001\u001f")");
    EXPECT_EQ(jsonQuote("\xc3\xa9/"), "\"\xc3\xa9/\"");  // UTF-8 and / as they are
}

TEST(JsonQuote, EveryByteReadsBack) {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 to end the loop. Zero
    // is appended last, so a string cut at its terminator would come back one byte short. Bytes
    // from 0x80 up, in this order, are not valid UTF-8, so both directions must pass them through
    // unchecked.
    for (int c = 1; c < 256; ++c) all += char(c);
    all += '\0';
    const auto read = parseFlatJson("{\"text\":" + jsonQuote(all) + "}");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("text"), all);
}

// Expected values are text whatever their JSON type: the number 7 is "7" and null is "null".
struct ReadCase {
    const char* name;
    std::string text;
    FlatJson members;
};

// GoogleTest finds this through the namespace of ReadCase; without it a failure would dump the
// struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class FlatJsonReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FlatJsonReads, TheMembers) {
    const auto read = parseFlatJson(GetParam().text);
    ASSERT_TRUE(read) << GetParam().text;
    EXPECT_EQ(*read, GetParam().members);
}

// Numbers keep their spelling, so 2.5E-7 is not normalised. The pair d83d, de00 combines to
// 0x10000 + 0x3d * 0x400 + 0x200 = 0x1F600, four bytes in UTF-8. In LoneSurrogates the expected
// literal is split before A and B because a hex escape takes every hex digit after it: \xbdA would
// be one escape.
INSTANTIATE_TEST_SUITE_P(
    Json, FlatJsonReads,
    ::testing::Values(
        ReadCase{"Empty", " { } ", {}},
        ReadCase{"Reply",
                 R"({"id":7,"ok":true,"viewer":"ended","status":0,"x":null,"f":false})",
                 {{"id", "7"},
                  {"ok", "true"},
                  {"viewer", "ended"},
                  {"status", "0"},
                  {"x", "null"},
                  {"f", "false"}}},
        ReadCase{"Numbers",
                 R"({"a":-0.5,"b":1e3,"c":2.5E-7,"d":120})",
                 {{"a", "-0.5"}, {"b", "1e3"}, {"c", "2.5E-7"}, {"d", "120"}}},
        ReadCase{"WhiteSpaceAnywhere",
                 "{\n\t\"a\" :\r 1 ,\n \"b\": \"x\"\n}\n",
                 {{"a", "1"}, {"b", "x"}}},
        ReadCase{"Escapes", R"({"s":"\"\\\/\b\f\n\r\t"})", {{"s", "\"\\/\b\f\n\r\t"}}},
        ReadCase{"UnicodeEscapes",
                 R"({"s":"\u0041\u00e9\u20AC\u0000"})",
                 {{"s", "A\xc3\xa9\xe2\x82\xac"s + '\0'}}},
        ReadCase{"SurrogatePair", R"({"s":"\ud83d\ude00"})", {{"s", "\xf0\x9f\x98\x80"}}},
        // JSON.stringify writes a lone surrogate as an escape: it reads as
        // the replacement character, and what follows it as itself.
        ReadCase{"LoneSurrogates",
                 R"({"s":"\ud83dA\ude00\ud83d\u0042"})",
                 {{"s",
                   "\xef\xbf\xbd"
                   "A\xef\xbf\xbd\xef\xbf\xbd"
                   "B"}}},
        ReadCase{"LastOfTwoNamesHolds", R"({"a":1,"a":2})", {{"a", "2"}}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A broken escape after a high surrogate refuses the whole text, while a well-formed one that is
// no low surrogate only makes the first half a replacement character. The text ending in a lone
// backslash checks that the reader stops at the end of its input.
TEST(FlatJson, RefusesWhatIsNotOneFlatObject) {
    const char* const refused[] = {
        // not one object
        "", "[]", R"("a")", "{", R"({"a":1)", R"({"a":1} x)", R"({"a":1}{})",
        // members
        R"({"a" 1})", R"({"a":1,})", "{,}", "{a:1}",
        // values that are not flat, or not JSON
        R"({"a":{}})", R"({"a":[1,2]})", R"({"a":xyz})", R"({"a":True})", R"({"a":01})",
        R"({"a":1.})", R"({"a":.5})", R"({"a":1e})", R"({"a":-})",
        // strings
        R"({"a":"open})", R"({"a":"\x"})", R"({"a":"\u12"})", R"({"a":"\u12g4"})",
        R"({"a":"\ud83d\u12"})", R"({"a":"\)",
        // a raw control character: node always escapes them
        "{\"a\":\"1\n2\"}"};
    for (const char* text : refused) EXPECT_FALSE(parseFlatJson(text)) << text;
}

TEST(Base64, DecodesTheStandardVectors) {
    // The last vector covers + and / and the bytes 0x00 and 0xff; its s suffix keeps the leading
    // zero, which would otherwise end the string at once.
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
        {"AP8+/w==", "\x00\xff\x3e\xff"s},
    };
    for (const auto& [text, bytes] : cases) {
        const auto decoded = decodeBase64(text);
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

// Covers lengths that are not a multiple of four, characters outside the alphabet, including the
// URL-safe - and _, and padding that comes too early or leaves fewer than two digits.
TEST(Base64, RefusesMalformedText) {
    for (const char* text :
         {"Zm9", "Zm9vY", "Zm9*", "Zm9v\n", "Zg==Zm9v", "Zm=v", "Z===", "====", "Zm9v-_==", "Zg= "})
        EXPECT_FALSE(decodeBase64(text)) << text;
}

}  // namespace
