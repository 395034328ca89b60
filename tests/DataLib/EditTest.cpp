/*
 * Checks deleting, pasting and moving of categories and items in a DataLib, and what becomes of
 * their attached files and protection. The fixtures build a small tree in the shared lib object, a
 * test performs one operation or a short series, and the result is compared as text, as sets of
 * identifiers or as file bytes. Copies get identifiers chosen by the library, so tests take a
 * snapshot of the identifiers before a paste and look for the newcomer afterwards. Later fixtures
 * add files, locking, and saving and reopening on top of the same tree.
 */
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

// The leading digit of an identifier gives its kind: 1 for a category, 2 for an item, 3 for a
// form, 4 for a field, 5 and 6 for file records. Invented identifiers must keep to this, since the
// library picks its path by kind.
constexpr int32_t kForm = 300000001;
constexpr int32_t kText = 400000001, kImage = 400000002;
constexpr int32_t kHome = 100000001, kOther = 100000002, kVault = 100000003;
constexpr int32_t kItem = 200000001;
constexpr int32_t kDepth = 8; // deeper than any fixed bound of a tree walk

class EditTest : public ModelTest {
protected:
    // Both categories sit at the top level (parent 0) and start unprotected; the fourth argument
    // of addCategory is the protection flag. The code tests count on exactly two top-level
    // categories.
    void SetUp() override
    {
        ModelTest::SetUp();
        addForm(kForm, {{kText, FIELD_TEXTBOX, "Text"}, {kImage, FIELD_IMAGE, "Picture"}});
        addCategory(kHome, 0, kForm, 0, "Home");
        addCategory(kOther, 0, kForm, 0, "Other");
    }

    // Name and text value are the same string, so a comparison by shape covers both. The check is
    // an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    Item* itemIn(int32_t id, int32_t category, const char* value)
    {
        Item* item = addItem(id, category, kForm, 0, value);
        EXPECT_EQ(0, item->setValue(kText, text(value)));
        return item;
    }

    // A chain of categories "L1" to "L<depth>" below parent, each holding one
    // item; returns the identifiers of the categories, top first.
    std::vector<int32_t> chain(int32_t firstId, int32_t parent, int depth, int32_t firstItem)
    {
        // For example chain(100000010, kHome, 3, 200000010) makes categories 100000010 to
        // 100000012, each inside the one before, holding items 200000010 to 200000012. Callers
        // must leave room for these ranges when choosing other identifiers.
        std::vector<int32_t> ids;
        for (int level = 1; level <= depth; ++level) {
            const int32_t id = firstId + level - 1;
            const std::string name = "L" + std::to_string(level);
            addCategory(id, parent, kForm, 0, name.c_str());
            itemIn(firstItem + level - 1, id, ("item " + name).c_str());
            ids.push_back(id);
            // The category just made becomes the parent of the next level; without this the result
            // would be siblings and not a chain.
            parent = id;
        }
        return ids;
    }

    // The subtree as text: names, the items' values and the subcategories,
    // in list order.
    std::string shape(int32_t categoryId)
    {
        // Holds no identifiers, so a copy and its source give equal strings. A chain of two gives
        // "L1[item L1=item L1;](L2[item L2=item L2;](),)". An unknown category gives "?", which
        // cannot be mistaken for an empty one, as that still has brackets.
        const Category* category = lib.findCategory(categoryId);
        if (!category)
            return "?";
        std::string out = category->name().toUtf8() + "[";
        for (const Item* item : lib.listItems(categoryId))
            out += item->name().toUtf8() + "=" + item->valueText(kText).toUtf8() + ";";
        out += "](";
        for (const Category* child : lib.listCategories(categoryId))
            out += shape(child->id()) + ",";
        return out + ")";
    }

    // Identifiers of the category, its items and everything below it.
    void collectIds(int32_t categoryId, std::unordered_set<int32_t>& ids)
    {
        // Categories and items go into one set; their leading digits differ, so they cannot
        // collide.
        ids.insert(categoryId);
        for (const Item* item : lib.listItems(categoryId))
            ids.insert(item->id());
        for (const Category* child : lib.listCategories(categoryId))
            collectIds(child->id(), ids);
    }

    // The single category below parent that is not in the given set.
    int32_t newChild(int32_t parent, const std::unordered_set<int32_t>& before)
    {
        // Returns 0 when nothing new is found, and callers check for that. The set has to be taken
        // before the paste, or the copy would count as already known.
        int32_t found = 0;
        for (const Category* child : lib.listCategories(parent)) {
            if (!before.count(child->id())) {
                EXPECT_EQ(0, found) << "more than one new category";
                found = child->id();
            }
        }
        return found;
    }

    // Taken as a snapshot ahead of a paste and later handed to newChild; its size also serves as
    // the category count from before.
    std::unordered_set<int32_t> categoryIds()
    {
        std::unordered_set<int32_t> ids;
        for (const auto& category : lib.categories())
            ids.insert(category->id());
        return ids;
    }

    // Gives the last listed item whose identifier differs from except, or null if there is none.
    // Passing 0 excludes nothing, as no item has that identifier, so it suits a category that was
    // empty before the paste.
    Item* newItemIn(int32_t category, int32_t except)
    {
        Item* found = nullptr;
        for (Item* item : lib.listItems(category)) {
            if (item->id() != except)
                found = item;
        }
        return found;
    }

    ByteBuffer content(int32_t fileId)
    {
        // On failure the test is marked failed and whatever is in the buffer is returned, so a
        // caller's comparison still runs.
        ByteBuffer bytes;
        EXPECT_EQ(0, lib.getFileContent(fileId, bytes)) << fileId;
        return bytes;
    }

    static std::string bytesOf(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }
};

// --- codes, and a failure changes nothing ----------------------------------------------

enum class Op { Delete, Paste, Move };

// One call that must be refused, with the code it must return.
struct CodeCase {
    // Doubles as the generated test name, so it must be unique and made of letters and digits.
    const char* what;
    Op op;
    int32_t id;
    // Not used by Delete, whose rows hold 0. For the other two operations 0 means the top level.
    int32_t target;
    int code;
};

// GoogleTest finds this by argument-dependent lookup and prints the label; otherwise a failure
// message would show the raw bytes of the struct.
void PrintTo(const CodeCase& c, std::ostream* os)
{
    *os << c.what;
}

