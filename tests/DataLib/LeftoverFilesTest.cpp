// Temporary files left by saves and exports that did not finish are told
// from those a live writer holds by the writer's lock; only the former are
// listed and removed.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/FileWriter.h"
#include "Common/DataLib/LeftoverFiles.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

class LeftoverFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir =
            testOutputPath(std::string("leftovers/") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    void touch(const std::string& name) const { std::ofstream(path(name)) << "partial"; }

    // A child process that starts writing a temporary file and ends without
    // finishing it, as a crashed save does.
    void crashWhileWriting(const std::string& name) const
    {
        const pid_t child = ::fork();
        if (child == 0) {
            FileWriter writer;
            if (writer.createNew(path(name)) == 0)
                (void)writer.write("half", 4);
            ::_exit(0); // no clean-up: the file stays
        }
        ::waitpid(child, nullptr, 0);
    }

    std::string m_dir;
    FileSystem& m_files = FileSystem::standard();
};

TEST_F(LeftoverFilesTest, OnlyFilesNoWriterHoldsAreListed)
{
    touch("arch.123");
    touch(".export.77");
    crashWhileWriting("arch.999");
    touch("arch.");       // no number
    touch("arch.12x");    // not only digits
    touch("wallet.arch"); // an archive
    touch(".wallet.arch.lock");
    fs::create_directory(path("arch.55")); // a folder of such a name
    FileWriter live;
    ASSERT_EQ(0, live.createNew(path("arch.456"))); // a save still running

    EXPECT_EQ((std::vector<std::string>{".export.77", "arch.123", "arch.999"}), LeftoverFiles::find(m_files, m_dir));

    EXPECT_EQ(EBUSY, LeftoverFiles::remove(m_files, m_dir, "arch.456"));
    EXPECT_TRUE(fs::exists(path("arch.456")));
    EXPECT_EQ(EINVAL, LeftoverFiles::remove(m_files, m_dir, "wallet.arch"));
    EXPECT_EQ(EINVAL, LeftoverFiles::remove(m_files, m_dir, "arch.55"));
    EXPECT_EQ(0, LeftoverFiles::remove(m_files, m_dir, "arch.999"));
    EXPECT_FALSE(fs::exists(path("arch.999")));
    EXPECT_TRUE(fs::exists(path("wallet.arch")));

    // Once its writer has finished (closed) it, a file is a leftover too.
    ASSERT_TRUE(live.close());
    EXPECT_EQ((std::vector<std::string>{".export.77", "arch.123", "arch.456"}), LeftoverFiles::find(m_files, m_dir));
    EXPECT_TRUE(LeftoverFiles::find(m_files, path("missing")).empty());
}

} // namespace
