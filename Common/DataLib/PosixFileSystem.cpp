/*
 * Carries out file operations with POSIX calls and turns each outcome into an error number, 0 for
 * success and an errno value or a fixed code otherwise. Paths pass usable() before they reach the
 * system, and results go out through reference parameters. A handle from open() serves the
 * reading, writing, copying, stat and locking methods until close(). Nothing may throw, so the
 * methods that build strings or lists turn exceptions into ENOMEM.
 */
#include "Common/DataLib/PosixFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path with a NUL inside would be cut short by c_str() and name a different file, so it is
// refused along with the empty one.
bool usable(const std::string& path) noexcept
{
    return !path.empty() && path.find('\0') == std::string::npos;
}

// Callers read 0 as success, so a failed call that left errno at 0 is reported as EIO.
int lastError() noexcept
{
    return errno != 0 ? errno : EIO;
}

void fill(const struct stat& st, FileInfo& info) noexcept
{
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    // A negative size would become a huge unsigned number; it counts as 0.
    info.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.mode = static_cast<uint32_t>(st.st_mode);
    info.owner = static_cast<uint32_t>(st.st_uid);
    info.group = static_cast<uint32_t>(st.st_gid);
}

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path)
{
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

int PosixFileSystem::open(const std::string& path, OpenMode mode, Handle& handle) noexcept
{
    // Set first, so that each failure below leaves the caller with kNoHandle.
    handle = kNoHandle;
    if (!usable(path))
        return EINVAL;
    // Close-on-exec in every mode: programs started by this process do not inherit the descriptor,
    // nor a lock held through it.
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read:
        flags |= O_RDONLY | O_NONBLOCK; // a FIFO must not block
        break;
    // O_EXCL makes an existing name an error (EEXIST), even when it is a dangling symbolic link,
    // so an existing file is never opened here.
    case OpenMode::ReadWriteNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
    // Without O_CREAT a missing file is an error. O_NONBLOCK makes a FIFO that has no reader fail
    // at once instead of waiting for one.
    case OpenMode::WriteExisting: flags |= O_WRONLY | O_NONBLOCK; break;
    // On Linux, pwrite on a descriptor opened with O_APPEND adds at the end whatever offset it is
    // given, so writeAt() appends on such a handle.
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case OpenMode::Truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    // Reading is enough because flock does not ask for write access; users who may only read the
    // lock file can therefore lock it too. An existing file is opened with its contents untouched.
    case OpenMode::LockFile: flags |= O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK; break;
    }
    int fd;
    do {
        // A lock file is empty and shared by everyone who may change the
        // archive (a group's archive too); every other new file is private.
        fd = ::open(path.c_str(), flags, mode == OpenMode::LockFile ? 0644 : 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return lastError();
    handle = fd;
    return 0;
}

int PosixFileSystem::close(Handle handle) noexcept
{
    if (handle < 0)
        return EBADF;
    // On Linux the descriptor is released even when close reports EINTR.
    return ::close(handle) == 0 ? 0 : lastError();
}

// Repeats pread until length bytes have arrived or the file ends. A short read is not an error:
// with a file of 10 bytes, offset 6 and length 8, done becomes 4 and the result is 0, so callers
// must compare done with length.
int PosixFileSystem::readAt(Handle handle, uint64_t offset, void* data, size_t length, size_t& done) noexcept
{
    done = 0;
    auto* bytes = static_cast<uint8_t*>(data);
    while (done < length) {
        const ssize_t n = ::pread(handle, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Repeats pwrite until everything is written. Success means done equals length; on an error done
// tells how many bytes were written before it.
int PosixFileSystem::writeAt(Handle handle, uint64_t offset, const void* data, size_t length, size_t& done) noexcept
{
    done = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (done < length) {
        const ssize_t n = ::pwrite(handle, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lastError();
        }
        // No progress without an error would repeat forever, so it is reported as a full disk.
        if (n == 0)
            return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int PosixFileSystem::copyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t toOffset, uint64_t length,
                               uint64_t& done) noexcept
{
    done = 0;
    while (done < length) {
        // The kernel advances these two copies, not the handles' own file positions. They are
        // worked out again from done in each round, which keeps both sides in step after a partial
        // copy.
        auto in = static_cast<off_t>(fromOffset + done);
        auto out = static_cast<off_t>(toOffset + done);
        // Asks for at most 1 GiB at a time, which also keeps the 64-bit length within size_t; 2.5
        // GiB take at least three calls.
        const ssize_t n = ::copy_file_range(
            from, &in, to, &out, static_cast<size_t>(std::min<uint64_t>(length - done, uint64_t(1) << 30)), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Files the kernel cannot copy between (other file systems on old
            // kernels, special files): the pieces of the default.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL || errno == ETXTBSY) {
                // The default goes on from where the kernel stopped and counts its own part in
                // rest, so done covers both parts even when it fails midway.
                uint64_t rest = 0;
                const int error =
                    FileSystem::copyRange(from, fromOffset + done, to, toOffset + done, length - done, rest);
                done += rest;
                return error;
            }
            return lastError();
        }
        if (n == 0)
            break; // the end of from
        done += static_cast<uint64_t>(n);
    }
    return 0;
}

int PosixFileSystem::sync(Handle handle) noexcept
{
    return ::fsync(handle) == 0 ? 0 : lastError();
}

int PosixFileSystem::statHandle(Handle handle, FileInfo& info) noexcept
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return lastError();
    fill(st, info);
    return 0;
}

int PosixFileSystem::stat(const std::string& path, FileInfo& info, bool followLinks) noexcept
{
    if (!usable(path))
        return EINVAL;
    struct stat st {};
    // Without followLinks a symbolic link is described itself, not its target.
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return lastError();
    fill(st, info);
    return 0;
}

int PosixFileSystem::setMode(Handle handle, uint32_t permissions) noexcept
{
    // The mask drops the file type bits, so a mode from FileInfo can be passed as it is: 0100644
    // becomes 0644. The set-user-ID, set-group-ID and sticky bits are kept.
    return ::fchmod(handle, static_cast<mode_t>(permissions & 07777)) == 0 ? 0 : lastError();
}

int PosixFileSystem::setOwner(Handle handle, uint32_t owner, uint32_t group) noexcept
{
    // An owner or group with all 32 bits set equals -1 for fchown, which leaves that one
    // unchanged.
    return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? 0 : lastError();
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) noexcept
{
    if (!usable(from) || !usable(to))
        return EINVAL;
    // Replaces an existing target in one step, so others see either the old file or the new one.
    // Both paths must be on the same file system, otherwise this fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return lastError();
    // The rename is done; flushing the folder only makes it durable, so a
    // failure here does not undo or fail the replacement.
    const int dir = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return 0;
}

int PosixFileSystem::unlink(const std::string& path) noexcept
{
    if (!usable(path))
        return EINVAL;
    return ::unlink(path.c_str()) == 0 ? 0 : lastError();
}

int PosixFileSystem::listFolder(const std::string& path, std::vector<std::string>& names) noexcept
{
    names.clear();
    if (!usable(path))
        return EINVAL;
    // Closes the folder on every way out, including an exception from the string or the vector.
    struct DirCloser {
        void operator()(DIR* dir) const noexcept { ::closedir(dir); }
    };
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir)
        return lastError();
    try {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared before each call because building the strings in between may change it.
        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
            errno = 0;
        }
        // The names read before the failure stay in the list.
        if (errno != 0)
            return lastError();
    } catch (...) {
        return ENOMEM;
    }
    return 0;
}

int PosixFileSystem::tryLock(Handle handle, LockMode mode) noexcept
{
    // LOCK_NB makes flock return at once when the lock is taken, instead of waiting for its
    // holder.
    const int operation = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(handle, operation) == 0)
            return 0;
        // A lock held elsewhere is reported as EWOULDBLOCK, under either name of the error, so
        // callers need to test for one value. The lock belongs to the open file, so a second
        // open() of the same file in this process conflicts too.
        if (errno != EINTR)
            return errno == EAGAIN ? EWOULDBLOCK : lastError();
    }
}

int PosixFileSystem::unlock(Handle handle) noexcept
{
    return ::flock(handle, LOCK_UN) == 0 ? 0 : lastError();
}

int PosixFileSystem::resolvePath(const std::string& path, std::string& resolved) noexcept
{
    if (!usable(path))
        return EINVAL;
    // With a null buffer realpath allocates the result, which must be freed on both ways out
    // below. The path has to exist, since its symbolic links are followed.
    char* result = ::realpath(path.c_str(), nullptr);
    if (!result)
        return lastError();
    try {
        resolved = result;
    } catch (...) {
        std::free(result);
        return ENOMEM;
    }
    std::free(result);
    return 0;
}
