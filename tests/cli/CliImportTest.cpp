// kestrova-cli import and export-all: a KeePass database and a CSV come in as
// protected categories (dry run first), failures of every kind leave the
// archive file byte for byte as it was, and the export writes a private file
// that reads back.
#include <sys/stat.h>

#include "tests/cli/CliFixture.h"

namespace {

// The files under import/ are shared by tests that run in parallel, so they are read and never
// written. Damaged variants are built from their bytes and saved through path(), in the test's own
// folder.
std::string fixture(const std::string& name)
{
    return testDataPath("import/" + name);
}

class CliImportTest : public CliFixture {};

TEST_F(CliImportTest, DryRunChangesNothingAndImportAddsAProtectedCategory)
{
    const std::string archive = makeWallet();
    // Comparing whole file contents also catches a rewrite that would leave the listing the same.
    const std::string before = readFile(archive);
    // The input holds just the database's password. The archive has no password yet, and a dry run
    // does not need a new one, while the real import below does.
    const JsonValue plan = json(
        {"import", archive, fixture("kdbx4-argon2d-aes.kdbx"), "--dry-run", "--json", "--password-stdin"}, "fixture\n");
    EXPECT_TRUE(plan["dryRun"].asBool());
    EXPECT_EQ(3, plan["items"].asInt());
    EXPECT_EQ(3, plan["categories"].asInt());
    EXPECT_EQ(1, plan["historyLeftOut"].asInt());
    EXPECT_EQ(1, plan["recycledLeftOut"].asInt());
    // This has to come before the real import, which changes the file.
    EXPECT_EQ(before, readFile(archive));

    // The database's password, then the archive's new one twice.
    const JsonValue done = json({"import", archive, fixture("kdbx4-argon2d-aes.kdbx"), "--json", "--password-stdin"},
                                "fixture\narchive-pw\narchive-pw\n");
    EXPECT_EQ(3, done["items"].asInt());
    EXPECT_TRUE(done["protected"].asBool());
    EXPECT_FALSE(done["plaintextSource"].asBool());
    const JsonValue tree = json({"ls", archive, "--json"});
    const std::string listing = cli({"ls", archive}).out;
    // The new top category is named after the source file without its extension:
    // kdbx4-argon2d-aes.kdbx becomes kdbx4-argon2d-aes.
    EXPECT_NE(std::string::npos, listing.find("kdbx4-argon2d-aes/  [category")) << listing;
    EXPECT_NE(std::string::npos, listing.find("Visa  [item")) << listing;
    // ls is given no password here, so it can name the imported records but has to report them as
    // locked.
    EXPECT_NE(std::string::npos, listing.find("protected, locked")) << listing;

    // A plaintext source reminds that it should be deleted.
    const CliProcess::Result csv = cli({"import", archive, fixture("chrome.csv"), "--password-stdin"}, "archive-pw\n");
    // The first import gave the archive its password, so one line of input is enough now: the CSV
    // has no password of its own, and no new one is being chosen.
    EXPECT_EQ(0, csv.exitCode) << csv.err;
    EXPECT_NE(std::string::npos, csv.out.find("Imported 2 items")) << csv.out;
    EXPECT_NE(std::string::npos, csv.out.find("not encrypted: delete it")) << csv.out;

    // An attachment the entry names but the file does not hold is reported
    // as missing, in the text and in the JSON.
    writeFile(path("missing-binary.xml"),
              "<KeePassFile><Root><Group><Name>Root</Name><Entry><String><Key>Title</Key><Value>Scan</Value></String>"
              "<Binary><Key>scan.pdf</Key><Value Ref=\"0\"/></Binary></Entry></Group></Root></KeePassFile>");
    const CliProcess::Result xml =
        cli({"import", archive, path("missing-binary.xml"), "--password-stdin"}, "archive-pw\n");
    EXPECT_EQ(0, xml.exitCode) << xml.err;
    EXPECT_NE(std::string::npos,
              xml.out.find("Missing: 1 attached files that entries name but the source does not hold"))
        << xml.out;
    // The archive is protected by now, yet the dry run must succeed with nothing on standard
    // input.
    const JsonValue missing =
        json({"import", archive, path("missing-binary.xml"), "--dry-run", "--json", "--password-stdin"}, "");
    EXPECT_EQ(1, missing["attachmentsMissing"].asInt());
    // The missing file is counted under attachmentsMissing alone and must not show up a second
    // time here.
    EXPECT_EQ(0, missing["otherLeftOut"].asInt());
}

TEST_F(CliImportTest, FailuresLeaveTheArchiveAsItWas)
{
    const std::string archive = makeWallet();
    const std::string before = readFile(archive);
    const std::string kdbx = readFile(fixture("kdbx4-argon2d-aes.kdbx"));
    // Integer division keeps the first half of the bytes, so the file begins properly and then
    // stops.
    writeFile(path("truncated.kdbx"), kdbx.substr(0, kdbx.size() / 2));
    std::string hmac = kdbx;
    // XOR with 1 changes the byte whatever its value was, and the size stays the same. The damage
    // must therefore be found by the authentication check and not by running out of data.
    hmac[hmac.size() - 50] ^= 1;
    writeFile(path("hmac.kdbx"), hmac);
    std::string huge = kdbx;
    // Bytes 13 to 16 are the size of the first header field in KDBX 4, lowest byte first. They
    // become 0x7fffffff, or 2147483647, far more than the file holds, so the import must report a
    // truncated file instead of trusting the number.
    huge[13] = '\xff';
    huge[14] = '\xff';
    huge[15] = '\xff';
    huge[16] = '\x7f';
    writeFile(path("huge.kdbx"), huge);
    writeFile(path("broken.json"), "{\"items\": [ {\"type\": 1, ");
    writeFile(path("unknown.csv"), "a,b,c\n1,2,3\n");

    // Each case holds what follows "import" and the archive on the command line, the source's own
    // password line if it has one, and a text the error must contain. The second case gives a
    // password but no key file option.
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string message;
    } cases[] = {
        {{fixture("kdbx4-argon2d-aes.kdbx")}, "not the password\n", "Wrong password or key file"},
        {{fixture("kdbx4-argon2id-aes-keyv2.kdbx")}, "fixture\n", "Wrong password or key file"},
        {{path("truncated.kdbx")}, "fixture\n", "truncated"},
        {{path("hmac.kdbx")}, "fixture\n", "authentication check"},
        {{path("huge.kdbx")}, "fixture\n", "truncated"},
        {{path("broken.json")}, "", "not a Bitwarden export"},
        {{path("unknown.csv")}, "", "give a column mapping with --map"},
        {{path("missing.kdbx")}, "", "cannot be opened or read"},
        {{fixture("custom.csv"), "--map", "nonsense=1"}, "", "unknown role"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"import", archive};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("--password-stdin");
        // The archive's new password follows twice in every case, so that none of them can fail
        // merely because the input ended early.
        const CliProcess::Result result = cli(arguments, c.input + "archive-pw\narchive-pw\n");
        // Any nonzero status will do here, whereas expectFailure() insists on 1.
        EXPECT_NE(0, result.exitCode) << c.arguments[0];
        EXPECT_NE(std::string::npos, result.err.find(c.message)) << c.arguments[0] << ": " << result.err;
        // The first line break must also be the last character. An empty text would pass this
        // line, since npos equals 0 - 1, but the search for the message above rules that out.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
        // Checked after each case, so a failure names the input that changed the archive.
        EXPECT_EQ(before, readFile(archive)) << c.arguments[0];
    }
}

