/*
 * Reads JSON text into a tree of values by recursive descent and gives typed access to it. parse()
 * checks the encoding of the whole text first, then parseValue() reads one value and calls itself
 * for array elements and object members. The parsing helpers share one position by reference, and
 * each leaves it just behind what it has read. The typed accessors throw std::runtime_error for a
 * value of another kind, a missing member or an index past the end, so a test stops there instead
 * of comparing a default.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A parsed JSON value for the tests that read the tool's output. parse()
// accepts exactly one strict JSON document (RFC 8259) in well-formed UTF-8
// with optional white space around it and throws std::runtime_error for
// anything else, so a test
// fails on output that other JSON readers would refuse.
class JsonValue {
public:
    enum Kind { Null, Bool, Number, String, Array, Object };

    // The UTF-8 check has to come first: parseString() copies bytes of 0x80 and above without
    // looking at them.
    static JsonValue parse(const std::string& text)
    {
        checkUtf8(text);
        size_t position = 0;
        JsonValue value = parseValue(text, position, 0);
        skipSpace(text, position);
        // A single value must use up the text. For "{} x" the position stops at 3 of 4, and the
        // document is refused.
        if (position != text.size())
            throw std::runtime_error("text after the JSON document at " + std::to_string(position));
        return value;
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Null; }

    bool asBool() const
    {
        expect(Bool);
        return m_bool;
    }
    // The cast drops any fraction, so 2.7 gives 2. Numbers are held as double, so whole numbers
    // are exact up to 2^53, and the value must fit int64_t.
    int64_t asInt() const
    {
        expect(Number);
        return static_cast<int64_t>(m_number);
    }
    const std::string& asString() const
    {
        expect(String);
        return m_string;
    }
    const std::vector<JsonValue>& items() const
    {
        expect(Array);
        return m_items;
    }
    // Counts elements or members. For the other kinds members() throws, so a string has no size
    // here.
    size_t size() const { return m_kind == Array ? m_items.size() : members().size(); }
    const JsonValue& operator[](size_t index) const
    {
        expect(Array);
        if (index >= m_items.size())
            throw std::runtime_error("index " + std::to_string(index) + " past the array");
        return m_items[index];
    }
    // Lets a plain literal such as [0] pick an element; without it, 0 could also convert to a null
    // const char* and the call would be ambiguous. A negative index turns into a huge size_t and
    // is refused as past the array.
    const JsonValue& operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }
    const std::map<std::string, JsonValue>& members() const
    {
        expect(Object);
        return m_members;
    }
    bool has(const std::string& key) const { return members().count(key) != 0; }
    // The reference points into this value, so it must not outlive it; keep the parsed document in
    // a variable while using its parts.
    const JsonValue& operator[](const std::string& key) const
    {
        const auto found = members().find(key);
        if (found == m_members.end())
            throw std::runtime_error("no member \"" + key + "\"");
        return found->second;
    }
    const JsonValue& operator[](const char* key) const { return (*this)[std::string(key)]; }

private:
    // Bounds the recursion, so deep nesting ends in an exception and not in a stack overflow. The
    // outermost value has depth 0, so 65 nested arrays pass and the 66th throws.
    static constexpr int kMaxDepth = 64;

    void expect(Kind kind) const
    {
        if (m_kind != kind)
            throw std::runtime_error("JSON value of another kind");
    }

    // Shortest forms only, no surrogates, nothing past U+10FFFF.
    static void checkUtf8(const std::string& text)
    {
        for (size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            size_t length = 1;
            unsigned code = lead;
            if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4;
                code = lead & 0x07;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3;
                code = lead & 0x0F;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2;
                code = lead & 0x1F;
            } else if (lead >= 0x80) {
                throw std::runtime_error("not UTF-8 at byte " + std::to_string(i));
            }
            // Comes before the loop below, which reads length - 1 more bytes without testing for
            // the end.
            if (i + length > text.size())
                throw std::runtime_error("UTF-8 sequence cut off at byte " + std::to_string(i));
            for (size_t k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80)
                    throw std::runtime_error("not UTF-8 at byte " + std::to_string(i + k));
                // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
                code = code << 6 | (next & 0x3F);
            }
            // E0 80 80 would decode to 0 and ED A0 80 to the surrogate 0xD800; both are refused
            // here. Two-byte forms need no test, because the leads C0 and C1, which could only
            // begin overlong ones, were already refused.
            if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) ||
                (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
                throw std::runtime_error("not UTF-8 at byte " + std::to_string(i));
            i += length;
        }
    }

    // Just the four characters JSON allows; isspace() would also take a vertical tab or a form
    // feed.
    static void skipSpace(const std::string& text, size_t& position)
    {
        while (position < text.size() &&
               (text[position] == ' ' || text[position] == '\t' || text[position] == '\n' || text[position] == '\r'))
            ++position;
    }

    // compare() stops at the end of the text, so a cut-off "tru" is a mismatch. In "truex" the
    // word itself passes, and the caller then refuses the x.
    static void literal(const std::string& text, size_t& position, const char* word)
    {
        const std::string expected(word);
        if (text.compare(position, expected.size(), expected) != 0)
            throw std::runtime_error("bad literal at " + std::to_string(position));
        position += expected.size();
    }

    // Chooses the kind by the first character after white space. On return the position is just
    // behind the value, and white space after it is left to the caller.
    static JsonValue parseValue(const std::string& text, size_t& position, int depth)
    {
        if (depth > kMaxDepth)
            throw std::runtime_error("too deep");
        skipSpace(text, position);
        if (position >= text.size())
            throw std::runtime_error("document ends where a value belongs");
        JsonValue value;
        const char c = text[position];
        if (c == '{') {
            value.m_kind = Object;
            ++position;
            skipSpace(text, position);
            // The empty object is settled before the loop, which demands a member name on each
            // round. That is also why {"a":1,} fails: after the comma a quotation mark must
            // follow.
            if (position < text.size() && text[position] == '}') {
                ++position;
                return value;
            }
            for (;;) {
                skipSpace(text, position);
                if (position >= text.size() || text[position] != '"')
                    throw std::runtime_error("member name expected at " + std::to_string(position));
                std::string key = parseString(text, position);
                skipSpace(text, position);
                if (position >= text.size() || text[position] != ':')
                    throw std::runtime_error("':' expected at " + std::to_string(position));
                ++position;
                // Without this test emplace() would silently keep the first of two members with
                // the same name.
                if (value.m_members.count(key) != 0)
                    throw std::runtime_error("member \"" + key + "\" twice");
                value.m_members.emplace(key, parseValue(text, position, depth + 1));
                skipSpace(text, position);
                if (position < text.size() && text[position] == ',') {
                    ++position;
                    continue;
                }
                if (position < text.size() && text[position] == '}') {
                    ++position;
                    return value;
                }
                throw std::runtime_error("',' or '}' expected at " + std::to_string(position));
            }
        }
        if (c == '[') {
            value.m_kind = Array;
            ++position;
            skipSpace(text, position);
            if (position < text.size() && text[position] == ']') {
                ++position;
                return value;
            }
            for (;;) {
                // A value must follow each comma: in "[1,]" the bracket reaches parseNumber(),
                // which throws "number expected at 3".
                value.m_items.push_back(parseValue(text, position, depth + 1));
                skipSpace(text, position);
                if (position < text.size() && text[position] == ',') {
                    ++position;
                    continue;
                }
                if (position < text.size() && text[position] == ']') {
                    ++position;
                    return value;
                }
                throw std::runtime_error("',' or ']' expected at " + std::to_string(position));
            }
        }
        if (c == '"') {
            value.m_kind = String;
            value.m_string = parseString(text, position);
            return value;
        }
        if (c == 't') {
            literal(text, position, "true");
            value.m_kind = Bool;
            value.m_bool = true;
            return value;
        }
        if (c == 'f') {
            literal(text, position, "false");
            // m_bool is already false in a new value, just as the kind is already Null for the
            // literal below.
            value.m_kind = Bool;
            return value;
        }
        if (c == 'n') {
            literal(text, position, "null");
            return value;
        }
        // Any other first character ends up here too, and parseNumber() refuses it if no number
        // starts with it.
        value.m_kind = Number;
        value.m_number = parseNumber(text, position);
        return value;
    }

    // Walks the JSON grammar before strtod() sees the text, since strtod() alone would also take
    // "+1", ".5", "0x10" or "inf".
    static double parseNumber(const std::string& text, size_t& position)
    {
        const size_t start = position;
        // Steps over a run of digits and returns how many there were; 0 means that a required
        // digit is missing.
        auto digits = [&] {
            const size_t first = position;
            while (position < text.size() && text[position] >= '0' && text[position] <= '9')
                ++position;
            return position - first;
        };
        if (position < text.size() && text[position] == '-')
            ++position;
        // A leading zero stands alone. For "012" the number ends after the 0, and the caller then
        // refuses the 1.
        if (position < text.size() && text[position] == '0')
            ++position;
        else if (digits() == 0)
            throw std::runtime_error("number expected at " + std::to_string(start));
        if (position < text.size() && text[position] == '.') {
            ++position;
            if (digits() == 0)
                throw std::runtime_error("digits expected at " + std::to_string(position));
        }
        if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
            ++position;
            if (position < text.size() && (text[position] == '+' || text[position] == '-'))
                ++position;
            if (digits() == 0)
                throw std::runtime_error("exponent expected at " + std::to_string(position));
        }
        return std::strtod(text.substr(start, position - start).c_str(), nullptr);
    }

    // Takes exactly four digits of either case and moves past them: "00e9" gives 0xE9. Surrogates
    // are returned as they are, for parseString() to pair.
    static unsigned hex4(const std::string& text, size_t& position)
    {
        if (position + 4 > text.size())
            throw std::runtime_error("short \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text[position++];
            value <<= 4;
            if (h >= '0' && h <= '9')
                value |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f')
                value |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                value |= static_cast<unsigned>(h - 'A' + 10);
            else
                throw std::runtime_error("bad \\u escape");
        }
        return value;
    }

    // Writes the shortest form: 0xE9 becomes C3 A9. The caller passes no surrogates, and the
    // largest value a pair can give is 0x10FFFF, so four bytes are enough.
    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The position must be on the opening quotation mark. The result has its escapes decoded, and
    // the position ends behind the closing mark.
    static std::string parseString(const std::string& text, size_t& position)
    {
        ++position; // the opening quotation mark
        std::string out;
        while (position < text.size()) {
            const auto c = static_cast<unsigned char>(text[position++]);
            if (c == '"')
                return out;
            // c is unsigned, so the bytes of multi-byte characters count as 0x80 and above and do
            // not fall under this limit.
            if (c < 0x20)
                throw std::runtime_error("unescaped control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (position >= text.size())
                break;
            const char e = text[position++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = hex4(text, position);
                if (code >= 0xD800 && code < 0xDC00) {
                    if (text.compare(position, 2, "\\u") != 0)
                        throw std::runtime_error("lone surrogate");
                    position += 2;
                    const unsigned low = hex4(text, position);
                    if (low < 0xDC00 || low >= 0xE000)
                        throw std::runtime_error("bad surrogate pair");
                    // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    throw std::runtime_error("lone surrogate");
                }
                appendUtf8(out, code);
                break;
            }
            default: throw std::runtime_error("bad escape");
            }
        }
        throw std::runtime_error("unterminated string");
    }

    // Tells which of the fields below holds the value; the others keep their defaults.
    Kind m_kind = Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    // Sorted by name, so the order of the members in the document is not kept.
    std::map<std::string, JsonValue> m_members;
};
