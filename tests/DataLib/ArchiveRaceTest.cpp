// Another writer meets a save: the file is replaced (by a sync tool that
// takes no lock) before the save or in the middle of it, during a password
// change, changed in place or removed; another program holds the archive's
// lock; a read of the previous file fails in the middle of a copy. For each,
// the save either keeps the edit or refuses with a code, and the file on disk
// is always a whole archive whose every protected file decrypts: never an
// edit lost while the save reports success, never an archive mixed of two
// files.
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Common/DataLib/ArchiveLock.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileSystem.h"
#include "tests/DataLib/ArchiveFileTestSupport.h"
#include "tests/support/FaultyFileSystem.h"

using namespace archive_test;

namespace {

using Op = FaultyFileSystem::Op;

constexpr const char* kNewPassword = "battery staple";

// Another process holding the archive's lock until it is told to end.
class LockHolder {
public:
    explicit LockHolder(const std::string& archive)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            ArchiveLock lock;
            const char state = lock.acquire(archive, 0) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &state, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char state = 'n';
        m_locked = ::read(ready[0], &state, 1) == 1 && state == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { end(); }
    bool locked() const { return m_locked; }
    void end()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_locked = false;
};

class ArchiveRaceTest : public ArchiveFileTest {
protected:
    void SetUp() override
    {
        ArchiveFileTest::SetUp();
        DataLib first;
        buildSample(first);
        ASSERT_EQ(0, first.saveArchiveAs(text(archivePath())));
        m_original = readAll(archivePath());
        // Another copy's version of the same archive, with a change of its
        // own, ready to be put in the archive's place.
        DataLib other;
        openAndUnlock(other, archivePath());
        ASSERT_EQ(0, other.itemById(kOtherItem)->setValue(kUserField, text("theirs")));
        ASSERT_EQ(0, other.saveArchiveAs(text(theirsPath())));
        m_theirs = readAll(theirsPath());
    }

public:
    std::string theirsPath() const { return path("theirs.arch"); }
    std::string archivePathForTest() const { return archivePath(); }
    // What a sync tool does: its version renamed over the archive.
    void putTheirsInPlace() { fs::rename(theirsPath(), archivePath()); }

protected:
    // The file on disk opens with the password and every file of it decrypts.
    void expectWholeArchive(const char* password, const std::string& user)
    {
        DataLib reopened;
        openAndUnlock(reopened, archivePath(), password);
        EXPECT_EQ(user, reopened.itemById(kOtherItem)->valueText(kUserField).toUtf8());
        expectAllContent(reopened);
    }

    std::string m_original;
    std::string m_theirs;
};

enum class Outcome { Kept, Refused };
// What stands at the archive's path after a refused save.
enum class OnDisk { Theirs, Original, OriginalAndAByte, Nothing };

struct RaceCase {
    const char* name;
    bool changePassword;          // the edit includes a password change
    DataLib::ChangedFile changed; // what the save is told to do with a changed file
    // Before the save starts: with the fixture and the double.
    std::function<void(ArchiveRaceTest&, FaultyFileSystem&)> arrange;
    Outcome outcome;
    int code;      // of a refused save
    OnDisk onDisk; // after a refusal
};

class RaceCaseTest : public ArchiveRaceTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(RaceCaseTest, EditIsKeptOrRefusedAndTheFileStaysWhole)
{
    const RaceCase& c = GetParam();
    FaultyFileSystem files; // outlives the archive, which holds its file through it
    DataLib mine;
    mine.setFileSystem(files);
    openAndUnlock(mine, archivePath());
    ASSERT_EQ(0, mine.itemById(kPlainItem)->setValue(kUserField, text("mine")));
    if (c.changePassword)
        ASSERT_EQ(0, mine.changePassword(text(kPassword), text(kNewPassword)));
    mine.setLockWait(50);

    files.reset();
    c.arrange(*this, files);
    const int rc = mine.saveArchive(c.changed);
    files.reset();
    const char* password = c.changePassword ? kNewPassword : kPassword;

