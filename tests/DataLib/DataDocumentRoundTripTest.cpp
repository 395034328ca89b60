// Writing an archive, reading it back into a fresh archive and writing it
// again gives the same bytes and the same records.

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/XmlDataParser.h"
#include "Common/DataLib/XmlDataWriter.h"
#include "tests/support/TestPaths.h"

namespace {

DLString text(const char* utf8)
{
    return DLString::fromUtf8(utf8);
}

// Copies the range by iterators, so a zero byte inside the buffer stays in the string. The string
// form also lets a failed comparison print readable text and lets the tests search the document
// with find.
std::string bytes(const ByteBuffer& buffer)
{
    return std::string(buffer.begin(), buffer.end());
}

// The check record as the writer takes it: the text without its zero byte.
DLString checkRecordText(const DataLib& archive)
{
    // The stored record ends in a zero byte that counts towards its size. The record set in
    // buildModel has 24 characters and so 25 bytes, and the writer gets 24.
    const ByteBuffer& record = archive.checkRecord();
    // Without this early return, size() - 1 would wrap round for an empty record and ask for a
    // huge view.
    if (record.empty())
        return DLString();
    return DLString::fromUtf8(std::string_view(reinterpret_cast<const char*>(record.data()), record.size() - 1));
}

// The check record comes from the archive being written, so a copy that lost its record on reading
// would also give different bytes.
ByteBuffer write(const DataLib& archive)
{
    return XmlDataWriter::buildDataDocument(archive, checkRecordText(archive));
}

// Texts that every reader and writer must carry unchanged.
const char* const kTexts[] = {
    "plain",
    "  leading, trailing  and   repeated spaces  ",
    "\xC3\x9C"
    "n\xC3\xAF"
    "c\xC3\xB6"
    "d\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E", // Ünïcödé 日本 😀 𝄞
    "<markup> & \"quotes\" 'apostrophes' &amp; &lt;",
    "line\r\nbreaks\rand\nsingle ones",
    "literal &rnl; and &nnl; and &unknown;",
    "tab\tinside",
};

// Holds a hand-built archive, the bytes written from it and a second archive read from those
// bytes. The set-up goes through the whole path once, so that a test can compare copy with
// original or write copy again and compare with first.
class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order is fixed: the model must be complete before it is written, and the bytes must
        // exist before the reader fills copy from them.
        buildModel();
        first = write(original);
        ASSERT_FALSE(first.empty());
        XmlDataParser reader(copy);
        ASSERT_EQ(reader.readDocument(first), DL_OK) << bytes(first);
        ASSERT_TRUE(reader.errors().empty());
        // What opening does after the read: image values get their records.
        ASSERT_EQ(copy.linkAllFileFields(), DL_OK);
    }

    // Forms go in before categories and items, because the insert refuses an object whose form is
    // not in the archive.
    void addForms()
    {
        // The form takes its name from a text beyond ASCII, with characters outside the basic
        // plane. Its two fonts cover a fully set font and an empty one with size, colour and style
        // 0.
        auto login = std::make_unique<Form>(&original);
        ASSERT_EQ(login->setId(300000001), DL_OK);
        ASSERT_EQ(login->setName(text(kTexts[2])), DL_OK);
        (void)login->setIcon(17);
        (void)login->setFieldDisplay(LABELS_ABOVE);
        (void)login->setBackgroundColour(0x00C0FFEE);
        (void)login->setPicture(600000003);
        (void)login->setPlacement(2);
        (void)login->setSound(600000002);
        (void)login->setLabelFont(FontSpec(text("Tahoma"), 9, 0x0000FF, FONT_BOLD | FONT_ITALIC));
        (void)login->setValueFont(FontSpec(DLString(), 0, 0, 0));

        struct FieldData {
            int32_t id;
            int32_t type;
            const char* name;
        };
        // Covers five field types. Names with repeated spaces, markup characters and line breaks
        // test the field names as well as the values, and two choice fields get no predefined
        // values at all.
        const FieldData fields[] = {
            {400000001, FIELD_TEXTBOX, "User"},        {400000002, FIELD_PASSWORD, kTexts[1]},
            {400000003, FIELD_CHECKBOX, "Active"},     {400000004, FIELD_COMBOBOX, kTexts[3]},
            {400000005, FIELD_IMAGE, "Photo"},         {400000006, FIELD_RADIOBUTTON, kTexts[4]},
            {400000007, FIELD_COMBOBOX, "No choices"}, {400000008, FIELD_RADIOBUTTON, "No choices either"},
            {400000009, FIELD_TEXTBOX, "Notes"},
        };
        for (const FieldData& data : fields) {
            auto field = std::make_unique<Field>(&original);
            ASSERT_EQ(field->setId(data.id), DL_OK);
            ASSERT_EQ(field->setName(text(data.name)), DL_OK);
            ASSERT_EQ(field->setType(data.type), DL_OK);
            // Gives chosen fields settings of their own. Fields without a case keep what a new
            // field starts with, so the starting values are carried through the document as well.
            switch (data.id) {
            case 400000001:
                (void)field->setLinesEdit(1);
                (void)field->setLinesShow(0);
                break;
            case 400000002:
                (void)field->setHidingChar(text("\xE2\x80\xA2"));
                (void)field->setLinesEdit(2);
                (void)field->setLinesShow(-1);
                break;
            case 400000004:
                (void)field->setAllowInsert(false);
                // Each sample text becomes a choice, and a choice of three spaces follows, which a
                // reader that trims or drops blank text would lose.
                for (const char* choice : kTexts)
                    ASSERT_EQ(field->addPredefinedValue(text(choice)), DL_OK);
                ASSERT_EQ(field->addPredefinedValue(text("   ")), DL_OK);
                break;
            case 400000006:
                (void)field->setPutInNewLine(true);
                ASSERT_EQ(field->addPredefinedValue(text("low")), DL_OK);
                // A choice made only of a line break must survive between the markup and must not
                // be taken for layout.
                ASSERT_EQ(field->addPredefinedValue(text("\r\n")), DL_OK);
                break;
            case 400000007: (void)field->setAllowInsert(true); break;
            case 400000009:
                (void)field->setLinesEdit(10);
                (void)field->setLinesShow(5);
                break;
            default: break;
            }
            // The field is passed as an lvalue unique_ptr, so addField works on the caller's
            // pointer itself. A new Field is made on every pass of the loop.
            ASSERT_EQ(login->addField(field), DL_OK);
        }
        ASSERT_EQ(original.insertObject(login), DL_OK);

        // A form without fields checks that an empty field list is written and read as such.
        auto empty = std::make_unique<Form>(&original);
        ASSERT_EQ(empty->setId(300000002), DL_OK);
        ASSERT_EQ(empty->setName(text("Empty form")), DL_OK);
        ASSERT_EQ(original.insertObject(empty), DL_OK);
    }

    // The parent has to be in the archive already, or be 0 for the top level, so callers add
    // categories from the top down. Icon and dates are derived from the identifier: 100000003 gets
    // icon 3 and the dates 1003 and 2003, so records that changed places would show up.
    void addCategory(int32_t id, const char* name, int32_t parent, int32_t protection)
    {
        auto category = std::make_unique<Category>(&original);
        ASSERT_EQ(category->setId(id), DL_OK);
        ASSERT_EQ(category->setName(text(name)), DL_OK);
        (void)category->setIcon(id % 50);
        (void)category->setParent(parent);
        (void)category->setDefaultForm(300000001);
        // The flag has to be set before the insert, even when it is 0, because a category whose
        // protection is still undecided is refused.
        ASSERT_EQ(category->setProtection(protection, false), DL_OK);
        category->setDateCreated(1000 + id % 100);
        category->setDateLastModified(2000 + id % 100);
        ASSERT_EQ(original.insertObject(category), DL_OK);
    }

    // Returns the item before it is inserted, so that the caller can add values, file identifiers
    // or an encrypted block first. The checks are EXPECT and not ASSERT because a fatal assertion
    // needs a function that returns void.
    std::unique_ptr<Item> makeItem(int32_t id, const char* name, int32_t category, int32_t protection)
    {
        auto item = std::make_unique<Item>(&original);
        EXPECT_EQ(item->setId(id), DL_OK);
        EXPECT_EQ(item->setName(text(name)), DL_OK);
        (void)item->setIcon(id % 40);
        (void)item->setCategory(category);
        (void)item->setForm(300000001);
        (void)item->setEncrypted(protection);
        (void)item->setFieldDisplay(LABELS_NONE);
        item->setDateCreated(3000 + id % 100);
        item->setDateLastModified(-1); // the insert fills it in
        return item;
    }

    // A fileId of 0 means that the value refers to no file. Values stay in the order of these
    // calls, and the tests compare them by position.
    void addValue(Item& item, int32_t fieldId, const char* value, int32_t fileId = 0)
    {
        auto fieldValue = std::make_unique<FieldValue>(fieldId, text(value), fileId);
        ASSERT_EQ(item.addValue(fieldValue), DL_OK);
    }

    // An itemId or fieldId of 0 stands for no owner, as with the files that a form uses for its
    // sound and picture. The creation date follows the identifier, so 600000004 gets 5004.
    void addFile(int32_t id, const char* path, const char* name, int32_t type, int32_t encrypted, int32_t itemId,
                 int32_t fieldId)
    {
        auto file = std::make_unique<AttachedFile>(&original);
        ASSERT_EQ(file->setId(id), DL_OK);
        file->setOriginalName(text(path));
        file->setFileName(text(name));
        file->setType(type);
        file->setEncrypted(encrypted);
        file->setItemID(itemId);
        file->setItemFieldID(fieldId);
        file->setDateCreated(5000 + id % 100);
        ASSERT_EQ(original.insertObject(file), DL_OK);
    }

    // Builds forms, then categories, then items, then files. The first three depend on each other
    // in that order, while file identifiers may be used by forms and items before their records
    // exist.
    void buildModel()
    {
        const std::string record = "QUJDREVGR0hJSktMTU5PUA==";
        // The end pointer lies one past the last character, so the terminating zero byte becomes
        // part of the record, as checkRecordText expects.
        original.setCheckRecord(ByteBuffer(record.c_str(), record.c_str() + record.size() + 1));
        addForms();
        // The first three categories form an unprotected chain three levels deep, and the last two
        // a protected pair. The split matters because inserting below a protected category would
        // change an object's own protection.
        addCategory(100000001, "Top", 0, 0);
        addCategory(100000002, kTexts[1], 100000001, 0);
        addCategory(100000003, kTexts[3], 100000002, 0);
        addCategory(100000004, "Vault", 0, 1);
        addCategory(100000005, "Inner vault", 100000004, 1);

        // The item with the widest spread of content: a value for every field of the form, all
        // look settings and two attached files. The fragment test uses it as its source.
        auto plain = makeItem(200000001, kTexts[2], 100000003, PROTECTION_NONE);
        (void)plain->setLabelFont(FontSpec(text(kTexts[5]), 11, 0x123456, FONT_UNDERLINE));
        (void)plain->setValueFont(FontSpec(text("Courier New"), 8, 0xFFFFFF, FONT_STRIKEOUT));
        (void)plain->setBackgroundColour(0x00ABCDEF);
        (void)plain->setPlacement(3);
        (void)plain->setSound(600000002);
        addValue(*plain, 400000001, kTexts[2]);
        addValue(*plain, 400000002, "   "); // a password of three spaces
        addValue(*plain, 400000003, "1");
        addValue(*plain, 400000004, kTexts[3]);
        // The text equals the file name of record 500000001 added below. Linking after the read
        // puts the record's name into the value, so the two have to agree for the texts to compare
        // equal.
        addValue(*plain, 400000005, "face.png", 500000001);
        addValue(*plain, 400000006, "\r\n");
        // An empty value is still an entry in the list, and the comparison of the list sizes
        // relies on its being written.
        addValue(*plain, 400000007, "");
        addValue(*plain, 400000008, " \t\r\n ");
        addValue(*plain, 400000009, kTexts[4]);
        plain->appendFileId(600000001);
        plain->appendFileId(600000004);
        ASSERT_EQ(original.insertObject(plain), DL_OK);

        // Category 0 puts the item at the top level, and its name contains a tab.
        auto topLevel = makeItem(200000002, kTexts[6], 0, PROTECTION_NONE);
        addValue(*topLevel, 400000009, kTexts[5]);
        ASSERT_EQ(original.insertObject(topLevel), DL_OK);

        auto locked = makeItem(200000003, "Locked", 100000004, PROTECTION_LOCKED);
        const std::string block = "U2FsdGVkX1+vupppZksvRf5pq5g5XjFRIipRkwB0K1Y=";
        // The block goes in before the insert, since a locked item without one is refused. The
        // item has no values of its own while it is locked.
        ASSERT_EQ(locked->fillEncryptedBuffer(block.data(), block.size()), DL_OK);
        (void)locked->setOriginalSize(321);
        locked->appendFileId(600000005);
        ASSERT_EQ(original.insertObject(locked), DL_OK);

        auto unlocked = makeItem(200000004, "Unlocked", 100000005, PROTECTION_UNLOCKED);
        // The values are added against the order of the form's fields, 400000002 before 400000001,
        // so sorting them by field would be noticed.
        addValue(*unlocked, 400000002, kTexts[4]);
        addValue(*unlocked, 400000001, "");
        ASSERT_EQ(original.insertObject(unlocked), DL_OK);

        auto bare = makeItem(200000005, "No values", 100000001, PROTECTION_NONE);
        ASSERT_EQ(original.insertObject(bare), DL_OK);

        // The records vary in path style and in the encrypted flag, which takes the values 0, 1
        // and 2. Item and field numbers match the items above: 600000005 belongs to the locked
        // item 200000003, which lists it.
        addFile(500000001, "C:\\My Pictures\\face.png", "face.png", FILE_TYPE_PICTURE, 0, 200000001, 400000005);
        addFile(600000001,
                "/home/me/"
                "\xF0\x9F\x93\x84"
                " & <doc>.pdf",
                "\xF0\x9F\x93\x84"
                " & <doc>.pdf",
                FILE_TYPE_OTHER, 0, 200000001, 0);
        addFile(600000002, "ring.wav", "ring.wav", FILE_TYPE_OTHER, 0, 0, 0);
        addFile(600000003, "D:/pictures/back ground.jpg", "back ground.jpg", FILE_TYPE_OTHER, 0, 0, 0);
        addFile(600000004, "C:/mixed\\separators/last", "last", FILE_TYPE_OTHER, 1, 200000001, 0);
        addFile(600000005, "secret.txt", "secret.txt", FILE_TYPE_OTHER, 2, 200000003, 0);
    }

    DataLib original;
    DataLib copy;
    ByteBuffer first;
};

