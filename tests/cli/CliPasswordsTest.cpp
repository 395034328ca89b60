// kestrova-cli's password commands: generate, totp and clip, run as a
// process; clip through stand-ins for wl-copy and wl-paste.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/OneTimeCode.h"
#include "tests/cli/CliFixture.h"

namespace {

// The URI names neither digits nor period, so the usual 6 digits and 30 seconds apply, and the
// tests below expect these values.
constexpr const char* kUri = "otpauth://totp/Bank:alice?secret=JBFHX9CSUMMI2IFV&issuer=Bank";

// Sets an environment variable for the test's lifetime (the children the
// test starts inherit it).
class EnvironmentScope {
public:
    // The old value is copied into a string because setenv() may invalidate the pointer that
    // getenv() returned.
    EnvironmentScope(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was not set before is removed again rather than left empty, since programs
    // can tell the two apart.
    ~EnvironmentScope()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Splits at line breaks without an extra empty line at the end: "a\nb" and "a\nb\n" both give two
// lines, and an empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a further line break, end is npos and the count is huge, but substr() stops at
        // the end of the text.
        out.push_back(text.substr(start, end - start));
        // Needed before the next step: npos + 1 wraps to 0, and the loop would start again from
        // the beginning.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace

class CliPasswordsTest : public CliFixture {
protected:
    // A folder on $PATH with wl-copy and wl-paste stand-ins that keep the
    // clipboard in a file.
    std::string fakeWaylandTools()
    {
        const std::string bin = path("bin");
        std::filesystem::create_directories(bin);
        const std::string board = path("clipboard");
        // The copy script stores its standard input as the clipboard, or empties it when called
        // with --clear. Either way it adds a line to clipboard.log, so a test can see the calls
        // and their order and not just the final content.
        writeFile(bin + "/wl-copy", "#!/bin/sh\nif [ \"$1\" = --clear ]; then : > '" + board + "'; echo cleared >> '" +
                                        board + ".log'; exit 0; fi\ncat > '" + board + "'\necho copied >> '" + board +
                                        ".log'\n");
        writeFile(bin + "/wl-paste", "#!/bin/sh\ncat '" + board + "'\n");
        // A file written through a stream is not executable, so the scripts could not be started
        // without this.
        std::filesystem::permissions(bin + "/wl-copy", std::filesystem::perms::owner_all);
        std::filesystem::permissions(bin + "/wl-paste", std::filesystem::perms::owner_all);
        return bin;
    }
};

TEST_F(CliPasswordsTest, HelpNamesTheNewCommands)
{
    const CliProcess::Result tool = cli({"--help"});
    for (const std::string command : {"generate", "totp", "clip"}) {
        // The two spaces before and the one after match an entry in the list of commands, not the
        // word somewhere in a sentence.
        EXPECT_NE(tool.out.find("  " + command + " "), std::string::npos) << command;
        const CliProcess::Result own = cli({command, "--help"});
        EXPECT_EQ(own.exitCode, 0) << command;
        // rfind() with position 0 can match at the very start only, so this tests how the text
        // begins.
        EXPECT_EQ(own.out.rfind("Usage: kestrova-cli " + command + " ", 0), 0u) << own.out;
    }
}

TEST_F(CliPasswordsTest, GenerateMakesPasswordsOfTheAskedShape)
{
    struct Row {
        std::vector<std::string> arguments;
        size_t length;
        // An empty text means that the characters are not checked, only the length.
        std::string allowed;
    };
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    const std::string digits = "0123456789";
    // Both ways of writing an option occur, "--length 32" and "--length=8". The last row's allowed
    // characters leave out l, o, 0 and 1, which --exclude-similar must avoid.
    const std::vector<Row> table = {
        {{"generate"}, 20, ""},
        {{"generate", "--length", "32"}, 32, ""},
        {{"generate", "--length=8", "--classes", "lower,digits"}, 8, lower + digits},
        {{"generate", "--length", "12", "--classes", "digits"}, 12, digits},
        {{"generate", "--length", "40", "--exclude-similar", "--classes", "lower,digits"},
         40,
         "abcdefghijkmnpqrstuvwxyz23456789"},
    };
    for (const Row& row : table) {
        std::set<std::string> seen;
        for (int i = 0; i < 5; ++i) {
            const CliProcess::Result result = cli(row.arguments);
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err, "");
            ASSERT_EQ(result.out.back(), '\n');
            const std::string password = result.out.substr(0, result.out.size() - 1);
            EXPECT_EQ(password.size(), row.length) << password;
            if (!row.allowed.empty()) {
                EXPECT_EQ(password.find_first_not_of(row.allowed), std::string::npos) << password;
            }
            seen.insert(password);
        }
        // The smallest choice is 12 digits, or 10^12 passwords. Five draws form ten pairs, so a
        // chance repeat has odds of about 1 in 10^11.
        EXPECT_EQ(seen.size(), 5u) << "five draws, five passwords";
    }
}

TEST_F(CliPasswordsTest, GeneratePassphraseAndEntropy)
{
    const CliProcess::Result phrase = cli({"generate", "--words", "5", "--separator", "."});
    ASSERT_EQ(phrase.exitCode, 0) << phrase.err;
    size_t dots = 0;
    for (const char c : phrase.out)
        dots += c == '.';
    // Five words need four separators, and no word may contain one itself.
    EXPECT_EQ(dots, 4u) << phrase.out;

    // The local variable hides the method json() of the base class, hence this-> here and in the
    // call below.
    const JsonValue json = this->json({"generate", "--words", "6", "--json"});
    EXPECT_EQ(json["entropyBits"].asInt(), 77); // 6 × log2(7776) = 77.5
    EXPECT_EQ(lines(json["password"].asString()).size(), 1u);
    const JsonValue chars = this->json({"generate", "--length", "10", "--classes", "digits", "--json"});
    EXPECT_EQ(chars["entropyBits"].asInt(), 33); // 10 × log2(10) = 33.2

    const CliProcess::Result shown = cli({"generate", "--length", "16", "--classes", "lower", "--entropy"});
    // 16 × log2(26) = 75.2. The line goes to standard error, so standard output carries the
    // password alone.
    EXPECT_EQ(shown.err, "Entropy: 75.2 bits\n");
}

TEST_F(CliPasswordsTest, GenerateRefusesUnusableOptions)
{
    // The rows cover values outside the limits, such as 0 and 513 for the length, options that
    // exclude each other or need another one, a separator of 17 characters, and an argument the
    // command does not take.
    const std::vector<std::vector<std::string>> cases = {
        {"generate", "--length", "0"},
        {"generate", "--length", "513"},
        {"generate", "--length", "ten"},
        {"generate", "--length", "3"}, // four classes need four characters
        {"generate", "--classes", "lower,emoji"},
        {"generate", "--classes", ""},
        {"generate", "--words", "0"},
        {"generate", "--words", "3", "--length", "10"},
        {"generate", "--separator", "-"},
        {"generate", "--words", "4", "--separator", "12345678901234567"},
        {"generate", "archive.arch"},
    };
    for (const auto& arguments : cases) {
        const CliProcess::Result result = cli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.back();
        // Nothing may appear on standard output, or a script could take it for a password.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("kestrova-cli: "), std::string::npos);
    }
}

TEST_F(CliPasswordsTest, TotpPrintsTheCurrentCodeOfTheOtpField)
{
    const std::string archive = makeWallet();
    expectSuccess({"add-item", archive, "Bank", "Codes", "--form", "Note", "--set", std::string("Text=") + kUri});
    OneTimeCode expected;
    // The same URI is parsed inside the test, so the tool's answer can be compared with the code
    // computed for a known time.
    ASSERT_EQ(OneTimeCode::parse(kUri, expected), OneTimeCode::Ok);

    // Across a step change the code may be the next one; one retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const CliProcess::Result result = cli({"totp", archive, "Bank/Codes"});
        const std::time_t after = std::time(nullptr);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Whole division gives the number of the 30-second step. Times 59 and 61 fall in steps 1
        // and 2, so the code could belong to either, and the comparison is left to the next
        // attempt.
        if (before / 30 != after / 30)
            continue;
        EXPECT_EQ(result.out, expected.codeAt(before) + "\n");
        break;
    }
    const JsonValue json = this->json({"totp", archive, "Bank/Codes", "--field", "Text", "--json"});
    EXPECT_EQ(json["code"].asString().size(), 6u);
    // A new step starts with 30 seconds left and its last second still counts as 1, so 0 never
    // appears.
    EXPECT_GE(json["secondsLeft"].asInt(), 1);
    EXPECT_LE(json["secondsLeft"].asInt(), 30);
    EXPECT_EQ(json["period"].asInt(), 30);

