// Documents, forms files, language files and containers that follow their
// formats but not the exact layout our own writers produce: every reader must
// take them as the same content. Each table row is one way another program
// may lay the same content out; the model read from it is compared with the
// model read from our writer's layout (by writing both again).

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/Clock.h"
#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/FormsParser.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/XmlDataParser.h"
#include "tests/DataLib/ArchiveFileTestSupport.h"

namespace {

// Every table row carries its name: it names the test and is what a failure
// prints of the row.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    // GoogleTest accepts only names made of ASCII letters, digits and underscores, not empty and
    // not repeated within a suite, so the name of a new row has to keep to that.
    return info.param.name;
}

// The constraint limits this printer to types with a member called name; other types keep
// GoogleTest's own printing. The template must stay in the namespace of the row types, because
// GoogleTest finds PrintTo through the namespace of its argument.
template <typename Case>
requires requires(const Case& c)
{
    c.name;
}
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

using archive_test::asString;
using archive_test::text;

// --- generic rewritings of an XML text
// -----------------------------------------------

using Rewrite = std::function<std::string(const std::string&)>;

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again: "\n" to "\r\n" ends after one pass. The searched text must not be empty, or
// the loop would never end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// withoutDeclaration recognises a declaration by exactly these bytes, so the sample documents are
// built from this constant.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

std::string withoutDeclaration(const std::string& doc)
{
    // rfind with position 0 tests just the start of the text. A document that begins in another
    // way, such as with a byte-order mark or another spelling of the declaration, comes back
    // unchanged.
    return doc.rfind(kDeclaration, 0) == 0 ? doc.substr(kDeclaration.size()) : doc;
}

std::string withDeclaration(const std::string& doc, const std::string& declaration)
{
    return declaration + withoutDeclaration(doc);
}

// Applies f to every start tag or empty-element tag ("<name ...>" or
// "<name .../>"), given as its name and the text of its attributes.
std::string
eachStartTag(const std::string& doc,
             const std::function<std::string(const std::string& name, const std::string& attributes, bool empty)>& f)
{
    // A letter must follow "<", so end tags, declarations, comments and instructions do not match.
    // Group 1 is the element name, group 2 all attributes as one text, group 3 the slash of an
    // empty element. A ">" inside a quoted value does not end the tag. A tag with single quotes,
    // or with digits in an attribute name, does not match and passes through unchanged.
    static const std::regex tag(R"(<([A-Za-z][A-Za-z0-9]*)((?:\s+[A-Za-z]+\s*=\s*"[^"]*")*)\s*(/?)>)");
    std::string out;
    auto begin = std::sregex_iterator(doc.begin(), doc.end(), tag);
    size_t last = 0;
    // Copies the text between two matches as it stands and puts the callback's result in place of
    // each tag. `last` is the end of the previous match; the text behind the final tag is added
    // after the loop, so a document without matching tags comes back whole.
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        out += doc.substr(last, static_cast<size_t>(m.position()) - last);
        out += f(m[1].str(), m[2].str(), !m[3].str().empty());
        last = static_cast<size_t>(m.position() + m.length());
    }
    return out + doc.substr(last);
}

struct Attr {
    std::string name;
    std::string value;
};