// What an item fragment carries: fonts and background.
void expectSameFontsAndBackground(const Form& a, const Form& b)
{
    // An Item can be passed here as well as a Form, so the same checks serve both kinds of record.
    EXPECT_EQ(a.backgroundColour(), b.backgroundColour());
    EXPECT_EQ(a.picture(), b.picture());
    EXPECT_EQ(a.placement(), b.placement());
    EXPECT_EQ(a.sound(), b.sound());
    EXPECT_EQ(a.labelFont(), b.labelFont());
    EXPECT_EQ(a.valueFont(), b.valueFont());
}

// Adds icon and field display, which are compared only between whole records, to the checks shared
// with the fragment test.
void expectSameLook(const Form& a, const Form& b)
{
    EXPECT_EQ(a.icon(), b.icon());
    EXPECT_EQ(a.fieldDisplay(), b.fieldDisplay());
    expectSameFontsAndBackground(a, b);
}

TEST_F(RoundTrip, WritingTheReadArchiveGivesTheSameBytes)
{
    const ByteBuffer second = write(copy);
    EXPECT_EQ(bytes(second), bytes(first));
    // The document does carry the cases that matter.
    const std::string document = bytes(first);
    // A carriage return is written as &rnl; and a line feed as &nnl;, so "line\r\nbreaks" appears
    // with both marks in a row.
    EXPECT_NE(document.find("line&rnl;&nnl;breaks&rnl;and&nnl;single"), std::string::npos);
    // A typed ampersand is escaped first. Without that, the literal text "&rnl;" would come back
    // as a carriage return.
    EXPECT_NE(document.find("literal &amp;rnl; and"), std::string::npos);
    // This is the value of three spaces, written as it is between its tags.
    EXPECT_NE(document.find("\">   </field>"), std::string::npos);
    EXPECT_NE(document.find("<data>U2Fs"), std::string::npos);
}

