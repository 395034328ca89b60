/*
 * Reads one-time code settings from a bare Base32 secret or a URI, computes the codes and writes
 * the settings back as a URI. parse fills a local object and copies it to the caller only when
 * everything was accepted, so a failed parse leaves the caller's object as it was. Every code goes
 * through codeForCounter: time-based types first turn the time into a counter, while HOTP uses the
 * stored one. The secret is wiped when it is replaced and when the object is destroyed.
 */
#include "Common/DataLib/OneTimeCode.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Common/DataLib/SecureWipe.h"

namespace {

constexpr const char* kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// Holds exactly 26 characters, which the modulus in codeForCounter relies on.
constexpr const char* kSteamAlphabet = "23456789BCDFGHJKMNPQRTVWXY";

// Changes ASCII letters only, so comparisons do not depend on the locale.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Returns -1 for a character that is no hexadecimal digit; both cases of letter are accepted.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// %-decoding; '+' stays '+' (otpauth URIs are not form data, and Base32 has
// no '+'; labels written by apps use %20 for a space).
bool percentDecode(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the "%". "%41" passes and gives 4 * 16 + 1 = 65, the letter
        // A, while a text ending in "%4" is refused.
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string percentEncode(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, because a negative char would make the index into the hex digits negative;
        // byte 0xC3 becomes "%C3".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
            u == '_' || u == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

template <typename Number> bool parseNumber(std::string_view text, Number& out)
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be consumed, so "30s" fails, as does a number too large for the type.
    return error == std::errc() && end == text.data() + text.size();
}

const EVP_MD* digestOf(OneTimeCode::Algorithm algorithm)
{
    switch (algorithm) {
    case OneTimeCode::Sha256: return EVP_sha256();
    case OneTimeCode::Sha512: return EVP_sha512();
    case OneTimeCode::Sha1: break;
    }
    return EVP_sha1();
}

const char* algorithmName(OneTimeCode::Algorithm algorithm)
{
    switch (algorithm) {
    case OneTimeCode::Sha256: return "SHA256";
    case OneTimeCode::Sha512: return "SHA512";
    case OneTimeCode::Sha1: break;
    }
    return "SHA1";
}

} // namespace

OneTimeCode& OneTimeCode::operator=(const OneTimeCode& other)
{
    // Without this test, assigning an object to itself would wipe the secret before copying it.
    if (this != &other) {
        wipe();
        m_type = other.m_type;
        m_algorithm = other.m_algorithm;
        m_digits = other.m_digits;
        m_period = other.m_period;
        m_counter = other.m_counter;
        m_secret = other.m_secret;
        m_issuer = other.m_issuer;
        m_account = other.m_account;
    }
    return *this;
}

OneTimeCode::~OneTimeCode()
{
    wipe();
}

void OneTimeCode::wipe() noexcept
{
    // Wiping comes before clear, since afterwards the size is 0 and the old bytes could no longer
    // be reached through the vector.
    if (!m_secret.empty())
        secureWipe(m_secret.data(), m_secret.size());
    m_secret.clear();
}

void OneTimeCode::setSecret(std::vector<unsigned char> secret)
{
    // The old bytes are overwritten first, because the move assignment would release them as they
    // are.
    wipe();
    m_secret = std::move(secret);
}

const char* OneTimeCode::parseResultText(ParseResult result) noexcept
{
    switch (result) {
    case Ok: return "success";
    case Empty: return "no one-time code secret or otpauth:// URI given";
    case NotOtpUri: return "not an otpauth:// URI";
    case UnknownType: return "the URI is neither otpauth://totp/ nor otpauth://hotp/";
    case MissingSecret: return "the URI has no secret= parameter";
    case BadSecret: return "the secret is not valid Base32 (letters A-Z and digits 2-7)";
    case UnknownAlgorithm: return "unknown algorithm (use SHA1, SHA256 or SHA512)";
    case BadDigits: return "the number of digits must be 6, 7 or 8";
    case BadPeriod: return "the period must be a whole number of seconds from 1 to 86400";
    case BadCounter: return "an HOTP URI needs a counter= parameter with a whole number";
    case BadEscape: return "the URI holds a broken %-escape";
    }
    return "unknown result";
}

bool OneTimeCode::isOtpUri(std::string_view text)
{
    return startsWithIgnoringCase(trimmed(text), "otpauth://");
}

// Takes 5 bits at a time from the top and writes no "=" padding. The single byte 0x66 (01100110)
// gives 01100 = 12, "M", then the remaining 110 filled up to 11000 = 24, "Y".
std::string OneTimeCode::encodeBase32(const std::vector<unsigned char>& bytes)
{
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (const unsigned char byte : bytes) {
        // Bits shifted out at the top have been written already: at most 4 are pending before a
        // byte is added, so 12 are in use at once.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            out += kBase32[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    if (bits > 0)
        out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

// Ignores spaces, tabs and hyphens, so a secret may be typed in groups. Returns false with out
// unchanged on a bad character; an empty text succeeds with no bytes, so callers must test for
// that themselves.
bool OneTimeCode::decodeBase32(std::string_view text, std::vector<unsigned char>& out)
{
    std::vector<unsigned char> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '\t')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding)
            return false; // data after padding
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        const char* at = std::strchr(kBase32, upper);
        // strchr also finds the terminating zero of the alphabet, so a zero character in the input
        // has to be refused separately.
        if (at == nullptr || upper == '\0')
            return false;
        buffer = (buffer << 5) | static_cast<uint32_t>(at - kBase32);
        bits += 5;
        // At most 7 bits are pending before a character adds 5, so one byte per round is enough.
        // "MY" collects 10 bits, gives 0x66 and leaves 2 bits, which are dropped.
        if (bits >= 8) {
            bytes.push_back(static_cast<unsigned char>((buffer >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    buffer = 0;
    if (!out.empty())
        secureWipe(out.data(), out.size());
    // After the swap bytes holds the previous content of out.
    out.swap(bytes);
    if (!bytes.empty())
        secureWipe(bytes.data(), bytes.size());
    return true;
}

OneTimeCode::ParseResult OneTimeCode::parse(std::string_view input, OneTimeCode& out)
{
    const std::string_view text = trimmed(input);
    if (text.empty())
        return Empty;

    OneTimeCode code;
    const bool steamScheme = startsWithIgnoringCase(text, "steam://");
    // Text without "://" is taken as a secret, so a mistyped one is reported as BadSecret rather
    // than NotOtpUri.
    if (steamScheme || text.find("://") == std::string_view::npos) {
        // A bare secret (or steam://SECRET) with the usual defaults.
        const std::string_view secretText = steamScheme ? text.substr(8) : text;
        std::vector<unsigned char> secret;
        if (!decodeBase32(secretText, secret) || secret.empty())
            return BadSecret;
        code.setSecret(std::move(secret));
        if (steamScheme) {
            code.m_type = Steam;
            code.m_digits = kSteamDigits;
            code.m_issuer = "Steam";
        }
        out = code;
        return Ok;
    }
    if (!startsWithIgnoringCase(text, "otpauth://"))
        return NotOtpUri;

    std::string_view rest = text.substr(10);
    const size_t slash = rest.find('/');
    const size_t question = rest.find('?');
    // npos is the largest value, so min picks whichever separator exists or comes first; with
    // neither, the whole rest is the type. "totp/Name?secret=..." gives "totp".
    const std::string_view typeText = rest.substr(0, std::min(slash, question));
    if (equalsIgnoringCase(typeText, "totp"))
        code.m_type = Totp;
    else if (equalsIgnoringCase(typeText, "hotp"))
        code.m_type = Hotp;
    else
        return UnknownType;

    std::string_view label;
    // A slash after the question mark belongs to a parameter: "totp?issuer=a/b" has no label.
    if (slash != std::string_view::npos && (question == std::string_view::npos || slash < question))
        label =
            rest.substr(slash + 1, question == std::string_view::npos ? std::string_view::npos : question - slash - 1);
    // "Issuer:account", split at the first colon as written (an escaped
    // colon belongs to the name); the issuer parameter, when given, wins.
    {
        const size_t colon = label.find(':');
        std::string issuer;
        std::string account;
        if (!percentDecode(colon == std::string_view::npos ? label : label.substr(colon + 1), account))
            return BadEscape;
        if (colon != std::string_view::npos) {
            if (!percentDecode(label.substr(0, colon), issuer))
                return BadEscape;
            // Trimming follows decoding, so the "%20" in "Example:%20alice" does not end up in the
            // account name.
            code.m_issuer = std::string(trimmed(issuer));
            code.m_account = std::string(trimmed(account));
        } else {
            code.m_account = std::string(trimmed(account));
        }
    }

    bool haveSecret = false;
    bool haveCounter = false;
    bool steam = false;
    const std::string_view query = question == std::string_view::npos ? std::string_view() : rest.substr(question + 1);
    size_t start = 0;
    // Parameters may come in any order, and a repeated one replaces the earlier value. Empty
    // pairs, as in "a=1&&b=2" or after a trailing "&", are skipped.
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) {
            if (end == query.size())
                break;
            continue;
        }
        // A parameter without "=" gets an empty value, so a lone "secret" ends in BadSecret.
        const size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        std::string value;
        if (!percentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), value))
            return BadEscape;
        const std::string_view v = trimmed(value);
        if (equalsIgnoringCase(key, "secret")) {
            std::vector<unsigned char> secret;
            const bool decoded = decodeBase32(v, secret);
            // Done before the result is tested, so the decoded text is wiped on the failing path
            // too. v points into value and must not be read as the secret after this.
            secureWipe(value.data(), value.size());
            if (!decoded || secret.empty())
                return BadSecret;
            code.setSecret(std::move(secret));
            haveSecret = true;
        } else if (equalsIgnoringCase(key, "issuer")) {
            code.m_issuer = std::string(v);
        } else if (equalsIgnoringCase(key, "algorithm")) {
            if (equalsIgnoringCase(v, "SHA1") || equalsIgnoringCase(v, "SHA-1"))
                code.m_algorithm = Sha1;
            else if (equalsIgnoringCase(v, "SHA256") || equalsIgnoringCase(v, "SHA-256"))
                code.m_algorithm = Sha256;
            else if (equalsIgnoringCase(v, "SHA512") || equalsIgnoringCase(v, "SHA-512"))
                code.m_algorithm = Sha512;
            else
                return UnknownAlgorithm;
        } else if (equalsIgnoringCase(key, "digits")) {
            int digits = 0;
            // parseNumber accepts a minus sign for signed types; the range test is what turns
            // negative numbers away.
            if (!parseNumber(v, digits) || digits < kMinDigits || digits > kMaxDigits)
                return BadDigits;
            code.m_digits = digits;
        } else if (equalsIgnoringCase(key, "period")) {
            int period = 0;
            if (!parseNumber(v, period) || period < 1 || period > kMaxPeriod)
                return BadPeriod;
            code.m_period = period;
        } else if (equalsIgnoringCase(key, "counter")) {
            uint64_t counter = 0;
            if (!parseNumber(v, counter))
                return BadCounter;
            code.m_counter = counter;
            haveCounter = true;
        } else if (equalsIgnoringCase(key, "encoder")) {
            steam = equalsIgnoringCase(v, "steam");
        }
        // Other parameters (image, color, ...) are kept by no one and ignored.
        if (end == query.size())
            break;
    }
    if (!haveSecret)
        return MissingSecret;
    // Checked after the loop because the counter may stand anywhere in the query. A TOTP URI may
    // carry one without needing it.
    if (code.m_type == Hotp && !haveCounter)
        return BadCounter;
    // Applied last so that a digits parameter before or after "encoder=steam" cannot override the
    // Steam length. For HOTP the encoder has no effect.
    if (steam && code.m_type == Totp) {
        code.m_type = Steam;
        code.m_digits = kSteamDigits;
    }
    out = code;
    return Ok;
}

// Computes the HMAC of the counter and cuts a 31-bit number out of it by the dynamic truncation of
// HOTP; codeForCounter turns that number into characters.
uint32_t OneTimeCode::truncatedValue(uint64_t counter) const
{
    unsigned char message[8];
    // The counter is hashed as 8 bytes, highest first, whatever the machine's byte order: counter
    // 1 gives seven zero bytes and then 1.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<unsigned char>(counter & 0xFF);
        counter >>= 8;
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    if (HMAC(digestOf(m_algorithm), m_secret.data(), static_cast<int>(m_secret.size()), message, sizeof message, mac,
             &macLength) == nullptr ||
        macLength < 20)
        return 0;
    // The low four bits of the last byte choose where to read. The offset is at most 15, so the
    // last byte read is number 18, inside the 20 bytes required above.
    const unsigned offset = mac[macLength - 1] & 0x0F;
    // The top bit is cleared to keep the value below 2^31: bytes 92 01 02 03 (hexadecimal) give
    // 0x12010203.
    const uint32_t value = (static_cast<uint32_t>(mac[offset] & 0x7F) << 24) |
                           (static_cast<uint32_t>(mac[offset + 1]) << 16) |
                           (static_cast<uint32_t>(mac[offset + 2]) << 8) | static_cast<uint32_t>(mac[offset + 3]);
    secureWipe(mac, sizeof mac);
    return value;
}

// Returns an empty text when there is no secret, which callers can tell from a code.
std::string OneTimeCode::codeForCounter(uint64_t counter) const
{
    if (m_secret.empty())
        return {};
    uint32_t value = truncatedValue(counter);
    if (m_type == Steam) {
        std::string code;
        for (int i = 0; i < kSteamDigits; ++i) {
            // The lowest base-26 digit is written first: value 53 gives 53 % 26 = 1, "3", then 2,
            // "4", and "2" for each place left.
            code += kSteamAlphabet[value % 26];
            value /= 26;
        }
        return code;
    }
    // Keeps the power of ten below within 32 bits whatever length is stored; 8 digits need
    // 100000000.
    const int digits = std::clamp(m_digits, kMinDigits, kMaxDigits);
    uint32_t modulus = 1;
    for (int i = 0; i < digits; ++i)
        modulus *= 10;
    std::string code = std::to_string(value % modulus);
    // Leading zeros are part of the code: 1234000042 with 6 digits leaves 42, written as "000042".
    if (code.size() < static_cast<size_t>(digits))
        code.insert(0, static_cast<size_t>(digits) - code.size(), '0');
    return code;
}

std::string OneTimeCode::codeAt(int64_t unixSeconds) const
{
    // A stored period of 0 or less counts as 1, which keeps the division valid.
    const int64_t period = std::max(1, m_period);
    const int64_t seconds = std::max<int64_t>(0, unixSeconds);
    // Each period has one counter: with 30 seconds, times 30 to 59 give 1 and 60 gives 2. Times
    // before 1970 count as 0.
    return codeForCounter(static_cast<uint64_t>(seconds / period));
}

// For HOTP the time is ignored and the stored counter is not advanced, so repeated calls give the
// same code.
std::string OneTimeCode::currentCode(int64_t unixSeconds) const
{
    return m_type == Hotp ? codeForCounter(m_counter) : codeAt(unixSeconds);
}

int OneTimeCode::secondsLeft(int64_t unixSeconds) const
{
    if (m_type == Hotp)
        return 0;
    const int64_t period = std::max(1, m_period);
    const int64_t seconds = std::max<int64_t>(0, unixSeconds);
    // Runs from the full period down to 1 and is never 0 for a time-based code: with 30 seconds,
    // time 59 gives 1 and time 60 gives 30. The 0 above therefore marks HOTP alone.
    return static_cast<int>(period - seconds % period);
}

// Writes a URI that parse can read, leaving out values equal to the defaults.
std::string OneTimeCode::toUri() const
{
    std::string uri = m_type == Hotp ? "otpauth://hotp/" : "otpauth://totp/";
    // The separating colon is added unescaped, while one inside a name becomes "%3A", so parse
    // splits the label at the right place.
    if (!m_issuer.empty())
        uri += percentEncode(m_issuer) + ":";
    uri += percentEncode(m_account);
    std::string secret = encodeBase32(m_secret);
    // The Base32 text has no padding and only letters and digits, so it needs no escaping.
    uri += "?secret=" + secret;
    secureWipe(secret.data(), secret.size());
    if (!m_issuer.empty())
        uri += "&issuer=" + percentEncode(m_issuer);
    // Steam is written as TOTP plus the encoder parameter, from which parse restores both type and
    // length; digits are therefore not written.
    if (m_type == Steam) {
        uri += "&encoder=steam";
        if (m_period != 30)
            uri += "&period=" + std::to_string(m_period);
        return uri;
    }
    if (m_algorithm != Sha1)
        uri += std::string("&algorithm=") + algorithmName(m_algorithm);
    if (m_digits != 6)
        uri += "&digits=" + std::to_string(m_digits);
    // HOTP always gets its counter, even 0, because parse refuses an HOTP URI without one.
    if (m_type == Hotp)
        uri += "&counter=" + std::to_string(m_counter);
    else if (m_period != 30)
        uri += "&period=" + std::to_string(m_period);
    return uri;
}
