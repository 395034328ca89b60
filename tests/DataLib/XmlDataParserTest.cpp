/*
 * Reads XML text into DataLib archives through XmlDataParser and compares the outcome with what
 * the archive's getters, the returned code and the parser's error list should say. Small string
 * builders nest into each other, fields into forms and forms or items into a whole document, so a
 * case spells out just the part it is about. The text then goes through readDocument() or, for the
 * content of one locked item, through a fragment read aimed at that stored item. Larger sets of
 * cases are tables whose rows each become a parameterised test with its own archive and parser.
 * Forms come before categories and items in the built documents, because an insert is checked
 * against the records already in the archive.
 */
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/Clock.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/XmlDataParser.h"
#include "tests/support/TestPaths.h"
#include "tests/support/CpuStopwatch.h"

namespace {

// Lets expectations compare archive texts with ordinary narrow literals, which therefore have to
// be written as UTF-8.
std::string utf8(const DLString& text)
{
    return text.toUtf8();
}

// Loads a whole test document into memory; the callers pass its bytes and length on and cut or
// alter copies of it.
std::string readFixture(const std::string& name)
{
    // Binary mode keeps the bytes as stored. In text mode Windows would change CR LF pairs, and
    // lengths and offsets would no longer match the document on disk.
    std::ifstream in(testDataPath(name), std::ios::binary);
    // The ASSERT macros need a function returning void, so a file that cannot be opened is
    // reported here without stopping, and the caller goes on with an empty string.
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts nearly all of the built documents. As a plain pointer it has to be wrapped in std::string
// before a literal can be added to it.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// A data document with the given content of its four lists.
std::string document(const std::string& forms, const std::string& categories = "", const std::string& items = "",
                     const std::string& files = "")
{
    // The special element is written with an empty pcr, since without attributes the reader
    // refuses it with code 7. The empty value also leaves an existing check record alone.
    return std::string(kDeclaration) + "<data><special pcr=\"\"/><forms>" + forms + "</forms><categories>" +
           categories + "</categories><items>" + items + "</items><files>" + files + "</files></data>";
}

// One text field with its properties and one image field (type 5) without any, which is why
// summaries of this form end in "fields 2". The strings here are built at start-up in the order
// they are defined, so this one has to stay above the archive and the case tables made from it.
const std::string kForm = "<form id=\"300000001\" name=\"F\" icon=\"0\" fieldDisplay=\"1\">"
                          "<fields><field id=\"400000001\" name=\"A\" type=\"1\"><properties linesEdit=\"1\" "
                          "linesShow=\"1\"/></field>"
                          "<field id=\"400000002\" name=\"P\" type=\"5\"/></fields></form>";
// Names form 300000001 as its default, so it can be inserted only after kForm; placing it first
// gives code 17.
const std::string kCategory = "<category id=\"100000001\" name=\"C\" icon=\"1\" parentCategory=\"0\" "
                              "defaultForm=\"300000001\" encrypted=\"0\" dateCreated=\"1\" dateLastModified=\"2\"/>";
// Kept apart from the element so that a case can swap in other attributes while itemDocument()
// still supplies the form and category these ones refer to.
const std::string kItemAttributes = "id=\"200000001\" name=\"I\" icon=\"2\" category=\"100000001\" "
                                    "form=\"300000001\" encrypted=\"0\" originalSize=\"0\" dateCreated=\"1\" "
                                    "dateLastModified=\"2\" fieldDisplay=\"1\"";

// A document with the one form and category and an item holding the content.
std::string itemDocument(const std::string& content, const std::string& attributes = kItemAttributes)
{
    return document(kForm, kCategory, "<item " + attributes + ">" + content + "</item>");
}

// A form with the given content after its start tag.
std::string formDocument(const std::string& content)
{
    return document("<form id=\"300000001\" name=\"F\" icon=\"0\" fieldDisplay=\"1\">" + content + "</form>");
}

// The same form holding one field with the given start-tag attributes and content.
std::string fieldDocument(const std::string& fieldAttributes, const std::string& content)
{
    return formDocument("<fields><field " + fieldAttributes + ">" + content + "</field></fields>");
}

// An archive with one form, a protected category and a locked item
// (200000009), for reading item fragments.
const std::string kLockedArchive = document(
    kForm,
    "<category id=\"100000001\" name=\"Vault\" icon=\"1\" parentCategory=\"0\" defaultForm=\"300000001\" "
    "encrypted=\"1\" dateCreated=\"1\" dateLastModified=\"2\"/>",
    "<item id=\"200000009\" name=\"Locked\" icon=\"6\" category=\"100000001\" form=\"300000001\" encrypted=\"1\" "
    "originalSize=\"77\" dateCreated=\"10\" dateLastModified=\"20\" fieldDisplay=\"4\"><data>QUJDRA==</data>"
    "<files><file id=\"600000001\"/></files></item>",
    "<file id=\"600000001\" name=\"a.txt\" originalName=\"a.txt\" type=\"6\" encrypted=\"1\" itemID=\"200000009\" "
    "itemFieldID=\"0\" dateCreated=\"3\"/>");

// Reads into the archive with a throwaway parser, or with the given one when the caller wants to
// look at its errors afterwards. A given parser must have been built on the same archive, because
// the archive argument is not used in that case.
int readDocument(DataLib& archive, const std::string& text, XmlDataParser* parser = nullptr)
{
    if (parser)
        return parser->readDocument(text.data(), text.size());
    XmlDataParser reader(archive);
    return reader.readDocument(text.data(), text.size());
}

// The archive as a line per record, for comparing archives before and after.
std::string summary(const DataLib& archive)
{
    // Records appear in list order, so a comparison also checks their order. An empty archive
    // gives an empty string, and one holding just kForm gives "form 300000001 fields 2" and a line
    // break.
    std::string s;
    for (const auto& form : archive.forms())
        s += "form " + std::to_string(form->id()) + " fields " + std::to_string(form->fieldCount()) + "\n";
    for (const auto& category : archive.categories())
        s += "category " + std::to_string(category->id()) + "\n";
    for (const auto& item : archive.items())
        s += "item " + std::to_string(item->id()) + " values " + std::to_string(item->values().size()) + "\n";
    for (const auto& file : archive.files())
        s += "file " + std::to_string(file->id()) + "\n";
    return s;
}

// ---------------------------------------------------------------------------
// A whole document

class XmlDataParserSample : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so the bodies may rely on a
    // completely read archive.
    void SetUp() override
    {
        ASSERT_EQ(readDocument(archive, readFixture("documents/sample.xml"), &parser), DL_OK);
        EXPECT_TRUE(parser.errors().empty());
    }

    // Must stay above the parser: members are initialised in the order of declaration, and the
    // parser is built from this archive.
    DataLib archive;
    XmlDataParser parser{archive};
};

TEST_F(XmlDataParserSample, ReadsFormsWithTheirLookAndFields)
{
    // The size checks are fatal because the lines after them index the list, which would be out of
    // range after a short read.
    ASSERT_EQ(archive.forms().size(), 2u);
    const Form& login = *archive.forms()[0];
    EXPECT_EQ(login.id(), 300000001);
    EXPECT_EQ(utf8(login.name()), "Login");
    EXPECT_EQ(login.icon(), 7);
    EXPECT_EQ(login.fieldDisplay(), LABELS_ABOVE);
    EXPECT_EQ(login.backgroundColour(), 12632256);
    EXPECT_EQ(login.picture(), 600000003);
    EXPECT_EQ(login.placement(), 2);
    EXPECT_EQ(login.sound(), 600000002);
    // The arguments are name, size, colour and effect. The label font is what the document calls
    // nameFont.
    EXPECT_EQ(login.labelFont(), FontSpec(DLString(u"Arial"), 12, 255, 0));
    EXPECT_EQ(login.valueFont(), FontSpec(DLString(u"Tahoma"), 10, 65280, 2));

    ASSERT_EQ(login.fieldCount(), 7);
    const auto& f = login.fields();
    EXPECT_EQ(f[0]->id(), 400000001);
    EXPECT_EQ(utf8(f[0]->name()), "User");
    EXPECT_EQ(f[0]->type(), FIELD_TEXTBOX);
    EXPECT_EQ(f[0]->linesEdit(), 1);
    EXPECT_EQ(f[0]->linesShow(), 0);
    EXPECT_EQ(f[1]->type(), FIELD_PASSWORD);
    // Compared as UTF-16 and not through a narrow literal, so the result does not depend on the
    // compiler's character set.
    EXPECT_EQ(f[1]->hidingChar(), DLString(u"\u2022"));
    EXPECT_EQ(f[1]->linesShow(), 1);
    EXPECT_EQ(f[2]->type(), FIELD_CHECKBOX);
    EXPECT_EQ(f[3]->type(), FIELD_COMBOBOX);
    EXPECT_FALSE(f[3]->allowInsert());
    ASSERT_EQ(f[3]->predefinedValues().size(), 2u);
    EXPECT_EQ(utf8(f[3]->predefinedValues()[0]), "Mail");
    // The ampersand arrives resolved, as the character itself and not as the reference that XML
    // needs for it.
    EXPECT_EQ(utf8(f[3]->predefinedValues()[1]), "Bank & Co");
    EXPECT_EQ(f[4]->type(), FIELD_IMAGE);
    EXPECT_EQ(f[5]->type(), FIELD_RADIOBUTTON);
    EXPECT_TRUE(f[5]->putInNewLine());
    EXPECT_EQ(f[5]->predefinedValues().size(), 2u);
    EXPECT_TRUE(f[6]->allowInsert());
    EXPECT_TRUE(f[6]->predefinedValues().empty());

    const Form& note = *archive.forms()[1];
    // A font may have an empty name and still carry its size, colour and effect.
    EXPECT_EQ(note.labelFont(), FontSpec(DLString(), 8, 0, 4));
    EXPECT_EQ(note.valueFont(), FontSpec(DLString(u"Courier New"), 9, 16711680, 24));
    ASSERT_EQ(note.fieldCount(), 1);
    EXPECT_EQ(note.fields()[0]->linesEdit(), 5);
    // Finds the field by its identifier alone, without knowing the form that owns it.
    EXPECT_NE(archive.findFieldAnywhere(400000010), nullptr);
}

// The child names parent 100000001 although that category is read after it, so an insert cannot
// insist that the parent is already there.
TEST_F(XmlDataParserSample, ReadsCategoriesInDocumentOrderWithTheChildBeforeItsParent)
{
    ASSERT_EQ(archive.categories().size(), 3u);
    const Category& child = *archive.categories()[0];
    EXPECT_EQ(child.id(), 100000002);
    EXPECT_EQ(utf8(child.name()), "Private");
    EXPECT_EQ(child.icon(), 4);
    EXPECT_EQ(child.parentCategory(), 100000001);
    EXPECT_EQ(child.defaultForm(), 300000001);
    EXPECT_EQ(child.encrypted(), 0);
    EXPECT_EQ(child.dateCreated(), 1000);
    EXPECT_EQ(child.dateLastModified(), 2000);
    EXPECT_EQ(archive.categories()[1]->id(), 100000001);
    EXPECT_EQ(archive.categories()[2]->encrypted(), 1);
    // Parent links can be judged only when the whole list is in, which is why the check is a
    // separate call after the read.
    EXPECT_EQ(archive.validateCategories(), DL_OK);
}

TEST_F(XmlDataParserSample, ReadsPlainItemsWithTheirValuesExactlyAsWritten)
{
    ASSERT_EQ(archive.items().size(), 3u);
    const Item& item = *archive.items()[0];
    EXPECT_EQ(item.id(), 200000001);
    EXPECT_EQ(utf8(item.name()), "Mail account");
    EXPECT_EQ(item.category(), 100000002);
    EXPECT_EQ(item.form(), 300000001);
    EXPECT_EQ(item.encrypted(), PROTECTION_NONE);
    EXPECT_EQ(item.dateCreated(), 3000);
    EXPECT_EQ(item.dateLastModified(), 4000);
    EXPECT_EQ(item.fieldDisplay(), LABELS_RIGHT);
    EXPECT_EQ(item.labelFont(), FontSpec(DLString(u"Arial"), 11, 255, 2));
    EXPECT_EQ(item.backgroundColour(), 65535);
    EXPECT_EQ(item.placement(), 1);
    ASSERT_EQ(item.values().size(), 7u);
    EXPECT_EQ(utf8(item.valueText(400000001)), "jane");
    EXPECT_EQ(utf8(item.valueText(400000002)), "   ");       // a password of three spaces
    EXPECT_EQ(utf8(item.valueText(400000005)), "500000001"); // linked after loading
    // An empty value is still a value and counts among the seven above, so its presence is checked
    // before its emptiness.
    ASSERT_NE(item.findValue(400000007), nullptr);
    EXPECT_TRUE(item.valueText(400000007).isEmpty());
    EXPECT_EQ(item.fileIds(), std::vector<int32_t>{600000001});

    const Item& top = *archive.items()[2];
    EXPECT_EQ(utf8(top.name()), "A <b> & \"c\" 'd'");
    // Category 0 means that the item stands at the top, outside any category.
    EXPECT_EQ(top.category(), 0);
    // The first line break is a real CR LF, while the later "&rnl;" is literal text that must not
    // be turned into a break. The last character lies beyond 16 bits and takes two UTF-16 units,
    // so this also shows that such pairs survive.
    EXPECT_EQ(top.valueText(400000010), DLString(u"line1\r\nline2 &rnl; \U0001F600"));
}

// Without a password the reader can only store the encrypted text as it was written; the values
// come later, from a fragment read.
TEST_F(XmlDataParserSample, LockedItemKeepsItsEncryptedTextAndNoValues)
{
    const Item& locked = *archive.items()[1];
    EXPECT_EQ(locked.encrypted(), PROTECTION_LOCKED);
    EXPECT_EQ(locked.originalSize(), 123);
    EXPECT_TRUE(locked.values().empty());
    const std::string block(locked.encryptedBlock().begin(), locked.encryptedBlock().end());
    // The block is the undecoded text plus a closing zero: 12 characters and 1 zero make 13 bytes.
    // The explicit length is needed, as a std::string built from a bare literal would end before
    // the zero.
    EXPECT_EQ(block, std::string("QUJDREVGR0g=\0", 13));
    EXPECT_TRUE(archive.isLocked());
}

TEST_F(XmlDataParserSample, ReadsAttachedFileRecordsAndTheCheckRecord)
{
    ASSERT_EQ(archive.files().size(), 4u);
    const AttachedFile& picture = *archive.files()[0];
    EXPECT_EQ(picture.id(), 500000001);
    EXPECT_EQ(utf8(picture.name()), "face.png");
    EXPECT_EQ(utf8(picture.originalName()), "C:\\My Pictures\\face.png");
    EXPECT_EQ(picture.type(), FILE_TYPE_PICTURE);
    EXPECT_EQ(picture.itemID(), 200000001);
    EXPECT_EQ(picture.itemFieldID(), 400000005);
    EXPECT_EQ(picture.dateCreated(), 5000);
    EXPECT_EQ(picture.storedEncrypted(), 0);
    const AttachedFile& encrypted = *archive.files()[1];
    EXPECT_EQ(encrypted.encrypted(), 1);
    EXPECT_EQ(encrypted.storedEncrypted(), 1);

    // The check record is kept like an encrypted block, undecoded and closed by a zero, so 8
    // characters give 9 bytes.
    const std::string record(archive.checkRecord().begin(), archive.checkRecord().end());
    EXPECT_EQ(record, std::string("QUJDRA==\0", 9));
}

// Inserting records while tracking is on would count as changes by the user. Two archives are
// read, one with tracking on and one with it off, because only both together show that the earlier
// setting is put back and not simply switched on.
TEST_F(XmlDataParserSample, ReadingDoesNotMarkTheArchiveModifiedAndRestoresTracking)
{
    EXPECT_FALSE(archive.isModified());
    EXPECT_TRUE(archive.changeTracking());

    DataLib untracked;
    untracked.setChangeTracking(false);
    ASSERT_EQ(readDocument(untracked, readFixture("documents/sample.xml")), DL_OK);
    EXPECT_FALSE(untracked.changeTracking());
}

// The read leaves the identifier "500000001" as the text of the image value. Linking finds the
// file record with that identifier, stores it as the value's file and replaces the text by the
// file's name, "face.png".
TEST(XmlDataParser, LinkingAfterReadingTurnsImageValuesIntoPictureReferences)
{
    DataLib archive;
    ASSERT_EQ(readDocument(archive, readFixture("documents/sample.xml")), DL_OK);
    // Has to follow the complete read, since file records stand after the items in a document and
    // could not be found any earlier.
    ASSERT_EQ(archive.linkAllFileFields(), DL_OK);
    const FieldValue* picture = archive.items()[0]->findValue(400000005);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->fileId(), 500000001);
    EXPECT_EQ(utf8(picture->text()), "face.png");
}

