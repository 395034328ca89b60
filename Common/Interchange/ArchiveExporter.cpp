/*
 * Turns the items of an unlocked archive into a CSV table or a KeePass XML document in a memory
 * buffer, and stores such a buffer on disk. Both builders refuse a locked archive, then pass each
 * item whose form is found through entryOf, which sorts the filled fields into standard and custom
 * values by the name table in standardNameFor. The CSV builder collects all entries before it
 * writes, since its header depends on them; the XML builder writes attached files first and then
 * walks the category tree. writeFile is a separate last step that a caller runs on the finished
 * buffer.
 */
#include "Common/Interchange/ArchiveExporter.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>
#include <unistd.h>
#include <vector>

#include <openssl/rand.h>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/FileWriter.h"
#include "Common/DataLib/SecureWipe.h"
#include "Common/Interchange/ArchiveImporter.h"
#include "Common/Interchange/Base64.h"
#include "Common/Interchange/ImportedData.h"
#include "Common/Interchange/UtcSeconds.h"

namespace {

using Text = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Copies the text unescaped, so it suits markup, numbers, dates and Base64. Names and free text
// from the archive have to go through appendXml or appendCsv.
void append(ByteBuffer& out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Escapes text for use both between tags and inside a double-quoted attribute: a<b becomes a&lt;b.
// It works byte by byte, which leaves UTF-8 sequences whole because all their bytes are 0x80 or
// above.
void appendXml(ByteBuffer& out, const std::string& text)
{
    for (const char c : text) {
        switch (c) {
        case '&': append(out, "&amp;"); break;
        case '<': append(out, "&lt;"); break;
        case '>': append(out, "&gt;"); break;
        case '"': append(out, "&quot;"); break;
        // An XML parser turns a raw carriage return into a line feed; written as a character
        // reference it survives the import.
        case '\r': append(out, "&#13;"); break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
            // count as less than 0x20 and be dropped. The break leaves the switch, so just this
            // one character is skipped.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t')
                break; // not representable in XML 1.0
            out.push_back(static_cast<uint8_t>(c));
        }
    }
}

// Quotes every cell, needed or not, so commas and line breaks inside a value stay part of it. A
// quote in the text is doubled: a"b is written as "a""b", and empty text as "".
void appendCsv(ByteBuffer& out, const std::string& text)
{
    out.push_back('"');
    for (const char c : text) {
        if (c == '"')
            out.push_back('"');
        out.push_back(static_cast<uint8_t>(c));
    }
    out.push_back('"');
}

std::string isoTime(int32_t seconds)
{
    // A negative date means that none is known (the importer stores -1 for it); it is written as
    // 1970-01-01T00:00:00Z.
    if (seconds < 0)
        seconds = 0;
    const time_t t = seconds;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Accepts just the form that isoTime writes, such as 2024-05-01T00:00:00Z. On false, seconds is
// left as it was.
bool parseIso(const std::string& s, int64_t& seconds)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char z = 0;
    // Seven conversions mean that all six numbers and the final letter were read. sscanf ignores
    // what follows them, so the length of 20 is what rejects trailing text.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &z) != 7 ||
        z != 'Z' || s.size() != 20)
        return false;
    seconds = utcSeconds(year, month, day, hour, minute, second);
    return true;
}

// KeePass XML holds a UUID as the Base64 text of its 16 bytes. The value is not derived from the
// item or category, so two exports of one archive carry different UUIDs.
std::string uuid()
{
    uint8_t bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(std::rand());
    return Base64::encode(bytes, sizeof bytes);
}

// One item as KeePass sees it.
struct Entry {
    std::string title;
    std::map<std::string, std::string> standard; // UserName, Password, URL, Notes
    std::vector<std::pair<std::string, std::string>> custom;
    // Runs parallel to custom: entry i tells whether custom[i] came from a password field. Whoever
    // adds to one must add to the other, since the XML builder indexes both with the same i.
    std::vector<bool> customSecret;
    std::string tags;
    std::string expires; // ISO time, or ""
    std::string form;
    std::string otp;
    // Wipes the values before the strings free their memory. Declaring a destructor also means
    // that an Entry has no implicit move, so moving one would copy its secrets.
    ~Entry()
    {
        for (auto& [k, v] : standard)
            secureWipe(v.data(), v.size());
        for (auto& [k, v] : custom)
            secureWipe(v.data(), v.size());
        secureWipe(otp.data(), otp.size());
    }
};

// Fills e from the item, going through the form's fields in form order. Two fields that map to the
// same standard name share one slot, and the later one wins.
bool entryOf(const Item& item, Form& form, Entry& e)
{
    e.title = item.name().toUtf8();
    e.form = form.name().toUtf8();
    const std::u16string formName(form.name().view());
    for (const auto& field : form.fields()) {
        const FieldValue* value = item.findValue(field->id());
        // Empty values and pictures are left out here, so neither makes a CSV column or an XML
        // string.
        if (value == nullptr || value->text().isEmpty() || field->type() == FIELD_IMAGE)
            continue;
        const std::u16string fieldName(field->name().view());
        const std::u16string standard = ArchiveExporter::standardNameFor(formName, fieldName);
        const std::string text = value->text().toUtf8();
        if (standard == u"Tags")
            e.tags = text;
        else if (standard == u"Expires") {
            // The text of expires is later put into the XML without escaping, so it must have
            // parsed as an ISO time. Anything else, for example "05/27", is kept as a custom field
            // and not lost.
            int64_t t = 0;
            if (parseIso(text, t))
                e.expires = text;
            else {
                e.custom.push_back({field->name().toUtf8(), text});
                e.customSecret.push_back(field->type() == FIELD_PASSWORD);
            }
        } else if (!standard.empty())
            e.standard[DLString(standard).toUtf8()] = text;
        else {
            e.custom.push_back({field->name().toUtf8(), text});
            e.customSecret.push_back(field->type() == FIELD_PASSWORD);
        }
        // A one-time password field is copied in addition to its normal place. The XML keeps it
        // under its own name, while the CSV uses this copy for the TOTP column. The case of the
        // name does not matter.
        const DLString lowered = field->name().foldCase();
        if (lowered == DLString(u"otp") || lowered == DLString(u"totp"))
            e.otp = text;
    }
    return true;
}

InterchangeError checkUnlocked(DataLib& archive)
{
    return archive.isLocked() ? InterchangeError::PasswordNeeded : InterchangeError::Ok;
}

// Collects names from the category up to the top level (id 0) and then joins them in reverse:
// category B inside A gives Root/A/B, and an item without a category gives Root.
std::string groupPath(DataLib& archive, int32_t category)
{
    std::vector<std::string> names;
    // The depth limit ends the walk even if parent links form a loop. A parent that cannot be
    // found ends it too, and the path then starts at the last category found.
    for (int depth = 0; category != 0 && depth < 10000; ++depth) {
        const Category* c = archive.findCategory(category);
        if (c == nullptr)
            break;
        names.push_back(c->name().toUtf8());
        category = c->parentCategory();
    }
    std::string path = "Root";
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += "/" + *it;
    return path;
}

} // namespace

