#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Common/DataLib/ArchiveIdentity.h"
#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/Diagnostics.h"
#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/FileReader.h"
#include "Common/DataLib/FileWriter.h"
#include "Common/DataLib/ReadLimits.h"

class AttachedFile;
class DataLib;
class DLCrypt;
class StrongCipher;

// Reads and writes the archive container file (.arch): a header, the
// compressed data document, then one entry per attached file whose content is
// cut into 50000-byte pieces, each compressed (and, for protected files,
// encrypted) into one chunk. The byte layout is described in
// doc/container-format.md.
//
// A DLArchive is short-lived: made by a DataLib for one open (readArchive),
// one save (setSourceArchive, setTargetPath, createTempFile, writeHeader,
// writeDataEntry, writeFileEntries, replaceTarget, then rereadDirectory), one
// readFileData or one extractFile. It takes from its owner the archive's place,
// the passwords and protection flags, the attached-file records and the
// progress callback. Every failure is recorded with the module
// "Common\DataLib\DLArchive" in the owner's diagnostics (which writes the log
// line) and in this object's own list.
//
// Saving never touches the previous archive file: everything goes to a new
// temporary file in the target's folder, which replaceTarget flushes and
// renames over the target in one step. A save that does not reach a
// successful replaceTarget removes its temporary file when the DLArchive is
// destroyed. Attached files pass through in pieces with fixed buffers; only
// readFileData builds a whole file in memory. Sizes read from a file are
// checked against the file before anything is allocated for them.
class DLArchive : public Diagnostics {
public:
    static constexpr const char* kModule = "Common\\DataLib\\DLArchive";
    static constexpr uint8_t kFormatVersion = 1;
    static constexpr uint8_t kEntryFormat = 1;
    static constexpr size_t kReservedLength = 100;
    static constexpr size_t kMarkerLength = 64;
    static constexpr uint64_t kDocumentSizesOffset = 165; // Z, D and the two checksums
    static constexpr uint64_t kDocumentOffset = 281;      // the compressed document
    static constexpr size_t kIdentifierLength = 9;        // UTF-16LE digits of an entry
    static constexpr uint64_t kEntryHeaderLength = 135;
    static constexpr size_t kPieceLength = 50000;         // content bytes per chunk
    static constexpr size_t kPackedCapacity = 55000;      // a compressed piece
    static constexpr size_t kChunkCapacity = 55020;       // a stored chunk; longer ones are refused
    static constexpr size_t kStrongChunkCapacity = 55040; // the same in the strong format (nonce and tag)
    static constexpr uint8_t kStrongFormatVersion = 2;
    static constexpr uint32_t kLargestWholeFile = 500000; // readFileData limit
    // No zlib stream inflates to more than this many times its length.
    static constexpr uint64_t kLargestInflateRatio = 1032;

    // Fills the owner's model from the inflated data document (UTF-8 XML
    // text, without a final line feed), within documentLimits(). 0, or any
    // non-zero code on a parse failure (readArchive then gives 47, or 60 when
    // the code is 60: the document is beyond the program's limits).
    using DocumentReader = std::function<int(const uint8_t* document, size_t length)>;

    // The owner must outlive this object.
    explicit DLArchive(DataLib& owner);
    // Closes every file; removes the temporary file of an unfinished save.
    ~DLArchive() override;
    DLArchive(const DLArchive&) = delete;
    DLArchive& operator=(const DLArchive&) = delete;

    // The reader readArchive hands the data document to.
    void setDocumentReader(DocumentReader reader) { m_documentReader = std::move(reader); }
    // What the data document being read may hold: set by readArchive from
    // the file's sizes before the document reader runs.
    const read_limits::DocumentLimits& documentLimits() const noexcept { return m_documentLimits; }
    // The compressed data document (one zlib stream) that readArchive read
    // or writeDataEntry wrote, handed over once; and its document's length.
    ByteBuffer takeCompressedDocument() noexcept { return std::move(m_compressedDocument); }
    uint32_t documentLength() const noexcept { return m_documentLength; }

