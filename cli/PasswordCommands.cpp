/*
 * Makes random passwords and passphrases, prints one-time codes and puts a field's value on the
 * clipboard for a limited time. The two commands that read an item go the same way: resolve the
 * item, unlock it, pick the field, then read its value, and the first step that fails ends the
 * command with its status. That order matters, because a locked item's values are inside its
 * encrypted block. Requested output goes to standard output, while remarks such as the entropy or
 * the clipboard's state go to standard error, so a script can capture the result alone.
 */
#include "cli/PasswordCommands.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/OneTimeCode.h"
#include "Common/DataLib/PasswordGenerator.h"
#include "Common/DataLib/QuickCopyFields.h"
#include "Common/DataLib/SecureWipe.h"
#include "cli/ArchiveSession.h"
#include "cli/ClipboardTool.h"
#include "cli/CliReport.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"

namespace {

// The clip command's default: as long as the desktop program keeps a copied
// value.
constexpr int kDefaultClipSeconds = 20;
// One hour. The usage message in clip() spells the number out, so both must change together.
constexpr int kMaxClipSeconds = 3600;

// Set by the signal handler and polled by the wait loop in clip(). volatile sig_atomic_t is the
// type a handler may portably write.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int)
{
    g_interrupted = 1;
}

// Takes the length from the view, so the text needs no terminating zero. The flush brings it out
// before any line written to standard error afterwards.
void print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Accepts only text that is a decimal number from end to end: "20" gives 20, while "20s", " 20"
// and "+20" are refused. A minus sign passes, so callers must check the range themselves. A number
// too large for int is refused as well.
bool parseCount(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Without the end check "20s" would count as 20, since from_chars stops at the first character
    // it cannot use and reports success. On such a refusal out may already have been changed, so
    // it must not be used.
    return error == std::errc() && end == text.data() + text.size();
}

// Formats with a set number of decimals, for example 128 with one decimal as "128.0". Longer
// results are cut to the 31 characters the buffer holds.
std::string fixed(double value, int decimals)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

int64_t unixNow()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The field of the item a command works on: --field when given (by name or
// identifier), else the one the role finds. 0 with the error line written
// when there is none.
int pickField(const CommandLine& line, ArchiveSession& session, Item& item, QuickCopyFields::Role role,
              const char* what, Field*& field)
{
    // Cleared first, so a caller never sees a stale pointer when a later step fails.
    field = nullptr;
    Form* form = session.archive().formById(item.form());
    if (form == nullptr)
        return CliReport::archiveFailure(DL_NO_FORM_FOR_OBJECT, session.describe(item.id()));
    if (line.has("field"))
        return session.resolveField(*form, line.value("field"), field);
    // The role search yields an identifier, or 0 for no match. An identifier the form does not
    // know leaves field null too, so both cases end in the same error line below.
    const int32_t id = QuickCopyFields::find(session.archive(), item, role);
    if (id != 0)
        field = form->findField(id);
    if (field == nullptr)
        return CliReport::failure(session.describe(item.id()),
                                  std::string("no field holds ") + what + "; name one with --field NAME");
    return EXIT_SUCCESS_STATUS;
}

// Reads the one-time code of a field; the error line written on failure.
int readCode(ArchiveSession& session, const Item& item, const Field& field, OneTimeCode& code)
{
    std::string text = item.valueText(field.id()).toUtf8();
    const OneTimeCode::ParseResult parsed = OneTimeCode::parse(text, code);
    // Wiped before the result is looked at, so the error path does not leave this copy of the
    // secret URI behind either.
    secureWipe(text.data(), text.size());
    if (parsed != OneTimeCode::Ok)
        return CliReport::failure(session.describe(item.id()) + ": field '" + field.name().toUtf8() + "'",
                                  OneTimeCode::parseResultText(parsed));
    return EXIT_SUCCESS_STATUS;
}

} // namespace

int PasswordCommands::generate(const CommandLine& line, ArchiveSession&)
{
    // Giving --words selects the passphrase generator. Options of the other kind are refused
    // instead of ignored, so nobody believes a --length had an effect on a passphrase.
    const bool words = line.has("words");
    if (words && (line.has("length") || line.has("classes") || line.has("exclude-similar")))
        return CliReport::badUsage("generate", "--words makes a passphrase; it takes no --length, --classes or "
                                               "--exclude-similar");
    if (!words && line.has("separator"))
        return CliReport::badUsage("generate", "--separator goes with --words");

    std::string secret;
    double bits = 0;
    if (words) {
        PasswordGenerator::PassphraseOptions options;
        if (!parseCount(line.value("words"), options.words))
            return CliReport::badUsage("generate", "--words needs a whole number");
        if (line.has("separator"))
            options.separator = line.value("separator");
        const PasswordGenerator::Result result = PasswordGenerator::generatePassphrase(options, secret);
        // A missing word list or failing random source is a failure of the surroundings; every
        // other result comes from the options given and is reported as bad usage. The password
        // branch below draws the same line.
        if (result != PasswordGenerator::Ok)
            return result == PasswordGenerator::NoWordList || result == PasswordGenerator::RandomFailed
                       ? CliReport::failure("generate", PasswordGenerator::resultText(result))
                       : CliReport::badUsage("generate", PasswordGenerator::resultText(result));
        bits = PasswordGenerator::passphraseEntropyBits(options);
    } else {
        PasswordGenerator::PasswordOptions options;
        if (line.has("length") && !parseCount(line.value("length"), options.length))
            return CliReport::badUsage("generate", "--length needs a whole number");
        if (line.has("classes")) {
            // A given list replaces the default classes instead of adding to them, so the set
            // starts empty.
            options.classes = 0;
            const std::string list = line.value("classes");
            size_t start = 0;
            // Uses <= so that an empty last part is still looked at. "lower,digits" has 12
            // characters: the first round takes "lower" and sets start to 6, the second takes
            // "digits" and sets it to 13, which ends the loop. "lower," or an empty list yields an
            // empty name, which is refused as unknown. Naming a class twice changes nothing, as
            // the bits are only or-ed in.
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos)
                    comma = list.size();
                const std::string name = list.substr(start, comma - start);
                if (name == "lower")
                    options.classes |= PasswordGenerator::Lower;
                else if (name == "upper")
                    options.classes |= PasswordGenerator::Upper;
                else if (name == "digits")
                    options.classes |= PasswordGenerator::Digits;
                else if (name == "symbols")
                    options.classes |= PasswordGenerator::Symbols;
                else
                    return CliReport::badUsage("generate", "unknown character class '" + name +
                                                               "' (use lower, upper, digits, symbols)");
                start = comma + 1;
            }
        }
        options.excludeSimilar = line.has("exclude-similar");
        const PasswordGenerator::Result result = PasswordGenerator::generatePassword(options, secret);
        if (result != PasswordGenerator::Ok)
            return result == PasswordGenerator::RandomFailed
                       ? CliReport::failure("generate", PasswordGenerator::resultText(result))
                       : CliReport::badUsage("generate", PasswordGenerator::resultText(result));
        bits = PasswordGenerator::passwordEntropyBits(options);
    }

    // JSON output always includes the entropy, so --entropy matters only for plain output. There
    // it goes to standard error with one decimal, leaving the password alone on standard output.
    if (line.has("json")) {
        JsonWriter json;
        // Whole bits, rounded down.
        json.beginObject().member("password", secret).member("entropyBits", static_cast<int64_t>(bits));
        json.endObject();
        print(json.text());
        print("\n");
    } else {
        secret += '\n';
        print(secret);
        if (line.has("entropy"))
            std::fprintf(stderr, "Entropy: %s bits\n", fixed(bits, 1).c_str());
    }
    secureWipe(secret.data(), secret.size());
    return EXIT_SUCCESS_STATUS;
}

