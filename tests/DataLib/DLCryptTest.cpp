/*
 * Exercises DLCrypt piece by piece and then as pipelines: Base64, Adler-32 in a standard and a
 * signed form, key derivation from a password, block encryption with padding, zlib compression,
 * UTF-8 conversion and error logging. The helpers in the unnamed namespaces build inputs and
 * expected keys, and the parameterised suites read their cases from a table placed after the test
 * body. The buffer forms of encryption need a key set first, while the password forms derive it
 * during the call and leave it in the object. Failure tests prefill outputs with 0xEE or stale
 * text, which separates a buffer left untouched from one that was cleared. The statics of
 * ReleasedBlocks are shared between test cases, so their fixture resets them.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/ZlibMemory.h"
#include "tests/support/TestPaths.h"

namespace {

ByteBuffer bytesOf(const std::string& text)
{
    return ByteBuffer(text.begin(), text.end());
}

ByteBuffer fromHex(const std::string& hex)
{
    ByteBuffer out;
    // Comparing i + 1 with the size keeps the empty string from underflowing, and a single digit
    // left at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(const ByteBuffer& bytes)
{
    std::string out;
    // Room for two hex digits and the zero byte that snprintf appends; "%02x" keeps the leading
    // zero, so 0x0A gives "0a".
    char tmp[3];
    for (uint8_t b : bytes) {
        std::snprintf(tmp, sizeof tmp, "%02x", b);
        out += tmp;
    }
    return out;
}

std::string textOf(const ByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A deterministic byte pattern that zlib cannot squeeze (xorshift).
ByteBuffer noise(size_t n, uint32_t seed = 2463534242u)
{
    ByteBuffer out(n);
    // The seed must not be zero: xorshift maps zero to zero, and the whole output would be zero
    // bytes, which zlib squeezes very well.
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<uint8_t>(x);
    }
    return out;
}

ByteBuffer pattern(size_t n)
{
    // The bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, the sequence repeats after
    // exactly 256 bytes, so long patterns compress well, in contrast to noise().
    ByteBuffer out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

std::array<uint8_t, 32> keyOf(std::initializer_list<uint8_t> head)
{
    // Builds the key a password is expected to give: the head bytes first, then 32 + i at every
    // remaining index i. For {'p', 'w'} that is 70 77 22 23 .. 3F. The head may hold at most 32
    // bytes, because the copy loop has no bound of its own.
    std::array<uint8_t, 32> key{};
    size_t i = 0;
    for (uint8_t b : head)
        key[i++] = b;
    for (; i < 32; ++i)
        key[i] = static_cast<uint8_t>(32 + i);
    return key;
}

void expectLastError(const DLCrypt& crypt, int code, const char16_t* description = nullptr)
{
    // A fatal assertion leaves only this helper, not the test that called it. It has to come
    // first, since back() on an empty list is undefined.
    ASSERT_FALSE(crypt.errors().empty());
    const ErrorRecord& r = crypt.errors().back();
    EXPECT_EQ(r.code, code);
    EXPECT_TRUE(r.module.equals(DLString(u"Common\\DataLib\\DLCrypt")));
    // Without a description the text is not compared, for cases where only the code and the module
    // matter.
    if (description) {
        EXPECT_EQ(std::u16string(r.description.view()), std::u16string(description));
    }
}

const DLString kAsciiKeyPassword(u"0123456789abcdef0123456789abcdef"); // the key is these 32 bytes

} // namespace

// ---- Base64 ---------------------------------------------------------------------------

struct SizeCase {
    size_t bytes;
    // Characters including the terminating zero byte: 48 bytes make 16 groups of 4 characters, and
    // one more gives 65.
    size_t encoded;
};

class Base64EncodedSize : public ::testing::TestWithParam<SizeCase> {};

// Each started group of three bytes costs four characters, so 1, 2 and 3 bytes all need 5 and the
// fourth byte moves the size to 9.
TEST_P(Base64EncodedSize, CountsTheTerminatingZeroByte)
{
    EXPECT_EQ(DLCrypt::base64EncodedSize(GetParam().bytes), GetParam().encoded);
}

INSTANTIATE_TEST_SUITE_P(Format1, Base64EncodedSize,
                         ::testing::Values(SizeCase{0, 1}, SizeCase{1, 5}, SizeCase{3, 5}, SizeCase{4, 9},
                                           SizeCase{2, 5}, SizeCase{5, 9}, SizeCase{6, 9}, SizeCase{7, 13},
                                           SizeCase{48, 65}));

struct EncodeCase {
    // A zero-terminated string, so these vectors cannot contain a zero byte; the 256-byte round
    // trip below covers that value.
    const char* bytes;
    const char* text;
};

class Base64Rfc4648 : public ::testing::TestWithParam<EncodeCase> {};

// Runs each vector both ways and checks that the three size functions agree with what the encoder
// and decoder really do. The pair "\xFB\xFF" is there for the last two characters of the alphabet:
// its bits split into 62, 63 and 60, which are '+', '/' and '8'.
TEST_P(Base64Rfc4648, EncodesAndDecodes)
{
    const std::string in = GetParam().bytes;
    const std::string expected = GetParam().text;
    // Filled with 'X' so that the zero byte found at the end must have been written by the
    // encoder.
    std::vector<char> text(DLCrypt::base64EncodedSize(in.size()), 'X');
    const size_t written = DLCrypt::base64Encode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), text.data());
    // The returned count includes the zero byte: for "f" it is 5, not 4.
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(std::string(text.data()), expected);
    EXPECT_EQ(DLCrypt::base64DecodedSize(text.data()), in.size());
    EXPECT_EQ(DLCrypt::base64DecodedCount(text.data(), text.size()), in.size());
    // Four bytes more than needed, so the returned count has to come from the text and not from
    // the capacity. It also keeps data() usable for the empty vector.
    std::vector<uint8_t> back(in.size() + 4, 0xEE);
    EXPECT_EQ(DLCrypt::base64Decode(text.data(), text.size(), back.data(), back.size()), in.size());
    EXPECT_EQ(std::string(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(in.size())), in);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Base64Rfc4648,
                         ::testing::Values(EncodeCase{"", ""}, EncodeCase{"f", "Zg=="}, EncodeCase{"fo", "Zm8="},
                                           EncodeCase{"foo", "Zm9v"}, EncodeCase{"foob", "Zm9vYg=="},
                                           EncodeCase{"fooba", "Zm9vYmE="}, EncodeCase{"foobar", "Zm9vYmFy"},
                                           EncodeCase{"\xFB\xFF", "+/8="}));

TEST(Base64, EveryByteValueRoundTrips)
{
    ByteBuffer all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    // 256 bytes make 86 groups, the last one holding a single byte, so the buffer has 86 * 4 + 1 =
    // 345 characters.
    std::vector<char> text(DLCrypt::base64EncodedSize(all.size()));
    DLCrypt::base64Encode(all.data(), all.size(), text.data());
    EXPECT_EQ(std::strlen(text.data()), text.size() - 1); // no line breaks, one zero byte
    EXPECT_EQ(std::string(text.data()).find('\n'), std::string::npos);
    ByteBuffer back(256);
    ASSERT_EQ(DLCrypt::base64Decode(text.data(), text.size(), back.data(), back.size()), 256u);
    EXPECT_EQ(back, all);
}

struct DecodeCase {
    std::string text; // may hold zero bytes
    std::string bytes;
};

class Base64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, SkipsOtherCharactersAndDecodesCompleteGroups)
{
    const DecodeCase& c = GetParam();
    // Large enough for every case in the table, whose longest result is 9 bytes, so the capacity
    // never shortens a result here.
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    const size_t n = DLCrypt::base64Decode(c.text.data(), c.text.size(), out, sizeof out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes);
    // The counting function has to skip and group characters just as the decoder does, because
    // callers can size their buffer with it.
    EXPECT_EQ(DLCrypt::base64DecodedCount(c.text.data(), c.text.size()), c.bytes.size());
}

// A pad inside a group counts as six zero bits. "Q=JD" has the values 16, 0, 9 and 3, which join
// to the bytes 40 02 43, written "@\x02C". The expected text is split into two literals because a
// hex escape would otherwise swallow the following C and A as further digits.
INSTANTIATE_TEST_SUITE_P(
    Format1, Base64Decode,
    ::testing::Values(DecodeCase{"QUJD", "ABC"}, DecodeCase{"Q U J D", "ABC"}, DecodeCase{" Q U J D ", "ABC"},
                      DecodeCase{"\r\nQ\tU\nJ\r\nD\n", "ABC"}, DecodeCase{std::string("QUJD\0", 5), "ABC"},
                      DecodeCase{"Q*U-J.D", "ABC"}, // any other character is skipped
                      DecodeCase{"Zg==", "f"}, DecodeCase{"Zm8=", "fo"}, DecodeCase{"Zm8 =", "fo"},
                      DecodeCase{"Zg==Zg==", "ff"}, // every complete group, also after a pad
                      DecodeCase{"QUJDQQ", "ABC"},  // an incomplete last group gives nothing
                      DecodeCase{"QUJDQQ=", "ABC"}, DecodeCase{"QUJ", ""}, DecodeCase{"", ""}, DecodeCase{"    ", ""},
                      // groups of four plain characters between groups that hold a
                      // pad or a skipped character, and a pad inside a group (zero bits)
                      DecodeCase{"QUJDQ UJDQUJD", "ABCABCABC"}, DecodeCase{"QUJDZg==QUJD", "ABCfABC"},
                      DecodeCase{"QUJDQ=JDQUJD", "ABC@\x02"
                                                 "CABC"},
                      DecodeCase{"*QUJD*QUJ", "ABC"}));

TEST(Base64, DecodeWalksOnlyTheGivenCount)
{
    // The count limits the walk, not the zero byte. Seven characters hold one complete group, so
    // they give the same 3 bytes as four characters do, and the eighth completes the second group.
    const char* text = "QUJDQUJD";
    uint8_t out[8];
    EXPECT_EQ(DLCrypt::base64Decode(text, 4, out, sizeof out), 3u);
    EXPECT_EQ(DLCrypt::base64Decode(text, 7, out, sizeof out), 3u);
    EXPECT_EQ(DLCrypt::base64Decode(text, 8, out, sizeof out), 6u);
}

TEST(Base64, DecodeNeverWritesBeyondTheCapacity)
{
    // The first group decodes to 41 42 43, but with a capacity of 2 the write stops in the middle
    // of the group and the third byte keeps its 0xEE. The return value counts the bytes written,
    // not the bytes available.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(DLCrypt::base64Decode("QUJDQUJD", 8, out, 2), 2u);
    EXPECT_EQ(out[0], 0x41);
    EXPECT_EQ(out[1], 0x42);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(DLCrypt::base64Decode("QUJD", 4, nullptr, 0), 0u);
}

struct DecodedSizeCase {
    const char* text;
    size_t size;
};

class Base64DecodedSize : public ::testing::TestWithParam<DecodedSizeCase> {};

// This size comes without decoding: whole groups of four times three, less the pads at the very
// end, and not below zero. "Zm9vYg==" gives 6 - 2 = 4, "QUJD\n" still counts one group, and "=="
// has no group to subtract from and gives 0. A null text gives 0 as well.
TEST_P(Base64DecodedSize, FromTheLengthAndTheFinalPads)
{
    EXPECT_EQ(DLCrypt::base64DecodedSize(GetParam().text), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Format1, Base64DecodedSize,
                         ::testing::Values(DecodedSizeCase{"", 0}, DecodedSizeCase{"QUJD", 3},
                                           DecodedSizeCase{"Zg==", 1}, DecodedSizeCase{"Zm8=", 2},
                                           DecodedSizeCase{"Zm9vYg==", 4}, DecodedSizeCase{"QUJD\n", 3},
                                           DecodedSizeCase{"QUJ", 0}, DecodedSizeCase{"=", 0}, DecodedSizeCase{"==", 0},
                                           DecodedSizeCase{nullptr, 0}));

// ---- checksums ------------------------------------------------------------------------------

TEST(Adler32, KnownValues)
{
    const ByteBuffer abc = bytesOf("abc");
    const ByteBuffer wiki = bytesOf("Wikipedia");
    // With no bytes the seed comes back unchanged, and the null pointer is not read.
    EXPECT_EQ(DLCrypt::adler32(1, nullptr, 0), 1u);
    // s1 is 1 + 97 + 98 + 99 = 295 (0x127) and s2 is 98 + 196 + 295 = 589 (0x24D); s2 fills the
    // upper half of the result.
    EXPECT_EQ(DLCrypt::adler32(1, abc.data(), abc.size()), 0x024D0127u);
    EXPECT_EQ(DLCrypt::adler32(1, wiki.data(), wiki.size()), 0x11E60398u);
    // Values from zlib's adler32 over more than one run of 5552 bytes.
    const ByteBuffer p = pattern(100000);
    EXPECT_EQ(DLCrypt::adler32(1, p.data(), p.size()), 0x2DFB940Fu);
    // 6000 bytes of the highest value pass the 5552-byte run edge with sums as large as they can
    // get, so a late reduction would show up.
    const ByteBuffer ff(6000, 0xFF);
    EXPECT_EQ(DLCrypt::adler32(1, ff.data(), ff.size()), 0xA49759EAu);
    const uint8_t x80 = 0x80;
    EXPECT_EQ(DLCrypt::adler32(1, &x80, 1), 0x00810081u); // s1 = s2 = 129
}

TEST(Adler32, SignedVariantOfTheWorkedExamples)
{
    const ByteBuffer abc = bytesOf("abc");
    // All three bytes are below 0x80, where the signed and unsigned readings agree.
    EXPECT_EQ(DLCrypt::adler32Signed(1, abc.data(), abc.size()), DLCrypt::adler32(1, abc.data(), abc.size()));
    const uint8_t x80 = 0x80;
    const uint32_t r80 = DLCrypt::adler32Signed(1, &x80, 1);
    // The difference from the standard form comes from the wrap: 2^32 leaves 225 when divided by
    // 65521, and 225 - 127 = 98.
    EXPECT_EQ(r80 & 0xFFFF, 98u); // s1: 1 - 128 wraps to 4294967169, reduced to 98
    EXPECT_EQ(r80 >> 16, 98u);    // s2 likewise
    EXPECT_EQ(r80, 0x00620062u);
    const uint8_t xff = 0xFF;
    EXPECT_EQ(DLCrypt::adler32Signed(1, &xff, 1), 0u); // both sums become 0
    EXPECT_EQ(DLCrypt::adler32Signed(1, nullptr, 0), 1u);
}

TEST(Adler32, SignedVariantOverLongInput)
{
    // Worked out by hand from the signed rule (signed bytes, sums wrapping modulo 2^32).
    const ByteBuffer p = pattern(100000);
    EXPECT_EQ(DLCrypt::adler32Signed(1, p.data(), p.size()), 0xE8043F83u);
    const ByteBuffer ff(6000, 0xFF);
    EXPECT_EQ(DLCrypt::adler32Signed(1, ff.data(), ff.size()), 0xDDCBE963u);
    const ByteBuffer x80(6000, 0x80);
    EXPECT_EQ(DLCrypt::adler32Signed(1, x80.data(), x80.size()), 0x7A43490Fu);
    const ByteBuffer low(6000, 0x7F); // all below 0x80: equal to the standard one
    EXPECT_EQ(DLCrypt::adler32Signed(1, low.data(), low.size()), DLCrypt::adler32(1, low.data(), low.size()));
}

// Compares DLCrypt with a plain reference loop over many lengths and seeds, so that a faster
// implementation cannot drift away from the rule at some particular length.
TEST(Adler32, SignedVariantEqualsTheByteByByteRule)
{
    // The rule itself, one byte at a time: signed bytes, sums wrapping modulo
    // 2^32, both reduced after every run of 5552 bytes.
    const auto byteByByte = [](uint32_t seed, const uint8_t* bytes, size_t count) {
        uint32_t s1 = seed & 0xFFFF;
        uint32_t s2 = seed >> 16;
        for (size_t done = 0; done < count;) {
            // The place of each reduction is part of the result: sums that have wrapped modulo
            // 2^32 give another remainder when they are reduced at another byte.
            const size_t run = std::min<size_t>(count - done, 5552);
            for (size_t i = 0; i < run; ++i) {
                // The byte is sign-extended through int8_t and int32_t, then turned into uint32_t,
                // so that adding a negative value wraps in unsigned arithmetic, where overflow is
                // defined. 0x80 becomes 0xFFFFFF80, which subtracts 128.
                s1 += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[done + i])));
                s2 += s1;
            }
            s1 %= 65521;
            s2 %= 65521;
            done += run;
        }
        return s1 + 65536u * s2;
    };
    const ByteBuffer bytes = noise(20000);
    // Every byte in this buffer is negative when read as signed, which makes the sums wrap
    // constantly; 0xFF at every third index breaks the uniformity.
    ByteBuffer high(20000, 0x80);
    for (size_t i = 0; i < high.size(); i += 3)
        high[i] = 0xFF;
    // The cast gives both list elements the type const ByteBuffer*; without it the initializer
    // list would have no single element type.
    for (const ByteBuffer* data : {&bytes, static_cast<const ByteBuffer*>(&high)}) {
        // The lengths lie on and beside 32 and 5552, and 11104 + 65 is two full runs with a short
        // tail. An error in handling a block edge or a leftover shows at one of them.
        for (const size_t count : {size_t(1), size_t(31), size_t(32), size_t(33), size_t(64), size_t(5551),
                                   size_t(5552), size_t(5553), size_t(5552 + 31), size_t(11104 + 65), size_t(20000)}) {
            // 0xFFF0FFF0 starts both sums at 65520, the largest value a reduced sum can have.
            for (const uint32_t seed : {1u, 0xFFF0FFF0u, 0x12345678u})
                EXPECT_EQ(DLCrypt::adler32Signed(seed, data->data(), count), byteByByte(seed, data->data(), count))
                    << count << " " << seed;
        }
    }
}

TEST(Adler32, PreviousResultAsSeedContinues)
{
    // Unsigned sums never wrap when they are reduced in time, so a split at any position gives the
    // checksum of the whole. The splits 0 and 20000 also cover an empty first and an empty second
    // part.
    const ByteBuffer p = pattern(20000);
    for (size_t split : {size_t(0), size_t(1), size_t(5552), size_t(7777), size_t(20000)}) {
        const uint32_t head = DLCrypt::adler32(1, p.data(), split);
        EXPECT_EQ(DLCrypt::adler32(head, p.data() + split, p.size() - split), DLCrypt::adler32(1, p.data(), p.size()))
            << split;
    }
}

TEST(Adler32, SignedContinuationDependsOnTheRuns)
{
    // The signed sums wrap modulo 2^32, which is not a multiple of 65521, so a
    // continued checksum equals the one-call value when the split falls on a run
    // boundary, but not in general (values worked out by hand from the signed rule).
    const ByteBuffer p = pattern(20000);
    const uint32_t whole = DLCrypt::adler32Signed(1, p.data(), p.size());
    EXPECT_EQ(whole, 2163595715u);
    // 5552 and 11104 are the ends of the first and second run, so the second call reduces at the
    // same bytes as the single call. At 0 and 20000 one of the two calls has nothing to read and
    // just hands its seed through.
    for (size_t split : {size_t(0), size_t(5552), size_t(11104), size_t(20000)}) {
        const uint32_t head = DLCrypt::adler32Signed(1, p.data(), split);
        EXPECT_EQ(DLCrypt::adler32Signed(head, p.data() + split, p.size() - split), whole) << split;
    }
    // Splitting after one byte moves every later reduction by one position. The value checked
    // below therefore differs from the whole, and code that stores signed checksums must keep to
    // the same call boundaries.
    const uint32_t head = DLCrypt::adler32Signed(1, p.data(), 1);
    EXPECT_EQ(DLCrypt::adler32Signed(head, p.data() + 1, p.size() - 1), 2148850115u);
    // Bytes below 0x80 never wrap: any split continues exactly.
    ByteBuffer low = p;
    for (uint8_t& b : low)
        b &= 0x7F;
    const uint32_t lowHead = DLCrypt::adler32Signed(1, low.data(), 1);
    EXPECT_EQ(DLCrypt::adler32Signed(lowHead, low.data() + 1, low.size() - 1),
              DLCrypt::adler32Signed(1, low.data(), low.size()));
}

// ---- key derivation -----------------------------------------------------------------------

TEST(DLCryptKey, EmptyPasswordGives29AndSetsNoKey)
{
    // A default-constructed string and an empty literal are both refused. A refused password
    // changes nothing: with no key there is still none, and an existing key survives.
    DLCrypt crypt;
    EXPECT_EQ(crypt.setPassword(DLString()), DL_PASSWORD);
    EXPECT_FALSE(crypt.hasKey());
    expectLastError(crypt, DL_PASSWORD);
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    const auto before = crypt.key();
    EXPECT_EQ(crypt.setPassword(DLString(u"")), DL_PASSWORD);
    EXPECT_TRUE(crypt.hasKey());
    EXPECT_EQ(crypt.key(), before); // left as it was
}

// The fill depends on the position in the key, not on the password's length: byte 2 is 32 + 2 =
// 0x22 and byte 31 is 32 + 31 = 0x3F.
TEST(DLCryptKey, AsciiPasswordIsFilledWith32PlusI)
{
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    EXPECT_EQ(crypt.key(), keyOf({'p', 'w'}));
    EXPECT_EQ(crypt.key()[2], 0x22);
    EXPECT_EQ(crypt.key()[31], 0x3F);
    // A space is 0x20, the same value as the fill for index 0, so this key is simply 20 21 .. 3F.
    ASSERT_EQ(crypt.setPassword(DLString(u" ")), DL_OK);
    EXPECT_EQ(crypt.key(), keyOf({' '}));
}

TEST(DLCryptKey, OneTwoByteCharacter)
{
    // "é" is C3 A9 in UTF-8; N = 1 code unit, so only C3 is used, then 0x21..0x3F.
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"\u00E9")), DL_OK);
    const std::array<uint8_t, 32> expected = {0xC3, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A,
                                              0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                                              0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    // The number of UTF-16 code units limits how many UTF-8 bytes are taken. Passwords outside
    // ASCII therefore lose their later bytes, and this has to stay so for existing ciphertexts to
    // open.
    EXPECT_EQ(crypt.key(), expected);
}

TEST(DLCryptKey, TwentyTwoByteCharacters)
{
    // 20 characters, 40 UTF-8 bytes: the first 20 bytes (the first ten characters),
    // then the fill bytes 0x34..0x3F.
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"\u00C1\u010C\u010E\u00C9\u011A\u00CD\u0147\u00D3\u0158\u0160"
                                         u"\u0164\u00DA\u016E\u00DD\u017D\u00E1\u010D\u010F\u00E9\u011B")),
              DL_OK);
    // The fill starts at index 20 with 32 + 20 = 0x34, straight after C5 A0, the tenth character.
    const std::array<uint8_t, 32> expected = {0xC3, 0x81, 0xC4, 0x8C, 0xC4, 0x8E, 0xC3, 0x89, 0xC4, 0x9A, 0xC3,
                                              0x8D, 0xC5, 0x87, 0xC3, 0x93, 0xC5, 0x98, 0xC5, 0xA0, 0x34, 0x35,
                                              0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    EXPECT_EQ(crypt.key(), expected);
}

TEST(DLCryptKey, LongPasswordIsCutTo32Bytes)
{
    // The first password has 36 characters and the second is its first 32, so the two are
    // interchangeable as far as the key goes.
    DLCrypt a;
    DLCrypt b;
    ASSERT_EQ(a.setPassword(DLString(u"abcdefghijklmnopqrstuvwxyz0123456789")), DL_OK);
    ASSERT_EQ(b.setPassword(DLString(u"abcdefghijklmnopqrstuvwxyz012345")), DL_OK);
    EXPECT_EQ(a.key(), b.key());
    const std::string expected = "abcdefghijklmnopqrstuvwxyz012345";
    EXPECT_EQ(std::string(a.key().begin(), a.key().end()), expected);
}

TEST(DLCryptKey, CharacterOutsideTheBmpAndUnpairedSurrogate)
{
    DLCrypt crypt;
    // U+1F600 is two code units and F0 9F 98 80 in UTF-8: N = 2.
    ASSERT_EQ(crypt.setPassword(DLString(u"\U0001F600")), DL_OK);
    // A surrogate pair counts as two units, so two of its four UTF-8 bytes are used and the fill
    // begins with 0x22.
    EXPECT_EQ(crypt.key(), keyOf({0xF0, 0x9F}));
    // An unpaired surrogate converts as U+FFFD (EF BF BD): N = 1.
    const char16_t lone[] = {0xD800, 0};
    ASSERT_EQ(crypt.setPassword(DLString(lone)), DL_OK);
    EXPECT_EQ(crypt.key(), keyOf({0xEF}));
}

TEST(DLCryptKey, PasswordOfControlCharactersGivesTheFips197Key)
{
    // 32 code units 0x00..0x1F give the key 00 01 .. 1F of FIPS-197 C.3; with the
    // zero IV, the first ciphertext block is the standard's AES-256 example.
    char16_t units[32];
    for (int i = 0; i < 32; ++i)
        units[i] = static_cast<char16_t>(i);
    DLCrypt crypt;
    ByteBuffer cipher;
    const ByteBuffer plain = fromHex("00112233445566778899aabbccddeeff");
    // The length 32 has to be passed, because the first unit is zero and would end a
    // zero-terminated string at once. Each unit is below 0x80 and makes one UTF-8 byte, so the
    // password fills the whole key and no fill byte appears.
    ASSERT_EQ(crypt.encryptWithPassword(DLString(units, 32), plain.data(), plain.size(), cipher), DL_OK);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(crypt.key()[i], i);
    // Sixteen bytes of plaintext leave no room for padding, so a second block follows. It encrypts
    // sixteen bytes of 0x10 chained to the first block.
    EXPECT_EQ(toHex(cipher), "8ea2b7ca516745bfeafc49904b496089"
                             "56423350859cf424d4459534a8f5aaf2");
}

// ---- encryption and decryption ------------------------------------------------------------------

struct EncryptSizeCase {
    size_t plain;
    // The plain size rounded down to whole blocks of 16, plus one block: 15 gives 16, 16 gives 32,
    // and 55000 gives 3437 * 16 + 16 = 55008.
    size_t cipher;
};

class DLCryptEncryptSize : public ::testing::TestWithParam<EncryptSizeCase> {};

TEST_P(DLCryptEncryptSize, OneBlockMoreThanWholeBlocks)
{
    const ByteBuffer plain = pattern(GetParam().plain);
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    // Padding adds 1 to 16 bytes, so 16 bytes beyond the plaintext are enough for any length.
    ByteBuffer out(plain.size() + 16, 0xEE);
    size_t n = 0;
    ASSERT_EQ(crypt.encryptBuffer(plain.data(), plain.size(), out.data(), out.size(), n), DL_OK);
    EXPECT_EQ(n, GetParam().cipher);
    EXPECT_EQ(DLCrypt::encryptedSize(plain.size()), GetParam().cipher);
    // The plaintext is shorter than the ciphertext, so the buffer is larger than needed and only m
    // tells how much of it is valid.
    ByteBuffer back(n, 0xEE);
    size_t m = 0;
    ASSERT_EQ(crypt.decryptBuffer(out.data(), n, back.data(), back.size(), m), DL_OK);
    EXPECT_EQ(m, plain.size());
    back.resize(m);
    EXPECT_EQ(back, plain);
}

INSTANTIATE_TEST_SUITE_P(Format1, DLCryptEncryptSize,
                         ::testing::Values(EncryptSizeCase{15, 16}, EncryptSizeCase{16, 32}, EncryptSizeCase{1, 16},
                                           EncryptSizeCase{17, 32}, EncryptSizeCase{31, 32}, EncryptSizeCase{32, 48},
                                           EncryptSizeCase{55000, 55008}));

TEST(DLCrypt, EncryptingNothingGives27)
{
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    uint8_t out[16];
    // A value no call would produce here, which proves that the length is not written on failure.
    size_t n = 99;
    // The pointer is valid, so the refusal comes from the length of zero alone. Decryption has the
    // matching rule: a block that is nothing but padding is refused too.
    const uint8_t one = 1;
    EXPECT_EQ(crypt.encryptBuffer(&one, 0, out, sizeof out, n), DL_ENCRYPT_FAILED);
    EXPECT_EQ(n, 99u);
    expectLastError(crypt, DL_ENCRYPT_FAILED);
    // The forms that fill a ByteBuffer clear it on failure, so a caller cannot mistake old content
    // for a result.
    ByteBuffer cipher = bytesOf("left over");
    EXPECT_EQ(crypt.encryptWithPassword(DLString(u"pw"), &one, 0, cipher), DL_ENCRYPT_FAILED);
    EXPECT_TRUE(cipher.empty());
    EXPECT_EQ(crypt.encryptBuffer(ByteBuffer(), cipher), DL_ENCRYPT_FAILED);
}

TEST(DLCrypt, LiteralCiphertexts)
{
    // Checked against "openssl enc -aes-256-cbc -K <key> -iv 0".
    DLCrypt crypt;
    ByteBuffer cipher;
    // Twelve bytes take four pad bytes and fill exactly one block.
    const ByteBuffer kp = bytesOf("Kestrova Pro");
    ASSERT_EQ(crypt.encryptWithPassword(kAsciiKeyPassword, kp.data(), kp.size(), cipher), DL_OK);
    EXPECT_EQ(toHex(cipher), "fdc64166789e5a0bfa943574820f9cf4");
    const ByteBuffer sixteen = bytesOf("0123456789abcdef");
    ASSERT_EQ(crypt.encryptWithPassword(kAsciiKeyPassword, sixteen.data(), sixteen.size(), cipher), DL_OK);
    EXPECT_EQ(toHex(cipher), "f83c9a60dc0cdb98219f79d6d5db1635"
                             "1856725cf4114ab4cc113d01a31db94b"); // the second block is all padding
    // The next two ciphertexts fix the key derivation together with the cipher: one password is a
    // single two-byte character, the other has twenty of them.
    const ByteBuffer secret = bytesOf("secret");
    ASSERT_EQ(crypt.encryptWithPassword(DLString(u"\u00E9"), secret.data(), secret.size(), cipher), DL_OK);
    EXPECT_EQ(toHex(cipher), "5ca34f06568c4b5b5609a449a66cbc34");
    ASSERT_EQ(crypt.encryptWithPassword(DLString(u"\u00C1\u010C\u010E\u00C9\u011A\u00CD\u0147\u00D3\u0158\u0160"
                                                 u"\u0164\u00DA\u016E\u00DD\u017D\u00E1\u010D\u010F\u00E9\u011B"),
                                        secret.data(), secret.size(), cipher),
              DL_OK);
    EXPECT_EQ(toHex(cipher), "247b8b9993e6c2e7acb910f97f24ab6f");
}

TEST(DLCrypt, NoChainingBetweenCallsAndDirectionsAlternate)
{
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    // Forty bytes make three blocks, enough for the chaining inside a call to matter. A decryption
    // stands between the two encryptions, and the equal results show that every call starts again
    // from the same zero IV.
    const ByteBuffer plain = pattern(40);
    ByteBuffer c1;
    ByteBuffer c2;
    ByteBuffer p1;
    ASSERT_EQ(crypt.encryptBuffer(plain, c1), DL_OK);
    ASSERT_EQ(crypt.decryptBuffer(c1, p1), DL_OK);
    ASSERT_EQ(crypt.encryptBuffer(plain, c2), DL_OK);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(p1, plain);
    ByteBuffer p2;
    ASSERT_EQ(crypt.decryptBuffer(c2, p2), DL_OK);
    EXPECT_EQ(p2, plain);
}

TEST(DLCrypt, RoundTripsOfManySizes)
{
    DLCrypt crypt;
    // The sizes lie around the 16-byte block edge and go on to larger buffers. Using n + 1 as the
    // seed gives each size its own data and keeps the seed from being zero.
    for (size_t n : {1, 2, 15, 16, 17, 100, 4095, 50000, 65536}) {
        const ByteBuffer plain = noise(n, static_cast<uint32_t>(n) + 1);
        ByteBuffer cipher;
        ByteBuffer back;
        ASSERT_EQ(crypt.encryptWithPassword(DLString(u"Pa\u00DFwort \U0001F511"), plain.data(), plain.size(), cipher),
                  DL_OK);
        EXPECT_EQ(cipher.size(), DLCrypt::encryptedSize(n));
        ASSERT_EQ(crypt.decryptWithPassword(DLString(u"Pa\u00DFwort \U0001F511"), cipher.data(), cipher.size(), back),
                  DL_OK);
        EXPECT_EQ(back, plain) << n;
    }
    // Successful calls add no records, so after this loop the list is still empty.
    EXPECT_TRUE(crypt.errors().empty());
}

TEST(DLCrypt, SeparateObjectsAgree)
{
    const ByteBuffer plain = bytesOf("shared secret");
    ByteBuffer cipher;
    ByteBuffer back;
    {
        // The writer is destroyed before the reader exists. The ciphertext must open with the
        // password alone, so nothing random may enter the key derivation.
        DLCrypt writer;
        ASSERT_EQ(writer.encryptWithPassword(DLString(u"pw"), plain.data(), plain.size(), cipher), DL_OK);
    }
    DLCrypt reader;
    ASSERT_EQ(reader.setPassword(DLString(u"pw")), DL_OK);
    ASSERT_EQ(reader.decryptBuffer(cipher, back), DL_OK);
    EXPECT_EQ(back, plain);
}

class DLCryptBadLength : public ::testing::TestWithParam<size_t> {};

// Ciphertext must be a whole number of blocks and at least one. The raw buffer form leaves both
// output and length as they were, while the password form empties its buffer.
TEST_P(DLCryptBadLength, Gives28AndLeavesTheOutputUntouched)
{
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    const ByteBuffer in = noise(GetParam());
    // Larger than the longest input of 33 bytes, so the failure cannot come from a lack of room.
    ByteBuffer out(64, 0xEE);
    size_t n = 7;
    EXPECT_EQ(crypt.decryptBuffer(in.data(), in.size(), out.data(), out.size(), n), DL_DECRYPT_FAILED);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(out, ByteBuffer(64, 0xEE));
    expectLastError(crypt, DL_DECRYPT_FAILED);
    ByteBuffer plain = bytesOf("x");
    EXPECT_EQ(crypt.decryptWithPassword(DLString(u"pw"), in.data(), in.size(), plain), DL_DECRYPT_FAILED);
    EXPECT_TRUE(plain.empty());
}

// Zero is a multiple of 16 but is refused as well; the other lengths lie just beside one and two
// blocks, or hold a single byte.
INSTANTIATE_TEST_SUITE_P(Format1, DLCryptBadLength, ::testing::Values(17, 0, 1, 15, 31, 33));

namespace {

// The first ciphertext block C1 of plain (16 bytes) under the key of "pw":
// with the zero IV, decrypting C1 alone gives plain back, so its last block
// can be made to carry any padding.
ByteBuffer firstBlockFor(const ByteBuffer& plain)
{
    DLCrypt crypt;
    ByteBuffer cipher;
    // A non-fatal check, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(crypt.encryptWithPassword(DLString(u"pw"), plain.data(), plain.size(), cipher), DL_OK);
    // The second block holds only the padding added by the encryption. Dropping it leaves a
    // ciphertext whose last plaintext block is the caller's own.
    cipher.resize(16);
    return cipher;
}

} // namespace

struct PaddingCase {
    std::string lastBlock; // hex, 16 bytes
    int code;
    // Bytes left once the padding is removed; compared only when the code is DL_OK.
    size_t plainLength;
};

class DLCryptPadding : public ::testing::TestWithParam<PaddingCase> {};

// Decrypts a block whose plaintext ending is known, and checks that padding is judged before
// anything is written: a refused block leaves all sixteen output bytes at 0xEE.
TEST_P(DLCryptPadding, LastByteAndPadBytesAreChecked)
{
    const PaddingCase& c = GetParam();
    const ByteBuffer block = firstBlockFor(fromHex(c.lastBlock));
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    ByteBuffer out(16, 0xEE);
    size_t n = 0;
    EXPECT_EQ(crypt.decryptBuffer(block.data(), block.size(), out.data(), out.size(), n), c.code);
    if (c.code == DL_OK) {
        EXPECT_EQ(n, c.plainLength);
        const ByteBuffer block16 = fromHex(c.lastBlock);
        EXPECT_EQ(ByteBuffer(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
                  ByteBuffer(block16.begin(), block16.begin() + static_cast<std::ptrdiff_t>(n)));
    } else {
        EXPECT_EQ(out, ByteBuffer(16, 0xEE));
        expectLastError(crypt, c.code);
    }
}

// The last byte must be 1 to 16, and that many bytes at the end must carry the same value. An
// ending of 02 02 leaves 14 bytes, and 41 followed by fifteen bytes 0F leaves 1. Sixteen bytes of
// 10 are well-formed padding but are refused because no plaintext would remain.
INSTANTIATE_TEST_SUITE_P(
    Format1, DLCryptPadding,
    ::testing::Values(PaddingCase{"41424344454647484950515253545500", DL_DECRYPT_FAILED, 0}, // last byte 0
                      PaddingCase{"41424344454647484950515253545511", DL_DECRYPT_FAILED, 0}, // 17
                      PaddingCase{"414243444546474849505152535454ff", DL_DECRYPT_FAILED, 0}, // 255
                      PaddingCase{"41424344454647484950515253540303", DL_DECRYPT_FAILED, 0}, // 03 03 but not 03 03 03
                      PaddingCase{"10101010101010101010101010101010", DL_DECRYPT_FAILED, 0}, // empty result
                      PaddingCase{"41424344454647484950515253540202", DL_OK, 14},
                      PaddingCase{"41424344454647484950515253545401", DL_OK, 15},
                      PaddingCase{"41101010101010101010101010101010", DL_DECRYPT_FAILED, 0}, // 16 pads, one wrong
                      PaddingCase{"410f0f0f0f0f0f0f0f0f0f0f0f0f0f0f", DL_OK, 1}));

TEST(DLCrypt, WrongPasswordGives28OrGarbledPlaintextNeverACrash)
{
    const ByteBuffer plain = bytesOf("The quick brown fox jumps over the lazy dog");
    ByteBuffer cipher;
    DLCrypt crypt;
    ASSERT_EQ(crypt.encryptWithPassword(DLString(u"right"), plain.data(), plain.size(), cipher), DL_OK);
    int refused = 0;
    int garbled = 0;
    for (int i = 0; i < 512; ++i) {
        // Refilled for each password, so an empty buffer after a refusal was emptied by that very
        // call.
        ByteBuffer back = bytesOf("stale");
        const int rc = crypt.decryptWithPassword(DLString::format("wrong%d", i), cipher.data(), cipher.size(), back);
        if (rc == DL_DECRYPT_FAILED) {
            ++refused;
            EXPECT_TRUE(back.empty());
        } else {
            ASSERT_EQ(rc, DL_OK);
            ++garbled;
            // DL_OK does not prove that the password was right: a random last byte of 01 is
            // accepted as padding. Callers need a check of their own on the content.
            EXPECT_NE(back, plain);
        }
    }
    // About one in 256 wrong keys passes the padding test.
    EXPECT_GE(refused, 490);
    EXPECT_EQ(refused + garbled, 512);
}

TEST(DLCrypt, CorruptedAndTruncatedCiphertext)
{
    // The last block holds 8 plaintext bytes and 8 pad bytes. Byte 31 of the pattern is 31 * 7 + 3
    // = 220, too large for a pad length, and the cut to 32 bytes at the end of this test relies on
    // that.
    const ByteBuffer plain = pattern(40); // three blocks of ciphertext
    DLCrypt crypt;
    ByteBuffer cipher;
    ASSERT_EQ(crypt.encryptWithPassword(DLString(u"pw"), plain.data(), plain.size(), cipher), DL_OK);
    ASSERT_EQ(cipher.size(), 48u);

    // A changed byte in the last block garbles the padding.
    ByteBuffer last = cipher;
    last[47] ^= 0x01;
    ByteBuffer back;
    EXPECT_EQ(crypt.decryptWithPassword(DLString(u"pw"), last.data(), last.size(), back), DL_DECRYPT_FAILED);
    EXPECT_TRUE(back.empty());

    // CBC has no integrity: a changed byte in the first block garbles that block
    // and flips the same byte of the second; the padding still holds.
    ByteBuffer first = cipher;
    first[3] ^= 0x80;
    ASSERT_EQ(crypt.decryptWithPassword(DLString(u"pw"), first.data(), first.size(), back), DL_OK);
    ASSERT_EQ(back.size(), plain.size());
    EXPECT_NE(ByteBuffer(back.begin(), back.begin() + 16), ByteBuffer(plain.begin(), plain.begin() + 16));
    // In CBC each decrypted block is combined by XOR with the ciphertext block before it, so bit 7
    // of ciphertext byte 3 flips the same bit of plaintext byte 19.
    EXPECT_EQ(back[16 + 3], plain[16 + 3] ^ 0x80);
    // From byte 20 on nothing changes: the third block depends only on the second and third
    // ciphertext blocks, which were not touched.
    EXPECT_EQ(ByteBuffer(back.begin() + 20, back.end()), ByteBuffer(plain.begin() + 20, plain.end()));

    // Truncated by one byte, or to nothing.
    EXPECT_EQ(crypt.decryptWithPassword(DLString(u"pw"), cipher.data(), 47, back), DL_DECRYPT_FAILED);
    EXPECT_EQ(crypt.decryptWithPassword(DLString(u"pw"), cipher.data(), 0, back), DL_DECRYPT_FAILED);
    // Truncated by a whole block: the last remaining block is plaintext, not padding.
    EXPECT_EQ(crypt.decryptWithPassword(DLString(u"pw"), cipher.data(), 32, back), DL_DECRYPT_FAILED);
}

TEST(DLCrypt, OutputTooSmall)
{
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"pw")), DL_OK);
    const ByteBuffer plain = pattern(16);
    // Sixteen bytes encrypt to 32, so this buffer is one byte short. Nothing is written, not even
    // the first block, which would have fitted.
    ByteBuffer out(31, 0xEE);
    size_t n = 0;
    EXPECT_EQ(crypt.encryptBuffer(plain.data(), plain.size(), out.data(), out.size(), n), DL_ENCRYPT_FAILED);
    expectLastError(crypt, DL_ENCRYPT_FAILED, u"Output buffer too small");
    EXPECT_EQ(out, ByteBuffer(31, 0xEE));
    ByteBuffer cipher;
    ASSERT_EQ(crypt.encryptBuffer(plain, cipher), DL_OK);
    ByteBuffer small(15, 0xEE);
    EXPECT_EQ(crypt.decryptBuffer(cipher.data(), cipher.size(), small.data(), small.size(), n), DL_DECRYPT_FAILED);
    expectLastError(crypt, DL_DECRYPT_FAILED, u"Output buffer too small");
    EXPECT_EQ(small, ByteBuffer(15, 0xEE));
    // Decryption needs room for the plaintext only: 16 bytes are enough although the ciphertext
    // has 32.
    ByteBuffer exact(16);
    EXPECT_EQ(crypt.decryptBuffer(cipher.data(), cipher.size(), exact.data(), exact.size(), n), DL_OK);
    EXPECT_EQ(exact, plain);
}

TEST(DLCrypt, BufferOperationsWithoutAKeyGive29)
{
    DLCrypt crypt;
    const ByteBuffer plain = pattern(16);
    ByteBuffer out(32, 0xEE);
    size_t n = 0;
    EXPECT_EQ(crypt.encryptBuffer(plain.data(), plain.size(), out.data(), out.size(), n), DL_PASSWORD);
    expectLastError(crypt, DL_PASSWORD, u"No key set");
    // Input and output are the same buffer here; the missing key is noticed before a byte of it
    // changes.
    EXPECT_EQ(crypt.decryptBuffer(out.data(), 32, out.data(), out.size(), n), DL_PASSWORD);
    EXPECT_EQ(out, ByteBuffer(32, 0xEE));
}

TEST(DLCrypt, EmptyPasswordGives29ForEveryPasswordOperation)
{
    DLCrypt crypt;
    const ByteBuffer plain = pattern(10);
    ByteBuffer out = bytesOf("stale");
    EXPECT_EQ(crypt.encryptWithPassword(DLString(), plain.data(), plain.size(), out), DL_PASSWORD);
    EXPECT_TRUE(out.empty());
    out = bytesOf("stale");
    EXPECT_EQ(crypt.decryptWithPassword(DLString(), plain.data(), 16, out), DL_PASSWORD);
    EXPECT_TRUE(out.empty());
    out = bytesOf("stale");
    EXPECT_EQ(crypt.encryptToText(DLString(), plain.data(), plain.size(), out), DL_PASSWORD);
    EXPECT_TRUE(out.empty());
    out = bytesOf("stale");
    // The explicit length of 25 keeps the zero byte after the 24 characters, so this is exactly
    // what encryptToText produces.
    EXPECT_EQ(crypt.decryptFromText(DLString(), bytesOf(std::string("1q2GyeJBknsNFTTFaEnaew==\0", 25)), out),
              DL_PASSWORD);
    EXPECT_TRUE(out.empty());
    // The empty password comes first, before the empty plaintext.
    EXPECT_EQ(crypt.encryptWithPassword(DLString(), plain.data(), 0, out), DL_PASSWORD);
    EXPECT_FALSE(crypt.hasKey());
    // Five calls failed above. The text and password forms build on other steps, yet each failure
    // may be recorded only once.
    EXPECT_EQ(crypt.errors().size(), 5u); // one record per failure
    for (const ErrorRecord& r : crypt.errors())
        EXPECT_EQ(r.code, DL_PASSWORD);
}

// ---- encryption to text ----------------------------------------------------------------------------

TEST(DLCrypt, EncryptToTextIsBase64WithItsZeroByte)
{
    DLCrypt crypt;
    const ByteBuffer abc = bytesOf("abc");
    ByteBuffer text;
    // Three bytes pad to one block of 16, which makes 24 Base64 characters and the zero byte, 25
    // in all. The zero byte is part of the buffer's size, and decryptFromText accepts it.
    ASSERT_EQ(crypt.encryptToText(DLString(u"pw"), abc.data(), abc.size(), text), DL_OK);
    EXPECT_EQ(text, bytesOf(std::string("1q2GyeJBknsNFTTFaEnaew==\0", 25)));
    EXPECT_EQ(text.size(), DLCrypt::base64EncodedSize(16));
    ByteBuffer back;
    ASSERT_EQ(crypt.decryptFromText(DLString(u"pw"), text, back), DL_OK);
    EXPECT_EQ(textOf(back), "abc");
}

TEST(DLCrypt, DecryptFromTextSkipsWhiteSpace)
{
    DLCrypt crypt;
    ByteBuffer back;
    // The same ciphertext as in the test above, broken up by blanks, tabs and line breaks, as can
    // happen to text kept inside a document.
    const std::string spaced = "\n  1q2G yeJB\r\nknsN FTTF\taEna ew==\n";
    ASSERT_EQ(crypt.decryptFromText(DLString(u"pw"), spaced.c_str(), spaced.size(), back), DL_OK);
    EXPECT_EQ(textOf(back), "abc");
}

TEST(DLCrypt, DecryptFromDamagedText)
{
    DLCrypt crypt;
    ByteBuffer back = bytesOf("stale");
    // One character missing: 15 bytes decode, not a multiple of 16.
    const std::string shortText = "1q2GyeJBknsNFTTFaEnae==";
    // The text has 23 characters: five complete groups give 15 bytes, and the remaining "e==" is
    // incomplete and gives nothing.
    EXPECT_EQ(crypt.decryptFromText(DLString(u"pw"), shortText.c_str(), shortText.size(), back), DL_DECRYPT_FAILED);
    EXPECT_TRUE(back.empty());
    // Nothing decodes at all.
    EXPECT_EQ(crypt.decryptFromText(DLString(u"pw"), "!!!!", 4, back), DL_DECRYPT_FAILED);
    // A null text with no characters is reported as a failed decryption, like any other text that
    // yields no bytes.
    EXPECT_EQ(crypt.decryptFromText(DLString(u"pw"), nullptr, 0, back), DL_DECRYPT_FAILED);
    // A wrong password on the text form.
    EXPECT_EQ(crypt.decryptFromText(DLString(u"pW"), "1q2GyeJBknsNFTTFaEnaew==", 24, back), DL_DECRYPT_FAILED);
}

TEST(DLCrypt, CheckRecordRoundTrip)
{
    // The check record: the password's UTF-16LE text under the password itself.
    const DLString password(u"Heslo \u010C\U0001F511");
    // Low byte first, one pair for each code unit: U+010C becomes 0C 01. The password has nine
    // units, two of them a surrogate pair, so the record holds 18 bytes before encryption.
    ByteBuffer le;
    for (int i = 0; i < password.length(); ++i) {
        le.push_back(static_cast<uint8_t>(password.at(i) & 0xFF));
        le.push_back(static_cast<uint8_t>(password.at(i) >> 8));
    }
    DLCrypt crypt;
    ByteBuffer record;
    ASSERT_EQ(crypt.encryptToText(password, le.data(), le.size(), record), DL_OK);
    ByteBuffer back;
    ASSERT_EQ(crypt.decryptFromText(password, record, back), DL_OK);
    EXPECT_EQ(back, le);
}

// ---- compression --------------------------------------------------------------------------------------

struct LevelCase {
    int level;
    // The last four bytes are the Adler-32 of the data, high byte first: 024d0127, the value
    // checked for "abc" above. Level 0 stores the data as it is, after the length 0300 and its
    // complement fcff.
    const char* stream; // hex
};

class DLCryptCompressLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DLCryptCompressLevel, ZlibStreamOfTheLevel)
{
    DLCrypt crypt;
    const ByteBuffer abc = bytesOf("abc");
    ByteBuffer stream;
    ASSERT_EQ(crypt.compressBuffer(abc.data(), abc.size(), GetParam().level, stream), DL_OK);
    EXPECT_EQ(toHex(stream), GetParam().stream);
    // The chunk form gives the same stream.
    uint8_t chunk[64];
    // The chunk is limited to compressChunkCapacity(3) = 15 bytes although the array is larger.
    // The longest stream in the table, the one of level 0, takes 14.
    size_t n = 0;
    ASSERT_EQ(
        crypt.compressChunk(abc.data(), abc.size(), GetParam().level, chunk, DLCrypt::compressChunkCapacity(3), n),
        DL_OK);
    EXPECT_EQ(toHex(ByteBuffer(chunk, chunk + n)), GetParam().stream);
    ByteBuffer back;
    ASSERT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), 3, back), DL_OK);
    EXPECT_EQ(back, abc);
}

// The header's second byte carries the level class: 01 fast (level 1), 9C default
// (6, also -1), DA best (9).
INSTANTIATE_TEST_SUITE_P(Levels, DLCryptCompressLevel,
                         ::testing::Values(LevelCase{DLCrypt::kChunkLevel, "78014b4c4a0600024d0127"},
                                           LevelCase{DLCrypt::kDocumentLevel, "789c4b4c4a0600024d0127"},
                                           LevelCase{-1, "789c4b4c4a0600024d0127"},
                                           LevelCase{9, "78da4b4c4a0600024d0127"},
                                           LevelCase{0, "7801010300fcff616263024d0127"}));

TEST(DLCryptCompress, InvalidLevelGives41)
{
    DLCrypt crypt;
    const ByteBuffer abc = bytesOf("abc");
    // zlib accepts -1 to 9, so these values lie above and just below the range. The -2 in the
    // message is zlib's Z_STREAM_ERROR and has nothing to do with the level of the same value.
    for (int level : {10, -2, 100}) {
        ByteBuffer stream = bytesOf("stale");
        EXPECT_EQ(crypt.compressBuffer(abc.data(), abc.size(), level, stream), DL_ZLIB) << level;
        EXPECT_TRUE(stream.empty());
        expectLastError(crypt, DL_ZLIB, u"ZLIB returned: -2");
        uint8_t chunk[32];
        size_t n = 0;
        EXPECT_EQ(crypt.compressChunk(abc.data(), abc.size(), level, chunk, sizeof chunk, n), DL_ZLIB);
        expectLastError(crypt, DL_ZLIB, u"ZLIB returned: -2");
    }
}

TEST(DLCryptCompress, FewOrNoBytes)
{
    DLCrypt crypt;
    ByteBuffer stream;
    // No input still makes a complete stream of 8 bytes: the header, an empty final block and the
    // checksum 00000001, which is the Adler-32 of nothing.
    ASSERT_EQ(crypt.compressBuffer(nullptr, 0, 6, stream), DL_OK);
    EXPECT_EQ(toHex(stream), "789c030000000001");
    ByteBuffer back = bytesOf("stale");
    // An expected size of 0 is valid when the stream really is empty. With a stream that holds
    // data it fails, as the size test below shows.
    ASSERT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), 0, back), DL_OK);
    EXPECT_TRUE(back.empty());
    const uint8_t one = 'x';
    ASSERT_EQ(crypt.compressBuffer(&one, 1, 6, stream), DL_OK);
    EXPECT_GT(stream.size(), 1u); // more than the input: the room covers zlib's overhead
    ASSERT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), 1, back), DL_OK);
    EXPECT_EQ(textOf(back), "x");
}

TEST(DLCryptCompress, IncompressibleAndLargeBuffersRoundTrip)
{
    DLCrypt crypt;
    for (size_t n : {size_t(100000), size_t(1) << 20}) {
        const ByteBuffer data = noise(n);
        ByteBuffer stream;
        ASSERT_EQ(crypt.compressBuffer(data.data(), data.size(), 6, stream), DL_OK);
        EXPECT_GT(stream.size(), n); // incompressible: grows a little
        ByteBuffer back;
        ASSERT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), n, back), DL_OK);
        EXPECT_EQ(back, data);
    }
    const ByteBuffer text = pattern(200000);
    ByteBuffer stream;
    ASSERT_EQ(crypt.compressBuffer(text.data(), text.size(), 6, stream), DL_OK);
    // The pattern repeats every 256 bytes, well inside zlib's window, so nearly everything after
    // the first period is coded as a repeat.
    EXPECT_LT(stream.size(), text.size() / 10);
}

TEST(DLCryptCompress, DecompressBufferSizes)
{
    DLCrypt crypt;
    const ByteBuffer data = pattern(1000);
    ByteBuffer stream;
    ASSERT_EQ(crypt.compressBuffer(data.data(), data.size(), 6, stream), DL_OK);
    // The expected size is an upper limit and not a promise: more is allowed and the result
    // shrinks to the bytes produced, while one byte too few fails with Z_BUF_ERROR (-5).
    ByteBuffer back;
    // A larger expected size: the bytes produced.
    ASSERT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), 5000, back), DL_OK);
    EXPECT_EQ(back, data);
    // A smaller one: zlib -5.
    back = bytesOf("stale");
    EXPECT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), 999, back), DL_ZLIB);
    expectLastError(crypt, DL_ZLIB, u"ZLIB returned: -5");
    EXPECT_TRUE(back.empty());
    EXPECT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), 0, back), DL_ZLIB);
    EXPECT_TRUE(back.empty());
}

TEST(DLCryptCompress, DamagedStreams)
{
    DLCrypt crypt;
    const ByteBuffer data = pattern(1000);
    ByteBuffer stream;
    ASSERT_EQ(crypt.compressBuffer(data.data(), data.size(), 6, stream), DL_OK);
    ByteBuffer back;

    ByteBuffer header = stream;
    header[0] = 0x00; // not a zlib header
    EXPECT_EQ(crypt.decompressBuffer(header.data(), header.size(), 1000, back), DL_ZLIB);
    expectLastError(crypt, DL_ZLIB, u"ZLIB returned: -3");

    ByteBuffer checksum = stream;
    checksum.back() ^= 0xFF; // the stream's own Adler-32 no longer matches
    EXPECT_EQ(crypt.decompressBuffer(checksum.data(), checksum.size(), 1000, back), DL_ZLIB);
    expectLastError(crypt, DL_ZLIB, u"ZLIB returned: -3");

    // The longest cut misses only the last byte of the checksum. All the data could be produced by
    // then, but a stream that never reaches its end is still refused.
    for (size_t cut : {size_t(0), size_t(1), size_t(2), stream.size() / 2, stream.size() - 1}) {
        EXPECT_EQ(crypt.decompressBuffer(stream.data(), cut, 1000, back), DL_ZLIB) << cut;
        EXPECT_TRUE(back.empty());
    }
    const ByteBuffer junk = noise(300);
    EXPECT_EQ(crypt.decompressBuffer(junk.data(), junk.size(), 1000, back), DL_ZLIB);
}

// zlib's window and history hold the data a stream has just read or
// written: for protected content, plaintext. Every block of a stream's
// working memory is wiped before it is freed.
struct ReleasedBlocks {
    // These are static because the observer is a plain function pointer and has nowhere to carry
    // an object.
    static inline size_t count = 0;
    static inline size_t unwiped = 0;
    // Called with each block as it is about to be freed. One byte that is not zero marks the block
    // as unwiped, and the early return counts such a block once however many bytes are left in it.
    static void observe(const unsigned char* block, size_t size)
    {
        ++count;
        for (size_t i = 0; i < size; ++i) {
            if (block[i] != 0) {
                ++unwiped;
                return;
            }
        }
    }
};

struct WorkingMemoryCase {
    // Shown when a case fails and, with blanks replaced, used in the name of the test.
    const char* name;
    // Runs one zlib operation of DLCrypt over the plaintext; DL_OK expected.
    int (*run)(DLCrypt& crypt, const ByteBuffer& plain, const ByteBuffer& stream);
};

// GoogleTest finds this function by argument-dependent lookup; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const WorkingMemoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class DLCryptWorkingMemory : public ::testing::TestWithParam<WorkingMemoryCase> {
protected:
    void SetUp() override
    {
        // The counters outlive a single case, so they start from zero here, before the observer
        // can add to them.
        ReleasedBlocks::count = 0;
        ReleasedBlocks::unwiped = 0;
        ZlibMemory::setReleaseObserver(&ReleasedBlocks::observe);
    }
    // Runs even when the test body stops at a fatal assertion, so the observer cannot stay behind
    // and count blocks for later tests.
    void TearDown() override { ZlibMemory::setReleaseObserver(nullptr); }
};

TEST_P(DLCryptWorkingMemory, IsWipedBeforeItIsFreed)
{
    std::string text;
    // The loop ends at 910 repeats of 22 characters, 20020 bytes. That is long enough to leave
    // plaintext in the stream's memory and still within the capacity of one chunk.
    while (text.size() < 20000)
        text += "PIN 4711 secret value ";
    const ByteBuffer plain = bytesOf(text);
    ByteBuffer stream;
    {
        DLCrypt maker;
        // The observer is off while the input stream is prepared, so the counters cover only the
        // operation under test.
        ZlibMemory::setReleaseObserver(nullptr);
        ASSERT_EQ(maker.compressBuffer(plain.data(), plain.size(), DLCrypt::kChunkLevel, stream), DL_OK);
        ZlibMemory::setReleaseObserver(&ReleasedBlocks::observe);
    }
    DLCrypt crypt;
    EXPECT_EQ(GetParam().run(crypt, plain, stream), DL_OK);
    // Without this check a stream that used another allocator would pass unnoticed, since no
    // observed block means no unwiped block.
    EXPECT_GT(ReleasedBlocks::count, 0u) << "the stream's memory bypassed the wiping allocator";
    EXPECT_EQ(ReleasedBlocks::unwiped, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    ZlibStreams, DLCryptWorkingMemory,
    ::testing::Values(
        WorkingMemoryCase{"compressBuffer",
                          [](DLCrypt& crypt, const ByteBuffer& plain, const ByteBuffer&) -> int {
                              ByteBuffer out;
                              return crypt.compressBuffer(plain.data(), plain.size(), DLCrypt::kDocumentLevel, out);
                          }},
        WorkingMemoryCase{"decompressBuffer",
                          [](DLCrypt& crypt, const ByteBuffer& plain, const ByteBuffer& stream) -> int {
                              ByteBuffer out;
                              const int rc = crypt.decompressBuffer(stream.data(), stream.size(), plain.size(), out);
                              // A wrong result is turned into an error code, because the test
                              // looks only at the code returned.
                              return rc == DL_OK && out != plain ? DL_ZLIB : rc;
                          }},
        WorkingMemoryCase{"compressChunk",
                          [](DLCrypt& crypt, const ByteBuffer& plain, const ByteBuffer&) -> int {
                              ByteBuffer out(DLCrypt::compressChunkCapacity(plain.size()));
                              size_t n = 0;
                              return crypt.compressChunk(plain.data(), plain.size(), DLCrypt::kChunkLevel, out.data(),
                                                         out.size(), n);
                          }},
        WorkingMemoryCase{"decompressChunk",
                          [](DLCrypt& crypt, const ByteBuffer& plain, const ByteBuffer& stream) -> int {
                              ByteBuffer out(DLCrypt::kChunkCapacity);
                              size_t n = 0;
                              const int rc =
                                  crypt.decompressChunk(stream.data(), stream.size(), out.data(), out.size(), n);
                              return rc == DL_OK && ByteBuffer(out.begin(), out.begin() + n) != plain ? DL_ZLIB : rc;
                          }},
        WorkingMemoryCase{"damaged stream",
                          [](DLCrypt& crypt, const ByteBuffer& plain, const ByteBuffer& stream) -> int {
                              // Half a stream makes the operation fail after it has taken in data.
                              // The memory has to be wiped on that path as well.
                              ByteBuffer cut(stream.begin(), stream.begin() + stream.size() / 2);
                              ByteBuffer out;
                              const int rc = crypt.decompressBuffer(cut.data(), cut.size(), plain.size(), out);
                              // The failure is the expected outcome here, so the codes are swapped
                              // to fit the common check for DL_OK.
                              return rc == DL_ZLIB ? DL_OK : DL_ZLIB;
                          }}),
    [](const ::testing::TestParamInfo<WorkingMemoryCase>& info) {
        std::string name = info.param.name;
        // GoogleTest allows only letters, digits and underscores in a test name, so "damaged
        // stream" becomes "damaged_stream".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(DLCryptCompress, HugeExpectedSizeGives40)
{
    DLCrypt crypt;
    const ByteBuffer data = pattern(10);
    ByteBuffer stream;
    ASSERT_EQ(crypt.compressBuffer(data.data(), data.size(), 6, stream), DL_OK);
    ByteBuffer back = bytesOf("stale");
    // No buffer of SIZE_MAX bytes can be allocated. The failed allocation has to come back as an
    // error code with an empty result, and not as an exception leaving the call.
    EXPECT_EQ(crypt.decompressBuffer(stream.data(), stream.size(), SIZE_MAX, back), DL_NO_MEMORY);
    expectLastError(crypt, DL_NO_MEMORY);
    EXPECT_TRUE(back.empty());
}

TEST(DLCryptChunk, CapacityIsFloorOf1Point1NPlus12)
{
    // The fraction is dropped: 9 bytes give 21.9 and so 21, while 10 give exactly 23.
    EXPECT_EQ(DLCrypt::compressChunkCapacity(0), 12u);
    EXPECT_EQ(DLCrypt::compressChunkCapacity(9), 21u); // 9.9 + 12
    EXPECT_EQ(DLCrypt::compressChunkCapacity(10), 23u);
    EXPECT_EQ(DLCrypt::compressChunkCapacity(50000), 55012u);
}

TEST(DLCryptChunk, FullIncompressibleChunkFitsItsCapacity)
{
    DLCrypt crypt;
    const ByteBuffer data = noise(DLCrypt::kChunkCapacity);
    // 12 bytes less than compressChunkCapacity(50000), which is 55012. compressChunk must
    // therefore accept any buffer that the stream really fits, and not insist on the computed
    // capacity.
    ByteBuffer out(55000, 0xEE); // the container's chunk buffer
    size_t n = 0;
    ASSERT_EQ(crypt.compressChunk(data.data(), data.size(), DLCrypt::kChunkLevel, out.data(), out.size(), n), DL_OK);
    EXPECT_LE(n, 55000u);
    ByteBuffer back(DLCrypt::kChunkCapacity, 0xEE);
    size_t m = 0;
    ASSERT_EQ(crypt.decompressChunk(out.data(), n, back.data(), back.size(), m), DL_OK);
    EXPECT_EQ(m, data.size());
    EXPECT_EQ(back, data);
}

TEST(DLCryptChunk, TooSmallOutputGives41AndLeavesTheBufferUntouched)
{
    DLCrypt crypt;
    const ByteBuffer data = noise(100);
    ByteBuffer out(50, 0xEE);
    // Keeps its value of 3 through the failed call, because the length is set only on success.
    size_t n = 3;
    EXPECT_EQ(crypt.compressChunk(data.data(), data.size(), 1, out.data(), out.size(), n), DL_ZLIB);
    expectLastError(crypt, DL_ZLIB, u"ZLIB returned: -5");
    EXPECT_EQ(out, ByteBuffer(50, 0xEE));
    EXPECT_EQ(n, 3u);
    // A null output is refused even though the capacity passed with it would be large enough.
    EXPECT_EQ(crypt.compressChunk(data.data(), data.size(), 1, nullptr, 1000, n), DL_ZLIB);
}

TEST(DLCryptChunk, DecompressedChunkHoldsAtMost50000Bytes)
{
    DLCrypt crypt;
    // One byte over the limit. The data is a single repeated letter, so the stream is tiny and
    // only the decompressed size can cause the failure.
    const ByteBuffer data(DLCrypt::kChunkCapacity + 1, 'a');
    ByteBuffer stream;
    ASSERT_EQ(crypt.compressBuffer(data.data(), data.size(), 1, stream), DL_OK);
    ByteBuffer out(100000, 0xEE); // a larger buffer does not lift the limit
    size_t n = 0;
    EXPECT_EQ(crypt.decompressChunk(stream.data(), stream.size(), out.data(), out.size(), n), DL_ZLIB);
    expectLastError(crypt, DL_ZLIB, u"ZLIB returned: -5");
    EXPECT_EQ(out, ByteBuffer(100000, 0xEE));

    // Exactly the limit still passes, so the bound includes kChunkCapacity itself.
    const ByteBuffer exact(DLCrypt::kChunkCapacity, 'a');
    ASSERT_EQ(crypt.compressBuffer(exact.data(), exact.size(), 1, stream), DL_OK);
    ASSERT_EQ(crypt.decompressChunk(stream.data(), stream.size(), out.data(), out.size(), n), DL_OK);
    EXPECT_EQ(n, DLCrypt::kChunkCapacity);
}

TEST(DLCryptChunk, DamagedChunkGives41)
{
    DLCrypt crypt;
    const ByteBuffer data = pattern(5000);
    ByteBuffer stream;
    ASSERT_EQ(crypt.compressBuffer(data.data(), data.size(), 1, stream), DL_OK);
    // One change hits the compressed data and the next one the stored checksum, so the chunk is
    // refused whichever of the two zlib notices first.
    stream[stream.size() / 2] ^= 0x55;
    stream.back() ^= 0x01;
    ByteBuffer out(DLCrypt::kChunkCapacity, 0xEE);
    size_t n = 0;
    EXPECT_EQ(crypt.decompressChunk(stream.data(), stream.size(), out.data(), out.size(), n), DL_ZLIB);
    // Bytes decoded before the damage was found must not reach the caller, so the output is still
    // all 0xEE.
    EXPECT_EQ(out, ByteBuffer(DLCrypt::kChunkCapacity, 0xEE));
    EXPECT_EQ(crypt.decompressChunk(stream.data(), 0, out.data(), out.size(), n), DL_ZLIB);
}

TEST(DLCryptChunk, EncryptedChunkPipeline)
{
    // The container's order for chunks: compress at level 1, encrypt; then decrypt, decompress.
    DLCrypt crypt;
    ASSERT_EQ(crypt.setPassword(DLString(u"archive password")), DL_OK);
    const ByteBuffer data = noise(DLCrypt::kChunkCapacity);
    ByteBuffer packed(55000);
    size_t packedLength = 0;
    ASSERT_EQ(crypt.compressChunk(data.data(), data.size(), 1, packed.data(), packed.size(), packedLength), DL_OK);
    // Only packedLength bytes of the packed buffer are content, so each later step takes the
    // length reported by the one before it and not the size of the buffer.
    ByteBuffer sealed(packedLength + 16);
    size_t sealedLength = 0;
    ASSERT_EQ(crypt.encryptBuffer(packed.data(), packedLength, sealed.data(), sealed.size(), sealedLength), DL_OK);
    // Packed data of at most 55000 bytes encrypts to at most 55008, which stays under this limit.
    EXPECT_LE(sealedLength, 55020u);
    ByteBuffer opened(sealedLength);
    size_t openedLength = 0;
    ASSERT_EQ(crypt.decryptBuffer(sealed.data(), sealedLength, opened.data(), opened.size(), openedLength), DL_OK);
    ByteBuffer back(DLCrypt::kChunkCapacity);
    size_t backLength = 0;
    ASSERT_EQ(crypt.decompressChunk(opened.data(), openedLength, back.data(), back.size(), backLength), DL_OK);
    EXPECT_EQ(back, data);
}

TEST(DLCryptCompress, ProtectedItemPipeline)
{
    // An item's encrypted block: level 6, then encryptToText; and back.
    const std::string fragment = "<item id=\"200000001\">\n  <value>\u010C</value>\n</item>\n";
    DLCrypt crypt;
    ByteBuffer packed;
    ASSERT_EQ(crypt.compressBuffer(reinterpret_cast<const uint8_t*>(fragment.data()), fragment.size(),
                                   DLCrypt::kDocumentLevel, packed),
              DL_OK);
    ByteBuffer block;
    ASSERT_EQ(crypt.encryptToText(DLString(u"pw"), packed.data(), packed.size(), block), DL_OK);
    ByteBuffer opened;
    ASSERT_EQ(crypt.decryptFromText(DLString(u"pw"), block, opened), DL_OK);
    ByteBuffer back;
    // The caller supplies the expected size. A value below the true length would make this step
    // fail, so whoever stores such a block needs to know how long the content was.
    ASSERT_EQ(crypt.decompressBuffer(opened.data(), opened.size(), fragment.size(), back), DL_OK);
    EXPECT_EQ(textOf(back), fragment);
}

// ---- UTF-8 ----------------------------------------------------------------------------------------------

TEST(DLCryptUtf8, ToUtf8AppendsTheZeroByte)
{
    ByteBuffer out;
    // The three characters take 1, 2 and 4 bytes. The returned 7 leaves out the zero byte, but the
    // buffer holds 8 bytes with it, unlike base64Encode, whose count includes the terminator.
    EXPECT_EQ(DLCrypt::toUtf8(DLString(u"A\u010C\U0001F600"), out), 7u);
    EXPECT_EQ(out, fromHex("41c48cf09f988000"));
    // An empty string still writes its zero byte, so the buffer can be passed on as a C string.
    EXPECT_EQ(DLCrypt::toUtf8(DLString(), out), 0u);
    EXPECT_EQ(out, ByteBuffer(1, 0));
    const char16_t lone[] = {u'a', 0xDC00, 0};
    // The unpaired unit is replaced by U+FFFD, three bytes, which makes 4 together with the 'a'.
    EXPECT_EQ(DLCrypt::toUtf8(DLString(lone), out), 4u);
    EXPECT_EQ(out, fromHex("61efbfbd00"));
    // A part converts by its own length.
    EXPECT_EQ(DLCrypt::toUtf8(DLString(u"abcdef").mid(1, 2), out), 2u);
    EXPECT_EQ(out, fromHex("626300"));
}

TEST(DLCryptUtf8, FromUtf8)
{
    EXPECT_TRUE(DLCrypt::fromUtf8("A\xC4\x8C\xF0\x9F\x98\x80").equals(DLString(u"A\u010C\U0001F600")));
    // The cast makes the argument a const char*, which selects the overload for zero-terminated
    // text.
    EXPECT_TRUE(DLCrypt::fromUtf8(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(DLCrypt::fromUtf8("a\xFF").equals(DLString(u"a\uFFFD"))); // replaced, never a crash
    const ByteBuffer bytes = fromHex("6162006364");                       // stops at the zero byte
    EXPECT_TRUE(DLCrypt::fromUtf8(bytes.data(), bytes.size()).equals(DLString(u"ab")));
    // With no zero byte in the input, the given length ends the conversion.
    const ByteBuffer unterminated = fromHex("c48c");
    EXPECT_TRUE(DLCrypt::fromUtf8(unterminated.data(), unterminated.size()).equals(DLString(u"\u010C")));
    ByteBuffer round;
    const DLString text(u"Kestrova \u017Dluva \U00010400");
    DLCrypt::toUtf8(text, round);
    // The buffer ends with the zero byte added by toUtf8, and the conversion back stops there, so
    // no extra character appears.
    EXPECT_TRUE(DLCrypt::fromUtf8(round.data(), round.size()).equals(text));
}

// ---- diagnostics ------------------------------------------------------------------------------------------

TEST(DLCryptDiagnostics, FailuresGoToTheOwnersLogFile)
{
    const std::string path = testOutputPath("DLCrypt_log.txt");
    // A log left by an earlier run could satisfy the searches below, so the test removes it and
    // starts with an empty file. The inner scope closes that file before DLCrypt is given its
    // path.
    std::remove(path.c_str());
    {
        std::ofstream touch(path);
    }
    DLCrypt crypt(DLString::fromUtf8(path));
    const uint8_t junk[4] = {1, 2, 3, 4};
    ByteBuffer out;
    EXPECT_EQ(crypt.decompressBuffer(junk, sizeof junk, 10, out), DL_ZLIB);
    EXPECT_EQ(crypt.setPassword(DLString()), DL_PASSWORD);
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    // The DLCrypt object still exists while the file is read, so each record must have reached the
    // file by the time the failing call returned.
    content << in.rdbuf();
    const std::string log = content.str();
    // The search text stops after "LINE: " because the number there changes whenever the source is
    // edited.
    EXPECT_NE(log.find(" ERROR: 41 DESCRIPTION: 'ZLIB returned: -3'    FILE: 'Common\\DataLib\\DLCrypt' LINE: "),
              std::string::npos)
        << log;
    // A failure recorded without a description is logged with the word 'none' in its place.
    EXPECT_NE(log.find(" ERROR: 29 DESCRIPTION: 'none'    FILE: 'Common\\DataLib\\DLCrypt' LINE: "), std::string::npos)
        << log;
    std::remove(path.c_str());
}
