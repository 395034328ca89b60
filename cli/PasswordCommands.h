#pragma once

class ArchiveSession;
class CommandLine;

// The everyday password commands: making a new password or passphrase
// (generate, which needs no archive), printing an item's one-time code
// (totp) and copying a value to the desktop clipboard for a while (clip).
class PasswordCommands {
public:
    static int generate(const CommandLine& line, ArchiveSession& session);
    static int totp(const CommandLine& line, ArchiveSession& session);
    static int clip(const CommandLine& line, ArchiveSession& session);
};
