/*
 * Answers the commands that inspect an archive, as text or as one JSON document, and exports
 * attached files. A command resolves its arguments through the session, unlocks where the content
 * calls for it, collects the records and then prints them. Two helpers carry shared rules:
 * fileUses decides which files belong to an item for both show and files, and the visited set
 * passed through the recursive listing keeps a category from being printed twice. Unlocking has to
 * come before fileUses, which leaves out part of a locked item's files. The verify command stands
 * apart: it reads the file through its own ArchiveVerifier and gathers damage instead of stopping
 * at the first finding.
 */
#include "cli/ReadCommands.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/SecureWipe.h"
#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/LeftoverFiles.h"
#include "cli/ArchiveSession.h"
#include "cli/ArchiveVerifier.h"
#include "cli/CliReport.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/JsonWriter.h"
#include "cli/ModelJson.h"
#include "cli/PasswordPrompt.h"
#include "cli/ProtectionCommands.h"

namespace {

// What show prints for a password value instead of the value; the same for
// every length.
constexpr const char* kMask = "********";

void print(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Ends the document with a newline, which the writer's text is not relied on to contain.
void printJson(const JsonWriter& json)
{
    print(json.text());
    print("\n");
}

std::string indent(int depth)
{
    // Two spaces a level, so depth 2 gives four. The depth must not be negative, since the cast
    // would turn it into a huge length.
    return std::string(2 * static_cast<size_t>(depth), ' ');
}

// A value over several lines continues under its first line.
std::string continued(const std::string& text, int depth)
{
    // Each newline is followed by the indentation, so with depth 2 the text "a\nb" puts b four
    // spaces in, deeper than the field names that show prints two spaces in.
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '\n')
            out += indent(depth);
    }
    return out;
}

std::string formName(const DataLib& archive, int32_t formId)
{
    // A reference to a form the archive does not have is still printed, for example as "form 12
    // missing", so that one bad record does not stop a listing.
    const Form* form = archive.formById(formId);
    return form != nullptr ? form->name().toUtf8() : "form " + std::to_string(formId) + " missing";
}

std::string itemLine(const DataLib& archive, const Item& item)
{
    std::string line =
        item.name().toUtf8() + "  [item " + std::to_string(item.id()) + ", " + formName(archive, item.form());
    // The locked state is tested first because it also differs from PROTECTION_NONE and would
    // otherwise be shown as merely protected.
    if (item.encrypted() == PROTECTION_LOCKED)
        line += ", protected, locked";
    else if (item.encrypted() != PROTECTION_NONE)
        line += ", protected";
    return line + "]";
}

std::string categoryLine(const std::string& name, const Category& category)
{
    // The slash after the name tells categories from items, as in "Cards/  [category 5,
    // protected]".
    return name + "/  [category " + std::to_string(category.id()) + (category.encrypted() != 0 ? ", protected" : "") +
           "]";
}

// Appends one level to out, depth first: each category is followed by its whole subtree before the
// next sibling, and the items of the level come last.
void listText(const DataLib& archive, int32_t parentId, int depth, std::unordered_set<int32_t>& visited,
              std::string& out)
{
    for (const Category* category : archive.listCategories(parentId)) {
        // The insertion fails for a category already printed. Without this test, parent links that
        // form a loop would make the recursion endless.
        if (!visited.insert(category->id()).second)
            continue;
        out += indent(depth) + categoryLine(category->name().toUtf8(), *category) + "\n";
        listText(archive, category->id(), depth + 1, visited, out);
    }
    for (const Item* item : archive.listItems(parentId))
        out += indent(depth) + itemLine(archive, *item) + "\n";
}

// Declared ahead because listJson and categoryNodeJson call each other, one for a level and the
// other for a single category.
void listJson(const ArchiveSession& session, int32_t parentId, std::unordered_set<int32_t>& visited, JsonWriter& json);

void categoryNodeJson(const ArchiveSession& session, const Category& category, std::unordered_set<int32_t>& visited,
                      JsonWriter& json)
{
    // The object stays open while listJson adds the "categories" and "items" of this category to
    // it, and is closed only afterwards. The caller must have put the category into visited, as
    // this function does not.
    json.beginObject()
        .member("id", category.id())
        .member("name", category.name())
        .member("path", session.categoryPath(category.id()))
        .member("icon", category.icon())
        .member("protected", category.encrypted() != 0)
        .member("defaultForm", category.defaultForm());
    listJson(session, category.id(), visited, json);
    json.endObject();
}

