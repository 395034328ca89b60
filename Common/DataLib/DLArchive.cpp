/*
 * Reads and writes the archive container: a header, the compressed data document, then one entry
 * of length-prefixed chunks for each attached file. Opening checks lengths and checksums, hands
 * the inflated document to the document reader and then matches the entries to the records it
 * made. A save runs in a fixed order, setTargetPath, createTempFile, writeHeader, writeDataEntry,
 * writeFileEntries and replaceTarget, with flags that refuse steps out of order; the target is
 * replaced by a rename only when no step failed. Entries are copied as they stand, re-encrypted or
 * encoded anew, depending on the record's state and the archive's format and password. Single
 * files are read back or exported through the same chunk reader.
 */
#include "Common/DataLib/DLArchive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <zlib.h>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileReader.h"
#include "Common/DataLib/ParallelDeflate.h"
#include "Common/DataLib/ParallelFor.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/StrongCipher.h"
#include "Common/DataLib/StrongProtection.h"
#include "Common/DataLib/ZlibMemory.h"
#include "Common/DataLib/SecureWipe.h"

// Container layout: doc/container-format.md; the strong format (version byte
// 2, its protection header, content seal and sealed chunks):
// doc/strong-protection.md.

namespace {

// The marker of the data-document entry. Readers skip it without looking.
constexpr char kMarker[] = "6b657374726f76612d617263686976652d646f63756d656e742d656e7472792e";
// The entry buffers and the offsets behind the marker are computed from kMarkerLength, so the text
// must have exactly that length. The subtraction takes off the terminating zero, which is not
// written to the file.
static_assert(sizeof(kMarker) - 1 == DLArchive::kMarkerLength);

constexpr uint8_t kReservedByte = 0x2A;
constexpr int kTempNameAttempts = 1000;

// Numbers in the container are little-endian whatever the machine: the bytes 10 27 00 00
// (hexadecimal) read as 0x2710, which is 10000. Going byte by byte also avoids any demand on the
// alignment of p.
uint32_t getU32(const uint8_t* p) noexcept
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t value) noexcept
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Encryption flags: 0 plain; any other value (1 or 2 in well-formed archives)
// encrypted, so that no unexpected value ever leads to plain output.
bool isEncrypted(int32_t flag) noexcept
{
    return flag != 0;
}

// Attached-file identifiers made by the archive have exactly nine digits.
bool hasNineDigits(int32_t id) noexcept
{
    return id >= 100000000 && id <= 999999999;
}

// The identifier as nine UTF-16LE decimal digits.
void putIdentifier(uint8_t* p, int32_t id) noexcept
{
    // Fills from the last digit backwards: for 600000012 the 2 goes to bytes 16 and 17, the 1 to
    // bytes 14 and 15, and so on down to the 6 at byte 0. A longer number would lose its leading
    // digits, so beginEntry checks for nine digits first.
    for (int i = 8; i >= 0; --i) {
        p[2 * i] = static_cast<uint8_t>('0' + id % 10);
        p[2 * i + 1] = 0;
        id /= 10;
    }
}

// The identifier from nine UTF-16LE decimal digits; false for anything else.
bool getIdentifier(const uint8_t* p, int32_t& id) noexcept
{
    // Nine digits give at most 999999999, which fits in an int32_t, so the multiplication cannot
    // overflow. The output is set only when all nine units were digits.
    int32_t value = 0;
    for (size_t i = 0; i < DLArchive::kIdentifierLength; ++i) {
        const unsigned unit = p[2 * i] | static_cast<unsigned>(p[2 * i + 1]) << 8;
        if (unit < '0' || unit > '9')
            return false;
        value = value * 10 + static_cast<int32_t>(unit - '0');
    }
    id = value;
    return true;
}

// A path (or other subject) with the system's reason for a failure.
DLString withReason(const DLString& subject, int error)
{
    if (error == 0)
        return subject;
    return subject.concat(DLString(u": ")).concat(DLString::fromUtf8(FileSystem::systemReason(error)));
}

DLString idText(const AttachedFile& record)
{
    return DLString::fromInt(record.id());
}

// The folder a file of this (native) path lives in: "" for the current
// folder, "/" for the root.
std::string folderOf(const std::string& path)
{
    // For example "docs/a" gives "docs", "/a" gives "/", and "a" gives an empty string, which
    // isFolder turns into "." before asking the file system.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool isFolder(FileSystem& files, const std::string& folder)
{
    FileInfo info;
    return files.stat(folder.empty() ? "." : folder, info) == 0 && info.isFolder();
}

// Creates "arch.<n>" exclusively in the folder; 0 or an errno.
int createTempIn(const std::string& folder, FileWriter& writer, std::string& path)
{
    std::random_device seed;
    std::minstd_rand generator(seed());
    std::uniform_int_distribution<int> number(0, INT_MAX);
    // Starting with EEXIST lets the loop make its first attempt. A name that is already taken
    // leads to another random number, up to kTempNameAttempts times; success or any other error,
    // such as a folder without write permission, ends the loop at once. The path is set only on
    // success.
    int error = EEXIST;
    for (int attempt = 0; attempt < kTempNameAttempts && error == EEXIST; ++attempt) {
        std::string name = "arch." + std::to_string(number(generator));
        if (!folder.empty())
            name = (folder == "/" ? folder : folder + "/") + name;
        error = writer.createNew(name);
        if (error == 0)
            path = name;
    }
    return error;
}

// Removes a temporary file when it goes out of scope, unless kept.
struct TempFileGuard {
    // The path stays empty until createTempIn has made the file, so a guard whose file was never
    // created removes nothing. After a successful rename keep must be set, because the temporary
    // name then no longer belongs to the guard's owner.
    FileSystem& files;
    std::string path;
    bool keep = false;
    ~TempFileGuard()
    {
        if (!keep && !path.empty())
            (void)files.unlink(path);
    }
};

} // namespace

// The three fixed buffers one chunk passes through.
struct DLArchive::ChunkBuffers {
    ByteBuffer piece;  // content bytes of one piece
    ByteBuffer packed; // its zlib stream
    ByteBuffer sealed; // the stream encrypted, or a chunk as read
    // Where the chunks being read belong (strong format): the identifier in
    // the entry's header, the next chunk's index and the entry format.
    int32_t boundId = 0;
    uint32_t index = 0;
    uint8_t entryFormat = 1;
    // Allocates all three buffers before any chunk is handled, so a shortage of memory shows up as
    // one false here and not in the middle of an entry. The pointers into them then stay valid
    // while an entry is worked on, as the buffers are not resized again.
    bool allocate() noexcept
    {
        try {
            piece.resize(kPieceLength);
            packed.resize(kPackedCapacity);
            sealed.resize(kStrongChunkCapacity);
        } catch (...) {
            return false;
        }
        return true;
    }
};

// What an entry being written adds up to.
struct DLArchive::EntryTotals {
    // Gathered while the chunks are written and put into the entry's header by finishEntry. The
    // byte counts are 64-bit so that going past the container's 32-bit fields can be noticed. Both
    // checksums start at 1, the Adler-32 value of no data.
    int32_t id = 0;       // the record written
    uint32_t chunks = 0;  // chunks written so far
    uint64_t stored = 0;  // S
    uint64_t content = 0; // O
    uint32_t contentChecksum = 1;
    uint32_t storedChecksum = 1;
};

DLArchive::DLArchive(DataLib& owner) : m_owner(owner), m_files(owner.fileSystem()), m_temp(m_files)
{
}

DLArchive::~DLArchive()
{
    // An archive object destroyed before its save was completed takes its temporary file with it.
    // After a successful replaceTarget this does nothing, since the file is the archive by then.
    discardTempFile();
}

// --- diagnostics ---------------------------------------------------------------------

int DLArchive::fail(int code, int line)
{
    // Each failure is recorded twice, on this object and on the owning DataLib, and the owner's
    // return value is what the caller gets.
    reportError(code, kModule, line);
    return m_owner.reportError(code, kModule, line);
}

int DLArchive::failText(int code, const DLString& description, int line)
{
    reportErrorText(code, description, kModule, line);
    return m_owner.reportErrorText(code, description, kModule, line);
}

// Besides reporting, marks the save as failed for good: replaceTarget then discards the temporary
// file instead of putting it in the target's place, even if the caller went on after the error.
int DLArchive::failSave(int code, int line)
{
    m_saveFailed = true;
    return fail(code, line);
}

int DLArchive::failSaveText(int code, const DLString& description, int line)
{
    m_saveFailed = true;
    return failText(code, description, line);
}

// --- paths ---------------------------------------------------------------------------

DLString DLArchive::joinPath(const DLString& directory, const DLString& name)
{
    if (directory.isEmpty())
        return name;
    return directory.concat(DLString(u"/")).concat(name);
}

DLString DLArchive::directoryOf(const DLString& path)
{
    // Both kinds of slash count as separators and the later one decides: "a/b\c" gives "a/b". A
    // path without any gives an empty string, which joinPath accepts as "no directory".
    const int slash = std::max(path.reverseFind(DLString(u"/")), path.reverseFind(DLString(u"\\")));
    if (slash < 0)
        return DLString();
    if (slash == 0)
        return path.left(1); // the root folder
    return path.left(slash);
}

// --- opening ---------------------------------------------------------------------------

