// The version as read: the data document of the archive file as the model
// last read or wrote it, kept compressed beside the model. A merge with
// another version of the file compares both with it to tell what each side
// changed. The document holds protected items only in their locked form, so
// nothing of their content is kept in the clear.
#include "Common/DataLib/DataLib.h"

#include <cstddef>
#include <cstdint>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/StrongProtection.h"
#include "Common/DataLib/XmlDataParser.h"

namespace {

constexpr const char* kModule = "Common\\DataLib\\DataLib";
// Fast compression: the copy is kept, not stored.
constexpr int kVersionLevel = 1;

} // namespace

ByteBuffer DataLib::packVersion(const uint8_t* document, size_t length)
{
    ByteBuffer packed;
    if (!document || length == 0)
        return packed;
    DLCrypt crypt;
    if (crypt.compressBuffer(document, length, kVersionLevel, packed) != DL_OK)
        ByteBuffer().swap(packed);
    return packed;
}

void DataLib::keepVersionAsRead(const uint8_t* document, size_t length)
{
    m_versionAsRead = packVersion(document, length);
    m_versionAsReadLength = m_versionAsRead.empty() ? 0 : length;
}

int DataLib::readVersionAsRead(DataLib& into) const
{
    if (m_versionAsReadLength == 0)
        return into.reportErrorText(DL_NOT_FOUND, DLString(u"No version as read is kept"), kModule, __LINE__);
    into.clear();
    DLCrypt crypt;
    ByteBuffer document;
    int rc = crypt.decompressBuffer(m_versionAsRead.data(), m_versionAsRead.size(), m_versionAsReadLength, document);
    if (rc == DL_OK && document.size() != m_versionAsReadLength)
        rc = DL_ZLIB;
    if (rc != DL_OK)
        return into.reportError(rc, kModule, __LINE__);
    // The version's locked items open under the protection header of the
    // file it is the document of (in the strong format their blocks are
    // bound to it), not under a header changed since in memory.
    into.m_strong->setFile(m_strong->fileFormat(), m_strong->fileHeader(), ProtectionHeader::Tag{});
    XmlDataParser reader(into);
    rc = reader.readDocument(document);
    if (rc != DL_OK) {
        into.clear();
        return into.reportError(rc, kModule, __LINE__);
    }
    (void)into.linkAllFileFields();
    if (!into.hasProtectedContent())
        ByteBuffer().swap(into.m_checkRecord);
    into.m_modified = false;
    return DL_OK;
}
