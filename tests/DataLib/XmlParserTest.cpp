/*
 * Feeds documents held in memory to XmlParser and compares what its handler receives with expected
 * results. Recorder, the handler used throughout, turns the calls into one log line and keeps
 * counts, the joined text and the last error. Tables drive the tests for events, failures, stops,
 * UTF-16 input and entity expansion; single tests cover exceptions, reuse of a parser and very
 * large input. A Recorder gathers over its whole life, so each parse gets a new one, while one
 * parser may serve many documents in turn.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/XmlHandler.h"
#include "Common/DataLib/XmlParser.h"
#include "tests/support/CpuStopwatch.h"

namespace {

std::string utf8(const DLString& text)
{
    return text.toUtf8();
}

// Writes every event into one line: "<name a=[value]>", "</name>", "{text}"
// (consecutive pieces of text joined into one), and "!kind" for the error.
class Recorder : public XmlHandler {
public:
    int startElement(const DLString& name, const std::vector<XmlAttribute>& attributes) override
    {
        // An open text is closed before the tag is written, so its brace comes ahead of the tag:
        // "t " before <a/> reads "{t }<a>".
        closeText();
        log += "<" + utf8(name);
        for (const XmlAttribute& a : attributes)
            log += " " + utf8(a.name) + "=[" + utf8(a.value) + "]";
        log += ">";
        ++starts;
        return next();
    }
    int endElement(const DLString& name) override
    {
        closeText();
        log += "</" + utf8(name) + ">";
        return next();
    }
    // Pieces with no tag between them share one pair of braces, which makes the log independent of
    // how the parser cuts the text. With a CDATA section between them, "a" and "c" still give
    // "{ac}".
    int characters(const DLString& text) override
    {
        EXPECT_FALSE(text.isEmpty());
        if (!inText)
            log += "{";
        inText = true;
        log += utf8(text);
        joined.append(text.view());
        ++pieces;
        return next();
    }
    // Not counted as an event and without a return value, so it neither shifts the index that
    // stopAtEvent uses nor can stop a parse itself.
    void error(const XmlError& e) override
    {
        closeText();
        ++errors;
        lastError = e;
        // The kind is logged as its enumerator's number. The stop tests expect "!1" together with
        // XmlErrorKind::Aborted, so reordering the enumerators changes the expected logs.
        log += "!" + std::to_string(static_cast<int>(e.kind));
    }

    std::string log;
    std::u16string joined; // all text, as delivered
    int starts = 0;
    int pieces = 0;
    int errors = 0;
    int events = 0;
    int stopAtEvent = -1; // return kStop from this event on (0-based), -1 never
    XmlError lastError;

private:
    // Compares first and counts afterwards, so the first event is 0 and -1 matches none. kStop is
    // returned for that one event alone; were the parser to go on after it, the later calls would
    // get kContinue and show up in the log.
    int next() { return events++ == stopAtEvent ? kStop : kContinue; }
    void closeText()
    {
        if (inText)
            log += "}";
        inText = false;
    }
    bool inText = false;
};

std::unique_ptr<XmlParser> makeParser()
{
    std::unique_ptr<XmlParser> parser = XmlParser::create();
    EXPECT_TRUE(parser);
    return parser;
}

// Passes the length along, so a NUL byte inside the document is part of the input and does not end
// it.
int parseText(XmlParser& parser, const std::string& document, Recorder& recorder)
{
    return parser.parse(document.data(), document.size(), recorder);
}

// A failed parse gives a string starting with "failed: ", which no entry of the event table
// expects. It carries the partial log and the message, so that a mismatch explains itself.
std::string events(const std::string& document)
{
    auto parser = makeParser();
    Recorder recorder;
    const int result = parseText(*parser, document, recorder);
    if (result != DL_OK)
        return "failed: " + recorder.log + " " + utf8(recorder.lastError.message);
    return recorder.log;
}

// ---------------------------------------------------------------------------
// What the readers rely on, as a table.

struct EventCase {
    const char* title;
    std::string document;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const EventCase& c)
{
    return os << c.title;
}

class XmlParserEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(XmlParserEvents, DeliversTheEventsTheReadersRelyOn)
{
    EXPECT_EQ(events(GetParam().document), GetParam().expected);
}

// A run of white space alone is delivered only if its element ends without having had a child. In
// <d>\n\t<field id="5">   </field>\n</d> the first "\n\t" is dropped at the start tag of field,
// the three spaces are delivered, and the last "\n" is dropped because d had a child. White space
// in a run with other text is kept with it, as in "t " and " u".
const EventCase kEventCases[] = {
    {"the document of an empty archive",
     "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><special pcr=\"\"/>\n\t<forms/>\n\t<categories/>\n\t<items/>\n\t"
     "<files/>\n</data>",
     "<data><special pcr=[]></special><forms></forms><categories></categories><items></items><files></files></data>"},
    {"white space between elements is not delivered", "<d>\n\t<a/>\n\t<b>\n\t\t<c/>\n\t</b>\n</d>\n",
     "<d><a></a><b><c></c></b></d>"},
    {"white space only content of an element without children is kept (a password of three spaces)",
     "<d>\n\t<field id=\"5\">   </field>\n</d>", "<d><field id=[5]>{   }</field></d>"},
    {"white space only content made of the writer's CR LF is kept", "<d><v>&rnl;&nnl;</v>\n</d>",
     "<d><v>{\r\n}</v></d>"},
    {"white space on both sides of a comment in an element without children is kept", "<v> <!-- c --> </v>",
     "<v>{  }</v>"},
    {"white space held before a comment comes first in the text", "<v>  <!-- c -->x</v>", "<v>{  x}</v>"},
    {"white space after text and a comment is kept", "<v>x<!-- c -->  </v>", "<v>{x  }</v>"},
    {"a start tag drops the white space held for its parent", "<d>  <!--c-->  <a/>  <!--c-->  </d>", "<d><a></a></d>"},
    {"text is delivered with its white space", "<v>\n  two  words \t\n</v>", "<v>{\n  two  words \t\n}</v>"},
    {"text beside child elements is delivered with its white space", "<d>t <a/> u</d>", "<d>{t }<a></a>{ u}</d>"},
    {"an empty element gives no text", "<d><v></v><w/></d>", "<d><v></v><w></w></d>"},
    {"CDATA content is not delivered", "<v>a<![CDATA[<b>&rnl;]]>c</v>", "<v>{ac}</v>"},
    {"comments and processing instructions are not delivered", "<d> <!-- &foo; --> <?pi x &bar;?> <a/>x<!--c-->y</d>",
     "<d><a></a>{xy}</d>"},
    {"predefined entities and character references in content", "<v>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#x1F600;</v>",
     "<v>{<&>\"'AB\xF0\x9F\x98\x80}</v>"},
    {"predefined entities and character references in attributes", "<v a=\"&lt;&amp;&gt;&quot;&apos;&#65;\"/>",
     "<v a=[<&>\"'A]></v>"},
    {"an undeclared entity is literal text in content", "<v>a&foo;b &bar.x-1;</v>", "<v>{a&foo;b &bar.x-1;}</v>"},
    {"an undeclared entity alone is delivered", "<v>&foo;</v>", "<v>{&foo;}</v>"},
    {"an undeclared entity is literal text in attributes", "<v a=\"x&foo;y\" b='&bar;'/>",
     "<v a=[x&foo;y] b=[&bar;]></v>"},
    {"the writer's &rnl; and &nnl; are CR and LF in content", "<v>a&rnl;&nnl;b&nnl;</v>", "<v>{a\r\nb\n}</v>"},
    {"the writer's &rnl; and &nnl; are CR and LF in attributes", "<v name=\"1&rnl;&nnl;2\"/>", "<v name=[1\r\n2]></v>"},
    {"a user's literal &rnl; (escaped by the writer) reads back literally",
     "<v a=\"&amp;rnl;&amp;nnl;\">&amp;rnl;x&amp;nnl;</v>", "<v a=[&rnl;&nnl;]>{&rnl;x&nnl;}</v>"},
    {"attribute values keep leading, trailing and repeated spaces", "<v a=\"  two   spaces  \" b=\" \"/>",
     "<v a=[  two   spaces  ] b=[ ]></v>"},
    {"attribute values keep their TABs", "<v a=\"\tx\t\ty\t\" b=\"&#9;\"/>", "<v a=[\tx\t\ty\t] b=[\t]></v>"},
    {"an empty attribute value", "<v a=\"\"/>", "<v a=[]></v>"},
    {"TABs and references after other characters of a value, in both quotes and between plain values",
     "<v a='q\"\t&rnl;z' b=\"p'&amp;\t\" c=\"\" d='x\t'>&rnl;<w e=\"1\" f=\"&nnl;\"/></v>",
     "<v a=[q\"\t\rz] b=[p'&\t] c=[] d=[x\t]><w e=[1] f=[\n]></w></v>"},
    {"attributes arrive in document order", "<v z=\"1\" a=\"2\" m=\"3\"/>", "<v z=[1] a=[2] m=[3]></v>"},
    {"markup characters inside attribute values", "<v a='it\"s &rnl;' b=\"x>y\"/>", "<v a=[it\"s \r] b=[x>y]></v>"},
    {"a literal line break in an attribute is a space (XML normalisation)", "<v a=\"x\ny\"/>", "<v a=[x y]></v>"},
    {"a literal CR LF in content is LF (XML line ends)", "<v>a\r\nb</v>", "<v>{a\nb}</v>"},
    {"non-ASCII names, characters outside the BMP in attributes and content",
     "<v\xC3\xA9 n\xC3\xA9=\"\xF0\x9F\x98\x80\">\xE2\x82\xAC\xF0\x9F\x98\x80</v\xC3\xA9>",
     "<v\xC3\xA9 n\xC3\xA9=[\xF0\x9F\x98\x80]>{\xE2\x82\xAC\xF0\x9F\x98\x80}</v\xC3\xA9>"},
    {"a UTF-8 byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><v>x</v>", "<v>{x}</v>"},
    {"ISO-8859-1 as declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><v a=\"\xE9\">\xE9</v>",
     "<v a=[\xC3\xA9]>{\xC3\xA9}</v>"},
    {"US-ASCII as declared", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><v>x&foo;</v>", "<v>{x&foo;}</v>"},
    {"an entity declared in the internal subset is expanded",
     "<!DOCTYPE d [<!ENTITY e \"ex\"> <!ENTITY % p \"pe\">]><d a=\"&e;\">&e;&p;</d>", "<d a=[ex]>{ex&p;}</d>"},
    {"an external entity is not loaded", "<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><d>&x;</d>",
     "<d></d>"},
    {"a DOCTYPE with comments and literals", "<!DOCTYPE d SYSTEM \"x]>\" [<!-- ] > --><!ENTITY e 'a]>'>]><d>&e;</d>",
     "<d>{a]>}</d>"},
    {"element names as written, no namespace processing", "<a:b xmlns:a=\"u\" a:c=\"1\"/>",
     "<a:b xmlns:a=[u] a:c=[1]></a:b>"},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlParserEvents, ::testing::ValuesIn(kEventCases));

// ---------------------------------------------------------------------------
// Failures: an error event with kind and position, and failure.

struct FailureCase {
    const char* title;
    std::string document;
    XmlErrorKind kind;
    // Lines count from 1 and columns from 0. In <d>a & b</d> the ampersand is at column 5 and the
    // error is reported at 6, at the character that cannot continue a reference.
    int line;
    int column;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c)
{
    return os << c.title;
}

class XmlParserFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(XmlParserFailures, EndWithAnErrorEventAndFailure)
{
    const FailureCase& c = GetParam();
    auto parser = makeParser();
    Recorder recorder;
    EXPECT_EQ(parseText(*parser, c.document, recorder), DL_PARSE_ERROR);
    EXPECT_EQ(recorder.errors, 1);
    EXPECT_EQ(recorder.lastError.kind, c.kind) << utf8(recorder.lastError.message);
    EXPECT_FALSE(recorder.lastError.message.isEmpty());
    EXPECT_EQ(recorder.lastError.line, c.line);
    EXPECT_EQ(recorder.lastError.column, c.column);
    EXPECT_EQ(parser->lastError().kind, c.kind);
}

// The kind of failure decides the position. "<data><forms>" is reported at its end, column 13, but
// "<data><for" at 6, where the unfinished tag begins. The last case is reported at 35, the
// reference &e; in the content, and not at &u; inside the DOCTYPE. The NUL case gives its length,
// 8, since a plain literal would end at the NUL.
const FailureCase kFailureCases[] = {
    {"an empty document", "", XmlErrorKind::Malformed, 1, 0},
    {"only a declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", XmlErrorKind::Malformed, 1, 38},
    {"a truncated document", "<data><forms>", XmlErrorKind::Malformed, 1, 13},
    {"a truncated tag", "<data><for", XmlErrorKind::Malformed, 1, 6},
    {"a document without its last byte", "<data></data", XmlErrorKind::Malformed, 1, 6},
    {"mismatched end tag", "<d>\n  <a></b></d>", XmlErrorKind::Malformed, 2, 7},
    {"an ampersand that is no reference", "<d>a & b</d>", XmlErrorKind::Malformed, 1, 6},
    {"the column is that of the document as given, after rewritten references", "<d>&foo;&bar;&rnl; & </d>",
     XmlErrorKind::Malformed, 1, 20},
    {"the column after a rewritten TAB in an attribute", "<d a=\"\t&x;\t\"> & </d>", XmlErrorKind::Malformed, 1, 15},
    {"rewritten references on an earlier line do not shift the column", "<d>&foo;\n&bar;<</d>", XmlErrorKind::Malformed,
     2, 6},
    {"a duplicate attribute", "<d a=\"1\" a=\"2\"/>", XmlErrorKind::Malformed, 1, 9},
    {"text after the root element", "<d/>x", XmlErrorKind::Malformed, 1, 4},
    {"two root elements", "<d/><e/>", XmlErrorKind::Malformed, 1, 4},
    {"invalid UTF-8", "<d>\xFF</d>", XmlErrorKind::Malformed, 1, 3},
    {"a NUL byte", std::string("<d>\0</d>", 8), XmlErrorKind::Malformed, 1, 3},
    {"an encoding the parser does not accept", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><d/>",
     XmlErrorKind::Encoding, 1, 30},
    {"an undeclared entity inside a declared entity's text", "<!DOCTYPE d [<!ENTITY e \"&u;\">]><d>&e;</d>",
     XmlErrorKind::Malformed, 1, 35},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlParserFailures, ::testing::ValuesIn(kFailureCases));

TEST(XmlParser, ErrorPositionsIgnoreTheRewritingOfReferences)
{
    // The same document with same-length plain text in place of the references
    // fails at the same place.
    const std::string withReferences = "<d>\n<a b=\"&u;\t&v;\">&foo;&rnl;&bar;x &amp;rnl; <</a>\n</d>";
    // The replacement must keep each length: "&u;\t&v;" is 3 + 1 + 3 = 7 characters,
    // "&foo;&rnl;&bar;x" is 16 and "&amp;rnl;" is 9. After a change to one document the other has
    // to follow, or the columns no longer match.
    const std::string plain = "<d>\n<a b=\"xxxxxxx\">xxxxxxxxxxxxxxxx xxxxxxxxx <</a>\n</d>";
    auto parser = makeParser();
    Recorder a;
    Recorder b;
    EXPECT_EQ(parseText(*parser, withReferences, a), DL_PARSE_ERROR);
    EXPECT_EQ(parseText(*parser, plain, b), DL_PARSE_ERROR);
    EXPECT_EQ(a.lastError.line, 2);
    EXPECT_EQ(a.lastError.line, b.lastError.line);
    EXPECT_EQ(a.lastError.column, b.lastError.column);
    EXPECT_EQ(a.lastError.parserCode, b.lastError.parserCode);
}

// ---------------------------------------------------------------------------
// Stopping from a handler.

struct StopCase {
    const char* title;
    int stopAtEvent;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const StopCase& c)
{
    return os << c.title;
}

class XmlParserStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(XmlParserStops, AHandlerReturningStopEndsTheParseWithAbort)
{
    auto parser = makeParser();
    Recorder recorder;
    recorder.stopAtEvent = GetParam().stopAtEvent;
    // The document gives nine events: <d> is 0, <a> 1, </a> 2, <b> 3, the text 4, </b> 5, <c> 6,
    // </c> 7 and </d> 8. The case with index 4 relies on the short text arriving as one piece.
    EXPECT_EQ(parseText(*parser, "<d><a x=\"1\"/><b>text</b><c/></d>", recorder), DL_PARSE_ERROR);
    EXPECT_EQ(recorder.log, GetParam().expected);
    EXPECT_EQ(recorder.lastError.kind, XmlErrorKind::Aborted);
    EXPECT_EQ(recorder.errors, 1);
}

const StopCase kStopCases[] = {
    {"at the first start tag", 0, "<d>!1"},
    {"at an empty element's start tag: its end tag does not follow", 1, "<d><a x=[1]>!1"},
    {"at an end tag", 2, "<d><a x=[1]></a>!1"},
    {"at character data", 4, "<d><a x=[1]></a><b>{text}!1"},
    {"at the last end tag", 8, "<d><a x=[1]></a><b>{text}</b><c></c></d>!1"},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlParserStops, ::testing::ValuesIn(kStopCases));

// expat is C code, through whose frames an exception must not travel, so the exception has to
// become an error event. Its type decides the kind: NoMemory for std::bad_alloc, Aborted for the
// std::runtime_error.
TEST(XmlParser, AnExceptionOfAHandlerStopsTheParseWithoutLeavingIt)
{
    class Thrower : public Recorder {
    public:
        explicit Thrower(bool outOfMemory) : m_outOfMemory(outOfMemory) {}
        // Throws before Recorder::endElement can log or count anything, so the log stops at
        // "<d><a>" without "</a>".
        int endElement(const DLString& name) override
        {
            if (m_outOfMemory)
                throw std::bad_alloc();
            throw std::runtime_error("handler failure");
            return Recorder::endElement(name);
        }

    private:
        bool m_outOfMemory;
    };
    auto parser = makeParser();
    const std::string document = "<d><a/><b/></d>";
    Thrower failing(false);
    EXPECT_EQ(parseText(*parser, document, failing), DL_PARSE_ERROR);
    EXPECT_EQ(failing.log, "<d><a>!1");
    EXPECT_EQ(failing.lastError.kind, XmlErrorKind::Aborted);
    EXPECT_EQ(utf8(failing.lastError.message), "handler failed: handler failure");
    Thrower outOfMemory(true);
    EXPECT_EQ(parseText(*parser, document, outOfMemory), DL_PARSE_ERROR);
    EXPECT_EQ(outOfMemory.lastError.kind, XmlErrorKind::NoMemory);
    EXPECT_EQ(outOfMemory.errors, 1);

    Recorder recorder;
    EXPECT_EQ(parseText(*parser, document, recorder), DL_OK);
    EXPECT_EQ(recorder.log, "<d><a></a><b></b></d>");
}

// One parser takes a sound document, a truncated one and one in another encoding. The error of the
// second must be gone after the third, and the encoding must be taken from each document afresh.
TEST(XmlParser, ParsesSeveralDocumentsInTurn)
{
    auto parser = makeParser();
    Recorder first;
    EXPECT_EQ(parseText(*parser, "<d>&foo;</d>", first), DL_OK);
    Recorder broken;
    EXPECT_EQ(parseText(*parser, "<d>", broken), DL_PARSE_ERROR);
    EXPECT_EQ(parser->lastError().kind, XmlErrorKind::Malformed);
    Recorder second;
    EXPECT_EQ(parseText(*parser, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><e>\xE9</e>", second), DL_OK);
    EXPECT_EQ(second.log, "<e>{\xC3\xA9}</e>");
    EXPECT_EQ(parser->lastError().kind, XmlErrorKind::None);
}

// ---------------------------------------------------------------------------
// Texts as UTF-16.

TEST(XmlParser, DeliversUtf16WithSurrogatePairs)
{
    auto parser = makeParser();
    Recorder recorder;
    ASSERT_EQ(parseText(*parser, "<v>a\xF0\x9F\x98\x80&rnl;&nnl;\xE2\x82\xAC</v>", recorder), DL_OK);
    // The joined units are compared because the UTF-8 log would not show the pair. U+1F600 less
    // 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give
    // 0xDE00.
    EXPECT_EQ(recorder.joined, std::u16string(u"a\xD83D\xDE00\r\n\x20AC"));
}

// Writes unit by unit without looking at surrogate pairs, so a test can also produce an unpaired
// one. "<" (0x003C) becomes 3C 00 in little-endian order and 00 3C in big-endian order.
std::string utf16Bytes(const std::u16string& text, bool littleEndian, bool bom)
{
    std::string bytes;
    auto put = [&](char16_t u) {
        const char lo = static_cast<char>(u & 0xFF);
        const char hi = static_cast<char>(u >> 8);
        bytes += littleEndian ? lo : hi;
        bytes += littleEndian ? hi : lo;
    };
    if (bom)
        put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return bytes;
}

struct Utf16Case {
    const char* title;
    bool littleEndian;
    bool bom;
    bool dropLastByte;
};

std::ostream& operator<<(std::ostream& os, const Utf16Case& c)
{
    return os << c.title;
}

class XmlParserUtf16 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(XmlParserUtf16, ReadsUtf16Documents)
{
    const Utf16Case& c = GetParam();
    // The text has to end with something after </data>, here a line feed. dropLastByte cuts that
    // unit in half and the parse must still succeed; without the line feed the cut would hit the
    // end tag, which TruncatedUtf16IsMalformed expects to fail.
    const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<data>\n\t<language>English</language>\n"
                                u"\t<form name=\"\x00C9t\xD83D\xDE00 &amp;rnl;&rnl;&foo;\">  </form>\n</data>\n";
    std::string bytes = utf16Bytes(text, c.littleEndian, c.bom);
    if (c.dropLastByte)
        bytes.pop_back(); // as the forms reader does
    auto parser = makeParser();
    Recorder recorder;
    ASSERT_EQ(parseText(*parser, bytes, recorder), DL_OK) << utf8(recorder.lastError.message);
    // In the attribute &amp;rnl; reads back as the literal text &rnl;, the bare &rnl; as CR, and
    // &foo; stays as written, just as in UTF-8 input. The two spaces are kept because form has no
    // child.
    EXPECT_EQ(recorder.log, "<data><language>{English}</language><form name=[\xC3\x89t\xF0\x9F\x98\x80 &rnl;\r&foo;]>"
                            "{  }</form></data>");
}

const Utf16Case kUtf16Cases[] = {
    {"little-endian with byte-order mark", true, true, false},
    {"big-endian with byte-order mark", false, true, false},
    {"little-endian without byte-order mark", true, false, false},
    {"big-endian without byte-order mark", false, false, false},
    {"little-endian without the file's last byte", true, true, true},
    {"big-endian without the file's last byte", false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlParserUtf16, ::testing::ValuesIn(kUtf16Cases));

TEST(XmlParser, RefusesUtf16WithAnUnpairedSurrogate)
{
    const std::string bytes = utf16Bytes(u"<d>\n ab\xD800x</d>", true, true);
    auto parser = makeParser();
    Recorder recorder;
    EXPECT_EQ(parseText(*parser, bytes, recorder), DL_PARSE_ERROR);
    EXPECT_EQ(recorder.lastError.kind, XmlErrorKind::Encoding);
    EXPECT_EQ(recorder.lastError.line, 2);
    EXPECT_EQ(recorder.lastError.column, 3);
}

TEST(XmlParser, TruncatedUtf16IsMalformed)
{
    std::string bytes = utf16Bytes(u"<data></data>", true, true);
    bytes.resize(bytes.size() - 1); // the last byte of a file that ends with the end tag
    auto parser = makeParser();
    Recorder recorder;
    EXPECT_EQ(parseText(*parser, bytes, recorder), DL_PARSE_ERROR);
    EXPECT_EQ(recorder.lastError.kind, XmlErrorKind::Malformed);
}

// ---------------------------------------------------------------------------
// Large and hostile documents.

TEST(XmlParser, LongTextArrivesInPiecesThatJoinToTheWholeText)
{
    std::string value;
    // Multiples of 7 become &rnl;, the other multiples of 5 a space and the rest x, so references
    // and white space fall at many different offsets in the input.
    for (int i = 0; i < 200000; ++i)
        value += (i % 7 == 0) ? "&rnl;" : (i % 5 == 0 ? " " : "x");
    const std::string document = "<v>" + value + "</v>";
    auto parser = makeParser();
    Recorder recorder;
    ASSERT_EQ(parseText(*parser, document, recorder), DL_OK);
    EXPECT_GT(recorder.pieces, 1);
    std::u16string expected;
    // Has to follow the same rule as the loop that built value. Each five-byte &rnl; is one CR
    // here, so expected has 200000 units.
    for (int i = 0; i < 200000; ++i)
        expected += (i % 7 == 0) ? u'\r' : (i % 5 == 0 ? u' ' : u'x');
    EXPECT_EQ(recorder.joined, expected);
}

TEST(XmlParser, LongWhiteSpaceOnlyValueIsKeptWhole)
{
    // Whether these spaces matter is known only at </v>, so none may be lost before that. The line
    // feeds around v are dropped, which leaves exactly 300000 units.
    const std::string spaces(300000, ' ');
    auto parser = makeParser();
    Recorder recorder;
    ASSERT_EQ(parseText(*parser, "<d>\n<v>" + spaces + "</v>\n</d>", recorder), DL_OK);
    EXPECT_EQ(recorder.joined, std::u16string(300000, u' '));
}

TEST(XmlParser, HundredThousandNestedUnknownElements)
{
    const int depth = 100000;
    std::string document = "<data>";
    for (int i = 0; i < depth; ++i)
        document += "<unknown>";
    document += "x";
    for (int i = 0; i < depth; ++i)
        document += "</unknown>";
    document += "</data>";
    const CpuStopwatch work;
    auto parser = makeParser();
    Recorder recorder;
    ASSERT_EQ(parseText(*parser, document, recorder), DL_OK);
    EXPECT_EQ(recorder.starts, depth + 1);
    EXPECT_EQ(recorder.joined, u"x");
    EXPECT_LT(work.seconds(), 10.0);

    // Truncated in the middle of the nesting.
    Recorder truncated;
    // The document has 6 + 900000 + 1 + 1000000 + 7 = 1900014 bytes. The cut at 950007 falls after
    // 5000 of the end tags and leaves 95001 elements open, <data> among them.
    EXPECT_EQ(parseText(*parser, document.substr(0, document.size() / 2), truncated), DL_PARSE_ERROR);
    EXPECT_EQ(truncated.lastError.kind, XmlErrorKind::Malformed);
}

TEST(XmlParser, UnboundedNestingRunsIntoTheMemoryLimitInsteadOfExhaustingMemory)
{
    // Each open element costs expat far more memory than its three bytes:
    // 4 million of them would need well over the limit.
    std::string document;
    // 12 MiB is 12582912 bytes, enough for 4000000 tags of 3 bytes, so the string does not
    // reallocate while it grows.
    document.reserve(12u << 20);
    for (int i = 0; i < 4000000; ++i)
        document += "<a>";
    const CpuStopwatch work;
    auto parser = makeParser();
    Recorder recorder;
    EXPECT_EQ(parseText(*parser, document, recorder), DL_PARSE_ERROR);
    EXPECT_EQ(recorder.lastError.kind, XmlErrorKind::NoMemory) << utf8(recorder.lastError.message);
    // Fewer starts than tags show that the parse was cut off on the way. Had it reached the end of
    // the input, the missing end tags would have made it Malformed.
    EXPECT_LT(recorder.starts, 4000000);
    EXPECT_LT(work.seconds(), 30.0);

    Recorder after;
    EXPECT_EQ(parseText(*parser, "<d>ok</d>", after), DL_OK);
}

struct AttackCase {
    const char* title;
    std::string document;
};

std::ostream& operator<<(std::ostream& os, const AttackCase& c)
{
    return os << c.title;
}

// Each level names the one below it ten times, so lol9 stands for 10^9 copies of "lol", 3 billion
// characters, from a document of less than one kilobyte.
std::string billionLaughs(bool inAttribute)
{
    std::string d = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        d += "<!ENTITY lol" + std::to_string(level) + " \"";
        // The base entity has no number, so level 1 must refer to lol. A name that is not
        // declared, such as lol0, would end the parse as Malformed and not as Amplification.
        for (int i = 0; i < 10; ++i)
            d += level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
        d += "\">\n";
    }
    d += "]>\n";
    // In the attribute the whole value has to be built before the start tag can be delivered, so a
    // handler would get no chance to stop the expansion.
    d += inAttribute ? "<lolz a=\"&lol9;\"/>" : "<lolz>&lol9;</lolz>";
    return d;
}

std::string quadraticBlowup()
{
    // 50000 references of 3 bytes to an entity of 50000 characters turn about 200 KB of input into
    // 2.5 billion characters. Nothing is nested, so a limit on depth alone would not catch it.
    std::string d = "<!DOCTYPE d [<!ENTITY a \"" + std::string(50000, 'a') + "\">]><d>";
    for (int i = 0; i < 50000; ++i)
        d += "&a;";
    return d + "</d>";
}

std::string spacesLaughs()
{
    // White space alone may be dropped without reaching the handler, so the limit has to act on
    // the expansion itself and not on delivered text. Counting starts at s0, so level 1 needs no
    // special case; s9 is 10^9 times s0.
    std::string d = "<!DOCTYPE d [<!ENTITY s0 \"          \">";
    for (int level = 1; level <= 9; ++level) {
        d += "<!ENTITY s" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            d += "&s" + std::to_string(level - 1) + ";";
        d += "\">";
    }
    return d + "]><d>&s9;</d>";
}

class XmlParserAttacks : public ::testing::TestWithParam<AttackCase> {};

TEST_P(XmlParserAttacks, EntityExpansionIsStoppedQuickly)
{
    const CpuStopwatch work;
    auto parser = makeParser();
    Recorder recorder;
    EXPECT_EQ(parseText(*parser, GetParam().document, recorder), DL_PARSE_ERROR);
    EXPECT_EQ(recorder.lastError.kind, XmlErrorKind::Amplification) << utf8(recorder.lastError.message);
    EXPECT_LT(recorder.joined.size(), size_t(64) << 20);
    EXPECT_LT(work.seconds(), 10.0);
}

const AttackCase kAttackCases[] = {
    {"billion laughs in content", billionLaughs(false)},
    {"billion laughs in an attribute", billionLaughs(true)},
    {"quadratic blow-up", quadraticBlowup()},
    {"billion laughs of white space", spacesLaughs()},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlParserAttacks, ::testing::ValuesIn(kAttackCases));

TEST(XmlParser, TruncatedAndMutatedDocumentsNeverCrash)
{
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><special pcr=\"abc\"/>\n\t<forms><form id=\"300010010\" "
        "name=\"A &amp; B &rnl;\" icon=\"0\"><fields><field id=\"1\" name=\"x\" type=\"4\"><properties "
        "allowInsert=\"1\"><predefinedValues><value>  v&nnl;</value></predefinedValues></properties></field></fields>"
        "</form></forms>\n\t<items><item id=\"1\"><!-- c --><![CDATA[x]]><data>QUJD</data></item></items>\n</data>";
    auto parser = makeParser();
    // Each cut, from 0 to one byte short, must fail because the document ends with the '>' of its
    // root's end tag; a line feed after it would let the longest cut succeed. One parser serves
    // all runs, so state left by a broken document would show in a later one.
    for (size_t cut = 0; cut < document.size(); ++cut) {
        Recorder recorder;
        EXPECT_EQ(parseText(*parser, document.substr(0, cut), recorder), DL_PARSE_ERROR) << cut;
        EXPECT_EQ(recorder.errors, 1);
    }
    const char replacements[] = {'<', '>', '&', ';', '"', '\'', '!', '[', ']', '-', '?', '\t', '\0', '\xC3'};
    for (size_t at = 0; at < document.size(); ++at) {
        for (char c : replacements) {
            std::string mutated = document;
            mutated[at] = c;
            Recorder recorder;
            const int result = parseText(*parser, mutated, recorder);
            // Some changes leave the document well-formed, for example a ';' in place of a letter
            // of the text, so success is allowed. A failure must still bring exactly one error
            // event.
            EXPECT_TRUE(result == DL_OK || recorder.errors == 1);
        }
    }
    Recorder whole;
    EXPECT_EQ(parseText(*parser, document, whole), DL_OK);
}

} // namespace
