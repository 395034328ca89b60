/*
 * Checks, byte for byte, the XML text that a streaming writer puts into a byte buffer, and the
 * data document built from an archive of forms, categories, items and attached files. The first
 * tests drive the writer directly and compare its output with literal strings, covering layout,
 * escaping, call order and buffer growth. Two of them also send the output through the parser and
 * compare the texts that come back. The later tests build records through a shared fixture that
 * owns one archive, then write either a single record or the whole document. Expected strings
 * contain exact tabs and line breaks, so a change in the writer's layout shows up in many tests at
 * once.
 */
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/XmlDataWriter.h"
#include "Common/DataLib/XmlHandler.h"
#include "Common/DataLib/XmlParser.h"

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Turns the buffer into a string by iterator range, so zero bytes and multi-byte sequences are
// kept and the length stays exact.
std::string bytes(const ByteBuffer& buffer)
{
    return std::string(buffer.begin(), buffer.end());
}

// What a writer on a fresh buffer produces from the calls.
template <typename Calls> std::string written(Calls calls)
{
    ByteBuffer buffer;
    // The writer appends to the caller's buffer, so the buffer is declared first and outlives it.
    // The result is read while the writer still exists and, in most uses, without finish(): what a
    // call writes must already be in the buffer when that call returns.
    XmlDataWriter writer(buffer);
    calls(writer);
    return bytes(buffer);
}

// ---------------------------------------------------------------------------
// The writer's own operations

TEST(XmlDataWriter, DeclarationIsExactlyThirtyEightBytesWithoutLineBreak)
{
    const std::string out = written([](XmlDataWriter& w) { w.writeDeclaration(); });
    EXPECT_EQ(out, kDeclaration);
    EXPECT_EQ(out.size(), 38u);
}

// The layout rule: a first child follows its parent's start tag on the same line, and a line break
// comes only after an element has ended. What follows that break is indented by the number of
// elements still open. After d ends, a and c are open, so e gets two tabs; the end tag of c then
// gets one, because only a remains around it.
TEST(XmlDataWriter, LayoutOfNestedEmptyAndTextElements)
{
    const std::string out = written([](XmlDataWriter& w) {
        w.writeDeclaration();
        w.startElement("a");
        w.startElement("b");
        w.integerAttribute("n", 1);
        w.endElement();
        w.startElement("c");
        w.startElement("d");
        w.textContent(DLString(u"x"));
        w.endElement();
        // Writing an empty text is not the same as writing no text. It closes the start tag, so e
        // ends as a start and end tag pair, while f, which gets no content call, collapses to the
        // short form.
        w.startElement("e");
        w.textContent(DLString());
        w.endElement();
        w.endElement();
        w.startElement("f");
        w.endElement();
        w.endElement();
        w.finish();
    });
    EXPECT_EQ(out, kDeclaration + "<a><b n=\"1\"/>\n"
                                  "\t<c><d>x</d>\n"
                                  "\t\t<e></e>\n"
                                  "\t</c>\n"
                                  "\t<f/>\n"
                                  "</a>\n");
}

TEST(XmlDataWriter, DeepNestingIndentsOneTabPerEnclosingElement)
{
    constexpr int kLevels = 40;
    // The start tags run together on one line and only the innermost, e39, is self-closed and
    // followed by a line break. The end tags then go from e38, with 38 tabs, down to e0 with none.
    std::string expected;
    for (int i = 0; i < kLevels; ++i)
        expected += "<e" + std::to_string(i) + (i + 1 < kLevels ? ">" : "/>\n");
    for (int i = kLevels - 2; i >= 0; --i)
        expected += std::string(static_cast<size_t>(i), '\t') + "</e" + std::to_string(i) + ">\n";
    EXPECT_EQ(written([](XmlDataWriter& w) {
                  for (int i = 0; i < kLevels; ++i)
                      w.startElement("e" + std::to_string(i));
                  for (int i = 0; i < kLevels; ++i)
                      w.endElement();
              }),
              expected);
}

TEST(XmlDataWriter, IntegersAreSignedDecimal)
{
    const std::string out = written([](XmlDataWriter& w) {
        w.startElement("n");
        w.integerAttribute("a", -1);
        w.integerAttribute("b", 0);
        w.integerAttribute("c", 7);
        // The smallest 32-bit value has no positive counterpart in the same type, so a conversion
        // that negates first and then prints digits would overflow here.
        w.integerAttribute("d", std::numeric_limits<int32_t>::min());
        w.integerAttribute("e", std::numeric_limits<int32_t>::max());
        w.endElement();
    });
    EXPECT_EQ(out, "<n a=\"-1\" b=\"0\" c=\"7\" d=\"-2147483648\" e=\"2147483647\"/>\n");
}

// One input in UTF-16 and the UTF-8 bytes expected for it. The same expectation serves for
// attributes and content, so the writer must escape quotes and apostrophes in content too,
// although XML does not require it there.
struct EscapeCase {
    std::u16string text;
    std::string escaped;
};