    EXPECT_TRUE(tempFilesIn(dir()).empty());
    if (c.outcome == Outcome::Kept) {
        ASSERT_EQ(DL_OK, rc);
        EXPECT_FALSE(mine.isModified());
        // Every entry came from the file that was read: all content is the
        // sample's, under the password of the save.
        DataLib reopened;
        openAndUnlock(reopened, archivePath(), password);
        EXPECT_EQ("mine", reopened.itemById(kPlainItem)->valueText(kUserField).toUtf8());
        expectAllContent(reopened);
        // And the model goes on reading its files from the file it wrote.
        expectAllContent(mine);
        return;
    }
    EXPECT_EQ(c.code, rc);
    EXPECT_TRUE(mine.isModified());
    switch (c.onDisk) {
    case OnDisk::Theirs:
        EXPECT_TRUE(readAll(archivePath()) == m_theirs);
        expectWholeArchive(kPassword, "theirs");
        break;
    case OnDisk::Original:
        EXPECT_TRUE(readAll(archivePath()) == m_original);
        expectWholeArchive(kPassword, "");
        break;
    case OnDisk::OriginalAndAByte:
        EXPECT_TRUE(readAll(archivePath()) == m_original + "x");
        expectWholeArchive(kPassword, "");
        break;
    case OnDisk::Nothing: EXPECT_FALSE(fs::exists(archivePath())); break;
    }
    // Nothing typed is gone: told to replace, the next save keeps the edit.
    ASSERT_EQ(DL_OK, mine.saveArchive(DataLib::ChangedFile::Replace));
    DataLib reopened;
    openAndUnlock(reopened, archivePath(), password);
    EXPECT_EQ("mine", reopened.itemById(kPlainItem)->valueText(kUserField).toUtf8());
    expectAllContent(reopened);
}

const auto kNothing = [](ArchiveRaceTest&, FaultyFileSystem&) {};
const auto kReplaceBeforeSave = [](ArchiveRaceTest& t, FaultyFileSystem&) { t.putTheirsInPlace(); };
// Just before the third read of the save: between two entries it copies.
const auto kReplaceBetweenCopies = [](ArchiveRaceTest& t, FaultyFileSystem& files) {
    files.before(Op::Read, 3, [&t] { t.putTheirsInPlace(); });
};

INSTANTIATE_TEST_SUITE_P(
    Cases, RaceCaseTest,
    ::testing::Values(
        RaceCase{"NothingHappens", false, DataLib::ChangedFile::Refuse, kNothing, Outcome::Kept, 0, OnDisk::Original},
        RaceCase{"ReplacedBeforeTheSave", false, DataLib::ChangedFile::Refuse, kReplaceBeforeSave, Outcome::Refused,
                 DL_CHANGED_ON_DISK, OnDisk::Theirs},
        RaceCase{"ReplacedBeforeTheSaveAndReplacedAgain", false, DataLib::ChangedFile::Replace, kReplaceBeforeSave,
                 Outcome::Kept, 0, OnDisk::Original},
        RaceCase{"ReplacedBetweenEntryCopies", false, DataLib::ChangedFile::Refuse, kReplaceBetweenCopies,
                 Outcome::Refused, DL_CHANGED_ON_DISK, OnDisk::Theirs},
        RaceCase{"ReplacedBetweenEntryCopiesAndReplacedAgain", false, DataLib::ChangedFile::Replace,
                 kReplaceBetweenCopies, Outcome::Kept, 0, OnDisk::Original},
        RaceCase{"ReplacedDuringAPasswordChange", true, DataLib::ChangedFile::Refuse, kReplaceBetweenCopies,
                 Outcome::Refused, DL_CHANGED_ON_DISK, OnDisk::Theirs},
        RaceCase{"ReplacedDuringAPasswordChangeAndReplacedAgain", true, DataLib::ChangedFile::Replace,
                 kReplaceBetweenCopies, Outcome::Kept, 0, OnDisk::Original},
        RaceCase{"ChangedInPlace", false, DataLib::ChangedFile::Refuse,
                 [](ArchiveRaceTest& t, FaultyFileSystem&) {
                     // Same file, other bytes: a program that writes in place.
                     std::ofstream out(t.archivePathForTest(), std::ios::binary | std::ios::app);
                     out << 'x';
                 },
                 Outcome::Refused, DL_CHANGED_ON_DISK, OnDisk::OriginalAndAByte},
        RaceCase{"RemovedBeforeTheSave", false, DataLib::ChangedFile::Refuse,
                 [](ArchiveRaceTest& t, FaultyFileSystem&) { fs::remove(t.archivePathForTest()); }, Outcome::Refused,
                 DL_CHANGED_ON_DISK, OnDisk::Nothing},
        RaceCase{"ReadFailsInTheMiddleOfACopy", false, DataLib::ChangedFile::Refuse,
                 [](ArchiveRaceTest&, FaultyFileSystem& files) { files.failCall(Op::Read, 3, EIO, false); },
                 Outcome::Refused, DL_COMPOUND_FAILED, OnDisk::Original},
        RaceCase{"ReadFailsDuringAPasswordChange", true, DataLib::ChangedFile::Refuse,
                 [](ArchiveRaceTest&, FaultyFileSystem& files) { files.failCall(Op::Read, 3, EIO, false); },
                 Outcome::Refused, DL_COMPOUND_FAILED, OnDisk::Original}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

TEST_F(ArchiveRaceTest, LockHeldByAnotherProcessRefusesAndThenLetsTheSaveThrough)
{
    DataLib mine;
    openAndUnlock(mine, archivePath());
    ASSERT_EQ(0, mine.itemById(kPlainItem)->setValue(kUserField, text("mine")));
    mine.setLockWait(50);
    {
        LockHolder holder(archivePath());
        ASSERT_TRUE(holder.locked());
        EXPECT_EQ(DL_ARCHIVE_BUSY, mine.saveArchive());
        EXPECT_TRUE(mine.isModified());
        EXPECT_TRUE(readAll(archivePath()) == m_original);
        // Replacing a changed file does not pass the lock either.
        EXPECT_EQ(DL_ARCHIVE_BUSY, mine.saveArchive(DataLib::ChangedFile::Replace));
        holder.end(); // the holder ends: the kernel releases its lock
    }
    ASSERT_EQ(DL_OK, mine.saveArchive());
    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    EXPECT_EQ("mine", reopened.itemById(kPlainItem)->valueText(kUserField).toUtf8());
    expectAllContent(reopened);
}

TEST_F(ArchiveRaceTest, AnotherSaveInTheMiddleOfOneWaitsForItsLock)
{
    FaultyFileSystem files;
    DataLib mine;
    DataLib second;
    mine.setFileSystem(files);
    openAndUnlock(mine, archivePath());
    openAndUnlock(second, archivePath());
    ASSERT_EQ(0, mine.itemById(kPlainItem)->setValue(kUserField, text("mine")));
    ASSERT_EQ(0, second.itemById(kOtherItem)->setValue(kUserField, text("second")));
    second.setLockWait(0);
    int secondResult = -1;
    files.before(Op::Write, 5, [&] { secondResult = second.saveArchive(); });
    ASSERT_EQ(DL_OK, mine.saveArchive());
    EXPECT_EQ(DL_ARCHIVE_BUSY, secondResult);
    EXPECT_TRUE(second.isModified());
    // The second one, told it lost the race, finds the file changed.
    EXPECT_EQ(DL_CHANGED_ON_DISK, second.saveArchive());
    bool changed = false;
    ASSERT_EQ(DL_OK, second.archiveChangedOnDisk(changed));
    EXPECT_TRUE(changed);
    ASSERT_EQ(DL_OK, mine.archiveChangedOnDisk(changed));
    EXPECT_FALSE(changed);
    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    EXPECT_EQ("mine", reopened.itemById(kPlainItem)->valueText(kUserField).toUtf8());
    expectAllContent(reopened);
}

TEST_F(ArchiveRaceTest, FailuresNameTheSystemsReason)
{
    const struct {
        Op op;
        int error;
        const char* reason;
    } cases[] = {
        {Op::Write, ENOSPC, "no space left on the device"},
        {Op::Open, EROFS, "read-only file system"},
        {Op::Rename, EACCES, "permission denied"},
        {Op::Sync, EIO, "input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        FaultyFileSystem files;
        DataLib mine;
        openAndUnlock(mine, archivePath());
        mine.setFileSystem(files);
        ASSERT_EQ(0, mine.itemById(kPlainItem)->setValue(kUserField, text("mine")));
        // The lock file opens first; the failure hits the save's own calls.
        files.failCall(c.op, c.op == Op::Open ? 2 : 1, c.error);
        const size_t known = mine.errors().size();
        EXPECT_NE(DL_OK, mine.saveArchive());
        EXPECT_EQ(c.error, mine.lastSystemError());
        bool named = false;
        for (size_t i = known; i < mine.errors().size(); ++i)
            named = named || mine.errors()[i].description.toUtf8().find(c.reason) != std::string::npos;
        EXPECT_TRUE(named);
        EXPECT_TRUE(readAll(archivePath()) == m_original);
        mine.setFileSystem(FileSystem::standard());
    }
}

TEST_F(ArchiveRaceTest, ChangedOnDiskTellsWhatStandsThere)
{
    DataLib mine;
    openAndUnlock(mine, archivePath());
    bool changed = true;
    ArchiveIdentity onDisk;
    ASSERT_EQ(DL_OK, mine.archiveChangedOnDisk(changed, &onDisk));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(onDisk == mine.archiveIdentity());

    putTheirsInPlace();
    ASSERT_EQ(DL_OK, mine.archiveChangedOnDisk(changed, &onDisk));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(onDisk.isKnown());
    EXPECT_NE(onDisk.inode(), mine.archiveIdentity().inode());
    EXPECT_GT(onDisk.modifiedNs(), 0);

    fs::remove(archivePath());
    ASSERT_EQ(DL_OK, mine.archiveChangedOnDisk(changed, &onDisk));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(onDisk.isKnown());

    DataLib fresh;
    fresh.setNewArchive(true);
    ASSERT_EQ(DL_OK, fresh.archiveChangedOnDisk(changed));
    EXPECT_FALSE(changed);
}

} // namespace
