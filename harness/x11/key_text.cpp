/*
 * Turns typed text such as "a{Left}{{" into keys, sends them to a viewer one at a time, and writes
 * them back as text. A key with an empty name is a plain character; otherwise the name decides and
 * the character is unused.
 */
#include "key_text.h"

#include <X11/Xlib.h>

#include <utility>

std::optional<std::vector<Key>> parseKeys(const std::string& text, std::string& why) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') {
            keys.push_back({text[i], ""});
        } else if (i + 1 < text.size() && text[i + 1] == '{') {
            keys.push_back({'{', ""});
            ++i;
        } else {
            // In "ab{" the brace is at i = 2 and reported as character 3; "{}" fails too, since an
            // empty name would mean a plain character.
            const std::size_t end = text.find('}', i);
            if (end == std::string::npos || end == i + 1) {
                why = "a key's name and } after the { at character " + std::to_string(i + 1) +
                      " ({{ for a {)";
                return std::nullopt;
            }
            std::string name = text.substr(i + 1, end - i - 1);
            // Read without a display: X knows its key names in the library.
            if (XStringToKeysym(xKeyName(name).c_str()) == NoSymbol) {
                why = "a key's name such as {Left} or {F1}: no key is named " + name;
                return std::nullopt;
            }
            // The name stays as written, alias included, so keyText() gives back the same text.
            keys.push_back({0, std::move(name)});
            i = end;
        }
    }
    return keys;
}

// Matches case exactly; other names pass through unchanged, so X's own names work too.
std::string xKeyName(const std::string& name) {
    static const std::pair<const char*, const char*> friendlier[] = {
        {"Enter", "Return"},   {"Esc", "Escape"},         {"Backspace", "BackSpace"},
        {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}, {"Space", "space"},
    };
    for (const auto& [alias, x] : friendlier)
        if (name == alias) return x;
    return name;
}

std::string keyText(const Key& key) {
    if (!key.name.empty()) return "{" + key.name + "}";
    return key.character == '{' ? "{{" : std::string(1, key.character);
}

// Returns an empty string on success, otherwise the reason.
std::string typeKey(ViewerDriver& driver, const Key& key) {
    if (key.name.empty())
        return driver.sendKey(static_cast<unsigned char>(key.character)) ? "" : driver.error();
    if (!driver.namedKeys()) return "this backend types no named keys";
    return driver.namedKeys()->sendNamedKey(key.name) ? "" : driver.error();
}