class EditCodeTest : public EditTest, public ::testing::WithParamInterface<CodeCase> {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        // Three levels give the move cases a child, 100000010, and a deeper descendant, 100000012,
        // of kHome to aim at.
        chain(100000010, kHome, 3, 200000010); // 100000010 .. 100000012
        itemIn(kItem, kHome, "item");
        // Has to come last: building the tree sets the modified flag, and the test reads that flag
        // to prove that the refused call touched nothing.
        lib.clearModified();
    }
};

TEST_P(EditCodeTest, ReturnsTheCodeRecordsItAndChangesNothing)
{
    const CodeCase& c = GetParam();
    // The state is recorded in two forms: the shapes catch a changed name, value or position, and
    // the totals catch a record that hangs outside both trees.
    const std::string before = shape(kHome) + shape(kOther);
    const size_t categories = lib.categories().size();
    const size_t items = lib.items().size();
    // Starts at -1, so the switch has to assign a result before the comparison can succeed.
    int rc = -1;
    switch (c.op) {
    case Op::Delete: rc = lib.deleteObject(c.id); break;
    case Op::Paste: rc = lib.pasteCopy(c.id, c.target); break;
    case Op::Move: rc = lib.moveObject(c.id, c.target); break;
    }
    EXPECT_EQ(c.code, rc);
    // The refusal must also be recorded, so that a caller who asks later gets the same code as the
    // return value.
    EXPECT_EQ(c.code, lib.lastErrorCode());
    EXPECT_EQ(categories, lib.categories().size());
    EXPECT_EQ(items, lib.items().size());
    EXPECT_EQ(before, shape(kHome) + shape(kOther));
    EXPECT_EQ(2u, lib.listCategories(0).size()); // nothing new at the top level
    EXPECT_FALSE(lib.isModified());
}

// An identifier such as 100009999 has a category's leading digit but no record, so it is not
// found, while forms, fields, file records and 0 are refused for their kind. An item needs a real
// category, so pasting one to 0 is not found, although 0 is a valid target for categories. Moving
// a category onto itself or a descendant would cut the branch off from the top level, hence its
// own code.
INSTANTIATE_TEST_SUITE_P(
    Codes, EditCodeTest,
    ::testing::Values(CodeCase{"DeleteUnknownCategory", Op::Delete, 100009999, 0, DL_NOT_FOUND},
                      CodeCase{"DeleteUnknownItem", Op::Delete, 200009999, 0, DL_NOT_FOUND},
                      CodeCase{"DeleteForm", Op::Delete, kForm, 0, DL_WRONG_KIND},
                      CodeCase{"DeleteField", Op::Delete, kText, 0, DL_WRONG_KIND},
                      CodeCase{"DeletePictureId", Op::Delete, 500000001, 0, DL_WRONG_KIND},
                      CodeCase{"DeleteZero", Op::Delete, 0, 0, DL_WRONG_KIND},
                      CodeCase{"PasteCategoryToUnknownTarget", Op::Paste, kHome, 100009999, DL_NOT_FOUND},
                      CodeCase{"PasteCategoryToItemId", Op::Paste, 100000010, kItem, DL_NOT_FOUND},
                      CodeCase{"PasteCategoryOntoItself", Op::Paste, kHome, kHome, DL_PASTE_INTO_ITSELF},
                      CodeCase{"PasteUnknownCategory", Op::Paste, 100009999, 0, DL_NOT_FOUND},
                      CodeCase{"PasteItemToTopLevel", Op::Paste, kItem, 0, DL_NOT_FOUND},
                      CodeCase{"PasteItemToUnknownTarget", Op::Paste, kItem, 100009999, DL_NOT_FOUND},
                      CodeCase{"PasteUnknownItem", Op::Paste, 200009999, kOther, DL_NOT_FOUND},
                      CodeCase{"PasteForm", Op::Paste, kForm, kOther, DL_WRONG_KIND},
                      CodeCase{"PasteAttachedFileId", Op::Paste, 600000001, kOther, DL_WRONG_KIND},
                      CodeCase{"MoveCategoryOntoItself", Op::Move, kHome, kHome, DL_PASTE_INTO_ITSELF},
                      CodeCase{"MoveCategoryOntoChild", Op::Move, kHome, 100000010, DL_PASTE_INTO_ITSELF},
                      CodeCase{"MoveCategoryOntoDeepDescendant", Op::Move, kHome, 100000012, DL_PASTE_INTO_ITSELF},
                      CodeCase{"MoveMiddleCategoryBelowItself", Op::Move, 100000010, 100000011, DL_PASTE_INTO_ITSELF},
                      CodeCase{"MoveUnknownCategory", Op::Move, 100009999, kOther, DL_NOT_FOUND},
                      CodeCase{"MoveCategoryToUnknownTarget", Op::Move, 100000010, 100009999, DL_NOT_FOUND},
                      CodeCase{"MoveUnknownItem", Op::Move, 200009999, kOther, DL_NOT_FOUND},
                      CodeCase{"MoveItemToUnknownTarget", Op::Move, kItem, 100009999, DL_NOT_FOUND},
                      CodeCase{"MoveForm", Op::Move, kForm, kOther, DL_WRONG_KIND}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.what); });

// --- delete ------------------------------------------------------------------------------

TEST_F(EditTest, DeletingACategoryRemovesItsWholeSubtreeAtEveryDepth)
{
    // With the side branch below the third level, 14 categories and 13 items exist before the
    // delete. Afterwards 3 categories remain, kOther and its chain of two, with the 2 items of
    // that chain.
    const std::vector<int32_t> deep = chain(100000010, kHome, kDepth, 200000010);
    const std::vector<int32_t> branch = chain(100000050, deep[2], 2, 200000050);
    const std::vector<int32_t> kept = chain(100000070, kOther, 2, 200000070);
    itemIn(kItem, kHome, "in home");
    const std::string keptShape = shape(kOther);
    lib.clearModified();

    EXPECT_EQ(0, lib.deleteObject(kHome));

    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(nullptr, lib.findCategory(kHome));
    EXPECT_EQ(1u + kept.size(), lib.categories().size());
    EXPECT_EQ(kept.size(), lib.items().size());
    EXPECT_EQ(keptShape, shape(kOther));
    // A walk that stopped too early would leave categories whose parent is gone. Listing from the
    // top would not reach them, so the flat lists are checked for parents and categories that no
    // longer exist.
    for (const auto& category : lib.categories())
        EXPECT_TRUE(category->parentCategory() == 0 || lib.findCategory(category->parentCategory()));
    for (const auto& item : lib.items())
        EXPECT_NE(nullptr, lib.findCategory(item->category()));
    EXPECT_NE(nullptr, lib.formById(kForm)); // the form used by the destroyed items stays
}

