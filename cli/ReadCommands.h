#pragma once

class ArchiveSession;
class CommandLine;

// The commands that look into an archive without changing it. Each takes the
// parsed command line (positional argument 0 is the archive) and a session
// whose archive is open (verify opens the file itself), prints its result on
// standard output (one JSON document with --json) and returns the exit
// status.
class ReadCommands {
public:
    static int list(const CommandLine& line, ArchiveSession& session);
    static int show(const CommandLine& line, ArchiveSession& session);
    static int search(const CommandLine& line, ArchiveSession& session);
    static int forms(const CommandLine& line, ArchiveSession& session);
    static int files(const CommandLine& line, ArchiveSession& session);
    static int exportFile(const CommandLine& line, ArchiveSession& session);
    static int dump(const CommandLine& line, ArchiveSession& session);
    static int verify(const CommandLine& line, ArchiveSession& session);
};
