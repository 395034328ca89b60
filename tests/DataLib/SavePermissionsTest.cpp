// A save puts a new file in the archive's place: it keeps the permission
// bits, group and (where the process may set it) owner of the file it
// replaces; a new archive is its owner's alone.
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Common/DataLib/DataLib.h"
#include "tests/DataLib/ArchiveFileTestSupport.h"

using namespace archive_test;

namespace {

class SavePermissionsTest : public ArchiveFileTest {
protected:
    static struct stat statOf(const std::string& file)
    {
        struct stat st {};
        EXPECT_EQ(0, ::stat(file.c_str(), &st));
        return st;
    }
};

TEST_F(SavePermissionsTest, ANewArchiveIsItsOwnersAlone)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    EXPECT_EQ(0600u, statOf(archivePath()).st_mode & 07777);
}

TEST_F(SavePermissionsTest, ASaveKeepsModeGroupAndOwner)
{
    DataLib lib;
    buildSample(lib);
    ASSERT_EQ(0, lib.saveArchiveAs(text(archivePath())));
    const bool privileged = ::geteuid() == 0;
    for (const mode_t mode : {0640, 0644, 0660, 0600}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(0, ::chmod(archivePath().c_str(), mode));
        // Another owner and group where this process may give the file away.
        if (privileged)
            ASSERT_EQ(0, ::chown(archivePath().c_str(), 1, 1));
        const struct stat before = statOf(archivePath());
        ASSERT_EQ(0, lib.itemById(kPlainItem)->setValue(kUserField, text("mode " + std::to_string(mode))));
        ASSERT_EQ(0, lib.saveArchive());
        const struct stat after = statOf(archivePath());
        EXPECT_NE(before.st_ino, after.st_ino); // a new file in its place
        EXPECT_EQ(mode, after.st_mode & 07777);
        EXPECT_EQ(before.st_gid, after.st_gid);
        EXPECT_EQ(before.st_uid, after.st_uid);
        if (privileged)
            ASSERT_EQ(0, ::chown(archivePath().c_str(), 0, 0));
    }
}

} // namespace
