// kestrova-cli verify: a sound archive passes, and each kind of damage to the
// container is found and named.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLCrypt.h"
#include "Common/DataLib/ErrorCode.h"
#include "tests/cli/CliFixture.h"

namespace {

// Weak in the compatible format: the test that protects an item with it expects the warning.
constexpr const char* kPassword = "verify-pass";

// Reads four bytes, lowest first: EC D6 00 00 gives 55020. The inner cast to uint8_t matters where
// char is signed, since a byte from 0x80 up would otherwise fill the higher bits with ones.
// Nothing checks the range, so at + 4 must not exceed the size.
uint32_t getU32(const std::string& bytes, size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// The counterpart of getU32: 200000 (0x00030D40) is stored as 40 0D 03 00. It overwrites four
// existing bytes and does not extend the string.
void putU32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Where things are in a container file: the compressed document and each
// attached-file entry (its start; the chunk area follows 135 bytes later).
struct Layout {
    uint32_t compressedLength = 0;
    // Start offsets in file order. From an entry's start, the tests use the identifier at 0, the
    // stored length at 18, the content length at 22, the content checksum at 26, the stored
    // checksum at 30 and the format at 34. A chunk is a four-byte length followed by its data.
    std::vector<size_t> entries;

    // Expects an undamaged container: the length fields are followed without being checked, and
    // the header must be there in full.
    explicit Layout(const std::string& bytes)
    {
        compressedLength = getU32(bytes, 165);
        // The compressed document follows the 281-byte header, and the entries follow the
        // document. With a compressed length of 1000 the first entry starts at 1281; if its stored
        // length is 5000, the next starts at 1281 + 135 + 5000 = 6416. The walk stops when fewer
        // than 135 bytes remain.
        for (size_t at = 281 + compressedLength; at + 135 <= bytes.size(); at += 135 + getU32(bytes, at + 18))
            entries.push_back(at);
    }
};

// One row of the damage table: an edit to a good archive and the words verify must use for it.
struct Damage {
    // Becomes part of the test's name, so it has to be unique in the table and free of spaces and
    // punctuation.
    const char* name;
    // Edits the bytes in place and may shorten or extend them. The layout describes them as they
    // were before the edit.
    std::function<void(std::string& bytes, const Layout& layout)> apply;
    const char* named; // what the verdict must say
};

// The wallet with two attached files: "plain.bin" (120000 bytes, three
// chunks) on Memo, then "small.txt" on Visa.
const std::vector<Damage> kDamages = {
    {"Version", [](std::string& b, const Layout&) { b[0] = 3; }, "header: format version 3"},
    {"StrongVersionOverACompatibleHeader", [](std::string& b, const Layout&) { b[0] = 2; },
     "the protection header is not usable: unknown key derivation"},
    {"ShortHeader", [](std::string& b, const Layout&) { b.resize(200); }, "shorter than the container header"},
    {"CompressedDocumentBit", [](std::string& b, const Layout&) { b[281 + 20] ^= 0x10; },
     "checksum of the compressed document does not match"},
    {"DocumentChecksum", [](std::string& b, const Layout&) { b[173] ^= 1; }, "checksum of the document does not match"},
    {"DocumentLength", [](std::string& b, const Layout&) { putU32(b, 169, getU32(b, 169) - 1); },
     "data document: it cannot be decompressed"},
    {"CompressedLength", [](std::string& b, const Layout&) { putU32(b, 165, static_cast<uint32_t>(b.size())); },
     "runs past the end of the file"},
    {"ChunkByte", [](std::string& b, const Layout& l) { b[l.entries[0] + 135 + 4 + 500] ^= 0x55; },
     "'plain.bin': chunk 1 cannot be decompressed"},
    {"StoredChecksum", [](std::string& b, const Layout& l) { b[l.entries[0] + 30] ^= 1; },
     "'plain.bin': the checksum of its stored chunks does not match"},
    {"ContentChecksum", [](std::string& b, const Layout& l) { b[l.entries[0] + 26] ^= 1; },
     "'plain.bin': the checksum of its content does not match"},
    {"ContentLength", [](std::string& b, const Layout& l) { putU32(b, l.entries[0] + 22, 119999); },
     "'plain.bin': its content is 120000 bytes, the entry says 119999"},
    {"ChunkTooLong", [](std::string& b, const Layout& l) { putU32(b, l.entries[0] + 135, 60000); },
     "'plain.bin': chunk 1 is 60000 bytes, more than 55020"},
    {"ChunkPastEntry", [](std::string& b, const Layout& l) { putU32(b, l.entries[0] + 135, 200000); },
     "'plain.bin': chunk 1 (200000 bytes) runs past the entry's stored length"},
    {"FormatByte", [](std::string& b, const Layout& l) { b[l.entries[1] + 34] = 7; }, "entry format 7"},
    {"IdentifierDigit", [](std::string& b, const Layout& l) { b[l.entries[1] + 4] = 'x'; },
     "identifier is not nine decimal digits"},
    {"IdentifierUnknown",
     [](std::string& b, const Layout& l) {
         // Changes the first digit whatever it was: 6 becomes 5, anything else becomes 6. The
         // identifier keeps its nine digits, so this row reaches the lookup of the record and not
         // the check of the digits.
         b[l.entries[1]] = b[l.entries[1]] == '6' ? '5' : '6'; // a valid identifier of no record
     },
     "the data document has no record for it"},
    {"EntryMissing", [](std::string& b, const Layout& l) { b.resize(l.entries[1]); },
     "'small.txt': the container has no entry for it"},
    {"Truncated", [](std::string& b, const Layout&) { b.resize(b.size() - 3); }, "runs past the end of the file"},
    {"TrailingBytes", [](std::string& b, const Layout&) { b += std::string(40, '\0'); },
     "40 bytes after the last attached-file entry"},
};

} // namespace

class CliVerifyTest : public CliFixture {
protected:
    // Builds the archive the damage table counts on. The order of the two attach calls matters:
    // plain.bin becomes entries[0] and small.txt entries[1].
    std::string makeArchive()
    {
        // The damage table is laid out for the compatible format; the strong
        // format has tests of its own below.
        const std::string archive = makeWallet("wallet.arch", true);
        created({"attach", archive, "Bank/Memo", makeFile("plain.bin", 120000)});
        created({"attach", archive, "Bank/Cards/Visa", makeFile("small.txt", 100)});
        return archive;
    }
};

// Joins the fixture with a row of the table, so each damage is done to a freshly made archive.
class CliVerifyDamageTest : public CliVerifyTest, public ::testing::WithParamInterface<Damage> {};

TEST_F(CliVerifyTest, ASoundArchivePasses)
{
    const std::string archive = makeArchive();
    const CliProcess::Result text = cli({"verify", archive});
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
    // The whole text is compared, so a change of wording, or an added line such as one about
    // leftovers, fails here.
    EXPECT_EQ(text.out, "OK: " + archive +
                            " (format 1 (compatible)): the container, the data document and 2 attached file(s) "
                            "are sound\n");
    EXPECT_EQ(text.err, "");
    const JsonValue verdict = json({"verify", archive, "--json"});
    EXPECT_TRUE(verdict["sound"].asBool());
    EXPECT_EQ(verdict["attachedFiles"].asInt(), 2);
    EXPECT_EQ(verdict["damage"].size(), 0u);
    // A three-chunk entry as the container lays it out.
    const std::string bytes = readFile(archive);
    const Layout layout(bytes);
    ASSERT_EQ(layout.entries.size(), 2u);
    // The last entry must end exactly at the end of the file. This also confirms the offsets in
    // Layout, on which the damage table rests.
    EXPECT_EQ(layout.entries.back() + 135 + getU32(bytes, layout.entries.back() + 18), bytes.size());
}

TEST_P(CliVerifyDamageTest, NamesTheDamage)
{
    const std::string archive = makeArchive();
    std::string bytes = readFile(archive);
    // The layout is computed from the intact bytes before apply() runs; afterwards the length
    // fields may lead nowhere.
    GetParam().apply(bytes, Layout(bytes));
    writeFile(archive, bytes);

    const CliProcess::Result result = cli({"verify", archive});
    EXPECT_EQ(result.exitCode, 1);
    // A search backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(result.out.rfind("DAMAGED: " + archive + " (format ", 0), 0u) << result.out;
    // The first newline must also be the last character, which makes the verdict a single line.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "not one line: " << result.out;
    EXPECT_NE(result.out.find(GetParam().named), std::string::npos) << result.out;
    expectFailure(result, {archive, "(code 47)"});
    // The text is parsed whatever the exit code, since a damaged archive still has to produce a
    // complete JSON verdict.
    const JsonValue verdict = JsonValue::parse(cli({"verify", archive, "--json"}).out);
    EXPECT_FALSE(verdict["sound"].asBool());
    // At least one, because a single edit may upset more than one check.
    EXPECT_GE(verdict["damage"].size(), 1u);
    EXPECT_EQ(readFile(archive), bytes); // verify only reads
}

INSTANTIATE_TEST_SUITE_P(Container, CliVerifyDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(CliVerifyTest, EncryptedContentIsDecryptedWithUnlock)
{
    const std::string archive = makeArchive();
    const std::string line = std::string(kPassword) + "\n";
    // Only Visa is protected, so small.txt becomes encrypted while plain.bin on Memo stays
    // readable without a password.
    const CliProcess::Result protectedNow =
        cli({"protect", archive, "Bank/Cards/Visa", "--compatible", "--password-stdin"}, line + line);
    EXPECT_EQ(protectedNow.exitCode, 0) << protectedNow.err;
    EXPECT_NE(protectedNow.err.find("warning: the new password is weak"), std::string::npos) << protectedNow.err;

    // Without the password the archive still counts as sound, but the verdict has to say what was
    // left undecrypted.
    const CliProcess::Result locked = cli({"verify", archive});
    EXPECT_EQ(locked.exitCode, 0) << locked.out;
    EXPECT_NE(locked.out.find("1 encrypted attached file(s) checked without decryption"), std::string::npos)
        << locked.out;
    const JsonValue unlocked = json({"verify", archive, "--unlock", "--json", "--password-stdin"}, line);
    EXPECT_TRUE(unlocked["sound"].asBool());
    EXPECT_EQ(unlocked["encryptedUnchecked"].asInt(), 0);
    EXPECT_EQ(unlocked["itemsDecrypted"].asInt(), 1);
    expectFailure(cli({"verify", archive, "--unlock", "--password-stdin"}, "wrong\n"),
                  {archive, "incorrect password", "(code 29)"});

    // The last cipher block of the encrypted entry's only chunk: only
    // decryption can tell (the stored checksum is fixed up to match).
    std::string bytes = readFile(archive);
    // Computed anew, because protecting the item rewrote the archive and may have moved the
    // entries.
    const Layout layout(bytes);
    const size_t entry = layout.entries[1];
    // The chunk area starts 135 bytes into the entry with the length of the first chunk; 100 bytes
    // of content need only that one.
    const uint32_t chunk = getU32(bytes, entry + 135);
    bytes[entry + 135 + 4 + chunk - 1] ^= 0x5A;
    // Adler-32 over the chunk's data without its four-byte length. For the bytes 97 and 98, a goes
    // 1, 98, 196 and b goes 0, 98, 294, which gives 0x012600C4. Taking the remainder at each step
    // keeps both sums below 65521, so each fits its 16 bits.
    uint32_t a = 1, b = 0;
    for (uint32_t i = 0; i < chunk; ++i) {
        a = (a + static_cast<uint8_t>(bytes[entry + 139 + i])) % 65521;
        b = (b + a) % 65521;
    }
    // The shift binds tighter than the bitwise or: b fills the upper half and a the lower.
    putU32(bytes, entry + 30, b << 16 | a);
    writeFile(archive, bytes);
    // The checksum matches again, so a check without the password finds nothing wrong.
    EXPECT_EQ(cli({"verify", archive}).exitCode, 0);
    const CliProcess::Result damaged = cli({"verify", archive, "--unlock", "--password-stdin"}, line);
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("'small.txt': chunk 1 cannot be decrypted"), std::string::npos) << damaged.out;
}

// A document nested deeper than the readers go is beyond the program, not
// damaged: verify says so and fails with code 60.
TEST_F(CliVerifyTest, AnArchiveBeyondTheLimitsIsTooLargeNotDamaged)
{
    // Both loops include their upper bound, so 200001 elements are nested inside the root, just
    // past the limit of 200000 named in the message.
    std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><data>";
    for (int i = 0; i <= 200000; ++i)
        document += "<x>";
    for (int i = 0; i <= 200000; ++i)
        document += "</x>";
    document += "</data>";
    const auto* plain = reinterpret_cast<const uint8_t*>(document.data());
    DLCrypt crypt;
    ByteBuffer packed;
    ASSERT_EQ(crypt.compressBuffer(plain, document.size(), 6, packed), DL_OK);
    // A container built by hand: 281 header bytes of filler, in which only the fields set below
    // get real values.
    std::string bytes(281, '*');
    bytes[0] = 1;
    bytes.replace(101, 64, std::string(64, '0'));
    // Both lengths and both checksums are correct for this document, so its depth is the only
    // thing left to object to. Offset 165 holds the compressed length, 169 the full length, 173
    // the checksum of the document and 177 that of its compressed form.
    putU32(bytes, 165, static_cast<uint32_t>(packed.size()));
    putU32(bytes, 169, static_cast<uint32_t>(document.size()));
    putU32(bytes, 173, DLCrypt::adler32Signed(1, plain, document.size()));
    putU32(bytes, 177, DLCrypt::adler32Signed(1, packed.data(), packed.size()));
    // Nothing follows the compressed document, so the container has no attached-file entries.
    bytes.append(packed.begin(), packed.end());
    const std::string archive = path("deep.arch");
    writeFile(archive, bytes);

    const CliProcess::Result result = cli({"verify", archive});
    EXPECT_EQ(result.out.rfind("TOO LARGE: " + archive + ": ", 0), 0u) << result.out;
    EXPECT_NE(result.out.find("nested deeper than 200000"), std::string::npos) << result.out;
    expectFailure(result, {archive, "(code 60)"});
    const JsonValue verdict = JsonValue::parse(cli({"verify", archive, "--json"}).out);
    // The damage list stays empty even though the command fails; the reason is under "tooLarge"
    // instead.
    EXPECT_EQ(verdict["damage"].size(), 0u);
    EXPECT_NE(verdict["tooLarge"].asString().find("nested deeper"), std::string::npos);
}

TEST_F(CliVerifyTest, AMissingFileIsNotDamageButAFailure)
{
    const CliProcess::Result result = cli({"verify", path("missing.arch")});
    expectFailure(result, {path("missing.arch"), "(code 33)"});
    // Nothing on standard output means no verdict: with no file to read, verify calls the archive
    // neither sound nor damaged.
    EXPECT_EQ(result.out, "");
}

namespace {

TEST_F(CliVerifyTest, ListsTheTemporaryFilesUnfinishedSavesLeftBehind)
{
    const std::string archive = makeArchive();
    // The first name has the form of an unfinished save and must be listed; notes.txt lies in the
    // same folder and must not be.
    writeFile(path("arch.4711"), "half a save");
    writeFile(path("notes.txt"), "not ours");
    const CliProcess::Result text = cli({"verify", archive});
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err; // beside the archive, not in it
    EXPECT_NE(text.out.find("Leftover: " + path("arch.4711") + ": a temporary file"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("notes.txt"), std::string::npos);
    const JsonValue verdict = json({"verify", archive, "--json"});
    ASSERT_EQ(verdict["leftovers"].size(), 1u);
    EXPECT_EQ(verdict["leftovers"][0].asString(), path("arch.4711"));
    // A save of the archive does not take them for its own.
    expectSuccess({"add-category", archive, "More"});
    EXPECT_EQ(readFile(path("arch.4711")), "half a save");
}

} // namespace

TEST_F(CliVerifyTest, StrongArchivesAreCheckedByTheirSeals)
{
    const std::string archive = makeWallet();
    const int32_t small = created({"attach", archive, "Bank/Cards/Visa", makeFile("small.txt", 100)});
    const std::string line = "correct horse battery staple\n";
    expectSuccess({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, line + line);
    ASSERT_EQ(readFile(archive)[0], 2);

    const JsonValue sound = json({"verify", archive, "--unlock", "--json", "--password-stdin"}, line);
    EXPECT_TRUE(sound["sound"].asBool());
    EXPECT_EQ(sound["format"].asInt(), 2);
    EXPECT_EQ(sound["encryptedUnchecked"].asInt(), 0);
    EXPECT_EQ(sound["itemsDecrypted"].asInt(), 1);
    const CliProcess::Result named = cli({"verify", archive});
    EXPECT_NE(named.out.find("(format 2 (strong protection))"), std::string::npos) << named.out;
    expectFailure(cli({"verify", archive, "--unlock", "--password-stdin"}, "wrong\n"),
                  {archive, "incorrect password", "(code 29)"});

    // One byte inside the sealed chunk, the stored checksum fixed up: only
    // the authentication can tell.
    std::string bytes = readFile(archive);
    const Layout layout(bytes);
    // Only small.txt is attached in this test, so it is entries[0] here, not entries[1] as with
    // makeArchive().
    const size_t entry = layout.entries[0];
    const uint32_t chunk = getU32(bytes, entry + 135);
    // Flips one bit in the middle of the chunk's data, past its four-byte length, so the chunk
    // still has its proper size.
    bytes[entry + 135 + 4 + chunk / 2] ^= 0x01;
    // The same Adler-32 over the stored chunk as in the compatible test, because the entry keeps
    // its checksum at the same place in both formats.
    uint32_t a = 1, b = 0;
    for (uint32_t i = 0; i < chunk; ++i) {
        a = (a + static_cast<uint8_t>(bytes[entry + 139 + i])) % 65521;
        b = (b + a) % 65521;
    }
    putU32(bytes, entry + 30, b << 16 | a);
    writeFile(archive, bytes);
    // Without the password only the checksum can be compared, and that was made to match.
    EXPECT_EQ(cli({"verify", archive}).exitCode, 0);
    const CliProcess::Result damaged = cli({"verify", archive, "--unlock", "--password-stdin"}, line);
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_NE(damaged.out.find("'small.txt': chunk 1 failed its authentication: the archive is damaged or was altered"),
              std::string::npos)
        << damaged.out;
    expectFailure(cli({"export", archive, std::to_string(small), path("out.txt"), "--password-stdin"}, line),
                  {"(code 61)"});
    // The failed export must not leave a file with unauthenticated content behind.
    EXPECT_FALSE(std::filesystem::exists(path("out.txt")));
}

TEST_F(CliVerifyTest, AStrongArchiveWhoseSealDoesNotMatchIsDamaged)
{
    const std::string archive = makeWallet();
    const std::string line = "correct horse battery staple\n";
    expectSuccess({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, line + line);
    ASSERT_EQ(readFile(archive)[0], 2);
    // The seal (header bytes 181 to 212) no longer matches the content, as
    // after an older block was put back.
    std::string bytes = readFile(archive);
    // Byte 190 lies inside the seal's 32 bytes, so the content itself stays intact and only the
    // comparison with the seal can fail.
    bytes[190] ^= 0x01;
    writeFile(archive, bytes);
    const CliProcess::Result damaged = cli({"verify", archive, "--unlock", "--password-stdin"}, line);
    EXPECT_EQ(damaged.exitCode, 1) << damaged.out << damaged.err;
    EXPECT_NE(damaged.out.find("does not match the archive's seal"), std::string::npos) << damaged.out;
}
