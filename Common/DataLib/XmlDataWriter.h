#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"

class DataLib;

// Writes the archive's XML data documents (the whole data document and the
// plain content of one item) into a byte buffer, UTF-8 without a byte-order
// mark, in the exact layout stored archives have: the declaration directly
// followed by the root's start tag, one TAB of indentation per enclosing
// element, an LF after every end tag and every empty-element tag, elements
// without children or content written as empty-element tags. The format is
// described in doc/data-document.md.
//
// The model records write themselves through it (Form::writeXml,
// Category::writeXml, Item::writeXml, AttachedFile::writeXml); the builders
// below put the records together into whole documents.
//
// Texts are escaped on the way out: "&" "<" ">" '"' "'" become "&amp;"
// "&lt;" "&gt;" "&quot;" "&apos;", CR and LF become "&rnl;" and "&nnl;"
// (references of this format, turned back into CR and LF by its reader).
// Characters XML cannot carry at all (controls other than TAB, CR and LF,
// U+FFFE, U+FFFF and unpaired surrogates) are written as U+FFFD, so that the
// document always stays readable.
//
// Calls made in the wrong state are ignored: an attribute outside an open
// start tag, content or an element start after finish(), an end tag with no
// element open. Nothing throws; exhausted memory stops the writer (failed()),
// and the builders then return an empty buffer.
class XmlDataWriter {
public:
    // Initial capacity and growth step of the buffers the builders make.
    static constexpr size_t kDocumentCapacity = 10000;
    static constexpr size_t kFragmentCapacity = 5000;

    enum class State {
        Idle,            // finished: nothing more is written
        DeclarationOpen, // inside "<?xml ...?>"
        StartTagOpen,    // "<name attr=..." written, ">" not yet
        Content,         // between tags
    };

    // Appends to target, which must stay live while the writer is used and is
    // not owned. An append that does not fit grows the capacity by
    // growthStep, or by more when the appended bytes need it.
    explicit XmlDataWriter(ByteBuffer& target, size_t growthStep = kDocumentCapacity);
    XmlDataWriter(const XmlDataWriter&) = delete;
    XmlDataWriter& operator=(const XmlDataWriter&) = delete;

    // The 38 bytes <?xml version="1.0" encoding="utf-8"?>, no line break.
    void writeDeclaration();
    // Closes an open start tag and opens "<name" (indented when the writer
    // stands at the start of a line). name must be an XML name (ASCII).
    void startElement(std::string_view name);
    // Adds name="escaped text" to the open start tag.
    void textAttribute(std::string_view name, const DLString& value);
    // Adds name="decimal value" to the open start tag.
    void integerAttribute(std::string_view name, int32_t value);
    // Escaped text inside the innermost open element.
    void textContent(const DLString& text);
    // The bytes unchanged inside the innermost open element (the caller
    // guarantees they are valid character data, e.g. Base64 text).
    void rawContent(const uint8_t* bytes, size_t length);
    // Closes the innermost open element: "/>" and LF when its start tag is
    // still open, otherwise its end tag (on its own indented line when it has
    // child elements) and LF.
    void endElement();
    // Nothing more is written after this.
    void finish() noexcept { m_state = State::Idle; }

    State state() const noexcept { return m_state; }
    int depth() const noexcept { return m_depth; }
    // Memory ran out while appending: the writer went idle and the buffer
    // holds an incomplete document.
    bool failed() const noexcept { return m_failed; }

    // A buffer with the given initial capacity, for a writer to fill.
    static ByteBuffer makeBuffer(size_t capacity);

    // The whole data document of the archive: declaration, "data" with
    // "special" (its pcr attribute holds checkRecord as given: the password
    // check record, the decimal code of the failure to make one, or empty),
    // "forms", "categories", "items" and "files" (attached-file records not
    // marked deleted). The document ends with "</data>" and LF.
    static ByteBuffer buildDataDocument(const DataLib& archive, const DLString& checkRecord);

private:
    // The emitting step: appends an ASCII piece (nothing when idle or empty)
    // and notes whether it was exactly one LF.
    void emit(std::string_view piece);
    // Several ASCII pieces with one check for room: the same bytes and the
    // same line state as emitting them one after the other.
    void emitJoined(std::initializer_list<std::string_view> pieces);
    // The same for a text: converted to UTF-8 and escaped on the way.
    void emitEscaped(const DLString& text);
    void append(const uint8_t* bytes, size_t length);
    void reserveFor(size_t extra);
    void indent();
    void closeStartTag();
    void attributeStart(std::string_view name);

    ByteBuffer& m_target;
    size_t m_growthStep;
    State m_state = State::Content;
    int m_depth = 0;
    std::vector<std::string> m_openElements;
    bool m_atLineStart = false;
    bool m_failed = false;
};