// ---------------------------------------------------------------------------
// What the reader takes from the texts and numbers as delivered

TEST(XmlDataParser, TextsKeepTheirSpacesAndLineBreaksAndLiteralReferences)
{
    DataLib archive;
    // The pair &rnl;&nnl; stands for CR LF, and neither name is built into XML, so the reader has
    // to resolve them itself. "&amp;rnl;" must end up as the literal text "&rnl;": replacing the
    // names in the finished text would wrongly turn it into a line break. A reference nobody
    // declared, such as &unknown;, is kept as written.
    const std::string text = document(
        "<form id=\"300000001\" name=\"  two  spaces&rnl;&nnl;\" icon=\"0\" fieldDisplay=\"1\"><fields>"
        "<field id=\"400000001\" name=\"&amp;rnl;\" type=\"4\"><properties allowInsert=\"1\"><predefinedValues>"
        "<value> </value><value>&rnl;&nnl;</value><value>&amp;nnl;</value><value>&unknown;</value>"
        "</predefinedValues></properties></field></fields></form>");
    ASSERT_EQ(readDocument(archive, text), DL_OK);
    const Form& form = *archive.forms()[0];
    EXPECT_EQ(utf8(form.name()), "  two  spaces\r\n");
    EXPECT_EQ(utf8(form.fields()[0]->name()), "&rnl;");
    const std::vector<DLString>& values = form.fields()[0]->predefinedValues();
    ASSERT_EQ(values.size(), 4u);
    // A single space is a proper value and must not be trimmed; trimmed to nothing it would be
    // refused as empty with code 15.
    EXPECT_EQ(utf8(values[0]), " ");
    EXPECT_EQ(utf8(values[1]), "\r\n");
    EXPECT_EQ(utf8(values[2]), "&nnl;");
    EXPECT_EQ(utf8(values[3]), "&unknown;");
}

