/*
 * Reads an opened file at an offset the reader itself keeps, handing that offset to
 * FileSystem::readAt() for each read. open() or adopt() must succeed first; both drop the previous
 * handle, and on success start again at offset 0 with the error state cleared. The FileInfo taken
 * from the handle then bounds seek() and identifies the file.
 */
#include "Common/DataLib/FileReader.h"

#include <cerrno>

FileReader::~FileReader()
{
    close();
}

int FileReader::open(const std::string& path, bool anyKind) noexcept
{
    close();
    FileSystem::Handle handle = FileSystem::kNoHandle;
    if (const int error = m_files->open(path, FileSystem::OpenMode::Read, handle); error != 0)
        return error;
    FileInfo info;
    // Asks the open handle, not the path, so kind, size and identity belong to the file that will
    // be read.
    if (const int error = m_files->statHandle(handle, info); error != 0) {
        (void)m_files->close(handle);
        return error;
    }
    if (!info.isRegular()) {
        if (!anyKind) {
            (void)m_files->close(handle);
            return info.isFolder() ? EISDIR : EINVAL;
        }
        info.size = 0;
    }
    m_handle = handle;
    m_info = info;
    m_position = 0;
    m_failed = false;
    m_error = 0;
    return 0;
}

int FileReader::adopt(FileSystem::Handle handle) noexcept
{
    close();
    FileInfo info;
    if (const int error = m_files->statHandle(handle, info); error != 0) {
        (void)m_files->close(handle);
        return error;
    }
    m_handle = handle;
    m_info = info;
    m_position = 0;
    m_failed = false;
    m_error = 0;
    return 0;
}

void FileReader::close() noexcept
{
    if (m_handle != FileSystem::kNoHandle)
        (void)m_files->close(m_handle);
    m_handle = FileSystem::kNoHandle;
}

size_t FileReader::read(void* data, size_t length) noexcept
{
    if (m_handle == FileSystem::kNoHandle) {
        m_failed = true;
        if (m_error == 0)
            m_error = EBADF;
        return 0;
    }
    size_t done = 0;
    const int error = m_files->readAt(m_handle, m_position, data, length, done);
    if (error != 0) {
        m_failed = true;
        if (m_error == 0)
            m_error = error;
    }
    // Bytes delivered before an error still count, so the position stays in step with what the
    // caller received.
    m_position += done;
    return done;
}

bool FileReader::seek(uint64_t offset) noexcept
{
    // The size itself is allowed: in a file of 10 bytes, 10 is accepted and 11 refused, leaving
    // the position unchanged.
    if (m_handle == FileSystem::kNoHandle || offset > m_info.size)
        return false;
    m_position = offset;
    return true;
}

bool FileReader::isSameFile(const std::string& path) const noexcept
{
    if (m_handle == FileSystem::kNoHandle)
        return false;
    FileInfo other;
    return m_files->stat(path, other) == 0 && other.sameFileAs(m_info);
}

int64_t FileReader::sizeOf(const std::string& path, FileSystem& files) noexcept
{
    FileReader reader(files);
    if (reader.open(path) != 0)
        return -1;
    return static_cast<int64_t>(reader.size());
}