TEST(XmlDataWriter, TextsAreEscapedAndEncodedInAttributesAndContent)
{
    // Carriage return and line feed become the named references rnl and nnl, while a tab passes
    // unchanged. An ampersand typed by the user is escaped first, so a typed "&rnl;" cannot be
    // mistaken for a line break on reading. Each unpaired surrogate gives one U+FFFD and its
    // neighbours survive. The zero character needs the counted string constructor, since a literal
    // would end at it, and one expected string is split because the letter a would otherwise be
    // read as part of the hex escape.
    const EscapeCase cases[] = {
        {u"", ""},
        {u"plain", "plain"},
        {u"a<b&c\"d", "a&lt;b&amp;c&quot;d"},
        {u"it's > 2", "it&apos;s &gt; 2"},
        {u"one\r\ntwo", "one&rnl;&nnl;two"},
        {u"\n\r", "&nnl;&rnl;"},
        {u"   ", "   "},
        {u"\ttab", "\ttab"},
        // the writer's own references and other entities, typed by the user
        {u"&rnl;&nnl;&amp;&#10;", "&amp;rnl;&amp;nnl;&amp;amp;&amp;#10;"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600!", "\xF0\x9F\x98\x80!"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        // characters XML cannot carry become U+FFFD
        {std::u16string(1, u'\0') + u"\x01\x0B\x1F", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\uFFFE\uFFFF\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xD800), u'a', char16_t(0xDC00)}, "\xEF\xBF\xBD"
                                                                   "a\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDBFF)}, "\xEF\xBF\xBD"},
    };
    for (const EscapeCase& c : cases) {
        const DLString text(c.text);
        SCOPED_TRACE(c.escaped);
        // The same text goes through both output paths. In the empty case the attribute is still
        // written with an empty value, and the content form still gives separate start and end
        // tags.
        EXPECT_EQ(written([&](XmlDataWriter& w) {
                      w.startElement("v");
                      w.textAttribute("t", text);
                      w.endElement();
                  }),
                  "<v t=\"" + c.escaped + "\"/>\n");
        EXPECT_EQ(written([&](XmlDataWriter& w) {
                      w.startElement("v");
                      w.textContent(text);
                      w.endElement();
                  }),
                  "<v>" + c.escaped + "</v>\n");
    }
}

TEST(XmlDataWriter, LongTextIsWrittenWhole)
{
    // Longer than the writer's conversion scratch area, with multi-byte
    // characters and references across its boundaries.
    std::u16string text;
    std::string expected;
    // Each round adds four UTF-16 units and expects eleven bytes: four for the surrogate pair,
    // five for the escaped ampersand and two for the accented letter. A thousand rounds give 11000
    // bytes, so pairs and references keep landing at shifting offsets, and one split or dropped at
    // a boundary would break the comparison.
    for (int i = 0; i < 1000; ++i) {
        text += u"\U0001F600&\u00e9";
        expected += "\xF0\x9F\x98\x80&amp;\xC3\xA9";
    }
    EXPECT_EQ(written([&](XmlDataWriter& w) {
                  w.startElement("v");
                  w.textContent(DLString(text));
                  w.endElement();
              }),
              "<v>" + expected + "</v>\n");
}

TEST(XmlDataWriter, RawContentIsWrittenUnchanged)
{
    // The block holds an ampersand and a less-than sign on purpose: textContent would escape both,
    // rawContent must not. Callers therefore have to pass bytes that are already valid as element
    // content.
    const uint8_t block[] = {'Q', 'U', 'J', 'D', '+', '/', '=', '&', '<'};
    EXPECT_EQ(written([&](XmlDataWriter& w) {
                  w.startElement("data");
                  w.rawContent(block, sizeof(block));
                  w.endElement();
              }),
              "<data>QUJD+/=&<</data>\n");
    // Empty raw content still closes the start tag.
    EXPECT_EQ(written([&](XmlDataWriter& w) {
                  w.startElement("data");
                  w.rawContent(block, 0);
                  w.endElement();
              }),
              "<data></data>\n");
}

// Misplaced calls leave no bytes and do not disturb what follows. The text and end tag before a,
// the late attributes, the surplus end tag and the final raw byte all vanish, leaving just the one
// element.
TEST(XmlDataWriter, CallsInTheWrongStateAreIgnored)
{
    // Attributes after the start tag was closed; content and end tags with
    // nothing open.
    EXPECT_EQ(written([](XmlDataWriter& w) {
                  w.textContent(DLString(u"outside"));
                  w.endElement();
                  w.startElement("a");
                  w.textContent(DLString(u"x"));
                  w.textAttribute("late", DLString(u"1"));
                  w.integerAttribute("late", 1);
                  w.endElement();
                  w.endElement();
                  const uint8_t raw[] = {'r'};
                  w.rawContent(raw, 1);
                  w.textAttribute("t", DLString(u"1"));
              }),
              "<a>x</a>\n");
    // Nothing at all once finished.
    ByteBuffer buffer;
    XmlDataWriter writer(buffer);
    writer.startElement("a");
    // finish() does not complete open elements: the start tag stays cut off as "<a". It moves the
    // writer to Idle, where later calls add nothing, so a caller has to end its elements before
    // finishing.
    writer.finish();
    EXPECT_EQ(writer.state(), XmlDataWriter::State::Idle);
    writer.textAttribute("t", DLString(u"1"));
    writer.integerAttribute("i", 1);
    writer.textContent(DLString(u"x"));
    writer.startElement("b");
    writer.writeDeclaration();
    writer.endElement();
    EXPECT_EQ(bytes(buffer), "<a");
    EXPECT_EQ(writer.state(), XmlDataWriter::State::Idle);
    // Ignored calls do not count as a failure, so failed() cannot be used to detect calls made in
    // the wrong order.
    EXPECT_FALSE(writer.failed());
}

TEST(XmlDataWriter, TracksStateAndDepth)
{
    ByteBuffer buffer;
    XmlDataWriter writer(buffer);
    EXPECT_EQ(writer.state(), XmlDataWriter::State::Content);
    EXPECT_EQ(writer.depth(), 0);
    writer.writeDeclaration();
    EXPECT_EQ(writer.state(), XmlDataWriter::State::Content);
    writer.startElement("a");
    EXPECT_EQ(writer.state(), XmlDataWriter::State::StartTagOpen);
    // Starting b inside the still open tag of a closes that tag and raises the depth to 2. Ending
    // b lowers it to 1 and returns to Content, so from then on a takes children or text but no
    // more attributes.
    writer.startElement("b");
    EXPECT_EQ(writer.depth(), 2);
    writer.endElement();
    EXPECT_EQ(writer.state(), XmlDataWriter::State::Content);
    EXPECT_EQ(writer.depth(), 1);
    writer.endElement();
    EXPECT_EQ(writer.depth(), 0);
}

