#pragma once

#include <string>

class ArchiveSession;
class CommandLine;
class DataLib;
class MergeSummary;

// kestrova-cli merge TARGET OTHER [--dry-run] [--json]: the records of OTHER
// merged into TARGET (two-way: what TARGET lacks is added, records that
// differ keep the newer version and a copy of the other), and the merge of
// a changing command given --merge with the file that replaced its archive
// meanwhile (three-way, from the version the command read).
class MergeCommand {
public:
    static int run(const CommandLine& line, ArchiveSession& session);

    // Merges other (read from otherPath) into the session's archive, asking
    // for the passwords the merge needs (the session's archive first, then
    // the other file's when that one differs). base is the version both
    // started from, or null. Exit status; the error line is written when it
    // is not 0.
    static int mergeInto(ArchiveSession& session, DataLib& other, const std::string& otherPath, DataLib* base,
                         bool dryRun, MergeSummary& summary);

    // One line per merged record and a line of counts, or one JSON document.
    static std::string describe(const MergeSummary& summary, bool json, bool dryRun);
};