int DLArchive::readArchive(const DLString& path)
{
    // The reader held from an earlier open is let go first and the new one is stored only at the
    // very end. After any failure m_readFile is therefore empty, never a file whose content was
    // only partly accepted.
    m_readFile.reset();
    auto opened = std::make_unique<FileReader>(m_files);
    FileReader& file = *opened;
    if (path.isEmpty())
        return failText(DL_FILE_ERROR, path, __LINE__);
    if (const int error = file.open(path.toUtf8()); error != 0)
        return failText(DL_FILE_ERROR, withReason(path, noteSystemError(error)), __LINE__);

    uint8_t header[1 + kReservedLength];
    if (!file.readExact(header, sizeof header))
        return failText(DL_MALFORMED, DLString(u"Header too short"), __LINE__);
    // The first byte selects the format, and with it the meaning of the bytes behind it: the
    // strong format keeps its protection header there, while the other format's reserved bytes are
    // not interpreted.
    if (header[0] != kFormatVersion && header[0] != kStrongFormatVersion)
        return failText(DL_MALFORMED, DLString(u"Unknown format version"), __LINE__);
    ProtectionHeader protection;
    if (header[0] == kStrongFormatVersion) {
        std::string reason;
        if (!protection.parse(header + 1, reason))
            return failText(DL_MALFORMED, DLString::fromUtf8("Protection header: " + reason), __LINE__);
    }

    uint8_t entry[kMarkerLength + 16 + kReservedLength];
    if (!file.readExact(entry, sizeof entry))
        return failText(DL_MALFORMED, DLString(u"Document entry too short"), __LINE__);
    // The four numbers behind the marker are, in order, the compressed length, the document
    // length, the document's checksum and the checksum of the compressed stream. writeDataEntry
    // and writeLargeDataEntry store them in the same order.
    const uint32_t compressedLength = getU32(entry + kMarkerLength);
    const uint32_t documentLength = getU32(entry + kMarkerLength + 4);
    const uint32_t documentChecksum = getU32(entry + kMarkerLength + 8);
    const uint32_t compressedChecksum = getU32(entry + kMarkerLength + 12);
    if (compressedLength == 0 || documentLength == 0)
        return failText(DL_MALFORMED, DLString(u"Empty document"), __LINE__);
    {
        // For the strong format the seal sits at the start of the entry's reserved bytes. The
        // owner is told of format, protection header and seal before the document is handed to its
        // reader; without the strong format the seal passed on is all zero.
        ProtectionHeader::Tag seal{};
        if (header[0] == kStrongFormatVersion)
            std::memcpy(seal.data(), entry + kMarkerLength + 16, seal.size());
        m_owner.strong().setFile(header[0], protection, seal);
    }
    // Both lengths are checked before anything is allocated for them.
    if (compressedLength > file.size() - file.position())
        return failText(DL_MALFORMED, DLString(u"Document past the end of the file"), __LINE__);
    if (documentLength > compressedLength * kLargestInflateRatio)
        return failText(DL_MALFORMED, DLString(u"Document length impossible"), __LINE__);
    // A long document must come from a file of proportional size.
    const uint64_t largest = read_limits::largestDocumentFor(compressedLength);
    if (documentLength > largest)
        return failText(DL_TOO_LARGE,
                        DLString::format("Document longer than %llu bytes", static_cast<unsigned long long>(largest)),
                        __LINE__);
    // zlib never makes a stream longer than this of a document of that length.
    const uint64_t longestStream =
        uint64_t(documentLength) + (documentLength >> 12) + (documentLength >> 14) + (documentLength >> 25) + 13 + 1024;
    // For a document of 1000000 bytes the limit is 1000000 + 244 + 61 + 0 + 13 + 1024 = 1001342
    // bytes. The sum starts from a 64-bit value, so it cannot wrap for a document length close to
    // the 32-bit limit.
    if (compressedLength > longestStream)
        return failText(DL_MALFORMED, DLString(u"Compressed document longer than its document"), __LINE__);
    // The last argument is the number of bytes behind the compressed document, the part of the
    // file left for the attached-file entries. The subtraction cannot go below zero because the
    // compressed length was compared with the rest of the file above.
    m_documentLimits = read_limits::documentLimitsFor(documentLength, compressedLength,
                                                      file.size() - file.position() - compressedLength);

    ByteBuffer packed;
    try {
        packed.resize(compressedLength);
    } catch (...) {
        return fail(DL_NO_MEMORY, __LINE__);
    }
    if (!file.readExact(packed.data(), packed.size()))
        return failText(DL_MALFORMED, DLString(u"Document too short"), __LINE__);
    // The stream's checksum is compared before inflating, so damage in the file is reported as a
    // wrong checksum rather than as a decompression error.
    if (DLCrypt::adler32Signed(1, packed.data(), packed.size()) != compressedChecksum)
        return failText(DL_MALFORMED, DLString(u"Document checksum wrong"), __LINE__);

    ByteBuffer document;
    {
        DLCrypt crypt(m_owner.logFilePath());
        const int rc = crypt.decompressBuffer(packed.data(), packed.size(), documentLength, document);
        if (rc != DL_OK)
            return fail(rc, __LINE__);
    }
    // The compressed stream is kept as read, and the local buffer takes over the old one, which is
    // freed on return. This happens before the document's own checksum is compared, so the member
    // is replaced even when that comparison fails.
    m_compressedDocument.swap(packed);
    m_documentLength = documentLength;
    if (document.size() != documentLength ||
        DLCrypt::adler32Signed(1, document.data(), document.size()) != documentChecksum)
        return failText(DL_MALFORMED, DLString(u"Document checksum wrong"), __LINE__);

    // A document reader has to be set before opening. It is what creates the records in the owner,
    // and readDirectory later relies on them.
    if (!m_documentReader)
        return failText(DL_MALFORMED, DLString(u"No document reader"), __LINE__);
    if (const int read = m_documentReader(document.data(), document.size()); read != DL_OK) {
        if (read == DL_TOO_LARGE)
            return failText(DL_TOO_LARGE, DLString(u"Document beyond the program's limits"), __LINE__);
        return failText(DL_MALFORMED, DLString(u"Document unreadable"), __LINE__);
    }
    // Swapping with an empty buffer gives the memory back now, wiped by its allocator, instead of
    // holding the plain document while the directory is read.
    ByteBuffer().swap(document);

    const int rc = m_owner.validateCategories();
    if (rc != DL_OK)
        return rc;
    if (readDirectory(file) != DL_OK) {
        if (file.error() != 0)
            noteSystemError(file.error());
        return DL_MALFORMED;
    }
    if (const int error = ArchiveIdentity::of(file, m_identity); error != 0)
        return failText(DL_FILE_ERROR, withReason(path, noteSystemError(error)), __LINE__);
    m_readFile = std::move(opened);
    return DL_OK;
}

// Expects as many entries as the document has file records, in any order. Each identifier must
// name a record and may appear only once, so with distinct record identifiers every record gets
// exactly one entry. The chunks are skipped, not checked; they are looked at when the content is
// read.
int DLArchive::readDirectory(FileReader& file)
{
    const size_t count = m_owner.files().size();
    std::unordered_set<int32_t> seen;
    for (size_t i = 0; i < count; ++i) {
        uint8_t header[2 * kIdentifierLength + 16 + 1];
        if (!file.readExact(header, sizeof header))
            return failText(DL_MALFORMED, DLString(u"Missing attached-file entry"), __LINE__);
        int32_t id = 0;
        if (!getIdentifier(header, id))
            return failText(DL_MALFORMED, DLString(u"Bad attached-file identifier"), __LINE__);
        AttachedFile* record = m_owner.fileById(id);
        if (!record)
            return failText(DL_MALFORMED, DLString::fromInt(id), __LINE__);
        if (!seen.insert(id).second)
            return failText(DL_MALFORMED, DLString::fromInt(id), __LINE__);
        const uint8_t* p = header + 2 * kIdentifierLength;
        const uint32_t storedSize = getU32(p);
        // The chunk area starts behind the reserved bytes that close the entry header. An entry
        // starting at byte 1000 has its chunks at 1135, and that is the offset the record keeps.
        // The test below compares the offset with the file size first, so that the subtraction
        // cannot wrap.
        const uint64_t offset = file.position() + kReservedLength;
        if (offset > file.size() || storedSize > file.size() - offset)
            return failText(DL_MALFORMED, DLString::fromInt(id), __LINE__);
        record->setStoredSize(storedSize);
        record->setContentLength(getU32(p + 4));
        // The data document does not carry sizes: the entry is where the
        // file's size is known after opening.
        record->setSize(static_cast<int32_t>(std::min<uint32_t>(getU32(p + 4), INT32_MAX)));
        record->setContentChecksum(getU32(p + 8));
        record->setStoredChecksum(getU32(p + 12));
        record->setFormatByte(p[16]);
        record->setEntryOffset(static_cast<int64_t>(offset));
        // From here on the record's content is in the archive file: bytes held in memory are
        // dropped, and the flag read from the document is taken as the way the entry is stored. A
        // later change of encrypted() then differs from storedEncrypted(), which is how
        // writeRecord notices it.
        record->setStorageState(FILE_IN_ARCHIVE);
        record->setMemoryContent(nullptr);
        record->setStoredEncrypted(record->encrypted());
        if (!file.seek(offset + storedSize))
            return failText(DL_MALFORMED, DLString::fromInt(id), __LINE__);
    }
    return DL_OK;
}

int DLArchive::rereadDirectory(const DLString& path)
{
    if (m_owner.files().empty())
        return DL_OK;
    FileReader file(m_files);
    if (path.isEmpty() || file.open(path.toUtf8()) != 0)
        return failText(DL_FILE_ERROR, path, __LINE__);
    return rereadDirectory(file);
}

// Finds the entries again without inflating the document: the compressed length is read from its
// fixed place, and the first entry begins that many bytes behind kDocumentOffset. The owner's
// records must already match the file, since readDirectory looks each entry up among them. Without
// file records there is nothing to find, and the file is not touched.
int DLArchive::rereadDirectory(FileReader& file)
{
    if (m_owner.files().empty())
        return DL_OK;
    const DLString path = m_targetPath;
    uint8_t length[4];
    if (!file.seek(kDocumentSizesOffset) || !file.readExact(length, sizeof length))
        return failText(DL_MALFORMED, path, __LINE__);
    if (!file.seek(kDocumentOffset + getU32(length)))
        return failText(DL_MALFORMED, path, __LINE__);
    if (readDirectory(file) != DL_OK)
        return DL_MALFORMED;
    return DL_OK;
}

// --- saving ------------------------------------------------------------------------------

int DLArchive::setSourceArchive(const DLString& directory, const DLString& name)
{
    // The previous archive is opened here and stays open for the whole save, so copyRaw, reencode
    // and reencodeSealed read through the same handle. m_source only points to the reader;
    // m_ownSource keeps it alive.
    if (name.isEmpty())
        return failSave(DL_EMPTY_PATH, __LINE__);
    const DLString path = joinPath(directory, name);
    auto source = std::make_unique<FileReader>(m_files);
    if (const int error = source->open(path.toUtf8()); error != 0)
        return failSaveText(DL_FILE_ERROR, withReason(path, noteSystemError(error)), __LINE__);
    m_sourcePath = path;
    m_ownSource = std::move(source);
    m_source = m_ownSource.get();
    return DL_OK;
}