// Takes attributes apart in their written order. The values stay escaped as they were, which is
// why tagOf can write them back without escaping anything.
std::vector<Attr> attributesOf(const std::string& text)
{
    // The raw string needs its own delimiter, because the pattern contains a closing parenthesis
    // followed by a quote, which would end a plain raw string.
    static const std::regex attribute(R"re(([A-Za-z]+)\s*=\s*"([^"]*)")re");
    std::vector<Attr> list;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it)
        list.push_back({(*it)[1].str(), (*it)[2].str()});
    return list;
}

// Counterpart of attributesOf: writes a start tag or an empty-element tag from its parts. Values
// are written as they are, so the chosen quote character must not stand bare in any of them. The
// separator comes before each attribute, so a tag without attributes gets none.
std::string tagOf(const std::string& name, const std::vector<Attr>& attributes, bool empty,
                  const std::string& separator = " ", const std::string& quote = "\"")
{
    std::string out = "<" + name;
    for (const Attr& a : attributes)
        out += separator + a.name + "=" + quote + a.value + quote;
    return out + (empty ? "/>" : ">");
}

std::string reverseAttributes(const std::string& doc)
{
    return eachStartTag(doc, [](const std::string& name, const std::string& attrs, bool empty) {
        std::vector<Attr> list = attributesOf(attrs);
        std::reverse(list.begin(), list.end());
        return tagOf(name, list, empty);
    });
}

std::string explicitEndTags(const std::string& doc)
{
    return eachStartTag(doc, [](const std::string& name, const std::string& attrs, bool empty) {
        // The start tag is always written as a non-empty one; the end tag is added just where the
        // element was empty, since the others already have theirs further on in the text. <field
        // id="1"/> becomes <field id="1"></field>.
        return tagOf(name, attributesOf(attrs), false) + (empty ? "</" + name + ">" : "");
    });
}

// Works because the values write a quote or an apostrophe as an entity; a bare apostrophe in a
// value would end the attribute early.
std::string singleQuotes(const std::string& doc)
{
    return eachStartTag(doc, [](const std::string& name, const std::string& attrs, bool empty) {
        return tagOf(name, attributesOf(attrs), empty, " ", "'");
    });
}

std::string spaciousTags(const std::string& doc)
{
    return eachStartTag(doc, [](const std::string& name, const std::string& attrs, bool empty) {
        // XML allows white space before an attribute name, around "=" and before the closing
        // bracket, but not between "<" and the element name, so the name stays attached. Line
        // feeds, tabs and carriage returns are mixed to cover more than the plain space.
        std::string out = "<" + name;
        for (const Attr& a : attributesOf(attrs))
            out += "\n\t " + a.name + " =\t\"" + a.value + "\"";
        return out + (empty ? " \r\n/>" : "\n>");
    });
}

// Attribute names are compared without regard to case.
std::string upperCaseAttributeNames(const std::string& doc)
{
    return eachStartTag(doc, [](const std::string& name, const std::string& attrs, bool empty) {
        std::vector<Attr> list = attributesOf(attrs);
        // Changes the attribute names alone; element names and values keep their case. The cast to
        // unsigned char is needed because toupper is undefined for negative values other than EOF.
        for (Attr& a : list)
            std::transform(a.name.begin(), a.name.end(), a.name.begin(),
                           [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        return tagOf(name, list, empty);
    });
}

std::string unknownAttributes(const std::string& doc)
{
    // One unknown attribute goes before the known ones and one behind them, so the reader must
    // skip them at both ends. Tags that had no attributes get both as well.
    return eachStartTag(doc, [](const std::string& name, const std::string& attrs, bool empty) {
        std::vector<Attr> list = attributesOf(attrs);
        list.insert(list.begin(), {"vendorHint", "first"});
        list.push_back({"vendorExtra", "42"});
        return tagOf(name, list, empty);
    });
}

// Rewrites every purely numeric attribute value.
std::string eachNumber(const std::string& doc, const std::function<std::string(bool negative, const std::string&)>& f)
{
    // The whole value must be digits with at most a leading minus, so "Tahoma", "#" and empty
    // values stay as they are. A name made of digits alone would be rewritten like a number and
    // change the content, so sample texts in attributes must not look like that. Numbers in
    // element texts are not touched.
    static const std::regex number("^(-?)([0-9]+)$");
    return eachStartTag(doc, [&](const std::string& name, const std::string& attrs, bool empty) {
        std::vector<Attr> list = attributesOf(attrs);
        for (Attr& a : list) {
            std::smatch m;
            if (std::regex_match(a.value, m, number))
                a.value = f(!m[1].str().empty(), m[2].str());
        }
        return tagOf(name, list, empty);
    });
}

std::string signedNumbers(const std::string& doc)
{
    // 255 becomes +000255 and -1 becomes -0001: the sign stays in front of the added zeros.
    return eachNumber(doc, [](bool negative, const std::string& digits) {
        return std::string(negative ? "-" : "+") + "000" + digits;
    });
}

std::string paddedNumbers(const std::string& doc)
{
    // The spaces go outside the sign, so -1 becomes "  -1  " and never "-  1".
    return eachNumber(doc, [](bool negative, const std::string& digits) {
        return std::string("  ") + (negative ? "-" : "") + digits + "  ";
    });
}

std::string manyLeadingZeros(const std::string& doc)
{
    // 300 zeros leave the value as it is but make the text far longer than any 32-bit number,
    // which a reader with a limit on digits or a short buffer would not survive.
    return eachNumber(doc, [](bool negative, const std::string& digits) {
        return std::string(negative ? "-" : "") + std::string(300, '0') + digits;
    });
}

std::string noLineBreaks(const std::string& doc)
{
    // Removes line feeds and tabs everywhere, not just between tags. This keeps the content
    // because values in the documents write their line breaks as &rnl;&nnl; and not as raw
    // characters.
    return replaceAll(replaceAll(doc, "\n", ""), "\t", "");
}

std::string crlf(const std::string& doc)
{
    return replaceAll(doc, "\n", "\r\n");
}

std::string spacesAndBlankLines(const std::string& doc)
{
    // Line breaks are doubled and indented wherever the document has some. The second step serves
    // documents whose root follows the declaration directly, where there was no line break to
    // double.
    std::string out = replaceAll(replaceAll(doc, "\t", "    "), "\n", "\n\n  ");
    return replaceAll(out, "?><", "?>\n\n<");
}

// A text between every two tags (of which there are no others in the
// documents: all their texts stand alone in an element).
std::string betweenTags(const std::string& doc, const std::string& what)
{
    // The line breaks go first, so that neighbouring tags touch and can be found as "><". An
    // element with nothing between its start and end tag matches too, so the inserted text may
    // land inside an empty value, which must still read as empty.
    return replaceAll(noLineBreaks(doc), "><", ">" + what + "<");
}

std::string comments(const std::string& doc)
{
    // Nothing may stand before the declaration.
    return kDeclaration + "<!-- before the root -->" + betweenTags(withoutDeclaration(doc), "<!-- a note -->") +
           "<!-- after -->";
}

std::string instructions(const std::string& doc)
{
    // The declaration also ends in ">", so with the root right behind it the first instruction
    // stands between the two. The last one follows the end of the root.
    return betweenTags(doc, "<?vendor hint=\"x\"?>") + "<?vendor end?>";
}

std::string doctype(const std::string& doc)
{
    return withDeclaration(doc, kDeclaration + "\n<!DOCTYPE data>\n");
}

std::string byteOrderMark(const std::string& doc)
{
    // The mark is the UTF-8 form of U+FEFF and has to be the very first bytes, even before the
    // declaration.
    return "\xEF\xBB\xBF" + doc;
}

// The two texts of the documents outside ASCII, as character references.
std::string characterReferences(const std::string& doc)
{
    // Decimal and hexadecimal references are mixed to cover both. The steps do not disturb each
    // other: each looks for a whole sequence or entity, and the "&#" written by an earlier step is
    // none of them.
    std::string out = replaceAll(doc, "\xC3\xA9", "&#233;"); // é
    out = replaceAll(out, "\xF0\x9F\x98\x80", "&#x1F600;");  // 😀
    out = replaceAll(out, "&lt;", "&#60;");
    out = replaceAll(out, "&amp;", "&#x26;");
    out = replaceAll(out, "&quot;", "&#34;");
    return out;
}

// Characters that need no escaping written as they stand.
std::string fewerEscapes(const std::string& doc)
{
    // Just these two may stand bare both in text and in double-quoted values. "&" and "<" always
    // need escaping, and a bare double quote would end an attribute value, so those entities stay.
    return replaceAll(replaceAll(doc, "&gt;", ">"), "&apos;", "'");
}

// Decodes UTF-8 into code points.
std::vector<uint32_t> codePoints(const std::string& utf8)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        // The lead byte gives the length of the sequence, and the mask keeps its payload bits;
        // each following byte adds six more. For C3 A9, n is 2 and the mask 0x1F: 0xC3 gives 3,
        // then 3 << 6 | 0x29 is 0xE9. The input must be well-formed UTF-8, because following bytes
        // are taken without a check.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k)
            cp = cp << 6 | (static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(cp);
        i += static_cast<size_t>(n);
    }
    return out;
}

// The document in a single-byte encoding: characters up to `highest` as
// bytes, the others as character references.
std::string singleByte(const std::string& doc, const std::string& encoding, uint32_t highest)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
    // With a limit of 0xFF, é (U+00E9) becomes the byte E9; with 0x7F it becomes &#233;. The emoji
    // U+1F600 becomes &#128512; in both. References are allowed in values and texts but not in
    // names, so element and attribute names have to be ASCII.
    for (uint32_t cp : codePoints(withoutDeclaration(doc))) {
        if (cp <= highest)
            out += static_cast<char>(cp);
        else
            out += "&#" + std::to_string(cp) + ";";
    }
    return out;
}

// The text as UTF-16 code units in the given byte order, without a
// byte-order mark.
std::string utf16Units(const std::string& utf8, bool littleEndian)
{
    std::string out;
    // The braces build a string of exactly two bytes. That matters because one of them is zero for
    // ASCII characters, and a string built from a character pointer would stop there.
    auto unit = [&](uint32_t u) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        out += littleEndian ? std::string{low, high} : std::string{high, low};
    };
    for (uint32_t cp : codePoints(utf8)) {
        // Code points from 0x10000 up need two units, a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600: its upper bits give 0x3D and so D83D, its lower ten bits 0x200 and so DE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// The document in UTF-16 with a byte-order mark, declared so.
std::string utf16(const std::string& doc, bool littleEndian)
{
    // The result is full of zero bytes, so it must be handed on with its size, as the tests do
    // with data() and size().
    return (littleEndian ? "\xFF\xFE" : "\xFE\xFF") +
           utf16Units("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + withoutDeclaration(doc), littleEndian);
}

// One way to lay out an XML text: the rewrite takes a document and returns the same content
// written differently. The name becomes part of the test name.
struct Layout {
    const char* name;
    Rewrite rewrite;
};

// The layouts every XML reader must take as the same content.
std::vector<Layout> xmlLayouts()
{
    // Three suites run through this table: data documents, item fragments and forms files. A new
    // row is therefore tried on all three and must keep the content of each. The first row changes
    // nothing and shows that the comparison itself holds before any layout is tried.
    return {
        {"WriterLayout", [](const std::string& d) { return d; }},
        {"NoLineBreaks", noLineBreaks},
        {"CrLf", crlf},
        {"SpacesAndBlankLines", spacesAndBlankLines},
        {"AttributesReversed", reverseAttributes},
        {"ExplicitEndTags", explicitEndTags},
        {"SingleQuotes", singleQuotes},
        {"WhiteSpaceInsideTags", spaciousTags},
        {"UnknownAttributes", unknownAttributes},
        {"AttributeNamesUpperCase", upperCaseAttributeNames},
        {"SignedZeroPaddedNumbers", signedNumbers},
        {"NumbersWithSpaces", paddedNumbers},
        {"NumbersWith300LeadingZeros", manyLeadingZeros},
        {"NoDeclaration", withoutDeclaration},
        {"DeclarationUpperCase",
         [](const std::string& d) { return withDeclaration(d, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"); }},
        {"DeclarationSingleQuotedStandalone",
         [](const std::string& d) {
             // Combines several liberties at once: single quotes, an encoding name in mixed case,
             // the standalone attribute, a space before the closing "?>" and a line break behind
             // it.
             return withDeclaration(d, "<?xml version='1.0' encoding='Utf-8' standalone='yes' ?>\r\n");
         }},
        {"DeclarationWithoutEncoding",
         [](const std::string& d) { return withDeclaration(d, "<?xml version=\"1.0\"?>"); }},
        {"ByteOrderMark", byteOrderMark},
        {"ByteOrderMarkNoDeclaration", [](const std::string& d) { return byteOrderMark(withoutDeclaration(d)); }},
        {"Iso88591", [](const std::string& d) { return singleByte(d, "ISO-8859-1", 0xFF); }},
        {"UsAscii", [](const std::string& d) { return singleByte(d, "US-ASCII", 0x7F); }},
        {"Latin1Alias", [](const std::string& d) { return singleByte(d, "latin1", 0xFF); }},
        {"Iso88591Alias", [](const std::string& d) { return singleByte(d, "ISO_8859-1", 0xFF); }},
        {"AsciiAlias", [](const std::string& d) { return singleByte(d, "ascii", 0x7F); }},
        {"Utf16LittleEndian", [](const std::string& d) { return utf16(d, true); }},
        {"Utf16BigEndian", [](const std::string& d) { return utf16(d, false); }},
        {"CharacterReferences", characterReferences},
        {"FewerEscapes", fewerEscapes},
        {"Comments", comments},
        {"ProcessingInstructions", instructions},
        {"Doctype", doctype},
    };
}

// --- the data document
// -----------------------------------------------------------------

// Every kind of element and attribute, with texts that need escaping and
// texts outside ASCII.
const std::string kDocumentSource = kDeclaration + R"(<data><special pcr="QUJDREVGR0g="/>
<forms><form id="300000001" name="Caf&#233; &amp; &lt;Co&gt; &#x1F600;" icon="3" fieldDisplay="2">
<background color="16777215" image="600000003" placement="1" sound="600000003"/>
<nameFont name="Tahoma" size="9" color="255" effect="2"/>
<valueFont name="" size="8" color="-1" effect="24"/>
<fields>
<field id="400000001" name="Text" type="1"><properties linesEdit="3" linesShow="2"/></field>
<field id="400000002" name="Secret" type="2"><properties hidingChar="#" linesEdit="1" linesShow="0"/></field>
<field id="400000003" name="Check" type="3"/>
<field id="400000004" name="Combo" type="4"><properties allowInsert="1"><predefinedValues><value>one</value><value>tw&apos;o &amp; &#233;</value></predefinedValues></properties></field>
<field id="400000005" name="Photo" type="5"/>
<field id="400000006" name="Radio" type="6"><properties putInNewLine="1"><predefinedValues><value>a</value><value>b</value></predefinedValues></properties></field>
</fields></form></forms>
<categories>
<category id="100000001" name="Top" icon="1" parentCategory="0" defaultForm="300000001" encrypted="0" dateCreated="1000" dateLastModified="2000"/>
<category id="100000002" name="Vault &quot;1&quot;" icon="2" parentCategory="100000001" defaultForm="300000001" encrypted="1" dateCreated="1001" dateLastModified="2001"/>
</categories>
<items>
<item id="200000001" name="Plain é😀" icon="4" category="100000001" form="300000001" encrypted="0" originalSize="0" dateCreated="1002" dateLastModified="-1" fieldDisplay="4">
<nameFont name="Courier" size="10" color="65280" effect="4"/><valueFont name="Arial" size="11" color="0" effect="0"/>
<background color="12345" image="0" placement="2" sound="0"/>
<fields><field id="400000001">line 1&rnl;&nnl;line 2 &lt;x&gt; &amp; &quot;q&quot; &apos;a&apos; é😀</field><field id="400000002">p@ss</field><field id="400000003">1</field><field id="400000005">600000001</field><field id="400000004"></field></fields>
<files><file id="600000001"/><file id="600000003"/></files></item>
<item id="200000002" name="Locked" icon="5" category="100000002" form="300000001" encrypted="1" originalSize="77" dateCreated="1003" dateLastModified="2003" fieldDisplay="1"><data>QUJDRA==</data><files><file id="600000002"/></files></item>
</items>
<files>
<file id="600000001" name="p.png" originalName="C:\pics\p.png" type="5" encrypted="0" itemID="200000001" itemFieldID="400000005" dateCreated="1004"/>
<file id="600000002" name="s.txt" originalName="s.txt" type="6" encrypted="1" itemID="200000002" itemFieldID="0" dateCreated="1005"/>
<file id="600000003" name="snd.wav" originalName="/home/u/snd.wav" type="6" encrypted="0" itemID="200000001" itemFieldID="0" dateCreated="1006"/>
</files></data>)";

// The archive read from a data document, written again by our writer; empty
// when the read fails.
std::string documentReadBack(const std::string& document, int* code = nullptr, DataLib* into = nullptr)
{
    DataLib local;
    // With `into`, the archive that was read stays with the caller, who can work on it further, as
    // fragmentReadBack does. Without it, the local one serves just for the read and the write.
    DataLib& lib = into ? *into : local;
    XmlDataParser parser(lib);
    const int rc = parser.readDocument(document.data(), document.size());
    if (code)
        *code = rc;
    if (rc != 0)
        return std::string();
    (void)lib.linkAllFileFields();
    // Comparing documents written by our writer removes differences of layout: two inputs with the
    // same content must give the same bytes here, whatever their own form was.
    return asString(lib.buildDataDocument());
}

// The hand-written source, read once and written by our writer. The layout tests start from this
// text, so their expected result is our own writer's output and not a copy kept by hand. It is
// built at the first call and shared by the tests after that.
const std::string& canonicalDocument()
{
    static const std::string canonical = [] {
        // Starts at -1 so that a read that never set the code would not pass for a success. A
        // failure is reported in whichever test asks for the document first.
        int code = -1;
        std::string doc = documentReadBack(kDocumentSource, &code);
        EXPECT_EQ(0, code);
        // The saving procedure stores the document without its last LF.
        if (!doc.empty() && doc.back() == '\n')
            doc.pop_back();
        return doc;
    }();
    return canonical;
}

class DataDocumentLayoutTest : public ::testing::TestWithParam<Layout> {};

// Rewrites the canonical document, reads it, writes it again and compares. The code is checked
// before the text because a failed read returns an empty string, which alone would not tell why.
TEST_P(DataDocumentLayoutTest, ReadsTheSameArchive)
{
    const std::string& canonical = canonicalDocument();
    ASSERT_FALSE(canonical.empty());
    const std::string variant = GetParam().rewrite(canonical);
    int code = -1;
    const std::string back = documentReadBack(variant, &code);
    ASSERT_EQ(0, code) << variant;
    // canonicalDocument has removed the last line feed that the writer puts at the end, so it is
    // added again for the comparison.
    EXPECT_EQ(canonical + "\n", back) << variant;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataDocumentLayoutTest, ::testing::ValuesIn(xmlLayouts()), caseName<Layout>);

// The layout tests compare the canonical document with rewrites of itself, so content lost in the
// very first read would go unnoticed there. This test looks for the delicate pieces of the source
// by their text: escapes, characters outside ASCII, line breaks in values, the check record, the
// protected block and a file field.
TEST(DataDocumentLayoutTest, CanonicalHoldsEverythingOfTheSource)
{
    const std::string& canonical = canonicalDocument();
    for (const char* part :
         {"name=\"Caf\xC3\xA9 &amp; &lt;Co&gt; \xF0\x9F\x98\x80\"", "<value>tw&apos;o &amp; \xC3\xA9</value>",
          "line 1&rnl;&nnl;line 2 &lt;x&gt; &amp; &quot;q&quot; &apos;a&apos; "
          "\xC3\xA9\xF0\x9F\x98\x80</field>",
          "pcr=\"QUJDREVGR0g=\"", "<data>QUJDRA==</data>", "hidingChar=\"#\"", "<field id=\"400000005\">600000001<"})
        EXPECT_NE(std::string::npos, canonical.find(part)) << part;
}

// Content the item fragment reader must take the same way.
const std::string kFragmentSource = kDeclaration + R"(<item><nameFont name="N" size="7" color="1" effect="2"/>
<valueFont name="V" size="8" color="3" effect="4"/><background color="5" image="0" placement="1" sound="0"/>
<fields><field id="400000001">top &amp; &lt;secret&gt; é&rnl;&nnl;😀</field><field id="400000002">pw</field></fields></item>)";

// Reads an item fragment into the protected item of the canonical document and returns the
// fragment our writer builds from it. Each call begins with a library of its own, so nothing of an
// earlier fragment can take part in a comparison.
std::string fragmentReadBack(const std::string& fragment, int* code)
{
    DataLib lib;
    int rc = -1;
    documentReadBack(canonicalDocument(), &rc, &lib);
    // The id belongs to "Locked", the one item of the sample that is stored encrypted.
    Item* locked = lib.itemById(200000002);
    if (rc != 0 || !locked) {
        *code = -1;
        return std::string();
    }
    XmlDataParser parser(lib);
    *code = parser.readItemFragment(fragment.data(), fragment.size(), locked);
    if (*code != 0)
        return std::string();
    // The item is looked up by its id once more, so the fragment is built from what the library
    // holds after the read.
    return asString(lib.itemById(200000002)->buildItemFragment());
}

class ItemFragmentLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(ItemFragmentLayoutTest, ReadsTheSameContent)
{
    int code = -1;
    // The source is brought into our writer's layout first, as with the data document, and the
    // variants are made from that.
    const std::string canonical = fragmentReadBack(kFragmentSource, &code);
    ASSERT_EQ(0, code);
    // Makes sure the value has really arrived; otherwise two fragments that both lost it would
    // compare as equal.
    ASSERT_NE(std::string::npos, canonical.find("top &amp; &lt;secret&gt; \xC3\xA9&rnl;&nnl;\xF0\x9F\x98\x80"));
    const std::string variant = GetParam().rewrite(canonical);
    const std::string back = fragmentReadBack(variant, &code);
    ASSERT_EQ(0, code) << variant;
    EXPECT_EQ(canonical, back) << variant;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ItemFragmentLayoutTest, ::testing::ValuesIn(xmlLayouts()), caseName<Layout>);

// Documents that leave out what may be left out, or carry what the reader
// ignores; each check looks at what was read.
struct DocumentCase {
    // One document with the code its read must return. The check runs for refused documents too,
    // where it makes sure that nothing was taken over.
    const char* name;
    std::string document;
    int expectedCode; // of the read
    std::function<void(DataLib&)> check;
};

// The form that the small documents share. Field 400000001 is a text box and 400000002 a check
// box; items in the table refer to them by these ids.
const std::string kMinimalForm = R"(<form id="300000001" name="F"><fields><field id="400000001" name="A" type="1"/>)"
                                 R"(<field id="400000002" name="B" type="3"/></fields></form>)";

std::string minimalDocument(const std::string& categories, const std::string& items = "")
{
    // The order of the lists matters: the forms come before the categories that name them as
    // default form. The table below has a row with these two exchanged, which the reader refuses
    // with code 19.
    return "<data><forms>" + kMinimalForm + "</forms><categories>" + categories + "</categories><items>" + items +
           "</items></data>";
}

// Leaves out the icon, the parent and both dates, so it also serves as the sample for what the
// reader fills in for a category.
const std::string kMinimalCategory = R"(<category id="100000001" name="C" defaultForm="300000001" encrypted="0"/>)";

std::vector<DocumentCase> documentCases()
{
    // Rows with code 0 must be read, and their check tells what the content has to be. The rows
    // that expect 19 mark the limits of tolerance; loosening the reader there would make them
    // fail.
    return {
        {"OnlyTheRoot", "<data/>", 0, [](DataLib& lib) { EXPECT_TRUE(lib.forms().empty()); }},
        {"EmptyListsWithEndTags",
         "<data><special "
         "pcr=''></special><forms></forms><categories></categories>"
         "<items></items><files></files></data>",
         0, [](DataLib& lib) { EXPECT_TRUE(lib.checkRecord().empty()); }},
        {"FormWithoutBackgroundFontsOrProperties", minimalDocument(""), 0,
         [](DataLib& lib) {
             ASSERT_EQ(1u, lib.forms().size());
             const Form& form = *lib.forms()[0];
             // What was left out is compared with a newly made Form, and further down with a new
             // Field, rather than with numbers repeated here. A changed default therefore needs no
             // change in this test.
             const Form defaults(&lib);
             EXPECT_EQ(defaults.icon(), form.icon());
             EXPECT_EQ(defaults.fieldDisplay(), form.fieldDisplay());
             EXPECT_EQ(defaults.backgroundColour(), form.backgroundColour());
             EXPECT_TRUE(defaults.labelFont().equals(form.labelFont()));
             ASSERT_EQ(2, form.fieldCount());
             const Field defaultField(&lib);
             EXPECT_EQ(defaultField.linesEdit(), form.fields()[0]->linesEdit());
             EXPECT_EQ(defaultField.linesShow(), form.fields()[0]->linesShow());
             EXPECT_EQ(FIELD_CHECKBOX, form.fields()[1]->type());
         }},
        {"CategoryWithoutDatesIconOrParent", minimalDocument(kMinimalCategory), 0,
         [](DataLib& lib) {
             ASSERT_EQ(1u, lib.categories().size());
             const Category& c = *lib.categories()[0];
             EXPECT_EQ(0, c.parentCategory());
             // A category without dates gets the time of reading. The tolerance of 120 seconds
             // leaves room for a slow run between the read and this line; both dates must be the
             // same value.
             const auto now = static_cast<int32_t>(
                 std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                     .count());
             EXPECT_NEAR(now, c.dateCreated(), 120);
             EXPECT_EQ(c.dateCreated(), c.dateLastModified());
         }},
        {"ChildCategoryBeforeItsParent",
         minimalDocument(R"(<category id="100000002" name="Child" parentCategory="100000001" )"
                         R"(defaultForm="300000001" encrypted="0"/>)" +
                         kMinimalCategory),
         0,
         [](DataLib& lib) {
             // The parent is not known yet when the child is read, so the reader must accept the
             // unknown id at that point. Whether the tree is sound is then asked of
             // validateCategories, which returns 0 here.
             EXPECT_EQ(2u, lib.categories().size());
             EXPECT_EQ(0, lib.validateCategories());
         }},
        {"ItemWithOnlyItsAttributes",
         minimalDocument(kMinimalCategory,
                         R"(<item id="200000001" name="I" category="100000001" form="300000001" encrypted="0"/>)"),
         0,
         [](DataLib& lib) {
             // Without a list of fields the item has no values at all. This differs from the next
             // row, where fields are named but empty and each still counts as a value.
             ASSERT_EQ(1u, lib.items().size());
             EXPECT_TRUE(lib.items()[0]->values().empty());
         }},
        {"ItemFieldAsEmptyElementAndAsEndTag",
         minimalDocument(kMinimalCategory,
                         R"(<item id="200000001" name="I" category="100000001" form="300000001" encrypted="0">)"
                         R"(<fields><field id="400000001"/><field id="400000002"></field></fields></item>)"),
         0,
         [](DataLib& lib) {
             // <field .../> and <field ...></field> mean the same in XML: both must give an entry
             // with an empty text, not a missing one.
             ASSERT_EQ(1u, lib.items().size());
             ASSERT_EQ(2u, lib.items()[0]->values().size());
             EXPECT_TRUE(lib.items()[0]->valueText(400000001).isEmpty());
             EXPECT_TRUE(lib.items()[0]->valueText(400000002).isEmpty());
         }},
        {"ValueSplitByCommentAndInstruction",
         minimalDocument(kMinimalCategory,
                         R"(<item id="200000001" name="I" category="100000001" form="300000001" encrypted="0">)"
                         R"(<fields><field id="400000001">ab<!-- c -->cd<?x y?>ef &#x41;</field></fields></item>)"),
         0, [](DataLib& lib) { EXPECT_EQ("abcdef A", lib.items().at(0)->valueText(400000001).toUtf8()); }},
        {"LineBreakAsCharacterReferences",
         minimalDocument(kMinimalCategory,
                         R"(<item id="200000001" name="I" category="100000001" form="300000001" encrypted="0">)"
                         R"(<fields><field id="400000001">a&#13;&#10;b&#xD;&#xA;c</field></fields></item>)"),
         0, [](DataLib& lib) { EXPECT_EQ("a\r\nb\r\nc", lib.items().at(0)->valueText(400000001).toUtf8()); }},
        {"ValueWithEveryReferenceKind",
         minimalDocument(kMinimalCategory,
                         R"(<item id="200000001" name="&#73;&#x74;em &amp;&lt;&gt;&quot;&apos;" )"
                         R"(category="100000001" form="300000001" encrypted="0"><fields>)"
                         R"(<field id="400000001">&amp;&lt;&gt;&quot;&apos;&#233;&#x1F600;&unknown;</field>)"
                         R"(</fields></item>)"),
         0,
         [](DataLib& lib) {
             // The five predefined entities and both kinds of numeric reference are resolved in
             // attributes and in texts alike. An entity the reader does not know is kept as it was
             // written, so &unknown; arrives with its ampersand and semicolon.
             const Item& item = *lib.items().at(0);
             EXPECT_EQ("Item &<>\"'", item.name().toUtf8());
             EXPECT_EQ("&<>\"'\xC3\xA9\xF0\x9F\x98\x80&unknown;", item.valueText(400000001).toUtf8());
         }},
        {"UnknownElementsEverywhere",
         "<data><vendor a='1'><note>n</note></vendor><forms><vendor/>" +
             replaceAll(kMinimalForm, "<fields>", "<vendor>x</vendor><fields>") + "</forms><categories>" +
             kMinimalCategory +
             R"(<vendor/></categories><items><item id="200000001" name="I" category="100000001" )"
             R"(form="300000001" encrypted="0"><vendor><note>n</note></vendor><fields><field id="400000001">v)"
             R"(</field></fields></item></items><files/><vendor/></data>)",
         0,
         [](DataLib& lib) {
             // The unknown elements stand at the level of the lists, inside lists, inside a form
             // and inside an item, some with children or text. The counts show that none of them
             // was taken for a form, category or item, and that the reader found its place again
             // behind each.
             EXPECT_EQ(1u, lib.forms().size());
             EXPECT_EQ(1u, lib.categories().size());
             ASSERT_EQ(1u, lib.items().size());
             EXPECT_EQ("v", lib.items()[0]->valueText(400000001).toUtf8());
         }},
        {"LongNameAndValue",
         minimalDocument(R"(<category id="100000001" name=")" + std::string(200000, 'n') +
                             R"(" defaultForm="300000001" encrypted="0"/>)",
                         R"(<item id="200000001" name="I" category="100000001" form="300000001" encrypted="0">)"
                         "<fields><field id=\"400000001\">" +
                             std::string(3000000, 'v') + "</field></fields></item>"),
         0,
         [](DataLib& lib) {
             // Both texts must arrive in full length: 200000 characters from an attribute and
             // 3000000 from an element. A fixed buffer or a value cut at some limit would show
             // here.
             EXPECT_EQ(200000, lib.categories().at(0)->name().length());
             EXPECT_EQ(3000000, lib.items().at(0)->valueText(400000001).length());
         }},
        {"EncryptedBlockWrappedOverLines",
         minimalDocument(R"(<category id="100000001" name="C" defaultForm="300000001" encrypted="1"/>)",
                         R"(<item id="200000001" name="I" category="100000001" form="300000001" encrypted="1" )"
                         "originalSize=\"9\"><data>\n  QUJD\n  REVG\n</data></item>"),
         0,
         [](DataLib& lib) {
             // The block is kept as the text that was in the document, with its inner line break
             // and indentation. The check searches for the inner part, so it says nothing about
             // white space at the ends.
             const ByteBuffer& block = lib.items().at(0)->encryptedBlock();
             EXPECT_NE(std::string::npos, asString(block).find("QUJD\n  REVG"));
         }},
        // What the format itself refuses stays refused.
        {"ItemWithoutProtectionStateIsRefused",
         minimalDocument(kMinimalCategory, R"(<item id="200000001" name="I" category="100000001" form="300000001"/>)"),
         19, [](DataLib& lib) { EXPECT_TRUE(lib.items().empty()); }},
        {"CategoriesBeforeFormsAreRefused",
         "<data><categories>" + kMinimalCategory + "</categories><forms>" + kMinimalForm + "</forms></data>", 19,
         [](DataLib& lib) { EXPECT_TRUE(lib.categories().empty()); }},
        {"EncodingNotAcceptedIsRefused", "<?xml version='1.0' encoding='windows-1252'?><data/>", 19,
         [](DataLib& lib) { EXPECT_TRUE(lib.forms().empty()); }},
        {"CdataContentIsNotRead",
         minimalDocument(kMinimalCategory,
                         R"(<item id="200000001" name="I" category="100000001" form="300000001" encrypted="0">)"
                         R"(<fields><field id="400000001"><![CDATA[hidden]]></field></fields></item>)"),
         0, [](DataLib& lib) { EXPECT_TRUE(lib.items().at(0)->valueText(400000001).isEmpty()); }},
    };
}

class DataDocumentCaseTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DataDocumentCaseTest, ReadsAsTheFormatSays)
{
    const DocumentCase& c = GetParam();
    DataLib lib;
    XmlDataParser parser(lib);
    // EXPECT and not ASSERT, so that the check still runs and reports what was read when the code
    // is not the expected one.
    EXPECT_EQ(c.expectedCode, parser.readDocument(c.document.data(), c.document.size()));
    c.check(lib);
}

INSTANTIATE_TEST_SUITE_P(Cases, DataDocumentCaseTest, ::testing::ValuesIn(documentCases()), caseName<DocumentCase>);

// --- forms-definition files
// ------------------------------------------------------------

const std::string kFormsSource = kDeclaration + R"(
<data>
	<language>Fran&#231;ais</language>
	<forms>
		<form name="Carte &amp; &lt;co&gt;" icon="7">
			<background color="255" image="0" placement="1" sound="0"/>
			<nameFont name="Tahoma" size="9" color="16711680" effect="2"/>
			<valueFont name="Arial" size="8" color="0" effect="4"/>
			<field name="Num&#233;ro" type="text">
				<properties lines="3"/>
			</field>
			<field name="When" type="date">
				<properties linesEdit="2" linesShow="1"/>
			</field>
			<field name="PIN" type="pwd">
				<properties lines="1" hidingChar="x"/>
			</field>
			<field name="Done" type="checkbox"/>
			<field name="Kind" type="combobox">
				<properties allowInsert="1"/>
				<predefinedValues>
					<value>a &amp; b</value>
					<value>&#x1F600;</value>
				</predefinedValues>
			</field>
			<field name="Photo" type="image"/>
			<field name="Pick" type="radiobutton">
				<properties putInNewLine="1"/>
				<predefinedValues><value>x</value><value>y</value></predefinedValues>
			</field>
		</form>
		<form name="Second">
			<field name="Only" type="text"><properties lines="1"/></field>
		</form>
	</forms>
</data>
)";

