#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/FileReader.h"

class DLCrypt;

// Checks an archive file from end to end without changing it, and names what
// is damaged: the header, the data document's two checksums, its inflation
// and parsing, then every attached-file entry (identifier, lengths, chunk
// sizes, the checksum of the stored chunks, inflation of every chunk, the
// content length and checksum, the 50000-byte pieces), entries the document
// does not list and records without an entry. Encrypted chunks and locked
// items are decrypted only when a password is given. The container layout is
// described in doc/container-format.md.
//
// Use: readDocument(), then (for the password test) model(), then
// checkItems() and checkEntries(), then checkWithLibrary(). Sizes read from
// the file are checked against the file before anything is allocated.
class StrongCipher;

class ArchiveVerifier {
public:
    explicit ArchiveVerifier(std::string path);
    ~ArchiveVerifier();
    ArchiveVerifier(const ArchiveVerifier&) = delete;
    ArchiveVerifier& operator=(const ArchiveVerifier&) = delete;

    // Reads the header and the data document into model(). 0, or 33 when the
    // file cannot be opened at all (then there is nothing to judge); damage
    // found is listed in damage().
    [[nodiscard]] int readDocument();
    // The archive as the document describes it (empty when it could not be
    // read).
    DataLib& model() noexcept { return m_model; }
    bool documentSound() const noexcept { return m_documentSound; }

    // Decrypts every locked item with the password (already accepted by the
    // model's check record).
    void checkItems(const DLString& password);
    // Walks every attached-file entry; with a non-empty password the
    // encrypted chunks are decrypted and their content checked as well.
    void checkEntries(const DLString& password);
    // Has the archive library open the file; a refusal is listed when no
    // damage has been named yet.
    void checkWithLibrary();

    const std::vector<std::string>& damage() const noexcept { return m_damage; }
    // Not damage: the archive is larger than the program accepts (of a file
    // of its size); then the entries are not checked. Empty otherwise.
    const std::string& tooLarge() const noexcept { return m_tooLarge; }
    void noteDamage(std::string text) { note(std::move(text)); }
    int entriesChecked() const noexcept { return m_entriesChecked; }
    // Entries whose encrypted content was not decrypted (no password).
    int encryptedUnchecked() const noexcept { return m_encryptedUnchecked; }
    int itemsDecrypted() const noexcept { return m_itemsDecrypted; }
    int lockedItems() const;
    // The container's version byte: 1 compatible, 2 strong protection.
    int format() const noexcept { return m_format; }

private:
    struct EntryHeader;
    // The data document's lengths and checksums from the header.
    struct DocumentSizes {
        uint32_t compressedLength = 0;
        uint32_t documentLength = 0;
        uint32_t documentChecksum = 0;
        uint32_t compressedChecksum = 0;
    };
    // The steps of readDocument; each false when what follows cannot be
    // judged (the reason is noted). The header and the document's place.
    bool readHeader(DocumentSizes& sizes, bool& sound);
    // The compressed document read, checked and inflated.
    bool inflateDocument(const DocumentSizes& sizes, ByteBuffer& document);
    // The document parsed into the model, within the readers' limits.
    bool parseDocument(const ByteBuffer& document, const DocumentSizes& sizes);
    // The parsed model: its category tree, locked items' shape, pictures.
    void checkParsedModel(bool& sound);

    // One chunk of an entry: its length and bytes (counted into the stored
    // checksum). Skipped: longer than a chunk may be, its bytes passed over.
    enum class ChunkRead { Whole, Skipped, Broken };
    ChunkRead readChunk(int index, uint64_t& remaining, size_t capacity, std::vector<uint8_t>& chunk, uint32_t& length,
                        uint32_t& storedChecksum, std::string& problem);
    // A chunk's content piece: opened (sealed), decrypted (with a
    // decrypter) and inflated into piece. Empty, or what is wrong with it.
    std::string decodeChunk(const EntryHeader& header, int index, bool last, const uint8_t* data, size_t length,
                            DLCrypt* decrypter, bool sealed, std::vector<uint8_t>& plain, DLCrypt& inflater,
                            std::vector<uint8_t>& piece, size_t& pieceLength);
    void note(std::string text);
    std::string fileName(int32_t id, const AttachedFile* record) const;
    void checkEntry(uint64_t start, const EntryHeader& header, const AttachedFile* record, DLCrypt* decrypter);

    std::string m_path;
    FileReader m_file;
    DataLib m_model;
    int m_format = 1;
    std::shared_ptr<const StrongCipher> m_sealKeys; // strong format, with the password
    bool m_documentSound = false;
    bool m_entriesReachable = false;
    uint64_t m_entriesStart = 0;
    std::vector<std::string> m_damage;
    std::string m_tooLarge;
    int m_entriesChecked = 0;
    int m_encryptedUnchecked = 0;
    int m_itemsDecrypted = 0;
};