    // --- opening ---------------------------------------------------------------
    // Reads the whole container at path into the owner: header, data document
    // (checksums, inflation, the document reader, the category check), then
    // the attached-file directory. 33 cannot open; 47 malformed (short read,
    // version, sizes, checksums, parse failure, directory); 40/41 from
    // inflation; the category check's code. May leave a partly filled model.
    // On success the file read stays open: takeReadFile() hands it over, and
    // identity() tells the version read.
    [[nodiscard]] int readArchive(const DLString& path);
    // The archive file readArchive read, or the file replaceTarget put in
    // place, still open (nullptr before, and once taken).
    std::unique_ptr<FileReader> takeReadFile() noexcept { return std::move(m_readFile); }
    // The identity of the file read by readArchive or written by
    // replaceTarget.
    const ArchiveIdentity& identity() const noexcept { return m_identity; }
    // The errno of the first file call of this object that failed (0 when
    // none did); FileSystem::systemReason() words it.
    int systemError() const noexcept { return m_systemError; }
    // Reads one entry header per attached-file record of the owner from the
    // file's current position (just after the data document), matching
    // entries to records by identifier. Each record gets its entry offset,
    // sizes, checksums, the state "in the archive" and the stored encryption
    // flag equal to its wanted one. 47 for a short read, an identifier that is
    // not nine digits or matches no record or appears twice, or an entry that
    // runs past the end of the file. Entries beyond the record count are not
    // read.
    [[nodiscard]] int readDirectory(FileReader& file);
    // After a save: re-reads the entry headers of the new file. 0 at once
    // when the owner has no attached-file records; 33, 47.
    [[nodiscard]] int rereadDirectory(const DLString& path);
    // The same from an open file (the new archive as written).
    [[nodiscard]] int rereadDirectory(FileReader& file);

    // --- saving ------------------------------------------------------------------
    // The previous archive file (entries are copied or re-encoded from it),
    // opened here and read from for the whole save, whatever is renamed
    // over its path meanwhile. 35 empty path; 33 it cannot be opened for
    // reading.
    [[nodiscard]] int setSourceArchive(const DLString& directory, const DLString& name);
    // The previous archive as an open file (the one the model was read
    // from): every entry is copied or re-encoded from it. file must outlive
    // the save.
    void setSourceFile(FileReader& file) noexcept { m_source = &file; }
    // The file the save produces. 35 empty path; 33 when an existing target
    // cannot be opened for writing or its folder does not exist. Nothing is
    // created here. A target that is a symbolic link is resolved, so the save
    // replaces the file it points to and the link stays.
    [[nodiscard]] int setTargetPath(const DLString& directory, const DLString& name);
    // Creates "arch.<n>" (n a pseudo-random non-negative number) exclusively,
    // mode 0600, in the target's folder and keeps it open. 45 on failure; 35
    // without a target.
    [[nodiscard]] int createTempFile();
    // The steps below must come in this order, each once; a step out of
    // order fails with 46 and so fails the save.
    // The version byte and the reserved block. 46.
    [[nodiscard]] int writeHeader();
    // The data-document entry: the document compressed at level 6 with its
    // sizes and checksums (a long document on every core, into one stream,
    // written while it is compressed; see ParallelDeflate). 40/41 from compression; 46 a write failed, or the
    // document is empty or too long for the container.
    [[nodiscard]] int writeDataEntry(const uint8_t* document, size_t length);
    [[nodiscard]] int writeDataEntry(const ByteBuffer& document)
    {
        return writeDataEntry(document.data(), document.size());
    }
    // One entry per record not marked deleted, in list order: new records are
    // encoded from their source path, records in the archive are copied raw
    // when nothing about their encryption changes and re-encoded from the
    // previous archive otherwise. A failing record is recorded and the others
    // are still written; then 20. The records are not changed.
    [[nodiscard]] int writeFileEntries(const std::vector<std::unique_ptr<AttachedFile>>& records);
    // Flushes the temporary file, gives it the permission bits, group and
    // (where the process may) owner of the file it replaces, and renames it
    // over the target in one step; a new archive keeps mode 0600. 46 when an
    // earlier step of this save failed or was left out, or the flush or
    // rename failed; the previous target is then unchanged and the temporary
    // file is removed. The new file stays open (takeReadFile()).
    [[nodiscard]] int replaceTarget();
    // Closes and removes the temporary file of an unfinished save (also done
    // by the destructor).
    void discardTempFile() noexcept;

