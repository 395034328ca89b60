/*
 * Exercises an item's values, pictures, attached files, lookups, size, category path and
 * protection against a library object that the fixture fills afresh for each test. Calls go
 * through the item, and the checks then read both the returned code (0 for success) and what
 * changed in the item, its error list or the library's file records. The clock returned by
 * fixedNow() is shared state as well, so tests that check dates set it before the call they
 * measure. Several tests build on their own earlier steps, so their statements cannot be reordered
 * freely.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

// The leading digit of an id tells its kind: 1 category, 2 item, 3 form, 4 field, 5 field picture,
// 6 attached file. Ids ending in 99 are never added, so they serve as references that lead
// nowhere.
constexpr int32_t kForm = 300000001;
constexpr int32_t kText = 400000001, kPassword = 400000002, kCheck = 400000003, kCombo = 400000004, kImage = 400000005,
                  kRadio = 400000006, kOdd = 400000007;
constexpr int32_t kItem = 200000001;

class ItemTest : public ModelTest {
protected:
    // The base set-up has to come first, because the form and the item are added on top of the
    // state it prepares.
    void SetUp() override
    {
        ModelTest::SetUp();
        // One field for each type the size test counts, plus "Odd", whose type is the bare number
        // 7 and which adds nothing to an item's size.
        addForm(kForm, {{kText, FIELD_TEXTBOX, "Text"},
                        {kPassword, FIELD_PASSWORD, "Password"},
                        {kCheck, FIELD_CHECKBOX, "Check"},
                        {kCombo, FIELD_COMBOBOX, "Combo"},
                        {kImage, FIELD_IMAGE, "Image"},
                        {kRadio, FIELD_RADIOBUTTON, "Radio"},
                        {kOdd, 7, "Odd"}});
        item = addItem(kItem, 0, kForm);
    }

    // Puts an item into the locked state directly, without a password or any encryption. The
    // values are cleared so that only the block remains, as the locked tests expect. The length
    // leaves out the terminator because fillEncryptedBuffer adds its own zero byte: "QUJD" is
    // passed as 4 and stored as 5.
    static void lock(Item& target, const char* block)
    {
        target.clearValues();
        target.fillEncryptedBuffer(block, std::strlen(block));
        target.setEncrypted(PROTECTION_LOCKED);
    }

    // Not owned here: the fixture never deletes it. It is null until SetUp has run.
    Item* item = nullptr;
};

TEST_F(ItemTest, NewItemHasTheDefaults)
{
    Item fresh(&lib);
    EXPECT_EQ(KIND_ITEM, fresh.kind());
    EXPECT_EQ(2, fresh.icon());
    EXPECT_EQ(PROTECTION_UNDECIDED, fresh.encrypted());
    EXPECT_EQ(0, fresh.form());
    EXPECT_EQ(0, fresh.category());
    EXPECT_EQ(0, fresh.originalSize());
    EXPECT_TRUE(fresh.encryptedBlock().empty());
    EXPECT_TRUE(fresh.values().empty());
    EXPECT_TRUE(fresh.fileIds().empty());
    EXPECT_EQ(0xFFFFFF, fresh.backgroundColour());
    EXPECT_EQ(LABELS_LEFT, fresh.fieldDisplay());
    EXPECT_EQ(FontSpec(text("Arial"), 12, 65280, 1), fresh.valueFont());
}

// A refused setter keeps the old value and adds one entry to the error list, so two bad ids and
// one empty name give three entries.
TEST_F(ItemTest, IdAndNameSettersRefuseInvalidValues)
{
    EXPECT_EQ(DL_BAD_ID, item->setId(0));
    EXPECT_EQ(DL_BAD_ID, item->setId(-4));
    EXPECT_EQ(kItem, item->id());
    EXPECT_EQ(DL_EMPTY_NAME, item->setName(DLString()));
    EXPECT_EQ(text("Item"), item->name());
    ASSERT_EQ(3u, item->errors().size());
    EXPECT_EQ(text("Common\\DataLib\\Item"), item->errors()[0].module);
    // The clock moves on after the item was stamped in SetUp, so an unchanged date shows that
    // setName leaves it alone and that touch() is what applies the new time.
    fixedNow() = 1800000000;
    ASSERT_EQ(0, item->setName(text("Renamed")));
    EXPECT_EQ(1700000000, item->dateLastModified()); // naming does not touch
    item->touch();
    EXPECT_EQ(1800000000, item->dateLastModified());
}

TEST_F(ItemTest, SetValueMakesTheValueOnFirstUse)
{
    // Cleared first so that a set flag at the end can only come from the setValue calls.
    lib.clearModified();
    fixedNow() = 1700000500;
    EXPECT_EQ(nullptr, item->findValue(kText));
    EXPECT_EQ(0, item->setValue(kText, text("hello")));
    EXPECT_EQ(text("hello"), item->valueText(kText));
    // The second call finds the existing value and replaces its text, so the count stays at 1.
    EXPECT_EQ(0, item->setValue(kText, text("again")));
    EXPECT_EQ(1u, item->values().size());
    EXPECT_EQ(text("again"), item->findValue(kText)->text());
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(1700000500, item->dateLastModified());
    EXPECT_TRUE(item->valueText(kCheck).isEmpty());
}

TEST_F(ItemTest, SetValueFailures)
{
    EXPECT_EQ(DL_NOT_FOUND, item->setValue(400000099, text("x")));
    // setForm accepts an id that no form has; the failure only shows when setValue looks the form
    // up.
    Item* orphan = addItem(200000002, 0, kForm);
    orphan->setForm(300000099);
    EXPECT_EQ(DL_NO_FORM, orphan->setValue(kText, text("x")));
    EXPECT_EQ(DL_NO_FORM, orphan->lastErrorCode());
    Item detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.setValue(kText, text("x")));

    // A value exists before locking, so the empty list at the end shows both that lock() dropped
    // it and that the refused call made no new one.
    ASSERT_EQ(0, item->setValue(kText, text("plain")));
    lock(*item, "QUJD");
    EXPECT_EQ(DL_ITEM_LOCKED, item->setValue(kText, text("x")));
    EXPECT_TRUE(item->values().empty());
}

// addValue takes the pointer by reference. On success it takes ownership and leaves the caller's
// pointer null; on refusal the caller still owns the value and the stored one is unchanged.
TEST_F(ItemTest, AddValueRefusesASecondValueForAField)
{
    auto first = std::make_unique<FieldValue>(kText, text("one"));
    EXPECT_EQ(0, item->addValue(first));
    EXPECT_EQ(nullptr, first);
    auto second = std::make_unique<FieldValue>(kText, text("two"));
    EXPECT_EQ(DL_ID_USED, item->addValue(second));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(text("one"), item->valueText(kText));
}

TEST_F(ItemTest, FillEncryptedBufferAddsTheZeroByte)
{
    item->fillEncryptedBuffer("QUJD", 4);
    ASSERT_EQ(5u, item->encryptedBlock().size());
    EXPECT_EQ('Q', item->encryptedBlock()[0]);
    EXPECT_EQ(0, item->encryptedBlock()[4]);
    // Filling again replaces the old block instead of appending, so empty input leaves just the
    // zero byte, size 1.
    item->fillEncryptedBuffer("", 0);
    EXPECT_EQ(1u, item->encryptedBlock().size());
}

// The limit is inclusive: 500000 bytes are accepted, 500001 are refused before any file record is
// made.
TEST_F(ItemTest, FieldPictureUpToTheSizeLimit)
{
    const DLString big = writeFile("picture-500001.jpg", 500001);
    const DLString limit = writeFile("picture-500000.jpg", 500000);
    EXPECT_EQ(DL_FILE_TOO_LONG, item->setFieldPicture(kImage, FILE_TYPE_PICTURE, big));
    EXPECT_TRUE(lib.files().empty());
    EXPECT_EQ(0, item->setFieldPicture(kImage, FILE_TYPE_PICTURE, limit));
    ASSERT_EQ(1u, lib.files().size());
    const AttachedFile* record = lib.files()[0].get();
    const FieldValue* value = item->findValue(kImage);
    // Value and record are tied by the file id. The value's text holds only the file name, while
    // the record keeps the whole string that was passed in.
    EXPECT_EQ(record->id(), value->fileId());
    EXPECT_EQ(text("picture-500000.jpg"), value->text());
    // Integer division leaves the leading digit of the nine-digit id, here 5 for a field picture.
    EXPECT_EQ(5, record->id() / 100000000);
    EXPECT_EQ(500000, record->size());
    EXPECT_EQ(kItem, record->itemID());
    EXPECT_EQ(kImage, record->itemFieldID());
    EXPECT_EQ(FILE_NEW, record->storageState());
    EXPECT_EQ(limit, record->originalName());
    EXPECT_EQ(1700000000, record->dateCreated());
}

TEST_F(ItemTest, ReplacingAndClearingAPictureMarkTheOldRecordDeleted)
{
    const DLString first = writeFile("first.png", 10);
    const DLString second = writeFile("second.png", 20);
    ASSERT_EQ(0, item->setFieldPicture(kImage, FILE_TYPE_PICTURE, first));
    // The id is copied before the replacement, since the value's own file id is overwritten by it.
    // The old record can still be found by this id, marked deleted.
    const int32_t oldId = item->findValue(kImage)->fileId();
    ASSERT_EQ(0, item->setFieldPicture(kImage, FILE_TYPE_PICTURE, second));
    EXPECT_EQ(FILE_DELETED, lib.fileById(oldId)->storageState());
    const int32_t newId = item->findValue(kImage)->fileId();
    EXPECT_NE(oldId, newId);
    EXPECT_EQ(FILE_NEW, lib.fileById(newId)->storageState());

    // Clearing keeps the value itself, with file id 0 and empty text; only the record is marked
    // deleted.
    EXPECT_EQ(0, item->clearFieldPicture(kImage));
    EXPECT_EQ(FILE_DELETED, lib.fileById(newId)->storageState());
    EXPECT_EQ(0, item->findValue(kImage)->fileId());
    EXPECT_TRUE(item->valueText(kImage).isEmpty());
}

TEST_F(ItemTest, FieldPictureFailures)
{
    const DLString file = writeFile("small.png", 3);
    EXPECT_EQ(DL_BAD_TYPE, item->setFieldPicture(kImage, 4, file));
    EXPECT_EQ(DL_NOT_FOUND, item->setFieldPicture(400000099, FILE_TYPE_PICTURE, file));
    const DLString missing = DLString::fromUtf8(testOutputPath("does-not-exist.png"));
    EXPECT_EQ(DL_FILE_ERROR, item->setFieldPicture(kImage, FILE_TYPE_PICTURE, missing));
    EXPECT_EQ(missing, item->errors().back().description);
    EXPECT_NE(nullptr, item->findValue(kImage)); // the value made before the failure stays
    Item* orphan = addItem(200000002, 0, kForm);
    orphan->setForm(300000099);
    EXPECT_EQ(DL_NO_FORM, orphan->setFieldPicture(kImage, FILE_TYPE_PICTURE, file));
    // kText never received a value in this test, so there is no picture to clear.
    EXPECT_EQ(DL_NOT_FOUND, item->clearFieldPicture(kText));
    Item detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.setFieldPicture(kImage, FILE_TYPE_PICTURE, file));
    EXPECT_EQ(DL_NO_ARCHIVE, detached.clearFieldPicture(kImage));
    EXPECT_EQ(DL_NO_ARCHIVE, detached.attachFile(file));
}

TEST_F(ItemTest, AttachAndDetachFiles)
{
    const DLString file = writeFile("notes.txt", 1234);
    lib.clearModified();
    ASSERT_EQ(0, item->attachFile(file));
    ASSERT_EQ(1u, item->fileIds().size());
    const int32_t id = item->fileIds()[0];
    EXPECT_EQ(6, id / 100000000);
    // Field id 0 marks a file that belongs to the item as a whole, unlike a picture, which names
    // its field.
    EXPECT_EQ(0, lib.fileById(id)->itemFieldID());
    EXPECT_EQ(1234, lib.fileById(id)->size());
    EXPECT_TRUE(lib.isModified());

    EXPECT_EQ(DL_FILE_ERROR, item->attachFile(DLString::fromUtf8(testOutputPath("missing.txt"))));
    EXPECT_EQ(DL_NOT_FOUND, item->detachFile(600000001));
    // Detaching only takes the id off the item's list. The record's state does not change, whereas
    // clearing a picture marks its record deleted.
    EXPECT_EQ(0, item->detachFile(id));
    EXPECT_TRUE(item->fileIds().empty());
    EXPECT_EQ(FILE_NEW, lib.fileById(id)->storageState()); // left to the clean-up
}

TEST_F(ItemTest, FormAndCategoryLookups)
{
    // Starts at -1 so that the 0 after a successful lookup proves the method writes the code then
    // too, not just on failure.
    int code = -1;
    EXPECT_EQ(kForm, item->getForm(&code)->id());
    EXPECT_EQ(0, code);
    EXPECT_EQ(nullptr, item->getCategory(&code)); // top level has no category
    EXPECT_EQ(DL_NO_CATEGORY, code);
    addCategory(100000001, 0, kForm);
    item->setCategory(100000001);
    EXPECT_EQ(100000001, item->getCategory(&code)->id());
    item->setForm(300000099);
    EXPECT_EQ(nullptr, item->getForm(&code));
    EXPECT_EQ(DL_NO_FORM, code);
    Item detached;
    EXPECT_EQ(nullptr, detached.getForm(&code));
    EXPECT_EQ(DL_NO_ARCHIVE, code);
    EXPECT_EQ(nullptr, detached.getCategory(&code));
    EXPECT_EQ(DL_NO_ARCHIVE, code);
}

TEST_F(ItemTest, DataSizeCountsByFieldType)
{
    const DLString picture = writeFile("size.jpg", 1000);
    ASSERT_EQ(0, item->setValue(kText, text("abcde")));                      // 5
    ASSERT_EQ(0, item->setValue(kPassword, text("1234")));                   // 4
    ASSERT_EQ(0, item->setValue(kCheck, text("1")));                         // 1
    ASSERT_EQ(0, item->setValue(kCombo, text("xy")));                        // 2
    ASSERT_EQ(0, item->setValue(kRadio, text("abc")));                       // 3
    ASSERT_EQ(0, item->setValue(kOdd, text("ignored")));                     // 0
    ASSERT_EQ(0, item->setFieldPicture(kImage, FILE_TYPE_PICTURE, picture)); // 8 + 1000
    // Added through addValue because setValue refuses a field that the form lacks. Its 15
    // characters must stay out of the total.
    auto stray = std::make_unique<FieldValue>(400000099, text("not in the form"));
    ASSERT_EQ(0, item->addValue(stray));
    ASSERT_EQ(0, item->computeDataSize());
    // The sum is 1023. The picture counts twice over: 8 for the name "size.jpg" and 1000 for the
    // file's bytes.
    EXPECT_EQ(5 + 4 + 1 + 2 + 3 + 8 + 1000, item->dataSize());

    ObjectStatistic statistic;
    EXPECT_EQ(DL_NO_OUTPUT, item->statistic(nullptr));
    ASSERT_EQ(0, item->statistic(&statistic));
    EXPECT_EQ(item->dataSize(), statistic.dataSize);
    EXPECT_EQ(-1, statistic.itemCount);
    EXPECT_EQ(-1, statistic.useCount);

    item->setForm(300000099);
    EXPECT_EQ(DL_NO_FORM, item->computeDataSize());
    // The same missing form gives a different code here: statistic() reports that a step inside it
    // failed, not the cause.
    EXPECT_EQ(DL_COMPOUND_FAILED, item->statistic(&statistic));
}

TEST_F(ItemTest, DataSizeOfALockedItem)
{
    lock(*item, "QUJDRA==");
    // Eight characters plus the zero byte give 9. Once a password is set, the method tries to
    // decrypt instead, and a failure there leaves the item locked.
    ASSERT_EQ(0, item->computeDataSize()); // password not known: the block with its zero byte
    EXPECT_EQ(9, item->dataSize());
    lib.setCurrentPassword(text("secret"));
    EXPECT_EQ(DL_DECRYPT_FAILED, item->computeDataSize()); // the block is no encrypted content
    EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
}

// The path follows parent ids upwards from the item's category and joins the names top first. The
// item's own name is not part of it, and an item without a category has an empty path.
TEST_F(ItemTest, PathJoinsCategoryNamesFromTheTop)
{
    EXPECT_TRUE(item->path().isEmpty());
    addCategory(100000001, 0, kForm, 0, "Home");
    addCategory(100000002, 100000001, kForm, 0, "Bank");
    addCategory(100000003, 100000002, kForm, 0, "Cards");
    item->setCategory(100000002);
    EXPECT_EQ(text("Home/Bank"), item->path());
    item->setCategory(100000003);
    EXPECT_EQ(text("Home/Bank/Cards"), item->path());
    item->setCategory(100000099);
    EXPECT_TRUE(item->path().isEmpty());
    EXPECT_EQ(DL_NO_CATEGORY, item->lastErrorCode());

    // A damaged tree whose parents loop: reported, not walked forever.
    lib.findCategory(100000001)->setParent(100000003);
    // The walk now goes 100000002, 100000001, 100000003 and back to 100000002, never meeting
    // parent 0, so it ends with DL_DEPTH and an empty path.
    item->setCategory(100000002);
    EXPECT_TRUE(item->path().isEmpty());
    EXPECT_EQ(DL_DEPTH, item->lastErrorCode());
}

TEST_F(ItemTest, ProtectionStates)
{
    Item detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.setProtection(0));

    auto fresh = makeItem(200000002, 0, kForm, PROTECTION_UNDECIDED);
    EXPECT_EQ(0, fresh->setProtection(0)); // the new-item procedure turns -1 into 0
    EXPECT_EQ(PROTECTION_NONE, fresh->encrypted());
    EXPECT_EQ(0, fresh->setProtection(2));
    EXPECT_EQ(PROTECTION_UNLOCKED, fresh->encrypted());
    EXPECT_EQ(0, fresh->setProtection(0));
    EXPECT_EQ(0, fresh->setProtection(1)); // nothing locked: protected and unlocked
    EXPECT_EQ(PROTECTION_UNLOCKED, fresh->encrypted());
    // Undecided is a state an item can start in, but not one that can be asked for.
    EXPECT_EQ(DL_UNDECIDED, fresh->setProtection(-1));

    // While the archive is locked and no password is known, protecting and
    // unprotecting are refused.
    lock(*item, "QUJD");
    // Locking one item makes the whole library count as locked, which is what blocks protecting
    // the other item below.
    ASSERT_TRUE(lib.isLocked());
    // Succeeds even now because fresh is still unlocked from the steps above; the same request on
    // the locked item needs the password.
    ASSERT_EQ(0, fresh->setProtection(0));
    EXPECT_EQ(DL_PASSWORD, fresh->setProtection(1));
    EXPECT_EQ(PROTECTION_NONE, fresh->encrypted());
    EXPECT_EQ(DL_PASSWORD, item->setProtection(0));
    EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
    EXPECT_EQ(0, item->setProtection(2)); // a locked item stays locked
    EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
}

} // namespace