// Checks the target before anything is written, so that a save that cannot end well fails early.
// It also records whether the target exists and its file information, from which copyOwnership
// later takes owner, group and permissions.
int DLArchive::setTargetPath(const DLString& directory, const DLString& name)
{
    if (name.isEmpty())
        return failSave(DL_EMPTY_PATH, __LINE__);
    const DLString path = joinPath(directory, name);
    std::string target = path.toUtf8();
    // The system's calls take paths that end at the first zero character. A name with one inside
    // would address a different, shorter path, so it is refused.
    if (target.find('\0') != std::string::npos)
        return failSaveText(DL_FILE_ERROR, path, __LINE__);
    FileInfo info;
    // The first look does not follow a link. If the target is one, the path is resolved and the
    // file behind it becomes the target; renaming onto the unresolved path would replace the link
    // itself and leave the linked file as it was.
    const int found = m_files.stat(target, info, false);
    m_targetExists = found == 0;
    if (found == 0) {
        if (info.isLink()) {
            std::string resolved;
            if (const int error = m_files.resolvePath(target, resolved); error != 0)
                return failSaveText(DL_FILE_ERROR, withReason(path, noteSystemError(error)), __LINE__);
            target = resolved;
            if (const int error = m_files.stat(target, info); error != 0)
                return failSaveText(DL_FILE_ERROR, withReason(path, noteSystemError(error)), __LINE__);
        }
        // An existing target must be a regular file this user may write.
        if (!info.isRegular())
            return failSaveText(DL_FILE_ERROR, withReason(path, noteSystemError(EISDIR)), __LINE__);
        // Opening for writing is only a test, and the handle is closed at once. A rename needs
        // rights on the folder but not on the file, so without this test a save could replace a
        // file that its user has write-protected.
        FileSystem::Handle probe = FileSystem::kNoHandle;
        if (const int error = m_files.open(target, FileSystem::OpenMode::WriteExisting, probe); error != 0)
            return failSaveText(DL_FILE_ERROR, withReason(path, noteSystemError(error)), __LINE__);
        (void)m_files.close(probe);
        m_targetInfo = info;
    } else if (found != ENOENT) {
        return failSaveText(DL_FILE_ERROR, withReason(path, noteSystemError(found)), __LINE__);
    } else if (!isFolder(m_files, folderOf(target))) {
        // A target that does not exist yet is fine as long as its folder does, because the
        // temporary file is going to be created there.
        return failSaveText(DL_FILE_ERROR, withReason(path, noteSystemError(ENOENT)), __LINE__);
    }
    m_targetPath = DLString::fromUtf8(target);
    return DL_OK;
}

// The temporary file is made in the target's own folder because a rename replaces a file in one
// step only within a single file system. setTargetPath must have run, and a second call while a
// temporary file exists is refused.
int DLArchive::createTempFile()
{
    if (m_targetPath.isEmpty())
        return failSave(DL_EMPTY_PATH, __LINE__);
    if (m_tempCreated)
        return failSave(DL_TEMP_FILE, __LINE__);
    std::string path;
    if (const int error = createTempIn(folderOf(m_targetPath.toUtf8()), m_temp, path); error != 0)
        return failSaveText(DL_TEMP_FILE, withReason(directoryOf(m_targetPath), noteSystemError(error)), __LINE__);
    m_tempPath = DLString::fromUtf8(path);
    m_tempCreated = true;
    return DL_OK;
}

// The single path by which bytes from memory reach the temporary file. A failure marks the save as
// failed, and the caller's line number is passed along so that the diagnostics name the step that
// wrote, not this function.
int DLArchive::writeBytes(const void* data, size_t length, int line)
{
    if (!m_temp.write(data, length))
        return failSaveText(DL_WRITE_FAILED, withReason(m_tempPath, noteSystemError(m_temp.error())), line);
    return DL_OK;
}

int DLArchive::writeU32(uint32_t value, int line)
{
    uint8_t bytes[4];
    putU32(bytes, value);
    return writeBytes(bytes, sizeof bytes, line);
}

// The order of steps is checked by flags: there must be a temporary file, and the header can be
// written only once. The reserved bytes are filled first and then overwritten by the protection
// header when the archive is strong.
int DLArchive::writeHeader()
{
    if (!m_tempCreated || m_headerWritten)
        return failSaveText(DL_WRITE_FAILED, DLString(u"Save steps out of order"), __LINE__);
    uint8_t header[1 + kReservedLength];
    header[0] = kFormatVersion;
    std::memset(header + 1, kReservedByte, kReservedLength);
    if (m_owner.strong().strong()) {
        header[0] = kStrongFormatVersion;
        m_owner.strong().header().serialize(header + 1);
    }
    const int rc = writeBytes(header, sizeof header, __LINE__);
    if (rc == DL_OK)
        m_headerWritten = true;
    return rc;
}

int DLArchive::writeDataEntry(const uint8_t* document, size_t length)
{
    if (!m_headerWritten || m_documentWritten)
        return failSaveText(DL_WRITE_FAILED, DLString(u"Save steps out of order"), __LINE__);
    if (!document || length == 0 || length > UINT32_MAX)
        return failSaveText(DL_WRITE_FAILED, DLString(u"Document empty or too long"), __LINE__);
    // Long documents take the streaming way. Shorter ones are compressed completely in memory
    // first, so their lengths and checksums are known when the entry header is written and nothing
    // needs to be filled in afterwards.
    if (length >= ParallelDeflate::kParallelThreshold)
        return writeLargeDataEntry(document, length);
    ByteBuffer packed;
    {
        DLCrypt crypt(m_owner.logFilePath());
        const int rc = crypt.compressBuffer(document, length, DLCrypt::kDocumentLevel, packed);
        if (rc != DL_OK)
            return failSave(rc, __LINE__);
    }
    if (packed.size() > UINT32_MAX)
        return failSaveText(DL_WRITE_FAILED, DLString(u"Document too long"), __LINE__);
    m_documentLength = static_cast<uint32_t>(length);
    m_compressedLength = static_cast<uint32_t>(packed.size());
    m_documentChecksum = DLCrypt::adler32Signed(1, document, length);
    m_compressedChecksum = DLCrypt::adler32Signed(1, packed.data(), packed.size());

    uint8_t entry[kMarkerLength + 16 + kReservedLength];
    std::memcpy(entry, kMarker, kMarkerLength);
    putU32(entry + kMarkerLength, m_compressedLength);
    putU32(entry + kMarkerLength + 4, m_documentLength);
    putU32(entry + kMarkerLength + 8, m_documentChecksum);
    putU32(entry + kMarkerLength + 12, m_compressedChecksum);
    std::memset(entry + kMarkerLength + 16, kReservedByte, kReservedLength);
    // Overwrites the start of the reserved bytes just filled, and only in the strong format;
    // otherwise the fill stays. It has to come after the memset or the seal would be lost.
    putSeal(entry + kMarkerLength + 16);
    int rc = writeBytes(entry, sizeof entry, __LINE__);
    // The stream goes out in pieces of kPieceLength bytes, the last one shorter when the length is
    // no multiple. The first failing write ends the loop through rc.
    for (size_t done = 0; rc == DL_OK && done < packed.size(); done += kPieceLength)
        rc = writeBytes(packed.data() + done, std::min(kPieceLength, packed.size() - done), __LINE__);
    if (rc == DL_OK)
        m_documentWritten = true;
    m_compressedDocument.swap(packed);
    return rc;
}

// A long document is compressed on every core into one stream and written
// while it is being compressed; its sizes and checksums are filled in when
// the stream is complete. The document's own checksum is taken on a thread of
// its own meanwhile.
int DLArchive::writeLargeDataEntry(const uint8_t* document, size_t length)
{
    // The start of the entry is remembered because its sixteen bytes of lengths and checksums are
    // written as zeros now and replaced once compression has ended.
    const uint64_t entryStart = m_temp.position();
    uint8_t entry[kMarkerLength + 16 + kReservedLength];
    std::memcpy(entry, kMarker, kMarkerLength);
    std::memset(entry + kMarkerLength, 0, 16);
    std::memset(entry + kMarkerLength + 16, kReservedByte, kReservedLength);
    putSeal(entry + kMarkerLength + 16);
    int rc = writeBytes(entry, sizeof entry, __LINE__);
    if (rc != DL_OK)
        return rc;

    uint32_t documentChecksum = 1;
    std::thread checksum;
    try {
        // The thread writes documentChecksum directly, so the variable may be read only after the
        // join below. If no thread can be started, the checksum is simply taken here before
        // compression begins.
        checksum = std::thread([&] { documentChecksum = DLCrypt::adler32Signed(1, document, length); });
    } catch (...) {
        documentChecksum = DLCrypt::adler32Signed(1, document, length);
    }
    // Output passes through a buffer of whole checksum runs, so that the
    // stream's checksum comes out as one call over all of it would make it,
    // and reaches the file in large writes.
    constexpr size_t kRuns = (size_t(4) << 20) / DLCrypt::kChecksumRun;
    ByteBuffer pending;
    ByteBuffer kept; // the whole stream, for takeCompressedDocument
    uint64_t compressed = 0;
    uint32_t compressedChecksum = 1;
    int writeFailure = DL_OK;
    // Writes the pending bytes in whole checksum runs and keeps the remainder for the next time:
    // ten runs and 3 bytes pending means ten runs are written and 3 bytes stay. With all set, the
    // remainder goes out as well, which is right only at the end of the stream.
    const auto flush = [&](bool all) {
        const size_t whole = all ? pending.size() : pending.size() - pending.size() % DLCrypt::kChecksumRun;
        compressedChecksum = DLCrypt::adler32Signed(compressedChecksum, pending.data(), whole);
        if (writeBytes(pending.data(), whole, __LINE__) != DL_OK)
            return false;
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(whole));
        return true;
    };
    // The callback receives the stream's bytes in order. Returning false stops the compression,
    // and writeFailure then tells why, so that a write error or lack of memory is not reported as
    // a compression error.
    const ParallelDeflate::Result result =
        ParallelDeflate::compress(document, length, DLCrypt::kDocumentLevel, 0, [&](const uint8_t* data, size_t size) {
            try {
                pending.insert(pending.end(), data, data + size);
                kept.insert(kept.end(), data, data + size);
            } catch (...) {
                writeFailure = DL_NO_MEMORY;
                return false;
            }
            compressed += size;
            if (pending.size() >= kRuns * DLCrypt::kChecksumRun && !flush(false)) {
                writeFailure = DL_WRITE_FAILED;
                return false;
            }
            return true;
        });
    // The join comes before every return below. The thread uses local variables by reference, and
    // destroying a thread object that is still joinable would end the program.
    if (checksum.joinable())
        checksum.join();
    if (result == ParallelDeflate::Ok && !flush(true))
        writeFailure = DL_WRITE_FAILED;
    // writeBytes has already reported a write error and marked the save as failed, so that code is
    // passed on as it is. Running out of memory in the callback has not been reported yet and is
    // reported here.
    if (writeFailure != DL_OK)
        return writeFailure == DL_WRITE_FAILED ? writeFailure : failSave(writeFailure, __LINE__);
    if (result != ParallelDeflate::Ok)
        return failSave(result == ParallelDeflate::NoMemory ? DL_NO_MEMORY : DL_ZLIB, __LINE__);
    // What the readers would refuse is not written.
    if (compressed > UINT32_MAX || length > read_limits::largestDocumentFor(compressed))
        return failSaveText(DL_TOO_LARGE, DLString(u"Document too long for the container"), __LINE__);

    m_documentLength = static_cast<uint32_t>(length);
    m_compressedLength = static_cast<uint32_t>(compressed);
    m_documentChecksum = documentChecksum;
    m_compressedChecksum = compressedChecksum;
    uint8_t sizes[16];
    putU32(sizes, m_compressedLength);
    putU32(sizes + 4, m_documentLength);
    putU32(sizes + 8, m_documentChecksum);
    putU32(sizes + 12, m_compressedChecksum);
    // The end of the stream is kept so that, after going back to fill in the sixteen bytes, the
    // position returns there. Otherwise the first attached-file entry would be written over the
    // document.
    const uint64_t end = m_temp.position();
    if (!m_temp.seek(entryStart + kMarkerLength))
        return failSave(DL_WRITE_FAILED, __LINE__);
    rc = writeBytes(sizes, sizeof sizes, __LINE__);
    if (rc != DL_OK)
        return rc;
    if (!m_temp.seek(end))
        return failSave(DL_WRITE_FAILED, __LINE__);
    m_documentWritten = true;
    m_compressedDocument.swap(kept);
    return DL_OK;
}

