// Archives in the strong format (version byte 2): round trips, conversion
// between the formats, and a table of attacks on a saved file, each of which
// must be refused with the right code and leave nothing protected readable.

#include <functional>

#include "Common/DataLib/ArchiveMerge.h"
#include "Common/DataLib/MergeSummary.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/StrongProtection.h"
#include "tests/DataLib/ArchiveFileTestSupport.h"

using namespace archive_test;

namespace {

constexpr int32_t kSecretCategory = 100000002;
constexpr int32_t kCategoryItem = 200000004;
constexpr const char* kCategorySecret = "kept-in-a-protected-category";

// The 281 bytes before the document, the inflated document and everything
// after the compressed document, so that a test can change the document and
// put the file together again with correct lengths and checksums.
struct Container {
    std::string head;
    std::string document;
    std::string rest;

    // The number at offset 165 is the length of the compressed document, so the attached-file
    // entries start at 281 plus that number.
    static Container of(const std::string& file)
    {
        Container c;
        c.head = file.substr(0, 281);
        c.document = documentOf(file);
        c.rest = file.substr(281 + u32At(file, 165));
        return c;
    }

    // Compresses the document again and rewrites the four header numbers that depend on it:
    // compressed length at 165, inflated length at 169, checksum of the inflated text at 173 and
    // of the compressed bytes at 177. With these correct, a changed document passes the plain
    // integrity checks and a refusal has to come from the cryptographic ones.
    std::string bytes() const
    {
        DLCrypt crypt;
        ByteBuffer packed;
        EXPECT_EQ(0,
                  crypt.compressBuffer(reinterpret_cast<const uint8_t*>(document.data()), document.size(), 6, packed));
        std::string head2 = head;
        putU32At(head2, 165, static_cast<uint32_t>(packed.size()));
        putU32At(head2, 169, static_cast<uint32_t>(document.size()));
        putU32At(head2, 173,
                 DLCrypt::adler32Signed(1, reinterpret_cast<const uint8_t*>(document.data()), document.size()));
        putU32At(head2, 177, DLCrypt::adler32Signed(1, packed.data(), packed.size()));
        return head2 + asString(packed) + rest;
    }
};

// The attribute value of the element that carries the identifier.
std::string attributeOf(const std::string& document, int32_t id, const std::string& name)
{
    // Takes the first element in the document with this id. A missing id and a missing attribute
    // both give an empty string, so a caller cannot tell them apart, nor from an attribute that is
    // present but empty.
    const size_t at = document.find("id=\"" + std::to_string(id) + "\"");
    if (at == std::string::npos)
        return std::string();
    const size_t start = document.rfind('<', at);
    const size_t end = document.find('>', at);
    const std::string element = document.substr(start, end - start);
    // The leading space keeps a name from matching the tail of a longer attribute name.
    const size_t value = element.find(" " + name + "=\"");
    if (value == std::string::npos)
        return std::string();
    // Skips the space, the equals sign and the opening quote besides the name: for "pcr" the value
    // starts 3 + 3 = 6 characters on.
    const size_t from = value + name.size() + 3;
    return element.substr(from, element.find('"', from) - from);
}

// Changes the first occurrence only. The ASSERT leaves just this function, so a caller carries on
// after a miss and has to look at HasFatalFailure where that matters.
void replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at) << from.substr(0, 40);
    text.replace(at, from.size(), to);
}

// The locked item's encrypted block as the document stores it.
std::string blockOf(const std::string& document, int32_t itemId)
{
    const size_t at = document.find("id=\"" + std::to_string(itemId) + "\"");
    // With an unknown id the search starts from npos and finds nothing, so both failures are
    // handled by the one test below. The first data element after the id is taken, which presumes
    // that the item has a block of its own.
    const size_t open = document.find("<data>", at);
    if (at == std::string::npos || open == std::string::npos)
        return std::string();
    const size_t start = open + 6;
    return document.substr(start, document.find('<', start) - start);
}

class StrongFormatTest : public ArchiveFileTest {
protected:
    void SetUp() override
    {
        ArchiveFileTest::SetUp();
        // The least cost libsodium allows keeps the tests fast; the default
        // cost is measured in bench/.
        ProtectionHeader::setNewPasswordCost(ProtectionHeader::kMinOps, ProtectionHeader::kMinMemoryKiB);
    }
    void TearDown() override
    {
        // The cost is static and outlives the fixture, so it goes back to the default for tests
        // that run later in the same process.
        ProtectionHeader::setNewPasswordCost(0, 0);
        ArchiveFileTest::TearDown();
    }

