/*
 * Turns a Bitwarden JSON export into a tree of groups and entries. The folder list is read first
 * and builds the whole tree; each item then becomes an entry whose fields depend on its type
 * number, and waits in a map keyed by folder path. When all items are read, the entries are moved
 * into their groups. Everything is built in a local result that replaces the caller's data at the
 * very end, so a failed read leaves that data as it was.
 */
#include "Common/Interchange/BitwardenJsonReader.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Common/Interchange/InterchangeLimits.h"
#include "Common/Interchange/UtcSeconds.h"

namespace {

using json = nlohmann::json;
using namespace interchange_limits;

// Reads a member as text without failing: a missing key, null, an array, an object, a fraction or
// a parent that is no object gives an empty string. Integers become decimal text, so callers can
// read numeric members such as linkedId the same way.
DLString text(const json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return DLString::fromUtf8(it->get_ref<const std::string&>());
    if (it->is_boolean())
        return DLString(it->get<bool>() ? u"true" : u"false");
    if (it->is_number_integer())
        return DLString::fromUtf8(std::to_string(it->get<long long>()));
    return {};
}

// Takes times such as 2024-05-01T10:20:30.123Z; what follows the seconds is ignored. The three
// date parts are required, while missing time parts stay 0, so a bare date means midnight. Empty
// or unreadable text and years outside 1970 to 9999 give -1.
int64_t isoTime(const DLString& value)
{
    const std::string s = value.toUtf8();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 3)
        return -1;
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    return utcSeconds(year, month, day, hour, minute, second);
}

// Walks a folder path from the root and returns the group at its end, creating the levels that
// don't exist yet. Returns null when the path is nested deeper than kDeepestGroups.
ImportedGroup* groupFor(ImportedGroup& root, const std::string& path, std::map<std::string, ImportedGroup*>& made)
{
    // Pointers into the tree stay valid only while no sibling is added, so
    // the tree is built from the folder list first and only read afterwards.
    (void)made;
    ImportedGroup* group = &root;
    size_t start = 0;
    size_t depth = 0;
    // The <= lets the part after the last slash take a turn, even an empty one. For "Work/Mail"
    // the parts are "Work" and "Mail"; an empty path has one empty part and yields the root.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const DLString name = DLString::fromUtf8(std::string_view(path).substr(start, end - start));
        // Empty parts are skipped and don't count towards the depth, so "Work//Mail" and
        // "/Work/Mail/" lead to the same group as "Work/Mail".
        if (!name.isEmpty()) {
            if (++depth > kDeepestGroups)
                return nullptr;
            ImportedGroup* child = nullptr;
            for (ImportedGroup& g : group->groups)
                if (g.name == name)
                    child = &g;
            // Reusing a child of the same name lets "Work" and "Work/Mail" share one group,
            // whichever of them the folder list names first.
            if (child == nullptr) {
                group->groups.emplace_back();
                group->groups.back().name = name;
                // The pointer is taken after the new group has been added, because adding it may
                // move its siblings in memory.
                child = &group->groups.back();
            }
            group = child;
        }
        start = end + 1;
    }
    return group;
}

} // namespace

// A quick look at the first 4096 bytes without parsing: after an optional UTF-8 byte order mark
// and white space there must be a '{', and one of three key names must appear somewhere in that
// stretch. A match is a hint; read() makes the real check.
bool BitwardenJsonReader::looksLikeBitwarden(const uint8_t* data, size_t size)
{
    const std::string_view t(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096));
    size_t i = 0;
    if (t.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n'))
        ++i;
    return i < t.size() && t[i] == '{' &&
           (t.find("\"items\"") != std::string_view::npos || t.find("\"encrypted\"") != std::string_view::npos ||
            t.find("\"folders\"") != std::string_view::npos);
}

