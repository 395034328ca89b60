/*
 * Appends JSON to one growing text as the caller makes its calls. Everything that starts a value
 * or a member name passes through beforeValue(), which decides on the comma and line break from
 * two pieces of state: the stack m_hasMember and the flag m_afterKey. Calls are not checked for
 * nesting, so each begin needs its matching end.
 */
#include "cli/JsonWriter.h"

#include <cstdio>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/SecureWipe.h"

JsonWriter& JsonWriter::beginObject()
{
    beforeValue();
    m_text += '{';
    m_hasMember.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endObject()
{
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray()
{
    beforeValue();
    m_text += '[';
    m_hasMember.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray()
{
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name)
{
    // The separator goes before the name; the flag set below then keeps the value on the same
    // line.
    beforeValue();
    appendQuoted(name);
    m_text += ": ";
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view utf8)
{
    beforeValue();
    appendQuoted(utf8);
    return *this;
}

JsonWriter& JsonWriter::value(const DLString& text)
{
    std::string utf8 = text.toUtf8();
    value(std::string_view(utf8));
    // This temporary copy is an ordinary string outside the wiping allocator, so it is wiped by
    // hand.
    secureWipe(utf8.data(), utf8.size());
    return *this;
}

JsonWriter& JsonWriter::value(int64_t number)
{
    beforeValue();
    m_text += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag)
{
    beforeValue();
    m_text += flag ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null()
{
    beforeValue();
    m_text += "null";
    return *this;
}

void JsonWriter::appendQuoted(std::string_view utf8)
{
    Text& out = m_text;
    out.reserve(out.size() + utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        // The value of the member just named.
        m_afterKey = false;
        return;
    }
    // The outermost value has no container, so it gets no separator.
    if (m_hasMember.empty())
        return;
    if (m_hasMember.back())
        m_text += ',';
    m_hasMember.back() = true;
    newLine();
}

void JsonWriter::close(char bracket)
{
    const bool hadMember = m_hasMember.back();
    // Popped before the line break so the bracket lines up with the level outside. An empty
    // container skips the break and gives "{}". The stack must not be empty here.
    m_hasMember.pop_back();
    if (hadMember)
        newLine();
    m_text += bracket;
}

void JsonWriter::newLine()
{
    m_text += '\n';
    m_text.append(2 * m_hasMember.size(), ' ');
}