    // The sample with a protected category holding one more item, in the
    // given format.
    void buildStrongSample(DataLib& lib, int format = 2)
    {
        // Has to come before buildSample: the setting decides the format when an archive gets its
        // first password and has no effect on one that already has a password.
        lib.setFirstPasswordFormat(format);
        buildSample(lib);
        auto category = std::make_unique<Category>(&lib);
        ASSERT_EQ(0, category->setId(kSecretCategory));
        ASSERT_EQ(0, category->setName(text("Vault")));
        category->setDefaultForm(kForm);
        ASSERT_EQ(0, category->setProtection(0, false));
        // The plain pointer is taken before insertObject, which receives the unique_ptr itself and
        // takes over the object. The category goes in unprotected and is protected afterwards,
        // through this pointer.
        Category* vault = category.get();
        ASSERT_EQ(0, lib.insertObject(category));
        ASSERT_EQ(0, vault->setProtection(1, true));
        auto item = std::make_unique<Item>(&lib);
        ASSERT_EQ(0, item->setId(kCategoryItem));
        ASSERT_EQ(0, item->setName(text("Deep")));
        item->setCategory(kSecretCategory);
        item->setForm(kForm);
        ASSERT_EQ(0, item->setProtection(0));
        Item* raw = item.get();
        ASSERT_EQ(0, lib.insertObject(item));
        // The item's own protection is 0, so being encrypted can only come from its category. This
        // is checked before the secret is stored, so the value is known to go into a protected
        // item.
        ASSERT_NE(PROTECTION_NONE, raw->encrypted());
        ASSERT_EQ(0, raw->setValue(kPasswordField, text(kCategorySecret)));
    }

    void expectStrongSample(DataLib& lib)
    {
        ASSERT_EQ(4u, lib.items().size());
        EXPECT_EQ("alice", lib.itemById(kPlainItem)->valueText(kUserField).toUtf8());
        EXPECT_EQ(kSecretText, lib.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
        EXPECT_EQ("photoB", lib.itemById(kSecretItem)->valueText(kPhotoField).toUtf8());
        expectAllContent(lib);
        EXPECT_EQ(kCategorySecret, lib.itemById(kCategoryItem)->valueText(kPasswordField).toUtf8());
    }

    // Everything an unlocked archive holds, as text: each item's fragment
    // and every attached file's content.
    static std::string everything(DataLib& lib)
    {
        std::string all;
        for (const auto& item : lib.items())
            all += std::to_string(item->id()) + ":" + asString(item->buildItemFragment()) + "\n";
        for (const auto& file : lib.files()) {
            ByteBuffer content;
            EXPECT_EQ(0, lib.getFileContent(file->id(), content)) << file->id();
            all += std::to_string(file->id()) + ":" + std::to_string(file->encrypted()) + ":" + asString(content);
        }
        return all;
    }

    // Saves the strong sample and returns the file's bytes.
    std::string savedStrongSample()
    {
        DataLib lib;
        buildStrongSample(lib);
        EXPECT_EQ(0, lib.saveArchiveAs(text(archivePath())));
        return readAll(archivePath());
    }
};

TEST_F(StrongFormatTest, SavesReopensLocksUnlocksAndChangesPassword)
{
    {
        DataLib lib;
        buildStrongSample(lib);
        ASSERT_EQ(2, lib.archiveFormat());
        ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    }
    const std::string file = readAll(archivePath());
    // The first byte of the file is the format version.
    ASSERT_EQ(2, file[0]);
    // Nothing protected is in the clear, in the document or the entries.
    const std::string document = documentOf(file);
    // These searches run on the inflated document, since compression alone would hide the text in
    // the raw file.
    EXPECT_EQ(std::string::npos, document.find(kSecretText));
    EXPECT_EQ(std::string::npos, document.find(kCategorySecret));
    EXPECT_EQ(std::string::npos, file.find(sourceBytes("docB").substr(1000, 64)));
    EXPECT_EQ(std::string::npos, file.find(sourceBytes("photoB").substr(1000, 64)));
    // The unprotected file is the counter-check: the same search does find its 64 bytes, so not
    // finding those of the protected files means something.
    EXPECT_NE(std::string::npos,
              file.find(sourceBytes("docA").substr(1000, 64))); // unprotected: level-1 deflate keeps it
    EXPECT_EQ("", attributeOf(document, 0, "pcr"));             // no format-1 check record

    DataLib lib;
    ASSERT_EQ(0, lib.openArchive(text(archivePath())));
    EXPECT_EQ(2, lib.archiveFormat());
    EXPECT_TRUE(lib.isLocked());
    // Differs from the right password in the case of the last letter. The refusal has to leave the
    // archive locked and still able to take the right one.
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text("correct horsE")));
    EXPECT_TRUE(lib.isLocked());
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.unlockItems());
    expectStrongSample(lib);

    // Lock and unlock in memory.
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_TRUE(lib.isLocked());
    EXPECT_TRUE(lib.itemById(kSecretItem)->valueText(kPasswordField).isEmpty());
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text("wrong")));
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.unlockItems());
    EXPECT_EQ(kSecretText, lib.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());

    // A password change takes a fresh salt; after saving only the new
    // password opens the file, and every protected file was sealed again.
    const std::array<uint8_t, 16> oldSalt = lib.strong().header().salt();
    ASSERT_EQ(0, lib.changePassword(text(kPassword), text("a new passphrase")));
    EXPECT_NE(oldSalt, lib.strong().header().salt());
    ASSERT_EQ(0, lib.saveArchive());
    const std::string changed = readAll(archivePath());
    // The salt takes 16 bytes from offset 13 and the archive identifier the next 16 from offset
    // 29.
    EXPECT_NE(file.substr(13, 16), changed.substr(13, 16)); // the salt in the header
    EXPECT_EQ(file.substr(29, 16), changed.substr(29, 16)); // the archive identifier stays
    const int32_t docB = fileIdOf(lib, "docB");
    // The protected file's entry has to differ because its content is sealed under new keys. For
    // the unprotected file the bytes after the 135-byte entry header are compared, and they have
    // to be the same as before.
    EXPECT_NE(entriesById(file)[docB].bytes, entriesById(changed)[docB].bytes);
    const int32_t docA = fileIdOf(lib, "docA");
    EXPECT_EQ(entriesById(file)[docA].bytes.substr(135), entriesById(changed)[docA].bytes.substr(135));

    DataLib reopened;
    ASSERT_EQ(0, reopened.openArchive(text(archivePath())));
    // The refused password comes first, on the freshly opened file; openAndUnlock then opens the
    // same path again with the new one.
    EXPECT_EQ(DL_PASSWORD, reopened.enterPassword(text(kPassword)));
    openAndUnlock(reopened, archivePath(), "a new passphrase");
    expectStrongSample(reopened);
}

