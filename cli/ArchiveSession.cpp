#include "cli/ArchiveSession.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/MergeSummary.h"
#include "cli/CliReport.h"
#include "cli/MergeCommand.h"
#include "cli/ProtectionCommands.h"
#include "cli/ExitStatus.h"
#include "cli/OutputSilencer.h"
#include "cli/PasswordPrompt.h"

namespace {

// The identifier a reference of nine or fewer digits stands for, or 0.
int32_t referenceAsId(const std::string& reference)
{
    // Nine digits give at most 999999999, which fits an int32_t; ten might not.
    if (reference.empty() || reference.size() > 9)
        return 0;
    // Signs and blanks, which strtol would accept, make the text a name instead.
    for (const char c : reference)
        if (c < '0' || c > '9')
            return 0;
    return static_cast<int32_t>(std::strtol(reference.c_str(), nullptr, 10));
}

// The path a reference spells, as the names hold it: one leading and one
// trailing "/" are dropped, and the text is taken the way the library takes
// text, so that it compares with the names' UTF-8.
std::string normalisedPath(const std::string& reference)
{
    // "/Home/Keys/" becomes "Home/Keys". For "/" the first step leaves nothing, so the second test
    // must look for emptiness again.
    std::string_view rest(reference);
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    return DLString::fromUtf8(rest).toUtf8();
}

std::string quoted(const std::string& reference)
{
    return "'" + reference + "'";
}

} // namespace

ArchiveSession::ArchiveSession(std::string path, PasswordPrompt& prompt) : m_path(std::move(path)), m_prompt(prompt)
{
    // A first password gives strong protection unless a command asks for
    // the compatible format.
    m_archive.setFirstPasswordFormat(2);
}

int ArchiveSession::checkFileName(const std::string& path)
{
    if (DLString::fromUtf8(path).toUtf8() == path)
        return EXIT_SUCCESS_STATUS;
    return CliReport::archiveFailure(DL_FILE_ERROR, path,
                                     "the file name is not valid UTF-8, which the archive "
                                     "library cannot use");
}

int ArchiveSession::lockForChange(double waitSeconds)
{
    int rc;
    {
        OutputSilencer quiet;
        rc = m_archive.lockArchiveFile(DLString::fromUtf8(m_path), static_cast<int>(waitSeconds * 1000));
    }
    if (rc == DL_ARCHIVE_BUSY) {
        char waited[32];
        std::snprintf(waited, sizeof waited, "%g", waitSeconds);
        return CliReport::failure(m_path, std::string("is being changed by another program (waited ") + waited +
                                              " s; --wait SECONDS waits longer) (code " +
                                              std::to_string(DL_ARCHIVE_BUSY) + ")");
    }
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, m_path, "cannot take the archive's lock" + systemReason());
    return EXIT_SUCCESS_STATUS;
}

std::string ArchiveSession::systemReason() const
{
    const int error = m_archive.lastSystemError();
    return error != 0 ? " (" + FileSystem::systemReason(error) + ")" : std::string();
}

int ArchiveSession::open()
{
    int rc;
    {
        OutputSilencer quiet;
        rc = m_archive.openArchive(DLString::fromUtf8(m_path));
    }
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, m_path, "cannot open the archive" + systemReason());
    return EXIT_SUCCESS_STATUS;
}

int ArchiveSession::saveQuietly()
{
    OutputSilencer quiet;
    // The tool ends after its save: the protected items need not be
    // decrypted again afterwards.
    m_archive.setSavingBeforeExit(true);
    return m_archive.saveArchive();
}

int ArchiveSession::save()
{
    const size_t known = m_archive.errors().size();
    const int rc = saveQuietly();
    if (rc == DL_CHANGED_ON_DISK && m_mergeWithDisk)
        return mergeWithDiskAndSave(known);
    return saveResult(rc, known);
}

