#include "Common/DataLib/XmlParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// expat declares its entity-amplification settings only under XML_DTD, the
// option the library is built with (Debian's expat_config.h); expat.h alone
// does not define it.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>
#include <unicode/utf8.h>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/SecureWipe.h"

// How the events described in XmlHandler.h are arranged around expat:
//
// - Before expat sees the bytes, a small rewriter (ReferenceRewriter) walks
//   the document's markup and, in content and attribute values only, turns the
//   writer's "&rnl;" and "&nnl;" into the character references "&#13;" and
//   "&#10;" (same length; a character reference survives attribute-value and
//   line-end normalisation), every other reference to an entity that is
//   neither predefined nor declared in the internal subset into "&amp;name;"
//   (so expat delivers the literal text instead of refusing it), and a TAB in
//   an attribute value into "&#9;" (which attribute normalisation would turn
//   into a space). The escaped text "&amp;rnl;" is an ordinary "&amp;"
//   reference followed by text, so it arrives as "&rnl;". Comments, CDATA
//   sections, processing instructions and the DOCTYPE are copied unchanged;
//   the DOCTYPE is only read for the names of declared general entities.
//   The rewritten bytes go to expat in pieces of kFeedChunk, growing up to
//   kLargestFeed, so the rewriting costs no second copy of the document.
// - Character data is collected per run (the text between two markup
//   constructs: tags, comments, processing instructions, CDATA sections). A
//   run holding anything but white space is delivered, in pieces of at most
//   about kTextPiece bytes. A white-space-only run is held back while the
//   current element has no child element and delivered at its end tag; a
//   start tag drops what was held.
// - CDATA content is dropped; attribute values are passed as expat leaves
//   them (no trimming or collapsing).
// - Error positions are expat's, with the columns the rewriting inserted taken
//   off again (found by running the rewriter once more up to the error).

