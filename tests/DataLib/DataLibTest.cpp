/*
 * Exercises the archive model in memory: identifiers, lookups, checked insertion, updates of
 * items, linking of image values, file records, change tracking and emptying. The fixture starts
 * from one form with three fields and one top-level category, and clears the modified flag so that
 * a test sees only its own changes. Records are built on their own and handed over as a
 * unique_ptr, which a successful insert takes and a refused one leaves with the caller. Failures
 * come back as codes, and many also leave an entry in the archive's error list, which several
 * tests inspect.
 */
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

// The leading digit of an identifier gives its kind: 3 for a form and 4 for a field.
constexpr int32_t kForm = 300000001;
constexpr int32_t kText = 400000001, kImage = 400000002, kRadio = 400000003;

// Adds a small ready-made archive and a maker for file records to the shared model fixture. One
// text, one image and one radio field are enough to tell linked values from plain ones.
class DataLibTest : public ModelTest {
protected:
    void SetUp() override
    {
        // An override replaces the base version, so the base set-up runs only because it is called
        // here.
        ModelTest::SetUp();
        // The form has to come before the category, which names it as its default form and would
        // be refused without it.
        addForm(kForm,
                {{kText, FIELD_TEXTBOX, "Text"}, {kImage, FIELD_IMAGE, "Image"}, {kRadio, FIELD_RADIOBUTTON, "Radio"}});
        addCategory(100000001, 0, kForm, 0, "Top");
        lib.clearModified();
    }

    // Returns a record that is not yet in the archive. Its protection is left as a new record has
    // it, which the insert accepts; a test that wants an undecided one sets -1 itself.
    std::unique_ptr<AttachedFile> makeFile(int32_t id, const char* name)
    {
        auto file = std::make_unique<AttachedFile>(&lib);
        EXPECT_EQ(0, file->setId(id));
        file->setFileName(text(name));
        return file;
    }
};

// --- identifiers -------------------------------------------------------------

TEST_F(DataLibTest, NewIdIsDeterministicAndUnused)
{
    // Two new archives must give the same sequence. An identifier is the kind times 100000000 plus
    // a number below 32768, so division gives the kind back and the remainder shows the range.
    DataLib first, second;
    for (int32_t kind = 1; kind <= 6; ++kind) {
        const int32_t a = first.newId(kind);
        EXPECT_EQ(a, second.newId(kind));
        EXPECT_EQ(kind, a / 100000000);
        EXPECT_LT(a % 100000000, 32768);
    }
    // The never-seeded generator of the platform starts 41, 18467, 6334.
    DataLib fresh;
    // The three calls draw from one sequence, whatever the kind: the first number, 41, gives
    // 100000041 and the second, 18467, gives 200018467 for the next kind.
    EXPECT_EQ(100000041, fresh.newId(1));
    EXPECT_EQ(200018467, fresh.newId(2));
    EXPECT_EQ(300006334, fresh.newId(3));
    // Kinds outside 1 to 6 give 0, which is not a valid identifier.
    EXPECT_EQ(0, fresh.newId(0));
    EXPECT_EQ(0, fresh.newId(7));

    // Identifiers in use are never handed out again.
    std::set<int32_t> seen;
    // Each identifier is put to use before the next one is asked for, so a number that the
    // generator repeats has to be skipped.
    for (int i = 0; i < 200; ++i) {
        const int32_t id = lib.newId(KIND_ITEM);
        EXPECT_FALSE(lib.objectExists(KIND_ITEM, id));
        addItem(id, 0, kForm);
        EXPECT_TRUE(seen.insert(id).second);
    }
}

// Takes every number from 600000000 to 600032767, so that no draw below 32768 is free. The next
// identifiers must then start at 600032768 or above and still keep the leading digit 6.
TEST_F(DataLibTest, NewIdGoesOnBeyondTheSmallRangeWhenItIsFull)
{
    for (int32_t r = 0; r < 32768; ++r) {
        auto file = makeFile(600000000 + r, "f");
        ASSERT_EQ(0, lib.insertObject(file));
    }
    for (int i = 0; i < 20; ++i) {
        const int32_t id = lib.newId(KIND_FILE);
        EXPECT_GE(id, 600032768);
        EXPECT_LT(id, 700000000);
        EXPECT_FALSE(lib.objectExists(KIND_FILE, id));
        auto file = makeFile(id, "g");
        ASSERT_EQ(0, lib.insertObject(file));
    }
    // Pictures share the records but not the leading digit.
    EXPECT_LT(lib.newId(KIND_PICTURE), 500032768);
}

