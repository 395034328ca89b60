// kestrova-cli merge: another copy of an archive merged into it, with the
// summary as lines or JSON, trial runs, identifiers both copies handed out,
// and the passwords of both copies.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"

namespace {

constexpr const char* kPassword = "Tr0ub4dor&3";

// Expects the JSON of a show command. An item without a User field gives "none", so a comparison
// fails with a readable value.
std::string userOf(const JsonValue& shown)
{
    for (const JsonValue& field : shown["fields"].items())
        if (field["name"].asString() == "User")
            return field["value"].asString();
    return "none";
}

} // namespace

class CliMergeTest : public CliFixture {
protected:
    // The wallet and a copy of it, as two computers would hold them.
    void makeCopies()
    {
        // The copy is taken after the wallet is filled, so identifiers such as m_visa are valid in
        // both files.
        m_wallet = makeWallet();
        m_copy = path("copy.arch");
        std::filesystem::copy_file(m_wallet, m_copy);
    }

    std::string user(const std::string& archive, const std::string& item, const std::string& input = {})
    {
        // Values are asked for with --reveal. The password option is added only when there is
        // input, so the same helper serves plain and protected archives.
        std::vector<std::string> command = {"show", archive, item, "--json", "--reveal"};
        if (!input.empty())
            command.push_back("--password-stdin");
        return userOf(json(command, input));
    }

    std::string m_wallet;
    std::string m_copy;
};

TEST_F(CliMergeTest, MergesAnotherCopyAndReportsWhatItDid)
{
    makeCopies();
    // Both copies change the same field of one item, which must become a conflict. The next two
    // steps change the other copy alone: one new item and one removed item.
    expectSuccess({"set", m_wallet, "Bank/Cards/Visa", "User=alice-here"});
    expectSuccess({"set", m_copy, "Bank/Cards/Visa", "User=alice-there"});
    const int32_t added = created({"add-item", m_copy, "Bank", "Gas", "--form", "Note", "--set", "Text=meter"});
    expectSuccess({"rm", m_copy, "Bank/Memo"});

    const JsonValue summary = json({"merge", m_wallet, m_copy, "--json"});
    EXPECT_FALSE(summary["threeWay"].asBool());
    EXPECT_FALSE(summary["dryRun"].asBool());
    EXPECT_EQ(summary["added"].asInt(), 1);
    EXPECT_EQ(summary["conflicts"].asInt(), 1);
    // Without the version both came from, what one copy lacks stays.
    EXPECT_EQ(summary["deleted"].asInt(), 0);
    // Zero stands for "no conflict found". It is checked before use, so the test stops there
    // instead of looking up an item 0.
    int32_t copyId = 0;
    // The loop searches by action because the added item is listed among the changes too, and the
    // test does not rely on their order.
    for (const JsonValue& change : summary["changes"].items())
        if (change["action"].asString() == "conflict") {
            EXPECT_EQ(change["kind"].asString(), "item");
            EXPECT_EQ(change["id"].asInt(), m_visa);
            copyId = static_cast<int32_t>(change["copyId"].asInt());
        }
    ASSERT_NE(copyId, 0);

    // The newer change keeps the identifier (this archive's when both were
    // made in one second); the other is kept beside it.
    const std::vector<std::string> versions = {user(m_wallet, std::to_string(m_visa)),
                                               user(m_wallet, std::to_string(copyId))};
    EXPECT_TRUE(versions == std::vector<std::string>({"alice-there", "alice-here"}) ||
                versions == std::vector<std::string>({"alice-here", "alice-there"}));
    // The item keeps the identifier it got in the other copy, since this archive had not used that
    // number.
    EXPECT_EQ(cli({"show", m_wallet, std::to_string(added)}).exitCode, 0);
    EXPECT_EQ(cli({"show", m_wallet, "Bank/Memo"}).exitCode, 0);
    EXPECT_EQ(cli({"verify", m_wallet}).exitCode, 0);

    // Merging the same copy again adds no second conflict copy, whichever
    // change was the newer: the archive holds as many items as before.
    const size_t items = json({"dump", m_wallet, "--json"})["items"].size();
    const JsonValue again = json({"merge", m_wallet, m_copy, "--json"});
    EXPECT_EQ(again["added"].asInt(), 0);
    EXPECT_EQ(again["conflicts"].asInt(), 0);
    EXPECT_EQ(json({"dump", m_wallet, "--json"})["items"].size(), items);
}

