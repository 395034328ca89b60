/*
 * Merges a second archive into the session's and reports what changed. run() opens the other file,
 * mergeInto() repeats the merge until the passwords it needs are there, and describe() turns the
 * resulting MergeSummary into text or JSON. The merge changes the session's archive in memory
 * only; run() saves it afterwards, and prints the report last.
 */
#include "cli/MergeCommand.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>

#include "Common/DataLib/ArchiveMerge.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/MergeSummary.h"
#include "cli/ArchiveSession.h"
#include "cli/CliReport.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "cli/OutputSilencer.h"
#include "cli/PasswordPrompt.h"

namespace {

// Asking for the passwords of both versions, then merging, takes at most
// this many rounds.
constexpr int kMostRounds = 4;

// Compares device and inode numbers instead of the text, so "a.arch", "./a.arch" and a link to
// either count as one file. If either path cannot be examined, the answer is false.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

// Each round runs the merge; DL_PASSWORD means a version is locked, so its password is obtained
// and the merge is run again. Any other failure ends the loop. With both versions locked, round
// one gets the archive's own password, round two the other's, and round three can merge. Success
// leaves the result unsaved.
int MergeCommand::mergeInto(ArchiveSession& session, DataLib& other, const std::string& otherPath, DataLib* base,
                            bool dryRun, MergeSummary& summary)
{
    // One object serves all rounds, so the other archive's password set in one round is there in
    // the next.
    ArchiveMerge merge(session.archive(), other, base);
    bool askedTheirs = false;
    for (int round = 0; round < kMostRounds; ++round) {
        int rc;
        {
            // The inner block limits the silencing to the library call, so the prompts and failure
            // messages below are not caught by it.
            OutputSilencer quiet;
            rc = merge.run(summary, dryRun);
        }
        if (rc == DL_OK)
            return EXIT_SUCCESS_STATUS;
        if (rc != DL_PASSWORD)
            return CliReport::archiveFailure(rc, session.path(), "cannot merge " + otherPath + " into it");
        // A set of flags: both versions may be locked at once. The archive's own is dealt with
        // first, and the other's in a later round.
        const int locked = merge.lockedVersions();
        if (locked & ArchiveMerge::MINE) {
            // The archive's own password, or a new one for an archive that
            // has none and is given protected content.
            if (const int status = session.ensurePassword(); status != EXIT_SUCCESS_STATUS)
                return status;
            // Without a password the next round would fail in the same way, so the loop ends here.
            if (session.archive().currentPassword().isEmpty())
                return CliReport::archiveFailure(DL_PASSWORD, session.path(), "the password is needed to merge");
            continue;
        }
        if (locked & ArchiveMerge::THEIRS) {
            // The other archive's password is asked for once; if that version is still locked
            // afterwards, the password was wrong.
            if (askedTheirs)
                return CliReport::archiveFailure(DL_PASSWORD, otherPath, "incorrect password");
            DLString password;
            const PasswordPrompt::Result asked = session.prompt().ask("Password for " + otherPath + ": ", password);
            if (asked != PasswordPrompt::OK)
                return CliReport::badInput(session.prompt().describe(asked));
            merge.setTheirPassword(password);
            askedTheirs = true;
            continue;
        }
        // A password is missing, but neither flag is set, so there is no prompt left that could
        // help.
        return CliReport::archiveFailure(DL_PASSWORD, session.path(),
                                         "the protected content of the version as read cannot be unlocked");
    }
    // Reached when all the rounds were used up and the last one still asked for a password.
    return CliReport::archiveFailure(DL_PASSWORD, session.path(), "the passwords needed to merge were not given");
}

std::string MergeCommand::describe(const MergeSummary& summary, bool json, bool dryRun)
{
    if (json) {
        JsonWriter out;
        out.beginObject();
        out.member("threeWay", summary.threeWay()).member("dryRun", dryRun);
        out.member("added", summary.added()).member("changed", summary.changed());
        out.member("deleted", summary.deleted()).member("conflicts", summary.conflicts());
        out.member("renumbered", summary.renumbered());
        out.key("changes").beginArray();
        for (const MergeSummary::Entry& entry : summary.entries()) {
            out.beginObject();
            out.member("action", MergeSummary::actionName(entry.action));
            out.member("kind", MergeSummary::kindName(entry.kind));
            out.member("id", entry.id).member("name", entry.name);
            // The same number has two meanings: for a renumbered record it is the identifier it
            // had before, otherwise that of a copy. 0 means there is none, and the member is left
            // out.
            if (entry.otherId != 0)
                out.member(entry.action == MergeSummary::RENUMBERED ? "previousId" : "copyId", entry.otherId);
            if (!entry.note.isEmpty())
                out.member("note", entry.note);
            out.endObject();
        }
        out.endArray().endObject();
        return std::string(out.text()) + "\n";
    }
    std::string text;
    for (const MergeSummary::Entry& entry : summary.entries()) {
        text += std::string(MergeSummary::actionName(entry.action)) + " " + MergeSummary::kindName(entry.kind) + " " +
                std::to_string(entry.id) + " '" + entry.name.toUtf8() + "'";
        // A record now numbered 12 that was 7 gets " (was 7)". Copy identifiers appear in the JSON
        // form only.
        if (entry.action == MergeSummary::RENUMBERED)
            text += " (was " + std::to_string(entry.otherId) + ")";
        if (!entry.note.isEmpty())
            text += ": " + entry.note.toUtf8();
        text += "\n";
    }
    text += (dryRun ? "would merge: " : "merged: ") + summary.countsLine() + "\n";
    return text;
}

int MergeCommand::run(const CommandLine& line, ArchiveSession& session)
{
    const std::string& otherPath = line.positional()[1];
    if (const int status = ArchiveSession::checkFileName(otherPath); status != EXIT_SUCCESS_STATUS)
        return status;
    // Checked before the file is opened, so naming the archive itself, even through a link, ends
    // here.
    if (sameFile(session.path(), otherPath))
        return CliReport::failure(otherPath, "is the archive itself; nothing to merge");
    DataLib other;
    int rc;
    {
        OutputSilencer quiet;
        rc = other.openArchive(DLString::fromUtf8(otherPath));
    }
    if (rc != DL_OK) {
        // The system's reason is added only when an error number was recorded; 0 leaves the plain
        // message.
        const int error = other.lastSystemError();
        return CliReport::archiveFailure(
            rc, otherPath,
            "cannot open the archive to merge" +
                (error != 0 ? " (" + FileSystem::systemReason(error) + ")" : std::string()));
    }

    const bool dryRun = line.has("dry-run");
    MergeSummary summary;
    // No base version is passed, so the merge has just the two archives to compare.
    if (const int status = mergeInto(session, other, otherPath, nullptr, dryRun, summary);
        status != EXIT_SUCCESS_STATUS)
        return status;
    // A merge that found nothing to change does not rewrite the file.
    if (!dryRun && !summary.empty())
        if (const int status = session.save(); status != EXIT_SUCCESS_STATUS)
            return status;
    print(describe(summary, line.has("json"), dryRun));
    return EXIT_SUCCESS_STATUS;
}
