// Opening, saving and creating archives; the content of attached files.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/DataLib/ArchiveFileTestSupport.h"

using namespace archive_test;

namespace {

// The whole error list is scanned as it stands at the time of the call, so a record left there by
// an earlier step of the same test counts as well.
bool hasCode(const DataLib& lib, int code)
{
    return std::any_of(lib.errors().begin(), lib.errors().end(), [&](const ErrorRecord& r) { return r.code == code; });
}

// Code and text must both match. The text is compared in full, so a change of wording in the
// library has to be repeated here; otherwise the tests that expect a warning to be absent would
// pass without checking anything. The callers use it after saves that returned 0: such a warning
// does not make the save fail.
bool hasWarning(const DataLib& lib, const char16_t* description)
{
    return std::any_of(lib.errors().begin(), lib.errors().end(), [&](const ErrorRecord& r) {
        return r.code == DL_COMPOUND_FAILED && r.description == DLString(description);
    });
}

// Overwrites the (never verified) content checksum of every entry, so that a
// later save shows which entries it copied raw: those keep the mark.
void markEveryEntry(const std::string& file)
{
    std::string bytes = readAll(file);
    // The entries are located once, before the first write. Each patch replaces four bytes in
    // place and moves nothing, so the remaining start offsets stay valid during the loop.
    for (const Entry& entry : entriesOf(bytes))
        putU32At(bytes, entry.start + kContentChecksumAt, 0xDEADBEEF);
    writeAll(file, bytes);
}

// The offset is applied to the entry's own bytes here, without adding entry.start as
// markEveryEntry does for the whole file. An entry that was encoded afresh has a newly written
// checksum and so fails this test.
bool isMarked(const Entry& entry)
{
    return u32At(entry.bytes, kContentChecksumAt) == 0xDEADBEEF;
}

// The Base64 block of the item in a data document.
std::string blockOf(const std::string& document, int32_t itemId)
{
    // The closing quote is part of the search text, so looking for item 12 does not stop at item
    // 120. A search from npos finds nothing, so a missing item carries through to start and end,
    // and the single check below covers all three results.
    const size_t item = document.find("<item id=\"" + std::to_string(itemId) + "\"");
    const size_t start = document.find("<data>", item);
    const size_t end = document.find("</data>", start);
    if (item == std::string::npos || start == std::string::npos || end == std::string::npos)
        return std::string();
    // 6 is the length of the opening tag. With start at 100 and end at 140 the block begins at 106
    // and has 140 - 100 - 6 = 34 characters.
    return document.substr(start + 6, end - start - 6);
}

} // namespace

// --- opening -------------------------------------------------------------------------------

TEST_F(ArchiveFileTest, OpeningAMissingPathGives33AndLeavesAnEmptyModel)
{
    DataLib lib;
    // The model is filled first so that the failed open has something to clear; with an empty
    // library the checks below would prove nothing.
    buildSample(lib);
    EXPECT_EQ(DL_FILE_ERROR, lib.openArchive(text(path("missing.arch"))));
    EXPECT_TRUE(lib.forms().empty());
    EXPECT_TRUE(lib.items().empty());
    EXPECT_TRUE(lib.categories().empty());
    EXPECT_TRUE(lib.files().empty());
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    EXPECT_TRUE(lib.checkRecord().empty());
    EXPECT_TRUE(lib.archiveFileName().isEmpty());
    EXPECT_FALSE(lib.isModified());
    // The result is neither a new archive nor a bound one: a failed open does not turn the library
    // into a fresh archive that waits for a name.
    EXPECT_FALSE(lib.isNewArchive());
    // Bound to no file, it cannot be saved over anything.
    EXPECT_EQ(DL_EMPTY_PATH, lib.saveArchive());
}

TEST_F(ArchiveFileTest, AFailedOpenLeavesNoPartialModelBehind)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // One attached-file entry cut off: the document reads, the directory does not.
    std::string bytes = readAll(archivePath());
    // Ten bytes of the last entry remain. If it starts at 5000, the file becomes 5010 bytes long,
    // and everything before that entry is unchanged.
    bytes.resize(entriesOf(bytes).back().start + 10);
    writeAll(path("cut.arch"), bytes);

    DataLib opened;
    EXPECT_EQ(DL_MALFORMED, opened.openArchive(text(path("cut.arch"))));
    EXPECT_TRUE(opened.items().empty());
    EXPECT_TRUE(opened.files().empty());
    EXPECT_TRUE(opened.archiveFileName().isEmpty());
    EXPECT_EQ(DL_EMPTY_PATH, opened.saveArchive());
    // Neither the failed open nor the refused save may touch the damaged file, so its bytes are
    // compared with what was written.
    EXPECT_EQ(bytes, readAll(path("cut.arch")));
}

TEST_F(ArchiveFileTest, OpenedArchiveIsLockedCleanAndBoundToItsFile)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));

    // A second library reads the file, so that what is checked below comes from the archive and
    // not from the model that wrote it.
    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    EXPECT_FALSE(opened.isModified());
    EXPECT_FALSE(opened.isNewArchive());
    EXPECT_EQ(dir(), opened.archiveDirectory().toUtf8());
    EXPECT_EQ("a.arch", opened.archiveFileName().toUtf8());
    EXPECT_TRUE(opened.isLocked());
    EXPECT_TRUE(opened.currentPassword().isEmpty());
    EXPECT_FALSE(opened.checkRecord().empty());
    // A locked item shows no values at all, although the item itself is present and can be found
    // by its id.
    EXPECT_TRUE(opened.itemById(kSecretItem)->values().empty());
    // Picture values are linked to their records again.
    EXPECT_EQ("photoA", opened.itemById(kPlainItem)->valueText(kPhotoField).toUtf8());
    // The record found by name and the id held by the field value must agree; a matching name
    // alone would not show that the link was rebuilt.
    EXPECT_EQ(fileIdOf(opened, "photoA"), opened.itemById(kPlainItem)->findValue(kPhotoField)->fileId());

    // A wrong password is refused and does no harm to the next attempt. The correct one is entered
    // first and the items are unlocked second, because unlocking works with the password that was
    // entered.
    EXPECT_EQ(DL_PASSWORD, opened.enterPassword(text("wrong")));
    ASSERT_EQ(0, opened.enterPassword(text(kPassword)));
    ASSERT_EQ(0, opened.unlockItems());
    expectSample(opened);
}

