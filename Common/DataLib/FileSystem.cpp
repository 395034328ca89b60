/*
 * Supplies file kind tests on a stored mode, the shared POSIX instance, short English reasons for
 * errno values, and a copy between two open handles. copyRange() moves data through one buffer
 * with readAt() and writeAt() and reports its progress in done. Callers must compare done with
 * length, since reaching the end of the source early also returns 0.
 */
#include "Common/DataLib/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "Common/DataLib/PosixFileSystem.h"

bool FileInfo::isRegular() const noexcept
{
    return S_ISREG(mode);
}

bool FileInfo::isFolder() const noexcept
{
    return S_ISDIR(mode);
}

bool FileInfo::isLink() const noexcept
{
    return S_ISLNK(mode);
}

FileSystem& FileSystem::standard() noexcept
{
    // Built on the first call; the language guards this against concurrent first calls.
    static PosixFileSystem instance;
    return instance;
}

std::string FileSystem::systemReason(int error)
{
    switch (error) {
    case 0: return "no error";
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "read-only file system";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "no such file or folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "it is a folder";
    case EEXIST: return "the file exists already";
    case EIO: return "input/output error of the device";
    case ENAMETOOLONG: return "the file name is too long";
    case ELOOP: return "too many symbolic links";
    case EMFILE:
    case ENFILE: return "too many open files";
    case ENOMEM: return "out of memory";
    case EFBIG: return "the file is too large";
    case EXDEV: return "the files are on different file systems";
    case EBUSY: return "the file is busy";
    case ETXTBSY: return "the file is in use";
    case EWOULDBLOCK: return "it is locked by another program";
    case EINVAL: return "the name or request is not valid";
    case ENXIO:
    case ENODEV: return "no such device";
    case ESTALE: return "the network file handle is stale";
    default: break;
    }
    char buffer[256] = {};
    // This variant may return a text of its own and leave buffer untouched, so only the returned
    // pointer is read.
    const char* text = strerror_r(error, buffer, sizeof buffer); // GNU variant
    std::string reason = text ? text : "unknown error";
    // Lowers the first letter to match the texts above, unless a capital follows it: "Connection
    // refused" becomes "connection refused", while a text starting with "RPC" stays.
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && (reason.size() < 2 || reason[1] > 'Z'))
        reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
    return reason;
}

int FileSystem::copyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t toOffset, uint64_t length,
                          uint64_t& done) noexcept
{
    done = 0;
    std::vector<uint8_t> piece;
    try {
        // Holds at most 1 MiB: a length of 2.5 MiB goes through as 1, 1 and 0.5 MiB.
        piece.resize(static_cast<size_t>(std::min<uint64_t>(length, uint64_t(1) << 20)));
    } catch (...) {
        // An exception leaving this noexcept function would end the program, so it becomes an
        // errno.
        return ENOMEM;
    }
    while (done < length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(length - done, piece.size()));
        size_t got = 0;
        if (const int error = readAt(from, fromOffset + done, piece.data(), want, got); error != 0)
            return error;
        if (got == 0)
            return 0; // the end of from
        size_t written = 0;
        const int error = writeAt(to, toOffset + done, piece.data(), got, written);
        // Added before the error test, so done includes what a failed write still managed to
        // store.
        done += written;
        if (error != 0)
            return error;
        if (got < want)
            return 0;
    }
    return 0;
}
