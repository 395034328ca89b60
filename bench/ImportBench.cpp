// Importing a KeePass database of 10,000 entries (KDBX 4, Argon2d with
// KeePassXC's default 64 MiB and 2 lanes, 10 passes; ChaCha20; protected passwords and a custom field each, 100
// groups): the key derivation alone, reading the whole file, and reading it
// into an archive of the built-in forms. Reading should take little more
// than the key derivation.
//
// The database is written here (no KeePass program is needed) with the same
// steps a KDBX 4 writer takes: header with its checksum and HMAC, the HMAC
// block stream, the cipher, the inner header and stream.
#include <cstdint>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/DataLib/DataLib.h"
#include "Common/Interchange/ArchiveImporter.h"
#include "Common/Interchange/Base64.h"
#include "Common/Interchange/InnerStream.h"
#include "Common/Interchange/KdbxCrypto.h"
#include "Common/Interchange/KdbxReader.h"

namespace {

// A multiple of kGroups, so each group gets the same number of entries, here 100.
constexpr int kEntries = 10000;
constexpr int kGroups = 100;
// In bytes, as the file header stores it; the calls to argon2 divide by 1024 because they take
// kibibytes, here 65,536.
constexpr uint64_t kMemory = uint64_t(64) << 20;
constexpr uint64_t kIterations = 10;
constexpr uint32_t kLanes = 2;

// Writes the low byte first whatever the byte order of the machine: 0x00040000 becomes 00 00 04
// 00. KDBX stores its integers this way.
void put32(ByteBuffer& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(ByteBuffer& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putBytes(ByteBuffer& b, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + size);
}
// Appends one entry of the key derivation parameters: type, name length, name, value length,
// value. The name goes in without its closing zero, since the length before it marks its end.
void variant(ByteBuffer& d, uint8_t type, const char* name, const ByteBuffer& value)
{
    d.push_back(type);
    put32(d, static_cast<uint32_t>(std::strlen(name)));
    putBytes(d, name, std::strlen(name));
    put32(d, static_cast<uint32_t>(value.size()));
    putBytes(d, value.data(), value.size());
}

struct Database {
    ByteBuffer file;
    // Kept beside the file so that the benchmark of the key derivation alone can repeat the
    // derivation with the same input.
    ByteBuffer salt;
};

const Database& database()
{
    // Built on the first call and shared by the benchmarks afterwards. Each of them calls this
    // before its timing loop, so the cost of writing the database is not measured.
    static const Database db = [] {
        Database out;
        uint8_t seed[32], iv[12], streamKey[64];
        out.salt.resize(32);
        // Fixed patterns in place of random bytes make the file identical in every run. Values
        // above 255 wrap: the last salt byte is 31 * 13 + 5 = 408, stored as 152.
        for (int i = 0; i < 32; ++i) {
            seed[i] = static_cast<uint8_t>(i * 7 + 1);
            out.salt[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + 5);
        }
        for (int i = 0; i < 12; ++i)
            iv[i] = static_cast<uint8_t>(i + 100);
        for (int i = 0; i < 64; ++i)
            streamKey[i] = static_cast<uint8_t>(i * 3);

        ByteBuffer kdf;
        kdf.push_back(0x00);
        kdf.push_back(0x01);
        static const uint8_t argon2d[16] = {0xef, 0x63, 0x6d, 0xdf, 0x8c, 0x29, 0x44, 0x4b,
                                            0x91, 0xf7, 0xa9, 0xa4, 0x03, 0xe3, 0x0a, 0x0c};
        ByteBuffer v;
        // The values written from here on must be those passed to argon2 below. The reader derives
        // its key from what the header says, and a difference would give it another key.
        variant(kdf, 0x42, "$UUID", ByteBuffer(argon2d, argon2d + 16));
        variant(kdf, 0x42, "S", out.salt);
        v.clear();
        put32(v, kLanes);
        variant(kdf, 0x04, "P", v);
        v.clear();
        put64(v, kMemory);
        variant(kdf, 0x05, "M", v);
        v.clear();
        put64(v, kIterations);
        variant(kdf, 0x05, "I", v);
        v.clear();
        put32(v, 0x13);
        variant(kdf, 0x04, "V", v);
        // A single zero byte where the next type would stand closes the list.
        kdf.push_back(0);

        static const uint8_t chacha[16] = {0xd6, 0x03, 0x8a, 0x2b, 0x8b, 0x6f, 0x4c, 0xb5,
                                           0xa5, 0x24, 0x33, 0x9a, 0x31, 0xdb, 0xb5, 0x9a};
        ByteBuffer header;
        put32(header, 0x9AA2D903);
        put32(header, 0xB54BFB67);
        put32(header, 0x00040000);
        // Every header field is an identifier byte, a four-byte length and the data. The field
        // with identifier 0 has to come last because it ends the header.
        auto field = [&](uint8_t id, const void* data, size_t size) {
            header.push_back(id);
            put32(header, static_cast<uint32_t>(size));
            putBytes(header, data, size);
        };
        const uint8_t none[4] = {0, 0, 0, 0};
        field(2, chacha, 16);
        // Tells the reader that the payload is not compressed; the XML is indeed encrypted just as
        // it is built.
        field(3, none, 4);
        field(4, seed, 32);
        field(7, iv, 12);
        field(11, kdf.data(), kdf.size());
        field(0, "\r\n\r\n", 4);

        uint8_t composite[32];
        CompositeKey key;
        key.setPassword(DLString(u"bench"));
        key.raw(composite);
        uint8_t transformed[32];
        // There is no benchmark state to report to at this point, so a failure ends the program.
        if (!KdbxCrypto::argon2(false, composite, out.salt, kLanes, uint32_t(kMemory / 1024), uint32_t(kIterations),
                                0x13, {}, {}, transformed))
            std::abort();
        // Holds the seed in bytes 0 to 31, the derived key in 32 to 63 and a 1 in byte 64. The
        // cipher key is the hash of the first 64 bytes, while the base of the HMAC keys is the
        // hash of all 65.
        uint8_t joined[65];
        std::memcpy(joined, seed, 32);
        std::memcpy(joined + 32, transformed, 32);
        uint8_t cipherKey[32];
        KdbxCrypto::sha256(joined, 64, cipherKey);
        joined[64] = 1;
        uint8_t hmacBase[64];
        KdbxCrypto::sha512(joined, 65, hmacBase);

        // Inner header and XML.
        ByteBuffer payload;
        // The inner header names the stream cipher by the number 3, gives its 64-byte key and
        // closes with an empty entry. Number and key must agree with the init call below, or the
        // protected values would not decode.
        payload.push_back(1);
        put32(payload, 4);
        put32(payload, 3);
        payload.push_back(2);
        put32(payload, 64);
        putBytes(payload, streamKey, 64);
        payload.push_back(0);
        put32(payload, 0);
        InnerStream stream;
        if (!stream.init(3, ByteBuffer(streamKey, streamKey + 64)))
            std::abort();
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeePassFile><Meta><Generator>bench</Generator>"
                          "</Meta><Root><Group><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID><Name>Root</Name>\n";
        // Works on a copy, encrypts it in place and returns it as Base64. Each call moves the
        // shared key stream on by the length of the value, so the result depends on the calls made
        // before it.
        auto protect = [&](const std::string& value) {
            std::string bytes = value;
            stream.apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
            return Base64::encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        };
        for (int g = 0; g < kGroups; ++g) {
            xml += "<Group><Name>Group " + std::to_string(g) + "</Name><IconID>48</IconID>\n";
            // Deals the entries out in strides: group 0 gets 0, 100, 200 and so on up to 9900.
            // Entry 0 is thus the first entry of the first group, where BM_ReadDatabase looks for
            // it.
            for (int e = g; e < kEntries; e += kGroups) {
                const std::string n = std::to_string(e);
                // In document order: the key stream is consumed in that order.
                const std::string password = protect("pw-" + n + "-secret");
                // Password and account are encrypted in separate statements because C++ leaves the
                // order of calls within one chain of additions open.
                const std::string account = protect("acct-" + n);
                xml += "<Entry><IconID>0</IconID><Times><CreationTime>2024-01-02T03:04:05Z</CreationTime>"
                       "<LastModificationTime>2024-02-03T04:05:06Z</LastModificationTime></Times>"
                       "<String><Key>Title</Key><Value>Entry " +
                       n +
                       "</Value></String>"
                       "<String><Key>UserName</Key><Value>user" +
                       n +
                       "@example.org</Value></String>"
                       "<String><Key>Password</Key><Value Protected=\"True\">" +
                       password + "</Value></String><String><Key>URL</Key><Value>https://site" + n +
                       ".example.org/login</Value>"
                       "</String><String><Key>Notes</Key><Value>Note of entry " +
                       n +
                       "</Value></String>"
                       "<String><Key>Account</Key><Value Protected=\"True\">" +
                       account + "</Value></String></Entry>\n";
            }
            xml += "</Group>\n";
        }
        xml += "</Group></Root></KeePassFile>\n";
        putBytes(payload, xml.data(), xml.size());
        ByteBuffer encrypted;
        // The inner header is encrypted together with the XML, so the key of the inner stream does
        // not appear in the file in plain form.
        KdbxCrypto::chacha20(cipherKey, iv, payload.data(), payload.size(), encrypted);

        out.file = header;
        uint8_t digest[32];
        // The header is followed by its plain hash and then by its HMAC. Both cover the header
        // bytes exactly as written, so it must not change after this point.
        KdbxCrypto::sha256(header.data(), header.size(), digest);
        putBytes(out.file, digest, 32);
        uint8_t blockKey[64];
        // The largest index is reserved for the header; the blocks count from 0 and so do not
        // share its key.
        KdbxCrypto::blockKey(hmacBase, UINT64_MAX, blockKey);
        KdbxCrypto::hmacSha256(blockKey, 64, header.data(), header.size(), digest);
        putBytes(out.file, digest, 32);
        constexpr size_t kBlock = 1 << 20;
        uint64_t index = 0;
        for (size_t offset = 0;; offset += kBlock, ++index) {
            // Full blocks come first, then the rest, then an empty block that ends the stream. A
            // payload of 2.5 MiB gives 1,048,576, 1,048,576, 524,288 and 0 bytes. The comparison
            // comes before the subtraction, which would wrap around once offset has passed the
            // end.
            const size_t length = offset < encrypted.size() ? std::min(kBlock, encrypted.size() - offset) : 0;
            // The HMAC covers the index, the length and the data, but the index is not stored. The
            // reader counts for itself, so a block moved to another place would not verify.
            ByteBuffer input;
            put64(input, index);
            put32(input, static_cast<uint32_t>(length));
            putBytes(input, encrypted.data() + offset, length);
            KdbxCrypto::blockKey(hmacBase, index, blockKey);
            KdbxCrypto::hmacSha256(blockKey, 64, input.data(), input.size(), digest);
            putBytes(out.file, digest, 32);
            put32(out.file, static_cast<uint32_t>(length));
            putBytes(out.file, encrypted.data() + offset, length);
            if (length == 0)
                break;
        }
        return out;
    }();
    return db;
}

// Must be the password used in database(), otherwise the file does not open.
CompositeKey benchKey()
{
    CompositeKey key;
    key.setPassword(DLString(u"bench"));
    return key;
}

void BM_KeyDerivationOnly(benchmark::State& state)
{
    const Database& db = database();
    uint8_t composite[32], out[32];
    benchKey().raw(composite);
    for (auto _ : state) {
        // Uses the same salt, memory, passes and lanes as the file, so this time can be set
        // against the two benchmarks below.
        if (!KdbxCrypto::argon2(false, composite, db.salt, kLanes, uint32_t(kMemory / 1024), uint32_t(kIterations),
                                0x13, {}, {}, out))
            state.SkipWithError("argon2");
        benchmark::DoNotOptimize(out);
    }
}
// Wall-clock time also covers work that is done on other threads while this one waits.
BENCHMARK(BM_KeyDerivationOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadDatabase(benchmark::State& state)
{
    const Database& db = database();
    const CompositeKey key = benchKey();
    {
        // The protected values come out as written.
        ImportedData data;
        // Checked once, outside the timing. The account value follows the password in the key
        // stream, so it comes out right only if the reader has moved through the stream in step.
        if (KdbxReader::read(db.file.data(), db.file.size(), key, data) != InterchangeError::Ok ||
            data.root.groups.empty() || data.root.groups[0].entries.empty() ||
            data.root.groups[0].entries[0].value(ImportedEntry::kPassword) != DLString(u"pw-0-secret") ||
            data.root.groups[0].entries[0].value(u"Account") != DLString(u"acct-0"))
            state.SkipWithError("values");
    }
    for (auto _ : state) {
        // A new result for each pass, so nothing is carried over; releasing it is part of the
        // measured time.
        ImportedData data;
        if (KdbxReader::read(db.file.data(), db.file.size(), key, data) != InterchangeError::Ok ||
            data.entryCount() != kEntries)
            state.SkipWithError("read");
    }
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_ReadDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportDatabase(benchmark::State& state)
{
    const Database& db = database();
    const CompositeKey key = benchKey();
    for (auto _ : state) {
        // Making the archive and setting its password is kept out of the time, which covers
        // reading the file and the import.
        state.PauseTiming();
        DataLib lib;
        if (lib.newArchive(true, DLString(u"English (Default)"), 156, "XMLFORMS") != 0 ||
            lib.enterPassword(DLString(u"archive")) != 0)
            state.SkipWithError("archive");
        state.ResumeTiming();
        ImportedData data;
        if (KdbxReader::read(db.file.data(), db.file.size(), key, data) != InterchangeError::Ok)
            state.SkipWithError("read");
        ArchiveImporter importer(lib, data, {});
        ArchiveImporter::Summary summary;
        // The archive must hold exactly one item per entry, so an entry that was dropped or
        // imported twice shows up here.
        if (importer.apply(summary) != InterchangeError::Ok || lib.items().size() != size_t(kEntries))
            state.SkipWithError("import");
    }
    state.counters["entries"] = kEntries;
}
// The number of passes is fixed at three instead of being left to the library.
BENCHMARK(BM_ImportDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
