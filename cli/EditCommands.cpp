/*
 * Carries out the commands that create an archive or change what is in it. A command turns its
 * positional arguments into ids or pointers within the session's archive, checks them, unlocks
 * what it touches, changes the records through DataLib and then calls session.save(). Each step
 * yields an exit status, and the first nonzero one is returned at once, so a failed step never
 * reaches the save. Commands that bring in a new record or file print its id once the save has
 * succeeded. Creating an archive differs: it writes the file itself with saveArchiveAs().
 */
#include "cli/EditCommands.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <unordered_set>

#include <sys/stat.h>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FormsParser.h"
#include "cli/ArchiveSession.h"
#include "cli/CliReport.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "cli/OutputSilencer.h"
#include "cli/PasswordPrompt.h"
#include "cli/ProtectionCommands.h"

namespace {

// The built-in forms set, and the name that stands for it.
constexpr int kBuiltinFormsNumber = 156;
// The type and the number go to newArchive() in either case; with --forms only the name gives way
// to the path of the file.
constexpr const char* kBuiltinFormsType = "XMLFORMS";
constexpr const char16_t* kBuiltinFormsName = u"English (Default)";
// Icons are numbered 0 to 92.
constexpr int kLastIcon = 92;

// The look the program gives new items unless the settings say otherwise.
const FontSpec kItemLabelFont(DLString(u"Tahoma"), 16, 0xA00000, 0);
const FontSpec kItemValueFont(DLString(u"Tahoma"), 16, 0x400080, 0);
constexpr int32_t kItemBackground = 0x84D7FB;

// Writes the id for scripts to pick up: a JSON object with the member "id" under --json, else the
// bare decimal number. Both forms end in one newline. Callers print after save(), so an id on
// stdout means the record was saved.
void printId(const CommandLine& line, int32_t id)
{
    std::string text;
    if (line.has("json")) {
        JsonWriter json;
        json.beginObject().member("id", id).endObject();
        text.assign(json.text());
    } else {
        text = std::to_string(id);
    }
    text += "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// lstat() does not follow links, so a symbolic link counts as existing even when its target is
// gone, and create() then asks for --force.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The absolute path of an existing regular file, or empty.
std::string regularFile(const std::string& path)
{
    // realpath() needs a buffer of PATH_MAX bytes. It also resolves links, so the path handed back
    // is that of the file itself; a directory or a device yields the empty string.
    char resolved[PATH_MAX];
    struct stat info {};
    if (::realpath(path.c_str(), resolved) == nullptr || ::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return resolved;
}

// The parent part and the last name of "A/B/C" (one trailing "/" allowed).
void splitLast(std::string path, std::string& parent, std::string& name)
{
    // "A/B/C/" becomes "A/B/C" and gives the parent "A/B" and the name "C"; "C" alone gives an
    // empty parent. A second trailing slash stays, so "A//" gives an empty name, which
    // addCategory() refuses. The size test keeps "/" from being emptied here; it gives two empty
    // parts.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        parent.clear();
        name = path;
    } else {
        parent = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// The stored form of a value for the field's type, or false with a reason.
bool normaliseValue(const Field& field, const DLString& text, DLString& stored, std::string& reason)
{
    // Types without a rule of their own keep the text unchanged, so this must come before the
    // switch. On a false return the caller must not use stored, which still holds the rejected
    // text.
    stored = text;
    switch (field.type()) {
    case FIELD_CHECKBOX: {
        // The words are compared without regard to case. The empty text is among the "off" words,
        // so "Field=" clears a check box to 0.
        static const char16_t* const kOn[] = {u"1", u"yes", u"true", u"on", u"x"};
        static const char16_t* const kOff[] = {u"0", u"no", u"false", u"off", u""};
        for (const char16_t* word : kOn)
            if (text.equalsNoCase(DLString(word))) {
                stored = DLString(u"1");
                return true;
            }
        for (const char16_t* word : kOff)
            if (text.equalsNoCase(DLString(word))) {
                stored = DLString(u"0");
                return true;
            }
        reason = "a check box takes 1 or 0 (yes/no, true/false, on/off)";
        return false;
    }
    case FIELD_IMAGE: reason = "an image field takes a picture file: use the picture command"; return false;
    case FIELD_COMBOBOX:
    case FIELD_RADIOBUTTON: {
        // Empty text is accepted for both types and clears the choice. A combo box that allows
        // insertion takes any text, a radio button never does.
        if (text.isEmpty() || (field.type() == FIELD_COMBOBOX && field.allowInsert()))
            return true;
        // The exact match is tried over all choices first. With the choices "Red" and "RED", the
        // text "RED" stays "RED"; a single pass without regard to case would turn it into "Red".
        for (const DLString& choice : field.predefinedValues())
            if (choice == text)
                return true;
        for (const DLString& choice : field.predefinedValues())
            if (choice.equalsNoCase(text)) {
                // The field's own spelling is stored, not the one typed: "red" becomes "Red" when
                // that is the choice.
                stored = choice;
                return true;
            }
        std::string choices;
        for (const DLString& choice : field.predefinedValues())
            choices += (choices.empty() ? "" : ", ") + choice.toUtf8();
        reason = "the field takes one of its choices: " + choices;
        return false;
    }
    default: return true;
    }
}

// The password to act on: the session's unlock for a protected record.
int unlockAll(ArchiveSession& session, std::initializer_list<int32_t> ids)
{
    // The ids are handled in the order given, and the first failure ends the loop with its status.
    for (const int32_t id : ids)
        if (const int status = session.unlockFor(id); status != 0)
            return status;
    return EXIT_SUCCESS_STATUS;
}

} // namespace

// Sets fields of one item from FIELD=VALUE texts, for both add-item and set; command is the name
// used in usage errors. The assignments are applied one by one, so when the third fails the first
// two are already on the item. Callers must therefore return on a nonzero status without calling
// save().
int EditCommands::assignValues(const std::string& command, ArchiveSession& session, Item& item,
                               const std::vector<std::string>& assignments)
{
    Form* form = session.archive().formById(item.form());
    if (form == nullptr)
        return CliReport::archiveFailure(DL_NO_FORM, session.describe(item.id()), "the item's form is missing");
    for (const std::string& assignment : assignments) {
        // Only the first '=' separates, so "Note=a=b" sets Note to "a=b". Without any '=' the
        // position is npos and substr() takes the whole text as the field name.
        const size_t equals = assignment.find('=');
        const std::string fieldName = assignment.substr(0, equals);
        Field* field = nullptr;
        if (const int status = session.resolveField(*form, fieldName, field); status != 0)
            return status;
        DLString text;
        // "Field=" with nothing after it is an empty value, not a missing one. Only a password
        // field may leave out the '=' altogether: its value is then asked for, which keeps it off
        // the command line.
        if (equals != std::string::npos) {
            text = DLString::fromUtf8(std::string_view(assignment).substr(equals + 1));
        } else if (field->type() == FIELD_PASSWORD) {
            const PasswordPrompt::Result asked =
                session.prompt().ask("Value of " + field->name().toUtf8() + ": ", text);
            if (asked != PasswordPrompt::OK)
                return CliReport::badInput(session.prompt().describe(asked));
        } else {
            return CliReport::badUsage(command, "'" + assignment + "' is not FIELD=VALUE");
        }
        DLString stored;
        std::string reason;
        if (!normaliseValue(*field, text, stored, reason))
            return CliReport::badUsage(command, "field '" + field->name().toUtf8() + "': " + reason);
        if (const int rc = item.setValue(field->id(), stored); rc != DL_OK)
            return CliReport::archiveFailure(rc, session.describe(item.id()),
                                             "cannot set field '" + field->name().toUtf8() + "'");
    }
    return EXIT_SUCCESS_STATUS;
}

// Checks the target path and the forms file before the session's archive is touched, then builds
// the new archive, sets its format and saves it under the session's path. An existing file is
// replaced only with --force.
int EditCommands::create(const CommandLine& line, ArchiveSession& session)
{
    const std::string& path = session.path();
    if (exists(path) && !line.has("force"))
        return CliReport::failure(path, "the file exists; --force replaces it");
    const std::string formsPath = line.value("forms");
    if (line.has("forms")) {
        if (const int status = ArchiveSession::checkFileName(formsPath); status != 0)
            return status;
        // The library falls back to the built-in set when a forms file cannot
        // be read; a file asked for by name must not be replaced silently.
        std::ifstream in(formsPath, std::ios::binary);
        if (!in)
            return CliReport::archiveFailure(DL_FILE_ERROR, formsPath, "cannot read the forms file");
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!bytes.empty())
            bytes.pop_back(); // read the way the library reads it: without its last byte
        // This is a trial run: the forms are read into a separate DataLib so that the session's
        // archive stays as it was. Only the result code is used; newArchive() gets the file's path
        // below, not these bytes.
        DataLib scratch;
        FormsParser parser(&scratch);
        int rc;
        {
            OutputSilencer quiet;
            rc = parser.readForms(bytes.data(), bytes.size());
        }
        if (rc != DL_OK)
            return CliReport::archiveFailure(rc, formsPath, "the forms file cannot be used");
    }
    DataLib& archive = session.archive();
    int rc;
    {
        // The inner block ends the silencer's lifetime before a failure is reported below.
        OutputSilencer quiet;
        rc = archive.newArchive(true, line.has("forms") ? DLString::fromUtf8(formsPath) : DLString(kBuiltinFormsName),
                                kBuiltinFormsNumber, kBuiltinFormsType);
    }
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, path, "cannot create the archive");
    // Nothing is protected yet: only the format of the file is chosen here.
    rc = archive.convertProtection(line.has("compatible") ? 1 : 2, DLString(), DLString());
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, path, "cannot create the archive");
    // The same number as in convertProtection() above, 1 with --compatible and 2 without, so that
    // the file's format and the one used for a first password agree.
    archive.setFirstPasswordFormat(line.has("compatible") ? 1 : 2);
    rc = archive.saveArchiveAs(DLString::fromUtf8(path));
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, path, "cannot save the new archive");
    return EXIT_SUCCESS_STATUS;
}