namespace {

constexpr size_t kFeedChunk = 64 * 1024;
constexpr size_t kLargestFeed = size_t(16) << 20;
constexpr size_t kTextPiece = 64 * 1024;
constexpr size_t kMaxReferenceName = 64 * 1024;
// expat's defaults are an amplification factor of 100 once 8 MiB have been
// produced; the documents of this program use no entities at all, so the
// protection may start earlier.
constexpr float kMaximumAmplification = 100.0f;
constexpr unsigned long long kAmplificationThreshold = 1ull << 20;

// ---------------------------------------------------------------------------
// Memory for expat: every block is wiped when freed and counted against the
// budget of the parser that allocated it.

struct MemoryBudget {
    size_t used = 0;
    size_t limit = std::numeric_limits<size_t>::max();
    bool exceeded = false;
};

thread_local MemoryBudget* t_budget = nullptr;

class BudgetScope {
public:
    explicit BudgetScope(MemoryBudget* budget) : m_previous(t_budget) { t_budget = budget; }
    ~BudgetScope() { t_budget = m_previous; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    MemoryBudget* m_previous;
};

struct alignas(std::max_align_t) BlockHeader {
    size_t size;
    MemoryBudget* budget;
};

void* allocateBlock(size_t size, MemoryBudget* budget)
{
    if (size > std::numeric_limits<size_t>::max() - sizeof(BlockHeader))
        return nullptr;
    if (budget && (budget->used > budget->limit || size > budget->limit - budget->used)) {
        budget->exceeded = true;
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    header->budget = budget;
    if (budget)
        budget->used += size;
    return header + 1;
}

void* expatMalloc(size_t size)
{
    return allocateBlock(size, t_budget);
}

void expatFree(void* block)
{
    if (!block)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->budget)
        header->budget->used -= header->size;
    secureWipe(block, header->size);
    std::free(header);
}

void* expatRealloc(void* block, size_t size)
{
    if (!block)
        return expatMalloc(size);
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (size <= header->size)
        return block;
    void* grown = allocateBlock(size, header->budget);
    if (!grown)
        return nullptr;
    std::memcpy(grown, block, header->size);
    expatFree(block);
    return grown;
}

const XML_Memory_Handling_Suite kMemorySuite = {expatMalloc, expatRealloc, expatFree};

// ---------------------------------------------------------------------------

inline bool isXmlSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool isNameByte(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.' || c >= 0x80;
}

// A set of bytes, for scanning text up to the next byte that matters.
class ByteSet {
public:
    constexpr explicit ByteSet(std::string_view bytes) : m_member()
    {
        for (char c : bytes)
            m_member[static_cast<uint8_t>(c)] = true;
    }
    constexpr bool contains(uint8_t c) const { return m_member[c]; }

private:
    bool m_member[256];
};

constexpr ByteSet kTextStops("<&");
constexpr ByteSet kDoctypeStops("\"'[>");
constexpr ByteSet kSubsetStops("<\"']");

void append(ByteBuffer& out, const uint8_t* bytes, size_t count)
{
    out.insert(out.end(), bytes, bytes + count);
}

void append(ByteBuffer& out, std::string_view text)
{
    append(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Rewrites the references of a document in an ASCII-compatible encoding (see
// the top of this file). step() consumes the next piece of input, at most
// maxSpan bytes of plain text (1 when positions must be mapped exactly), and
// appends its rewritten form.
class ReferenceRewriter {
public:
    ReferenceRewriter(const uint8_t* data, size_t size, size_t maxSpan)
        : m_data(data), m_size(size), m_maxSpan(std::max<size_t>(maxSpan, 1))
    {
    }

    bool atEnd() const { return m_pos >= m_size; }
    size_t position() const { return m_pos; }

    // Returns how many bytes the rewriting added to the piece.
    size_t step(ByteBuffer& out)
    {
        const uint8_t c = m_data[m_pos];
        switch (m_state) {
        case State::Text:
            if (c == '&')
                return reference(out);
            if (c == '<') {
                if (startsWith("<!--"))
                    return copy(out, 4, State::Comment);
                if (startsWith("<![CDATA["))
                    return copy(out, 9, State::CData);
                if (startsWith("<?"))
                    return copy(out, 2, State::Instruction);
                if (startsWith("<!DOCTYPE"))
                    return copy(out, 9, State::Doctype);
                return copy(out, 1, State::Tag);
            }
            return copySpan(out, kTextStops);
        case State::Tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                return copy(out, 1, State::AttributeValue);
            }
            if (c == '>')
                return copy(out, 1, State::Text);
            return copyTag(out);
        case State::AttributeValue: {
            if (c == m_quote)
                return copy(out, 1, State::Tag);
            if (c == '&')
                return reference(out);
            if (c == '\t') {
                append(out, "&#9;");
                ++m_pos;
                return 3;
            }
            return copyTag(out);
        }
        case State::Comment: return copyThrough(out, "-->", State::Text);
        case State::CData: return copyThrough(out, "]]>", State::Text);
        case State::Instruction: return copyThrough(out, "?>", State::Text);
        case State::Doctype:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_literalReturn = State::Doctype;
                return copy(out, 1, State::Literal);
            }
            if (c == '[')
                return copy(out, 1, State::Subset);
            if (c == '>')
                return copy(out, 1, State::Text);
            return copySpan(out, kDoctypeStops);
        case State::Literal: {
            const char terminator[] = {static_cast<char>(m_quote), 0};
            return copyThrough(out, terminator, m_literalReturn);
        }
        case State::Subset:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_literalReturn = State::Subset;
                return copy(out, 1, State::Literal);
            }
            if (c == '<') {
                if (startsWith("<!--"))
                    return copy(out, 4, State::SubsetComment);
                if (startsWith("<?"))
                    return copy(out, 2, State::SubsetInstruction);
                if (startsWith("<!ENTITY"))
                    return copy(out, 8, State::EntityName);
                return copy(out, 1, State::Subset);
            }
            if (c == ']')
                return copy(out, 1, State::Doctype);
            return copySpan(out, kSubsetStops);
        case State::SubsetComment: return copyThrough(out, "-->", State::Subset);
        case State::SubsetInstruction: return copyThrough(out, "?>", State::Subset);
        case State::EntityName: {
            if (isXmlSpace(c)) {
                size_t n = 1;
                while (n < m_maxSpan && m_pos + n < m_size && isXmlSpace(m_data[m_pos + n]))
                    ++n;
                return copy(out, n, State::EntityName);
            }
            if (c == '%') // a parameter entity: not referable from content
                return copy(out, 1, State::Subset);
            size_t n = 0;
            while (m_pos + n < m_size && isNameByte(m_data[m_pos + n]))
                ++n;
            if (n > 0)
                m_declared.emplace(reinterpret_cast<const char*>(m_data + m_pos), n);
            return copy(out, std::max<size_t>(n, 1), State::Subset);
        }
        }
        return copy(out, 1, m_state);
    }

private:
    enum class State {
        Text,
        Tag,
        AttributeValue,
        Comment,
        CData,
        Instruction,
        Doctype,
        Literal,
        Subset,
        SubsetComment,
        SubsetInstruction,
        EntityName,
    };

    bool startsWith(std::string_view text) const
    {
        return m_size - m_pos >= text.size() && std::memcmp(m_data + m_pos, text.data(), text.size()) == 0;
    }

    size_t copy(ByteBuffer& out, size_t count, State next)
    {
        count = std::min(count, m_size - m_pos);
        append(out, m_data + m_pos, count);
        m_pos += count;
        m_state = next;
        return 0;
    }

    // Copies the bytes up to the next one of stops (at least one byte).
    size_t copySpan(ByteBuffer& out, const ByteSet& stops)
    {
        const size_t limit = std::min(m_maxSpan, m_size - m_pos);
        size_t n = 1;
        while (n < limit && !stops.contains(m_data[m_pos + n]))
            ++n;
        return copy(out, n, m_state);
    }

    // Copies the rest of a tag as far as nothing in it is rewritten: names,
    // white space and attribute values up to the first reference or TAB in a
    // value, through the closing '>' (at least one byte, at most one span).
    // The same bytes and the same state as taking the quotes, the values and
    // the spans between them one step at a time.
    size_t copyTag(ByteBuffer& out)
    {
        const size_t limit = std::min(m_maxSpan, m_size - m_pos);
        State state = m_state;
        uint8_t quote = m_quote;
        size_t n = 0;
        while (n < limit) {
            const uint8_t b = m_data[m_pos + n];
            if (state == State::Tag) {
                if (b == '>') {
                    ++n;
                    state = State::Text;
                    break;
                }
                if (b == '"' || b == '\'') {
                    quote = b;
                    state = State::AttributeValue;
                }
            } else if (b == quote) {
                state = State::Tag;
            } else if (b == '&' || b == '\t') {
                break;
            }
            ++n;
        }
        m_quote = quote;
        return copy(out, std::max<size_t>(n, 1), state);
    }

    // Copies up to and including terminator, then enters next; looks no
    // further ahead than one span.
    size_t copyThrough(ByteBuffer& out, std::string_view terminator, State next)
    {
        if (startsWith(terminator))
            return copy(out, terminator.size(), next);
        const size_t window = std::min(m_size - m_pos, m_maxSpan + terminator.size() - 1);
        const std::string_view ahead(reinterpret_cast<const char*>(m_data + m_pos), window);
        const size_t found = ahead.find(terminator);
        const size_t n = found == std::string_view::npos ? std::min(window, m_maxSpan) : found;
        return copy(out, n, m_state);
    }

    size_t reference(ByteBuffer& out)
    {
        if (startsWith("&#"))
            return copy(out, 2, m_state);
        size_t n = 0;
        while (n < kMaxReferenceName && m_pos + 1 + n < m_size && isNameByte(m_data[m_pos + 1 + n]))
            ++n;
        if (n == 0 || m_pos + 1 + n >= m_size || m_data[m_pos + 1 + n] != ';')
            return copy(out, 1, m_state); // not a reference: expat reports it
        const std::string_view name(reinterpret_cast<const char*>(m_data + m_pos + 1), n);
        if (name == "rnl") {
            append(out, "&#13;");
        } else if (name == "nnl") {
            append(out, "&#10;");
        } else if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" ||
                   m_declared.count(std::string(name))) {
            return copy(out, n + 2, m_state);
        } else {
            append(out, "&amp;");
            append(out, m_data + m_pos + 1, n + 1);
            m_pos += n + 2;
            return 4;
        }
        m_pos += n + 2;
        return 0;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_maxSpan;
    size_t m_pos = 0;
    State m_state = State::Text;
    State m_literalReturn = State::Doctype;
    uint8_t m_quote = 0;
    std::unordered_set<std::string> m_declared;
};

// How many bytes the rewriting inserted on the line of the rewritten byte
// outputIndex before it, so that expat's column can be mapped back.
size_t insertedOnLineBefore(const uint8_t* data, size_t size, size_t outputIndex)
{
    ReferenceRewriter rewriter(data, size, 1);
    ByteBuffer scratch;
    size_t produced = 0;
    size_t inserted = 0;
    while (!rewriter.atEnd() && produced < outputIndex) {
        const size_t before = rewriter.position();
        scratch.clear();
        const size_t added = rewriter.step(scratch);
        for (size_t i = before; i < rewriter.position(); ++i) {
            if (data[i] == '\n' || data[i] == '\r')
                inserted = 0;
        }
        inserted += added;
        produced += scratch.size();
    }
    return inserted;
}

// ---------------------------------------------------------------------------
// Other names of the single-byte encodings. expat knows US-ASCII and
// ISO-8859-1 only by those names; a declaration may name them by any of their
// registered aliases ("latin1", "ASCII", ...), which are the same encodings.

bool sameAsciiNoCase(const char* a, std::string_view b) noexcept
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return a[i] == 0 && i == b.size();
}

// The highest byte value an alias's encoding maps to itself: 0xFF for an
// alias of ISO-8859-1, 0x7F for one of US-ASCII; 0 for any other name.
int singleByteAlias(const char* name) noexcept
{
    static constexpr std::string_view kLatin1[] = {
        "ISO_8859-1:1987", "iso-ir-100", "ISO_8859-1", "ISO8859-1", "latin1", "l1", "IBM819", "CP819", "csISOLatin1"};
    static constexpr std::string_view kAscii[] = {
        "iso-ir-6", "ANSI_X3.4-1968", "ANSI_X3.4-1986", "ISO_646.irv:1991", "ISO646-US",
        "us",       "IBM367",         "cp367",          "csASCII",          "ASCII"};
    if (!name)
        return 0;
    for (std::string_view alias : kLatin1) {
        if (sameAsciiNoCase(name, alias))
            return 0xFF;
    }
    for (std::string_view alias : kAscii) {
        if (sameAsciiNoCase(name, alias))
            return 0x7F;
    }
    return 0;
}

int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    const int highest = singleByteAlias(name);
    if (highest == 0)
        return XML_STATUS_ERROR;
    for (int byte = 0; byte < 256; ++byte)
        info->map[byte] = byte <= highest ? byte : -1;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// ---------------------------------------------------------------------------
// UTF-16 input

enum class Utf16 { No, LittleEndian, BigEndian };

Utf16 detectUtf16(const uint8_t* data, size_t size, size_t& bomSize)
{
    bomSize = 0;
    if (size >= 2) {
        if (data[0] == 0xFF && data[1] == 0xFE) {
            bomSize = 2;
            return Utf16::LittleEndian;
        }
        if (data[0] == 0xFE && data[1] == 0xFF) {
            bomSize = 2;
            return Utf16::BigEndian;
        }
        if (data[0] == '<' && data[1] == 0)
            return Utf16::LittleEndian;
        if (data[0] == 0 && data[1] == '<')
            return Utf16::BigEndian;
    }
    return Utf16::No;
}

void appendUtf8(ByteBuffer& out, uint32_t cp)
{
    uint8_t bytes[U8_MAX_LENGTH];
    size_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, cp);
    out.insert(out.end(), bytes, bytes + length);
}