// The "categories" and "items" members of one level.
void listJson(const ArchiveSession& session, int32_t parentId, std::unordered_set<int32_t>& visited, JsonWriter& json)
{
    const DataLib& archive = session.archive();
    // Both arrays are written even when empty, so a reader of the JSON can rely on the two keys at
    // every level.
    json.key("categories").beginArray();
    for (const Category* category : archive.listCategories(parentId))
        if (visited.insert(category->id()).second)
            categoryNodeJson(session, *category, visited, json);
    json.endArray();
    json.key("items").beginArray();
    for (const Item* item : archive.listItems(parentId))
        ModelJson::itemSummary(json, session, *item);
    json.endArray();
}

// The attached files an item refers to, with the part they play.
struct FileUse {
    int32_t fileId;
    // Points to a string literal, so it needs no owner.
    const char* role;
    // Set only for a picture held in a form field and null for the other roles. It points into the
    // form, so it is usable only while the archive keeps that form.
    const Field* field;
};

// Collects the uses in a fixed order: field pictures in the order of the form, then attachments,
// sound and background. A file used in two roles appears twice, once for each.
std::vector<FileUse> fileUses(DataLib& archive, Item& item)
{
    std::vector<FileUse> uses;
    // Field pictures are found through the form, so an item whose form is missing yields none of
    // them, while its attachments are still listed.
    if (const Form* form = archive.formById(item.form()))
        for (const auto& field : form->fields())
            if (const FieldValue* value = item.findValue(field->id()); value != nullptr && value->fileId() != 0)
                uses.push_back({value->fileId(), "picture", field.get()});
    for (const int32_t fileId : item.fileIds())
        uses.push_back({fileId, "attachment", nullptr});
    // Sound and background are left out for a locked item, which is why callers unlock before they
    // call this.
    if (item.encrypted() != PROTECTION_LOCKED) {
        if (item.sound() != 0)
            uses.push_back({item.sound(), "sound", nullptr});
        if (item.picture() != 0)
            uses.push_back({item.picture(), "background", nullptr});
    }
    // Drops uses whose file record is missing or marked deleted. fileUseJson and fileUseText
    // dereference the record without a test and depend on this filter.
    std::vector<FileUse> present;
    for (const FileUse& use : uses) {
        const AttachedFile* file = archive.fileById(use.fileId);
        if (file != nullptr && file->storageState() != FILE_DELETED)
            present.push_back(use);
    }
    return present;
}

// The use must come from fileUses on the same archive, with no file removed since, because the
// record is looked up again and not tested for null.
void fileUseJson(const DataLib& archive, const FileUse& use, JsonWriter& json)
{
    const AttachedFile* file = archive.fileById(use.fileId);
    json.beginObject()
        .member("id", file->id())
        .member("name", file->name())
        .member("size", ModelJson::fileSize(*file))
        .member("role", use.role);
    // "field" and "fieldName" are present only for the picture role.
    if (use.field != nullptr)
        json.member("field", use.field->id()).member("fieldName", use.field->name());
    json.endObject();
}

// A field picture reads like "100000001  scan.jpg  (2048 bytes, picture of Photo)"; the other
// roles end after the role name.
std::string fileUseText(const DataLib& archive, const FileUse& use)
{
    const AttachedFile* file = archive.fileById(use.fileId);
    std::string line = std::to_string(file->id()) + "  " + file->name().toUtf8() + "  (" +
                       std::to_string(ModelJson::fileSize(*file)) + " bytes, " + use.role;
    if (use.field != nullptr)
        line += " of " + use.field->name().toUtf8();
    return line + ")";
}

// Gives the text that show prints for a field. A missing value counts as empty text.
std::string shownValue(const Field& field, const FieldValue* value, bool reveal)
{
    const std::string text = value != nullptr ? value->text().toUtf8() : std::string();
    switch (field.type()) {
    // An empty password stays empty instead of being masked, so the output tells an unset password
    // from a hidden one.
    case FIELD_PASSWORD: return reveal || text.empty() ? text : kMask;
    // Only the text "1" means yes; a missing or empty value reads as no.
    case FIELD_CHECKBOX: return text == "1" ? "yes" : "no";
    case FIELD_IMAGE:
        // Without a file the result is empty even if the value has text.
        return value != nullptr && value->fileId() != 0 ? text + "  (picture " + std::to_string(value->fileId()) + ")"
                                                        : std::string();
    default: return text;
    }
}

} // namespace

