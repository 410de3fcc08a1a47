/*
 * Turns the text of an exercise, one statement a line, into an Exercise, builds the built-in
 * exercise from the viewer's own cases, and puts parts of either back into words. parseExercise()
 * hands the text to a Parser, which cuts a line into Tokens, lets statement() store them in its
 * Exercise, and leaves to the end the checks that need the whole text. The first thing wrong stops
 * the reading, and the helper that refused it leaves in `why` what was expected there. The naming
 * functions at the end stay close to the notation of the text, so that a message can be matched
 * with its line.
 */
#include "exercise.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "key_text.h"
#include "limits.h"
#include "viewer_cases.h"

// A few statements of words and quoted keys: read by hand, in a few lines,
// so that each wrong line is named with what was expected there, which no
// general-purpose format's parser says in a teacher's words.

namespace {

// A word or a string of a line. `quoted` keeps the two apart where their text is the same: "all"
// in quotes is keys to type, while a bare all is a word of the unchanged statement. An empty
// string still counts as a token.
struct Token {
    std::string text;
    bool quoted = false;
};

// A line's words and quoted strings (C escapes \\ \" \n \t \r \xHH), up to
// a '#' outside quotes; false, with why, on a string left open or a wrong
// escape.
bool tokens(const std::string& line, std::vector<Token>& out, std::string& why) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // A # inside quotes does not get here: the string's loop below takes it as part of the
        // string.
        if (c == '#') break;
        // isspace() is undefined for a negative char, which a byte of UTF-8 text can be, hence the
        // cast here and in the like calls below.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        if (c != '"') {
            // A word also ends at a quote or a #, so steps"a" gives the word steps and then the
            // string a, with no space needed between them.
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
                   line[i] != '#' && line[i] != '"')
                t.text += line[i++];
            out.push_back(std::move(t));
            continue;
        }
        t.quoted = true;
        // i enters on the opening quote and leaves on the closing one, which the ++i after the
        // loop steps over. The end of the line comes as an error, so a string cannot go on to the
        // next line.
        for (++i;; ++i) {
            if (i >= line.size()) {
                why = "a closing \" for the string that starts at column " +
                      std::to_string(line.find('"') + 1);
                return false;
            }
            if (line[i] == '"') break;
            if (line[i] != '\\') {
                t.text += line[i];
                continue;
            }
            if (++i >= line.size()) {
                why = "a character after the \\ at the end of the line";
                return false;
            }
            switch (line[i]) {
                case '\\': t.text += '\\'; break;
                case '"': t.text += '"'; break;
                case 'n': t.text += '\n'; break;
                case 't': t.text += '\t'; break;
                case 'r': t.text += '\r'; break;
                case 'x': {
                    // Exactly two digits are taken, where C would take as many as follow: \x0ab is
                    // a newline and then the letter b. substr() cuts short at the end of the line,
                    // so the length is tested before the digits are looked at.
                    const std::string hex = line.substr(i + 1, 2);
                    if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                        !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
                        why = "two hexadecimal digits after \\x";
                        return false;
                    }
                    t.text += char(std::stoi(hex, nullptr, 16));
                    // From the x to the last digit; the loop's own ++i then goes past it.
                    i += 2;
                    break;
                }
                default:
                    why = std::string("one of \\\\ \\\" \\n \\t \\r \\xHH, not \\") + line[i];
                    return false;
            }
        }
        ++i;
        out.push_back(std::move(t));
    }
    return true;
}

// Reads WxH, each side from 1 to 8192. Width and height are written only on success, which the
// parser counts on: a width of 0 means that no size was given.
bool size(const Token& t, int& width, int& height) {
    if (t.quoted) return false;
    int w = 0, h = 0, used = 0;
    // %n stores how many characters were read and is not counted in the result, hence the 2.
    // Comparing it with the length refuses a tail: 512x512px reads 7 characters of 9.
    if (std::sscanf(t.text.c_str(), "%dx%d%n", &w, &h, &used) != 2 || used != int(t.text.size()) ||
        w < 1 || h < 1 || w > 8192 || h > 8192)
        return false;
    width = w;
    height = h;
    return true;
}

// How an error names the word it found. A string's content is left out, as a string where a word
// belongs is wrong whatever it holds.
std::string shown(const Token& t) { return t.quoted ? "a string" : "\"" + t.text + "\""; }