// Forms files have no comparison of their own here: the forms are read into an empty library and
// written as a data document, and two files count as equal when those documents are. The language
// name is not part of that document, so it is handed out separately.
std::string formsReadBack(const std::string& file, int* code, DLString* language = nullptr)
{
    DataLib lib;
    FormsParser parser(&lib);
    *code = parser.readForms(file.data(), file.size());
    if (language)
        *language = parser.languageName();
    return *code == 0 ? asString(lib.buildDataDocument()) : std::string();
}

class FormsFileLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(FormsFileLayoutTest, ReadsTheSameForms)
{
    int code = -1;
    DLString language;
    const std::string canonical = formsReadBack(kFormsSource, &code, &language);
    ASSERT_EQ(0, code);
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // without the break, the "a" of "ais" would be read as part of \xA7.
    ASSERT_EQ("Fran\xC3\xA7"
              "ais",
              language.toUtf8());
    // Here the hand-written source itself is rewritten, not a text from our writer, so its line
    // breaks, tabs and character references go through the rewriting as they stand.
    const std::string variant = GetParam().rewrite(kFormsSource);
    const std::string back = formsReadBack(variant, &code, &language);
    ASSERT_EQ(0, code) << variant;
    EXPECT_EQ(canonical, back) << variant;
    EXPECT_EQ("Fran\xC3\xA7"
              "ais",
              language.toUtf8());
    // Reading just the language name needs no library, hence the null pointer. It is checked on
    // the same variant because it has to cope with every layout as well as the full read does.
    FormsParser names(nullptr);
    int nameCode = -1;
    EXPECT_EQ("Fran\xC3\xA7"
              "ais",
              names.readLanguageName(variant.data(), variant.size(), &nameCode).toUtf8());
    EXPECT_EQ(0, nameCode);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FormsFileLayoutTest, ::testing::ValuesIn(xmlLayouts()), caseName<Layout>);

