// The archive password, the check record, locking and unlocking, and the
// content cipher of items.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/XmlDataParser.h"
#include "Common/DataLib/XmlDataWriter.h"
#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

// Ids share one band per kind: forms from 300000001, fields from 400000001, categories from
// 100000001 and items from 200000001. The ids that single tests add later, 100000009 and
// 200000009, keep to their band and clear of these.
constexpr int32_t kForm = 300000001;
constexpr int32_t kText = 400000001, kSecret = 400000002, kCheck = 400000003, kImage = 400000004;
constexpr int32_t kVault = 100000001;  // protected category
constexpr int32_t kInside = 100000002; // below kVault
constexpr int32_t kOpen = 100000003;   // unprotected category
constexpr int32_t kFirst = 200000001, kSecond = 200000002, kLoose = 200000003, kPlain = 200000004;

const char* const kPassword = "correct horse";
// The line break lets a round trip show that both of its characters come back. Searches for leaked
// text use only "PIN 4711", the part before the break, so they do not depend on how a break is
// written.
const char* const kSecretValue = "PIN 4711\r\nline two";

std::string asString(const ByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Writes two bytes per character, low byte first, with neither a byte order mark nor a terminator:
// "abc" becomes 61 00 62 00 63 00. This is the plain text that a check record encrypts.
ByteBuffer utf16le(const DLString& text)
{
    ByteBuffer bytes;
    for (int i = 0; i < text.length(); ++i) {
        bytes.push_back(static_cast<uint8_t>(text.at(i) & 0xFF));
        bytes.push_back(static_cast<uint8_t>(text.at(i) >> 8));
    }
    return bytes;
}

// Builds a check record without going through DataLib: the password's UTF-16 bytes encrypted with
// that same password as key. Tests use it both as the expected value and to plant the record of an
// earlier password. The encryption is checked with EXPECT because gtest's ASSERT macros work only
// in functions that return void.
ByteBuffer checkRecordFor(const DLString& password)
{
    DLCrypt crypt;
    const ByteBuffer plain = utf16le(password);
    ByteBuffer record;
    EXPECT_EQ(0, crypt.encryptToText(password, plain.data(), plain.size(), record));
    return record;
}

// The writer and reader's view of a saved and reopened archive: the data
// document of a fully locked archive, read into a fresh one.
ByteBuffer documentOf(DataLib& archive)
{
    // The record's text is requested at the moment of writing. An archive that holds its password
    // computes it, while a locked one hands back the record it already has.
    return XmlDataWriter::buildDataDocument(archive, archive.makeCheckRecordText());
}

// An archive with forms, a protected category holding a subcategory, and
// items: two inside the protected tree, one protected on its own in an
// unprotected category, one plain.
class ProtectionTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        build(lib);
    }

    // Fills any archive with the same content, so a second one can be compared with lib. Form,
    // categories and items go in that order because each refers to ids inserted before it. A
    // failed ASSERT leaves only this function: during SetUp gtest then skips the test body, but a
    // test that calls build() itself carries on.
    void build(DataLib& archive)
    {
        auto form = std::make_unique<Form>(&archive);
        ASSERT_EQ(0, form->setId(kForm));
        ASSERT_EQ(0, form->setName(text("Login")));
        for (const FieldSpec& fieldDef :
             {FieldSpec{kText, FIELD_TEXTBOX, "User"}, FieldSpec{kSecret, FIELD_PASSWORD, "PIN"},
              FieldSpec{kCheck, FIELD_CHECKBOX, "Active"}, FieldSpec{kImage, FIELD_IMAGE, "Photo"}}) {
            auto field = std::make_unique<Field>(&archive);
            ASSERT_EQ(0, field->setId(fieldDef.id));
            ASSERT_EQ(0, field->setName(text(fieldDef.name)));
            ASSERT_EQ(0, field->setType(fieldDef.type));
            form->appendField(std::move(field));
        }
        ASSERT_EQ(0, archive.insertObject(form));
        // A parent is listed before its child, so kVault exists when kInside names it. Parent 0
        // stands for the top level.
        for (const auto& [id, parent] : {std::pair{kVault, 0}, std::pair{kInside, kVault}, std::pair{kOpen, 0}}) {
            auto category = std::make_unique<Category>(&archive);
            ASSERT_EQ(0, category->setId(id));
            ASSERT_EQ(0, category->setName(text("Category")));
            category->setParent(parent);
            category->setDefaultForm(kForm);
            ASSERT_EQ(0, category->setProtection(0, false));
            ASSERT_EQ(0, archive.insertObject(category));
        }
        for (const auto& [id, category] : {std::pair{kFirst, kVault}, std::pair{kSecond, kInside},
                                           std::pair{kLoose, kOpen}, std::pair{kPlain, kOpen}}) {
            auto item = std::make_unique<Item>(&archive);
            ASSERT_EQ(0, item->setId(id));
            ASSERT_EQ(0, item->setName(text("Item")));
            item->setCategory(category);
            item->setForm(kForm);
            ASSERT_EQ(0, item->setProtection(0));
            // The item's own id is its text value, so content restored into the wrong item shows
            // up in expectUnlocked.
            ASSERT_EQ(0, item->setValue(kText, DLString::fromInt(id)));
            ASSERT_EQ(0, item->setValue(kSecret, text(kSecretValue)));
            ASSERT_EQ(0, item->setValue(kCheck, text("1")));
            ASSERT_EQ(0, archive.insertObject(item));
        }
        // Only this item gets a font, a colour and a picture, so its encrypted content covers more
        // than plain field texts. It therefore has four values where the other items have three.
        Item* first = archive.itemById(kFirst);
        ASSERT_EQ(0, first->setLabelFont(FontSpec(text("Tahoma"), 9, 0x0000FF, 2)));
        ASSERT_EQ(0, first->setBackgroundColour(0x00CC00));
        ASSERT_EQ(0, first->setFieldPicture(kImage, FILE_TYPE_PICTURE, writeFile("protection-photo.jpg", 300)));
    }

    // Protects the category tree and the loose item and enters the password;
    // the archive is then unlocked with the password held.
    void protect(DataLib& archive, const char* password = kPassword)
    {
        // The password goes in while nothing is protected yet, when an archive takes any password
        // as a new one. The recursive call on kVault then reaches kInside and with it kFirst and
        // kSecond, while kLoose needs its own call because kOpen stays unprotected.
        ASSERT_EQ(0, archive.enterPassword(text(password)));
        ASSERT_EQ(0, archive.findCategory(kVault)->setProtection(1, true));
        ASSERT_EQ(0, archive.itemById(kLoose)->setProtection(1));
    }

    // Saves (fully locked) and opens the document in a fresh archive, which
    // then holds the protected items locked.
    std::unique_ptr<DataLib> saveAndReopen(DataLib& archive)
    {
        // With a password held, this locks the archive passed in and makes it forget the password,
        // which the caller must expect afterwards. With none held, the caller's archive is already
        // locked and is written as it stands.
        if (!archive.currentPassword().isEmpty()) {
            EXPECT_EQ(0, archive.lockItems(false));
        }
        const ByteBuffer document = documentOf(archive);
        auto opened = std::make_unique<DataLib>();
        XmlDataParser reader(*opened);
        EXPECT_EQ(0, reader.readDocument(document));
        (void)opened->linkAllFileFields();
        // Opening starts with a clear flag, so a later isModified() reports only what the test did
        // to the reopened archive.
        opened->clearModified();
        return opened;
    }

    // Must match what protect() protects. kPlain is left out, as expectLocked checks separately
    // that it stayed open.
    static std::vector<int32_t> protectedItems() { return {kFirst, kSecond, kLoose}; }

    // Every protected item is open and holds its values again.
    static void expectUnlocked(DataLib& archive)
    {
        EXPECT_FALSE(archive.isLocked());
        for (const int32_t id : protectedItems()) {
            const Item* item = archive.itemById(id);
            ASSERT_NE(nullptr, item);
            EXPECT_EQ(PROTECTION_UNLOCKED, item->encrypted()) << id;
            // An open item keeps no ciphertext beside its values, so a block left over here would
            // be a stale copy.
            EXPECT_TRUE(item->encryptedBlock().empty()) << id;
            EXPECT_EQ(DLString::fromInt(id), item->valueText(kText)) << id;
            EXPECT_EQ(text(kSecretValue), item->valueText(kSecret)) << id;
            EXPECT_EQ(text("1"), item->valueText(kCheck)) << id;
        }
    }

    // Besides the locked items this expects kPlain to be unprotected with its three values, so it
    // cannot be used once a test has protected kPlain.
    static void expectLocked(DataLib& archive)
    {
        EXPECT_TRUE(archive.isLocked());
        for (const int32_t id : protectedItems()) {
            const Item* item = archive.itemById(id);
            ASSERT_NE(nullptr, item);
            EXPECT_EQ(PROTECTION_LOCKED, item->encrypted()) << id;
            EXPECT_TRUE(item->values().empty()) << id;
            // The block ends in a NUL that its size counts, so a size of 1 would mean a terminator
            // with no content before it.
            EXPECT_GT(item->encryptedBlock().size(), 1u) << id;
        }
        EXPECT_EQ(PROTECTION_NONE, archive.itemById(kPlain)->encrypted());
        EXPECT_EQ(3u, archive.itemById(kPlain)->values().size());
    }
};

