// Saves whose writes fail at many different points: the previous archive file
// must stay byte for byte as it was and open with all its content, no
// temporary file may stay behind, and the model must stay marked modified and
// able to save once the writes work again.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/DataLib/ArchiveFileTestSupport.h"

using namespace archive_test;

namespace {

class SaveFaultInjectionTest : public ArchiveFileTest {
protected:
    void SetUp() override
    {
        ArchiveFileTest::SetUp();
        DataLib first;
        buildSample(first);
        ASSERT_EQ(0, first.saveArchiveAs(text(archivePath())));
        m_previous = readAll(archivePath());
        m_previousSources = m_sources;
    }

    // The archive opened and changed so that its next save encodes a new
    // file, re-encodes an entry (a protection change) and copies the others.
    void openAndChange(DataLib& lib)
    {
        openAndUnlock(lib, archivePath());
        ASSERT_EQ(0, lib.itemById(kPlainItem)->setValue(kDoneField, text("changed")));
        ASSERT_EQ(0, lib.itemById(kOtherItem)->setProtection(1));
        ASSERT_EQ(0, lib.itemById(kOtherItem)->attachFile(source("added", 130000)));
    }

    // The previous archive is untouched and opens with all its content.
    void expectPreviousIntact(const std::string& what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(readAll(archivePath()) == m_previous);
        EXPECT_TRUE(tempFilesIn(dir()).empty());
        DataLib reopened;
        openAndUnlock(reopened, archivePath());
        const auto current = m_sources;
        m_sources = m_previousSources;
        expectSample(reopened);
        m_sources = current;
    }

    // A save of lib with the failure armed fails and changes nothing on disk.
    void expectFailingSave(DataLib& lib, const std::function<void(FaultyFileSystem&)>& arm, const std::string& what)
    {
        m_files.reset();
        arm(m_files);
        lib.setFileSystem(m_files);
        const int rc = lib.saveArchive();
        lib.setFileSystem(FileSystem::standard());
        m_files.reset();
        EXPECT_TRUE(rc == DL_WRITE_FAILED || rc == DL_COMPOUND_FAILED) << what << ": " << rc;
        EXPECT_TRUE(lib.isModified()) << what;
        EXPECT_FALSE(lib.isLocked()) << what;
        expectPreviousIntact(what);
    }

    // How many write calls and bytes a successful save of the changed
    // archive makes (saved to another file, so that the previous one stays).
    struct Counters {
        int64_t writes = 0;
        int64_t bytes = 0;
    };
    Counters countSave()
    {
        FaultyFileSystem files; // outlives the archive, which holds its new file through it
        DataLib counting;
        openAndChange(counting);
        counting.setFileSystem(files);
        EXPECT_EQ(0, counting.saveArchiveAs(text(path("count.arch"))));
        counting.setFileSystem(FileSystem::standard());
        return {files.calls(FaultyFileSystem::Op::Write), files.bytesWritten()};
    }

    FaultyFileSystem m_files;

    std::string m_previous;
    std::map<std::string, std::string> m_previousSources;
};

TEST_F(SaveFaultInjectionTest, EveryWriteCallCanFail)
{
    const Counters counters = countSave();
    ASSERT_GT(counters.writes, 10);

    DataLib lib;
    openAndChange(lib);
    for (int64_t n = 1; n <= counters.writes; ++n) {
        expectFailingSave(
            lib, [n](FaultyFileSystem& f) { f.failCall(FaultyFileSystem::Op::Write, n, EIO); },
            "write " + std::to_string(n));
        if (HasFatalFailure())
            return;
    }
    ASSERT_EQ(0, lib.saveArchive());
    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    EXPECT_EQ("changed", reopened.itemById(kPlainItem)->valueText(kDoneField).toUtf8());
    expectSample(reopened);
}

TEST_F(SaveFaultInjectionTest, TheDiskFillsUpAtManyPoints)
{
    const Counters counters = countSave();
    ASSERT_GT(counters.bytes, 300000);

    // The header and document entry byte by byte at their edges, then points
    // spread over the attached-file entries.
    std::vector<int64_t> limits = {0, 1, 100, 101, 164, 165, 180, 181, 280, 281, 282};
    for (int64_t step = 1; step < 60; ++step)
        limits.push_back(counters.bytes * step / 60);
    limits.push_back(counters.bytes - 1);

    DataLib lib;
    openAndChange(lib);
    for (const int64_t limit : limits) {
        expectFailingSave(
            lib, [limit](FaultyFileSystem& f) { f.failAfterBytes(limit); },
            "after " + std::to_string(limit) + " bytes");
        if (HasFatalFailure())
            return;
    }
    ASSERT_EQ(0, lib.saveArchive());
    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    expectSample(reopened);
}

TEST_F(SaveFaultInjectionTest, FailedFlushOrRenameKeepsThePreviousFile)
{
    DataLib lib;
    openAndChange(lib);
    for (const bool syncFails : {true, false}) {
        expectFailingSave(
            lib,
            [syncFails](FaultyFileSystem& f) {
                f.failCall(syncFails ? FaultyFileSystem::Op::Sync : FaultyFileSystem::Op::Rename, 1, EIO);
            },
            syncFails ? "flush" : "rename");
        if (HasFatalFailure())
            return;
    }
}

TEST_F(SaveFaultInjectionTest, FailuresOfALockedSaveKeepTheArchiveLocked)
{
    DataLib lib;
    ASSERT_EQ(0, lib.openArchive(text(archivePath())));
    ASSERT_EQ(0, lib.itemById(kPlainItem)->setValue(kDoneField, text("changed")));
    for (const int64_t n : {1, 2, 3, 5, 8, 13}) {
        m_files.reset();
        m_files.failCall(FaultyFileSystem::Op::Write, n, EIO);
        lib.setFileSystem(m_files);
        EXPECT_NE(0, lib.saveArchive());
        lib.setFileSystem(FileSystem::standard());
        EXPECT_TRUE(lib.isLocked());
        EXPECT_TRUE(lib.isModified());
        EXPECT_TRUE(readAll(archivePath()) == m_previous) << n;
    }
    ASSERT_EQ(0, lib.saveArchive());
    DataLib reopened;
    openAndUnlock(reopened, archivePath());
    EXPECT_EQ("changed", reopened.itemById(kPlainItem)->valueText(kDoneField).toUtf8());
}

} // namespace