int ArchiveSession::mergeWithDiskAndSave(size_t known)
{
    // The version on disk may be replaced again while this one merges; a
    // save refused that often leaves the file to the other program.
    constexpr int kMostRounds = 3;
    const std::string onDisk = m_path + " (the version on disk now)";
    int rc = DL_CHANGED_ON_DISK;
    for (int round = 0; round < kMostRounds && rc == DL_CHANGED_ON_DISK; ++round) {
        DataLib theirs;
        int opened;
        {
            OutputSilencer quiet;
            opened = theirs.openArchive(DLString::fromUtf8(m_path));
        }
        if (opened != DL_OK) {
            const int error = theirs.lastSystemError();
            const std::string reason = error != 0 ? " (" + FileSystem::systemReason(error) + ")" : std::string();
            return CliReport::archiveFailure(opened, m_path,
                                             "changed on disk since it was read, and the version there cannot be "
                                             "read to merge with" +
                                                 reason + "; nothing was written");
        }
        DataLib base;
        const bool threeWay = m_archive.readVersionAsRead(base) == DL_OK;
        MergeSummary summary;
        if (const int status =
                MergeCommand::mergeInto(*this, theirs, onDisk, threeWay ? &base : nullptr, false, summary);
            status != EXIT_SUCCESS_STATUS)
            return status;
        // The save may replace the version just merged with, and no other.
        m_archive.acceptVersionOnDisk(theirs.archiveIdentity());
        rc = saveQuietly();
        if (rc == DL_OK) {
            CliReport::notice(m_path, "changed on disk since it was read; merged with it (" +
                                          std::string(threeWay ? "three-way" : "two-way") +
                                          "): " + summary.countsLine());
            return EXIT_SUCCESS_STATUS;
        }
    }
    return saveResult(rc, known);
}

int ArchiveSession::saveResult(int rc, size_t known) const
{
    if (rc == DL_OK)
        return EXIT_SUCCESS_STATUS;
    if (rc == DL_CHANGED_ON_DISK) {
        const char* hint = m_mergeWithDisk ? "it kept changing while merging" : "--merge merges with it";
        return CliReport::failure(m_path, std::string("changed on disk since it was read; nothing was written (") +
                                              hint + ") (code " + std::to_string(DL_CHANGED_ON_DISK) + ")");
    }
    // The first failure the save recorded tells more than its summary code.
    std::string detail = "cannot save the archive (the file is left as it was";
    const std::vector<ErrorRecord>& errors = m_archive.errors();
    for (size_t i = known; i < errors.size(); ++i)
        if (errors[i].code != rc || !errors[i].description.isEmpty()) {
            detail += "; first failure: code " + std::to_string(errors[i].code);
            if (!errors[i].description.isEmpty())
                detail += " at " + errors[i].description.toUtf8();
            break;
        }
    if (const int error = m_archive.lastSystemError();
        error != 0 && detail.find(FileSystem::systemReason(error)) == std::string::npos)
        detail += "; " + FileSystem::systemReason(error);
    return CliReport::archiveFailure(rc, m_path, detail + ")");
}

int ArchiveSession::unlock()
{
    if (!m_archive.hasProtectedContent() || !m_archive.currentPassword().isEmpty())
        return EXIT_SUCCESS_STATUS;
    DLString password;
    const PasswordPrompt::Result asked = m_prompt.ask("Password for " + m_path + ": ", password);
    if (asked != PasswordPrompt::OK)
        return CliReport::badInput(m_prompt.describe(asked));
    if (password.isEmpty())
        return CliReport::archiveFailure(DL_PASSWORD, m_path, "incorrect password");
    // The check record decides whether the password is the archive's; without
    // this test an archive holding only protected categories would take any
    // password as a new one.
    if (!m_archive.checkRecord().empty()) {
        const int rc = m_archive.verifyPassword(password);
        if (rc != DL_OK)
            return CliReport::archiveFailure(rc, m_path, "incorrect password");
    }
    int rc = m_archive.enterPassword(password);
    if (rc == DL_ALTERED)
        return CliReport::archiveFailure(
            rc, m_path, "the archive is damaged or was altered: its protected content does not match its seal");
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, m_path, rc == DL_PASSWORD ? "incorrect password" : "password refused");
    rc = m_archive.unlockItems();
    if (rc == DL_ALTERED)
        return CliReport::archiveFailure(rc, m_path,
                                         "the archive is damaged or was altered: a protected item failed its check");
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, m_path, "the protected content cannot be decrypted");
    return EXIT_SUCCESS_STATUS;
}

