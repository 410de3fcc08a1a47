// The little JSON the browser backend's link speaks, and the base64 in which
// its replies carry bytes: string literals to write, flat objects to read.
// Hand-written, not nlohmann-json: that refuses the lone-surrogate escapes
// that node's JSON.stringify writes for a page's broken text.
#ifndef ZENTIL_HARNESS_JSON_H
#define ZENTIL_HARNESS_JSON_H

#include <map>
#include <optional>
#include <string>

// `text` as a JSON string literal, quotes included.
std::string jsonQuote(const std::string& text);

// The members of a JSON object whose values are strings, numbers, booleans
// or null: strings decoded to UTF-8 (a lone surrogate as U+FFFD), other
// values as written. Nothing if `text` is not such an object alone.
using FlatJson = std::map<std::string, std::string>;
std::optional<FlatJson> parseFlatJson(const std::string& text);

// The bytes of standard, padded base64 (RFC 4648); nothing if malformed.
std::optional<std::string> decodeBase64(const std::string& text);

#endif