// The room grows by the largest of three amounts: the step of 10, half the current capacity, or
// what the append lacks. From 10 to 20 the step wins, as 13 bytes are needed. At 14 bytes, 40 more
// need 54, so the lack of 34 wins over two tens. From 54, half is 27, which beats the step and
// gives 81.
TEST(XmlDataWriter, GrowsByAStepHalfAgainItsRoomOrWhatTheAppendNeeds)
{
    ByteBuffer buffer = XmlDataWriter::makeBuffer(10);
    ASSERT_EQ(buffer.capacity(), 10u);
    XmlDataWriter writer(buffer, 10);
    writer.startElement("abcd"); // 5 bytes
    EXPECT_EQ(buffer.capacity(), 10u);
    writer.textAttribute("x", DLString(u"123")); // 13 bytes
    EXPECT_EQ(buffer.capacity(), 20u);
    writer.textContent(DLString(u"0123456789012345678901234567890123456789")); // ">" and 40 bytes
    EXPECT_EQ(buffer.capacity(), 54u);
    writer.endElement(); // "<" no longer fits: half again the room (more than one step)
    EXPECT_EQ(buffer.capacity(), 81u);
    EXPECT_EQ(bytes(buffer), "<abcd x=\"123\">0123456789012345678901234567890123456789</abcd>\n");
}

// Parses what the writer produced and gives back the attribute and the joined
// text of every element "v".
class ValueCollector : public XmlHandler {
public:
    int startElement(const DLString& name, const std::vector<XmlAttribute>& attributes) override
    {
        if (name == DLString(u"v")) {
            attributeValues.push_back(attributes.empty() ? u"<none>" : std::u16string(attributes[0].value.view()));
            texts.emplace_back();
        }
        return kContinue;
    }
    // A parser may deliver one text in several pieces, so they are joined. Text before the first v
    // is dropped. Text after the end of a v would still be added to it, so an exact match also
    // shows that the parser does not report the line breaks and tabs placed between elements.
    int characters(const DLString& text) override
    {
        if (!texts.empty())
            texts.back() += text.view();
        return kContinue;
    }
    std::vector<std::u16string> attributeValues;
    std::vector<std::u16string> texts;
};

// The texts are ones that a plain XML round trip would change. XML parsers normalise raw line
// ends, which is why these travel as references, and spaces or tabs at the edges are easily
// trimmed. A typed "&rnl;" must come back as those five characters and not as a carriage return.
TEST(XmlDataWriter, ItsReaderGetsBackEveryTextExactly)
{
    const std::u16string texts[] = {
        u"",
        u"   ",
        u" lead and trail  ",
        u"a\tb\t",
        u"one\r\ntwo\rthree\nfour",
        u"\r\n",
        u"&rnl;&nnl;",
        u"&amp;rnl;",
        u"<tag attr=\"v\">'x' & y</tag>",
        u"&#10;&unknown;",
        u"\u00e9\u20ac\U0001F600\U0010FFFF",
    };
    ByteBuffer buffer;
    XmlDataWriter writer(buffer);
    writer.writeDeclaration();
    writer.startElement("r");
    for (const std::u16string& text : texts) {
        writer.startElement("v");
        writer.textAttribute("t", DLString(text));
        writer.textContent(DLString(text));
        writer.endElement();
    }
    writer.endElement();
    writer.finish();

    auto parser = XmlParser::create();
    ASSERT_TRUE(parser);
    ValueCollector collector;
    ASSERT_EQ(parser->parse(buffer.data(), buffer.size(), collector), DL_OK) << bytes(buffer);
    // The count is asserted before the loop, because a missing element would make the indexing
    // below run past the end of the collected lists.
    ASSERT_EQ(collector.texts.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_TRUE(collector.attributeValues[i] == texts[i]) << i;
        EXPECT_TRUE(collector.texts[i] == texts[i]) << i;
    }
}

TEST(XmlDataWriter, TextsXmlCannotCarryStillGiveAReadableDocument)
{
    // The last entry holds a low surrogate followed by a high one. Both halves are present but in
    // the wrong order, so they form no character and must be replaced separately.
    const std::u16string bad[] = {
        std::u16string(1, u'\0'),
        u"\x01\x08\x0B\x0C\x1F",
        u"\uFFFE\uFFFF",
        std::u16string{char16_t(0xDC00), char16_t(0xD800)},
    };
    for (const std::u16string& text : bad) {
        ByteBuffer buffer;
        XmlDataWriter writer(buffer);
        writer.startElement("v");
        writer.textAttribute("t", DLString(text));
        writer.textContent(DLString(text));
        writer.endElement();
        auto parser = XmlParser::create();
        ASSERT_TRUE(parser);
        ValueCollector collector;
        ASSERT_EQ(parser->parse(buffer.data(), buffer.size(), collector), DL_OK) << bytes(buffer);
        // Replacement works per UTF-16 unit, so the length is kept: the five control characters
        // come back as five U+FFFD and the reversed surrogates as two.
        const std::u16string replaced(text.size(), u'\uFFFD');
        EXPECT_TRUE(collector.attributeValues.at(0) == replaced);
        EXPECT_TRUE(collector.texts.at(0) == replaced);
    }
}

// ---------------------------------------------------------------------------
// The records and the documents