// --- the content cipher of an item --------------------------------------------------

TEST_F(ProtectionTest, EncryptedBlockIsTheCompressedFragmentEncryptedAsText)
{
    Item* item = lib.itemById(kFirst);
    // Taken before encrypting, because encryption empties the values from which the fragment is
    // built.
    const ByteBuffer fragment = item->buildItemFragment();
    ASSERT_FALSE(fragment.empty());
    ASSERT_EQ('\n', fragment.back());

    ASSERT_EQ(0, item->encryptContent(text(kPassword)));
    EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
    EXPECT_TRUE(item->values().empty());
    // The recorded size is that of the fragment before compression, in bytes. Decrypting needs it
    // to know how much the stream must inflate to.
    EXPECT_EQ(static_cast<int32_t>(fragment.size()), item->originalSize());
    const ByteBuffer& block = item->encryptedBlock();
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(0, block.back());

    // Undoes the steps by hand, without decryptContent, so the stored format itself is pinned:
    // text to encrypted bytes, decryption to a compressed stream, and inflation to exactly
    // fragment.size() bytes.
    DLCrypt crypt;
    ByteBuffer stream, inflated;
    ASSERT_EQ(0, crypt.decryptFromText(text(kPassword), block, stream));
    ASSERT_EQ(0, crypt.decompressBuffer(stream.data(), stream.size(), fragment.size(), inflated));
    EXPECT_EQ(asString(fragment), asString(inflated));
    // Encrypting a locked item again changes nothing.
    const ByteBuffer before = block;
    // The call succeeds although the password differs, so a result of 0 does not prove that the
    // block is under the password just given. It also keeps a locked item from being encrypted
    // twice.
    EXPECT_EQ(0, item->encryptContent(text("other")));
    EXPECT_EQ(asString(before), asString(item->encryptedBlock()));
}