// The three forms named here map by their own field names, and any other field of theirs yields
// "", which makes it a custom field. So a Credit Card's Expires stays custom, while a Password
// form's Expires becomes the entry's expiry time.
std::u16string ArchiveExporter::standardNameFor(const std::u16string& form, const std::u16string& field)
{
    if (form == u"Password") {
        if (field == u"User ID")
            return u"UserName";
        if (field == u"Password")
            return u"Password";
        if (field == u"Web Site")
            return u"URL";
        if (field == u"Expires")
            return u"Expires";
        return {};
    }
    if (form == u"Notes")
        return field == u"Content" ? u"Notes" : std::u16string();
    if (form == u"Credit Card")
        return field == u"Other" ? u"Notes" : std::u16string();
    // All other forms are matched by the names the importer gives its values, so forms made by an
    // import export under the standard names again.
    if (field == ImportedEntry::kUserName)
        return u"UserName";
    if (field == ImportedEntry::kPassword)
        return u"Password";
    if (field == ImportedEntry::kUrl)
        return u"URL";
    if (field == ImportedEntry::kNotes)
        return u"Notes";
    if (field == ImportedEntry::kTags)
        return u"Tags";
    if (field == ImportedEntry::kExpires)
        return u"Expires";
    return {};
}

// The importer's hintedName relies on this when it puts values back into a named form. It must
// stay the mirror of standardNameFor: a pair added to one of the three forms there is needed here
// too.
std::u16string ArchiveExporter::fieldForStandard(const std::u16string& form, const std::u16string& standard)
{
    if (form == u"Password") {
        if (standard == ImportedEntry::kUserName)
            return u"User ID";
        if (standard == ImportedEntry::kPassword)
            return u"Password";
        if (standard == ImportedEntry::kUrl)
            return u"Web Site";
        if (standard == ImportedEntry::kExpires)
            return u"Expires";
        return {};
    }
    if (form == u"Notes")
        return standard == ImportedEntry::kNotes ? u"Content" : std::u16string();
    if (form == u"Credit Card")
        return standard == ImportedEntry::kNotes ? u"Other" : std::u16string();
    // Empty tells the caller to look for a form field with the value's own name.
    return {};
}