int ReadCommands::list(const CommandLine& line, ArchiveSession& session)
{
    const DataLib& archive = session.archive();
    // Remains 0 when no category is named, and the listing then starts at parent 0, the top level.
    int32_t root = 0;
    if (line.positional().size() > 1)
        if (const int status = session.resolveCategory(line.positional()[1], true, root); status != 0)
            return status;
    std::unordered_set<int32_t> visited;
    const Category* rootCategory = archive.findCategory(root);
    if (line.has("json")) {
        JsonWriter json;
        json.beginObject();
        if (rootCategory != nullptr) {
            // The root is marked here because categoryNodeJson does not mark what it prints.
            // Otherwise a loop leading back to the root would print it a second time.
            visited.insert(root);
            json.key("categories").beginArray();
            categoryNodeJson(session, *rootCategory, visited, json);
            json.endArray();
            // Keeps the same two top-level keys as a listing of the whole archive; the items of
            // the chosen category are inside its own object.
            json.key("items").beginArray().endArray();
        } else {
            listJson(session, 0, visited, json);
        }
        json.endObject();
        printJson(json);
        return EXIT_SUCCESS_STATUS;
    }
    std::string out;
    if (rootCategory != nullptr) {
        visited.insert(root);
        out += categoryLine(session.categoryPath(root), *rootCategory) + "\n";
        // Starts at depth 1 because the heading line of the root category takes depth 0.
        listText(archive, root, 1, visited, out);
    } else {
        listText(archive, 0, 0, visited, out);
    }
    print(out);
    return EXIT_SUCCESS_STATUS;
}

int ReadCommands::show(const CommandLine& line, ArchiveSession& session)
{
    Item* item = nullptr;
    if (const int status = session.resolveItem(line.positional()[1], item); status != 0)
        return status;
    // Comes before the form, files and values are read, since fileUses and the field output below
    // both give less for a locked item.
    if (const int status = session.unlockFor(item->id()); status != 0)
        return status;
    DataLib& archive = session.archive();
    const Form* form = archive.formById(item->form());
    const bool reveal = line.has("reveal");
    const std::vector<FileUse> uses = fileUses(archive, *item);

    if (line.has("json")) {
        JsonWriter json;
        json.beginObject()
            .member("id", item->id())
            .member("name", item->name())
            .member("path", session.itemPath(*item))
            .member("category", item->category())
            .member("form", item->form());
        json.key("formName");
        // The key is written in either case, with null for a missing form, so that "formName" is
        // always there to read.
        if (form != nullptr)
            json.value(form->name());
        else
            json.null();
        json.member("protection", ModelJson::protectionName(item->encrypted()))
            .member("created", item->dateCreated())
            .member("modified", item->dateLastModified());
        json.key("fields").beginArray();
        // If the form is missing or the item is still locked, "fields" is an empty array.
        if (form != nullptr && item->encrypted() != PROTECTION_LOCKED) {
            for (const auto& field : form->fields()) {
                const FieldValue* value = item->findValue(field->id());
                const DLString text = value != nullptr ? value->text() : DLString();
                json.beginObject()
                    .member("id", field->id())
                    .member("name", field->name())
                    .member("type", ModelJson::fieldTypeName(field->type()))
                    .member("typeCode", field->type());
                // A hidden password becomes null with "masked" set to true, while an empty one is
                // written as an empty string. A program reading the output can thus tell the two
                // apart, and no mask text can be mistaken for a value.
                if (field->type() == FIELD_PASSWORD && !reveal && !text.isEmpty()) {
                    json.key("value").null();
                    json.member("masked", true);
                } else {
                    json.member("value", text);
                }
                if (value != nullptr && value->fileId() != 0)
                    json.member("file", value->fileId());
                json.endObject();
            }
        }
        json.endArray();
        json.key("files").beginArray();
        for (const FileUse& use : uses)
            fileUseJson(archive, use, json);
        json.endArray().endObject();
        printJson(json);
        return EXIT_SUCCESS_STATUS;
    }

    std::string out = "Name: " + item->name().toUtf8() + "\n";
    out += "Identifier: " + std::to_string(item->id()) + "\n";
    out += "Path: " + session.itemPath(*item) + "\n";
    out += "Form: " + formName(archive, item->form()) + " (" + std::to_string(item->form()) + ")\n";
    out += std::string("Protection: ") + ModelJson::protectionName(item->encrypted()) + "\n";
    if (form != nullptr && item->encrypted() != PROTECTION_LOCKED) {
        out += "Fields:\n";
        for (const auto& field : form->fields()) {
            const std::string shown = shownValue(*field, item->findValue(field->id()), reveal);
            // With nothing to show, the line ends at the colon without a trailing space. Further
            // lines of a value are moved in by continued.
            out += "  " + field->name().toUtf8() + ":" + (shown.empty() ? "" : " " + continued(shown, 2)) + "\n";
        }
    }
    if (!uses.empty()) {
        out += "Files:\n";
        for (const FileUse& use : uses)
            out += "  " + fileUseText(archive, use) + "\n";
    }
    print(out);
    // Revealed values leave the program's buffer once written.
    if (reveal)
        secureWipe(out.data(), out.size());
    return EXIT_SUCCESS_STATUS;
}