TEST_F(ArchiveFileTest, OpeningDropsTheCheckRecordOfAnArchiveWithoutProtectedContent)
{
    DataLib lib;
    buildSample(lib);
    // The sample's protected content hangs on this one item, as the next check confirms, so
    // removing its protection leaves a password without anything to protect.
    ASSERT_EQ(0, lib.itemById(kSecretItem)->setProtection(0));
    ASSERT_FALSE(lib.hasProtectedContent());
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // The file does contain the record, so its absence after opening is the work of openArchive
    // and not of the save.
    ASSERT_NE(std::string::npos, documentOf(readAll(archivePath())).find("pcr=\"")) << "a record was written";

    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    EXPECT_TRUE(opened.checkRecord().empty());
    // With nothing protected the archive opens unlocked, and the full content can be compared
    // without entering a password.
    EXPECT_FALSE(opened.isLocked());
    expectAllContent(opened);
}

TEST_F(ArchiveFileTest, BothSeparatorsSplitThePath)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    fs::create_directories(path("sub"));
    fs::copy_file(archivePath(), path("sub/b.arch"));

    DataLib opened;
    // The path uses a slash before the folder and a backslash before the file name. Where a
    // backslash is an ordinary character in names, leaving it unsplit would look for a file called
    // "sub\b.arch" in the test folder.
    ASSERT_EQ(0, opened.openArchive(text(dir() + "/sub\\b.arch"))) << "not a file name with a backslash";
    EXPECT_EQ(path("sub"), opened.archiveDirectory().toUtf8());
    EXPECT_EQ("b.arch", opened.archiveFileName().toUtf8());
}

// --- saving --------------------------------------------------------------------------------

TEST_F(ArchiveFileTest, SaveWritesTheArchiveAndBindsTheModelToIt)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_TRUE(lib.isModified());
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    EXPECT_FALSE(lib.isModified());
    EXPECT_FALSE(lib.isNewArchive());
    EXPECT_EQ(dir(), lib.archiveDirectory().toUtf8());
    EXPECT_EQ("a.arch", lib.archiveFileName().toUtf8());
    EXPECT_EQ(kPassword, lib.storedPassword().toUtf8());
    // No temporary file may remain next to the archive once the save is done.
    EXPECT_TRUE(tempFilesIn(dir()).empty());
    for (const auto& file : lib.files()) {
        EXPECT_EQ(FILE_IN_ARCHIVE, file->storageState());
        // An offset above zero means that the entry does not start at the head of the file: the
        // data document stands there.
        EXPECT_GT(file->entryOffset(), 0);
        // How a record is meant to be kept and how it lies in the archive have to agree after each
        // save; later saves depend on this to tell which entries can be copied raw.
        EXPECT_EQ(file->encrypted(), file->storedEncrypted());
    }
    // Attached files now come from the archive file, not from their sources.
    for (const auto& [name, bytes] : m_sources)
        fs::remove(path(name));
    expectAllContent(lib);
}

TEST_F(ArchiveFileTest, SavingAnUnlockedArchiveKeepsItUnlockedAndWritesOnlyEncryptedContent)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    Item* secret = lib.itemById(kSecretItem);
    // The save encrypts what it writes, yet the model in memory stays in plain form with its
    // password, so the user can go on working after it.
    EXPECT_EQ(PROTECTION_UNLOCKED, secret->encrypted());
    EXPECT_EQ(kSecretText, secret->valueText(kPasswordField).toUtf8());
    EXPECT_EQ(kPassword, lib.currentPassword().toUtf8());

    const std::string file = readAll(archivePath());
    const std::string document = documentOf(file);
    ASSERT_FALSE(document.empty());
    EXPECT_EQ(std::string::npos, document.find(kSecretText));
    // The angle brackets make this match a complete element text. Base64 contains neither of them,
    // so the encrypted block cannot produce a chance hit.
    EXPECT_EQ(std::string::npos, document.find(">bob<"));
    EXPECT_FALSE(blockOf(document, kSecretItem).empty());
    EXPECT_NE(std::string::npos, document.find(">alice<")) << "plain items stay plain";
    EXPECT_EQ(std::string::npos, document.find(kPassword));
    // 7 is the length of the closing tag, so the comparison covers the very last bytes of the
    // document.
    EXPECT_EQ("</data>", document.substr(document.size() - 7)) << "no final line feed";

    // The protected item's own files (pictures, attached files) are
    // encrypted; random content would show through level-1 deflate. Its sound
    // belongs to no item and stays in the clear, like the form's: a sound
    // may be shared with plain items of the same form.
    for (const char* name : {"photoB", "docB"}) {
        // Each source named here and below must be longer than 1000 bytes. substr throws when the
        // start lies beyond the end, and at exactly 1000 bytes it gives an empty string, which
        // find reports as present in any file.
        EXPECT_EQ(std::string::npos, file.find(sourceBytes(name).substr(1000, 64))) << name;
        EXPECT_EQ(1, lib.fileById(fileIdOf(lib, name))->encrypted()) << name;
    }
    for (const char* name : {"photoA", "docA", "docC", "formsound", "secretsound"}) {
        EXPECT_NE(std::string::npos, file.find(sourceBytes(name).substr(1000, 64))) << name;
        EXPECT_EQ(0, lib.fileById(fileIdOf(lib, name))->encrypted()) << name;
    }
}

TEST_F(ArchiveFileTest, SecondSaveWithoutChangesCopiesEveryEntryByteForByte)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // Without the marks, an entry encoded again to the same bytes could not be told from a copied
    // one. With them, equal bytes prove a raw copy, because a new encoding would replace the mark.
    markEveryEntry(archivePath());
    const auto before = entriesById(readAll(archivePath()));

    // Both rounds read the same marked archive with a fresh library and write b.arch, the second
    // over the first. Raw copying must not depend on whether the password is known.
    for (const bool unlocked : {true, false}) {
        SCOPED_TRACE(unlocked ? "unlocked" : "locked after opening");
        DataLib opened;
        ASSERT_EQ(0, opened.openArchive(text(archivePath())));
        if (unlocked) {
            ASSERT_EQ(0, opened.enterPassword(text(kPassword)));
            ASSERT_EQ(0, opened.unlockItems());
        }
        // The change touches the data document alone, so the save has something new to write while
        // the entries have no reason to differ.
        ASSERT_EQ(0, opened.itemById(kPlainItem)->setValue(kUserField, text("carol")));
        ASSERT_EQ(0, opened.saveArchiveAs(text(path("b.arch"))));
        // Saving leaves the lock state as it was: unlocked in the first round, locked in the
        // second.
        EXPECT_EQ(unlocked, !opened.isLocked());
        const auto after = entriesById(readAll(path("b.arch")));
        ASSERT_EQ(before.size(), after.size());
        for (const auto& [id, entry] : before) {
            // Equal sizes and the presence of each old id together show that both archives hold
            // the same set of entries. The assertion also stops the test before at() could throw
            // for a missing id.
            ASSERT_EQ(1u, after.count(id));
            // The comparison is wrapped in EXPECT_TRUE so that a failure reports the id and does
            // not print the binary content.
            EXPECT_TRUE(entry.bytes == after.at(id).bytes) << id;
        }
    }
}

