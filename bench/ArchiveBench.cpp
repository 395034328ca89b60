// Opening, unlocking and saving a large archive: 2,000 items, a quarter of
// them protected, and 100 MB of attached files (400 files of 250,000 bytes,
// a quarter of them belonging to protected items). Each measurement has a
// companion that does only the raw work on the same bytes in the same run:
//
//   open                    vs  inflating the data document
//   unlock                  vs  Base64 + AES-256-CBC decryption + inflating the item blocks
//   save, entries copied    vs  a plain file copy (pieces of 50000 bytes, flushed to disk)
//   save, entries re-encoded vs zlib level 1 + AES-256-CBC of the content, and
//                               inflate + decrypt + deflate + encrypt of the stored chunks
//
// The "MB/s" column counts 10^6 bytes per second of real time. The archive is
// built once in a folder under the system's temporary folder (or under
// $KESTROVA_BENCH_DIR) and removed at the end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"

namespace fs = std::filesystem;

namespace {

// These constants shape one archive that a lazily built fixture shares among the benchmarks; each
// benchmark calls ready() first and reports an error instead of timing when the fixture failed.
// The library benchmarks go through DataLib, while their companions call DLCrypt or plain file
// functions on the material the fixture holds. The two strides overlap: item 0 is protected and
// has a file, item 4 is protected without one, item 5 has an unprotected file, so the multiples of
// 20 give 100 protected files out of 400.
constexpr int kItems = 2000;
constexpr int kProtectedEvery = 4;   // every fourth item is protected
constexpr int kFileEvery = 5;        // every fifth item has an attached file
constexpr size_t kFileSize = 250000; // 400 files: 100,000,000 bytes
// The file size is an exact multiple of this, so a file yields five full pieces and then one of
// length 0. The loops that cut files into pieces depend on that short last piece to stop.
constexpr size_t kPiece = 50000;
constexpr const char16_t* kPassword = u"benchmark password";

// Fixed identifiers let the form, its fields and the items refer to each other by number. The
// items take 200000001 to 200002000, which stays clear of the ranges used here.
constexpr int32_t kForm = 300000001;
constexpr int32_t kUserField = 400000001;
constexpr int32_t kPasswordField = 400000002;
constexpr int32_t kNoteField = 400000003;
constexpr int32_t kCategory = 100000001;

// Three quarters random bytes (photographs, compressed documents), one
// quarter text.
std::vector<uint8_t> fileContent(int index)
{
    // Seeding with the index makes the bytes of a file the same in each run, so timings of
    // different runs compare the same content.
    std::mt19937 generator(static_cast<unsigned>(index));
    std::vector<uint8_t> bytes(kFileSize);
    // 187,500 random bytes that hardly compress, followed by 62,500 bytes of text that do.
    const size_t randomPart = kFileSize * 3 / 4;
    for (size_t i = 0; i < randomPart; ++i)
        bytes[i] = static_cast<uint8_t>(generator());
    static const char words[] = "the quick brown fox jumps over the lazy dog while records are kept ";
    // The random offset of 0 to 2 picks one of three neighbouring letters, so the text isn't a
    // plain repetition that would deflate to almost nothing. The modulus leaves out the
    // terminating zero of the literal.
    for (size_t i = randomPart; i < kFileSize; ++i)
        bytes[i] = static_cast<uint8_t>(words[(i + generator() % 3) % (sizeof words - 1)]);
    return bytes;
}

// Returns void so that a benchmark can write "return fail(...)". The return matters: SkipWithError
// marks the run as failed but doesn't leave the body of a range-based state loop.
void fail(benchmark::State& state, const char* what, int code)
{
    state.SkipWithError((std::string(what) + " failed: " + std::to_string(code)).c_str());
}

void reportRate(benchmark::State& state, double bytesPerIteration)
{
    // A rate counter is divided by the elapsed time, so it needs the total over the iterations:
    // 100 MB per iteration and 3 iterations in 6 seconds show as 50 MB/s. The second counter has
    // no rate flag and shows the size of a single iteration.
    state.counters["MB/s"] = benchmark::Counter(bytesPerIteration / 1e6 * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
    state.counters["MB"] = bytesPerIteration / 1e6;
}

// One stored chunk of an attached file.
struct Chunk {
    std::vector<uint8_t> bytes;
    bool encrypted = false;
};

// The archive on disk and the raw material of the companions.
struct Fixture {
    fs::path folder;
    std::string archive;
    uint64_t archiveSize = 0;
    std::vector<uint8_t> packedDocument;
    uint32_t documentLength = 0;
    // Runs parallel to originalSizes: entry i there is the inflated length of block i here, which
    // the decompression needs.
    std::vector<ByteBuffer> blocks; // encrypted blocks of the protected items
    std::vector<size_t> originalSizes;
    uint64_t plainContentSize = 0; // sum of originalSizes
    std::vector<std::vector<uint8_t>> contents;
    // Parallel to contents, with one entry per attached file rather than per item: entry 4 belongs
    // to item 20.
    std::vector<bool> contentProtected;
    std::vector<Chunk> chunks;
    uint64_t attachedBytes = 0;
    // 0 when the archive was built and read back; otherwise the first failing code. The
    // constructor stores it instead of throwing, and ready() turns it into a skipped benchmark.
    int error = 0;

    Fixture()
    {
        const char* base = std::getenv("KESTROVA_BENCH_DIR");
        // The process id keeps simultaneous runs apart. A folder left under the same id is emptied
        // first, so old files can't mix with the new ones.
        folder = fs::path(base ? base : fs::temp_directory_path().string()) /
                 ("kestrova-archive-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        archive = (folder / "bench.arch").string();
        // readBack() needs the saved file and the contents that build() collected, so it runs only
        // after a successful build.
        error = build();
        if (error == 0)
            error = readBack();
    }
    // The fixture is a function-local static, so this runs at normal program exit, after the
    // benchmarks have finished with the folder.
    ~Fixture() { fs::remove_all(folder); }

    // Fills a new archive through the library and saves it: first the form, then the category that
    // names it as default form, then the password, then the items. Returns 0 or the first error
    // code, and on the way collects the file contents that the companions use later.
    int build()
    {
        DataLib lib;
        lib.setNewArchive(true);
        auto form = std::make_unique<Form>(&lib);
        (void)form->setId(kForm);
        (void)form->setName(DLString(u"Login"));
        const struct {
            int32_t id;
            int32_t type;
        } fields[] = {{kUserField, FIELD_TEXTBOX}, {kPasswordField, FIELD_PASSWORD}, {kNoteField, FIELD_TEXTBOX}};
        for (const auto& def : fields) {
            auto field = std::make_unique<Field>(&lib);
            (void)field->setId(def.id);
            (void)field->setName(DLString(u"Field"));
            (void)field->setType(def.type);
            form->appendField(std::move(field));
        }
        if (const int rc = lib.insertObject(form); rc != 0)
            return rc;
        auto category = std::make_unique<Category>(&lib);
        (void)category->setId(kCategory);
        (void)category->setName(DLString(u"All"));
        category->setDefaultForm(kForm);
        (void)category->setProtection(0, false);
        if (const int rc = lib.insertObject(category); rc != 0)
            return rc;
        // The password is given before the item loop, because that loop protects items and
        // attaches files to them.
        if (const int rc = lib.enterPassword(kPassword); rc != 0)
            return rc;

        const DLString note = DLString::fromUtf8(std::string(180, 'n') + " a note of some length");
        for (int i = 0; i < kItems; ++i) {
            auto item = std::make_unique<Item>(&lib);
            (void)item->setId(200000001 + i);
            (void)item->setName(DLString::fromUtf8("Item " + std::to_string(i)));
            item->setCategory(kCategory);
            item->setForm(kForm);
            (void)item->setProtection(0);
            // The plain pointer is taken before insertObject receives the owning one, since the
            // values, the protection and the attachment are set through it after the insertion.
            Item* raw = item.get();
            if (const int rc = lib.insertObject(item); rc != 0)
                return rc;
            (void)raw->setValue(kUserField, DLString::fromUtf8("user" + std::to_string(i)));
            (void)raw->setValue(kPasswordField, DLString::fromUtf8("pw-" + std::to_string(i * 7919)));
            (void)raw->setValue(kNoteField, note);
            const bool isProtected = i % kProtectedEvery == 0;
            // Items start unprotected and are switched once their values are set, but before a
            // file is attached, so the file joins an item whose protection is already final.
            if (isProtected) {
                if (const int rc = raw->setProtection(1); rc != 0)
                    return rc;
            }
            if (i % kFileEvery == 0) {
                // The index is the size before the push, so it numbers the files from 0 without
                // gaps and serves as random seed, as position in contents and in the name of the
                // source file.
                const int index = static_cast<int>(contents.size());
                contents.push_back(fileContent(index));
                contentProtected.push_back(isProtected);
                const std::string source = (folder / ("source" + std::to_string(index))).string();
                const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::write(fd, contents.back().data(), kFileSize) != static_cast<ssize_t>(kFileSize))
                    return 33;
                ::close(fd);
                if (const int rc = raw->attachFile(DLString::fromUtf8(source)); rc != 0)
                    return rc;
                attachedBytes += kFileSize;
            }
        }
        if (const int rc = lib.saveArchiveAs(DLString::fromUtf8(archive)); rc != 0)
            return rc;
        // The source files stay in place until the save has returned, so nothing here relies on
        // attachFile having read them in full beforehand.
        for (size_t i = 0; i < contents.size(); ++i)
            fs::remove(folder / ("source" + std::to_string(i)));
        return 0;
    }

    // The raw material: the compressed document, the item blocks, and every
    // attached file's chunks as the archive stores them.
    int readBack()
    {
        archiveSize = fs::file_size(archive);
        std::vector<uint8_t> header(281);
        const int fd = ::open(archive.c_str(), O_RDONLY);
        if (fd < 0 || ::pread(fd, header.data(), header.size(), 0) != 281)
            return 33;
        // Reads a little-endian number whatever the byte order of the machine: the bytes 10 27 00
        // 00 (hexadecimal) give 10000. Each byte is widened to unsigned before the shift, because
        // shifting a promoted signed int by 24 could reach its sign bit.
        const auto u32 = [&](size_t at) {
            return static_cast<uint32_t>(header[at]) | static_cast<uint32_t>(header[at + 1]) << 8 |
                   static_cast<uint32_t>(header[at + 2]) << 16 | static_cast<uint32_t>(header[at + 3]) << 24;
        };
        // The header holds the compressed length of the document at offset 165 and its inflated
        // length at 169; the compressed bytes follow directly after the 281 header bytes.
        packedDocument.resize(u32(165));
        documentLength = u32(169);
        const bool ok = ::pread(fd, packedDocument.data(), packedDocument.size(), 281) ==
                        static_cast<ssize_t>(packedDocument.size());
        ::close(fd);
        if (!ok)
            return 47;

        // The archive is opened without entering the password, so the protected items are still
        // locked and their encrypted blocks can be collected. The blocks go into the fixture's own
        // vector, which outlives this local library object.
        DataLib lib;
        if (const int rc = lib.openArchive(DLString::fromUtf8(archive)); rc != 0)
            return rc;
        for (const auto& item : lib.items()) {
            if (item->encrypted() != PROTECTION_LOCKED)
                continue;
            blocks.push_back(item->encryptedBlock());
            originalSizes.push_back(static_cast<size_t>(item->originalSize()));
            plainContentSize += static_cast<uint64_t>(item->originalSize());
        }

        DLCrypt crypt;
        if (const int rc = crypt.setPassword(kPassword); rc != 0)
            return rc;
        // Deflate can enlarge data that doesn't compress, so the buffer is a tenth larger than a
        // piece. The second one has 20 bytes more, which leaves room for padding to a 16-byte AES
        // block.
        std::vector<uint8_t> packed(55000);
        std::vector<uint8_t> sealed(55020);
        // The chunks are made from the contents in memory, file by file and in order. With 250,000
        // bytes the lengths are 50,000 five times and then 0, so a file adds six chunks and the
        // last one holds an empty stream.
        for (size_t f = 0; f < contents.size(); ++f) {
            for (size_t done = 0;; done += kPiece) {
                const size_t length = std::min(kPiece, kFileSize - done);
                size_t packedLength = 0;
                if (const int rc = crypt.compressChunk(contents[f].data() + done, length, 1, packed.data(),
                                                       packed.size(), packedLength);
                    rc != 0)
                    return rc;
                Chunk chunk;
                chunk.encrypted = contentProtected[f];
                if (chunk.encrypted) {
                    size_t sealedLength = 0;
                    if (const int rc = crypt.encryptBuffer(packed.data(), packedLength, sealed.data(), sealed.size(),
                                                           sealedLength);
                        rc != 0)
                        return rc;
                    // Only the bytes actually produced are copied, because both work buffers are
                    // reused for the next piece.
                    chunk.bytes.assign(sealed.begin(), sealed.begin() + static_cast<ptrdiff_t>(sealedLength));
                } else {
                    chunk.bytes.assign(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packedLength));
                }
                chunks.push_back(std::move(chunk));
                // A piece below full size is the last one. Leaving here also keeps the subtraction
                // above from wrapping around, as it is unsigned.
                if (length < kPiece)
                    break;
            }
        }
        return 0;
    }
};

// Built on the first call and reused afterwards, even when the framework calls a benchmark
// function several times to find its iteration count. The benchmarks reach it through ready(),
// ahead of their timed loops, so the building isn't measured.
Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

bool ready(benchmark::State& state)
{
    if (fixture().error != 0) {
        fail(state, "building the archive", fixture().error);
        return false;
    }
    return true;
}

// --- open ------------------------------------------------------------------------------

void BM_Open(benchmark::State& state)
{
    if (!ready(state))
        return;
    const DLString path = DLString::fromUtf8(fixture().archive);
    for (auto _ : state) {
        // The library object lives inside the iteration, so its construction and destruction are
        // timed along with the opening.
        DataLib lib;
        if (const int rc = lib.openArchive(path); rc != 0)
            return fail(state, "open", rc);
        benchmark::DoNotOptimize(lib.items().size());
    }
    // The rate counts the inflated document, not the file on disk, which makes it comparable with
    // the companion below.
    reportRate(state, fixture().documentLength);
}

void BM_Open_RawInflate(benchmark::State& state)
{
    if (!ready(state))
        return;
    const Fixture& f = fixture();
    for (auto _ : state) {
        // A new object and an empty buffer per iteration keep allocation in the measurement, as it
        // is when the library opens an archive.
        DLCrypt crypt;
        ByteBuffer document;
        if (const int rc =
                crypt.decompressBuffer(f.packedDocument.data(), f.packedDocument.size(), f.documentLength, document);
            rc != 0)
            return fail(state, "inflate", rc);
        benchmark::DoNotOptimize(document.data());
    }
    reportRate(state, f.documentLength);
}

// --- unlock --------------------------------------------------------------------------------

void BM_Unlock(benchmark::State& state)
{
    if (!ready(state))
        return;
    const DLString path = DLString::fromUtf8(fixture().archive);
    for (auto _ : state) {
        state.PauseTiming();
        // Unlocking changes the library's state, so each iteration needs a freshly opened archive.
        // It is held by pointer so that both opening and destruction can take place while the
        // clock is stopped.
        auto lib = std::make_unique<DataLib>();
        if (const int rc = lib->openArchive(path); rc != 0)
            return fail(state, "open", rc);
        state.ResumeTiming();
        // The password step is timed together with the unlocking, as the companion also hands the
        // password over inside its timed loop.
        if (const int rc = lib->enterPassword(kPassword); rc != 0)
            return fail(state, "password", rc);
        if (const int rc = lib->unlockItems(); rc != 0)
            return fail(state, "unlock", rc);
        state.PauseTiming();
        lib.reset();
        state.ResumeTiming();
    }
    reportRate(state, static_cast<double>(fixture().plainContentSize));
}

void BM_Unlock_RawDecryptInflate(benchmark::State& state)
{
    if (!ready(state))
        return;
    const Fixture& f = fixture();
    for (auto _ : state) {
        for (size_t i = 0; i < f.blocks.size(); ++i) {
            // Each block gets its own object and is decrypted straight from the password, so
            // whatever the password costs is paid per block here.
            DLCrypt crypt;
            ByteBuffer stream;
            ByteBuffer plain;
            if (const int rc = crypt.decryptFromText(kPassword, f.blocks[i], stream); rc != 0)
                return fail(state, "decrypt", rc);
            if (const int rc = crypt.decompressBuffer(stream.data(), stream.size(), f.originalSizes[i], plain); rc != 0)
                return fail(state, "inflate", rc);
            benchmark::DoNotOptimize(plain.data());
        }
    }
    reportRate(state, static_cast<double>(f.plainContentSize));
}

// --- save with every entry copied ---------------------------------------------------------------

void BM_SaveCopyingEntries(benchmark::State& state)
{
    if (!ready(state))
        return;
    const Fixture& f = fixture();
    // Locked, as after opening: nothing about the files' encryption changes.
    DataLib lib;
    if (const int rc = lib.openArchive(DLString::fromUtf8(f.archive)); rc != 0)
        return fail(state, "open", rc);
    // The copy goes to its own name, so the fixture's archive stays untouched for the other
    // benchmarks. Later iterations save to the same name again.
    const DLString target = DLString::fromUtf8((f.folder / "copied.arch").string());
    for (auto _ : state) {
        // Marked again before each save, so that an iteration doesn't begin with an archive that
        // counts as unmodified after the previous one.
        lib.markModified();
        if (const int rc = lib.saveArchiveAs(target); rc != 0)
            return fail(state, "save", rc);
    }
    reportRate(state, static_cast<double>(f.archiveSize));
}

void BM_SaveCopyingEntries_RawFileCopy(benchmark::State& state)
{
    if (!ready(state))
        return;
    const Fixture& f = fixture();
    const std::string target = (f.folder / "plain-copy").string();
    std::vector<uint8_t> piece(kPiece);
    for (auto _ : state) {
        const int in = ::open(f.archive.c_str(), O_RDONLY);
        // Truncating makes each iteration write the whole file again. The flush after the loop is
        // inside the timed part, so the time includes reaching the disk and not just the system's
        // cache.
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0)
            return fail(state, "copy", 33);
        for (;;) {
            const ssize_t got = ::read(in, piece.data(), piece.size());
            if (got <= 0)
                break;
            if (::write(out, piece.data(), static_cast<size_t>(got)) != got)
                return fail(state, "copy", 46);
        }
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
    reportRate(state, static_cast<double>(f.archiveSize));
}

// --- save with every entry re-encoded --------------------------------------------------------------

void BM_SaveReencodingEntries(benchmark::State& state)
{
    if (!ready(state))
        return;
    const Fixture& f = fixture();
    DataLib lib;
    if (const int rc = lib.openArchive(DLString::fromUtf8(f.archive)); rc != 0)
        return fail(state, "open", rc);
    // The password has to be accepted before the items can be unlocked, and both happen ahead of
    // the loop so that only saving is timed.
    if (const int rc = lib.enterPassword(kPassword); rc != 0)
        return fail(state, "password", rc);
    if (const int rc = lib.unlockItems(); rc != 0)
        return fail(state, "unlock", rc);
    // A changed password re-encodes every entry (here to the same password).
    lib.setPasswordChanged(true);
    const DLString target = DLString::fromUtf8((f.folder / "reencoded.arch").string());
    for (auto _ : state) {
        lib.markModified();
        if (const int rc = lib.saveArchiveAs(target); rc != 0)
            return fail(state, "save", rc);
    }
    reportRate(state, static_cast<double>(f.attachedBytes));
}

void BM_SaveReencodingEntries_RawDeflateEncrypt(benchmark::State& state)
{
    if (!ready(state))
        return;
    const Fixture& f = fixture();
    DLCrypt crypt;
    // The key is set once outside the loop, so the companion measures only deflating and
    // encrypting.
    if (const int rc = crypt.setPassword(kPassword); rc != 0)
        return fail(state, "key", rc);
    std::vector<uint8_t> packed(55000);
    std::vector<uint8_t> sealed(55020);
    for (auto _ : state) {
        for (size_t file = 0; file < f.contents.size(); ++file) {
            // Cuts the files as readBack() does, including the empty sixth piece, so a file costs
            // six compress calls, and six encrypt calls if it is protected.
            for (size_t done = 0;; done += kPiece) {
                const size_t length = std::min(kPiece, kFileSize - done);
                size_t packedLength = 0;
                size_t sealedLength = 0;
                if (const int rc = crypt.compressChunk(f.contents[file].data() + done, length, 1, packed.data(),
                                                       packed.size(), packedLength);
                    rc != 0)
                    return fail(state, "deflate", rc);
                if (f.contentProtected[file]) {
                    if (const int rc = crypt.encryptBuffer(packed.data(), packedLength, sealed.data(), sealed.size(),
                                                           sealedLength);
                        rc != 0)
                        return fail(state, "encrypt", rc);
                }
                benchmark::DoNotOptimize(sealed.data());
                if (length < kPiece)
                    break;
            }
        }
    }
    reportRate(state, static_cast<double>(f.attachedBytes));
}

void BM_SaveReencodingEntries_RawInflateDecryptDeflateEncrypt(benchmark::State& state)
{
    if (!ready(state))
        return;
    const Fixture& f = fixture();
    DLCrypt crypt;
    if (const int rc = crypt.setPassword(kPassword); rc != 0)
        return fail(state, "key", rc);
    std::vector<uint8_t> piece(kPiece);
    std::vector<uint8_t> packed(55000);
    std::vector<uint8_t> sealed(55020);
    for (auto _ : state) {
        for (const Chunk& chunk : f.chunks) {
            const uint8_t* stream = chunk.bytes.data();
            // Starts as the stored size, which is right for an unencrypted chunk; for an encrypted
            // one decryptBuffer replaces it with the length of the decrypted stream.
            size_t streamLength = chunk.bytes.size();
            if (chunk.encrypted) {
                if (const int rc = crypt.decryptBuffer(chunk.bytes.data(), chunk.bytes.size(), packed.data(),
                                                       packed.size(), streamLength);
                    rc != 0)
                    return fail(state, "decrypt", rc);
                stream = packed.data();
            }
            size_t length = 0;
            // A chunk never inflates to more than one piece, so this buffer is large enough. Once
            // the call is done the stream is used up, which is why the packed buffer that may hold
            // it can be overwritten by the compression below.
            if (const int rc = crypt.decompressChunk(stream, streamLength, piece.data(), piece.size(), length); rc != 0)
                return fail(state, "inflate", rc);
            size_t packedLength = 0;
            size_t sealedLength = 0;
            if (const int rc = crypt.compressChunk(piece.data(), length, 1, packed.data(), packed.size(), packedLength);
                rc != 0)
                return fail(state, "deflate", rc);
            if (chunk.encrypted) {
                if (const int rc =
                        crypt.encryptBuffer(packed.data(), packedLength, sealed.data(), sealed.size(), sealedLength);
                    rc != 0)
                    return fail(state, "encrypt", rc);
            }
            benchmark::DoNotOptimize(sealed.data());
        }
    }
    reportRate(state, static_cast<double>(f.attachedBytes));
}

} // namespace

// Real time is the base of the rate counters too, so waiting for the disk counts. Here the
// framework repeats until about a second is measured.
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Open_RawInflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Unlock_RawDecryptInflate)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// The save benchmarks write whole archives, so their iteration counts are fixed, and a benchmark
// and its companions run equally often.
BENCHMARK(BM_SaveCopyingEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveCopyingEntries_RawFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SaveReencodingEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveReencodingEntries_RawDeflateEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveReencodingEntries_RawInflateDecryptDeflateEncrypt)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