int ArchiveSession::ensurePassword()
{
    if (!m_archive.currentPassword().isEmpty())
        return EXIT_SUCCESS_STATUS;
    if (m_archive.hasProtectedContent() || !m_archive.checkRecord().empty())
        return unlock();
    DLString first;
    DLString second;
    PasswordPrompt::Result asked = m_prompt.ask("New password for " + m_path + ": ", first);
    if (asked == PasswordPrompt::OK)
        asked = m_prompt.ask("Repeat the new password: ", second);
    if (asked != PasswordPrompt::OK)
        return CliReport::badInput(m_prompt.describe(asked));
    if (first.isEmpty())
        return CliReport::archiveFailure(DL_PASSWORD, m_path, "the new password is empty");
    if (first != second)
        return CliReport::failure(m_path, "the new password and its confirmation do not match");
    const int rc = m_archive.enterPassword(first);
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, m_path, "the new password was refused");
    ProtectionCommands::warnIfWeak(first, m_archive.archiveFormat());
    return EXIT_SUCCESS_STATUS;
}

// Asks for the password only if this one record needs it, so work on unprotected records goes on
// without a prompt.
int ArchiveSession::unlockFor(int32_t id)
{
    return needsPassword(id) ? unlock() : EXIT_SUCCESS_STATUS;
}

bool ArchiveSession::needsPassword(int32_t id) const
{
    return m_archive.currentPassword().isEmpty() && m_archive.hasProtectedContent() && isProtected(id);
}

// An identifier that is neither a category nor an item counts as unprotected.
bool ArchiveSession::isProtected(int32_t id) const
{
    if (const Category* category = m_archive.findCategory(id))
        return category->encrypted() != 0;
    if (const Item* item = m_archive.itemById(id))
        return item->encrypted() != PROTECTION_NONE;
    return false;
}

// Climbs from each category to the top, putting each parent's name in front: "Keys" becomes
// "Home/Keys". Only categories whose climb reaches parent 0 are entered.
std::unordered_map<int32_t, std::string> ArchiveSession::categoryPaths() const
{
    std::unordered_map<int32_t, std::string> paths;
    for (const auto& category : m_archive.categories()) {
        std::string path;
        std::unordered_set<int32_t> seen;
        int32_t id = category->id();
        for (;;) {
            const Category* step = m_archive.findCategory(id);
            // A missing parent or an identifier met twice ends the climb without an entry, so a
            // loop of parents cannot hang the program.
            if (step == nullptr || !seen.insert(id).second)
                break;
            path = path.empty() ? step->name().toUtf8() : step->name().toUtf8() + "/" + path;
            id = step->parentCategory();
            if (id == 0) {
                paths.emplace(category->id(), path);
                break;
            }
        }
    }
    return paths;
}

std::vector<int32_t> ArchiveSession::categoriesAt(const std::string& path,
                                                  const std::unordered_map<int32_t, std::string>& paths) const
{
    // The empty path stands for the top level, whose identifier is 0.
    if (path.empty())
        return {0};
    std::vector<int32_t> found;
    // Looks through all categories instead of stopping at the first match, because siblings may
    // share a name and the caller must notice.
    for (const auto& category : m_archive.categories())
        if (const auto known = paths.find(category->id()); known != paths.end() && known->second == path)
            found.push_back(category->id());
    return found;
}