// Reads the second positional argument without checking that it exists, so the caller must have
// made sure of it.
int PasswordCommands::totp(const CommandLine& line, ArchiveSession& session)
{
    Item* item = nullptr;
    if (const int status = session.resolveItem(line.positional()[1], item); status != 0)
        return status;
    if (const int status = session.unlockFor(item->id()); status != 0)
        return status;
    Field* field = nullptr;
    if (const int status = pickField(line, session, *item, QuickCopyFields::OneTimeCode, "an otpauth:// URI", field);
        status != 0)
        return status;
    OneTimeCode code;
    if (const int status = readCode(session, *item, *field, code); status != 0)
        return status;
    // The clock is read once, so the code and the seconds left refer to the same moment even when
    // a period ends between the two calls.
    const int64_t now = unixNow();
    std::string text = code.currentCode(now);
    if (line.has("json")) {
        JsonWriter json;
        json.beginObject().member("code", text).member("type", code.type() == OneTimeCode::Hotp ? "hotp" : "totp");
        // A HOTP code depends on a counter, not on the time, so it has no remaining seconds or
        // period; the counter is given instead. Readers can use "type" to know which members to
        // expect.
        if (code.type() != OneTimeCode::Hotp)
            json.member("secondsLeft", code.secondsLeft(now)).member("period", code.period());
        else
            json.member("counter", static_cast<int64_t>(code.counter()));
        json.endObject();
        print(std::string(json.text()) + "\n");
    } else {
        print(text + "\n");
    }
    secureWipe(text.data(), text.size());
    return EXIT_SUCCESS_STATUS;
}