struct FormsCase {
    const char* name;
    std::string fieldXml; // one field of the only form
    int32_t type;
    int32_t linesEdit; // -1: not checked
    int32_t linesShow;
};

std::vector<FormsCase> formsCases()
{
    // "lines" sets both numbers at once: lines="2" must give 2 for linesEdit and for linesShow,
    // and "+003" gives 3 for both. The row with linesEdit="4" sets that number alone, so linesShow
    // is left unchecked.
    return {
        {"TypeNameUpperCase", R"(<field name="F" type="PWD"><properties lines="2"/></field>)", FIELD_PASSWORD, 2, 2},
        {"TypeNameMixedCase", R"(<field name="F" type="RadioButton"><properties putInNewLine="1"/></field>)",
         FIELD_RADIOBUTTON, -1, -1},
        // Attribute values keep their spaces: a type name with spaces around
        // it is no type name, and the field keeps the type it was made with.
        {"TypeNameWithSurroundingSpaces", R"(<field name="F" type="  pwd "/>)", 0, -1, -1},
        {"LinesWithSignAndZeros", R"(<field name="F" type="text"><properties lines="+003"/></field>)", FIELD_TEXTBOX, 3,
         3},
        {"PropertiesWithEndTag", R"(<field name="F" type="text"><properties linesEdit="4"></properties></field>)",
         FIELD_TEXTBOX, 4, -1},
        {"PredefinedValuesBeforeProperties",
         R"(<field name="F" type="combobox"><predefinedValues><value>v</value></predefinedValues>)"
         R"(<properties allowInsert="0"/></field>)",
         FIELD_COMBOBOX, -1, -1},
    };
}

