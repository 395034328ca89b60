/*
 * Reads an archive from front to back and collects findings as text in m_damage, going on past a
 * fault wherever the next part can still be located. readDocument comes first: it fills the model
 * and sets m_format, m_entriesStart, m_entriesReachable and m_documentSound, on which the later
 * checks rely. checkEntries then steps from entry to entry by their stored lengths, and checkEntry
 * takes each one apart through readChunk and decodeChunk. An archive over the size limits is
 * recorded in m_tooLarge rather than as damage, and that stops the entry walk and the library
 * check.
 */
#include "cli/ArchiveVerifier.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/ProtectionHeader.h"
#include "Common/DataLib/StrongCipher.h"
#include "Common/DataLib/StrongProtection.h"
#include "Common/DataLib/XmlDataParser.h"
#include "cli/OutputSilencer.h"

// The container layout: doc/container-format.md.

namespace {

constexpr uint8_t kFormatVersion = DLArchive::kFormatVersion;
constexpr uint64_t kHeaderLength = DLArchive::kDocumentOffset;
constexpr uint64_t kSizesOffset = DLArchive::kDocumentSizesOffset;
constexpr uint64_t kEntryHeaderLength = DLArchive::kEntryHeaderLength;
constexpr size_t kPiece = DLArchive::kPieceLength;
constexpr size_t kChunkCapacity = DLArchive::kChunkCapacity;
// Stop listing the chunk faults of one entry after this many.
constexpr int kChunkFaultsPerEntry = 3;

// Builds the value from little-endian bytes, whatever the host's byte order or the pointer's
// alignment: 10 27 00 00 (hex) gives 10000. Each byte is widened to unsigned before its shift, so
// a high byte of 0x80 or more does not reach a sign bit.
uint32_t getU32(const uint8_t* p) noexcept
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The identifier of nine UTF-16LE decimal digits; false for anything else.
bool getIdentifier(const uint8_t* p, int32_t& id) noexcept
{
    // Nine digits give at most 999999999, which fits in an int32_t, so the loop cannot overflow.
    int32_t value = 0;
    for (size_t i = 0; i < DLArchive::kIdentifierLength; ++i) {
        // Both bytes of the unit take part in the comparison, so 0x0131 is refused although its
        // low byte is '1'.
        const unsigned unit = p[2 * i] | static_cast<unsigned>(p[2 * i + 1]) << 8;
        if (unit < '0' || unit > '9')
            return false;
        value = value * 10 + static_cast<int32_t>(unit - '0');
    }
    // Written only after all digits have passed; on failure the caller's value stays as it was.
    id = value;
    return true;
}

std::string codeText(int code)
{
    return std::string(errorMessage(code)) + " (code " + std::to_string(code) + ")";
}

} // namespace

// One entry's header as decoded by checkEntries. id has a meaning only while idValid is true. The
// checksums default to 1, the Adler-32 value of no data.
struct ArchiveVerifier::EntryHeader {
    int32_t id = 0;
    bool idValid = false;
    uint32_t storedLength = 0;
    uint32_t contentLength = 0;
    uint32_t contentChecksum = 1;
    uint32_t storedChecksum = 1;
    uint8_t format = 0;
};

ArchiveVerifier::ArchiveVerifier(std::string path) : m_path(std::move(path))
{
}

ArchiveVerifier::~ArchiveVerifier() = default;

void ArchiveVerifier::note(std::string text)
{
    m_damage.push_back(std::move(text));
}

// DL_OK says only that the file could be opened. When a step fails it is returned too, with
// m_documentSound still false. The steps must run in this order: each uses the sizes, the bytes or
// the file position that the one before it left behind.
int ArchiveVerifier::readDocument()
{
    if (m_file.open(m_path) != 0)
        return DL_FILE_ERROR;
    DocumentSizes sizes;
    // Cleared by faults that still let reading go on, and copied to m_documentSound only once the
    // model has been checked.
    bool sound = true;
    ByteBuffer document;
    if (!readHeader(sizes, sound) || !inflateDocument(sizes, document) || !parseDocument(document, sizes))
        return DL_OK;
    checkParsedModel(sound);
    m_documentSound = sound;
    return DL_OK;
}