int ReadCommands::search(const CommandLine& line, ArchiveSession& session)
{
    // The password is asked for only with --unlock; otherwise the search runs on the archive in
    // the state the session opened it in.
    if (line.has("unlock"))
        if (const int status = session.unlock(); status != 0)
            return status;
    std::vector<Item*> found;
    const int rc = session.archive().search(DLString::fromUtf8(line.positional()[1]), &found);
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, session.path(), "the search failed");
    if (line.has("json")) {
        JsonWriter json;
        json.beginObject().key("items").beginArray();
        for (const Item* item : found)
            ModelJson::itemSummary(json, session, *item);
        json.endArray().endObject();
        printJson(json);
        return EXIT_SUCCESS_STATUS;
    }
    std::string out;
    // A search without a match prints nothing and still ends with success; the JSON form gives an
    // empty array.
    for (const Item* item : found)
        out += session.itemPath(*item) + "  [item " + std::to_string(item->id()) + ", " +
               formName(session.archive(), item->form()) + "]\n";
    print(out);
    return EXIT_SUCCESS_STATUS;
}

int ReadCommands::forms(const CommandLine& line, ArchiveSession& session)
{
    const DataLib& archive = session.archive();
    if (line.has("json")) {
        JsonWriter json;
        json.beginObject().key("forms").beginArray();
        for (const auto& form : archive.forms())
            ModelJson::form(json, *form, false);
        json.endArray().endObject();
        printJson(json);
        return EXIT_SUCCESS_STATUS;
    }
    std::string out;
    for (const auto& form : archive.forms()) {
        out += form->name().toUtf8() + "  [form " + std::to_string(form->id()) + "]\n";
        for (const auto& field : form->fields()) {
            out += "  " + field->name().toUtf8() + "  (" + ModelJson::fieldTypeName(field->type());
            // Joins the predefined values with commas, so a field with the choices Low and High
            // ends in ": Low, High)". A field without any shows just its type.
            std::string choices;
            for (const DLString& choice : field->predefinedValues())
                choices += (choices.empty() ? "" : ", ") + choice.toUtf8();
            if (!choices.empty())
                out += ": " + choices;
            out += ")\n";
        }
    }
    print(out);
    return EXIT_SUCCESS_STATUS;
}

int ReadCommands::files(const CommandLine& line, ArchiveSession& session)
{
    Item* item = nullptr;
    if (const int status = session.resolveItem(line.positional()[1], item); status != 0)
        return status;
    // Needed before fileUses, which would otherwise omit the sound and background of a locked
    // item.
    if (const int status = session.unlockFor(item->id()); status != 0)
        return status;
    DataLib& archive = session.archive();
    const std::vector<FileUse> uses = fileUses(archive, *item);
    if (line.has("json")) {
        JsonWriter json;
        json.beginObject().key("files").beginArray();
        for (const FileUse& use : uses)
            fileUseJson(archive, use, json);
        json.endArray().endObject();
        printJson(json);
        return EXIT_SUCCESS_STATUS;
    }
    std::string out;
    for (const FileUse& use : uses)
        out += fileUseText(archive, use) + "\n";
    print(out);
    return EXIT_SUCCESS_STATUS;
}

