// Two kestrova-cli processes changing one archive at the same moment, round
// after round: additions racing additions and password changes, with and
// without waiting for each other. Afterwards every command that exited 0 has
// its edit in the archive, every other one said why (the other program was
// changing the archive), and the archive verifies with its last password.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/ArchiveLock.h"
#include "tests/cli/CliFixture.h"

namespace {

constexpr int kMostRounds = 40;
constexpr auto kTimeBudget = std::chrono::seconds(3);

class CliConcurrencyTest : public CliFixture {};

TEST_F(CliConcurrencyTest, TwoProcessesNeverLoseAnEditTheyReported)
{
    const std::string archive = makeWallet();
    const std::string attached = makeFile("statement.pdf", 180000);
    expectSuccess({"attach", archive, "Bank/Cards/Visa", attached});
    std::string password = "first correct horse passphrase";
    expectSuccess({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, password + "\n" + password + "\n");

    std::vector<std::string> added;
    int refused = 0;
    int passwordChanges = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kMostRounds && std::chrono::steady_clock::now() - started < kTimeBudget; ++round) {
        // Every third round neither waits: one of them may find the other
        // holding the lock and must say so.
        const std::vector<std::string> wait =
            round % 3 == 2 ? std::vector<std::string>{"--wait", "0"} : std::vector<std::string>{};
        const std::string first = "alpha-" + std::to_string(round);
        std::vector<std::string> a = {"add-item", archive, "Bank", first, "--form", "Note", "--set", "Text=a"};
        a.insert(a.end(), wait.begin(), wait.end());

        const bool changesPassword = round % 2 == 1;
        const std::string second = "beta-" + std::to_string(round);
        const std::string next = "password-" + std::to_string(round);
        std::vector<std::string> b;
        std::string input;
        if (changesPassword) {
            b = {"passwd", archive, "--password-stdin"};
            input = password + "\n" + next + "\n" + next + "\n";
        } else {
            b = {"add-item", archive, "Bank", second, "--form", "Note", "--set", "Text=b"};
        }
        b.insert(b.end(), wait.begin(), wait.end());

        auto runA = std::async(std::launch::async, [&a] { return CliProcess::run(a); });
        auto runB = std::async(std::launch::async, [&b, &input] { return CliProcess::run(b, input); });
        const CliProcess::Result resultA = runA.get();
        const CliProcess::Result resultB = runB.get();

        for (const CliProcess::Result* result : {&resultA, &resultB}) {
            if (result->exitCode == 0)
                continue;
            // The only acceptable refusal: the other one was changing it.
            ASSERT_EQ(1, result->exitCode) << result->err;
            EXPECT_NE(std::string::npos, result->err.find("is being changed by another program")) << result->err;
            ++refused;
        }
        if (resultA.exitCode == 0)
            added.push_back(first);
        if (resultB.exitCode == 0) {
            if (changesPassword) {
                password = next;
                ++passwordChanges;
            } else {
                added.push_back(second);
            }
        }
    }
    EXPECT_GT(added.size(), 4u);
    EXPECT_GT(passwordChanges, 0);

    const CliProcess::Result listing = cli({"ls", archive});
    ASSERT_EQ(0, listing.exitCode) << listing.err;
    for (const std::string& name : added)
        EXPECT_NE(std::string::npos, listing.out.find(name)) << name << " reported added, but missing";
    const CliProcess::Result verified = cli({"verify", archive, "--unlock", "--password-stdin"}, password + "\n");
    EXPECT_EQ(0, verified.exitCode) << verified.out << verified.err;
    // The protected file still decrypts under the last password.
    const CliProcess::Result files = cli({"files", archive, "Bank/Cards/Visa", "--password-stdin"}, password + "\n");
    EXPECT_EQ(0, files.exitCode) << files.err;
    // Rounds without waiting may or may not meet: a refusal is allowed, not
    // required.
    RecordProperty("refused", refused);
}

TEST_F(CliConcurrencyTest, ChangesWaitForTheLockAndReadersDoNot)
{
    const std::string archive = makeWallet();
    const std::string before = readFile(archive);
    {
        ArchiveLock held;
        ASSERT_EQ(0, held.acquire(archive, 0));
        EXPECT_EQ(path(".wallet.arch.lock"), held.lockPath());
        expectFailure(cli({"rename", archive, "Bank/Memo", "Memo2", "--wait", "0.2"}),
                      {archive, "is being changed by another program", "(code 71)"});
        expectFailure(cli({"new", archive, "--force", "--wait", "0"}), {"is being changed by another program"});
        EXPECT_TRUE(readFile(archive) == before);
        // Readers take no lock.
        expectSuccess({"ls", archive});
        expectSuccess({"verify", archive});
        EXPECT_EQ(2, cli({"rename", archive, "Bank/Memo", "Memo2", "--wait", "-1"}).exitCode);
    }
    expectSuccess({"rename", archive, "Bank/Memo", "Memo2", "--wait", "0"});
    EXPECT_NE(std::string::npos, cli({"ls", archive}).out.find("Memo2"));
}

} // namespace