TEST_F(ArchiveFileTest, SavingALockedArchiveKeepsTheStoredBlocks)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    const std::string block = blockOf(documentOf(readAll(archivePath())), kSecretItem);
    ASSERT_FALSE(block.empty());

    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    ASSERT_EQ(0, opened.itemById(kOtherItem)->setValue(kUserField, text("dave")));
    // No password was entered, so the protected block cannot be made anew. The save has to carry
    // over the Base64 text it read, which is why the two blocks are compared character for
    // character.
    ASSERT_EQ(0, opened.saveArchive());
    EXPECT_TRUE(opened.isLocked());
    const std::string document = documentOf(readAll(archivePath()));
    EXPECT_EQ(block, blockOf(document, kSecretItem));
    // The change to the plain item must reach the file, or an unchanged document would pass the
    // block comparison too.
    EXPECT_NE(std::string::npos, document.find(">dave<"));

    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    EXPECT_EQ("dave", reopened.itemById(kOtherItem)->valueText(kUserField).toUtf8());
    expectSample(reopened);
}

// A locked item shows no values, so a save cannot see from them which picture records are still in
// use. If it judged by the values alone, it would drop the pictures of locked items as
// unreferenced.
TEST_F(ArchiveFileTest, LockedItemsKeepTheirPicturesAndSoundsThroughALockedSave)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // Protected and locked before its new files were ever saved.
    Item* other = lib.itemById(kOtherItem);
    ASSERT_EQ(0, other->setProtection(1));
    ASSERT_EQ(0, lib.saveArchive());
    // Locking also forgets the current password, which the next check confirms; the save that
    // follows must manage without it.
    ASSERT_EQ(0, lib.lockItems(false));
    ASSERT_TRUE(lib.currentPassword().isEmpty());
    ASSERT_EQ(0, lib.itemById(kPlainItem)->setValue(kDoneField, text("0")));
    ASSERT_EQ(0, lib.saveArchive());
    // This warning goes with records that are left out of the archive, so its absence shows that
    // the locked items' files were not taken for orphans.
    EXPECT_FALSE(hasWarning(lib, u"Item for file doesn't exist!"));

    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    ASSERT_EQ(0, opened.itemById(kPlainItem)->setValue(kDoneField, text("frank")));
    ASSERT_EQ(0, opened.saveArchive()) << "locked: current password empty";
    EXPECT_FALSE(hasWarning(opened, u"Item for file doesn't exist!"));
    EXPECT_FALSE(hasWarning(opened, u"Form for file doesn't exist!"));

    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    EXPECT_EQ("frank", reopened.itemById(kPlainItem)->valueText(kDoneField).toUtf8());
    expectSample(reopened);
    // The sound is tied to the item by id. After two locked saves the unlocked item must still
    // name the record that holds that sound.
    EXPECT_EQ(fileIdOf(reopened, "secretsound"), reopened.itemById(kSecretItem)->sound());
}

TEST_F(ArchiveFileTest, ChangingOneItemsProtectionReencodesOnlyThatItemsFiles)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // Each entry is marked before the change, so a lost mark afterwards shows that this entry was
    // encoded again.
    markEveryEntry(archivePath());

    DataLib opened;
    openAndUnlock(opened, archivePath());
    ASSERT_EQ(0, opened.itemById(kOtherItem)->setProtection(1));
    ASSERT_EQ(0, opened.saveArchive());

    const std::string file = readAll(archivePath());
    const int32_t docC = fileIdOf(opened, "docC");
    // The expected value differs by entry: for docC's id the comparison gives false, so its mark
    // must be gone; for any other id it gives true, so the mark must have survived.
    for (const auto& [id, entry] : entriesById(file))
        EXPECT_EQ(id != docC, isMarked(entry)) << id;
    EXPECT_EQ(std::string::npos, file.find(sourceBytes("docC").substr(100, 64)));

    // Unprotecting it again writes it in the clear, again alone.
    markEveryEntry(archivePath());
    // docC's entry is marked again at this point, although the previous save had given it a new
    // checksum. Losing the mark once more therefore proves a second encoding.
    DataLib again;
    openAndUnlock(again, archivePath());
    ASSERT_EQ(0, again.itemById(kOtherItem)->setProtection(0));
    ASSERT_EQ(0, again.saveArchive());
    const std::string plain = readAll(archivePath());
    for (const auto& [id, entry] : entriesById(plain))
        EXPECT_EQ(id != docC, isMarked(entry)) << id;
    EXPECT_NE(std::string::npos, plain.find(sourceBytes("docC").substr(100, 64)));

    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    expectSample(reopened);
}

TEST_F(ArchiveFileTest, PasswordChangeOfALockedArchiveTakesEffectAfterSaving)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));

    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    // The old password is passed along with the new one, so the change works although nobody has
    // entered a password. It does not unlock anything.
    ASSERT_EQ(0, opened.changePassword(text(kPassword), text("new secret")));
    EXPECT_TRUE(opened.isLocked());
    ASSERT_EQ(0, opened.saveArchive());
    EXPECT_TRUE(opened.isLocked());
    // Still readable in this session, under the new password once it is
    // entered; not before.
    EXPECT_EQ("new secret", opened.storedPassword().toUtf8());
    ByteBuffer content;
    // Right after the save the library knows the new key as the stored password, but that must not
    // open protected files for a user who has not entered it.
    EXPECT_EQ(DL_ITEM_LOCKED, opened.getFileContent(fileIdOf(opened, "docB"), content));
    // Entering the password is enough to read file content; unlockItems is needed for the values
    // of the items.
    ASSERT_EQ(0, opened.enterPassword(text("new secret")));
    ASSERT_EQ(0, opened.getFileContent(fileIdOf(opened, "docB"), content));
    EXPECT_TRUE(asString(content) == sourceBytes("docB"));

    DataLib reopened;
    ASSERT_EQ(0, reopened.openArchive(text(archivePath())));
    // The archive on disk must have left the old password behind, so a fresh library refuses it.
    EXPECT_EQ(DL_PASSWORD, reopened.enterPassword(text(kPassword)));
    ASSERT_EQ(0, reopened.enterPassword(text("new secret")));
    ASSERT_EQ(0, reopened.unlockItems());
    expectSample(reopened);
}

