/*
 * Reads a regular file through a POSIX descriptor. A successful open() records size, device and
 * inode; seek() and isSameFile() compare against these, so a file that grows later does not widen
 * the seek range. Closing resets only the descriptor.
 */
#include "Common/DataLib/FileReader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileReader::~FileReader()
{
    close();
}

int FileReader::open(const std::string& path) noexcept
{
    close();
    // An embedded NUL would cut the path short at c_str() and open a different file.
    if (path.empty() || path.find('\0') != std::string::npos)
        return EINVAL;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a FIFO must not block
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno ? errno : EIO;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved first because close() may overwrite errno.
        const int error = errno ? errno : EIO;
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    // Members change only after all checks, so a refused file leaves the reader closed.
    m_fd = fd;
    m_position = 0;
    m_size = static_cast<uint64_t>(st.st_size);
    m_device = static_cast<uint64_t>(st.st_dev);
    m_inode = static_cast<uint64_t>(st.st_ino);
    m_failed = false;
    return 0;
}

void FileReader::close() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

size_t FileReader::read(void* data, size_t length) noexcept
{
    if (m_fd < 0) {
        m_failed = true;
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        // One call may deliver less than asked, hence the loop; 0 means end of file and does not
        // set m_failed.
        const ssize_t n = ::read(m_fd, bytes + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_failed = true;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    m_position += done;
    return done;
}

bool FileReader::seek(uint64_t offset) noexcept
{
    if (m_fd < 0 || offset > m_size)
        return false;
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return false;
    m_position = offset;
    return true;
}

bool FileReader::isSameFile(const std::string& path) const noexcept
{
    if (m_fd < 0 || path.empty() || path.find('\0') != std::string::npos)
        return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // Inode numbers are unique only within one device, so both must match.
    return static_cast<uint64_t>(st.st_dev) == m_device && static_cast<uint64_t>(st.st_ino) == m_inode;
}