class FormsFileCaseTest : public ::testing::TestWithParam<FormsCase> {};

TEST_P(FormsFileCaseTest, ReadsTheField)
{
    const FormsCase& c = GetParam();
    // Wraps the row's field into a file with a single form. The row must hold exactly one field,
    // as the test asserts that count before it looks at the type.
    const std::string file =
        "<data><language>L</language><forms><form name=\"Only\">" + c.fieldXml + "</form></forms></data>\n";
    DataLib lib;
    FormsParser parser(&lib);
    ASSERT_EQ(0, parser.readForms(file.data(), file.size()));
    ASSERT_EQ(1u, lib.forms().size());
    ASSERT_EQ(1, lib.forms()[0]->fieldCount());
    const Field& field = *lib.forms()[0]->fields()[0];
    EXPECT_EQ(c.type, field.type());
    if (c.linesEdit >= 0) {
        EXPECT_EQ(c.linesEdit, field.linesEdit());
    }
    if (c.linesShow >= 0) {
        EXPECT_EQ(c.linesShow, field.linesShow());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormsFileCaseTest, ::testing::ValuesIn(formsCases()), caseName<FormsCase>);

// Whole forms files laid out differently around the forms.
struct FormsFileCase {
    const char* name;
    std::string file;
    const char* language;
    size_t forms;
};

std::vector<FormsFileCase> formsFileCases()
{
    // Rows use this form once or twice, so the expected count also shows that two forms of the
    // same name are both kept. In the first row, the form inside <vendor> does not count, because
    // it stands outside the list of forms.
    const std::string form = R"(<form name="A"><field name="F" type="text"><properties lines="1"/></field></form>)";
    return {
        {"UnknownElementsOutsideTheForms",
         "<data><vendor><form "
         "name='ignored'/></vendor><language>L</language><meta "
         "a='1'>x</meta><forms>"
         "<group/>" +
             form + "<note>n</note>" + form + "</forms><trailer/></data>\n",
         "L", 2},
        {"LanguageAfterTheForms", "<data><forms>" + form + "</forms><language>Late</language></data>\n", "Late", 1},
        {"EmptyFormWithEndTags",
         "<data><language>L</language><forms><form name='E' icon='+02'></form>" + form + "</forms></data>\n", "L", 2},
        {"ByteOrderMarkAndCrLf",
         "\xEF\xBB\xBF<?xml version='1.0' "
         "encoding='UTF-8'?>\r\n<data>\r\n<language>L</language>\r\n<forms>\r\n" +
             form + "\r\n</forms>\r\n</data>\r\n",
         "L", 1},
    };
}

class FormsFileShapeTest : public ::testing::TestWithParam<FormsFileCase> {};

TEST_P(FormsFileShapeTest, ReadsEveryForm)
{
    const FormsFileCase& c = GetParam();
    DataLib lib;
    FormsParser parser(&lib);
    ASSERT_EQ(0, parser.readForms(c.file.data(), c.file.size()));
    EXPECT_EQ(c.forms, lib.forms().size());
    EXPECT_EQ(c.language, parser.languageName().toUtf8());
    // The name alone is read by a separate parser without a library. For the row with the language
    // behind the forms, this means that the search may not stop at the list of forms.
    FormsParser names(nullptr);
    int code = -1;
    EXPECT_EQ(c.language, names.readLanguageName(c.file.data(), c.file.size(), &code).toUtf8());
    EXPECT_EQ(0, code);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormsFileShapeTest, ::testing::ValuesIn(formsFileCases()), caseName<FormsFileCase>);

// --- language files
// ------------------------------------------------------------------

std::string utf16le(const std::string& utf8)
{
    // Adds no byte-order mark of its own, so a case decides by its text whether the file has one.
    return utf16Units(utf8, true);
}

struct LanguageCase {
    const char* name;
    std::string fileUtf8;                                      // written as UTF-16LE
    std::vector<std::pair<const char*, const char*>> expected; // key, text ("-undefined-" for none)
    const char* languageName;
};

std::vector<LanguageCase> languageCases()
{
    // The mark in UTF-8. It decodes to U+FEFF, and utf16le then writes it as the bytes FF FE, the
    // mark of a little-endian UTF-16 file.
    const std::string bom = "\xEF\xBB\xBF";
    // The key of the language name is written in a different case in several rows and must be
    // found each time. STR_URL has a second "=" in its text, so a line is divided at the first
    // one. The indented comment also contains "=" but must not become an entry. The row with the
    // long value checks the entry behind it, which is lost if the reader loses its place.
    return {
        {"WriterLayout",
         bom + "\r\nlanguage_name=Fran\xC3\xA7"
               "ais\r\nSTR_YES=Oui\r\nSTR_NO=Non\r\n",
         {{"STR_YES", "Oui"}, {"STR_NO", "Non"}},
         "Fran\xC3\xA7"
         "ais"},
        {"LineFeedsOnly",
         bom + "\nLANGUAGE_NAME=Deutsch\nSTR_YES=Ja\nSTR_NO=Nein\n",
         {{"STR_YES", "Ja"}, {"STR_NO", "Nein"}},
         "Deutsch"},
        {"LastLineWithoutLineBreak",
         bom + "\r\nLanguage_Name=Italiano\r\nSTR_YES=S\xC3\xAC",
         {{"STR_YES", "S\xC3\xAC"}},
         "Italiano"},
        {"NoByteOrderMark", "LANGUAGE_NAME=Polski\r\nSTR_YES=Tak\r\n", {{"STR_YES", "Tak"}}, "Polski"},
        {"CommentsSectionsAndBlankLines",
         bom + "\r\n// header\r\n    // indented "
               "comment=x\r\n[Section]\r\n-----\r\n\r\nLANGUAGE_NAME=Dansk\r\n"
               "STR_URL=http://x.y/?a=b\r\nSTR_YES=Ja\r\n",
         {{"STR_URL", "http://x.y/?a=b"}, {"STR_YES", "Ja"}, {"// indented comment", "-undefined-"}},
         "Dansk"},
        {"EscapesAndCharactersOutsideThePlane",
         bom + "\r\nLANGUAGE_NAME=X\r\nSTR_A=one\\ntwo\\tthree \xF0\x9F\x98\x80 "
               "%s=%d\r\n",
         {{"STR_A", "one\ntwo\tthree \xF0\x9F\x98\x80 %s=%d"}},
         "X"},
        {"LongValue",
         bom + "\r\nLANGUAGE_NAME=L\r\nSTR_LONG=" + std::string(40000, 'w') + "\r\nSTR_YES=Y\r\n",
         {{"STR_YES", "Y"}},
         "L"},
        {"FirstDefinitionWins",
         bom + "\r\nLANGUAGE_NAME=L\r\nSTR_YES=first\r\nSTR_YES=second\r\n",
         {{"STR_YES", "first"}},
         "L"},
    };
}

class LanguageFileCaseTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageFileCaseTest, ReadsTheTexts)
{
    const LanguageCase& c = GetParam();
    // The row's name is part of the file name, so rows do not overwrite each other's files.
    const std::string path = testOutputPath(std::string("tolerance-") + c.name + ".lng");
    archive_test::writeAll(path, utf16le(c.fileUtf8));
    DLLang lang;
    ASSERT_EQ(0, lang.loadLanguageFile(text(path)));
    for (const auto& [key, value] : c.expected)
        EXPECT_EQ(value, lang.translate(text(key)).toUtf8()) << key;
    // Reads the name from the file by its path, apart from the texts loaded above, so both ways of
    // reading see the same layout.
    EXPECT_EQ(c.languageName, lang.readLanguageName(text(path)).toUtf8());
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageFileCaseTest, ::testing::ValuesIn(languageCases()), caseName<LanguageCase>);