// Leading white space is skipped and reading stops at the first character that is not a digit, so
// " 100000001xyz" gives 100000001 and "abc" gives 0. None of this is an error by itself; a 0 is
// refused only where the attribute does not allow it, as with identifiers.
TEST(XmlDataParser, NumbersAreReadAsLeadingDecimals)
{
    DataLib archive;
    const std::string text =
        document(kForm, "<category id=\" 100000001xyz\" name=\"C\" icon=\"abc\" parentCategory=\"+0\" "
                        "defaultForm=\"300000001\" encrypted=\"7\" dateCreated=\"-1\" "
                        "dateLastModified=\"99999999999\"/>");
    ASSERT_EQ(readDocument(archive, text), DL_OK);
    const Category& c = *archive.categories()[0];
    EXPECT_EQ(c.id(), 100000001);
    EXPECT_EQ(c.icon(), 0);
    EXPECT_EQ(c.encrypted(), 1); // any state other than 0 protects
    // 99999999999 does not fit into 32 bits and is held at the upper limit instead of wrapping
    // round.
    EXPECT_EQ(c.dateLastModified(), INT32_MAX);
}

// To XML, ID and id are two different attributes, so the element is well formed and the reader
// sees both. 100000005 is taken first and then overwritten by 100000001, and likewise "C" by "D".
// The same spelling twice is a syntax error instead, as a row of the malformed table shows.
TEST(XmlDataParser, AttributeNamesIgnoreCaseAndTheLastRepeatWins)
{
    DataLib archive;
    const std::string text =
        document(kForm, "<category ID=\"100000005\" id=\"100000001\" NAME=\"C\" Name=\"D\" DefaultForm=\"300000001\" "
                        "ENCRYPTED=\"0\" unknown=\"x\"/>");
    ASSERT_EQ(readDocument(archive, text), DL_OK);
    ASSERT_EQ(archive.categories().size(), 1u);
    EXPECT_EQ(archive.categories()[0]->id(), 100000001);
    EXPECT_EQ(utf8(archive.categories()[0]->name()), "D");
}

TEST(XmlDataParser, ElementNamesAreCaseSensitive)
{
    // Forms and Form differ from the known names just by their capital, which makes them unknown
    // elements: they are skipped with all their content, and the read still succeeds.
    DataLib archive;
    const std::string text =
        std::string(kDeclaration) + "<data><Forms>" + kForm + "</Forms><forms><Form id=\"3\"/>" + "</forms></data>";
    ASSERT_EQ(readDocument(archive, text), DL_OK);
    EXPECT_TRUE(archive.forms().empty());
}