constexpr int32_t kForm = 300000001;
// In these tests the leading digit of an identifier tells the kind of record: 1 for categories, 2
// for items, 3 for forms, 4 for fields, 5 for pictures and 6 for other files. This makes a
// mixed-up reference easy to spot in the expected strings.
constexpr int32_t kCategory = 100000001;
constexpr int32_t kItem = 200000001;
constexpr int32_t kPicture = 500000001;
constexpr int32_t kSound = 600000001;
constexpr int32_t kDocument = 600000002;

// Supplies the archive and helpers that create, fill and insert records. Each helper reads the raw
// pointer before handing the record over, because ownership passes to the archive, or to the form
// for a field. The returned pointers therefore stay valid only while that owner keeps the record.
// GoogleTest builds a new fixture for each test, so no records carry over.
class DataDocumentTest : public ::testing::Test {
protected:
    Form* addForm(int32_t id, const char16_t* name)
    {
        auto form = std::make_unique<Form>(&m_archive);
        EXPECT_EQ(form->setId(id), DL_OK);
        EXPECT_EQ(form->setName(DLString(name)), DL_OK);
        Form* raw = form.get();
        EXPECT_EQ(m_archive.insertObject(form), DL_OK);
        return raw;
    }

    // The field goes into its form and not directly into the archive, and it is written in the
    // order of these calls. That makes the call order part of the expected output.
    Field* addField(Form* form, int32_t id, const char16_t* name, int32_t type)
    {
        auto field = std::make_unique<Field>(&m_archive);
        EXPECT_EQ(field->setId(id), DL_OK);
        EXPECT_EQ(field->setName(DLString(name)), DL_OK);
        EXPECT_EQ(field->setType(type), DL_OK);
        Field* raw = field.get();
        EXPECT_EQ(form->addField(field), DL_OK);
        return raw;
    }

    Category* addCategory(int32_t id, const char16_t* name, int32_t parent, int32_t form)
    {
        auto category = std::make_unique<Category>(&m_archive);
        EXPECT_EQ(category->setId(id), DL_OK);
        EXPECT_EQ(category->setName(DLString(name)), DL_OK);
        category->setParent(parent);
        category->setDefaultForm(form);
        // Protection and both dates are set explicitly because a fresh category writes -1 for
        // them. The fixed numbers keep the output independent of the clock.
        EXPECT_EQ(category->setProtection(0, false), DL_OK);
        category->setDateCreated(1000);
        category->setDateLastModified(2000);
        Category* raw = category.get();
        EXPECT_EQ(m_archive.insertObject(category), DL_OK);
        return raw;
    }

    // An item with its values added; inserted into the archive.
    Item* addItem(int32_t id, const char16_t* name, int32_t category, int32_t form, int32_t state,
                  std::vector<FieldValue> values = {})
    {
        auto item = std::make_unique<Item>(&m_archive);
        EXPECT_EQ(item->setId(id), DL_OK);
        EXPECT_EQ(item->setName(DLString(name)), DL_OK);
        item->setCategory(category);
        item->setForm(form);
        item->setEncrypted(state);
        item->setDateCreated(3000);
        item->setDateLastModified(4000);
        for (const FieldValue& value : values) {
            // addValue takes over a unique_ptr, so each value is copied to the heap first and the
            // caller's list stays intact.
            auto copy = std::make_unique<FieldValue>(value);
            EXPECT_EQ(item->addValue(copy), DL_OK);
        }
        // A locked item is written from its encrypted block and not from its values, so the helper
        // gives it one. The length 8 is exactly the characters of the literal, without its
        // terminating zero.
        if (state == PROTECTION_LOCKED)
            item->fillEncryptedBuffer("QUJD+/==", 8);
        Item* raw = item.get();
        EXPECT_EQ(m_archive.insertObject(item), DL_OK);
        return raw;
    }

    AttachedFile* addFile(int32_t id, const char16_t* path, int32_t type, int32_t itemId, int32_t fieldId)
    {
        auto file = std::make_unique<AttachedFile>(&m_archive);
        EXPECT_EQ(file->setId(id), DL_OK);
        file->setOriginalName(DLString(path));
        // The stored file name is set for completeness, but the written name attribute is derived
        // from the original name.
        file->setFileName(DLString(path).fileName());
        file->setType(type);
        file->setItemID(itemId);
        file->setItemFieldID(fieldId);
        file->setDateCreated(5000);
        AttachedFile* raw = file.get();
        EXPECT_EQ(m_archive.insertObject(file), DL_OK);
        return raw;
    }

    // Writes one record at depth 0 and without a declaration. The same record inside a whole
    // document sits two levels deeper, so its continuation lines have two more tabs there. The
    // expected code is a parameter so that a refused write can be checked along with the bytes it
    // left.
    template <typename Record> static std::string writtenRecord(const Record& record, int expectedCode = DL_OK)
    {
        ByteBuffer buffer;
        XmlDataWriter writer(buffer);
        EXPECT_EQ(record.writeXml(writer), expectedCode);
        return bytes(buffer);
    }

    DataLib m_archive;
};

// The special element and the four lists are present even when there is nothing to list, so a
// reader can rely on the same frame. The capacity check shows that the buffer is reserved up front
// and not grown from nothing.
TEST_F(DataDocumentTest, EmptyArchiveGivesTheFixedDocument)
{
    const ByteBuffer document = XmlDataWriter::buildDataDocument(m_archive, DLString());
    EXPECT_EQ(bytes(document), kDeclaration + "<data><special pcr=\"\"/>\n"
                                              "\t<forms/>\n"
                                              "\t<categories/>\n"
                                              "\t<items/>\n"
                                              "\t<files/>\n"
                                              "</data>\n");
    EXPECT_GE(document.capacity(), XmlDataWriter::kDocumentCapacity);
}

