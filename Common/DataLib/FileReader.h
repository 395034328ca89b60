#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/DataLib/FileSystem.h"

// A regular file opened for reading raw bytes through a FileSystem: reads
// that fill the whole request unless the end of the file comes first,
// absolute seeks, and the file's identity as it was when it was opened. The
// file read stays the one opened even when another file is renamed over its
// path meanwhile. Closed when destroyed. Single-threaded.
class FileReader {
public:
    // files must outlive the reader.
    explicit FileReader(FileSystem& files = FileSystem::standard()) noexcept : m_files(&files) {}
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens the file (links are followed). 0, or an errno; unless anyKind,
    // a folder or other non-regular file gives EISDIR or EINVAL (with
    // anyKind it opens, and reading it may fail; its size is then 0 and
    // seeks beyond 0 fail).
    [[nodiscard]] int open(const std::string& path, bool anyKind = false) noexcept;
    // Takes over a handle of files opened for reading (the reader closes
    // it). 0, or the errno of sizing it (the handle is closed then).
    [[nodiscard]] int adopt(FileSystem::Handle handle) noexcept;
    bool isOpen() const noexcept { return m_handle != FileSystem::kNoHandle; }
    void close() noexcept;

    // Reads up to length bytes; fewer only at the end of the file or on a
    // read error (failed() and error() then tell). Returns the number read.
    size_t read(void* data, size_t length) noexcept;
    // read() of exactly length bytes; false on a short read.
    [[nodiscard]] bool readExact(void* data, size_t length) noexcept { return read(data, length) == length; }
    // Absolute seek; any offset up to the file's size is valid.
    [[nodiscard]] bool seek(uint64_t offset) noexcept;
    uint64_t position() const noexcept { return m_position; }
    uint64_t size() const noexcept { return m_info.size; }
    // The file as it was when it was opened.
    const FileInfo& info() const noexcept { return m_info; }
    bool failed() const noexcept { return m_failed; }
    // The errno of the first failed read (0 when none failed).
    int error() const noexcept { return m_error; }
    FileSystem& fileSystem() const noexcept { return *m_files; }
    FileSystem::Handle handle() const noexcept { return m_handle; }

    // The size of the regular file at path, or -1 when it cannot be opened
    // for reading.
    static int64_t sizeOf(const std::string& path, FileSystem& files = FileSystem::standard()) noexcept;

    // The file at path is this very file (same device and inode).
    bool isSameFile(const std::string& path) const noexcept;

private:
    FileSystem* m_files;
    FileSystem::Handle m_handle = FileSystem::kNoHandle;
    uint64_t m_position = 0;
    FileInfo m_info;
    bool m_failed = false;
    int m_error = 0;
};
