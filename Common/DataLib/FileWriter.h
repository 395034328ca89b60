#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/DataLib/FileSystem.h"

// The one way the archive library writes files: a new file made through a
// FileSystem, written whole or not at all, flushed to disk on request. Tests
// make writes, flushes or renames fail by giving it a double of the file
// system (tests/support/FaultyFileSystem.h). Single-threaded.
class FileWriter {
public:
    // files must outlive the writer.
    explicit FileWriter(FileSystem& files = FileSystem::standard()) noexcept : m_files(&files) {}
    // Closes the handle (without flushing); the file stays on disk.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Creates a file that must not exist yet, for reading and writing, with
    // mode 0600. An existing file or link of that name is never opened or
    // followed. The file is locked exclusively (flock) while it is open, so
    // that a file being written is told from one left behind by a crash.
    // 0, EEXIST when the name is taken, another errno otherwise.
    [[nodiscard]] int createNew(const std::string& path) noexcept;

    // Writes all length bytes at the current position. false on any failure
    // (the file may then hold part of the bytes); after a failure every later
    // write fails too.
    [[nodiscard]] bool write(const void* data, size_t length) noexcept;
    [[nodiscard]] bool seek(uint64_t offset) noexcept;
    uint64_t position() const noexcept { return m_position; }
    // Flushes the file's data and size to the disk (fsync).
    [[nodiscard]] bool sync() noexcept;
    // Closes the handle; false when the close or an earlier call failed.
    [[nodiscard]] bool close() noexcept;
    // Hands the open handle over to the caller (who closes it); the writer
    // is closed afterwards.
    FileSystem::Handle release() noexcept;
    bool isOpen() const noexcept { return m_handle != FileSystem::kNoHandle; }
    FileSystem::Handle handle() const noexcept { return m_handle; }
    bool failed() const noexcept { return m_failed; }
    // The errno of the first failure (0 when nothing failed).
    int error() const noexcept { return m_error; }
    const std::string& path() const noexcept { return m_path; }
    FileSystem& fileSystem() const noexcept { return *m_files; }

private:
    bool fail(int error) noexcept;

    FileSystem* m_files;
    FileSystem::Handle m_handle = FileSystem::kNoHandle;
    uint64_t m_position = 0;
    bool m_failed = false;
    int m_error = 0;
    std::string m_path;
};
