#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/DataLib/FileSystem.h"

// A file system for tests: passes every call on to the real one (or another
// given), counts the calls, and on request fails chosen calls with a chosen
// errno or runs an action just before a chosen call (replacing the file at a
// path, taking a lock in another process...).
//
// Calls are counted per kind from construction or reset(), 1-based. A
// failure set for the n-th call of a kind fails that call and, when sticky,
// every later call of the kind; a failing write writes nothing. Writes can
// also stop after a number of bytes in total (a full disk): the write that
// crosses the limit goes out short and fails with ENOSPC, and so does every
// later one. An action runs once, before the call it is set for is made (and
// before that call's failure is decided).
//
//   FaultyFileSystem files;
//   archive.setFileSystem(files);
//   files.failCall(FaultyFileSystem::Op::Sync, 1, EIO);    // the first flush fails
//   files.before(FaultyFileSystem::Op::Read, 3, [&] { replaceFileAt(path); });
//
// Single-threaded.
class FaultyFileSystem : public FileSystem {
public:
    enum class Op {
        Open,
        Close,
        Read,
        Write,
        Sync,
        StatHandle,
        Stat,
        SetMode,
        SetOwner,
        Rename,
        Unlink,
        List,
        Lock,
        Unlock,
        Resolve,
    };
    static constexpr size_t kOpCount = static_cast<size_t>(Op::Resolve) + 1;

    explicit FaultyFileSystem(FileSystem& real = FileSystem::standard()) : m_real(real) {}

    // The n-th call of op (1-based, counted from now on) fails with error;
    // with sticky, so does every later call of op.
    void failCall(Op op, int64_t nth, int error, bool sticky = true);
    // Writes stop after this many bytes written from now on.
    void failAfterBytes(int64_t bytes);
    // action runs just before the n-th call of op (counted from now on).
    void before(Op op, int64_t nth, std::function<void()> action);
    // Forgets every failure and action and zeroes the counters.
    void reset();

    int64_t calls(Op op) const { return m_calls[index(op)]; }
    int64_t bytesWritten() const { return m_bytes; }
    // The paths passed to open() since the last reset, in call order.
    const std::vector<std::string>& openedPaths() const { return m_opened; }

    [[nodiscard]] int open(const std::string& path, OpenMode mode, Handle& handle) noexcept override;
    int close(Handle handle) noexcept override;
    [[nodiscard]] int readAt(Handle handle, uint64_t offset, void* data, size_t length, size_t& done) noexcept override;
    [[nodiscard]] int writeAt(Handle handle, uint64_t offset, const void* data, size_t length,
                              size_t& done) noexcept override;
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

private:
    struct Failure {
        int64_t nth = 0;
        int error = 0;
        bool sticky = true;
    };
    static size_t index(Op op) { return static_cast<size_t>(op); }
    // Counts the call, runs its action, and gives the errno it must fail
    // with (0: let it through).
    int enter(Op op) noexcept;

    FileSystem& m_real;
    std::array<int64_t, kOpCount> m_calls{};
    std::multimap<size_t, Failure> m_failures;
    std::multimap<std::pair<size_t, int64_t>, std::function<void()>> m_actions;
    int64_t m_byteLimit = -1;
    int64_t m_bytes = 0;
    bool m_diskFull = false;
    std::vector<std::string> m_opened;
};