TEST_F(EditTest, DeletingAnItemRemovesOnlyItAndLeavesItsFileRecords)
{
    Item* doomed = itemIn(kItem, kHome, "doomed");
    Item* other = itemIn(kItem + 1, kHome, "other");
    // The attached file gives the item a record that outlives it; its identifier is read now
    // because doomed must not be used after the delete.
    ASSERT_EQ(0, doomed->attachFile(writeFile("edit-delete.bin", 10)));
    const int32_t fileId = doomed->fileIds().at(0);
    lib.clearModified();

    EXPECT_EQ(0, lib.deleteObject(kItem));

    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ((std::vector<Item*>{other}), lib.listItems(kHome));
    // The record is left for the clean-up before saving.
    const AttachedFile* record = lib.fileById(fileId);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(FILE_NEW, record->storageState());
}

// --- copying categories --------------------------------------------------------------------

TEST_F(EditTest, PastedCategoryHoldsTheWholeSubtreeAtEveryDepth)
{
    // The source has 9 categories, kHome and eight levels, and 9 items, so the copy must bring 18
    // new identifiers.
    chain(100000010, kHome, kDepth, 200000010);
    itemIn(kItem, kHome, "in home");
    const std::string before = shape(kHome);
    std::unordered_set<int32_t> sourceIds;
    collectIds(kHome, sourceIds);
    const auto categoriesBefore = categoryIds();
    // Moving the clock on makes the copy's dates differ from the source's, so dates copied along
    // by mistake would show.
    fixedNow() += 5000;

    ASSERT_EQ(0, lib.pasteCopy(kHome, kOther));

    const int32_t copy = newChild(kOther, categoriesBefore);
    ASSERT_NE(0, copy);
    EXPECT_EQ(before, shape(copy));
    EXPECT_EQ(before, shape(kHome));
    std::unordered_set<int32_t> copyIds;
    collectIds(copy, copyIds);
    EXPECT_EQ(sourceIds.size(), copyIds.size());
    for (int32_t id : copyIds) {
        EXPECT_FALSE(sourceIds.count(id)) << id;
        // The two lookups return different pointer types, so both are cast to the common base to
        // fit one expression. A null result stays null through the cast and is caught below.
        const DataObject* record = DataLib::kindOfId(id) == KIND_CATEGORY
                                       ? static_cast<const DataObject*>(lib.findCategory(id))
                                       : static_cast<const DataObject*>(lib.itemById(id));
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(fixedNow(), record->dateCreated());
        EXPECT_EQ(fixedNow(), record->dateLastModified());
    }
}

TEST_F(EditTest, PastedCategoryKeepsNameIconDefaultFormAndProtection)
{
    // The password is entered before a protected category is made, as in the other tests that use
    // protection.
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    Category* source = addCategory(100000010, kHome, kForm, 1, "Safe");
    ASSERT_EQ(0, source->setIcon(17));
    const auto before = categoryIds();

    // Target 0 pastes to the top level, so the copy's parent changes from kHome to 0 while its
    // protection flag is carried over from the source.
    ASSERT_EQ(0, lib.pasteCopy(100000010, 0));

    const Category* copy = lib.findCategory(newChild(0, before));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(text("Safe"), copy->name());
    EXPECT_EQ(17, copy->icon());
    EXPECT_EQ(kForm, copy->defaultForm());
    EXPECT_EQ(1, copy->encrypted());
    EXPECT_EQ(0, copy->parentCategory());
}

// The parameter is an index into the chain: 1 pastes the top level into its child, 2 into its
// grandchild. Index 0 is the category itself, which is refused and covered by the code tests.
class PasteIntoOwnSubtreeTest : public EditTest, public ::testing::WithParamInterface<int> {};

TEST_P(PasteIntoOwnSubtreeTest, CopiesTheSubtreeOnce)
{
    const std::vector<int32_t> levels = chain(100000010, kHome, 3, 200000010);
    // Must be taken before the paste, since afterwards the source contains its own copy and has a
    // different shape. A walk that also followed the fresh copy would not end, or would copy it
    // again.
    const std::string before = shape(levels[0]);
    const int32_t target = levels[GetParam()];
    const auto categoriesBefore = categoryIds();

    ASSERT_EQ(0, lib.pasteCopy(levels[0], target));

    const int32_t copy = newChild(target, categoriesBefore);
    ASSERT_NE(0, copy);
    EXPECT_EQ(before, shape(copy));
    // Five categories become eight and three items become six: each of the three levels is copied
    // once.
    EXPECT_EQ(categoriesBefore.size() + levels.size(), lib.categories().size());
    EXPECT_EQ(2 * levels.size(), lib.items().size());
}

INSTANTIATE_TEST_SUITE_P(Targets, PasteIntoOwnSubtreeTest, ::testing::Values(1, 2));

TEST_F(EditTest, CategoryPastedBelowAProtectedParentIsProtectedWithItsItems)
{
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    addCategory(kVault, 0, kForm, 1, "Vault");
    chain(100000010, kHome, 2, 200000010);
    const auto before = categoryIds();

    ASSERT_EQ(0, lib.pasteCopy(100000010, kVault));

    const int32_t copy = newChild(kVault, before);
    const int32_t copiedChild = lib.listCategories(copy).at(0)->id();
    // Both levels are checked, because protection has to reach the whole pasted branch and not
    // just its top. The items are unlocked and not locked, since the password is known.
    for (int32_t id : {copy, copiedChild}) {
        EXPECT_EQ(1, lib.findCategory(id)->encrypted());
        for (const Item* item : lib.listItems(id))
            EXPECT_EQ(PROTECTION_UNLOCKED, item->encrypted());
    }
    // The unprotected source must not pick up the flag from its copy.
    EXPECT_EQ(0, lib.findCategory(100000010)->encrypted());
}

