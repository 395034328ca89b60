/*
 * Wraps OpenSSL, libargon2 and libsodium behind stateless functions that work on raw byte arrays.
 * The reader uses them in sequence: a key derivation turns the composite key into the transformed
 * key, the hashes make cipher and block keys from that, and one of the two ciphers opens the
 * payload. Functions that can fail return false; the hashes, chacha20 and blockKey return nothing.
 */
#include "Common/Interchange/KdbxCrypto.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <sodium.h>

#include "Common/DataLib/SecureWipe.h"

namespace {

// Frees the context on every return path, including the early failures.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

} // namespace

void KdbxCrypto::sha256(const uint8_t* data, size_t size, uint8_t out[32])
{
    SHA256(data, size, out);
}

void KdbxCrypto::sha512(const uint8_t* data, size_t size, uint8_t out[64])
{
    SHA512(data, size, out);
}

void KdbxCrypto::hmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data, size_t size, uint8_t out[32])
{
    unsigned int length = 32;
    HMAC(EVP_sha256(), key, static_cast<int>(keySize), data, size, out, &length);
}

void KdbxCrypto::blockKey(const uint8_t baseKey[64], uint64_t index, uint8_t out[64])
{
    uint8_t input[72];
    // Lowest byte first, whatever the host's order: index 1 becomes 01 followed by seven zero
    // bytes, UINT64_MAX eight bytes of FF.
    for (int i = 0; i < 8; ++i)
        input[i] = static_cast<uint8_t>(index >> (8 * i));
    std::memcpy(input + 8, baseKey, 64);
    sha512(input, sizeof input, out);
    secureWipe(input, sizeof input);
}

bool KdbxCrypto::aesKdf(const uint8_t key[32], const uint8_t seed[32], uint64_t rounds, uint8_t out[32])
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, seed, nullptr) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    uint8_t block[32];
    uint8_t next[32];
    std::memcpy(block, key, 32);
    bool ok = true;
    // The 32 bytes are two AES blocks, which ECB encrypts independently. Each round feeds on the
    // previous one's output; with 0 rounds the result is just the SHA-256 of the key.
    while (rounds > 0 && ok) {
        int length = 0;
        ok = EVP_EncryptUpdate(ctx.get(), next, &length, block, 32) == 1 && length == 32;
        std::memcpy(block, next, 32);
        --rounds;
    }
    if (ok)
        sha256(block, 32, out);
    secureWipe(block, sizeof block);
    secureWipe(next, sizeof next);
    return ok;
}

bool KdbxCrypto::argon2(bool id, const uint8_t key[32], const ByteBuffer& salt, uint32_t parallelism,
                        uint32_t memoryKiB, uint32_t iterations, uint32_t version, const ByteBuffer& secret,
                        const ByteBuffer& associated, uint8_t out[32])
{
    argon2_context context{};
    context.out = out;
    context.outlen = 32;
    // The library's struct has non-const pointers, hence the casts; the default flags do not ask
    // it to wipe the password or secret.
    context.pwd = const_cast<uint8_t*>(key);
    context.pwdlen = 32;
    context.salt = const_cast<uint8_t*>(salt.data());
    context.saltlen = static_cast<uint32_t>(salt.size());
    context.secret = secret.empty() ? nullptr : const_cast<uint8_t*>(secret.data());
    context.secretlen = static_cast<uint32_t>(secret.size());
    context.ad = associated.empty() ? nullptr : const_cast<uint8_t*>(associated.data());
    context.adlen = static_cast<uint32_t>(associated.size());
    context.t_cost = iterations;
    context.m_cost = memoryKiB;
    context.lanes = parallelism;
    context.threads = parallelism;
    context.version = version;
    context.flags = ARGON2_DEFAULT_FLAGS;
    return argon2_ctx(&context, id ? Argon2_id : Argon2_d) == ARGON2_OK;
}

bool KdbxCrypto::aesCbcDecrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* data, size_t size,
                               ByteBuffer& out)
{
    out.clear();
    if (size == 0 || size % 16 != 0)
        return false;
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1)
        return false;
    // OpenSSL may write up to one block more than it is given, so there is room for 16 extra
    // bytes.
    out.resize(size + 16);
    size_t done = 0;
    size_t offset = 0;
    while (offset < size) {
        // The length parameter is an int, so large inputs go in pieces of 1 GiB, a whole number of
        // AES blocks.
        const size_t piece = std::min<size_t>(size - offset, size_t(1) << 30);
        int length = 0;
        if (EVP_DecryptUpdate(ctx.get(), out.data() + done, &length, data + offset, static_cast<int>(piece)) != 1)
            return false;
        done += static_cast<size_t>(length);
        offset += piece;
    }
    int length = 0;
    // The last block is held back until here, where its padding is checked and removed: 32 bytes
    // of input leave 16 to 31.
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + done, &length) != 1) {
        out.clear();
        return false;
    }
    done += static_cast<size_t>(length);
    out.resize(done);
    return true;
}

void KdbxCrypto::chacha20(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* data, size_t size,
                          ByteBuffer& out)
{
    out.resize(size);
    // XOR with the key stream both encrypts and decrypts. There is no padding to check, so a wrong
    // key goes unnoticed here and the caller has to detect it.
    if (size > 0)
        crypto_stream_chacha20_ietf_xor(out.data(), data, size, nonce, key);
}
