/*
 * Turns the bytes of a CSV export into a tree of groups and entries. rows() cuts the text into
 * cells, a known layout or the caller's mapping gives each header column a Role, and read() then
 * takes the rows after the header one by one, sorting their cells by role and placing the entry in
 * the group its path names. The bounds from interchange_limits cap the source size, cells per row,
 * number of rows, cell length and group depth. read() builds its result aside and hands it over
 * last, so a failed read leaves the caller's data as it was.
 */
#include "Common/Interchange/CsvReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string_view>

#include "Common/DataLib/SecureWipe.h"
#include "Common/Interchange/InterchangeLimits.h"
#include "Common/Interchange/UtcSeconds.h"

namespace {

using namespace interchange_limits;

// What read() does with the cells of a column. Custom is the starting role of each column, so a
// column nobody placed is kept under its header name, while Skip is the one role that drops its
// cells. Created and Modified take ISO text, the two Millis roles take a count of milliseconds.
enum class Role {
    Custom,
    Skip,
    Title,
    UserName,
    Password,
    Url,
    Notes,
    Group,
    Otp,
    Tags,
    Created,
    Modified,
    Icon,
    BitwardenFields,
    BitwardenType,
    MillisCreated,
    MillisModified
};

// Optional columns play no part in recognising a layout, but they get their role when the header
// has them. This is how Bitwarden's "reprompt" is dropped instead of becoming a custom field.
struct Layout {
    const char* name;
    std::vector<std::pair<const char*, Role>> columns; // every one must be in the header
    std::vector<std::pair<const char*, Role>> optional = {};
};

// The column names must be written in lower case, because they are compared with header names that
// went through lower(). Firefox's Custom columns would get that role anyway; listing them makes
// them required for a match.
const std::vector<Layout>& layouts()
{
    // Built once and kept for the life of the program, so the pointers matchLayout hands out stay
    // valid.
    static const std::vector<Layout> known = {
        {"KeePassXC",
         {{"group", Role::Group},
          {"title", Role::Title},
          {"username", Role::UserName},
          {"password", Role::Password},
          {"url", Role::Url},
          {"notes", Role::Notes},
          {"totp", Role::Otp},
          {"icon", Role::Icon},
          {"last modified", Role::Modified},
          {"created", Role::Created}}},
        {"Bitwarden",
         {{"folder", Role::Group},
          {"type", Role::BitwardenType},
          {"name", Role::Title},
          {"notes", Role::Notes},
          {"fields", Role::BitwardenFields},
          {"login_uri", Role::Url},
          {"login_username", Role::UserName},
          {"login_password", Role::Password},
          {"login_totp", Role::Otp}},
         {{"reprompt", Role::Skip}}},
        {"1Password",
         {{"title", Role::Title},
          {"url", Role::Url},
          {"username", Role::UserName},
          {"password", Role::Password},
          {"otpauth", Role::Otp},
          {"tags", Role::Tags},
          {"notes", Role::Notes}}},
        {"Firefox",
         {{"url", Role::Url},
          {"username", Role::UserName},
          {"password", Role::Password},
          {"httprealm", Role::Custom},
          {"formactionorigin", Role::Custom},
          {"guid", Role::Custom},
          {"timecreated", Role::MillisCreated},
          {"timepasswordchanged", Role::MillisModified}}},
        {"Chrome",
         {{"name", Role::Title}, {"url", Role::Url}, {"username", Role::UserName}, {"password", Role::Password}},
         {{"note", Role::Notes}}},
    };
    return known;
}

// Header names, mapping columns and role names are compared in this form: lower case, without
// spaces or tabs at either end, so " Title " equals "title". The lambda takes an unsigned char
// because std::tolower is undefined for negative values, which UTF-8 bytes can be as plain char.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start);
}

