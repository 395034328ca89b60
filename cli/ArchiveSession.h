#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/DataLib/DataLib.h"

class PasswordPrompt;

// One archive file opened for one command: opening and saving through the
// library, asking for the archive password when protected content must be
// read or changed, and finding records by identifier or by path.
//
// A path names categories from the top level down, joined by "/"
// ("Bank/Cards"); an item path ends with the item's name ("Bank/Cards/Visa").
// A reference made only of digits is first taken as an identifier. Names are
// compared exactly, and a name may itself hold "/": a path names every record
// whose full path it spells, so "A/B/C" names the item C both in the category
// B inside A and in a category called "A/B" (then it is ambiguous, and the
// identifier is asked for). Every int-returning function returns an exit status
// (ExitStatus) and has written the error line when it is not 0.
class ArchiveSession {
public:
    // prompt must outlive the session.
    ArchiveSession(std::string path, PasswordPrompt& prompt);
    ArchiveSession(const ArchiveSession&) = delete;
    ArchiveSession& operator=(const ArchiveSession&) = delete;

    DataLib& archive() noexcept { return m_archive; }
    const DataLib& archive() const noexcept { return m_archive; }
    const std::string& path() const noexcept { return m_path; }
    PasswordPrompt& prompt() noexcept { return m_prompt; }

    // 0 when the library takes the file name as it stands; otherwise the
    // error line is written and the result is 1. The library takes names as
    // UTF-8 and would put U+FFFD for every invalid byte, which names another
    // file.
    [[nodiscard]] static int checkFileName(const std::string& path);

    // Takes the archive's lock for a change (held until the session ends),
    // waiting up to waitSeconds for another holder: "... is being changed by
    // another program" when it keeps it.
    [[nodiscard]] int lockForChange(double waitSeconds);
    [[nodiscard]] int open();
    // Saves through the library's save procedure (the file is replaced only
    // by a complete new version). A file that changed on disk since it was
    // read is not written over: "... changed on disk since it was read;
    // nothing was written", unless merging with it was asked for.
    [[nodiscard]] int save();
    // A save that finds another version at the path (a program that takes no
    // lock put it there, a sync tool say) merges this one with it, three-way
    // from the version read, and saves the result; a line on standard error
    // tells what the merge did (--merge).
    void setMergeWithDisk(bool on) noexcept { m_mergeWithDisk = on; }

    // Asks for the archive password, tests it against the check record and
    // unlocks every locked item. Nothing is asked when the archive holds no
    // protected content or the password is known already.
    [[nodiscard]] int unlock();
    // The password for protecting content: as unlock() when the archive has
    // one; otherwise a new password, asked twice, becomes the archive's.
    [[nodiscard]] int ensurePassword();
    // unlock() when needsPassword(id).
    [[nodiscard]] int unlockFor(int32_t id);
    // The category or item is protected while the archive password is not
    // known.
    bool needsPassword(int32_t id) const;
    bool isProtected(int32_t id) const;

    // --- finding records ------------------------------------------------
    [[nodiscard]] int resolveItem(const std::string& reference, Item*& item);
    // allowTop: "", "/" and "//" name the top level (identifier 0).
    [[nodiscard]] int resolveCategory(const std::string& reference, bool allowTop, int32_t& id);
    // A category or an item.
    [[nodiscard]] int resolveObject(const std::string& reference, int32_t& id);
    [[nodiscard]] int resolveForm(const std::string& reference, Form*& form);
    [[nodiscard]] int resolveField(Form& form, const std::string& reference, Field*& field);

    // "Bank/Cards" for a category, "" for the top level; a broken parent
    // chain ends the path where it breaks.
    std::string categoryPath(int32_t categoryId) const;
    // The item's category path and its name.
    std::string itemPath(const Item& item) const;
    // "item 200012345 (Bank/Visa)", "category 100012345 (Bank)".
    std::string describe(int32_t id) const;

private:
    // " (REASON)" for the archive's last failed file call, or "".
    std::string systemReason() const;
    // The library's save, its messages kept off the terminal.
    int saveQuietly();
    // The exit status of a save that returned rc; the error line when it
    // failed. known: how many diagnostics the archive held before it.
    int saveResult(int rc, size_t known) const;
    // After a save refused with 70: merges with the version at the path and
    // saves, a few times when that version keeps changing.
    int mergeWithDiskAndSave(size_t known);
    // The full path of every category whose parent chain reaches the top
    // level.
    std::unordered_map<int32_t, std::string> categoryPaths() const;
    // The categories whose full path is path (the top level for "").
    std::vector<int32_t> categoriesAt(const std::string& path,
                                      const std::unordered_map<int32_t, std::string>& paths) const;
    // The items whose full path is path.
    std::vector<int32_t> itemsAt(const std::string& path, const std::unordered_map<int32_t, std::string>& paths) const;
    int ambiguous(const std::string& reference, const char* what, const std::vector<int32_t>& ids) const;

    std::string m_path;
    PasswordPrompt& m_prompt;
    DataLib m_archive;
    bool m_mergeWithDisk = false;
};
