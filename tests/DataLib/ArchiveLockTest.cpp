// The archive's lock file: its name beside the archive (through links too),
// that it conflicts with any other holder, is never followed when it is a
// link, and that a file system without locks does not stop saves.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Common/DataLib/ArchiveLock.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

class ArchiveLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testOutputPath(std::string("archive-lock/") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        std::ofstream(path("wallet.arch")) << "archive";
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

TEST_F(ArchiveLockTest, OneHolderAtATimeOnTheFileBesideTheArchive)
{
    ArchiveLock first;
    ASSERT_EQ(0, first.acquire(path("wallet.arch"), 0));
    EXPECT_EQ(path(".wallet.arch.lock"), first.lockPath());
    struct stat st {};
    ASSERT_EQ(0, ::stat(path(".wallet.arch.lock").c_str(), &st));
    EXPECT_EQ(0, st.st_size);
    EXPECT_EQ(0u, static_cast<unsigned>(st.st_mode) & 0133); // at most 0644
    EXPECT_TRUE(first.covers(path("wallet.arch")));
    EXPECT_FALSE(first.covers(path("other.arch")));

    // Another name of the same file shares the lock.
    fs::create_symlink("wallet.arch", path("link.arch"));
    EXPECT_EQ(path(".wallet.arch.lock"), ArchiveLock::lockPathFor(FileSystem::standard(), path("link.arch")));
    ArchiveLock second;
    EXPECT_EQ(EWOULDBLOCK, second.acquire(path("link.arch"), 60)); // waits, then gives up
    EXPECT_FALSE(second.isHeld());
    first.release();
    EXPECT_EQ(0, second.acquire(path("link.arch"), 0));
    // The lock file stays when the lock goes.
    second.release();
    EXPECT_TRUE(fs::exists(path(".wallet.arch.lock")));
}

TEST_F(ArchiveLockTest, ALockFileThatIsALinkIsNotFollowed)
{
    fs::create_symlink("elsewhere", path(".wallet.arch.lock"));
    ArchiveLock lock;
    EXPECT_NE(0, lock.acquire(path("wallet.arch"), 0));
    EXPECT_FALSE(fs::exists(path("elsewhere")));
}

TEST_F(ArchiveLockTest, AFileSystemWithoutLocksDoesNotStopTheSave)
{
    FaultyFileSystem files;
    files.failCall(FaultyFileSystem::Op::Lock, 1, ENOLCK);
    ArchiveLock lock(files);
    EXPECT_EQ(0, lock.acquire(path("wallet.arch"), 0));
    // Any other failure of the lock call is one.
    FaultyFileSystem broken;
    broken.failCall(FaultyFileSystem::Op::Lock, 1, EIO);
    ArchiveLock failing(broken);
    EXPECT_EQ(EIO, failing.acquire(path("wallet.arch"), 0));
}

} // namespace
