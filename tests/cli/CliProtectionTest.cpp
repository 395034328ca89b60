// Passwords and protected content through kestrova-cli: how passwords are
// asked for, what a wrong one does, and that none is ever printed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"

namespace {

// Tests search the tool's output for this exact text, so it has to stay distinctive: a value that
// also occurred in a path or an item name would make the never-printed checks fail without a leak.
constexpr const char* kPassword = "Tr0ub4dor&3";
// One answer as --password-stdin reads it, line end included. Tests join one line per question, so
// kLine + kLine answers a new password and its repetition.
const std::string kLine = std::string(kPassword) + "\n";

} // namespace

// Adds two things to the common fixture: an archive that already has a password, and a way to read
// an item's protection state without giving that password. The id of the attached file is set only
// by makeProtectedWallet, so a test has to call that before it uses m_attached.
class CliProtectionTest : public CliFixture {
protected:
    // The wallet with Visa protected under kPassword (so the archive is
    // locked when opened) and a file attached to Visa.
    std::string makeProtectedWallet()
    {
        const std::string archive = makeWallet();
        // Attached while the archive has no password yet, so no input is needed. Protecting Visa
        // afterwards has to cover a file that was there before.
        m_attached = created({"attach", archive, "Bank/Cards/Visa", makeFile("statement.bin", 60000)});
        // Two lines, because the first protection of an archive sets its password and asks for it
        // twice. Later protect calls on the same archive take a single line.
        expectSuccess({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, kLine + kLine);
        return archive;
    }

    // Runs ls without a password, so a protected item reads as "locked" even if an earlier command
    // was given the right password. The search covers only the first top-level category (Bank) and
    // its direct subcategories.
    std::string protection(const std::string& archive, int32_t item)
    {
        const JsonValue tree = json({"ls", archive, "--json"});
        for (const JsonValue& category : tree["categories"][0]["categories"].items())
            for (const JsonValue& entry : category["items"].items())
                if (entry["id"].asInt() == item)
                    return entry["protection"].asString();
        // Items directly in Bank, such as Memo, are not in any subcategory and need this second
        // pass.
        for (const JsonValue& entry : tree["categories"][0]["items"].items())
            if (entry["id"].asInt() == item)
                return entry["protection"].asString();
        // Matches none of the states the tests expect, so a missing or too deeply nested item
        // fails the comparison and the message says why.
        return "not found";
    }

    // Id of statement.bin inside the archive; 0 until makeProtectedWallet has run.
    int32_t m_attached = 0;
};

TEST_F(CliProtectionTest, FirstProtectionAsksTwiceForTheNewPassword)
{
    const std::string archive = makeWallet();
    // Taken before three refused attempts and compared once after them: a write by any one of them
    // shows up.
    const std::string before = readFile(archive);
    expectFailure(cli({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, "one\ntwo\n"),
                  {archive, "do not match"});
    // The two empty lines match each other, so this gets past the repetition check and the refusal
    // is about the empty password itself.
    expectFailure(cli({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, "\n\n"), {archive, "(code 29)"});
    // The input ends where the repetition is due. That gives exit status 2, while a wrong password
    // gives 1.
    const CliProcess::Result ended = cli({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, "only-one\n");
    EXPECT_EQ(ended.exitCode, 2);
    EXPECT_NE(ended.err.find("standard input ended"), std::string::npos) << ended.err;
    EXPECT_EQ(readFile(archive), before);

    expectSuccess({"protect", archive, "Bank/Cards/Visa", "--password-stdin"}, kLine + kLine);
    EXPECT_EQ(protection(archive, m_visa), "locked");
    // Memo lies in the same Bank tree, but protecting Visa must leave it alone.
    EXPECT_EQ(protection(archive, m_memo), "none");
    // The archive has a password now: the next protection asks for it once.
    expectSuccess({"protect", archive, "Bank/Memo", "--password-stdin"}, kLine);
    EXPECT_EQ(protection(archive, m_memo), "locked");
    // Looks at the raw bytes of the archive, not at what the tool reports, so a readable copy left
    // over from before the protection would fail here too.
    EXPECT_EQ(readFile(archive).find("s3cret-value"), std::string::npos);
    EXPECT_EQ(readFile(archive).find("Call the bank"), std::string::npos);
}

TEST_F(CliProtectionTest, ALockedItemOpensWithThePassword)
{
    const std::string archive = makeProtectedWallet();
    const JsonValue shown = json({"show", archive, "Bank/Cards/Visa", "--json", "--reveal", "--password-stdin"}, kLine);
    // "unlocked" describes the item within this one run, which was given the password; the ls
    // further down runs without it and sees "locked" again.
    EXPECT_EQ(shown["protection"].asString(), "unlocked");
    EXPECT_EQ(shown["fields"][0]["value"].asString(), "alice");
    EXPECT_EQ(shown["fields"][1]["value"].asString(), "s3cret-value");
    // Reading does not change the file: it stays locked.
    EXPECT_EQ(protection(archive, m_visa), "locked");
}

// Every command that needs the password: a wrong one gives exit status 1, a
// clear line naming the archive and code 29, and leaves the file as it was.
TEST_F(CliProtectionTest, AWrongPasswordChangesNothing)
{
    const std::string archive = makeProtectedWallet();
    const std::string before = readFile(archive);
    // Items are addressed by id in this list, while categories and Memo go by path, so both ways
    // of naming a target are covered.
    const std::string visa = std::to_string(m_visa);
    const std::string out = path("out.bin");
    // passwd is tested apart from this list because it reads three lines. search and dump carry
    // --unlock because without it they do not ask for a password and simply leave locked content
    // out.
    const std::vector<std::vector<std::string>> commands = {
        {"show", archive, visa},
        {"set", archive, visa, "User=mallory"},
        {"rename", archive, visa, "Stolen"},
        {"rm", archive, visa},
        // plain categories that take the locked Visa with them
        {"rm", archive, "Bank/Cards"},
        {"rm", archive, "Bank"},
        {"mv", archive, visa, "Bank"},
        {"cp", archive, visa, "Bank"},
        {"files", archive, visa},
        {"attach", archive, visa, makeFile("more.bin", 10)},
        {"unprotect", archive, visa},
        {"protect", archive, "Bank/Memo"},
        {"export", archive, std::to_string(m_attached), out},
        {"search", archive, "alice", "--unlock"},
        {"dump", archive, "--unlock"},
        {"verify", archive, "--unlock"},
    };
    // Taken by value, since the option is appended to each command before it runs.
    for (std::vector<std::string> command : commands) {
        command.push_back("--password-stdin");
        // One line is enough even for protect: the archive has a password, so it is asked for once
        // and not set anew.
        const CliProcess::Result result = cli(command, "wrong password\n");
        SCOPED_TRACE(command[0]);
        expectFailure(result, {archive, "incorrect password", "(code 29)"});
        EXPECT_EQ(result.out.find("s3cret"), std::string::npos);
        EXPECT_EQ(readFile(archive), before);
    }
    // Only the export command names this path. A refused export must not even leave an empty file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(out));
    // The first line is the current password, the other two the new one. The new pair matches, so
    // only the wrong current password can cause the refusal.
    const CliProcess::Result passwd = cli({"passwd", archive, "--password-stdin"}, "wrong\nnew-one\nnew-one\n");
    expectFailure(passwd, {archive, "incorrect password", "(code 29)"});
    EXPECT_EQ(readFile(archive), before);
}

TEST_F(CliProtectionTest, WithoutATerminalAPasswordCommandFailsClearly)
{
    const std::string archive = makeProtectedWallet();
    const std::string before = readFile(archive);
    // The test runs the tool in a session without controlling terminal.
    const CliProcess::Result result = cli({"show", archive, "Bank/Cards/Visa"});
    // Status 2 means that there was no way to ask, as opposed to status 1 for a password that was
    // asked for and is wrong.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("no terminal"), std::string::npos) << result.err;
    // The message has to name the option that works without a terminal, so that a script's author
    // knows what to change.
    EXPECT_NE(result.err.find("--password-stdin"), std::string::npos) << result.err;
    // Commands that need no password still work.
    EXPECT_EQ(cli({"ls", archive}).exitCode, 0);
    EXPECT_EQ(readFile(archive), before);
}

TEST_F(CliProtectionTest, TheTerminalPromptDoesNotEchoThePassword)
{
    // Without a pseudo-terminal runWithTerminal returns exit code -1 and empty output, which would
    // look like a failure of the tool.
    if (!CliProcess::terminalAvailable())
        GTEST_SKIP() << "no pseudo-terminals here";
    const std::string archive = makeProtectedWallet();
    // "Password for " is only the start of the prompt, enough for runWithTerminal to recognise it
    // and type kLine. The whole prompt, with the archive's path, is checked below.
    const CliProcess::Result result =
        CliProcess::runWithTerminal({"show", archive, "Bank/Cards/Visa", "--reveal"}, "Password for ", kLine);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.terminal.find("Password for " + archive + ": "), std::string::npos) << result.terminal;
    // If echo were on, the terminal would send the typed characters back and they would be
    // collected in result.terminal along with the prompt.
    EXPECT_EQ(result.terminal.find(kPassword), std::string::npos) << result.terminal;
    EXPECT_NE(result.out.find("Password: s3cret-value"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Password for"), std::string::npos); // the prompt is not on standard output
}

TEST_F(CliProtectionTest, PasswdAsksForCurrentAndTwiceForTheNew)
{
    const std::string archive = makeProtectedWallet();
    const std::string before = readFile(archive);
    // The current password is right in both of these calls, so the refusals concern the new one:
    // first a pair that differs, then an empty pair.
    expectFailure(cli({"passwd", archive, "--password-stdin"}, kLine + "new-one\nnew-two\n"), {"do not match"});
    expectFailure(cli({"passwd", archive, "--password-stdin"}, kLine + "\n\n"), {"(code 29)"});
    EXPECT_EQ(readFile(archive), before);

    // A weak new password is taken, with a warning.
    const CliProcess::Result changed = cli({"passwd", archive, "--password-stdin"}, kLine + "new-one\nnew-one\n");
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    // The expected text stops at "it in", so the rest of the warning can vary without breaking the
    // test.
    EXPECT_NE(changed.err.find("warning: the new password is weak: an attacker with a copy of the file could guess "
                               "it in"),
              std::string::npos)
        << changed.err;
    EXPECT_EQ(protection(archive, m_visa), "locked");
    // The old password must stop working, not merely be joined by the new one.
    expectFailure(cli({"show", archive, "Bank/Cards/Visa", "--password-stdin"}, kLine), {"(code 29)"});
    const JsonValue shown = json({"show", archive, "Bank/Cards/Visa", "--json", "--password-stdin"}, "new-one\n");
    EXPECT_EQ(shown["fields"][0]["value"].asString(), "alice");
    // The attached file was encrypted again under the new password.
    const std::string out = path("out.bin");
    expectSuccess({"export", archive, std::to_string(m_attached), out, "--password-stdin"}, "new-one\n");
    // Compares the export byte for byte with the source file, so a file that decrypts to damaged
    // or shortened content fails.
    EXPECT_EQ(readFile(out), readFile(path("statement.bin")));
    expectSuccess({"verify", archive, "--unlock", "--password-stdin"}, "new-one\n");

    const std::string plain = makeWallet("plain.arch");
    // The three lines would be a well-formed answer, so the refusal has to come from the archive
    // having no password to change.
    expectFailure(cli({"passwd", plain, "--password-stdin"}, "a\nb\nb\n"), {"no password"});
}

TEST_F(CliProtectionTest, UnprotectStoresTheItemInTheClearAgain)
{
    const std::string archive = makeProtectedWallet();
    expectSuccess({"unprotect", archive, "Bank/Cards/Visa", "--password-stdin"}, kLine);
    EXPECT_EQ(protection(archive, m_visa), "none");
    // No password is asked any more (none is given here).
    const JsonValue shown = json({"show", archive, "Bank/Cards/Visa", "--json", "--reveal"});
    EXPECT_EQ(shown["fields"][1]["value"].asString(), "s3cret-value");
    const std::string out = path("out.bin");
    // The attached file follows its item: once Visa is in the clear, its file is exported without
    // a password as well.
    expectSuccess({"export", archive, std::to_string(m_attached), out});
    EXPECT_EQ(readFile(out), readFile(path("statement.bin")));
}

TEST_F(CliProtectionTest, SearchAndDumpSeeLockedContentOnlyWhenUnlocked)
{
    const std::string archive = makeProtectedWallet();
    // Locked text gives an empty result here, not a request for the password.
    EXPECT_EQ(json({"search", archive, "alice", "--json"})["items"].size(), 0u);
    const JsonValue found = json({"search", archive, "alice", "--json", "--unlock", "--password-stdin"}, kLine);
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(found["items"].size(), 1u);
    EXPECT_EQ(found["items"][0]["id"].asInt(), m_visa);

    const JsonValue locked = json({"dump", archive, "--json"});
    EXPECT_TRUE(locked["locked"].asBool());
    for (const JsonValue& item : locked["items"].items())
        if (item["id"].asInt() == m_visa) {
            EXPECT_TRUE(item["locked"].asBool());
            // The key itself must be absent; an empty list would suggest an item without values.
            EXPECT_FALSE(item.has("values"));
            EXPECT_EQ(item["files"][0].asInt(), m_attached); // the file list stays in the clear
        }
    const JsonValue unlocked = json({"dump", archive, "--json", "--unlock", "--password-stdin"}, kLine);
    EXPECT_FALSE(unlocked["locked"].asBool());
    // Becomes true only if Visa is in the list and has its three values, so a dump that drops the
    // item fails as well.
    bool seen = false;
    for (const JsonValue& item : unlocked["items"].items())
        if (item["id"].asInt() == m_visa) {
            EXPECT_EQ(item["protection"].asString(), "unlocked");
            seen = item["values"].size() == 3;
        }
    EXPECT_TRUE(seen);
}

TEST_F(CliProtectionTest, NewContentOfAProtectedCategoryIsProtected)
{
    const std::string archive = makeProtectedWallet();
    expectSuccess({"protect", archive, "Bank", "--password-stdin"}, kLine);
    // Memo was not named in the command: protecting Bank has to reach the items already in it.
    EXPECT_EQ(protection(archive, m_memo), "locked");
    // Adding to a protected category of a locked archive needs the password.
    expectFailure(cli({"add-item", archive, "Bank", "Pin", "--form", "Note", "--password-stdin"}, "nope\n"),
                  {"(code 29)"});
    const int32_t pin = created(
        {"add-item", archive, "Bank", "Pin", "--form", "Note", "--set", "Text=4321", "--password-stdin"}, kLine);
    EXPECT_EQ(protection(archive, pin), "locked");
    EXPECT_EQ(readFile(archive).find("4321"), std::string::npos);
    // A category reports whether it is protected, and ls shows that without a password, whereas
    // its items report "locked".
    EXPECT_TRUE(json({"ls", archive, "--json"})["categories"][0]["protected"].asBool());
}

TEST_F(CliProtectionTest, WhatMovesIntoAProtectedCategoryIsProtected)
{
    const std::string archive = makeProtectedWallet();
    // Cards holds the protected Visa: protecting it makes a protected
    // category; Memo moves in from the plain Bank.
    expectSuccess({"protect", archive, "Bank/Cards", "--password-stdin"}, kLine);
    (void)created({"add-category", archive, "Travel"});
    // Travel is a plain category, so adding it and its item needs no password although the archive
    // has one.
    const int32_t ticket =
        created({"add-item", archive, "Travel", "Ticket", "--form", "Note", "--set", "Text=seat 12F"});
    expectSuccess({"mv", archive, "Bank/Memo", "Bank/Cards", "--password-stdin"}, kLine);
    // Moves a whole category. Ticket is never named, yet it has to become protected along with
    // Travel.
    expectSuccess({"mv", archive, "Travel", "Bank/Cards", "--password-stdin"}, kLine);

    EXPECT_EQ(protection(archive, m_memo), "locked");
    // --reveal without --unlock: asking for password values must not open locked items. Ticket is
    // checked through this dump because it now lies in Bank/Cards/Travel, one level deeper than
    // protection() looks.
    const JsonValue locked = json({"dump", archive, "--json", "--reveal"});
    for (const JsonValue& item : locked["items"].items()) {
        if (item["id"].asInt() == m_memo || item["id"].asInt() == ticket) {
            EXPECT_TRUE(item["locked"].asBool());
            EXPECT_FALSE(item.has("values"));
        }
    }
    const JsonValue unlocked = json({"dump", archive, "--json", "--unlock", "--password-stdin"}, kLine);
    // Each of the two notes has one value, so both opened gives 1 + 1 = 2; a missing item or one
    // without its value leaves the count lower.
    int opened = 0;
    for (const JsonValue& item : unlocked["items"].items())
        if (item["id"].asInt() == m_memo || item["id"].asInt() == ticket)
            opened += item["values"].size() == 1 ? 1 : 0;
    EXPECT_EQ(opened, 2);
}

TEST_F(CliProtectionTest, ThePasswordIsNeverPrinted)
{
    const std::string archive = makeProtectedWallet();
    const std::vector<std::vector<std::string>> commands = {
        {"show", archive, "Bank/Cards/Visa", "--reveal", "--json"},
        {"search", archive, "alice", "--unlock"},
        {"dump", archive, "--unlock"},
        {"verify", archive, "--unlock", "--json"},
        {"files", archive, "Bank/Cards/Visa"},
        {"protect", archive, "Bank/Memo"},
    };
    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> withStdin = command;
        withStdin.push_back("--password-stdin");
        // The wrong password contains the right one ("wrong-" in front of it), so the same search
        // also finds a message that repeats rejected input. Exit codes are not checked, as the
        // second run of each command is given a wrong password.
        for (const std::string& input : {kLine, std::string("wrong-") + kPassword + "\n"}) {
            const CliProcess::Result result = cli(withStdin, input);
            EXPECT_EQ(result.out.find(kPassword), std::string::npos) << command[0];
            EXPECT_EQ(result.err.find(kPassword), std::string::npos) << command[0];
        }
    }
}

// The value of a Password field is shown only when --reveal asks for it
// (show, dump): every other command that lists or shows something masks it
// or leaves it out, on an archive in the clear and on an unlocked one.
TEST_F(CliProtectionTest, PasswordValuesAppearOnlyWhenRevealed)
{
    const std::string plain = makeWallet("plain.arch");
    const std::string locked = makeProtectedWallet();
    const std::string secret = "s3cret-value";
    std::vector<std::vector<std::string>> commands;
    // Each entry is a command name and its operands without the archive, which the loops insert
    // after the name. Seven commands on two archives in two formats make 28 runs.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{{"ls"},
                                                                                         {"show", "Bank/Cards/Visa"},
                                                                                         {"search", "s3cret"},
                                                                                         {"files", "Bank/Cards/Visa"},
                                                                                         {"dump"},
                                                                                         {"verify"},
                                                                                         {"forms"}}) {
        for (const std::string& archive : {plain, locked}) {
            for (const bool asJson : {false, true}) {
                std::vector<std::string> arguments{command[0], archive};
                arguments.insert(arguments.end(), command.begin() + 1, command.end());
                if (asJson)
                    arguments.push_back("--json");
                // These three succeed on a locked archive without opening it, so without --unlock
                // the secret could not appear and the check would prove nothing. show and files
                // ask for the password by themselves.
                if (archive == locked && (command[0] == "search" || command[0] == "dump" || command[0] == "verify"))
                    arguments.push_back("--unlock");
                // Passed to commands that need no password too, so that all runs can share the
                // same input.
                arguments.push_back("--password-stdin");
                commands.push_back(arguments);
            }
        }
    }
    for (const std::vector<std::string>& arguments : commands) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1] + (arguments.size() > 3 ? " " + arguments[3] : ""));
        const CliProcess::Result result = cli(arguments, kLine);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The search command is given only "s3cret", so output that repeats the search term does
        // not count as showing the full value.
        EXPECT_EQ(result.out.find(secret), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(secret), std::string::npos) << result.err;
    }

    // dump keeps the value's place and says it is masked.
    const JsonValue dump = json({"dump", locked, "--unlock", "--password-stdin"}, kLine);
    // Values in a dump refer to their field by id, so the id of the Password field is looked up in
    // the form first. The type check stops the test if another field stands at this position.
    const JsonValue& password = dump["forms"][0]["fields"][1];
    ASSERT_EQ(password["type"].asString(), "Password");
    bool masked = false;
    for (const JsonValue& item : dump["items"].items())
        if (item["id"].asInt() == m_visa)
            for (const JsonValue& value : item["values"].items())
                if (value["field"].asInt() == password["id"].asInt())
                    masked = value["text"].isNull() && value["masked"].asBool();
    EXPECT_TRUE(masked);
    // Shows that the value really is in the plain wallet and can be printed, so its absence from
    // the runs above means something.
    EXPECT_NE(cli({"show", plain, "Bank/Cards/Visa", "--reveal"}).out.find(secret), std::string::npos);

    // dump --reveal is a complete export: the value itself stands there.
    const JsonValue revealed = json({"dump", locked, "--unlock", "--reveal", "--password-stdin"}, kLine);
    // Stays empty if the item or the field is not found, which fails the comparison below.
    std::string shown;
    for (const JsonValue& item : revealed["items"].items())
        if (item["id"].asInt() == m_visa)
            for (const JsonValue& value : item["values"].items())
                if (value["field"].asInt() == password["id"].asInt())
                    shown = value["text"].asString();
    EXPECT_EQ(shown, secret);
}