// Adds one category under the parent named by the front part of the path. Name, siblings, icon and
// form are all settled before the unlock, so a bad argument fails before a password can be needed.
int EditCommands::addCategory(const CommandLine& line, ArchiveSession& session)
{
    DataLib& archive = session.archive();
    std::string parentPath;
    std::string nameText;
    splitLast(line.positional()[1], parentPath, nameText);
    // 0 stands for the top level.
    int32_t parentId = 0;
    if (const int status = session.resolveCategory(parentPath, true, parentId); status != 0)
        return status;
    const DLString name = DLString::fromUtf8(nameText);
    if (name.isEmpty())
        return CliReport::archiveFailure(DL_EMPTY_NAME, "'" + line.positional()[1] + "'", "no category name");
    // Only direct children of the parent are compared; the same name may occur elsewhere in the
    // tree.
    for (const Category* sibling : archive.listCategories(parentId))
        if (sibling->name() == name)
            return CliReport::failure("'" + line.positional()[1] + "'",
                                      "a category of this name exists there already (" + std::to_string(sibling->id()) +
                                          ")");
    const Category* parent = archive.findCategory(parentId);
    // The icon is inherited from the parent; a category without one starts with icon 0.
    int32_t icon = parent != nullptr ? parent->icon() : 0;
    if (line.has("icon")) {
        const std::string text = line.value("icon");
        char* end = nullptr;
        const long number = std::strtol(text.c_str(), &end, 10);
        // end must have reached the terminator, so "12x" is refused along with the empty text. 92
        // is accepted and 93 is not; a number too large for long comes back as LONG_MAX and fails
        // the same range test.
        if (text.empty() || *end != '\0' || number < 0 || number > kLastIcon)
            return CliReport::badUsage("add-category", "--icon takes a number from 0 to " + std::to_string(kLastIcon));
        icon = static_cast<int32_t>(number);
    }
    int32_t formId = 0;
    // The form is chosen in this order: the one named with --form, the parent's default if the
    // archive still has it, then the first form of the archive.
    if (line.has("form")) {
        Form* form = nullptr;
        if (const int status = session.resolveForm(line.value("form"), form); status != 0)
            return status;
        formId = form->id();
    } else if (parent != nullptr && archive.formById(parent->defaultForm()) != nullptr) {
        formId = parent->defaultForm();
    } else if (!archive.forms().empty()) {
        formId = archive.forms().front()->id();
    } else {
        return CliReport::archiveFailure(DL_NO_FORM, session.path(), "the archive has no forms");
    }
    if (const int status = unlockAll(session, {parentId}); status != 0)
        return status;

    auto category = std::make_unique<Category>(&archive);
    const int32_t id = archive.newId(KIND_CATEGORY);
    // From here rc carries the first failure: each later step runs only while it is DL_OK, so a
    // category that was not fully set up is never inserted and one report covers all the steps.
    int rc = category->setId(id);
    if (rc == DL_OK)
        rc = category->setName(name);
    if (rc == DL_OK) {
        category->setParent(parentId);
        category->setIcon(icon);
        category->setDefaultForm(formId);
        rc = category->setProtection(0, false);
    }
    if (rc == DL_OK)
        rc = archive.insertObject(category);
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, "'" + line.positional()[1] + "'", "cannot add the category");
    if (const int status = session.save(); status != 0)
        return status;
    printId(line, id);
    return EXIT_SUCCESS_STATUS;
}

