/*
 * Writes a new file through a descriptor and can then rename it over another, with a process-wide
 * fault plan able to make these steps fail. The usual order is createNew(), write() and seek(),
 * sync(), close(), then replaceFile(). A failed write, lseek or flush sets m_failed, after which
 * further work is refused and close() returns false. Each non-empty write asks allowedBytes() how
 * much may go out, and writeLoop() reports what did to countBytes().
 */
#include "Common/DataLib/FileWriter.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared by all writers. Once fired is set, writes keep failing until the plan is armed again or
// disarmed.
struct FaultState {
    bool armed = false;
    bool fired = false;
    FileWriter::FaultPlan plan;
    FileWriter::FaultCounters counters;
};

FaultState& faults() noexcept
{
    static FaultState state;
    return state;
}

// How many of length bytes the armed plan lets through for the next write
// call; length when nothing is armed.
size_t allowedBytes(size_t length) noexcept
{
    FaultState& f = faults();
    if (!f.armed)
        return length;
    ++f.counters.writes;
    if (f.fired)
        return 0;
    // With failAtWrite 3, two calls pass and the third is refused. Empty writes return before
    // reaching this function and are not counted.
    if (f.plan.failAtWrite > 0 && f.counters.writes >= f.plan.failAtWrite) {
        f.fired = true;
        return 0;
    }
    if (f.plan.failAfterBytes >= 0) {
        // With a limit of 100 and 80 bytes written, a write of 50 has room for 20: those go out
        // and the call fails. A write of exactly 20 still succeeds.
        const int64_t room = f.plan.failAfterBytes - f.counters.bytes;
        if (room < static_cast<int64_t>(length)) {
            f.fired = true;
            return room > 0 ? static_cast<size_t>(room) : 0;
        }
    }
    return length;
}

void countBytes(size_t written) noexcept
{
    FaultState& f = faults();
    if (f.armed)
        f.counters.bytes += static_cast<int64_t>(written);
}

bool writeLoop(int fd, const uint8_t* bytes, size_t length) noexcept
{
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Treated as a failure, since retrying without progress could loop forever.
        if (n == 0)
            return false;
        countBytes(static_cast<size_t>(n));
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/name" the substring would be empty, so the root is returned explicitly.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

FileWriter::~FileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int FileWriter::createNew(const std::string& path) noexcept
{
    // Refusing here keeps an open descriptor from being overwritten and leaked.
    if (m_fd >= 0)
        return EBUSY;
    if (path.empty() || path.find('\0') != std::string::npos)
        return EINVAL;
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno ? errno : EIO;
    m_fd = fd;
    m_position = 0;
    m_failed = false;
    m_path = path;
    return 0;
}

bool FileWriter::write(const void* data, size_t length) noexcept
{
    if (m_fd < 0 || m_failed) {
        m_failed = true;
        return false;
    }
    if (length == 0)
        return true;
    const size_t allowed = allowedBytes(length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool ok = writeLoop(m_fd, bytes, allowed);
    if (ok)
        m_position += allowed;
    // A write shortened by the plan really puts its allowed part in the file and advances the
    // position, yet counts as failed.
    if (!ok || allowed < length) {
        m_failed = true;
        return false;
    }
    return true;
}

bool FileWriter::seek(uint64_t offset) noexcept
{
    // The bound keeps the cast to a signed offset from turning negative. A refusal here does not
    // mark the writer failed, unlike a failing lseek.
    if (m_fd < 0 || m_failed || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        m_failed = true;
        return false;
    }
    m_position = offset;
    return true;
}

bool FileWriter::sync() noexcept
{
    if (m_fd < 0 || m_failed)
        return false;
    const FaultState& f = faults();
    if (f.armed && f.plan.failSync) {
        m_failed = true;
        return false;
    }
    if (::fsync(m_fd) != 0) {
        m_failed = true;
        return false;
    }
    return true;
}

bool FileWriter::close() noexcept
{
    if (m_fd < 0)
        return false;
    const int rc = ::close(m_fd);
    // Cleared whatever close() returned, so the destructor cannot close the same number again.
    m_fd = -1;
    // On Linux the descriptor is released even when close reports EINTR.
    return rc == 0 && !m_failed;
}

bool FileWriter::replaceFile(const std::string& from, const std::string& to) noexcept
{
    if (from.empty() || to.empty())
        return false;
    const FaultState& f = faults();
    if (f.armed && f.plan.failRename)
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return false;
    // The rename is done; flushing the folder only makes it durable, so a
    // failure here does not undo or fail the replacement.
    const int dir = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

void FileWriter::armFaults(const FaultPlan& plan) noexcept
{
    FaultState& f = faults();
    f.armed = true;
    f.fired = false;
    f.plan = plan;
    f.counters = FaultCounters();
}

void FileWriter::disarmFaults() noexcept
{
    // This zeroes the counters too, so read faultCounters() before disarming.
    faults() = FaultState();
}

FileWriter::FaultCounters FileWriter::faultCounters() noexcept
{
    return faults().counters;
}
