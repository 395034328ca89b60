#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Common/DataLib/DLString.h"

// The integer of an attribute value in the data documents and forms files,
// read in the manner of atoi: leading white space, an optional sign, then
// decimal digits up to the first other character; no digits give 0, values
// beyond the 32-bit range saturate. Unlike DLString::toInt, which looks at the
// first 258 units only, any number of leading spaces and zeros may come first
// ("  +000...0042" is 42), as another program may write them.
inline int32_t xmlAttributeNumber(const DLString& value)
{
    const std::u16string_view text = value.view();
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= 9 && text[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    while (i < text.size() && text[i] == u'0')
        ++i;
    // Eleven significant digits already lie beyond the range, so the value is
    // read from at most sixteen more units, as DLString::toInt reads the sign
    // and those units (white space first, then digits; saturating).
    std::u16string_view rest = text.substr(i, std::min<size_t>(text.size() - i, 16));
    size_t j = 0;
    if (!negative) {
        while (j < rest.size() && (rest[j] == u' ' || (rest[j] >= 9 && rest[j] <= 13)))
            ++j;
        if (j < rest.size() && (rest[j] == u'+' || rest[j] == u'-')) {
            negative = rest[j] == u'-';
            ++j;
        }
    }
    int64_t result = 0;
    for (; j < rest.size() && rest[j] >= u'0' && rest[j] <= u'9'; ++j)
        result = std::min<int64_t>(result * 10 + (rest[j] - u'0'), 0x80000000LL);
    if (negative)
        result = -result;
    return static_cast<int32_t>(std::min<int64_t>(result, INT32_MAX));
}
