/*
 * Puts bytes into one newly created file through a FileSystem and remembers the first error.
 * createNew() opens and locks the file and resets the state; write() and seek() then work with a
 * position kept here, not in the handle. A failed write, flush or close sets a flag that refuses
 * later writes, seeks and flushes until createNew() succeeds again, and close() reports it once
 * more.
 */
#include "Common/DataLib/FileWriter.h"

#include <cerrno>
#include <cstdint>

FileWriter::~FileWriter()
{
    if (m_handle != FileSystem::kNoHandle)
        (void)m_files->close(m_handle);
}

// Only the first error is kept, as later ones may merely follow from it. A code of 0 becomes EIO,
// so a failed writer has a reason to show.
bool FileWriter::fail(int error) noexcept
{
    m_failed = true;
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
    return false;
}

int FileWriter::createNew(const std::string& path) noexcept
{
    if (m_handle != FileSystem::kNoHandle)
        return EBUSY;
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (const int error = m_files->open(path, FileSystem::OpenMode::ReadWriteNew, handle); error != 0)
        return error;
    // Tells this live file from one left behind by a writer that ended
    // before finishing (LeftoverFiles). A file system without locks only
    // loses that distinction.
    (void)m_files->tryLock(handle, FileSystem::LockMode::Exclusive);
    m_handle = handle;
    m_position = 0;
    m_failed = false;
    m_error = 0;
    m_path = path;
    return 0;
}

bool FileWriter::write(const void* data, size_t length) noexcept
{
    if (m_handle == FileSystem::kNoHandle || m_failed)
        return fail(m_error != 0 ? m_error : EBADF);
    if (length == 0)
        return true;
    size_t done = 0;
    const int error = m_files->writeAt(m_handle, m_position, data, length, done);
    // Moves by what really went out, even when an error follows.
    m_position += done;
    if (error != 0 || done < length)
        return fail(error != 0 ? error : ENOSPC);
    return true;
}

bool FileWriter::seek(uint64_t offset) noexcept
{
    if (m_handle == FileSystem::kNoHandle || m_failed || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    m_position = offset;
    return true;
}

bool FileWriter::sync() noexcept
{
    if (m_handle == FileSystem::kNoHandle || m_failed)
        return false;
    if (const int error = m_files->sync(m_handle); error != 0)
        return fail(error);
    return true;
}

bool FileWriter::close() noexcept
{
    if (m_handle == FileSystem::kNoHandle)
        return false;
    const int error = m_files->close(m_handle);
    m_handle = FileSystem::kNoHandle;
    if (error != 0)
        fail(error);
    return error == 0 && !m_failed;
}

FileSystem::Handle FileWriter::release() noexcept
{
    const FileSystem::Handle handle = m_handle;
    // Without a handle the destructor leaves the file open for its new owner.
    m_handle = FileSystem::kNoHandle;
    return handle;
}
