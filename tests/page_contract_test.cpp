// The page's own texts held to the viewer's contract, read from web/ as
// they ship: the colour cube's key table has a key for every command and
// for nothing else, each labelled with its key; the quit row of each
// program's table holds the quit keys and no other; the canvas is the
// window's size; a drag types one key per drag step.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "viewer_contract.h"

namespace {

const std::string WebDir = PAGE_SOURCE_DIR "/";

// How the page labels a key: the names its buttons and key caps show.
std::string pageLabel(char key) {
    if (key == 27) return "Esc";
    if (key == ' ') return "space";
    return std::string(1, key);
}

std::string sorted(std::string keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A key on a table row: a button that types it, or a key cap that names it.
struct PageKey {
    std::string key;  // the button's data-key; empty for a key cap
    std::string label;
    bool quitRow;
};

// The text between `open` and the next `close` from `at` on, with `at`
// moved past it; nothing where either is missing. (Plain searches: GCC 12's
// std::regex warns of itself under the optimiser.)
std::optional<std::string> between(const std::string& text, std::size_t& at,
                                   const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open, at);
    if (start == std::string::npos) return {};
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return {};
    at = end + close.size();
    return text.substr(start + open.size(), end - start - open.size());
}

std::vector<PageKey> pageKeys(const std::string& table) {
    const std::string button = "<button type=\"button\" data-key=\"";
    std::vector<PageKey> keys;
    std::size_t at = 0;
    while (const std::optional<std::string> row = between(table, at, "<tr", "</tr>")) {
        const std::size_t gt = row->find('>');
        if (gt == std::string::npos) continue;
        const bool quit = row->substr(0, gt) == " class=\"quit\"";
        const std::string cells = row->substr(gt + 1);
        std::size_t in = 0;
        for (;;) {
            const std::size_t b = cells.find(button, in), k = cells.find("<kbd>", in);
            if (b == std::string::npos && k == std::string::npos) break;
            if (k < b) {
                const std::optional<std::string> label = between(cells, in, "<kbd>", "</kbd>");
                if (!label) break;
                keys.push_back({"", *label, quit});
                continue;
            }
            std::size_t after = b + button.size();
            const std::optional<std::string> key = between(cells, after, "", "\">");
            const std::optional<std::string> label = between(cells, after, "", "</button>");
            if (!key || !label) break;
            keys.push_back({*key, *label, quit});
            in = after;
        }
    }
    return keys;
}

// The number written after `before` in `text`; -1 where there is none.
int numberAfter(const std::string& text, const std::string& before) {
    const std::size_t at = text.find(before);
    if (at == std::string::npos) return -1;
    const std::size_t digits = at + before.size();
    const std::size_t end = text.find_first_not_of("0123456789", digits);
    return end == digits ? -1 : std::stoi(text.substr(digits, end - digits));
}

// The key a page key stands for: a button's data-key, or the key whose
// label a key cap shows; 0 where there is none.
char keyOf(const PageKey& k) {
    if (!k.key.empty()) return k.key.size() == 1 ? k.key[0] : '\0';
    for (const char c : commandKeys())
        if (pageLabel(c) == k.label) return c;
    return '\0';
}

TEST(PageKeyTable, EveryCommandKeyOnceEachLabelledWithItsKey) {
    const std::string table = readFile(WebDir + "colorcube-keys.html");
    ASSERT_FALSE(table.empty());
    std::string shown;
    for (const PageKey& k : pageKeys(table)) {
        const char key = keyOf(k);
        ASSERT_NE(key, '\0') << "a key on the page that is no command key: \"" << k.key << "\" "
                             << k.label;
        EXPECT_EQ(k.label, pageLabel(key)) << "the button of \"" << k.key << "\"";
        shown += key;
    }
    // Each once: sorted, the page's keys are the contract's.
    EXPECT_EQ(sorted(shown), sorted(commandKeys()));
}

// Each program ends on the viewer's quit keys, and its table keeps them in
// the row apart from the others.
TEST(PageKeyTable, TheQuitRowHoldsTheQuitKeysAndNoOther) {
    for (const std::string name :
         {"colorcube-keys.html", "lit-cube-keys.html", "solar-keys.html"}) {
        const std::string table = readFile(WebDir + name);
        ASSERT_FALSE(table.empty()) << name;
        std::string quitRow;
        for (const PageKey& k : pageKeys(table)) {
            const char key = keyOf(k);
            const bool quits = key != '\0' && quitKeys().find(key) != std::string::npos;
            EXPECT_EQ(quits, k.quitRow) << name << ": " << k.label;
            if (k.quitRow) quitRow += key;
        }
        EXPECT_EQ(sorted(quitRow), sorted(quitKeys())) << name;
    }
}

TEST(PageLayout, TheCanvasIsTheWindowsSize) {
    const std::string page = readFile(WebDir + "page.html.in");
    EXPECT_EQ(numberAfter(page, ".screen { width: "), ViewerSize);
}

TEST(PageLayout, ADragTypesOneKeyPerDragStep) {
    const std::string script = readFile(WebDir + "page.js");
    EXPECT_EQ(numberAfter(script, "const dragStep = "), DragStep);
}

}  // namespace
