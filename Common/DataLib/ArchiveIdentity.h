#pragma once

#include <cstdint>
#include <string>

#include "Common/DataLib/FileSystem.h"

class FileReader;

// What tells one version of an archive file from another: the file's device,
// inode, size and modification time in nanoseconds, and the sizes and
// checksums of the data document in its header. Taken when an archive is read
// or written, and compared with what stands at the archive's path before the
// next save writes over it (a sync tool, another program or a second copy of
// this one may have put another version there meanwhile).
class ArchiveIdentity {
public:
    ArchiveIdentity() = default;

    // The identity of the open archive file (its header is read at offset
    // 165). 0, ENODATA for a file too short to be an archive, or the errno of
    // the failed call.
    [[nodiscard]] static int of(FileReader& file, ArchiveIdentity& identity) noexcept;
    // The identity of the file at path as it is now (links followed). 0,
    // ENOENT when nothing stands there, another errno.
    [[nodiscard]] static int at(FileSystem& files, const std::string& path, ArchiveIdentity& identity) noexcept;
    // From the file's description and the document sizes written.
    static ArchiveIdentity from(const FileInfo& info, uint32_t compressedLength, uint32_t documentLength,
                                uint32_t documentChecksum, uint32_t compressedChecksum) noexcept;

    // Nothing known (an archive never read or written).
    bool isKnown() const noexcept { return m_known; }
    // Every part equal. Two unknown identities are equal.
    bool operator==(const ArchiveIdentity& other) const noexcept;
    bool operator!=(const ArchiveIdentity& other) const noexcept { return !(*this == other); }

    uint64_t device() const noexcept { return m_info.device; }
    uint64_t inode() const noexcept { return m_info.inode; }
    uint64_t size() const noexcept { return m_info.size; }
    int64_t modifiedNs() const noexcept { return m_info.modifiedNs; }
    uint32_t compressedLength() const noexcept { return m_compressedLength; }
    uint32_t documentLength() const noexcept { return m_documentLength; }
    uint32_t documentChecksum() const noexcept { return m_documentChecksum; }
    uint32_t compressedChecksum() const noexcept { return m_compressedChecksum; }

private:
    bool m_known = false;
    FileInfo m_info;
    uint32_t m_compressedLength = 0;
    uint32_t m_documentLength = 0;
    uint32_t m_documentChecksum = 0;
    uint32_t m_compressedChecksum = 0;
};
