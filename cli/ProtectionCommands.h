#pragma once

#include <string>

#include "Common/DataLib/DLString.h"

class ArchiveSession;
class CommandLine;

// The commands that move an archive between its two formats, and the
// password-strength warning of the commands that set a password:
//  - upgrade: compatible (format 1) to strong protection (format 2), in
//    place, optionally under a new password;
//  - downgrade: a copy in the compatible format written to --output, with a
//    warning; the archive itself stays as it is.
// Each returns the exit status.
class ProtectionCommands {
public:
    static int upgrade(const CommandLine& line, ArchiveSession& session);
    static int downgrade(const CommandLine& line, ArchiveSession& session);

    // Prints a warning on standard error when the new password is quickly
    // guessed by an attacker with a copy of an archive of that format.
    static void warnIfWeak(const DLString& password, int format);
    // "format 2 (strong protection)" or "format 1 (compatible)".
    static std::string formatName(int format);
};
