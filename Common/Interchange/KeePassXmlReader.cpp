/*
 * Turns a KeePass XML document into a tree of groups and entries in one pass, driven by parser
 * callbacks. Opening tags extend a path and prepare state, text gathers in one buffer, and closing
 * tags use the path to decide where that text belongs. A finished entry joins the innermost open
 * group, and a finished group joins its parent or becomes the root. Protected values share one key
 * stream, so they must be decrypted in the order they appear. The caller's data is replaced only
 * once the whole document has been read successfully.
 */
#include "Common/Interchange/KeePassXmlReader.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "Common/DataLib/SecureWipe.h"
#include "Common/DataLib/XmlParser.h"
#include "Common/Interchange/Base64.h"
#include "Common/Interchange/Gzip.h"
#include "Common/Interchange/InnerStream.h"
#include "Common/Interchange/InterchangeLimits.h"
#include "Common/Interchange/UtcSeconds.h"

namespace {

using namespace interchange_limits;

// Seconds from 0001-01-01 to 1970-01-01.
constexpr int64_t kEpochOffset = 62135596800;

// Accepts two forms of time: ISO text such as 2024-05-01T12:00:00Z, or Base64 of eight
// little-endian bytes that count seconds from year 1. Text that fits neither gives -1, and a time
// before 1970 comes out negative as well, so a caller that needs a usable time tests for >= 0.
int64_t parseTime(const DLString& text)
{
    const std::string s = text.toUtf8();
    // The hyphen tells the two forms apart, as the standard Base64 alphabet has none.
    if (s.find('-') != std::string::npos) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        // Three matched numbers are enough, so a date without a time counts as midnight: hour,
        // minute and second keep their zeros.
        if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) < 3)
            return -1;
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
            return -1;
        return utcSeconds(year, month, day, hour, minute, second);
    }
    ByteBuffer raw;
    if (!Base64::decode(text.view(), raw) || raw.size() != 8)
        return -1;
    // Byte 7 is the most significant, so the loop runs downwards. The bytes 00 F7 91 77 0E 00 00
    // 00 give 62135596800, which becomes 0, or 1970-01-01, once the offset is taken off.
    int64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | raw[static_cast<size_t>(i)];
    if (value < 0)
        return -1;
    return value - kEpochOffset;
}

// Ignores case: setting bit 0x20 turns 'T' (0x54) into 't' (0x74) and leaves a lower-case letter
// as it is. A missing attribute arrives as empty text and counts as false.
bool isTrue(const DLString& text)
{
    const std::u16string_view t = text.view();
    return t.size() == 4 && (t[0] | 0x20) == 't' && (t[1] | 0x20) == 'r' && (t[2] | 0x20) == 'u' &&
           (t[3] | 0x20) == 'e';
}

// Returns a reference into the attribute list, or to one shared empty string when the name is
// absent, so the result must not outlive the list.
const DLString& attribute(const std::vector<XmlAttribute>& attributes, const char16_t* name)
{
    static const DLString none;
    const std::u16string_view wanted(name);
    for (const XmlAttribute& a : attributes)
        if (a.name.view() == wanted)
            return a.value;
    return none;
}

// Holds the state of one read. The groups still open form a stack, innermost last, with their
// UUIDs in a parallel vector. At most one entry is open at a time, since the versions in its
// history never replace it.
class Handler : public XmlHandler {
public:
    Handler(InnerStream* stream, const std::vector<std::shared_ptr<const ByteBuffer>>& pool, ImportedData& out)
        : m_stream(stream), m_pool(pool), m_out(out)
    {
    }

    InterchangeError result = InterchangeError::Ok;