// Tests each layout against the whole header, in any column order and with extra columns allowed;
// returns null when none fits. On equal column counts the layout listed first would win, since
// only a larger count replaces the best one.
const Layout* matchLayout(const std::vector<std::string>& header)
{
    std::vector<std::string> names;
    for (const std::string& h : header)
        names.push_back(lower(h));
    const Layout* best = nullptr;
    for (const Layout& layout : layouts()) {
        bool all = true;
        for (const auto& [column, role] : layout.columns)
            if (std::find(names.begin(), names.end(), column) == names.end())
                all = false;
        // The layout naming most columns wins (Chrome's four are a part of
        // the others).
        if (all && (best == nullptr || layout.columns.size() > best->columns.size()))
            best = &layout;
    }
    return best;
}

// An unknown name clears ok and returns Skip, which is also a valid role, so callers must look at
// ok and not at the result.
Role roleNamed(const std::string& name, bool& ok)
{
    ok = true;
    static const std::map<std::string, Role> roles = {
        {"title", Role::Title},    {"name", Role::Title},        {"username", Role::UserName}, {"user", Role::UserName},
        {"login", Role::UserName}, {"password", Role::Password}, {"url", Role::Url},           {"website", Role::Url},
        {"notes", Role::Notes},    {"note", Role::Notes},        {"group", Role::Group},       {"folder", Role::Group},
        {"otp", Role::Otp},        {"totp", Role::Otp},          {"tags", Role::Tags},         {"skip", Role::Skip},
    };
    auto it = roles.find(lower(name));
    if (it == roles.end()) {
        ok = false;
        return Role::Skip;
    }
    return it->second;
}

// Gives seconds since 1970, or -1 for text that does not start with a date or whose year, month or
// day is out of range. Three numbers are enough, and the time parts start at zero, so "2024-05-01"
// means midnight of that day.
int64_t isoTime(const std::string& s)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 3 &&
        std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 3)
        return -1;
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    return utcSeconds(year, month, day, hour, minute, second);
}

// Gives whole seconds, or -1 unless the text is all digits: "1700000000123" becomes 1700000000. At
// most 18 digits are taken because a 64-bit integer holds any such number, and std::stoll would
// throw on one too large.
int64_t millisTime(const std::string& s)
{
    if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
        return -1;
    return std::stoll(s) / 1000;
}

// Walks the path from root and creates the groups that are not there yet. With dropFirst,
// "Root/Work/Mail" leads to Mail inside Work. An empty path gives root itself, and null means the
// path is deeper than kDeepestGroups. The pointer must be used before more groups are added, since
// a growing vector moves its elements.
ImportedGroup* groupAt(ImportedGroup& root, const std::string& path, bool dropFirst)
{
    ImportedGroup* group = &root;
    size_t start = 0;
    size_t depth = 0;
    bool first = true;
    // The test is <= so that an empty path still makes one pass; after the last part, start is one
    // past the size and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (first && dropFirst) {
            first = false;
            continue;
        }
        first = false;
        // Empty parts make no group and do not count as depth: "Work//Mail" and "Work/Mail/" both
        // lead to the same group as "Work/Mail".
        if (part.empty())
            continue;
        if (++depth > kDeepestGroups)
            return nullptr;
        const DLString name = DLString::fromUtf8(std::string_view(part));
        ImportedGroup* child = nullptr;
        for (ImportedGroup& g : group->groups)
            if (g.name == name)
                child = &g;
        if (child == nullptr) {
            group->groups.emplace_back();
            group->groups.back().name = name;
            child = &group->groups.back();
        }
        group = child;
    }
    return group;
}

// Holds the parsed table for read(), whose cells include passwords in plain text. The destructor
// overwrites the cells on each way out of read(), early error returns included.
struct WipedRows {
    std::vector<std::vector<std::string>> rows;
    ~WipedRows()
    {
        for (auto& row : rows)
            for (std::string& cell : row)
                secureWipe(cell.data(), cell.size());
    }
};

} // namespace