int ReadCommands::exportFile(const CommandLine& line, ArchiveSession& session)
{
    const std::string& reference = line.positional()[1];
    const std::string& target = line.positional()[2];
    int32_t fileId = 0;
    // Exactly nine digits are accepted, so the value is at most 999999999 and fits both std::stol
    // and int32_t. Anything else, such as "12345" or "-12345678", leaves the identifier at 0.
    if (reference.size() == 9 && reference.find_first_not_of("0123456789") == std::string::npos)
        fileId = static_cast<int32_t>(std::stol(reference));
    // Refuses both the 0 left by a malformed reference and nine digits with a leading zero:
    // "012345678" becomes 12345678, which is below the limit.
    if (fileId < 100000000)
        return CliReport::badUsage("export", "'" + reference + "' is not an attached-file identifier");
    DataLib& archive = session.archive();
    const AttachedFile* file = archive.fileById(fileId);
    // A record marked deleted is answered like one that does not exist.
    if (file == nullptr || file->storageState() == FILE_DELETED)
        return CliReport::archiveFailure(DL_NOT_FOUND, "attached file " + reference, "no such attached file");
    if (const int status = ArchiveSession::checkFileName(target); status != 0)
        return status;
    struct stat info {};
    // lstat looks at the name itself and does not follow a link, so even a link whose destination
    // is gone counts as an existing file and needs --force.
    if (!line.has("force") && ::lstat(target.c_str(), &info) == 0)
        return CliReport::failure(target, "the file exists; --force replaces it");
    // Only a file stored encrypted calls for the password; others are exported without a prompt.
    // The test stands after the target checks, so a refused target costs the user no typing.
    if (file->storedEncrypted() != 0)
        if (const int status = session.unlock(); status != 0)
            return status;
    const int rc = archive.exportFile(fileId, DLString::fromUtf8(target));
    if (rc != DL_OK)
        return CliReport::archiveFailure(rc, target, "cannot export attached file " + reference);
    return EXIT_SUCCESS_STATUS;
}

int ReadCommands::dump(const CommandLine& line, ArchiveSession& session)
{
    // Without --unlock the dump describes the archive as the session opened it; --reveal is a
    // separate choice, handed on to ModelJson::archive.
    if (line.has("unlock"))
        if (const int status = session.unlock(); status != 0)
            return status;
    JsonWriter json;
    ModelJson::archive(json, session, line.has("reveal"));
    printJson(json);
    return EXIT_SUCCESS_STATUS;
}

namespace {

// The leftover temporary files of the folder the archive lives in (the
// folder of the file a link names), each with its folder.
std::vector<std::string> leftoversBeside(const std::string& archive)
{
    FileSystem& files = FileSystem::standard();
    std::string resolved;
    // If the path cannot be resolved, the search falls back to the folder of the name as given.
    const std::string& path = files.resolvePath(archive, resolved) == 0 ? resolved : archive;
    const size_t slash = path.rfind('/');
    // "/data/a.arch" gives "/data", "/a.arch" gives "/" and a bare "a.arch" gives an empty folder.
    // The root needs its own case because cutting before its slash would leave nothing.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    std::vector<std::string> found;
    for (const std::string& name : LeftoverFiles::find(files, folder))
        found.push_back(folder.empty() ? name : (folder == "/" ? folder : folder + "/") + name);
    return found;
}

} // namespace