// --- the archive container
// -----------------------------------------------------------

using archive_test::Entry;
using archive_test::putU32At;
using archive_test::u32At;

// The document starts right behind the header. Four 32-bit numbers at 165, 169, 173 and 177
// describe it, and the 100 bytes from 181 to 280 complete the header.
constexpr size_t kDocumentAt = 281;

// An archive file taken apart so that a row can change one part. The document is held inflated and
// the entries as raw bytes; assemble brings the numbers in the header into line again.
struct Container {
    std::string header;   // the 281 bytes before the document
    std::string document; // inflated
    std::vector<Entry> entries;
};

Container split(const std::string& file)
{
    Container c;
    c.header = file.substr(0, kDocumentAt);
    c.document = archive_test::documentOf(file);
    c.entries = archive_test::entriesOf(file);
    return c;
}

// Counterpart of split. A failed compression is reported with EXPECT, because ASSERT cannot be
// used in a function that returns a value.
std::string assemble(const Container& c, int documentLevel = 6)
{
    std::string file = c.header;
    DLCrypt crypt;
    ByteBuffer packed;
    EXPECT_EQ(0, crypt.compressBuffer(reinterpret_cast<const uint8_t*>(c.document.data()), c.document.size(),
                                      documentLevel, packed));
    // The header describes the document by its packed size, its plain size, and the Adler-32 sums
    // of the plain and of the packed bytes, in this order. All four are written anew, since
    // another document or compression level changes them. The sums start from 1, as Adler-32
    // prescribes.
    putU32At(file, 165, static_cast<uint32_t>(packed.size()));
    putU32At(file, 169, static_cast<uint32_t>(c.document.size()));
    putU32At(file, 173,
             DLCrypt::adler32Signed(1, reinterpret_cast<const uint8_t*>(c.document.data()), c.document.size()));
    putU32At(file, 177, DLCrypt::adler32Signed(1, packed.data(), packed.size()));
    file += asString(packed);
    for (const Entry& e : c.entries)
        file += e.bytes;
    return file;
}

