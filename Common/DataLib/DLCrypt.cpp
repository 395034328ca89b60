#include "Common/DataLib/DLCrypt.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <openssl/evp.h>
#include <unicode/ustring.h>
#include <zlib.h>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/SecureWipe.h"
#include "Common/DataLib/ZlibMemory.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kAdlerModulus = 65521;
constexpr size_t kAdlerRun = 5552;
constexpr size_t kAdlerBlock = 32;
static_assert(kAdlerRun == DLCrypt::kChecksumRun);
constexpr unsigned char kZeroIv[DLCrypt::kBlockLength] = {};

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); } // cleanses the key schedule
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The value of a Base64 character, 64 for the pad "=", -1 for characters that
// decoding skips.
constexpr int base64ValueOf(unsigned char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return 64;
    return -1;
}

struct Base64Values {
    int8_t value[256];
    constexpr Base64Values() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = static_cast<int8_t>(base64ValueOf(static_cast<unsigned char>(c)));
    }
};
constexpr Base64Values kBase64Values;

inline int base64Value(unsigned char c) noexcept
{
    return kBase64Values.value[c];
}

// Walks count characters and hands each decoded byte to put(byte); returns the
// number of bytes the text gives. put returns false to stop early.
template <typename Put> size_t decodeBase64(const char* text, size_t count, Put put) noexcept
{
    size_t produced = 0;
    int values[4];
    int have = 0;
    for (size_t i = 0; text && i < count; ++i) {
        // Four characters that are all data (no pad, nothing skipped) at the
        // start of a group: three bytes at once.
        while (have == 0 && count - i >= 4) {
            const int a = base64Value(static_cast<unsigned char>(text[i]));
            const int b = base64Value(static_cast<unsigned char>(text[i + 1]));
            const int c = base64Value(static_cast<unsigned char>(text[i + 2]));
            const int d = base64Value(static_cast<unsigned char>(text[i + 3]));
            if (((a | b | c | d) & ~63) != 0)
                break; // a pad (64) or a skipped character (-1)
            const uint32_t bits = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
            for (const int shift : {16, 8, 0}) {
                if (!put(static_cast<uint8_t>(bits >> shift)))
                    return produced;
                ++produced;
            }
            i += 4;
        }
        if (i >= count)
            break;
        const int v = base64Value(static_cast<unsigned char>(text[i]));
        if (v < 0)
            continue;
        values[have++] = v;
        if (have < 4)
            continue;
        have = 0;
        const int bytes = (values[3] == 64 && values[2] == 64) ? 1 : (values[3] == 64 ? 2 : 3);
        // A pad character stands for zero bits wherever it appears.
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits = (bits << 6) | static_cast<uint32_t>(values[k] == 64 ? 0 : values[k]);
        const uint8_t group[3] = {static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
                                  static_cast<uint8_t>(bits)};
        for (int k = 0; k < bytes; ++k) {
            if (!put(group[k]))
                return produced;
            ++produced;
        }
    }
    return produced; // an incomplete last group gives nothing
}

// The checksum with each byte taken as a signed value (-128..127); the
// standard one is zlib's. s1 and s2 from the seed, runs of at most 5552
// bytes, each sum reduced modulo 65521 after every run. Unsigned 32-bit
// arithmetic wraps.
uint32_t adlerSigned(uint32_t seed, const uint8_t* bytes, size_t count) noexcept
{
    uint32_t s1 = seed & 0xFFFF;
    uint32_t s2 = seed >> 16;
    while (bytes && count > 0) {
        const size_t run = std::min(count, kAdlerRun);
        // Blocks of 32 bytes at once: after bytes b0..b31, s1 has grown by
        // their sum and s2 by 32 times the old s1 plus the sum of (32 - j) * bj.
        // Both are sums modulo 2^32, so the result is the same to the bit as
        // adding byte by byte.
        size_t i = 0;
        for (; i + kAdlerBlock <= run; i += kAdlerBlock) {
            uint32_t sum = 0;
            uint32_t weighted = 0;
            for (size_t j = 0; j < kAdlerBlock; ++j) {
                const auto b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i + j])));
                sum += b;
                weighted += static_cast<uint32_t>(kAdlerBlock - j) * b;
            }
            s2 += static_cast<uint32_t>(kAdlerBlock) * s1 + weighted;
            s1 += sum;
        }
        for (; i < run; ++i) {
            s1 += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(bytes[i])));
            s2 += s1;
        }
        s1 %= kAdlerModulus;
        s2 %= kAdlerModulus;
        bytes += run;
        count -= run;
    }
    return s1 + 65536u * s2;
}