// Goes through the records twice: once to add up the progress total, once to write them. Records
// marked deleted are left out of both. The document must have been written before, since the
// entries follow it in the file.
int DLArchive::writeFileEntries(const std::vector<std::unique_ptr<AttachedFile>>& records)
{
    if (!m_documentWritten || m_entriesWritten)
        return failSaveText(DL_WRITE_FAILED, DLString(u"Save steps out of order"), __LINE__);
    m_progressDone = 0;
    m_lastPercent = 0;
    m_progressTotal = 0;
    for (const auto& record : records) {
        if (!record || record->storageState() == FILE_DELETED)
            continue;
        // A new record's content length is its file's size.
        m_progressTotal += record->storageState() == FILE_NEW ? static_cast<uint64_t>(std::max(record->size(), 0))
                                                              : record->contentLength();
    }
    const ProgressCallback callback = m_owner.progressCallback();
    // With nothing to count, as when there are no files or only empty ones, 100 percent is
    // reported right away. reportProgress stays silent for a total of zero, so the caller would
    // otherwise never hear of completion.
    if (callback && m_progressTotal == 0)
        callback(m_owner.progressUserData(), 100, DLString());
    if (const int rc = prepareWriteKeys(); rc != DL_OK)
        return failSave(rc, __LINE__);
    // Read keys are needed only if the previous file is strong and some record kept from it is
    // stored encrypted. New records have no chunks to open, so they do not count here.
    const bool anyStoredEncrypted = std::any_of(records.begin(), records.end(), [](const auto& record) {
        return record && record->storageState() == FILE_IN_ARCHIVE && isEncrypted(record->storedEncrypted());
    });
    if (m_owner.strong().fileStrong() && !m_owner.storedPassword().isEmpty() && anyStoredEncrypted) {
        if (const int rc = prepareReadKeys(m_owner.storedPassword()); rc != DL_OK)
            return failSave(rc, __LINE__);
    }

    bool anyFailed = false;
    for (const auto& record : records) {
        if (!record || record->storageState() == FILE_DELETED)
            continue;
        // A failing record does not stop the loop: the others are still written, so one attempt
        // reports each record that has a problem. The save as a whole fails afterwards, and the
        // incomplete file never replaces the target.
        if (writeRecord(*record) != DL_OK)
            anyFailed = true;
    }
    if (anyFailed)
        return failSave(DL_COMPOUND_FAILED, __LINE__);
    m_entriesWritten = true;
    return DL_OK;
}

// Chooses the cheapest way that gives a correct entry. A new record is encoded from its source.
// One already in the archive is copied byte for byte if protection, format and password are
// unchanged and the archive is not new; otherwise its chunks are re-encoded. For the protection,
// only zero or non-zero counts: stored 1 and wanted 2 are the same, stored 0 and wanted 1 are not.
int DLArchive::writeRecord(const AttachedFile& record)
{
    switch (record.storageState()) {
    case FILE_NEW: return encodeNew(record);
    case FILE_IN_ARCHIVE: {
        const bool sameProtection = isEncrypted(record.storedEncrypted()) == isEncrypted(record.encrypted());
        // A change of format writes every entry anew, in the new format.
        const bool sameFormat = m_owner.strong().fileFormat() == m_owner.strong().format();
        if (sameProtection && sameFormat && !m_owner.passwordChanged() && !m_owner.filesNeedReencryption() &&
            !m_owner.isNewArchive())
            return copyRaw(record);
        return reencode(record);
    }
    default: return failText(DL_RECORD_STATE, idText(record), __LINE__);
    }
}

// Writes the entry's header with placeholder sizes, reports where the entry starts so that
// finishEntry can fill them in, and readies the encryption. The header is already in the temporary
// file when a missing password is found; that does no harm, since a failed record keeps the file
// from becoming the archive.
int DLArchive::beginEntry(const AttachedFile& record, DLCrypt& encoder, bool& encrypt, uint64_t& entryStart)
{
    // putIdentifier writes exactly nine digits. An identifier such as 1000000001 would come out as
    // 000000001 and name another record, so it is refused.
    if (!hasNineDigits(record.id()))
        return failText(DL_WRITE_FAILED, idText(record), __LINE__);
    entryStart = m_temp.position();
    uint8_t header[kEntryHeaderLength];
    putIdentifier(header, record.id());
    uint8_t* p = header + 2 * kIdentifierLength;
    putU32(p, 0);      // S, fixed up at the end
    putU32(p + 4, 0);  // O
    putU32(p + 8, 1);  // content checksum
    putU32(p + 12, 1); // stored checksum
    p[16] = m_owner.strong().strong() ? StrongCipher::kEntryFormat : kEntryFormat;
    std::memset(p + 17, kReservedByte, kReservedLength);
    const int rc = writeBytes(header, sizeof header, __LINE__);
    if (rc != DL_OK)
        return rc;

    encrypt = isEncrypted(record.encrypted());
    if (!encrypt)
        return DL_OK;
    const DLString& password =
        !m_owner.currentPassword().isEmpty() ? m_owner.currentPassword() : m_owner.pendingFilePassword();
    if (password.isEmpty())
        return failText(DL_NO_PASSWORD_FOR_CONTENT, idText(record), __LINE__);
    // In the strong format the chunks are sealed with the keys made by prepareWriteKeys, and the
    // encoder is left without a password. In the other format the encoder itself is keyed here,
    // once for each entry.
    if (m_owner.strong().strong())
        return m_writeKeys ? DL_OK : failText(DL_NO_PASSWORD_FOR_CONTENT, idText(record), __LINE__);
    const int keyed = encoder.setPassword(password);
    if (keyed != DL_OK)
        return fail(keyed, __LINE__);
    return DL_OK;
}

// Goes back to the four numbers behind the identifier and replaces the placeholders, then returns
// to the end for the next entry. For an entry starting at 1000 the numbers lie at 1018 to 1033, as
// the identifier takes eighteen bytes. Totals that do not fit in 32 bits are refused before
// anything is overwritten.
int DLArchive::finishEntry(uint64_t entryStart, const EntryTotals& totals)
{
    if (totals.stored > UINT32_MAX || totals.content > UINT32_MAX)
        return failText(DL_WRITE_FAILED, DLString(u"Attached file too long for the container"), __LINE__);
    const uint64_t end = m_temp.position();
    if (!m_temp.seek(entryStart + 2 * kIdentifierLength))
        return failSave(DL_MALFORMED, __LINE__);
    uint8_t sizes[16];
    putU32(sizes, static_cast<uint32_t>(totals.stored));
    putU32(sizes + 4, static_cast<uint32_t>(totals.content));
    putU32(sizes + 8, totals.contentChecksum);
    putU32(sizes + 12, totals.storedChecksum);
    const int rc = writeBytes(sizes, sizeof sizes, __LINE__);
    if (rc != DL_OK)
        return rc;
    if (!m_temp.seek(end))
        return failSave(DL_MALFORMED, __LINE__);
    return DL_OK;
}