// Faults here are of two kinds. A wrong version or protection header clears sound and reading goes
// on, since the size fields can still be judged; a short file or an impossible compressed length
// returns false, since the document cannot be located.
bool ArchiveVerifier::readHeader(DocumentSizes& sizes, bool& sound)
{
    const uint64_t size = m_file.size();
    uint8_t header[kHeaderLength];
    if (size < kHeaderLength || !m_file.readExact(header, kHeaderLength)) {
        note("the file is shorter than the container header (" + std::to_string(size) + " of " +
             std::to_string(kHeaderLength) + " bytes)");
        return false;
    }
    // An unknown version leaves m_format at 1, so the rest is judged by the rules of the
    // compatible format.
    if (header[0] != kFormatVersion && header[0] != DLArchive::kStrongFormatVersion) {
        note("header: format version " + std::to_string(header[0]) + " (" + std::to_string(kFormatVersion) + " or " +
             std::to_string(DLArchive::kStrongFormatVersion) + " expected)");
        sound = false;
    } else if (header[0] == DLArchive::kStrongFormatVersion) {
        m_format = 2;
        ProtectionHeader protection;
        std::string reason;
        if (!protection.parse(header + 1, reason)) {
            note("header: the protection header is not usable: " + reason);
            sound = false;
        }
        ProtectionHeader::Tag seal{};
        // The seal follows the four 4-byte size fields, hence the 16 bytes added to their offset.
        std::copy_n(header + kSizesOffset + 16, seal.size(), seal.begin());
        m_model.strong().setFile(2, protection, seal);
    }
    sizes.compressedLength = getU32(header + kSizesOffset);
    sizes.documentLength = getU32(header + kSizesOffset + 4);
    sizes.documentChecksum = getU32(header + kSizesOffset + 8);
    sizes.compressedChecksum = getU32(header + kSizesOffset + 12);
    if (sizes.compressedLength == 0) {
        note("data document: its compressed length is 0");
        return false;
    }
    // The size test above ensures that the subtraction cannot wrap. This bound also limits the
    // buffer that inflateDocument allocates: with 100 bytes after the header, a compressed length
    // of 101 is refused.
    if (sizes.compressedLength > size - kHeaderLength) {
        note("data document: its compressed length (" + std::to_string(sizes.compressedLength) +
             " bytes) runs past the end of the file");
        return false;
    }
    // From here on the entries can be found even if the document turns out to be unreadable, so
    // checkEntries can still judge their layout.
    m_entriesStart = kHeaderLength + sizes.compressedLength;
    m_entriesReachable = true;
    return true;
}

// Continues at the file position readHeader left, directly behind the header. The stated lengths
// are tested before decompression, because the document length decides how much output is asked
// for.
bool ArchiveVerifier::inflateDocument(const DocumentSizes& sizes, ByteBuffer& document)
{
    ByteBuffer compressed(sizes.compressedLength);
    if (!m_file.readExact(compressed.data(), compressed.size())) {
        note("data document: the compressed bytes cannot be read");
        return false;
    }
    // Tested before inflating, so that damage to the stored bytes is named as such and not as a
    // decompression error.
    if (DLCrypt::adler32Signed(1, compressed.data(), compressed.size()) != sizes.compressedChecksum) {
        note("data document: the checksum of the compressed document does not match");
        return false;
    }
    // The product is formed in 64 bits, as a 32-bit one could wrap and refuse a valid length.
    if (sizes.documentLength == 0 ||
        sizes.documentLength > static_cast<uint64_t>(sizes.compressedLength) * DLArchive::kLargestInflateRatio) {
        note("data document: its length (" + std::to_string(sizes.documentLength) +
             " bytes) does not fit its compressed length");
        return false;
    }
    // A length that passes the ratio test but exceeds the reader's limit is not damage, so it goes
    // to m_tooLarge and nothing is added to the damage list.
    if (sizes.documentLength > read_limits::largestDocumentFor(sizes.compressedLength)) {
        m_tooLarge = "data document: its length (" + std::to_string(sizes.documentLength) +
                     " bytes) is more than the program accepts from a file of this size";
        return false;
    }
    DLCrypt crypt;
    if (const int rc = crypt.decompressBuffer(compressed.data(), compressed.size(), sizes.documentLength, document);
        rc != DL_OK) {
        note("data document: it cannot be decompressed: " + codeText(rc));
        return false;
    }
    if (document.size() != sizes.documentLength) {
        note("data document: it decompresses to " + std::to_string(document.size()) + " bytes, " +
             std::to_string(sizes.documentLength) + " expected");
        return false;
    }
    if (DLCrypt::adler32Signed(1, document.data(), document.size()) != sizes.documentChecksum) {
        note("data document: the checksum of the document does not match");
        return false;
    }
    return true;
}

