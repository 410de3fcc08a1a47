/*
 * Holds the viewer's keys as one table that pairs each key with a function on the view, a null
 * function marking a key that quits. The key strings are collected from that table and applyKey()
 * looks keys up in it, so a new row reaches all of them at once.
 */
#include "viewer_contract.h"

#include <cstdint>
#include <cstring>

namespace {

// 5 degrees in radians, as the float with this bit pattern.
const float dr = [] {
    const std::uint32_t drBits = 0x3DB2B8C2;
    float f;
    std::memcpy(&f, &drBits, sizeof f);
    return f;
}();

std::string keysWhere(bool quits) {
    std::string keys;
    for (const KeyCommand& c : keyCommands())
        if (!quits || c.apply == nullptr) keys += char(c.key);
    return keys;
}

}  // namespace

const std::vector<KeyCommand>& keyCommands() {
    static const std::vector<KeyCommand> commands = {
        {27, nullptr},
        {'q', nullptr},
        {'Q', nullptr},
        {'z',
         [](ViewState& s) {
             // The product is taken in double and rounded to float once; a factor of 1.1f could
             // give other bits. The two steps are no inverses: z then Z takes zNear from 0.5 to
             // about 0.495.
             s.zNear = float(s.zNear * 1.1);
             s.zFar = float(s.zFar * 1.1);
         }},
        {'Z',
         [](ViewState& s) {
             s.zNear = float(s.zNear * 0.9);
             s.zFar = float(s.zFar * 0.9);
         }},
        {'r', [](ViewState& s) { s.radius = s.radius * 2.0f; }},
        {'R', [](ViewState& s) { s.radius = s.radius * 0.5f; }},
        {'o', [](ViewState& s) { s.theta = s.theta + dr; }},
        {'O', [](ViewState& s) { s.theta = s.theta - dr; }},
        {'p', [](ViewState& s) { s.phi = s.phi + dr; }},
        {'P', [](ViewState& s) { s.phi = s.phi - dr; }},
        {' ', [](ViewState& s) { s = ViewState(); }},
    };
    return commands;
}

const std::string& commandKeys() {
    static const std::string keys = keysWhere(false);
    return keys;
}

const std::string& quitKeys() {
    static const std::string keys = keysWhere(true);
    return keys;
}

bool applyKey(ViewState& s, unsigned char key) {
    for (const KeyCommand& c : keyCommands()) {
        if (c.key != key) continue;
        if (c.apply == nullptr) return false;
        c.apply(s);
        return true;
    }
    return true;
}

void applyKeys(ViewState& s, const std::string& keys) {
    // The result is dropped, so keys after a quitting one still count: "qr" doubles the radius.
    for (char k : keys) applyKey(s, static_cast<unsigned char>(k));
}