TEST_F(RoundTrip, EveryRecordReadsBackEqual)
{
    EXPECT_EQ(copy.checkRecord(), original.checkRecord());

    // The sizes are asserted before each loop because the loop indexes both lists by the same
    // position. Comparing by position also checks that the order of records is kept.
    ASSERT_EQ(copy.forms().size(), original.forms().size());
    for (size_t i = 0; i < original.forms().size(); ++i) {
        const Form& a = *original.forms()[i];
        const Form& b = *copy.forms()[i];
        // Adds the record's identifier to each failure message inside this pass of the loop.
        SCOPED_TRACE(a.id());
        EXPECT_FALSE(a.differsFrom(b));
        expectSameLook(a, b);
        ASSERT_EQ(a.fieldCount(), b.fieldCount());
        for (int f = 0; f < a.fieldCount(); ++f)
            EXPECT_FALSE(a.fields()[f]->differsFrom(*b.fields()[f])) << a.fields()[f]->id();
    }

    ASSERT_EQ(copy.categories().size(), original.categories().size());
    for (size_t i = 0; i < original.categories().size(); ++i) {
        const Category& a = *original.categories()[i];
        const Category& b = *copy.categories()[i];
        SCOPED_TRACE(a.id());
        EXPECT_EQ(a.id(), b.id());
        EXPECT_EQ(a.name(), b.name());
        EXPECT_EQ(a.icon(), b.icon());
        EXPECT_EQ(a.parentCategory(), b.parentCategory());
        EXPECT_EQ(a.defaultForm(), b.defaultForm());
        EXPECT_EQ(a.encrypted(), b.encrypted());
        EXPECT_EQ(a.dateCreated(), b.dateCreated());
        EXPECT_EQ(a.dateLastModified(), b.dateLastModified());
    }

    ASSERT_EQ(copy.items().size(), original.items().size());
    for (size_t i = 0; i < original.items().size(); ++i) {
        const Item& a = *original.items()[i];
        const Item& b = *copy.items()[i];
        SCOPED_TRACE(a.id());
        EXPECT_EQ(a.id(), b.id());
        EXPECT_EQ(a.name(), b.name());
        EXPECT_EQ(a.category(), b.category());
        EXPECT_EQ(a.form(), b.form());
        EXPECT_EQ(a.encrypted(), b.encrypted());
        EXPECT_EQ(a.originalSize(), b.originalSize());
        EXPECT_EQ(a.dateCreated(), b.dateCreated());
        // The insert into original has already replaced the -1 from makeItem, so a date filled in
        // earlier is compared here and the reader must take it from the document.
        EXPECT_EQ(a.dateLastModified(), b.dateLastModified());
        EXPECT_EQ(a.encryptedBlock(), b.encryptedBlock());
        EXPECT_EQ(a.fileIds(), b.fileIds());
        EXPECT_EQ(a.icon(), b.icon());
        EXPECT_EQ(a.fieldDisplay(), b.fieldDisplay());
        if (a.encrypted() != PROTECTION_LOCKED)
            expectSameFontsAndBackground(a, b); // a locked item's are in its encrypted content
        ASSERT_EQ(a.values().size(), b.values().size());
        for (size_t v = 0; v < a.values().size(); ++v) {
            const FieldValue& x = *a.values()[v];
            const FieldValue& y = *b.values()[v];
            EXPECT_EQ(x.fieldId(), y.fieldId());
            EXPECT_EQ(x.text(), y.text()) << x.text().toUtf8();
            EXPECT_EQ(x.fileId(), y.fileId());
        }
    }

    ASSERT_EQ(copy.files().size(), original.files().size());
    for (size_t i = 0; i < original.files().size(); ++i) {
        const AttachedFile& a = *original.files()[i];
        const AttachedFile& b = *copy.files()[i];
        SCOPED_TRACE(a.id());
        EXPECT_EQ(a.id(), b.id());
        EXPECT_EQ(a.name(), b.name());
        EXPECT_EQ(a.originalName(), b.originalName());
        EXPECT_EQ(a.type(), b.type());
        EXPECT_EQ(a.encrypted(), b.encrypted());
        // The copy also remembers the flag as it was read, and that has to equal the flag the
        // original was written with.
        EXPECT_EQ(b.storedEncrypted(), a.encrypted());
        EXPECT_EQ(a.itemID(), b.itemID());
        EXPECT_EQ(a.itemFieldID(), b.itemFieldID());
        EXPECT_EQ(a.dateCreated(), b.dateCreated());
        EXPECT_EQ(a.storageState(), b.storageState());
    }
    // Neither reading nor linking counts as a change, so a freshly opened archive has nothing to
    // save.
    EXPECT_FALSE(copy.isModified());
}