// Compresses one piece, encrypts or seals it if asked, and writes it behind its length.
// Compression has to come first, as encrypted bytes hardly shrink. The piece is expected in
// buffers.piece; packed and sealed are used as working space and overwritten.
int DLArchive::writeChunk(DLCrypt& encoder, bool encrypt, ChunkBuffers& buffers, size_t pieceLength,
                          EntryTotals& totals)
{
    size_t packedLength = 0;
    int rc = encoder.compressChunk(buffers.piece.data(), pieceLength, DLCrypt::kChunkLevel, buffers.packed.data(),
                                   buffers.packed.size(), packedLength);
    if (rc != DL_OK)
        return fail(rc, __LINE__);
    const uint8_t* chunk = buffers.packed.data();
    size_t chunkLength = packedLength;
    if (encrypt && m_writeKeys && m_owner.strong().strong()) {
        // The seal covers where the chunk belongs: archive, record identifier, index in the entry
        // and whether it is the last one. A piece shorter than kPieceLength is sealed as the last,
        // so an entry must end with a short piece, and totals.chunks must be the chunk's index at
        // this point.
        rc = m_writeKeys->sealChunk(m_owner.strong().header().archiveId(), totals.id, totals.chunks,
                                    pieceLength < kPieceLength, StrongCipher::kEntryFormat, buffers.packed.data(),
                                    packedLength, buffers.sealed.data(), buffers.sealed.size(), chunkLength);
        if (rc != DL_OK)
            return fail(rc, __LINE__);
        chunk = buffers.sealed.data();
    } else if (encrypt) {
        rc = encoder.encryptBuffer(buffers.packed.data(), packedLength, buffers.sealed.data(), buffers.sealed.size(),
                                   chunkLength);
        if (rc != DL_OK)
            return fail(rc, __LINE__);
        chunk = buffers.sealed.data();
    }
    rc = writeU32(static_cast<uint32_t>(chunkLength), __LINE__);
    if (rc == DL_OK)
        rc = writeBytes(chunk, chunkLength, __LINE__);
    if (rc != DL_OK)
        return rc;
    // The stored size includes the four bytes of the length in front of the chunk: a chunk of 100
    // bytes adds 104. The stored checksum covers the chunk's bytes only, without that length.
    totals.stored += 4 + chunkLength;
    ++totals.chunks;
    totals.storedChecksum = DLCrypt::adler32(totals.storedChecksum, chunk, chunkLength);
    return DL_OK;
}

// Reads the content from memory when the record carries it there and from the file at originalName
// otherwise. When that file cannot be opened, two failures are reported, one with the path and one
// with the record's identifier; the second is returned.
int DLArchive::encodeNew(const AttachedFile& record)
{
    DLCrypt encoder(m_owner.logFilePath());
    bool encrypt = false;
    uint64_t entryStart = 0;
    int rc = beginEntry(record, encoder, encrypt, entryStart);
    if (rc != DL_OK)
        return rc;
    const ByteBuffer* memory = record.memoryContent().get();
    FileReader source(m_files);
    if (!memory && (record.originalName().isEmpty() || source.open(record.originalName().toUtf8()) != 0)) {
        failText(DL_FILE_ERROR, record.originalName(), __LINE__);
        return failText(DL_NOT_FOUND, idText(record), __LINE__);
    }
    ChunkBuffers buffers;
    if (!buffers.allocate())
        return fail(DL_NO_MEMORY, __LINE__);
    EntryTotals totals;
    totals.id = record.id();
    size_t memoryRead = 0;
    for (;;) {
        size_t got = 0;
        if (memory) {
            // Once the memory is used up, this gives 0 and the piece is empty, just as a read at
            // the end of a file would be, so both sources end the loop in the same way.
            got = std::min(kPieceLength, memory->size() - memoryRead);
            std::copy_n(memory->data() + memoryRead, got, buffers.piece.data());
            memoryRead += got;
        } else {
            got = source.read(buffers.piece.data(), kPieceLength);
            if (source.failed())
                return failText(DL_FILE_ERROR, record.originalName(), __LINE__);
        }
        totals.content += got;
        if (totals.content > UINT32_MAX)
            return failText(DL_WRITE_FAILED, DLString(u"Attached file too long for the container"), __LINE__);
        totals.contentChecksum = DLCrypt::adler32(totals.contentChecksum, buffers.piece.data(), got);
        rc = writeChunk(encoder, encrypt, buffers, got, totals);
        if (rc != DL_OK)
            return rc;
        reportProgress(got, record.name());
        // The end is recognized by a piece that is not full. Content of exactly two full pieces
        // therefore makes three chunks, the last one empty, and an empty file makes a single empty
        // chunk. Stopping earlier would leave an entry without the short last piece that sealing
        // relies on.
        if (got < kPieceLength)
            break;
    }
    return finishEntry(entryStart, totals);
}

int DLArchive::openEntry(FileReader& file, const DLString& path, const AttachedFile& record, ChunkBuffers* buffers)
{
    if (path.isEmpty())
        return failText(DL_FILE_ERROR, path, __LINE__);
    if (const int error = file.open(path.toUtf8()); error != 0)
        return failText(DL_FILE_ERROR, withReason(path, noteSystemError(error)), __LINE__);
    return positionEntry(file, record, buffers);
}

// Prefers the file the owner already holds open; only without one is the archive opened by its
// path, in the reader the caller provides. The returned pointer may point to that reader, so own
// must live as long as the result is used. On null, rc holds the reason.
FileReader* DLArchive::archiveFileFor(const AttachedFile& record, FileReader& own, int& rc, ChunkBuffers* buffers)
{
    if (FileReader* held = m_owner.sourceFile()) {
        rc = positionEntry(*held, record, buffers);
        return rc == DL_OK ? held : nullptr;
    }
    rc = openEntry(own, joinPath(m_owner.archiveDirectory(), m_owner.archiveFileName()), record, buffers);
    return rc == DL_OK ? &own : nullptr;
}

// Puts the file at the entry's first chunk after checking that the whole chunk area lies inside
// the file. An offset of 0 means the entry's place is unknown. With buffers given, it also sets up
// what opening sealed chunks needs: index 0, the format byte and the identifier from the header.
int DLArchive::positionEntry(FileReader& file, const AttachedFile& record, ChunkBuffers* buffers)
{
    if (record.entryOffset() <= 0)
        return failText(DL_NO_ENTRY_OFFSET, idText(record), __LINE__);
    const auto offset = static_cast<uint64_t>(record.entryOffset());
    if (offset > file.size() || record.storedSize() > file.size() - offset)
        return failText(DL_MALFORMED, idText(record), __LINE__);
    if (buffers) {
        // Sealed chunks belong to the identifier of the entry they are in
        // (a pasted copy reads its source's entry).
        uint8_t id[2 * kIdentifierLength];
        buffers->index = 0;
        buffers->entryFormat = record.formatByte();
        // The identifier stands at the very start of the entry, kEntryHeaderLength bytes before
        // the chunks; the first test keeps that subtraction from wrapping. Reading it moves the
        // position, so the seek to the chunks has to follow.
        if (offset < kEntryHeaderLength || !file.seek(offset - kEntryHeaderLength) || !file.readExact(id, sizeof id) ||
            !getIdentifier(id, buffers->boundId))
            return failText(DL_MALFORMED, idText(record), __LINE__);
    }
    if (!file.seek(offset))
        return failText(DL_MALFORMED, idText(record), __LINE__);
    return DL_OK;
}

// Reads one chunk and leaves its plain content in buffers.piece with its length in pieceLength.
// The caller starts remaining at the entry's stored size and calls again until it is 0; each call
// takes off the chunk and its length bytes.
int DLArchive::readChunk(FileReader& file, DLCrypt& decoder, bool encrypted, ChunkBuffers& buffers, uint64_t& remaining,
                         size_t& pieceLength)
{
    if (remaining < 4)
        return failText(DL_MALFORMED, DLString(u"Chunk area damaged"), __LINE__);
    uint8_t lengthBytes[4];
    if (!file.readExact(lengthBytes, sizeof lengthBytes))
        return fail(DL_COMPOUND_FAILED, __LINE__);
    const uint32_t chunkLength = getU32(lengthBytes);
    const bool sealed = encrypted && m_owner.strong().fileStrong();
    // The length comes from the file and is checked before use: against the buffer it is read
    // into, and against what is left of the entry, so that a chunk cannot reach into the next one.
    // Sealed chunks are allowed their own, separate limit.
    if (chunkLength > (sealed ? kStrongChunkCapacity : kChunkCapacity) || chunkLength > remaining - 4)
        return failText(DL_MALFORMED, DLString(u"Chunk length impossible"), __LINE__);
    remaining -= 4 + static_cast<uint64_t>(chunkLength);
    // A chunk cut short by the end of the file goes on with what was read
    // and fails in decryption or inflation.
    const size_t got = file.read(buffers.sealed.data(), chunkLength);
    const uint8_t* stream = buffers.sealed.data();
    size_t streamLength = got;
    if (sealed) {
        // The chunk must be this entry's, at this index, and the last one
        // exactly when the entry ends here.
        if (!m_readKeys)
            return failText(DL_DECRYPT_FAILED, DLString(u"No key for encrypted data"), __LINE__);
        // remaining has already been reduced, so it is 0 exactly for the last chunk: with 104
        // bytes left and a chunk of 100, 104 - 4 - 100 = 0. An entry cut off at a chunk boundary,
        // or with chunks swapped, does not match what was sealed and fails here.
        if (m_readKeys->openChunk(m_owner.strong().fileHeader().archiveId(), buffers.boundId, buffers.index,
                                  remaining == 0, buffers.entryFormat, buffers.sealed.data(), got,
                                  buffers.packed.data(), buffers.packed.size(), streamLength) != DL_OK)
            return failText(DL_ALTERED,
                            DLString::format("Chunk %u of attached file %d failed its check",
                                             static_cast<unsigned>(buffers.index), static_cast<int>(buffers.boundId)),
                            __LINE__);
        ++buffers.index;
        stream = buffers.packed.data();
    } else if (encrypted) {
        if (!decoder.hasKey())
            return failText(DL_DECRYPT_FAILED, DLString(u"No key for encrypted data"), __LINE__);
        const int rc = decoder.decryptBuffer(buffers.sealed.data(), got, buffers.packed.data(), buffers.packed.size(),
                                             streamLength);
        if (rc != DL_OK)
            return fail(rc, __LINE__);
        stream = buffers.packed.data();
    }
    // The stream is either still in buffers.sealed, for plain content, or has been decrypted into
    // buffers.packed. The output is limited to kPieceLength, the size in which content is cut when
    // it is written.
    const int rc = decoder.decompressChunk(stream, streamLength, buffers.piece.data(), kPieceLength, pieceLength);
    if (rc != DL_OK)
        return fail(rc, __LINE__);
    return DL_OK;
}

namespace {

// One inflate state, reset for every chunk; its memory is wiped when freed
// (the chunks of protected files are plaintext once decrypted).
class ChunkInflater {
public:
    ChunkInflater()
    {
        // The allocation functions must be set before inflateInit, which already uses them. If the
        // initialization fails, m_ready stays false: inflateChunk then reports lack of memory, and
        // the destructor leaves the state alone.
        m_z.zalloc = &ZlibMemory::allocate;
        m_z.zfree = &ZlibMemory::release;
        m_ready = inflateInit(&m_z) == Z_OK;
    }
    ~ChunkInflater()
    {
        if (m_ready)
            inflateEnd(&m_z);
    }
    ChunkInflater(const ChunkInflater&) = delete;
    ChunkInflater& operator=(const ChunkInflater&) = delete;