int ReadCommands::verify(const CommandLine& line, ArchiveSession& session)
{
    ArchiveVerifier verifier(session.path());
    // A file that cannot be read this far ends the command with no verdict; damage found later is
    // collected and reported together.
    if (const int rc = verifier.readDocument(); rc != DL_OK)
        return CliReport::archiveFailure(rc, session.path(), "cannot open the file");

    // Stays empty unless a password is entered below; checkEntries receives it in either case.
    DLString password;
    bool decrypted = false;
    DataLib& model = verifier.model();
    // The password is asked for only when the document proved sound and holds protected content,
    // so --unlock alone does not guarantee a prompt.
    if (line.has("unlock") && verifier.documentSound() && model.hasProtectedContent()) {
        PasswordPrompt& prompt = session.prompt();
        const PasswordPrompt::Result asked = prompt.ask("Password for " + session.path() + ": ", password);
        if (asked != PasswordPrompt::OK)
            return CliReport::badInput(prompt.describe(asked));
        const int rc = password.isEmpty() ? DL_PASSWORD : model.verifyPassword(password);
        // A seal mismatch is a finding about the archive, not a failure of the command: it is
        // noted and the remaining checks still run. The items are not decrypted in this case, so
        // the flag stays false.
        if (rc == DL_ALTERED) {
            verifier.noteDamage("the protected content does not match the archive's seal: the archive is damaged "
                                "or was altered");
        } else if (rc != DL_OK) {
            return CliReport::archiveFailure(rc, session.path(), "incorrect password");
        } else {
            // Runs only after the password was accepted, so a mistyped password is not reported as
            // damage to the items.
            verifier.checkItems(password);
            decrypted = true;
        }
    }
    // These checks run with or without a password, and both come before the damage list is read
    // for the verdict.
    verifier.checkEntries(password);
    verifier.checkWithLibrary();
    const std::vector<std::string> leftovers = leftoversBeside(session.path());

    const std::vector<std::string>& damage = verifier.damage();
    if (line.has("json")) {
        JsonWriter json;
        json.beginObject()
            .member("archive", session.path())
            .member("sound", damage.empty())
            .member("format", verifier.format())
            .member("attachedFiles", verifier.entriesChecked())
            .member("encryptedUnchecked", verifier.encryptedUnchecked())
            .member("lockedItems", verifier.lockedItems())
            .member("itemsDecrypted", verifier.itemsDecrypted());
        // Present only when there is such a finding. "sound" depends on the damage list alone, so
        // a reader of the JSON must look at both members.
        if (!verifier.tooLarge().empty())
            json.member("tooLarge", verifier.tooLarge());
        json.key("damage").beginArray();
        for (const std::string& text : damage)
            json.value(text);
        json.endArray();
        json.key("leftovers").beginArray();
        for (const std::string& file : leftovers)
            json.value(file);
        json.endArray().endObject();
        printJson(json);
    } else if (damage.empty() && !verifier.tooLarge().empty()) {
        print("TOO LARGE: " + session.path() + ": " + verifier.tooLarge() + "\n");
    } else if (damage.empty()) {
        std::string verdict = "OK: " + session.path() + " (" + ProtectionCommands::formatName(verifier.format()) +
                              "): the container, the data document and " + std::to_string(verifier.entriesChecked()) +
                              " attached file(s) are sound";
        // The count of decrypted items is mentioned only if checkItems ran, so that a verdict
        // without a password does not claim it.
        if (decrypted)
            verdict += "; " + std::to_string(verifier.itemsDecrypted()) + " protected item(s) decrypted";
        if (verifier.encryptedUnchecked() > 0)
            verdict += " (" + std::to_string(verifier.encryptedUnchecked()) +
                       " encrypted attached file(s) checked without decryption; --unlock decrypts them)";
        print(verdict + "\n");
    } else {
        std::string verdict =
            "DAMAGED: " + session.path() + " (" + ProtectionCommands::formatName(verifier.format()) + "): ";
        // Lists every finding, separated by "; ", while the error reported at the end carries only
        // the first.
        for (size_t i = 0; i < damage.size(); ++i)
            verdict += (i == 0 ? "" : "; ") + damage[i];
        print(verdict + "\n");
    }
    // The JSON document already holds the leftovers. They are information only: they affect
    // neither the verdict nor the exit status.
    if (!line.has("json"))
        for (const std::string& file : leftovers)
            print("Leftover: " + file +
                  ": a temporary file of a save or export that did not finish; no program is writing it, and it "
                  "may be removed\n");
    // The verdict has been printed by now; these returns turn it into the exit status, for text
    // and JSON alike.
    if (!damage.empty())
        return CliReport::archiveFailure(DL_MALFORMED, session.path(), damage.front());
    if (!verifier.tooLarge().empty())
        return CliReport::archiveFailure(DL_TOO_LARGE, session.path(), verifier.tooLarge());
    return EXIT_SUCCESS_STATUS;
}