// An absent date and a date of -1 are treated alike. The category has one of each, and both come
// out as the clock's time.
TEST(XmlDataParser, MissingDatesBecomeTheCurrentTime)
{
    // The source is shared by the whole program, so it stays in force until it is set back.
    Clock::setSource([]() -> int32_t { return 123456; });
    DataLib archive;
    const std::string text =
        document(kForm,
                 "<category id=\"100000001\" name=\"C\" defaultForm=\"300000001\" encrypted=\"0\" "
                 "dateCreated=\"-1\"/>",
                 "<item id=\"200000001\" name=\"I\" form=\"300000001\" encrypted=\"0\" dateLastModified=\"-1\"/>",
                 "<file id=\"600000001\" name=\"n\" encrypted=\"0\"/>");
    // The result is kept and checked only after the clock is restored. An ASSERT failing before
    // that would leave the function early, and later tests would run with the fixed time.
    const int rc = readDocument(archive, text);
    Clock::setSource(nullptr);
    ASSERT_EQ(rc, DL_OK);
    EXPECT_EQ(archive.categories()[0]->dateCreated(), 123456);
    EXPECT_EQ(archive.categories()[0]->dateLastModified(), 123456);
    EXPECT_EQ(archive.items()[0]->dateCreated(), 123456);
    EXPECT_EQ(archive.files()[0]->dateCreated(), 123456);
}

// The encrypted text may stand in the item itself instead of in a data element; the stored block
// looks the same either way.
TEST(XmlDataParser, ItemWithItsEncryptedTextDirectlyInItsElement)
{
    DataLib archive;
    const std::string attributes = "id=\"200000001\" name=\"I\" category=\"100000001\" form=\"300000001\" "
                                   "encrypted=\"1\"";
    ASSERT_EQ(readDocument(archive, itemDocument("QUJDRA==", attributes)), DL_OK);
    const ByteBuffer& block = archive.items()[0]->encryptedBlock();
    EXPECT_EQ(std::string(block.begin(), block.end()), std::string("QUJDRA==\0", 9));
}

// The first value wins here, unlike repeated attributes, where the last one does. A second value
// does not stop the read either, whereas a repeated predefined value in a form ends it with code
// 39.
TEST(XmlDataParser, SecondValueForAFieldIsRecordedByTheItemAndReadingGoesOn)
{
    DataLib archive;
    const std::string text =
        itemDocument("<fields><field id=\"400000001\">first</field><field id=\"400000001\">second</field></fields>");
    XmlDataParser parser(archive);
    ASSERT_EQ(readDocument(archive, text, &parser), DL_OK);
    // The refusal is not the parser's own error, so its list has to stay empty.
    EXPECT_TRUE(parser.errors().empty());
    const Item& item = *archive.items()[0];
    ASSERT_EQ(item.values().size(), 1u);
    EXPECT_EQ(utf8(item.valueText(400000001)), "first");
}

TEST(XmlDataParser, PiecesOfAValueAroundCommentsAndCdataAreJoined)
{
    DataLib archive;
    // The comment and the CDATA section split the text, so the value has to be gathered until the
    // element ends. Taking just the latest piece would give "c"; the joined result is "abc",
    // without the CDATA content.
    const std::string text =
        itemDocument("<fields><field id=\"400000001\">a<!-- c -->b<![CDATA[dropped]]>c</field></fields>");
    ASSERT_EQ(readDocument(archive, text), DL_OK);
    EXPECT_EQ(utf8(archive.items()[0]->valueText(400000001)), "abc");
}

// The vocabulary's structure: where an element stands decides what it is.
struct StructureCase {
    // Shown by the stream operator when a row fails, so it should tell the rows apart.
    const char* title;
    std::string document;
    std::string expected; // summary() of the archive afterwards
};

// GoogleTest prints a parameter through this operator and would otherwise show the raw bytes of
// the struct. It must stay in the namespace of the type to be found.
std::ostream& operator<<(std::ostream& os, const StructureCase& c)
{
    return os << c.title;
}

class XmlDataParserStructure : public ::testing::TestWithParam<StructureCase> {};

// Elements at the wrong place are passed over in silence: besides the matching summary, each row
// needs DL_OK and an empty error list.
TEST_P(XmlDataParserStructure, ElementsAreTakenByTheirPlace)
{
    DataLib archive;
    XmlDataParser parser(archive);
    ASSERT_EQ(readDocument(archive, GetParam().document, &parser), DL_OK);
    EXPECT_TRUE(parser.errors().empty());
    EXPECT_EQ(summary(archive), GetParam().expected);
}

// Several rows use elements that would fail if they were recognised. A bare form or item gives
// code 7 and a category with identifier 0 gives code 9, so a read without errors proves that they
// were ignored. A file inside an item is just a reference and creates no record, which is why that
// summary has no file line.
const StructureCase kStructureCases[] = {
    {"the document of an empty archive",
     std::string(kDeclaration) + "<data><special pcr=\"\"/>\n\t<forms/>\n\t<categories/>\n\t<items/>\n\t<files/>\n"
                                 "</data>",
     ""},
    {"an unknown element with everything below it leaves the archive unchanged",
     std::string(kDeclaration) + "<data><extra><forms>" + kForm + "</forms><category id=\"1\"/></extra></data>", ""},
    {"a data element below an unknown element starts a new document level",
     std::string(kDeclaration) + "<wrapper><x><data><forms>" + kForm + "</forms></data></x></wrapper>",
     "form 300000001 fields 2\n"},
    {"an item at the top is an item only in a fragment", std::string(kDeclaration) + "<item id=\"200000001\"/>", ""},
    {"vocabulary elements at the wrong place are unknown",
     document("<category id=\"0\"/>", "<form/><item/>", "<category/><file/>", "<item/><form/>"), ""},
    {"a file below an item's files is a reference, also when nested in a reference",
     itemDocument("<files><file id=\"600000001\"><file id=\"600000002\"/></file></files>"),
     "form 300000001 fields 2\ncategory 100000001\nitem 200000001 values 0\n"},
    {"a file below the document's files is a record",
     document("", "", "", "<file id=\"600000001\" encrypted=\"0\"/><file id=\"500000001\" encrypted=\"0\"/>"),
     "file 600000001\nfile 500000001\n"},
    {"a field font with attributes is accepted and unused",
     fieldDocument("id=\"400000001\" name=\"A\" type=\"3\"",
                   "<nameFont name=\"x\"/><valueFont size=\"3\"/><properties/>"),
     "form 300000001 fields 1\n"},
    {"properties without attributes are accepted on CheckBox and Image fields",
     formDocument("<fields><field id=\"400000001\" name=\"A\" type=\"3\"><properties/></field>"
                  "<field id=\"400000002\" name=\"B\" type=\"5\"><properties/></field></fields>"),
     "form 300000001 fields 2\n"},
    {"properties that do not belong to the field's type are ignored",
     fieldDocument("id=\"400000001\" name=\"A\" type=\"3\"", "<properties linesEdit=\"x\" hidingChar=\"\"/>"),
     "form 300000001 fields 1\n"},
    {"a special element with attributes but no check record",
     std::string(kDeclaration) + "<data><special other=\"1\"/></data>", ""},
};

// GoogleTest numbers the generated tests by their row, so a row added in the middle shifts the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Table, XmlDataParserStructure, ::testing::ValuesIn(kStructureCases));

