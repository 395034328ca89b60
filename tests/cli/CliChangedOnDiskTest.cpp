// A command of kestrova-cli finds its archive replaced on disk between
// reading it and saving: another version renamed over it by a program that
// takes no lock (a sync tool). Without --merge nothing is written and the
// command says why; with --merge both versions' edits end up in the file,
// which still verifies under its password.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"

namespace {

const std::string kPassword = "amber lantern quietly folds";
const std::string kLine = kPassword + "\n";

// What the other version holds beside the archive as it was read.
enum class TheirEdit { AddsAnItem, ChangesTheSameField, IsNoArchive };

struct ChangedOnDiskCase {
    const char* name;
    TheirEdit theirs;
    bool merge;
    int exitCode;
    // Texts the archive's listing and dump hold afterwards, and do not hold.
    std::vector<std::string> present;
    std::vector<std::string> absent;
    // Texts the line on standard error holds.
    std::vector<std::string> said;
};

class CliChangedOnDiskTest : public CliFixture, public ::testing::WithParamInterface<ChangedOnDiskCase> {};

TEST_P(CliChangedOnDiskTest, EditIsRefusedOrMergedNeverLost)
{
    if (!CliProcess::terminalAvailable())
        GTEST_SKIP() << "no pseudo-terminals here";
    const ChangedOnDiskCase& test = GetParam();
    const std::string archive = makeWallet();
    expectSuccess({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, kLine + kLine);

    // The other version: a copy of the archive as the command will read it,
    // changed there.
    const std::string other = path("other.arch");
    std::filesystem::copy_file(archive, other);
    if (test.theirs == TheirEdit::AddsAnItem)
        expectSuccess({"add-item", other, "Bank", "Gym", "--form", "Note", "--set", "Text=locker 12"});
    else if (test.theirs == TheirEdit::ChangesTheSameField)
        expectSuccess({"set", other, "Bank/Cards/Visa", "User=carol", "--password-stdin"}, kLine);
    else
        writeFile(other, "a sync tool's half-written file");
    const std::string theirs = readFile(other);

    // The command asks for the password once it has read the archive; the
    // other version is renamed over it then, without the archive's lock.
    std::vector<std::string> command{"set", archive, "Bank/Cards/Visa", "User=bob"};
    if (test.merge)
        command.push_back("--merge");
    bool replaced = false;
    const CliProcess::Result result = CliProcess::runWithTerminal(command, "Password for ", kLine, [&] {
        std::error_code error;
        std::filesystem::rename(other, archive, error);
        replaced = !error;
    });
    ASSERT_TRUE(replaced);
    EXPECT_EQ(result.exitCode, test.exitCode) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
    for (const std::string& text : test.said)
        EXPECT_NE(result.err.find(text), std::string::npos) << "'" << text << "' missing in: " << result.err;
    if (test.exitCode != 0)
        EXPECT_EQ(readFile(archive), theirs) << "the other version was written over";
    if (test.theirs == TheirEdit::IsNoArchive)
        return;

    const CliProcess::Result listing = cli({"ls", archive});
    const CliProcess::Result dump = cli({"dump", archive, "--json", "--unlock", "--password-stdin"}, kLine);
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::string seen = listing.out + dump.out;
    for (const std::string& text : test.present)
        EXPECT_NE(seen.find(text), std::string::npos) << "'" << text << "' missing in:\n" << listing.out;
    for (const std::string& text : test.absent)
        EXPECT_EQ(seen.find(text), std::string::npos) << "'" << text << "' found in:\n" << listing.out;
    const CliProcess::Result verified = cli({"verify", archive, "--unlock", "--password-stdin"}, kLine);
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliChangedOnDiskTest,
    ::testing::Values(
        ChangedOnDiskCase{"RefusedWithoutMerge",
                          TheirEdit::AddsAnItem,
                          false,
                          1,
                          {"Gym", "\"alice\""},
                          {"\"bob\""},
                          {"changed on disk since it was read; nothing was written", "--merge", "(code 70)"}},
        ChangedOnDiskCase{"ConflictRefusedWithoutMerge",
                          TheirEdit::ChangesTheSameField,
                          false,
                          1,
                          {"\"carol\""},
                          {"\"bob\""},
                          {"changed on disk since it was read; nothing was written"}},
        ChangedOnDiskCase{"MergedWithAnAddedItem",
                          TheirEdit::AddsAnItem,
                          true,
                          0,
                          {"Gym", "\"bob\""},
                          {"\"alice\""},
                          {"changed on disk since it was read; merged with it (three-way)", "1 added"}},
        ChangedOnDiskCase{"MergedWithAChangeOfTheSameField",
                          TheirEdit::ChangesTheSameField,
                          true,
                          0,
                          {"\"bob\"", "\"carol\"", "Visa (conflict "},
                          {"\"alice\""},
                          {"changed on disk since it was read; merged with it (three-way)", "1 conflict"}},
        ChangedOnDiskCase{"NoArchiveToMergeWith",
                          TheirEdit::IsNoArchive,
                          true,
                          1,
                          {},
                          {},
                          {"the version there cannot be read to merge with", "nothing was written"}}),
    [](const ::testing::TestParamInfo<ChangedOnDiskCase>& info) { return std::string(info.param.name); });

TEST_F(CliChangedOnDiskTest, MergeIsAnOptionOfChangingCommandsOnly)
{
    const std::string archive = makeWallet();
    const CliProcess::Result help = cli({"set", "--help"});
    EXPECT_NE(help.out.find("--merge"), std::string::npos) << help.out;
    const CliProcess::Result reading = cli({"ls", archive, "--merge"});
    EXPECT_EQ(reading.exitCode, 2) << reading.err;
    // Nothing changed on disk: --merge changes nothing about the save.
    const CliProcess::Result plain = cli({"rename", archive, "Bank/Memo", "Notes", "--merge"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_NE(cli({"ls", archive}).out.find("Notes"), std::string::npos);
}

} // namespace