    // Inflates one whole zlib stream of at most capacity bytes into out.
    // DL_OK, DL_ZLIB (damaged, cut short, too long) or DL_NO_MEMORY.
    int inflateChunk(const uint8_t* stream, size_t length, uint8_t* out, size_t capacity, size_t& produced)
    {
        produced = 0;
        if (!m_ready)
            return DL_NO_MEMORY;
        if (inflateReset(&m_z) != Z_OK)
            return DL_ZLIB;
        // Gives zlib a valid address even when there is no input, since an empty vector may have a
        // null data pointer. With a length of 0 the byte is not read.
        static const uint8_t none = 0;
        m_z.next_in = const_cast<Bytef*>(length ? stream : &none);
        m_z.avail_in = static_cast<uInt>(length);
        m_z.next_out = out;
        m_z.avail_out = static_cast<uInt>(capacity);
        // Z_FINISH asks for the whole stream in one call, so only Z_STREAM_END is a success; input
        // that ends early or output that does not fit gives another code. The bytes produced are
        // the capacity less what is left: 1000 with 400 left makes 600.
        const int rc = inflate(&m_z, Z_FINISH);
        produced = capacity - m_z.avail_out;
        if (rc == Z_STREAM_END)
            return DL_OK;
        return rc == Z_MEM_ERROR ? DL_NO_MEMORY : DL_ZLIB;
    }

private:
    z_stream m_z{};
    bool m_ready = false;
};

} // namespace

// Re-encoding keeps each chunk's compressed stream as it is: it is decrypted
// with the old key when it was stored encrypted, inflated only to take the
// content's length and checksum (and to prove it sound), and encrypted with
// the new key when it is to be stored encrypted. Batches of chunks are
// worked on every core, each thread with its own cipher, inflate state and
// buffers; each batch reaches the new file in one write.
int DLArchive::reencode(const AttachedFile& record)
{
    // The strong format seals every chunk for its place: chunks are opened
    // and sealed again one by one.
    if (m_owner.strong().strong() || m_owner.strong().fileStrong())
        return reencodeSealed(record);
    DLCrypt encoder(m_owner.logFilePath());
    bool encrypt = false;
    uint64_t entryStart = 0;
    int rc = beginEntry(record, encoder, encrypt, entryStart);
    if (rc != DL_OK)
        return rc;
    if (!m_source)
        return failText(DL_FILE_ERROR, DLString(u"No previous archive file"), __LINE__);
    FileReader& previous = *m_source;
    rc = positionEntry(previous, record);
    if (rc != DL_OK)
        return rc;
    const bool encrypted = isEncrypted(record.storedEncrypted());
    const DLString& oldPassword = m_owner.storedPassword();
    const DLString& newPassword =
        !m_owner.currentPassword().isEmpty() ? m_owner.currentPassword() : m_owner.pendingFilePassword();

    // Stored and written chunks are ciphertext, or compressed content that
    // is stored in the clear: they need no wiping.
    struct Chunk {
        // One slot of the batch. The reading loop fills stored, a worker fills the rest, and the
        // loop that follows puts the results together. Workers only note code and line, so
        // failures are reported by the calling thread, in the order of the chunks.
        std::vector<uint8_t> stored; // as read
        std::vector<uint8_t> out;    // as written
        size_t content = 0;
        uint32_t contentChecksum = 1;
        uint32_t storedChecksum = 1;
        int code = DL_OK;
        int line = 0;
    };
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of one. A
    // batch has sixteen chunks for each worker, so 8 cores give 128. The size of the batch bounds
    // the memory used, however long the file is.
    const size_t workers = std::max(1u, std::thread::hardware_concurrency());
    const size_t batchLength = 16 * workers;
    std::vector<Chunk> batch;
    std::vector<uint8_t> out;
    try {
        batch.resize(batchLength);
    } catch (...) {
        return fail(DL_NO_MEMORY, __LINE__);
    }
    EntryTotals totals;
    uint64_t remaining = record.storedSize();
    while (remaining > 0) {
        // Read a batch of chunks as they stand.
        size_t count = 0;
        // A problem while reading is only noted here and reported after the chunks read before it
        // have been handled. If one of those fails too, its failure comes first, as it would when
        // working chunk by chunk.
        int readFailure = DL_OK;
        int readLine = 0;
        const char16_t* readProblem = u"";
        while (count < batchLength && remaining > 0) {
            if (remaining < 4) {
                readFailure = DL_MALFORMED;
                readLine = __LINE__;
                readProblem = u"Chunk area damaged";
                break;
            }
            uint8_t lengthBytes[4];
            if (!previous.readExact(lengthBytes, sizeof lengthBytes)) {
                if (previous.error() != 0)
                    noteSystemError(previous.error());
                readFailure = DL_COMPOUND_FAILED;
                readLine = __LINE__;
                break;
            }
            const uint32_t chunkLength = getU32(lengthBytes);
            if (chunkLength > kChunkCapacity || chunkLength > remaining - 4) {
                readFailure = DL_MALFORMED;
                readLine = __LINE__;
                readProblem = u"Chunk length impossible";
                break;
            }
            remaining -= 4 + static_cast<uint64_t>(chunkLength);
            // The slots are used again in each batch. A slot counts as taken from here on, so the
            // loops below look at the first count slots only and never at remains of a longer
            // batch before.
            Chunk& chunk = batch[count++];
            try {
                chunk.stored.resize(chunkLength);
            } catch (...) {
                return fail(DL_NO_MEMORY, __LINE__);
            }
            // A chunk cut short by the end of the file goes on with what was
            // read and fails in decryption or inflation.
            chunk.stored.resize(previous.read(chunk.stored.data(), chunkLength));
        }
        const size_t threads = std::min(workers, count);
        parallelFor(threads, 1, [&](size_t worker) {
            DLCrypt decoder(m_owner.logFilePath());
            DLCrypt sealer(m_owner.logFilePath());
            ChunkInflater inflater;
            ByteBuffer stream; // plaintext of a protected file: wiped
            ByteBuffer piece;
            bool keyed = false;
            // Each worker takes every threads-th chunk: with 4 threads and 10 chunks, worker 1
            // handles 1, 5 and 9. No chunk is handled by two workers, so the slots need no lock.
            for (size_t i = worker; i < count; i += threads) {
                Chunk& chunk = batch[i];
                chunk.code = DL_OK;
                try {
                    // Buffers and keys are prepared with the first chunk, inside the try block, so
                    // that a failure lands in that chunk's code instead of leaving the thread as
                    // an exception. keyed is set only when everything worked; until then the
                    // worker's next chunk tries again.
                    if (!keyed) {
                        stream.resize(kPackedCapacity);
                        piece.resize(kPieceLength);
                        if (encrypted && !oldPassword.isEmpty())
                            chunk.code = decoder.setPassword(oldPassword);
                        if (chunk.code == DL_OK && encrypt)
                            chunk.code = sealer.setPassword(newPassword);
                        if (chunk.code != DL_OK) {
                            chunk.line = __LINE__;
                            continue;
                        }
                        keyed = true;
                    }
                    // For content stored in the clear the compressed stream is used where it was
                    // read. For encrypted content packed is moved to the decrypted copy in stream,
                    // which stays valid until the worker's next chunk.
                    const uint8_t* packed = chunk.stored.data();
                    size_t packedLength = chunk.stored.size();
                    if (encrypted) {
                        if (oldPassword.isEmpty()) {
                            chunk.code = DL_DECRYPT_FAILED;
                            chunk.line = __LINE__;
                            continue;
                        }
                        chunk.code = decoder.decryptBuffer(chunk.stored.data(), chunk.stored.size(), stream.data(),
                                                           stream.size(), packedLength);
                        packed = stream.data();
                        if (chunk.code != DL_OK) {
                            chunk.line = __LINE__;
                            continue;
                        }
                    }
                    size_t pieceLength = 0;
                    chunk.code = inflater.inflateChunk(packed, packedLength, piece.data(), kPieceLength, pieceLength);
                    if (chunk.code != DL_OK) {
                        chunk.line = __LINE__;
                        continue;
                    }
                    chunk.content = pieceLength;
                    chunk.contentChecksum = DLCrypt::adler32(1, piece.data(), pieceLength);
                    if (encrypt) {
                        // Encryption may add up to a block to the stream, so that much room is
                        // given first, and the buffer is then cut to the length actually produced.
                        // That length is what gets written in front of the chunk.
                        chunk.out.resize(packedLength + DLCrypt::kBlockLength);
                        size_t length = 0;
                        chunk.code =
                            sealer.encryptBuffer(packed, packedLength, chunk.out.data(), chunk.out.size(), length);
                        chunk.out.resize(length);
                        if (chunk.code != DL_OK) {
                            chunk.line = __LINE__;
                            continue;
                        }
                    } else {
                        chunk.out.assign(packed, packed + packedLength);
                    }
                    chunk.storedChecksum = DLCrypt::adler32(1, chunk.out.data(), chunk.out.size());
                } catch (...) {
                    chunk.code = DL_NO_MEMORY;
                    chunk.line = __LINE__;
                }
            }
            secureWipe(piece.data(), piece.size());
        });
        // In order: the first failure ends the entry as reading chunk by
        // chunk would have.
        size_t outLength = 0;
        for (size_t i = 0; i < count; ++i)
            outLength += 4 + batch[i].out.size();
        try {
            out.resize(outLength);
        } catch (...) {
            return fail(DL_NO_MEMORY, __LINE__);
        }
        size_t at = 0;
        for (size_t i = 0; i < count; ++i) {
            Chunk& chunk = batch[i];
            if (chunk.code != DL_OK) {
                if (chunk.code == DL_DECRYPT_FAILED && oldPassword.isEmpty())
                    return failText(DL_DECRYPT_FAILED, DLString(u"No key for encrypted data"), chunk.line);
                return fail(chunk.code, chunk.line);
            }
            totals.content += chunk.content;
            if (totals.content > UINT32_MAX)
                return failText(DL_WRITE_FAILED, DLString(u"Attached file too long for the container"), __LINE__);
            // Each worker took its chunk's checksum starting from 1. adler32_combine joins two
            // such values, given the length of the second part, into the checksum of both parts in
            // a row. The result depends on the order, so this runs over the chunks in sequence and
            // not in the workers.
            totals.contentChecksum = static_cast<uint32_t>(
                adler32_combine(totals.contentChecksum, chunk.contentChecksum, static_cast<z_off_t>(chunk.content)));
            totals.storedChecksum = static_cast<uint32_t>(
                adler32_combine(totals.storedChecksum, chunk.storedChecksum, static_cast<z_off_t>(chunk.out.size())));
            totals.stored += 4 + chunk.out.size();
            // The batch is laid out as it will stand in the file, each chunk behind its four
            // length bytes, so it can go out in a single write. Chunks of 100 and 50 bytes take
            // 158 bytes, the second starting at 104.
            putU32(out.data() + at, static_cast<uint32_t>(chunk.out.size()));
            if (!chunk.out.empty())
                std::memcpy(out.data() + at + 4, chunk.out.data(), chunk.out.size());
            at += 4 + chunk.out.size();
            reportProgress(chunk.content, record.name()); // chunk by chunk, as the content comes
        }
        if (!out.empty()) {
            rc = writeBytes(out.data(), out.size(), __LINE__);
            if (rc != DL_OK)
                return rc;
        }
        // The chunks read before the problem have been handled and written by now. Returning here
        // skips finishEntry, and the failed record makes the whole save fail.
        if (readFailure != DL_OK) {
            if (readFailure == DL_MALFORMED)
                return failText(DL_MALFORMED, DLString(readProblem), readLine);
            return fail(readFailure, readLine);
        }
    }
    return finishEntry(entryStart, totals);
}