// Adds one item to a category, then fills it from the --set options. The item goes into the
// archive before its values are assigned, and a failing assignment returns before save().
int EditCommands::addItem(const CommandLine& line, ArchiveSession& session)
{
    DataLib& archive = session.archive();
    int32_t categoryId = 0;
    if (const int status = session.resolveCategory(line.positional()[1], false, categoryId); status != 0)
        return status;
    const Category* category = archive.findCategory(categoryId);
    const DLString name = DLString::fromUtf8(line.positional()[2]);
    if (name.isEmpty())
        return CliReport::archiveFailure(DL_EMPTY_NAME, session.describe(categoryId), "no item name");
    Form* form = nullptr;
    if (line.has("form")) {
        if (const int status = session.resolveForm(line.value("form"), form); status != 0)
            return status;
    } else if ((form = archive.formById(category->defaultForm())) == nullptr) {
        return CliReport::badUsage("add-item", "the category has no default form; give one with --form");
    }
    if (const int status = unlockAll(session, {categoryId}); status != 0)
        return status;

    auto item = std::make_unique<Item>(&archive);
    // insertObject() is handed the unique_ptr itself and can take the item out of it. This plain
    // pointer is what assignValues() uses afterwards.
    Item* added = item.get();
    const int32_t id = archive.newId(KIND_ITEM);
    item->setCategory(categoryId);
    // Protection, id and name can each be refused, so they are checked in turn; the form and the
    // look are set only once all three have succeeded.
    int rc = item->setProtection(PROTECTION_NONE);
    if (rc == DL_OK)
        rc = item->setId(id);
    if (rc == DL_OK)
        rc = item->setName(name);
    if (rc == DL_OK) {
        item->setForm(form->id());
        item->setIcon(category->icon());
        item->setLabelFont(kItemLabelFont);
        item->setValueFont(kItemValueFont);
        item->setBackgroundColour(kItemBackground);
        rc = archive.insertObject(item);
    }
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, session.describe(categoryId), "cannot add the item");
    // Form fields can be resolved only now that the item has its form. The --set values are
    // applied in the order given, so a later one for the same field wins.
    if (const int status = assignValues("add-item", session, *added, line.values("set")); status != 0)
        return status;
    if (const int status = session.save(); status != 0)
        return status;
    printId(line, id);
    return EXIT_SUCCESS_STATUS;
}

