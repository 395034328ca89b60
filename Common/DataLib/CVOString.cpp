/*
 * Holds mutable text in a heap block that both set() overloads fill through reserve(), wiping old
 * blocks before they are freed.
 */
#include "Common/DataLib/CVOString.h"

#include <cstring>

#include "Common/DataLib/SecureWipe.h"

CVOString::~CVOString()
{
    if (m_chars)
        secureWipe(m_chars, static_cast<size_t>(m_capacity) * sizeof(char16_t));
    delete[] m_chars;
}

void CVOString::reserve(int needed)
{
    // The comparison is strict because the terminator needs one unit more: a capacity of 26 takes
    // 25 units of text.
    if (needed < m_capacity)
        return; // room for the text and its terminator
    const int capacity = needed + 16;
    auto* block = new char16_t[capacity]();
    if (m_chars) {
        std::memcpy(block, m_chars, static_cast<size_t>(m_length) * sizeof(char16_t));
        secureWipe(m_chars, static_cast<size_t>(m_capacity) * sizeof(char16_t));
        delete[] m_chars;
    }
    m_chars = block;
    m_capacity = capacity;
}

void CVOString::set(const DLString& text)
{
    reserve(text.length());
    if (text.length())
        std::memcpy(m_chars, text.chars(), static_cast<size_t>(text.length()) * sizeof(char16_t));
    // reserve() has made a block even for empty text, so this write has a target.
    m_chars[text.length()] = 0;
    m_length = text.length();
}

void CVOString::set(const char16_t* text)
{
    set(DLString(text));
}

bool CVOString::equalsNoCase(const DLString& text) const
{
    return toDLString().equalsNoCase(text);
}