// Converts the code units of data (a lone last byte is ignored) to UTF-8.
// On an unpaired surrogate returns false with the line and column of it.
bool transcodeUtf16(const uint8_t* data, size_t size, bool littleEndian, ByteBuffer& out, int& line, int& column)
{
    const size_t units = size / 2;
    auto unit = [&](size_t i) -> uint32_t {
        return littleEndian ? (data[2 * i] | (data[2 * i + 1] << 8)) : ((data[2 * i] << 8) | data[2 * i + 1]);
    };
    out.reserve(units + units / 2);
    line = 1;
    column = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const uint32_t low = i + 1 < units ? unit(i + 1) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, cp);
        if (cp == '\n' || (cp == '\r' && !(i + 1 < units && unit(i + 1) == '\n'))) {
            ++line;
            column = 0;
        } else if (cp != '\r') {
            ++column;
        }
    }
    return true;
}

// Element and attribute names as text. A document uses a few names over and
// over, so a short name is converted once and then shared (DLString values
// never change in place): a fixed table of slots, each holding the last name
// whose hash fell on it, so a document of ever new names costs no more than
// converting each.
class NameCache {
public:
    DLString get(const char* utf8)
    {
        const std::string_view name(utf8);
        if (name.size() > kLongestName)
            return DLString::fromUtf8(name);
        // FNV-1a: names are short, a cheap hash is enough.
        uint32_t hash = 2166136261u;
        for (const char c : name)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        Slot& slot = m_slots[(hash ^ (hash >> 16)) % kSlots];
        const bool same = slot.length == name.size() && std::memcmp(slot.bytes, name.data(), name.size()) == 0;
        if (!same || slot.text.isEmpty()) {
            slot.text = DLString::fromUtf8(name);
            std::memcpy(slot.bytes, name.data(), name.size());
            slot.length = name.size();
        }
        return slot.text;
    }
    void clear() noexcept
    {
        for (Slot& slot : m_slots)
            slot = Slot();
    }

private:
    static constexpr size_t kLongestName = 32;
    static constexpr size_t kSlots = 128;
    struct Slot {
        size_t length = 0;
        char bytes[kLongestName] = {};
        DLString text;
    };
    Slot m_slots[kSlots];
};