TEST_F(ProtectionTest, DecryptingRestoresTheWholeContent)
{
    Item* item = lib.itemById(kFirst);
    // Remembered for later, since locking drops the value that holds the link and decryption has
    // to find the same file record again.
    const int32_t pictureId = item->findValue(kImage)->fileId();
    ASSERT_NE(0, pictureId);
    ASSERT_EQ(0, item->setProtection(2));
    ASSERT_EQ(0, item->encryptContent(text(kPassword)));
    // Cleared after the item has been encrypted, so the isModified() check at the end looks at the
    // decryption.
    lib.clearModified();

    ASSERT_EQ(0, item->decryptContent(text(kPassword)));
    EXPECT_EQ(PROTECTION_UNLOCKED, item->encrypted());
    EXPECT_TRUE(item->encryptedBlock().empty());
    EXPECT_EQ(text(kSecretValue), item->valueText(kSecret)); // CR LF survive
    EXPECT_EQ(FontSpec(text("Tahoma"), 9, 0x0000FF, 2), item->labelFont());
    EXPECT_EQ(0x00CC00, item->backgroundColour());
    // The picture is linked to its record again.
    EXPECT_EQ(pictureId, item->findValue(kImage)->fileId());
    EXPECT_EQ(text("protection-photo.jpg"), item->valueText(kImage));
    // Locking and unlocking are not changes of the archive.
    EXPECT_FALSE(lib.isModified());
}

TEST_F(ProtectionTest, ContentCipherNeedsAnArchiveAndAPassword)
{
    // An item made without an archive is refused before its password matters: both calls pass a
    // usable one and still get DL_NO_ARCHIVE.
    Item detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.encryptContent(text(kPassword)));
    EXPECT_EQ(DL_NO_ARCHIVE, detached.decryptContent(text(kPassword)));

    Item* item = lib.itemById(kFirst);
    EXPECT_EQ(DL_PASSWORD, item->encryptContent(DLString()));
    EXPECT_EQ(PROTECTION_NONE, item->encrypted());
    // Three field texts and the picture. An empty password must be refused before the values are
    // cleared, or they would be lost with no block to restore them from.
    EXPECT_EQ(3u + 1u, item->values().size());
}

// Each failing case has to leave the item locked with the same block and no values, which is also
// what lets all cases share one item.
TEST_F(ProtectionTest, UndecryptableBlockLeavesTheItemLocked)
{
    Item* item = lib.itemById(kFirst);
    ASSERT_EQ(0, item->encryptContent(text(kPassword)));
    const std::string block = asString(item->encryptedBlock());
    // The cases overwrite the stated size, so the real one is kept for the wrong-password case and
    // for the successful decryption at the end.
    const int32_t size = item->originalSize();

    struct Case {
        const char* name;
        const char* password;
        int32_t originalSize; // 0: the real one
        // Lists the acceptable results. A wrong password has two: usually the padding is invalid
        // and decryption fails, but now and then it happens to look valid and the garbage is only
        // caught when it is inflated.
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"wrong password", "Correct horse", 0, {DL_DECRYPT_FAILED, DL_ZLIB}},
        {"stated size beyond what the stream can hold", kPassword, INT32_MAX, {DL_ZLIB}},
        {"stated size too small", kPassword, 10, {DL_ZLIB}},
        {"no stated size", kPassword, -1, {DL_ZLIB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)item->setOriginalSize(c.originalSize == 0 ? size : c.originalSize);
        const int rc = item->decryptContent(text(c.password));
        EXPECT_NE(c.codes.end(), std::find(c.codes.begin(), c.codes.end(), rc)) << rc;
        EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
        EXPECT_EQ(block, asString(item->encryptedBlock()));
        EXPECT_TRUE(item->values().empty());
    }
    (void)item->setOriginalSize(size);
    // With the true size back, the same block opens, which shows that the failures came from the
    // inputs and not from damage done along the way.
    EXPECT_EQ(0, item->decryptContent(text(kPassword)));
}

// --- protecting, entering the password, locking ------------------------------------------

TEST_F(ProtectionTest, ProtectingWithoutPasswordNeedsOneBeforeLocking)
{
    Item* item = lib.itemById(kLoose);
    ASSERT_EQ(0, item->setProtection(1));
    // PROTECTION_UNLOCKED means protected but open at the moment, as opposed to PROTECTION_NONE.
    // Protected content therefore does not by itself make the archive locked.
    EXPECT_EQ(PROTECTION_UNLOCKED, item->encrypted());
    EXPECT_TRUE(lib.hasProtectedContent());
    EXPECT_FALSE(lib.isLocked());

    // No password is known: nothing can be locked.
    EXPECT_EQ(DL_PASSWORD, lib.lockItems(false));
    EXPECT_EQ(PROTECTION_UNLOCKED, item->encrypted());
    EXPECT_EQ(text(kSecretValue), item->valueText(kSecret));

    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    EXPECT_FALSE(lib.checkRecord().empty());
    EXPECT_EQ(text(kPassword), lib.storedPassword());
    EXPECT_TRUE(lib.storedPasswordSet());
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    EXPECT_EQ(0u, lib.passwordHash());

    // The document holds only the encrypted block of the item.
    const std::string document = asString(documentOf(lib));
    // Only kLoose is protected in this test, as protect() is not called, so kFirst, kSecond and
    // kPlain each contribute one readable "PIN 4711". A fourth hit would be the locked item's
    // secret.
    EXPECT_EQ(3u, [&] {
        size_t count = 0;
        for (size_t at = document.find("PIN 4711"); at != std::string::npos; at = document.find("PIN 4711", at + 1))
            ++count;
        return count;
    }()) << "only the unprotected items' values are in the clear";
    const std::string block = asString(item->encryptedBlock());
    // The block goes into the document as text without its closing NUL, so that last byte is
    // dropped before searching.
    EXPECT_NE(std::string::npos, document.find(block.substr(0, block.size() - 1)));
}