// The chunks of an entry, as (length, bytes) pieces.
std::vector<std::string> chunksOf(const Entry& e)
{
    std::vector<std::string> chunks;
    size_t at = archive_test::kEntryHeader;
    // Each chunk is four bytes of length followed by that many bytes. The loop ends when no
    // complete length is left, so an entry without chunks gives an empty list.
    while (at + 4 <= e.bytes.size()) {
        const uint32_t length = u32At(e.bytes, at);
        chunks.push_back(e.bytes.substr(at + 4, length));
        at += 4 + length;
    }
    return chunks;
}

// A plain entry cut again into pieces of pieceSize, compressed at level; a
// content that fills its last piece gets no empty chunk after it.
void rechunk(Entry& e, size_t pieceSize, int level)
{
    DLCrypt crypt;
    std::string content;
    // The chunks are inflated and joined first, since the new pieces are cut at other places than
    // the old ones. The buffer has the largest size a chunk may inflate to.
    for (const std::string& chunk : chunksOf(e)) {
        std::vector<uint8_t> piece(DLCrypt::kChunkCapacity);
        size_t got = 0;
        ASSERT_EQ(0, crypt.decompressChunk(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), piece.data(),
                                           piece.size(), got));
        content.append(reinterpret_cast<const char*>(piece.data()), got);
    }
    std::string area;
    size_t at = 0;
    // The body runs at least once, so empty content still gets one chunk. It stops as soon as the
    // content is used up: 100000 bytes in pieces of 50000 give two chunks and no empty third. In
    // pieces of 7000 they give 15, the last of 2000 bytes. The piece size must not be zero, or the
    // position would never advance.
    do {
        const size_t n = std::min(pieceSize, content.size() - at);
        std::vector<uint8_t> out(DLCrypt::compressChunkCapacity(n) + 64);
        size_t length = 0;
        ASSERT_EQ(0, crypt.compressChunk(reinterpret_cast<const uint8_t*>(content.data()) + at, n, level, out.data(),
                                         out.size(), length));
        std::string lengthBytes(4, '\0');
        putU32At(lengthBytes, 0, static_cast<uint32_t>(length));
        area += lengthBytes + std::string(reinterpret_cast<const char*>(out.data()), length);
        at += n;
    } while (at < content.size());
    e.bytes = e.bytes.substr(0, archive_test::kEntryHeader) + area;
    // The entry header holds the size of the chunk area at offset 18, which has changed with the
    // cutting. The other header bytes stay as the writer left them, including the ones at 26 to
    // 34; the row that overwrites those shows that opening does not depend on them.
    putU32At(e.bytes, 18, static_cast<uint32_t>(area.size()));
}

