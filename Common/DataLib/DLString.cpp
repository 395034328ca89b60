/*
 * Implements a UTF-16 text value as a window, a start and a length, onto a reference-counted
 * buffer. Copies and substrings take another reference to the same buffer, while operations that
 * make new text fill a fresh buffer from allocate and then set the length; the functions here do
 * not write text into a buffer that already has a second holder. When the last holder lets go,
 * release wipes the whole buffer before freeing it. Positions and lengths count UTF-16 units, not
 * characters, and ICU does the UTF-8 conversion and the case folding beyond ASCII.
 */
#include "Common/DataLib/DLString.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "Common/DataLib/SecureWipe.h"

namespace {

// A null pointer counts as length 0, so the constructor that uses this yields an empty value for
// it.
size_t terminatedLength(const char16_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// Reads one code point at index i (advancing i); unpaired surrogates stand for themselves.
inline UChar32 nextCodePoint(const char16_t* s, int& i, int length)
{
    UChar32 c;
    U16_NEXT(s, i, length, c);
    return c;
}

// True when every byte is below 0x80: such text widens unit for unit.
bool isAscii(const char* text, size_t size) noexcept
{
    size_t i = 0;
    // Eight bytes are tested at a time: the mask picks the top bit of each byte, so the byte order
    // does not matter. Copying with memcpy allows any alignment of the text. The second loop
    // handles the up to seven bytes that remain.
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, sizeof word);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(text[i]) & 0x80)
            return false;
    }
    return true;
}

inline UChar32 fold(UChar32 c)
{
    // ASCII is folded without a library call; the rest uses ICU's simple folding, which maps one
    // code point to exactly one. compareNoCase, findNoCase and foldCase rely on this one-to-one
    // mapping.
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

} // namespace

DLString::Buffer* DLString::allocate(int units)
{
    // One extra unit is reserved for the terminating zero, so 3 units need the header plus 8
    // bytes. Apart from that zero the text is uninitialised: the caller must fill it and set
    // m_length.
    const size_t bytes = offsetof(Buffer, data) + (static_cast<size_t>(units) + 1) * sizeof(char16_t);
    auto* buf = static_cast<Buffer*>(std::malloc(bytes));
    if (!buf)
        throw std::bad_alloc();
    buf->refs = 1;
    buf->capacity = units;
    buf->data[units] = 0;
    return buf;
}

void DLString::release() noexcept
{
    // The wipe covers the full capacity and the terminator, not just this window, since the last
    // holder may be a short substring of a longer text. Clearing the fields afterwards makes a
    // second release harmless.
    if (m_buf && --m_buf->refs == 0) {
        secureWipe(m_buf->data, (static_cast<size_t>(m_buf->capacity) + 1) * sizeof(char16_t));
        std::free(m_buf);
    }
    m_buf = nullptr;
    m_start = 0;
    m_length = 0;
}

DLString::DLString(const char16_t* text) : DLString(text, static_cast<int>(terminatedLength(text)))
{
}

DLString::DLString(std::u16string_view text) : DLString(text.data(), static_cast<int>(text.size()))
{
}

DLString::DLString(const char16_t* text, int count)
{
    // Null text or a count of zero or less leaves the value without a buffer.
    if (!text || count <= 0)
        return;
    m_buf = allocate(count);
    std::memcpy(m_buf->data, text, static_cast<size_t>(count) * sizeof(char16_t));
    m_length = count;
}

DLString DLString::fromUtf8(const char* utf8)
{
    return utf8 ? fromUtf8(std::string_view(utf8)) : DLString();
}

