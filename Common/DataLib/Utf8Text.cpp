/*
 * Walks raw bytes one character at a time, decoding each to a code point and refusing the text at
 * the first malformed one; empty text is valid.
 */
#include "Common/DataLib/Utf8Text.h"

#include <cstdint>

bool Utf8Text::isValid(const char* bytes, size_t length) noexcept
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    size_t i = 0;
    while (i < length) {
        const uint8_t b = p[i];
        if (b == 0)
            return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t cp = 0;
        uint32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // A sequence takes extra + 1 bytes; one cut off at the end is refused before the missing
        // bytes are read.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (c & 0x3F);
        }
        // E2 82 AC gives 0x20AC and passes; C0 80 gives 0, below 0x80, and fails.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}