// Copies the value, waits in the foreground, then clears the clipboard if it still holds that
// value. The options and the clipboard tool are checked before the item is resolved and unlocked,
// so a call that cannot succeed stops early. Needs the second positional argument, like totp().
int PasswordCommands::clip(const CommandLine& line, ArchiveSession& session)
{
    int seconds = kDefaultClipSeconds;
    // parseCount lets negative numbers through, hence the lower bound. 0 is allowed and means the
    // value is never cleared.
    if (line.has("seconds") &&
        (!parseCount(line.value("seconds"), seconds) || seconds < 0 || seconds > kMaxClipSeconds))
        return CliReport::badUsage("clip", "--seconds needs a whole number from 0 to 3600");
    if (line.has("totp") && line.has("field"))
        return CliReport::badUsage("clip", "--totp copies the one-time code; it takes no --field");
    const ClipboardTool tool = ClipboardTool::detect();
    if (tool.kind() == ClipboardTool::None)
        return CliReport::failure("clip", ClipboardTool::unavailableReason());

    Item* item = nullptr;
    if (const int status = session.resolveItem(line.positional()[1], item); status != 0)
        return status;
    if (const int status = session.unlockFor(item->id()); status != 0)
        return status;
    const bool totp = line.has("totp");
    Field* field = nullptr;
    // The role only matters without --field; the text after it completes the error line when no
    // field is found.
    if (const int status =
            pickField(line, session, *item, totp ? QuickCopyFields::OneTimeCode : QuickCopyFields::Password,
                      totp ? "an otpauth:// URI" : "a password", field);
        status != 0)
        return status;
    std::string value;
    if (totp) {
        OneTimeCode code;
        if (const int status = readCode(session, *item, *field, code); status != 0)
            return status;
        value = code.currentCode(unixNow());
    } else {
        value = item->valueText(field->id()).toUtf8();
    }
    // Stops before the copy, so an empty field does not replace what the clipboard holds.
    if (value.empty())
        return CliReport::failure(session.describe(item->id()) + ": field '" + field->name().toUtf8() + "'",
                                  "the field is empty; nothing was copied");
    if (!tool.copy(value)) {
        secureWipe(value.data(), value.size());
        return CliReport::failure("clip", std::string(tool.name()) + " failed; nothing was copied");
    }
    // Names the field and the item for the messages, never the value.
    const std::string what = "'" + field->name().toUtf8() + "' of " + session.describe(item->id());
    if (seconds == 0) {
        std::fprintf(stderr, "Copied %s to the clipboard (with %s); it stays there.\n", what.c_str(), tool.name());
        secureWipe(value.data(), value.size());
        return EXIT_SUCCESS_STATUS;
    }
    std::fprintf(stderr, "Copied %s to the clipboard (with %s); clearing it in %d seconds (Ctrl+C clears now).\n",
                 what.c_str(), tool.name(), seconds);
    // From here on these signals no longer end the program; they only cut the wait short. The
    // clearing below therefore still runs, and an interrupted wait that clears the clipboard
    // counts as success.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // The steady clock keeps the waiting time right when the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Sleeps in short slices so that a signal is noticed within about a tenth of a second; one
    // long sleep could carry on to the deadline after the handler has returned.
    while (!g_interrupted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A value the user copied in the meantime stays.
    if (tool.holds(value)) {
        // Value has to stay in memory until this point, because the check above compares the
        // clipboard with it. That is why it is wiped only on the ways out from here.
        if (!tool.clear()) {
            secureWipe(value.data(), value.size());
            return CliReport::failure("clip", std::string(tool.name()) + " could not clear the clipboard");
        }
        std::fprintf(stderr, "Clipboard cleared.\n");
    } else {
        std::fprintf(stderr, "The clipboard holds something else now; left as it is.\n");
    }
    secureWipe(value.data(), value.size());
    return EXIT_SUCCESS_STATUS;
}