TEST_F(ProtectionTest, LockingKeepsOrForgetsThePassword)
{
    protect(lib);
    EXPECT_EQ(text(kPassword).checksum(), lib.passwordHash());
    // Pins the checksum to a fixed value, which is Adler-32 with each character counted once. For
    // "abc" the low half is 1+97+98+99 = 295 = 0x0127, and the high half adds up the running sums
    // 98+196+295 = 589 = 0x024d.
    EXPECT_EQ(0x024d0127u, DLString(u"abc").checksum());

    // The argument tells whether the password is kept. With true the archive can be unlocked again
    // without asking; with false unlockItems() fails until the password is entered again.
    ASSERT_EQ(0, lib.lockItems(true));
    expectLocked(lib);
    EXPECT_EQ(text(kPassword), lib.currentPassword());
    ASSERT_EQ(0, lib.unlockItems());
    expectUnlocked(lib);

    ASSERT_EQ(0, lib.lockItems(false));
    expectLocked(lib);
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    EXPECT_EQ(0u, lib.passwordHash());
    EXPECT_EQ(DL_PASSWORD, lib.unlockItems());
    expectLocked(lib);
}

TEST_F(ProtectionTest, ReopenedArchiveIsLockedAndOnlyTheRightPasswordUnlocksIt)
{
    protect(lib);
    std::unique_ptr<DataLib> opened = saveAndReopen(lib);
    expectLocked(*opened);
    ASSERT_FALSE(opened->checkRecord().empty());

    // Near misses of the right password: a prefix, a change of case, a trailing space, a longer
    // phrase that starts with it, and a non-ASCII first letter.
    const std::vector<std::string> wrong = {
        "correct", "Correct horse", "correct horse ", "correct horse battery staple", "\xC3\xA7orrect horse",
    };
    for (const std::string& password : wrong) {
        SCOPED_TRACE(password);
        EXPECT_EQ(DL_PASSWORD, opened->enterPassword(text(password.c_str())));
        EXPECT_TRUE(opened->currentPassword().isEmpty());
        // A refused password must not be remembered, so unlocking still fails as if none had been
        // entered.
        EXPECT_EQ(DL_PASSWORD, opened->unlockItems());
        expectLocked(*opened);
    }
    EXPECT_EQ(DL_PASSWORD, opened->enterPassword(DLString()));
    EXPECT_EQ(DL_PASSWORD, opened->verifyPassword(DLString()));

    ASSERT_EQ(0, opened->enterPassword(text(kPassword)));
    // Once the password is held and protected content exists, a further entry is answered with its
    // own code instead of 0. Callers must not take that code for a wrong password.
    EXPECT_EQ(DL_PASSWORD_ENTERED, opened->enterPassword(text(kPassword)));
    ASSERT_EQ(0, opened->unlockItems());
    expectUnlocked(*opened);
    EXPECT_EQ(text("protection-photo.jpg"), opened->itemById(kFirst)->valueText(kImage));
    EXPECT_FALSE(opened->isModified());
}

TEST_F(ProtectionTest, AProtectedItemAtTheTopLevelUnlocks)
{
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    Item* loose = lib.itemById(kLoose);
    // Category 0 is the top level, so this item belongs to no category, and an unlock that only
    // walked through the categories would miss it.
    loose->setCategory(0);
    ASSERT_EQ(0, loose->setProtection(1));
    ASSERT_EQ(0, lib.lockItems(false));
    ASSERT_EQ(PROTECTION_LOCKED, loose->encrypted());

    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.unlockItems());
    EXPECT_EQ(PROTECTION_UNLOCKED, loose->encrypted());
    EXPECT_EQ(text(kSecretValue), loose->valueText(kSecret));
    EXPECT_EQ(0, loose->category());
}

TEST_F(ProtectionTest, PasswordsThatShareTheKeyAreStillDistinguished)
{
    // Keys use only the first 32 characters of a password: a longer wrong
    // password gives the right key, but not the right text.
    const std::string right(32, 'k');
    protect(lib, right.c_str());
    std::unique_ptr<DataLib> opened = saveAndReopen(lib);

    const std::string longer = right + "!";
    // Both passwords begin with the same 32 characters, so the record decrypts without error, to
    // 32 characters. Only comparing that text with the 33 characters entered tells them apart, so
    // successful decryption alone must not count as a match.
    EXPECT_EQ(DL_PASSWORD, opened->verifyPassword(text(longer.c_str())));
    EXPECT_EQ(DL_PASSWORD, opened->enterPassword(text(longer.c_str())));
    ASSERT_EQ(0, opened->enterPassword(text(right.c_str())));
    ASSERT_EQ(0, opened->unlockItems());
    expectUnlocked(*opened);
}