DLString DLString::fromUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // Names, numbers and most values of a document are ASCII: one pass, no
    // conversion call.
    if (utf8.size() <= static_cast<size_t>(INT32_MAX) && isAscii(utf8.data(), utf8.size())) {
        // A byte below 0x80 is its own UTF-16 unit, so the unit count equals the byte count and
        // the buffer size is known without a measuring call.
        const int units = static_cast<int>(utf8.size());
        DLString result;
        result.m_buf = allocate(units);
        char16_t* out = result.m_buf->data;
        for (int i = 0; i < units; ++i)
            out[i] = static_cast<unsigned char>(utf8[static_cast<size_t>(i)]);
        result.m_length = units;
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // The first call has no output and only measures. It leaves an overflow status behind, which
    // must be reset before the second call, because ICU functions do nothing when entered with a
    // failure status.
    u_strFromUTF8WithSub(nullptr, 0, &needed, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (needed <= 0)
        return {};
    DLString result;
    result.m_buf = allocate(needed);
    status = U_ZERO_ERROR;
    // The capacity is needed + 1 because allocate reserved that extra unit, which lets ICU write
    // its own terminating zero.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(result.m_buf->data), needed + 1, &needed, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    result.m_length = needed;
    return result;
}

std::string DLString::toUtf8() const
{
    if (m_length == 0)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8WithSub(nullptr, 0, &needed, reinterpret_cast<const UChar*>(chars()), m_length, 0xFFFD, nullptr,
                       &status);
    std::string out(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    // The capacity is exactly the length, so ICU has no room for a zero and answers with the "not
    // terminated" warning. That is accepted here, since std::string keeps its own terminator.
    u_strToUTF8WithSub(out.data(), needed, &needed, reinterpret_cast<const UChar*>(chars()), m_length, 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        return {};
    out.resize(static_cast<size_t>(needed));
    return out;
}

DLString::DLString(const DLString& other) noexcept
    : m_buf(other.m_buf), m_start(other.m_start), m_length(other.m_length)
{
    if (m_buf)
        ++m_buf->refs;
}

DLString::DLString(DLString&& other) noexcept : m_buf(other.m_buf), m_start(other.m_start), m_length(other.m_length)
{
    other.m_buf = nullptr;
    other.m_start = 0;
    other.m_length = 0;
}

DLString& DLString::operator=(const DLString& other) noexcept
{
    // Without this test, assigning a value to itself would let release clear the fields before
    // they are read.
    if (this != &other) {
        // The new reference is taken before the old one is dropped. When both values already share
        // one buffer, its count goes from 2 to 3 and back to 2.
        if (other.m_buf)
            ++other.m_buf->refs;
        release();
        m_buf = other.m_buf;
        m_start = other.m_start;
        m_length = other.m_length;
    }
    return *this;
}

DLString& DLString::operator=(DLString&& other) noexcept
{
    if (this != &other) {
        // The old buffer is released first, then the source's reference is taken over without
        // changing its count. The source is left empty, so its destructor drops nothing.
        release();
        m_buf = other.m_buf;
        m_start = other.m_start;
        m_length = other.m_length;
        other.m_buf = nullptr;
        other.m_start = 0;
        other.m_length = 0;
    }
    return *this;
}

DLString::~DLString()
{
    release();
}

DLString DLString::fromInt(int32_t value)
{
    // The longest result, "-2147483648", has 11 characters and a zero, so 16 places suffice.
    char tmp[16];
    const int n = std::snprintf(tmp, sizeof tmp, "%d", value);
    char16_t wide[16];
    for (int i = 0; i < n; ++i)
        wide[i] = static_cast<char16_t>(tmp[i]);
    return DLString(wide, n);
}

DLString DLString::format(const char* fmt, ...)
{
    char tmp[4096];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(tmp, sizeof tmp, fmt, args);
    va_end(args);
    if (n <= 0)
        return {};
    // vsnprintf returns the length the full text would have had, so it is capped at the 4095 bytes
    // really written. If that cuts a UTF-8 sequence in two, the damage does not show: 4095 bytes
    // make at least 1365 units, and the result keeps the first 1023.
    const int bytes = std::min(n, static_cast<int>(sizeof tmp) - 1);
    // UTF-16 never needs more units than the UTF-8 text has bytes.
    char16_t wide[sizeof tmp];
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(wide), static_cast<int32_t>(sizeof tmp), &units, tmp, bytes, 0xFFFD,
                         nullptr, &status);
    DLString result;
    if (U_SUCCESS(status) && units > 0)
        result = DLString(wide, std::min(units, 1023)); // the one allocation
    // The arguments may have held confidential text, and these stack arrays lie outside the wiping
    // done by release.
    secureWipe(tmp, sizeof tmp);
    secureWipe(wide, sizeof wide);
    return result;
}

DLString DLString::repeat(int count, char16_t ch)
{
    if (count <= 0)
        return {};
    DLString result;
    result.m_buf = allocate(count);
    for (int i = 0; i < count; ++i)
        result.m_buf->data[i] = ch;
    result.m_length = count;
    return result;
}

DLString DLString::concat(const DLString& other) const
{
    // When either side is empty the other is returned as a further reference to its buffer, with
    // no allocation.
    if (other.m_length == 0)
        return *this;
    if (m_length == 0)
        return other;
    DLString result;
    result.m_buf = allocate(m_length + other.m_length);
    std::memcpy(result.m_buf->data, chars(), static_cast<size_t>(m_length) * sizeof(char16_t));
    std::memcpy(result.m_buf->data + m_length, other.chars(), static_cast<size_t>(other.m_length) * sizeof(char16_t));
    result.m_length = m_length + other.m_length;
    return result;
}

// The joined text is complete in a new buffer before the old one is given up, so appending a value
// to itself works, and other holders of the old buffer keep their text.
DLString& DLString::append(const DLString& other)
{
    *this = concat(other);
    return *this;
}

bool DLString::equals(const DLString& other) const noexcept
{
    if (m_length != other.m_length)
        return false;
    if (m_length == 0)
        return true;
    // memcmp serves for equality only; its byte order is not the unit order on a little-endian
    // machine, which is why compare has its own loop.
    return std::memcmp(chars(), other.chars(), static_cast<size_t>(m_length) * sizeof(char16_t)) == 0;
}

bool DLString::equalsNoCase(const DLString& other) const
{
    // Folding does not change the number of units, so texts of different length cannot be equal
    // and need no folding.
    if (m_length != other.m_length)
        return false;
    return compareNoCase(other) == 0;
}

int DLString::compare(const DLString& other) const noexcept
{
    const int common = std::min(m_length, other.m_length);
    const char16_t* a = chars();
    const char16_t* b = other.chars();
    for (int i = 0; i < common; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter sorts first: "ab" before "abc".
    if (m_length == other.m_length)
        return 0;
    return m_length < other.m_length ? -1 : 1;
}

int DLString::compareNoCase(const DLString& other) const
{
    const char16_t* a = chars();
    const char16_t* b = other.chars();
    int i = 0;
    int j = 0;
    while (i < m_length && j < other.m_length) {
        // The two indices move separately, by one or two units per code point. The order is
        // therefore by code point, whereas compare orders by unit: a surrogate pair sorts after
        // U+FF5E here but before it there.
        const UChar32 ca = fold(nextCodePoint(a, i, m_length));
        const UChar32 cb = fold(nextCodePoint(b, j, other.m_length));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i == m_length && j == other.m_length)
        return 0;
    return i == m_length ? -1 : 1;
}

int DLString::find(const DLString& text, int start) const noexcept
{
    if (m_length == 0 || text.m_length == 0)
        return -1;
    if (start < 0)
        start = 0;
    if (start >= m_length)
        return -1;
    const char16_t* hay = chars();
    const char16_t* needle = text.chars();
    const char16_t first = needle[0];
    // The first unit is tested on its own, so memcmp runs just for likely positions. A search text
    // of one unit leaves zero bytes to compare.
    const size_t tailBytes = static_cast<size_t>(text.m_length - 1) * sizeof(char16_t);
    for (int pos = start; pos + text.m_length <= m_length; ++pos) {
        if (hay[pos] == first && std::memcmp(hay + pos + 1, needle + 1, tailBytes) == 0)
            return pos;
    }
    return -1;
}

int DLString::findNoCase(const DLString& text, int start) const
{
    if (m_length == 0 || text.m_length == 0)
        return -1;
    // Both texts are folded into temporary values. Since folding keeps every unit position, the
    // index found is also valid in the original text.
    return foldCase().find(text.foldCase(), start);
}

int DLString::reverseFind(const DLString& text, int end) const noexcept
{
    if (m_length == 0 || text.m_length == 0)
        return -1;
    if (end == -1 || end > m_length)
        end = m_length;
    if (end < 0)
        end = 0;
    const char16_t* hay = chars();
    const size_t bytes = static_cast<size_t>(text.m_length) * sizeof(char16_t);
    // A match must end at or before end. In "a/b/c" a search for "/" with end -1 gives 3, and with
    // end 3 it gives 1.
    for (int pos = end - text.m_length; pos >= 0; --pos) {
        if (std::memcmp(hay + pos, text.chars(), bytes) == 0)
            return pos;
    }
    return -1;
}

DLString DLString::replaceAll(const DLString& oldText, const DLString& newText) const
{
    // An empty search text gives an empty result, not a copy of this value.
    if (m_length == 0 || oldText.m_length == 0)
        return {};
    int count = 0;
    for (int pos = find(oldText, 0); pos >= 0; pos = find(oldText, pos + oldText.m_length))
        ++count;
    // The text is copied into a buffer of its own, so the result does not keep a larger shared
    // buffer alive.
    if (count == 0)
        return DLString(chars(), m_length);
    // The first pass counts so that the buffer can be allocated at its exact size; the second must
    // search in the same way or it would not fit. Matches do not overlap: replacing "aa" by "b" in
    // "aaa" counts 1 match, total is 3 + 1 * (1 - 2) = 2, and the result is "ba".
    const int total = m_length + count * (newText.m_length - oldText.m_length);
    if (total <= 0)
        return {};
    DLString result;
    result.m_buf = allocate(total);
    char16_t* out = result.m_buf->data;
    int from = 0;
    for (int pos = find(oldText, 0); pos >= 0; pos = find(oldText, pos + oldText.m_length)) {
        std::memcpy(out, chars() + from, static_cast<size_t>(pos - from) * sizeof(char16_t));
        out += pos - from;
        if (newText.m_length)
            std::memcpy(out, newText.chars(), static_cast<size_t>(newText.m_length) * sizeof(char16_t));
        out += newText.m_length;
        from = pos + oldText.m_length;
    }
    std::memcpy(out, chars() + from, static_cast<size_t>(m_length - from) * sizeof(char16_t));
    result.m_length = total;
    return result;
}

DLString DLString::left(int count) const
{
    // Negative counts must stop here, because mid would take -1 to mean everything up to the end.
    if (count <= 0)
        return {};
    return mid(0, count);
}

DLString DLString::mid(int start, int count) const
{
    if (m_length == 0)
        return {};
    if (start < 0)
        start = 0;
    if (start > m_length)
        start = m_length;
    if (count == -1)
        count = m_length - start;
    else if (count < 0)
        return {};
    if (count > m_length - start)
        count = m_length - start;
    if (count == 0)
        return {};
    DLString part(*this);
    // The offset is added to the existing one, so parts of parts work: in "abcdef", mid(2, 3) is
    // "cde" with start 2, and mid(1, 1) of that is "d" with start 3. A part that stops short of
    // the buffer's end has no zero after it.
    part.m_start = m_start + start;
    part.m_length = count;
    return part;
}

DLString DLString::midCopy(int start, int count) const
{
    // Copying gives the part its own buffer with a zero right behind it, and lets the larger
    // original be wiped as soon as its other holders are gone.
    const DLString part = mid(start, count);
    return DLString(part.chars(), part.length());
}

DLString DLString::foldCase() const
{
    if (m_length == 0)
        return {};
    // Simple case folding never moves a character into or out of the Basic
    // Multilingual Plane, so the result has this value's length and is
    // written straight into its own buffer (no unwiped intermediate copy).
    DLString result;
    result.m_buf = allocate(m_length);
    result.m_length = m_length;
    char16_t* out = result.m_buf->data;
    const char16_t* s = chars();
    int i = 0;
    int o = 0;
    while (i < m_length) {
        const UChar32 c = fold(nextCodePoint(s, i, m_length));
        if (c <= 0xFFFF) {
            out[o++] = static_cast<char16_t>(c);
        } else if (o + 1 < m_length) {
            out[o++] = static_cast<char16_t>(U16_LEAD(c));
            out[o++] = static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    // The length is set again from the units really written.
    result.m_length = o;
    return result;
}

int32_t DLString::toInt(int base) const
{
    if (m_length == 0 || base < 2 || base > 36)
        return 0;
    // Units beyond the first 258, counting blanks and sign, are ignored.
    const int limit = std::min(m_length, 258);
    const char16_t* s = chars();
    int i = 0;
    while (i < limit && (s[i] == ' ' || (s[i] >= 9 && s[i] <= 13)))
        ++i;
    bool negative = false;
    if (i < limit && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < limit; ++i) {
        int digit;
        const char16_t c = s[i];
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else
            break;
        // Reading stops at the first unit that is no digit of the base, and what came before
        // counts: "12ab" in base 10 is 12. Prefixes are not known, so "0x1F" in base 16 is 0, x
        // having the digit value 33.
        if (digit >= base)
            break;
        value = value * base + digit;
        // Holding the value at 2147483648 also keeps the 64-bit product from overflowing on long
        // input. "4294967295" thus ends as 2147483647 after the check below, and with a minus sign
        // as -2147483648.
        if (value > 0x80000000LL)
            value = 0x80000000LL; // saturate, as the C runtime does
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

DLString DLString::fileName() const
{
    const int slash = reverseFind(DLString(u"/"));
    const int backslash = reverseFind(DLString(u"\\"));
    const int sep = std::max(slash, backslash);
    // A separator at index 0 is treated like none, here and in directory: "/x" has the file name
    // "/x" and an empty directory. For "a/b\c.txt" the later separator, at index 3, wins and gives
    // "c.txt".
    if (sep <= 0)
        return *this;
    return mid(sep + 1);
}

DLString DLString::directory() const
{
    const int slash = reverseFind(DLString(u"/"));
    const int backslash = reverseFind(DLString(u"\\"));
    const int sep = std::max(slash, backslash);
    if (sep <= 0)
        return {};
    return left(sep);
}

uint32_t DLString::checksum() const noexcept
{
    uint32_t a = 1;
    uint32_t b = 0;
    const char16_t* s = chars();
    int remaining = m_length;
    while (remaining > 0) {
        // The sums take whole 16-bit units, not bytes. With units above 255, b can wrap modulo
        // 2^32 within a run, so the run length is part of the result and changing it would change
        // checksums of long texts.
        const int run = std::min(remaining, 5552);
        for (int i = 0; i < run; ++i) {
            a += s[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        s += run;
        remaining -= run;
    }
    // An empty text gives 1. For "A" both sums are 66, so the result is 66 + 66 * 65536 = 4325442.
    return a + b * 65536u;
}
