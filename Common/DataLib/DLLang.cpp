/*
 * Turns UTF-16LE text made of key=value lines into two lists of pairs, and answers lookups by
 * walking the chosen list before the built-in one. Built-in bytes are decoded in one go, while a
 * file passes through openForReading, UnitReader and lineText line by line; both ways meet in
 * parseLine, which decides what counts as a definition. Duplicate keys are stored as they come and
 * lose only at lookup, because findPair stops at the first match. Listing a folder and reading a
 * language name use the same line reader but leave both lists alone.
 */
#include "Common/DataLib/DLLang.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileReader.h"
#include "Common/DataLib/ReadLimits.h"
#include "Common/DataLib/Resources.h"

namespace {

const char* const kModule = "Common\\DataLib\\DLLang";

// Opens the file for reading bytes; an empty path or one holding a zero unit
// names no file. nullptr when it cannot be opened.
std::unique_ptr<FileReader> openForReading(const DLString& path)
{
    auto file = std::make_unique<FileReader>();
    if (file->open(path.toUtf8(), true) != 0)
        return nullptr;
    return file;
}

// Reads a byte file as UTF-16LE units, line by line.
static_assert(read_limits::kLargestLanguageFile == 1048576); // as the descriptions say

// The bytes from m_position up to m_length are read but not yet consumed; they carry over between
// calls, so a line may span several blocks. The FileReader is borrowed and must outlive this
// object.
class UnitReader {
public:
    explicit UnitReader(FileReader* file) : m_file(file) {}

    // TooLong once more than read_limits::kLargestLanguageFile units were
    // read: no language file is that long, and its pairs would fill memory.
    enum Result { Line, End, Error, TooLong };

    // Reads up to capacity units, up to and including the next LF. Line with
    // count > 0, End when nothing was left, Error on a read error (a partly
    // read line is dropped). A last single byte is not read.
    Result readLine(char16_t* buffer, int capacity, int& count)
    {
        // The limit is tested between lines, not within one: exactly 1048576 units still pass, and
        // a call that starts at or below the limit may go up to capacity units past it before the
        // next call answers TooLong.
        if (m_unitsRead > read_limits::kLargestLanguageFile)
            return TooLong;
        count = 0;
        while (count < capacity) {
            if (m_length - m_position < 2 && !fill())
                break;
            // The low byte comes first whatever the byte order of the machine: the bytes 0x41 0x00
            // give 0x0041.
            const char16_t unit = static_cast<char16_t>(m_bytes[m_position] | (m_bytes[m_position + 1] << 8));
            m_position += 2;
            ++m_unitsRead;
            buffer[count++] = unit;
            if (unit == u'\n')
                break;
        }
        if (m_error)
            return Error;
        return count > 0 ? Line : End;
    }

private:
    // Keeps a left-over byte and reads more; false when fewer than two bytes
    // are available afterwards.
    bool fill()
    {
        if (m_error || m_end)
            return false;
        // readLine calls this with fewer than two bytes left, so moving one byte is enough. That
        // byte is the low half of a unit split between two blocks; losing it would shift every
        // later unit by one byte.
        const size_t rest = m_length - m_position;
        if (rest > 0)
            m_bytes[0] = m_bytes[m_position];
        m_length = rest;
        m_position = 0;
        // A read may deliver a single byte, hence the loop until a whole unit is there. A read of
        // 0 bytes is an error or the end, told apart by failed(); either flag stays set, so later
        // calls return without touching the file.
        while (m_length < 2) {
            const size_t got = m_file->read(m_bytes + m_length, sizeof m_bytes - m_length);
            if (got == 0) {
                if (m_file->failed())
                    m_error = true;
                else
                    m_end = true;
                return false;
            }
            m_length += got;
        }
        return true;
    }

    FileReader* m_file;
    unsigned char m_bytes[16384];
    size_t m_length = 0;
    size_t m_position = 0;
    size_t m_unitsRead = 0;
    bool m_error = false;
    bool m_end = false;
};

// The text of a line read into the buffer: up to its first NUL unit (the line
// buffer is a zero-terminated text).
std::u16string_view lineText(const char16_t* buffer, int count)
{
    // The result is a view into the caller's buffer and holds only until the next readLine
    // overwrites it. What follows a NUL on the same line is lost, because readLine has already
    // consumed it.
    const std::u16string_view all(buffer, static_cast<size_t>(count));
    const size_t nul = all.find(u'\0');
    return nul == std::u16string_view::npos ? all : all.substr(0, nul);
}

char16_t asciiLower(char16_t c)
{
    // Letters outside A to Z are left alone, so accented letters must match exactly.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}

bool equalsAsciiNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

size_t findAsciiNoCase(std::u16string_view text, std::u16string_view part)
{
    if (part.size() > text.size())
        return std::u16string_view::npos;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (equalsAsciiNoCase(text.substr(i, part.size()), part))
            return i;
    return std::u16string_view::npos;
}

bool endsWithAsciiNoCase(const std::string& text, const char* suffix)
{
    // Just the text is lowered, so the suffix has to be passed in lower case; a capital letter in
    // it could not match.
    const size_t n = std::char_traits<char>::length(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != suffix[i])
            return false;
    }
    return true;
}

constexpr std::u16string_view kLanguageNameKey = u"LANGUAGE_NAME";

} // namespace

