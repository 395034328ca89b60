// Databases written by keepassxc-cli (tests/data/import/make-fixtures.sh):
// every key derivation, cipher and kind of key file reads to the same
// content; damaged and hostile files give one clear code each.

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include "Common/Interchange/KdbxReader.h"
#include "tests/Interchange/InterchangeTestSupport.h"

namespace {

struct Fixture {
    const char* file;
    const char* password;
    const char* keyFile;
    uint32_t version;
    bool chacha20;
    KdbxReader::Header::Kdf kdf;
};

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
    EXPECT_EQ("otpauth://totp/Bank:alice?secret=JBSWY3DPEHPK3PXP&period=30&digits=6&issuer=Bank",
              utf8(visa->value(u"otp")));
    EXPECT_EQ("bank,card", utf8(visa->value(ImportedEntry::kTags)));
    EXPECT_EQ(66, visa->icon);
    for (const ImportedField& field : visa->fields) {
        const bool secret = field.name == DLString(u"CVV") || field.name == DLString(u"otp") ||
                            field.name == DLString(ImportedEntry::kPassword);
        EXPECT_EQ(secret, field.secret) << utf8(field.name);
    }
    ASSERT_EQ(2u, visa->attachments.size());
    for (const ImportedAttachment& a : visa->attachments) {
        const std::string content(a.data->begin(), a.data->end());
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
    CompositeKey wrong = keyOf(f);
    wrong.setPassword(DLString(u"not the password"));
    ImportedData out;
    EXPECT_EQ(InterchangeError::WrongKey, KdbxReader::read(data.data(), data.size(), wrong, out));
    EXPECT_EQ(0u, out.entryCount());
}

INSTANTIATE_TEST_SUITE_P(KeePassXC, KdbxFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// Damage of every part of a file, each with its one code.
TEST(KdbxReader, DamagedFilesGiveOneCodeEach)
{
    const ByteBuffer v4 = load("kdbx4-argon2d-aes.kdbx");
    const ByteBuffer v3 = load("kdbx3-aeskdf.kdbx");
    CompositeKey key;
    key.setPassword(DLString(u"fixture"));

    struct Case {
        const char* what;
        const ByteBuffer* base;
        std::function<void(ByteBuffer&)> damage;
        InterchangeError expected;
    };
    // Offsets of the KDBX 4 file: header fields start at 12; the block
    // stream follows the header, its checksum and its HMAC.
    auto headerEnd = [](const ByteBuffer& d) {
        size_t p = 12;
        while (true) {
            const uint8_t id = d[p];
            const uint32_t len = d[p + 1] | (d[p + 2] << 8) | (d[p + 3] << 16) | (uint32_t(d[p + 4]) << 24);
            p += 5 + len;
            if (id == 0)
                return p;
        }
    };
    const size_t blocks = headerEnd(v4) + 64;
    const std::vector<Case> cases = {
        {"empty", &v4, [](ByteBuffer& d) { d.clear(); }, InterchangeError::NotKdbx},
        {"other file", &v4, [](ByteBuffer& d) { d[0] ^= 0xFF; }, InterchangeError::NotKdbx},
        {"KeePass 1", &v4, [](ByteBuffer& d) { d[4] = 0x65; }, InterchangeError::UnsupportedVersion},
        {"version 5", &v4, [](ByteBuffer& d) { d[10] = 5; }, InterchangeError::UnsupportedVersion},
        {"signature only", &v4, [](ByteBuffer& d) { d.resize(12); }, InterchangeError::Truncated},
        {"cut in the header", &v4, [](ByteBuffer& d) { d.resize(60); }, InterchangeError::Truncated},
        {"huge header field", &v4, [](ByteBuffer& d) { d[13] = 0xFF; d[14] = 0xFF; d[15] = 0xFF; d[16] = 0x7F; },
         InterchangeError::Truncated},
        {"Twofish", &v4, [](ByteBuffer& d) {
             static const uint8_t twofish[16] = {0xad, 0x68, 0xf2, 0x9f, 0x57, 0x6f, 0x4b, 0xb9,
                                                 0xa3, 0x6a, 0xd4, 0x7a, 0xf9, 0x65, 0x34, 0x6c};
             std::memcpy(&d[17], twofish, 16);
         }, InterchangeError::Twofish},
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
        {"3.1 huge rounds", &v3, [](ByteBuffer& d) {
             // The transform-rounds field (id 6, 8 bytes) of the header.
             size_t p = 12;
             while (d[p] != 6)
                 p += 3 + (d[p + 1] | (d[p + 2] << 8));
             for (int i = 0; i < 8; ++i)
                 d[p + 3 + i] = 0xFF;
         }, InterchangeError::KdfTooCostly},
    };
    for (const Case& c : cases) {
        ByteBuffer data = *c.base;
        c.damage(data);
        ImportedData out;
        EXPECT_EQ(c.expected, KdbxReader::read(data.data(), data.size(), key, out)) << c.what;
        EXPECT_EQ(0u, out.entryCount()) << c.what;
        EXPECT_STRNE("Unknown error", interchangeMessage(c.expected));
    }
}

TEST(KdbxReader, KeyIsNeeded)
{
    const ByteBuffer v4 = load("kdbx4-argon2d-aes.kdbx");
    ImportedData out;
    EXPECT_EQ(InterchangeError::NoKey, KdbxReader::read(v4.data(), v4.size(), CompositeKey(), out));
}

TEST(CompositeKey, DamagedXmlKeyFileIsRefused)
{
    std::ifstream in(importPath("key-v2.keyx"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t hash = text.find("Hash=\"") + 6;
    text[hash] = text[hash] == 'A' ? 'B' : 'A';
    CompositeKey key;
    EXPECT_EQ(InterchangeError::KeyFileUnreadable, key.addKeyFile(ByteBuffer(text.begin(), text.end())));
    EXPECT_EQ(InterchangeError::KeyFileUnreadable, key.addKeyFilePath(importPath("missing.key")));
}

} // namespace