std::vector<int32_t> ArchiveSession::itemsAt(const std::string& path,
                                             const std::unordered_map<int32_t, std::string>& paths) const
{
    std::vector<int32_t> found;
    if (path.empty())
        return found;
    for (const auto& item : m_archive.items()) {
        const std::string name = item->name().toUtf8();
        // Items at the top level have no category in front, so the name alone is the path.
        if (item->category() == 0) {
            if (name == path)
                found.push_back(item->id());
            continue;
        }
        const auto known = paths.find(item->category());
        // Compares the parts without joining them. For "Home/Keys/Door" the lengths are 9 + 1 + 4
        // = 14; this test comes first and keeps the later positions inside the path. A name that
        // itself holds "/" still matches.
        if (known != paths.end() && path.size() == known->second.size() + 1 + name.size() &&
            path.compare(0, known->second.size(), known->second) == 0 && path[known->second.size()] == '/' &&
            path.compare(known->second.size() + 1, std::string::npos, name) == 0)
            found.push_back(item->id());
    }
    return found;
}

int ArchiveSession::ambiguous(const std::string& reference, const char* what, const std::vector<int32_t>& ids) const
{
    std::string list;
    for (const int32_t id : ids)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    return CliReport::failure(quoted(reference), std::string("the path names more than one ") + what + " (" + list +
                                                     "); give an identifier instead");
}

int ArchiveSession::resolveItem(const std::string& reference, Item*& item)
{
    item = nullptr;
    // An identifier that finds no item falls through to the path search, so an item whose name is
    // all digits can still be reached.
    if (const int32_t id = referenceAsId(reference); DataLib::kindOfId(id) == KIND_ITEM) {
        if ((item = m_archive.itemById(id)) != nullptr)
            return EXIT_SUCCESS_STATUS;
    }
    const std::vector<int32_t> found = itemsAt(normalisedPath(reference), categoryPaths());
    if (found.empty())
        return CliReport::archiveFailure(DL_NOT_FOUND, quoted(reference), "no item has this identifier or path");
    if (found.size() > 1)
        return ambiguous(reference, "item", found);
    item = m_archive.itemById(found.front());
    return EXIT_SUCCESS_STATUS;
}

int ArchiveSession::resolveCategory(const std::string& reference, bool allowTop, int32_t& id)
{
    id = 0;
    // "", "/" and "//" all spell the top level.
    const std::string path = normalisedPath(reference);
    // Decided before the identifier test; with allowTop the answer is success with id 0.
    if (path.empty()) {
        if (allowTop)
            return EXIT_SUCCESS_STATUS;
        return CliReport::archiveFailure(DL_NO_CATEGORY, quoted(reference),
                                         "a category is needed here, not the top level");
    }
    if (const int32_t direct = referenceAsId(reference); DataLib::kindOfId(direct) == KIND_CATEGORY) {
        if (m_archive.findCategory(direct) != nullptr) {
            id = direct;
            return EXIT_SUCCESS_STATUS;
        }
    }
    const std::vector<int32_t> found = categoriesAt(path, categoryPaths());
    if (found.empty())
        return CliReport::archiveFailure(DL_NO_CATEGORY, quoted(reference), "no category has this identifier or path");
    if (found.size() > 1)
        return ambiguous(reference, "category", found);
    id = found.front();
    return EXIT_SUCCESS_STATUS;
}

int ArchiveSession::resolveObject(const std::string& reference, int32_t& id)
{
    id = 0;
    if (const int32_t direct = referenceAsId(reference); direct != 0) {
        if ((DataLib::kindOfId(direct) == KIND_CATEGORY && m_archive.findCategory(direct) != nullptr) ||
            (DataLib::kindOfId(direct) == KIND_ITEM && m_archive.itemById(direct) != nullptr)) {
            id = direct;
            return EXIT_SUCCESS_STATUS;
        }
    }
    std::vector<int32_t> found;
    if (const std::string path = normalisedPath(reference); !path.empty()) {
        // Built once for both searches, as it climbs the tree for every category.
        const std::unordered_map<int32_t, std::string> paths = categoryPaths();
        found = categoriesAt(path, paths);
        // Items join the categories in one list, so a category and an item with the same path are
        // reported as ambiguous.
        for (const int32_t item : itemsAt(path, paths))
            found.push_back(item);
    }
    if (found.empty())
        return CliReport::archiveFailure(DL_NOT_FOUND, quoted(reference),
                                         "no category or item has this identifier or path");
    if (found.size() > 1)
        return ambiguous(reference, "category or item", found);
    id = found.front();
    return EXIT_SUCCESS_STATUS;
}