bool ArchiveVerifier::parseDocument(const ByteBuffer& document, const DocumentSizes& sizes)
{
    XmlDataParser parser(m_model);
    // The third argument is the number of bytes behind the document, the room left for entries. It
    // cannot wrap, because readHeader has already placed m_entriesStart inside the file.
    parser.setLimits(
        read_limits::documentLimitsFor(sizes.documentLength, sizes.compressedLength, m_file.size() - m_entriesStart));
    int rc;
    {
        // Held in a block of its own so that it ends as soon as the parser returns, before any
        // message is built.
        OutputSilencer quiet;
        rc = parser.readDocument(document);
    }
    if (rc == DL_OK)
        return true;
    std::string why = codeText(rc);
    // Only the first error that has a description is added, which keeps the finding to one cause.
    for (const ErrorRecord& error : parser.errors())
        if (!error.description.isEmpty()) {
            why += ": " + error.description.toUtf8();
            break;
        }
    // Stopping at a limit says nothing about damage, so the same text goes to a different place.
    if (parser.stoppedAtLimit())
        m_tooLarge = "data document: " + why;
    else
        note("data document: it cannot be read: " + why);
    return false;
}

// Runs only on a model that parsed completely. It can clear sound but never sets it, so a fault
// found in the header is kept.
void ArchiveVerifier::checkParsedModel(bool& sound)
{
    if (const int check = m_model.validateCategories(); check != DL_OK) {
        note("data document: the category tree is inconsistent: " + codeText(check));
        sound = false;
    }
    // The digest is taken from the model as parsed, before linkFileFields and the later decryption
    // work on its items.
    if (m_model.hasProtectedContent())
        m_model.strong().notePendingCheck(StrongProtection::protectedDigest(m_model));
    // Image values name their picture records by identifier.
    for (const auto& item : m_model.items()) {
        if (item->encrypted() == PROTECTION_LOCKED) {
            const ByteBuffer& block = item->encryptedBlock();
            // The last byte of the block is left out of the base64 text. The test for an empty
            // block keeps the subtraction from wrapping to a huge count.
            const size_t count = block.empty() ? 0 : block.size() - 1;
            const size_t bytes = DLCrypt::base64DecodedCount(reinterpret_cast<const char*>(block.data()), count);
            // The strong format needs more bytes than its fixed overhead; the other needs a
            // multiple of the cipher block. Zero is tested separately because 0 % kBlockLength is
            // 0 and would pass.
            const bool shapeWrong =
                m_format == 2 ? bytes <= StrongCipher::kOverhead : bytes == 0 || bytes % DLCrypt::kBlockLength != 0;
            if (shapeWrong) {
                note("item " + std::to_string(item->id()) + " '" + item->name().toUtf8() +
                     "': its encrypted content is not a whole number of cipher blocks");
                sound = false;
            }
            // The fields of a locked item are still encrypted, so its picture values cannot be
            // looked up here.
            continue;
        }
        // Failed links are recognised by growth of the model's error list. However many errors one
        // item adds, it gets a single note.
        const size_t before = m_model.errors().size();
        m_model.linkFileFields(item.get());
        if (m_model.errors().size() != before) {
            note("item " + std::to_string(item->id()) + " '" + item->name().toUtf8() +
                 "': a picture value names no attached file");
            sound = false;
        }
    }
}