TEST_F(DataLibTest, KindOfId)
{
    struct Case {
        int32_t id, kind;
    };
    // Only the leading digits 1 to 4 name a kind here. File and picture identifiers give 0, as do
    // negative numbers and numbers below 100000000, while 100032767 still gives 1.
    const Case cases[] = {{0, 0},         {-100000001, 0}, {99999999, 0},  {100000000, 1},
                          {100032767, 1}, {200000001, 2},  {300000001, 3}, {499999999, 4},
                          {500000001, 0}, {600000001, 0},  {999999999, 0}, {2147483647, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, DataLib::kindOfId(c.id)) << c.id;
}

TEST_F(DataLibTest, ObjectExistsByKind)
{
    addItem(200000001, 0, kForm);
    auto picture = makeFile(500000001, "p");
    ASSERT_EQ(0, lib.insertObject(picture));
    EXPECT_TRUE(lib.objectExists(1, 100000001));
    EXPECT_TRUE(lib.objectExists(2, 200000001));
    EXPECT_TRUE(lib.objectExists(3, kForm));
    EXPECT_TRUE(lib.objectExists(4, kImage));
    EXPECT_TRUE(lib.objectExists(5, 500000001));
    EXPECT_TRUE(lib.objectExists(6, 500000001)); // both look in the same records
    // The kind selects the records that are searched, so an identifier that exists under another
    // kind is not found. Kinds out of range give false as well.
    EXPECT_FALSE(lib.objectExists(2, 100000001));
    EXPECT_FALSE(lib.objectExists(4, kForm));
    EXPECT_FALSE(lib.objectExists(7, 100000001));
    EXPECT_FALSE(lib.objectExists(0, 0));
}

// --- lists and lookups ---------------------------------------------------------

TEST_F(DataLibTest, ListsKeepInsertionOrder)
{
    // The identifiers are added out of numeric order, so a list sorted by number would fail:
    // 100000009 has to stay ahead of 100000003.
    addCategory(100000009, 100000001, kForm);
    addCategory(100000003, 100000001, kForm);
    addCategory(100000005, 0, kForm);
    addItem(200000009, 100000001, kForm);
    addItem(200000002, 0, kForm);
    addItem(200000005, 100000001, kForm);
    std::vector<int32_t> ids;
    for (const Category* c : lib.listCategories(100000001))
        ids.push_back(c->id());
    EXPECT_EQ((std::vector<int32_t>{100000009, 100000003}), ids);
    ids.clear();
    // Parent 0 stands for the top level, where the category from the set-up comes first.
    for (const Category* c : lib.listCategories(0))
        ids.push_back(c->id());
    EXPECT_EQ((std::vector<int32_t>{100000001, 100000005}), ids);
    ids.clear();
    for (const Item* i : lib.listItems(100000001))
        ids.push_back(i->id());
    EXPECT_EQ((std::vector<int32_t>{200000009, 200000005}), ids);
    ASSERT_EQ(1u, lib.listItems(0).size());
    EXPECT_EQ(200000002, lib.listItems(0)[0]->id());
    ASSERT_EQ(1u, lib.listForms().size());
    // An unknown category gives an empty list, the same as a category without items.
    EXPECT_TRUE(lib.listItems(100000099).empty());
}

TEST_F(DataLibTest, LookupCodes)
{
    // Starts at a value that none of the lookups should leave behind, so a call that does not
    // write its code is noticed.
    int code = -1;
    EXPECT_EQ(nullptr, lib.findCategory(100000099));
    EXPECT_TRUE(lib.errors().empty());

    // Two failures are told apart: an archive without any items gives DL_NO_ITEM, and one that has
    // items but not this one gives DL_NOT_FOUND.
    EXPECT_EQ(nullptr, lib.findItem(200000001, &code));
    EXPECT_EQ(DL_NO_ITEM, code);
    addItem(200000001, 0, kForm);
    EXPECT_EQ(200000001, lib.findItem(200000001, &code)->id());
    EXPECT_EQ(0, code);
    EXPECT_EQ(nullptr, lib.findItem(200000002, &code));
    EXPECT_EQ(DL_NOT_FOUND, code);

    EXPECT_EQ(kForm, lib.findForm(kForm, &code)->id());
    EXPECT_EQ(nullptr, lib.findForm(300000002, &code));
    EXPECT_EQ(DL_NOT_FOUND, code);
    EXPECT_EQ(kImage, lib.findFieldAnywhere(kImage, &code)->id());
    EXPECT_EQ(nullptr, lib.findFieldAnywhere(400000099, &code));
    EXPECT_EQ(DL_NOT_FOUND, code);

    // The size is taken first because the lookups above may have added entries of their own.
    const size_t before = lib.errors().size();
    EXPECT_EQ(nullptr, lib.findFile(0, &code));
    EXPECT_EQ(DL_NOT_FOUND, code);
    EXPECT_EQ(before, lib.errors().size()); // identifier 0 is not recorded
    EXPECT_EQ(nullptr, lib.findFile(600000123, &code));
    EXPECT_EQ(DL_NOT_FOUND, code);
    EXPECT_EQ(text("600000123"), lib.errors().back().description);
    EXPECT_EQ(text("Common\\DataLib\\DataLib"), lib.errors().back().module);

    // Fields are reached through forms, so with no form in the archive a search for a field
    // reports the missing form and not a missing field.
    DataLib empty;
    EXPECT_EQ(nullptr, empty.findForm(kForm, &code));
    EXPECT_EQ(DL_NO_FORM, code);
    EXPECT_EQ(nullptr, empty.findFieldAnywhere(kText, &code));
    EXPECT_EQ(DL_NO_FORM, code);
}

// Records can change their number while the archive holds them. The lookup has to follow at once:
// the new number finds the same object, and the old one finds nothing.
TEST_F(DataLibTest, RenumberedRecordsAreFoundByTheirNewIdentifier)
{
    Item* item = addItem(200000001, 0, kForm);
    ASSERT_EQ(0, item->setId(200000077));
    EXPECT_EQ(item, lib.itemById(200000077));
    EXPECT_EQ(nullptr, lib.itemById(200000001));
    Field* field = lib.formById(kForm)->findField(kText);
    ASSERT_EQ(0, field->setId(400000077));
    EXPECT_EQ(field, lib.findFieldAnywhere(400000077));
    EXPECT_FALSE(lib.objectExists(KIND_FIELD, kText));
}

// --- insertion -------------------------------------------------------------------

struct CategoryCase {
    const char* what;
    // An id of 0 leaves the category unnumbered, and a flag of -1 leaves its protection undecided,
    // because the loop then skips the setter.
    int32_t id, parent, defaultForm, flag, expected;
};

// Most rows break several rules at once, and the expected code shows which rule is tested first.
// In the second row the used number 100000001 comes with a missing parent and a missing form, yet
// DL_ID_USED has to win. Moving one check in the insert changes the codes that callers see.
TEST_F(DataLibTest, CategoryValidationInItsOrder)
{
    const CategoryCase cases[] = {
        {"id below 1 beats every other test", 0, 100000099, 300000099, -1, DL_BAD_ID},
        {"used id beats a missing parent", 100000001, 100000099, 300000099, -1, DL_ID_USED},
        {"missing parent beats a missing form", 100000002, 100000099, 300000099, -1, DL_NO_PARENT},
        {"missing form beats an undecided flag", 100000002, 100000001, 300000099, -1, DL_NO_FORM_FOR_OBJECT},
        {"undecided flag", 100000002, 0, kForm, -1, DL_UNDECIDED},
    };
    for (const CategoryCase& c : cases) {
        auto category = std::make_unique<Category>(&lib);
        if (c.id > 0) {
            ASSERT_EQ(0, category->setId(c.id));
        }
        category->setParent(c.parent);
        category->setDefaultForm(c.defaultForm);
        if (c.flag >= 0) {
            ASSERT_EQ(0, category->setProtection(c.flag, false));
        }
        // Cleared for each row, so the check below shows that a refused insert leaves the archive
        // unmodified.
        lib.clearModified();
        EXPECT_EQ(c.expected, lib.insertObject(category)) << c.what;
        EXPECT_NE(nullptr, category) << c.what; // the caller keeps it
        EXPECT_EQ(c.expected, lib.lastErrorCode()) << c.what;
        EXPECT_EQ(1u, lib.categories().size());
        EXPECT_FALSE(lib.isModified());
    }
    // The unchecked insert accepts a parent that does not exist, which leaves the check to a later
    // validateCategories, as the next line shows.
    auto loaded = makeCategory(100000002, 100000099, kForm);
    EXPECT_EQ(0, lib.insertCategoryUnchecked(loaded)); // the reader's parents may come later
    EXPECT_EQ(DL_NO_PARENT, lib.validateCategories());
}

struct ItemCase {
    const char* what;
    // A state of -1 is undecided, 0 unprotected and 1 locked. An id of 0 leaves the item
    // unnumbered.
    int32_t id, category, form, state;
    // Block gives the item encrypted content, and values gives it one value for the text field.
    bool block, values;
    int expected;
};

// Works like the category test, with failing rows that also break later rules. The rows that
// succeed stay in the archive, so the order of rows matters: 200000002 is refused several times,
// and its number is still free when the locked item with its block takes it.
TEST_F(DataLibTest, ItemValidationInItsOrder)
{
    addItem(200000001, 0, kForm);
    // A form without fields is needed to show that values are refused there, while an item without
    // values is accepted.
    Form* empty = addForm(300000002, {}, "Empty");
    (void)empty;
    const ItemCase cases[] = {
        {"id below 1", 0, 100000099, 300000099, -1, false, true, DL_BAD_ID},
        {"used id", 200000001, 100000099, 300000099, -1, false, true, DL_ID_USED},
        {"locked without block beats a missing category", 200000002, 100000099, 300000099, 1, false, true,
         DL_LOCKED_WITHOUT_BLOCK},
        {"missing category beats a missing form", 200000002, 100000099, 300000099, -1, false, true, DL_NO_PARENT},
        {"missing form beats an undecided state", 200000002, 0, 300000099, -1, false, true, DL_NO_FORM_FOR_OBJECT},
        {"undecided state beats values without fields", 200000002, 0, 300000002, -1, false, true, DL_UNDECIDED},
        {"values but the form has no fields", 200000002, 0, 300000002, 0, false, true, DL_VALUES_WITHOUT_FIELDS},
        {"a locked item with its block", 200000002, 100000001, kForm, 1, true, false, 0},
        {"a top-level item", 200000003, 0, kForm, 0, false, true, 0},
        {"no values on a form without fields", 200000004, 0, 300000002, 0, false, false, 0},
    };
    for (const ItemCase& c : cases) {
        auto item = std::make_unique<Item>(&lib);
        if (c.id > 0) {
            ASSERT_EQ(0, item->setId(c.id));
        }
        item->setCategory(c.category);
        item->setForm(c.form);
        item->setEncrypted(c.state);
        if (c.block)
            item->fillEncryptedBuffer("QUJD", 4);
        if (c.values) {
            auto value = std::make_unique<FieldValue>(kText, text("v"));
            ASSERT_EQ(0, item->addValue(value));
        }
        const size_t before = lib.items().size();
        EXPECT_EQ(c.expected, lib.insertObject(item)) << c.what;
        // The list grows by one on success and stays the same on failure. The pointer shows the
        // matching change of ownership: it is null only after a successful insert.
        EXPECT_EQ(c.expected == 0 ? before + 1 : before, lib.items().size()) << c.what;
        EXPECT_EQ(c.expected != 0, item != nullptr) << c.what;
    }
}

TEST_F(DataLibTest, FormAndFileValidation)
{
    auto unnumbered = std::make_unique<Form>(&lib);
    EXPECT_EQ(DL_BAD_ID, lib.insertObject(unnumbered));
    auto twin = std::make_unique<Form>(&lib);
    ASSERT_EQ(0, twin->setId(kForm));
    EXPECT_EQ(DL_ID_USED, lib.insertObject(twin));

    // A form numbered like a field is refused without a diagnostics entry.
    auto likeField = std::make_unique<Form>(&lib);
    // Uses the number of an existing field, so the form's number is tested against fields as well
    // as against forms.
    ASSERT_EQ(0, likeField->setId(kImage));
    const size_t before = lib.errors().size();
    EXPECT_EQ(DL_ID_USED, lib.insertObject(likeField));
    EXPECT_EQ(before, lib.errors().size());
    EXPECT_EQ(1u, lib.forms().size());

    auto noId = std::make_unique<AttachedFile>(&lib);
    EXPECT_EQ(DL_BAD_ID, lib.insertObject(noId));
    auto file = makeFile(600000001, "a");
    ASSERT_EQ(0, lib.insertObject(file));
    auto sameId = makeFile(600000001, "b");
    EXPECT_EQ(DL_ID_USED, lib.insertObject(sameId));
    auto undecided = makeFile(600000002, "c");
    undecided->setEncrypted(-1);
    EXPECT_EQ(DL_UNDECIDED, lib.insertObject(undecided));

    // A field belongs to a form and cannot go into the archive directly. After the refusal the
    // caller still owns it.
    auto field = makeField({400000050, FIELD_TEXTBOX, "Loose"});
    EXPECT_EQ(DL_WRONG_KIND, lib.insertObject(field));
    EXPECT_NE(nullptr, field);
    // The cast gives the null pointer the type of the common base, and the result is the same code
    // as for an object of the wrong kind.
    EXPECT_EQ(DL_WRONG_KIND, lib.insertObject(static_cast<DataObject*>(nullptr)));
}

TEST_F(DataLibTest, InsertionFillsMissingDatesOnly)
{
    // Sets the clock that the fixture controls, so that the dates filled in can be compared
    // exactly.
    fixedNow() = 1700001234;
    auto fresh = makeItem(200000001, 0, kForm);
    ASSERT_EQ(0, lib.insertObject(fresh));
    EXPECT_EQ(1700001234, lib.itemById(200000001)->dateCreated());
    EXPECT_EQ(1700001234, lib.itemById(200000001)->dateLastModified());

    // Only the creation date is set, and the missing modification date is taken from it: both end
    // up as 1000, not as the clock's time.
    auto dated = makeCategory(100000002, 0, kForm);
    dated->setDateCreated(1000);
    ASSERT_EQ(0, lib.insertObject(dated));
    EXPECT_EQ(1000, lib.findCategory(100000002)->dateCreated());
    EXPECT_EQ(1000, lib.findCategory(100000002)->dateLastModified());

    // Dates that are both set stay as they are.
    auto both = makeItem(200000002, 0, kForm);
    both->setDateCreated(1000);
    both->setDateLastModified(2000);
    ASSERT_EQ(0, lib.insertObject(both));
    EXPECT_EQ(2000, lib.itemById(200000002)->dateLastModified());

    EXPECT_EQ(-1, lib.formById(kForm)->dateCreated()); // forms keep theirs
    EXPECT_TRUE(lib.isModified());
}

TEST_F(DataLibTest, InsertionBelowAProtectedCategoryProtects)
{
    // The category has to be protected before its children go in, since the insert is what passes
    // the protection on. The child asks for 0 and gets 1, and the item below that child asks for
    // none and gets it too.
    Category* secret = addCategory(100000002, 0, kForm, 1);
    (void)secret;
    Category* child = addCategory(100000003, 100000002, kForm, 0);
    EXPECT_EQ(1, child->encrypted());
    Item* item = addItem(200000001, 100000003, kForm, PROTECTION_NONE);
    // The item becomes unlocked and not locked: it is protected, but its content is still
    // readable, which is why isLocked stays false below.
    EXPECT_EQ(PROTECTION_UNLOCKED, item->encrypted());
    Item* plain = addItem(200000002, 100000001, kForm, PROTECTION_NONE);
    EXPECT_EQ(PROTECTION_NONE, plain->encrypted());
    EXPECT_TRUE(lib.hasProtectedContent());
    EXPECT_FALSE(lib.isLocked());
}

TEST_F(DataLibTest, ValidateCategoriesReportsTheFirstFailure)
{
    EXPECT_EQ(0, lib.validateCategories());
    addCategory(100000002, 100000001, kForm);
    // Both categories are broken after their insertion, in different ways. The missing parent is
    // reported first, and the missing form only appears once the parent has been repaired.
    lib.findCategory(100000002)->setDefaultForm(300000099);
    lib.findCategory(100000001)->setParent(100000077);
    EXPECT_EQ(DL_NO_PARENT, lib.validateCategories());
    lib.findCategory(100000001)->setParent(0);
    EXPECT_EQ(DL_NO_FORM_FOR_OBJECT, lib.validateCategories());
    lib.findCategory(100000002)->setDefaultForm(kForm);
    EXPECT_EQ(0, lib.validateCategories());
    // The protection setter never makes a flag undecided again.
    ASSERT_EQ(0, lib.findCategory(100000002)->setProtection(-1, false));
    // The value -1 passed to the setter ends up as 1.
    EXPECT_EQ(1, lib.findCategory(100000002)->encrypted());
}

// --- updateItem ------------------------------------------------------------------

TEST_F(DataLibTest, UpdateItemFailures)
{
    // An update finds its target by the identifier of the item passed in, so the items below share
    // the number of the stored one unless the failure is about the number.
    Item* stored = addItem(200000001, 100000001, kForm);
    EXPECT_EQ(DL_NO_ITEM, lib.updateItem(nullptr));
    auto unknown = makeItem(200000099, 100000001, kForm);
    EXPECT_EQ(DL_NO_ITEM, lib.updateItem(unknown.get()));
    // The stored item cannot be the source of its own update.
    EXPECT_EQ(DL_UPDATE_SELF, lib.updateItem(stored));
    // A locked copy without its block has no content to hand over. The same copy is used again at
    // the end, once it has a block.
    auto locked = makeItem(200000001, 100000001, kForm, PROTECTION_LOCKED);
    EXPECT_EQ(DL_UPDATE_WITHOUT_BLOCK, lib.updateItem(locked.get()));
    auto formless = makeItem(200000001, 100000001, 300000099);
    EXPECT_EQ(DL_NO_FORM, lib.updateItem(formless.get()));
    auto missingCategory = makeItem(200000001, 100000077, kForm, PROTECTION_UNLOCKED);
    EXPECT_EQ(DL_NO_CATEGORY, lib.updateItem(missingCategory.get()));
    // The top level is a place for items too: an unlocked protected item there
    // must be able to take its decrypted content back.
    auto topLevel = makeItem(200000001, 0, kForm, PROTECTION_UNLOCKED);
    EXPECT_EQ(0, lib.updateItem(topLevel.get()));
    locked->fillEncryptedBuffer("QUJD", 4);
    locked->setCategory(0);
    EXPECT_EQ(0, lib.updateItem(locked.get())); // a locked copy needs no category
}

TEST_F(DataLibTest, UpdateItemCopiesContentAndKeepsTheRest)
{
    // The values set here fall into two groups. Field display, original size, dates and file
    // identifiers belong to the stored record and have to survive the update, while the old text
    // has to go.
    Item* stored = addItem(200000001, 100000001, kForm);
    stored->setFieldDisplay(LABELS_ABOVE);
    stored->setOriginalSize(77);
    stored->appendFileId(600000005);
    ASSERT_EQ(0, stored->setValue(kText, text("old")));
    stored->setDateCreated(10);
    stored->setDateLastModified(20);

    // The copy stays outside the archive, which is why it can carry a number already in use.
    auto copy = makeItem(200000001, 100000001, kForm, PROTECTION_UNLOCKED, "New name");
    copy->setIcon(9);
    copy->setSound(600000001);
    copy->setPlacement(3);
    copy->setBackgroundColour(0x123456);
    copy->setPicture(600000002);
    copy->setLabelFont(FontSpec(text("Tahoma"), 9, 1, 2));
    copy->setValueFont(FontSpec(text("Courier"), 10, 3, 4));
    copy->setFieldDisplay(LABELS_NONE);
    // The value has both the identifier as text and the file reference. The update carries over
    // only the text, so linkFileFields has to run afterwards to set the reference again.
    auto image = std::make_unique<FieldValue>(kImage, text("600000003"), 600000003);
    ASSERT_EQ(0, copy->addValue(image));
    auto plain = std::make_unique<FieldValue>(kText, text("new"));
    ASSERT_EQ(0, copy->addValue(plain));

    lib.clearModified();
    ASSERT_EQ(0, lib.updateItem(copy.get()));
    // The update does not mark the archive as modified, so its caller decides whether it counts as
    // a change.
    EXPECT_FALSE(lib.isModified());
    EXPECT_EQ(text("New name"), stored->name());
    EXPECT_EQ(9, stored->icon());
    EXPECT_EQ(PROTECTION_UNLOCKED, stored->encrypted());
    EXPECT_EQ(600000001, stored->sound());
    EXPECT_EQ(3, stored->placement());
    EXPECT_EQ(0x123456, stored->backgroundColour());
    EXPECT_EQ(600000002, stored->picture());
    EXPECT_EQ(FontSpec(text("Tahoma"), 9, 1, 2), stored->labelFont());
    EXPECT_EQ(FontSpec(text("Courier"), 10, 3, 4), stored->valueFont());
    // The list of values is replaced and not merged: the stored item had one value, and it now has
    // the two of the copy.
    ASSERT_EQ(2u, stored->values().size());
    EXPECT_EQ(text("600000003"), stored->valueText(kImage));
    EXPECT_EQ(0, stored->findValue(kImage)->fileId()); // restored by linkFileFields
    EXPECT_EQ(text("new"), stored->valueText(kText));
    EXPECT_EQ(LABELS_ABOVE, stored->fieldDisplay());
    EXPECT_EQ(77, stored->originalSize());
    EXPECT_EQ(10, stored->dateCreated());
    EXPECT_EQ(20, stored->dateLastModified());
    EXPECT_EQ((std::vector<int32_t>{600000005}), stored->fileIds());
}

// --- linkFileFields ----------------------------------------------------------------

TEST_F(DataLibTest, LinkFileFieldsTurnsIdentifiersIntoPictures)
{
    auto record = makeFile(500000042, "holiday.jpg");
    ASSERT_EQ(0, lib.insertObject(record));
    Item* item = addItem(200000001, 0, kForm);
    // The value starts as the picture's identifier in digits. Linking turns it into a reference
    // and puts the file name in place of the digits.
    auto image = std::make_unique<FieldValue>(kImage, text("500000042"));
    ASSERT_EQ(0, item->addValue(image));
    // The same digits in a radio field stay plain text, because the type of the field in the
    // item's form decides what is linked.
    auto radio = std::make_unique<FieldValue>(kRadio, text("500000042"));
    ASSERT_EQ(0, item->addValue(radio));

    ASSERT_EQ(0, lib.linkFileFields(item));
    EXPECT_EQ(500000042, item->findValue(kImage)->fileId());
    EXPECT_EQ(text("holiday.jpg"), item->valueText(kImage));
    EXPECT_EQ(0, item->findValue(kRadio)->fileId()); // never a file reference
    EXPECT_EQ(text("500000042"), item->valueText(kRadio));

    // Linking again keeps the reference.
    ASSERT_EQ(0, lib.linkAllFileFields());
    // On the second pass the text is "holiday.jpg" and no longer a number, so the reference must
    // not depend on reading the digits again.
    EXPECT_EQ(500000042, item->findValue(kImage)->fileId());
    EXPECT_EQ(text("holiday.jpg"), item->valueText(kImage));
}

TEST_F(DataLibTest, LinkFileFieldsWithMissingRecords)
{
    // An identifier without a record loses its text and leaves an entry in the error list, but the
    // call still returns 0. A caller that only looks at the result does not learn of it.
    Item* item = addItem(200000001, 0, kForm);
    auto image = std::make_unique<FieldValue>(kImage, text("500000999"));
    ASSERT_EQ(0, item->addValue(image));
    ASSERT_EQ(0, lib.linkFileFields(item)); // still succeeds
    EXPECT_TRUE(item->valueText(kImage).isEmpty());
    EXPECT_EQ(0, item->findValue(kImage)->fileId());
    EXPECT_EQ(DL_COMPOUND_FAILED, lib.lastErrorCode());
    EXPECT_EQ(text("No file found for item field!"), lib.errors().back().description);

    Item* named = addItem(200000002, 0, kForm);
    // Text that is not a number is left alone and adds no error, since it does not point to a
    // record.
    auto notNumber = std::make_unique<FieldValue>(kImage, text("photo.png"));
    ASSERT_EQ(0, named->addValue(notNumber));
    const size_t before = lib.errors().size();
    ASSERT_EQ(0, lib.linkFileFields(named));
    EXPECT_EQ(text("photo.png"), named->valueText(kImage));
    EXPECT_EQ(before, lib.errors().size());

    EXPECT_EQ(DL_NO_ITEM, lib.linkFileFields(nullptr));
    // Goes in unprotected and is locked afterwards, because a locked item without its block would
    // be refused on insertion.
    Item* locked = addItem(200000003, 0, kForm, PROTECTION_NONE);
    locked->fillEncryptedBuffer("QUJD", 4);
    locked->setEncrypted(PROTECTION_LOCKED);
    EXPECT_EQ(DL_ITEM_LOCKED, lib.linkFileFields(locked));
    Item* formless = addItem(200000004, 0, kForm);
    // The form is changed after the insert, which would have refused a form that does not exist.
    formless->setForm(300000099);
    EXPECT_EQ(DL_COMPOUND_FAILED, lib.linkFileFields(formless));
    EXPECT_EQ(text("Item has no form!"), lib.errors().back().description);
    // The failure comes from the item without a form, which is still in the archive.
    EXPECT_EQ(DL_COMPOUND_FAILED, lib.linkAllFileFields()); // the locked item is skipped
}

// --- queries -------------------------------------------------------------------------

TEST_F(DataLibTest, ValuesAndProtectionQueries)
{
    Item* a = addItem(200000001, 0, kForm);
    Item* b = addItem(200000002, 100000001, kForm, PROTECTION_UNLOCKED);
    // Has no value for the field and therefore adds nothing to the list below, which follows the
    // order of the items.
    addItem(200000003, 0, kForm);
    ASSERT_EQ(0, a->setValue(kText, text("a")));
    ASSERT_EQ(0, b->setValue(kText, text("b")));
    const std::vector<FieldValue*> values = lib.valuesOfField(kText);
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ(text("a"), values[0]->text());
    EXPECT_EQ(text("b"), values[1]->text());

    addCategory(100000002, 0, kForm, 1);
    // Items come before categories in this list, although their identifiers are higher.
    EXPECT_EQ((std::vector<int32_t>{200000002, 100000002}), lib.protectedIds());
    EXPECT_TRUE(lib.hasProtectedContent());
    EXPECT_FALSE(lib.isLocked());

    EXPECT_FALSE(lib.hasEncryptedFiles());
    auto file = makeFile(600000001, "x");
    file->setEncrypted(2);
    ASSERT_EQ(0, lib.insertObject(file));
    EXPECT_TRUE(lib.hasEncryptedFiles());
}

// --- attached-file records -------------------------------------------------------------

TEST_F(DataLibTest, FileRecordsAreMadeFromFiles)
{
    // At 700000 bytes the file is accepted as an attached file but refused as a sound further
    // down, while a sound of 500000 bytes is accepted. The size limit therefore applies to sounds
    // only.
    const DLString path = writeFile("record.bin", 700000);
    const DLString missing = DLString::fromUtf8(testOutputPath("no-such-file.bin"));
    EXPECT_EQ(DL_FILE_ERROR, lib.addFileRecord(200000001, 0, missing, 6));
    EXPECT_EQ(missing, lib.errors().back().description);
    // The file exists, so the refusal comes from the type 4.
    EXPECT_EQ(DL_BAD_TYPE, lib.addFileRecord(200000001, 0, path, 4));
    lib.clearModified();
    // The one result carries either an error code or the new identifier, so a value above 99999 is
    // what shows success here.
    const int id = lib.addFileRecord(200000001, 400000002, path, 6);
    ASSERT_GT(id, 99999);
    EXPECT_TRUE(lib.isModified());
    const AttachedFile* record = lib.fileById(id);
    EXPECT_EQ(700000, record->size()); // no limit here
    EXPECT_EQ(200000001, record->itemID());
    EXPECT_EQ(400000002, record->itemFieldID());
    EXPECT_EQ(0, record->encrypted());
    EXPECT_EQ(FILE_TYPE_OTHER, record->type());

    // Unlike addFileRecord, addSoundFile returns 0 on failure and reports the reason through the
    // pointer.
    int code = -1;
    EXPECT_EQ(0, lib.addSoundFile(path, &code));
    EXPECT_EQ(DL_FILE_TOO_LONG, code);
    EXPECT_EQ(0, lib.addSoundFile(missing, &code));
    EXPECT_EQ(DL_FILE_ERROR, code);
    const int32_t sound = lib.addSoundFile(writeFile("chime.wav", 500000), &code);
    EXPECT_EQ(0, code);
    EXPECT_EQ(6, sound / 100000000);
    EXPECT_EQ(text("chime.wav"), lib.fileById(sound)->name());
    EXPECT_EQ(0, lib.fileById(sound)->itemID());

    EXPECT_EQ(DL_NOT_FOUND, lib.removeFile(600000999));
    // Removing a file marks its record as deleted but keeps it, so it can still be looked up by
    // its identifier.
    EXPECT_EQ(0, lib.removeFile(sound));
    EXPECT_EQ(FILE_DELETED, lib.fileById(sound)->storageState());
}

// --- change tracking and emptying -------------------------------------------------------------

TEST_F(DataLibTest, ChangesWithoutTrackingLeaveTheArchiveUnmodified)
{
    // Tracking is on by default. While it is off, even a direct call of markModified has no
    // effect, and the flag can only be set again after tracking has been switched back on.
    EXPECT_TRUE(lib.changeTracking());
    lib.setChangeTracking(false);
    addItem(200000001, 0, kForm);
    ASSERT_EQ(0, lib.itemById(200000001)->setValue(kText, text("x")));
    lib.markModified();
    EXPECT_FALSE(lib.isModified());
    lib.setChangeTracking(true);
    lib.markModified();
    EXPECT_TRUE(lib.isModified());
}

TEST_F(DataLibTest, ClearEmptiesEverything)
{
    addItem(200000001, 100000001, kForm);
    auto file = makeFile(600000001, "x");
    ASSERT_EQ(0, lib.insertObject(file));
    // Besides the records, the archive holds its location, passwords and the password hash. Each
    // is given a value here, so that one that clear leaves behind is noticed.
    lib.setArchiveDirectory(text("/tmp"));
    lib.setArchiveFileName(text("a.arch"));
    lib.setCurrentPassword(text("pw"));
    lib.setPendingFilePassword(text("pending"));
    lib.setPasswordHash(5);
    lib.setPasswordChanged(true);
    // Form editing is left open on purpose, because clear has to close it as well.
    ASSERT_EQ(0, lib.beginFormEditing());
    lib.clear();
    EXPECT_TRUE(lib.categories().empty());
    EXPECT_TRUE(lib.items().empty());
    EXPECT_TRUE(lib.forms().empty());
    EXPECT_TRUE(lib.files().empty());
    // Fields are looked up through an index of their own, which has to be emptied together with
    // the forms.
    EXPECT_FALSE(lib.objectExists(KIND_FIELD, kText));
    EXPECT_FALSE(lib.isModified());
    EXPECT_TRUE(lib.archiveDirectory().isEmpty());
    EXPECT_TRUE(lib.archiveFileName().isEmpty());
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    EXPECT_TRUE(lib.pendingFilePassword().isEmpty());
    EXPECT_EQ(0u, lib.passwordHash());
    EXPECT_FALSE(lib.passwordChanged());
    EXPECT_FALSE(lib.formEditingOpen());
    // The archive is usable again at once.
    addForm(kForm, {{kText, FIELD_TEXTBOX, "Text"}});
    // The form and its field come back under the same numbers, which would be refused if the old
    // ones were still known.
    EXPECT_TRUE(lib.objectExists(KIND_FIELD, kText));
}

// Taking hands the record to the caller, while destroying ends it. Both must also remove it from
// the lookup by identifier and keep the remaining records findable.
TEST_F(DataLibTest, TakeAndDestroyKeepTheIndexes)
{
    addItem(200000001, 0, kForm);
    addItem(200000002, 0, kForm);
    addItem(200000003, 0, kForm);
    std::unique_ptr<Item> taken = lib.takeItem(200000002);
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(nullptr, lib.itemById(200000002));
    EXPECT_EQ(nullptr, lib.takeItem(200000002));
    // Returns how many items were destroyed. The remaining item moves to position 0.
    EXPECT_EQ(1u, lib.destroyItemsIf([](const Item& item) { return item.id() == 200000001; }));
    ASSERT_EQ(1u, lib.items().size());
    EXPECT_EQ(200000003, lib.items()[0]->id());
    // The item taken out is still whole and its number is free again, so the insert accepts it and
    // places it after 200000003.
    EXPECT_EQ(0, lib.insertObject(taken)); // back at the end
    EXPECT_EQ(200000002, lib.items()[1]->id());
    // The form's fields leave the archive's index along with it, although the form and its fields
    // still exist in the caller's hands.
    std::unique_ptr<Form> form = lib.takeForm(kForm);
    EXPECT_FALSE(lib.objectExists(KIND_FIELD, kText));
    // The result is not kept, so the category is destroyed at the end of this statement.
    EXPECT_NE(nullptr, lib.takeCategory(100000001));
    EXPECT_EQ(nullptr, lib.findCategory(100000001));
}

} // namespace
