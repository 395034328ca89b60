// Databases written by keepassxc-cli (tests/data/import/make-fixtures.sh):
// every key derivation, cipher and kind of key file reads to the same
// content; damaged and hostile files give one clear code each, also in the
// parts behind the authentication (inner header, compression, hashed blocks),
// which are reached through databases written around a chosen payload.

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include "Common/Interchange/InnerStream.h"
#include "Common/Interchange/KdbxReader.h"
#include "tests/Interchange/InterchangeTestSupport.h"
#include "tests/Interchange/KdbxTestWriter.h"

namespace {

// One row per database file. A null password or keyFile means that part is not in the key;
// version, chacha20 and kdf are what the reader must report for the header.
struct Fixture {
    const char* file;
    const char* password;
    const char* keyFile;
    uint32_t version;
    bool chacha20;
    KdbxReader::Header::Kdf kdf;
};

// The version holds the major number in the upper 16 bits and the minor in the lower, so
// 0x00030001 is 3.1. Rows may be added at the end, but CostlyKeyDerivationIsRefused picks its key
// by index 2.
const Fixture kFixtures[] = {
    {"kdbx3-aeskdf.kdbx", "fixture", nullptr, 0x00030001, false, KdbxReader::Header::AesKdf},
    {"kdbx3-aeskdf-keyfile.kdbx", "fixture", "key-32.bin", 0x00030001, false, KdbxReader::Header::AesKdf},
    {"kdbx4-argon2d-aes.kdbx", "fixture", nullptr, 0x00040000, false, KdbxReader::Header::Argon2d},
    {"kdbx4-argon2id-chacha20.kdbx", "fixture", nullptr, 0x00040000, true, KdbxReader::Header::Argon2id},
    {"kdbx4-aeskdf-aes.kdbx", "fixture", nullptr, 0x00040000, false, KdbxReader::Header::AesKdf},
    {"kdbx4-argon2id-aes-keyv2.kdbx", "fixture", "key-v2.keyx", 0x00040000, false, KdbxReader::Header::Argon2id},
    {"kdbx4-keyv1.kdbx", "fixture", "key-v1.keyx", 0x00040000, true, KdbxReader::Header::Argon2d},
    {"kdbx4-key32-only.kdbx", nullptr, "key-32.bin", 0x00040000, false, KdbxReader::Header::Argon2d},
    {"kdbx4-keyhex.kdbx", "fixture", "key-hex.txt", 0x00040000, false, KdbxReader::Header::Argon2d},
    {"kdbx4-keyother.kdbx", "fixture", "key-other.dat", 0x00040000, false, KdbxReader::Header::Argon2d},
};

// Uses EXPECT because ASSERT needs a function returning void. After a failed load the test goes on
// with whatever is in the buffer, so look at the first failure reported.
ByteBuffer load(const std::string& name)
{
    ByteBuffer data;
    EXPECT_EQ(InterchangeError::Ok, ImportSource::load(importPath(name), data));
    return data;
}

CompositeKey keyOf(const Fixture& f)
{
    CompositeKey key;
    if (f.password)
        key.setPassword(DLString::fromUtf8(f.password));
    if (f.keyFile)
        EXPECT_EQ(InterchangeError::Ok, key.addKeyFilePath(importPath(f.keyFile)));
    return key;
}

// Each test of this class runs once per row of kFixtures, so a new file needs the same content as
// the others to pass.
class KdbxFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(KdbxFixture, ReadsTheWholeContent)
{
    const Fixture& f = GetParam();
    const ByteBuffer data = load(f.file);
    ImportedData out;
    KdbxReader::Header header;
    ASSERT_EQ(InterchangeError::Ok, KdbxReader::read(data.data(), data.size(), keyOf(f), out, &header));
    EXPECT_EQ(f.version, header.version);
    EXPECT_EQ(f.chacha20, header.chacha20);
    EXPECT_EQ(f.kdf, header.kdf);
    EXPECT_TRUE(out.encryptedSource);