    int startElement(const DLString& name, const std::vector<XmlAttribute>& attributes) override
    {
        // Text is cleared at both ends of an element, so a closing tag sees only what came after
        // the last child, and white space between elements does not reach a value.
        m_text = DLString();
        const std::u16string_view n = name.view();
        if (m_path.empty() && n != u"KeePassFile")
            return fail(InterchangeError::BadXml);
        m_path.push_back(name);
        // The flags describe the element opened last, so they still hold at the closing tag of a
        // value that has no child elements.
        m_protected = isTrue(attribute(attributes, u"Protected"));
        m_protectedInMemory =
            isTrue(attribute(attributes, u"ProtectedInMemory")) || isTrue(attribute(attributes, u"ProtectInMemory"));
        if (n == u"Group" && inRoot()) {
            // Checked before the push, so at most kDeepestGroups groups are open at once. This
            // also limits the recursion in countEntries.
            if (m_groups.size() >= kDeepestGroups)
                return fail(InterchangeError::TooMany);
            m_groups.emplace_back();
            m_groupUuids.emplace_back();
        } else if (n == u"Entry" && inRoot()) {
            if (m_historyDepth > 0 || m_entry) {
                // An entry inside an entry's history.
                ++m_historyEntries;
            } else {
                if (++m_entryTotal > kMostEntries)
                    return fail(InterchangeError::TooMany);
                m_entry.emplace();
                m_standard.clear();
                m_custom.clear();
                m_binaries.clear();
                m_expires = false;
                m_expiryTime = -1;
            }
        } else if (n == u"History" && m_entry) {
            ++m_historyDepth;
        } else if (n == u"Binary" && parentIs(u"Binaries")) {
            m_binaryId = attribute(attributes, u"ID");
            m_binaryCompressed = isTrue(attribute(attributes, u"Compressed"));
        } else if (n == u"Value" && parentIs(u"Binary") && m_entry && m_historyDepth == 0) {
            m_binaryRef = attribute(attributes, u"Ref");
        }
        return kContinue;
    }

    int characters(const DLString& text) override
    {
        // One text may arrive in several pieces, so the limit applies to their sum. For Base64
        // content it is the encoded length that counts, four characters for three bytes.
        if (m_text.length() + text.length() > static_cast<int>(kLongestValue))
            return fail(InterchangeError::TooMany);
        m_text.append(text);
        return kContinue;
    }

    int endElement(const DLString& name) override
    {
        const std::u16string_view n = name.view();
        int rc = kContinue;
        // The closing element stays on the path until the pop below, which is why parentIs looks
        // at the one before the last. The general cases for members of an entry, its times and a
        // group come last, after the elements with a handler of their own.
        if (n == u"Entry" && inRoot()) {
            if (m_historyDepth == 0 && m_entry)
                rc = endEntry(); // otherwise a version in the history
        } else if (n == u"Group" && inRoot() && !m_groups.empty())
            endGroup();
        else if (n == u"History" && m_entry)
            --m_historyDepth;
        else if (n == u"Value" && parentIs(u"String"))
            rc = endStringValue();
        else if (n == u"Key" && (parentIs(u"String") || parentIs(u"Binary")))
            m_key = m_text;
        else if (n == u"Key" && parentIs(u"Item"))
            m_customKey = m_text;
        else if (n == u"Value" && parentIs(u"Item") && grandParentIs(u"CustomData") && m_entry && m_historyDepth == 0 &&
                 m_customKey.view() == u"KestrovaPro.Form")
            m_entry->formHint = m_text;
        else if (n == u"Value" && parentIs(u"Binary") && m_entry && m_historyDepth == 0)
            rc = endEntryBinary();
        else if (n == u"Binary" && parentIs(u"Binaries"))
            rc = endMetaBinary();
        else if (n == u"RecycleBinUUID" && parentIs(u"Meta"))
            m_recycleBin = m_text;
        else if (n == u"RecycleBinEnabled" && parentIs(u"Meta"))
            m_recycleBinEnabled = isTrue(m_text);
        else if (m_entry && m_historyDepth == 0 && parentIs(u"Entry"))
            endEntryMember(n);
        else if (m_entry && m_historyDepth == 0 && parentIs(u"Times") && grandParentIs(u"Entry"))
            endEntryTime(n);
        else if (!m_entry && !m_groups.empty() && parentIs(u"Group"))
            endGroupMember(n);
        m_path.pop_back();
        m_text = DLString();
        return rc;
    }