TEST_F(EditTest, RefusedCopyOfASubcategoryEndsThePasteAndKeepsWhatWasCopied)
{
    chain(100000010, kHome, 2, 200000010);
    constexpr int32_t kGone = 300000002;
    addForm(kGone, {{400000010, FIELD_TEXTBOX, "Text"}});
    // The second level's default form is set and then deleted, so the paste can copy the first
    // level but is refused at the second.
    ASSERT_EQ(0, lib.findCategory(100000011)->setDefaultForm(kGone));
    ASSERT_EQ(0, lib.deleteForm(kGone));
    const auto before = categoryIds();

    EXPECT_EQ(DL_NO_FORM_FOR_OBJECT, lib.pasteCopy(100000010, kOther));

    // The paste is not rolled back: the first level stays without its subcategory, and four
    // categories become five. Callers that get an error code must therefore expect a partial copy.
    const int32_t copy = newChild(kOther, before);
    ASSERT_NE(0, copy);
    EXPECT_TRUE(lib.listCategories(copy).empty());
    EXPECT_EQ(before.size() + 1, lib.categories().size());
}

// --- copying items ---------------------------------------------------------------------------

TEST_F(EditTest, PastedItemHasNewIdentityTodaysDatesAndTheSourcesContentAndLook)
{
    // The settings below are given unusual values, so that a copy made with defaults would not
    // pass.
    Item* source = itemIn(kItem, kHome, "Bank");
    ASSERT_EQ(0, source->setIcon(33));
    ASSERT_EQ(0, source->setFieldDisplay(LABELS_ABOVE));
    ASSERT_EQ(0, source->setPlacement(4));
    ASSERT_EQ(0, source->setBackgroundColour(0x123456));
    ASSERT_EQ(0, source->setLabelFont(FontSpec(text("Tahoma"), 9, 0x0000FF, 2)));
    ASSERT_EQ(0, source->setValueFont(FontSpec(text("Courier"), 11, 0x00FF00, 4)));
    ASSERT_EQ(0, source->setPicture(600000077));
    const int32_t created = source->dateCreated();
    // One day later, so that the copy's creation date can be told from the source's.
    fixedNow() += 86400;

    ASSERT_EQ(0, lib.pasteCopy(kItem, kOther));

    const std::vector<Item*> copies = lib.listItems(kOther);
    ASSERT_EQ(1u, copies.size());
    const Item* copy = copies[0];
    EXPECT_NE(kItem, copy->id());
    EXPECT_EQ(KIND_ITEM, DataLib::kindOfId(copy->id()));
    EXPECT_EQ(fixedNow(), copy->dateCreated());
    EXPECT_EQ(fixedNow(), copy->dateLastModified());
    EXPECT_EQ(text("Bank"), copy->name());
    EXPECT_EQ(kForm, copy->form());
    EXPECT_EQ(PROTECTION_NONE, copy->encrypted());
    EXPECT_EQ(text("Bank"), copy->valueText(kText));
    EXPECT_EQ(33, copy->icon());
    EXPECT_EQ(LABELS_ABOVE, copy->fieldDisplay());
    EXPECT_EQ(4, copy->placement());
    EXPECT_EQ(0x123456, copy->backgroundColour());
    EXPECT_EQ(source->labelFont(), copy->labelFont());
    EXPECT_EQ(source->valueFont(), copy->valueFont());
    EXPECT_EQ(0, copy->picture()); // the background picture is not copied
    // The source is as it was.
    EXPECT_EQ(kHome, source->category());
    EXPECT_EQ(created, source->dateCreated());
    EXPECT_EQ(600000077, source->picture());
}

TEST_F(EditTest, ItemPastedOrMovedIntoAProtectedCategoryIsProtected)
{
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    addCategory(kVault, 0, kForm, 1, "Vault");
    Item* source = itemIn(kItem, kHome, "plain");
    // The creation date is kept for comparison after the clock moves: a paste gives a new date,
    // but a move must leave both dates alone.
    const int32_t created = source->dateCreated();

    ASSERT_EQ(0, lib.pasteCopy(kItem, kVault));
    ASSERT_EQ(1u, lib.listItems(kVault).size());
    EXPECT_EQ(PROTECTION_UNLOCKED, lib.listItems(kVault)[0]->encrypted());

    fixedNow() += 60;
    lib.clearModified();
    ASSERT_EQ(0, lib.moveObject(kItem, kVault));
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(kVault, source->category());
    // A move keeps the same object, so the source pointer stays usable and the identifier does not
    // change; only category and protection do.
    EXPECT_EQ(kItem, source->id());
    EXPECT_EQ(PROTECTION_UNLOCKED, source->encrypted());
    EXPECT_EQ(text("plain"), source->valueText(kText));
    EXPECT_EQ(created, source->dateCreated());
    EXPECT_EQ(created, source->dateLastModified());

    // Moved out again it stays protected: nothing becomes plain by a move.
    ASSERT_EQ(0, lib.moveObject(kItem, kHome));
    EXPECT_EQ(PROTECTION_UNLOCKED, source->encrypted());
}

// What is moved into or below a protected category is saved encrypted: the
// reopened archive holds it locked, and only the password opens it.
struct MoveProtectCase {
    const char* what;
    bool category;   // a category holding the item is moved, else the item
    bool belowVault; // the target is a protected category inside the vault
};

void PrintTo(const MoveProtectCase& c, std::ostream* os)
{
    *os << c.what;
}

class MoveProtectTest : public EditTest, public ::testing::WithParamInterface<MoveProtectCase> {};