int ArchiveVerifier::lockedItems() const
{
    return static_cast<int>(std::count_if(m_model.items().begin(), m_model.items().end(),
                                          [](const auto& item) { return item->encrypted() == PROTECTION_LOCKED; }));
}

// An item that fails is noted and the loop goes on, so one bad item does not hide the others. An
// empty password leaves the items and the counter untouched.
void ArchiveVerifier::checkItems(const DLString& password)
{
    if (password.isEmpty())
        return;
    for (const auto& item : m_model.items()) {
        if (item->encrypted() != PROTECTION_LOCKED)
            continue;
        const int rc = item->decryptContent(password);
        if (rc != DL_OK)
            note("item " + std::to_string(item->id()) + " '" + item->name().toUtf8() +
                 "': its encrypted content cannot be decrypted: " + codeText(rc));
        else
            ++m_itemsDecrypted;
    }
}

std::string ArchiveVerifier::fileName(int32_t id, const AttachedFile* record) const
{
    std::string name = "attached file " + std::to_string(id);
    if (record != nullptr)
        name += " '" + record->name().toUtf8() + "'";
    return name;
}

// Walks the entries even when the document could not be read. Records are then missing from the
// model, so only the layout and the stored checksums can be judged, and missing or unlisted
// entries are not reported.
void ArchiveVerifier::checkEntries(const DLString& password)
{
    if (!m_entriesReachable || !m_tooLarge.empty())
        return;
    // Receives the password only in the compatible format. The strong format keeps its keys in
    // m_sealKeys, obtained once here and used for the chunks of every entry.
    DLCrypt decrypter;
    bool haveKey = false;
    if (m_format == 2) {
        int rc = DL_OK;
        if (!password.isEmpty() && m_model.strong().fileHeader().hasPassword())
            m_sealKeys = m_model.strong().keysFor(password, m_model.strong().fileHeader(), rc);
        haveKey = m_sealKeys != nullptr;
    } else {
        haveKey = !password.isEmpty() && decrypter.setPassword(password) == DL_OK;
    }
    const uint8_t entryFormat = m_format == 2 ? StrongCipher::kEntryFormat : DLArchive::kEntryFormat;

    const uint64_t size = m_file.size();
    uint64_t position = m_entriesStart;
    std::unordered_set<int32_t> seen;
    while (position < size) {
        const uint64_t left = size - position;
        uint8_t bytes[kEntryHeaderLength];
        // The seek is needed for each entry, because checkEntry can stop in the middle of one and
        // leave the file position there.
        if (left < kEntryHeaderLength || !m_file.seek(position) || !m_file.readExact(bytes, kEntryHeaderLength)) {
            note(std::to_string(left) + " bytes after the last attached-file entry (offset " +
                 std::to_string(position) + ") do not form an entry");
            break;
        }
        EntryHeader header;
        // The identifier takes two bytes per digit, 18 for its nine digits. Behind it come four
        // 4-byte values and, at offset 16 from here, the format byte.
        const uint8_t* sizes = bytes + 2 * DLArchive::kIdentifierLength;
        header.idValid = getIdentifier(bytes, header.id);
        header.storedLength = getU32(sizes);
        header.contentLength = getU32(sizes + 4);
        header.contentChecksum = getU32(sizes + 8);
        header.storedChecksum = getU32(sizes + 12);
        header.format = sizes[16];

        const AttachedFile* record = header.idValid ? m_model.fileById(header.id) : nullptr;
        const std::string name =
            header.idValid ? fileName(header.id, record) : "the entry at offset " + std::to_string(position);
        // At most one of these notes is made per entry. The insertion into seen happens in the
        // last condition, so an entry without a record in a sound document is not remembered, and
        // a repeat of it gets the same "no record" note.
        if (!header.idValid)
            note(name + ": its identifier is not nine decimal digits");
        else if (m_documentSound && record == nullptr)
            note(name + " (offset " + std::to_string(position) + "): the data document has no record for it");
        else if (!seen.insert(header.id).second)
            note(name + ": the container holds it twice");
        if (header.format != entryFormat)
            note(name + ": entry format " + std::to_string(header.format) + " (" + std::to_string(entryFormat) +
                 " expected)");
        // The walk has to end here, since the position of the next entry is derived from this
        // length. left is at least kEntryHeaderLength at this point, so the subtraction cannot
        // wrap.
        if (header.storedLength > left - kEntryHeaderLength) {
            note(name + ": its stored length (" + std::to_string(header.storedLength) +
                 " bytes) runs past the end of the file");
            break;
        }
        const bool encrypted = record != nullptr && record->encrypted() != 0;
        // A null decrypter means that encrypted content stays closed. In the strong format the
        // pointer only shows that there is a key; checkEntry withholds it from decodeChunk, which
        // uses m_sealKeys instead.
        checkEntry(position + kEntryHeaderLength, header, record, encrypted && haveKey ? &decrypter : nullptr);
        // Advances by at least the header length, so the loop ends even if every stored length is
        // 0.
        position += kEntryHeaderLength + header.storedLength;
    }
    // An unsound document's list of records is no measure of what the container should hold, so
    // the reverse check is left out for it.
    if (m_documentSound)
        for (const auto& record : m_model.files())
            if (seen.count(record->id()) == 0)
                note(fileName(record->id(), record.get()) + ": the container has no entry for it");
}