// Works in two passes, because the custom columns must be known before the header is written.
// Items whose form is not found are left out.
InterchangeError ArchiveExporter::buildCsv(DataLib& archive, ByteBuffer& out)
{
    out.clear();
    if (const InterchangeError e = checkUnlocked(archive); e != InterchangeError::Ok)
        return e;
    std::vector<std::string> extraNames;
    // The entries sit behind pointers so that a growing vector moves the pointers and does not
    // copy the secret strings.
    std::vector<std::pair<const Item*, std::unique_ptr<Entry>>> entries;
    for (const auto& item : archive.items()) {
        Form* form = archive.formById(item->form());
        if (form == nullptr)
            continue;
        auto e = std::make_unique<Entry>();
        entryOf(*item, *form, *e);
        for (const auto& [name, value] : e->custom) {
            // These values already have the TOTP column; a column of their own would show the
            // secret twice.
            const DLString folded = DLString::fromUtf8(name).foldCase();
            if (folded == DLString(u"otp") || folded == DLString(u"totp"))
                continue;
            // Each name gets one column, in the order of first appearance. The comparison is
            // exact, so "Pin" and "PIN" become two columns.
            if (std::find(extraNames.begin(), extraNames.end(), name) == extraNames.end())
                extraNames.push_back(name);
        }
        entries.push_back({item.get(), std::move(e)});
    }
    static const char* columns[] = {"Group", "Title", "Username", "Password",      "URL",
                                    "Notes", "TOTP",  "Icon",     "Last Modified", "Created"};
    bool first = true;
    for (const char* c : columns) {
        if (!first)
            out.push_back(',');
        appendCsv(out, c);
        first = false;
    }
    for (const std::string& name : extraNames) {
        out.push_back(',');
        appendCsv(out, name);
    }
    out.push_back('\n');
    for (const auto& [item, entry] : entries) {
        // A plain reference: clang 14 cannot capture a structured binding.
        const auto& e = entry;
        // Standard values that the entry does not have become empty cells, which keeps every row
        // as wide as the header.
        auto get = [&](const char* key) {
            auto it = e->standard.find(key);
            return it == e->standard.end() ? std::string() : it->second;
        };
        const std::vector<std::string> cells = {
            groupPath(archive, item->category()),
            e->title,
            get("UserName"),
            get("Password"),
            get("URL"),
            get("Notes"),
            e->otp,
            std::to_string(ArchiveImporter::keePassIconFor(item->icon(), false)),
            isoTime(item->dateLastModified()),
            isoTime(item->dateCreated()),
        };
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.push_back(',');
            appendCsv(out, cells[i]);
        }
        // Follows the same list as the header, so the cells line up with their columns. Where an
        // entry has two custom fields of one name, the last value fills the cell.
        for (const std::string& name : extraNames) {
            out.push_back(',');
            std::string value;
            for (const auto& [n, v] : e->custom)
                if (n == name)
                    value = v;
            appendCsv(out, value);
        }
        out.push_back('\n');
    }
    return InterchangeError::Ok;
}