// The stream takes its working memory (window, history, tables) from the
// wiping allocator. Set before deflateInit or inflateInit.
void useWipingMemory(z_stream& z) noexcept
{
    z.zalloc = &ZlibMemory::allocate;
    z.zfree = &ZlibMemory::release;
    z.opaque = nullptr;
}

struct DeflateEnd {
    void operator()(z_stream* z) const noexcept { deflateEnd(z); }
};
struct InflateEnd {
    void operator()(z_stream* z) const noexcept { inflateEnd(z); }
};

// Gives the stream the next pieces of input and output room (zlib counts in
// uInt, the buffers in uLong).
void refill(z_stream& z, uLong& left, uLong& sourceLen) noexcept
{
    // Where uLong is wider than uInt, a large buffer is handed over in several pieces. With
    // 5368709120 bytes left, the first piece is 4294967295 and the second 1073741825. A side is
    // refilled only when zlib has used it up, so no piece is lost.
    constexpr uInt kMax = std::numeric_limits<uInt>::max();
    if (z.avail_out == 0) {
        z.avail_out = left > kMax ? kMax : static_cast<uInt>(left);
        left -= z.avail_out;
    }
    if (z.avail_in == 0) {
        z.avail_in = sourceLen > kMax ? kMax : static_cast<uInt>(sourceLen);
        sourceLen -= z.avail_in;
    }
}

// zlib's compress2, with the stream's memory wiped when it is freed: the same
// stream, the same codes.
int compressWiped(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level) noexcept
{
    uLong left = *destLen;
    *destLen = 0;
    z_stream z{};
    useWipingMemory(z);
    int err = deflateInit(&z, level);
    if (err != Z_OK)
        return err;
    const std::unique_ptr<z_stream, DeflateEnd> guard(&z);
    z.next_out = dest;
    z.avail_out = 0;
    z.next_in = const_cast<Bytef*>(source);
    z.avail_in = 0;
    do {
        refill(z, left, sourceLen);
        err = deflate(&z, sourceLen ? Z_NO_FLUSH : Z_FINISH);
    } while (err == Z_OK);
    *destLen = z.total_out;
    return err == Z_STREAM_END ? Z_OK : err;
}

// zlib's uncompress, with the stream's memory wiped when it is freed: the
// same results and codes (an empty output buffer included).
int uncompressWiped(Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen) noexcept
{
    Bytef spare[1]; // tells an incomplete stream when there is no room at all
    uLong left = 0;
    if (*destLen) {
        left = *destLen;
        *destLen = 0;
    } else {
        left = 1;
        dest = spare;
    }
    z_stream z{};
    useWipingMemory(z);
    z.next_in = const_cast<Bytef*>(source);
    z.avail_in = 0;
    int err = inflateInit(&z);
    if (err != Z_OK)
        return err;
    const std::unique_ptr<z_stream, InflateEnd> guard(&z);
    z.next_out = dest;
    z.avail_out = 0;
    do {
        refill(z, left, sourceLen);
        err = inflate(&z, Z_NO_FLUSH);
    } while (err == Z_OK);
    if (dest != spare)
        *destLen = z.total_out;
    else if (z.total_out && err == Z_BUF_ERROR)
        left = 1;
    secureWipe(spare, sizeof spare);
    if (err == Z_STREAM_END)
        return Z_OK;
    if (err == Z_NEED_DICT)
        return Z_DATA_ERROR;
    if (err == Z_BUF_ERROR && left + z.avail_out)
        return Z_DATA_ERROR;
    return err;
}

} // namespace

