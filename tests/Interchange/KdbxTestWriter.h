#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/Interchange/Base64.h"
#include "Common/Interchange/CompositeKey.h"
#include "Common/Interchange/InnerStream.h"
#include "Common/Interchange/KdbxCrypto.h"

// Writes KeePass databases around a given decrypted payload, with the steps a
// KDBX writer takes (doc/import-export.md): the header with its checksum and
// HMAC and the HMAC block stream (4.x), or the stream start bytes and the
// hashed block stream (3.1); ChaCha20 as the outer cipher and AES-KDF of one
// round, so that a test or a fuzz input can reach everything after the
// authentication cheaply. The tests of the reader's inner parts and the KDBX
// fuzz target use it; the fixtures written by keepassxc-cli cover the rest.
class KdbxTestWriter {
public:
    struct Options {
        bool compressed = false; // the header's compression flag
        bool gzip = false;       // gzip the payload (else it goes in as given)
    };

    // The inner header of a 4.x payload: stream id, stream key, binaries
    // (flag byte 0 and their bytes), end.
    static ByteBuffer innerHeader(uint32_t streamId, const ByteBuffer& streamKey,
                                  const std::vector<ByteBuffer>& binaries)
    {
        ByteBuffer out;
        field(out, 1, 4, [&](ByteBuffer& b) { put32(b, streamId); });
        field(out, 2, uint32_t(streamKey.size()),
              [&](ByteBuffer& b) { append(b, streamKey.data(), streamKey.size()); });
        for (const ByteBuffer& binary : binaries)
            field(out, 3, uint32_t(binary.size() + 1), [&](ByteBuffer& b) {
                b.push_back(0);
                append(b, binary.data(), binary.size());
            });
        field(out, 0, 0, [](ByteBuffer&) {});
        return out;
    }