TEST_P(MoveProtectTest, MovedContentIsSavedEncrypted)
{
    const MoveProtectCase& c = GetParam();
    // kInner is protected itself and lies in the vault; kBox is an unprotected container in kHome
    // that takes the item along in the category cases.
    constexpr int32_t kInner = 100000004, kBox = 100000005;
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    addCategory(kVault, 0, kForm, 1, "Vault");
    addCategory(kInner, kVault, kForm, 1, "Inner");
    addCategory(kBox, kHome, kForm, 0, "Box");
    itemIn(kItem, c.category ? kBox : kHome, "moved secret");
    const int32_t target = c.belowVault ? kInner : kVault;

    ASSERT_EQ(0, lib.moveObject(c.category ? kBox : kItem, target));
    if (c.category) {
        // The moved category must take on protection itself, or items added to it later would not
        // fall under the vault's rule.
        EXPECT_NE(0, lib.findCategory(kBox)->encrypted());
        EXPECT_EQ(target, lib.findCategory(kBox)->parentCategory());
    }
    EXPECT_EQ(PROTECTION_UNLOCKED, lib.itemById(kItem)->encrypted());
    // The protected identifiers must include the item as soon as it has moved, before any save.
    const std::vector<int32_t> shown = lib.protectedIds();
    EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), kItem));

    // Each of the four cases gets a name of its own, for instance
    // "edit-moved-category-below.arch", so cases do not overwrite each other's archive.
    const std::string name =
        std::string("edit-moved-") + (c.category ? "category" : "item") + (c.belowVault ? "-below" : "") + ".arch";
    const DLString path = DLString::fromUtf8(testOutputPath(name));
    std::remove(testOutputPath(name).c_str());
    ASSERT_EQ(0, lib.saveArchiveAs(path));

    // A second library object reads the file with no password entered, so what it shows comes from
    // the disk and not from the memory of the first.
    DataLib reopened;
    ASSERT_EQ(0, reopened.openArchive(path));
    const Item* item = reopened.itemById(kItem);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
    EXPECT_TRUE(item->values().empty());
    ASSERT_EQ(0, reopened.enterPassword(text("secret")));
    // Unlocking needs the password entered first. The item is then looked up again, so the check
    // does not rest on a pointer from before.
    ASSERT_EQ(0, reopened.unlockItems());
    EXPECT_EQ(text("moved secret"), reopened.itemById(kItem)->valueText(kText));
}

// No name generator is given, so the labels may contain spaces; the cases are numbered, and
// PrintTo supplies the label in messages.
INSTANTIATE_TEST_SUITE_P(Moves, MoveProtectTest,
                         ::testing::Values(MoveProtectCase{"item into the vault", false, false},
                                           MoveProtectCase{"item below the vault", false, true},
                                           MoveProtectCase{"category into the vault", true, false},
                                           MoveProtectCase{"category below the vault", true, true}));

TEST_F(EditTest, MovingIntoAProtectedCategoryOfALockedArchiveNeedsThePassword)
{
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    addCategory(kVault, 0, kForm, 1, "Vault");
    // The vault needs an item of its own, so that locking leaves the archive in a locked state
    // before the moves.
    itemIn(200000002, kVault, "locked");
    itemIn(kItem, kHome, "plain");
    constexpr int32_t kBox = 100000005;
    addCategory(kBox, kHome, kForm, 0, "Box");
    itemIn(200000003, kBox, "boxed");
    // Locking with false also forgets the password, as the check of currentPassword confirms;
    // without that the refusals below would not occur.
    ASSERT_EQ(0, lib.lockItems(false));
    ASSERT_TRUE(lib.isLocked());
    ASSERT_TRUE(lib.currentPassword().isEmpty());

    EXPECT_EQ(DL_PASSWORD, lib.moveObject(kItem, kVault));
    EXPECT_EQ(kHome, lib.itemById(kItem)->category());
    EXPECT_EQ(PROTECTION_NONE, lib.itemById(kItem)->encrypted());
    // A category is refused as a whole: its parent and its flag are both unchanged, so no
    // half-moved branch is left behind.
    EXPECT_EQ(DL_PASSWORD, lib.moveObject(kBox, kVault));
    EXPECT_EQ(kHome, lib.findCategory(kBox)->parentCategory());
    EXPECT_EQ(0, lib.findCategory(kBox)->encrypted());

    // With the password known the move goes through, and what moved is
    // locked like the rest.
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    ASSERT_EQ(0, lib.moveObject(kBox, kVault));
    EXPECT_NE(0, lib.findCategory(kBox)->encrypted());
    EXPECT_NE(PROTECTION_NONE, lib.itemById(200000003)->encrypted());
}

TEST_F(EditTest, LockedItemIsCopiedByteForByteAndOpensWithThePassword)
{
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    addCategory(kVault, 0, kForm, 1, "Vault");
    Item* source = itemIn(kItem, kVault, "locked content");
    ASSERT_EQ(0, lib.lockItems(false));
    ASSERT_EQ(PROTECTION_LOCKED, source->encrypted());
    // Held by value, so the comparison after the paste is against the block as it was and not
    // against a later state of the source.
    const ByteBuffer block = source->encryptedBlock();

    // The target is unprotected and no password is known, yet the copy succeeds, because the
    // encrypted block and its original size are carried over without being decrypted.
    ASSERT_EQ(0, lib.pasteCopy(kItem, kHome));

    Item* copy = newItemIn(kHome, 0);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(PROTECTION_LOCKED, copy->encrypted());
    EXPECT_EQ(block, copy->encryptedBlock());
    EXPECT_EQ(source->originalSize(), copy->originalSize());
    EXPECT_TRUE(copy->values().empty());

    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    // The copied block opens with the same password, which shows that it does not depend on the
    // item's identifier or category.
    ASSERT_EQ(0, lib.unlockItems());
    EXPECT_EQ(PROTECTION_UNLOCKED, copy->encrypted());
    EXPECT_EQ(text("locked content"), copy->valueText(kText));
}

// --- moving ----------------------------------------------------------------------------------

TEST_F(EditTest, MovedCategoryKeepsIdentityDatesAndContent)
{
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    addCategory(kVault, 0, kForm, 1, "Vault");
    const std::vector<int32_t> levels = chain(100000010, kHome, 3, 200000010);
    const std::string before = shape(levels[0]);
    const int32_t created = lib.findCategory(levels[0])->dateCreated();
    // A minute passes before the move, so a date refreshed by the move would differ from the
    // recorded one.
    fixedNow() += 60;

    ASSERT_EQ(0, lib.moveObject(levels[0], kVault));
    EXPECT_EQ(kVault, lib.findCategory(levels[0])->parentCategory());
    // Inside the protected vault the whole moved branch is protected.
    for (const int32_t level : levels)
        EXPECT_NE(0, lib.findCategory(level)->encrypted()) << level;
    EXPECT_EQ(PROTECTION_UNLOCKED, lib.itemById(200000010)->encrypted());
    EXPECT_EQ(created, lib.findCategory(levels[0])->dateCreated());
    EXPECT_EQ(before, shape(levels[0]));

    // Moving the lowest level out to the top must also take it off its old parent's list, which
    // the empty list below confirms.
    ASSERT_EQ(0, lib.moveObject(levels[2], 0));
    EXPECT_EQ(0, lib.findCategory(levels[2])->parentCategory());
    EXPECT_TRUE(lib.listCategories(levels[1]).empty());
}

