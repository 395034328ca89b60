// The data document compressed on several threads is one ordinary zlib
// stream of level 6, whatever the input's length, and the container written
// with it reads back.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ParallelDeflate.h"
#include "tests/support/TestPaths.h"

namespace {

// Taken from the class, so the length cases below follow when its block size or threshold changes.
constexpr size_t kBlock = ParallelDeflate::kBlockLength;
constexpr size_t kThreshold = ParallelDeflate::kParallelThreshold;

// Text that repeats across block boundaries (so the dictionaries matter) with
// random runs that do not compress.
std::vector<uint8_t> documentBytes(size_t length, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 generator(seed);
    static const std::string words = "<field id=\"400000001\">user</field>\n\t\t\t\t";
    std::vector<uint8_t> bytes(length);
    // Bytes come in runs of 97, and the first of every five is random: 0 to 96 random, 97 to 484
    // text, 485 to 581 random again.
    for (size_t i = 0; i < length; ++i)
        bytes[i] =
            (i / 97) % 5 == 0 ? static_cast<uint8_t>(generator()) : static_cast<uint8_t>(words[i % words.size()]);
    return bytes;
}

// Collects the pieces in the order the sink gets them. The vector has no lock, so the calls must
// come one at a time and in stream order.
std::vector<uint8_t> compressed(const std::vector<uint8_t>& input, unsigned threads)
{
    std::vector<uint8_t> out;
    const ParallelDeflate::Result result =
        ParallelDeflate::compress(input.data(), input.size(), 6, threads, [&](const uint8_t* data, size_t size) {
            out.insert(out.end(), data, data + size);
            return true;
        });
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(result, ParallelDeflate::Ok);
    return out;
}

// Inflates one zlib stream that must end exactly at the end of the bytes.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& stream, size_t expected)
{
    // The spare byte lets a stream that holds one byte too many show up as a longer result instead
    // of being cut to the expected length.
    std::vector<uint8_t> out(expected + 1);
    // Zeroed so that zlib uses its own allocation functions.
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call must finish the whole stream; Z_STREAM_END also means that the Adler-32 checksum at
    // its end matched.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

struct LengthCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    size_t length;
    unsigned threads;
};

// The cases sit on both sides of the threshold, at an exact multiple of the block length, at a
// last block of a single byte, and with more blocks than threads.
const LengthCase kLengths[] = {
    {"Small", 1000, 4},
    {"JustBelowTheThreshold", kThreshold - 1, 4},
    {"AtTheThreshold", kThreshold, 4},
    {"WholeBlocks", 6 * kBlock, 3},
    {"LastBlockOneByte", 5 * kBlock + 1, 4},
    {"ManyBlocksFewThreads", 23 * kBlock + 777, 2},
    {"OneThread", 3 * kThreshold, 1},
};

class ParallelDeflateLength : public ::testing::TestWithParam<LengthCase> {};

} // namespace

TEST_P(ParallelDeflateLength, MakesOneLevelSixStreamOfTheInput)
{
    const std::vector<uint8_t> input = documentBytes(GetParam().length, 7);
    const std::vector<uint8_t> stream = compressed(input, GetParam().threads);
    // A zlib stream has a 2-byte header and a 4-byte checksum; the check also guards the two index
    // reads below.
    ASSERT_GE(stream.size(), 6u);
    EXPECT_EQ(stream[0], 0x78);
    // The second header byte carries the level class, 2 for level 6, and makes 0x789C = 30876 = 31
    // * 996, a multiple of 31 as zlib demands.
    EXPECT_EQ(stream[1], 0x9C);
    EXPECT_EQ(inflated(stream, input.size()), input);
    // Compressing in blocks costs little against one stream.
    std::vector<uint8_t> single(compressBound(input.size()));
    // Goes in as the buffer's capacity and comes back as the compressed length.
    uLongf singleLength = single.size();
    ASSERT_EQ(compress2(single.data(), &singleLength, input.data(), input.size(), 6), Z_OK);
    // Allows 2 percent plus 64 bytes: 100000 bytes in one stream permit 102064. The fixed part
    // matters for short inputs, where 2 percent is next to nothing.
    EXPECT_LE(stream.size(), singleLength + singleLength / 50 + 64);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ParallelDeflateLength, ::testing::ValuesIn(kLengths),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// The sink accepts two pieces and refuses the third. A count of exactly 3 shows that it is not
// called again after refusing.
TEST(ParallelDeflate, AFailingSinkStopsTheCompression)
{
    const std::vector<uint8_t> input = documentBytes(8 * kBlock, 3);
    int calls = 0;
    const ParallelDeflate::Result result = ParallelDeflate::compress(
        input.data(), input.size(), 6, 4, [&](const uint8_t*, size_t) { return ++calls < 3; });
    EXPECT_EQ(result, ParallelDeflate::SinkFailed);
    EXPECT_EQ(calls, 3);
}

TEST(ParallelDeflate, ALongDocumentInTheContainerReadsBack)
{
    // Bytes of a document in the container: the entry's sizes and both
    // checksums are filled in after the stream was written.
    const std::string path = testOutputPath("parallel-deflate.arch");
    // Clears the result of an earlier run, so the file read below can only be the one written
    // here.
    std::filesystem::remove(path);
    std::vector<uint8_t> document = documentBytes(5 * kThreshold + 12345, 11);
    {
        DataLib owner;
        DLArchive container(owner);
        const DLString target = DLString::fromUtf8(path);
        ASSERT_EQ(container.setTargetPath(DLArchive::directoryOf(target), target.fileName()), DL_OK);
        // The order matters: the temporary file receives header, document and file entries, and
        // replaceTarget comes last so that the target gets a complete archive.
        ASSERT_EQ(container.createTempFile(), DL_OK);
        ASSERT_EQ(container.writeHeader(), DL_OK);
        ASSERT_EQ(container.writeDataEntry(document.data(), document.size()), DL_OK);
        ASSERT_EQ(container.writeFileEntries(owner.files()), DL_OK);
        ASSERT_EQ(container.replaceTarget(), DL_OK);
    }
    DataLib reader;
    DLArchive container(reader);
    std::vector<uint8_t> read;
    // Must be set before readArchive, which hands over the document. The bytes are copied out, and
    // assign replaces earlier content, so the whole document is expected in one call.
    container.setDocumentReader([&](const uint8_t* data, size_t length) {
        read.assign(data, data + length);
        return DL_OK;
    });
    EXPECT_EQ(container.readArchive(DLString::fromUtf8(path)), DL_OK);
    EXPECT_EQ(read, document);
}