// Goes through the chunks once and keeps two running checksums: one over the stored bytes, which
// needs no key, and one over the inflated content. contentKnown says whether the second can still
// be judged. Once it is false the loop goes on for the layout and the stored checksum alone.
void ArchiveVerifier::checkEntry(uint64_t start, const EntryHeader& header, const AttachedFile* record,
                                 DLCrypt* decrypter)
{
    const std::string name = header.idValid ? fileName(header.id, record)
                                            : "the entry at offset " + std::to_string(start - kEntryHeaderLength);
    ++m_entriesChecked;
    const bool encrypted = record != nullptr && record->encrypted() != 0;
    // Without a record the chunks' encryption is unknown: only their layout
    // and the stored checksum can be judged.
    bool contentKnown = record != nullptr && (!encrypted || decrypter != nullptr);
    int faults = 0;
    // Each fault is counted but only the first three are listed: five bad chunks give three notes.
    // Clearing contentKnown suppresses the final content comparisons, which would fail merely
    // because a piece is missing.
    auto fault = [&](const std::string& text) {
        if (faults++ < kChunkFaultsPerEntry)
            note(name + ": " + text);
        contentKnown = false;
    };

    const bool sealed = encrypted && m_format == 2;
    const size_t capacity = m_format == 2 ? DLArchive::kStrongChunkCapacity : kChunkCapacity;
    // For sealed chunks the key is in m_sealKeys, so the content can be judged whether or not a
    // decrypter was passed.
    if (sealed && m_sealKeys)
        contentKnown = record != nullptr;
    std::vector<uint8_t> chunk(capacity);
    std::vector<uint8_t> plain(capacity);
    std::vector<uint8_t> piece(kPiece);
    DLCrypt inflater;
    // An Adler-32 checksum starts at 1 and is carried from chunk to chunk.
    uint32_t storedChecksum = 1;
    uint32_t contentChecksum = 1;
    uint64_t contentLength = 0;
    uint64_t remaining = header.storedLength;
    // Starts as a whole piece so that the first chunk passes the test for a short piece before it.
    size_t lastPiece = kPiece;
    int chunks = 0;
    bool layoutBroken = false;
    if (!m_file.seek(start)) {
        fault("its chunks cannot be read");
        return;
    }
    while (remaining > 0) {
        ++chunks;
        uint32_t length = 0;
        std::string problem;
        // Also lowers remaining and extends storedChecksum. After Skipped the file stands at the
        // next chunk and the loop can go on; after Broken the next chunk cannot be located.
        const ChunkRead read = readChunk(chunks, remaining, capacity, chunk, length, storedChecksum, problem);
        if (read != ChunkRead::Whole) {
            fault(problem);
            if (read == ChunkRead::Broken) {
                layoutBroken = true;
                break;
            }
            continue;
        }
        // The two length tests need no key, so they are made for encrypted entries even without a
        // password.
        if (sealed && length <= StrongCipher::kOverhead) {
            fault("chunk " + std::to_string(chunks) + " is too short for a sealed chunk");
            continue;
        }
        if (encrypted && !sealed && (length == 0 || length % DLCrypt::kBlockLength != 0)) {
            fault("chunk " + std::to_string(chunks) + " is not a whole number of cipher blocks");
            continue;
        }
        if (!contentKnown)
            continue;
        // Only the last piece may be short: content of 120000 bytes is cut into 50000, 50000 and
        // 20000. A short piece shows up as misplaced only when another chunk follows it, so the
        // message names the chunk before this one.
        if (lastPiece < kPiece) {
            fault("chunk " + std::to_string(chunks - 1) + " holds " + std::to_string(lastPiece) +
                  " content bytes but is not the last (pieces are " + std::to_string(kPiece) + " bytes)");
            continue;
        }
        size_t pieceLength = 0;
        // readChunk has already taken this chunk off remaining, so 0 means that it is the last
        // one.
        problem = decodeChunk(header, chunks, remaining == 0, chunk.data(), length, sealed ? nullptr : decrypter,
                              sealed, plain, inflater, piece, pieceLength);
        if (!problem.empty()) {
            fault(problem);
            continue;
        }
        contentChecksum = DLCrypt::adler32(contentChecksum, piece.data(), pieceLength);
        contentLength += pieceLength;
        lastPiece = pieceLength;
    }
    // Even empty content needs one chunk. The fault also clears contentKnown, so the comparisons
    // below are not made on the start values.
    if (chunks == 0)
        fault("it holds no chunk");
    // After a broken layout some stored bytes were never summed, and a mismatch would only repeat
    // the fault already noted.
    if (!layoutBroken && storedChecksum != header.storedChecksum)
        note(name + ": the checksum of its stored chunks does not match");
    // Counts entries left closed for want of a key, not those whose decryption failed.
    if (encrypted && decrypter == nullptr && !(sealed && m_sealKeys))
        ++m_encryptedUnchecked;
    if (!contentKnown)
        return;
    // The end is marked by a piece shorter than 50000 bytes, possibly an empty one: content of
    // exactly 100000 bytes needs 50000, 50000 and 0.
    if (lastPiece == kPiece)
        note(name + ": its last chunk holds a whole piece; the short last piece is missing");
    // The checksum is compared only when the lengths agree, so one cause does not give two notes.
    if (contentLength != header.contentLength)
        note(name + ": its content is " + std::to_string(contentLength) + " bytes, the entry says " +
             std::to_string(header.contentLength));
    else if (contentChecksum != header.contentChecksum)
        note(name + ": the checksum of its content does not match");
}