TEST_F(StrongFormatTest, SavingWhileLockedKeepsTheSealAndUnprotectedEditsAreKept)
{
    savedStrongSample();
    {
        // No password is entered in this block, so the save has to carry the sealed parts over as
        // they are. The unlock further down would fail if the edit of an unprotected item had
        // upset the seal.
        DataLib lib;
        ASSERT_EQ(0, lib.openArchive(text(archivePath())));
        ASSERT_EQ(0, lib.itemById(kPlainItem)->setValue(kUserField, text("carol")));
        ASSERT_EQ(0, lib.saveArchive());
    }
    DataLib lib;
    openAndUnlock(lib, archivePath());
    EXPECT_EQ("carol", lib.itemById(kPlainItem)->valueText(kUserField).toUtf8());
    EXPECT_EQ(kSecretText, lib.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
}

// A locked item's sealed block is bound to its identifier: copied while
// locked it would not open under the copy's identifier (and the unlock of
// the whole archive would fail), so such a copy is refused and nothing is
// added; unlocked, the copy is sealed under its own identifier.
TEST_F(StrongFormatTest, ALockedItemIsCopiedOnlyOnceUnlocked)
{
    savedStrongSample();
    DataLib lib;
    ASSERT_EQ(0, lib.openArchive(text(archivePath())));
    ASSERT_TRUE(lib.isLocked());
    const size_t items = lib.items().size();
    const size_t categories = lib.categories().size();
    const int32_t target = lib.itemById(kPlainItem)->category();
    // pasteCopy takes an item or a category by id. The category is not an item itself, but it
    // holds a locked one, and that is enough to refuse the whole copy. The counts below show that
    // no empty category was left behind.
    EXPECT_EQ(DL_ITEM_LOCKED, lib.pasteCopy(kSecretItem, target));
    EXPECT_EQ(DL_ITEM_LOCKED, lib.pasteCopy(kSecretCategory, 0));
    EXPECT_EQ(items, lib.items().size());
    EXPECT_EQ(categories, lib.categories().size());

    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.unlockItems());
    ASSERT_EQ(0, lib.pasteCopy(kSecretItem, target));
    ASSERT_EQ(0, lib.pasteCopy(kSecretCategory, 0));
    ASSERT_EQ(0, lib.saveArchive());
    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    // Two more items: the copy of the secret item and the copy of the one inside the category. The
    // loop counts one copy because the second holds a different secret.
    EXPECT_EQ(items + 2, reopened.items().size());
    int copies = 0;
    for (const auto& item : reopened.items())
        if (item->id() != kSecretItem && item->valueText(kPasswordField).toUtf8() == kSecretText)
            ++copies;
    EXPECT_EQ(1, copies);
}