    // --- attached-file content ------------------------------------------------------
    // The content of the record's entry in the owner's archive file,
    // decrypted with the stored password. content is empty on failure. 53
    // content length above 500000; 33; 49 no entry offset; 47 entry or chunk
    // malformed (a chunk above 55020 bytes, content longer or shorter than
    // recorded); 20 end of file where a chunk length belongs; 28; 41; 40.
    // largest: the longest content taken (a merge copies files of any size).
    [[nodiscard]] int readFileData(const AttachedFile& record, ByteBuffer& content,
                                   uint32_t largest = kLargestWholeFile);
    // The same content, chunk by chunk, into a file at path (no size limit).
    // The file is written under a temporary name in its folder and renamed
    // into place only when complete, so a failure leaves no partial file and
    // an existing file at path untouched. The key is the stored password, or
    // the current one when no stored password is known. 54 when path names
    // the archive file itself; 33 the archive cannot be opened or the file
    // cannot be created; 46 writing it failed; the codes of readFileData
    // except 53.
    [[nodiscard]] int extractFile(const AttachedFile& record, const DLString& path);

    // --- paths -----------------------------------------------------------------------
    const DLString& sourcePath() const noexcept { return m_sourcePath; }
    const DLString& targetPath() const noexcept { return m_targetPath; }
    const DLString& tempPath() const noexcept { return m_tempPath; }
    // directory + "/" + name; the name alone for an empty directory.
    static DLString joinPath(const DLString& directory, const DLString& name);
    // The part before the last "/" or "\"; empty without either.
    static DLString directoryOf(const DLString& path);

private:
    struct ChunkBuffers;
    struct EntryTotals;

    int fail(int code, int line);
    int failText(int code, const DLString& description, int line);
    int failSave(int code, int line);
    int failSaveText(int code, const DLString& description, int line);

    int writeBytes(const void* data, size_t length, int line);
    int writeLargeDataEntry(const uint8_t* document, size_t length);
    int writeU32(uint32_t value, int line);
    int writeRecord(const AttachedFile& record);
    int encodeNew(const AttachedFile& record);
    int reencode(const AttachedFile& record);
    int reencodeSealed(const AttachedFile& record);
    // The content seal into the second reserved block (strong format).
    void putSeal(uint8_t* reserved) const noexcept;
    int copyRaw(const AttachedFile& record);
    int beginEntry(const AttachedFile& record, DLCrypt& encoder, bool& encrypt, uint64_t& entryStart);
    int finishEntry(uint64_t entryStart, const EntryTotals& totals);
    int writeChunk(DLCrypt& encoder, bool encrypt, ChunkBuffers& buffers, size_t pieceLength, EntryTotals& totals);
    int openEntry(FileReader& file, const DLString& path, const AttachedFile& record, ChunkBuffers* buffers = nullptr);
    int positionEntry(FileReader& file, const AttachedFile& record, ChunkBuffers* buffers = nullptr);
    // The owner's archive file for reading an entry: the file the model was
    // read from when the owner holds it, else opened at the owner's path into
    // own.
    FileReader* archiveFileFor(const AttachedFile& record, FileReader& own, int& rc, ChunkBuffers* buffers = nullptr);
    int noteSystemError(int error) noexcept;
    void copyOwnership();
    int readChunk(FileReader& file, DLCrypt& decoder, bool encrypted, ChunkBuffers& buffers, uint64_t& remaining,
                  size_t& pieceLength);
    void reportProgress(uint64_t bytes, const DLString& fileName);
    // The keys of the strong format: for writing the target (current or
    // pending password under the current header) and for reading the
    // archive's file (stored password under the file's header). 0 or the
    // code of the derivation; no keys when no password is known.
    int prepareWriteKeys();
    int prepareReadKeys(const DLString& password);

    DataLib& m_owner;
    FileSystem& m_files;
    DocumentReader m_documentReader;
    read_limits::DocumentLimits m_documentLimits;
    ByteBuffer m_compressedDocument;
    std::shared_ptr<const StrongCipher> m_writeKeys;
    std::shared_ptr<const StrongCipher> m_readKeys;
    DLString m_sourcePath;
    FileReader* m_source = nullptr;
    std::unique_ptr<FileReader> m_ownSource;
    std::unique_ptr<FileReader> m_readFile;
    ArchiveIdentity m_identity;
    int m_systemError = 0;
    bool m_targetExists = false;
    FileInfo m_targetInfo;
    DLString m_targetPath;
    DLString m_tempPath;
    FileWriter m_temp;
    bool m_tempCreated = false;
    bool m_headerWritten = false;
    bool m_documentWritten = false;
    bool m_entriesWritten = false;
    bool m_saveFailed = false;
    bool m_replaced = false;

    uint32_t m_documentLength = 0;
    uint32_t m_compressedLength = 0;
    uint32_t m_documentChecksum = 1;
    uint32_t m_compressedChecksum = 1;

    uint64_t m_progressTotal = 0;
    uint64_t m_progressDone = 0;
    int m_lastPercent = 0;
};