// An unchanged entry: its header is read and checked, its chunk area is
// copied by the file system (copy_file_range: within the kernel, or a
// reflink) in large pieces.
// Chunk by chunk: opened (or decrypted) under the file's key, inflated, and
// compressed and sealed (or encrypted) again for the target's format, key
// and place.
int DLArchive::reencodeSealed(const AttachedFile& record)
{
    // Used when the previous file or the new one has the strong format. Each chunk is inflated and
    // packed again one for one, so the pieces keep their boundaries and a short last piece stays
    // the last.
    DLCrypt encoder(m_owner.logFilePath());
    bool encrypt = false;
    uint64_t entryStart = 0;
    int rc = beginEntry(record, encoder, encrypt, entryStart);
    if (rc != DL_OK)
        return rc;
    if (!m_source)
        return failText(DL_FILE_ERROR, DLString(u"No previous archive file"), __LINE__);
    ChunkBuffers buffers;
    if (!buffers.allocate())
        return fail(DL_NO_MEMORY, __LINE__);
    FileReader& previous = *m_source;
    rc = positionEntry(previous, record, &buffers);
    if (rc != DL_OK)
        return rc;
    DLCrypt decoder(m_owner.logFilePath());
    // The decoder needs a password only for a previous file in the other format. For a strong one,
    // the chunks are opened with the read keys that writeFileEntries has prepared before the first
    // record.
    if (!m_owner.storedPassword().isEmpty() && !m_owner.strong().fileStrong()) {
        rc = decoder.setPassword(m_owner.storedPassword());
        if (rc != DL_OK)
            return fail(rc, __LINE__);
    }
    EntryTotals totals;
    // Chunks are sealed under the identifier of the record being written, while positionEntry took
    // the one for opening them from the old entry's header. The two differ for a pasted copy.
    totals.id = record.id();
    uint64_t remaining = record.storedSize();
    while (remaining > 0) {
        size_t got = 0;
        rc = readChunk(previous, decoder, isEncrypted(record.storedEncrypted()), buffers, remaining, got);
        if (rc != DL_OK)
            return rc;
        totals.content += got;
        totals.contentChecksum = DLCrypt::adler32(totals.contentChecksum, buffers.piece.data(), got);
        rc = writeChunk(encoder, encrypt, buffers, got, totals);
        if (rc != DL_OK)
            return rc;
        reportProgress(got, record.name());
    }
    return finishEntry(entryStart, totals);
}

int DLArchive::copyRaw(const AttachedFile& record)
{
    if (!m_source)
        return failText(DL_FILE_ERROR, DLString(u"No previous archive file"), __LINE__);
    FileReader& previous = *m_source;
    int rc = positionEntry(previous, record);
    if (rc != DL_OK)
        return rc;
    const auto offset = static_cast<uint64_t>(record.entryOffset());
    // An entry cannot start before the end of the fixed part in front of the document, so a
    // smaller offset is wrong. The check also keeps the subtraction below from wrapping.
    if (offset < kDocumentOffset + kEntryHeaderLength || !previous.seek(offset - kEntryHeaderLength))
        return failText(DL_MALFORMED, idText(record), __LINE__);
    uint8_t header[kEntryHeaderLength];
    if (!previous.readExact(header, sizeof header)) {
        if (previous.error() != 0)
            return failText(DL_FILE_ERROR, withReason(m_sourcePath, noteSystemError(previous.error())), __LINE__);
        return failText(DL_MALFORMED, idText(record), __LINE__);
    }
    // The copied header must be this record's: a previous file changed
    // behind the archive's back is refused rather than copied.
    uint8_t expected[2 * kIdentifierLength];
    putIdentifier(expected, record.id());
    if (std::memcmp(header, expected, sizeof expected) != 0) {
        // A pasted copy reads its content from its source's entry: the
        // header then names the source record, which must still know that
        // entry. The copy's entry carries the copy's own identifier.
        int32_t headerId = 0;
        // An identifier other than the record's own is accepted only if it belongs to another
        // record of this archive that points to the very same entry. Anything else means that
        // offset and file do not fit together, and copying would store foreign content under this
        // record.
        const AttachedFile* source = getIdentifier(header, headerId) ? m_owner.fileById(headerId) : nullptr;
        if (!source || source == &record || source->entryOffset() != record.entryOffset())
            return failText(DL_MALFORMED, idText(record), __LINE__);
        // Sealed chunks are bound to the identifier they were written for:
        // the copy's entry is sealed again for its own.
        if (m_owner.strong().fileStrong() && isEncrypted(record.storedEncrypted()))
            return reencode(record);
        // Only the identifier is replaced. Sizes, checksums and the format byte describe the
        // chunks, which are copied unchanged, so they stay as they were read.
        std::memcpy(header, expected, sizeof expected);
    }
    rc = writeBytes(header, sizeof header, __LINE__);
    if (rc != DL_OK)
        return rc;
    // Progress counts the entry's content length, spread over its pieces in
    // proportion to the bytes copied, so that the total is met exactly.
    constexpr uint64_t kCopyPiece = uint64_t(64) << 20;
    const uint64_t entryLength = kEntryHeaderLength + record.storedSize();
    uint64_t copied = kEntryHeaderLength;
    uint64_t reported = 0;
    for (;;) {
        // With 2000 bytes of content stored in 865, the entry is 1000 bytes long. After the 135
        // bytes of header the share is 2000 * 135 / 1000 = 270; when all 1000 are copied it is
        // 2000, and the remaining 1730 are reported. Reporting differences keeps rounding from
        // adding up.
        const uint64_t share = record.contentLength() * copied / entryLength;
        reportProgress(share - reported, record.name());
        reported = share;
        if (copied >= entryLength)
            break;
        const uint64_t length = std::min(entryLength - copied, kCopyPiece);
        uint64_t done = 0;
        const uint64_t at = m_temp.position();
        const int error = m_files.copyRange(previous.handle(), offset - kEntryHeaderLength + copied, m_temp.handle(),
                                            at, length, done);
        // The copy is made through the handle at a given offset, so the writer is moved on by what
        // was copied. This is done before the error is looked at, which keeps the writer's
        // position in step with the file in either case.
        if (done > 0 && !m_temp.seek(at + done))
            return failSave(DL_WRITE_FAILED, __LINE__);
        if (error != 0)
            return failSaveText(DL_WRITE_FAILED, withReason(m_tempPath, noteSystemError(error)), __LINE__);
        if (done < length)
            return failText(DL_MALFORMED, idText(record), __LINE__); // the previous file ends early
        copied += done;
    }
    return DL_OK;
}

// Adds to the bytes done and calls back only when the whole percentage changes. Of 1000 bytes, the
// first 5 give 0.5, cut to 0, and cause no call; at 10 the callback hears 1. Since the last value
// starts at 0, a progress of 0 percent is not reported.
void DLArchive::reportProgress(uint64_t bytes, const DLString& fileName)
{
    const ProgressCallback callback = m_owner.progressCallback();
    if (!callback)
        return;
    m_progressDone += bytes;
    if (m_progressTotal == 0)
        return; // reported once as complete already
    const double value = static_cast<double>(m_progressDone) / static_cast<double>(m_progressTotal) * 100.0;
    const int percent = value >= 100.0 ? 100 : static_cast<int>(value);
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    callback(m_owner.progressUserData(), percent, fileName);
}

// The one step that touches the target. All parts must be written and no failure noted; otherwise
// the temporary file is removed and the target stays as it was. Success of the rename is success
// of the save: what follows only prepares reading from the new file.
int DLArchive::replaceTarget()
{
    if (!m_tempCreated || !m_temp.isOpen())
        return failText(DL_WRITE_FAILED, DLString(u"No temporary file"), __LINE__);
    if (m_saveFailed || !m_headerWritten || !m_documentWritten || !m_entriesWritten) {
        discardTempFile();
        return failText(DL_WRITE_FAILED, DLString(u"Save incomplete"), __LINE__);
    }
    // The data is brought to the disk before the rename. In the other order, a crash shortly after
    // could leave the archive's name on a file whose content was never written, with the previous
    // archive already gone.
    if (!m_temp.sync()) {
        noteSystemError(m_temp.error());
        discardTempFile();
        return failText(DL_WRITE_FAILED, withReason(m_tempPath, m_systemError), __LINE__);
    }
    copyOwnership();
    // The temporary file stays open, and locked as a save's own, until it
    // has its new name.
    if (const int error = m_files.rename(m_tempPath.toUtf8(), m_targetPath.toUtf8()); error != 0) {
        noteSystemError(error);
        discardTempFile();
        return failText(DL_WRITE_FAILED, withReason(m_targetPath, error), __LINE__);
    }
    // From here on discardTempFile does nothing. The temporary name no longer exists, and the file
    // behind the handle is the archive.
    m_replaced = true;
    // The new file is the archive now: it stays open for reading.
    const FileSystem::Handle handle = m_temp.release();
    (void)m_files.unlock(handle);
    auto written = std::make_unique<FileReader>(m_files);
    // release has handed the open handle over, so the reader goes on with the same file and not
    // with whatever has the path by now. If the reader cannot take it, the save still counts as
    // done, but m_readFile and the identity are not updated.
    if (written->adopt(handle) == 0) {
        m_identity = ArchiveIdentity::from(written->info(), m_compressedLength, m_documentLength,
                                           static_cast<uint32_t>(m_documentChecksum),
                                           static_cast<uint32_t>(m_compressedChecksum));
        m_readFile = std::move(written);
    }
    return DL_OK;
}