    // The three entries are the mail account, the note and the card; the two groups are Bank and
    // Bank/Cards. The old revision and the recycled entry must not appear among them, only in
    // their own counters.
    EXPECT_EQ(3u, out.entryCount());
    EXPECT_EQ(2u, out.groupCount());
    EXPECT_EQ(1u, out.historyLeftOut);
    EXPECT_EQ(1u, out.recycledLeftOut);
    EXPECT_EQ(2u, out.attachmentCount());

    const ImportedEntry* mail = entryNamed(out.root, "Mail account");
    ASSERT_NE(nullptr, mail);
    EXPECT_EQ("alice@example.org", utf8(mail->value(ImportedEntry::kUserName)));
    EXPECT_EQ("s3cret-mail", utf8(mail->value(ImportedEntry::kPassword)));
    EXPECT_EQ("https://mail.example.org", utf8(mail->value(ImportedEntry::kUrl)));
    // The expiry is compared as ISO 8601 text in UTC, whereas the two times below are seconds
    // since 1970.
    EXPECT_EQ("2027-06-30T12:00:00Z", utf8(mail->value(ImportedEntry::kExpires)));
    EXPECT_EQ(1704164645, mail->created);  // 2024-01-02T03:04:05Z
    EXPECT_EQ(1706933106, mail->modified); // 2024-02-03T04:05:06Z

    const ImportedEntry* note = entryNamed(out.root, "Shopping list");
    ASSERT_NE(nullptr, note);
    EXPECT_EQ(ImportedEntry::Note, note->kind);
    EXPECT_EQ("Milk\nBread", utf8(note->value(ImportedEntry::kNotes)));

