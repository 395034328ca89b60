#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/Diagnostics.h"

// The archive library's cipher, key and encodings (module
// "Common\DataLib\DLCrypt"):
//  - the 32-byte key of a password (no digest: stored archives depend on it);
//  - AES-256-CBC with PKCS#7 padding and a zero initialisation vector, afresh
//    for every call;
//  - zlib single-call compression and decompression of buffers and chunks;
//  - Base64 text with its terminating zero byte counted, UTF-16 <-> UTF-8,
//    the standard Adler-32 and the signed-byte variant of the container.
//
// A DLCrypt is short-lived: made for one operation (or the copying of one
// attached file) and destroyed. It never touches files. Every failure is
// recorded in its diagnostics list before the code is returned.
// The key, the cipher context, every scratch buffer that held plaintext and
// the working memory of the zlib streams are wiped when they are released. OpenSSL and zlib stay inside DLCrypt.cpp.
//
// Output buffers on failure: operations that take a password, and those that
// size their output themselves, leave it empty; operations into a caller's
// buffer leave that buffer untouched (they work in a scratch buffer first).
class DLCrypt : public Diagnostics {
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kBlockLength = 16;
    static constexpr int kDocumentLevel = 6;        // data document, protected item content
    static constexpr int kChunkLevel = 1;           // attached-file chunks
    static constexpr size_t kChunkCapacity = 50000; // room of a decompressed chunk
    static constexpr const char* kModule = "Common\\DataLib\\DLCrypt";

    DLCrypt();
    // The log-file path of the owning archive.
    explicit DLCrypt(const DLString& logFilePath);
    DLCrypt(const DLCrypt&) = delete;
    DLCrypt& operator=(const DLCrypt&) = delete;
    ~DLCrypt() override;

    // ---- key ------------------------------------------------------------------
    // Derives the key: UTF-8 byte i of the password for the first N positions
    // (N = its length in UTF-16 code units, at most 32), the fill byte 32 + i for
    // the rest. 29 for an empty password (the stored key is then unchanged).
    [[nodiscard]] int setPassword(const DLString& password);
    bool hasKey() const noexcept { return m_hasKey; }
    // The stored key; meaningful only while hasKey().
    const std::array<uint8_t, kKeyLength>& key() const noexcept { return m_key; }

    // ---- cipher into caller buffers (the container's chunks) -----------------------
    // Ciphertext length for n plaintext bytes: 16 * (n / 16 + 1).
    static size_t encryptedSize(size_t plainLength) noexcept;
    // Encrypts length >= 1 bytes with the stored key into out, which must hold
    // encryptedSize(length) bytes (the archive code supplies length + 16).
    // 0; 27 for empty input or too small an output; 29 when no key was set
    // (the code table's "password needed but not known"); 40 (allocation).
    [[nodiscard]] int encryptBuffer(const uint8_t* plain, size_t length, uint8_t* out, size_t capacity,
                                    size_t& outLength);
    // Decrypts with the stored key. The input length must be a positive multiple
    // of 16 and the padding valid, the plaintext non-empty, and it must fit into
    // capacity (length - 1 bytes always suffice); otherwise 28. 29 when no key.
    [[nodiscard]] int decryptBuffer(const uint8_t* cipher, size_t length, uint8_t* out, size_t capacity,
                                    size_t& outLength);
    // The same into self-sized buffers.
    [[nodiscard]] int encryptBuffer(const ByteBuffer& plain, ByteBuffer& cipher);
    [[nodiscard]] int decryptBuffer(const ByteBuffer& cipher, ByteBuffer& plain);

    // ---- cipher with a password -------------------------------------------------
    // setPassword, then encrypt/decrypt. 29, 27/28, 40. The key stays stored.
    [[nodiscard]] int encryptWithPassword(const DLString& password, const uint8_t* plain, size_t length,
                                          ByteBuffer& cipher);
    [[nodiscard]] int decryptWithPassword(const DLString& password, const uint8_t* cipher, size_t length,
                                          ByteBuffer& plain);
    // encryptWithPassword, then Base64: text holds the characters and a
    // terminating zero byte, and text.size() counts that byte.
    [[nodiscard]] int encryptToText(const DLString& password, const uint8_t* plain, size_t length, ByteBuffer& text);
    // Base64-decodes count characters (white space and the zero byte are
    // skipped), then decryptWithPassword.
    [[nodiscard]] int decryptFromText(const DLString& password, const char* text, size_t count, ByteBuffer& plain);
    [[nodiscard]] int decryptFromText(const DLString& password, const ByteBuffer& text, ByteBuffer& plain);