// Takes the path of unlocking without any decryption: the fragment of an unprotected item in
// original is read into the locked item of copy. Both items use the same form, so the fields of
// the values are known there.
TEST_F(RoundTrip, AnItemFragmentReadsBackIntoALockedItem)
{
    const Item& plain = *original.itemById(200000001);
    const ByteBuffer fragment = plain.buildItemFragment();
    ASSERT_FALSE(fragment.empty());
    ASSERT_EQ(fragment.back(), '\n');

    Item* locked = copy.itemById(200000003);
    ASSERT_NE(locked, nullptr);
    XmlDataParser reader(copy);
    // Unlocking reads the fragment without its final line feed.
    ASSERT_EQ(reader.readItemFragment(fragment.data(), fragment.size() - 1, locked), DL_OK);
    // Linking has to come after the read, because a locked item is refused. It gives the image
    // value its text "face.png" and file identifier 500000001, which the loop below compares.
    ASSERT_EQ(copy.linkFileFields(locked), DL_OK);
    EXPECT_EQ(locked->encrypted(), PROTECTION_UNLOCKED);
    expectSameFontsAndBackground(plain, *locked);
    ASSERT_EQ(locked->values().size(), plain.values().size());
    for (size_t v = 0; v < plain.values().size(); ++v) {
        EXPECT_EQ(locked->values()[v]->fieldId(), plain.values()[v]->fieldId());
        EXPECT_EQ(locked->values()[v]->text(), plain.values()[v]->text());
        EXPECT_EQ(locked->values()[v]->fileId(), plain.values()[v]->fileId());
    }
    // Building the fragment again from the filled item closes the circle, with the final line feed
    // included this time.
    EXPECT_EQ(bytes(locked->buildItemFragment()), bytes(fragment));
}

