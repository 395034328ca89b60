#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One-time codes of authenticator apps: TOTP (RFC 6238) and HOTP (RFC 4226),
// and the five-letter codes of Steam.
//
// A code is described by an otpauth URI, the form authenticator QR codes
// carry:
//   otpauth://totp/Issuer:account?secret=BASE32&issuer=Issuer&algorithm=SHA1
//       &digits=6&period=30
//   otpauth://hotp/account?secret=BASE32&counter=0
// or by a bare Base32 secret, which takes the usual defaults (TOTP, SHA-1,
// 6 digits, 30 seconds). "steam://BASE32" and the parameter encoder=steam
// give Steam codes. The secret is held in memory that is wiped when the
// object goes.
class OneTimeCode {
public:
    enum Type { Totp, Hotp, Steam };
    enum Algorithm { Sha1, Sha256, Sha512 };

    enum ParseResult : int {
        Ok = 0,
        Empty,            // nothing given
        NotOtpUri,        // a URI of another scheme
        UnknownType,      // otpauth://something other than totp or hotp
        MissingSecret,    // no secret parameter
        BadSecret,        // the secret is not Base32, or decodes to nothing
        UnknownAlgorithm, // algorithm other than SHA1, SHA256, SHA512
        BadDigits,        // digits outside 6..8
        BadPeriod,        // period not a whole number of seconds in 1..86400
        BadCounter,       // counter missing from an HOTP URI, or not a number
        BadEscape,        // a broken %-escape in the URI
    };

    static constexpr int kMinDigits = 6;
    static constexpr int kMaxDigits = 8;
    static constexpr int kSteamDigits = 5;
    static constexpr int kMaxPeriod = 86400;

    OneTimeCode() = default;
    OneTimeCode(const OneTimeCode& other) = default;
    OneTimeCode& operator=(const OneTimeCode& other);
    ~OneTimeCode();

    // English text of a parse result, for messages.
    static const char* parseResultText(ParseResult result) noexcept;

    // Reads an otpauth or steam URI, or a bare Base32 secret (spaces, dashes
    // and padding allowed, any letter case). Leading and trailing white
    // space is ignored. On failure out is left unchanged.
    [[nodiscard]] static ParseResult parse(std::string_view text, OneTimeCode& out);
    // A value that is meant as an otpauth URI (whether it parses or not):
    // it begins with "otpauth://" in any letter case, after white space.
    static bool isOtpUri(std::string_view text);

    // Base32 (RFC 4648) without padding, upper case; and back. decodeBase32
    // ignores spaces, dashes, '=' padding and letter case, drops the bits
    // left over after the last whole byte (as authenticator apps do) and
    // returns false for any other character.
    static std::string encodeBase32(const std::vector<unsigned char>& bytes);
    [[nodiscard]] static bool decodeBase32(std::string_view text, std::vector<unsigned char>& out);

    // The code for a counter value (HOTP) or a moment (TOTP and Steam, in
    // seconds since 1970 UTC).
    std::string codeForCounter(uint64_t counter) const;
    std::string codeAt(int64_t unixSeconds) const;
    // The code shown now: TOTP and Steam by time, HOTP by its counter.
    std::string currentCode(int64_t unixSeconds) const;
    // Seconds until the TOTP code changes (1..period); 0 for HOTP.
    int secondsLeft(int64_t unixSeconds) const;

    // An otpauth URI for this code (the form stored in items).
    std::string toUri() const;

    Type type() const noexcept { return m_type; }
    Algorithm algorithm() const noexcept { return m_algorithm; }
    int digits() const noexcept { return m_digits; }
    int period() const noexcept { return m_period; }
    uint64_t counter() const noexcept { return m_counter; }
    const std::string& issuer() const noexcept { return m_issuer; }
    const std::string& account() const noexcept { return m_account; }
    const std::vector<unsigned char>& secret() const noexcept { return m_secret; }

    void setType(Type type) noexcept { m_type = type; }
    void setAlgorithm(Algorithm algorithm) noexcept { m_algorithm = algorithm; }
    void setDigits(int digits) noexcept { m_digits = digits; }
    void setPeriod(int period) noexcept { m_period = period; }
    void setCounter(uint64_t counter) noexcept { m_counter = counter; }
    void setSecret(std::vector<unsigned char> secret);
    void setIssuer(std::string issuer) { m_issuer = std::move(issuer); }
    void setAccount(std::string account) { m_account = std::move(account); }

private:
    void wipe() noexcept;
    // The dynamically truncated 31-bit value of RFC 4226 for a counter.
    uint32_t truncatedValue(uint64_t counter) const;

    Type m_type = Totp;
    Algorithm m_algorithm = Sha1;
    int m_digits = 6;
    int m_period = 30;
    uint64_t m_counter = 0;
    std::vector<unsigned char> m_secret;
    std::string m_issuer;
    std::string m_account;
};