    // The first cause wins: what a callback recorded before it stopped the parser is not
    // overwritten by what the parser reports.
    void error(const XmlError& error) override
    {
        if (result == InterchangeError::Ok)
            result = error.kind == XmlErrorKind::NoMemory ? InterchangeError::TooMany : InterchangeError::BadXml;
    }

    // Called once, after parsing: it adds to the total, so a second call would count the history
    // twice.
    void finish() { m_out.historyLeftOut += m_historyEntries; }

private:
    int fail(InterchangeError code)
    {
        if (result == InterchangeError::Ok)
            result = code;
        return kStop;
    }

    // Keeps groups and entries to the Root part, so an element of the same name under Meta starts
    // none.
    bool inRoot() const
    {
        for (const DLString& element : m_path)
            if (element.view() == u"Root")
                return true;
        return false;
    }
    bool parentIs(const char16_t* name) const
    {
        return m_path.size() >= 2 && m_path[m_path.size() - 2].view() == std::u16string_view(name);
    }
    bool grandParentIs(const char16_t* name) const
    {
        return m_path.size() >= 3 && m_path[m_path.size() - 3].view() == std::u16string_view(name);
    }

    // The text of a value, decrypted when it is protected.
    bool plainValue(DLString& value)
    {
        // The mark alone does not mean Base64: without a stream the text is taken as it stands.
        if (!m_protected || m_stream == nullptr) {
            value = m_text;
            return true;
        }
        ByteBuffer raw;
        if (!Base64::decode(m_text.view(), raw))
            return false;
        // The bytes are decrypted in place. The copy made for the conversion to text is an
        // ordinary string, which does not wipe itself, so it is wiped by hand below.
        m_stream->apply(raw.data(), raw.size());
        std::string utf8(reinterpret_cast<const char*>(raw.data()), raw.size());
        value = DLString::fromUtf8(std::string_view(utf8));
        secureWipe(utf8.data(), utf8.size());
        return true;
    }

    int endStringValue()
    {
        DLString value;
        if (!plainValue(value))
            return fail(InterchangeError::BadXml);
        if (!m_entry || m_historyDepth > 0)
            return kContinue; // history values still take their share of the stream
        const std::u16string_view key = m_key.view();
        const bool secret = m_protected || m_protectedInMemory;
        // The numbers 0 to 3 fix the order of the standard fields whatever their order in the
        // document, and a key that occurs twice keeps its last value. A password is secret even
        // without a mark; user name, URL and notes only when the document marks them.
        if (key == u"Title")
            m_entry->title = value;
        else if (key == u"UserName")
            m_standard[0] = {DLString(ImportedEntry::kUserName), value, secret};
        else if (key == u"Password")
            m_standard[1] = {DLString(ImportedEntry::kPassword), value, true};
        else if (key == u"URL")
            m_standard[2] = {DLString(ImportedEntry::kUrl), value, secret};
        else if (key == u"Notes")
            m_standard[3] = {DLString(ImportedEntry::kNotes), value, secret};
        else {
            if (m_custom.size() >= kMostFieldsPerEntry)
                return fail(InterchangeError::TooMany);
            m_custom.push_back({m_key, value, secret});
        }
        return kContinue;
    }

    // Undoes the layers from the outside in: Base64, then the stream cipher, then gzip. The limit
    // on the inflated size keeps a small compressed binary from expanding without bound.
    int endMetaBinary()
    {
        ByteBuffer raw;
        if (!Base64::decode(m_text.view(), raw))
            return fail(InterchangeError::BadXml);
        if (m_protected && m_stream != nullptr)
            m_stream->apply(raw.data(), raw.size());
        auto data = std::make_shared<ByteBuffer>();
        if (m_binaryCompressed) {
            if (Gzip::inflate(raw.data(), raw.size(), kLargestAttachment, *data) != Gzip::Ok)
                return fail(InterchangeError::Decompress);
        } else
            *data = std::move(raw);
        if (m_metaBinaries.size() >= kMostAttachments)
            return fail(InterchangeError::TooMany);
        // A repeated ID replaces the earlier binary. Entries look their binaries up when they
        // close, so a binary has to come before the entry that refers to it.
        m_metaBinaries[m_binaryId.toUtf8()] = std::move(data);
        return kContinue;
    }

