#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLString.h"
#include "Common/DataLib/MergeSummary.h"

class AttachedFile;
class Category;
class DataLib;
class Field;
class Form;
class Item;

// Combines two versions of one archive, record by record, by identifier.
//
// "Mine" is the archive the result is written into (the open model, or the
// archive file named first); "theirs" is the other version (the file as it
// stands on disk now, or the archive named second). When the version both
// were made from is known ("base": the file as mine read it, see
// DataLib::readVersionAsRead) the merge is three-way and tells what each side
// added, changed and deleted; without it, two-way: every record of theirs
// that mine lacks is added and records that differ are conflicts.
//
// Rules, for forms (with their fields, merged field by field), categories
// and items alike:
//  - added on one side: added; changed on one side only: that change;
//  - deleted on one side and unchanged on the other: deleted; deleted on one
//    side and changed on the other: kept;
//  - changed on both sides: the version with the newer modification date is
//    kept (mine on a tie; forms and fields carry no dates, so mine's). For an
//    item, the other version is kept beside it as a copy named
//    "<name> (conflict <date>)" with its own attached files, so nothing
//    typed is lost;
//  - a record that two sides created independently under the same
//    identifier (the identifier generator gives two copies of an archive the
//    same next identifiers) is told apart by creation date and name (forms by
//    name, fields by name, type and form, files by type, name, size and date)
//    and their record gets a new identifier, with every reference to it
//    rewritten;
//  - attached files follow their records: a file a merged record names that
//    mine lacks is copied from theirs (content and all);
//  - categories and forms that a deletion would take away while kept records
//    still lie in or use them are kept (restored when needed).
//
// Protected content: protected items are compared by their encrypted blocks
// while locked; when blocks differ, or protected content must be copied,
// every version must be unlocked. Mine is unlocked here when its password is
// known (else the caller must unlock it or, for an archive without a
// password, enter a new one); theirs and base are unlocked here with mine's
// password, the password base was written with, or setTheirPassword. When a
// version stays locked, run returns 29 and lockedVersions() names it;
// nothing of mine has changed then (theirs may be unlocked). The merged
// archive is protected under mine's password at its next save.
//
// All three archives must outlive the merge. Theirs is changed by it
// (records renumbered, content unlocked); base is unlocked when needed.
class ArchiveMerge {
public:
    enum Version : int {
        MINE = 1,
        THEIRS = 2,
        BASE = 4,
    };

    ArchiveMerge(DataLib& mine, DataLib& theirs, DataLib* base = nullptr);
    ArchiveMerge(const ArchiveMerge&) = delete;
    ArchiveMerge& operator=(const ArchiveMerge&) = delete;
    ~ArchiveMerge();

    // The password of their version, when it may differ from mine's.
    void setTheirPassword(const DLString& password) { m_theirPassword = password; }

    // Merges theirs into mine and describes it in summary (a trial run only
    // describes: mine keeps its records). 0; 29 when a version whose
    // protected content is needed stays locked (lockedVersions); 40 for want
    // of memory; otherwise the first code of a record mine refused, with mine
    // merged in part (its diagnostics name the record).
    [[nodiscard]] int run(MergeSummary& summary, bool dryRun = false);

    // After 29: the versions (Version bits) that must be unlocked first.
    int lockedVersions() const noexcept { return m_locked; }
    // Mine was locked and has been unlocked for the merge (the caller locks
    // it again when it should stay locked).
    bool unlockedMine() const noexcept { return m_unlockedMine; }

    // The name of the copy kept in a conflict: "<name> (conflict <date>)",
    // the date (local time, "YYYY-MM-DD HH:MM") being the copy's own
    // modification date.
    static DLString conflictName(const DLString& name, int32_t modified);

private:
    struct Plan;

    bool needsPlainContent() const;
    int unlockVersions();
    void resolveCollisions(MergeSummary& summary);
    void classify(Plan& plan, MergeSummary& summary);
    void classifyForms(Plan& plan, MergeSummary& summary);
    void classifyFields(Plan& plan, MergeSummary& summary, Form& mineForm, const Form& theirForm, const Form* baseForm);
    void classifyCategories(Plan& plan, MergeSummary& summary);
    void classifyItems(Plan& plan, MergeSummary& summary);
    void settleDeletions(Plan& plan, MergeSummary& summary);
    int apply(Plan& plan, MergeSummary& summary);

    // Renumbering of their records.
    int32_t freshId(int32_t kind);
    bool idTaken(int32_t kind, int32_t id) const;
    void renumberForm(Form& form, int32_t to);
    void renumberField(Field& field, int32_t to);
    void renumberCategory(Category& category, int32_t to);
    void renumberItem(Item& item, int32_t to);
    void renumberFile(AttachedFile& file, int32_t to);

    // Building mine's records.
    int ensureForm(int32_t id, MergeSummary& summary);
    int ensureCategory(int32_t id, MergeSummary& summary, int depth = 0);
    int insertItemCopy(const Item& source, int32_t id, const DLString& name);
    int copyFile(DataLib& from, const AttachedFile& source, int32_t id, int32_t itemId, AttachedFile*& made);
    int bringFiles(MergeSummary& summary);
    bool wouldLoop(int32_t categoryId, int32_t parentId) const;

    DataLib& m_mine;
    DataLib& m_theirs;
    DataLib* m_base;
    DLString m_theirPassword;
    int m_locked = 0;
    bool m_unlockedMine = false;
    std::unordered_set<int32_t> m_reserved;
    std::unique_ptr<Plan> m_plan;
};
