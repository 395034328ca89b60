/*
 * Tests how a category passes protection down its tree, counts its content and looks for protected
 * content below itself. The fixture supplies one form with one text field, and most tests build a
 * small tree of categories and items on it, call a method on an upper category and then look at
 * the objects underneath. Parent links are plain identifiers, so the tests can also bend them into
 * loops or point them at a category that does not exist, and check that the walks still end.
 */
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

constexpr int32_t kForm = 300000001;
constexpr int32_t kText = 400000001;

// Every category and item in these tests uses the one form added here, whose single text box is
// what setValue fills.
class CategoryTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        addForm(kForm, {{kText, FIELD_TEXTBOX, "Text"}});
    }

    // A chain of categories 100000001 .. 100000000+depth, each below the
    // previous one, with one item holding "abc" in every category.
    void buildChain(int depth)
    {
        // Goes from the top down, so each parent is already in the library when its child is
        // added; level 1 gets parent 0, which means no parent. A failing ASSERT leaves only this
        // helper, not the test that called it.
        for (int level = 1; level <= depth; ++level) {
            addCategory(100000000 + level, level == 1 ? 0 : 100000000 + level - 1, kForm);
            Item* item = addItem(200000000 + level, 100000000 + level, kForm);
            ASSERT_EQ(0, item->setValue(kText, text("abc")));
        }
    }
};

TEST_F(CategoryTest, NewCategoryHasTheDefaults)
{
    Category category(&lib);
    EXPECT_EQ(KIND_CATEGORY, category.kind());
    EXPECT_EQ(0, category.parentCategory());
    EXPECT_EQ(1, category.icon());
    EXPECT_EQ(-1, category.encrypted());
    EXPECT_EQ(0, category.defaultForm());
    EXPECT_EQ(0, category.itemCount());
    EXPECT_EQ(-1, category.dateCreated());
    EXPECT_EQ(-1, category.dateLastModified());
}

TEST_F(CategoryTest, ProtectingWithContentReachesItemsAndSubcategories)
{
    Category* top = addCategory(100000001, 0, kForm);
    addCategory(100000002, 100000001, kForm);
    addCategory(100000003, 100000002, kForm);
    Category* other = addCategory(100000004, 0, kForm);
    Item* inTop = addItem(200000001, 100000001, kForm);
    Item* deep = addItem(200000002, 100000003, kForm);
    Item* outside = addItem(200000003, 100000004, kForm);

    // Clears the flag that building the tree may have set, so that isModified below can only come
    // from setProtection.
    lib.clearModified();
    ASSERT_EQ(0, top->setProtection(1, true));
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(1, lib.findCategory(100000002)->encrypted());
    EXPECT_EQ(1, lib.findCategory(100000003)->encrypted());
    EXPECT_EQ(0, other->encrypted());
    EXPECT_EQ(PROTECTION_UNLOCKED, inTop->encrypted());
    EXPECT_EQ(PROTECTION_UNLOCKED, deep->encrypted());
    EXPECT_EQ(PROTECTION_NONE, outside->encrypted());
    // The list holds the items before the categories, each group in ascending order here, and
    // leaves out the separate tree of 100000004.
    EXPECT_EQ((std::vector<int32_t>{200000001, 200000002, 100000001, 100000002, 100000003}), lib.protectedIds());

    ASSERT_EQ(0, top->setProtection(0, true));
    EXPECT_EQ(0, lib.findCategory(100000003)->encrypted());
    EXPECT_EQ(PROTECTION_NONE, deep->encrypted());
    EXPECT_TRUE(lib.protectedIds().empty());

    // Two counts as one; without content only the flag changes.
    ASSERT_EQ(0, top->setProtection(2, false));
    EXPECT_EQ(1, top->encrypted());
    EXPECT_EQ(PROTECTION_NONE, inTop->encrypted());
    EXPECT_EQ(0, lib.findCategory(100000002)->encrypted());
}

TEST_F(CategoryTest, ProtectingAnUndecidedCategoryTouchesOnlyItsSubcategories)
{
    // The flag -1 means undecided. The category is used without being inserted, so its child goes
    // in through the unchecked insertion, and the direct item gets its category by setCategory
    // afterwards.
    auto undecided = makeCategory(100000001, 0, kForm, -1);
    Category* category = undecided.get();
    // Not inserted (its flag is -1), but a child already is.
    auto child = makeCategory(100000002, 100000001, kForm);
    ASSERT_EQ(0, lib.insertCategoryUnchecked(child));
    Item* direct = addItem(200000001, 0, kForm);
    direct->setCategory(100000001);
    Item* below = addItem(200000002, 100000002, kForm);
    ASSERT_EQ(0, category->setProtection(1, true));
    EXPECT_EQ(1, category->encrypted());
    // The item directly in the undecided category stays unprotected, while the one in the
    // subcategory is reached. Compare the previous test, where the starting flag was 0 and the
    // direct item was protected too.
    EXPECT_EQ(PROTECTION_NONE, direct->encrypted());
    EXPECT_EQ(PROTECTION_UNLOCKED, below->encrypted());
    EXPECT_EQ(1, lib.findCategory(100000002)->encrypted());

    Category detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.setProtection(1, true));
}

