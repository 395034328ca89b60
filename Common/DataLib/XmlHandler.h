#pragma once

#include <vector>

#include "Common/DataLib/DLString.h"

// One attribute of a start tag, in document order.
struct XmlAttribute {
    DLString name;
    DLString value;
};

// Why a parse failed (XmlError::kind).
enum class XmlErrorKind : int {
    None = 0,
    Aborted = 1,       // a handler returned XmlHandler::kStop; the readers print no message for it
    Malformed = 2,     // not well-formed XML, including a truncated document and an empty input
    Encoding = 3,      // an encoding the parser does not accept, or bytes invalid in the document's encoding
    Amplification = 4, // entity expansion beyond the parser's amplification limit (billion laughs)
    NoMemory = 5,      // memory ran out, or the parser's memory limit was reached
};

// What the error event carries. line is 1-based, column 0-based (counted in
// characters of the line), both positions in the bytes the caller passed.
struct XmlError {
    XmlErrorKind kind = XmlErrorKind::None;
    int parserCode = 0; // the underlying parser's own error number, for diagnostics
    DLString message;   // English text of the underlying parser
    int line = 0;
    int column = 0;
};

// The events of a parse, implemented by the data document reader and the
// forms-definition reader. Every text arrives as UTF-16 (characters outside
// the Basic Multilingual Plane as surrogate pairs), already decoded:
//  - the five predefined entities and character references are replaced;
//  - "&rnl;" and "&nnl;" as written by XmlDataWriter arrive as CR and LF
//    wherever they stand (content and attributes), while the escaped literal
//    text "&amp;rnl;" arrives as "&rnl;": readers must not replace them again;
//  - any other undeclared entity reference arrives as its literal text
//    ("&name;");
//  - attribute values keep their leading, trailing and repeated spaces and
//    their TABs;
//  - character data that is only white space arrives only as the content of an
//    element that holds no child element (a password of three spaces); between
//    child elements it is not delivered. Text holding anything else arrives
//    with its white space, in one or more pieces that the reader joins;
//  - the content of CDATA sections, comments and processing instructions is
//    not delivered.
//
// startElement, endElement and characters return kContinue to go on or kStop
// to stop the parse; a stopped parse fails with XmlErrorKind::Aborted and no
// event follows the error event. An exception thrown by one of them stops the
// parse the same way (XmlErrorKind::NoMemory for std::bad_alloc, Aborted with
// the exception's text otherwise); it does not leave XmlParser::parse.
class XmlHandler {
public:
    static constexpr int kContinue = 0;
    static constexpr int kStop = 1;

    virtual ~XmlHandler() = default;

    // name as written (no namespace processing); attributes in document order.
    virtual int startElement(const DLString& name, const std::vector<XmlAttribute>& attributes);
    virtual int endElement(const DLString& name);
    // A piece of character data; never empty.
    virtual int characters(const DLString& text);
    // Called once when the parse fails, for whatever reason, as its last event.
    virtual void error(const XmlError& error);
};

inline int XmlHandler::startElement(const DLString&, const std::vector<XmlAttribute>&)
{
    return kContinue;
}

inline int XmlHandler::endElement(const DLString&)
{
    return kContinue;
}

inline int XmlHandler::characters(const DLString&)
{
    return kContinue;
}

inline void XmlHandler::error(const XmlError&)
{
}