// Changes fields of an existing item. The unlock comes before the assignments because they write
// to the item.
int EditCommands::set(const CommandLine& line, ArchiveSession& session)
{
    Item* item = nullptr;
    if (const int status = session.resolveItem(line.positional()[1], item); status != 0)
        return status;
    if (const int status = unlockAll(session, {item->id()}); status != 0)
        return status;
    // Position 0 is the archive and 1 the item; everything from 2 on is an assignment.
    const std::vector<std::string> assignments(line.positional().begin() + 2, line.positional().end());
    if (const int status = assignValues("set", session, *item, assignments); status != 0)
        return status;
    return session.save();
}

// Renames a category or an item; only the record's name changes, so its id stays valid for later
// commands.
int EditCommands::rename(const CommandLine& line, ArchiveSession& session)
{
    int32_t id = 0;
    if (const int status = session.resolveObject(line.positional()[1], id); status != 0)
        return status;
    if (const int status = unlockAll(session, {id}); status != 0)
        return status;
    DataLib& archive = session.archive();
    const DLString name = DLString::fromUtf8(line.positional()[2]);
    // The id may belong to either kind. Categories are tried first and items second, and setName()
    // is then called through the common base type.
    DataObject* record = archive.findCategory(id);
    if (record == nullptr)
        record = archive.itemById(id);
    const std::string subject = session.describe(id);
    if (const int rc = record->setName(name); rc != DL_OK)
        return CliReport::archiveFailure(rc, subject, "cannot rename");
    archive.markModified();
    return session.save();
}

