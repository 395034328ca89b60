#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The wide-character text value of the archive library: UTF-16 code units in a
// reference-counted buffer shared by every copy and by every part taken with
// left()/mid(). Values never change in place; operations that make new text
// allocate exactly one new buffer for the result.
//
// A buffer made directly from a text is terminated by a zero code unit; a part
// shares the buffer and is not terminated at its own end (use midCopy() or
// length()). Buffers are wiped when their last reference goes, so a password
// held in a DLString leaves nothing behind in freed memory.
//
// Single-threaded: reference counts are plain integers.
class DLString {
public:
    DLString() noexcept = default;
    DLString(const char16_t* text);            // a zero-terminated UTF-16 text; copied
    DLString(const char16_t* text, int count); // count code units; copied
    DLString(std::u16string_view text);        // copied
    // UTF-8 bytes (zero-terminated); invalid sequences become U+FFFD.
    static DLString fromUtf8(const char* utf8);
    static DLString fromUtf8(std::string_view utf8);
    DLString(const DLString& other) noexcept;
    DLString(DLString&& other) noexcept;
    DLString& operator=(const DLString& other) noexcept;
    DLString& operator=(DLString&& other) noexcept;
    ~DLString();

    static DLString fromInt(int32_t value); // "%d"
    // printf-style with char-based format; arguments as for snprintf. "%s"
    // expects a UTF-8 const char*. At most 1023 code units are kept.
    static DLString format(const char* fmt, ...);
    static DLString repeat(int count, char16_t ch);

    int length() const noexcept { return m_length; }
    bool isEmpty() const noexcept { return m_length == 0; }
    // The characters, or nullptr for an empty value. Not terminated for parts.
    const char16_t* chars() const noexcept { return m_buf ? m_buf->data + m_start : nullptr; }
    char16_t at(int index) const noexcept { return chars()[index]; }
    std::u16string_view view() const noexcept { return {chars() ? chars() : u"", static_cast<size_t>(m_length)}; }

    void assign(const DLString& other) { *this = other; }
    DLString concat(const DLString& other) const;
    DLString& append(const DLString& other);

    bool equals(const DLString& other) const noexcept;
    bool equalsNoCase(const DLString& other) const;
    int compare(const DLString& other) const noexcept;
    // Comparison without regard to case (simple case folding), then ordinal.
    int compareNoCase(const DLString& other) const;

    int find(const DLString& text, int start = 0) const noexcept;
    int findNoCase(const DLString& text, int start = 0) const;
    int reverseFind(const DLString& text, int end = -1) const noexcept;
    DLString replaceAll(const DLString& oldText, const DLString& newText) const;

    DLString left(int count) const;
    DLString mid(int start, int count = -1) const;
    DLString midCopy(int start, int count = -1) const;

    // Case-folded copy (ICU simple case folding per code point).
    DLString foldCase() const;

    int32_t toInt(int base = 10) const;
    DLString fileName() const;
    DLString directory() const;
    uint32_t checksum() const noexcept;

    std::string toUtf8() const;

    bool operator==(const DLString& other) const noexcept { return equals(other); }
    bool operator!=(const DLString& other) const noexcept { return !equals(other); }
    bool operator<(const DLString& other) const noexcept { return compare(other) < 0; }

    // For tests and diagnostics: number of values sharing this buffer.
    int shareCount() const noexcept { return m_buf ? m_buf->refs : 0; }
    bool sharesBufferWith(const DLString& other) const noexcept { return m_buf && m_buf == other.m_buf; }

private:
    struct Buffer {
        int refs;
        int capacity; // code units, without the terminator
        char16_t data[1];
    };
    static Buffer* allocate(int units);
    void release() noexcept;

    Buffer* m_buf = nullptr;
    int m_start = 0;
    int m_length = 0;
};

// Hash for unordered containers keyed by text.
struct DLStringHash {
    size_t operator()(const DLString& s) const noexcept { return std::hash<std::u16string_view>{}(s.view()); }
};
