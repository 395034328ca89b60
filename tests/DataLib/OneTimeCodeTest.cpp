/*
 * Checks one-time codes from three sides: the computed values, the text forms they are read from
 * and written to, and the countdown to the next code. Values are compared with published vectors
 * through codeForCounter, which takes the counter directly, and codeAt, which derives it from a
 * Unix time and the period. Parsing fills a code object passed in by the caller and reports a
 * result; a refused text must leave that object as it was. The tests share no state: each builds
 * its own codes, either by setters through a small helper or by parsing.
 */
#include "Common/DataLib/OneTimeCode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Copies the characters only, without a terminating zero, which would otherwise become part of the
// secret and change each code.
std::vector<unsigned char> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Period and counter keep their defaults; the tests below rely on a default period of 30 seconds.
OneTimeCode codeWith(const std::string& seed, OneTimeCode::Type type, OneTimeCode::Algorithm algorithm, int digits)
{
    OneTimeCode code;
    code.setSecret(bytesOf(seed));
    code.setType(type);
    code.setAlgorithm(algorithm);
    code.setDigits(digits);
    return code;
}

// RFC 4226, appendix D: the HOTP values of the secret "12345678901234567890"
// for the counters 0 to 9.
TEST(OneTimeCodeTest, HotpValuesOfTheRfc4226Appendix)
{
    const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                              "254676", "287922", "162583", "399871", "520489"};
    // The object is const: asking for the code of a counter does not move the counter stored in
    // it, so the loop can ask in any order.
    const OneTimeCode code = codeWith("12345678901234567890", OneTimeCode::Hotp, OneTimeCode::Sha1, 6);
    for (uint64_t counter = 0; counter < 10; ++counter)
        EXPECT_EQ(code.codeForCounter(counter), expected[counter]) << "counter " << counter;
}

