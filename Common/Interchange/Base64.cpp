/*
 * Converts between Base64 text and bytes. Both decode overloads share one template, which gathers
 * six bits per digit, writes three bytes for every four digits and settles the remaining two or
 * three digits at the end. On false the output buffer may hold the bytes decoded so far, so the
 * result counts only when decode returns true. Encoding works the other way, in groups of three
 * bytes.
 */
#include "Common/Interchange/Base64.h"

namespace {

int digit(char16_t c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

template <typename Text> bool decodeText(const Text& text, ByteBuffer& out)
{
    out.clear();
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    size_t padding = 0;
    for (const auto ch : text) {
        // Going through the unsigned type keeps a char of 0xC3 at 0x00C3 where plain char is
        // signed, instead of extending it to 0xFFC3.
        const char16_t c = static_cast<char16_t>(static_cast<std::make_unsigned_t<decltype(ch)>>(ch));
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        // Once a '=' has been seen, a further digit makes the text invalid; white space may still
        // follow.
        const int d = digit(c);
        if (d < 0 || padding > 0)
            return false;
        bits = (bits << 6) | static_cast<uint32_t>(d);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(bits >> 16));
            out.push_back(static_cast<uint8_t>(bits >> 8));
            out.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (padding > 2)
        return false;
    // A single leftover digit carries six bits, too few for a byte.
    if (count == 1)
        return false;
    // Two digits hold 12 bits, of which the low four are dropped: "TQ" gives 19 * 64 + 16 = 1232,
    // and 1232 >> 4 is 77, 'M'. Three digits hold 18 bits and drop two.
    if (count == 2)
        out.push_back(static_cast<uint8_t>(bits >> 4));
    else if (count == 3) {
        out.push_back(static_cast<uint8_t>(bits >> 10));
        out.push_back(static_cast<uint8_t>(bits >> 2));
    }
    return true;
}

} // namespace

bool Base64::decode(std::string_view text, ByteBuffer& out)
{
    return decodeText(text, out);
}

bool Base64::decode(std::u16string_view text, ByteBuffer& out)
{
    return decodeText(text, out);
}

std::string Base64::encode(const uint8_t* data, size_t size)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for sizes 0 and 1.
    for (; i + 2 < size; i += 3) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == size) {
        // The last byte sits at the top of the 24 bits so that the usual shifts apply: 'M' becomes
        // "TQ==".
        const uint32_t v = uint32_t(data[i]) << 16;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == size) {
        const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}