TEST_F(CategoryTest, StatisticCountsADeepTreeWhole)
{
    buildChain(12);
    ObjectStatistic statistic;
    Category* top = lib.findCategory(100000001);
    ASSERT_EQ(0, top->statistic(&statistic));
    EXPECT_EQ(12, statistic.itemCount);
    EXPECT_EQ(11, statistic.subcategoryCount);
    // Each of the 12 items holds the three characters "abc", which makes 36.
    EXPECT_EQ(12 * 3, statistic.dataSize);
    EXPECT_EQ(-1, statistic.useCount);
    EXPECT_EQ(-1, statistic.protectedUseCount);
    EXPECT_EQ(12, top->itemCount());
    EXPECT_EQ(11, top->subcategoryCount());
    EXPECT_EQ(36, top->dataSize());
    EXPECT_TRUE(top->errors().empty());

    ObjectStatistic middle;
    // From level 7 the tree covers levels 7 to 12: six items, but five subcategories, because the
    // starting category does not count itself.
    ASSERT_EQ(0, lib.findCategory(100000007)->statistic(&middle));
    EXPECT_EQ(6, middle.itemCount);
    EXPECT_EQ(5, middle.subcategoryCount);
}

TEST_F(CategoryTest, StatisticOfAWideTreeAndItsFailures)
{
    addCategory(100000001, 0, kForm);
    for (int i = 0; i < 5; ++i) {
        addCategory(100000010 + i, 100000001, kForm);
        addItem(200000010 + i, 100000010 + i, kForm);
        addItem(200000020 + i, 100000010 + i, kForm);
    }
    ObjectStatistic statistic;
    Category* top = lib.findCategory(100000001);
    EXPECT_EQ(DL_NO_OUTPUT, top->statistic(nullptr));
    ASSERT_EQ(0, top->statistic(&statistic));
    EXPECT_EQ(10, statistic.itemCount);
    EXPECT_EQ(5, statistic.subcategoryCount);
    EXPECT_EQ(0, statistic.dataSize);

    // An item whose size cannot be computed is still counted as an item.
    lib.itemById(200000010)->setForm(300000099);
    EXPECT_EQ(DL_COMPOUND_FAILED, top->statistic(&statistic));
    // Five subcategories with two items each. The same statistic object was filled before, so 10
    // and not 20 shows that a call starts its counts from zero.
    EXPECT_EQ(10, statistic.itemCount);

    Category detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.statistic(&statistic));
}

TEST_F(CategoryTest, ALoopingParentChainIsReportedWithFortyTwo)
{
    buildChain(4);
    // 1 -> 2 -> 3 -> 4 and now 4 is made the parent of 1.
    lib.findCategory(100000001)->setParent(100000004);
    ObjectStatistic statistic;
    Category* first = lib.findCategory(100000001);
    EXPECT_EQ(DL_DEPTH, first->statistic(&statistic));
    // The walk meets each of the four categories once: all four items are counted, and three
    // subcategories, since the start is not counted again when the loop returns to it.
    EXPECT_EQ(4, statistic.itemCount);
    EXPECT_EQ(3, statistic.subcategoryCount);
    EXPECT_EQ(DL_DEPTH, first->lastErrorCode());
    EXPECT_EQ(text("Common\\DataLib\\Category"), first->errors().back().module);

    // A category that is its own parent.
    Category* self = addCategory(100000009, 0, kForm);
    self->setParent(100000009);
    EXPECT_EQ(DL_DEPTH, self->statistic(&statistic));
    // A category that is its own parent would find itself among its children; it is not counted as
    // a subcategory.
    EXPECT_EQ(0, statistic.subcategoryCount);

    // Protecting the loop ends as well, with every member protected.
    EXPECT_EQ(DL_DEPTH, first->setProtection(1, true));
    for (int level = 1; level <= 4; ++level)
        EXPECT_EQ(1, lib.findCategory(100000000 + level)->encrypted());
    EXPECT_EQ(PROTECTION_UNLOCKED, lib.itemById(200000004)->encrypted());
}

TEST_F(CategoryTest, ProtectedContentIsFoundAtAnyDepthBelow)
{
    buildChain(8);
    Category* top = lib.findCategory(100000001);
    EXPECT_FALSE(top->holdsProtectedContent());

    // An item at the bottom; a category flag in the middle; the category
    // itself. Each is seen from the top, none from below it.
    Item* bottom = lib.itemById(200000008);
    bottom->setEncrypted(PROTECTION_LOCKED);
    EXPECT_TRUE(top->holdsProtectedContent());
    EXPECT_TRUE(lib.findCategory(100000008)->holdsProtectedContent());
    bottom->setEncrypted(PROTECTION_NONE);

    ASSERT_EQ(0, lib.findCategory(100000005)->setProtection(1, false));
    EXPECT_TRUE(top->holdsProtectedContent());
    EXPECT_TRUE(lib.findCategory(100000005)->holdsProtectedContent());
    EXPECT_FALSE(lib.findCategory(100000006)->holdsProtectedContent());

    // A looping parent chain ends the walk.
    lib.findCategory(100000001)->setParent(100000004);
    // Category 1 now hangs below 4, so 1 to 4 form a loop. From 2 the walk still gets to 5, a
    // child of 4, whose flag was set above.
    EXPECT_TRUE(lib.findCategory(100000002)->holdsProtectedContent());
    // Parent 100000009 does not exist here, so 5 and all below it are cut off from the loop. From
    // 2 only unprotected categories remain, and the walk has to end by itself without a find.
    lib.findCategory(100000005)->setParent(100000009);
    EXPECT_FALSE(lib.findCategory(100000002)->holdsProtectedContent());

    Category detached;
    EXPECT_FALSE(detached.holdsProtectedContent());
}

} // namespace
