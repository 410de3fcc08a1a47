// The base64 in which the browser backend's link carries bytes (its JSON is
// nlohmann-json's, which has no base64 of this shape).
#ifndef ZENTIL_HARNESS_BASE64_H
#define ZENTIL_HARNESS_BASE64_H

#include <optional>
#include <string>

// The bytes of standard, padded base64 (RFC 4648); nothing if malformed.
std::optional<std::string> decodeBase64(const std::string& text);

#endif