TEST_F(DataDocumentTest, CheckRecordIsWrittenEscaped)
{
    const std::string out = bytes(XmlDataWriter::buildDataDocument(m_archive, DLString(u"QUJD&\"58\"")));
    const std::string expected = kDeclaration + "<data><special pcr=\"QUJD&amp;&quot;58&quot;\"/>\n\t<forms/>";
    EXPECT_EQ(out.substr(0, expected.size()), expected);
}

// Follows one item through its references: it names its category and form by identifier, and its
// own files list holds bare identifiers while the full file record stands in the list at the end.
// Element order differs between records, with the background before the fonts in a form and after
// them in an item.
TEST_F(DataDocumentTest, WholeDocumentLayout)
{
    Form* form = addForm(kForm, u"Notes");
    addField(form, 400000001, u"Text", FIELD_TEXTBOX);
    addCategory(kCategory, u"Home", 0, kForm);
    Item* item = addItem(kItem, u"Memo", kCategory, kForm, PROTECTION_NONE, {FieldValue(400000001, DLString(u"Hi"))});
    item->appendFileId(kDocument);
    addFile(kDocument, u"/home/u/a.txt", FILE_TYPE_OTHER, kItem, 0);

    const ByteBuffer document = XmlDataWriter::buildDataDocument(m_archive, DLString(u"PCR"));
    EXPECT_EQ(bytes(document),
              kDeclaration +
                  "<data><special pcr=\"PCR\"/>\n"
                  "\t<forms><form id=\"300000001\" name=\"Notes\" icon=\"0\" fieldDisplay=\"1\">"
                  "<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n"
                  "\t\t\t<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"0\"/>\n"
                  "\t\t\t<valueFont name=\"Arial\" size=\"12\" color=\"65280\" effect=\"1\"/>\n"
                  "\t\t\t<fields><field id=\"400000001\" name=\"Text\" type=\"1\">"
                  "<properties linesEdit=\"1\" linesShow=\"3\"/>\n"
                  "\t\t\t\t</field>\n"
                  "\t\t\t</fields>\n"
                  "\t\t</form>\n"
                  "\t</forms>\n"
                  "\t<categories><category id=\"100000001\" name=\"Home\" icon=\"1\" parentCategory=\"0\" "
                  "defaultForm=\"300000001\" encrypted=\"0\" dateCreated=\"1000\" dateLastModified=\"2000\"/>\n"
                  "\t</categories>\n"
                  "\t<items><item id=\"200000001\" name=\"Memo\" icon=\"2\" category=\"100000001\" "
                  "form=\"300000001\" encrypted=\"0\" originalSize=\"0\" dateCreated=\"3000\" "
                  "dateLastModified=\"4000\" fieldDisplay=\"1\">"
                  "<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"0\"/>\n"
                  "\t\t\t<valueFont name=\"Arial\" size=\"12\" color=\"65280\" effect=\"1\"/>\n"
                  "\t\t\t<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n"
                  "\t\t\t<fields><field id=\"400000001\">Hi</field>\n"
                  "\t\t\t</fields>\n"
                  "\t\t\t<files><file id=\"600000002\"/>\n"
                  "\t\t\t</files>\n"
                  "\t\t</item>\n"
                  "\t</items>\n"
                  "\t<files><file id=\"600000002\" name=\"a.txt\" originalName=\"/home/u/a.txt\" type=\"6\" "
                  "encrypted=\"0\" itemID=\"200000001\" itemFieldID=\"0\" dateCreated=\"5000\"/>\n"
                  "\t</files>\n"
                  "</data>\n");
}

// The higher identifier is inserted first for each kind of record, so output sorted by identifier
// would fail.
TEST_F(DataDocumentTest, RecordsAreWrittenInArchiveOrder)
{
    Form* second = addForm(300000009, u"B");
    addForm(300000002, u"A");
    addCategory(100000009, u"Z", 0, 300000009);
    addCategory(100000002, u"Y", 100000009, 300000002);
    addItem(200000009, u"I9", 0, 300000009, PROTECTION_NONE);
    addItem(200000002, u"I2", 100000002, 300000002, PROTECTION_NONE);
    addFile(600000009, u"z", FILE_TYPE_OTHER, 0, 0);
    addFile(600000003, u"y", FILE_TYPE_OTHER, 0, 0);
    (void)second;
    const std::string out = bytes(XmlDataWriter::buildDataDocument(m_archive, DLString()));
    const char* inOrder[] = {"<forms>",          "id=\"300000009\"", "id=\"300000002\"", "<categories>",
                             "id=\"100000009\"", "id=\"100000002\"", "<items>",          "id=\"200000009\"",
                             "id=\"200000002\"", "</items>",         "id=\"600000009\"", "id=\"600000003\""};
    size_t at = 0;
    for (const char* piece : inOrder) {
        // Each search starts just after the previous hit, which turns a plain find into an order
        // check. The pieces match an element's own id only, because references use other attribute
        // names such as defaultForm, category and itemID.
        const size_t found = out.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece;
        at = found + 1;
    }
}