TEST_F(ArchiveFileTest, FilesAddedToAProtectedItemAreSavedAfterLocking)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));

    // Unlocked, a file goes to the protected item; the archive is locked
    // before it is saved (the lock command, then autosave).
    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    ASSERT_EQ(0, opened.enterPassword(text(kPassword)));
    ASSERT_EQ(0, opened.unlockItems());
    // The new file exists as a source on disk at this point; its content gets into the archive at
    // the save, which comes after the locking.
    ASSERT_EQ(0, opened.itemById(kSecretItem)->attachFile(source("late", 70000)));
    ASSERT_EQ(0, opened.lockItems(false));
    // The current password is gone, yet the save below must encrypt the new file. The key kept by
    // the locking, pendingFilePassword(), makes that possible.
    ASSERT_TRUE(opened.currentPassword().isEmpty());
    ASSERT_EQ(0, opened.saveArchive());
    EXPECT_TRUE(opened.isLocked());
    EXPECT_EQ(1, opened.fileById(fileIdOf(opened, "late"))->encrypted());
    const std::string file = readAll(archivePath());
    // Reading the file back would also succeed if it lay there in the clear, so the raw bytes are
    // searched for as well.
    EXPECT_EQ(std::string::npos, file.find(sourceBytes("late").substr(1000, 64)));

    DataLib reopened;
    ASSERT_EQ(0, reopened.openArchive(text(archivePath())));
    ASSERT_EQ(0, reopened.enterPassword(text(kPassword)));
    ASSERT_EQ(0, reopened.unlockItems());
    ByteBuffer content;
    ASSERT_EQ(0, reopened.getFileContent(fileIdOf(reopened, "late"), content));
    EXPECT_TRUE(asString(content) == sourceBytes("late"));
    expectSample(reopened);
}

TEST_F(ArchiveFileTest, PasswordChangeOfAnUnlockedArchive)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    ASSERT_EQ(0, lib.changePassword(text(kPassword), text("other")));
    ASSERT_EQ(0, lib.saveArchive());
    EXPECT_FALSE(lib.isLocked());
    // The content is read from the archive just written under the new password, in the same
    // session and without entering it again.
    expectAllContent(lib);

    DataLib reopened;
    ASSERT_EQ(0, reopened.openArchive(text(archivePath())));
    EXPECT_EQ(DL_PASSWORD, reopened.enterPassword(text(kPassword)));
    ASSERT_EQ(0, reopened.enterPassword(text("other")));
    ASSERT_EQ(0, reopened.unlockItems());
    expectSample(reopened);
}

TEST_F(ArchiveFileTest, SaveAsThenSaveUsesTheNewFile)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    ASSERT_EQ(0, lib.saveArchiveAs(text(path("b.arch"))));
    EXPECT_EQ("b.arch", lib.archiveFileName().toUtf8());
    // The first archive is removed, so the content check fails if the model still reads from the
    // file it was bound to before.
    fs::remove(archivePath());
    expectAllContent(lib); // read from the new file

    ASSERT_EQ(0, lib.itemById(kPlainItem)->setValue(kDoneField, text("grace")));
    ASSERT_EQ(0, lib.saveArchive());
    // The plain save must write to b.arch and must not bring back the file under its former name.
    EXPECT_FALSE(fs::exists(archivePath()));
    DataLib reopened;
    openAndUnlock(reopened, path("b.arch"));
    EXPECT_EQ("grace", reopened.itemById(kPlainItem)->valueText(kDoneField).toUtf8());
    expectSample(reopened);
}

TEST_F(ArchiveFileTest, SaveCopiesEntriesFromTheFileItWasReadFromWhereverItWent)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // The archive holds the file it wrote: moved away or removed, its
    // entries are still copied from it.
    fs::rename(archivePath(), path("moved.arch"));
    ASSERT_EQ(0, lib.saveArchiveAs(text(path("b.arch"))));
    // No name leads to the entries any more; they can be reached through the file the library
    // still holds open. Closing that file right after a save would make the next save lose the
    // attached content.
    fs::remove(path("b.arch"));
    ASSERT_EQ(0, lib.saveArchiveAs(text(path("c.arch"))));
    DataLib reopened;
    openAndUnlock(reopened, path("c.arch"));
    expectSample(reopened);
}

TEST_F(ArchiveFileTest, SaveNeedsThePreviousFileOnlyForEntriesStillInIt)
{
    // Without entries in the previous file a save does not need that file.
    DataLib small;
    small.setNewArchive(true);
    auto form = std::make_unique<Form>(&small);
    ASSERT_EQ(0, form->setId(kForm));
    ASSERT_EQ(0, form->setName(text("F")));
    // A unique_ptr cannot be copied, so the call takes it by reference. The pointer is not used
    // again after it has been handed over.
    ASSERT_EQ(0, small.insertObject(form));
    ASSERT_EQ(0, small.saveArchiveAs(text(archivePath())));
    // The form has no attached files, so nothing has to be copied from the removed archive and the
    // next save can do without it.
    fs::remove(archivePath());
    EXPECT_EQ(0, small.saveArchiveAs(text(path("c.arch"))));
}

TEST_F(ArchiveFileTest, FailingAttachedFileLeavesThePreviousArchiveAndTheModelModified)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    const std::string previous = readAll(archivePath());
    ASSERT_EQ(0, lib.itemById(kOtherItem)->attachFile(source("gone", 1000)));
    // The source disappears after it was attached and before the save, so the failure comes while
    // the new archive is being put together.
    fs::remove(path("gone"));

    EXPECT_EQ(DL_COMPOUND_FAILED, lib.saveArchive());
    EXPECT_TRUE(lib.isModified());
    // The previous archive must survive byte for byte and no half-written file may stay behind,
    // which means that the old file can be replaced only after the new one is complete.
    EXPECT_EQ(previous, readAll(archivePath()));
    EXPECT_TRUE(tempFilesIn(dir()).empty());
    // The protected item must return to plain form on the failure path too; otherwise an
    // unsuccessful save would lock the user out of data that was open.
    EXPECT_EQ(PROTECTION_UNLOCKED, lib.itemById(kSecretItem)->encrypted());

    // Without the broken file the save succeeds.
    ASSERT_EQ(0, lib.itemById(kOtherItem)->detachFile(fileIdOf(lib, "gone")));
    ASSERT_EQ(0, lib.saveArchive());
    // The detached file is no longer expected in the archive, so its source leaves the list as
    // well.
    m_sources.erase("gone");
    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    expectSample(reopened);
}

