// The browser link's base64: the standard vectors read back exactly, and
// anything else is refused rather than half read.
#include "base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using namespace std::string_literals;

TEST(Base64, DecodesTheStandardVectors) {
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

TEST(Base64, RefusesMalformedText) {
    for (const char* text :
         {"Zm9", "Zm9vY", "Zm9*", "Zm9v\n", "Zg==Zm9v", "Zm=v", "Z===", "====", "Zm9v-_==", "Zg= "})
        EXPECT_FALSE(decodeBase64(text)) << text;
}

}  // namespace