// --- attached files of copies ----------------------------------------------------------------

class CopyFilesTest : public EditTest {
protected:
    // The source gets one file of each link: a picture in a field (300 bytes), an attached file
    // (200) and a sound (100). The distinct sizes let later tests tell the contents apart.
    void SetUp() override
    {
        EditTest::SetUp();
        source = itemIn(kItem, kHome, "with files");
        ASSERT_EQ(0, source->setFieldPicture(kImage, FILE_TYPE_PICTURE, writeFile("edit-picture.jpg", 300)));
        ASSERT_EQ(0, source->attachFile(writeFile("edit-attached.pdf", 200)));
        // Preset to a failing value, so the check passes only if addSoundFile really writes a
        // result.
        int code = -1;
        const int32_t sound = lib.addSoundFile(writeFile("edit-sound.wav", 100), &code);
        ASSERT_EQ(0, code);
        ASSERT_EQ(0, source->setSound(sound));
        picture = source->findValue(kImage)->fileId();
        attached = source->fileIds().at(0);
        // The local variable hides the member of the same name, so the member has to be reached
        // through this.
        this->sound = sound;
    }

    // The source is excluded when looking for the result, so this also works if the paste goes
    // into the source's own category. Null means that no copy was found.
    Item* pasteInto(int32_t category)
    {
        EXPECT_EQ(0, lib.pasteCopy(kItem, category));
        return newItemIn(category, kItem);
    }

    // Belongs to the library and is not valid once the item is deleted or the archive is reopened;
    // tests then work from identifiers.
    Item* source = nullptr;
    int32_t picture = 0;
    int32_t attached = 0;
    int32_t sound = 0;
};

TEST_F(CopyFilesTest, CopyOwnsRecordsOfTheSameContent)
{
    Item* copy = pasteInto(kOther);
    ASSERT_NE(nullptr, copy);

    // Links an original record to its copy and the owner expected there. The sound expects 0,
    // because sound records belong to no item.
    struct Pair {
        int32_t original;
        int32_t copied;
        int32_t owner;
    };
    const FieldValue* copiedPicture = copy->findValue(kImage);
    ASSERT_NE(nullptr, copiedPicture);
    ASSERT_EQ(1u, copy->fileIds().size());
    for (const Pair& pair : {Pair{picture, copiedPicture->fileId(), copy->id()},
                             Pair{attached, copy->fileIds()[0], copy->id()}, Pair{sound, copy->sound(), 0}}) {
        EXPECT_NE(pair.original, pair.copied);
        const AttachedFile* from = lib.fileById(pair.original);
        const AttachedFile* to = lib.fileById(pair.copied);
        ASSERT_NE(nullptr, to);
        EXPECT_EQ(pair.owner, to->itemID());
        // The field link must be copied along with the new owner; otherwise the picture's record
        // would no longer say which field shows it.
        EXPECT_EQ(from->itemFieldID(), to->itemFieldID());
        EXPECT_EQ(from->type(), to->type());
        EXPECT_EQ(pair.copied / 100000000, to->type()); // the identifier's leading digit is its type
        EXPECT_EQ(from->name(), to->name());
        EXPECT_EQ(from->originalName(), to->originalName());
        EXPECT_EQ(from->size(), to->size());
        EXPECT_EQ(FILE_NEW, to->storageState());
        // Equal bytes under different identifiers show that both records can be read
        // independently, not merely that their descriptions match.
        EXPECT_EQ(bytesOf(content(pair.original)), bytesOf(content(pair.copied)));
    }
    EXPECT_EQ(source->findValue(kImage)->text(), copiedPicture->text());
    // The source's records are untouched.
    EXPECT_EQ(kItem, lib.fileById(picture)->itemID());
    EXPECT_EQ(picture, source->findValue(kImage)->fileId());
}

TEST_F(CopyFilesTest, CopyKeepsItsFilesWhenTheSourceIsDeleted)
{
    Item* copy = pasteInto(kOther);
    ASSERT_NE(nullptr, copy);
    // The identifier is kept and the item looked up again after the delete, which also proves that
    // the copy itself survived.
    const int32_t copyId = copy->id();

    ASSERT_EQ(0, lib.deleteObject(kItem));

    copy = lib.itemById(copyId);
    ASSERT_NE(nullptr, copy);
    for (int32_t fileId : {copy->findValue(kImage)->fileId(), copy->fileIds().at(0), copy->sound()}) {
        const AttachedFile* record = lib.fileById(fileId);
        ASSERT_NE(nullptr, record);
        EXPECT_NE(FILE_DELETED, record->storageState());
        // Owned by an item that exists (or by none, for the sound), so the
        // clean-up before saving keeps it.
        EXPECT_TRUE(record->itemID() == 0 || lib.itemById(record->itemID()) == copy);
        EXPECT_FALSE(content(fileId).empty());
    }
}

TEST_F(CopyFilesTest, ReplacingTheCopysFilesLeavesTheSourcesAlone)
{
    Item* copy = pasteInto(kOther);
    ASSERT_NE(nullptr, copy);
    const int32_t copiedPicture = copy->findValue(kImage)->fileId();

    ASSERT_EQ(0, copy->setFieldPicture(kImage, FILE_TYPE_PICTURE, writeFile("edit-other.jpg", 50)));
    // Covers the two ways a copy can let go of a file: the picture is replaced and the sound
    // removed. Had the records been shared, either one would mark the source's file as deleted.
    ASSERT_EQ(0, copy->removeSound());

    EXPECT_EQ(FILE_DELETED, lib.fileById(copiedPicture)->storageState());
    EXPECT_EQ(FILE_NEW, lib.fileById(picture)->storageState());
    EXPECT_EQ(FILE_NEW, lib.fileById(sound)->storageState());
    EXPECT_EQ(sound, source->sound());
}