// The field type decides the properties. Text fields get line counts, password fields a hiding
// character as well, combo boxes allowInsert and any predefined values, and radio buttons
// putInNewLine. Check boxes, images and the unknown type 7 get no properties element, so their
// field tag closes itself.
TEST_F(DataDocumentTest, FormWithEveryFieldTypeAndItsLook)
{
    Form* form = addForm(300000002, u"All");
    // The sound file needs a record in the archive: a form whose sound has none is written with
    // sound 0. The picture set below has no such condition.
    addFile(kSound, u"\\Windows\\ding.wav", FILE_TYPE_OTHER, 0, 0);
    form->setIcon(7);
    form->setFieldDisplay(LABELS_ABOVE);
    form->setBackgroundColour(255);
    form->setPicture(600000009); // written as stored, even without its record
    form->setPlacement(2);
    form->setSound(kSound);
    form->setLabelFont(FontSpec(DLString(), 8, 0, 30));
    form->setValueFont(FontSpec(DLString(u"Tahoma"), 9, 16711680, 2));

    Field* text = addField(form, 400000011, u"User", FIELD_TEXTBOX);
    text->setLinesEdit(2);
    // Zero is a value of its own and must be written as 0, not replaced by the default of 3.
    text->setLinesShow(0);
    addField(form, 400000012, u"PIN", FIELD_PASSWORD);
    addField(form, 400000013, u"Active", FIELD_CHECKBOX);
    Field* combo = addField(form, 400000014, u"Kind", FIELD_COMBOBOX);
    EXPECT_EQ(combo->addPredefinedValue(DLString(u"A&B")), DL_OK);
    EXPECT_EQ(combo->addPredefinedValue(DLString(u"   ")), DL_OK);
    addField(form, 400000015, u"Photo", FIELD_IMAGE);
    Field* radio = addField(form, 400000016, u"Size", FIELD_RADIOBUTTON);
    radio->setPutInNewLine(true);
    // Without predefined values the list element is left out altogether, unlike the fields list of
    // a form, which is written even when empty.
    Field* closed = addField(form, 400000017, u"Empty", FIELD_COMBOBOX);
    closed->setAllowInsert(false);
    Field* pin = addField(form, 400000018, u"Code", FIELD_PASSWORD);
    // The hiding character is handled as ordinary text: it may be longer than one character, is
    // escaped, and may lie outside the 16-bit range.
    pin->setHidingChar(DLString(u"<\U0001F512>"));
    addField(form, 400000019, u"Odd", 7);

    EXPECT_EQ(writtenRecord(*form),
              "<form id=\"300000002\" name=\"All\" icon=\"7\" fieldDisplay=\"4\">"
              "<background color=\"255\" image=\"600000009\" placement=\"2\" sound=\"600000001\"/>\n"
              "\t<nameFont name=\"\" size=\"8\" color=\"0\" effect=\"30\"/>\n"
              "\t<valueFont name=\"Tahoma\" size=\"9\" color=\"16711680\" effect=\"2\"/>\n"
              "\t<fields><field id=\"400000011\" name=\"User\" type=\"1\">"
              "<properties linesEdit=\"2\" linesShow=\"0\"/>\n"
              "\t\t</field>\n"
              "\t\t<field id=\"400000012\" name=\"PIN\" type=\"2\">"
              "<properties hidingChar=\"*\" linesEdit=\"1\" linesShow=\"3\"/>\n"
              "\t\t</field>\n"
              "\t\t<field id=\"400000013\" name=\"Active\" type=\"3\"/>\n"
              "\t\t<field id=\"400000014\" name=\"Kind\" type=\"4\"><properties allowInsert=\"1\">"
              "<predefinedValues><value>A&amp;B</value>\n"
              "\t\t\t\t\t<value>   </value>\n"
              "\t\t\t\t</predefinedValues>\n"
              "\t\t\t</properties>\n"
              "\t\t</field>\n"
              "\t\t<field id=\"400000015\" name=\"Photo\" type=\"5\"/>\n"
              "\t\t<field id=\"400000016\" name=\"Size\" type=\"6\"><properties putInNewLine=\"1\"/>\n"
              "\t\t</field>\n"
              "\t\t<field id=\"400000017\" name=\"Empty\" type=\"4\"><properties allowInsert=\"0\"/>\n"
              "\t\t</field>\n"
              "\t\t<field id=\"400000018\" name=\"Code\" type=\"2\">"
              "<properties hidingChar=\"&lt;\xF0\x9F\x94\x92&gt;\" linesEdit=\"1\" linesShow=\"3\"/>\n"
              "\t\t</field>\n"
              "\t\t<field id=\"400000019\" name=\"Odd\" type=\"7\"/>\n"
              "\t</fields>\n"
              "</form>\n");
}

TEST_F(DataDocumentTest, FormWithoutFieldsAndWithoutItsSoundRecord)
{
    Form* form = addForm(kForm, u"Bare");
    // No record with this identifier is inserted, so the reference is written as 0 instead of
    // pointing at nothing.
    form->setSound(600000077);
    EXPECT_EQ(writtenRecord(*form), "<form id=\"300000001\" name=\"Bare\" icon=\"0\" fieldDisplay=\"1\">"
                                    "<background color=\"16777215\" image=\"0\" placement=\"0\" sound=\"0\"/>\n"
                                    "\t<nameFont name=\"Arial\" size=\"12\" color=\"255\" effect=\"0\"/>\n"
                                    "\t<valueFont name=\"Arial\" size=\"12\" color=\"65280\" effect=\"1\"/>\n"
                                    "\t<fields/>\n"
                                    "</form>\n");
}

TEST_F(DataDocumentTest, CategoryWithDefaultsAndWithValues)
{
    // A record never inserted: dates and protection flag not set.
    const Category fresh;
    // A category can be written without belonging to an archive, whereas an item in that position
    // is refused with DL_NO_ARCHIVE.
    EXPECT_EQ(writtenRecord(fresh), "<category id=\"0\" name=\"\" icon=\"1\" parentCategory=\"0\" defaultForm=\"0\" "
                                    "encrypted=\"-1\" dateCreated=\"-1\" dateLastModified=\"-1\"/>\n");

    addForm(kForm, u"F");
    addCategory(kCategory, u"Top", 0, kForm);
    Category* child = addCategory(100000002, u"A \"B\" 'C' <D>", kCategory, kForm);
    child->setIcon(12);
    EXPECT_EQ(child->setProtection(1, false), DL_OK);
    EXPECT_EQ(writtenRecord(*child),
              "<category id=\"100000002\" name=\"A &quot;B&quot; &apos;C&apos; &lt;D&gt;\" icon=\"12\" "
              "parentCategory=\"100000001\" defaultForm=\"300000001\" encrypted=\"1\" dateCreated=\"1000\" "
              "dateLastModified=\"2000\"/>\n");
}