// A point X,Y in window pixels, each from 0 below the largest window.
bool point(const Token& t, int& x, int& y) {
    // Only digits and commas pass, so a sign is refused here and the numbers need no test against
    // 0 below.
    if (t.quoted || t.text.find_first_not_of("0123456789,") != std::string::npos) return false;
    int px = 0, py = 0, used = 0;
    if (std::sscanf(t.text.c_str(), "%d,%d%n", &px, &py, &used) != 2 ||
        used != int(t.text.size()) || px > 8191 || py > 8191)
        return false;
    x = px;
    y = py;
    return true;
}

// The mouse's buttons by name, in X's numbers.
const std::pair<const char*, int> Buttons[] = {{"left", 1}, {"middle", 2}, {"right", 3}};

// The reverse of buttonNamed(); a number that is not in the table gives an empty name.
const char* buttonName(int button) {
    for (const auto& [name, number] : Buttons)
        if (number == button) return name;
    return "";
}

// 0 stands for "not a button", which no entry of the table uses, so callers can test the result as
// they store it.
int buttonNamed(const Token& t) {
    for (const auto& [name, number] : Buttons)
        if (!t.quoted && t.text == name) return number;
    return 0;
}

std::string pointName(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

const char* const StepKinds =
    "keys in double quotes, resize WxH, click X,Y [right|middle], drag X0,Y0 X1,Y1 or menu "
    "BUTTON X,Y N";

// In the order of ShaderBreak's values: the fail statement casts an index here to a ShaderBreak,
// and failureName() indexes by the value. A new kind needs the same place in both, and the count
// in the fail statement's loop raised.
const char* const Breaks[] = {"own", "missing", "not-compiling", "not-linking", "empty"};

// The statements, each with the words that follow its name.
const char* const Statements =
    "title \"TITLE\", size WxH, shaders VERTEX FRAGMENT, stop \"KEYS\", steps STEP..., "
    "unchanged [all but] \"KEYS\" after \"KEYS\" shown by \"KEY\" \"KEY\", "
    "quit \"KEYS\" status N, fail vertex=HOW fragment=HOW [status only], limit time SECONDS, "
    "limit memory SIZE, tolerance P%";

// Reads one text, line by line, into e_. The fields of e_ mostly double as the marks of what was
// already given (a title that is not empty, a width that is not 0), so a Parser serves for one
// text only. The helpers share a convention: i is the next word to read and moves past what was
// accepted, and on false `why` completes the sentence "expected ...".
class Parser {
public:
    // Gives the exercise, or nothing with `error` set, either as the line's number and what was
    // expected there or as the line that is absent. Statements may come in any order, so what
    // depends on several of them waits until all lines are read.
    std::optional<Exercise> parse(const std::string& text, std::string& error) {
        std::size_t start = 0;
        // The <= lets an empty text, or what follows a last newline, count as one more empty line,
        // which is skipped. The last line puts start at size + 1, which ends the loop.
        for (int number = 1; start <= text.size(); ++number) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // Lines that end in \r\n are read like those that end in \n.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            start = end + 1;
            line_ = number;
            std::vector<Token> words;
            std::string why;
            if (!tokens(line, words, why)) return wrong(error, why);
            if (words.empty()) continue;
            if (!statement(words, why)) return wrong(error, why);
        }
        // What is absent has no line to name, so these messages are put together without wrong().
        // The shaders line is asked for only when a fail line needs to know which files to break.
        line_ = 0;
        std::string why;
        if (e_.title.empty())
            why = "title line: expected title \"TITLE\", the window's title";
        else if (e_.width == 0)
            why = "size line: expected size WxH, the window's size as it opens";
        else if (e_.vertexShader.empty() && !e_.failures.empty())
            why = "shaders line for the fail lines: expected shaders VERTEX FRAGMENT";
        else if (e_.cases.empty())
            why = "steps line: expected at least one, steps STEP...";
        if (!why.empty()) {
            error = "no " + why;
            return std::nullopt;
        }
        // Last, because the size line may come after the steps lines whose points it bounds.
        // pointsInside() sets line_ back to the offending steps line, so that wrong() names that
        // one.
        if (!pointsInside(why)) return wrong(error, why);
        return e_;
    }

private:
    // Returns nullopt so that a caller can fill in the error and give up in one return. With line_
    // at 3 the error starts with "3: expected ".
    std::nullopt_t wrong(std::string& error, const std::string& why) const {
        error = std::to_string(line_) + ": expected " + why;
        return std::nullopt;
    }

    // One string of keys, as the next word; `what` names it in an error.
    bool keys(const std::vector<Token>& w, std::size_t& i, std::string& out, const char* what,
              std::string& why) {
        if (i >= w.size() || !w[i].quoted) {
            why = std::string(what) + " in double quotes" +
                  (i < w.size() ? ", not " + shown(w[i]) : std::string(" after it"));
            return false;
        }
        // Moves past the string, so that calls chained with || read one word after the other.
        out = w[i++].text;
        return true;
    }
    // The same for keys to type: {NAME} for a named key, {{ for a {.
    bool typed(const std::vector<Token>& w, std::size_t& i, std::string& out, const char* what,
               std::string& why) {
        return keys(w, i, out, what, why) && known(out, why);
    }
    // Keys named rightly, and each character one a keyboard types (as
    // every backend types it: Control for 1 to 26, Esc, and the printable
    // ASCII): a slip found here is not charged to the learners later.
    static bool known(const std::string& keys, std::string& why) {
        std::string wrong;
        // parseKeys() finds the wrong names; the loop below then judges the characters that it let
        // through.
        const std::optional<std::vector<Key>> read = parseKeys(keys, wrong);
        if (!read) {
            why = wrong + ", in " + inQuotes(keys);
            return false;
        }
        // Codes 28 to 31, 127 and those from 128 up are refused. An accented letter in UTF-8 is
        // two bytes from 128 up, so it is refused too. A named key passes whatever its character.
        for (const Key& k : *read) {
            const auto code = static_cast<unsigned char>(k.character);
            if (!k.name.empty() || (code >= 1 && code <= 27) || (code >= 32 && code <= 126))
                continue;
            why =
                "keys a keyboard types (codes 1 to 27 and 32 to 126, {NAME} for a named key), "
                "not " +
                inQuotes(std::string(1, k.character)) + ", in " + inQuotes(keys);
            return false;
        }
        return true;
    }
    // Takes one fixed word, unquoted, and moves i past it; otherwise i stays and `why` names the
    // word that was due.
    bool word(const std::vector<Token>& w, std::size_t& i, const char* expected, std::string& why) {
        if (i < w.size() && !w[i].quoted && w[i].text == expected) return ++i, true;
        why = std::string("\"") + expected + "\"" +
              (i < w.size() ? " here, not " + shown(w[i]) : std::string(" after it"));
        return false;
    }
    // A mouse step at w[i]: click X,Y [right|middle], drag X0,Y0 X1,Y1, or
    // menu BUTTON X,Y N. False with `why` empty if w[i] starts none.
    static bool mouse(const std::vector<Token>& w, std::size_t& i, MouseStep& m, std::string& why) {
        const std::string kind = w[i].quoted ? "" : w[i].text;
        // i may be past the last word when an error is written, so the lookup is bounded: "click"
        // alone on its line reports "not nothing" rather than reading outside w.
        const auto at = [&](std::size_t k) {
            return k < w.size() ? shown(w[k]) : std::string("nothing");
        };
        if (kind == "click") {
            m.kind = MouseStep::Kind::Click;
            if (++i >= w.size() || !point(w[i], m.x, m.y)) {
                why = "a point as X,Y in window pixels after click, not " + at(i);
                return false;
            }
            ++i;
            // Only middle (2) and right (3) are taken. Any other word, left included, stays for
            // the next round of the steps loop, since it may start the next step: in click 10,20
            // drag 0,0 5,5 the word drag is no button.
            if (i < w.size() && buttonNamed(w[i]) > 1) m.button = buttonNamed(w[i++]);
            return true;
        }
        if (kind == "drag") {
            m.kind = MouseStep::Kind::Drag;
            // Each ++i runs only if the test before it held, so on failure i stands on the first
            // word that is wrong, which is the one the message shows.
            if (++i >= w.size() || !point(w[i], m.x, m.y) || ++i >= w.size() ||
                !point(w[i], m.toX, m.toY)) {
                why = "the start and the end as X0,Y0 X1,Y1 in window pixels after drag, not " +
                      at(i);
                return false;
            }
            ++i;
            return true;
        }
        if (kind == "menu") {
            m.kind = MouseStep::Kind::Menu;
            // Unlike in a click the button must be written, and left is allowed. The result is
            // stored and compared with 0, "not a button", in one go.
            if (++i >= w.size() || (m.button = buttonNamed(w[i])) == 0) {
                why =
                    "the button the menu is attached to after menu (left, middle or right), not " +
                    at(i);
                return false;
            }
            if (++i >= w.size() || !point(w[i], m.x, m.y)) {
                why = "a point as X,Y in window pixels after the button, not " + at(i);
                return false;
            }
            int entry = 0, used = 0;
            // sscanf() would accept a sign, as in +3; the isdigit() test refuses it. Entries count
            // from 1.
            if (++i >= w.size() || w[i].quoted ||
                std::sscanf(w[i].text.c_str(), "%d%n", &entry, &used) != 1 ||
                used != int(w[i].text.size()) || entry < 1 || entry > 99 ||
                !std::isdigit(static_cast<unsigned char>(w[i].text[0]))) {
                why = "the entry's number after the point, from 1 (the first) to 99, not " + at(i);
                return false;
            }
            m.entry = entry;
            ++i;
            return true;
        }
        // No kind matched and `why` is untouched, which tells the caller to list the kinds of step
        // instead of passing on a message about one of them.
        return false;
    }

    // The mouse's points within the window as each steps line has sized it.
    bool pointsInside(std::string& why) {
        for (std::size_t c = 0; c < e_.cases.size(); ++c) {
            // Each case starts again at the size line's size, and a resize holds for the steps
            // after it in the same case. With size 512x512, click 600,300 is refused, but after
            // resize 800x400 it passes, as 600 < 800 and 300 < 400.
            int width = e_.width, height = e_.height;
            for (const ExerciseStep& s : e_.cases[c]) {
                if (s.width > 0) {
                    width = s.width;
                    height = s.height;
                }
                const MouseStep& m = s.mouse;
                if (m.kind == MouseStep::Kind::None) continue;
                // Both points are tested for every kind, though mouse() sets the second one for a
                // drag alone. For a click or a menu, the default of toX and toY must therefore lie
                // inside any window.
                for (const auto& [x, y] :
                     {std::pair<int, int>{m.x, m.y}, std::pair<int, int>{m.toX, m.toY}}) {
                    if (x < width && y < height) continue;
                    // Works because e_.lines.cases holds one line number per entry of e_.cases, in
                    // the same order.
                    line_ = e_.lines.cases[c];
                    why = "points inside the " + sizeName(width, height) + " window (0,0 to " +
                          pointName(width - 1, height - 1) + "), not " + pointName(x, y) + " in " +
                          stepName(s);
                    return false;
                }
            }
        }
        return true;
    }

    // Refuses a second statement of a kind that may be given once; `seen` is whether the first has
    // already left its mark in the parser.
    bool once(bool seen, const char* name, std::string& why) {
        if (seen) why = std::string("one ") + name + " line only";
        return !seen;
    }
    // True if w[i] is past the last word. A statement ends with it so that extra words are an
    // error rather than quietly dropped.
    bool ends(const std::vector<Token>& w, std::size_t i, std::string& why) {
        if (i < w.size()) why = "the end of the line, not " + shown(w[i]);
        return i >= w.size();
    }

    // Reads one line, whose first word picks the statement. The line's number is kept in e_.lines
    // beside the values, and a false return leaves e_ half filled, which does no harm because
    // parse() then gives up.
    bool statement(const std::vector<Token>& w, std::string& why) {
        const std::string& name = w[0].text;
        std::size_t i = 1;
        if (w[0].quoted) {
            why = std::string("a statement (") + Statements + "), not a string";
            return false;
        }
        if (name == "title") {
            e_.lines.title = line_;
            if (!once(!e_.title.empty(), "title", why) ||
                !keys(w, i, e_.title, "the window's title", why))
                return false;
            // An empty title would also look like no title at all to once() and to the check at
            // the end of parse().
            if (e_.title.empty()) return why = "a title that is not empty", false;
            return ends(w, i, why);
        }
        if (name == "size") {
            e_.lines.size = line_;
            if (!once(e_.width != 0, "size", why)) return false;
            if (i >= w.size() || !size(w[i], e_.width, e_.height)) {
                why = "the window's size as WIDTHxHEIGHT, such as 512x512" +
                      (i < w.size() ? ", not " + shown(w[i]) : std::string());
                return false;
            }
            return ends(w, i + 1, why);
        }
        if (name == "shaders") {
            e_.lines.shaders = line_;
            if (!once(!e_.vertexShader.empty(), "shaders", why)) return false;
            // The exact count stands in for ends(): the statement's name and two files, no more.
            if (w.size() != 3 || w[1].text.empty() || w[2].text.empty() ||
                w[1].text.find('/') != std::string::npos ||
                w[2].text.find('/') != std::string::npos) {
                why =
                    "the two shader files' names, the vertex shader's then the fragment "
                    "shader's, as they lie beside the program (no folder)";
                return false;
            }
            e_.vertexShader = w[1].text;
            e_.fragmentShader = w[2].text;
            return true;
        }
        if (name == "stop") {
            e_.lines.stop = line_;
            if (!once(!e_.stopKeys.empty(), "stop", why) ||
                !typed(w, i, e_.stopKeys, "the keys that stop the program", why))
                return false;
            if (e_.stopKeys.empty()) return why = "at least one key to stop it", false;
            return ends(w, i, why);
        }
        if (name == "steps") {
            // Gathered aside and added as one case: each steps line is a case of its own. The loop
            // takes every word of the line, so no ends() is needed.
            std::vector<ExerciseStep> steps;
            while (i < w.size()) {
                ExerciseStep s;
                if (w[i].quoted) {
                    s.keys = w[i++].text;
                    if (!known(s.keys, why)) return false;
                } else if (w[i].text == "resize") {
                    if (++i >= w.size() || !size(w[i], s.width, s.height)) {
                        why = "a size as WIDTHxHEIGHT after resize" +
                              (i < w.size() ? ", not " + shown(w[i]) : std::string());
                        return false;
                    }
                    ++i;
                } else if (!mouse(w, i, s.mouse, why)) {
                    // An empty `why` means that the word starts no step; otherwise mouse() has
                    // already said what is wrong inside a click, a drag or a menu.
                    if (why.empty())
                        why = std::string("a step: ") + StepKinds + ", not " + shown(w[i]);
                    return false;
                }
                steps.push_back(std::move(s));
            }
            if (steps.empty()) return why = "at least one step after steps", false;
            // Both lists grow together; pointsInside() finds a case's line by the case's index.
            e_.cases.push_back(std::move(steps));
            e_.lines.cases.push_back(line_);
            return true;
        }
        if (name == "unchanged") {
            e_.lines.unchanged = line_;
            if (!once(e_.unchanged.has_value(), "unchanged", why)) return false;
            UnchangedKeys u;
            if (i < w.size() && !w[i].quoted && w[i].text == "all") {
                // ++i gives i itself, not a copy, so word() moves the same i on past "but" and the
                // keys come next.
                if (!word(w, ++i, "but", why)) return false;
                u.allBut = true;
            }
            // For all but "q" after "oo" shown by "O" "o", with allBut already set, this leaves q
            // in keys, oo in before, and O and o as the two toggles.
            if (!typed(w, i, u.keys, "the keys", why) || !word(w, i, "after", why) ||
                !typed(w, i, u.before, "the keys typed before them", why) ||
                !word(w, i, "shown", why) || !word(w, i, "by", why) ||
                !typed(w, i, u.toggles[0], "a key that changes the frame", why) ||
                !typed(w, i, u.toggles[1], "the key that undoes it", why))
                return false;
            if (u.toggles[0].empty() || u.toggles[1].empty())
                return why = "keys, not an empty string, after shown by", false;
            e_.unchanged = std::move(u);
            return ends(w, i, why);
        }
        if (name == "quit") {
            e_.lines.quit = line_;
            if (!once(!e_.quitKeys.empty(), "quit", why) ||
                !typed(w, i, e_.quitKeys, "the keys that end the program", why) ||
                !word(w, i, "status", why))
                return false;
            int status = -1, used = 0;
            // The length test refuses a tail such as 0x1, where %d stops after the 0.
            if (i >= w.size() || std::sscanf(w[i].text.c_str(), "%d%n", &status, &used) != 1 ||
                used != int(w[i].text.size()) || status < 0 || status > 255 || w[i].quoted) {
                why = "the exit status, from 0 to 255, after status";
                return false;
            }
            e_.quitStatus = status;
            if (e_.quitKeys.empty()) return why = "at least one quit key", false;
            return ends(w, i + 1, why);
        }
        if (name == "fail") {
            FailureCase c;
            // Whether vertex= and fragment= were given, by the same 0 and 1 as `which`. Needed
            // apart from c, where vertex=own looks the same as no vertex word.
            bool given[2] = {false, false};
            for (; i < w.size(); ++i) {
                const std::string& t = w[i].text;
                if (!w[i].quoted && t == "status") {
                    // "status only" must close the line: the loop stops here, and ends() refuses a
                    // vertex= or fragment= after it.
                    if (!word(w, ++i, "only", why)) return false;
                    c.statusOnly = true;
                    if (!ends(w, i, why)) return false;
                    break;
                }
                // vertex=missing splits into vertex and missing. Without an = the whole word
                // becomes `file`, so a bare vertex gives `which` 0 and is refused by the npos test
                // below.
                const std::size_t eq = t.find('=');
                const std::string file = t.substr(0, eq);
                const int which = file == "vertex" ? 0 : file == "fragment" ? 1 : -1;
                if (w[i].quoted || eq == std::string::npos || which < 0 || given[which]) {
                    why =
                        "vertex=HOW or fragment=HOW, each once, then status only if the message "
                        "may be the learner's own, not " +
                        shown(w[i]);
                    return false;
                }
                const std::string how = t.substr(eq + 1);
                int b = -1;
                for (int k = 0; k < 5; ++k)
                    if (how == Breaks[k]) b = k;
                // not-linking is kept to the fragment file, since brokenShaderText() makes such a
                // pair by writing a fragment shader that does not fit the other one.
                if (b < 0 || (which == 0 && b == int(ShaderBreak::NotLinking))) {
                    why = std::string("for the ") + (which == 0 ? "vertex" : "fragment") +
                          " file: missing, not-compiling" + (which == 1 ? ", not-linking" : "") +
                          ", empty or own, not \"" + how + "\"";
                    return false;
                }
                (which == 0 ? c.vertex : c.fragment) = ShaderBreak(b);
                given[which] = true;
            }
            // Catches a bare fail, fail status only and fail vertex=own alike: none of them breaks
            // a file.
            if (c.vertex == ShaderBreak::Own && c.fragment == ShaderBreak::Own)
                return why = "vertex=HOW or fragment=HOW after fail (a file broken)", false;
            // As with the cases, the line numbers keep the order and the count of the failures.
            e_.failures.push_back(c);
            e_.lines.failures.push_back(line_);
            return true;
        }
        if (name == "limit") return limit(w, why);
        if (name == "tolerance") return tolerance(w, why);
        why = std::string("a statement (") + Statements + "), not \"" + name + "\"";
        return false;
    }

    // limit time SECONDS (a program's whole check) or limit memory SIZE (each
    // of its runs), each once.
    bool limit(const std::vector<Token>& w, std::string& why) {
        // A word that is absent or quoted becomes an empty string, which then fails the tests
        // below with the message of the limit asked for.
        const std::string which = w.size() > 1 && !w[1].quoted ? w[1].text : "";
        const std::string value = w.size() > 2 && !w[2].quoted ? w[2].text : "";
        if (which == "time") {
            if (!once(e_.limits.checkTime.has_value(), "limit time", why)) return false;
            const long most = long(Limits.mostCheckTime.count());
            int seconds = 0, used = 0;
            // The order matters: an empty value fails sscanf() first, so value[0] is looked at
            // only when there is a character. The isdigit() test refuses a sign.
            if (std::sscanf(value.c_str(), "%d%n", &seconds, &used) != 1 ||
                used != int(value.size()) || value.size() > 4 || seconds < 1 || seconds > most ||
                !std::isdigit(static_cast<unsigned char>(value[0]))) {
                why = "the check's time in seconds, from 1 to " + std::to_string(most) +
                      ", after limit time";
                return false;
            }
            e_.limits.checkTime = std::chrono::seconds(seconds);
            return ends(w, 3, why);
        }
        if (which == "memory") {
            if (!once(e_.limits.memoryBytes.has_value(), "limit memory", why)) return false;
            // The optional serves twice: empty if memorySize() refused the value, and filled as
            // the mark that a second limit memory line is one too many.
            e_.limits.memoryBytes = memorySize(value);
            if (!e_.limits.memoryBytes) {
                why = "a run's memory from 64M to 64G, such as 512M or 2G, after limit memory";
                return false;
            }
            return ends(w, 3, why);
        }
        why = "time SECONDS or memory SIZE after limit";
        return false;
    }

    // tolerance P%: from 0 to 100, at most four decimals (a millionth of
    // the pixels), read without floating point so that 0.05% is 500 exactly.
    bool tolerance(const std::vector<Token>& w, std::string& why) {
        if (!once(tolerance_, "tolerance", why)) return false;
        // A flag of its own, as 0% is a value a line may give and so mismatchPpm cannot tell
        // whether one was given.
        tolerance_ = true;
        const std::string value = w.size() > 1 && !w[1].quoted ? w[1].text : "";
        const std::size_t point = value.find('.');
        // Up to the point, or up to the last character, the %, if there is no point. For an empty
        // value size() - 1 wraps round to a huge number, and substr() then gives an empty string,
        // refused below.
        const std::string whole = value.substr(0, std::min(point, value.size() - 1));
        const std::string decimals =
            point == std::string::npos ? "" : value.substr(point + 1, value.size() - point - 2);
        const auto digits = [](const std::string& t, std::size_t most) {
            return t.size() <= most && t.find_first_not_of("0123456789") == std::string::npos;
        };
        long ppm = -1;
        // At most three and four digits reach stol(), so it cannot overflow, nor throw for want of
        // digits.
        if (value.size() >= 2 && value.back() == '%' && !whole.empty() && digits(whole, 3) &&
            (point == std::string::npos || (!decimals.empty() && digits(decimals, 4)))) {
            // 1% is 10000 millionths, and the decimals are filled with zeros to four digits to
            // count single ones. 12.5% gives 120000 + 5000 = 125000; 0.05% gives 0 + 0500 = 500.
            // 100.0001% gives 1000001 and is refused below.
            ppm = std::stol(whole) * 10000;
            if (!decimals.empty()) ppm += std::stol((decimals + "000").substr(0, 4));
        }
        if (ppm < 0 || ppm > 1000000) {
            why =
                "the share of the pixels that may differ, from 0% to 100% with at most four "
                "decimals (such as 0.01%), after tolerance";
            return false;
        }
        e_.mismatchPpm = ppm;
        return ends(w, 2, why);
    }

    Exercise e_;
    bool tolerance_ = false;
    // The line that wrong() names: the one being read, 0 once all are read, then the steps line
    // whose point lies outside.
    int line_ = 0;
};

