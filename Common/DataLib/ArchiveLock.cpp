/*
 * Guards changes to an archive with an advisory lock on a file beside it. acquire() drops what is
 * held, derives the lock path, opens that file and polls for the lock; the open handle then stands
 * for the lock until release() or the destructor closes it. covers() derives the path afresh and
 * compares it with the one stored.
 */
#include "Common/DataLib/ArchiveLock.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

constexpr int kRetryMilliseconds = 20;

} // namespace

ArchiveLock::~ArchiveLock()
{
    release();
}

std::string ArchiveLock::lockPathFor(FileSystem& files, const std::string& archivePath)
{
    std::string path = archivePath;
    std::string resolved;
    FileInfo info;
    if (files.stat(archivePath, info, false) == 0 && info.isLink() && files.resolvePath(archivePath, resolved) == 0)
        path = resolved;
    // "/data/wallet.arch" splits at index 5 into "/data/" and "wallet.arch" and gives
    // "/data/.wallet.arch.lock".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".lock";
}

int ArchiveLock::acquire(const std::string& archivePath, int waitMilliseconds) noexcept
{
    release();
    std::string lockPath;
    try {
        lockPath = lockPathFor(*m_files, archivePath);
    } catch (...) {
        return ENOMEM;
    }
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (const int error = m_files->open(lockPath, FileSystem::OpenMode::LockFile, handle); error != 0)
        return error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        const int error = m_files->tryLock(handle, FileSystem::LockMode::Exclusive);
        if (error == 0)
            break;
        // A file system without locks (some network mounts) cannot keep two
        // programs apart: the saves go on, still refusing a file that
        // changed since it was read.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS)
            break;
        // The deadline is checked after a try, so a wait of 0 still makes one. With 50 the tries
        // come at about 0, 20, 40 and 60 ms, and the last one gives up. An error other than
        // EWOULDBLOCK ends the loop at once.
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            (void)m_files->close(handle);
            return error;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMilliseconds));
    }
    m_handle = handle;
    try {
        m_lockPath = std::move(lockPath);
    } catch (...) {
    }
    return 0;
}

void ArchiveLock::release() noexcept
{
    if (m_handle == FileSystem::kNoHandle)
        return;
    (void)m_files->unlock(m_handle);
    (void)m_files->close(m_handle);
    m_handle = FileSystem::kNoHandle;
    m_lockPath.clear();
}

bool ArchiveLock::covers(const std::string& archivePath) const
{
    return isHeld() && lockPathFor(*m_files, archivePath) == m_lockPath;
}