// The nested 600000002 comes after its outer element and before 600000003, so references are taken
// at the start tag. Taken at the end tag, the inner one would come first.
TEST(XmlDataParser, FileReferencesNestedInReferencesAreAllListed)
{
    DataLib archive;
    ASSERT_EQ(readDocument(archive, itemDocument("<files><file id=\"600000001\"><file id=\"600000002\"/></file>"
                                                 "<file id=\"600000003\"/></files>")),
              DL_OK);
    EXPECT_EQ(archive.items()[0]->fileIds(), (std::vector<int32_t>{600000001, 600000002, 600000003}));
}

// The attributes are required but their values are dropped, so the form keeps the font of a newly
// made one.
TEST(XmlDataParser, FieldFontsHaveNoEffectOnTheForm)
{
    DataLib archive;
    ASSERT_EQ(readDocument(archive, fieldDocument("id=\"400000001\" name=\"A\" type=\"3\"",
                                                  "<nameFont name=\"Wingdings\" size=\"99\"/>")),
              DL_OK);
    EXPECT_EQ(archive.forms()[0]->labelFont(), Form().labelFont());
}

TEST(XmlDataParser, EmptyCheckRecordKeepsTheArchivesRecord)
{
    DataLib archive;
    // Shaped like a real record, with a closing zero. The document read below has an empty pcr,
    // which must not overwrite it.
    const ByteBuffer before{'x', 0};
    archive.setCheckRecord(before);
    ASSERT_EQ(readDocument(archive, document("")), DL_OK);
    EXPECT_EQ(archive.checkRecord(), before);
}

// ---------------------------------------------------------------------------
// Refused elements: each stops the read with 19 and records its own code

struct FailureCase {
    const char* title;
    std::string document;
    // The code in the parser's error record, not the returned one, which is DL_PARSE_ERROR for
    // each row.
    int code;
    // Compared in full, so a changed wording in the parser has to be changed here too.
    const char* description;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c)
{
    return os << c.title;
}

class XmlDataParserFailures : public ::testing::TestWithParam<FailureCase> {};

// A refused element shows up twice: as the general DL_PARSE_ERROR returned to the caller and as
// the specific code in the error list.
TEST_P(XmlDataParserFailures, StopTheReadWithTheirCodeAndDescription)
{
    const FailureCase& c = GetParam();
    DataLib archive;
    XmlDataParser parser(archive);
    EXPECT_EQ(readDocument(archive, c.document, &parser), DL_PARSE_ERROR);
    // Exactly one record is expected, so the stopped read must not add a general parse error to
    // the specific one.
    ASSERT_EQ(parser.errors().size(), 1u);
    const ErrorRecord& record = parser.errors()[0];
    EXPECT_EQ(record.code, c.code);
    EXPECT_EQ(utf8(record.description), c.description);
    EXPECT_EQ(utf8(record.module), "Common\\DataLib\\XmlDataParser");
    // Holds even for rows in which records were inserted before the refusal, as a failing read has
    // to restore the tracking state too.
    EXPECT_FALSE(archive.isModified());
    EXPECT_TRUE(archive.changeTracking());
}

// Elements that need a record under construction after a nested record of
// the same kind has ended (and so taken it).
const std::string kNestedItem = "<x><data><items><item id=\"200000002\" name=\"N\" category=\"100000001\" "
                                "form=\"300000001\" encrypted=\"0\"/></items></data></x>";
// The unknown x is what makes this work: a data element below an unknown element starts a new
// document level, so this inner form is read to its end and uses up the slot for the form being
// built. Whatever follows in the outer form then finds nothing to fill and gives code 12. Its
// identifier differs from the outer form's, so that the inner insert itself succeeds.
const std::string kNestedForm = "<x><data><forms><form id=\"300000002\" name=\"N\"/></forms></data></x>";