// The viewer's keys (characters only) as an exercise writes keys.
std::string written(const std::string& characters) {
    std::string out;
    for (const char c : characters) out += keyText({c, ""});
    return out;
}

// Names the way a viewer's shader case breaks a file. The order of the tests counts: the kind goes
// first, and a text that is neither empty nor the known unlinkable one is taken as not compiling,
// so another unlinkable text would need a test of its own here.
ShaderBreak breakOf(const ShaderFile& f) {
    if (f.kind == ShaderFile::Own) return ShaderBreak::Own;
    if (f.kind == ShaderFile::Missing) return ShaderBreak::Missing;
    if (f.text.empty()) return ShaderBreak::Empty;
    if (f.text == UnlinkableFragmentText) return ShaderBreak::NotLinking;
    return ShaderBreak::NotCompiling;
}

}  // namespace

// The keys themselves, or with allBut the characters of codes 1 to 126 except those listed, in
// rising order and in the notation parseKeys() reads. If keys is "oq", the result holds 124 keys.
// Keys that cannot be read exclude nothing; those of a parsed exercise were already checked by
// known().
std::string UnchangedKeys::list() const {
    if (!allBut) return keys;
    std::string why;
    const std::vector<Key> but = parseKeys(keys, why).value_or(std::vector<Key>());
    std::string out;
    for (int code = 1; code < 127; ++code) {
        const Key key{char(code), ""};
        if (std::find(but.begin(), but.end(), key) == but.end()) out += keyText(key);
    }
    return out;
}