// Splits at commas, then at the first '=' of each piece, so a column name may contain '=' but not
// a comma; such a column can be given by number. Empty pieces are passed over. Roles are only
// checked here and stay text, which read() resolves again; whether the column exists shows only
// there, against the header. After a failure, roles still holds the pairs before the bad one.
bool CsvReader::Mapping::parse(const std::string& text, std::string& error)
{
    roles.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        start = end + 1;
        if (pair.empty())
            continue;
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) {
            error = "'" + pair + "' is not ROLE=COLUMN";
            return false;
        }
        bool ok = false;
        (void)roleNamed(pair.substr(0, eq), ok);
        if (!ok) {
            error = "unknown role '" + pair.substr(0, eq) +
                    "' (title, username, password, url, notes, group, otp, tags, skip)";
            return false;
        }
        roles.push_back({pair.substr(0, eq), pair.substr(eq + 1)});
    }
    if (roles.empty()) {
        error = "the mapping is empty";
        return false;
    }
    return true;
}

// Goes through the bytes once, with two states: inside quotes, where delimiters and line breaks
// are plain text, and outside. It stops as soon as maxRows rows are complete, which lets
// detectLayout read the header without parsing the rest. Blank lines give no row. After an error,
// out may hold the rows read so far.
InterchangeError CsvReader::rows(const uint8_t* data, size_t size, std::vector<std::vector<std::string>>& out,
                                 size_t maxRows)
{
    out.clear();
    if (size > kLargestSource)
        return InterchangeError::FileTooLarge;
    size_t i = 0;
    // A byte-order mark left in place would become part of the first header name, and that column
    // would then match no layout.
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        i = 3;
    // The delimiter: a comma, or a semicolon or tab when the first line has
    // one of them and no comma.
    char delimiter = ',';
    {
        size_t commas = 0, semicolons = 0, tabs = 0;
        bool quoted = false;
        // Characters inside quotes do not count, and a line break there does not end the first
        // line. A doubled quote flips the state twice and so changes nothing. For the header
        // "a;b;c" the counts are 0 commas and 2 semicolons, so ';' is chosen.
        for (size_t j = i; j < size && (quoted || (data[j] != '\n' && data[j] != '\r')); ++j) {
            if (data[j] == '"')
                quoted = !quoted;
            else if (!quoted && data[j] == ',')
                ++commas;
            else if (!quoted && data[j] == ';')
                ++semicolons;
            else if (!quoted && data[j] == '\t')
                ++tabs;
        }
        if (commas == 0 && semicolons > 0)
            delimiter = ';';
        else if (commas == 0 && tabs > 0)
            delimiter = '\t';
    }
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    bool cellStarted = false;
    // Moves the finished cell into the row. The clear() is needed because a moved-from string has
    // no guaranteed content; cellStarted goes back to false so that the next cell may open with a
    // quote.
    auto endCell = [&]() -> bool {
        if (row.size() >= kMostFieldsPerEntry)
            return false;
        row.push_back(std::move(cell));
        cell.clear();
        cellStarted = false;
        return true;
    };
    auto endRow = [&]() -> bool {
        if (!endCell())
            return false;
        // A blank line arrives here as a single empty cell and is dropped. The header is a row
        // like the others and counts towards kMostEntries.
        if (!(row.size() == 1 && row[0].empty()))
            out.push_back(std::move(row));
        row.clear();
        return out.size() <= kMostEntries;
    };
    for (; i < size && out.size() < maxRows; ++i) {
        const char c = static_cast<char>(data[i]);
        if (quoted) {
            if (c == '"') {
                // Two quotes in a row inside a quoted cell stand for one; the extra step of i
                // keeps the second from closing the cell.
                if (i + 1 < size && data[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else
                    quoted = false;
            } else
                cell += c;
            if (cell.size() > kLongestValue)
                return InterchangeError::TooMany;
            continue;
        }
        // A quote opens a quoted cell only as its first character, so ab"c keeps its quote as
        // text. Text after a closing quote is added to the same cell: "ab"cd gives abcd.
        if (c == '"' && !cellStarted) {
            quoted = true;
            cellStarted = true;
        } else if (c == delimiter) {
            if (!endCell())
                return InterchangeError::TooMany;
        } else if (c == '\r' || c == '\n') {
            // CR LF is taken as one line end; a lone CR or a lone LF ends the row as well.
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            if (!endRow())
                return InterchangeError::TooMany;
        } else {
            cell += c;
            cellStarted = true;
            if (cell.size() > kLongestValue)
                return InterchangeError::TooMany;
        }
    }
    if (quoted)
        return InterchangeError::BadCsv;
    // Takes in a last line without a line break. The test on row matters for a line such as "a,":
    // the current cell is empty, but the row already has one cell and must get its second, empty
    // one.
    if (out.size() < maxRows && (!cell.empty() || !row.empty()))
        if (!endRow())
            return InterchangeError::TooMany;
    return InterchangeError::Ok;
}

// Parses the header row only. A parse error and an unknown header both give the empty string.
std::string CsvReader::detectLayout(const uint8_t* data, size_t size)
{
    std::vector<std::vector<std::string>> header;
    if (rows(data, size, header, 1) != InterchangeError::Ok || header.empty())
        return {};
    const Layout* layout = matchLayout(header[0]);
    return layout ? layout->name : "";
}

// The first row is always taken as the header, even with a mapping by column numbers. A file
// without rows is BadCsv; one with a header alone gives an empty result and Ok.
InterchangeError CsvReader::read(const uint8_t* data, size_t size, const Mapping& mapping, ImportedData& out,
                                 std::string* layoutName)
{
    WipedRows table;
    if (const InterchangeError e = rows(data, size, table.rows); e != InterchangeError::Ok)
        return e;
    if (table.rows.empty())
        return InterchangeError::BadCsv;
    const std::vector<std::string>& header = table.rows[0];
    std::vector<Role> roles(header.size(), Role::Custom);
    std::string name = "CSV";
    if (!mapping.isEmpty()) {
        for (const auto& [roleName, column] : mapping.roles) {
            bool ok = false;
            const Role role = roleNamed(roleName, ok);
            size_t index = SIZE_MAX;
            // A column made of digits is always a number, never a header name: "3" is index 2. The
            // length test keeps std::stoul within range; "0", a number past the last column and
            // one of six or more digits all leave index unset and end in BadMapping.
            if (!column.empty() &&
                std::all_of(column.begin(), column.end(), [](unsigned char c) { return std::isdigit(c); })) {
                const unsigned long n = column.size() < 6 ? std::stoul(column) : 0;
                if (n >= 1 && n <= header.size())
                    index = n - 1;
            } else {
                for (size_t c = 0; c < header.size(); ++c)
                    if (lower(header[c]) == lower(column))
                        index = c;
            }
            if (index == SIZE_MAX)
                return InterchangeError::BadMapping;
            // When two pairs of the mapping name the same column, the later role replaces the
            // earlier one.
            roles[index] = role;
        }
    } else {
        const Layout* layout = matchLayout(header);
        if (layout == nullptr)
            return InterchangeError::UnknownCsvLayout;
        name = layout->name;
        for (size_t c = 0; c < header.size(); ++c) {
            for (const auto& [column, role] : layout->columns)
                if (lower(header[c]) == column)
                    roles[c] = role;
            for (const auto& [column, role] : layout->optional)
                if (lower(header[c]) == column)
                    roles[c] = role;
        }
    }
    if (layoutName)
        *layoutName = name;

    ImportedData result;
    result.sourceName = DLString::fromUtf8(name);
    // KeePassXC writes the root group as the first part of every path.
    const bool dropRoot = name == "KeePassXC";
    for (size_t r = 1; r < table.rows.size(); ++r) {
        const std::vector<std::string>& row = table.rows[r];
        ImportedEntry entry;
        std::string group;
        // One slot for each standard field, so that the fields come out in a fixed order (user
        // name, password, URL, notes, TOTP, tags) whatever the order of the columns. Slots not
        // filled stay empty and are passed over below.
        std::vector<ImportedField> standard(6);
        std::vector<ImportedField> custom;
        std::string type;
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string& cell = row[c];
            const DLString value = DLString::fromUtf8(std::string_view(cell));
            // A row may have more cells than the header. The extra ones are kept as custom fields
            // named by position, such as "Column 5"; a shorter row just leaves its last columns
            // out.
            const Role role = c < roles.size() ? roles[c] : Role::Custom;
            const DLString header_ = c < header.size() && !header[c].empty()
                                         ? DLString::fromUtf8(std::string_view(header[c]))
                                         : DLString::format("Column %zu", c + 1);
            switch (role) {
            case Role::Title: entry.title = value; break;
            case Role::UserName: standard[0] = {DLString(ImportedEntry::kUserName), value, false}; break;
            case Role::Password: standard[1] = {DLString(ImportedEntry::kPassword), value, true}; break;
            case Role::Url: standard[2] = {DLString(ImportedEntry::kUrl), value, false}; break;
            case Role::Notes: standard[3] = {DLString(ImportedEntry::kNotes), value, false}; break;
            case Role::Otp: standard[4] = {DLString(u"TOTP"), value, true}; break;
            case Role::Tags: standard[5] = {DLString(ImportedEntry::kTags), value, false}; break;
            case Role::Group: group = cell; break;
            case Role::Created: entry.created = isoTime(cell); break;
            case Role::Modified: entry.modified = isoTime(cell); break;
            case Role::MillisCreated: entry.created = millisTime(cell); break;
            case Role::MillisModified: entry.modified = millisTime(cell); break;
            case Role::Icon: entry.icon = cell.empty() ? -1 : DLString::fromUtf8(std::string_view(cell)).toInt(); break;
            case Role::BitwardenType: type = cell; break;
            case Role::BitwardenFields: {
                // "name: value" per line.
                size_t start = 0;
                while (start < cell.size()) {
                    size_t end = cell.find('\n', start);
                    if (end == std::string::npos)
                        end = cell.size();
                    const std::string line = cell.substr(start, end - start);
                    start = end + 1;
                    // Splits at the first ": " only, so "Site: a: b" becomes the field Site with
                    // the value "a: b". A line without the separator is kept whole under the name
                    // "Field".
                    const size_t colon = line.find(": ");
                    if (line.empty())
                        continue;
                    if (colon == std::string::npos)
                        custom.push_back({DLString(u"Field"), DLString::fromUtf8(std::string_view(line)), false});
                    else
                        custom.push_back({DLString::fromUtf8(std::string_view(line).substr(0, colon)),
                                          DLString::fromUtf8(std::string_view(line).substr(colon + 2)), false});
                    if (custom.size() > kMostFieldsPerEntry)
                        return InterchangeError::TooMany;
                }
                break;
            }
            case Role::Skip: break;
            case Role::Custom:
                if (!value.isEmpty())
                    custom.push_back({header_, value, false});
                break;
            }
        }
        for (ImportedField& field : standard)
            if (!field.value.isEmpty())
                entry.fields.push_back(std::move(field));
        for (ImportedField& field : custom)
            entry.add(field.name, field.value, field.secret);
        // This must follow the two loops above, because value() looks in the entry's fields.
        // Without a user name, password, URL or custom field the entry counts as a note, even if
        // its type column says otherwise.
        if (type == "note" ||
            (entry.value(ImportedEntry::kUserName).isEmpty() && entry.value(ImportedEntry::kPassword).isEmpty() &&
             entry.value(ImportedEntry::kUrl).isEmpty() && custom.empty()))
            entry.kind = ImportedEntry::Note;
        if (entry.title.isEmpty())
            entry.title = entry.value(ImportedEntry::kUrl);
        // The second test includes the final slash so that a group called "Root/Recycle Bin 2" is
        // still imported. Skipping before groupAt also keeps the bin's groups from being created.
        if (dropRoot && (group == "Root/Recycle Bin" || group.rfind("Root/Recycle Bin/", 0) == 0)) {
            ++result.recycledLeftOut; // KeePassXC's CSV holds its recycle bin too
            continue;
        }
        ImportedGroup* target = groupAt(result.root, group, dropRoot);
        if (target == nullptr)
            return InterchangeError::TooMany;
        // The target pointer is used at once, before the next row can add groups and move it.
        target->entries.push_back(std::move(entry));
    }
    out = std::move(result);
    return InterchangeError::Ok;
}