int clampToInt(unsigned long long value)
{
    return value > static_cast<unsigned long long>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                    : static_cast<int>(value);
}

} // namespace

// ---------------------------------------------------------------------------

class XmlParser::Private {
public:
    ~Private()
    {
        if (parser)
            XML_ParserFree(parser);
    }

    int parse(const uint8_t* data, size_t size, XmlHandler& handler) noexcept;
    int run(const uint8_t* data, size_t size);

    MemoryBudget budget;
    XML_Parser parser = nullptr;
    XmlError error;

private:
    enum class StopReason { None, Handler, NoMemory, Exception };

    void install();
    bool feed(const ByteBuffer& bytes, bool final);
    int fail(XmlError&& error);
    void stop(StopReason reason);
    void deliverResult(int result)
    {
        if (result != XmlHandler::kContinue)
            stop(StopReason::Handler);
    }
    void deliverText(const ByteBuffer& utf8);
    void flushRun();
    void endRun();

    template <typename Body> static void guarded(void* userData, Body&& body)
    {
        auto* self = static_cast<Private*>(userData);
        if (self->m_stopped)
            return;
        try {
            body(*self);
        } catch (const std::bad_alloc&) {
            self->stop(StopReason::NoMemory);
        } catch (const std::exception& e) {
            self->stop(StopReason::Exception);
            try {
                self->m_exceptionText = e.what();
            } catch (...) {
            }
        } catch (...) {
            self->stop(StopReason::Exception);
        }
    }

