#pragma once

#include <cstddef>
#include <memory>

#include "Common/DataLib/XmlHandler.h"

// The SAX-style XML 1.0 parser that the data document reader and the
// forms-definition reader run on. It delivers the events of XmlHandler (see
// there for what arrives): the writer's "&rnl;"/"&nnl;" become CR/LF, other
// undeclared entity references arrive as literal text, attribute values keep
// their spaces, and white space is kept only as the content of an element
// without child elements, so that a document reads back exactly the texts its
// writer was given.
//
// Encodings: a document in UTF-8 (with or without a byte-order mark),
// US-ASCII or ISO-8859-1 (also under their registered aliases, such as
// "ASCII" or "latin1") is read as its declaration says; a document in
// UTF-16 (little- or big-endian, detected from its byte-order mark, or from
// "<?" without one) is read whatever its declaration says. A single byte left
// over at the end of a UTF-16 document is ignored, because the forms reader
// passes a file without its last byte. Any other declared encoding fails with
// XmlErrorKind::Encoding.
//
// Safety: entity expansion is limited (expat's protection against billion
// laughs and quadratic blow-up stays on); the underlying parser's memory is
// limited to kBaseMemoryLimit plus twice the document's size, so a deeply
// nested or otherwise hostile document fails with XmlErrorKind::NoMemory
// instead of exhausting memory; every buffer the parse uses, the underlying
// parser's included, is wiped when freed (documents hold passwords).
//
// Single-threaded per object; separate objects may parse on separate threads.
class XmlParser {
public:
    static constexpr size_t kBaseMemoryLimit = size_t(64) << 20;

    // Creates a parser; nullptr when it cannot be created (the readers then
    // report "Error creating parser!").
    static std::unique_ptr<XmlParser> create();
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Parses the whole document data[0, size) and delivers its events to
    // handler. data need not be terminated and must stay live during the call.
    // Returns DL_OK, or DL_PARSE_ERROR after handler.error() was called once as
    // the last event. Throws nothing (see XmlHandler for handler exceptions).
    // The parser may be used again for another document.
    [[nodiscard]] int parse(const void* data, size_t size, XmlHandler& handler) noexcept;

    // The error of the last parse (kind None after a success).
    const XmlError& lastError() const noexcept;

private:
    class Private;
    XmlParser();
    std::unique_ptr<Private> d;
};
