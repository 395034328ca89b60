// libFuzzer target for the cipher, compression and encodings, driven by a
// password and a mode byte in front of the payload (fuzz/FuzzSupport.h):
//   0 decryptFromText of the payload as Base64 text; a success must
//     encrypt back and decrypt to the same plaintext
//   1 decryptWithPassword of the payload as ciphertext
//   2 decompressBuffer with the expected size in the payload's first 4 bytes
//     (bounded as the library's callers bound it)
//   3 decompressChunk into a 50000-byte buffer
//   4 Base64: the counted size matches the decoded size, and encoding the
//     payload decodes to it again
//   5 compression round trips of buffers and chunks
//   6 Adler-32: continuation and the signed variant on ASCII bytes
//   7 encryptBuffer/decryptBuffer into caller buffers of every capacity
//   8 UTF-8 conversions
// Every failure must come back as one of the documented codes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/ErrorCode.h"
#include "fuzz/FuzzSupport.h"

namespace crypt_fuzz {

using fuzz_support::check;

// The largest expected size the library's callers pass for a stream of n
// bytes (deflate cannot expand data more than that).
constexpr size_t kLargestInflation = 1032;
constexpr size_t kInflationSlack = 1024;

uint32_t u32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool isCode(int rc, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), rc) != codes.end();
}

void decryptText(const DLString& password, const uint8_t* payload, size_t size)
{
    DLCrypt crypt;
    ByteBuffer plain;
    const int rc = crypt.decryptFromText(password, reinterpret_cast<const char*>(payload), size, plain);
    check(isCode(rc, {DL_OK, DL_PASSWORD, DL_DECRYPT_FAILED, DL_NO_MEMORY}), "decryptFromText: unexpected code");
    check(rc == DL_OK || plain.empty(), "decryptFromText: output left after a failure");
    if (rc != DL_OK)
        return;
    check(!plain.empty(), "decryptFromText: empty plaintext counted as success");
    ByteBuffer text;
    check(crypt.encryptToText(password, plain.data(), plain.size(), text) == DL_OK, "encryptToText failed");
    check(!text.empty() && text.back() == 0, "encryptToText: text without its zero byte");
    ByteBuffer again;
    check(crypt.decryptFromText(password, text, again) == DL_OK && again == plain, "encryptToText did not round trip");
}

void decryptBytes(const DLString& password, const uint8_t* payload, size_t size)
{
    DLCrypt crypt;
    ByteBuffer plain;
    const int rc = crypt.decryptWithPassword(password, payload, size, plain);
    check(isCode(rc, {DL_OK, DL_PASSWORD, DL_DECRYPT_FAILED, DL_NO_MEMORY}), "decryptWithPassword: unexpected code");
    check(rc != DL_OK || (!plain.empty() && plain.size() < size), "decryptWithPassword: impossible plaintext length");
}

void decompress(const uint8_t* payload, size_t size)
{
    if (size < 4)
        return;
    const size_t expected = std::min<size_t>(u32(payload), (size - 4) * kLargestInflation + kInflationSlack);
    DLCrypt crypt;
    ByteBuffer out;
    const int rc = crypt.decompressBuffer(payload + 4, size - 4, expected, out);
    check(isCode(rc, {DL_OK, DL_ZLIB, DL_NO_MEMORY}), "decompressBuffer: unexpected code");
    check(out.size() <= expected, "decompressBuffer: more than expected");
    check(rc == DL_OK || out.empty(), "decompressBuffer: output left after a failure");
}

void decompressChunk(const uint8_t* payload, size_t size)
{
    DLCrypt crypt;
    ByteBuffer out(DLCrypt::kChunkCapacity, 0xA5);
    size_t length = 12345;
    const int rc = crypt.decompressChunk(payload, size, out.data(), out.size(), length);
    check(isCode(rc, {DL_OK, DL_ZLIB, DL_NO_MEMORY}), "decompressChunk: unexpected code");
    if (rc == DL_OK)
        check(length <= DLCrypt::kChunkCapacity, "decompressChunk: more than its capacity");
    else
        check(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xA5; }),
              "decompressChunk: caller buffer touched on failure");
}

void base64(const uint8_t* payload, size_t size)
{
    const char* text = reinterpret_cast<const char*>(payload);
    const size_t count = DLCrypt::base64DecodedCount(text, size);
    ByteBuffer bytes(count + 8);
    check(DLCrypt::base64Decode(text, size, bytes.data(), bytes.size()) == count, "base64: counted size wrong");
    // A short capacity is never overrun.
    if (count > 1) {
        ByteBuffer shorter(count / 2);
        check(DLCrypt::base64Decode(text, size, shorter.data(), shorter.size()) <= shorter.size(),
              "base64: capacity overrun");
    }
    // The decoded size of well-formed text.
    ByteBuffer encoded(DLCrypt::base64EncodedSize(size));
    check(DLCrypt::base64Encode(payload, size, reinterpret_cast<char*>(encoded.data())) == encoded.size(),
          "base64: encoded size wrong");
    check(encoded.back() == 0, "base64: text without its zero byte");
    const char* encodedText = reinterpret_cast<const char*>(encoded.data());
    check(DLCrypt::base64DecodedSize(encodedText) == size, "base64DecodedSize wrong for well-formed text");
    ByteBuffer decoded(size + 1);
    const size_t got = DLCrypt::base64Decode(encodedText, encoded.size(), decoded.data(), decoded.size());
    check(got == size && std::equal(payload, payload + size, decoded.begin()), "base64 did not round trip");
}