// Removes a category or an item. Two unlocks can be needed: one for the record itself and one for
// protected content inside a category that is not protected itself.
int EditCommands::remove(const CommandLine& line, ArchiveSession& session)
{
    int32_t id = 0;
    if (const int status = session.resolveObject(line.positional()[1], id); status != 0)
        return status;
    if (const int status = unlockAll(session, {id}); status != 0)
        return status;
    // A category that takes protected content with it needs the password too.
    const Category* category = session.archive().findCategory(id);
    if (category != nullptr && category->holdsProtectedContent())
        if (const int status = session.unlock(); status != 0)
            return status;
    // Taken before the deletion, while the id still names a record that can be described.
    const std::string subject = session.describe(id);
    if (const int rc = session.archive().deleteObject(id); rc != DL_OK)
        return CliReport::archiveFailure(rc, subject, "cannot remove");
    return session.save();
}

namespace {

// The source and the target category of mv and cp. Items stay inside
// categories: the top level takes only categories.
int resolveTransfer(const CommandLine& line, ArchiveSession& session, int32_t& source, int32_t& target)
{
    // Both names are resolved and the pair is checked before anything is unlocked. On success
    // source and target are set and ready for moveObject() or pasteCopy().
    if (const int status = session.resolveObject(line.positional()[1], source); status != 0)
        return status;
    // The id alone tells an item from a category, so no lookup is needed.
    const bool isItem = DataLib::kindOfId(source) == KIND_ITEM;
    if (const int status = session.resolveCategory(line.positional()[2], true, target); status != 0)
        return status;
    // A target of 0 is the top level, which is fine for a category but not for an item.
    if (isItem && target == 0)
        return CliReport::archiveFailure(DL_NOT_FOUND, session.describe(source),
                                         "an item must go into a category, not the top level");
    // Both ends count: the source because it is moved or read, the target because it receives the
    // record.
    return unlockAll(session, {source, target});
}

} // namespace

// Moves a record to another category. resolveTransfer() has done the checks and unlocks by the
// time moveObject() runs.
int EditCommands::move(const CommandLine& line, ArchiveSession& session)
{
    int32_t source = 0;
    int32_t target = 0;
    if (const int status = resolveTransfer(line, session, source, target); status != 0)
        return status;
    // Described before the move, so that a failure names the record as the user knew it.
    const std::string subject = session.describe(source);
    if (const int rc = session.archive().moveObject(source, target); rc != DL_OK)
        return CliReport::archiveFailure(rc, subject, "cannot move it to " + line.positional()[2]);
    return session.save();
}

