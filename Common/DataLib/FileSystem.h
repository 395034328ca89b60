#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the file system says about one file (stat).
struct FileInfo {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0; // modification time, nanoseconds since 1970
    uint32_t mode = 0;      // type and permission bits, as st_mode
    uint32_t owner = 0;
    uint32_t group = 0;

    bool isRegular() const noexcept;
    bool isFolder() const noexcept;
    bool isLink() const noexcept;
    uint32_t permissions() const noexcept { return mode & 07777; }
    // The same file: same device and inode.
    bool sameFileAs(const FileInfo& other) const noexcept { return device == other.device && inode == other.inode; }
};

// The one way the archive library reaches files. Every open, read, write,
// flush, rename, stat, folder listing, lock and removal of the library goes
// through an object of this interface, so that tests can put a double in its
// place that fails any call or changes the file system between two calls
// (tests/support/FaultyFileSystem.h).
//
// standard() is the real file system (POSIX calls); a DataLib uses it unless
// it is given another one (DataLib::setFileSystem), and so do FileReader,
// FileWriter and ArchiveLock unless given one.
//
// Conventions of every call:
//   - the result is 0 or an errno value (ENOENT, EACCES, ENOSPC, EROFS, EIO,
//     ...), never -1; systemReason() turns it into words for the user;
//   - paths are native (UTF-8) and must not hold a zero byte (EINVAL);
//   - a Handle is an open file; it stays valid, and keeps naming the file it
//     was opened on, until close(), even when the file is renamed over or
//     removed meanwhile;
//   - calls are noexcept and single-threaded per handle.
class FileSystem {
public:
    using Handle = int;
    static constexpr Handle kNoHandle = -1;

    enum class OpenMode {
        Read,          // existing file, read only; links followed; never blocks on a FIFO
        ReadWriteNew,  // a new file, mode 0600: fails with EEXIST when the name is taken, links never followed
        WriteExisting, // an existing file for writing, without truncating (a probe that writing is allowed)
        Append,        // for appending, created 0600 when missing; every write goes to the end
        Truncate,      // for writing, created 0600 when missing, emptied when present
        LockFile, // a lock file: opened for reading, created 0644 when missing (it stays empty), links not followed
    };
    enum class LockMode { Exclusive, Shared };

    virtual ~FileSystem() = default;

    // The real file system of the process.
    static FileSystem& standard() noexcept;
    // The system's reason for an errno value in plain words, lower case, for
    // messages: "no space left on the device", "read-only file system",
    // "permission denied", ...
    static std::string systemReason(int error);

    [[nodiscard]] virtual int open(const std::string& path, OpenMode mode, Handle& handle) noexcept = 0;
    // Closes the handle (always released, even when an error is returned).
    virtual int close(Handle handle) noexcept = 0;
    // Reads up to length bytes at offset; done is less than length only at
    // the end of the file or on an error (then returned).
    [[nodiscard]] virtual int readAt(Handle handle, uint64_t offset, void* data, size_t length,
                                     size_t& done) noexcept = 0;
    // Writes all length bytes at offset (at the end for an Append handle);
    // done tells how many went out before an error.
    [[nodiscard]] virtual int writeAt(Handle handle, uint64_t offset, const void* data, size_t length,
                                      size_t& done) noexcept = 0;
    // Copies length bytes at fromOffset of from to toOffset of to; done
    // tells how many were copied (fewer only at the end of from or on an
    // error). The real file system lets the kernel copy (copy_file_range: a
    // reflink where the file system offers one, no pass through user space);
    // this default reads and writes in pieces through readAt and writeAt.
    [[nodiscard]] virtual int copyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t toOffset, uint64_t length,
                                        uint64_t& done) noexcept;
    // Flushes the file's data and size to the disk (fsync).
    [[nodiscard]] virtual int sync(Handle handle) noexcept = 0;
    [[nodiscard]] virtual int statHandle(Handle handle, FileInfo& info) noexcept = 0;
    // followLinks false describes a symbolic link itself (lstat).
    [[nodiscard]] virtual int stat(const std::string& path, FileInfo& info, bool followLinks = true) noexcept = 0;
    // Permission bits of an open file (fchmod).
    [[nodiscard]] virtual int setMode(Handle handle, uint32_t permissions) noexcept = 0;
    // Owner and group of an open file (fchown); EPERM where the process may
    // not give the file away.
    [[nodiscard]] virtual int setOwner(Handle handle, uint32_t owner, uint32_t group) noexcept = 0;
    // Renames from over to in one step (an existing to is replaced
    // atomically), then flushes the folder of to so that the rename survives
    // a crash. Nothing changed when an error is returned.
    [[nodiscard]] virtual int rename(const std::string& from, const std::string& to) noexcept = 0;
    [[nodiscard]] virtual int unlink(const std::string& path) noexcept = 0;
    // The names in a folder, without "." and "..", in no particular order.
    [[nodiscard]] virtual int listFolder(const std::string& path, std::vector<std::string>& names) noexcept = 0;
    // An advisory lock of the kernel on an open file (flock): released by
    // unlock(), by close() and when the process ends, however it ends. Never
    // waits: EWOULDBLOCK when another open file holds a lock that conflicts.
    // Two handles of one process conflict like two processes.
    [[nodiscard]] virtual int tryLock(Handle handle, LockMode mode) noexcept = 0;
    virtual int unlock(Handle handle) noexcept = 0;
    // The path with every link resolved (realpath); the file must exist.
    [[nodiscard]] virtual int resolvePath(const std::string& path, std::string& resolved) noexcept = 0;
};