// Prepares one form with text, password and image fields, plus the file records those images need.
// There is one live picture and one that is inserted and then removed, so image values can be
// tested against a present, a never inserted and a deleted record.
class ItemDocumentTest : public DataDocumentTest {
protected:
    void SetUp() override
    {
        m_form = addForm(kForm, u"Card");
        addField(m_form, 400000011, u"Notes", FIELD_TEXTBOX);
        addField(m_form, 400000012, u"PIN", FIELD_PASSWORD);
        addField(m_form, 400000013, u"Remark", FIELD_TEXTBOX);
        addField(m_form, 400000015, u"Photo", FIELD_IMAGE);
        addField(m_form, 400000016, u"Scan", FIELD_IMAGE);
        addField(m_form, 400000017, u"Old scan", FIELD_IMAGE);
        addFile(kSound, u"ding.wav", FILE_TYPE_OTHER, 0, 0);
        addFile(kPicture, u"C:\\pic.jpg", FILE_TYPE_PICTURE, kItem, 400000015);
        addFile(500000003, u"C:\\old.jpg", FILE_TYPE_PICTURE, kItem, 400000017);
        // Inserting before removing matters: it makes 500000003 a deleted record, a different case
        // from 500000002, which never existed.
        EXPECT_EQ(m_archive.removeFile(500000003), DL_OK);
    }

    // A plain item holding every kind of value.
    Item* addPlainItem(int32_t state)
    {
        // An image value carries a file name and a picture identifier. Only the identifier is
        // written, and only if its record is live: pic.jpg gives 500000001, while gone.jpg and
        // old.jpg give an empty field. The blank and empty texts must stay distinct in the output.
        Item* item = addItem(kItem, u"Card <1>", 0, kForm, state,
                             {
                                 FieldValue(400000011, DLString(u"line1\r\nline2")),
                                 FieldValue(400000012, DLString(u"   ")),
                                 FieldValue(400000013, DLString()),
                                 FieldValue(400000015, DLString(u"pic.jpg"), kPicture),
                                 FieldValue(400000016, DLString(u"gone.jpg"), 500000002),
                                 FieldValue(400000017, DLString(u"old.jpg"), 500000003),
                             });
        item->setIcon(5);
        item->setFieldDisplay(LABELS_NONE);
        item->setOriginalSize(77);
        // Replaces the dates 3000 and 4000 given by addItem, so the expected strings below show 10
        // and 20.
        item->setDateCreated(10);
        item->setDateLastModified(20);
        item->setLabelFont(FontSpec(DLString(u"Courier"), 10, 1, 4));
        item->setValueFont(FontSpec(DLString(u"Courier"), 11, 2, 8));
        item->setBackgroundColour(12345);
        item->setPlacement(1);
        item->setSound(kSound);
        item->appendFileId(kDocument);
        item->appendFileId(500000003); // its record is deleted: still listed
        return item;
    }

    // Shared by the full record and the fragment, so both must write this part identically. It
    // starts right after the item's start tag, and its single tab fits because the item is the
    // outermost element in both cases.
    static constexpr const char* kPlainContent =
        "<nameFont name=\"Courier\" size=\"10\" color=\"1\" effect=\"4\"/>\n"
        "\t<valueFont name=\"Courier\" size=\"11\" color=\"2\" effect=\"8\"/>\n"
        "\t<background color=\"12345\" image=\"0\" placement=\"1\" sound=\"600000001\"/>\n"
        "\t<fields><field id=\"400000011\">line1&rnl;&nnl;line2</field>\n"
        "\t\t<field id=\"400000012\">   </field>\n"
        "\t\t<field id=\"400000013\"></field>\n"
        "\t\t<field id=\"400000015\">500000001</field>\n"
        "\t\t<field id=\"400000016\"></field>\n"
        "\t\t<field id=\"400000017\"></field>\n"
        "\t</fields>\n";

    Form* m_form = nullptr;
};

TEST_F(ItemDocumentTest, PlainItemWithEveryKindOfValue)
{
    const Item* item = addPlainItem(PROTECTION_UNLOCKED);
    // The first literal is wrapped in std::string because two plain character pointers cannot be
    // joined with a plus sign.
    EXPECT_EQ(writtenRecord(*item),
              std::string("<item id=\"200000001\" name=\"Card &lt;1&gt;\" icon=\"5\" category=\"0\" "
                          "form=\"300000001\" encrypted=\"2\" originalSize=\"77\" "
                          "dateCreated=\"10\" dateLastModified=\"20\" fieldDisplay=\"3\">") +
                  kPlainContent +
                  "\t<files><file id=\"600000002\"/>\n"
                  "\t\t<file id=\"500000003\"/>\n"
                  "\t</files>\n"
                  "</item>\n");
}