bool DLLang::parseLine(std::u16string_view line, DLString& key, DLString& value)
{
    const size_t comment = line.find(u"//");
    if (comment != std::u16string_view::npos && comment <= 4)
        return false;
    const size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos)
        return false;
    // Blanks are kept: "A = B" gives the key "A " and the value " B". An equals sign at index 0
    // gives an empty key, which still makes a pair.
    key = DLString(line.substr(0, equals));

    // CR and LF go first, so that the LF made from backslash-n stays.
    std::u16string raw;
    raw.reserve(line.size() - equals);
    for (char16_t c : line.substr(equals + 1))
        if (c != u'\r' && c != u'\n')
            raw.push_back(c);
    std::u16string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        // The backslash itself has no escape. The four units a, backslash, n, b become three; a
        // backslash before another unit, or at the very end, stays as it is; and two backslashes
        // followed by n give one backslash and a LF.
        if (raw[i] == u'\\' && i + 1 < raw.size() && (raw[i + 1] == u'n' || raw[i + 1] == u't')) {
            text.push_back(raw[i + 1] == u'n' ? u'\n' : u'\t');
            ++i;
        } else {
            text.push_back(raw[i]);
        }
    }
    value = DLString(std::u16string_view(text));
    return true;
}

int DLLang::loadBuiltIn(int resourceId, const char* resourceType)
{
    ResourceData resource;
    // The order of the tests matters: findResource is not called with a null type, and the data
    // pointer is looked at only after a successful search.
    if (!resourceType || !findResource(resourceType, resourceId, resource) || !resource.data) {
        const std::string name = "#" + std::to_string(resourceId) + " " + (resourceType ? resourceType : "");
        return reportErrorText(DL_COMPOUND_FAILED, DLString::fromUtf8(name), kModule, __LINE__);
    }
    return loadBuiltInBytes(resource.data, resource.size);
}

int DLLang::loadBuiltInBytes(const unsigned char* data, size_t size)
{
    // The bytes as UTF-16LE units up to the first NUL unit.
    std::u16string text;
    // Null data counts as zero units, so the call empties the built-in list and still returns
    // DL_OK.
    const size_t units = data ? size / 2 : 0;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit == u'\0')
            break;
        text.push_back(unit);
    }
    // Every CR LF becomes LF.
    std::u16string joined;
    joined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Just a CR directly before a LF is dropped here. A lone CR stays; parseLine later removes
        // it from a value but leaves it in a key.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        joined.push_back(text[i]);
    }
    m_builtIn.clear();
    const std::u16string_view all(joined);
    size_t start = 0;
    for (;;) {
        const size_t lf = all.find(u'\n', start);
        if (lf == std::u16string_view::npos)
            break; // a last piece without LF is not read
        Pair pair;
        // The piece includes its LF, which parseLine strips from the value. In "A=1", LF, "B=2"
        // the LF is at index 3, so the first piece is units 0 to 3, start becomes 4, and "B=2" is
        // left out.
        if (parseLine(all.substr(start, lf + 1 - start), pair.key, pair.value))
            m_builtIn.push_back(std::move(pair));
        start = lf + 1;
    }
    return DL_OK;
}

int DLLang::loadLanguageFile(const DLString& path)
{
    const std::unique_ptr<FileReader> file = openForReading(path);
    if (!file) {
        reportErrorText(DL_FILE_ERROR, path, kModule, __LINE__);
        return DL_NOT_FOUND;
    }
    // Clearing waits until the file is open. After this point the previous language is gone
    // whatever happens: a failed allocation leaves the list empty, and a read error or an overlong
    // file leaves the pairs gathered so far.
    m_chosen.clear();
    // One block of 50000 units, 100000 bytes, serves every line. The nothrow form turns a failed
    // allocation into a reported code instead of an exception.
    std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[kLineBufferUnits]);
    if (!buffer)
        return reportError(DL_NO_MEMORY, kModule, __LINE__);

    UnitReader reader(file.get());
    for (;;) {
        int count = 0;
        const UnitReader::Result result = reader.readLine(buffer.get(), kLineBufferUnits, count);
        if (result == UnitReader::Error)
            return reportErrorText(DL_READ_ERROR, path, kModule, __LINE__);
        if (result == UnitReader::TooLong)
            return reportErrorText(DL_TOO_LARGE, DLString(u"Language file longer than 1048576 characters"), kModule,
                                   __LINE__);
        if (result == UnitReader::End)
            return DL_OK;
        Pair pair;
        if (parseLine(lineText(buffer.get(), count), pair.key, pair.value))
            m_chosen.push_back(std::move(pair));
    }
}