TEST_F(CopyFilesTest, CopiesOfACategoryEachOwnTheirFiles)
{
    // The same category is pasted twice, so with the original there are three items and each must
    // name a picture of its own.
    ASSERT_EQ(0, lib.pasteCopy(kHome, 0));
    ASSERT_EQ(0, lib.pasteCopy(kHome, 0));

    std::unordered_set<int32_t> pictures;
    for (const auto& item : lib.items()) {
        const int32_t fileId = item->findValue(kImage)->fileId();
        // insert reports false when the identifier is already in the set, which is how a shared
        // record shows up.
        EXPECT_TRUE(pictures.insert(fileId).second) << "shared picture " << fileId;
        EXPECT_EQ(item->id(), lib.fileById(fileId)->itemID());
    }
    EXPECT_EQ(3u, pictures.size());
}

TEST_F(CopyFilesTest, RecordInTheArchiveIsDuplicatedWithItsEntryAndOncePerSource)
{
    // Builds a record that claims to lie in the archive, with recognisable made-up offset, sizes
    // and checksums. No such entry exists on disk, so the test compares the records and does not
    // read the content.
    auto stored = std::make_unique<AttachedFile>(&lib);
    ASSERT_EQ(0, stored->setId(600000500));
    stored->setFileName(text("stored.txt"));
    stored->setOriginalName(text("C:\\My Documents\\stored.txt"));
    stored->setType(FILE_TYPE_OTHER);
    stored->setItemID(kItem);
    stored->setSize(1234);
    stored->setEncrypted(1);
    stored->setStorageState(FILE_IN_ARCHIVE);
    stored->setStoredEncrypted(1);
    stored->setEntryOffset(4321);
    stored->setStoredSize(777);
    stored->setContentLength(1234);
    stored->setContentChecksum(0x11111111);
    stored->setStoredChecksum(0x22222222);
    ASSERT_EQ(0, lib.insertObject(stored));
    source->appendFileId(600000500);
    source->appendFileId(600000500); // named twice
    source->appendFileId(600000999); // names no record

    Item* copy = pasteInto(kOther);
    ASSERT_NE(nullptr, copy);

    // The list keeps its length and order: the file from the fixture, the stored record twice,
    // then the unknown identifier. The two equal entries map to one new record, and 600000999 is
    // passed on unchanged, as there is nothing to duplicate.
    const std::vector<int32_t> files = copy->fileIds();
    ASSERT_EQ(4u, files.size());
    EXPECT_EQ(files[1], files[2]);
    EXPECT_EQ(600000999, files[3]);
    const AttachedFile* from = lib.fileById(600000500);
    const AttachedFile* to = lib.fileById(files[1]);
    ASSERT_NE(nullptr, to);
    EXPECT_NE(from, to);
    EXPECT_EQ(copy->id(), to->itemID());
    // The copy points at the same entry as the source, with the same offset, sizes and checksums,
    // so pasting does not turn stored content into a new file.
    EXPECT_EQ(FILE_IN_ARCHIVE, to->storageState());
    EXPECT_EQ(1, to->encrypted());
    EXPECT_EQ(1, to->storedEncrypted());
    EXPECT_EQ(4321, to->entryOffset());
    EXPECT_EQ(777u, to->storedSize());
    EXPECT_EQ(1234u, to->contentLength());
    EXPECT_EQ(0x11111111u, to->contentChecksum());
    EXPECT_EQ(0x22222222u, to->storedChecksum());
    EXPECT_EQ(from->formatByte(), to->formatByte());
    EXPECT_EQ(from->dateCreated(), to->dateCreated());
}

TEST_F(CopyFilesTest, DeletedRecordIsNotDuplicated)
{
    ASSERT_EQ(0, lib.removeFile(attached));
    // Counted after the removal, which keeps the record in the list with a deleted state, so the
    // difference below comes from the paste alone.
    const size_t records = lib.files().size();

    Item* copy = pasteInto(kOther);
    ASSERT_NE(nullptr, copy);

    // The copy goes on naming the old identifier instead of getting a record for content that is
    // gone.
    EXPECT_EQ(attached, copy->fileIds().at(0));
    EXPECT_EQ(records + 2, lib.files().size()); // the picture and the sound only
}

// A locked copy names its source's pictures inside its encrypted block; once
// decrypted, unlocking gives it records of its own.
class LockedCopyFilesTest : public CopyFilesTest, public ::testing::WithParamInterface<bool> {
protected:
    // A fatal failure inside the base SetUp would leave only that function, so it is checked for
    // before going on. The picture's identifier was read there, while the values were still open;
    // after locking they are empty.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyFilesTest::SetUp());
        ASSERT_EQ(0, lib.enterPassword(text("secret")));
        ASSERT_EQ(0, source->setProtection(1));
        ASSERT_EQ(0, lib.lockItems(false));
        ASSERT_EQ(PROTECTION_LOCKED, source->encrypted());
    }
};

TEST_P(LockedCopyFilesTest, DecryptedCopyGetsItsOwnPictures)
{
    const bool deleteSource = GetParam();
    Item* copy = pasteInto(kOther);
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(PROTECTION_LOCKED, copy->encrypted());
    // The list of attached files is in the clear and gets its own records at once.
    ASSERT_EQ(1u, copy->fileIds().size());
    EXPECT_NE(attached, copy->fileIds()[0]);
    EXPECT_EQ(copy->id(), lib.fileById(copy->fileIds()[0])->itemID());
    // While the values are encrypted the picture's identifier cannot be read, so separating is
    // refused with a code and does not report success.
    EXPECT_EQ(DL_ITEM_LOCKED, lib.separateSharedFiles(copy));

    if (deleteSource) {
        ASSERT_EQ(0, lib.deleteObject(kItem));
    }
    // Counted after the optional delete and after the paste has made its records, so the later
    // difference is due to unlocking alone.
    const size_t records = lib.files().size();
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    // Unlocking reads the source's picture from the block and separates it.
    ASSERT_EQ(0, lib.unlockItems());
    ASSERT_EQ(0, lib.separateSharedFiles(copy)); // nothing left to separate

    const int32_t own = copy->findValue(kImage)->fileId();
    ASSERT_NE(nullptr, lib.fileById(own));
    EXPECT_EQ(copy->id(), lib.fileById(own)->itemID());
    EXPECT_EQ(kImage, lib.fileById(own)->itemFieldID());
    if (deleteSource) {
        EXPECT_EQ(picture, own); // taken over: nobody else names it
        EXPECT_EQ(records, lib.files().size());
    } else {
        // The source still names this picture, so the copy needs a new record: one more in total,
        // with the original still owned by the source.
        EXPECT_NE(picture, own);
        EXPECT_EQ(records + 1, lib.files().size());
        EXPECT_EQ(kItem, lib.fileById(picture)->itemID());
        ASSERT_EQ(0, lib.unlockItems());
        EXPECT_EQ(picture, source->findValue(kImage)->fileId());
    }
    EXPECT_EQ(bytesOf(content(picture)), bytesOf(content(own)));
    // A second run has nothing left to do.
    ASSERT_EQ(0, lib.separateSharedFiles(copy));
    EXPECT_EQ(own, copy->findValue(kImage)->fileId());
}