// A newly protected item takes the state of the others: locked at once in a locked archive, open
// in an open one. That keeps an archive from being partly locked, and it is why a locked archive
// needs the password here.
TEST_F(ProtectionTest, ProtectingWhileLockedNeedsThePassword)
{
    protect(lib);
    ASSERT_EQ(0, lib.lockItems(false));
    Item* plain = lib.itemById(kPlain);

    // Locked and the password forgotten: refused, nothing changes.
    EXPECT_EQ(DL_PASSWORD, plain->setProtection(1));
    EXPECT_EQ(PROTECTION_NONE, plain->encrypted());
    EXPECT_EQ(3u, plain->values().size());

    // Password entered but still locked: the item joins the locked ones at once.
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, plain->setProtection(1));
    EXPECT_EQ(PROTECTION_LOCKED, plain->encrypted());
    ASSERT_EQ(0, lib.unlockItems());
    EXPECT_EQ(PROTECTION_UNLOCKED, plain->encrypted());
    EXPECT_EQ(text(kSecretValue), plain->valueText(kSecret));
}

TEST_F(ProtectionTest, ProtectingWhileUnlockedLocksWithTheOthers)
{
    protect(lib);
    Item* plain = lib.itemById(kPlain);
    // The archive is open, so the item is only marked; its values are encrypted together with the
    // others when lockItems() runs.
    ASSERT_EQ(0, plain->setProtection(1));
    EXPECT_EQ(PROTECTION_UNLOCKED, plain->encrypted());
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_EQ(PROTECTION_LOCKED, plain->encrypted());
    EXPECT_TRUE(plain->values().empty());
}

TEST_F(ProtectionTest, UnprotectingALockedItemNeedsThePassword)
{
    protect(lib);
    ASSERT_EQ(0, lib.lockItems(false));
    Item* item = lib.itemById(kLoose);
    const std::string block = asString(item->encryptedBlock());

    // The block is the only copy of a locked item's content, so dropping the protection without
    // being able to decrypt would lose it.
    EXPECT_EQ(DL_PASSWORD, item->setProtection(0));
    EXPECT_EQ(PROTECTION_LOCKED, item->encrypted());
    EXPECT_EQ(block, asString(item->encryptedBlock()));

    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    // Holding the password is enough. The item decrypts itself, with no unlockItems() first, and
    // the rest of the archive stays locked.
    ASSERT_EQ(0, item->setProtection(0));
    EXPECT_EQ(PROTECTION_NONE, item->encrypted());
    EXPECT_TRUE(item->encryptedBlock().empty());
    EXPECT_EQ(text(kSecretValue), item->valueText(kSecret));
}

TEST_F(ProtectionTest, CategoryProtectionWhileLockedNeedsThePassword)
{
    protect(lib);
    ASSERT_EQ(0, lib.lockItems(false));
    Category* open = lib.findCategory(kOpen);
    Category* vault = lib.findCategory(kVault);

    // Without the password nothing changes: no category is marked protected
    // over plain items, none unprotected over locked ones.
    EXPECT_EQ(DL_PASSWORD, open->setProtection(1, true));
    EXPECT_EQ(0, open->encrypted());
    EXPECT_EQ(PROTECTION_NONE, lib.itemById(kPlain)->encrypted());
    EXPECT_EQ(DL_PASSWORD, vault->setProtection(0, true));
    EXPECT_EQ(1, vault->encrypted());
    EXPECT_EQ(1, lib.findCategory(kInside)->encrypted());
    expectLocked(lib);

    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    // The archive is still locked although the password is held, so the recursive call encrypts
    // kPlain at once. From here on expectLocked no longer applies, because it expects kPlain to be
    // open.
    ASSERT_EQ(0, open->setProtection(1, true));
    EXPECT_EQ(PROTECTION_LOCKED, lib.itemById(kPlain)->encrypted());
    // The recursive call also clears kInside and decrypts the items on both levels. Leaving
    // kInside marked would leave a protected category over plain items.
    ASSERT_EQ(0, vault->setProtection(0, true));
    EXPECT_EQ(0, lib.findCategory(kInside)->encrypted());
    for (const int32_t id : {kFirst, kSecond}) {
        EXPECT_EQ(PROTECTION_NONE, lib.itemById(id)->encrypted()) << id;
        EXPECT_EQ(text(kSecretValue), lib.itemById(id)->valueText(kSecret)) << id;
    }
}

TEST_F(ProtectionTest, LockingForgetsThePasswordOfProtectedCategoriesAlone)
{
    // The only protected content is a category flag: locking still forgets
    // the password, so that items filed there later are not open to anyone.
    ASSERT_EQ(0, lib.findCategory(kOpen)->setProtection(1, false));
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    EXPECT_EQ(0u, lib.passwordHash());
    // The category flag alone counts as protected content, so the check record is binding and a
    // different password is refused instead of being taken as a new one.
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text("wrong")));
    EXPECT_EQ(0, lib.enterPassword(text(kPassword)));
}

// --- changing the password ---------------------------------------------------------------