int ArchiveSession::resolveForm(const std::string& reference, Form*& form)
{
    form = nullptr;
    if (const int32_t id = referenceAsId(reference); DataLib::kindOfId(id) == KIND_FORM) {
        if ((form = m_archive.formById(id)) != nullptr)
            return EXIT_SUCCESS_STATUS;
    }
    // Form names are not paths, so slashes are kept as part of the name.
    const DLString name = DLString::fromUtf8(reference);
    std::vector<int32_t> exact;
    std::vector<int32_t> loose;
    for (const auto& candidate : m_archive.forms()) {
        if (candidate->name() == name)
            exact.push_back(candidate->id());
        else if (candidate->name().equalsNoCase(name))
            loose.push_back(candidate->id());
    }
    // Matches in another letter case count only when no exact one exists. With forms "Login" and
    // "LOGIN", "Login" finds one form, but "login" matches both loosely and is ambiguous.
    const std::vector<int32_t>& found = exact.empty() ? loose : exact;
    if (found.empty())
        return CliReport::archiveFailure(DL_NO_FORM, quoted(reference), "no form has this identifier or name");
    if (found.size() > 1)
        return ambiguous(reference, "form", found);
    form = m_archive.formById(found.front());
    return EXIT_SUCCESS_STATUS;
}

int ArchiveSession::resolveField(Form& form, const std::string& reference, Field*& field)
{
    field = nullptr;
    const int32_t id = referenceAsId(reference);
    const DLString name = DLString::fromUtf8(reference);
    std::vector<Field*> exact;
    std::vector<Field*> loose;
    for (const auto& candidate : form.fields()) {
        // An identifier wins at once, even over fields already matched by name. Only this form's
        // fields are examined, so another form's identifier is not accepted.
        if (id != 0 && candidate->id() == id) {
            field = candidate.get();
            return EXIT_SUCCESS_STATUS;
        }
        if (candidate->name() == name)
            exact.push_back(candidate.get());
        else if (candidate->name().equalsNoCase(name))
            loose.push_back(candidate.get());
    }
    const std::vector<Field*>& found = exact.empty() ? loose : exact;
    if (found.empty())
        return CliReport::archiveFailure(DL_NOT_FOUND, quoted(reference),
                                         "the form '" + form.name().toUtf8() + "' has no such field");
    if (found.size() > 1) {
        std::vector<int32_t> ids;
        for (const Field* candidate : found)
            ids.push_back(candidate->id());
        return ambiguous(reference, "field", ids);
    }
    field = found.front();
    return EXIT_SUCCESS_STATUS;
}

// Unlike categoryPaths(), this returns the part gathered so far when a parent is missing or
// repeated, which suits messages but not lookups.
std::string ArchiveSession::categoryPath(int32_t categoryId) const
{
    std::string path;
    std::unordered_set<int32_t> seen;
    while (categoryId != 0 && seen.insert(categoryId).second) {
        const Category* category = m_archive.findCategory(categoryId);
        if (category == nullptr)
            break;
        path = path.empty() ? category->name().toUtf8() : category->name().toUtf8() + "/" + path;
        categoryId = category->parentCategory();
    }
    return path;
}

std::string ArchiveSession::itemPath(const Item& item) const
{
    // Empty for an item at the top level, and then no "/" is put before the name.
    const std::string location = categoryPath(item.category());
    return location.empty() ? item.name().toUtf8() : location + "/" + item.name().toUtf8();
}

// Text for messages; an identifier that is neither a category nor an item still gets a plain
// "record" description.
std::string ArchiveSession::describe(int32_t id) const
{
    if (m_archive.findCategory(id) != nullptr)
        return "category " + std::to_string(id) + " (" + categoryPath(id) + ")";
    if (const Item* item = m_archive.itemById(id))
        return "item " + std::to_string(id) + " (" + itemPath(*item) + ")";
    return "record " + std::to_string(id);
}
