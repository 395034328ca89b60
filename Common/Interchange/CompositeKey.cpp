/*
 * Builds the 32-byte key that KeePass databases derive from a password, a key file or both. The
 * password is reduced to its SHA-256 hash and the key file to 32 bytes, found by trying the known
 * formats in turn. Each part has its own buffer, so they can be set in either order; raw() then
 * joins those present and hashes the result.
 */
#include "Common/Interchange/CompositeKey.h"

#include <string>
#include <string_view>

#include "Common/DataLib/FileReader.h"
#include "Common/DataLib/SecureWipe.h"
#include "Common/Interchange/Base64.h"
#include "Common/Interchange/KdbxCrypto.h"

namespace {

// 64 * 2^20 bytes, or 64 MiB; larger files are refused before memory is set aside for them.
constexpr size_t kLargestKeyFile = size_t(64) << 20;

int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hexadecimal text (white space skipped) into bytes; false for anything else.
bool decodeHex(std::string_view text, ByteBuffer& out)
{
    out.clear();
    // Holds the first digit of a pair, or -1 between pairs. "4A" gives 4 * 16 + 10 = 74; an odd
    // number of digits leaves a value here, and the final test turns that into a failure.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        if (high < 0)
            high = d;
        else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    return high < 0;
}

// The text between <tag ...> and </tag>, with the start tag's attributes.
bool elementText(std::string_view doc, std::string_view tag, std::string_view& text, std::string_view& attributes)
{
    const std::string open = "<" + std::string(tag);
    size_t start = doc.find(open);
    while (start != std::string_view::npos) {
        // The character after the name must end it, so a search for Data passes over a tag such as
        // <DataSet>.
        const char after = start + open.size() < doc.size() ? doc[start + open.size()] : '\0';
        if (after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n')
            break;
        start = doc.find(open, start + 1);
    }
    if (start == std::string_view::npos)
        return false;
    const size_t close = doc.find('>', start);
    if (close == std::string_view::npos)
        return false;
    attributes = doc.substr(start + open.size(), close - start - open.size());
    const size_t end = doc.find("</" + std::string(tag) + ">", close);
    if (end == std::string_view::npos)
        return false;
    // Both results are views into doc and stay valid only as long as its text does.
    text = doc.substr(close + 1, end - close - 1);
    return true;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// NotXml lets addKeyFile() go on to the other formats, while Damaged stops it, so that a broken
// XML key file is reported instead of being hashed as an ordinary file.
enum class XmlKey { NotXml, Ok, Damaged };

XmlKey readXmlKeyFile(std::string_view doc, ByteBuffer& key)
{
    std::string_view version;
    std::string_view data;
    std::string_view ignored;
    std::string_view dataAttributes;
    if (doc.find("<KeyFile") == std::string_view::npos)
        return XmlKey::NotXml;
    if (!elementText(doc, "Version", version, ignored) || !elementText(doc, "Data", data, dataAttributes))
        return XmlKey::Damaged;
    version = trim(version);
    // Version 1 files hold the key as Base64, version 2 files as hexadecimal digits; either way it
    // must come to exactly 32 bytes.
    if (version.substr(0, 2) == "1.") {
        if (!Base64::decode(trim(data), key) || key.size() != 32)
            return XmlKey::Damaged;
        return XmlKey::Ok;
    }
    if (version.substr(0, 2) == "2.") {
        if (!decodeHex(data, key) || key.size() != 32)
            return XmlKey::Damaged;
        const size_t hashAt = dataAttributes.find("Hash=\"");
        // The Hash attribute is optional. When present, it must be eight hexadecimal digits equal
        // to the first four bytes of the key's SHA-256, which catches typing errors in the key.
        if (hashAt != std::string_view::npos) {
            // Skips the six characters of Hash=" to reach the value.
            const size_t valueStart = hashAt + 6;
            const size_t valueEnd = dataAttributes.find('"', valueStart);
            ByteBuffer expected;
            if (valueEnd == std::string_view::npos ||
                !decodeHex(dataAttributes.substr(valueStart, valueEnd - valueStart), expected) || expected.size() != 4)
                return XmlKey::Damaged;
            uint8_t digest[32];
            KdbxCrypto::sha256(key.data(), key.size(), digest);
            if (!std::equal(expected.begin(), expected.end(), digest))
                return XmlKey::Damaged;
        }
        return XmlKey::Ok;
    }
    return XmlKey::Damaged;
}

} // namespace

CompositeKey::~CompositeKey() = default;

void CompositeKey::setPassword(const DLString& password)
{
    m_password.clear();
    // An empty password leaves the buffer empty and so adds nothing to the composite key, which
    // differs from adding the hash of an empty string.
    if (password.isEmpty())
        return;
    std::string utf8 = password.toUtf8();
    m_password.resize(32);
    KdbxCrypto::sha256(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), m_password.data());
    // Overwrites the plain UTF-8 copy before the string gives its memory back.
    secureWipe(utf8.data(), utf8.size());
}

InterchangeError CompositeKey::addKeyFile(const ByteBuffer& content)
{
    // Cleared first, so a damaged file leaves no key from an earlier call behind.
    m_keyFile.clear();
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    ByteBuffer key;
    switch (readXmlKeyFile(text, key)) {
    case XmlKey::Ok: m_keyFile = key; return InterchangeError::Ok;
    case XmlKey::Damaged: return InterchangeError::KeyFileUnreadable;
    case XmlKey::NotXml: break;
    }
    // Exactly 32 bytes are taken as the key itself, without hashing.
    if (content.size() == 32) {
        m_keyFile = content;
        return InterchangeError::Ok;
    }
    // 64 digits make 32 bytes. If some of the 64 characters are white space or not hexadecimal,
    // the file falls through to the hash below.
    if (content.size() == 64 && decodeHex(text, key) && key.size() == 32) {
        m_keyFile = key;
        return InterchangeError::Ok;
    }
    // Any other content, even an empty file, serves as a key through its SHA-256.
    m_keyFile.resize(32);
    KdbxCrypto::sha256(content.data(), content.size(), m_keyFile.data());
    return InterchangeError::Ok;
}

InterchangeError CompositeKey::addKeyFilePath(const std::string& path)
{
    FileReader reader;
    if (reader.open(path) != 0 || reader.size() > kLargestKeyFile)
        return InterchangeError::KeyFileUnreadable;
    ByteBuffer content(static_cast<size_t>(reader.size()));
    if (!reader.readExact(content.data(), content.size()))
        return InterchangeError::KeyFileUnreadable;
    return addKeyFile(content);
}

// Hashes 0, 32 or 64 bytes, depending on which parts are set. The password part must come before
// the key file part, as swapping them would give a different key and existing databases would no
// longer open.
void CompositeKey::raw(uint8_t out[32]) const
{
    ByteBuffer joined;
    joined.insert(joined.end(), m_password.begin(), m_password.end());
    joined.insert(joined.end(), m_keyFile.begin(), m_keyFile.end());
    KdbxCrypto::sha256(joined.data(), joined.size(), out);
}