    int endEntryBinary()
    {
        if (m_binaries.size() >= kMostAttachments)
            return fail(InterchangeError::TooMany);
        // A reference is only noted here and looked up in endEntry. The name comes from m_key, so
        // Key has to precede Value.
        if (!m_binaryRef.isEmpty()) {
            m_binaries.push_back({m_key, m_binaryRef, nullptr});
        } else {
            // Content written in place.
            auto data = std::make_shared<ByteBuffer>();
            if (!Base64::decode(m_text.view(), *data))
                return fail(InterchangeError::BadXml);
            m_binaries.push_back({m_key, {}, std::move(data)});
        }
        m_binaryRef = DLString();
        return kContinue;
    }

    void endEntryMember(std::u16string_view n)
    {
        if (n == u"IconID")
            m_entry->icon = m_text.toInt();
        else if (n == u"Tags")
            m_tags = m_text;
    }

    void endEntryTime(std::u16string_view n)
    {
        if (n == u"CreationTime")
            m_entry->created = parseTime(m_text);
        else if (n == u"LastModificationTime")
            m_entry->modified = parseTime(m_text);
        else if (n == u"ExpiryTime")
            m_expiryTime = parseTime(m_text);
        else if (n == u"Expires")
            m_expires = isTrue(m_text);
    }

    void endGroupMember(std::u16string_view n)
    {
        if (n == u"Name")
            m_groups.back().name = m_text;
        else if (n == u"IconID")
            m_groups.back().icon = m_text.toInt();
        else if (n == u"UUID")
            m_groupUuids.back() = m_text;
    }

    int endEntry()
    {
        ImportedEntry& entry = *m_entry;
        // Empty standard fields are dropped. The map yields the rest as user name, password, URL,
        // notes; the custom fields follow in document order, empty ones included.
        for (auto& [index, field] : m_standard)
            if (!field.value.isEmpty())
                entry.fields.push_back(std::move(field));
        for (ImportedField& field : m_custom)
            entry.fields.push_back(std::move(field));
        entry.add(DLString(ImportedEntry::kTags), m_tags);
        m_tags = DLString();
        // The time counts only together with the Expires flag. One that could not be read, or that
        // lies before 1970, is negative and left out.
        if (m_expires && m_expiryTime >= 0) {
            char text[32];
            const time_t t = static_cast<time_t>(m_expiryTime);
            std::tm tm{};
            gmtime_r(&t, &tm);
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
            entry.add(DLString(ImportedEntry::kExpires), DLString::fromUtf8(text));
        }
        // Without user name, password, URL and custom fields the entry becomes a note; tags and
        // expiry have no say. m_custom can still be asked, as moving its elements out did not
        // change its size.
        if (entry.value(ImportedEntry::kUserName).isEmpty() && entry.value(ImportedEntry::kPassword).isEmpty() &&
            entry.value(ImportedEntry::kUrl).isEmpty() && m_custom.empty())
            entry.kind = ImportedEntry::Note;
        for (PendingBinary& binary : m_binaries) {
            std::shared_ptr<const ByteBuffer> content = resolve(binary);
            if (content)
                entry.attachments.push_back({binary.name, std::move(content)});
            else
                ++m_out.attachmentsMissing; // names a binary the file does not hold
        }
        // An entry directly under Root has no group to go to and makes the document invalid.
        if (m_groups.empty())
            return fail(InterchangeError::BadXml);
        m_groups.back().entries.push_back(std::move(entry));
        m_binaries.clear();
        m_entry.reset();
        return kContinue;
    }

