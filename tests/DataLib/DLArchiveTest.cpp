/*
 * Tests writing, reading and damaging the archive container: a header, a compressed data document
 * and one entry of length-prefixed chunks per attached file. The fixture drives a DLArchive
 * through the save steps in their required order, and open reads the result into a fresh model.
 * The bytes on disk are judged by parseLayout and openChunk, which follow the layout on their own
 * without DLArchive. Expected contents are kept per file identifier in the fixture, so that any
 * archive can be compared after saving, copying or re-encrypting. The later tests spoil records,
 * bytes or file system calls and check the error codes and that the previous archive survives.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileReader.h"
#include "Common/DataLib/FileWriter.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// ---- files --------------------------------------------------------------------------

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Half random bytes, half runs, so that chunks neither vanish nor stay raw.
std::string content(size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run. Blocks of 1000 alternate: block 0 is all
    // 'a', block 1 random, block 2 all 'c'. A size of up to 1000 therefore yields only 'a'.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (i / 1000) % 2 ? static_cast<char>(generator()) : static_cast<char>('a' + (i / 1000) % 26);
    return bytes;
}

// Temporary files are known by the prefix "arch.", which rfind with position 0 tests without
// searching further. The archives themselves, such as a.arch, do not match.
std::vector<std::string> tempFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("arch.", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Reads four bytes with the lowest first: 2C 01 00 00 gives 44 + 256 = 300. The top byte is
// widened to unsigned before the shift, because shifting it as int could run into the sign bit.
uint32_t u32(const std::string& bytes, size_t offset)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The reverse of u32, used to plant false lengths and checksums: 55021 is 0xD6ED and is written as
// ED D6 00 00.
void putU32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

const uint8_t* bytesOf(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// ---- an independent reading of the container layout -----------------------------

struct Chunk {
    size_t offset; // of the chunk bytes (after the length)
    uint32_t length;
};

// One attached file's entry as found on disk. start is the offset of the entry header, and the
// stored bytes begin 135 bytes later.
struct Entry {
    size_t start;
    std::u16string id;
    uint32_t storedSize, contentLength, contentChecksum, storedChecksum;
    uint8_t format;
    bool reservedOk;
    std::vector<Chunk> chunks;
};

struct Layout {
    uint32_t compressedLength, documentLength, documentChecksum, compressedChecksum;
    std::vector<Entry> entries;
};

// Walks the whole container and gives nothing when an entry header, the stored bytes or the chunk
// chain does not fit exactly. The numbers in it are the format itself, so they must change only
// together with the format.
std::optional<Layout> parseLayout(const std::string& b)
{
    // The fixed part is 1 version byte, 100 filler bytes and a 64-character marker, which makes
    // 165, then four 32-bit values up to 181 and another 100 filler bytes up to 281.
    if (b.size() < 281)
        return std::nullopt;
    Layout layout{u32(b, 165), u32(b, 169), u32(b, 173), u32(b, 177), {}};
    // The first entry follows the compressed document directly, without padding.
    size_t pos = 281 + layout.compressedLength;
    while (pos < b.size()) {
        // An entry header is 135 bytes: 18 for the identifier, four 32-bit values up to 34, one
        // format byte and 100 filler bytes.
        if (b.size() - pos < 135)
            return std::nullopt;
        Entry e{};
        e.start = pos;
        // The identifier is nine digits as 16-bit characters, low byte first, without a
        // terminator.
        for (int i = 0; i < 9; ++i)
            e.id += static_cast<char16_t>(static_cast<uint8_t>(b[pos + 2 * i]) |
                                          static_cast<uint8_t>(b[pos + 2 * i + 1]) << 8);
        e.storedSize = u32(b, pos + 18);
        e.contentLength = u32(b, pos + 22);
        e.contentChecksum = u32(b, pos + 26);
        e.storedChecksum = u32(b, pos + 30);
        e.format = static_cast<uint8_t>(b[pos + 34]);
        e.reservedOk = b.compare(pos + 35, 100, std::string(100, '*')) == 0;
        size_t chunkPos = pos + 135;
        const size_t end = chunkPos + e.storedSize;
        if (end > b.size())
            return std::nullopt;
        // Each chunk is a 32-bit length followed by that many bytes, and storedSize counts the
        // length fields too.
        while (chunkPos < end) {
            const uint32_t length = u32(b, chunkPos);
            e.chunks.push_back({chunkPos + 4, length});
            chunkPos += 4 + length;
        }
        // The chunks have to end exactly at the end of the entry; overshooting it means a wrong
        // chunk length.
        if (chunkPos != end)
            return std::nullopt;
        layout.entries.push_back(e);
        pos = end;
    }
    return layout;
}

std::string entryBytes(const std::string& archive, const Entry& e)
{
    return archive.substr(e.start, 135 + e.storedSize);
}

// The content of one chunk: decrypted when a password is given, inflated.
std::string openChunk(const std::string& archive, const Chunk& c, const char16_t* password)
{
    DLCrypt crypt;
    ByteBuffer stream(archive.begin() + static_cast<ptrdiff_t>(c.offset),
                      archive.begin() + static_cast<ptrdiff_t>(c.offset + c.length));
    if (password) {
        ByteBuffer plain;
        if (crypt.decryptWithPassword(DLString(password), stream.data(), stream.size(), plain) != DL_OK)
            return "<decryption failed>";
        stream.swap(plain);
    }
    // 50000 bytes is the largest content of one chunk. The buffer is cut down to what inflation
    // produced, which is 0 for the empty closing chunk.
    std::string piece(50000, '\0');
    size_t produced = 0;
    if (crypt.decompressChunk(stream.data(), stream.size(), reinterpret_cast<uint8_t*>(piece.data()), piece.size(),
                              produced) != DL_OK)
        return "<inflation failed>";
    piece.resize(produced);
    return piece;
}

// ---- a stand-in for the data document ----------------------------------------------
// The container does not look into its document; these tests use a small
// text that lists the attached-file records ("file <id> <encrypted>").

ByteBuffer documentFor(const DataLib& lib, const std::string& extra = std::string())
{
    // The note attribute brings in bytes above 0x7F on purpose: only with them do the signed and
    // unsigned checksums differ, as the layout test requires.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data note=\"\xC3\xA4\xE2\x82\xAC\">\n" + extra;
    for (const auto& f : lib.files())
        if (f->storageState() != FILE_DELETED)
            text += "file " + std::to_string(f->id()) + " " + std::to_string(f->encrypted()) + "\n";
    text += "</data>";
    return ByteBuffer(text.begin(), text.end());
}

// Skips every word until "file" and then needs two numbers. Records are inserted as new, without
// size or offset; these have to come from the container's directory.
int readDocument(DataLib& lib, const uint8_t* data, size_t length)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), length));
    std::string word;
    while (in >> word) {
        if (word != "file")
            continue;
        int32_t id = 0;
        int32_t encrypted = 0;
        if (!(in >> id >> encrypted))
            return DL_PARSE_ERROR;
        auto record = std::make_unique<AttachedFile>(&lib);
        if (record->setId(id) != DL_OK)
            return DL_PARSE_ERROR;
        record->setEncrypted(encrypted);
        record->setStorageState(FILE_NEW);
        if (lib.insertObject(record) != DL_OK)
            return DL_PARSE_ERROR;
    }
    return DL_OK;
}

// ---- fixture ------------------------------------------------------------------------

class DLArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Gives each test a folder of its own. The names of parameterised tests contain slashes,
        // which would otherwise turn into subfolders.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        m_dir = testOutputPath("archive/" + name);
        // Removes what an earlier run left, since the tests check that certain files do not exist.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // A new archive has no previous file, so the first save skips setSourceArchive.
        m_lib.setNewArchive(true);
        m_lib.setFileSystem(m_files);
    }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    std::string archivePath() const { return path("a.arch"); }
    DLString dir() const { return DLString::fromUtf8(m_dir); }

    // A new attached-file record for a source file of that content.
    AttachedFile* addFile(int32_t id, const std::string& bytes, int32_t encrypted = 0)
    {
        const std::string source = path("src" + std::to_string(id));
        writeAll(source, bytes);
        auto record = std::make_unique<AttachedFile>(&m_lib);
        EXPECT_EQ(record->setId(id), DL_OK);
        record->setOriginalName(DLString::fromUtf8(source));
        record->setFileName(DLString::fromUtf8("file" + std::to_string(id) + ".bin"));
        record->setSize(static_cast<int32_t>(bytes.size()));
        record->setEncrypted(encrypted);
        record->setStorageState(FILE_NEW);
        // The pointer is taken before insertObject and returned after record has gone out of
        // scope, so it is valid as long as the library keeps the object.
        AttachedFile* raw = record.get();
        EXPECT_EQ(m_lib.insertObject(record), DL_OK);
        // Remembers the content under the identifier, which is what expectContents compares with
        // later.
        m_contents[id] = bytes;
        return raw;
    }

    // The save sequence of the archive object, reduced to what the container
    // needs: write, replace, bring the records up to date, re-read offsets.
    int save(DataLib& lib, const std::string& name = "a.arch", const std::string& extra = std::string())
    {
        // Built before any step runs; records marked as deleted are already left out of it, in
        // line with the entries that get written.
        const ByteBuffer document = documentFor(lib, extra);
        int rc = DL_OK;
        {
            // The archive object lives only in this block, so its clean-up is over before the
            // library is pointed at the new file.
            DLArchive archive(lib);
            if (!lib.isNewArchive())
                rc = archive.setSourceArchive(lib.archiveDirectory(), lib.archiveFileName());
            if (rc == DL_OK)
                rc = archive.setTargetPath(dir(), DLString::fromUtf8(name));
            if (rc == DL_OK)
                rc = archive.createTempFile();
            if (rc == DL_OK)
                rc = archive.writeHeader();
            if (rc == DL_OK)
                rc = archive.writeDataEntry(document);
            if (rc == DL_OK)
                rc = archive.writeFileEntries(lib.files());
            if (rc == DL_OK)
                rc = archive.replaceTarget();
            // A failure up to here returns with the records, passwords and file name unchanged, so
            // the same save can simply be repeated. The fault injection loops rely on that.
            if (rc != DL_OK)
                return rc;
            // Deleted records go only after the target has been replaced. Before that point a
            // failed save would have lost them.
            lib.destroyFilesIf([](const AttachedFile& f) { return f.storageState() == FILE_DELETED; });
            // Notes how each entry is now stored. A later save compares the wanted protection with
            // this to decide between a raw copy and encoding again.
            for (const auto& f : lib.files())
                f->setStoredEncrypted(f->encrypted());
            // The offsets in the records still belong to the previous file; reading the directory
            // of the new one corrects them, so that the next read or raw copy finds its entries.
            rc = archive.rereadDirectory(archive.targetPath());
        }
        if (rc != DL_OK)
            return rc;
        lib.setArchiveDirectory(dir());
        lib.setArchiveFileName(DLString::fromUtf8(name));
        // The stored password is the one the entries on disk are encrypted with. The current
        // password goes first, then the pending one; with neither, the stored one stays as it is.
        if (!lib.currentPassword().isEmpty())
            lib.setStoredPassword(lib.currentPassword());
        else if (!lib.pendingFilePassword().isEmpty())
            lib.setStoredPassword(lib.pendingFilePassword());
        lib.setNewArchive(false);
        lib.setPasswordChanged(false);
        return DL_OK;
    }
    int save() { return save(m_lib); }

    // Opens the archive into a new model the way the open procedure does.
    std::unique_ptr<DataLib> open(const std::string& file, int& rc, const char16_t* storedPassword = u"pw")
    {
        auto lib = std::make_unique<DataLib>();
        DLArchive archive(*lib);
        // The lambda refers to the model by reference. That holds because it is only called inside
        // readArchive, while lib is alive.
        archive.setDocumentReader([&](const uint8_t* d, size_t n) { return readDocument(*lib, d, n); });
        rc = archive.readArchive(DLString::fromUtf8(file));
        lib->setArchiveDirectory(DLString::fromUtf8(fs::path(file).parent_path().string()));
        lib->setArchiveFileName(DLString::fromUtf8(fs::path(file).filename().string()));
        // Set after reading, because opening needs no password; only the contents of encrypted
        // files do. The model is returned even when rc reports a failure, so tests can look at its
        // errors.
        if (storedPassword)
            lib->setStoredPassword(DLString(storedPassword));
        return lib;
    }

    // Every record of the model reads back as the content it was made from.
    void expectContents(DataLib& lib)
    {
        // Compares the number first, so a missing record fails even though the loop only visits
        // those that exist.
        EXPECT_EQ(lib.files().size(), m_contents.size());
        for (const auto& f : lib.files()) {
            ByteBuffer data;
            DLArchive archive(lib);
            ASSERT_EQ(archive.readFileData(*f, data), DL_OK) << f->id();
            EXPECT_EQ(std::string(data.begin(), data.end()), m_contents[f->id()]) << f->id();
        }
    }

    std::string m_dir;
    // Declared before m_lib on purpose: members are destroyed in reverse order, so the library
    // goes first and never holds a dead file system.
    FaultyFileSystem m_files; // m_lib's; outlives it
    DataLib m_lib;
    std::map<int32_t, std::string> m_contents;
};

// Looks through the whole list, because a failing save adds a further, more general error after
// the specific one.
bool recorded(const DataLib& lib, int code)
{
    for (const auto& e : lib.errors())
        if (e.code == code && e.module == DLString(u"Common\\DataLib\\DLArchive"))
            return true;
    return false;
}

// ---- the data-document entry -----------------------------------------------------------

TEST_F(DLArchiveTest, DocumentEntryLayoutToTheByte)
{
    ASSERT_EQ(save(), DL_OK);
    const std::string b = readAll(archivePath());
    const ByteBuffer document = documentFor(m_lib);
    ASSERT_GE(b.size(), 281u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b.substr(1, 100), std::string(100, '*'));
    const std::string marker = b.substr(101, 64);
    EXPECT_TRUE(std::all_of(marker.begin(), marker.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    })) << marker;
    const auto layout = parseLayout(b);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->documentLength, document.size());
    EXPECT_EQ(b.substr(181, 100), std::string(100, '*'));
    // Without attached files the file ends right after the compressed document.
    EXPECT_EQ(b.size(), 281u + layout->compressedLength);
    EXPECT_TRUE(layout->entries.empty());
    // The checksums are the signed-byte variant (the document holds bytes
    // above 0x7F, where the two variants differ).
    EXPECT_EQ(layout->documentChecksum, DLCrypt::adler32Signed(1, document.data(), document.size()));
    // Makes sure the check above means something: if both variants gave the same value, it could
    // not tell them apart.
    EXPECT_NE(layout->documentChecksum, DLCrypt::adler32(1, document.data(), document.size()));
    EXPECT_EQ(layout->compressedChecksum, DLCrypt::adler32Signed(1, bytesOf(b) + 281, layout->compressedLength));
    DLCrypt crypt;
    ByteBuffer inflated;
    // Inflation needs the document length from the entry as its output size; a wrong length is an
    // error, as the damage cases show.
    ASSERT_EQ(crypt.decompressBuffer(bytesOf(b) + 281, layout->compressedLength, layout->documentLength, inflated),
              DL_OK);
    EXPECT_EQ(inflated, document);
}

TEST_F(DLArchiveTest, DocumentReachesTheReaderAndTheDirectoryIsRead)
{
    addFile(600000001, content(70000, 1));
    addFile(500000002, "tiny");
    ASSERT_EQ(save(), DL_OK);
    std::string seen;
    DataLib lib;
    DLArchive archive(lib);
    archive.setDocumentReader([&](const uint8_t* d, size_t n) {
        seen.assign(reinterpret_cast<const char*>(d), n);
        return readDocument(lib, d, n);
    });
    ASSERT_EQ(archive.readArchive(DLString::fromUtf8(archivePath())), DL_OK);
    const ByteBuffer document = documentFor(m_lib);
    EXPECT_EQ(seen, std::string(document.begin(), document.end()));
    const auto layout = parseLayout(readAll(archivePath()));
    ASSERT_TRUE(layout);
    ASSERT_EQ(lib.files().size(), 2u);
    // The entries stand in the order of the records, not sorted: 600000001 was added first and
    // stays before 500000002.
    for (size_t i = 0; i < 2; ++i) {
        const AttachedFile& f = *lib.files()[i];
        const Entry& e = layout->entries[i];
        EXPECT_EQ(f.storageState(), FILE_IN_ARCHIVE);
        // The recorded offset points past the 135-byte entry header, at the length field of the
        // first chunk.
        EXPECT_EQ(f.entryOffset(), static_cast<int64_t>(e.start + 135));
        EXPECT_EQ(f.storedSize(), e.storedSize);
        EXPECT_EQ(f.contentLength(), e.contentLength);
        EXPECT_EQ(static_cast<uint32_t>(f.size()), e.contentLength) << "the size is known again after opening";
        EXPECT_EQ(f.contentChecksum(), e.contentChecksum);
        EXPECT_EQ(f.storedChecksum(), e.storedChecksum);
        EXPECT_EQ(f.formatByte(), 1);
    }
}

// ---- attached-file entries ---------------------------------------------------------

struct ChunkCase {
    size_t size;
    bool encrypted;
    std::vector<size_t> pieces;
};

class ChunkLayoutTest : public DLArchiveTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkLayoutTest, EntryAndChunksToTheByte)
{
    const ChunkCase& c = GetParam();
    // Set for the plain cases too, so they also show that a password alone does not encrypt a file
    // whose flag is 0.
    m_lib.setCurrentPassword(DLString(u"pw"));
    const std::string bytes = content(c.size, 7);
    addFile(612345678, bytes, c.encrypted ? 1 : 0);
    ASSERT_EQ(save(), DL_OK);

    const std::string b = readAll(archivePath());
    const auto layout = parseLayout(b);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->entries.size(), 1u);
    const Entry& e = layout->entries[0];
    EXPECT_EQ(e.id, u"612345678");
    EXPECT_EQ(e.contentLength, c.size);
    EXPECT_EQ(e.format, 1);
    EXPECT_TRUE(e.reservedOk);
    // This checksum covers the original content, so it is the same for a plain and an encrypted
    // entry. It is the unsigned variant, unlike the two of the document.
    EXPECT_EQ(e.contentChecksum, DLCrypt::adler32(1, bytesOf(bytes), bytes.size()));
    ASSERT_EQ(e.chunks.size(), c.pieces.size());
    uint32_t storedChecksum = 1;
    size_t storedSize = 0;
    size_t at = 0;
    for (size_t i = 0; i < e.chunks.size(); ++i) {
        const Chunk& chunk = e.chunks[i];
        // 55020 is the longest chunk a reader accepts; ReadFaultTest shows that 55021 is refused.
        EXPECT_LE(chunk.length, 55020u);
        if (c.encrypted) {
            // Encrypted chunks consist of whole 16-byte blocks, padding included.
            EXPECT_EQ(chunk.length % 16, 0u);
        }
        const std::string piece = openChunk(b, chunk, c.encrypted ? u"pw" : nullptr);
        EXPECT_EQ(piece, bytes.substr(at, c.pieces[i])) << "chunk " << i;
        at += c.pieces[i];
        // The stored checksum runs on from chunk to chunk and covers the bytes as stored, but not
        // the four length bytes in front of each, while storedSize does count them.
        storedChecksum = DLCrypt::adler32(storedChecksum, bytesOf(b) + chunk.offset, chunk.length);
        storedSize += 4 + chunk.length;
    }
    EXPECT_EQ(e.storedSize, storedSize);
    EXPECT_EQ(e.storedChecksum, storedChecksum);
    if (c.encrypted && c.size > 0) { // no plaintext in the file
        // Looks for the first 64 bytes of the content, or fewer if the file is shorter.
        EXPECT_EQ(b.find(bytes.substr(0, 64)), std::string::npos);
    }

    // Read back, whole and into a file.
    int rc = DL_OK;
    auto lib = open(archivePath(), rc);
    ASSERT_EQ(rc, DL_OK);
    ASSERT_EQ(lib->files().size(), 1u);
    DLArchive archive(*lib);
    ByteBuffer data;
    ASSERT_EQ(archive.readFileData(*lib->files()[0], data), DL_OK);
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    ASSERT_EQ(archive.extractFile(*lib->files()[0], DLString::fromUtf8(path("out.bin"))), DL_OK);
    EXPECT_EQ(readAll(path("out.bin")), bytes);
}

// The sizes sit around the chunk limit: 49999 fits in one chunk, 50000 needs an empty second one,
// and 123457 splits into 50000 + 50000 + 23457. An empty file still has one chunk with no content.
INSTANTIATE_TEST_SUITE_P(Sizes, ChunkLayoutTest,
                         ::testing::Values(ChunkCase{0, false, {0}}, ChunkCase{0, true, {0}}, ChunkCase{1, false, {1}},
                                           ChunkCase{49999, true, {49999}}, ChunkCase{50000, false, {50000, 0}},
                                           ChunkCase{100000, false, {50000, 50000, 0}},
                                           ChunkCase{100000, true, {50000, 50000, 0}},
                                           ChunkCase{123457, true, {50000, 50000, 23457}}));

// ---- saving again ------------------------------------------------------------------------

TEST_F(DLArchiveTest, SecondSaveCopiesEveryEntryByteForByte)
{
    m_lib.setCurrentPassword(DLString(u"pw"));
    addFile(600000001, content(120000, 1), 1);
    addFile(600000002, content(0, 2), 0);
    addFile(500000003, content(5000, 3), 1);
    ASSERT_EQ(save(), DL_OK);
    // The whole file is compared later, so the header and its marker have to repeat as well, not
    // just the entries.
    const std::string first = readAll(archivePath());
    // Nothing the raw copy would need is left in the sources.
    for (const auto& f : m_lib.files())
        fs::remove(f->originalName().toUtf8());
    // With the source files gone, this save can only succeed by taking the entries from the
    // archive itself.
    ASSERT_EQ(save(), DL_OK);
    EXPECT_EQ(readAll(archivePath()), first);
    EXPECT_TRUE(tempFilesIn(m_dir).empty());
    int rc = DL_OK;
    auto lib = open(archivePath(), rc);
    ASSERT_EQ(rc, DL_OK);
    expectContents(*lib);
}

TEST_F(DLArchiveTest, ChangingOneFilesProtectionReencodesOnlyItsEntry)
{
    m_lib.setCurrentPassword(DLString(u"pw"));
    addFile(600000001, content(60000, 1), 0);
    AttachedFile* changed = addFile(600000002, content(60000, 2), 0);
    addFile(600000003, content(60000, 3), 1);
    ASSERT_EQ(save(), DL_OK);
    const std::string before = readAll(archivePath());
    // The wanted protection now differs from the stored one for this record alone, which is what
    // makes the save encode it again.
    changed->setEncrypted(1);
    ASSERT_EQ(save(), DL_OK);
    const std::string after = readAll(archivePath());
    const auto a = parseLayout(before);
    const auto b = parseLayout(after);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->entries.size(), 3u);
    EXPECT_EQ(entryBytes(after, b->entries[0]), entryBytes(before, a->entries[0]));
    EXPECT_NE(entryBytes(after, b->entries[1]), entryBytes(before, a->entries[1]));
    EXPECT_EQ(entryBytes(after, b->entries[2]), entryBytes(before, a->entries[2]));
    // The re-encoded entry is encrypted now, with its content unchanged.
    EXPECT_EQ(b->entries[1].contentChecksum, a->entries[1].contentChecksum);
    EXPECT_EQ(b->entries[1].contentLength, 60000u);
    // The file has 60000 bytes, so the first chunk holds the first 50000 of them.
    EXPECT_EQ(openChunk(after, b->entries[1].chunks[0], u"pw"), m_contents[600000002].substr(0, 50000));
    // And back to plain: the same bytes as the first time.
    changed->setEncrypted(0);
    ASSERT_EQ(save(), DL_OK);
    // Equal bytes show that encoding a plain file gives the same result each time.
    EXPECT_EQ(readAll(archivePath()), before);
}

TEST_F(DLArchiveTest, PasswordChangeReencodesEncryptedEntriesUnderTheNewPassword)
{
    m_lib.setCurrentPassword(DLString(u"old"));
    addFile(600000001, content(80000, 1), 1);
    addFile(600000002, content(3000, 2), 0);
    ASSERT_EQ(save(), DL_OK);
    // A locked archive after a password change: no current password, the new
    // one pending, the old one stored.
    m_lib.setCurrentPassword(DLString());
    m_lib.setPendingFilePassword(DLString(u"new"));
    m_lib.setPasswordChanged(true);
    // The library holds both passwords at this moment: the stored one opens the old chunks, the
    // pending one encrypts the new ones. After the save the pending one becomes the stored one.
    m_lib.setFilesNeedReencryption(true);
    ASSERT_EQ(save(), DL_OK);
    const std::string b = readAll(archivePath());
    const auto layout = parseLayout(b);
    ASSERT_TRUE(layout);
    const Chunk& first = layout->entries[0].chunks[0];
    EXPECT_EQ(openChunk(b, first, u"new"), m_contents[600000001].substr(0, 50000));
    // With the wrong password openChunk returns either an error text or different bytes, so the
    // test asks only for inequality.
    EXPECT_NE(openChunk(b, first, u"old"), m_contents[600000001].substr(0, 50000));
    int rc = DL_OK;
    auto reopened = open(archivePath(), rc, u"new");
    ASSERT_EQ(rc, DL_OK);
    expectContents(*reopened);
    auto withOld = open(archivePath(), rc, u"old");
    ByteBuffer data;
    DLArchive archive(*withOld);
    EXPECT_NE(archive.readFileData(*withOld->files()[0], data), DL_OK);
    EXPECT_TRUE(data.empty());
}

TEST_F(DLArchiveTest, DeletedRecordsAreLeftOut)
{
    addFile(600000001, "one");
    AttachedFile* gone = addFile(600000002, "two");
    addFile(600000003, "three");
    ASSERT_EQ(save(), DL_OK);
    gone->setStorageState(FILE_DELETED);
    // Takes the file out of the expectations as well, because expectContents compares the number
    // of records.
    m_contents.erase(600000002);
    ASSERT_EQ(save(), DL_OK);
    const auto layout = parseLayout(readAll(archivePath()));
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->entries.size(), 2u);
    EXPECT_EQ(layout->entries[0].id, u"600000001");
    EXPECT_EQ(layout->entries[1].id, u"600000003");
    int rc = DL_OK;
    auto lib = open(archivePath(), rc);
    ASSERT_EQ(rc, DL_OK);
    expectContents(*lib);
}

TEST_F(DLArchiveTest, SaveAsToAnotherNameReadsFromThePreviousFile)
{
    addFile(600000001, content(70000, 1));
    ASSERT_EQ(save(), DL_OK);
    const std::string first = readAll(archivePath());
    // The library still names a.arch, so that is the source while b.arch is being written. The
    // bytes are equal because the container does not hold its own name.
    ASSERT_EQ(save(m_lib, "b.arch"), DL_OK);
    EXPECT_EQ(readAll(path("b.arch")), first);
    EXPECT_EQ(m_lib.archiveFileName(), DLString(u"b.arch"));
    // Reads through the library that was saved, so this also shows that its offsets and file name
    // belong to b.arch now.
    expectContents(m_lib);
}

// ---- what a save refuses --------------------------------------------------------------

struct RecordFault {
    const char* name;
    std::function<void(AttachedFile&)> spoil;
    int code; // recorded for the record; writeFileEntries gives 20
};

class RecordFaultTest : public DLArchiveTest, public ::testing::WithParamInterface<RecordFault> {};

TEST_P(RecordFaultTest, FailingRecordFailsTheSaveAndTheOthersAreStillWritten)
{
    addFile(600000001, "first");
    AttachedFile* bad = addFile(600000002, "second");
    addFile(600000003, "third");
    ASSERT_EQ(save(), DL_OK); // all three in the archive now
    const std::string before = readAll(archivePath());
    GetParam().spoil(*bad);
    // Drops earlier errors, so that recorded can only find what this save reports.
    m_lib.clearErrors();

    // Spells the steps out instead of calling save, because the temporary file has to be inspected
    // between writeFileEntries and replaceTarget.
    DLArchive archive(m_lib);
    ASSERT_EQ(archive.setSourceArchive(m_lib.archiveDirectory(), m_lib.archiveFileName()), DL_OK);
    ASSERT_EQ(archive.setTargetPath(dir(), DLString(u"a.arch")), DL_OK);
    ASSERT_EQ(archive.createTempFile(), DL_OK);
    ASSERT_EQ(archive.writeHeader(), DL_OK);
    ASSERT_EQ(archive.writeDataEntry(documentFor(m_lib)), DL_OK);
    EXPECT_EQ(archive.writeFileEntries(m_lib.files()), DL_COMPOUND_FAILED);
    EXPECT_TRUE(recorded(m_lib, GetParam().code)) << GetParam().name;
    EXPECT_EQ(m_lib.lastErrorCode(), DL_COMPOUND_FAILED);
    // The third record was still written after the failing one.
    const std::string partial = readAll(archive.tempPath().toUtf8());
    // Looks for the identifier 600000003 as stored: nine 16-bit characters, 18 bytes. The length
    // is given because the text contains zero bytes, and the pieces are separate because "\0"
    // directly followed by a digit would be read as one octal escape.
    EXPECT_NE(partial.find(std::string("6\0"
                                       "0\0"
                                       "0\0"
                                       "0\0"
                                       "0\0"
                                       "0\0"
                                       "0\0"
                                       "0\0"
                                       "3\0",
                                       18)),
              std::string::npos);
    // A failed step makes the whole save invalid: the replacement is refused, the temporary file
    // goes and the old archive stays.
    EXPECT_EQ(archive.replaceTarget(), DL_WRITE_FAILED);
    EXPECT_EQ(readAll(archivePath()), before);
    EXPECT_TRUE(tempFilesIn(m_dir).empty());
}

// A case names the specific error that must be in the list, while the save as a whole reports
// DL_COMPOUND_FAILED. The two cases with a missing source are the same fault, and both of its
// recorded codes are checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFaultTest,
    ::testing::Values(
        RecordFault{"EightDigitIdentifier",
                    [](AttachedFile& f) {
                        // Back to new, so the entry is encoded from its source instead of copied.
                        // The number has eight digits, while the entry's identifier field takes
                        // nine.
                        f.setStorageState(FILE_NEW);
                        (void)f.setId(60000002);
                    },
                    DL_WRITE_FAILED},
        RecordFault{"UnknownState", [](AttachedFile& f) { f.setStorageState(0); }, DL_RECORD_STATE},
        RecordFault{"SourceMissing",
                    [](AttachedFile& f) {
                        // In its stored state the record would be copied from the archive; as a
                        // new one it must open its source file, which does not exist.
                        f.setStorageState(FILE_NEW);
                        f.setOriginalName(DLString(u"/nonexistent/file"));
                    },
                    DL_NOT_FOUND},
        RecordFault{"SourceMissingLogsThePath",
                    [](AttachedFile& f) {
                        f.setStorageState(FILE_NEW);
                        f.setOriginalName(DLString(u"/nonexistent/file"));
                    },
                    DL_FILE_ERROR},
        RecordFault{"EncryptedWithoutPassword", [](AttachedFile& f) { f.setEncrypted(1); }, DL_NO_PASSWORD_FOR_CONTENT},
        RecordFault{"NoEntryOffset", [](AttachedFile& f) { f.setEntryOffset(0); }, DL_NO_ENTRY_OFFSET},
        RecordFault{"EntryPastTheEnd", [](AttachedFile& f) { f.setStoredSize(0x7FFFFFFF); }, DL_MALFORMED},
        RecordFault{"OffsetOfAnotherEntry", [](AttachedFile& f) { f.setEntryOffset(f.entryOffset() + 1); },
                    DL_MALFORMED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DLArchiveTest, EncryptedChunkWithoutStoredPasswordIsNotReencoded)
{
    m_lib.setCurrentPassword(DLString(u"pw"));
    addFile(600000001, "secret", 1);
    ASSERT_EQ(save(), DL_OK);
    // Encoding again first has to decrypt the old chunks, and a save uses the stored password for
    // that. The current password is still set but does not stand in for it here.
    m_lib.setStoredPassword(DLString());
    m_lib.setFilesNeedReencryption(true);
    m_lib.clearErrors();
    EXPECT_EQ(save(), DL_COMPOUND_FAILED);
    EXPECT_TRUE(recorded(m_lib, DL_DECRYPT_FAILED));
}

TEST_F(DLArchiveTest, PathsAndTemporaryFile)
{
    DLArchive archive(m_lib);
    EXPECT_EQ(archive.setSourceArchive(dir(), DLString()), DL_EMPTY_PATH);
    EXPECT_EQ(archive.setSourceArchive(dir(), DLString(u"missing.arch")), DL_FILE_ERROR);
    EXPECT_EQ(archive.setTargetPath(dir(), DLString()), DL_EMPTY_PATH);
    EXPECT_EQ(archive.setTargetPath(DLString::fromUtf8(path("no/such/folder")), DLString(u"a.arch")), DL_FILE_ERROR);
    EXPECT_EQ(archive.setTargetPath(dir(), DLString(u".")), DL_FILE_ERROR); // a folder
    // Both attempts to set a target failed, so the object has no target path and cannot place a
    // temporary file.
    EXPECT_EQ(archive.createTempFile(), DL_EMPTY_PATH);

    DLArchive good(m_lib);
    ASSERT_EQ(good.setTargetPath(dir(), DLString(u"a.arch")), DL_OK);
    EXPECT_FALSE(fs::exists(archivePath())); // nothing is created before the save succeeds
    ASSERT_EQ(good.createTempFile(), DL_OK);
    const fs::path temp(good.tempPath().toUtf8());
    // The temporary file has to be in the target's folder, because it later takes the target's
    // place by a rename, and a rename works only within one file system. Canonical paths are
    // compared so that links in the test folder do no harm.
    EXPECT_EQ(fs::canonical(temp.parent_path()), fs::canonical(m_dir));
    EXPECT_EQ(temp.filename().string().rfind("arch.", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    // Only the owner may read or write the file while it is being filled.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Replacing before the save is complete is refused and cleans up.
    EXPECT_EQ(good.replaceTarget(), DL_WRITE_FAILED);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(archivePath()));
}

TEST_F(DLArchiveTest, StepsOutOfOrderOrAnEmptyDocumentFailTheSave)
{
    const ByteBuffer document = documentFor(m_lib);
    using Step = std::function<int(DLArchive&)>;
    const Step header = [](DLArchive& a) { return a.writeHeader(); };
    const Step data = [&](DLArchive& a) { return a.writeDataEntry(document); };
    const Step empty = [](DLArchive& a) { return a.writeDataEntry(ByteBuffer()); };
    const Step entries = [&](DLArchive& a) { return a.writeFileEntries(m_lib.files()); };
    // Each row is a sequence in which the steps before the last succeed. The rows cover a missing
    // header, a missing document, an empty document and each of the three steps done twice.
    const struct {
        std::vector<Step> steps; // the last one fails with 46
    } cases[] = {{{data}},
                 {{entries}},
                 {{header, header}},
                 {{header, empty}},
                 {{header, data, data}},
                 {{header, data, entries, entries}}};
    for (const auto& c : cases) {
        DLArchive archive(m_lib);
        ASSERT_EQ(archive.setTargetPath(dir(), DLString(u"a.arch")), DL_OK);
        ASSERT_EQ(archive.createTempFile(), DL_OK);
        // Runs all but the last step; a row with a single step skips the loop.
        for (size_t i = 0; i + 1 < c.steps.size(); ++i)
            ASSERT_EQ(c.steps[i](archive), DL_OK);
        EXPECT_EQ(c.steps.back()(archive), DL_WRITE_FAILED);
        // One wrong step is enough to bar the replacement, even if the steps before it were
        // complete.
        EXPECT_EQ(archive.replaceTarget(), DL_WRITE_FAILED);
        EXPECT_FALSE(fs::exists(archivePath()));
        EXPECT_TRUE(tempFilesIn(m_dir).empty());
    }
}

TEST_F(DLArchiveTest, UnfinishedSaveRemovesItsTemporaryFile)
{
    addFile(600000001, "x");
    ASSERT_EQ(save(), DL_OK);
    const std::string before = readAll(archivePath());
    {
        // The inner block ends without replaceTarget, so the destructor of the archive object has
        // to remove the temporary file.
        DLArchive archive(m_lib);
        ASSERT_EQ(archive.setTargetPath(dir(), DLString(u"a.arch")), DL_OK);
        ASSERT_EQ(archive.createTempFile(), DL_OK);
        ASSERT_EQ(archive.writeHeader(), DL_OK);
        EXPECT_EQ(tempFilesIn(m_dir).size(), 1u);
    }
    EXPECT_TRUE(tempFilesIn(m_dir).empty());
    EXPECT_EQ(readAll(archivePath()), before);
}

TEST_F(DLArchiveTest, SavingThroughALinkReplacesTheLinkedFile)
{
    fs::create_directories(path("real"));
    addFile(600000001, "x");
    ASSERT_EQ(save(m_lib, "real/a.arch"), DL_OK);
    // The link is relative and so resolved from the folder it is in, which is the test folder.
    fs::create_symlink("real/a.arch", path("link.arch"));
    m_lib.setArchiveFileName(DLString(u"link.arch"));
    addFile(600000002, "y");
    ASSERT_EQ(save(m_lib, "link.arch"), DL_OK);
    // A plain rename onto the link would have replaced the link itself. The link must still be
    // there and the second file must be found under the real path.
    EXPECT_TRUE(fs::is_symlink(path("link.arch")));
    int rc = DL_OK;
    auto lib = open(path("real/a.arch"), rc);
    ASSERT_EQ(rc, DL_OK);
    EXPECT_EQ(lib->files().size(), 2u);
}

TEST(DLArchivePaths, JoinAndDirectory)
{
    EXPECT_EQ(DLArchive::joinPath(DLString(u"/a/b"), DLString(u"c.arch")), DLString(u"/a/b/c.arch"));
    EXPECT_EQ(DLArchive::joinPath(DLString(), DLString(u"c.arch")), DLString(u"c.arch"));
    // The last separator of either kind counts, so "a\b/c" is cut at the slash and "a/b\c" at the
    // backslash. For "/c.arch" the root is kept, since an empty directory would mean a relative
    // name.
    const struct {
        const char16_t* path;
        const char16_t* directory;
    } cases[] = {
        {u"/a/b/c.arch", u"/a/b"}, {u"a\\b/c", u"a\\b"}, {u"a/b\\c", u"a/b"}, {u"c.arch", u""}, {u"/c.arch", u"/"}};
    for (const auto& c : cases)
        EXPECT_EQ(DLArchive::directoryOf(DLString(c.path)), DLString(c.directory)) << DLString(c.path).toUtf8();
}

// ---- progress --------------------------------------------------------------------------

struct ProgressLog {
    std::vector<int> percents;
    std::vector<std::string> names;
};

// The library passes back the pointer given to setProgressUserData, so the log has to outlive the
// save.
void logProgress(void* userData, int percent, const DLString& name)
{
    auto* log = static_cast<ProgressLog*>(userData);
    log->percents.push_back(percent);
    log->names.push_back(name.toUtf8());
}

TEST_F(DLArchiveTest, ProgressWithoutFilesIsOneCallWithHundred)
{
    ProgressLog log;
    m_lib.setProgressCallback(logProgress);
    m_lib.setProgressUserData(&log);
    ASSERT_EQ(save(), DL_OK);
    // Nothing is written for files, yet a caller still gets the closing 100, with an empty name as
    // there is no file to show.
    EXPECT_EQ(log.percents, std::vector<int>{100});
    EXPECT_EQ(log.names, std::vector<std::string>{""});
}

TEST_F(DLArchiveTest, ProgressWithOnlyEmptyFilesDoesNotDivideByZero)
{
    ProgressLog log;
    m_lib.setProgressCallback(logProgress);
    m_lib.setProgressUserData(&log);
    // The total of content bytes is 0 here, so a percentage cannot be worked out by division.
    addFile(600000001, "");
    ASSERT_EQ(save(), DL_OK);
    EXPECT_EQ(log.percents, std::vector<int>{100});
}

TEST_F(DLArchiveTest, ProgressRisesToHundredForEncodedAndCopiedEntries)
{
    ProgressLog log;
    m_lib.setProgressCallback(logProgress);
    m_lib.setProgressUserData(&log);
    addFile(600000001, content(150000, 1));
    addFile(600000002, content(29, 2));
    for (int round = 0; round < 2; ++round) { // encoded, then copied raw
        // Assigning a new value keeps the address that the callback was given.
        log = ProgressLog();
        ASSERT_EQ(save(), DL_OK);
        ASSERT_FALSE(log.percents.empty());
        EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));
        // Sorted and without equal neighbours means strictly rising: a percentage that has not
        // changed is not reported again.
        EXPECT_EQ(std::adjacent_find(log.percents.begin(), log.percents.end()), log.percents.end());
        EXPECT_EQ(log.percents.back(), 100);
        EXPECT_EQ(log.names.front(), "file600000001.bin");
        EXPECT_EQ(log.names.back(), "file600000002.bin");
    }
    // 50000 of 150029 bytes: 33.3 % truncated.
    log = ProgressLog();
    m_lib.setPasswordChanged(true); // re-encode: progress by content bytes
    ASSERT_EQ(save(), DL_OK);
    // The first report comes after the first chunk: 50000 * 100 / 150029 is 33.3, cut to 33.
    EXPECT_EQ(log.percents.front(), 33);
}

// ---- what opening refuses ------------------------------------------------------------------

struct Damage {
    const char* name;
    std::function<void(std::string&, const Layout&)> apply;
    int code = DL_MALFORMED;
};

class DamageTest : public DLArchiveTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTest, MalformedContainerIsRefused)
{
    addFile(600000001, content(60000, 1));
    addFile(600000002, content(100, 2));
    ASSERT_EQ(save(), DL_OK);
    std::string b = readAll(archivePath());
    const auto layout = parseLayout(b);
    ASSERT_TRUE(layout);
    GetParam().apply(b, *layout);
    writeAll(path("bad.arch"), b);
    int rc = DL_OK;
    auto lib = open(path("bad.arch"), rc);
    EXPECT_EQ(rc, GetParam().code);
    // The error has to be recorded in the library as well as returned.
    EXPECT_EQ(lib->lastErrorCode(), GetParam().code);
}

// In UnknownIdentifier, offset 16 is the ninth character, so 600000001 turns into 600000009, which
// the document does not list. In IdentifierNotDigits, offset 1 is the high byte of the first
// character, which turns '6' (0x0036) into 0x0136. ShortDocumentEntry cuts at 200, inside the
// fixed 281 bytes, and NoEntries leaves a document that lists two files without any entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTest,
    ::testing::Values(
        Damage{"Version2", [](std::string& b, const Layout&) { b[0] = 2; }},
        Damage{"Version0", [](std::string& b, const Layout&) { b[0] = 0; }},
        Damage{"ShortHeader", [](std::string& b, const Layout&) { b.resize(100); }},
        Damage{"ShortDocumentEntry", [](std::string& b, const Layout&) { b.resize(200); }},
        Damage{"CompressedLengthZero", [](std::string& b, const Layout&) { putU32(b, 165, 0); }},
        Damage{"DocumentLengthZero", [](std::string& b, const Layout&) { putU32(b, 169, 0); }},
        Damage{"FlippedBitInCompressedDocument",
               [](std::string& b, const Layout& l) { b[281 + l.compressedLength / 2] ^= 0x10; }},
        Damage{"DocumentChecksum", [](std::string& b, const Layout& l) { putU32(b, 173, l.documentChecksum + 1); }},
        // Too small a length fails in inflation, too large one at the length check.
        Damage{"DocumentLengthShort", [](std::string& b, const Layout& l) { putU32(b, 169, l.documentLength - 1); },
               DL_ZLIB},
        Damage{"DocumentLengthLong", [](std::string& b, const Layout& l) { putU32(b, 169, l.documentLength + 1); }},
        Damage{"CompressedLengthPastTheEnd", [](std::string& b, const Layout&) { putU32(b, 165, 0xFFFFFFF0u); }},
        Damage{"HugeDocumentLength", [](std::string& b, const Layout&) { putU32(b, 169, 0xFFFFFFFFu); }},
        Damage{"CutInsideTheDocument", [](std::string& b, const Layout& l) { b.resize(281 + l.compressedLength - 1); }},
        Damage{"NoEntries", [](std::string& b, const Layout& l) { b.resize(l.entries[0].start); }},
        Damage{"UnknownIdentifier", [](std::string& b, const Layout& l) { b[l.entries[0].start + 16] = '9'; }},
        Damage{"IdentifierNotDigits", [](std::string& b, const Layout& l) { b[l.entries[0].start + 1] = 1; }},
        Damage{"SameIdentifierTwice",
               [](std::string& b,
                  const Layout& l) { b.replace(l.entries[1].start, 18, b.substr(l.entries[0].start, 18)); }},
        Damage{"StoredSizePastTheEnd",
               [](std::string& b, const Layout& l) { putU32(b, l.entries[0].start + 18, 0xFFFFFF00u); }},
        Damage{"LastEntryCutShort", [](std::string& b, const Layout&) { b.resize(b.size() - 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DLArchiveTest, DamagedDocumentIsRefusedBeforeParsing)
{
    ASSERT_EQ(save(), DL_OK);
    std::string b = readAll(archivePath());
    // Byte 290 is the tenth byte of the compressed document, which starts at 281.
    b[290] ^= 0x01;
    writeAll(path("bad.arch"), b);
    bool parsed = false;
    DataLib lib;
    DLArchive archive(lib);
    archive.setDocumentReader([&](const uint8_t*, size_t) {
        parsed = true;
        return DL_OK;
    });
    // The checks have to refuse the document before the reader sees it, so the flag set in the
    // reader must stay false.
    EXPECT_EQ(archive.readArchive(DLString::fromUtf8(path("bad.arch"))), DL_MALFORMED);
    EXPECT_FALSE(parsed);
}

TEST_F(DLArchiveTest, OpeningFailures)
{
    addFile(600000001, "one");
    addFile(600000002, "two");
    ASSERT_EQ(save(), DL_OK);
    int rc = DL_OK;
    open(path("missing.arch"), rc);
    EXPECT_EQ(rc, DL_FILE_ERROR);
    open(m_dir, rc); // a folder
    EXPECT_EQ(rc, DL_FILE_ERROR);

    // A document that lists more files than the container holds.
    const auto listMore = [](DataLib& lib, const uint8_t* d, size_t n) {
        int result = readDocument(lib, d, n);
        // Adds a record that has no entry in the container, after the real ones were read.
        auto extra = std::make_unique<AttachedFile>(&lib);
        (void)extra->setId(600000009);
        return result == DL_OK ? lib.insertObject(extra) : result;
    };
    // One that lists fewer: extra entries in the container are ignored.
    const auto listFewer = [](DataLib& lib, const uint8_t* d, size_t n) {
        const int result = readDocument(lib, d, n);
        (void)lib.takeFile(600000002);
        return result;
    };
    const auto failParse = [](DataLib&, const uint8_t*, size_t) { return DL_PARSE_ERROR; };
    // Every listed file needs its entry, while a spare entry does no harm. A failing reader, and
    // having no reader at all, both come out as DL_MALFORMED, whatever code the reader gave.
    const struct {
        std::function<int(DataLib&, const uint8_t*, size_t)> reader;
        int code;
    } cases[] = {{listMore, DL_MALFORMED}, {listFewer, DL_OK}, {failParse, DL_MALFORMED}, {nullptr, DL_MALFORMED}};
    for (const auto& c : cases) {
        DataLib lib;
        DLArchive archive(lib);
        if (c.reader)
            archive.setDocumentReader([&](const uint8_t* d, size_t n) { return c.reader(lib, d, n); });
        EXPECT_EQ(archive.readArchive(DLString::fromUtf8(archivePath())), c.code);
    }
}

// ---- reading attached files ------------------------------------------------------------------

TEST_F(DLArchiveTest, LargeFileIsNotReadWholeButExtracts)
{
    const std::string big = content(600000, 4);
    addFile(600000001, big);
    ASSERT_EQ(save(), DL_OK);
    AttachedFile& f = *m_lib.files()[0];
    DLArchive archive(m_lib);
    ByteBuffer data;
    // Reading into memory has an upper limit between 123457 bytes, which ChunkLayoutTest reads
    // whole, and the 600000 used here. Extraction writes to a file and has to manage this size.
    EXPECT_EQ(archive.readFileData(f, data), DL_FILE_TOO_LONG);
    EXPECT_EQ(archive.extractFile(f, DLString::fromUtf8(path("big.out"))), DL_OK);
    EXPECT_EQ(readAll(path("big.out")), big);
}

TEST_F(DLArchiveTest, ExtractionNeverOverwritesTheArchiveOrLeavesPartialFiles)
{
    m_lib.setCurrentPassword(DLString(u"pw"));
    addFile(600000001, content(120000, 5), 1);
    ASSERT_EQ(save(), DL_OK);
    const std::string before = readAll(archivePath());
    AttachedFile& f = *m_lib.files()[0];
    DLArchive archive(m_lib);
    // Writing the extracted file over the archive would destroy the source it is being read from,
    // so the request is refused before anything is touched.
    EXPECT_EQ(archive.extractFile(f, DLString::fromUtf8(archivePath())), DL_EXPORT_ONTO_SOURCE);
    EXPECT_EQ(readAll(archivePath()), before);
    // A wrong key fails and leaves an existing file as it was.
    writeAll(path("keep.out"), "keep");
    m_lib.setStoredPassword(DLString(u"wrong"));
    const int rc = archive.extractFile(f, DLString::fromUtf8(path("keep.out")));
    // Two codes are possible: a wrong key normally gives bad padding, but the padding can look
    // valid by chance, and then inflation fails.
    EXPECT_TRUE(rc == DL_DECRYPT_FAILED || rc == DL_ZLIB) << rc;
    EXPECT_EQ(readAll(path("keep.out")), "keep");
    EXPECT_TRUE(tempFilesIn(m_dir).empty());
    EXPECT_EQ(archive.extractFile(f, DLString::fromUtf8(path("no/such/folder/x"))), DL_FILE_ERROR);
    EXPECT_EQ(archive.extractFile(f, DLString()), DL_EMPTY_PATH);
    // Without any stored password the current one is the key.
    m_lib.setStoredPassword(DLString());
    EXPECT_EQ(archive.extractFile(f, DLString::fromUtf8(path("keep.out"))), DL_OK);
    EXPECT_EQ(readAll(path("keep.out")), m_contents[600000001]);
    struct stat st {};
    ASSERT_EQ(::stat(path("keep.out").c_str(), &st), 0);
    // The result has the same owner-only rights as the temporary file of a save, even though
    // keep.out existed before with content of its own.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A case uses either bytes or record and leaves the other null; the test calls only the one that
// is set.
struct ReadFault {
    const char* name;
    // Spoils the archive bytes (entry of the one file given) or the record.
    std::function<void(std::string&, const Entry&)> bytes;
    std::function<void(AttachedFile&)> record;
    int code;
};

class ReadFaultTest : public DLArchiveTest, public ::testing::WithParamInterface<ReadFault> {};

TEST_P(ReadFaultTest, ReadFileDataRefuses)
{
    const ReadFault& c = GetParam();
    m_lib.setCurrentPassword(DLString(u"pw"));
    addFile(600000001, content(120000, 6), 1);
    ASSERT_EQ(save(), DL_OK);
    std::string b = readAll(archivePath());
    const auto layout = parseLayout(b);
    ASSERT_TRUE(layout);
    if (c.bytes) {
        c.bytes(b, layout->entries[0]);
        // The length of the file does not change, so the offsets that m_lib learned while saving
        // still fit the damaged archive.
        writeAll(archivePath(), b);
    }
    AttachedFile& f = *m_lib.files()[0];
    if (c.record)
        c.record(f);
    DLArchive archive(m_lib);
    ByteBuffer data;
    EXPECT_EQ(archive.readFileData(f, data), c.code);
    // No part of the content may be handed out, even when earlier chunks were read without error.
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(m_lib.lastErrorCode(), c.code);
    // Extraction has to find the same fault with the same code, and it may not leave the chunks
    // written so far as a file.
    EXPECT_EQ(archive.extractFile(f, DLString::fromUtf8(path("out.bin"))), c.code);
    EXPECT_FALSE(fs::exists(path("out.bin")));
}

// The 120000 bytes make chunks of 50000, 50000 and 20000. A chunk's length field is the four bytes
// before its offset. Adding 16 to the third length keeps it a multiple of 16, so only the end of
// the entry shows it to be wrong. The two false content lengths are once far below and once just
// one above the real 120000.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFaultTest,
    ::testing::Values(
        ReadFault{"ChunkLengthAboveBuffer",
                  [](std::string& b, const Entry& e) { putU32(b, e.chunks[0].offset - 4, 55021); }, nullptr,
                  DL_MALFORMED},
        ReadFault{"ChunkLengthBeyondEntry",
                  [](std::string& b, const Entry& e) { putU32(b, e.chunks[2].offset - 4, e.chunks[2].length + 16); },
                  nullptr, DL_MALFORMED},
        ReadFault{"DamagedPadding",
                  [](std::string& b, const Entry& e) { b[e.chunks[1].offset + e.chunks[1].length - 1] ^= 0x55; },
                  nullptr, DL_DECRYPT_FAILED},
        ReadFault{"ContentLongerThanRecorded", nullptr, [](AttachedFile& f) { f.setContentLength(1000); },
                  DL_MALFORMED},
        ReadFault{"ContentShorterThanRecorded", nullptr, [](AttachedFile& f) { f.setContentLength(120001); },
                  DL_MALFORMED},
        ReadFault{"NoEntryOffset", nullptr, [](AttachedFile& f) { f.setEntryOffset(0); }, DL_NO_ENTRY_OFFSET},
        ReadFault{"EntryPastTheEnd", nullptr, [](AttachedFile& f) { f.setStoredSize(f.storedSize() + 1); },
                  DL_MALFORMED},
        ReadFault{"NoPassword", nullptr,
                  [](AttachedFile& f) {
                      // Both are cleared because reading falls back to the current password when
                      // none is stored.
                      f.owner()->setStoredPassword(DLString());
                      f.owner()->setCurrentPassword(DLString());
                  },
                  DL_DECRYPT_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DLArchiveTest, PlainDamagedChunkGives41)
{
    addFile(600000001, content(1000, 6), 0);
    ASSERT_EQ(save(), DL_OK);
    std::string b = readAll(archivePath());
    const auto layout = parseLayout(b);
    ASSERT_TRUE(layout);
    // zlib checks the two header bytes of a stream against each other, so changing the second is
    // noticed at once. A plain chunk has no decryption step, so the error is the one from
    // inflation.
    b[layout->entries[0].chunks[0].offset + 1] ^= 0x7F; // the zlib header
    writeAll(archivePath(), b);
    DLArchive archive(m_lib);
    ByteBuffer data;
    EXPECT_EQ(archive.readFileData(*m_lib.files()[0], data), DL_ZLIB);
}

// ---- the write layer ------------------------------------------------------------------------

TEST_F(DLArchiveTest, WriterCreatesOnlyNewFilesAndNeverFollowsLinks)
{
    writeAll(path("exists"), "old");
    // The link's target does not exist. A writer that followed the link would create it, and the
    // check on victim would see that.
    fs::create_symlink("victim", path("link"));
    FileWriter writer;
    EXPECT_EQ(writer.createNew(path("exists")), EEXIST);
    EXPECT_EQ(writer.createNew(path("link")), EEXIST);
    EXPECT_FALSE(fs::exists(path("victim")));
    EXPECT_EQ(readAll(path("exists")), "old");
    ASSERT_EQ(writer.createNew(path("new")), 0);
    EXPECT_TRUE(writer.write("abc", 3));
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(readAll(path("new")), "abc");
}

TEST_F(DLArchiveTest, WriterFailuresOfTheFileSystem)
{
    using Op = FaultyFileSystem::Op;
    // Each row arms a fault, then gives the bytes expected on disk. With room for five bytes, the
    // first write of four passes and the second gets one more in, which leaves "01234".
    const struct {
        std::function<void(FaultyFileSystem&)> arm;
        std::string expected;
        bool ok;
        int error;
    } cases[] = {
        {[](FaultyFileSystem& f) { f.failAfterBytes(5); }, "01234", false, ENOSPC},       // disk full after five bytes
        {[](FaultyFileSystem& f) { f.failCall(Op::Write, 2, EIO); }, "0123", false, EIO}, // the second write fails
        {[](FaultyFileSystem&) {}, "0123456789", true, 0},
        {[](FaultyFileSystem& f) { f.failCall(Op::Sync, 1, EROFS); }, "0123456789", false, EROFS}, // the flush
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = path("w" + std::to_string(n++));
        FaultyFileSystem files;
        FileWriter writer(files);
        ASSERT_EQ(writer.createNew(file), 0);
        // Armed only after the file has been created, so the fault counts from the first write.
        c.arm(files);
        bool ok = writer.write("0123", 4);
        // The call stands on the left of && so that it is made even after an earlier failure.
        // Later calls must neither add bytes nor replace the first error.
        ok = writer.write("456789", 6) && ok;
        ok = writer.sync() && ok;
        EXPECT_EQ(writer.error(), c.error);
        // close repeats the overall outcome, so a caller that checks only close still learns of an
        // earlier failed write or flush.
        EXPECT_EQ(writer.close(), ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(readAll(file), c.expected);
    }
}

// ---- saves that fail at every point -----------------------------------------------------------

class FaultInjectionTest : public DLArchiveTest {
protected:
    void SetUp() override
    {
        DLArchiveTest::SetUp();
        m_lib.setCurrentPassword(DLString(u"pw"));
        addFile(600000001, content(120000, 1), 1);
        addFile(600000002, content(70000, 2), 0);
        m_changed = addFile(500000003, content(30000, 3), 0);
        ASSERT_EQ(save(), DL_OK);
        m_before = readAll(archivePath());
        // Copied before the fourth file is added, because the old archive holds only three.
        m_openedContents = m_contents;
        // The next save copies, re-encodes and encodes something new.
        m_changed->setEncrypted(1);
        addFile(600000004, content(60000, 4), 1);
    }

    // The save fails; the archive is as it was and opens with all its
    // content; no temporary file is left.
    void expectIntact(const std::string& what)
    {
        SCOPED_TRACE(what);
        // Disarms the fault and clears the counters before anything is checked.
        m_files.reset();
        EXPECT_EQ(readAll(archivePath()), m_before);
        EXPECT_TRUE(tempFilesIn(m_dir).empty());
        int rc = DL_OK;
        auto lib = open(archivePath(), rc);
        ASSERT_EQ(rc, DL_OK);
        const auto all = m_contents;
        // expectContents compares with m_contents, which already includes the unsaved fourth file.
        // The map of the old archive takes its place for the check and is put back afterwards.
        m_contents = m_openedContents;
        expectContents(*lib);
        m_contents = all;
    }

    AttachedFile* m_changed = nullptr;
    std::string m_before;
    std::map<int32_t, std::string> m_openedContents;
};

TEST_F(FaultInjectionTest, EveryWriteCanFail)
{
    // Fail the first write, then the second, ... until the save gets through.
    for (int64_t n = 1;; ++n) {
        // Keeps the loop from running for ever if no save ever succeeds.
        ASSERT_LT(n, 1000);
        m_files.reset();
        m_files.failCall(FaultyFileSystem::Op::Write, n, EIO);
        const int rc = save();
        const int64_t writes = m_files.calls(FaultyFileSystem::Op::Write);
        if (rc == DL_OK) {
            // The loop may end only because the failing call was never reached: with w writes in a
            // full save, it stops at n = w + 1. A success with n at or below w would mean that a
            // failed write went unnoticed.
            EXPECT_GT(n, writes); // only once no write was left to fail
            EXPECT_GT(writes, 12);
            break;
        }
        expectIntact("failing write " + std::to_string(n));
    }
    m_files.reset();
    int rc = DL_OK;
    auto lib = open(archivePath(), rc);
    ASSERT_EQ(rc, DL_OK);
    expectContents(*lib);
}

TEST_F(FaultInjectionTest, DiskFullAtManyByteCounts)
{
    // Every boundary of the header and document entry, then a stride through
    // the entries, until the save gets through.
    std::vector<int64_t> limits = {0, 1, 100, 101, 165, 180, 181, 280, 281, 282};
    for (int64_t at = 300; at < 10000000; at += 7919)
        limits.push_back(at);
    int failures = 0;
    for (const int64_t limit : limits) {
        m_files.reset();
        m_files.failAfterBytes(limit);
        const int rc = save();
        if (rc == DL_OK) {
            // Success is allowed only if the whole output fitted within the limit.
            EXPECT_GE(limit, m_files.bytesWritten());
            break;
        }
        ++failures;
        expectIntact("disk full after " + std::to_string(limit) + " bytes");
    }
    // Guards against a loop that ends too early. With more than 20 failures, all ten fixed limits
    // and at least eleven strides failed, the eleventh being 300 + 10 * 7919 = 79490 bytes.
    EXPECT_GT(failures, 20);
    m_files.reset();
    int rc = DL_OK;
    auto lib = open(archivePath(), rc);
    ASSERT_EQ(rc, DL_OK);
    expectContents(*lib);
}

TEST_F(FaultInjectionTest, FailedFlushOrRenameKeepsThePreviousFile)
{
    // Both faults come after all the bytes have been written, and still the target may not change.
    // They are the last steps at which the new file can be given up.
    for (const bool syncFails : {true, false}) {
        m_files.reset();
        m_files.failCall(syncFails ? FaultyFileSystem::Op::Sync : FaultyFileSystem::Op::Rename, 1, EIO);
        EXPECT_EQ(save(), DL_WRITE_FAILED);
        expectIntact(syncFails ? "flush" : "rename");
    }
    // expectIntact has disarmed the fault, so this save succeeds with the same library, which
    // shows that the failed attempts left its records usable.
    ASSERT_EQ(save(), DL_OK);
    int rc = DL_OK;
    auto lib = open(archivePath(), rc);
    ASSERT_EQ(rc, DL_OK);
    expectContents(*lib);
}

} // namespace