// Leaves out the line numbers and the limits, so an exercise read from text can equal one built in
// code, which has no lines. A new field that changes what is asked of a program has to be added
// here.
bool Exercise::operator==(const Exercise& o) const {
    return title == o.title && width == o.width && height == o.height &&
           vertexShader == o.vertexShader && fragmentShader == o.fragmentShader &&
           stopKeys == o.stopKeys && cases == o.cases && unchanged == o.unchanged &&
           quitKeys == o.quitKeys && quitStatus == o.quitStatus && failures == o.failures &&
           mismatchPpm == o.mismatchPpm;
}

std::optional<Exercise> parseExercise(const std::string& text, std::string& error) {
    return Parser().parse(text, error);
}

// The built-in exercise, made from the same tables of cases as the viewer's own, so that a change
// there shows here too. It sets no stop keys, limits or tolerance, which keep their defaults.
Exercise colourCubeExercise() {
    Exercise e;
    e.title = ViewerTitle;
    e.width = e.height = ViewerSize;
    e.vertexShader = VertexShaderFile;
    e.fragmentShader = FragmentShaderFile;
    auto add = [&](const KeyCase& c) {
        std::vector<ExerciseStep> steps;
        // A case at another size than the opening one becomes a resize step before its keys. A
        // size of 0x0 marks the steps that only type keys.
        if (c.width != ViewerSize || c.height != ViewerSize)
            steps.push_back({"", c.width, c.height});
        for (const std::string& keys : c.steps) steps.push_back({written(keys), 0, 0});
        e.cases.push_back(std::move(steps));
    };
    // A case without keys would give no step to check, or a resize alone, so it is passed over.
    for (const KeyCase& c : keyCases())
        if (!c.steps.empty()) add(c);
    add(spaceRestoresCase());
    // Resized to the wide size and back, with no keys at all.
    e.cases.push_back({{"", WideWidth, WideHeight}, {"", ViewerSize, ViewerSize}});
    UnchangedKeys u;
    u.allBut = true;
    // The keys with a command are the exceptions; all others must leave the frame unchanged.
    u.keys = written(commandKeys());
    u.before = "oo";
    u.toggles[0] = "O";
    u.toggles[1] = "o";
    e.unchanged = u;
    e.quitKeys = written(quitKeys());
    e.quitStatus = 0;
    for (const ShaderCase& c : shaderCases()) e.failures.push_back(failureCaseOf(c));
    return e;
}