TEST_F(ArchiveFileTest, ProtectedContentIsNeverWrittenWithoutItsPassword)
{
    // A protected item whose files were never saved, locked before saving
    // and with no key kept for them: they cannot be encrypted and are not
    // written in the clear. (Locking keeps the key for such files; it is
    // dropped here to reach the case.)
    DataLib lib;
    buildSample(lib);
    // Nothing has been saved yet, so the files of the protected item still exist outside an
    // archive when the password is forgotten.
    ASSERT_EQ(0, lib.lockItems(false));
    EXPECT_FALSE(lib.pendingFilePassword().isEmpty());
    lib.setPendingFilePassword(DLString());
    // The return value is checked merely for failure; the exact reason is looked up in the error
    // list below.
    EXPECT_NE(0, lib.saveArchiveAs(text(archivePath())));
    EXPECT_FALSE(fs::exists(archivePath()));
    EXPECT_TRUE(lib.isModified());
    EXPECT_TRUE(hasCode(lib, DL_NO_PASSWORD_FOR_CONTENT));

    // Unlocked again, the same archive saves.
    ASSERT_EQ(0, lib.enterPassword(text(kPassword)));
    ASSERT_EQ(0, lib.unlockItems());
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    DataLib saved;
    openAndUnlock(saved, archivePath());
    expectSample(saved);

    // A protected item in plain form while no password is known.
    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    const std::string previous = readAll(archivePath());
    // The state is set directly, which leaves an item in plain form that has to be encrypted on
    // saving, while this library has been given no password since it opened the file.
    ASSERT_EQ(0, opened.itemById(kOtherItem)->setEncrypted(PROTECTION_UNLOCKED));
    EXPECT_EQ(DL_PASSWORD, opened.saveArchive());
    EXPECT_EQ(previous, readAll(archivePath()));
}

TEST_F(ArchiveFileTest, UnreferencedRecordsAreLeftOutAtTheNextSave)
{
    DataLib lib;
    buildSample(lib);
    Item* plain = lib.itemById(kPlainItem);
    const int32_t docA = fileIdOf(lib, "docA");
    const int32_t photoA = fileIdOf(lib, "photoA");
    ASSERT_EQ(0, plain->detachFile(docA));
    ASSERT_EQ(0, plain->setFieldPicture(kPhotoField, FILE_TYPE_PICTURE, source("photoA2", 2000)));
    // The replaced record is still in the list, marked as deleted; it leaves the model at the next
    // successful save.
    EXPECT_EQ(FILE_DELETED, lib.fileById(photoA)->storageState()) << "marked before the new one is made";
    // A sound nothing refers to and a record whose item is gone.
    int code = 0;
    const int32_t stray = lib.addSoundFile(source("stray", 10), &code);
    ASSERT_NE(0, stray);
    // No item has this id. The call accepts it all the same, and the save is what sorts the record
    // out.
    const int32_t orphan = lib.addFileRecord(209999999, 0, source("orphan", 10), FILE_TYPE_OTHER);
    // Record ids lie above 99999, so a smaller result counts as a failure here.
    ASSERT_GT(orphan, 99999);
    // A picture record whose field value names another record.
    const int32_t wrong = lib.addFileRecord(kPlainItem, kPhotoField, source("wrong", 10), FILE_TYPE_PICTURE);
    ASSERT_GT(wrong, 99999);

    // Left-over records cause warnings and do not stop the save: it returns 0 and the archive is
    // written without them.
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    EXPECT_TRUE(hasWarning(lib, u"Item for file doesn't exist!"));
    EXPECT_TRUE(hasWarning(lib, u"Form for file doesn't exist!"));
    // The records disappear from the model as well as from the file, so the two agree after the
    // save.
    for (const int32_t id : {docA, photoA, stray, orphan, wrong})
        EXPECT_EQ(nullptr, lib.fileById(id)) << id;
    for (const char* name : {"docA", "photoA", "stray", "orphan", "wrong"})
        m_sources.erase(name);

    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    // m_sources now names exactly the files that should have survived, one entry for each. A
    // left-over record in the archive would raise the count.
    EXPECT_EQ(m_sources.size(), entriesOf(readAll(archivePath())).size());
    expectAllContent(reopened);
    EXPECT_EQ("photoA2", reopened.itemById(kPlainItem)->valueText(kPhotoField).toUtf8());
}

TEST_F(ArchiveFileTest, ClearedPictureAndWrongFieldTypeAreLeftOut)
{
    DataLib lib;
    buildSample(lib);
    const int32_t photoA = fileIdOf(lib, "photoA");
    // Clearing the field leaves the record of photoA without a reference, and the save below must
    // drop it.
    ASSERT_EQ(0, lib.itemById(kPlainItem)->clearFieldPicture(kPhotoField));
    // A record claiming a text field as its picture field.
    const int32_t misplaced = lib.addFileRecord(kOtherItem, kUserField, source("misplaced", 10), FILE_TYPE_PICTURE);
    ASSERT_GT(misplaced, 99999);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // The item and the field both exist, but a text field cannot hold a picture, so the record is
    // treated as if its field were missing.
    EXPECT_TRUE(hasWarning(lib, u"Field for file doesn't exist!"));
    EXPECT_EQ(nullptr, lib.fileById(photoA));
    EXPECT_EQ(nullptr, lib.fileById(misplaced));
}

TEST_F(ArchiveFileTest, EmptyOrUnusablePathsAreRefused)
{
    DataLib lib;
    buildSample(lib);
    EXPECT_EQ(DL_EMPTY_PATH, lib.saveArchive()) << "never saved";
    // The path ends in a separator, so the file name after the split is empty. That gives the same
    // code as having no path.
    EXPECT_EQ(DL_EMPTY_PATH, lib.saveArchiveAs(text(dir() + "/")));
    // Missing folders are not created; this is a file error and not an empty path.
    EXPECT_EQ(DL_FILE_ERROR, lib.saveArchiveAs(text(path("no/such/folder/a.arch"))));
    EXPECT_TRUE(lib.isModified());
    EXPECT_TRUE(lib.isNewArchive());
    // The refused saves must leave the model as it was: modified, new and unlocked.
    EXPECT_EQ(PROTECTION_UNLOCKED, lib.itemById(kSecretItem)->encrypted());
}