    // ---- compression (zlib stream format, single call) ----------------------------
    // Level 0..9 or -1 (zlib's default, 6); other levels fail with 41 (zlib -2).
    // 0, 40 (allocation), 41 (zlib; description "ZLIB returned: <code>").
    [[nodiscard]] int compressBuffer(const uint8_t* data, size_t length, int level, ByteBuffer& stream);
    // Inflates at most expectedSize bytes; the result holds the bytes produced.
    // The output grows with the bytes the stream really produces, so a stated
    // size the stream does not back is never allocated. A stream that inflates
    // to more gives 41 (zlib -5), damaged or cut data 41 (zlib -3); an expected
    // size no buffer can have gives 40.
    [[nodiscard]] int decompressBuffer(const uint8_t* stream, size_t length, size_t expectedSize, ByteBuffer& data);
    // The capacity the container code gives the caller's buffer for a chunk of n bytes:
    // floor(n * 1.1 + 12).
    static size_t compressChunkCapacity(size_t length) noexcept;
    // Compresses into the caller's buffer of capacity bytes. 0, 41 (-5 when the
    // stream does not fit); 40 only when the scratch buffer cannot be had.
    [[nodiscard]] int compressChunk(const uint8_t* data, size_t length, int level, uint8_t* out, size_t capacity,
                                    size_t& outLength);
    // Inflates into the caller's buffer, at most min(capacity, 50000) bytes.
    // 0, 41 (-5 for more content, -3 for damaged data); 40 as above.
    [[nodiscard]] int decompressChunk(const uint8_t* stream, size_t length, uint8_t* out, size_t capacity,
                                      size_t& outLength);

    // ---- encodings --------------------------------------------------------------
    // UTF-8 of every code unit (unpaired surrogates become U+FFFD) followed by a
    // zero byte; returns the length without it. An empty text gives one zero byte.
    static size_t toUtf8(const DLString& text, ByteBuffer& utf8);
    // Converts up to the first zero byte; invalid sequences become U+FFFD.
    static DLString fromUtf8(const char* utf8);
    static DLString fromUtf8(const uint8_t* utf8, size_t length);

    // 4 * ceil(n / 3) + 1: the text and its terminating zero byte.
    static size_t base64EncodedSize(size_t byteCount) noexcept;
    // Writes base64EncodedSize(count) bytes (the last one zero) to text and
    // returns that number. No line breaks.
    static size_t base64Encode(const uint8_t* bytes, size_t count, char* text) noexcept;
    // 3 * floor(L / 4), less 2 for a final "==" and 1 for a final "=", where L is
    // the length of the zero-terminated text (0 when that would go below 0). An
    // upper bound only for well-formed text: size output buffers with
    // base64DecodedCount, or pass the capacity to base64Decode.
    static size_t base64DecodedSize(const char* text) noexcept;
    // The exact number of bytes base64Decode gives for these count characters.
    static size_t base64DecodedCount(const char* text, size_t count) noexcept;
    // Decodes count characters: every character other than A-Z a-z 0-9 + / = is
    // skipped; each complete group of four gives 1 ("x x = ="), 2 ("x x x =") or
    // 3 bytes; an incomplete last group gives nothing. Writes at most capacity
    // bytes and returns the number written.
    static size_t base64Decode(const char* text, size_t count, uint8_t* bytes, size_t capacity) noexcept;

    // Adler-32 with sums s1 = seed & 0xFFFF, s2 = seed >> 16, reduced modulo
    // 65521 after every run of at most 5552 bytes. A seed of 1 starts; the
    // previous result as the seed continues over further bytes.
    static uint32_t adler32(uint32_t seed, const uint8_t* bytes, size_t count) noexcept;
    // The container's variant: each byte added as a signed value -128..127,
    // the sums wrapping modulo 2^32 before the reduction.
    static uint32_t adler32Signed(uint32_t seed, const uint8_t* bytes, size_t count) noexcept;
    // adler32Signed reduces its sums after every run of this many bytes: a
    // checksum continued piece by piece equals the one over the whole only
    // when every piece but the last is a whole number of runs.
    static constexpr size_t kChecksumRun = 5552;

private:
    struct Impl; // the OpenSSL cipher context and the scratch buffer
    int cipher(bool encrypt, const uint8_t* in, size_t length, size_t& outLength);
    int reportZlib(int zlibCode, int line);

    std::array<uint8_t, kKeyLength> m_key{};
    bool m_hasKey = false;
    std::unique_ptr<Impl> m_impl;
};
