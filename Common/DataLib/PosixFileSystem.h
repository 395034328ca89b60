#pragma once

#include "Common/DataLib/FileSystem.h"

// The real file system: each call of FileSystem made with the POSIX call of
// the same name (open, pread, pwrite, fsync, fstat, fchmod, fchown, rename,
// unlink, opendir, flock, realpath; copy_file_range for copyRange, with the
// pieces of the default where the kernel cannot copy between the two files). Interrupted calls are repeated. Holds no
// state; FileSystem::standard() is one of these.
class PosixFileSystem : public FileSystem {
public:
    [[nodiscard]] int open(const std::string& path, OpenMode mode, Handle& handle) noexcept override;
    int close(Handle handle) noexcept override;
    [[nodiscard]] int readAt(Handle handle, uint64_t offset, void* data, size_t length, size_t& done) noexcept override;
    [[nodiscard]] int writeAt(Handle handle, uint64_t offset, const void* data, size_t length,
                              size_t& done) noexcept override;
    [[nodiscard]] int copyRange(Handle from, uint64_t fromOffset, Handle to, uint64_t toOffset, uint64_t length,
                                uint64_t& done) noexcept override;
    [[nodiscard]] int sync(Handle handle) noexcept override;
    [[nodiscard]] int statHandle(Handle handle, FileInfo& info) noexcept override;
    [[nodiscard]] int stat(const std::string& path, FileInfo& info, bool followLinks = true) noexcept override;
    [[nodiscard]] int setMode(Handle handle, uint32_t permissions) noexcept override;
    [[nodiscard]] int setOwner(Handle handle, uint32_t owner, uint32_t group) noexcept override;
    [[nodiscard]] int rename(const std::string& from, const std::string& to) noexcept override;
    [[nodiscard]] int unlink(const std::string& path) noexcept override;
    [[nodiscard]] int listFolder(const std::string& path, std::vector<std::string>& names) noexcept override;
    [[nodiscard]] int tryLock(Handle handle, LockMode mode) noexcept override;
    int unlock(Handle handle) noexcept override;
    [[nodiscard]] int resolvePath(const std::string& path, std::string& resolved) noexcept override;
};
