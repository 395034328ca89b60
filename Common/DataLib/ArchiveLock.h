#pragma once

#include <string>

#include "Common/DataLib/FileSystem.h"

// The lock every save of an archive takes: an exclusive advisory lock of the
// kernel (flock) on a lock file beside the archive, named after it with a dot
// in front and ".lock" behind ("wallet.arch" has ".wallet.arch.lock";
// doc/file-access.md). Programs that change the archive take it from before
// they read the file until their new version has been renamed into place, so
// two changes never interleave; programs that only read take no lock. The
// lock file is created empty with mode 0644 when missing (everyone who may
// change a shared archive must be able to lock it) and never removed
// (removing it would let two programs lock two different files). On a file
// system that offers no locks the lock is taken as given (the check that the
// file did not change since it was read still guards the save). The kernel
// releases the lock when its holder ends, however it ends, so a crashed
// program never blocks the archive.
//
// Two ArchiveLock objects conflict even inside one process. Single-threaded.
class ArchiveLock {
public:
    // files must outlive the lock.
    explicit ArchiveLock(FileSystem& files = FileSystem::standard()) noexcept : m_files(&files) {}
    // Releases the lock.
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    // The lock file of the archive at path: links of an existing archive are
    // resolved first, so that every name of one file shares one lock.
    static std::string lockPathFor(FileSystem& files, const std::string& archivePath);

    // Takes the lock of the archive at path, trying again until
    // waitMilliseconds have passed (0: one try). 0; EWOULDBLOCK when another
    // holder kept it all that time; the errno of creating or opening the lock
    // file (a read-only folder, say). A lock held already is released first.
    [[nodiscard]] int acquire(const std::string& archivePath, int waitMilliseconds) noexcept;
    void release() noexcept;
    bool isHeld() const noexcept { return m_handle != FileSystem::kNoHandle; }
    // The lock file held ("" when none).
    const std::string& lockPath() const noexcept { return m_lockPath; }
    // This lock is the lock of the archive at path.
    bool covers(const std::string& archivePath) const;

private:
    FileSystem* m_files;
    FileSystem::Handle m_handle = FileSystem::kNoHandle;
    std::string m_lockPath;
};
