#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"

class DLString;

// Builds one JSON document as UTF-8 text, indented by two spaces per level.
// The caller opens and closes objects and arrays in a properly nested way and
// names every member of an object with key() before its value; the writer
// puts the commas, the indentation and the escapes in (quotation mark,
// backslash and every control character; non-ASCII text is kept as UTF-8).
// The text may hold revealed secrets: its memory is wiped whenever it grows
// and when the writer goes.
class JsonWriter {
public:
    JsonWriter() = default;

    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member of the current object.
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view utf8);
    JsonWriter& value(const char* utf8) { return value(std::string_view(utf8)); }
    JsonWriter& value(const DLString& text);
    JsonWriter& value(int64_t number);
    JsonWriter& value(int32_t number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(uint32_t number) { return value(static_cast<int64_t>(number)); }
    JsonWriter& value(bool flag);
    JsonWriter& null();

    // key() followed by value().
    template <typename T> JsonWriter& member(std::string_view name, const T& v)
    {
        key(name);
        return value(v);
    }

    using Text = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

    // The document so far; complete once every object and array is closed.
    std::string_view text() const noexcept { return m_text; }

private:
    void beforeValue();
    void close(char bracket);
    void newLine();
    // The text as a JSON string literal, quotation marks included.
    void appendQuoted(std::string_view utf8);

    Text m_text;
    // For each open object or array: whether it has a member yet.
    std::vector<bool> m_hasMember;
    bool m_afterKey = false;
};