void DLLang::forgetLanguage()
{
    m_chosen.clear();
}

const DLLang::Pair* DLLang::findPair(const std::vector<Pair>& pairs, std::u16string_view key) noexcept
{
    // The returned pointer refers to an element of the vector, so it must be used before that list
    // changes; translate copies from it at once.
    for (const Pair& pair : pairs)
        if (pair.key.view() == key)
            return &pair;
    return nullptr;
}

DLString DLLang::translate(std::u16string_view key, int maxLength) const
{
    // An empty value in the chosen list counts as found and is returned. The built-in list is
    // asked only when the key itself is missing.
    const Pair* pair = findPair(m_chosen, key);
    if (!pair)
        pair = findPair(m_builtIn, key);
    if (!pair)
        return DLString(kUndefined);
    if (maxLength >= 1 && pair->value.length() > maxLength)
        return pair->value.left(maxLength);
    return pair->value;
}

DLString DLLang::translate(const DLString& key, int maxLength) const
{
    return translate(key.view(), maxLength);
}

DLString DLLang::translate(const char16_t* key, int maxLength) const
{
    // A null key is looked up as the empty key, which matches only a pair whose line began with
    // "=".
    return translate(key ? std::u16string_view(key) : std::u16string_view(), maxLength);
}

DLString DLLang::readLanguageName(const DLString& path)
{
    const std::unique_ptr<FileReader> file = openForReading(path);
    if (!file)
        return {};
    std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[kLineBufferUnits]);
    if (!buffer) {
        reportError(DL_NO_MEMORY, kModule, __LINE__);
        return {};
    }
    UnitReader reader(file.get());
    for (;;) {
        int count = 0;
        const UnitReader::Result result = reader.readLine(buffer.get(), kLineBufferUnits, count);
        if (result == UnitReader::Error) {
            reportErrorText(DL_READ_ERROR, path, kModule, __LINE__);
            return {};
        }
        if (result == UnitReader::TooLong) {
            reportErrorText(DL_TOO_LARGE, DLString(u"Language file longer than 1048576 characters"), kModule, __LINE__);
            return {};
        }
        if (result == UnitReader::End)
            return {};
        DLString key;
        DLString value;
        // The search ends at the first matching key even when its value is empty. A name on the
        // very first line, behind the byte-order mark, does not match, because the mark makes that
        // key one unit longer than LANGUAGE_NAME.
        if (parseLine(lineText(buffer.get(), count), key, value) && equalsAsciiNoCase(key.view(), kLanguageNameKey))
            return value;
    }
}

std::vector<DLLang::LanguageEntry> DLLang::listLanguageFiles(const DLString& folder)
{
    std::vector<LanguageEntry> entries;
    const std::string dirName = folder.toUtf8();
    if (dirName.empty() || dirName.find('\0') != std::string::npos)
        return entries;
    FileSystem& files = FileSystem::standard();
    std::vector<std::string> listed;
    // A folder that cannot be listed gives an empty result here, with no entry added to the
    // diagnostics.
    if (files.listFolder(dirName, listed) != 0)
        return entries;
    std::vector<std::string> names;
    for (const std::string& name : listed) {
        if (endsWithAsciiNoCase(name, ".lng"))
            names.push_back(name);
    }
    // Names are ordered by byte value, so "Z.lng" comes before "a.lng".
    std::sort(names.begin(), names.end());

    const bool hasSeparator = dirName.back() == '/' || dirName.back() == '\\';
    for (const std::string& name : names) {
        const std::string pathName = dirName + (hasSeparator ? "" : "/") + name;
        FileInfo info;
        if (files.stat(pathName, info) != 0 || !info.isRegular())
            continue; // a folder named "*.lng" is no language file
        LanguageEntry item;
        item.path = DLString::fromUtf8(pathName);
        item.name = readLanguageName(item.path);
        if (item.name.isEmpty()) {
            const DLString fileName = DLString::fromUtf8(name);
            // The first ".lng" in the name decides, not the last: "a.lng.lng" is shown as "a".
            const size_t dot = findAsciiNoCase(fileName.view(), u".lng");
            item.name = dot == std::u16string_view::npos ? fileName : fileName.left(static_cast<int>(dot));
        }
        entries.push_back(std::move(item));
    }
    return entries;
}
