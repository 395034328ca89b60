#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A regular file opened for reading raw bytes: reads that fill the whole
// request unless the end of the file comes first, absolute seeks, and the
// file's size and identity as they were when it was opened. Closed when
// destroyed. Single-threaded.
class FileReader {
public:
    FileReader() noexcept = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens the file (links are followed). 0, or an errno; a folder or other
    // non-regular file gives EISDIR or EINVAL.
    [[nodiscard]] int open(const std::string& path) noexcept;
    bool isOpen() const noexcept { return m_fd >= 0; }
    void close() noexcept;

    // Reads up to length bytes; fewer only at the end of the file or on a
    // read error (failed() then tells which). Returns the number read.
    size_t read(void* data, size_t length) noexcept;
    // read() of exactly length bytes; false on a short read.
    [[nodiscard]] bool readExact(void* data, size_t length) noexcept { return read(data, length) == length; }
    // Absolute seek; any offset up to the file's size is valid.
    [[nodiscard]] bool seek(uint64_t offset) noexcept;
    uint64_t position() const noexcept { return m_position; }
    uint64_t size() const noexcept { return m_size; }
    bool failed() const noexcept { return m_failed; }

    // The file at path is this very file (same device and inode).
    bool isSameFile(const std::string& path) const noexcept;

private:
    int m_fd = -1;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    bool m_failed = false;
};
