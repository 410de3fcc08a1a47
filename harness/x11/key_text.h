// Keys as a teacher or a user writes them down: characters as typed,
// {NAME} for a key that types none (an arrow, a function key: any X key
// name), {{ for a {. One reader for the snapshot tool's --keys and the
// checker's exercise files, and one way of typing what it reads.
#ifndef ZENTIL_HARNESS_KEY_TEXT_H
#define ZENTIL_HARNESS_KEY_TEXT_H

#include <optional>
#include <string>
#include <vector>

#include "driver.h"

// One key: a character, or the name of a key.
struct Key {
    char character = 0;
    std::string name;  // empty for a character
    bool operator==(const Key& o) const { return character == o.character && name == o.name; }
};

// The keys of `text`; nothing, with why in `why`, at a { that opens no name
// or a name no key has.
std::optional<std::vector<Key>> parseKeys(const std::string& text, std::string& why);

// The X name of a key given by one of a few friendlier names (Enter, Esc,
// Backspace, PageUp, PageDown, Space); any other name as it is.
std::string xKeyName(const std::string& name);

// A key as `text` writes it: {NAME}, {{, or the character.
std::string keyText(const Key& key);

// Types the key as a user's keyboard gives it; empty once typed, else why.
std::string typeKey(ViewerDriver& driver, const Key& key);

#endif
