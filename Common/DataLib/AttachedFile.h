#pragma once

#include <cstdint>
#include <memory>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/DataObject.h"

class XmlDataWriter;

// Storage states of an attached-file record.
enum FileStorageState : int32_t {
    FILE_NEW = 1,        // the content is still only in the file at originalName
    FILE_IN_ARCHIVE = 2, // the content is in the archive file
    FILE_DELETED = 3,    // left out at the next save and destroyed after it
};

// Types of attached files (also the leading digit of their identifiers).
enum AttachedFileType : int32_t {
    FILE_TYPE_PICTURE = 5, // the picture of an image field
    FILE_TYPE_OTHER = 6,   // a file attached to an item, a sound, a background picture
};

// The record describing one attached file (kind 6) whose bytes live in the
// archive container. Besides the model members it carries what the container
// knows of its entry in the current archive file.
class AttachedFile : public DataObject {
public:
    // dateCreated is the current time; storage state 1; type 6.
    explicit AttachedFile(DataLib* owner = nullptr);
    ~AttachedFile() override;
    AttachedFile(const AttachedFile&) = delete;
    AttachedFile& operator=(const AttachedFile&) = delete;

    // The name (file-name part of originalName) is the DataObject name; it is
    // stored directly here, an empty name included.
    void setFileName(const DLString& name) { assignName(name); }

    const DLString& originalName() const noexcept { return m_originalName; }
    int32_t storageState() const noexcept { return m_storageState; }
    int32_t type() const noexcept { return m_type; }
    // Wanted encryption of the content at the next save: 0 plain, 1 (or 2)
    // encrypted with the archive password.
    int32_t encrypted() const noexcept { return m_encrypted; }
    int32_t itemID() const noexcept { return m_itemID; }
    int32_t itemFieldID() const noexcept { return m_itemFieldID; }
    int32_t size() const noexcept { return m_size; }

    // Model setters, stored without checks.
    void setOriginalName(const DLString& path) { m_originalName = path; }
    // A new record whose content the program holds in memory rather than in
    // the file at originalName (a picture it re-encoded itself): the save
    // stores these bytes. Null for every other record; released once the
    // content is in the archive.
    const std::shared_ptr<const ByteBuffer>& memoryContent() const noexcept { return m_memoryContent; }
    void setMemoryContent(std::shared_ptr<const ByteBuffer> content) { m_memoryContent = std::move(content); }
    void setStorageState(int32_t state) noexcept { m_storageState = state; }
    void setType(int32_t type) noexcept { m_type = type; }
    void setEncrypted(int32_t flag) noexcept { m_encrypted = flag; }
    void setItemID(int32_t itemId) noexcept { m_itemID = itemId; }
    void setItemFieldID(int32_t fieldId) noexcept { m_itemFieldID = fieldId; }
    void setSize(int32_t size) noexcept { m_size = size; }

    // --- container members (of the entry in the current archive file) ----
    // How the content in the current archive file is stored (0 plain, 1/2
    // encrypted); set from encrypted() when loaded and after a save.
    int32_t storedEncrypted() const noexcept { return m_storedEncrypted; }
    // File offset of the entry's chunk area (entry start + 135); 0 = unknown.
    int64_t entryOffset() const noexcept { return m_entryOffset; }
    // S: bytes of the chunk area; O: content length; the content checksum and
    // the checksum of the chunk bytes, as read; the entry format byte.
    uint32_t storedSize() const noexcept { return m_storedSize; }
    uint32_t contentLength() const noexcept { return m_contentLength; }
    uint32_t contentChecksum() const noexcept { return m_contentChecksum; }
    uint32_t storedChecksum() const noexcept { return m_storedChecksum; }
    uint8_t formatByte() const noexcept { return m_formatByte; }

    void setStoredEncrypted(int32_t flag) noexcept { m_storedEncrypted = flag; }
    void setEntryOffset(int64_t offset) noexcept { m_entryOffset = offset; }
    void setStoredSize(uint32_t size) noexcept { m_storedSize = size; }
    void setContentLength(uint32_t length) noexcept { m_contentLength = length; }
    void setContentChecksum(uint32_t checksum) noexcept { m_contentChecksum = checksum; }
    void setStoredChecksum(uint32_t checksum) noexcept { m_storedChecksum = checksum; }
    void setFormatByte(uint8_t format) noexcept { m_formatByte = format; }

    // Data-document writer: one file record.
    int writeXml(XmlDataWriter& writer) const;

protected:
    const char* moduleName() const override;

private:
    DLString m_originalName;
    std::shared_ptr<const ByteBuffer> m_memoryContent;
    int32_t m_storageState = FILE_NEW;
    int32_t m_type = FILE_TYPE_OTHER;
    int32_t m_encrypted = 0;
    int32_t m_itemID = 0;
    int32_t m_itemFieldID = 0;
    int32_t m_size = 0;

    int32_t m_storedEncrypted = 0;
    int64_t m_entryOffset = 0;
    uint32_t m_storedSize = 0;
    uint32_t m_contentLength = 0;
    uint32_t m_contentChecksum = 1;
    uint32_t m_storedChecksum = 1;
    uint8_t m_formatByte = 1;
};
