/*
 * Builds font descriptions from unchecked values and compares them member by member, ending with
 * the face text.
 */
#include "Common/DataLib/FontSpec.h"

FontSpec::FontSpec(const DLString& faceName, int32_t fontSize, int32_t textColour, int32_t effectBits)
    : face(faceName), size(fontSize), colour(textColour), effect(effectBits)
{
}

bool FontSpec::equals(const FontSpec& other) const noexcept
{
    return size == other.size && colour == other.colour && effect == other.effect && face.equals(other.face);
}