// Nothing is appended to out until all attached files have been read, so a file that fails to load
// leaves out empty.
InterchangeError ArchiveExporter::buildKeePassXml(DataLib& archive, ByteBuffer& out)
{
    out.clear();
    if (const InterchangeError e = checkUnlocked(archive); e != InterchangeError::Ok)
        return e;
    const std::string now = isoTime(static_cast<int32_t>(std::time(nullptr)));
    // Binaries first: every attached file of every item.
    std::map<int32_t, int> binaryIndex;
    ByteBuffer binaries;
    for (const auto& item : archive.items()) {
        for (int32_t fileId : item->fileIds()) {
            AttachedFile* file = archive.fileById(fileId);
            // A file id listed twice is stored once; later references use the index it already
            // has.
            if (file == nullptr || binaryIndex.count(fileId))
                continue;
            ByteBuffer content;
            if (const int rc = archive.getFileContent(fileId, content); rc != 0)
                return InterchangeError::ArchiveFailure;
            // The index is the number of files stored so far, so the ids run 0, 1, 2 without gaps.
            // Entries refer to a file by this number and not by its archive id.
            const int index = static_cast<int>(binaryIndex.size());
            binaryIndex[fileId] = index;
            append(binaries, "\t\t\t<Binary ID=\"" + std::to_string(index) + "\" Compressed=\"False\">");
            const std::string encoded = Base64::encode(content.data(), content.size());
            append(binaries, encoded);
            append(binaries, "</Binary>\n");
        }
    }
    append(out, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<KeePassFile>\n\t<Meta>\n"
                "\t\t<Generator>Kestrova Pro</Generator>\n\t\t<DatabaseName>");
    appendXml(out,
              archive.archiveFileName().isEmpty() ? std::string("Kestrova Pro") : archive.archiveFileName().toUtf8());
    append(out, "</DatabaseName>\n\t\t<RecycleBinEnabled>False</RecycleBinEnabled>\n\t\t<Binaries>\n");
    out.insert(out.end(), binaries.begin(), binaries.end());
    append(out, "\t\t</Binaries>\n\t</Meta>\n\t<Root>\n");

    // An entry without an expiry still gets an ExpiryTime, filled with its creation time, and
    // Expires set to False tells the reader to ignore it. The archive has no access or move time
    // here, so the modification time stands in for both.
    auto times = [&](int32_t created, int32_t modified, const std::string& expires) {
        append(out, "<Times><CreationTime>" + isoTime(created) + "</CreationTime><LastModificationTime>" +
                        isoTime(modified) + "</LastModificationTime><LastAccessTime>" + isoTime(modified) +
                        "</LastAccessTime><ExpiryTime>" + (expires.empty() ? isoTime(created) : expires) +
                        "</ExpiryTime><Expires>" + (expires.empty() ? "False" : "True") +
                        "</Expires><UsageCount>0</UsageCount><LocationChanged>" + isoTime(modified) +
                        "</LocationChanged></Times>\n");
    };
    auto string = [&](const std::string& key, const std::string& value, bool secret) {
        append(out, "<String><Key>");
        appendXml(out, key);
        append(out, secret ? "</Key><Value ProtectInMemory=\"True\">" : "</Key><Value>");
        appendXml(out, value);
        append(out, "</Value></String>\n");
    };
    auto writeItem = [&](const Item& item) {
        Form* form = archive.formById(item.form());
        if (form == nullptr)
            return;
        Entry e;
        entryOf(item, *form, e);
        append(out, "<Entry><UUID>" + uuid() + "</UUID><IconID>" +
                        std::to_string(ArchiveImporter::keePassIconFor(item.icon(), false)) + "</IconID>");
        append(out, "<Tags>");
        appendXml(out, e.tags);
        append(out, "</Tags>\n");
        times(item.dateCreated(), item.dateLastModified(), e.expires);
        string("Title", e.title, false);
        // All four standard strings are written even when empty. Password is marked as protected
        // whatever the type of the field it came from.
        for (const char* key : {"UserName", "Password", "URL", "Notes"}) {
            auto it = e.standard.find(key);
            string(key, it == e.standard.end() ? std::string() : it->second, std::string_view(key) == "Password");
        }
        for (size_t i = 0; i < e.custom.size(); ++i) {
            // KeePass keeps these names for its standard strings.
            std::string key = e.custom[i].first;
            // A Notes form with a field named Password, for instance, has it as a custom value;
            // unrenamed, it would clash with the standard string. It goes out as "Password
            // (field)", and hintedName in the importer strips the suffix.
            for (const char* reserved : {"Title", "UserName", "Password", "URL", "Notes"})
                if (key == reserved)
                    key += ArchiveExporter::kRenamedSuffix;
            string(key, e.custom[i].second, e.customSecret[i]);
        }
        for (int32_t fileId : item.fileIds()) {
            auto it = binaryIndex.find(fileId);
            const AttachedFile* file = archive.fileById(fileId);
            if (it == binaryIndex.end() || file == nullptr)
                continue;
            append(out, "<Binary><Key>");
            appendXml(out, file->name().toUtf8());
            append(out, "</Key><Value Ref=\"" + std::to_string(it->second) + "\"/></Binary>\n");
        }
        // The importer reads this form name as a hint and puts the entry back into that form when
        // its fields fit.
        append(out, "<CustomData><Item><Key>KestrovaPro.Form</Key><Value>");
        appendXml(out, e.form);
        append(out, "</Value></Item></CustomData>\n</Entry>\n");
    };
    // Categories depth first, parents before children.
    std::function<void(int32_t, int)> writeGroup = [&](int32_t id, int depth) {
        // Id 0 is the top level. It has no Category object, so it is written as a group named
        // Root, with the default group icon and no times.
        const Category* category = id ? archive.findCategory(id) : nullptr;
        append(out, "<Group><UUID>" + uuid() + "</UUID><Name>");
        appendXml(out, category ? category->name().toUtf8() : std::string("Root"));
        append(out, "</Name><IconID>" +
                        std::to_string(ArchiveImporter::keePassIconFor(category ? category->icon() : 0, true)) +
                        "</IconID>\n");
        if (category)
            times(category->dateCreated(), category->dateLastModified(), {});
        for (const Item* item : archive.listItems(id))
            writeItem(*item);
        // Limits the recursion: a group at depth 200 is written with its items but without its
        // subgroups.
        if (depth < 200)
            for (const Category* child : archive.listCategories(id))
                writeGroup(child->id(), depth + 1);
        append(out, "</Group>\n");
    };
    writeGroup(0, 0);
    append(out, "\t</Root>\n</KeePassFile>\n");
    (void)now;
    return InterchangeError::Ok;
}

