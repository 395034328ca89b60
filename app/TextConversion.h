#pragma once

#include <QString>

#include "Common/DataLib/DLString.h"

// Both types hold UTF-16 code units, so conversion is a copy of the units.
inline QString toQString(const DLString& text)
{
    return text.isEmpty() ? QString() : QString::fromUtf16(text.chars(), text.length());
}

inline DLString toDLString(const QString& text)
{
    return DLString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()));
}
