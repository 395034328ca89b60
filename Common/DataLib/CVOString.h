#pragma once

#include "Common/DataLib/DLString.h"

// A small mutable text buffer (used for picture file names). Growing replaces
// the block with a zero-filled one of (needed length + 16) code units.
class CVOString {
public:
    CVOString() = default;
    CVOString(const CVOString&) = delete;
    CVOString& operator=(const CVOString&) = delete;
    virtual ~CVOString();

    void set(const DLString& text);
    void set(const char16_t* text);
    bool equalsNoCase(const DLString& text) const;

    const char16_t* chars() const { return m_chars; }
    int length() const { return m_length; }
    int capacity() const { return m_capacity; }
    DLString toDLString() const { return DLString(m_chars ? m_chars : u"", m_length); }

private:
    void reserve(int needed);

    char16_t* m_chars = nullptr;
    int m_length = 0;
    int m_capacity = 0;
};