    static void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL onEnd(void* userData, const XML_Char* name);
    static void XMLCALL onCharacters(void* userData, const XML_Char* text, int length);
    static void XMLCALL onComment(void* userData, const XML_Char* text);
    static void XMLCALL onInstruction(void* userData, const XML_Char* target, const XML_Char* text);
    static void XMLCALL onCdataStart(void* userData);
    static void XMLCALL onCdataEnd(void* userData);
    static void XMLCALL onSkippedEntity(void* userData, const XML_Char* name, int isParameterEntity);

    bool m_used = false;
    bool m_errorDelivered = false;
    XmlHandler* m_handler = nullptr;
    bool m_stopped = false;
    StopReason m_stopReason = StopReason::None;
    std::string m_exceptionText; // what a handler threw
    bool m_inCdata = false;
    bool m_hasChild = false;   // the innermost open element holds a child element
    bool m_runHasText = false; // the current run holds something other than white space
    ByteBuffer m_run;          // UTF-8 of the current run not yet delivered
    ByteBuffer m_held;         // white space held for the innermost open element
    std::vector<XmlAttribute> m_attributes;
    NameCache m_names;
};

void XmlParser::Private::install()
{
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetCommentHandler(parser, onComment);
    XML_SetProcessingInstructionHandler(parser, onInstruction);
    XML_SetCdataSectionHandler(parser, onCdataStart, onCdataEnd);
    XML_SetSkippedEntityHandler(parser, onSkippedEntity);
    XML_SetUnknownEncodingHandler(parser, onUnknownEncoding, nullptr);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaximumAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThreshold);
}