TEST_F(ProtectionTest, ChangingThePasswordOfALockedArchiveKeepsItLockedUnderTheNewOne)
{
    protect(lib);
    // Marks the attached picture as a file to be encrypted. Without it a password change would
    // leave no file to re-encrypt, as the test on an unlocked archive shows.
    lib.fileById(lib.itemById(kFirst)->findValue(kImage)->fileId())->setEncrypted(1);
    std::unique_ptr<DataLib> opened = saveAndReopen(lib);
    expectLocked(*opened);
    const DLString newPassword = text("new secret");

    // Three refusals that must leave no trace: a wrong old password, an empty old one and an empty
    // new one.
    EXPECT_EQ(DL_PASSWORD, opened->changePassword(text("wrong"), newPassword));
    EXPECT_EQ(DL_PASSWORD, opened->changePassword(DLString(), newPassword));
    EXPECT_EQ(DL_PASSWORD, opened->changePassword(text(kPassword), DLString()));
    expectLocked(*opened);
    EXPECT_FALSE(opened->isModified());

    ASSERT_EQ(0, opened->changePassword(text(kPassword), newPassword));
    expectLocked(*opened);
    // Changing the password does not unlock the archive or leave the new password held; the user
    // has to enter it as after any locking.
    EXPECT_TRUE(opened->currentPassword().isEmpty());
    EXPECT_TRUE(opened->isModified());
    // Attached files carrying the old password are re-encrypted at the next save.
    EXPECT_TRUE(opened->filesNeedReencryption());
    // Both passwords are held until the save, since re-encrypting a file takes the old one to read
    // it and the new one to write it.
    EXPECT_EQ(newPassword, opened->pendingFilePassword());
    EXPECT_EQ(text(kPassword), opened->storedPassword());

    std::unique_ptr<DataLib> reopened = saveAndReopen(*opened);
    expectLocked(*reopened);
    EXPECT_EQ(DL_PASSWORD, reopened->enterPassword(text(kPassword)));
    ASSERT_EQ(0, reopened->enterPassword(newPassword));
    ASSERT_EQ(0, reopened->unlockItems());
    expectUnlocked(*reopened);
}

TEST_F(ProtectionTest, ChangingThePasswordOfProtectedCategoriesAloneKeepsThemLocked)
{
    // No item is protected, only an empty category: without the password
    // the archive is locked all the same, and stays so after the change.
    auto empty = std::make_unique<Category>(&lib);
    ASSERT_EQ(0, empty->setId(100000009));
    ASSERT_EQ(0, empty->setName(text("Empty")));
    empty->setDefaultForm(kForm);
    ASSERT_EQ(0, empty->setProtection(1, false));
    ASSERT_EQ(0, lib.insertObject(empty));
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.lockItems(false));
    ASSERT_TRUE(lib.currentPassword().isEmpty());
    // isLocked() looks at items and not at category flags, so it is false here although the
    // password has been forgotten. Code that needs to know whether a password is held has to ask
    // for that separately.
    ASSERT_FALSE(lib.isLocked());

    const DLString newPassword = text("new secret");
    EXPECT_EQ(DL_PASSWORD, lib.changePassword(text("wrong"), newPassword));
    ASSERT_EQ(0, lib.changePassword(text(kPassword), newPassword));
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    EXPECT_EQ(0u, lib.passwordHash());
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text(kPassword)));
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    ASSERT_EQ(0, lib.enterPassword(newPassword));
    EXPECT_EQ(newPassword, lib.currentPassword());
}

TEST_F(ProtectionTest, ChangingThePasswordOfAnUnlockedArchive)
{
    protect(lib);
    const DLString newPassword = text("new secret");
    // The old password is checked even though the archive is open and holds it, and a refusal
    // leaves the held one in place.
    EXPECT_EQ(DL_PASSWORD, lib.changePassword(text("wrong"), newPassword));
    EXPECT_EQ(text(kPassword), lib.currentPassword());

    ASSERT_EQ(0, lib.changePassword(text(kPassword), newPassword));
    expectUnlocked(lib);
    EXPECT_EQ(newPassword, lib.currentPassword());
    EXPECT_EQ(newPassword.checksum(), lib.passwordHash());
    EXPECT_TRUE(lib.passwordChanged());
    EXPECT_FALSE(lib.filesNeedReencryption()); // no attached file wants encryption

    ASSERT_EQ(0, lib.lockItems(false));
    // Locking with the password forgotten also ends the changed state, so passwordChanged() is
    // true only between the change and this lock.
    EXPECT_FALSE(lib.passwordChanged());
    EXPECT_EQ(DL_PASSWORD, lib.verifyPassword(text(kPassword)));
    ASSERT_EQ(0, lib.enterPassword(newPassword));
    ASSERT_EQ(0, lib.unlockItems());
    expectUnlocked(lib);
}

// --- the check record ----------------------------------------------------------------------

TEST_F(ProtectionTest, CheckRecordIsThePasswordEncryptedUnderItself)
{
    protect(lib);
    const DLString first = lib.makeCheckRecordText();
    // The record contains nothing random, so the same password gives the same text on each call.
    // Comparing records directly, here and in other tests, depends on that.
    EXPECT_EQ(first, lib.makeCheckRecordText());
    EXPECT_EQ(asString(checkRecordFor(text(kPassword))), asString(lib.makeCheckRecordBuffer()));
    EXPECT_EQ(asString(checkRecordFor(text(kPassword))), asString(lib.checkRecord()));
    // The stored record is the text in UTF-8 followed by a NUL. Adding the character '\0' really
    // appends that byte, whereas adding the literal "\0" would append nothing.
    EXPECT_EQ(first.toUtf8() + '\0', asString(lib.checkRecord()));

    // Locked, the archive keeps writing the record it has; the buffer form
    // is then empty.
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_EQ(first, lib.makeCheckRecordText());
    EXPECT_TRUE(lib.makeCheckRecordBuffer().empty());

    // Another archive with the same password writes the same text.
    DataLib other;
    build(other);
    protect(other);
    EXPECT_EQ(first, other.makeCheckRecordText());
    std::unique_ptr<DataLib> opened = saveAndReopen(other);
    EXPECT_EQ(first, opened->makeCheckRecordText());
}