FailureCase failureCaseOf(const ShaderCase& c) {
    FailureCase out;
    out.vertex = breakOf(c.vertex);
    out.fragment = breakOf(c.fragment);
    return out;
}

// The text to write into a broken file. `vertex` matters only for NotCompiling, and otherShader
// only for NotLinking, whose fragment shader is made to fail against it. Own and Missing give an
// empty text just as Empty does, so the caller has to tell these apart itself.
std::string brokenShaderText(ShaderBreak how, bool vertex, const std::string& otherShader) {
    switch (how) {
        case ShaderBreak::NotCompiling: return vertex ? BrokenVertexText : BrokenFragmentText;
        case ShaderBreak::NotLinking: return unlinkableFragmentFor(otherShader);
        default: return "";
    }
}

// Writes keys as a string that tokens() reads back to the same bytes: a newline comes out as \x0a.
// Two digits are always written, the number that tokens() takes, so a letter that follows is not
// drawn into the escape.
std::string inQuotes(const std::string& keys) {
    std::string out = "\"";
    for (const char c : keys) {
        // Without the cast a negative char would be widened to a large number and print as more
        // than two digits.
        const auto code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (code < 0x20 || code >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The step as a steps line writes it, such as click 10,20 right or menu right 5,5 2. The left
// button is left out of a click, where the parser takes no such word. A step without a mouse kind
// is a resize if it has a width, and otherwise keys.
std::string stepName(const ExerciseStep& step) {
    const MouseStep& m = step.mouse;
    switch (m.kind) {
        case MouseStep::Kind::Click:
            return "click " + pointName(m.x, m.y) +
                   (m.button == 1 ? "" : std::string(" ") + buttonName(m.button));
        case MouseStep::Kind::Drag:
            return "drag " + pointName(m.x, m.y) + " " + pointName(m.toX, m.toY);
        case MouseStep::Kind::Menu:
            return std::string("menu ") + buttonName(m.button) + " " + pointName(m.x, m.y) + " " +
                   std::to_string(m.entry);
        case MouseStep::Kind::None: break;
    }
    return step.width > 0 ? "resize " + sizeName(step.width, step.height) : inQuotes(step.keys);
}

// Names only the files that are broken: vertex missing, fragment empty, status only. The comma is
// put in only when the vertex part came first.
std::string failureName(const FailureCase& c) {
    std::string out;
    if (c.vertex != ShaderBreak::Own) out += std::string("vertex ") + Breaks[int(c.vertex)];
    if (c.fragment != ShaderBreak::Own)
        out += std::string(out.empty() ? "" : ", ") + "fragment " + Breaks[int(c.fragment)];
    return c.statusOnly ? out + ", status only" : out;
}