    // A bare secret in a field named with --field.
    expectSuccess({"set", archive, "Bank/Memo", "Text=JBSW Y3DP EHPK 3PXP"});
    const JsonValue bare = this->json({"totp", archive, "Bank/Memo", "--field", "Text", "--json"});
    // The secret was stored in groups of four with spaces, which must be accepted, and without a
    // URI the code has six digits.
    EXPECT_EQ(bare["code"].asString().size(), 6u);
}

TEST_F(CliPasswordsTest, TotpNamesWhatIsWrong)
{
    const std::string archive = makeWallet();
    expectFailure(cli({"totp", archive, "Bank/Cards/Visa"}), {"no field holds an otpauth:// URI", "--field"});
    expectSuccess({"set", archive, "Bank/Cards/Visa", "Notes=PIN 1234"});
    // A field that is named explicitly may hold a bare secret, so its text is tried as Base32.
    // "PIN 1234" fails because the digit 1 is not in that alphabet.
    expectFailure(cli({"totp", archive, "Bank/Cards/Visa", "--field", "Notes"}), {"'Notes'", "Base32"});
    expectSuccess({"set", archive, "Bank/Memo", "Text=otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=12"});
    // Here the field is found by its URI, so the message must be about the URI's content and not
    // about a missing field.
    expectFailure(cli({"totp", archive, "Bank/Memo"}), {"digits must be 6, 7 or 8"});
    expectFailure(cli({"totp", archive, "Bank/Memo", "--field", "Nope"}), {"Nope"});
}

TEST_F(CliPasswordsTest, ClipCopiesThePasswordAndClearsItAfterwards)
{
    const std::string archive = makeWallet();
    const std::string bin = fakeWaylandTools();
    const EnvironmentScope searchPath("PATH", bin + ":/usr/bin:/bin");
    const EnvironmentScope wayland("WAYLAND_DISPLAY", "wayland-test");

    // --seconds 0 leaves the value on the clipboard.
    const CliProcess::Result kept = cli({"clip", archive, "Bank/Cards/Visa", "--seconds", "0"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(kept.out, "") << "the secret never goes to standard output";
    EXPECT_NE(kept.err.find("wl-copy"), std::string::npos) << kept.err;
    // The value is compared exactly, so a line break added while copying would fail here.
    EXPECT_EQ(readFile(path("clipboard")), "s3cret-value");

    const CliProcess::Result user = cli({"clip", archive, "Bank/Cards/Visa", "--field", "User", "--seconds", "1"});
    ASSERT_EQ(user.exitCode, 0) << user.err;
    EXPECT_NE(user.err.find("Clipboard cleared."), std::string::npos) << user.err;
    // The command waits out its one second and clears before it exits, so the clipboard can be
    // read at once.
    EXPECT_EQ(readFile(path("clipboard")), "");
    // The first "copied" is from the run with --seconds 0, with no "cleared" after it. The other
    // two lines are from the second run.
    EXPECT_EQ(readFile(path("clipboard.log")), "copied\ncopied\ncleared\n");

    expectSuccess({"set", archive, "Bank/Memo", std::string("Text=") + kUri});
    const CliProcess::Result code = cli({"clip", archive, "Bank/Memo", "--totp", "--seconds", "0"});
    ASSERT_EQ(code.exitCode, 0) << code.err;
    EXPECT_EQ(readFile(path("clipboard")).size(), 6u);
}

TEST_F(CliPasswordsTest, ClipSaysWhyItCannotCopy)
{
    const std::string archive = makeWallet();
    {
        // This folder is never created, so no clipboard tool can be found on the path.
        const EnvironmentScope searchPath("PATH", this->path("empty-bin"));
        const CliProcess::Result result = cli({"clip", archive, "Bank/Cards/Visa"});
        expectFailure(result, {"neither wl-copy", "xclip", "install"});
    }
    {
        const std::string bin = fakeWaylandTools();
        // wl-copy can be found now, so the failure must come from the missing display and say so.
        const EnvironmentScope searchPath("PATH", bin);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("DISPLAY");
        expectFailure(cli({"clip", archive, "Bank/Cards/Visa"}), {"WAYLAND_DISPLAY"});
    }
    const std::string bin = fakeWaylandTools();
    // Tools and display are both in place from here on, so the commands below can fail only
    // because of the item or the options.
    const EnvironmentScope searchPath("PATH", bin + ":/usr/bin:/bin");
    const EnvironmentScope wayland("WAYLAND_DISPLAY", "wayland-test");
    expectFailure(cli({"clip", archive, "Bank/Memo"}), {"no field holds a password"});
    // makeWallet() sets no Notes for Visa. An empty field is refused rather than copied over what
    // the clipboard holds.
    expectFailure(cli({"clip", archive, "Bank/Cards/Visa", "--field", "Notes"}), {"empty"});
    EXPECT_EQ(cli({"clip", archive, "Bank/Cards/Visa", "--seconds", "-1"}).exitCode, 2);
    // Both options choose what to copy, so giving them together is a usage error with status 2.
    EXPECT_EQ(cli({"clip", archive, "Bank/Cards/Visa", "--totp", "--field", "User"}).exitCode, 2);
}