// Gives the new file the owner, group and permissions of the one it replaces, as far as the system
// allows. Working on the handle before the rename means that the target's name never shows a file
// with other rights than it is going to have.
void DLArchive::copyOwnership()
{
    // A new archive keeps the temporary file's 0600. Group and owner first:
    // giving a file away may clear permission bits.
    if (!m_targetExists)
        return;
    FileInfo own;
    if (m_files.statHandle(m_temp.handle(), own) != 0)
        return;
    if (own.owner != m_targetInfo.owner || own.group != m_targetInfo.group) {
        // Only a privileged process may give the file to another owner; the
        // group alone where this user belongs to it; neither is an error.
        if (m_files.setOwner(m_temp.handle(), m_targetInfo.owner, m_targetInfo.group) != 0)
            (void)m_files.setOwner(m_temp.handle(), own.owner, m_targetInfo.group);
    }
    (void)m_files.setMode(m_temp.handle(), m_targetInfo.permissions());
}

// Keeps the first error only, since later ones are often mere consequences of it. The argument is
// returned so that the call can stand inside the expression that builds the message.
int DLArchive::noteSystemError(int error) noexcept
{
    if (m_systemError == 0)
        m_systemError = error;
    return error;
}

// Can be called at any time: without a temporary file, or once it has become the archive, nothing
// happens. Otherwise the file is closed and removed and the save is marked as failed, so a later
// replaceTarget cannot succeed.
void DLArchive::discardTempFile() noexcept
{
    if (!m_tempCreated || m_replaced)
        return;
    if (m_temp.isOpen())
        (void)m_temp.close();
    (void)m_files.unlink(m_tempPath.toUtf8());
    m_tempCreated = false;
    m_saveFailed = true;
}

// --- attached-file content ---------------------------------------------------------------

int DLArchive::readFileData(const AttachedFile& record, ByteBuffer& content, uint32_t largest)
{
    // The output is emptied first and filled only by the swap at the end, so a caller gets the
    // complete content or none. The recorded length is compared with the caller's limit before any
    // memory is reserved for it.
    ByteBuffer().swap(content);
    if (record.contentLength() > largest)
        return failText(DL_FILE_TOO_LONG, idText(record), __LINE__);
    ChunkBuffers buffers;
    ByteBuffer result;
    if (!buffers.allocate())
        return fail(DL_NO_MEMORY, __LINE__);
    FileReader own(m_files);
    int rc = DL_OK;
    FileReader* opened = archiveFileFor(record, own, rc, &buffers);
    if (!opened)
        return rc;
    FileReader& file = *opened;
    DLCrypt decoder(m_owner.logFilePath());
    if (!m_owner.storedPassword().isEmpty()) {
        // The previous file's format decides how the stored password is used: the strong format
        // needs read keys, and only if this entry is encrypted; the other format keys the decoder.
        // Without a stored password, plain entries can still be read, while encrypted ones fail in
        // readChunk.
        if (m_owner.strong().fileStrong())
            rc = isEncrypted(record.storedEncrypted()) ? prepareReadKeys(m_owner.storedPassword()) : DL_OK;
        else
            rc = decoder.setPassword(m_owner.storedPassword());
        if (rc != DL_OK)
            return fail(rc, __LINE__);
    }
    try {
        result.reserve(record.contentLength());
    } catch (...) {
        return fail(DL_NO_MEMORY, __LINE__);
    }
    uint64_t remaining = record.storedSize();
    while (remaining > 0) {
        size_t got = 0;
        rc = readChunk(file, decoder, isEncrypted(record.storedEncrypted()), buffers, remaining, got);
        if (rc != DL_OK)
            return rc;
        // The content may not grow past the recorded length, so result.size() never exceeds it and
        // the subtraction cannot wrap. With 100 recorded and 60 collected, a piece of 50 is
        // refused because only 40 are left.
        if (got > record.contentLength() - result.size())
            return failText(DL_MALFORMED, DLString(u"Content longer than recorded"), __LINE__);
        result.insert(result.end(), buffers.piece.begin(), buffers.piece.begin() + static_cast<ptrdiff_t>(got));
    }
    if (result.size() != record.contentLength())
        return failText(DL_MALFORMED, DLString(u"Content shorter than recorded"), __LINE__);
    content.swap(result);
    return DL_OK;
}

// Writes the content to a temporary file in the target's folder and renames it when it is
// complete. Any failure before that leaves an existing file at the path untouched, and the guard
// removes what was written so far.
int DLArchive::extractFile(const AttachedFile& record, const DLString& path)
{
    if (path.isEmpty())
        return fail(DL_EMPTY_PATH, __LINE__);
    const std::string target = path.toUtf8();
    if (target.find('\0') != std::string::npos)
        return failText(DL_FILE_ERROR, path, __LINE__);
    ChunkBuffers buffers;
    if (!buffers.allocate())
        return fail(DL_NO_MEMORY, __LINE__);
    FileReader own(m_files);
    int rc = DL_OK;
    FileReader* opened = archiveFileFor(record, own, rc, &buffers);
    if (!opened)
        return rc;
    FileReader& file = *opened;
    // Exporting onto the archive itself would replace the archive with one of its attached files,
    // so the open file is compared with the target rather than their paths, which may differ in
    // spelling.
    if (file.isSameFile(target))
        return failText(DL_EXPORT_ONTO_SOURCE, path, __LINE__);
    // The key the entry was written with: the stored password, which is kept
    // up to date by every save and password entry; the current password only
    // when no stored one is known.
    const DLString& password =
        !m_owner.storedPassword().isEmpty() ? m_owner.storedPassword() : m_owner.currentPassword();
    DLCrypt decoder(m_owner.logFilePath());
    if (!password.isEmpty()) {
        if (m_owner.strong().fileStrong())
            rc = isEncrypted(record.storedEncrypted()) ? prepareReadKeys(password) : DL_OK;
        else
            rc = decoder.setPassword(password);
        if (rc != DL_OK)
            return fail(rc, __LINE__);
    }

    FileWriter out(m_files);
    TempFileGuard guard{m_files, {}};
    if (createTempIn(folderOf(target), out, guard.path) != 0)
        return failText(DL_FILE_ERROR, path, __LINE__);
    uint64_t remaining = record.storedSize();
    uint64_t written = 0;
    while (remaining > 0) {
        size_t got = 0;
        rc = readChunk(file, decoder, isEncrypted(record.storedEncrypted()), buffers, remaining, got);
        if (rc != DL_OK)
            return rc;
        if (got > record.contentLength() - written)
            return failText(DL_MALFORMED, DLString(u"Content longer than recorded"), __LINE__);
        if (!out.write(buffers.piece.data(), got))
            return failText(DL_WRITE_FAILED, path, __LINE__);
        written += got;
    }
    if (written != record.contentLength())
        return failText(DL_MALFORMED, DLString(u"Content shorter than recorded"), __LINE__);
    // Both must succeed before the rename, since an error in writing may show only when the data
    // is brought to the disk or the file is closed.
    if (!out.sync() || !out.close())
        return failText(DL_WRITE_FAILED, path, __LINE__);
    if (m_files.rename(guard.path, target) != 0)
        return failText(DL_FILE_ERROR, path, __LINE__);
    // The temporary name is gone after the rename. Without this the guard would still try to
    // remove a file by that name.
    guard.keep = true;
    return DL_OK;
}

// --- keys of the strong format -----------------------------------------------------------

void DLArchive::putSeal(uint8_t* reserved) const noexcept
{
    // In the other format the reserved bytes keep the fill the caller has put there. In the strong
    // format only the first bytes, as many as the seal has, are replaced.
    if (!m_owner.strong().strong())
        return;
    const ProtectionHeader::Tag& seal = m_owner.strong().sealToWrite();
    std::memcpy(reserved, seal.data(), seal.size());
}

// Old keys are dropped first, so none of an earlier password can be used by mistake. No keys is
// not a failure here: it is the normal result for the other format, for a header without password
// and for an archive without encrypted files.
int DLArchive::prepareWriteKeys()
{
    m_writeKeys.reset();
    StrongProtection& strong = m_owner.strong();
    if (!strong.strong() || !strong.header().hasPassword() || !m_owner.hasEncryptedFiles())
        return DL_OK;
    const DLString& password =
        !m_owner.currentPassword().isEmpty() ? m_owner.currentPassword() : m_owner.pendingFilePassword();
    if (password.isEmpty())
        return DL_OK; // an entry that needs the key fails with 59
    int rc = DL_OK;
    m_writeKeys = strong.keysFor(password, strong.header(), rc);
    return rc;
}

// Makes the keys for the file as it was read, from its own protection header, whereas
// prepareWriteKeys uses the header of the archive to be written. The two can differ during a save
// that changes the password or the format.
int DLArchive::prepareReadKeys(const DLString& password)
{
    m_readKeys.reset();
    StrongProtection& strong = m_owner.strong();
    if (!strong.fileStrong() || !strong.fileHeader().hasPassword() || password.isEmpty())
        return DL_OK;
    int rc = DL_OK;
    m_readKeys = strong.keysFor(password, strong.fileHeader(), rc);
    // A password the file's header does not know gives no keys: its
    // encrypted chunks then fail as they would without a password.
    if (m_readKeys && !m_readKeys->checkPasswordTag(strong.fileHeader()))
        m_readKeys.reset();
    // A wrong password is turned into success without keys. Plain entries then stay readable, and
    // an encrypted chunk is refused in readChunk for want of a key. Other failures are passed on.
    return rc == DL_PASSWORD ? DL_OK : rc;
}
