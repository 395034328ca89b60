#pragma once

#include <cstddef>

// Text checks on raw bytes typed or read as passwords.
class Utf8Text {
public:
    // Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
    // above U+10FFFF) without zero bytes.
    static bool isValid(const char* bytes, size_t length) noexcept;
};
