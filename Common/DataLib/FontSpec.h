#pragma once

#include <cstdint>

#include "Common/DataLib/DLString.h"

// Effect bits of a font description.
enum FontEffect : int32_t {
    FONT_BOLD = 2,
    FONT_ITALIC = 4,
    FONT_UNDERLINE = 8,
    FONT_STRIKEOUT = 16,
};

// A font description: face name (may be empty), height, text colour
// (0x00BBGGRR) and effect bits (FontEffect).
struct FontSpec {
    DLString face;
    int32_t size = 0;
    int32_t colour = 0;
    int32_t effect = 0;

    FontSpec() = default;
    FontSpec(const DLString& faceName, int32_t fontSize, int32_t textColour, int32_t effectBits);

    // Face (case-sensitive), size, colour and effect all equal.
    bool equals(const FontSpec& other) const noexcept;
    bool operator==(const FontSpec& other) const noexcept { return equals(other); }
    bool operator!=(const FontSpec& other) const noexcept { return !equals(other); }
};
