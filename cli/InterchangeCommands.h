#pragma once

class ArchiveSession;
class CommandLine;

// kestrova-cli's commands that move records between an archive and other
// programs: import (KeePass databases, KeePass XML, Bitwarden JSON, CSV) and
// export-all (CSV, KeePass XML, JSON). Each returns an exit status.
class InterchangeCommands {
public:
    static int import(const CommandLine& line, ArchiveSession& session);
    static int exportAll(const CommandLine& line, ArchiveSession& session);
};