// Copies a record into a category and prints the id of the copy. pasteCopy() returns only a result
// code, so the new id is found by comparing the ids before and after.
int EditCommands::copy(const CommandLine& line, ArchiveSession& session)
{
    int32_t source = 0;
    int32_t target = 0;
    if (const int status = resolveTransfer(line, session, source, target); status != 0)
        return status;
    DataLib& archive = session.archive();
    const bool isItem = DataLib::kindOfId(source) == KIND_ITEM;
    // Must be filled before the first pasteCopy(). Only ids of the source's kind are kept, since
    // the copy is of that kind too.
    std::unordered_set<int32_t> before;
    if (isItem)
        for (const auto& item : archive.items())
            before.insert(item->id());
    else
        for (const auto& category : archive.categories())
            before.insert(category->id());
    const std::string subject = session.describe(source);
    int rc = archive.pasteCopy(source, target);
    // Locked content of a strongly protected archive is copied once
    // unlocked (its sealed blocks are bound to their records): the
    // password is asked for, as for every command that needs it.
    if (rc == DL_ITEM_LOCKED && archive.archiveFormat() == 2) {
        // Asked for only after the first attempt has reported locked content, so copying anything
        // else needs no further password. The second attempt is the last; its result is the one
        // reported.
        if (const int status = session.unlock(); status != 0)
            return status;
        rc = archive.pasteCopy(source, target);
    }
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, subject, "cannot copy it to " + line.positional()[2]);
    // The copy is the new record in the target.
    int32_t copyId = 0;
    // With ids 11 and 12 known before and 11, 12 and 13 found now, 13 is the copy. The test on the
    // target matters for a category with subcategories: their copies are new as well, but their
    // parent is the copied category and not the target.
    if (isItem) {
        for (const auto& item : archive.items())
            if (item->category() == target && before.count(item->id()) == 0)
                copyId = item->id();
    } else {
        for (const auto& category : archive.categories())
            if (category->parentCategory() == target && before.count(category->id()) == 0)
                copyId = category->id();
    }
    // Saved before the id is printed, so a failed save leaves no id on stdout.
    if (const int status = session.save(); status != 0)
        return status;
    printId(line, copyId);
    return EXIT_SUCCESS_STATUS;
}

// Attaches a file from disk to an item and prints the id it gets in the archive. The path is
// checked before the unlock; messages show it as the user typed it, not in its resolved form.
int EditCommands::attach(const CommandLine& line, ArchiveSession& session)
{
    Item* item = nullptr;
    if (const int status = session.resolveItem(line.positional()[1], item); status != 0)
        return status;
    const std::string path = regularFile(line.positional()[2]);
    if (path.empty())
        return CliReport::archiveFailure(DL_FILE_ERROR, line.positional()[2], "not a readable file");
    // The library takes the absolute path, folders included.
    if (const int status = ArchiveSession::checkFileName(path); status != 0)
        return status;
    if (const int status = unlockAll(session, {item->id()}); status != 0)
        return status;
    if (const int rc = item->attachFile(DLString::fromUtf8(path)); rc != DL_OK)
        return CliReport::archiveFailure(rc, line.positional()[2],
                                         "cannot attach it to " + session.describe(item->id()));
    // Relies on attachFile() putting the new id at the end of the list, so it has to be read
    // before anything else is attached.
    const int32_t fileId = item->fileIds().back();
    if (const int status = session.save(); status != 0)
        return status;
    printId(line, fileId);
    return EXIT_SUCCESS_STATUS;
}

// Stores a picture file in an image field. This is the command that normaliseValue() points to
// when an image field is given a text value.
int EditCommands::picture(const CommandLine& line, ArchiveSession& session)
{
    Item* item = nullptr;
    if (const int status = session.resolveItem(line.positional()[1], item); status != 0)
        return status;
    Form* form = session.archive().formById(item->form());
    if (form == nullptr)
        return CliReport::archiveFailure(DL_NO_FORM, session.describe(item->id()), "the item's form is missing");
    // Fields belong to the form, not to the item: the form gives the field's id and type, and the
    // item holds the value under that id.
    Field* field = nullptr;
    if (const int status = session.resolveField(*form, line.positional()[2], field); status != 0)
        return status;
    if (field->type() != FIELD_IMAGE)
        return CliReport::archiveFailure(DL_BAD_TYPE, "field '" + field->name().toUtf8() + "'", "not an image field");
    const std::string path = regularFile(line.positional()[3]);
    if (path.empty())
        return CliReport::archiveFailure(DL_FILE_ERROR, line.positional()[3], "not a readable file");
    // The library takes the absolute path, folders included.
    if (const int status = ArchiveSession::checkFileName(path); status != 0)
        return status;
    if (const int status = unlockAll(session, {item->id()}); status != 0)
        return status;
    if (const int rc = item->setFieldPicture(field->id(), FILE_TYPE_PICTURE, DLString::fromUtf8(path)); rc != DL_OK)
        return CliReport::archiveFailure(rc, line.positional()[3], "cannot store it as the picture");
    // The picture's file id is kept in the field's value, so it is looked up after the picture is
    // set; 0 is printed if the item has no value for the field.
    const FieldValue* value = item->findValue(field->id());
    const int32_t fileId = value != nullptr ? value->fileId() : 0;
    if (const int status = session.save(); status != 0)
        return status;
    printId(line, fileId);
    return EXIT_SUCCESS_STATUS;
}

