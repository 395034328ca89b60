#pragma once

#include <QColor>

#include <cstdint>

// Colours of the archive and the settings are 32-bit values 0x00BBGGRR (red in
// the low byte). The colour picker's "Automatic" choice is the default-colour
// marker: every bit of the top byte set, the low three bytes 0.
inline constexpr uint32_t kDefaultColourMarker = 0xFF000000u;

inline QColor colourFromRef(uint32_t ref)
{
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
                  static_cast<int>((ref >> 16) & 0xFF));
}

inline uint32_t refFromColour(const QColor& colour)
{
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

inline constexpr uint32_t colourRef(int red, int green, int blue)
{
    return static_cast<uint32_t>(red & 0xFF) | (static_cast<uint32_t>(green & 0xFF) << 8) |
           (static_cast<uint32_t>(blue & 0xFF) << 16);
}
