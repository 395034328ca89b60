/*
 * Builds the fingerprint by which one version of an archive file is told from another. A caller
 * with a path goes through at(), which opens the file and hands the reader to of(); that one pairs
 * the handle's file description with four header words and lets from() fill the object. Both start
 * by resetting the result, so a failure leaves an unknown identity behind instead of an old one.
 */
#include "Common/DataLib/ArchiveIdentity.h"

#include <cerrno>

#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/FileReader.h"

namespace {

// Little-endian: the bytes 10 27 00 00 give 0x2710, which is 10000. The casts come before the
// shifts because a uint8_t would be promoted to signed int, which p[3] << 24 can overflow.
uint32_t getU32(const uint8_t* p) noexcept
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

int ArchiveIdentity::of(FileReader& file, ArchiveIdentity& identity) noexcept
{
    identity = ArchiveIdentity();
    FileInfo info;
    if (const int error = file.fileSystem().statHandle(file.handle(), info); error != 0)
        return error;
    uint8_t sizes[16];
    // The reader is sent back to this position whether or not the header could be read.
    const uint64_t kept = file.position();
    const bool read = file.seek(DLArchive::kDocumentSizesOffset) && file.readExact(sizes, sizeof sizes);
    (void)file.seek(kept);
    if (!read)
        return file.error() != 0 ? file.error() : ENODATA;
    identity = from(info, getU32(sizes), getU32(sizes + 4), getU32(sizes + 8), getU32(sizes + 12));
    return 0;
}

int ArchiveIdentity::at(FileSystem& files, const std::string& path, ArchiveIdentity& identity) noexcept
{
    identity = ArchiveIdentity();
    FileReader file(files);
    if (const int error = file.open(path); error != 0)
        return error;
    return of(file, identity);
}

ArchiveIdentity ArchiveIdentity::from(const FileInfo& info, uint32_t compressedLength, uint32_t documentLength,
                                      uint32_t documentChecksum, uint32_t compressedChecksum) noexcept
{
    ArchiveIdentity identity;
    identity.m_known = true;
    identity.m_info = info;
    identity.m_compressedLength = compressedLength;
    identity.m_documentLength = documentLength;
    identity.m_documentChecksum = documentChecksum;
    identity.m_compressedChecksum = compressedChecksum;
    return identity;
}

bool ArchiveIdentity::operator==(const ArchiveIdentity& other) const noexcept
{
    if (m_known != other.m_known)
        return false;
    if (!m_known)
        return true;
    return m_info.sameFileAs(other.m_info) && m_info.size == other.m_info.size &&
           m_info.modifiedNs == other.m_info.modifiedNs && m_compressedLength == other.m_compressedLength &&
           m_documentLength == other.m_documentLength && m_documentChecksum == other.m_documentChecksum &&
           m_compressedChecksum == other.m_compressedChecksum;
}