    // A KDBX 4 file whose decrypted (and inflated) payload is the inner
    // header and XML given.
    static ByteBuffer version4(const CompositeKey& key, const ByteBuffer& payload, const Options& options)
    {
        const ByteBuffer body = options.gzip ? gzip(payload) : payload;
        ByteBuffer kdf;
        kdf.push_back(0x00);
        kdf.push_back(0x01);
        static const uint8_t aesKdf[16] = {0x7c, 0x02, 0xbb, 0x82, 0x79, 0xa7, 0x4a, 0xc0,
                                           0x92, 0x7d, 0x11, 0x4a, 0x00, 0x64, 0x82, 0x38};
        variant(kdf, 0x42, "$UUID", aesKdf, 16);
        uint8_t rounds[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        variant(kdf, 0x05, "R", rounds, 8);
        variant(kdf, 0x42, "S", kTransformSeed, 32);
        kdf.push_back(0);

        ByteBuffer header;
        put32(header, 0x9AA2D903);
        put32(header, 0xB54BFB67);
        put32(header, 0x00040000);
        auto headerField = [&](uint8_t id, const void* data, size_t size) {
            header.push_back(id);
            put32(header, uint32_t(size));
            append(header, data, size);
        };
        uint8_t compression[4] = {uint8_t(options.compressed ? 1 : 0), 0, 0, 0};
        headerField(2, kChaCha20, 16);
        headerField(3, compression, 4);
        headerField(4, kMasterSeed, 32);
        headerField(7, kIv, 12);
        headerField(11, kdf.data(), kdf.size());
        headerField(0, "\r\n\r\n", 4);

        uint8_t cipherKey[32], hmacBase[64];
        keys(key, cipherKey, hmacBase);
        ByteBuffer encrypted;
        KdbxCrypto::chacha20(cipherKey, kIv, body.data(), body.size(), encrypted);

        ByteBuffer out = header;
        uint8_t digest[32], blockKey[64];
        KdbxCrypto::sha256(header.data(), header.size(), digest);
        append(out, digest, 32);
        KdbxCrypto::blockKey(hmacBase, UINT64_MAX, blockKey);
        KdbxCrypto::hmacSha256(blockKey, 64, header.data(), header.size(), digest);
        append(out, digest, 32);
        constexpr size_t kBlock = 1 << 16;
        for (size_t offset = 0, index = 0;; offset += kBlock, ++index) {
            const size_t length = offset < encrypted.size() ? std::min(kBlock, encrypted.size() - offset) : 0;
            ByteBuffer input;
            put64(input, index);
            put32(input, uint32_t(length));
            append(input, encrypted.data() + offset, length);
            KdbxCrypto::blockKey(hmacBase, index, blockKey);
            KdbxCrypto::hmacSha256(blockKey, 64, input.data(), input.size(), digest);
            append(out, digest, 32);
            put32(out, uint32_t(length));
            append(out, encrypted.data() + offset, length);
            if (length == 0)
                break;
        }
        return out;
    }

    // A KDBX 3.1 file whose payload (the XML, gzipped when asked) goes into
    // the hashed block stream; protected values use Salsa20 under streamKey.
    static ByteBuffer version3(const CompositeKey& key, const ByteBuffer& xml, const ByteBuffer& streamKey,
                               const Options& options)
    {
        const ByteBuffer body = options.gzip ? gzip(xml) : xml;
        ByteBuffer header;
        put32(header, 0x9AA2D903);
        put32(header, 0xB54BFB67);
        put32(header, 0x00030001);
        auto headerField = [&](uint8_t id, const void* data, size_t size) {
            header.push_back(id);
            header.push_back(uint8_t(size));
            header.push_back(uint8_t(size >> 8));
            append(header, data, size);
        };
        uint8_t compression[4] = {uint8_t(options.compressed ? 1 : 0), 0, 0, 0};
        uint8_t rounds[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        uint8_t salsa20[4] = {2, 0, 0, 0};
        headerField(2, kChaCha20, 16);
        headerField(3, compression, 4);
        headerField(4, kMasterSeed, 32);
        headerField(5, kTransformSeed, 32);
        headerField(6, rounds, 8);
        headerField(7, kIv, 12);
        headerField(8, streamKey.data(), streamKey.size());
        headerField(9, kStartBytes, 32);
        headerField(10, salsa20, 4);
        headerField(0, "\r\n\r\n", 4);

        ByteBuffer plain;
        append(plain, kStartBytes, 32);
        constexpr size_t kBlock = 1 << 16;
        for (size_t offset = 0, index = 0;; offset += kBlock, ++index) {
            const size_t length = offset < body.size() ? std::min(kBlock, body.size() - offset) : 0;
            put32(plain, uint32_t(index));
            uint8_t digest[32] = {};
            if (length > 0)
                KdbxCrypto::sha256(body.data() + offset, length, digest);
            append(plain, digest, 32);
            put32(plain, uint32_t(length));
            append(plain, body.data() + offset, length);
            if (length == 0)
                break;
        }
        uint8_t cipherKey[32], hmacBase[64];
        keys(key, cipherKey, hmacBase);
        ByteBuffer encrypted;
        KdbxCrypto::chacha20(cipherKey, kIv, plain.data(), plain.size(), encrypted);
        ByteBuffer out = header;
        append(out, encrypted.data(), encrypted.size());
        return out;
    }

    // The XML of a small database (a group "Sub" below the root, the entries
    // "One" and "Two") whose protected values "first-secret" and "2468" are
    // hidden by the inner stream (ChaCha20 for 4.x, Salsa20 for 3.1) under
    // streamKey. "One" names attachment 0, which a 4.x inner header or, with
    // metaBinary, the Meta binaries ("Hi!") hold.
    static std::string sampleXml(uint32_t streamId, const ByteBuffer& streamKey, bool metaBinary)
    {
        InnerStream stream;
        if (!stream.init(streamId, streamKey))
            return {};
        auto hide = [&](std::string value) {
            stream.apply(reinterpret_cast<uint8_t*>(value.data()), value.size());
            return Base64::encode(reinterpret_cast<const uint8_t*>(value.data()), value.size());
        };
        // In document order: the key stream is consumed in that order.
        const std::string first = hide("first-secret");
        const std::string second = hide("2468");
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Meta>";
        if (metaBinary)
            xml += "<Binaries><Binary ID=\"0\" Compressed=\"False\">SGkh</Binary></Binaries>";
        xml += "</Meta><Root><Group><Name>Root</Name>"
               "<Entry><String><Key>Title</Key><Value>One</Value></String>"
               "<String><Key>Password</Key><Value Protected=\"True\">" +
               first +
               "</Value></String>"
               "<Binary><Key>a.txt</Key><Value Ref=\"0\"/></Binary></Entry>"
               "<Group><Name>Sub</Name><Entry><String><Key>Title</Key><Value>Two</Value></String>"
               "<String><Key>PIN</Key><Value Protected=\"True\">" +
               second +
               "</Value></String></Entry></Group>"
               "</Group></Root></KeePassFile>\n";
        return xml;
    }

    static void put32(ByteBuffer& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    static void put64(ByteBuffer& b, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    static void append(ByteBuffer& b, const ByteBuffer& more) { b.insert(b.end(), more.begin(), more.end()); }
    static void append(ByteBuffer& b, const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        b.insert(b.end(), p, p + size);
    }

private:
    static constexpr uint8_t kChaCha20[16] = {0xd6, 0x03, 0x8a, 0x2b, 0x8b, 0x6f, 0x4c, 0xb5,
                                              0xa5, 0x24, 0x33, 0x9a, 0x31, 0xdb, 0xb5, 0x9a};
    static constexpr uint8_t kMasterSeed[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    static constexpr uint8_t kTransformSeed[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4,
                                                   3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8};
    static constexpr uint8_t kStartBytes[32] = {0x5a, 0xa5, 0x5a, 0xa5, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                13,   14,   15,   16,   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    static constexpr uint8_t kIv[12] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111};

    template <typename Fill> static void field(ByteBuffer& out, uint8_t id, uint32_t length, Fill fill)
    {
        out.push_back(id);
        put32(out, length);
        fill(out);
    }

    static void variant(ByteBuffer& d, uint8_t type, const char* name, const void* value, size_t size)
    {
        d.push_back(type);
        put32(d, uint32_t(std::strlen(name)));
        append(d, name, std::strlen(name));
        put32(d, uint32_t(size));
        append(d, value, size);
    }

    // The cipher key and the HMAC base key of the composite key under
    // AES-KDF of one round with the fixed seeds.
    static void keys(const CompositeKey& key, uint8_t cipherKey[32], uint8_t hmacBase[64])
    {
        uint8_t raw[32], transformed[32];
        key.raw(raw);
        if (!KdbxCrypto::aesKdf(raw, kTransformSeed, 1, transformed))
            std::memset(transformed, 0, 32);
        uint8_t joined[65];
        std::memcpy(joined, kMasterSeed, 32);
        std::memcpy(joined + 32, transformed, 32);
        KdbxCrypto::sha256(joined, 64, cipherKey);
        joined[64] = 1;
        KdbxCrypto::sha512(joined, 65, hmacBase);
    }

    static ByteBuffer gzip(const ByteBuffer& data)
    {
        z_stream z{};
        ByteBuffer out(compressBound(uLong(data.size())) + 64);
        if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return {};
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = uInt(data.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        const int result = deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return result == Z_STREAM_END ? out : ByteBuffer{};
    }
};