TEST_F(ItemDocumentTest, LockedItemHasOnlyItsBlockAndFiles)
{
    // The item has the same values, fonts and background as the unlocked one, yet none of them may
    // appear. Locking replaces that whole part with the data element, while the attributes and the
    // file list stay readable.
    Item* item = addPlainItem(PROTECTION_LOCKED);
    const std::string out = writtenRecord(*item);
    EXPECT_EQ(out, "<item id=\"200000001\" name=\"Card &lt;1&gt;\" icon=\"5\" category=\"0\" form=\"300000001\" "
                   "encrypted=\"1\" originalSize=\"77\" dateCreated=\"10\" dateLastModified=\"20\" fieldDisplay=\"3\">"
                   "<data>QUJD+/==</data>\n"
                   "\t<files><file id=\"600000002\"/>\n"
                   "\t\t<file id=\"500000003\"/>\n"
                   "\t</files>\n"
                   "</item>\n");
    // Repeats the main point on its own: the plain text of a field must not leak into a locked
    // record, even if the layout expected above is changed later.
    EXPECT_EQ(out.find("line1"), std::string::npos);

    const Item* bare = addItem(200000002, u"Bare", 0, kForm, PROTECTION_LOCKED);
    EXPECT_EQ(writtenRecord(*bare), "<item id=\"200000002\" name=\"Bare\" icon=\"2\" category=\"0\" form=\"300000001\" "
                                    "encrypted=\"1\" originalSize=\"0\" dateCreated=\"3000\" "
                                    "dateLastModified=\"4000\" fieldDisplay=\"1\"><data>QUJD+/==</data>\n"
                                    "\t<files/>\n"
                                    "</item>\n");
}

// The fragment's item element has no attributes and no files list, although the item has both.
// Identity, dates and file references exist only in the full record.
TEST_F(ItemDocumentTest, ItemFragmentHoldsThePlainContentOnly)
{
    const Item* item = addPlainItem(PROTECTION_UNLOCKED);
    const ByteBuffer fragment = item->buildItemFragment();
    EXPECT_EQ(bytes(fragment), kDeclaration + "<item>" + kPlainContent + "</item>\n");
    EXPECT_GE(fragment.capacity(), XmlDataWriter::kFragmentCapacity);
}

TEST_F(ItemDocumentTest, ItemWithoutArchiveIsNotWritten)
{
    Item loose;
    // The empty string shows that the archive is checked before the first byte is written, so a
    // refused item leaves no half-written element in the caller's buffer.
    EXPECT_EQ(writtenRecord(loose, DL_NO_ARCHIVE), "");
    ASSERT_FALSE(loose.errors().empty());
    EXPECT_EQ(loose.lastErrorCode(), DL_NO_ARCHIVE);

    // Clearing first ensures that the code checked below was recorded by buildItemFragment and is
    // not left from the write above.
    loose.clearErrors();
    EXPECT_TRUE(loose.buildItemFragment().empty());
    EXPECT_EQ(loose.lastErrorCode(), DL_NO_ARCHIVE);
}

TEST_F(ItemDocumentTest, DeletedRecordsAreLeftOutOfTheDocument)
{
    addPlainItem(PROTECTION_NONE);
    const std::string out = bytes(XmlDataWriter::buildDataDocument(m_archive, DLString()));
    // The item's own files list also matches this text, so the search runs from the end to reach
    // the document's list. The checks starting at this position then see file records only, not
    // the references inside the item.
    const size_t files = out.rfind("\t<files>");
    ASSERT_NE(files, std::string::npos);
    EXPECT_NE(out.find("<file id=\"500000001\" name=\"pic.jpg\"", files), std::string::npos);
    EXPECT_NE(out.find("<file id=\"600000001\" name=\"ding.wav\"", files), std::string::npos);
    EXPECT_EQ(out.find("500000003", files), std::string::npos);
    // The item still lists the identifier of the deleted record.
    EXPECT_NE(out.find("<file id=\"500000003\"/>"), std::string::npos);
}

// The expected name is plain UTF-8. The test compares the original name without escaping it, so
// cases added here must not contain characters that the writer would escape.
struct FileNameCase {
    const char16_t* originalName;
    const char* name;
};

// The stored name "stale" must not show up: the name is cut from the original name after the last
// slash or backslash, whichever comes later. So "mixed/dir\c" gives "c", and "dir/" gives an empty
// name because nothing follows the separator.
TEST_F(DataDocumentTest, FileRecordNameIsTheLastPathComponent)
{
    const FileNameCase cases[] = {
        {u"C:\\My Documents\\a.jpg", "a.jpg"},
        {u"/home/u/b.txt", "b.txt"},
        {u"mixed/dir\\c", "c"},
        {u"back\\dir/d", "d"},
        {u"plain.txt", "plain.txt"},
        {u"/x", "x"},
        {u"dir/", ""},
        {u"", ""},
    };
    for (const FileNameCase& c : cases) {
        AttachedFile file;
        EXPECT_EQ(file.setId(600000005), DL_OK);
        file.setOriginalName(DLString(c.originalName));
        file.setFileName(DLString(u"stale"));
        file.setDateCreated(-1);
        const std::string original = DLString(c.originalName).toUtf8();
        EXPECT_EQ(writtenRecord(file), "<file id=\"600000005\" name=\"" + std::string(c.name) + "\" originalName=\"" +
                                           original +
                                           "\" type=\"6\" encrypted=\"0\" itemID=\"0\" itemFieldID=\"0\" "
                                           "dateCreated=\"-1\"/>\n");
    }
}

TEST_F(DataDocumentTest, FileRecordWithEveryAttribute)
{
    // The name is cut from the path before escaping, and then both attributes are escaped
    // separately. The backslashes pass through unchanged.
    AttachedFile* file = addFile(kPicture, u"\\My Pictures\\R&D <1>.jpg", FILE_TYPE_PICTURE, kItem, 400000015);
    file->setEncrypted(1);
    EXPECT_EQ(writtenRecord(*file), "<file id=\"500000001\" name=\"R&amp;D &lt;1&gt;.jpg\" "
                                    "originalName=\"\\My Pictures\\R&amp;D &lt;1&gt;.jpg\" type=\"5\" encrypted=\"1\" "
                                    "itemID=\"200000001\" itemFieldID=\"400000015\" dateCreated=\"5000\"/>\n");
}

} // namespace