InterchangeError BitwardenJsonReader::read(const uint8_t* data, size_t size, ImportedData& out)
{
    if (size > kLargestSource)
        return InterchangeError::FileTooLarge;
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line tests.
    json doc = json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return InterchangeError::BadJson;
    // Tested before the items, so that an encrypted export without an item list is reported as
    // EncryptedJson and not as BadJson.
    if (auto it = doc.find("encrypted"); it != doc.end() && it->is_boolean() && it->get<bool>())
        return InterchangeError::EncryptedJson;
    auto items = doc.find("items");
    if (items == doc.end() || !items->is_array())
        return InterchangeError::BadJson;
    if (items->size() > kMostEntries)
        return InterchangeError::TooMany;

    ImportedData result;
    result.sourceName = DLString(u"Bitwarden");
    std::map<std::string, std::string> folderNames;
    std::map<std::string, ImportedGroup*> made;
    if (auto folders = doc.find("folders"); folders != doc.end() && folders->is_array()) {
        if (folders->size() > kMostEntries)
            return InterchangeError::TooMany;
        // Every folder's group is created here, including folders no item refers to. Two folders
        // with the same name keep separate ids but share one group.
        for (const json& folder : *folders) {
            const std::string id = text(folder, "id").toUtf8();
            const std::string name = text(folder, "name").toUtf8();
            folderNames[id] = name;
            if (groupFor(result.root, name, made) == nullptr)
                return InterchangeError::TooMany;
        }
    }
    // Entries per folder path, put into the tree once it is complete.
    std::map<std::string, std::vector<ImportedEntry>> entries;
    for (const json& item : *items) {
        if (!item.is_object())
            return InterchangeError::BadJson;
        // Items in the trash are skipped before their password history is looked at, so that
        // history is not part of historyLeftOut.
        if (!text(item, "deletedDate").isEmpty()) {
            ++result.recycledLeftOut;
            continue;
        }
        if (auto history = item.find("passwordHistory"); history != item.end() && history->is_array())
            result.historyLeftOut += history->size();
        ImportedEntry entry;
        entry.title = text(item, "name");
        entry.created = isoTime(text(item, "creationDate"));
        entry.modified = isoTime(text(item, "revisionDate"));
        // A missing or non-integer type becomes 0, which no case handles, so the item ends up in
        // otherLeftOut.
        const int type = item.contains("type") && item["type"].is_number_integer() ? item["type"].get<int>() : 0;
        const DLString notes = text(item, "notes");
        switch (type) {
        case 1: {
            entry.kind = ImportedEntry::Login;
            // The empty object stands in when the key is absent. When the key holds null, login is
            // null, and both text() and find() then simply find nothing.
            const json login = item.value("login", json::object());
            entry.add(DLString(ImportedEntry::kUserName), text(login, "username"));
            entry.add(DLString(ImportedEntry::kPassword), text(login, "password"), true);
            if (auto uris = login.find("uris"); uris != login.end() && uris->is_array()) {
                // Counts the addresses that have text, so empty ones leave no gap in the names:
                // for "a", "" and "b" the fields are the standard URL field and "URL 2".
                int n = 0;
                for (const json& uri : *uris) {
                    const DLString value = text(uri, "uri");
                    if (value.isEmpty())
                        continue;
                    entry.add(n == 0 ? DLString(ImportedEntry::kUrl) : DLString::format("URL %d", n + 1), value);
                    ++n;
                }
            }
            entry.add(DLString(ImportedEntry::kNotes), notes);
            entry.add(DLString(u"TOTP"), text(login, "totp"), true);
            break;
        }
        case 2:
            entry.kind = ImportedEntry::Note;
            entry.add(DLString(ImportedEntry::kNotes), notes);
            break;
        case 3: {
            entry.kind = ImportedEntry::Card;
            const json card = item.value("card", json::object());
            entry.add(DLString(u"Cardholder name"), text(card, "cardholderName"));
            entry.add(DLString(u"Brand"), text(card, "brand"));
            entry.add(DLString(u"Number"), text(card, "number"));
            const DLString month = text(card, "expMonth");
            const DLString year = text(card, "expYear");
            // The slash is added when at least one part is known: month 4 and year 2027 give
            // "4/2027", a year alone gives "/2027". Without this test a card with no expiry would
            // get a bare "/".
            if (!month.isEmpty() || !year.isEmpty())
                entry.add(DLString(ImportedEntry::kExpires), month.concat(DLString(u"/")).concat(year));
            entry.add(DLString(u"Security code"), text(card, "code"));
            entry.add(DLString(ImportedEntry::kNotes), notes);
            break;
        }
        case 4: {
            entry.kind = ImportedEntry::Identity;
            const json identity = item.value("identity", json::object());
            // Pairs each JSON key with the field name shown to the user; the order here is the
            // order in which the fields are added.
            static const std::pair<const char*, const char16_t*> keys[] = {
                {"title", u"Title"},
                {"firstName", u"First name"},
                {"middleName", u"Middle name"},
                {"lastName", u"Last name"},
                {"address1", u"Address 1"},
                {"address2", u"Address 2"},
                {"address3", u"Address 3"},
                {"city", u"City"},
                {"state", u"State"},
                {"postalCode", u"Postal code"},
                {"country", u"Country"},
                {"company", u"Company"},
                {"email", u"E-mail"},
                {"phone", u"Phone"},
                {"ssn", u"Social security number"},
                {"username", ImportedEntry::kUserName},
                {"passportNumber", u"Passport number"},
                {"licenseNumber", u"License number"},
            };
            for (const auto& [key, name] : keys)
                entry.add(DLString(name), text(identity, key));
            entry.add(DLString(ImportedEntry::kNotes), notes);
            break;
        }
        case 5: {
            entry.kind = ImportedEntry::Login;
            const json key = item.value("sshKey", json::object());
            entry.add(DLString(u"Private key"), text(key, "privateKey"), true);
            entry.add(DLString(u"Public key"), text(key, "publicKey"));
            entry.add(DLString(u"Fingerprint"), text(key, "keyFingerprint"));
            entry.add(DLString(ImportedEntry::kNotes), notes);
            break;
        }
        // The continue belongs to the item loop, so an item of an unknown type is counted and
        // dropped before its custom fields are read.
        default: ++result.otherLeftOut; continue;
        }
        if (auto fields = item.find("fields"); fields != item.end() && fields->is_array()) {
            if (fields->size() > kMostFieldsPerEntry)
                return InterchangeError::TooMany;
            for (const json& field : *fields) {
                DLString name = text(field, "name");
                if (name.isEmpty())
                    name = DLString(u"Field");
                const int fieldType =
                    field.contains("type") && field["type"].is_number_integer() ? field["type"].get<int>() : 0;
                DLString value = text(field, "value");
                // A type 3 field with no value of its own gets a placeholder naming its target:
                // linkedId 100 gives "(linked) 100", and without an id it is "(linked)".
                if (fieldType == 3 && value.isEmpty())
                    value =
                        DLString(u"(linked)")
                            .concat(text(field, "linkedId").isEmpty() ? DLString()
                                                                      : DLString(u" ").concat(text(field, "linkedId")));
                // Type 1 fields are added with the same flag as the password, which marks the
                // value as protected.
                entry.add(name, value, fieldType == 1);
            }
        }
        // A login without user name, password and address, and with no field beyond its notes, is
        // treated as a note. The expected count is 0 or 1 depending on whether there are notes, so
        // one more stored field, such as a TOTP secret or an SSH key, keeps it a login.
        if (entry.value(ImportedEntry::kUserName).isEmpty() && entry.value(ImportedEntry::kPassword).isEmpty() &&
            entry.value(ImportedEntry::kUrl).isEmpty() && entry.kind == ImportedEntry::Login &&
            entry.fields.size() == (entry.value(ImportedEntry::kNotes).isEmpty() ? 0u : 1u))
            entry.kind = ImportedEntry::Note;
        const std::string folderId = text(item, "folderId").toUtf8();
        auto folder = folderNames.find(folderId);
        // An item with no folder id, or with one the folder list lacks, is filed under the empty
        // path, which is the root.
        entries[folder == folderNames.end() ? std::string() : folder->second].push_back(std::move(entry));
    }
    // Each path here is empty or was already created from the folder list, so groupFor() finds
    // existing groups and the tree no longer grows. Entries of one path keep their order from the
    // export.
    for (auto& [path, list] : entries) {
        ImportedGroup* group = groupFor(result.root, path, made);
        if (group == nullptr)
            return InterchangeError::TooMany;
        for (ImportedEntry& entry : list)
            group->entries.push_back(std::move(entry));
    }
    out = std::move(result);
    return InterchangeError::Ok;
}
