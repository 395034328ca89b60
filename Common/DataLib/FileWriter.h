#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The one way the archive library writes files: a file descriptor opened for
// writing, written whole or not at all, flushed to disk on request, and put in
// place of another file in one atomic rename.
//
// Tests can arm a process-wide fault plan that makes writes, flushes or
// renames fail at a chosen point (after a number of bytes, or at the n-th
// write call counted from arming), so that every failure path of a save can
// be driven. Disarmed (the default), the plan costs one branch per call.
// Single-threaded, like the rest of the library.
class FileWriter {
public:
    // What fails once armed. Counters start at zero when the plan is armed.
    struct FaultPlan {
        // Writes stop after this many bytes in total: the write that crosses
        // the limit goes out short and fails, and so does every later one
        // (a full disk). -1: no limit.
        int64_t failAfterBytes = -1;
        // The n-th write call (1-based) fails without writing anything, and
        // so does every later one. -1: none.
        int64_t failAtWrite = -1;
        bool failSync = false;   // sync() fails
        bool failRename = false; // replaceFile() fails before renaming
    };
    struct FaultCounters {
        int64_t writes = 0; // write calls since arming
        int64_t bytes = 0;  // bytes written since arming
    };

    FileWriter() noexcept = default;
    // Closes the descriptor (without flushing); the file stays on disk.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Creates a file that must not exist yet, for writing only, with mode
    // 0600. An existing file or link of that name is never opened or
    // followed. 0, EEXIST when the name is taken, another errno otherwise.
    [[nodiscard]] int createNew(const std::string& path) noexcept;

    // Writes all length bytes at the current position. false on any failure
    // (the file may then hold part of the bytes); after a failure every later
    // write fails too.
    [[nodiscard]] bool write(const void* data, size_t length) noexcept;
    [[nodiscard]] bool seek(uint64_t offset) noexcept;
    uint64_t position() const noexcept { return m_position; }
    // Flushes the file's data and size to the disk (fsync).
    [[nodiscard]] bool sync() noexcept;
    // Closes the descriptor; false when the close reported an error.
    [[nodiscard]] bool close() noexcept;
    bool isOpen() const noexcept { return m_fd >= 0; }
    bool failed() const noexcept { return m_failed; }
    const std::string& path() const noexcept { return m_path; }

    // Renames from over to in one step (an existing file at to is replaced
    // atomically), then flushes the folder of to so that the rename itself
    // survives a crash. false when the rename failed (nothing changed).
    [[nodiscard]] static bool replaceFile(const std::string& from, const std::string& to) noexcept;

    // Test hook: arms the plan and zeroes the counters (a default plan only
    // counts). disarmFaults() restores normal behaviour.
    static void armFaults(const FaultPlan& plan) noexcept;
    static void disarmFaults() noexcept;
    static FaultCounters faultCounters() noexcept;

private:
    int m_fd = -1;
    uint64_t m_position = 0;
    bool m_failed = false;
    std::string m_path;
};
