// The page's own texts held to the viewer's contract, read from web/ as
// they ship: the colour cube's key table has a key for every command and
// for nothing else, each labelled with its key; the quit row of each
// program's table holds the quit keys and no other; the canvas is the
// window's size; a drag types one key per drag step.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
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

std::vector<PageKey> pageKeys(const std::string& table) {
    static const std::regex row(R"(<tr([^>]*)>(.*?)</tr>)");
    static const std::regex key(
        R"re(<button type="button" data-key="([^"]*)">([^<]*)</button>|<kbd>([^<]*)</kbd>)re");
    std::vector<PageKey> keys;
    for (auto r = std::sregex_iterator(table.begin(), table.end(), row);
         r != std::sregex_iterator(); ++r) {
        const bool quit = (*r)[1] == " class=\"quit\"";
        const std::string cells = (*r)[2];
        for (auto k = std::sregex_iterator(cells.begin(), cells.end(), key);
             k != std::sregex_iterator(); ++k) {
            if ((*k)[3].matched)
                keys.push_back({"", (*k)[3], quit});
            else
                keys.push_back({(*k)[1], (*k)[2], quit});
        }
    }
    return keys;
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
    for (const std::string name : {"colorcube-keys.html", "lit-cube-keys.html"}) {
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
    std::smatch width;
    ASSERT_TRUE(std::regex_search(page, width, std::regex(R"(\.screen \{ width: (\d+)px;)")));
    EXPECT_EQ(std::stoi(width[1]), ViewerSize);
}

TEST(PageLayout, ADragTypesOneKeyPerDragStep) {
    const std::string script = readFile(WebDir + "page.js");
    std::smatch step;
    ASSERT_TRUE(std::regex_search(script, step, std::regex(R"(const dragStep = (\d+);)")));
    EXPECT_EQ(std::stoi(step[1]), DragStep);
}

}  // namespace
