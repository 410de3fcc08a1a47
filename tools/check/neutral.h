// Learners' text as the checker shows it, in a terminal, a page, a JSON file
// or a spreadsheet: as text that none of them takes for a command. Learners
// choose their folders' names and what their programs write, and whoever
// grades them reads both.
#ifndef ZENTIL_TOOLS_CHECK_NEUTRAL_H
#define ZENTIL_TOOLS_CHECK_NEUTRAL_H

#include <cstddef>
#include <string>

// Whether line ends are kept: in a field of many lines (a program's output,
// a build's log), where "\n" and "\r\n" are meant.
enum class LineEnds { Escaped, Kept };

// `text` with valid UTF-8 as it is, but
//   - each C0 byte (U+0000..U+001F) and DEL as \xHH: ESC as \x1b, a tab as \x09;
//   - each C1 character (U+0080..U+009F) as \uHHHH: CSI as \u009b;
//   - each byte that is not part of valid UTF-8 (a stray or cut sequence, an
//     overlong form, a surrogate, a code past U+10FFFF) as \xHH: \xff;
// with lower-case hex digits. A backslash stays as it is: the spelling is for
// reading, not for decoding back, and text shown once is shown the same again.
std::string shown(const std::string& text, LineEnds ends = LineEnds::Escaped);

// The most characters of a learner's line that a detail quotes.
constexpr std::size_t QuotedCharacters = 200;

// A learner's line (a program's message, a build's first error) as a detail
// says it: shown, and past QuotedCharacters characters cut there with its
// length said, "abc... (65,535 characters)". A cut never splits a character;
// a byte that is not UTF-8 counts as one.
std::string cutLine(const std::string& line);
// The same in double quotes: "\"abc\"... (65,535 characters)".
std::string quotedLine(const std::string& line);

// A cell of a CSV file (RFC 4180) that a spreadsheet reads as text: shown on
// one line; after a single quote where it starts with =, +, -, @, a tab or a
// carriage return, which a spreadsheet takes for a formula; and in double
// quotes, its own doubled, where it holds a comma or a double quote.
std::string csvCell(const std::string& text);

// A C0 byte or DEL: what no folder made from a learner's name holds.
bool isControlByte(char c);

#endif