void XmlParser::Private::stop(StopReason reason)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_stopReason = reason;
    XML_StopParser(parser, XML_FALSE);
}

void XmlParser::Private::deliverText(const ByteBuffer& utf8)
{
    if (utf8.empty() || m_stopped)
        return;
    const DLString text = DLString::fromUtf8(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
    deliverResult(m_handler->characters(text));
}

void XmlParser::Private::flushRun()
{
    if (m_held.empty()) {
        deliverText(m_run);
    } else {
        m_held.insert(m_held.end(), m_run.begin(), m_run.end());
        deliverText(m_held);
        m_held.clear();
    }
    m_run.clear();
}

void XmlParser::Private::endRun()
{
    if (m_runHasText)
        flushRun();
    else if (!m_hasChild)
        m_held.insert(m_held.end(), m_run.begin(), m_run.end());
    m_run.clear();
    m_runHasText = false;
}

void XMLCALL XmlParser::Private::onStart(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    guarded(userData, [&](Private& self) {
        self.endRun();
        self.m_held.clear();
        if (self.m_stopped)
            return;
        self.m_attributes.clear();
        for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
            self.m_attributes.push_back({self.m_names.get(a[0]), DLString::fromUtf8(a[1])});
        self.m_hasChild = false;
        self.deliverResult(self.m_handler->startElement(self.m_names.get(name), self.m_attributes));
    });
}

void XMLCALL XmlParser::Private::onEnd(void* userData, const XML_Char* name)
{
    guarded(userData, [&](Private& self) {
        self.endRun();
        if (!self.m_hasChild)
            self.deliverText(self.m_held);
        self.m_held.clear();
        if (self.m_stopped)
            return;
        self.m_hasChild = true;
        self.deliverResult(self.m_handler->endElement(self.m_names.get(name)));
    });
}

void XMLCALL XmlParser::Private::onCharacters(void* userData, const XML_Char* text, int length)
{
    guarded(userData, [&](Private& self) {
        if (self.m_inCdata || length <= 0)
            return;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text);
        if (!self.m_runHasText)
            self.m_runHasText = std::any_of(bytes, bytes + length, [](uint8_t c) { return !isXmlSpace(c); });
        append(self.m_run, bytes, static_cast<size_t>(length));
        if (self.m_runHasText && self.m_run.size() >= kTextPiece)
            self.flushRun();
    });
}

void XMLCALL XmlParser::Private::onComment(void* userData, const XML_Char*)
{
    guarded(userData, [](Private& self) { self.endRun(); });
}