// RFC 6238, appendix B: eight-digit TOTP values, 30-second steps, one seed
// per hash (20, 32 and 64 bytes of the ASCII digits).
TEST(OneTimeCodeTest, TotpValuesOfTheRfc6238Appendix)
{
    struct Row {
        // Needs 64 bits: the last row, 20000000000, does not fit in 32.
        int64_t time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    const Row table[] = {
        {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
    };
    const OneTimeCode sha1 = codeWith("12345678901234567890", OneTimeCode::Totp, OneTimeCode::Sha1, 8);
    const OneTimeCode sha256 = codeWith("12345678901234567890123456789012", OneTimeCode::Totp, OneTimeCode::Sha256, 8);
    const OneTimeCode sha512 = codeWith("1234567890123456789012345678901234567890123456789012345678901234",
                                        OneTimeCode::Totp, OneTimeCode::Sha512, 8);
    // Time 59 lies in step 59 / 30 = 1, so the SHA-1 value 94287082 ends in 287082, the HOTP value
    // of counter 1 for the same secret. The second row starts with a zero, which must be kept:
    // codes are compared as text, not as numbers.
    for (const Row& row : table) {
        EXPECT_EQ(sha1.codeAt(row.time), row.sha1) << row.time;
        EXPECT_EQ(sha256.codeAt(row.time), row.sha256) << row.time;
        EXPECT_EQ(sha512.codeAt(row.time), row.sha512) << row.time;
    }
}

TEST(OneTimeCodeTest, SixAndSevenDigitsAreTheLowDigitsOfTheSameValue)
{
    OneTimeCode code = codeWith("12345678901234567890", OneTimeCode::Totp, OneTimeCode::Sha1, 6);
    // The eight-digit value for this time is 94287082; six digits keep 287082 and seven keep
    // 4287082. Cutting from the left end instead would give 942870.
    EXPECT_EQ(code.codeAt(59), "287082");
    code.setDigits(7);
    EXPECT_EQ(code.codeAt(59), "4287082");
    // From 07081804 the leading zero falls away at seven digits.
    EXPECT_EQ(code.codeAt(1111111109), "7081804");
}

// A Steam code can come from its own scheme with the bare secret, or from an ordinary TOTP URI
// with encoder=steam. Both must give the same type and the same code for the same time.
TEST(OneTimeCodeTest, SteamCodesAreFiveLettersOfSteamsAlphabet)
{
    OneTimeCode code;
    ASSERT_EQ(OneTimeCode::parse("steam://63BEDWCQZKTQWPESARIERL5DTTQFCJTK", code), OneTimeCode::Ok);
    EXPECT_EQ(code.type(), OneTimeCode::Steam);
    EXPECT_EQ(code.codeAt(1511200518), "FR8RV");
    EXPECT_EQ(code.codeAt(1511200714), "9P3VP");
    // A fresh object, so that the Steam type can only come from the encoder parameter and not from
    // the first parse.
    OneTimeCode viaEncoder;
    ASSERT_EQ(OneTimeCode::parse("otpauth://totp/Steam:me?secret=63BEDWCQZKTQWPESARIERL5DTTQFCJTK&issuer=Steam"
                                 "&encoder=steam",
                                 viaEncoder),
              OneTimeCode::Ok);
    EXPECT_EQ(viaEncoder.type(), OneTimeCode::Steam);
    EXPECT_EQ(viaEncoder.codeAt(1511200518), "FR8RV");
}

// The value is the period minus the time's remainder: with 30 seconds, 29 gives 30 - 29 = 1 and 30
// gives 30 - 0 = 30. A time-based code therefore never shows 0 seconds left.
TEST(OneTimeCodeTest, CountdownRunsFromThePeriodDownToOne)
{
    OneTimeCode code = codeWith("12345678901234567890", OneTimeCode::Totp, OneTimeCode::Sha1, 6);
    EXPECT_EQ(code.secondsLeft(0), 30);
    EXPECT_EQ(code.secondsLeft(29), 1);
    EXPECT_EQ(code.secondsLeft(30), 30);
    EXPECT_EQ(code.secondsLeft(59), 1);
    code.setPeriod(60);
    EXPECT_EQ(code.secondsLeft(59), 1);
    // 61 % 60 = 1, so 60 - 1 = 59 seconds remain.
    EXPECT_EQ(code.secondsLeft(61), 59);
    // A 60-second code changes at the full minute, not every 30 seconds.
    EXPECT_EQ(code.codeAt(60), code.codeAt(119));
    // 60 / 60 and 119 / 60 are both step 1, while 120 / 60 is step 2.
    EXPECT_NE(code.codeAt(119), code.codeAt(120));
    // A counter-based code does not expire with time, so 0 stands for no countdown.
    code.setType(OneTimeCode::Hotp);
    EXPECT_EQ(code.secondsLeft(59), 0);
}

// Each character carries 5 bits: "f" has 8 bits and needs two characters, "fooba" has 40 and fills
// exactly eight. The encoder must write no padding, while the decoder takes text with or without
// it.
TEST(OneTimeCodeTest, Base32RoundTripAndTolerance)
{
    // The test vectors of RFC 4648, without padding.
    struct Row {
        const char* plain;
        const char* encoded;
    };
    const Row table[] = {{"f", "MY"},         {"fo", "MZXQ"},        {"foo", "MZXW6"},
                         {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"}};
    for (const Row& row : table) {
        EXPECT_EQ(OneTimeCode::encodeBase32(bytesOf(row.plain)), row.encoded);
        std::vector<unsigned char> back;
        ASSERT_TRUE(OneTimeCode::decodeBase32(row.encoded, back));
        EXPECT_EQ(back, bytesOf(row.plain));
    }
    std::vector<unsigned char> out;
    // Lower case, spaces, dashes and closing padding are all passed over, as people copy secrets
    // in groups.
    ASSERT_TRUE(OneTimeCode::decodeBase32("mzxw 6ytb-oi======", out));
    EXPECT_EQ(out, bytesOf("foobar"));
    EXPECT_FALSE(OneTimeCode::decodeBase32("MZXW1", out)) << "1 is not a Base32 digit";
    EXPECT_FALSE(OneTimeCode::decodeBase32("MZ==XW", out)) << "data after padding";
}

// The common ways apps and sites write the URI, with what each must give.
TEST(OneTimeCodeTest, ParsesTheCommonUriVariants)
{
    struct Row {
        const char* text;
        OneTimeCode::Type type;
        OneTimeCode::Algorithm algorithm;
        int digits;
        int period;
        uint64_t counter;
        const char* issuer;
        const char* account;
    };
    // Between them the rows fix the defaults (SHA-1, 6 digits, 30 seconds, counter 0) and the
    // order of precedence for the issuer: the parameter wins over the label's prefix ("Label:me"
    // with issuer=Other gives Other), and the prefix serves when there is no parameter (Bank).
    // Scheme, type, parameter names and algorithm are read without regard to case, and an extra
    // parameter such as image does not stop the parse. Text without a scheme is taken as a bare
    // secret for a TOTP code.
    const Row table[] = {
        {"otpauth://totp/Example:alice@google.com?secret=JBFHX9CSUMMI2IFV&issuer=Example", OneTimeCode::Totp,
         OneTimeCode::Sha1, 6, 30, 0, "Example", "alice@google.com"},
        {"otpauth://totp/ACME%20Co:john.doe@email.com?secret=JBFHX9CSUMMI2IFV&issuer=ACME%20Co"
         "&algorithm=SHA1&digits=6&period=30",
         OneTimeCode::Totp, OneTimeCode::Sha1, 6, 30, 0, "ACME Co", "john.doe@email.com"},
        {"OTPAUTH://TOTP/alice?SECRET=jbakq3syrdoz7pza&Algorithm=sha256&Digits=8&Period=60", OneTimeCode::Totp,
         OneTimeCode::Sha256, 8, 60, 0, "", "alice"},
        {"otpauth://totp/?secret=JBFHX9CSUMMI2IFV&algorithm=SHA512&digits=7", OneTimeCode::Totp, OneTimeCode::Sha512, 7,
         30, 0, "", ""},
        {"otpauth://totp?secret=JBFHX9CSUMMI2IFV", OneTimeCode::Totp, OneTimeCode::Sha1, 6, 30, 0, "", ""},
        {"otpauth://hotp/Bank:bob?secret=JBFHX9CSUMMI2IFV&counter=42", OneTimeCode::Hotp, OneTimeCode::Sha1, 6, 30, 42,
         "Bank", "bob"},
        {"otpauth://totp/Label:me?issuer=Other&secret=JBSW%20Y3DP%20EHPK%203PXP&image=https%3A%2F%2Fx",
         OneTimeCode::Totp, OneTimeCode::Sha1, 6, 30, 0, "Other", "me"},
        {"  JBSW Y3DP EHPK 3PXP  ", OneTimeCode::Totp, OneTimeCode::Sha1, 6, 30, 0, "", ""},
        {"jbakq3syrdoz7pza====", OneTimeCode::Totp, OneTimeCode::Sha1, 6, 30, 0, "", ""},
    };
    for (const Row& row : table) {
        OneTimeCode code;
        // Stops here on a refusal, since the fields below would then only show the defaults.
        ASSERT_EQ(OneTimeCode::parse(row.text, code), OneTimeCode::Ok) << row.text;
        EXPECT_EQ(code.type(), row.type) << row.text;
        EXPECT_EQ(code.algorithm(), row.algorithm) << row.text;
        EXPECT_EQ(code.digits(), row.digits) << row.text;
        EXPECT_EQ(code.period(), row.period) << row.text;
        EXPECT_EQ(code.counter(), row.counter) << row.text;
        EXPECT_EQ(code.issuer(), row.issuer) << row.text;
        EXPECT_EQ(code.account(), row.account) << row.text;
        // Encoding the parsed bytes again drops case, spaces and padding, so one expected string
        // serves for all the rows.
        EXPECT_EQ(OneTimeCode::encodeBase32(code.secret()), "JBFHX9CSUMMI2IFV") << row.text;
    }
}

TEST(OneTimeCodeTest, RefusesBrokenInputWithAReason)
{
    struct Row {
        const char* text;
        OneTimeCode::ParseResult result;
    };
    // An absent secret and an empty one are told apart: MissingSecret against BadSecret. Digits
    // must be 6 to 8, a period must be a whole positive number with nothing after it, and an HOTP
    // URI must name its counter, as no default would match the other side. A broken percent escape
    // is reported as such even inside the secret. Text with no scheme counts as a secret, so
    // "password123" fails on its characters, not on its form.
    const Row table[] = {
        {"", OneTimeCode::Empty},
        {"   ", OneTimeCode::Empty},
        {"https://example.com/?secret=JBFHX9CSUMMI2IFV", OneTimeCode::NotOtpUri},
        {"otpauth://motp/x?secret=JBFHX9CSUMMI2IFV", OneTimeCode::UnknownType},
        {"otpauth://totp/x?issuer=Example", OneTimeCode::MissingSecret},
        {"otpauth://totp/x", OneTimeCode::MissingSecret},
        {"otpauth://totp/x?secret=", OneTimeCode::BadSecret},
        {"otpauth://totp/x?secret=NOT-BASE32!", OneTimeCode::BadSecret},
        {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=MD5", OneTimeCode::UnknownAlgorithm},
        {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=5", OneTimeCode::BadDigits},
        {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=9", OneTimeCode::BadDigits},
        {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=six", OneTimeCode::BadDigits},
        {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=0", OneTimeCode::BadPeriod},
        {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=-30", OneTimeCode::BadPeriod},
        {"otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=30s", OneTimeCode::BadPeriod},
        {"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV", OneTimeCode::BadCounter},
        {"otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV&counter=-1", OneTimeCode::BadCounter},
        {"otpauth://totp/a%2?secret=JBFHX9CSUMMI2IFV", OneTimeCode::BadEscape},
        {"otpauth://totp/a?secret=JBFHX9CSUMMI2IFV%G1", OneTimeCode::BadEscape},
        {"password123", OneTimeCode::BadSecret},
        {"steam://", OneTimeCode::BadSecret},
    };
    for (const Row& row : table) {
        OneTimeCode code;
        // Seven differs from the default of six, so a parse that reset the object before failing
        // would be noticed.
        code.setDigits(7);
        EXPECT_EQ(OneTimeCode::parse(row.text, code), row.result) << row.text;
        EXPECT_EQ(code.digits(), 7) << "a refused text leaves the code as it was: " << row.text;
        // Each result used in the table needs a text of its own in parseResultText, not the
        // fallback.
        EXPECT_STRNE(OneTimeCode::parseResultText(row.result), "unknown result");
    }
}

// Compares the second reading with the first, not the written URI with the input, because the two
// may differ: a bare secret comes back as a full URI.
TEST(OneTimeCodeTest, UriWrittenBackReadsAsTheSameCode)
{
    const char* uris[] = {
        "otpauth://totp/ACME%20Co:john?secret=HXDMVJECJJWSRB3HWIZR4IFUGFTMXBOZ&issuer=ACME%20Co",
        "otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&algorithm=SHA512&digits=8&period=45",
        "otpauth://hotp/Bank:bob?secret=JBFHX9CSUMMI2IFV&counter=7",
        "steam://63BEDWCQZKTQWPESARIERL5DTTQFCJTK",
        "JBFHX9CSUMMI2IFV",
        // Found by the fuzzer: a colon in the issuer, a label with a space
        // in front and an issuer parameter.
        "otpauth://totp/Example:alice@google.com?secret=JBFHX9CSUMMI2IFV&issuer=Examp:le'",
        "otpauth://totp/%20Exa%3Amp?secret=JBFHX9CSUMMI2IFV&issuer=Exam",
    };
    for (const char* uri : uris) {
        OneTimeCode first;
        ASSERT_EQ(OneTimeCode::parse(uri, first), OneTimeCode::Ok) << uri;
        OneTimeCode second;
        ASSERT_EQ(OneTimeCode::parse(first.toUri(), second), OneTimeCode::Ok) << first.toUri();
        EXPECT_TRUE(OneTimeCode::isOtpUri(first.toUri()));
        // Writing must settle after one round; a label whose colon or space was escaped
        // differently the second time would fail here.
        EXPECT_EQ(second.toUri(), first.toUri());
        // One call covers the time-based codes and the HOTP row alike, so the mixed list needs no
        // branch.
        EXPECT_EQ(second.currentCode(1234567890), first.currentCode(1234567890)) << uri;
        // A colon in the issuer or label could move the split between issuer and account without
        // changing the code, hence these separate checks.
        EXPECT_EQ(second.issuer(), first.issuer());
        EXPECT_EQ(second.account(), first.account());
    }
}

// Only the start of the text counts, after leading blanks and without regard to case. The rest is
// not validated: the second URI has neither secret nor counter, so a true result does not promise
// that parse succeeds.
TEST(OneTimeCodeTest, RecognisesOtpUrisByTheirScheme)
{
    EXPECT_TRUE(OneTimeCode::isOtpUri("otpauth://totp/x?secret=A"));
    EXPECT_TRUE(OneTimeCode::isOtpUri("  OtpAuth://hotp/x"));
    EXPECT_FALSE(OneTimeCode::isOtpUri("JBFHX9CSUMMI2IFV"));
    EXPECT_FALSE(OneTimeCode::isOtpUri("see otpauth://totp/x"));
    EXPECT_FALSE(OneTimeCode::isOtpUri(""));
}

} // namespace