// The read stops at the first refusal, so each document has to be valid up to the element the row
// is about. Identifiers are checked before names: an item with just id="-3" gives 9, not 10.
// Inserts look at what is already stored. Categories written before the forms give 17 because form
// 300000001 is not there yet, and a form numbered 400000001 gives 11 because kForm has a field
// with that identifier.
const FailureCase kFailureCases[] = {
    // 7: required attributes missing
    {"special", std::string(kDeclaration) + "<data><special/></data>", 7, "No attributes for Special"},
    {"category", document(kForm, "<category/>"), 7, "No attributes for Category"},
    {"item", document(kForm, kCategory, "<item></item>"), 7, "No attributes for Item"},
    {"item name font", itemDocument("<nameFont/>"), 7, "No name font attributes for Item"},
    {"item value font", itemDocument("<valueFont/>"), 7, "No value font attributes for Item"},
    {"item background", itemDocument("<background/>"), 7, "No attributes 2 for Item"},
    {"item field", itemDocument("<fields><field>x</field></fields>"), 7, "No attributes for Item field"},
    {"file reference", itemDocument("<files><file/></files>"), 7, "No attributes for attached file"},
    {"form", document("<form></form>"), 7, "No attributes for Form"},
    {"form background", formDocument("<background/>"), 7, "No attributes 2 for Form"},
    {"form name font", formDocument("<nameFont/>"), 7, "No attributes 2 for Form"},
    {"form value font", formDocument("<valueFont/>"), 7, "No attributes 2 for Form"},
    {"form field", formDocument("<fields><field/></fields>"), 7, "No attributes for Form field"},
    {"field name font", fieldDocument("id=\"400000001\" name=\"A\" type=\"1\"", "<nameFont/>"), 7,
     "No attributes for Form.Field.nameFont"},
    {"field value font", fieldDocument("id=\"400000001\" name=\"A\" type=\"1\"", "<valueFont/>"), 7,
     "No attributes for Form.Field.valueFont"},
    {"TextBox properties", fieldDocument("id=\"400000001\" name=\"A\" type=\"1\"", "<properties/>"), 7,
     "No attributes for Form.Field.properties"},
    {"RadioButton properties", fieldDocument("id=\"400000001\" name=\"A\" type=\"6\"", "<properties/>"), 7,
     "No attributes for Form.Field.properties"},
    {"file record", document("", "", "", "<file/>"), 7, "No attributes for File"},
    // 9 and 10: identifiers and names
    {"category identifier 0", document(kForm, "<category id=\"0\" name=\"C\"/>"), 9, "Parsing Category.ID"},
    {"category name empty", document(kForm, "<category id=\"100000001\" name=\"\"/>"), 10, "Parsing Category.name"},
    {"item identifier negative", itemDocument("", "id=\"-3\""), 9, "Parsing Item.ID"},
    {"item name empty", itemDocument("", "id=\"200000001\" name=\"\""), 10, "Parsing Item.name"},
    {"form identifier not a number", document("<form id=\"abc\"/>"), 9, "Parsing Form.ID"},
    {"form name empty", document("<form id=\"300000001\" name=\"\"/>"), 10, "Parsing Form.name"},
    {"field identifier 0", fieldDocument("id=\"0\" name=\"A\" type=\"1\"", ""), 9, "Parsing Form.id"},
    {"field name empty", fieldDocument("id=\"400000001\" name=\"\" type=\"1\"", ""), 10, "Parsing Form.name"},
    // codes of the setters
    {"field type out of range", fieldDocument("id=\"400000001\" name=\"A\" type=\"8\"", ""), 34, "Parsing Form.type"},
    {"duplicate predefined value",
     fieldDocument("id=\"400000001\" name=\"A\" type=\"4\"",
                   "<properties allowInsert=\"1\"><predefinedValues><value>x</value><value>x</value>"
                   "</predefinedValues></properties>"),
     39, "Parsing form.fields.field.properties.predefinedValues"},
    {"empty predefined value",
     fieldDocument("id=\"400000001\" name=\"A\" type=\"6\"",
                   "<properties putInNewLine=\"0\"><predefinedValues><value></value></predefinedValues></properties>"),
     15, "Parsing form.fields.field.properties.predefinedValues"},
    // 12: no record under construction
    {"item font after a nested item took the item", itemDocument(kNestedItem + "<nameFont name=\"a\"/>"), 12, "Item"},
    {"item background without item", itemDocument(kNestedItem + "<background color=\"1\"/>"), 12, "Item"},
    {"item field without item", itemDocument(kNestedItem + "<fields><field id=\"400000001\"/></fields>"), 12, "Item"},
    {"item files end without item", itemDocument(kNestedItem + "<files/>"), 12, "Item"},
    {"item data end without item", itemDocument(kNestedItem + "<data>x</data>"), 12, "Item"},
    {"item end without item", itemDocument(kNestedItem), 12, "Item"},
    {"form background without form", formDocument(kNestedForm + "<background color=\"1\"/>"), 12, "Form"},
    {"form font without form", formDocument(kNestedForm + "<valueFont size=\"1\"/>"), 12, "Form"},
    {"form field without form",
     formDocument(kNestedForm + "<fields><field id=\"400000001\" name=\"A\" type=\"3\"/></fields>"), 12, "Form"},
    {"form end without form", formDocument(kNestedForm), 12, "Form"},
    {"form field end without form", fieldDocument("id=\"400000001\" name=\"A\" type=\"3\"", kNestedForm), 12, "Form"},
    {"field font without form",
     fieldDocument("id=\"400000001\" name=\"A\" type=\"3\"", kNestedForm + "<nameFont name=\"a\"/>"), 12, "Form"},
    {"properties without form",
     fieldDocument("id=\"400000001\" name=\"A\" type=\"1\"", kNestedForm + "<properties linesEdit=\"1\"/>"), 12,
     "Form"},
    {"predefined value without field",
     fieldDocument("id=\"400000001\" name=\"A\" type=\"4\"",
                   "<properties allowInsert=\"1\"><predefinedValues><value>v" + kNestedForm +
                       "</value></predefinedValues></properties>"),
     12, "Field"},
    {"file record end without record",
     document("", "", "",
              "<file id=\"600000001\" encrypted=\"0\"><x><data><files><file id=\"600000002\" encrypted=\"0\"/>"
              "</files></data></x></file>"),
     12, "File"},
    // codes of the inserts
    {"categories before forms",
     std::string(kDeclaration) + "<data><categories>" + kCategory + "</categories><forms>" + kForm + "</forms></data>",
     17, "Inserting category failed"},
    {"category without protection state",
     document(kForm, "<category id=\"100000001\" name=\"C\" defaultForm=\"300000001\"/>"), 31,
     "Inserting category failed"},
    {"category identifier used twice", document(kForm, kCategory + kCategory), 11, "Inserting category failed"},
    {"item of a missing category",
     itemDocument("", "id=\"200000001\" category=\"100000007\" form=\"300000001\" "
                      "encrypted=\"0\""),
     16, "Inserting item failed"},
    {"item of a missing form", itemDocument("", "id=\"200000001\" form=\"300000007\" encrypted=\"0\""), 17,
     "Inserting item failed"},
    {"item without protection state", itemDocument("", "id=\"200000001\" form=\"300000001\""), 31,
     "Inserting item failed"},
    {"locked item without encrypted content",
     itemDocument("<files/>", "id=\"200000001\" form=\"300000001\" encrypted=\"1\""), 13, "Inserting item failed"},
    {"locked item with only white space of its own",
     itemDocument("  \n\t ", "id=\"200000001\" form=\"300000001\" encrypted=\"1\""), 13, "Inserting item failed"},
    {"item with values but a form without fields",
     document("<form id=\"300000001\" name=\"F\"/>", "",
              "<item id=\"200000001\" form=\"300000001\" encrypted=\"0\"><fields><field id=\"400000001\">v</field>"
              "</fields></item>"),
     32, "Inserting item failed"},
    {"form identifier used twice", document(kForm + kForm), 11, "Inserting form failed"},
    {"form with the identifier of a field", document(kForm + "<form id=\"400000001\" name=\"G\"/>"), 11,
     "Inserting form failed"},
    {"file record without identifier", document("", "", "", "<file name=\"n\" encrypted=\"0\"/>"), 9,
     "Inserting file failed"},
    {"file record without encryption flag", document("", "", "", "<file id=\"600000001\" encrypted=\"-1\"/>"), 31,
     "Inserting file failed"},
    {"file record identifier used twice",
     document("", "", "", "<file id=\"600000001\" encrypted=\"0\"/><file id=\"600000001\" encrypted=\"0\"/>"), 11,
     "Inserting file failed"},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlDataParserFailures, ::testing::ValuesIn(kFailureCases));

// A failed read is not undone. The form and the first category were inserted as they ended, the
// category with the empty name stops the read, and the item after it is never reached. A caller
// who needs all or nothing has to discard the archive.
TEST(XmlDataParser, RecordsInsertedBeforeAFailureStay)
{
    DataLib archive;
    const std::string text =
        document(kForm, kCategory + "<category id=\"100000002\" name=\"\" defaultForm=\"300000001\" encrypted=\"0\"/>",
                 "<item " + kItemAttributes + "/>");
    EXPECT_EQ(readDocument(archive, text), DL_PARSE_ERROR);
    EXPECT_EQ(summary(archive), "form 300000001 fields 2\ncategory 100000001\n");
}

// A form goes into the archive only when its element ends. The second form fails before that and
// vanishes completely, while the first one, already finished, stays.
TEST(XmlDataParser, DuplicatePredefinedValueDiscardsTheFormBeingRead)
{
    DataLib archive;
    const std::string text =
        document(kForm + "<form id=\"300000002\" name=\"G\"><fields><field id=\"400000005\" name=\"A\" type=\"4\">"
                         "<properties allowInsert=\"0\"><predefinedValues><value>x</value><value>x</value>"
                         "</predefinedValues></properties></field></fields></form>");
    EXPECT_EQ(readDocument(archive, text), DL_PARSE_ERROR);
    EXPECT_EQ(summary(archive), "form 300000001 fields 2\n");
}

// ---------------------------------------------------------------------------
// Malformed and hostile documents: 19, recorded once, nothing left half-built

struct MalformedCase {
    const char* title;
    std::string document;
};

std::ostream& operator<<(std::ostream& os, const MalformedCase& c)
{
    return os << c.title;
}

class XmlDataParserMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Here the document itself is broken and not one of its elements refused, so the recorded code is
// the same DL_PARSE_ERROR that is returned.
TEST_P(XmlDataParserMalformed, FailsWithParseError)
{
    DataLib archive;
    XmlDataParser parser(archive);
    EXPECT_EQ(readDocument(archive, GetParam().document, &parser), DL_PARSE_ERROR);
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(parser.errors()[0].code, DL_PARSE_ERROR);
    // Searching from position 0 backwards can match only at the very start, so a result of 0 means
    // that the description begins with this prefix. The rest of the message is left open.
    EXPECT_EQ(utf8(parser.errors()[0].description).rfind("Parsing error: ", 0), 0u);
    EXPECT_TRUE(archive.changeTracking());
}

// The entity row has to stay last, because a test below picks it by position. Each entity holds
// ten of the one before it, so &i; stands for 100 million copies of a. In the UTF-8 row, 0xC3
// announces a second byte that 0x28 cannot be. In the end tag row, the 8 characters of "</forms>"
// are replaced.
const MalformedCase kMalformedCases[] = {
    {"empty input", ""},
    {"not XML", "hello"},
    {"mismatched end tag", document(kForm).replace(document(kForm).find("</forms>"), 8, "</form>")},
    {"unclosed root", std::string(kDeclaration) + "<data><forms>" + kForm},
    {"unquoted attribute", std::string(kDeclaration) + "<data><special pcr=x/></data>"},
    {"two roots", document("") + "<data/>"},
    {"unknown encoding", "<?xml version=\"1.0\" encoding=\"klingon\"?><data/>"},
    {"invalid UTF-8", std::string(kDeclaration) + "<data><special pcr=\"\xC3\x28\"/></data>"},
    {"duplicate attribute", std::string(kDeclaration) + "<data><special pcr=\"a\" pcr=\"b\"/></data>"},
    {"entity expansion attack",
     "<?xml version=\"1.0\"?><!DOCTYPE data [<!ENTITY a "
     "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
     "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
     "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
     "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
     "<data><forms><form id=\"300000001\" name=\"&i;\"/></forms></data>"},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlDataParserMalformed, ::testing::ValuesIn(kMalformedCases));

TEST(XmlDataParser, EntityExpansionAttackIsStoppedQuickly)
{
    // Takes the last row of the table, which must be the one with the nested entities.
    const std::string& attack = kMalformedCases[std::size(kMalformedCases) - 1].document;
    DataLib archive;
    const CpuStopwatch work;
    EXPECT_EQ(readDocument(archive, attack), DL_PARSE_ERROR);
    // Expanding the name in full would mean building 100 million copies of the first entity, so a
    // read that stops early stays far below this bound.
    EXPECT_LT(work.seconds(), 5.0);
    EXPECT_TRUE(archive.forms().empty());
}

// Reads every proper prefix, from no bytes at all to all but the last. This works only while
// sample.xml ends exactly with the closing bracket of its root element: after a trailing line
// break the longest prefix would be a complete document and would succeed.
TEST(XmlDataParser, EveryTruncationOfADocumentFailsCleanly)
{
    const std::string full = readFixture("documents/sample.xml");
    // An empty text would let the loop run zero times and the test pass without checking anything.
    ASSERT_FALSE(full.empty());
    for (size_t length = 0; length < full.size(); ++length) {
        DataLib archive;
        XmlDataParser parser(archive);
        ASSERT_EQ(parser.readDocument(full.data(), length), DL_PARSE_ERROR) << length;
        // Only asks for some error, as the kind of failure depends on where the text is cut.
        ASSERT_FALSE(parser.errors().empty()) << length;
        ASSERT_TRUE(archive.changeTracking());
    }
}

// Either result is fine for an altered document; what counts is that each read returns.
TEST(XmlDataParser, MutatedDocumentsNeverCrash)
{
    const std::string full = readFixture("documents/sample.xml");
    const char replacements[] = {'<', '>', '"', '&', '/', '\0', 'x', '\x80'};
    int failures = 0;
    for (size_t at = 0; at < full.size(); at += 3) {
        std::string mutated = full;
        // Steps of 3 taken modulo 8 pass through all eight replacements: positions 0, 3, 6, 9, 12,
        // 15, 18 and 21 use the entries 0, 3, 6, 1, 4, 7, 2 and 5. The sizeof serves as the count
        // because the entries are single bytes.
        mutated[at] = replacements[at % sizeof replacements];
        DataLib archive;
        if (readDocument(archive, mutated) != DL_OK)
            ++failures;
    }
    // Makes sure that the changes had an effect; with an empty document or harmless replacements
    // the loop would prove nothing.
    EXPECT_GT(failures, 0);
}

// A reader that called itself for each level could run out of stack at this depth.
TEST(XmlDataParser, HundredThousandNestedUnknownElements)
{
    constexpr int kDepth = 100000;
    std::string text = std::string(kDeclaration) + "<data>";
    for (int i = 0; i < kDepth; ++i)
        text += "<x>";
    for (int i = 0; i < kDepth; ++i)
        text += "</x>";
    // Recognised only if the reader is back at exactly the level of data after 100000 end tags. A
    // level counted wrongly would make these forms unknown and the summary empty.
    text += "<forms>" + kForm + "</forms></data>";
    DataLib archive;
    ASSERT_EQ(readDocument(archive, text), DL_OK);
    EXPECT_EQ(summary(archive), "form 300000001 fields 2\n");
}

// Unlike the unknown elements above, each level here is meaningful and adds a reference, so depth
// and list grow together. The identifiers run from 600000000 up and do not repeat.
TEST(XmlDataParser, DeeplyNestedFileReferencesAreReadWithoutRecursion)
{
    constexpr int kDepth = 20000;
    std::string files = "<files>";
    for (int i = 0; i < kDepth; ++i)
        files += "<file id=\"" + std::to_string(600000000 + i) + "\">";
    for (int i = 0; i < kDepth; ++i)
        files += "</file>";
    files += "</files>";
    DataLib archive;
    ASSERT_EQ(readDocument(archive, itemDocument(files)), DL_OK);
    EXPECT_EQ(archive.items()[0]->fileIds().size(), static_cast<size_t>(kDepth));
}

// The first read breaks off inside form 300000001. The second uses the same identifier and
// succeeds, so the unfinished form was neither stored, which would give code 11, nor left over in
// the parser.
TEST(XmlDataParser, AReaderCanReadAgainFromACleanState)
{
    DataLib first;
    XmlDataParser parser(first);
    const std::string broken = "<data><forms><form id=\"300000001\" name=\"a\">";
    EXPECT_EQ(parser.readDocument(broken.data(), broken.size()), DL_PARSE_ERROR);
    const std::string text = document(kForm);
    EXPECT_EQ(parser.readDocument(text.data(), text.size()), DL_OK);
    EXPECT_EQ(summary(first), "form 300000001 fields 2\n");
}

// ---------------------------------------------------------------------------
// Item fragments

class XmlDataParserFragment : public ::testing::Test {
protected:
    // Each test gets a newly read archive, since a successful fragment read changes the stored
    // item for good.
    void SetUp() override
    {
        ASSERT_EQ(readDocument(archive, kLockedArchive), DL_OK);
        // Points at the item inside the archive, so what a fragment read changes is visible
        // through it directly.
        stored = archive.itemById(200000009);
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(stored->encrypted(), PROTECTION_LOCKED);
    }

