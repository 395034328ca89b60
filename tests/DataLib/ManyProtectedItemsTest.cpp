// Many protected items: their blocks are opened on several threads when the
// archive is unlocked, and the whole archive opens or none of it does.
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

constexpr int32_t kForm = 300000001;
constexpr int32_t kText = 400000001;
constexpr int32_t kVault = 100000001;
constexpr int32_t kFirstItem = 200000001;
// The count also fixes the ids: the items run from 200000001 to 200000400, and the helpers address
// them as kFirstItem + i.
constexpr int kItems = 400; // several threads' worth
const char* const kPassword = "many items";

class ManyProtectedItems : public ModelTest {
protected:
    // Leaves the archive unlocked, so a test that needs it locked calls lockItems itself. Values
    // go in while the category is still unprotected; the password is entered before setProtection,
    // which turns the filled items into protected ones.
    void SetUp() override
    {
        ModelTest::SetUp();
        addForm(kForm, {FieldSpec{kText, FIELD_TEXTBOX, "Secret"}});
        addCategory(kVault, 0, kForm);
        for (int i = 0; i < kItems; ++i)
            ASSERT_EQ(0, addItem(kFirstItem + i, kVault, kForm)->setValue(kText, value(i)));
        ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
        ASSERT_EQ(0, lib.findCategory(kVault)->setProtection(1, true));
    }

    static DLString value(int i) { return DLString::fromUtf8("secret of item " + std::to_string(i)); }

    // Checks the state and the text of each item: a state of locked alone would not show that the
    // plain value is gone.
    void expectAllLocked(const DataLib& archive) const
    {
        for (const auto& item : archive.items()) {
            EXPECT_EQ(item->encrypted(), PROTECTION_LOCKED) << item->id();
            EXPECT_TRUE(item->valueText(kText).isEmpty()) << item->id();
        }
    }

    void expectAllOpen(const DataLib& archive) const
    {
        for (int i = 0; i < kItems; ++i) {
            const Item* item = archive.itemById(kFirstItem + i);
            // An ASSERT in a helper returns from the helper only, so the test itself runs on after
            // a missing item.
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->encrypted(), PROTECTION_UNLOCKED);
            EXPECT_EQ(item->valueText(kText), value(i));
        }
    }
};

} // namespace

TEST_F(ManyProtectedItems, UnlockOpensEveryItemOrNone)
{
    ASSERT_EQ(0, lib.lockItems(false));
    expectAllLocked(lib);
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.unlockItems());
    expectAllOpen(lib);

    // One damaged block among them: nothing stays readable and no password
    // stays held.
    ASSERT_EQ(0, lib.lockItems(false));
    // Index 400 * 2 / 3 = 266, id 200000267: items before and after it have intact blocks, so a
    // partial unlock would show up on either side.
    Item* damaged = lib.itemById(kFirstItem + kItems * 2 / 3);
    std::string block(damaged->encryptedBlock().begin(), damaged->encryptedBlock().end() - 1);
    // Swapping in 'B' for 'A' and 'A' for anything else makes sure that the character changes
    // while the length stays the same.
    block[block.size() / 2] = block[block.size() / 2] == 'A' ? 'B' : 'A';
    ASSERT_EQ(0, damaged->fillEncryptedBuffer(block.data(), block.size()));
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    EXPECT_NE(0, lib.unlockItems());
    expectAllLocked(lib);
    EXPECT_TRUE(lib.currentPassword().isEmpty());
}

TEST_F(ManyProtectedItems, ASaveBeforeExitLeavesThemLockedAndWritesAReadableFile)
{
    const DLString kept = writeFile("many-kept.arch", 0);
    const DLString ending = writeFile("many-ending.arch", 0);
    ASSERT_EQ(0, lib.saveArchiveAs(kept));
    expectAllOpen(lib); // an ordinary save keeps the archive open

    lib.setSavingBeforeExit(true);
    // The save above may have left the archive unmodified already; marking it makes the isModified
    // check below depend on the second save.
    lib.markModified();
    ASSERT_EQ(0, lib.saveArchiveAs(ending));
    expectAllLocked(lib);
    EXPECT_FALSE(lib.isModified());

    // Both files must open locked and yield the same values, although the first save left the
    // archive in memory open and the second locked it.
    for (const DLString& path : {kept, ending}) {
        DataLib reopened;
        ASSERT_EQ(0, reopened.openArchive(path));
        expectAllLocked(reopened);
        ASSERT_EQ(0, reopened.enterPassword(text(kPassword)));
        ASSERT_EQ(0, reopened.unlockItems());
        expectAllOpen(reopened);
    }
}