TEST_F(ArchiveFileTest, ProgressEndsAtHundred)
{
    DataLib lib;
    buildSample(lib);
    std::vector<int> seen;
    // The lambda captures nothing, so the vector reaches it through the user data pointer. The
    // type stored here and the cast in the callback have to match.
    lib.setProgressUserData(&seen);
    lib.setProgressCallback(
        [](void* data, int percent, const DLString&) { static_cast<std::vector<int>*>(data)->push_back(percent); });
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    ASSERT_FALSE(seen.empty());
    // Equal values in a row are allowed, since is_sorted rejects only a step backwards.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(100, seen.back());
}

// --- creating --------------------------------------------------------------------------------

TEST_F(ArchiveFileTest, NewArchiveFromTheBuiltInSet)
{
    DataLib lib;
    ASSERT_EQ(0, lib.newArchive(false, text("English (Default)"), 156, "XMLFORMS"));
    EXPECT_TRUE(lib.isNewArchive());
    EXPECT_FALSE(lib.isModified());
    EXPECT_TRUE(lib.archiveFileName().isEmpty());
    EXPECT_TRUE(lib.archiveDirectory().isEmpty());
    ASSERT_EQ(39u, lib.forms().size());
    // Form ids rise by ten from the first one. With 39 forms the last is 300010010 + 38 * 10 =
    // 300010390.
    int32_t formId = 300010010;
    int32_t fieldId = 400010010;
    size_t fields = 0;
    for (const auto& form : lib.forms()) {
        EXPECT_EQ(formId, form->id());
        formId += 10;
        for (const auto& field : form->fields()) {
            // Field ids run on from one form to the next and do not start again. With 621 fields
            // the last is 400010010 + 620 * 10 = 400016210.
            EXPECT_EQ(fieldId, field->id());
            fieldId += 10;
            ++fields;
        }
    }
    EXPECT_EQ(621u, fields);

    // Resource types are compared without regard to case.
    DataLib other;
    // A forms file that does not exist leads to the built-in set, so this call also tests the
    // resource type in lower case.
    ASSERT_EQ(0, other.newArchive(true, text(path("missing.ifm")), 156, "xmlforms"));
    EXPECT_EQ(39u, other.forms().size());
}

TEST_F(ArchiveFileTest, NewArchiveFromAFormsFile)
{
    DataLib lib;
    ASSERT_EQ(0, lib.newArchive(false, text(testDataPath("forms/Sample.ifm")), 156, "XMLFORMS"));
    EXPECT_EQ(2u, lib.forms().size());
    EXPECT_TRUE(lib.isNewArchive());

    // A file that does not read gives the built-in set instead, alone.
    writeAll(path("broken.ifm"), "<data><forms><form name=\"Half\"></forms>\n");
    // The form element is not closed, so reading fails after it has begun. A count of 39 shows
    // that neither the started form nor the two from the sample file were kept beside the built-in
    // ones.
    ASSERT_EQ(0, lib.newArchive(true, text(path("broken.ifm")), 156, "XMLFORMS"));
    EXPECT_EQ(39u, lib.forms().size());
}

TEST_F(ArchiveFileTest, NewArchiveOverUnsavedChangesNeedsForce)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_TRUE(lib.isModified());
    // The refusal has to come before anything is cleared, so the items, the form and the password
    // are all checked afterwards.
    EXPECT_EQ(DL_UNSAVED_CHANGES, lib.newArchive(false, text("English (Default)"), 156, "XMLFORMS"));
    EXPECT_EQ(3u, lib.items().size());
    EXPECT_EQ(1u, lib.forms().size());
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(kPassword, lib.currentPassword().toUtf8());

    ASSERT_EQ(0, lib.newArchive(true, text("English (Default)"), 156, "XMLFORMS"));
    EXPECT_TRUE(lib.items().empty());
    EXPECT_TRUE(lib.files().empty());
    EXPECT_TRUE(lib.currentPassword().isEmpty());
    // The forced call starts with a clean error list; nothing of the refused attempt is left in
    // it.
    EXPECT_TRUE(lib.errors().empty());
}

TEST_F(ArchiveFileTest, NewArchiveWithoutBuiltInFormsGives56)
{
    DataLib lib;
    // Each call changes one argument of the call that works in the other tests: the number, the
    // resource type, or the type replaced by null. All three end with the same code.
    EXPECT_EQ(DL_BUILTIN_FORMS, lib.newArchive(false, text("English (Default)"), 157, "XMLFORMS"));
    EXPECT_EQ(DL_BUILTIN_FORMS, lib.newArchive(false, text("English (Default)"), 156, "NOFORMS"));
    EXPECT_EQ(DL_BUILTIN_FORMS, lib.newArchive(false, text("English (Default)"), 156, nullptr));
    EXPECT_TRUE(lib.forms().empty());
    // The library counts as a new archive even though no forms could be loaded into it.
    EXPECT_TRUE(lib.isNewArchive());
}

TEST_F(ArchiveFileTest, NewArchiveSavesAndReopens)
{
    DataLib lib;
    ASSERT_EQ(0, lib.newArchive(false, text("English (Default)"), 156, "XMLFORMS"));
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    DataLib reopened;
    ASSERT_EQ(0, reopened.openArchive(text(archivePath())));
    EXPECT_EQ(39u, reopened.forms().size());
    // The forms live in the data document. Without attached files the archive has no entries
    // behind it.
    EXPECT_TRUE(entriesOf(readAll(archivePath())).empty());
}

TEST_F(ArchiveFileTest, FormsSetsOfAFolder)
{
    const std::string folder = path("forms");
    // This is a folder whose name ends like a forms file. It has to be skipped, as does the text
    // file, so five names in the folder give three sets.
    fs::create_directories(folder + "/folder.ifm");
    fs::copy_file(testDataPath("forms/Sample.ifm"), folder + "/b.ifm");
    // The extension is in capitals and the content is UTF-16, so this file tests both the matching
    // of names and the decoding. It is copied after b.ifm but is expected first, which shows that
    // the result is sorted.
    fs::copy_file(testDataPath("forms/Deutsch-utf16le.ifm"), folder + "/a.IFM");
    writeAll(folder + "/c.ifm", "<data><forms/></data>\n"); // no name
    writeAll(folder + "/notes.txt", "x");

    DataLib lib;
    const auto sets = lib.listFormsSets(text(folder));
    ASSERT_EQ(3u, sets.size());
    EXPECT_EQ(folder + "/a.IFM", sets[0].first.toUtf8());
    EXPECT_EQ("Deutsch", sets[0].second.toUtf8());
    EXPECT_EQ(folder + "/b.ifm", sets[1].first.toUtf8());
    EXPECT_EQ("Sample", sets[1].second.toUtf8());
    // A set that has no name of its own is listed under its file name without the extension.
    EXPECT_EQ("c", sets[2].second.toUtf8());
    EXPECT_TRUE(lib.listFormsSets(text(path("none"))).empty());
}