    // Wraps the content in an item element without attributes. A whole document would refuse that
    // with code 7, but in a fragment the root merely stands for the item passed in. A null target
    // means the stored item, so reading without any item needs a direct call.
    int readFragment(const std::string& content, XmlDataParser* parser = nullptr, Item* target = nullptr)
    {
        const std::string text = std::string(kDeclaration) + "<item>" + content + "</item>\n";
        // Built even when a parser is given, because the reference below needs an object that
        // lives until the read is over.
        XmlDataParser own(archive);
        XmlDataParser& reader = parser ? *parser : own;
        return reader.readItemFragment(text.data(), text.size(), target ? target : stored);
    }

    DataLib archive;
    Item* stored = nullptr;
};

// The line breaks and tabs between the elements belong to no value and are dropped, while the two
// spaces after "secret" are inside one and are kept.
TEST_F(XmlDataParserFragment, ReplacesTheContentOfTheUnlockedItem)
{
    XmlDataParser parser(archive);
    ASSERT_EQ(readFragment("<nameFont name=\"Verdana\" size=\"9\" color=\"1\" effect=\"2\"/>\n"
                           "\t<valueFont name=\"\" size=\"7\" color=\"3\" effect=\"8\"/>\n"
                           "\t<background color=\"5\" image=\"0\" placement=\"3\" sound=\"600000001\"/>\n"
                           "\t<fields><field id=\"400000001\">secret&rnl;&nnl;  </field>\n"
                           "\t\t<field id=\"400000002\">600000001</field>\n"
                           "\t</fields>\n",
                           &parser),
              DL_OK);
    EXPECT_EQ(parser.mode(), XmlDataParser::MODE_ITEM_FRAGMENT);
    EXPECT_TRUE(parser.errors().empty());
    ASSERT_EQ(archive.items().size(), 1u);
    // A locked item becomes unlocked when its content has been read. It is still protected, which
    // is why this is not PROTECTION_NONE.
    EXPECT_EQ(stored->encrypted(), PROTECTION_UNLOCKED);
    EXPECT_EQ(utf8(stored->name()), "Locked");
    EXPECT_EQ(stored->icon(), 6);
    EXPECT_EQ(stored->labelFont(), FontSpec(DLString(u"Verdana"), 9, 1, 2));
    EXPECT_EQ(stored->valueFont(), FontSpec(DLString(), 7, 3, 8));
    EXPECT_EQ(stored->backgroundColour(), 5);
    EXPECT_EQ(stored->placement(), 3);
    EXPECT_EQ(stored->sound(), 600000001);
    ASSERT_EQ(stored->values().size(), 2u);
    EXPECT_EQ(utf8(stored->valueText(400000001)), "secret\r\n  ");
    // What the fragment does not carry stays.
    EXPECT_EQ(stored->fieldDisplay(), LABELS_ABOVE);
    EXPECT_EQ(stored->originalSize(), 77);
    EXPECT_EQ(stored->dateCreated(), 10);
    EXPECT_EQ(stored->dateLastModified(), 20);
    EXPECT_EQ(stored->fileIds(), std::vector<int32_t>{600000001});
    // Unlocking changes the item in memory but is not a change by the user, so nothing needs
    // saving because of it.
    EXPECT_FALSE(archive.isModified());

    // The image value arrives as the text "600000001"; linking finds the file record with that
    // identifier and replaces the text by its name, "a.txt".
    ASSERT_EQ(archive.linkFileFields(stored), DL_OK);
    EXPECT_EQ(utf8(stored->valueText(400000002)), "a.txt");
}

// The reference is appended to the one the item already had, not put in its place. The archive has
// no file record 600000002, and the read does not mind.
TEST_F(XmlDataParserFragment, FilesInAFragmentAreAddedToTheUnlockedItem)
{
    ASSERT_EQ(readFragment("<files><file id=\"600000002\"/></files>"), DL_OK);
    EXPECT_EQ(stored->fileIds(), (std::vector<int32_t>{600000001, 600000002}));
}

// A fragment carries the plain content of an item, so an element for encrypted text has no place
// in it. The item stays locked because the read stops before the update.
TEST_F(XmlDataParserFragment, DataElementInAFragmentStopsWith20)
{
    XmlDataParser parser(archive);
    EXPECT_EQ(readFragment("<data>QUJD</data>", &parser), DL_PARSE_ERROR);
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(parser.errors()[0].code, DL_COMPOUND_FAILED);
    EXPECT_EQ(utf8(parser.errors()[0].description),
              "Wrong call of fillEncryptedBuffer() when parse only encrypted data");
    EXPECT_EQ(stored->encrypted(), PROTECTION_LOCKED);
}

TEST_F(XmlDataParserFragment, WithoutAnItemTheRootIsRefused)
{
    XmlDataParser parser(archive);
    // Calls the parser directly, as readFragment() would put the stored item in place of the null.
    const std::string text = std::string(kDeclaration) + "<item/>";
    EXPECT_EQ(parser.readItemFragment(text.data(), text.size(), nullptr), DL_PARSE_ERROR);
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(parser.errors()[0].code, DL_NO_OBJECT);
    EXPECT_EQ(utf8(parser.errors()[0].description), "Item");
}

// The content is read without trouble and the read fails just at the final update, because no item
// with this identifier was inserted into the archive.
TEST_F(XmlDataParserFragment, ItemNotInTheArchiveIsNotUpdated)
{
    // Built for the archive but not added to it, with a valid form and category, so that its
    // absence is the one thing left to fail.
    Item detached(&archive);
    ASSERT_EQ(detached.setId(200000077), DL_OK);
    (void)detached.setForm(300000001);
    (void)detached.setCategory(100000001);
    XmlDataParser parser(archive);
    EXPECT_EQ(readFragment("<fields/>", &parser, &detached), DL_PARSE_ERROR);
    ASSERT_EQ(parser.errors().size(), 1u);
    EXPECT_EQ(parser.errors()[0].code, DL_NO_ITEM);
    EXPECT_EQ(utf8(parser.errors()[0].description), "Updating item failed");
}

// The field is complete but the end of the item is missing. The new content takes effect only at
// that end tag, so the item keeps its encrypted block and can be unlocked by a later read.
TEST_F(XmlDataParserFragment, AFragmentThatBreaksOffLeavesTheItemLocked)
{
    const std::string text =
        std::string(kDeclaration) + "<item><fields><field id=\"400000001\">secret</field></fields>";
    XmlDataParser parser(archive);
    EXPECT_EQ(parser.readItemFragment(text.data(), text.size(), stored), DL_PARSE_ERROR);
    EXPECT_EQ(stored->encrypted(), PROTECTION_LOCKED);
    EXPECT_TRUE(stored->values().empty());
    EXPECT_FALSE(stored->encryptedBlock().empty());
}

// DL_OK alone does not mean that the item was unlocked: this text is well formed but has no item
// element. A caller has to look at the item's protection state as well.
TEST_F(XmlDataParserFragment, ElementsOutsideAnItemLeaveTheItemAlone)
{
    const std::string text = std::string(kDeclaration) + "<data><items><x/></items></data>";
    XmlDataParser parser(archive);
    EXPECT_EQ(parser.readItemFragment(text.data(), text.size(), stored), DL_OK);
    EXPECT_EQ(stored->encrypted(), PROTECTION_LOCKED);
}

} // namespace