TEST_F(StrongFormatTest, APasswordChangedWhileLockedIsSavedAndOpens)
{
    savedStrongSample();
    {
        DataLib lib;
        ASSERT_EQ(0, lib.openArchive(text(archivePath())));
        // Entering the old password as an argument is enough to reseal the content, and does not
        // unlock the archive: it stays locked and keeps no current password.
        ASSERT_EQ(0, lib.changePassword(text(kPassword), text("changed while locked")));
        EXPECT_TRUE(lib.isLocked());
        EXPECT_TRUE(lib.currentPassword().isEmpty());
        ASSERT_EQ(0, lib.saveArchive());
        // Edits of unprotected content while locked keep the seal too.
        ASSERT_EQ(0, lib.itemById(kOtherItem)->setValue(kUserField, text("dave")));
        ASSERT_EQ(0, lib.saveArchive());
    }
    DataLib lib;
    ASSERT_EQ(0, lib.openArchive(text(archivePath())));
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text(kPassword)));
    openAndUnlock(lib, archivePath(), "changed while locked");
    expectStrongSample(lib);
    EXPECT_EQ("dave", lib.itemById(kOtherItem)->valueText(kUserField).toUtf8());
}

TEST_F(StrongFormatTest, TheVersionAsReadOpensUnderTheHeaderOfItsFile)
{
    savedStrongSample();
    DataLib lib;
    openAndUnlock(lib, archivePath());
    {
        // The version as read comes back as a separate, locked archive. Having the password
        // entered in lib does not open it; it is entered again here.
        DataLib base;
        ASSERT_EQ(0, lib.readVersionAsRead(base));
        EXPECT_EQ(2, base.archiveFormat());
        EXPECT_TRUE(base.isLocked());
        ASSERT_EQ(0, base.enterPassword(text(kPassword)));
        ASSERT_EQ(0, base.unlockItems());
        EXPECT_EQ(kSecretText, base.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
    }
    // A password changed in memory leaves the version as read under the old
    // one; once saved, the version is the new file under the new one.
    ASSERT_EQ(0, lib.changePassword(text(kPassword), text("a new passphrase")));
    {
        DataLib base;
        ASSERT_EQ(0, lib.readVersionAsRead(base));
        EXPECT_EQ(DL_PASSWORD, base.enterPassword(text("a new passphrase")));
        ASSERT_EQ(0, base.enterPassword(text(kPassword)));
        ASSERT_EQ(0, base.unlockItems());
        EXPECT_EQ(kSecretText, base.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
    }
    ASSERT_EQ(0, lib.saveArchive());
    DataLib base;
    // After the save the outcome is the reverse of the block above: the old password is refused
    // and the new one opens the version.
    ASSERT_EQ(0, lib.readVersionAsRead(base));
    EXPECT_EQ(DL_PASSWORD, base.enterPassword(text(kPassword)));
    ASSERT_EQ(0, base.enterPassword(text("a new passphrase")));
    ASSERT_EQ(0, base.unlockItems());
    EXPECT_EQ(kSecretText, base.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
}

TEST_F(StrongFormatTest, AThreeWayMergeOfChangedProtectedContentOpensEveryVersion)
{
    savedStrongSample();
    // Mine changes the protected item; theirs, written meanwhile, another.
    DataLib mine;
    openAndUnlock(mine, archivePath());
    ASSERT_EQ(0, mine.itemById(kSecretItem)->setValue(kPasswordField, text("mine-secret")));
    {
        // Saves while still locked and after mine was opened, so the file on disk is no longer the
        // one mine was read from. That makes the version as read a true common ancestor of the
        // two.
        DataLib other;
        ASSERT_EQ(0, other.openArchive(text(archivePath())));
        ASSERT_EQ(0, other.itemById(kPlainItem)->setValue(kUserField, text("carol")));
        ASSERT_EQ(0, other.saveArchive());
    }
    DataLib theirs;
    ASSERT_EQ(0, theirs.openArchive(text(archivePath())));
    DataLib base;
    // Neither theirs nor base is given a password in this test; mine is the unlocked one, and the
    // merge has to reach the protected content of all three from there. On failure lockedVersions
    // goes into the message.
    ASSERT_EQ(0, mine.readVersionAsRead(base));
    MergeSummary summary;
    {
        ArchiveMerge merge(mine, theirs, &base);
        ASSERT_EQ(0, merge.run(summary)) << merge.lockedVersions();
    }
    EXPECT_TRUE(summary.threeWay());
    // The two sides changed different items, so there is nothing to decide between them.
    EXPECT_EQ(0, summary.conflicts());
    // Tells mine that the file now on disk is the one it has just merged. The save that follows
    // replaces a file that differs from the one mine originally read.
    mine.acceptVersionOnDisk(theirs.archiveIdentity());
    ASSERT_EQ(0, mine.saveArchive());

    DataLib merged;
    openAndUnlock(merged, archivePath());
    EXPECT_EQ("mine-secret", merged.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
    EXPECT_EQ("carol", merged.itemById(kPlainItem)->valueText(kUserField).toUtf8());
    EXPECT_EQ(kCategorySecret, merged.itemById(kCategoryItem)->valueText(kPasswordField).toUtf8());
}

TEST_F(StrongFormatTest, UpgradeThenDowngradeGivesEverythingBack)
{
    std::string before;
    {
        DataLib lib;
        buildStrongSample(lib, 1);
        ASSERT_EQ(1, lib.archiveFormat());
        ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    }
    ASSERT_EQ(1, readAll(archivePath())[0]);
    {
        DataLib lib;
        openAndUnlock(lib, archivePath());
        // Taken from the reopened file rather than from the archive built in memory, so that all
        // three texts compared come from content that went through a save.
        before = everything(lib);
    }
    {
        DataLib lib;
        ASSERT_EQ(0, lib.openArchive(text(archivePath())));
        // The wrong password is tried first, to show that a refused conversion leaves the format
        // as it was and the archive still able to convert.
        EXPECT_EQ(DL_PASSWORD, lib.convertProtection(2, text("wrong"), DLString()));
        EXPECT_EQ(1, lib.archiveFormat());
        // No new password is given, so the old one stays in force: converting back further down
        // succeeds with it.
        ASSERT_EQ(0, lib.convertProtection(2, text(kPassword), DLString()));
        EXPECT_TRUE(lib.isLocked()); // converted while locked, and locked again
        ASSERT_EQ(0, lib.saveArchiveAs(text(path("strong.arch"))));
    }
    const std::string strong = readAll(path("strong.arch"));
    ASSERT_EQ(2, strong[0]);
    EXPECT_EQ(std::string::npos, strong.find(sourceBytes("docB").substr(1000, 64)));
    {
        DataLib lib;
        openAndUnlock(lib, path("strong.arch"));
        EXPECT_EQ(before, everything(lib));
        // This direction is run on an unlocked archive, while the upgrade above ran on a locked
        // one, so both starting states are covered.
        ASSERT_EQ(0, lib.convertProtection(1, text(kPassword), DLString()));
        ASSERT_EQ(0, lib.saveArchiveAs(text(path("compatible.arch"))));
    }
    ASSERT_EQ(1, readAll(path("compatible.arch"))[0]);
    DataLib lib;
    openAndUnlock(lib, path("compatible.arch"));
    EXPECT_EQ(1, lib.archiveFormat());
    EXPECT_EQ(before, everything(lib));
}

TEST_F(StrongFormatTest, UpgradeWithANewPasswordRefusesTheOldOne)
{
    {
        DataLib lib;
        buildStrongSample(lib, 1);
        ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
        // Converts the archive that has just been saved and still has its password entered; the
        // third argument replaces the password in the same step.
        ASSERT_EQ(0, lib.convertProtection(2, text(kPassword), text("brand new words")));
        ASSERT_EQ(0, lib.saveArchive());
    }
    DataLib lib;
    ASSERT_EQ(0, lib.openArchive(text(archivePath())));
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text(kPassword)));
    openAndUnlock(lib, archivePath(), "brand new words");
    expectStrongSample(lib);
}

TEST_F(StrongFormatTest, CompatibleArchivesOpenedAndSavedStayByteIdentical)
{
    {
        DataLib lib;
        buildStrongSample(lib, 1);
        ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    }
    const std::string first = readAll(archivePath());
    {
        DataLib lib;
        lib.setFirstPasswordFormat(2); // the choice for first passwords does not touch an existing one
        ASSERT_EQ(0, lib.openArchive(text(archivePath())));
        // Nothing was edited, so the archive is marked modified to make the save have something to
        // do. The result has to match to the last byte although the archive was never unlocked.
        lib.markModified();
        ASSERT_EQ(0, lib.saveArchive());
    }
    EXPECT_TRUE(first == readAll(archivePath()));
    {
        DataLib lib;
        openAndUnlock(lib, archivePath());
        // The same comparison after an unlock, which must not by itself change what ends up in the
        // file.
        ASSERT_EQ(0, lib.saveArchive());
    }
    EXPECT_TRUE(first == readAll(archivePath()));
}

// --- attacks ----------------------------------------------------------------------------

struct Attack {
    const char* name;
    // Changes the saved file (and may use the folder for a second file).
    std::function<void(StrongFormatTest&, std::string& file)> alter;
    // The three codes follow the order of the steps. A step is reached only if the one before gave
    // DL_OK, so a row that expects an earlier failure has DL_OK in the later places, where it is
    // not compared.
    int openCode;  // of openArchive
    int enterCode; // of enterPassword with the right password (when open succeeded)
    int readCode;  // of reading docB after unlocking (when entering succeeded)
};

// The helpers are public because the functions in the table below are not members. Attack is
// declared before this class, so its function takes the base fixture, and the rows that need a
// helper cast it back; that cast holds because the table is run by this suite.
class StrongFormatAttackTest : public StrongFormatTest, public ::testing::WithParamInterface<Attack> {
public:
    // Saves under a second name, so the first file stays on disk for idOf. The change is made in
    // an unlocked archive, with the same password and salt as the file it came from.
    std::string secondSave(const std::function<void(DataLib&)>& change)
    {
        DataLib lib;
        openAndUnlock(lib, archivePath());
        change(lib);
        EXPECT_EQ(0, lib.saveArchiveAs(text(path("later.arch"))));
        return readAll(path("later.arch"));
    }
    // Reads the file on disk, which is still unaltered while an attack function runs, since the
    // test writes the altered bytes afterwards. No password is needed: names and ids of attached
    // files are readable while locked.
    int32_t idOf(const char* name)
    {
        DataLib lib;
        EXPECT_EQ(0, lib.openArchive(text(archivePath())));
        return fileIdOf(lib, name);
    }
    int32_t docBId() { return idOf("docB"); }
};

// Swaps two byte ranges of equal length.
void swapRanges(std::string& bytes, size_t a, size_t b, size_t length)
{
    // The first range is saved before it is overwritten. The ranges must not overlap, or the
    // second copy would read bytes already replaced.
    const std::string first = bytes.substr(a, length);
    bytes.replace(a, length, bytes.substr(b, length));
    bytes.replace(b, length, first);
}

const Attack attacks[] = {
    {"WrongPasswordOnly", [](StrongFormatTest&, std::string&) {}, DL_OK, DL_OK, DL_OK},
    {"ItemBlockByteFlipped",
     [](StrongFormatTest&, std::string& file) {
         Container c = Container::of(file);
         const std::string block = blockOf(c.document, kSecretItem);
         std::string changed = block;
         // Picks a letter that differs from the present one and stays within the block's alphabet,
         // so the text still decodes and the change reaches the sealed bytes.
         changed[block.size() / 2] = changed[block.size() / 2] == 'A' ? 'B' : 'A';
         replaceOnce(c.document, block, changed);
         file = c.bytes();
     },
     DL_OK, DL_ALTERED, DL_OK},
    {"ItemBlockMovedToAnotherItem",
     [](StrongFormatTest&, std::string& file) {
         Container c = Container::of(file);
         const std::string a = blockOf(c.document, kSecretItem);
         const std::string b = blockOf(c.document, kCategoryItem);
         // The marker keeps the two blocks apart. Writing b straight over a would leave b in the
         // document twice, and the next replacement would hit whichever comes first.
         replaceOnce(c.document, a, "@@A@@");
         replaceOnce(c.document, b, a);
         replaceOnce(c.document, "@@A@@", b);
         file = c.bytes();
     },
     DL_OK, DL_ALTERED, DL_OK},
    {"OlderItemBlockPutBack",
     [](StrongFormatTest& t, std::string& file) {
         auto& self = static_cast<StrongFormatAttackTest&>(t);
         // The older block is genuine: same archive, same item, same password. Opening it alone
         // would not show anything wrong, so the refusal has to come from the seal over the
         // protected content as a whole.
         const std::string older = file;
         file = self.secondSave([](DataLib& lib) {
             ASSERT_EQ(0, lib.itemById(kSecretItem)->setValue(kPasswordField, text("a newer secret")));
         });
         Container now = Container::of(file);
         const Container then = Container::of(older);
         replaceOnce(now.document, blockOf(now.document, kSecretItem), blockOf(then.document, kSecretItem));
         // The recorded size goes back together with the block, because the size is bound into the
         // sealed item. Otherwise the mismatch in size would be caught first and the test would
         // not show that an older state is noticed.
         const std::string sizeNow = attributeOf(now.document, kSecretItem, "originalSize");
         const std::string sizeThen = attributeOf(then.document, kSecretItem, "originalSize");
         replaceOnce(now.document, "originalSize=\"" + sizeNow + "\"", "originalSize=\"" + sizeThen + "\"");
         file = now.bytes();
     },
     DL_OK, DL_ALTERED, DL_OK},
    {"ProtectedFileLeftInTheClear",
     [](StrongFormatTest& t, std::string& file) {
         // docB's record no longer marked encrypted: the seal covers the flag.
         Container c = Container::of(file);
         const int32_t docB = static_cast<StrongFormatAttackTest&>(t).docBId();
         // Including the name attribute picks the file's own record and not some other element
         // that carries the same id.
         const size_t at = c.document.find("<file id=\"" + std::to_string(docB) + "\" name=");
         const size_t start = c.document.rfind('<', at);
         const size_t flag = c.document.find("encrypted=\"1\"", start);
         // Makes sure the flag found belongs to this record and not to a later one. If there is
         // none at all, find gives npos and the check fails as well.
         ASSERT_LT(flag, c.document.find('>', at));
         c.document.replace(flag, 13, "encrypted=\"0\"");
         file = c.bytes();
     },
     DL_OK, DL_ALTERED, DL_OK},
    {"TwoChunksSwapped",
     [](StrongFormatTest& t, std::string& file) {
         const Entry e = entriesById(file)[static_cast<StrongFormatAttackTest&>(t).docBId()];
         // Chunks follow the 135-byte entry header, each as a four-byte length and that many
         // bytes. With a first length L, the second length is at first + 4 + L and the second
         // chunk's data at first + 8 + L.
         const size_t first = e.start + 135;
         const uint32_t length = u32At(file, first);
         ASSERT_EQ(length, u32At(file, first + 4 + length)); // random content: equal lengths
         // Swaps the data and leaves the equal length fields alone, so the entry keeps a valid
         // layout. Each chunk is genuine, and only its index tells that it is in the wrong place.
         swapRanges(file, first + 4, first + 8 + length, length);
     },
     DL_OK, DL_OK, DL_ALTERED},
    {"ChunkByteFlipped",
     [](StrongFormatTest& t, std::string& file) {
         const Entry e = entriesById(file)[static_cast<StrongFormatAttackTest&>(t).docBId()];
         // Byte 3000 of the first chunk's data. Opening and entering the password still succeed,
         // so the damage comes to light when the content is read.
         file[e.start + 135 + 4 + 3000] ^= 0x01;
     },
     DL_OK, DL_OK, DL_ALTERED},
    {"LastChunkCutOff",
     [](StrongFormatTest& t, std::string& file) {
         const Entry e = entriesById(file)[static_cast<StrongFormatAttackTest&>(t).docBId()];
         // docB has three chunks (50000, 50000, 0 bytes): drop the last and
         // shorten the stored and content lengths to match.
         const size_t first = e.start + 135;
         const uint32_t a = u32At(file, first);
         const uint32_t b = u32At(file, first + 4 + a);
         const size_t end = first + 8 + a + b;
         const uint32_t last = u32At(file, end);
         file.erase(end, 4 + last);
         // The stored length sits at offset 18 of the entry and goes down by the dropped chunk and
         // its four-byte length field. What remains looks complete, but its final chunk was not
         // sealed as the last one.
         putU32At(file, e.start + 18, e.storedLength - 4 - last);
     },
     DL_OK, DL_OK, DL_ALTERED},
    {"EntryGivenAnotherFilesIdentifier",
     [](StrongFormatTest& t, std::string& file) {
         // docB's chunks offered as photoB's content: headers swapped.
         auto& self = static_cast<StrongFormatAttackTest&>(t);
         auto entries = entriesById(file);
         const Entry b = entries[self.idOf("docB")];
         const Entry p = entries[self.idOf("photoB")];
         // The first 18 bytes of an entry header cover the identifier and end just before the
         // stored length, so each entry keeps the length that fits its own chunks.
         const std::string idB = file.substr(b.start, 18);
         file.replace(b.start, 18, file.substr(p.start, 18));
         file.replace(p.start, 18, idB);
     },
     DL_OK, DL_OK, DL_ALTERED},
    {"MemoryPastOneGiB", [](StrongFormatTest&, std::string& file) { putU32At(file, 9, 1024 * 1024 + 1); }, DL_MALFORMED,
     DL_OK, DL_OK},
    {"PassesPastTheBound", [](StrongFormatTest&, std::string& file) { putU32At(file, 5, 17); }, DL_MALFORMED, DL_OK,
     DL_OK},
    {"WorkPastTheBound",
     [](StrongFormatTest&, std::string& file) {
         // Eight passes and 1 GiB are each within their own bounds; it is the two together that
         // have to be refused. The refusal comes from openArchive, before any password is tried
         // and so before any such work is done.
         putU32At(file, 5, 8);
         putU32At(file, 9, 1024 * 1024);
     },
     DL_MALFORMED, DL_OK, DL_OK},
    {"UnknownKeyDerivation", [](StrongFormatTest&, std::string& file) { file[1] = 2; }, DL_MALFORMED, DL_OK, DL_OK},
    {"SaltChanged", [](StrongFormatTest&, std::string& file) { file[14] ^= 0x40; }, DL_OK, DL_PASSWORD, DL_OK},
    {"ArchiveIdChanged", [](StrongFormatTest&, std::string& file) { file[30] ^= 0x40; }, DL_OK, DL_PASSWORD, DL_OK},
    {"SealChanged", [](StrongFormatTest&, std::string& file) { file[181] ^= 0x01; }, DL_OK, DL_ALTERED, DL_OK},
};

TEST_P(StrongFormatAttackTest, IsRefusedWithTheRightCodeAndNothingShown)
{
    const Attack& attack = GetParam();
    std::string file = savedStrongSample();
    attack.alter(*this, file);
    // The assertions inside an attack function end that function alone. Without this check a row
    // that failed to make its change would go on to test an unaltered file.
    if (HasFatalFailure())
        return;
    writeAll(archivePath(), file);

    DataLib lib;
    const int opened = lib.openArchive(text(archivePath()));
    ASSERT_EQ(attack.openCode, opened);
    if (opened != DL_OK)
        return;
    // A wrong password has to be reported as such on an altered file too, and it must not use up
    // the chance to enter the right one.
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text("not the password")));
    EXPECT_TRUE(lib.isLocked());
    const int entered = lib.enterPassword(text(kPassword));
    ASSERT_EQ(attack.enterCode, entered);
    // The password was right or the header no longer fits it; either way nothing may be left half
    // open. The archive stays locked, keeps no password, shows an empty secret, and a direct
    // unlockItems fails too.
    if (entered != DL_OK) {
        EXPECT_TRUE(lib.isLocked());
        EXPECT_TRUE(lib.currentPassword().isEmpty());
        EXPECT_TRUE(lib.itemById(kSecretItem)->valueText(kPasswordField).isEmpty());
        EXPECT_NE(DL_OK, lib.unlockItems());
        return;
    }
    // Reached by rows whose damage, if any, is in the attached-file entries: the items open
    // normally and the secret is readable.
    ASSERT_EQ(0, lib.unlockItems());
    EXPECT_EQ(kSecretText, lib.itemById(kSecretItem)->valueText(kPasswordField).toUtf8());
    ByteBuffer content;
    const int32_t docB = fileIdOf(lib, "docB");
    EXPECT_EQ(attack.readCode, lib.getFileContent(docB, content));
    // With the last chunk cut off, the chunks before it are genuine and could be opened. The
    // content still has to come back empty, and an export has to fail without leaving a partial
    // file.
    if (attack.readCode != DL_OK) {
        EXPECT_TRUE(content.empty());
        EXPECT_NE(DL_OK, lib.exportFile(docB, text(path("exported"))));
        EXPECT_FALSE(fs::exists(path("exported")));
    }
}