// The cipher context (kept for the object's life, initialised afresh for every
// call) and the scratch buffer every operation into a caller's buffer works in
// first, so that a failure leaves the caller's buffer untouched. The scratch is
// wiped after each use and when freed.
struct DLCrypt::Impl {
    CipherContext ctx;
    // It only grows, so its size is the largest room needed so far and says nothing about the last
    // result; use the produced count for that. The next operation overwrites it.
    ByteBuffer scratch;
};

DLCrypt::DLCrypt() = default;

DLCrypt::DLCrypt(const DLString& logFilePath) : Diagnostics(logFilePath)
{
}

// Defined here, where Impl is complete, because the unique_ptr member needs the full type to
// delete it. The body runs before the members are destroyed, so the key is still there to be
// wiped.
DLCrypt::~DLCrypt()
{
    secureWipe(m_key.data(), m_key.size());
}

// Takes the line of the calling step, so that the record points to where zlib failed and not to
// this helper. The zlib code itself goes only into the text.
int DLCrypt::reportZlib(int zlibCode, int line)
{
    return reportErrorText(DL_ZLIB, DLString::format("ZLIB returned: %d", zlibCode), kModule, line);
}

// ---- key ------------------------------------------------------------------------------

int DLCrypt::setPassword(const DLString& password)
{
    // Both early returns come before m_key is written, so a key set earlier stays in use after a
    // failure.
    if (password.isEmpty())
        return reportError(DL_PASSWORD, kModule, __LINE__);
    ByteBuffer utf8;
    const size_t bytes = toUtf8(password, utf8);
    // An entirely empty buffer is how toUtf8 reports a failed allocation; even an empty text would
    // give one zero byte.
    if (utf8.empty())
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    // N counts UTF-16 code units, not UTF-8 bytes; UTF-8 never has fewer bytes
    // than the text has units, so the first N bytes always exist.
    const size_t units = static_cast<size_t>(password.length());
    // For "abc" the key starts 97, 98, 99 and goes on with 35, 36 up to 63. For a single "é", one
    // unit but two UTF-8 bytes, only the first byte 0xC3 is taken and position 1 already holds the
    // fill byte 33. Characters beyond the 32nd byte have no effect.
    for (size_t i = 0; i < static_cast<size_t>(kKeyLength); ++i)
        m_key[i] = (i < units && i < bytes) ? utf8[i] : static_cast<uint8_t>(32 + i);
    m_hasKey = true;
    return DL_OK;
}

// ---- cipher ------------------------------------------------------------------------------

size_t DLCrypt::encryptedSize(size_t plainLength) noexcept
{
    // Padding adds 1 to 16 bytes, so a full last block gets a whole block more: 15 gives 16, 16
    // gives 32, 17 gives 32.
    return kBlockLength * (plainLength / kBlockLength + 1);
}