TEST_F(ArchiveFileTest, FormsSetNameFailures)
{
    DataLib lib;
    // The function returns just a name, so a failure shows as an empty string, and the reason has
    // to be taken from the newest error record.
    EXPECT_TRUE(lib.readFormsSetName(text(path("missing.ifm"))).isEmpty());
    ASSERT_FALSE(lib.errors().empty());
    EXPECT_EQ(DL_FILE_ERROR, lib.errors().back().code);
    writeAll(path("garbage.ifm"), "not a forms file\n");
    EXPECT_TRUE(lib.readFormsSetName(text(path("garbage.ifm"))).isEmpty());
    EXPECT_EQ(DL_PARSE_ERROR, lib.errors().back().code);
    // The failures before this call do not affect it, although their records may still be in the
    // list.
    EXPECT_EQ("Sample", lib.readFormsSetName(text(testDataPath("forms/Sample.ifm"))).toUtf8());
}

// --- attached-file content ---------------------------------------------------------------------

TEST_F(ArchiveFileTest, FileContentOfNewRecords)
{
    DataLib lib;
    buildSample(lib);
    // Records made directly, without the size limit of pictures and sounds.
    const int32_t limit = lib.addFileRecord(kOtherItem, 0, source("limit", 500000), FILE_TYPE_OTHER);
    const int32_t above = lib.addFileRecord(kOtherItem, 0, source("above", 500001), FILE_TYPE_OTHER);
    const int32_t vanished = lib.addFileRecord(kOtherItem, 0, source("vanished", 10), FILE_TYPE_OTHER);
    fs::remove(path("vanished"));

    ByteBuffer content;
    ASSERT_EQ(0, lib.getFileContent(limit, content));
    EXPECT_TRUE(asString(content) == sourceBytes("limit"));
    ASSERT_EQ(0, lib.getFileContent(fileIdOf(lib, "empty"), content));
    // An empty file is a success with an empty buffer, so callers must go by the return code and
    // not by the size to recognise a failure.
    EXPECT_TRUE(content.empty());

    const struct {
        int32_t id;
        int code;
    } failures[] = {{above, DL_FILE_TOO_LONG}, {vanished, DL_NOT_FOUND}, {0, DL_NOT_FOUND}, {612345678, DL_NOT_FOUND}};
    for (const auto& c : failures) {
        // The buffer is filled with three bytes first, so that finding it empty proves that the
        // failing call cleared it.
        content.assign(3, 1);
        EXPECT_EQ(c.code, lib.getFileContent(c.id, content)) << c.id;
        EXPECT_TRUE(content.empty());
    }
    EXPECT_TRUE(hasCode(lib, DL_FILE_ERROR)) << "the vanished source is named with 33";

    ASSERT_EQ(0, lib.removeFile(limit));
    // The removed record is still known, so the answer concerns its state and is not the one for
    // an unknown id.
    EXPECT_EQ(DL_RECORD_STATE, lib.getFileContent(limit, content));
}

TEST_F(ArchiveFileTest, FileContentFromTheArchive)
{
    DataLib lib;
    buildSample(lib);
    // Attaching accepts 600000 bytes and the save stores them; the limit for reading content into
    // memory applies later, to stored files as well as new ones.
    ASSERT_EQ(0, lib.itemById(kOtherItem)->attachFile(source("big", 600000)));
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    const int32_t big = fileIdOf(lib, "big");

    DataLib opened;
    ASSERT_EQ(0, opened.openArchive(text(archivePath())));
    ByteBuffer content;
    ASSERT_EQ(0, opened.getFileContent(fileIdOf(opened, "docA"), content));
    EXPECT_TRUE(asString(content) == sourceBytes("docA"));
    EXPECT_EQ(DL_FILE_TOO_LONG, opened.getFileContent(big, content));
    // Locked: the protected item's files cannot be read yet; sounds can,
    // the protected item's own included (it may be shared with plain items).
    EXPECT_NE(0, opened.getFileContent(fileIdOf(opened, "docB"), content));
    for (const char* name : {"formsound", "secretsound"}) {
        ASSERT_EQ(0, opened.getFileContent(fileIdOf(opened, name), content)) << name;
        EXPECT_TRUE(asString(content) == sourceBytes(name)) << name;
    }
    ASSERT_EQ(0, opened.enterPassword(text(kPassword)));
    // The items have not been unlocked yet. The entered password alone opens the files of a
    // protected item.
    ASSERT_EQ(0, opened.getFileContent(fileIdOf(opened, "docB"), content));
    EXPECT_TRUE(asString(content) == sourceBytes("docB"));

    // Locked again after an unlock: the key of the file is still known, the
    // password is not, and the files stay shut.
    ASSERT_EQ(0, opened.unlockItems());
    ASSERT_EQ(0, opened.lockItems(false));
    for (const char* name : {"docB", "photoB"}) {
        EXPECT_EQ(DL_ITEM_LOCKED, opened.getFileContent(fileIdOf(opened, name), content)) << name;
        EXPECT_TRUE(content.empty()) << name;
        // The export is refused before it creates the target, so the locked content does not leave
        // even an empty file.
        EXPECT_EQ(DL_ITEM_LOCKED, opened.exportFile(fileIdOf(opened, name), text(path("out-locked")))) << name;
        EXPECT_FALSE(fs::exists(path("out-locked"))) << name;
    }
    // The sound of the item belongs to no item and is never encrypted.
    EXPECT_EQ(0, opened.getFileContent(fileIdOf(opened, "secretsound"), content));
}

