// The two archive formats from the command line: the choice at the first
// password, upgrade and downgrade, the weak-password warning, passwords that
// are not UTF-8, and the process hygiene of the tool.

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"
#include "tests/cli/CliProcess.h"

namespace {

// Strong enough where every guess costs an Argon2id run, weak where it costs
// one AES block.
constexpr const char* kPassword = "Tr0ub4dor&3";
// The newline ends one password on standard input. Commands that set a password are given the line
// twice, commands that only open the archive once.
const std::string kLine = std::string(kPassword) + "\n";

// The first byte of an archive is its format number, 1 or 2. An empty string gives 0, which equals
// neither, so a comparison with a format fails.
char versionOf(const std::string& bytes)
{
    return bytes.empty() ? '\0' : bytes[0];
}

} // namespace

class CliStrongProtectionTest : public CliFixture {};

TEST_F(CliStrongProtectionTest, NewArchivesAndFirstPasswordsChooseTheFormat)
{
    // Only the second flag decides the final format, because the archive has no password before
    // protect runs. In {true, false, 2} the archive starts in format 1 and the first password
    // moves it to format 2; {false, true, 1} goes the other way.
    const struct {
        bool compatibleNew;
        bool compatibleProtect;
        char version;
    } cases[] = {{false, false, 2}, {false, true, 1}, {true, false, 2}, {true, true, 1}};
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case an archive of its own, w0.arch to w3.arch, so no case meets
        // the password of an earlier one.
        const std::string archive = makeWallet("w" + std::to_string(n++) + ".arch", c.compatibleNew);
        EXPECT_EQ(versionOf(readFile(archive)), c.compatibleNew ? 1 : 2);
        std::vector<std::string> protect{"protect", archive, "Bank/Cards/Visa", "--password-stdin"};
        if (c.compatibleProtect)
            protect.push_back("--compatible");
        const CliProcess::Result result = cli(protect, kLine + kLine);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(versionOf(readFile(archive)), c.version) << archive;
        const JsonValue shown =
            json({"show", archive, "Bank/Cards/Visa", "--json", "--reveal", "--password-stdin"}, kLine);
        // Reading the secret back shows that the change of format kept the value and that the
        // password opens it.
        EXPECT_EQ(shown["fields"][1]["value"].asString(), "s3cret-value");
        // A strong passphrase is weak only where guesses are cheap.
        EXPECT_EQ(result.err.find("weak") != std::string::npos, c.version == 1) << result.err;
    }
}

