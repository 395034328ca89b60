/*
 * Builds the command line's messages and sends them to standard error, one line each. The methods
 * that report a failure return the matching exit status, so a caller can report and return in one
 * statement. All of them go through writeLine, which replaces control characters so that a subject
 * or detail cannot break the line.
 */
#include "cli/CliReport.h"

#include <cstdio>

#include "Common/DataLib/ErrorCode.h"
#include "cli/ExitStatus.h"

int CliReport::archiveFailure(int code, const std::string& subject, const std::string& detail)
{
    std::string line = "kestrova-cli: " + subject + ": ";
    if (!detail.empty())
        line += detail + ": ";
    line += errorMessage(code);
    line += " (code " + std::to_string(code) + ")";
    writeLine(line);
    return EXIT_ARCHIVE_FAILURE;
}

int CliReport::failure(const std::string& subject, const std::string& text)
{
    writeLine("kestrova-cli: " + subject + ": " + text);
    return EXIT_ARCHIVE_FAILURE;
}

int CliReport::badUsage(const std::string& command, const std::string& text)
{
    std::string line = "kestrova-cli: " + text + " (see 'kestrova-cli ";
    if (!command.empty())
        line += command + " ";
    line += "--help')";
    writeLine(line);
    return EXIT_BAD_USAGE;
}

int CliReport::badInput(const std::string& text)
{
    writeLine("kestrova-cli: " + text);
    return EXIT_BAD_USAGE;
}

void CliReport::notice(const std::string& subject, const std::string& text)
{
    writeLine("kestrova-cli: " + subject + ": " + text);
}

void CliReport::writeLine(const std::string& line)
{
    std::string out;
    out.reserve(line.size() + 1);
    for (const char c : line) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and
        // would turn into '?'.
        const auto byte = static_cast<unsigned char>(c);
        out += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    out += '\n';
    // Pushes out earlier normal output first, so both streams appear in order on a shared
    // terminal.
    std::fflush(stdout);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}