// On Whole and Skipped, remaining drops by 4 plus the chunk's length: with 104 left, a chunk of 60
// leaves 40. The four length bytes are not part of storedChecksum. problem is set whenever the
// result is not Whole.
ArchiveVerifier::ChunkRead ArchiveVerifier::readChunk(int index, uint64_t& remaining, size_t capacity,
                                                      std::vector<uint8_t>& chunk, uint32_t& length,
                                                      uint32_t& storedChecksum, std::string& problem)
{
    uint8_t lengthBytes[4];
    if (remaining < 4 || !m_file.readExact(lengthBytes, 4)) {
        problem = "the stored length ends inside the length of chunk " + std::to_string(index);
        return ChunkRead::Broken;
    }
    remaining -= 4;
    length = getU32(lengthBytes);
    // Must come before the capacity test, so that passing over an oversized chunk cannot run into
    // the next entry.
    if (length > remaining) {
        problem = "chunk " + std::to_string(index) + " (" + std::to_string(length) +
                  " bytes) runs past the entry's stored length";
        return ChunkRead::Broken;
    }
    if (length > capacity) {
        problem = "chunk " + std::to_string(index) + " is " + std::to_string(length) + " bytes, more than " +
                  std::to_string(capacity);
        // Its bytes still count for the stored checksum.
        for (uint64_t left = length; left > 0;) {
            // The existing buffer is reused piece by piece, so an oversized length read from the
            // file never causes an allocation.
            const size_t part = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
            if (!m_file.readExact(chunk.data(), part))
                return ChunkRead::Broken;
            storedChecksum = DLCrypt::adler32(storedChecksum, chunk.data(), part);
            left -= part;
        }
        remaining -= length;
        return ChunkRead::Skipped;
    }
    if (!m_file.readExact(chunk.data(), length)) {
        problem = "chunk " + std::to_string(index) + " cannot be read";
        return ChunkRead::Broken;
    }
    remaining -= length;
    storedChecksum = DLCrypt::adler32(storedChecksum, chunk.data(), length);
    return ChunkRead::Whole;
}