    // Child groups have already closed and joined this one, so leaving out the recycle bin drops
    // its whole subtree, and countEntries can count it. The UUID is compared with what Meta has
    // given so far, so Meta has to precede the groups.
    void endGroup()
    {
        ImportedGroup group = std::move(m_groups.back());
        const DLString uuid = m_groupUuids.back();
        m_groups.pop_back();
        m_groupUuids.pop_back();
        if (m_recycleBinEnabled && !uuid.isEmpty() && uuid == m_recycleBin) {
            m_out.recycledLeftOut += countEntries(group);
            return;
        }
        if (m_groups.empty()) {
            m_out.root = std::move(group);
            m_haveRoot = true;
        } else
            m_groups.back().groups.push_back(std::move(group));
    }

public:
    bool haveRoot() const { return m_haveRoot; }

private:
    struct PendingBinary {
        DLString name;
        DLString ref;
        std::shared_ptr<const ByteBuffer> data;
    };
    static size_t countEntries(const ImportedGroup& group)
    {
        size_t n = group.entries.size();
        for (const ImportedGroup& child : group.groups)
            n += countEntries(child);
        return n;
    }

    // KDBX 4 entries name a binary of the inner header by its index; KDBX 3.1
    // and XML exports one of the document's Meta binaries by its ID.
    std::shared_ptr<const ByteBuffer> resolve(const PendingBinary& binary) const
    {
        if (binary.data)
            return binary.data;
        // A pool that is not empty is used alone: an index outside it counts as missing and does
        // not fall back on the Meta binaries.
        if (!m_pool.empty()) {
            const int32_t index = binary.ref.toInt();
            if (index >= 0 && static_cast<size_t>(index) < m_pool.size())
                return m_pool[static_cast<size_t>(index)];
            return nullptr;
        }
        if (auto it = m_metaBinaries.find(binary.ref.toUtf8()); it != m_metaBinaries.end())
            return it->second;
        return nullptr;
    }

    InnerStream* m_stream;
    const std::vector<std::shared_ptr<const ByteBuffer>>& m_pool;
    ImportedData& m_out;

    std::vector<DLString> m_path;
    DLString m_text;
    bool m_protected = false;
    bool m_protectedInMemory = false;
    DLString m_key;
    DLString m_customKey;

    std::vector<ImportedGroup> m_groups;
    std::vector<DLString> m_groupUuids;
    bool m_haveRoot = false;
    DLString m_recycleBin;
    bool m_recycleBinEnabled = false;

    std::optional<ImportedEntry> m_entry;
    std::map<int, ImportedField> m_standard;
    std::vector<ImportedField> m_custom;
    DLString m_tags;
    bool m_expires = false;
    int64_t m_expiryTime = -1;
    int m_historyDepth = 0;
    size_t m_historyEntries = 0;
    size_t m_entryTotal = 0;

    DLString m_binaryId;
    bool m_binaryCompressed = false;
    DLString m_binaryRef;
    std::vector<PendingBinary> m_binaries;
    std::map<std::string, std::shared_ptr<const ByteBuffer>> m_metaBinaries;
};

} // namespace

InterchangeError KeePassXmlReader::read(const uint8_t* data, size_t size, InnerStream* stream,
                                        const std::vector<std::shared_ptr<const ByteBuffer>>& pool, ImportedData& out)
{
    if (size > kLargestDocument)
        return InterchangeError::FileTooLarge;
    std::unique_ptr<XmlParser> parser = XmlParser::create();
    if (!parser)
        return InterchangeError::BadXml;
    // Filled apart, so that a failed read hands out nothing.
    ImportedData read;
    // The caller may set these two beforehand. They are carried over because the move at the end
    // replaces the whole of out.
    read.encryptedSource = out.encryptedSource;
    read.sourceName = out.sourceName.isEmpty() ? DLString(u"KeePass") : out.sourceName;
    Handler handler(stream, pool, read);
    const int rc = parser->parse(data, size, handler);
    // The handler's result names the cause more exactly than the parser's return code, so it is
    // asked first. A document that parses but closes no root group is refused too.
    if (handler.result != InterchangeError::Ok)
        return handler.result;
    if (rc != 0 || !handler.haveRoot())
        return InterchangeError::BadXml;
    handler.finish();
    out = std::move(read);
    return InterchangeError::Ok;
}