using ContainerRewrite = std::function<void(Container&)>;

// The rewrite changes the parts, and the level is handed to assemble for packing the document.
// Rows with an empty rewrite differ from our writer's file by the level at most.
struct ContainerCase {
    const char* name;
    ContainerRewrite rewrite;
    int documentLevel;
};

std::vector<ContainerCase> containerCases()
{
    return {
        {"WriterLayout", [](Container&) {}, 6},
        {"ReservedBlocksAndMarkerOfAnotherWriter",
         [](Container& c) {
             // Fills the areas that another writer may use differently: 100 bytes behind the first
             // one, 64 bytes with hexadecimal digits, the last 100 bytes of the header, and 100
             // bytes in each entry. Byte 0 and the four numbers from 165 to 180 keep their meaning
             // and are left alone.
             for (size_t i = 1; i < 101; ++i)
                 c.header[i] = '\0';
             for (size_t i = 101; i < 165; ++i)
                 c.header[i] = "0123456789abcdef"[i % 16];
             for (size_t i = 181; i < 281; ++i)
                 c.header[i] = ' ';
             for (Entry& e : c.entries)
                 for (size_t i = 35; i < 135; ++i)
                     e.bytes[i] = '\0';
         },
         6},
        {"DocumentCompressedAtLevel9", [](Container&) {}, 9},
        {"DocumentStoredUncompressed", [](Container&) {}, 0},
        {"EntriesInAnotherOrder", [](Container& c) { std::reverse(c.entries.begin(), c.entries.end()); }, 6},
        {"EntryChecksumsAndFormatByteNotExamined",
         [](Container& c) {
             // Puts values into these fields that do not fit the content. The archive must still
             // open with every file intact.
             for (Entry& e : c.entries) {
                 putU32At(e.bytes, 26, 0xDEADBEEF);
                 putU32At(e.bytes, 30, 0);
                 e.bytes[34] = 7;
             }
         },
         6},
        {"ExtraEntriesAfterTheListedOnes",
         [](Container& c) {
             // A copy of the first entry behind all others: the document lists that file once, so
             // the second entry has nothing that refers to it and must not disturb the opening.
             Entry extra = c.entries.front();
             c.entries.push_back(extra);
         },
         6},
        {"PlainEntriesInSmallChunksAtLevel9",
         [](Container& c) {
             // Whether an entry is protected is taken from the file's record in the document,
             // found by the entry's id. The document is therefore read into a library of its own
             // first. Protected entries stay as they are, because rechunk has to inflate the
             // chunks and can do so with plain ones alone.
             DataLib probe;
             XmlDataParser parser(probe);
             ASSERT_EQ(0, parser.readDocument(c.document.data(), c.document.size()));
             for (Entry& e : c.entries) {
                 const AttachedFile* record = probe.fileById(e.id);
                 ASSERT_NE(nullptr, record);
                 if (record->encrypted() == 0)
                     rechunk(e, 7000, 9);
             }
         },
         6},
        {"PlainEntriesWithoutTrailingEmptyChunk",
         [](Container& c) {
             DataLib probe;
             XmlDataParser parser(probe);
             ASSERT_EQ(0, parser.readDocument(c.document.data(), c.document.size()));
             // With pieces of 50000, the file of 100000 bytes added in the test fills its two
             // chunks exactly. The rewritten entry then ends without the empty chunk that our
             // writer adds.
             for (Entry& e : c.entries) {
                 if (probe.fileById(e.id)->encrypted() == 0)
                     rechunk(e, 50000, 1);
             }
         },
         6},
        {"DocumentLaidOutByAnotherWriter",
         [](Container& c) {
             // Another writer's line breaks, also inside the Base64 text of
             // the protected item (which ignores white space).
             std::string doc = crlf(reverseAttributes(c.document));
             // Matches just an element whose whole content is Base64 text. The root is called data
             // as well, but a tag follows its start, so it does not match. The line breaks are
             // converted before this step; done afterwards, the "\r\n" inserted below would become
             // "\r\r\n".
             const std::regex block("<data>([A-Za-z0-9+/=]+)</data>");
             std::string out;
             size_t last = 0;
             for (auto it = std::sregex_iterator(doc.begin(), doc.end(), block); it != std::sregex_iterator(); ++it) {
                 out += doc.substr(last, static_cast<size_t>(it->position()) - last);
                 std::string wrapped = "<data>\r\n";
                 const std::string b64 = (*it)[1].str();
                 // Cuts the Base64 text into lines of 76 characters; 100 characters give one line
                 // of 76 and one of 24.
                 for (size_t i = 0; i < b64.size(); i += 76)
                     wrapped += b64.substr(i, 76) + "\r\n";
                 out += wrapped + "</data>";
                 last = static_cast<size_t>(it->position() + it->length());
             }
             // `last` is still 0 when nothing matched, so this keeps the row from passing without
             // having wrapped any block.
             ASSERT_GT(last, 0u) << "no encrypted block in the sample";
             // Spaces around the check record's Base64 text, too.
             c.document = byteOrderMark(replaceAll(out + doc.substr(last), "pcr=\"", "pcr=\"  "));
         },
         6},
    };
}

// ArchiveFileTest already brings the fixture, so the parameter comes from WithParamInterface
// alone; TestWithParam would add a second test base class.
class ContainerLayoutTest : public archive_test::ArchiveFileTest,
                            public ::testing::WithParamInterface<ContainerCase> {};

// Saves the sample with our writer, takes the file apart, lets the row change it, writes it back
// to the same path and opens it. The inner block ends the life of the saving library before its
// file is read and replaced.
TEST_P(ContainerLayoutTest, OpensWithEveryFileAndProtectedItem)
{
    {
        DataLib lib;
        buildSample(lib);
        if (HasFatalFailure())
            return;
        // A plain file of two full pieces, which the writer ends with an
        // empty chunk.
        ASSERT_EQ(0, lib.itemById(archive_test::kPlainItem)->attachFile(source("docD", 100000)));
        ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    }
    Container container = split(archive_test::readAll(archivePath()));
    // Without a document or entries, the rewrites would have nothing to change and the rows would
    // prove nothing.
    ASSERT_FALSE(container.document.empty());
    ASSERT_FALSE(container.entries.empty());
    GetParam().rewrite(container);
    // An ASSERT inside a rewrite or in rechunk leaves just that function, so the test has to ask
    // for the failure itself before it goes on with half-changed parts. The same holds for
    // buildSample and openAndUnlock.
    if (HasFatalFailure())
        return;
    archive_test::writeAll(archivePath(), assemble(container, GetParam().documentLevel));

    // A new library, so that what expectSample compares comes from the rewritten file.
    DataLib lib;
    openAndUnlock(lib, archivePath());
    if (HasFatalFailure())
        return;
    expectSample(lib);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainerLayoutTest, ::testing::ValuesIn(containerCases()), caseName<ContainerCase>);

} // namespace