// A locked item of a strong archive is copied after the password: the copy
// opens under its own identifier and the whole archive still unlocks.
TEST_F(CliStrongProtectionTest, CopiesOfProtectedItemsOpen)
{
    const std::string archive = makeWallet("wallet.arch");
    ASSERT_EQ(cli({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, kLine + kLine).exitCode, 0);
    ASSERT_EQ(versionOf(readFile(archive)), 2);
    // The item is locked, so cp needs the password as well; one line is enough because nothing new
    // is set.
    const CliProcess::Result copied = cli({"cp", archive, "Bank/Cards/Visa", "Bank", "--password-stdin"}, kLine);
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    const CliProcess::Result verified = cli({"verify", archive, "--unlock", "--password-stdin"}, kLine);
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    // The copy keeps its name and lands directly under Bank, hence Bank/Visa beside the original
    // Bank/Cards/Visa.
    const JsonValue shown = json({"show", archive, "Bank/Visa", "--json", "--reveal", "--password-stdin"}, kLine);
    EXPECT_EQ(shown["fields"][1]["value"].asString(), "s3cret-value");
}

TEST_F(CliStrongProtectionTest, UpgradeThenDowngradeKeepsEveryValueAndFile)
{
    const std::string archive = makeWallet("wallet.arch", true);
    // With chunks of at most 55020 bytes, 120000 bytes make three (55020 + 55020 + 9960), so the
    // conversions have to carry more than one chunk. The identifier is kept for the export at the
    // end.
    const int32_t file = created({"attach", archive, "Bank/Cards/Visa", makeFile("statement.bin", 120000)});
    ASSERT_EQ(cli({"protect", archive, "Bank/Cards/Visa", "--compatible", "--password-stdin"}, kLine + kLine).exitCode,
              0);
    ASSERT_EQ(versionOf(readFile(archive)), 1);
    // This dump, taken in format 1 with secrets revealed, is the reference for both the upgraded
    // archive and the downgraded copy.
    const std::string before = cli({"dump", archive, "--json", "--unlock", "--reveal", "--password-stdin"}, kLine).out;
    ASSERT_FALSE(before.empty());

    // A wrong password must fail before anything is written: the format byte is still 1
    // afterwards.
    expectFailure(cli({"upgrade", archive, "--password-stdin"}, "wrong\n"), {"(code 29)"});
    EXPECT_EQ(versionOf(readFile(archive)), 1);
    const CliProcess::Result upgraded = cli({"upgrade", archive, "--password-stdin"}, kLine);
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.err;
    EXPECT_NE(upgraded.out.find("now in format 2 (strong protection)"), std::string::npos) << upgraded.out;
    EXPECT_EQ(versionOf(readFile(archive)), 2);
    // The archive kept its path, so this dump can be compared with the first one as it is.
    EXPECT_EQ(cli({"dump", archive, "--json", "--unlock", "--reveal", "--password-stdin"}, kLine).out, before);
    EXPECT_NE(cli({"upgrade", archive, "--password-stdin"}, kLine).out.find("already in format 2"), std::string::npos);

    // Taken after the upgrade, so that the downgrade below can be shown to leave the source
    // unchanged byte for byte.
    const std::string strongBytes = readFile(archive);
    expectFailure(cli({"downgrade", archive, "--output", archive, "--password-stdin"}, kLine), {"archive itself"});
    const CliProcess::Result copied =
        cli({"downgrade", archive, "--output", path("copy.arch"), "--password-stdin"}, kLine);
    EXPECT_EQ(copied.exitCode, 0) << copied.err;
    EXPECT_NE(copied.err.find("warning: " + path("copy.arch") + " is in format 1 (compatible)"), std::string::npos)
        << copied.err;
    EXPECT_EQ(readFile(archive), strongBytes); // the archive itself stays as it was
    EXPECT_EQ(versionOf(readFile(path("copy.arch"))), 1);
    // The dump names the archive's path; everything else must be equal.
    std::string copyDump =
        cli({"dump", path("copy.arch"), "--json", "--unlock", "--reveal", "--password-stdin"}, kLine).out;
    // Each pass replaces one occurrence and searches again from the start. The loop ends because
    // the replacement, the path of wallet.arch, does not contain the path it looks for.
    for (size_t at; (at = copyDump.find(path("copy.arch"))) != std::string::npos;)
        copyDump.replace(at, path("copy.arch").size(), archive);
    EXPECT_EQ(copyDump, before);
    // The identifier that attach returned before the upgrade must still name the file in the
    // downgraded copy.
    expectSuccess({"export", path("copy.arch"), std::to_string(file), path("out.bin"), "--password-stdin"}, kLine);
    EXPECT_EQ(readFile(path("out.bin")), readFile(path("statement.bin")));
    // copy.arch exists by now, so a second downgrade to it is refused, and the message points to
    // --force.
    expectFailure(cli({"downgrade", archive, "--output", path("copy.arch"), "--password-stdin"}, kLine), {"--force"});
}

TEST_F(CliStrongProtectionTest, UpgradeWithANewPassword)
{
    const std::string archive = makeWallet("wallet.arch", true);
    ASSERT_EQ(cli({"protect", archive, "Bank/Memo", "--compatible", "--password-stdin"}, kLine + kLine).exitCode, 0);
    // Three lines go in: the current password, then the new one twice.
    const CliProcess::Result upgraded =
        cli({"upgrade", archive, "--new-password", "--password-stdin"}, kLine + "abc\nabc\n");
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.err;
    // "abc" is weak even in format 2, where the longer password of the other tests brings no
    // warning.
    EXPECT_NE(upgraded.err.find("warning: the new password is weak"), std::string::npos) << upgraded.err;
    // The old password has to stop working; code 29 is the answer to an incorrect password.
    expectFailure(cli({"show", archive, "Bank/Memo", "--password-stdin"}, kLine), {"(code 29)"});
    const JsonValue shown = json({"show", archive, "Bank/Memo", "--json", "--password-stdin"}, "abc\n");
    EXPECT_EQ(shown["fields"][0]["value"].asString(), "Call the bank");
}

// Bytes of another encoding would become U+FFFD, so that different
// passwords would open the same archive: they are refused.
TEST_F(CliStrongProtectionTest, PasswordsThatAreNotUtf8AreRefused)
{
    const std::string archive = makeWallet();
    const std::string before = readFile(archive);
    // The literal is split because a hex escape takes in as many hex digits as follow: without the
    // break, the "e" would become part of \xDF.
    const std::string latin1 = "gr\xFC\xDF"
                               "e\n";
    const CliProcess::Result refused = cli({"protect", archive, "Bank/Memo", "--password-stdin"}, latin1 + latin1);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("not valid UTF-8"), std::string::npos) << refused.err;
    // The refusal comes before any write, so the file is still the same byte for byte.
    EXPECT_EQ(readFile(archive), before);
    // The same word in UTF-8, where the two letters take two bytes each; the literal is split
    // before "e" for the same reason as above.
    const std::string utf8 = "gr\xC3\xBC\xC3\x9F"
                             "e und mehr W\xC3\xB6rter\n";
    EXPECT_EQ(cli({"protect", archive, "Bank/Memo", "--password-stdin"}, utf8 + utf8).exitCode, 0);
    // The archive has a password now. The Latin-1 spelling is turned down for its encoding with
    // exit code 2, not reported as an incorrect password.
    const CliProcess::Result wrongEncoding = cli({"show", archive, "Bank/Memo", "--password-stdin"}, latin1);
    EXPECT_EQ(wrongEncoding.exitCode, 2);
    EXPECT_NE(wrongEncoding.err.find("not valid UTF-8"), std::string::npos);
    EXPECT_EQ(cli({"show", archive, "Bank/Memo", "--password-stdin"}, utf8).exitCode, 0);
}