void XMLCALL XmlParser::Private::onInstruction(void* userData, const XML_Char*, const XML_Char*)
{
    guarded(userData, [](Private& self) { self.endRun(); });
}

void XMLCALL XmlParser::Private::onCdataStart(void* userData)
{
    guarded(userData, [](Private& self) {
        self.endRun();
        self.m_inCdata = true;
    });
}

void XMLCALL XmlParser::Private::onCdataEnd(void* userData)
{
    guarded(userData, [](Private& self) { self.m_inCdata = false; });
}

// Only reached for an entity declared somewhere expat does not read (an
// external subset); it is delivered as its literal text, like an undeclared one.
void XMLCALL XmlParser::Private::onSkippedEntity(void* userData, const XML_Char* name, int isParameterEntity)
{
    if (isParameterEntity)
        return;
    guarded(userData, [&](Private& self) {
        if (self.m_inCdata)
            return;
        self.m_runHasText = true;
        append(self.m_run, "&");
        append(self.m_run, name);
        append(self.m_run, ";");
    });
}

bool XmlParser::Private::feed(const ByteBuffer& bytes, bool final)
{
    size_t offset = 0;
    do {
        const size_t count = std::min<size_t>(bytes.size() - offset, std::numeric_limits<int>::max());
        const bool last = final && offset + count == bytes.size();
        if (XML_Parse(parser, reinterpret_cast<const char*>(bytes.data() + offset), static_cast<int>(count),
                      last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return false;
        offset += count;
    } while (offset < bytes.size());
    return true;
}

int XmlParser::Private::fail(XmlError&& failure)
{
    error = std::move(failure);
    m_errorDelivered = true;
    try {
        m_handler->error(error);
    } catch (...) {
        // The parse has failed already; nothing more to report.
    }
    return DL_PARSE_ERROR;
}

int XmlParser::Private::parse(const uint8_t* data, size_t size, XmlHandler& handler) noexcept
{
    BudgetScope scope(&budget);
    struct HandlerScope {
        Private& self;
        ~HandlerScope()
        {
            self.m_handler = nullptr;
            // Freeing wipes: nothing of the document stays in spare capacity.
            ByteBuffer().swap(self.m_run);
            ByteBuffer().swap(self.m_held);
            self.m_attributes.clear();
            self.m_names.clear();
        }
    } handlerScope{*this};
    m_handler = &handler;
    m_stopped = false;
    m_stopReason = StopReason::None;
    m_exceptionText.clear();
    m_inCdata = false;
    m_hasChild = false;
    m_runHasText = false;
    m_errorDelivered = false;
    error = XmlError();
    if (!data)
        size = 0;

    try {
        if (m_used && !XML_ParserReset(parser, nullptr)) {
            XmlError failure;
            failure.kind = XmlErrorKind::NoMemory;
            failure.message = DLString(u"the parser cannot be reset");
            return fail(std::move(failure));
        }
        m_used = true;
        install();
        return run(data, size);
    } catch (...) {
        // Only memory can run out here: the handlers' exceptions are caught
        // where they are called.
        if (m_errorDelivered)
            return DL_PARSE_ERROR;
        XmlError failure;
        failure.kind = XmlErrorKind::NoMemory;
        try {
            failure.message = DLString(u"out of memory");
        } catch (...) {
        }
        return fail(std::move(failure));
    }
}

int XmlParser::Private::run(const uint8_t* data, size_t size)
{
    const uint8_t* source = data;
    size_t sourceSize = size;
    ByteBuffer transcoded;
    size_t bomSize = 0;
    const Utf16 utf16 = detectUtf16(data, size, bomSize);
    if (utf16 != Utf16::No) {
        XmlError failure;
        if (!transcodeUtf16(data + bomSize, size - bomSize, utf16 == Utf16::LittleEndian, transcoded, failure.line,
                            failure.column)) {
            failure.kind = XmlErrorKind::Encoding;
            failure.message = DLString(u"invalid UTF-16: unpaired surrogate");
            return fail(std::move(failure));
        }
        source = transcoded.data();
        sourceSize = transcoded.size();
        XML_SetEncoding(parser, "UTF-8");
    }

    const size_t maxSize = std::numeric_limits<size_t>::max();
    const size_t allowance =
        sourceSize > (maxSize - kBaseMemoryLimit) / 2 ? maxSize : kBaseMemoryLimit + 2 * sourceSize;
    budget.limit = budget.used > maxSize - allowance ? maxSize : budget.used + allowance;
    budget.exceeded = false;
    struct LimitScope {
        MemoryBudget& budget;
        ~LimitScope() { budget.limit = std::numeric_limits<size_t>::max(); }
    } limitScope{budget};

    ReferenceRewriter rewriter(source, sourceSize, kFeedChunk);
    ByteBuffer piece;
    piece.reserve(kFeedChunk + 64);
    size_t feedSize = kFeedChunk;
    bool ok = true;
    while (ok && !rewriter.atEnd()) {
        rewriter.step(piece);
        if (piece.size() >= feedSize) {
            ok = feed(piece, false);
            piece.clear();
            // expat scans a token that is still open (a start tag, comment or
            // processing instruction) again from its beginning with every
            // piece, so one huge tag in small pieces costs quadratic time;
            // pieces that grow with the document keep that to a few scans.
            feedSize = std::min(feedSize * 2, kLargestFeed);
        }
    }
    if (ok)
        ok = feed(piece, true);

    if (ok)
        return DL_OK;

    const XML_Error code = XML_GetErrorCode(parser);
    XmlError failure;
    failure.parserCode = static_cast<int>(code);
    const XML_LChar* text = XML_ErrorString(code);
    failure.message = DLString::fromUtf8(text ? text : "unknown error");
    if (m_stopReason == StopReason::NoMemory || budget.exceeded || code == XML_ERROR_NO_MEMORY) {
        failure.kind = XmlErrorKind::NoMemory;
        failure.message = DLString(budget.exceeded ? u"memory limit of the parser reached" : u"out of memory");
    } else if (m_stopReason == StopReason::Handler) {
        failure.kind = XmlErrorKind::Aborted;
    } else if (m_stopReason == StopReason::Exception) {
        failure.kind = XmlErrorKind::Aborted;
        failure.message = DLString::fromUtf8(
            "handler failed: " + (m_exceptionText.empty() ? std::string("unknown exception") : m_exceptionText));
    } else if (code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH) {
        failure.kind = XmlErrorKind::Amplification;
    } else if (code == XML_ERROR_UNKNOWN_ENCODING || code == XML_ERROR_INCORRECT_ENCODING) {
        failure.kind = XmlErrorKind::Encoding;
    } else {
        failure.kind = XmlErrorKind::Malformed;
    }
    failure.line = clampToInt(XML_GetCurrentLineNumber(parser));
    unsigned long long column = XML_GetCurrentColumnNumber(parser);
    const XML_Index index = XML_GetCurrentByteIndex(parser);
    if (index > 0) {
        const size_t inserted = insertedOnLineBefore(source, sourceSize, static_cast<size_t>(index));
        column = column > inserted ? column - inserted : 0;
    }
    failure.column = clampToInt(column);
    return fail(std::move(failure));
}

// ---------------------------------------------------------------------------

XmlParser::XmlParser() : d(std::make_unique<Private>())
{
}

XmlParser::~XmlParser() = default;

std::unique_ptr<XmlParser> XmlParser::create()
{
    try {
        std::unique_ptr<XmlParser> parser(new XmlParser());
        BudgetScope scope(&parser->d->budget);
        parser->d->parser = XML_ParserCreate_MM(nullptr, &kMemorySuite, nullptr);
        if (!parser->d->parser)
            return nullptr;
        return parser;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int XmlParser::parse(const void* data, size_t size, XmlHandler& handler) noexcept
{
    return d->parse(static_cast<const uint8_t*>(data), size, handler);
}

const XmlError& XmlParser::lastError() const noexcept
{
    return d->error;
}