// Runs AES-256-CBC (PKCS#7, zero IV) over the input into the scratch buffer.
int DLCrypt::cipher(bool encrypt, const uint8_t* in, size_t length, size_t& outLength)
{
    const int failed = encrypt ? DL_ENCRYPT_FAILED : DL_DECRYPT_FAILED;
    if (!m_hasKey)
        return reportErrorText(DL_PASSWORD, DLString(u"No key set"), kModule, __LINE__);
    if (!m_impl) {
        m_impl.reset(new (std::nothrow) Impl);
        if (!m_impl)
            return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    if (!m_impl->ctx) {
        m_impl->ctx.reset(EVP_CIPHER_CTX_new());
        if (!m_impl->ctx)
            return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    ByteBuffer& out = m_impl->scratch;
    const size_t room = length + kBlockLength;
    try {
        if (out.size() < room)
            out.resize(room);
    } catch (...) {
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    EVP_CIPHER_CTX* ctx = m_impl->ctx.get();
    if (EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, m_key.data(), kZeroIv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 1) != 1)
        return reportErrorText(failed, DLString(u"Cipher initialisation failed"), kModule, __LINE__);
    size_t total = 0;
    size_t offset = 0;
    while (offset < length) {
        const int piece = static_cast<int>(std::min<size_t>(length - offset, size_t(1) << 30));
        int written = 0;
        if (EVP_CipherUpdate(ctx, out.data() + total, &written, in + offset, piece) != 1) {
            secureWipe(out.data(), out.size());
            return reportError(failed, kModule, __LINE__);
        }
        total += static_cast<size_t>(written);
        offset += static_cast<size_t>(piece);
    }
    int last = 0;
    if (EVP_CipherFinal_ex(ctx, out.data() + total, &last) != 1) {
        // Decryption: the last byte is not 1..16 or the last p bytes are not all p.
        secureWipe(out.data(), out.size());
        return reportError(failed, kModule, __LINE__);
    }
    outLength = total + static_cast<size_t>(last);
    return DL_OK;
}

int DLCrypt::encryptBuffer(const uint8_t* plain, size_t length, uint8_t* out, size_t capacity, size_t& outLength)
{
    if (!plain || length == 0)
        return reportError(DL_ENCRYPT_FAILED, kModule, __LINE__);
    // Checked before any work is done, since the ciphertext length is known in advance. That makes
    // the copy below fit without a further test.
    if (!out || capacity < encryptedSize(length))
        return reportErrorText(DL_ENCRYPT_FAILED, DLString(u"Output buffer too small"), kModule, __LINE__);
    size_t produced = 0;
    // Relies on DL_OK being 0. The input has been read completely before out is written, so the
    // two may overlap.
    if (const int rc = cipher(true, plain, length, produced))
        return rc;
    std::memcpy(out, m_impl->scratch.data(), produced);
    secureWipe(m_impl->scratch.data(), produced);
    outLength = produced;
    return DL_OK;
}

int DLCrypt::decryptBuffer(const uint8_t* cipherText, size_t length, uint8_t* out, size_t capacity, size_t& outLength)
{
    if (!cipherText || length == 0 || length % kBlockLength != 0)
        return reportError(DL_DECRYPT_FAILED, kModule, __LINE__);
    size_t produced = 0;
    if (const int rc = cipher(false, cipherText, length, produced))
        return rc;
    ByteBuffer& scratch = m_impl->scratch;
    int rc = DL_OK;
    if (produced == 0)
        rc = reportError(DL_DECRYPT_FAILED, kModule, __LINE__); // a whole block of padding only
    else if (!out || capacity < produced)
        rc = reportErrorText(DL_DECRYPT_FAILED, DLString(u"Output buffer too small"), kModule, __LINE__);
    else {
        std::memcpy(out, scratch.data(), produced);
        outLength = produced;
    }
    secureWipe(scratch.data(), produced);
    return rc;
}

int DLCrypt::encryptBuffer(const ByteBuffer& plain, ByteBuffer& cipherText)
{
    // Both arguments may be the same object. On failure the output is normally emptied, but here
    // that would destroy the caller's only copy of the input, so it is then left as it was.
    const bool aliased = &plain == &cipherText;
    ByteBuffer result;
    int rc = DL_OK;
    try {
        result.resize(encryptedSize(plain.size()));
    } catch (...) {
        rc = reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    size_t produced = 0;
    if (rc == DL_OK)
        rc = encryptBuffer(plain.data(), plain.size(), result.data(), result.size(), produced);
    if (rc != DL_OK) {
        if (!aliased)
            cipherText.clear();
        return rc;
    }
    result.resize(produced);
    cipherText.swap(result);
    return DL_OK;
}

int DLCrypt::decryptBuffer(const ByteBuffer& cipherText, ByteBuffer& plain)
{
    const bool aliased = &plain == &cipherText;
    ByteBuffer result;
    int rc = DL_OK;
    try {
        // Plaintext is always shorter than its ciphertext, so the input size is enough room; the
        // surplus is cut off after decrypting.
        result.resize(cipherText.size());
    } catch (...) {
        rc = reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    size_t produced = 0;
    if (rc == DL_OK)
        rc = decryptBuffer(cipherText.data(), cipherText.size(), result.data(), result.size(), produced);
    if (rc != DL_OK) {
        if (!aliased)
            plain.clear();
        return rc;
    }
    result.resize(produced);
    plain.swap(result);
    return DL_OK;
}

int DLCrypt::encryptWithPassword(const DLString& password, const uint8_t* plain, size_t length, ByteBuffer& cipherText)
{
    // The first failing step sets rc and the later steps are skipped, so all failures meet in the
    // one place that empties the output. A key that was set stays stored even if the encryption
    // then fails.
    int rc = setPassword(password);
    ByteBuffer result;
    if (rc == DL_OK) {
        try {
            result.resize(encryptedSize(length));
        } catch (...) {
            rc = reportError(DL_NO_MEMORY, kModule, __LINE__);
        }
    }
    size_t produced = 0;
    if (rc == DL_OK)
        rc = encryptBuffer(plain, length, result.data(), result.size(), produced);
    if (rc != DL_OK) {
        cipherText.clear();
        return rc;
    }
    result.resize(produced);
    cipherText.swap(result);
    return DL_OK;
}

int DLCrypt::decryptWithPassword(const DLString& password, const uint8_t* cipherText, size_t length, ByteBuffer& plain)
{
    int rc = setPassword(password);
    ByteBuffer result;
    if (rc == DL_OK) {
        try {
            result.resize(length);
        } catch (...) {
            rc = reportError(DL_NO_MEMORY, kModule, __LINE__);
        }
    }
    size_t produced = 0;
    if (rc == DL_OK)
        rc = decryptBuffer(cipherText, length, result.data(), result.size(), produced);
    if (rc != DL_OK) {
        plain.clear();
        return rc;
    }
    result.resize(produced);
    plain.swap(result);
    return DL_OK;
}

int DLCrypt::encryptToText(const DLString& password, const uint8_t* plain, size_t length, ByteBuffer& text)
{
    ByteBuffer cipherText;
    int rc = encryptWithPassword(password, plain, length, cipherText);
    ByteBuffer result;
    if (rc == DL_OK) {
        try {
            // The size includes the terminating zero. Five bytes of plaintext become 16 bytes of
            // ciphertext, then 24 characters, and a text of size 25.
            result.resize(base64EncodedSize(cipherText.size()));
        } catch (...) {
            rc = reportError(DL_NO_MEMORY, kModule, __LINE__);
        }
    }
    if (rc != DL_OK) {
        text.clear();
        return rc;
    }
    base64Encode(cipherText.data(), cipherText.size(), reinterpret_cast<char*>(result.data()));
    text.swap(result);
    return DL_OK;
}

int DLCrypt::decryptFromText(const DLString& password, const char* text, size_t count, ByteBuffer& plain)
{
    // Decoded in one pass into room for the most the text can give: three
    // bytes for every four characters.
    ByteBuffer cipherText;
    try {
        cipherText.resize(text ? count / 4 * 3 : 0);
    } catch (...) {
        plain.clear();
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    const size_t decoded = base64Decode(text, count, cipherText.data(), cipherText.size());
    return decryptWithPassword(password, cipherText.data(), decoded, plain);
}

int DLCrypt::decryptFromText(const DLString& password, const ByteBuffer& text, ByteBuffer& plain)
{
    // Unlike decryptBuffer with one object for both, a failure here empties plain, and with it the
    // caller's text.
    if (&text == &plain) {
        const ByteBuffer copy = text;
        return decryptFromText(password, reinterpret_cast<const char*>(copy.data()), copy.size(), plain);
    }
    return decryptFromText(password, reinterpret_cast<const char*>(text.data()), text.size(), plain);
}

// ---- compression ----------------------------------------------------------------------------

int DLCrypt::compressBuffer(const uint8_t* data, size_t length, int level, ByteBuffer& stream)
{
    static const uint8_t none = 0;
    // At least what zlib documents as sufficient: the input plus 0.1 % plus 12.
    const size_t room = std::max<size_t>(compressBound(static_cast<uLong>(length)), length + length / 1000 + 13);
    ByteBuffer result;
    try {
        result.resize(room);
    } catch (...) {
        stream.clear();
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    uLongf produced = static_cast<uLongf>(room);
    const int z = compressWiped(result.data(), &produced, data ? data : &none, static_cast<uLong>(length), level);
    if (z != Z_OK) {
        stream.clear();
        return reportZlib(z, __LINE__);
    }
    result.resize(produced);
    stream.swap(result);
    return DL_OK;
}

int DLCrypt::decompressBuffer(const uint8_t* stream, size_t length, size_t expectedSize, ByteBuffer& data)
{
    // The output grows with what the stream really produces (never beyond the
    // expected size), so a stated size that the stream does not back is never
    // allocated. The codes are those of zlib's single-call uncompress: -5 when
    // the content is longer than expected, -3 for damaged or cut data.
    ByteBuffer result;
    if (expectedSize > result.max_size()) {
        data.clear();
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    static const uint8_t none = 0;
    uint8_t dummy = 0;
    z_stream z{};
    useWipingMemory(z);
    z.next_in = const_cast<Bytef*>(stream ? stream : &none);
    int rc = inflateInit(&z);
    if (rc != Z_OK) {
        data.clear();
        return rc == Z_MEM_ERROR ? reportError(DL_NO_MEMORY, kModule, __LINE__) : reportZlib(rc, __LINE__);
    }
    const std::unique_ptr<z_stream, InflateEnd> guard(&z);
    size_t remaining = stream ? length : 0;
    size_t produced = 0;
    // The first room is what a stream of this length usually gives (a
    // document compresses 5 to 20 times), so that a large document is mostly
    // inflated into one buffer instead of being copied as it grows; it stays
    // proportional to the bytes at hand.
    constexpr size_t kSmallestRoom = size_t(64) << 10;
    constexpr size_t kUsualRatio = 32;
    const size_t usual = remaining > expectedSize / kUsualRatio ? expectedSize : remaining * kUsualRatio;
    const size_t firstRoom = std::max(kSmallestRoom, usual);
    constexpr uInt kMaxStep = std::numeric_limits<uInt>::max();
    for (;;) {
        if (produced == result.size() && result.size() < expectedSize) {
            const size_t grown = std::max(firstRoom, result.size() * 2);
            try {
                result.resize(std::min(expectedSize, grown));
            } catch (...) {
                data.clear();
                return reportError(DL_NO_MEMORY, kModule, __LINE__);
            }
        }
        if (z.avail_in == 0 && remaining > 0) {
            z.avail_in = static_cast<uInt>(std::min<size_t>(remaining, kMaxStep));
            remaining -= z.avail_in;
        }
        const size_t room = std::min<size_t>(result.size() - produced, kMaxStep);
        z.next_out = room ? result.data() + produced : &dummy;
        z.avail_out = static_cast<uInt>(room);
        rc = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc == Z_OK)
            continue;
        if (rc == Z_BUF_ERROR && produced < expectedSize && z.avail_in == 0 && remaining == 0)
            rc = Z_DATA_ERROR; // the stream ends early
        else if (rc == Z_NEED_DICT)
            rc = Z_DATA_ERROR;
        data.clear();
        return rc == Z_MEM_ERROR ? reportError(DL_NO_MEMORY, kModule, __LINE__) : reportZlib(rc, __LINE__);
    }
    result.resize(produced);
    data.swap(result);
    return DL_OK;
}

size_t DLCrypt::compressChunkCapacity(size_t length) noexcept
{
    // For 50000 bytes this gives 55012; for 15 it gives 15 + 1 + 12 = 28, the floor of 28.5.
    return length + length / 10 + 12; // floor(n * 1.1 + 12), exactly, without floating point
}

int DLCrypt::compressChunk(const uint8_t* data, size_t length, int level, uint8_t* out, size_t capacity,
                           size_t& outLength)
{
    static const uint8_t none = 0;
    if (!out)
        capacity = 0; // no room: zlib reports -5
    if (!m_impl) {
        m_impl.reset(new (std::nothrow) Impl);
        if (!m_impl)
            return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    ByteBuffer& scratch = m_impl->scratch;
    try {
        if (scratch.size() < capacity)
            scratch.resize(capacity);
    } catch (...) {
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    uint8_t dummy = 0;
    uLongf produced = static_cast<uLongf>(capacity);
    const int z = compressWiped(capacity ? scratch.data() : &dummy, &produced, data ? data : &none,
                                static_cast<uLong>(length), level);
    if (z != Z_OK) {
        secureWipe(scratch.data(), std::min(capacity, scratch.size()));
        return reportZlib(z, __LINE__);
    }
    if (produced)
        std::memcpy(out, scratch.data(), produced);
    secureWipe(scratch.data(), produced);
    outLength = produced;
    return DL_OK;
}

int DLCrypt::decompressChunk(const uint8_t* stream, size_t length, uint8_t* out, size_t capacity, size_t& outLength)
{
    static const uint8_t none = 0;
    if (!out)
        capacity = 0; // no room: zlib reports -5
    if (!m_impl) {
        m_impl.reset(new (std::nothrow) Impl);
        if (!m_impl)
            return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    const size_t room = std::min(capacity, kChunkCapacity);
    ByteBuffer& scratch = m_impl->scratch;
    try {
        if (scratch.size() < room)
            scratch.resize(room);
    } catch (...) {
        return reportError(DL_NO_MEMORY, kModule, __LINE__);
    }
    uint8_t dummy = 0;
    uLongf produced = static_cast<uLongf>(room);
    const int z =
        uncompressWiped(room ? scratch.data() : &dummy, &produced, stream ? stream : &none, static_cast<uLong>(length));
    if (z != Z_OK) {
        secureWipe(scratch.data(), std::min(room, scratch.size()));
        return reportZlib(z, __LINE__);
    }
    if (produced)
        std::memcpy(out, scratch.data(), produced);
    secureWipe(scratch.data(), produced);
    outLength = produced;
    return DL_OK;
}

// ---- encodings ----------------------------------------------------------------------------------

size_t DLCrypt::toUtf8(const DLString& text, ByteBuffer& utf8)
{
    ByteBuffer result;
    try {
        // The result is always zero-terminated unless the allocation failed, in which case the
        // buffer is empty. The return value is 0 in both cases, so callers must look at the buffer
        // to tell them apart.
        if (text.isEmpty()) {
            result.assign(1, 0);
            utf8.swap(result);
            return 0;
        }
        const auto* units = reinterpret_cast<const UChar*>(text.chars());
        UErrorCode status = U_ZERO_ERROR;
        int32_t needed = 0;
        // This first call only measures. With no destination ICU reports U_BUFFER_OVERFLOW_ERROR
        // and still sets the length, so that status is the expected one and not a failure.
        u_strToUTF8WithSub(nullptr, 0, &needed, units, text.length(), 0xFFFD, nullptr, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
            needed = 0;
        result.resize(static_cast<size_t>(needed) + 1);
        // ICU functions return at once when they are given a failure status, so the overflow from
        // measuring must be cleared before the real conversion.
        status = U_ZERO_ERROR;
        int32_t written = 0;
        u_strToUTF8WithSub(reinterpret_cast<char*>(result.data()), needed + 1, &written, units, text.length(), 0xFFFD,
                           nullptr, &status);
        if (U_FAILURE(status) || written != needed)
            written = 0;
        result.resize(static_cast<size_t>(written) + 1);
        result[static_cast<size_t>(written)] = 0;
        utf8.swap(result);
        return static_cast<size_t>(written);
    } catch (...) {
        utf8.clear(); // allocation failed
        return 0;
    }
}

DLString DLCrypt::fromUtf8(const char* utf8)
{
    return DLString::fromUtf8(utf8);
}

DLString DLCrypt::fromUtf8(const uint8_t* utf8, size_t length)
{
    if (!utf8)
        return {};
    // The search is limited to length bytes, so the input needs no terminating zero; without one,
    // all length bytes are converted.
    const auto* end = static_cast<const uint8_t*>(std::memchr(utf8, 0, length));
    const size_t n = end ? static_cast<size_t>(end - utf8) : length;
    return DLString::fromUtf8(std::string_view(reinterpret_cast<const char*>(utf8), n));
}

size_t DLCrypt::base64EncodedSize(size_t byteCount) noexcept
{
    // 0 bytes give 1, 1 to 3 bytes give 5, and 4 bytes give 9.
    return 4 * ((byteCount + 2) / 3) + 1;
}

size_t DLCrypt::base64Encode(const uint8_t* bytes, size_t count, char* text) noexcept
{
    char* out = text;
    size_t i = 0;
    // The bytes 4D 61 6E form 0x4D616E, split into 19, 22, 5 and 46, which is "TWFu". The one or
    // two bytes left over are padded with zero bits below, so a lone 4D becomes "TQ==".
    for (; i + 3 <= count; i += 3) {
        const uint32_t bits = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        *out++ = kAlphabet[(bits >> 18) & 63];
        *out++ = kAlphabet[(bits >> 12) & 63];
        *out++ = kAlphabet[(bits >> 6) & 63];
        *out++ = kAlphabet[bits & 63];
    }
    if (count - i == 1) {
        const uint32_t bits = uint32_t(bytes[i]) << 16;
        *out++ = kAlphabet[(bits >> 18) & 63];
        *out++ = kAlphabet[(bits >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (count - i == 2) {
        const uint32_t bits = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        *out++ = kAlphabet[(bits >> 18) & 63];
        *out++ = kAlphabet[(bits >> 12) & 63];
        *out++ = kAlphabet[(bits >> 6) & 63];
        *out++ = '=';
    }
    *out++ = '\0';
    return static_cast<size_t>(out - text);
}

size_t DLCrypt::base64DecodedSize(const char* text) noexcept
{
    const size_t length = text ? std::strlen(text) : 0;
    // The length counts skipped characters too: "TQ==" gives 3 - 2 = 1, but with a line break
    // after it 3. A stray pad makes it too small: "TWFu=" gives 2, although decoding yields 3
    // bytes.
    size_t size = 3 * (length / 4);
    size_t less = 0;
    if (length >= 2 && text[length - 1] == '=' && text[length - 2] == '=')
        less = 2;
    else if (length >= 1 && text[length - 1] == '=')
        less = 1;
    return size > less ? size - less : 0;
}

size_t DLCrypt::base64DecodedCount(const char* text, size_t count) noexcept
{
    // Runs the same walk as base64Decode but accepts each byte without storing it, so the two
    // cannot disagree about what is skipped or padded.
    return decodeBase64(text, count, [](uint8_t) { return true; });
}

size_t DLCrypt::base64Decode(const char* text, size_t count, uint8_t* bytes, size_t capacity) noexcept
{
    size_t written = 0;
    decodeBase64(text, count, [&](uint8_t b) {
        // Stops at the first byte that does not fit. The result is then a truncated prefix with no
        // error, so compare with base64DecodedCount if that matters.
        if (!bytes || written >= capacity)
            return false;
        bytes[written++] = b;
        return true;
    });
    return written;
}

uint32_t DLCrypt::adler32(uint32_t seed, const uint8_t* bytes, size_t count) noexcept
{
    // zlib's own checksum; without bytes it would answer its initial value
    // instead of the seed.
    if (!bytes || count == 0)
        return seed;
    return static_cast<uint32_t>(adler32_z(seed, bytes, count));
}

uint32_t DLCrypt::adler32Signed(uint32_t seed, const uint8_t* bytes, size_t count) noexcept
{
    return adlerSigned(seed, bytes, count);
}