// The tool turns core files off before it reads a password: while it waits
// for one, its limit is 0 even though it was started with core files allowed.
TEST_F(CliStrongProtectionTest, StartsWithCoreFilesOff)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &limit), 0);
    // With a hard limit of 0 the child could not raise its own limit, and a reading of 0 would say
    // nothing about the tool.
    if (limit.rlim_max == 0)
        GTEST_SKIP() << "core files are off for every process here";
    const std::string archive = makeWallet();
    ASSERT_EQ(cli({"protect", archive, "Bank/Memo", "--password-stdin"}, kLine + kLine).exitCode, 0);

    // The pipe keeps the tool waiting for its password for as long as the test holds back the
    // line, which leaves time to look at its limits.
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Raises the soft limit to the hard one. Limits survive execl, so a 0 seen later was set
        // by the tool itself.
        rlimit allowed{limit.rlim_max, limit.rlim_max};
        ::setrlimit(RLIMIT_CORE, &allowed);
        ::dup2(in[0], STDIN_FILENO);
        ::close(in[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(KESTROVA_CLI, KESTROVA_CLI, "show", archive.c_str(), "Bank/Memo", "--password-stdin",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    ::close(in[0]);
    // Waits until the tool itself runs (not the forked test) and reads the
    // limit it has.
    std::string coreLine;
    // Bounds the polling at 20 seconds, so a tool that never lowers its limit fails the test
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        char exe[4096] = {};
        const std::string proc = "/proc/" + std::to_string(pid);
        // readlink writes no terminating zero; the zeroed buffer and the length of one less than
        // its size provide it.
        const ssize_t n = ::readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
        std::ifstream limits(proc + "/limits");
        std::string line;
        // Cleared on each pass, so that a line read while the child was still the forked test is
        // not kept.
        coreLine.clear();
        while (std::getline(limits, line))
            if (line.rfind("Max core file size", 0) == 0)
                coreLine = line;
        // Until execl has taken effect, /proc names the test program here, and its limits are not
        // the ones in question.
        if (n > 0 && std::string(exe).find("kestrova-cli") != std::string::npos && !coreLine.empty()) {
            std::istringstream fields(coreLine.substr(std::string("Max core file size").size()));
            std::string soft, hard;
            fields >> soft >> hard;
            // The tool may be running without having lowered the limit yet, so other values only
            // lead to another look 10 ms later.
            if (soft == "0" && hard == "0")
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Sent only after the polling, so the limits were read while the tool had no password yet.
    CliProcess::writeInput(in[1], kLine);
    ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream fields(coreLine.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    // Judges the last line read: after a timeout it still holds the limits that were too high, and
    // the message shows them.
    EXPECT_EQ(soft, "0") << coreLine;
    EXPECT_EQ(hard, "0") << coreLine;
    // The tool must also have done its work with the password; a failed execl would show up here
    // as exit code 127.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