TEST_F(ProtectionTest, WithoutCheckRecordNoPasswordIsAccepted)
{
    protect(lib);
    ASSERT_EQ(0, lib.lockItems(false));
    lib.setCheckRecord(ByteBuffer());
    // verifyPassword names the missing record as the reason, while the calls that would act on the
    // password report plain DL_PASSWORD.
    EXPECT_EQ(DL_NO_CHECK_RECORD, lib.verifyPassword(text(kPassword)));
    // A first password is accepted without a record while protected items are still open. Here
    // they are locked under a password that can no longer be checked, so accepting a new one would
    // leave content it cannot open.
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text(kPassword)));
    EXPECT_EQ(DL_PASSWORD, lib.changePassword(text(kPassword), text("new")));
    expectLocked(lib);
    EXPECT_TRUE(lib.makeCheckRecordText().isEmpty());
}

TEST_F(ProtectionTest, WithoutProtectedContentAnyPasswordIsANewOne)
{
    // A record left over from an earlier password does not bind an archive
    // that holds nothing protected.
    lib.setCheckRecord(checkRecordFor(text("old")));
    // With this file marked for encryption, the first password entered has to make
    // filesNeedReencryption() true.
    lib.fileById(lib.itemById(kFirst)->findValue(kImage)->fileId())->setEncrypted(1);
    ASSERT_FALSE(lib.hasProtectedContent());

    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    EXPECT_EQ(asString(checkRecordFor(text(kPassword))), asString(lib.checkRecord()));
    EXPECT_TRUE(lib.filesNeedReencryption());
    EXPECT_EQ(0, lib.verifyPassword(text(kPassword)));
    EXPECT_EQ(DL_PASSWORD, lib.verifyPassword(text("old")));

    // Entering again replaces it (nothing protected yet).
    ASSERT_EQ(0, lib.enterPassword(text("second")));
    EXPECT_EQ(text("second"), lib.currentPassword());
    EXPECT_EQ(text(kPassword), lib.storedPassword()); // taken from the first entry only
}

TEST_F(ProtectionTest, PasswordIsCheckedEvenWhenNothingIsLocked)
{
    // Protected but nothing locked and no password held (a protected category
    // without items, as opened): only the password of the check record is
    // taken, so a mistyped password can never become the archive's without
    // the user knowing; content locked under it opens with it again.
    ASSERT_EQ(0, lib.findCategory(kVault)->setProtection(1, false));
    // Plants a record as a file would bring it in, with no password held, so the record is the
    // only thing an entry can be checked against.
    lib.setCheckRecord(checkRecordFor(text("old")));
    ASSERT_TRUE(lib.hasProtectedContent());
    ASSERT_FALSE(lib.isLocked());

    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text(kPassword)));
    EXPECT_EQ(checkRecordFor(text("old")), lib.checkRecord()) << "a refused password changes nothing";
    ASSERT_EQ(0, lib.enterPassword(text("old")));
    ASSERT_EQ(0, lib.itemById(kLoose)->setProtection(1));
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_EQ(DL_PASSWORD, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.enterPassword(text("old")));
    ASSERT_EQ(0, lib.unlockItems());
    EXPECT_EQ(text(kSecretValue), lib.itemById(kLoose)->valueText(kSecret));
}

TEST_F(ProtectionTest, ARecordThatOnlyHasValidPaddingIsRefused)
{
    protect(lib);
    std::unique_ptr<DataLib> opened = saveAndReopen(lib);
    const ByteBuffer record = opened->checkRecord();

    // Find a wrong password under which the record decrypts with valid
    // padding (about one in 256 does), to garbage rather than its text.
    DLString falsePositive;
    // At a chance of about 1 in 256 per guess, a hit is expected after some hundreds of tries, and
    // 100000 without one is practically impossible. The guesses and the record are the same on
    // each run, so the same guess is found each time.
    for (int i = 0; i < 100000 && falsePositive.isEmpty(); ++i) {
        const DLString candidate = DLString::format("guess %d", i);
        DLCrypt crypt;
        ByteBuffer plain;
        if (crypt.decryptFromText(candidate, record, plain) == 0) {
            // The decrypted bytes must differ from the guess itself; otherwise it would be the
            // right password and prove nothing.
            EXPECT_NE(asString(utf16le(candidate)), asString(plain));
            falsePositive = candidate;
        }
    }
    ASSERT_FALSE(falsePositive.isEmpty());

    EXPECT_EQ(DL_PASSWORD, opened->verifyPassword(falsePositive));
    EXPECT_EQ(DL_PASSWORD, opened->enterPassword(falsePositive));
    EXPECT_EQ(DL_PASSWORD, opened->changePassword(falsePositive, text("new")));
    EXPECT_EQ(0u, opened->passwordHash());
    expectLocked(*opened);
    ASSERT_EQ(0, opened->enterPassword(text(kPassword)));
    ASSERT_EQ(0, opened->unlockItems());
    expectUnlocked(*opened);
}