// The whole output is compared, so one added category must give exactly one record line and the
// line of counts.
TEST_F(CliMergeTest, TextSummaryNamesEveryRecordAndTheCounts)
{
    makeCopies();
    const int32_t added = created({"add-category", m_copy, "Travel"});
    const CliProcess::Result result = cli({"merge", m_wallet, m_copy});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "added category " + std::to_string(added) +
                              " 'Travel'\nmerged: 1 added, 0 changed, 0 deleted, 0 conflicts\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CliMergeTest, DryRunWritesNothing)
{
    makeCopies();
    expectSuccess({"add-item", m_copy, "Bank", "Gas", "--form", "Note"});
    // Both dry runs below, as text and as JSON, are compared with these same bytes.
    const std::string before = readFile(m_wallet);
    const CliProcess::Result result = cli({"merge", m_wallet, m_copy, "--dry-run"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("would merge: 1 added"), std::string::npos) << result.out;
    EXPECT_EQ(readFile(m_wallet), before);
    EXPECT_TRUE(json({"merge", m_wallet, m_copy, "--dry-run", "--json"})["dryRun"].asBool());
    EXPECT_EQ(readFile(m_wallet), before);
}

TEST_F(CliMergeTest, RecordsBothCopiesCreatedUnderOneIdentifierAreKeptApart)
{
    makeCopies();
    const int32_t here = created({"add-item", m_wallet, "Bank", "Water", "--form", "Note", "--set", "Text=here"});
    const int32_t there = created({"add-item", m_copy, "Bank", "Power", "--form", "Note", "--set", "Text=there"});
    // The identifier generator gives both copies the same next identifier.
    ASSERT_EQ(here, there);
    const JsonValue summary = json({"merge", m_wallet, m_copy, "--json"});
    EXPECT_EQ(summary["added"].asInt(), 1);
    EXPECT_EQ(summary["renumbered"].asInt(), 1);
    // The record of the archive merged into keeps its identifier, and the incoming one gets a new
    // number. Its content must still be the other copy's, which the field check below confirms.
    EXPECT_EQ(json({"show", m_wallet, "Bank/Water", "--json"})["id"].asInt(), here);
    const JsonValue power = json({"show", m_wallet, "Bank/Power", "--json"});
    EXPECT_NE(power["id"].asInt(), here);
    EXPECT_EQ(power["fields"][0]["value"].asString(), "there");
}

TEST_F(CliMergeTest, AttachedFilesOfTheOtherCopyComeAlong)
{
    makeCopies();
    // makeFile() returns the path it wrote, so the expected bytes are read back from that same
    // file.
    const std::string content = readFile(makeFile("scan.bin", 700000));
    const int32_t file = created({"attach", m_copy, "Bank/Memo", path("scan.bin")});
    expectSuccess({"merge", m_wallet, m_copy});
    const std::string out = path("out.bin");
    // The identifier handed out by the copy is used on the wallet, so the merge must carry the
    // file over under the same number as well as its content.
    expectSuccess({"export", m_wallet, std::to_string(file), out});
    EXPECT_EQ(readFile(out), content);
    EXPECT_EQ(cli({"verify", m_wallet}).exitCode, 0);
}

TEST_F(CliMergeTest, ProtectedContentNeedsThePasswordOfEachCopy)
{
    makeCopies();
    const std::string line = std::string(kPassword) + "\n";
    // The wallet is protected first and copied again afterwards, so that both files start with the
    // same protected item and password.
    expectSuccess({"protect", m_wallet, "Bank/Cards/Visa", "--password-stdin"}, line + line);
    // copy_file() fails when the target exists, so the copy from makeCopies() has to go first.
    std::filesystem::remove(m_copy);
    std::filesystem::copy_file(m_wallet, m_copy);
    // This edit comes before the password change because it is made with the old password.
    expectSuccess({"set", m_copy, "Bank/Cards/Visa", "User=changed-there", "--password-stdin"}, line);
    expectSuccess({"passwd", m_copy, "--password-stdin"}, line + "other copy passphrase\nother copy passphrase\n");
    const std::string before = readFile(m_wallet);

    // Without the right passwords nothing is written.
    expectFailure(cli({"merge", m_wallet, m_copy, "--password-stdin"}, "wrong\n"),
                  {m_wallet, "incorrect password", "(code 29)"});
    expectFailure(cli({"merge", m_wallet, m_copy, "--password-stdin"}, line + "wrong\n"),
                  {m_copy, "incorrect password", "(code 29)"});
    EXPECT_EQ(readFile(m_wallet), before);

    const JsonValue summary =
        json({"merge", m_wallet, m_copy, "--json", "--password-stdin"}, line + "other copy passphrase\n");
    // Just one copy changed the item, but without a common version the merge cannot tell which, so
    // it counts as a conflict. The test stops here if not, because the next line takes the first
    // change as that conflict.
    ASSERT_EQ(summary["conflicts"].asInt(), 1);
    const int32_t copyId = static_cast<int32_t>(summary["changes"][0]["copyId"].asInt());
    // Both versions are there, and the merged archive keeps its own password.
    const std::vector<std::string> versions = {user(m_wallet, std::to_string(m_visa), line),
                                               user(m_wallet, std::to_string(copyId), line)};
    EXPECT_TRUE(versions == std::vector<std::string>({"changed-there", "alice"}) ||
                versions == std::vector<std::string>({"alice", "changed-there"}));
    EXPECT_EQ(cli({"verify", m_wallet, "--unlock", "--password-stdin"}, line).exitCode, 0);
    // The counterpart of the check above: the other copy's password must not open the merged
    // archive.
    EXPECT_NE(cli({"verify", m_wallet, "--unlock", "--password-stdin"}, "other copy passphrase\n").exitCode, 0);
}

TEST_F(CliMergeTest, RefusesTheArchiveItselfAndFilesThatAreNoArchive)
{
    makeCopies();
    const std::string before = readFile(m_wallet);
    expectFailure(cli({"merge", m_wallet, m_wallet}), {"is the archive itself"});
    writeFile(path("junk.arch"), "not an archive");
    expectFailure(cli({"merge", m_wallet, path("junk.arch")}), {"junk.arch", "cannot open the archive to merge"});
    expectFailure(cli({"merge", m_wallet, path("missing.arch")}), {"missing.arch"});
    EXPECT_EQ(readFile(m_wallet), before);
    // Leaving out the second archive is a usage error with status 2, unlike the failures above,
    // which exit with 1.
    EXPECT_EQ(cli({"merge", m_wallet}).exitCode, 2);
}
