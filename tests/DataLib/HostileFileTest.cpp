// Hand-made damaged and hostile files: each one opens with an error (or with
// what the formats allow), quickly, without exhausting memory and without
// allocating anything the file's size does not justify; a wrong password
// changes nothing; and no secret reaches the diagnostics log, the standard
// streams or a file.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/Category.h"
#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FormsParser.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/XmlDataParser.h"
#include "tests/support/TestPaths.h"
#include "tests/support/CpuStopwatch.h"

// ---- the allocation watch ------------------------------------------------------------
// Every operator new of this program goes through here, so a test can see the
// largest single request made while it ran, and refuse requests above a cap
// (the library must then fail cleanly rather than exhaust memory).

#if defined(__GNUC__) && !defined(__clang__)
// The replaced operator delete frees what the replaced operator new took from
// malloc; GCC cannot see that the two belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// The counters are global because operator new has no way to reach a test's objects; atomics keep
// them correct when several threads allocate.
std::atomic<size_t> gLargestRequest{0};
// SIZE_MAX means no cap: no size_t can be greater, so nothing is refused until an AllocationWatch
// lowers it.
std::atomic<size_t> gRequestCap{SIZE_MAX};
std::atomic<int> gRefusedRequests{0};
} // namespace

namespace {

// Common path of the four operator new forms. A request above the cap is counted and answered with
// null, which the plain forms turn into bad_alloc and the nothrow forms pass on. A refused size
// does not enter the largest request, so the refusal count is the only trace of it.
void* watchedAllocation(std::size_t size)
{
    if (size > gRequestCap.load(std::memory_order_relaxed)) {
        gRefusedRequests.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // Raises the maximum without a lock. A failed exchange reloads largest, so the loop ends
    // either when this size is stored or when another thread has recorded one at least as big.
    // Relaxed order is enough, as the numbers guard no other data.
    size_t largest = gLargestRequest.load(std::memory_order_relaxed);
    while (size > largest && !gLargestRequest.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which the plain operator new would report as out of memory;
    // asking for one byte keeps null for real failures.
    return std::malloc(size ? size : 1);
}

} // namespace

// Every plain and nothrow form, so that no block crosses allocators.
void* operator new(std::size_t size)
{
    if (void* p = watchedAllocation(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = watchedAllocation(size))
        return p;
    throw std::bad_alloc();
}

// Code that asks with std::nothrow sees null for a request above the cap, just as it would when
// memory has run out.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return watchedAllocation(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return watchedAllocation(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

// Compilers may call the sized form from C++14 on, so it is replaced along with the others; free
// needs no size.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

namespace fs = std::filesystem;

// No single request while the watch is alive may exceed this.
constexpr size_t kAllocationCap = size_t(256) << 20;

class AllocationWatch {
public:
    AllocationWatch()
    {
        gLargestRequest = 0;
        gRefusedRequests = 0;
        gRequestCap = kAllocationCap;
    }
    // Lifts the cap but leaves the counters as they are; the next watch resets them.
    ~AllocationWatch() { gRequestCap = SIZE_MAX; }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
    size_t largest() const { return gLargestRequest; }
    int refused() const { return gRefusedRequests; }
};

#define EXPECT_NO_LARGE_ALLOCATION(watch)                                                                              \
    do {                                                                                                               \
        EXPECT_EQ((watch).refused(), 0) << "a request above " << kAllocationCap << " bytes was made";                  \
        EXPECT_LE((watch).largest(), kAllocationCap);                                                                  \
    } while (0)

// ---- files and bytes --------------------------------------------------------------------

DLString text(const std::string& utf8)
{
    return DLString::fromUtf8(utf8);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncation matters when a test writes the same name twice: a shorter input must not keep the
// tail of the longer one before it.
void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads four bytes with the lowest first, working down from the highest: 01 02 00 00 gives 0x201,
// or 513. The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the
// value. The caller must make sure that all four bytes lie within the string.
uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

// The counterpart of u32At: 0x80000000 is stored as 00 00 00 80. It overwrites bytes that exist
// already and does not extend the string.
void putU32At(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// mt19937 gives the same sequence for the same seed on every platform, so a file built from it is
// the same in each run. Random bytes hardly compress, so an attachment made of them keeps about
// its full length.
std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// The container's offsets (doc/container-format.md).
constexpr size_t kCompressedLengthAt = 165;
constexpr size_t kDocumentLengthAt = 169;
constexpr size_t kCompressedChecksumAt = 177;
// The compressed document starts here, and the first file entry follows at this offset plus the
// value stored at kCompressedLengthAt.
constexpr size_t kDocumentAt = 281;
// Length of the header in front of an attached file's chunks; the first chunk's own length field
// comes right after it.
constexpr size_t kEntryHeader = 135;

// A container around any document bytes, written by the library's own
// container writer.
std::string containerFor(const std::string& document, const std::string& path)
{
    // The owner is an empty DataLib, so writeFileEntries has no file to write and the document is
    // the last thing in the container. The calls keep the writer's order: temporary file, header,
    // document, file entries, and at the end the replacement that puts the result at path.
    DataLib owner;
    DLArchive container(owner);
    const DLString target = text(path);
    EXPECT_EQ(container.setTargetPath(DLArchive::directoryOf(target), target.fileName()), DL_OK);
    EXPECT_EQ(container.createTempFile(), DL_OK);
    EXPECT_EQ(container.writeHeader(), DL_OK);
    EXPECT_EQ(container.writeDataEntry(reinterpret_cast<const uint8_t*>(document.data()), document.size()), DL_OK);
    EXPECT_EQ(container.writeFileEntries(owner.files()), DL_OK);
    EXPECT_EQ(container.replaceTarget(), DL_OK);
    return readAll(path);
}

// A container whose compressed area is the given bytes (checksum made to
// match) and whose document length field says documentLength.
std::string containerWithCompressedArea(const std::string& compressed, uint32_t documentLength)
{
    std::string bytes = containerFor("<data/>", testOutputPath("hostile-base.arch"));
    // Cuts the base container off where its own compressed document begins, then puts the given
    // bytes there and corrects the fields that describe them. With the checksum matching, a
    // refusal has to come from the stated length or the stream itself.
    bytes.resize(kDocumentAt);
    bytes += compressed;
    putU32At(bytes, kCompressedLengthAt, static_cast<uint32_t>(compressed.size()));
    putU32At(bytes, kDocumentLengthAt, documentLength);
    putU32At(bytes, kCompressedChecksumAt,
             DLCrypt::adler32Signed(1, reinterpret_cast<const uint8_t*>(compressed.data()), compressed.size()));
    return bytes;
}

// The zlib stream of `size` zero bytes, made piece by piece with run-length
// matches at the best compression (about 1 KB per MB, the densest bomb
// deflate allows, and quick to make).
std::string zerosStream(uint64_t size)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    std::string out;
    std::vector<uint8_t> piece(1 << 16);
    uint64_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(take);
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - z.avail_out);
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Whether a diagnostics list holds an entry with the code.
template <typename Records> bool hasError(const Records& records, int code)
{
    return std::any_of(records.begin(), records.end(), [code](const auto& record) { return record.code == code; });
}

// ---- the fixture --------------------------------------------------------------------------

constexpr const char* kPassword = "Hostile-Pass-7Q4Z";
// This and kPassword are the strings the secrets test searches for in the log, the streams and the
// files, so other test data must not contain them.
constexpr const char* kPlainValue = "clear-text-value-2H9K";

class HostileFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name keeps the folders apart. Clearing the folder first stops files of an
        // earlier run from disturbing checks such as the one that an export left no file; nothing
        // removes the folder afterwards.
        m_folder = testOutputPath(std::string("hostile-") + info->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    // A real archive saved by the library: the built-in forms, a plain item
    // with a text value and an attached file of attachmentSize random bytes,
    // and, when protect is set, a protected category with an item holding
    // kPlainValue and an attached file of its own, under kPassword.
    std::string makeArchive(const std::string& name, bool protect, size_t attachmentSize)
    {
        DataLib lib;
        EXPECT_EQ(lib.newArchive(true, DLString(), 156, "XMLFORMS"), DL_OK);
        const Form* form = lib.forms().front().get();
        int32_t fieldId = 0;
        // Picks the id of the first text box, because the condition fails for later fields once
        // fieldId is set. It would stay 0 for a form without a text box.
        for (const auto& field : form->fields()) {
            if (field->type() == FIELD_TEXTBOX && fieldId == 0)
                fieldId = field->id();
        }

        const int32_t plainCategory = addCategory(lib, "Plain", form->id(), 0);
        Item* plain = addItem(lib, "Visible", plainCategory, form->id());
        EXPECT_EQ(plain->setValue(fieldId, text("visible value")), DL_OK);
        writeAll(path("plain.bin"), randomBytes(attachmentSize, 1));
        EXPECT_EQ(plain->attachFile(text(path("plain.bin"))), DL_OK);

        if (protect) {
            // The order counts: the protected category, then the password, then the item. addItem
            // hands the item over as PROTECTION_NONE, and inserting it into a protected category
            // while the password is entered is expected to make it PROTECTION_UNLOCKED.
            const int32_t vault = addCategory(lib, "Vault", form->id(), 1);
            EXPECT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
            Item* secret = addItem(lib, "Card", vault, form->id());
            EXPECT_EQ(secret->encrypted(), PROTECTION_UNLOCKED);
            EXPECT_EQ(secret->setValue(fieldId, text(kPlainValue)), DL_OK);
            // Starting the attachment with kPlainValue lets one search find a leak of the file's
            // content as well as a leak of the field value.
            writeAll(path("secret.bin"), std::string(kPlainValue) + randomBytes(1000, 2));
            EXPECT_EQ(secret->attachFile(text(path("secret.bin"))), DL_OK);
        }
        // The item is still unlocked in memory at this point, yet the saved file must open locked,
        // which the truncation and password tests check.
        EXPECT_EQ(lib.saveArchiveAs(text(path(name))), DL_OK);
        return readAll(path(name));
    }

    // Returns the id because items refer to their category by number. The callers pass protection
    // 0 for an open category and 1 for a protected one.
    static int32_t addCategory(DataLib& lib, const char* name, int32_t form, int32_t protection)
    {
        auto category = std::make_unique<Category>(&lib);
        const int32_t id = lib.newId(1);
        EXPECT_EQ(category->setId(id), DL_OK);
        EXPECT_EQ(category->setName(text(name)), DL_OK);
        category->setDefaultForm(form);
        EXPECT_EQ(category->setProtection(protection, false), DL_OK);
        EXPECT_EQ(lib.insertObject(category), DL_OK);
        return id;
    }

    static Item* addItem(DataLib& lib, const char* name, int32_t category, int32_t form)
    {
        auto item = std::make_unique<Item>(&lib);
        EXPECT_EQ(item->setId(lib.newId(2)), DL_OK);
        EXPECT_EQ(item->setName(text(name)), DL_OK);
        item->setCategory(category);
        item->setForm(form);
        item->setEncrypted(PROTECTION_NONE);
        // The plain pointer is taken before insertObject receives the unique_ptr. The caller goes
        // on using it, so it must not outlive lib.
        Item* raw = item.get();
        EXPECT_EQ(lib.insertObject(item), DL_OK);
        return raw;
    }

    // Opens the bytes as an archive file; the code.
    int open(DataLib& lib, const std::string& bytes, const std::string& name = "hostile.arch")
    {
        // openArchive works on a path, so the bytes go to disk first. The file stays there, and
        // several tests read it again to prove that opening did not alter it.
        writeAll(path(name), bytes);
        return lib.openArchive(text(path(name)));
    }

    // A refused file must leave nothing half-read behind, so all four collections are checked.
    static void expectEmpty(const DataLib& lib)
    {
        EXPECT_TRUE(lib.forms().empty());
        EXPECT_TRUE(lib.categories().empty());
        EXPECT_TRUE(lib.items().empty());
        EXPECT_TRUE(lib.files().empty());
    }

    std::string m_folder;
};

// ---- lengths that claim more than the file holds ----------------------------------------

TEST_F(HostileFile, DocumentLengthClaimingFourGigabytesIsRefusedBeforeAnythingIsAllocated)
{
    std::string bytes = makeArchive("real.arch", false, 1000);
    // The field now states 4294967295 bytes while the small compressed area stays as it was.
    // DL_MALFORMED is expected here; the next test has an area large enough to make the claim
    // conceivable and expects DL_TOO_LARGE.
    putU32At(bytes, kDocumentLengthAt, 0xFFFFFFFFu);
    AllocationWatch watch;
    DataLib lib;
    EXPECT_EQ(open(lib, bytes), DL_MALFORMED);
    expectEmpty(lib);
    EXPECT_NO_LARGE_ALLOCATION(watch);
}

TEST_F(HostileFile, CompressedAreaThatCannotBackItsFourGigabyteClaimIsRefused)
{
    // 4.2 MB could in principle inflate to 4 GB; these bytes are no stream.
    const std::string bytes = containerWithCompressedArea(randomBytes(4200000, 3), 0xFFFFFFFFu);
    // Deflate reaches about 1032 to 1 at best, and 4200000 times 1032 is 4334400000, just above
    // the stated 4294967295. A look at the ratio alone therefore cannot rule the claim out, and
    // the refusal has to come from a limit on the length.
    AllocationWatch watch;
    DataLib lib;
    EXPECT_EQ(open(lib, bytes), DL_TOO_LARGE);
    expectEmpty(lib);
    EXPECT_NO_LARGE_ALLOCATION(watch);
}

TEST_F(HostileFile, DeflateBombIsRefusedBeforeItIsInflated)
{
    // A real stream of 1 MB that inflates to the 1 GiB it states: no data
    // document is that long, and none may cost that much memory.
    constexpr uint32_t kClaim = 1u << 30;
    const std::string bytes = containerWithCompressedArea(zerosStream(kClaim), kClaim);
    ASSERT_LT(bytes.size(), size_t(2) << 20);
    AllocationWatch watch;
    DataLib lib;
    const CpuStopwatch work;
    EXPECT_EQ(open(lib, bytes), DL_TOO_LARGE);
    EXPECT_TRUE(hasError(lib.errors(), DL_TOO_LARGE));
    expectEmpty(lib);
    EXPECT_NO_LARGE_ALLOCATION(watch);
    EXPECT_LT(work.seconds(), 10.0);
}

TEST_F(HostileFile, ProtectedContentBombIsRefusedBeforeItIsInflated)
{
    // A locked item whose encrypted block is a real stream of 512 KB that
    // inflates to the 512 MiB its originalSize states.
    constexpr int32_t kClaim = 512 << 20;
    const std::string stream = zerosStream(kClaim);
    DataLib lib;
    ASSERT_EQ(lib.newArchive(true, DLString(), 156, "XMLFORMS"), DL_OK);
    const int32_t form = lib.forms().front()->id();
    const int32_t vault = addCategory(lib, "Vault", form, 1);
    auto item = std::make_unique<Item>(&lib);
    ASSERT_EQ(item->setId(lib.newId(2)), DL_OK);
    ASSERT_EQ(item->setName(text("Bomb")), DL_OK);
    item->setCategory(vault);
    item->setForm(form);
    item->setEncrypted(PROTECTION_LOCKED);
    DLCrypt crypt;
    ByteBuffer block;
    ASSERT_EQ(
        crypt.encryptToText(text(kPassword), reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), block),
        DL_OK);
    ASSERT_EQ(item->fillEncryptedBuffer(block.data(), block.size() - 1), DL_OK);
    ASSERT_EQ(item->setOriginalSize(kClaim), DL_OK);
    Item* bomb = item.get();
    ASSERT_EQ(lib.insertObject(item), DL_OK);
    ByteBuffer record;
    {
        const std::string utf16 = [] {
            std::string bytes;
            for (const char* c = kPassword; *c; ++c)
                bytes += std::string(1, *c) + '\0';
            return bytes;
        }();
        ASSERT_EQ(
            crypt.encryptToText(text(kPassword), reinterpret_cast<const uint8_t*>(utf16.data()), utf16.size(), record),
            DL_OK);
    }
    lib.setCheckRecord(record);

    AllocationWatch watch;
    ASSERT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
    EXPECT_EQ(lib.unlockItems(), DL_TOO_LARGE);
    EXPECT_EQ(bomb->encrypted(), PROTECTION_LOCKED);
    EXPECT_EQ(std::string(bomb->encryptedBlock().begin(), bomb->encryptedBlock().end()),
              std::string(block.begin(), block.end()));
    EXPECT_NO_LARGE_ALLOCATION(watch);
}

TEST_F(HostileFile, ChunkLengthOfTwoToTheThirtyFirstIsRefused)
{
    std::string bytes = makeArchive("real.arch", false, 120000);
    // The first file entry begins where the compressed document ends. With a compressed length of
    // 1000 it would start at 281 + 1000 = 1281, and its first chunk length would lie at 1281 + 135
    // = 1416.
    const size_t entry = kDocumentAt + u32At(bytes, kCompressedLengthAt);
    // putU32At does not check its offset, so the four bytes of the chunk length must be known to
    // exist.
    ASSERT_LT(entry + kEntryHeader + 4, bytes.size());
    putU32At(bytes, entry + kEntryHeader, 0x80000000u); // the first chunk's length

    AllocationWatch watch;
    DataLib lib;
    ASSERT_EQ(open(lib, bytes), DL_OK); // the directory itself is intact
    ASSERT_EQ(lib.files().size(), 1u);
    const int32_t id = lib.files().front()->id();
    ByteBuffer content;
    // The fault shows only when the chunk is read, and then the buffer must come back empty rather
    // than partly filled.
    EXPECT_EQ(lib.getFileContent(id, content), DL_MALFORMED);
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(lib.exportFile(id, text(path("exported.bin"))), DL_MALFORMED);
    // A failed export must leave no file at all, not even an incomplete one.
    EXPECT_FALSE(fs::exists(path("exported.bin")));
    EXPECT_NO_LARGE_ALLOCATION(watch);
    // Neither the failed read nor the failed export may have changed the archive.
    EXPECT_EQ(readAll(path("hostile.arch")), bytes);
}

TEST_F(HostileFile, ChunkThatInflatesToFiftyMegabytesIsRefused)
{
    // The only chunk of a plain attached file replaced by a stream of 50 MB
    // of zeros (about 50 KB, so within the chunk buffer).
    const std::string real = makeArchive("real.arch", false, 1000);
    const size_t entry = kDocumentAt + u32At(real, kCompressedLengthAt);
    const std::string bomb = zerosStream(size_t(50) << 20);
    // A longer chunk could be turned down for its stored length alone, and the test would no
    // longer reach the inflating step.
    ASSERT_LE(bomb.size(), 55020u);
    // Keeps everything up to the end of the entry's header; what follows replaces the chunk that
    // was there.
    std::string bytes = real.substr(0, entry + kEntryHeader);
    // The stored length covers the chunk's four-byte length field and the chunk itself. It has to
    // agree with the new end of the file, or the archive would be refused at opening, before any
    // chunk is inflated.
    putU32At(bytes, entry + 18, static_cast<uint32_t>(4 + bomb.size())); // S
    // Four bytes are appended as room for the chunk length, because putU32At can only overwrite.
    bytes += std::string(4, '\0');
    putU32At(bytes, entry + kEntryHeader, static_cast<uint32_t>(bomb.size()));
    bytes += bomb;

    AllocationWatch watch;
    DataLib lib;
    ASSERT_EQ(open(lib, bytes), DL_OK);
    ASSERT_EQ(lib.files().size(), 1u);
    const int32_t id = lib.files().front()->id();
    ByteBuffer content;
    EXPECT_EQ(lib.getFileContent(id, content), DL_ZLIB);
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(lib.exportFile(id, text(path("exported.bin"))), DL_ZLIB);
    EXPECT_FALSE(fs::exists(path("exported.bin")));
    EXPECT_NO_LARGE_ALLOCATION(watch);
    // Far stricter than the general cap, which 50 MB would pass unnoticed. Staying below 1 MiB
    // shows that the output was not collected in a growing buffer before the refusal.
    EXPECT_LT(watch.largest(), size_t(1) << 20);
}

TEST_F(HostileFile, StoredLengthsPastTheEndOfTheFileAreRefusedAtOpening)
{
    const std::string real = makeArchive("real.arch", false, 1000);
    const size_t entry = kDocumentAt + u32At(real, kCompressedLengthAt);
    // The first value has just the top bit set and would be negative in a signed 32-bit integer,
    // the second has all bits set. The third is the length of the whole file, which runs past the
    // end because the entry itself starts beyond offset 281.
    for (const uint32_t stored : {0x80000000u, 0xFFFFFFFFu, static_cast<uint32_t>(real.size())}) {
        SCOPED_TRACE(stored);
        std::string bytes = real;
        putU32At(bytes, entry + 18, stored); // S of the first entry
        AllocationWatch watch;
        DataLib lib;
        EXPECT_EQ(open(lib, bytes), DL_MALFORMED);
        expectEmpty(lib);
        EXPECT_NO_LARGE_ALLOCATION(watch);
    }
    std::string bytes = real;
    // The same claim for the compressed document, which comes before the entries.
    putU32At(bytes, kCompressedLengthAt, 0x80000000u); // Z
    DataLib lib;
    EXPECT_EQ(open(lib, bytes), DL_MALFORMED);
}

// ---- documents built to exhaust the reader -----------------------------------------------

TEST_F(HostileFile, DocumentNestedAMillionDeepEndsCleanly)
{
    constexpr int kDepth = 1000000;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    std::string unknown = declaration + "<data>";
    std::string documents = declaration;
    std::string references = declaration +
                             "<data><items><item id=\"200000001\" name=\"i\" encrypted=\"0\" category=\"0\" "
                             "form=\"0\"><files>";
    for (int i = 0; i < kDepth; ++i) {
        unknown += "<x>";
        documents += "<data>";
        references += "<file id=\"600000001\">";
    }
    for (int i = 0; i < kDepth; ++i) {
        unknown += "</x>";
        documents += "</data>";
        references += "</file>";
    }
    unknown += "</data>";
    references += "</files></item></items></data>";

    // Refused at the 200001st open element, long before the end of the input.
    const CpuStopwatch work;
    AllocationWatch watch;
    for (const std::string* document : {&unknown, &documents, &references}) {
        SCOPED_TRACE(document->substr(38, 60));
        DataLib lib;
        XmlDataParser reader(lib);
        EXPECT_EQ(reader.readDocument(document->data(), document->size()), DL_PARSE_ERROR);
        EXPECT_TRUE(hasError(reader.errors(), DL_TOO_LARGE));
        expectEmpty(lib);
    }
    {
        DataLib lib;
        FormsParser reader(&lib);
        EXPECT_EQ(reader.readForms(unknown.data(), unknown.size()), DL_PARSE_ERROR);
        EXPECT_TRUE(hasError(reader.errors(), DL_TOO_LARGE));
        writeAll(path("deep.ifm"), unknown + "\n");
        EXPECT_EQ(lib.newArchive(true, text(path("deep.ifm")), 156, "XMLFORMS"), DL_OK);
        EXPECT_EQ(lib.forms().size(), 39u); // the built-in set instead
    }
    {
        DataLib lib;
        // Beyond a limit of the program, not damaged: opening says so.
        EXPECT_EQ(open(lib, containerFor(unknown, path("deep.arch")), "deep.arch"), DL_TOO_LARGE);
        expectEmpty(lib);
    }
    EXPECT_NO_LARGE_ALLOCATION(watch);
    EXPECT_LT(work.seconds(), 10.0);
}

// One token (here a comment) over most of a document of the largest size:
// read in a few scans, not one scan per piece fed to the parser.
TEST_F(HostileFile, OneHugeTokenIsReadInLinearTime)
{
    const std::string document = kDeclaration + "<data><!--" + std::string(size_t(60) << 20, 'c') + "--></data>";
    const CpuStopwatch work;
    DataLib lib;
    XmlDataParser reader(lib);
    EXPECT_EQ(reader.readDocument(document.data(), document.size()), DL_OK);
    EXPECT_LT(work.seconds(), 10.0);
}

// Nesting as deep as the limit allows still reads.
TEST_F(HostileFile, NestingUpToTheLimitReads)
{
    std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><data>";
    // Counting from 1 gives 199999 x elements, and with data around them exactly 200000 are open
    // at the deepest point. One more is where the million-deep test expects the refusal.
    for (int i = 1; i < 200000; ++i)
        document += "<x>";
    for (int i = 1; i < 200000; ++i)
        document += "</x>";
    document += "</data>";
    DataLib lib;
    XmlDataParser reader(lib);
    EXPECT_EQ(reader.readDocument(document.data(), document.size()), DL_OK);
}

// ---- the readers' limits ----------------------------------------------------------------

// Documents a little beyond one limit each: refused with 60 as soon as the
// limit is passed.
struct LimitCase {
    const char* name;
    // A function rather than a finished string, so that the tens of megabytes are built only while
    // their own test runs.
    std::string (*document)();
};

std::string documentTooLong()
{
    // 67108865 spaces, one more than 64 MiB. The content is harmless white space, so the length is
    // the one thing to object to.
    return kDeclaration + "<data>" + std::string((size_t(64) << 20) + 1, ' ') + "</data>";
}

std::string textTooLong()
{
    // One element holds 33554433 letters, one more than 32 MiB. The whole document is only about
    // half of the document limit, so that limit cannot be the one that answers. The item is marked
    // as encrypted so that its data element is in place.
    return kDeclaration +
           "<data><forms><form id=\"300000001\" name=\"F\"/></forms><items><item id=\"200000001\" name=\"i\" "
           "encrypted=\"1\" originalSize=\"5\" category=\"0\" form=\"300000001\"><data>" +
           std::string((size_t(32) << 20) + 1, 'A') + "</data></item></items></data>";
}

std::string attributeTooLong()
{
    // The same 33554433 characters, this time in one attribute value instead of an element's text.
    return kDeclaration + "<data><forms><form id=\"300000001\" name=\"" + std::string((size_t(32) << 20) + 1, 'n') +
           "\"/></forms></data>";
}

std::string tooManyFiles()
{
    std::string document = kDeclaration + "<data><files>";
    // The loop includes 100000, which makes 100001 files with the distinct ids 500000001 to
    // 500100001. The test accepts at most 100000 of them in the library.
    for (int i = 0; i <= 100000; ++i)
        document += "<file id=\"" + std::to_string(500000001 + i) +
                    "\" name=\"a\" type=\"5\" encrypted=\"0\" itemID=\"0\" itemFieldID=\"0\"/>";
    return document + "</files></data>";
}

std::string tooManyRecords()
{
    // A million fields and the form around them make 1000001 records. At 41 bytes a field that is
    // about 41 MB, still below the limit for the document's length.
    std::string document = kDeclaration + "<data><forms><form id=\"300000001\" name=\"F\"><fields>";
    for (int i = 0; i < 1000000; ++i)
        document += "<field id=\"400000001\" name=\"a\" type=\"3\"/>";
    return document + "</fields></form></forms></data>";
}

const LimitCase kLimitCases[] = {
    {"DocumentTooLong", documentTooLong},   {"TextTooLong", textTooLong},       {"AttributeTooLong", attributeTooLong},
    {"TooManyAttachedFiles", tooManyFiles}, {"TooManyRecords", tooManyRecords},
};

class ReaderLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReaderLimit, IsRefusedWithItsOwnCode)
{
    const std::string document = GetParam().document();
    const CpuStopwatch work;
    AllocationWatch watch;
    DataLib lib;
    XmlDataParser reader(lib);
    EXPECT_EQ(reader.readDocument(document.data(), document.size()), DL_PARSE_ERROR);
    EXPECT_TRUE(hasError(reader.errors(), DL_TOO_LARGE));
    EXPECT_TRUE(lib.items().empty());
    EXPECT_LE(lib.forms().size(), 1u);
    EXPECT_LE(lib.files().size(), 100000u);
    EXPECT_NO_LARGE_ALLOCATION(watch);
    EXPECT_LT(work.seconds(), 60.0);
}

INSTANTIATE_TEST_SUITE_P(Documents, ReaderLimit, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// In an archive file the limits grow with what the file holds: a document of
// more than a million records (each costing bytes of the document) opens,
// while the same count of records claimed by a file too small to hold them is
// refused as too large, never as damaged.
TEST_F(HostileFile, RecordLimitGrowsWithTheDocument)
{
    {
        DataLib lib;
        EXPECT_EQ(open(lib, containerFor(tooManyRecords(), path("records.arch")), "records.arch"), DL_OK);
        ASSERT_EQ(lib.forms().size(), 1u);
        EXPECT_EQ(lib.forms().front()->fields().size(), 1000000u);
    }
    {
        // The files of the document need container entries to be more than
        // the fixed count.
        DataLib lib;
        EXPECT_EQ(open(lib, containerFor(tooManyFiles(), path("files.arch")), "files.arch"), DL_TOO_LARGE);
        EXPECT_TRUE(hasError(lib.errors(), DL_TOO_LARGE));
        expectEmpty(lib);
    }
}

// Content that unlocking would refuse is never locked away: the item stays
// unlocked with its value, and nothing is lost.
TEST_F(HostileFile, ItemContentBeyondTheLimitStaysUnlocked)
{
    DataLib lib;
    ASSERT_EQ(lib.newArchive(true, DLString(), 156, "XMLFORMS"), DL_OK);
    const Form* form = lib.forms().front().get();
    int32_t fieldId = 0;
    for (const auto& field : form->fields()) {
        if (field->type() == FIELD_TEXTBOX && fieldId == 0)
            fieldId = field->id();
    }
    const int32_t vault = addCategory(lib, "Vault", form->id(), 1);
    ASSERT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
    Item* big = addItem(lib, "Big", vault, form->id());
    // 16777217 letters, one more than 16 MiB, in a single field.
    const DLString value = text(std::string((size_t(16) << 20) + 1, 'v'));
    ASSERT_EQ(big->setValue(fieldId, value), DL_OK);
    EXPECT_EQ(lib.lockItems(false), DL_TOO_LARGE);
    EXPECT_EQ(big->encrypted(), PROTECTION_UNLOCKED);
    // The value itself is compared, because a refused lock must not shorten or clear it.
    EXPECT_EQ(big->valueText(fieldId), value);
    // Nor is it saved where it could not be read back.
    EXPECT_EQ(lib.saveArchiveAs(text(path("big.arch"))), DL_TOO_LARGE);
    // The failed save must not have locked the item on its way either.
    EXPECT_EQ(big->encrypted(), PROTECTION_UNLOCKED);
}

TEST_F(HostileFile, FormsAndLanguageFilesBeyondTheirLimitsAreRefused)
{
    // A forms file padded with a comment to just over 4 MiB.
    const std::string forms = "<?xml version=\"1.0\" encoding=\"utf-8\"?><data><language>Huge</language><forms>"
                              "<form name=\"F\"><field name=\"a\" type=\"text\"/></form></forms><!--" +
                              std::string(size_t(4) << 20, '-') + "--></data>\n";
    writeAll(path("huge.ifm"), forms);
    {
        DataLib lib;
        EXPECT_EQ(lib.newArchive(true, text(path("huge.ifm")), 156, "XMLFORMS"), DL_OK);
        EXPECT_EQ(lib.forms().size(), 39u); // the built-in set instead
        EXPECT_TRUE(lib.readFormsSetName(text(path("huge.ifm"))).isEmpty());
        EXPECT_TRUE(hasError(lib.errors(), DL_TOO_LARGE));
    }
    // A language file of just over a million units: the pairs before the
    // limit stay, the rest is not read.
    std::string lines;
    for (const char c : std::string("STR_YES=Ja\n"))
        lines += std::string(1, c) + '\0';
    while (lines.size() <= (size_t(2) << 20))
        lines += std::string("X\0=\0x\0\n\0", 8);
    writeAll(path("huge.lng"), lines);
    DLLang lang;
    EXPECT_EQ(lang.loadLanguageFile(text(path("huge.lng"))), DL_TOO_LARGE);
    EXPECT_TRUE(hasError(lang.errors(), DL_TOO_LARGE));
    EXPECT_EQ(lang.translate(u"STR_YES"), text("Ja"));
    EXPECT_TRUE(lang.readLanguageName(text(path("huge.lng"))).isEmpty());
    // A file without end (a device, a pipe) ends at the same limit.
    if (fs::exists("/dev/zero")) {
        const CpuStopwatch work;
        EXPECT_EQ(lang.loadLanguageFile(text("/dev/zero")), DL_TOO_LARGE);
        EXPECT_TRUE(lang.readLanguageName(text("/dev/zero")).isEmpty());
        EXPECT_LT(work.seconds(), 10.0);
    }
}

// Eight levels of ten references each: 10^8 characters if expanded; and the
// quadratic form, one long entity referenced many times.
std::string entityAttacks(const std::string& body, bool quadratic)
{
    // The quadratic form needs no nesting: 50000 references to an entity of 50000 characters would
    // expand to 2.5 billion characters from about 200 KB of input.
    std::string entities;
    if (quadratic) {
        entities = "<!ENTITY a \"" + std::string(50000, 'a') + "\">";
    } else {
        entities = "<!ENTITY a \"aaaaaaaaaa\">";
        // Each entity refers ten times to the one before it, so b stands for 100 characters, c for
        // 1000 and h for 100 million. A single reference to h is then enough.
        for (char level = 'b'; level <= 'h'; ++level) {
            entities += std::string("<!ENTITY ") + level + " \"";
            for (int i = 0; i < 10; ++i)
                entities += std::string("&") + static_cast<char>(level - 1) + ";";
            entities += "\">";
        }
    }
    std::string references;
    for (int i = 0; i < (quadratic ? 50000 : 1); ++i)
        references += quadratic ? "&a;" : "&h;";
    std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE data [" + entities + "]>" + body;
    // The body must contain the marker. Without it find returns npos, and replace throws
    // std::out_of_range.
    const size_t at = document.find("@@");
    document.replace(at, 2, references);
    return document;
}

TEST_F(HostileFile, EntityExpansionIsStoppedQuickly)
{
    const std::string dataBody = "<data><forms><form id=\"300000001\" name=\"@@\"/></forms></data>";
    const std::string formsBody = "<data><language>L</language><forms><form name=\"F\"><field name=\"c\" "
                                  "type=\"combobox\"><predefinedValues><value>@@</value></predefinedValues>"
                                  "</field></form></forms></data>\n";
    for (const bool quadratic : {false, true}) {
        SCOPED_TRACE(quadratic ? "quadratic" : "billion laughs");
        const CpuStopwatch work;
        AllocationWatch watch;
        {
            DataLib lib;
            EXPECT_EQ(open(lib, containerFor(entityAttacks(dataBody, quadratic), path("laughs.arch")), "laughs.arch"),
                      DL_MALFORMED);
            expectEmpty(lib);
        }
        {
            // A forms file that attacks falls back to the built-in forms.
            writeAll(path("laughs.ifm"), entityAttacks(formsBody, quadratic));
            DataLib lib;
            EXPECT_EQ(lib.newArchive(true, text(path("laughs.ifm")), 156, "XMLFORMS"), DL_OK);
            EXPECT_EQ(lib.forms().size(), 39u);
        }
        EXPECT_NO_LARGE_ALLOCATION(watch);
        EXPECT_LT(work.seconds(), 10.0);
    }
}

TEST_F(HostileFile, ExternalEntitiesAreNeverRead)
{
    const std::string marker = "contents-of-a-local-file-5T1X";
    writeAll(path("local.txt"), marker);
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE data [<!ENTITY x SYSTEM \"file://" + path("local.txt") +
        "\">]><data><forms><form id=\"300000001\" name=\"&x;\"/>"
        "</forms></data>";
    DataLib lib;
    (void)open(lib, containerFor(document, path("external.arch")), "external.arch");
    for (const auto& form : lib.forms())
        EXPECT_EQ(form->name().toUtf8().find(marker), std::string::npos);
}

// ---- damage ----------------------------------------------------------------------------------

TEST_F(HostileFile, TruncationAtEveryKilobyteFailsCleanlyAndChangesNothing)
{
    const std::string real = makeArchive("real.arch", true, 130000);
    // Guarantees a useful number of cuts: more than 130000 bytes in steps of 1024 give at least
    // 127 lengths.
    ASSERT_GT(real.size(), 130000u);
    // The first length is 0, so an empty file is among the cases.
    for (size_t length = 0; length < real.size(); length += 1024) {
        SCOPED_TRACE(length);
        const std::string cut = real.substr(0, length);
        DataLib lib;
        const int rc = open(lib, cut);
        // Which of the two codes comes back may depend on where the cut falls, so either is
        // accepted, but no success and no other error.
        EXPECT_TRUE(rc == DL_MALFORMED || rc == DL_ZLIB) << rc;
        expectEmpty(lib);
        // A failed opening must not leave the library attached to the file, or a later save could
        // write over it.
        EXPECT_TRUE(lib.archiveFileName().isEmpty());
        EXPECT_EQ(readAll(path("hostile.arch")), cut);
    }
    // The whole file still opens, and unlocks.
    DataLib lib;
    ASSERT_EQ(open(lib, real), DL_OK);
    EXPECT_TRUE(lib.isLocked());
    EXPECT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
    EXPECT_EQ(lib.unlockItems(), DL_OK);
}

TEST_F(HostileFile, WrongPasswordsChangeNothing)
{
    const std::string real = makeArchive("real.arch", true, 1000);
    DataLib lib;
    ASSERT_EQ(open(lib, real), DL_OK);
    ASSERT_TRUE(lib.isLocked());
    // The blocks are remembered by position, so the comparison further down relies on the items
    // keeping their number and order.
    std::vector<std::string> blocks;
    for (const auto& item : lib.items())
        blocks.emplace_back(item->encryptedBlock().begin(), item->encryptedBlock().end());

    // Near misses first: other letter case, last character missing, a space added at the end. The
    // fourth has nothing in common with the password.
    for (const char* wrong : {"hostile-pass-7q4z", "Hostile-Pass-7Q4", "Hostile-Pass-7Q4Z ", "x"}) {
        EXPECT_EQ(lib.enterPassword(text(wrong)), DL_PASSWORD) << wrong;
        // A rejected password must not be kept, so unlocking right afterwards fails with the same
        // code, as does changing the password with a wrong old one.
        EXPECT_TRUE(lib.currentPassword().isEmpty());
        EXPECT_EQ(lib.unlockItems(), DL_PASSWORD);
        EXPECT_EQ(lib.changePassword(text(wrong), text("new")), DL_PASSWORD);
    }
    EXPECT_TRUE(lib.isLocked());
    for (size_t i = 0; i < lib.items().size(); ++i)
        EXPECT_EQ(std::string(lib.items()[i]->encryptedBlock().begin(), lib.items()[i]->encryptedBlock().end()),
                  blocks[i]);
    EXPECT_EQ(readAll(path("hostile.arch")), real);
    EXPECT_FALSE(lib.isModified());
    // The right password must still work after the four failures.
    EXPECT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
    EXPECT_EQ(lib.unlockItems(), DL_OK);
}

// A fragment whose root carries attributes (the writer gives it none) is
// content sealed by someone who knew the password: it fills only the item it
// was found in, which keeps its identity, and another item's content stays.
TEST_F(HostileFile, ForgedFragmentCannotMoveItsItemOrReplaceAnother)
{
    DataLib lib;
    ASSERT_EQ(lib.newArchive(true, DLString(), 156, "XMLFORMS"), DL_OK);
    const Form* form = lib.forms().front().get();
    const Form* other = lib.forms().back().get();
    int32_t fieldId = 0;
    for (const auto& field : form->fields()) {
        if (field->type() == FIELD_TEXTBOX && fieldId == 0)
            fieldId = field->id();
    }
    const int32_t vault = addCategory(lib, "Vault", form->id(), 1);
    ASSERT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
    Item* first = addItem(lib, "First", vault, form->id());
    Item* second = addItem(lib, "Second", vault, form->id());
    ASSERT_EQ(second->setValue(fieldId, text("second's own")), DL_OK);
    ASSERT_EQ(lib.lockItems(false), DL_OK);

    const std::string forged = "<?xml version=\"1.0\" encoding=\"utf-8\"?><item id=\"" + std::to_string(second->id()) +
                               "\" name=\"Moved\" category=\"0\" form=\"" + std::to_string(other->id()) +
                               "\" encrypted=\"0\"><fields><field id=\"" + std::to_string(fieldId) +
                               "\">forged</field></fields></item>\n";
    DLCrypt crypt;
    ByteBuffer stream;
    ByteBuffer block;
    ASSERT_EQ(crypt.compressBuffer(reinterpret_cast<const uint8_t*>(forged.data()), forged.size(),
                                   DLCrypt::kDocumentLevel, stream),
              DL_OK);
    ASSERT_EQ(crypt.encryptToText(text(kPassword), stream.data(), stream.size(), block), DL_OK);
    ASSERT_EQ(first->fillEncryptedBuffer(block.data(), block.size() - 1), DL_OK);
    ASSERT_EQ(first->setOriginalSize(static_cast<int32_t>(forged.size())), DL_OK);

    ASSERT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
    ASSERT_EQ(lib.unlockItems(), DL_OK);
    EXPECT_EQ(first->name(), text("First"));
    EXPECT_EQ(first->category(), vault);
    EXPECT_EQ(first->form(), form->id());
    EXPECT_EQ(first->encrypted(), PROTECTION_UNLOCKED);
    EXPECT_EQ(first->valueText(fieldId), text("forged"));
    EXPECT_EQ(second->name(), text("Second"));
    EXPECT_EQ(second->valueText(fieldId), text("second's own"));
}

// A record without its identifier or name opens as it stands, but is never
// saved: the file written would not open again.
TEST_F(HostileFile, RecordsTheReaderWouldRefuseAreNotSaved)
{
    const std::string damaged = readAll(testDataPath("fuzz-regressions/ArchiveOpenFuzz/item-without-name.arch"));
    ASSERT_FALSE(damaged.empty());
    DataLib lib;
    ASSERT_EQ(open(lib, damaged, "nameless.arch"), DL_OK);
    ASSERT_EQ(lib.items().size(), 1u);
    EXPECT_TRUE(lib.items().front()->name().isEmpty());
    // The refusal has to come before the target is touched: the file keeps its old bytes, and the
    // library still counts as modified.
    EXPECT_EQ(lib.saveArchive(), DL_EMPTY_NAME);
    EXPECT_EQ(readAll(path("nameless.arch")), damaged);
    EXPECT_TRUE(lib.isModified());
    // Named, it saves and opens again.
    ASSERT_EQ(lib.items().front()->setName(text("Named")), DL_OK);
    EXPECT_EQ(lib.saveArchive(), DL_OK);
    // A second library reads the file from disk, so the check does not rest on what the first one
    // holds in memory.
    DataLib reopened;
    EXPECT_EQ(reopened.openArchive(text(path("nameless.arch"))), DL_OK);
    ASSERT_EQ(reopened.items().size(), 1u);
    EXPECT_EQ(reopened.items().front()->name(), text("Named"));
}

// ---- secrets -----------------------------------------------------------------------------------

// Captures what the process writes to standard output and standard error.
class StreamCapture {
public:
    explicit StreamCapture(const std::string& path) : m_path(path)
    {
        // Text already buffered belongs to the real streams and is flushed before the descriptors
        // change; otherwise it would end up in the capture file.
        std::fflush(stdout);
        std::fflush(stderr);
        // The duplicates keep the original streams open, so that restore() can put them back.
        m_out = ::dup(1);
        m_err = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StreamCapture() { restore(); }
    std::string finish()
    {
        // Restoring comes first because it flushes the last buffered output into the file that is
        // read next.
        restore();
        return readAll(m_path);
    }

private:
    void restore()
    {
        // A negative m_out marks the streams as already restored, so the destructor does nothing
        // after finish(). It does the work when a failed ASSERT leaves the test early.
        if (m_out < 0)
            return;
        // Flushed while descriptors 1 and 2 still lead to the capture file; after dup2 the rest
        // would go to the real streams.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, 1);
        ::dup2(m_err, 2);
        ::close(m_out);
        ::close(m_err);
        m_out = m_err = -1;
    }
    std::string m_path;
    int m_out = -1;
    int m_err = -1;
};

// Correct for ASCII only: each character becomes one UTF-16 unit with a zero high byte, which is
// enough for the two secrets.
std::string utf16le(const std::string& ascii)
{
    std::string bytes;
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

TEST_F(HostileFile, SecretsNeverReachTheLogTheStandardStreamsOrAFile)
{
    const std::string real = makeArchive("real.arch", true, 1000);
    const std::string log = path("diagnostics.log");
    std::string streams;
    {
        // Until finish() is called, messages of failed expectations go into the capture file as
        // well and do not appear on the console.
        StreamCapture capture(path("streams.txt"));
        DataLib lib;
        ASSERT_EQ(lib.startLogging(text(log), false), DL_OK);
        ASSERT_EQ(open(lib, real, "work.arch"), DL_OK);
        // Wrong passwords, the right one, lock and unlock, damaged content,
        // a password change and saves, each with its failures logged.
        EXPECT_NE(lib.enterPassword(text("Hostile-Pass-7Q4z")), DL_OK);
        // The real password is passed as the new one in a call that must fail, so an error entry
        // that quoted its arguments would be found.
        EXPECT_NE(lib.changePassword(text("Hostile-Pass-7Q4z"), text(kPassword)), DL_OK);
        EXPECT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
        EXPECT_NE(lib.enterPassword(text(kPassword)), DL_OK); // already entered: 55
        EXPECT_EQ(lib.unlockItems(), DL_OK);
        EXPECT_EQ(lib.saveArchive(), DL_OK);
        // Locking makes the library forget the password, and so it can be entered again below
        // without the error for one already entered.
        EXPECT_EQ(lib.lockItems(false), DL_OK);
        for (const auto& item : lib.items()) {
            if (item->encrypted() == PROTECTION_LOCKED)
                (void)item->setOriginalSize(item->originalSize() - 7); // content that no longer fits
        }
        EXPECT_EQ(lib.enterPassword(text(kPassword)), DL_OK);
        // The altered original sizes no longer match the content, so this failure happens after
        // decryption, when clear text could slip into an error message.
        EXPECT_NE(lib.unlockItems(), DL_OK);
        // Opening the saved file again discards the damaged sizes, which exist only in memory.
        EXPECT_EQ(lib.openArchive(text(path("work.arch"))), DL_OK);
        // The new password begins with the old one, so searching for kPassword finds either of
        // them.
        EXPECT_EQ(lib.changePassword(text(kPassword), text(std::string(kPassword) + "-2")), DL_OK);
        EXPECT_EQ(lib.saveArchive(), DL_OK);
        ByteBuffer content;
        // The results do not matter here; the calls are made for what they may write to the log or
        // the streams.
        for (const auto& file : lib.files())
            (void)lib.getFileContent(file->id(), content);
        EXPECT_EQ(lib.openArchive(text(path("missing.arch"))), DL_FILE_ERROR);
        streams = capture.finish();
    }
    // The log is read after the block has ended and lib is destroyed, so anything it logs on its
    // way out is included. An empty log would make the search below meaningless, hence the check.
    const std::string logged = readAll(log);
    EXPECT_FALSE(logged.empty());

    std::vector<std::string> places = {logged, streams};
    // Takes in what the test left in its folder, including the archives, the log and the captured
    // streams.
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "secret.bin")
            continue; // the attached file's own source
        places.push_back(readAll(entry.path().string()));
    }
    // Each secret is looked for both as plain bytes and as UTF-16LE, since a leak of the wide form
    // would have a zero byte between the letters and escape a plain search.
    for (const std::string& secret : {std::string(kPassword), std::string(kPlainValue)}) {
        for (const std::string& place : places) {
            EXPECT_EQ(place.find(secret), std::string::npos) << secret;
            EXPECT_EQ(place.find(utf16le(secret)), std::string::npos) << secret;
        }
    }
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(m_folder))
        EXPECT_NE(entry.path().filename().string().rfind("arch.", 0), 0u) << entry.path();
}

} // namespace