TEST_F(ProtectionTest, FailedUnlockLeavesTheArchiveLockedWithoutPassword)
{
    protect(lib);
    std::unique_ptr<DataLib> opened = saveAndReopen(lib);
    // The second item's content was encrypted under another password
    // (damaged or foreign content behind a valid check record).
    Item* foreign = opened->itemById(kSecond);
    {
        DataLib other;
        build(other);
        protect(other, "another password");
        ASSERT_EQ(0, other.lockItems(false));
        const ByteBuffer& block = other.itemById(kSecond)->encryptedBlock();
        // Passed without the closing NUL, which fillEncryptedBuffer is not given as content. The
        // bytes belong to an archive that is gone at the end of this block. The original size is
        // copied as well, so the later failure comes from the password and not from a wrong size.
        ASSERT_EQ(0, foreign->fillEncryptedBuffer(block.data(), block.size() - 1));
        (void)foreign->setOriginalSize(other.itemById(kSecond)->originalSize());
    }
    // Kept to show that the failed unlock leaves kFirst with the very same block, although its own
    // content could be decrypted.
    const std::string firstBlock = asString(opened->itemById(kFirst)->encryptedBlock());

    ASSERT_EQ(0, opened->enterPassword(text(kPassword)));
    // An item added to the protected category after the password was given
    // is protected and open.
    auto added = std::make_unique<Item>(opened.get());
    ASSERT_EQ(0, added->setId(200000009));
    ASSERT_EQ(0, added->setName(text("Added")));
    added->setCategory(kVault);
    added->setForm(kForm);
    ASSERT_EQ(0, added->setProtection(0));
    ASSERT_EQ(0, added->setValue(kSecret, text(kSecretValue)));
    // The pointer is taken before insertObject is handed the unique_ptr, so the test does not
    // depend on what `added` holds afterwards.
    Item* addedItem = added.get();
    ASSERT_EQ(0, opened->insertObject(added));
    ASSERT_EQ(PROTECTION_UNLOCKED, addedItem->encrypted());

    // Either code may come back, as with any wrong key: invalid padding, or padding that looks
    // valid followed by data that does not inflate.
    const int rc = opened->unlockItems();
    EXPECT_TRUE(rc == DL_DECRYPT_FAILED || rc == DL_ZLIB) << rc;
    expectLocked(*opened);
    EXPECT_EQ(firstBlock, asString(opened->itemById(kFirst)->encryptedBlock()));
    // Unlocking is all or nothing, so even the item that was open before the call ends up locked,
    // encrypted with the password that was still held.
    EXPECT_EQ(PROTECTION_LOCKED, addedItem->encrypted());
    EXPECT_TRUE(addedItem->values().empty());
    EXPECT_TRUE(opened->currentPassword().isEmpty());
    EXPECT_EQ(0u, opened->passwordHash());
    EXPECT_EQ(DL_PASSWORD, opened->unlockItems());

    // The other items still open with the password.
    ASSERT_EQ(0, opened->enterPassword(text(kPassword)));
    // Decrypts one item directly, because unlockItems() would fail again on kSecond and lock
    // everything once more.
    ASSERT_EQ(0, opened->itemById(kFirst)->decryptContent(opened->currentPassword()));
    EXPECT_EQ(text(kSecretValue), opened->itemById(kFirst)->valueText(kSecret));
    ASSERT_EQ(0, addedItem->decryptContent(opened->currentPassword()));
    EXPECT_EQ(text(kSecretValue), addedItem->valueText(kSecret));
}

// --- nothing secret in the diagnostics -------------------------------------------------------

TEST_F(ProtectionTest, FailuresNeverRecordPasswordsOrContent)
{
    const std::string logPath = testOutputPath("protection-diagnostics.log");
    // Removes the log of an earlier run, so that the text searched below comes from this one.
    std::remove(logPath.c_str());
    protect(lib);
    std::unique_ptr<DataLib> opened = saveAndReopen(lib);
    ASSERT_EQ(0, opened->startLogging(DLString::fromUtf8(logPath), false));
    // Items record their failures on their own and need the log path too, or their messages would
    // be missing from the file that is searched.
    for (Item* item : opened->listItems(kVault))
        item->setLogFilePath(opened->logFilePath());

    (void)opened->enterPassword(text("wrong guess"));
    (void)opened->changePassword(text("wrong guess"), text("new guess"));
    (void)opened->itemById(kFirst)->decryptContent(text("wrong guess"));
    (void)opened->itemById(kFirst)->setOriginalSize(INT32_MAX);
    // The right password is entered last so that it, too, has passed through a failure: the size
    // of INT32_MAX set before makes the unlock fail on kFirst.
    ASSERT_EQ(0, opened->enterPassword(text(kPassword)));
    (void)opened->unlockItems();
    // Together with the search of the log below, this makes sure that failures were really
    // recorded; with empty diagnostics the search for secrets would pass without proving anything.
    EXPECT_FALSE(opened->errors().empty());

    std::ifstream in(logPath, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, log.find("29"));
    std::string recorded = log;
    for (const ErrorRecord& record : opened->errors())
        recorded += record.description.toUtf8();
    // Items keep error lists separate from the archive's, so both are added to the log text before
    // it is searched.
    for (Item* item : opened->listItems(kVault))
        for (const ErrorRecord& record : item->errors())
            recorded += record.description.toUtf8();
    for (const char* secret : {"wrong guess", "new guess", kPassword, "PIN 4711"})
        EXPECT_EQ(std::string::npos, recorded.find(secret)) << secret;
}

} // namespace