// The row's name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Attacks, StrongFormatAttackTest, ::testing::ValuesIn(attacks),
                         [](const ::testing::TestParamInfo<Attack>& info) { return std::string(info.param.name); });

// Every byte of one sealed block changed in turn (a sample of positions):
// the item never opens, whatever the byte.
TEST_F(StrongFormatTest, EverySampledByteOfASealedBlockIsCaught)
{
    const std::string file = savedStrongSample();
    const Container original = Container::of(file);
    const std::string block = blockOf(original.document, kSecretItem);
    ASSERT_GT(block.size(), 60u);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Takes every seventh position and stops before the final character. A full archive open and
    // key derivation is run per position, so testing them all would take about seven times as
    // long.
    for (size_t at = 0; at + 1 < block.size(); at += 7) {
        if (block[at] == '=')
            continue;
        // Starts from the original each time, so a single character differs in every round.
        Container c = original;
        std::string changed = block;
        const char* p = std::strchr(alphabet, changed[at]);
        ASSERT_NE(nullptr, p);
        // Moves 17 places on and wraps around: 'A' at 0 becomes 'R' at 17, and '/' at 63 becomes
        // 'Q' at 80 - 64 = 16. The result always differs from the original and stays in the
        // alphabet.
        changed[at] = alphabet[(p - alphabet + 17) % 64];
        replaceOnce(c.document, block, changed);
        writeAll(archivePath(), c.bytes());
        DataLib lib;
        ASSERT_EQ(0, lib.openArchive(text(archivePath())));
        EXPECT_EQ(DL_ALTERED, lib.enterPassword(text(kPassword))) << at;
        EXPECT_TRUE(lib.isLocked());
    }
}

} // namespace