// A file already at path stays untouched until the rename, which replaces it in one step.
InterchangeError ArchiveExporter::writeFile(const std::string& path, const ByteBuffer& content)
{
    std::string temp;
    FileWriter writer;
    // Six random bytes give a suffix of 12 hex digits. A name that is already taken leads to
    // another try with new bytes; any other error ends the attempt at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t r[6];
        if (RAND_bytes(r, sizeof r) != 1)
            return InterchangeError::WriteFailed;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x.tmp", r[0], r[1], r[2], r[3], r[4], r[5]);
        temp = path + suffix;
        const int rc = writer.createNew(temp);
        if (rc == 0)
            break;
        if (rc != EEXIST)
            return InterchangeError::WriteFailed;
    }
    // Reached with a closed writer when all 100 names were taken.
    if (!writer.isOpen())
        return InterchangeError::WriteFailed;
    // The content is synced before the rename, so that path does not come to name a file whose
    // data has not reached the disk.
    const bool ok = writer.write(content.data(), content.size()) && writer.sync();
    const bool closed = writer.close();
    FileSystem& files = FileSystem::standard();
    // The rename is tried only after write, sync and close have all succeeded; otherwise the
    // temporary file is removed.
    if (!ok || !closed || files.rename(temp, path) != 0) {
        (void)files.unlink(temp);
        return InterchangeError::WriteFailed;
    }
    return InterchangeError::Ok;
}
