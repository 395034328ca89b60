/*
 * Converts an archive between format 1 and format 2 and warns about weak new passwords. Both
 * commands follow one path: reject what can be rejected early, get the password checked by
 * askPassword, call convertProtection on the session's archive, and then write the result. They
 * differ in the writing, since upgrade saves through the session while downgrade writes only to
 * the --output file. A nonzero status from a step ends the command at once, so the success line
 * appears only after the write has succeeded.
 */
#include "cli/ProtectionCommands.h"

#include <cstdio>
#include <filesystem>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/PasswordStrength.h"
#include "cli/ArchiveSession.h"
#include "cli/CliReport.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/PasswordPrompt.h"

namespace {

// One line on standard error.
void warn(const std::string& text)
{
    // The line is composed first and written with its explicit length, so a percent sign in a path
    // or message is never taken as a format.
    const std::string line = "kestrova-cli: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// The archive's password, asked once and checked, when it has one.
int askPassword(ArchiveSession& session, DLString& password)
{
    DataLib& archive = session.archive();
    // Without protected content there is nothing to check a password against: the caller's
    // password stays empty and goes to the conversion that way.
    if (!archive.hasProtectedContent())
        return EXIT_SUCCESS_STATUS;
    PasswordPrompt& prompt = session.prompt();
    const PasswordPrompt::Result asked = prompt.ask("Password for " + session.path() + ": ", password);
    if (asked != PasswordPrompt::OK)
        return CliReport::badInput(prompt.describe(asked));
    // An empty entry counts as a wrong password without calling verifyPassword.
    const int rc = password.isEmpty() ? DL_PASSWORD : archive.verifyPassword(password);
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, session.path(),
                                         rc == DL_PASSWORD ? "incorrect password" : "the password was not accepted");
    return EXIT_SUCCESS_STATUS;
}

} // namespace

std::string ProtectionCommands::formatName(int format)
{
    // Any value other than 2 is named as format 1.
    return format == 2 ? "format 2 (strong protection)" : "format 1 (compatible)";
}

void ProtectionCommands::warnIfWeak(const DLString& password, int format)
{
    const std::string utf8 = password.toUtf8();
    const PasswordStrength strength = PasswordStrength::estimate(utf8);
    // The same rate serves the weakness test and the duration in the message, so the two agree. A
    // password can pass for one format and be reported for the other.
    const double rate =
        format == 2 ? PasswordStrength::strongGuessesPerSecond : PasswordStrength::compatibleGuessesPerSecond;
    if (!strength.isWeak(rate))
        return;
    warn("warning: the new password is weak: an attacker with a copy of the file could guess it in " +
         PasswordStrength::describeDuration(strength.secondsToGuess(rate)) + " (" + formatName(format) +
         "); a longer passphrase of unrelated words is much stronger");
}

int ProtectionCommands::upgrade(const CommandLine& line, ArchiveSession& session)
{
    DataLib& archive = session.archive();
    // Tested before any prompt: an archive already in format 2 is neither asked about nor saved
    // again, even with --new-password.
    if (archive.archiveFormat() == 2) {
        print(session.path() + ": already in " + formatName(2) + "\n");
        return EXIT_SUCCESS_STATUS;
    }
    DLString password;
    if (const int status = askPassword(session, password); status != 0)
        return status;
    // Stays empty unless --new-password is given and there is protected content; convertProtection
    // then receives no new password.
    DLString next;
    if (line.has("new-password") && archive.hasProtectedContent()) {
        PasswordPrompt& prompt = session.prompt();
        DLString again;
        PasswordPrompt::Result asked = prompt.ask("New password: ", next);
        // The second prompt runs only if the first succeeded, so the single check below covers a
        // failure of either.
        if (asked == PasswordPrompt::OK)
            asked = prompt.ask("Repeat the new password: ", again);
        if (asked != PasswordPrompt::OK)
            return CliReport::badInput(prompt.describe(asked));
        // An empty value is also what convertProtection gets when no new password was asked for,
        // so it cannot be accepted as one.
        if (next.isEmpty())
            return CliReport::archiveFailure(DL_PASSWORD, session.path(), "the new password is empty");
        if (next != again)
            return CliReport::failure(session.path(), "the new password and its confirmation do not match");
        // Only a warning: the conversion goes on with the weak password.
        warnIfWeak(next, 2);
    }
    if (const int rc = archive.convertProtection(2, password, next); rc != DL_OK)
        return CliReport::archiveFailure(rc, session.path(), "cannot convert it to strong protection");
    if (const int status = session.save(); status != 0)
        return status;
    print(session.path() + ": now in " + formatName(2) + "\n");
    return EXIT_SUCCESS_STATUS;
}

int ProtectionCommands::downgrade(const CommandLine& line, ArchiveSession& session)
{
    const std::string output = line.value("output");
    if (output.empty())
        return CliReport::badUsage("downgrade", "--output FILE is required: the archive itself stays as it is");
    std::error_code error;
    // Compares the files themselves, so a link or another spelling of the same path is caught too.
    // With the error argument, an output that does not exist yet gives false instead of an
    // exception. The test comes before --force is looked at, so that option cannot override it.
    if (std::filesystem::equivalent(output, session.path(), error))
        return CliReport::failure(output, "is the archive itself; the compatible copy needs another file");
    if (std::filesystem::exists(output, error) && !line.has("force"))
        return CliReport::failure(output, "the file exists; --force replaces it");
    // Checked before the password prompt, so that an unusable name fails without asking the user
    // anything.
    if (const int status = ArchiveSession::checkFileName(output); status != 0)
        return status;
    DataLib& archive = session.archive();
    DLString password;
    if (const int status = askPassword(session, password); status != 0)
        return status;
    // This converts the session's own archive object. The file it came from keeps its format
    // because session.save() is not called here; a save through the session after this point would
    // write the converted state.
    if (const int rc = archive.convertProtection(1, password, DLString()); rc != DL_OK)
        return CliReport::archiveFailure(rc, session.path(), "cannot convert it to the compatible format");
    if (const int rc = archive.saveArchiveAs(DLString::fromUtf8(output)); rc != DL_OK)
        return CliReport::archiveFailure(rc, output, "cannot write the compatible copy");
    warn("warning: " + output + " is in " + formatName(1) +
         ": it also opens in the handheld program, but its protection is weak against guessing "
         "and its encrypted content is not authenticated");
    print(output + ": written in " + formatName(1) + "\n");
    return EXIT_SUCCESS_STATUS;
}