TEST(DataDocumentRoundTrip, TheSampleDocumentIsWrittenBackByteForByte)
{
    // Binary mode keeps line ends as stored, which a comparison byte for byte depends on.
    std::ifstream in(testDataPath("documents/sample.xml"), std::ios::binary);
    ASSERT_TRUE(in);
    // The extra parentheses round the first argument keep the line from being parsed as the
    // declaration of a function.
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DataLib archive;
    XmlDataParser reader(archive);
    ASSERT_EQ(reader.readDocument(stored.data(), stored.size()), DL_OK);
    // Linking comes before writing, in the same order as in the fixture's set-up.
    ASSERT_EQ(archive.linkAllFileFields(), DL_OK);
    // Stored documents lack the final line feed the writer ends with.
    EXPECT_EQ(bytes(write(archive)), stored + "\n");
}

// With no records and no check record the document must still be readable. checkRecordText then
// passes an empty text, and reading must leave the record empty and not make one that holds a lone
// zero byte.
TEST(DataDocumentRoundTrip, TheEmptyArchive)
{
    DataLib empty;
    const ByteBuffer document = write(empty);
    DataLib copy;
    XmlDataParser reader(copy);
    ASSERT_EQ(reader.readDocument(document), DL_OK);
    EXPECT_EQ(bytes(write(copy)), bytes(document));
    EXPECT_TRUE(copy.checkRecord().empty());
}

} // namespace