// Runs once with the source kept (false) and once with it deleted before the copy is unlocked
// (true).
INSTANTIATE_TEST_SUITE_P(SourceDeleted, LockedCopyFilesTest, ::testing::Bool());

TEST_F(EditTest, SeparateSharedFilesWithoutItemGives2)
{
    EXPECT_EQ(DL_NO_ITEM, lib.separateSharedFiles(nullptr));
}

// The copy keeps its files across deleting the source, saving and reopening:
// with the source's files still new, already stored in the archive (saved and
// reopened before the paste), and stored for a locked source copied while the
// archive is locked. For each, the copy's picture value, list of attached
// files and sound must name records that exist, are owned by the copy (the
// sound by no item) and give the original bytes; no record of the deleted
// source may remain once a save has run with the password known; a second
// save and reopen must give the same bytes.
//
// Disabled until saving can write a copy's record whose content is still its
// source's entry in the previous archive file: the raw copy of an entry must
// write the copy's own identifier into the copied header.
struct SaveCase {
    const char* what;
    // Saves and reopens before the paste, so that the source's files are entries of an archive and
    // not new files on disk.
    bool storedFirst;
    // Protects the source before that first save, so the paste happens on a locked archive. It
    // implies the save and reopen even if storedFirst were false.
    bool locked;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.what;
}

class SaveReopenCopyTest : public CopyFilesTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    // Replaces the contents of lib with what was read back from disk, so item pointers from before
    // the call must not be used afterwards. An old file of that name is removed first, so that the
    // archive is written afresh.
    void reopen(const char* name)
    {
        const DLString path = DLString::fromUtf8(testOutputPath(name));
        std::remove(testOutputPath(name).c_str());
        ASSERT_EQ(0, lib.saveArchiveAs(path));
        ASSERT_EQ(0, lib.openArchive(path));
    }

    // Reopening needs the password again, so this runs after each reopen. For an unprotected
    // source there is nothing to unlock.
    void unlock()
    {
        if (!GetParam().locked)
            return;
        ASSERT_EQ(0, lib.enterPassword(text("secret")));
        ASSERT_EQ(0, lib.unlockItems());
    }

    // sourceGone: no record of the deleted source may remain (a save while
    // locked cannot tell which records a locked item names, so it keeps them).
    void expectOwnFiles(int32_t copyId, bool sourceGone)
    {
        Item* copy = lib.itemById(copyId);
        ASSERT_NE(nullptr, copy);
        ASSERT_EQ(0, lib.separateSharedFiles(copy));
        const FieldValue* value = copy->findValue(kImage);
        ASSERT_NE(nullptr, value);
        ASSERT_EQ(1u, copy->fileIds().size());
        // The sizes are those written by the fixture: 300 bytes for the picture, 200 for the
        // attached file and 100 for the sound. Each content is expected to be that many letters x,
        // so a mix-up of entries shows as a wrong length.
        struct Expected {
            int32_t fileId;
            int32_t owner;
            size_t size;
        };
        for (const Expected& e : {Expected{value->fileId(), copyId, 300}, Expected{copy->fileIds()[0], copyId, 200},
                                  Expected{copy->sound(), 0, 100}}) {
            const AttachedFile* record = lib.fileById(e.fileId);
            ASSERT_NE(nullptr, record) << e.fileId;
            EXPECT_EQ(e.owner, record->itemID());
            EXPECT_EQ(std::string(e.size, 'x'), bytesOf(content(e.fileId)));
        }
        // With sourceGone false the condition is met for every record, so the loop then checks
        // nothing.
        for (const auto& record : lib.files())
            EXPECT_TRUE(!sourceGone || record->itemID() != kItem) << record->id();
    }
};

TEST_P(SaveReopenCopyTest, CopyKeepsItsFilesAcrossDeleteSaveAndReopen)
{
    if (GetParam().locked) {
        ASSERT_EQ(0, lib.enterPassword(text("secret")));
        // Protection must be set before the first save, since that save and reopen is what turns
        // the source into a locked item.
        ASSERT_EQ(0, source->setProtection(1));
    }
    if (GetParam().storedFirst || GetParam().locked) {
        ASSERT_NO_FATAL_FAILURE(reopen("edit-before.arch"));
    }
    ASSERT_EQ(GetParam().locked, lib.isLocked());

    ASSERT_EQ(0, lib.pasteCopy(kItem, kOther));
    Item* copy = newItemIn(kOther, kItem);
    ASSERT_NE(nullptr, copy);
    // Only the identifier survives a reopen, so it is what the later steps use to find the copy.
    const int32_t copyId = copy->id();
    ASSERT_EQ(0, lib.deleteObject(kItem));

    ASSERT_NO_FATAL_FAILURE(reopen("edit-after.arch"));
    ASSERT_NO_FATAL_FAILURE(unlock());
    // For a locked source the save just made ran without the password, so leftover records of the
    // source are tolerated here.
    ASSERT_NO_FATAL_FAILURE(expectOwnFiles(copyId, !GetParam().locked));

    // Saved with the password known this time.
    ASSERT_NO_FATAL_FAILURE(reopen("edit-again.arch"));
    ASSERT_NO_FATAL_FAILURE(unlock());
    // The second save ran after unlocking, so in each case no record of the source may remain. It
    // also proves that files read from one archive can be written into the next.
    ASSERT_NO_FATAL_FAILURE(expectOwnFiles(copyId, true));
}

INSTANTIATE_TEST_SUITE_P(Sources, SaveReopenCopyTest,
                         ::testing::Values(SaveCase{"NewFiles", false, false}, SaveCase{"StoredFiles", true, false},
                                           SaveCase{"LockedSource", true, true}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.what); });

} // namespace