TEST_F(ArchiveFileTest, ExportOfNewAndStoredFiles)
{
    DataLib lib;
    buildSample(lib);
    const int32_t docA = fileIdOf(lib, "docA");
    ASSERT_EQ(0, lib.exportFile(docA, text(path("out-new"))));
    EXPECT_EQ(sourceBytes("docA"), readAll(path("out-new")));
    // Onto its own source, by the same or another spelling.
    EXPECT_EQ(DL_EXPORT_ONTO_SOURCE, lib.exportFile(docA, text(path("docA"))));
    // A name that differs only in case is refused too: on some file systems it is the same file,
    // and writing to it would destroy the source being read.
    EXPECT_EQ(DL_EXPORT_ONTO_SOURCE, lib.exportFile(docA, text(path("DOCA"))));
    EXPECT_EQ(DL_EXPORT_ONTO_SOURCE, lib.exportFile(docA, text(dir() + "/./docA")));
    EXPECT_EQ(sourceBytes("docA"), readAll(path("docA")));
    EXPECT_EQ(DL_FILE_ERROR, lib.exportFile(docA, text(path("no/folder/out"))));
    EXPECT_EQ(DL_EMPTY_PATH, lib.exportFile(docA, DLString()));
    EXPECT_EQ(DL_NOT_FOUND, lib.exportFile(612345678, text(path("x"))));

    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // The target already exists with other content, so the check below shows that an export
    // replaces a file completely.
    writeAll(path("out-stored"), "old content");
    ASSERT_EQ(0, lib.exportFile(fileIdOf(lib, "docB"), text(path("out-stored"))));
    EXPECT_EQ(sourceBytes("docB"), readAll(path("out-stored"))) << "protected content, exported by the user";
    // After the save the source of the record is the archive itself, so exporting onto it would
    // overwrite each file stored in it.
    EXPECT_EQ(DL_EXPORT_ONTO_SOURCE, lib.exportFile(docA, text(archivePath())));
    ASSERT_EQ(0, lib.exportFile(fileIdOf(lib, "empty"), text(path("out-empty"))));
    EXPECT_TRUE(readAll(path("out-empty")).empty());

    ASSERT_EQ(0, lib.removeFile(docA));
    EXPECT_EQ(DL_RECORD_STATE, lib.exportFile(docA, text(path("out-deleted"))));
    EXPECT_FALSE(fs::exists(path("out-deleted")));
    // A record in no known state (a damaged document).
    lib.fileById(docA)->setStorageState(7);
    // The two functions answer an unknown state with different codes: the export reports a general
    // failure, while reading the content names the record state.
    EXPECT_EQ(DL_COMPOUND_FAILED, lib.exportFile(docA, text(path("out-unknown"))));
    ByteBuffer content;
    EXPECT_EQ(DL_RECORD_STATE, lib.getFileContent(docA, content));
}

TEST_F(ArchiveFileTest, FailedExportLeavesTheTargetAsItWas)
{
    DataLib lib;
    buildSample(lib);
    writeAll(path("target"), "keep me");
    FaultyFileSystem files;
    // docA is longer than 1000 bytes, so the write breaks off in the middle of the content.
    files.failAfterBytes(1000);
    lib.setFileSystem(files);
    EXPECT_EQ(DL_WRITE_FAILED, lib.exportFile(fileIdOf(lib, "docA"), text(path("target"))));
    // The faulty file system is declared after the library and is destroyed before it, so the
    // standard one is put back here. The check above is an EXPECT and does not end the test, so
    // this line runs even if it fails.
    lib.setFileSystem(FileSystem::standard());
    EXPECT_EQ("keep me", readAll(path("target")));
    // The content goes to a file with ".export." in its name before it takes the place of the
    // target. A failed export must remove that file again.
    for (const auto& entry : fs::directory_iterator(dir()))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".export.")) << entry.path();
}

TEST_F(ArchiveFileTest, FieldFileData)
{
    DataLib lib;
    buildSample(lib);
    ByteBuffer content;
    ASSERT_EQ(0, lib.itemById(kPlainItem)->fieldFileData(kPhotoField, content));
    EXPECT_TRUE(asString(content) == sourceBytes("photoA"));
    EXPECT_EQ(DL_NOT_FOUND, lib.itemById(kOtherItem)->fieldFileData(kPhotoField, content));
    // The buffer still held photoA from the call before, so being empty now shows that a failure
    // clears it.
    EXPECT_TRUE(content.empty());
    // This item belongs to no library, so there is no list of files to search; the call reports
    // that instead of a missing record.
    Item loose;
    EXPECT_EQ(DL_NO_ARCHIVE, loose.fieldFileData(kPhotoField, content));

    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    DataLib opened;
    openAndUnlock(opened, archivePath());
    ASSERT_EQ(0, opened.itemById(kSecretItem)->fieldFileData(kPhotoField, content));
    EXPECT_TRUE(asString(content) == sourceBytes("photoB"));
}

// A picture the program made in memory (a scaled-down photo) is stored from
// there: readable, exportable and copyable before the save, written into the
// archive (encrypted for a protected item) by the save, and never needs a file.
TEST_F(ArchiveFileTest, PictureHeldInMemoryIsStoredFromMemory)
{
    DataLib lib;
    buildSample(lib);
    // Random bytes hardly compress, so a piece of them would remain recognisable in an archive
    // entry that was not encrypted. The search after the save relies on that.
    const std::string bytes = randomBytes(70000, 7);
    const auto content = std::make_shared<ByteBuffer>(bytes.begin(), bytes.end());
    Item* secret = lib.itemById(kSecretItem);
    ASSERT_EQ(0, secret->setFieldPicture(kPhotoField, FILE_TYPE_PICTURE, text("holiday.jpg"), content));
    EXPECT_EQ("holiday.jpg", secret->valueText(kPhotoField).toUtf8());
    const int32_t fileId = secret->findValue(kPhotoField)->fileId();
    const AttachedFile* record = lib.fileById(fileId);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ("holiday.jpg", record->originalName().toUtf8()) << "no folder: nothing on disk";
    EXPECT_EQ(70000, record->size());

    ByteBuffer read;
    // The picture is read and exported before the first save, when its bytes exist nowhere but in
    // memory.
    ASSERT_EQ(0, secret->fieldFileData(kPhotoField, read));
    EXPECT_TRUE(asString(read) == bytes);
    ASSERT_EQ(0, lib.exportFile(fileId, text(path("exported.jpg"))));
    EXPECT_TRUE(readAll(path("exported.jpg")) == bytes);

    // Too large for a picture.
    const auto tooLarge = std::make_shared<ByteBuffer>(500001, uint8_t(1));
    // One byte above the limit is refused. The picture set before stays in place, which the
    // comparison after reopening confirms.
    EXPECT_EQ(DL_FILE_TOO_LONG, secret->setFieldPicture(kPhotoField, FILE_TYPE_PICTURE, text("big.jpg"), tooLarge));

    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    // The record is looked up again by its id after the save, and the earlier pointer is not
    // reused. The test keeps its own share of the buffer, so what is checked is that the record
    // let go of its share.
    EXPECT_EQ(nullptr, lib.fileById(fileId)->memoryContent()) << "released once in the archive";
    EXPECT_EQ(std::string::npos, readAll(archivePath()).find(bytes.substr(0, 64))) << "stored encrypted";
    DataLib opened;
    openAndUnlock(opened, archivePath());
    ASSERT_EQ(0, opened.itemById(kSecretItem)->fieldFileData(kPhotoField, read));
    EXPECT_TRUE(asString(read) == bytes);
}
