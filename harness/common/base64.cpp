/*
 * Packs each four characters into 24 bits and takes three bytes from them; a closing '=' counts as
 * six zero bits, and the bytes it stood for are cut off at the end.
 */
#include "base64.h"

#include <array>
#include <cstdint>

std::optional<std::string> decodeBase64(const std::string& text) {
    std::array<int, 256> value{};
    // -1 marks a byte outside the alphabet, so line breaks and spaces are refused too.
    value.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(alphabet[i])] = i;
    if (text.size() % 4 != 0) return {};
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Padding only in the last two places, and only at the end.
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
            bits <<= 6;
        } else {
            const int v = value[static_cast<unsigned char>(c)];
            if (v < 0 || padding > 0) return {};
            bits = (bits << 6) | std::uint32_t(v);
        }
        if (++count == 4) {
            out += char((bits >> 16) & 0xff);
            out += char((bits >> 8) & 0xff);
            out += char(bits & 0xff);
            bits = 0;
            count = 0;
        }
    }
    // "TQ==" yields 'M' and two zero bytes; padding is 2, so only "M" stays.
    out.resize(out.size() - padding);
    return out;
}