// stream points to whatever the inflater should read: the stored bytes themselves, or plain after
// opening or decryption. pieceLength may be used only when the returned text is empty. A sealed
// chunk requires m_sealKeys to be set, which checkEntry ensures through contentKnown.
std::string ArchiveVerifier::decodeChunk(const EntryHeader& header, int index, bool last, const uint8_t* data,
                                         size_t length, DLCrypt* decrypter, bool sealed, std::vector<uint8_t>& plain,
                                         DLCrypt& inflater, std::vector<uint8_t>& piece, size_t& pieceLength)
{
    const uint8_t* stream = data;
    size_t streamLength = length;
    if (sealed) {
        size_t plainLength = 0;
        // Chunks are counted from 1 in messages but from 0 here, so the first is passed as 0.
        if (m_sealKeys->openChunk(m_model.strong().fileHeader().archiveId(), header.id,
                                  static_cast<uint32_t>(index - 1), last, header.format, data, length, plain.data(),
                                  plain.size(), plainLength) != DL_OK)
            return "chunk " + std::to_string(index) +
                   " failed its authentication: the archive is damaged or was altered";
        stream = plain.data();
        streamLength = plainLength;
    } else if (decrypter != nullptr) {
        size_t plainLength = 0;
        if (const int rc = decrypter->decryptBuffer(data, length, plain.data(), plain.size(), plainLength); rc != DL_OK)
            return "chunk " + std::to_string(index) + " cannot be decrypted: " + codeText(rc);
        stream = plain.data();
        streamLength = plainLength;
    }
    // The output is bounded by the size of piece, one whole content piece.
    if (const int rc = inflater.decompressChunk(stream, streamLength, piece.data(), piece.size(), pieceLength);
        rc != DL_OK)
        return "chunk " + std::to_string(index) + " cannot be decompressed: " + codeText(rc);
    return {};
}

// Meant to run last, as its result counts only while m_damage is empty: once damage has been
// named, a refusal adds nothing new. The file is opened in a separate DataLib, so m_model keeps
// its state.
void ArchiveVerifier::checkWithLibrary()
{
    if (!m_tooLarge.empty())
        return;
    DataLib archive;
    int rc;
    {
        OutputSilencer quiet;
        rc = archive.openArchive(DLString::fromUtf8(m_path));
    }
    if (rc == DL_TOO_LARGE && m_damage.empty())
        m_tooLarge = "the archive library finds it larger than it accepts: " + codeText(rc);
    else if (rc != DL_OK && m_damage.empty())
        note("the archive library refuses to open it: " + codeText(rc));
}