void compression(const uint8_t* payload, size_t size, uint8_t level)
{
    DLCrypt crypt;
    const int chosen = level % 11 - 1; // -1 .. 9
    ByteBuffer stream;
    int rc = crypt.compressBuffer(payload, size, chosen, stream);
    check(rc == DL_OK, "compressBuffer failed");
    ByteBuffer back;
    rc = crypt.decompressBuffer(stream.data(), stream.size(), size, back);
    check(rc == DL_OK && back.size() == size && std::equal(payload, payload + size, back.begin()),
          "compressBuffer did not round trip");
    if (size > 0) {
        ByteBuffer small;
        check(crypt.decompressBuffer(stream.data(), stream.size(), size - 1, small) == DL_ZLIB,
              "decompressBuffer accepted a too small expected size");
    }
    if (size <= DLCrypt::kChunkCapacity) {
        ByteBuffer chunk(DLCrypt::compressChunkCapacity(size));
        size_t chunkLength = 0;
        check(crypt.compressChunk(payload, size, chosen, chunk.data(), chunk.size(), chunkLength) == DL_OK,
              "compressChunk failed within its capacity");
        ByteBuffer piece(DLCrypt::kChunkCapacity);
        size_t pieceLength = 0;
        check(crypt.decompressChunk(chunk.data(), chunkLength, piece.data(), piece.size(), pieceLength) == DL_OK &&
                  pieceLength == size && std::equal(payload, payload + size, piece.begin()),
              "compressChunk did not round trip");
    }
}

void adler(const uint8_t* payload, size_t size)
{
    const size_t cut = size / 3;
    check(DLCrypt::adler32(DLCrypt::adler32(1, payload, cut), payload + cut, size - cut) ==
              DLCrypt::adler32(1, payload, size),
          "adler32 does not continue");
    // The signed sums wrap modulo 2^32 before each reduction, so the signed
    // variant continues exactly only from the end of a whole run of 5552.
    const size_t runCut = cut / 5552 * 5552;
    check(DLCrypt::adler32Signed(DLCrypt::adler32Signed(1, payload, runCut), payload + runCut, size - runCut) ==
              DLCrypt::adler32Signed(1, payload, size),
          "adler32Signed does not continue");
    ByteBuffer ascii(payload, payload + size);
    for (uint8_t& b : ascii)
        b &= 0x7F;
    check(DLCrypt::adler32(1, ascii.data(), ascii.size()) == DLCrypt::adler32Signed(1, ascii.data(), ascii.size()),
          "the checksums differ on ASCII bytes");
}

void cipherBuffers(const DLString& password, const uint8_t* payload, size_t size)
{
    if (size == 0)
        return;
    DLCrypt crypt;
    if (crypt.setPassword(password) != DL_OK)
        return;
    const size_t capacity = payload[0] % 2 ? DLCrypt::encryptedSize(size) : payload[0] % 64;
    ByteBuffer sealed(std::max<size_t>(capacity, 1), 0x5A);
    size_t sealedLength = 0;
    int rc = crypt.encryptBuffer(payload, size, sealed.data(), capacity, sealedLength);
    check(isCode(rc, {DL_OK, DL_ENCRYPT_FAILED, DL_NO_MEMORY}), "encryptBuffer: unexpected code");
    if (rc != DL_OK) {
        check(std::all_of(sealed.begin(), sealed.end(), [](uint8_t b) { return b == 0x5A; }),
              "encryptBuffer: caller buffer touched on failure");
    } else {
        check(sealedLength == DLCrypt::encryptedSize(size) && sealedLength <= capacity, "encryptBuffer: wrong length");
        ByteBuffer plain(size);
        size_t plainLength = 0;
        rc = crypt.decryptBuffer(sealed.data(), sealedLength, plain.data(), plain.size(), plainLength);
        check(rc == DL_OK && plainLength == size && std::equal(payload, payload + size, plain.begin()),
              "encryptBuffer did not round trip");
    }
    // The payload itself as ciphertext, into a buffer of the capacity given.
    ByteBuffer out(std::max<size_t>(capacity, 1), 0x5A);
    size_t outLength = 0;
    rc = crypt.decryptBuffer(payload, size, out.data(), capacity, outLength);
    check(isCode(rc, {DL_OK, DL_DECRYPT_FAILED, DL_NO_MEMORY}), "decryptBuffer: unexpected code");
    if (rc == DL_OK)
        check(outLength > 0 && outLength <= capacity && outLength < size, "decryptBuffer: wrong length");
}

void utf8(const uint8_t* payload, size_t size)
{
    const DLString text = DLCrypt::fromUtf8(payload, size);
    ByteBuffer bytes;
    const size_t length = DLCrypt::toUtf8(text, bytes);
    check(bytes.size() == length + 1 && bytes.back() == 0, "toUtf8: length or terminator wrong");
    // Valid UTF-8 survives a round trip unchanged.
    check(DLCrypt::fromUtf8(bytes.data(), length) == text, "UTF-8 did not round trip");
}

int run(const uint8_t* data, size_t size)
{
    const fuzz_support::PasswordInput input = fuzz_support::splitPasswordInput(data, size);
    const uint8_t* payload = input.payload;
    const size_t length = input.payloadSize;
    switch (input.mode % 9) {
    case 0: decryptText(input.password, payload, length); break;
    case 1: decryptBytes(input.password, payload, length); break;
    case 2: decompress(payload, length); break;
    case 3: decompressChunk(payload, length); break;
    case 4: base64(payload, length); break;
    case 5: compression(payload, length, input.mode / 9); break;
    case 6: adler(payload, length); break;
    case 7: cipherBuffers(input.password, payload, length); break;
    case 8: utf8(payload, length); break;
    }
    return 0;
}

} // namespace crypt_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return crypt_fuzz::run(data, size);
}
