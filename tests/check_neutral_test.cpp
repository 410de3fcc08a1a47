// Learners' text as the checker shows it: what a terminal or a spreadsheet
// would act on spelled out, UTF-8 kept whole, a long line cut between
// characters, a cell that would be a formula made text.
#include "neutral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct ShownCase {
    std::string text, escaped, kept;  // shown on one line, and with line ends kept
};

TEST(Shown, SpellsOutControlsAndBytesThatAreNotUtf8) {
    const std::vector<ShownCase> cases = {
        {"plain \\ text", "plain \\ text", "plain \\ text"},
        // Valid characters of 2, 3 and 4 bytes, the first past C1 and the
        // last there is.
        {"zo\xc3\xab \xc2\xa0 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "zo\xc3\xab \xc2\xa0 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "zo\xc3\xab \xc2\xa0 \xe6\x97\xa5 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        {"\x1b]0;title\x07\x1b[2K", "\\x1b]0;title\\x07\\x1b[2K", "\\x1b]0;title\\x07\\x1b[2K"},
        {"nul\0 del\x7f tab\t"s, "nul\\x00 del\\x7f tab\\x09", "nul\\x00 del\\x7f tab\\x09"},
        {"a\nb\r\nc\rd\r", "a\\x0ab\\x0d\\x0ac\\x0dd\\x0d", "a\nb\r\nc\\x0dd\\x0d"},
        // C1 as characters, and the same bytes alone, which are not UTF-8.
        {"\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f", "\\u0080\\u0085\\u009b\\u009f",
         "\\u0080\\u0085\\u009b\\u009f"},
        {"\x9b\x80\xff\xfe", "\\x9b\\x80\\xff\\xfe", "\\x9b\\x80\\xff\\xfe"},
        // Overlong forms, a surrogate, a code past U+10FFFF, a lead byte
        // past any.
        {"\xc0\xaf\xc1\xbf", "\\xc0\\xaf\\xc1\\xbf", "\\xc0\\xaf\\xc1\\xbf"},
        {"\xe0\x80\xaf|\xf0\x80\x80\xaf", "\\xe0\\x80\\xaf|\\xf0\\x80\\x80\\xaf",
         "\\xe0\\x80\\xaf|\\xf0\\x80\\x80\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80\xf8", "\\xf4\\x90\\x80\\x80\\xf8", "\\xf4\\x90\\x80\\x80\\xf8"},
        // Cut short: by another character, by a line end, by the end.
        {"\xe2\x82z\xe2\x82\n\xf0\x9f\x98", "\\xe2\\x82z\\xe2\\x82\\x0a\\xf0\\x9f\\x98",
         "\\xe2\\x82z\\xe2\\x82\n\\xf0\\x9f\\x98"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shown(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(shown(c.text, LineEnds::Kept), c.kept) << c.escaped;
        // What was shown once is shown as it is.
        EXPECT_EQ(shown(c.escaped), c.escaped);
        EXPECT_EQ(shown(c.kept, LineEnds::Kept), c.kept);
    }
}

TEST(CutLine, KeepsWholeCharactersAndSaysTheLength) {
    const std::string limit(QuotedCharacters, 'a');
    EXPECT_EQ(cutLine(limit), limit);
    EXPECT_EQ(quotedLine("it\x1b[2K"), "\"it\\x1b[2K\"");
    EXPECT_EQ(cutLine(limit + "b"), limit + "... (201 characters)");
    EXPECT_EQ(quotedLine(limit + "b"), "\"" + limit + "\"... (201 characters)");
    EXPECT_EQ(cutLine(std::string(65535, 'x')),
              std::string(QuotedCharacters, 'x') + "... (65,535 characters)");
    EXPECT_EQ(cutLine(std::string(1234567, 'x')),
              std::string(QuotedCharacters, 'x') + "... (1,234,567 characters)");

    // Characters of two bytes: 200 of them, not 100, and never half of one.
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(cutLine(accents), accents.substr(0, 2 * QuotedCharacters) + "... (300 characters)");
    const std::string odd = std::string(QuotedCharacters - 1, 'a') + "\xf0\x9f\x98\x80" + "zz";
    EXPECT_EQ(cutLine(odd), odd.substr(0, QuotedCharacters + 3) + "... (202 characters)");
    // An escape at the cut is written whole; a byte that is not UTF-8 is one
    // character, even before what would have completed it.
    EXPECT_EQ(cutLine(std::string(QuotedCharacters - 1, 'a') + "\x1b[2K"),
              std::string(QuotedCharacters - 1, 'a') + "\\x1b... (203 characters)");
    EXPECT_EQ(cutLine(std::string(QuotedCharacters - 1, 'a') + "\xe2\x82\xac"),
              std::string(QuotedCharacters - 1, 'a') + "\xe2\x82\xac");
    EXPECT_EQ(cutLine(std::string(QuotedCharacters - 1, 'a') + "\xe2\x82\xff"),
              std::string(QuotedCharacters - 1, 'a') + "\\xe2... (202 characters)");
}

TEST(CsvCell, MakesFormulasTextAndQuotesWhatRfc4180Quotes) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"alice", "alice"},
        {"12", "12"},
        {"a=b+c", "a=b+c"},
        {"=1+1", "'=1+1"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tx", "'\\x09x"},
        {"\rx", "'\\x0dx"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"bob, \"the 2nd\"", "\"bob, \"\"the 2nd\"\"\""},
        {"two\r\nlines\x1b", "two\\x0d\\x0alines\\x1b"},
        {"Jos\xe9", "Jos\\xe9"},
    };
    for (const auto& [text, cell] : cases) EXPECT_EQ(csvCell(text), cell) << cell;
}

}  // namespace