// Locks a category or an item. The password must be in place before the protection is set, so
// ensurePassword() comes first and its failure leaves the record as it is.
int EditCommands::protect(const CommandLine& line, ArchiveSession& session)
{
    int32_t id = 0;
    if (const int status = session.resolveObject(line.positional()[1], id); status != 0)
        return status;
    // Has to come before ensurePassword(), the step at which a first password would be set in the
    // chosen format.
    if (line.has("compatible"))
        session.archive().setFirstPasswordFormat(1);
    if (const int status = session.ensurePassword(); status != 0)
        return status;
    DataLib& archive = session.archive();
    const std::string subject = session.describe(id);
    int rc;
    // Categories and items take different calls, so the lookup decides which one runs; an id that
    // is no category is treated as an item.
    if (Category* category = archive.findCategory(id))
        rc = category->setProtection(1, true);
    else
        rc = archive.itemById(id)->setProtection(PROTECTION_LOCKED);
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, subject, "cannot protect it");
    return session.save();
}

// The counterpart of protect(), with the same split between categories and items.
int EditCommands::unprotect(const CommandLine& line, ArchiveSession& session)
{
    int32_t id = 0;
    if (const int status = session.resolveObject(line.positional()[1], id); status != 0)
        return status;
    // The whole session is unlocked here, whichever record is named, instead of asking unlockFor()
    // about that record.
    if (const int status = session.unlock(); status != 0)
        return status;
    DataLib& archive = session.archive();
    const std::string subject = session.describe(id);
    int rc;
    if (Category* category = archive.findCategory(id))
        rc = category->setProtection(0, true);
    else
        rc = archive.itemById(id)->setProtection(PROTECTION_NONE);
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, subject, "cannot remove its protection");
    return session.save();
}

// Replaces the archive's password. It prompts for the current one itself instead of calling
// session.unlock(), because changePassword() needs the old text as well as the new. All three
// answers are collected before any is judged.
int EditCommands::changePassword(const CommandLine&, ArchiveSession& session)
{
    DataLib& archive = session.archive();
    // Without protected content there is no password to replace, so this returns before any
    // prompt.
    if (!archive.hasProtectedContent())
        return CliReport::failure(session.path(), "the archive has no password: nothing in it is protected (protect "
                                                  "sets the first password)");
    PasswordPrompt& prompt = session.prompt();
    DLString current;
    DLString next;
    DLString again;
    PasswordPrompt::Result asked = prompt.ask("Current password for " + session.path() + ": ", current);
    // Each question is asked only if the one before it was answered; asked ends up holding the
    // first failure, which is the one reported.
    if (asked == PasswordPrompt::OK)
        asked = prompt.ask("New password: ", next);
    if (asked == PasswordPrompt::OK)
        asked = prompt.ask("Repeat the new password: ", again);
    if (asked != PasswordPrompt::OK)
        return CliReport::badInput(prompt.describe(asked));
    if (current.isEmpty())
        return CliReport::archiveFailure(DL_PASSWORD, session.path(), "incorrect password");
    if (next.isEmpty())
        return CliReport::archiveFailure(DL_PASSWORD, session.path(), "the new password is empty");
    if (next != again)
        return CliReport::failure(session.path(), "the new password and its confirmation do not match");
    // An archive with an empty check record has nothing to verify against here. A wrong password
    // then shows up as DL_PASSWORD from changePassword() below, which gives the same message.
    if (!archive.checkRecord().empty())
        if (const int rc = archive.verifyPassword(current); rc != DL_OK)
            return CliReport::archiveFailure(rc, session.path(), "incorrect password");
    if (const int rc = archive.changePassword(current, next); rc != DL_OK)
        return CliReport::archiveFailure(rc, session.path(),
                                         rc == DL_PASSWORD ? "incorrect password" : "cannot change the password");
    // Runs only once the change has succeeded, and its outcome does not hold back the save: a weak
    // password is still accepted.
    ProtectionCommands::warnIfWeak(next, archive.archiveFormat());
    return session.save();
}