TEST_F(CliImportTest, ExportAllWritesPrivateFilesThatReadBack)
{
    const std::string archive = makeWallet();
    // Protecting the category encrypts Visa inside it, so the exports below can hold its password
    // in clear only if they really unlock the archive.
    expectSuccess({"protect", archive, "Bank/Cards", "--password-stdin"},
                  "archive wallet passphrase\narchive wallet passphrase\n");
    // The format name doubles as the file extension. The loop leaves out.keepass-xml behind, which
    // the last part of the test imports.
    for (const char* format : {"csv", "keepass-xml", "json"}) {
        const std::string out = path(std::string("out.") + format);
        const CliProcess::Result result =
            cli({"export-all", archive, "--format", format, "--output", out, "--password-stdin"},
                "archive wallet passphrase\n");
        EXPECT_EQ(0, result.exitCode) << result.err;
        // The warning goes to standard error although the command succeeds, so expectSuccess(),
        // which demands an empty error text, cannot be used.
        EXPECT_NE(std::string::npos, result.err.find("NOT encrypted")) << result.err;
        struct stat st {};
        ASSERT_EQ(0, ::stat(out.c_str(), &st));
        // The mask drops the file type bits and leaves the permissions: reading and writing for
        // the owner, nothing for anyone else.
        EXPECT_EQ(0600u, st.st_mode & 0777);
        const std::string content = readFile(out);
        EXPECT_NE(std::string::npos, content.find("s3cret-value")) << format; // the protected item's password
        // An existing file is kept without --force.
        const CliProcess::Result again =
            cli({"export-all", archive, "--format", format, "--output", out, "--password-stdin"},
                "archive wallet passphrase\n");
        EXPECT_EQ(1, again.exitCode);
    }
    // The KeePass XML comes back in as the same records.
    const std::string copy = path("copy.arch");
    expectSuccess({"new", copy, "--forms", testDataPath("cli/Wallet.ifm")});
    // The XML is plain text and needs no password, so both lines are the new password of the empty
    // archive.
    const JsonValue back = json({"import", copy, path("out.keepass-xml"), "--json", "--password-stdin"},
                                "other copy passphrase\nother copy passphrase\n");
    // The two items are Visa and Memo from makeWallet().
    EXPECT_EQ(2, back["items"].asInt());
    // The path starts with "out", the name of the imported file, and the exported categories lie
    // below it.
    const CliProcess::Result shown =
        cli({"show", copy, "out/Bank/Cards/Visa", "--reveal", "--password-stdin"}, "other copy passphrase\n");
    EXPECT_EQ(0, shown.exitCode) << shown.err;
    EXPECT_NE(std::string::npos, shown.out.find("s3cret-value")) << shown.out;
    EXPECT_NE(std::string::npos, shown.out.find("Form: Login")) << shown.out;
}

} // namespace
