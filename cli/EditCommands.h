#pragma once

#include <string>
#include <vector>

class ArchiveSession;
class CommandLine;
class Item;

// The commands that create or change an archive. Each takes the parsed
// command line (positional argument 0 is the archive) and a session whose
// archive is open (new creates it), makes the change in memory, and saves
// through the library's save procedure only when every step succeeded, so a
// failing command leaves the file as it was. Commands that make a record
// print its identifier. Each returns the exit status.
class EditCommands {
public:
    static int create(const CommandLine& line, ArchiveSession& session);
    static int addCategory(const CommandLine& line, ArchiveSession& session);
    static int addItem(const CommandLine& line, ArchiveSession& session);
    static int set(const CommandLine& line, ArchiveSession& session);
    static int rename(const CommandLine& line, ArchiveSession& session);
    static int remove(const CommandLine& line, ArchiveSession& session);
    static int move(const CommandLine& line, ArchiveSession& session);
    static int copy(const CommandLine& line, ArchiveSession& session);
    static int attach(const CommandLine& line, ArchiveSession& session);
    static int picture(const CommandLine& line, ArchiveSession& session);
    static int protect(const CommandLine& line, ArchiveSession& session);
    static int unprotect(const CommandLine& line, ArchiveSession& session);
    static int changePassword(const CommandLine& line, ArchiveSession& session);

private:
    // Applies "FIELD=VALUE" assignments (a Password field named without
    // "=VALUE" is asked for without echo) after checking each value against
    // its field's type and choices.
    static int assignValues(const std::string& command, ArchiveSession& session, Item& item,
                            const std::vector<std::string>& assignments);
};