    const ImportedGroup* cards = groupAt(out.root, "Bank/Cards");
    ASSERT_NE(nullptr, cards);
    const ImportedEntry* visa = entryNamed(*cards, "Visa");
    ASSERT_NE(nullptr, visa);
    EXPECT_EQ("pin-1234", utf8(visa->value(ImportedEntry::kPassword)));
    EXPECT_EQ("4111 1111 1111 1111", utf8(visa->value(u"Card number")));
    EXPECT_EQ("987", utf8(visa->value(u"CVV")));
    EXPECT_EQ("otpauth://totp/Bank:alice?secret=JBFHX9CSUMMI2IFV&period=30&digits=6&issuer=Bank",
              utf8(visa->value(u"otp")));
    EXPECT_EQ("bank,card", utf8(visa->value(ImportedEntry::kTags)));
    EXPECT_EQ(66, visa->icon);
    // Compares in both directions: the three named fields must be marked secret, and every other
    // field of the entry must not be, so a reader that marks everything fails too.
    for (const ImportedField& field : visa->fields) {
        const bool secret = field.name == DLString(u"CVV") || field.name == DLString(u"otp") ||
                            field.name == DLString(ImportedEntry::kPassword);
        EXPECT_EQ(secret, field.secret) << utf8(field.name);
    }
    ASSERT_EQ(2u, visa->attachments.size());
    for (const ImportedAttachment& a : visa->attachments) {
        const std::string content(a.data->begin(), a.data->end());
        // The order of the attachments is left open, so the content to expect is chosen by name.
        if (a.name == DLString(u"statement.txt"))
            EXPECT_EQ("Hello, attachment!\n", content);
        else
            EXPECT_EQ(std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\xff", 11), content);
    }
}

TEST_P(KdbxFixture, WrongKeyIsRefused)
{
    const Fixture& f = GetParam();
    const ByteBuffer data = load(f.file);
    // Only the password differs; a key file, where the row has one, stays the right one. For
    // kdbx4-key32-only.kdbx, which has no password, this adds a part that does not belong to the
    // key.
    CompositeKey wrong = keyOf(f);
    wrong.setPassword(DLString(u"not the password"));
    ImportedData out;
    EXPECT_EQ(InterchangeError::WrongKey, KdbxReader::read(data.data(), data.size(), wrong, out));
    EXPECT_EQ(0u, out.entryCount());
}

INSTANTIATE_TEST_SUITE_P(KeePassXC, KdbxFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             std::string name = info.param.file;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and they must be unique. "kdbx4-argon2d-aes.kdbx" becomes
                             // "kdbx4_argon2d_aes", so two files must not differ only in their
                             // extension or in '-' against '_'.
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// Damage of every part of a file, each with its one code.
TEST(KdbxReader, DamagedFilesGiveOneCodeEach)
{
    // Both files open with the password alone, so one key serves all cases below and a failure
    // comes from the damage.
    const ByteBuffer v4 = load("kdbx4-argon2d-aes.kdbx");
    const ByteBuffer v3 = load("kdbx3-aeskdf.kdbx");
    CompositeKey key;
    key.setPassword(DLString(u"fixture"));

    struct Case {
        const char* what;
        const ByteBuffer* base;
        // A std::function lets lambdas that capture the offset of the blocks stand in the same
        // table as those that capture nothing.
        std::function<void(ByteBuffer&)> damage;
        InterchangeError expected;
    };
    // Offsets of the KDBX 4 file: header fields start at 12; the block
    // stream follows the header, its checksum and its HMAC.
    auto headerEnd = [](const ByteBuffer& d) {
        // Bytes 0 to 7 hold the two signatures and 8 to 11 the version. Each field is an id byte,
        // a 4-byte little-endian length and the data.
        size_t p = 12;
        while (true) {
            const uint8_t id = d[p];
            // The top byte is widened to unsigned before the shift, since shifting an int by 24
            // could reach its sign bit.
            const uint32_t len = d[p + 1] | (d[p + 2] << 8) | (d[p + 3] << 16) | (uint32_t(d[p + 4]) << 24);
            // The step comes before the test of the id, so the data of the closing field (id 0) is
            // skipped as well. There is no bounds check: call this on an undamaged file only.
            p += 5 + len;
            if (id == 0)
                return p;
        }
    };
    // The 64 bytes are the SHA-256 of the header and its HMAC, 32 each. A block then holds a
    // 32-byte HMAC, a 4-byte length and its data.
    const size_t blocks = headerEnd(v4) + 64;
    // Counted from the first block, offset 0 is in the HMAC, 35 is the top byte of the length and
    // 40 the fifth byte of data. The closing block has no data and so takes 32 + 4 = 36 bytes,
    // which is what "final block missing" cuts off. "Cut in a block" leaves 100 - 36 = 64 bytes of
    // data.
    const std::vector<Case> cases = {
        {"empty", &v4, [](ByteBuffer& d) { d.clear(); }, InterchangeError::NotKdbx},
        {"other file", &v4, [](ByteBuffer& d) { d[0] ^= 0xFF; }, InterchangeError::NotKdbx},
        {"KeePass 1", &v4, [](ByteBuffer& d) { d[4] = 0x65; }, InterchangeError::UnsupportedVersion},
        {"version 5", &v4, [](ByteBuffer& d) { d[10] = 5; }, InterchangeError::UnsupportedVersion},
        {"signature only", &v4, [](ByteBuffer& d) { d.resize(12); }, InterchangeError::Truncated},
        {"cut in the header", &v4, [](ByteBuffer& d) { d.resize(60); }, InterchangeError::Truncated},
        {"huge header field", &v4,
         [](ByteBuffer& d) {
             // The first field has its id at 12 and its length at 13 to 16, which becomes
             // 0x7FFFFFFF, far more than the file holds.
             d[13] = 0xFF;
             d[14] = 0xFF;
             d[15] = 0xFF;
             d[16] = 0x7F;
         },
         InterchangeError::Truncated},
        {"Twofish", &v4,
         [](ByteBuffer& d) {
             static const uint8_t twofish[16] = {0xad, 0x68, 0xf2, 0x9f, 0x57, 0x6f, 0x4b, 0xb9,
                                                 0xa3, 0x6a, 0xd4, 0x7a, 0xf9, 0x65, 0x34, 0x6c};
             // The value of the first field starts at 12 + 5 = 17, and in this file that field is
             // the cipher. The header checksum is not renewed, so the cipher must be reported
             // ahead of the checksum mismatch; the same holds for "unknown cipher".
             std::memcpy(&d[17], twofish, 16);
         },
         InterchangeError::Twofish},
        {"unknown cipher", &v4, [](ByteBuffer& d) { d[17] ^= 1; }, InterchangeError::UnsupportedCipher},
        {"header checksum", &v4, [&](ByteBuffer& d) { d[blocks - 64] ^= 1; }, InterchangeError::DamagedHeader},
        {"cut before the blocks", &v4, [&](ByteBuffer& d) { d.resize(blocks - 10); }, InterchangeError::Truncated},
        {"block HMAC", &v4, [&](ByteBuffer& d) { d[blocks] ^= 1; }, InterchangeError::BlockHmac},
        {"block data", &v4, [&](ByteBuffer& d) { d[blocks + 40] ^= 1; }, InterchangeError::BlockHmac},
        {"huge block length", &v4, [&](ByteBuffer& d) { d[blocks + 35] = 0x7F; }, InterchangeError::Truncated},
        {"cut in a block", &v4, [&](ByteBuffer& d) { d.resize(blocks + 100); }, InterchangeError::Truncated},
        {"final block missing", &v4, [](ByteBuffer& d) { d.resize(d.size() - 36); }, InterchangeError::Truncated},
        {"3.1 cut in the payload", &v3, [](ByteBuffer& d) { d.resize(d.size() - 7); }, InterchangeError::Truncated},
        {"3.1 last block damaged", &v3, [](ByteBuffer& d) { d[d.size() - 20] ^= 1; }, InterchangeError::WrongKey},
        {"3.1 huge rounds", &v3,
         [](ByteBuffer& d) {
             // The transform-rounds field (id 6, 8 bytes) of the header.
             size_t p = 12;
             // Fields in a 3.1 header have a 2-byte length, so the step is 3 plus the length
             // instead of 5 plus the length.
             while (d[p] != 6)
                 p += 3 + (d[p + 1] | (d[p + 2] << 8));
             // All eight bytes set give 2^64 - 1 rounds. The reader has to refuse the number
             // itself, as deriving the key would not end in any useful time.
             for (int i = 0; i < 8; ++i)
                 d[p + 3 + i] = 0xFF;
         },
         InterchangeError::KdfTooCostly},
    };
    for (const Case& c : cases) {
        // Every case damages its own copy, so the shared base stays whole for the next one.
        ByteBuffer data = *c.base;
        c.damage(data);
        ImportedData out;
        EXPECT_EQ(c.expected, KdbxReader::read(data.data(), data.size(), key, out)) << c.what;
        EXPECT_EQ(0u, out.entryCount()) << c.what;
        // Each expected code must also have a message of its own, not the fallback text.
        EXPECT_STRNE("Unknown error", interchangeMessage(c.expected));
    }
}

std::string innerXml(uint32_t streamId, const ByteBuffer& streamKey, bool metaBinary)
{
    return KdbxTestWriter::sampleXml(streamId, streamKey, metaBinary);
}

ByteBuffer bytesOf(const std::string& text)
{
    return ByteBuffer(text.begin(), text.end());
}

// The same key encrypts the protected values in the XML and is stored in the file for the reader.
// If the two differed, the file would still open but the passwords would come out as noise.
const ByteBuffer kStreamKey4(64, 0x5c);
const ByteBuffer kStreamKey3(32, 0x3a);

// Builds what version 4 encrypts: the inner header with stream, stream key and attachments,
// directly followed by the XML. Compression and encryption are left to KdbxTestWriter::version4.
ByteBuffer payload4(const std::vector<ByteBuffer>& binaries, const std::string& xml)
{
    ByteBuffer payload = KdbxTestWriter::innerHeader(InnerStream::ChaCha20, kStreamKey4, binaries);
    KdbxTestWriter::append(payload, xml.data(), xml.size());
    return payload;
}

CompositeKey writerKey()
{
    CompositeKey key;
    key.setPassword(DLString(u"written"));
    return key;
}

// A database written around its payload reads back whole in both versions,
// compressed or not: the protected values in document order, the attachment
// from the inner header (4.x) or the Meta binaries (3.1).
TEST(KdbxReader, WrittenPayloadsReadBack)
{
    for (const int version : {3, 4})
        for (const bool gzip : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (gzip ? " gzip" : " plain"));
            KdbxTestWriter::Options options;
            // Here the flag in the header and the real compression agree;
            // DamagedPayloadsGiveOneCodeEach sets them apart on purpose.
            options.compressed = options.gzip = gzip;
            // The stream named in the XML call must match the one the file declares. Version 4
            // puts it in the inner header with the attachments; version 3 gets the stream key as
            // an argument of its own and carries the attachment inside the XML.
            const ByteBuffer file =
                version == 4
                    ? KdbxTestWriter::version4(
                          writerKey(), payload4({bytesOf("Hi!")}, innerXml(InnerStream::ChaCha20, kStreamKey4, false)),
                          options)
                    : KdbxTestWriter::version3(writerKey(), bytesOf(innerXml(InnerStream::Salsa20, kStreamKey3, true)),
                                               kStreamKey3, options);
            ImportedData out;
            KdbxReader::Header header;
            ASSERT_EQ(InterchangeError::Ok, KdbxReader::read(file.data(), file.size(), writerKey(), out, &header));
            EXPECT_EQ(version == 4 ? 0x00040000u : 0x00030001u, header.version);
            EXPECT_EQ(gzip, header.compressed);
            EXPECT_EQ(2u, out.entryCount());
            const ImportedEntry* one = entryNamed(out.root, "One");
            ASSERT_NE(nullptr, one);
            EXPECT_EQ("first-secret", utf8(one->value(ImportedEntry::kPassword)));
            ASSERT_EQ(1u, one->attachments.size());
            EXPECT_EQ("Hi!", std::string(one->attachments[0].data->begin(), one->attachments[0].data->end()));
            const ImportedGroup* sub = groupAt(out.root, "Sub");
            ASSERT_NE(nullptr, sub);
            const ImportedEntry* two = entryNamed(*sub, "Two");
            ASSERT_NE(nullptr, two);
            EXPECT_EQ("2468", utf8(two->value(u"PIN")));
        }
}

// Damage behind the authentication: each case one code, nothing handed out.
TEST(KdbxReader, DamagedPayloadsGiveOneCodeEach)
{
    const std::string xml4 = innerXml(InnerStream::ChaCha20, kStreamKey4, false);
    const std::string xml3 = innerXml(InnerStream::Salsa20, kStreamKey3, true);
    // Three ways to write a payload: plain, compressed with the flag set, and flagged as
    // compressed while the bytes are not.
    KdbxTestWriter::Options plain;
    KdbxTestWriter::Options gzip;
    gzip.compressed = gzip.gzip = true;
    KdbxTestWriter::Options flagOnly;
    flagOnly.compressed = true;
    auto v4 = [&](const ByteBuffer& payload, const KdbxTestWriter::Options& options) {
        return KdbxTestWriter::version4(writerKey(), payload, options);
    };
    auto v3 = [&](const std::string& xml, const KdbxTestWriter::Options& options) {
        return KdbxTestWriter::version3(writerKey(), bytesOf(xml), kStreamKey3, options);
    };
    // Offset of the 3.1 payload: after the header (fields of id and 2-byte
    // length, ending with id 0).
    auto payloadStart3 = [](const ByteBuffer& d) {
        // Walks to the field with id 0 and then steps over that one too, because it can carry
        // data. A closing field of 4 bytes at p puts the payload at p + 7.
        size_t p = 12;
        while (d[p] != 0)
            p += 3 + (d[p + 1] | (d[p + 2] << 8));
        return p + 3 + (d[p + 1] | (d[p + 2] << 8));
    };
    // ChaCha20 is a stream cipher: a flipped bit of the 3.1 ciphertext flips
    // that bit of the decrypted stream start bytes, block index, hash or data.
    auto flip3 = [&](ByteBuffer d, size_t at, uint8_t mask = 1) {
        // The file is taken by value, so it is a fresh one that gets changed. Decrypted, the
        // payload is 32 stream start bytes, then blocks of index (4), hash (32), length (4) and
        // data, which makes 32 the index, 36 the hash, 68 the length and 72 the data of the first
        // block.
        d[payloadStart3(d) + at] ^= mask;
        return d;
    };
    // This header and the next are complete but for one thing, and withXml adds good XML behind
    // them, so the code can only come from the stream key or the stream number.
    ByteBuffer noKey = KdbxTestWriter::innerHeader(InnerStream::ChaCha20, {}, {});
    ByteBuffer unknownStream = KdbxTestWriter::innerHeader(7, kStreamKey4, {});
    ByteBuffer binaryWithoutFlag;
    // A binary field (id 3) starts its data with a flag byte, so a length of 0 leaves no room even
    // for that.
    binaryWithoutFlag.push_back(3);
    KdbxTestWriter::put32(binaryWithoutFlag, 0);
    ByteBuffer hugeBinary;
    hugeBinary.push_back(3);
    // The field claims 0x7FFFFFF0 bytes and one follows. The length has to be held against what is
    // left of the payload before it is used.
    KdbxTestWriter::put32(hugeBinary, 0x7FFFFFF0);
    hugeBinary.push_back(0);
    // More binaries than a database may hold, each of one byte.
    std::vector<ByteBuffer> many(100100, ByteBuffer{});
    ByteBuffer tooMany = payload4(many, xml4);
    const ByteBuffer whole = payload4({}, xml4);
    // Three bytes are the id of the first field and two of its four length bytes, so the cut falls
    // inside a length.
    const ByteBuffer cut(whole.begin(), whole.begin() + 3);
    auto withXml = [&](ByteBuffer header) {
        KdbxTestWriter::append(header, xml4.data(), xml4.size());
        return header;
    };

    // The 4.x files are written with valid block HMACs around the bad payload, so the reader gets
    // past authentication to the part under test. The 3.1 flips are made in the finished file.
    // Offset 32 + 36 + 3 = 71 is the top byte of the block length, and the mask 0x70 lifts a small
    // length to 0x70000000 or more.
    const struct {
        const char* what;
        ByteBuffer file;
        InterchangeError expected;
    } cases[] = {
        {"4: empty payload", v4({}, plain), InterchangeError::DamagedContent},
        {"4: inner header cut", v4(cut, plain), InterchangeError::DamagedContent},
        {"4: no inner stream key", v4(withXml(noKey), plain), InterchangeError::DamagedContent},
        {"4: unknown inner stream", v4(withXml(unknownStream), plain), InterchangeError::DamagedContent},
        {"4: binary without its flag byte", v4(binaryWithoutFlag, plain), InterchangeError::DamagedContent},
        {"4: binary longer than the payload", v4(hugeBinary, plain), InterchangeError::DamagedContent},
        {"4: too many binaries", v4(tooMany, gzip), InterchangeError::TooMany},
        {"4: compressed flag, not gzip", v4(payload4({}, xml4), flagOnly), InterchangeError::Decompress},
        {"4: XML cut", v4(payload4({}, xml4.substr(0, xml4.size() / 2)), gzip), InterchangeError::BadXml},
        {"4: no XML", v4(payload4({}, ""), plain), InterchangeError::BadXml},
        {"3.1: stream start bytes", flip3(v3(xml3, plain), 5), InterchangeError::WrongKey},
        {"3.1: block index", flip3(v3(xml3, plain), 32), InterchangeError::BlockHash},
        {"3.1: block hash", flip3(v3(xml3, plain), 32 + 4 + 9), InterchangeError::BlockHash},
        {"3.1: block data", flip3(v3(xml3, plain), 32 + 40 + 20), InterchangeError::BlockHash},
        {"3.1: huge block length", flip3(v3(xml3, plain), 32 + 36 + 3, 0x70), InterchangeError::Truncated},
        {"3.1: compressed flag, not gzip", v3(xml3, flagOnly), InterchangeError::Decompress},
        {"3.1: XML cut", v3(xml3.substr(0, 100), gzip), InterchangeError::BadXml},
    };
    for (const auto& c : cases) {
        ImportedData out;
        EXPECT_EQ(c.expected, KdbxReader::read(c.file.data(), c.file.size(), writerKey(), out)) << c.what;
        EXPECT_EQ(0u, out.entryCount()) << c.what;
    }
    // The same files open only with their key.
    const ByteBuffer good = v4(payload4({}, xml4), plain);
    CompositeKey wrong;
    wrong.setPassword(DLString(u"other"));
    ImportedData out;
    EXPECT_EQ(InterchangeError::WrongKey, KdbxReader::read(good.data(), good.size(), wrong, out));
}

// Key-derivation parameters beyond the reader's bounds are refused before
// any work is done, whatever else the file holds; impossible ones are a
// damaged header.
TEST(KdbxReader, CostlyKeyDerivationIsRefused)
{
    const ByteBuffer v4 = load("kdbx4-argon2d-aes.kdbx");
    const struct {
        const char* what;
        // Name and type together find the parameter: type 0x05 marks a number of 8 bytes, 0x04 one
        // of 4.
        char name; // of the KDF parameter, a number of 4 or 8 bytes
        uint8_t type;
        uint64_t value;
        InterchangeError expected;
    } cases[] = {
        {"1 TiB of memory", 'M', 0x05, uint64_t(1) << 40, InterchangeError::KdfTooCostly},
        {"a million passes", 'I', 0x05, 1000000, InterchangeError::KdfTooCostly},
        {"no memory", 'M', 0x05, 0, InterchangeError::DamagedHeader},
        {"no passes", 'I', 0x05, 0, InterchangeError::DamagedHeader},
        {"unknown Argon2 version", 'V', 0x04, 0x14, InterchangeError::DamagedHeader},
    };
    for (const auto& c : cases) {
        ByteBuffer data = v4;
        // A variant entry: type, name length (4), name, value length (4), value.
        const std::string text(data.begin(), data.end());
        // The length 1 is written as four little-endian bytes and needs the explicit size 4, as
        // its zero bytes would end a C string. For 'M' the pattern is 05 01 00 00 00 4D.
        const std::string entry = std::string(1, char(c.type)) + std::string("\x01\x00\x00\x00", 4) + c.name;
        const size_t at = text.find(entry);
        ASSERT_NE(std::string::npos, at) << c.what;
        // Skips the 6 bytes of the pattern and the 4 of the value length, which stays as it is
        // because the new value has the same width.
        const size_t value = at + entry.size() + 4;
        // Writes the low byte first: 2^40 sets byte 5 to 1 and the others to 0. The header
        // checksum is left alone, so KdfTooCostly also shows that the bounds take precedence over
        // it.
        for (size_t i = 0; i < (c.type == 0x05 ? 8u : 4u); ++i)
            data[value + i] = static_cast<uint8_t>(c.value >> (8 * i));
        ImportedData out;
        // Index 2 is the row of the file loaded above.
        EXPECT_EQ(c.expected, KdbxReader::read(data.data(), data.size(), keyOf(kFixtures[2]), out)) << c.what;
        EXPECT_EQ(0u, out.entryCount()) << c.what;
    }
}

TEST(KdbxReader, KeyIsNeeded)
{
    const ByteBuffer v4 = load("kdbx4-argon2d-aes.kdbx");
    ImportedData out;
    // A key with no parts at all gets a code of its own, so a caller can tell a missing key from a
    // wrong one.
    EXPECT_EQ(InterchangeError::NoKey, KdbxReader::read(v4.data(), v4.size(), CompositeKey(), out));
}

TEST(CompositeKey, DamagedXmlKeyFileIsRefused)
{
    std::ifstream in(importPath("key-v2.keyx"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Adding 6 steps over Hash=" to the first digit of the checksum that a version 2 key file
    // keeps of its key.
    const size_t hash = text.find("Hash=\"") + 6;
    // Puts in another hex digit, so the file stays well-formed XML and only the checksum no longer
    // fits the key.
    text[hash] = text[hash] == 'A' ? 'B' : 'A';
    CompositeKey key;
    EXPECT_EQ(InterchangeError::KeyFileUnreadable, key.addKeyFile(ByteBuffer(text.begin(), text.end())));
    // A file that cannot be opened gives the same code as one with bad content.
    EXPECT_EQ(InterchangeError::KeyFileUnreadable, key.addKeyFilePath(importPath("missing.key")));
}

} // namespace
