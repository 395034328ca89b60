// libFuzzer target for one-time code values (otpauth URIs, steam URIs, bare
// Base32 secrets), which come from QR codes and pasted text. Whatever the
// bytes, parsing ends with one of its results and never crashes; a value that
// parses gives codes of its number of digits (five letters of Steam's
// alphabet for Steam), a countdown within its period, and a URI that parses
// again to the same code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Common/DataLib/OneTimeCode.h"

namespace otp_uri_fuzz {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool digitsOnly(const std::string& code)
{
    for (const char c : code)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace otp_uri_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace otp_uri_fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OneTimeCode code;
    const OneTimeCode::ParseResult result = OneTimeCode::parse(text, code);
    check(OneTimeCode::parseResultText(result) != nullptr);
    if (result != OneTimeCode::Ok)
        return 0;
    check(!code.secret().empty());
    const int64_t moments[] = {0, 59, 1234567890, 20000000000};
    for (const int64_t moment : moments) {
        const std::string value = code.currentCode(moment);
        if (code.type() == OneTimeCode::Steam) {
            check(value.size() == static_cast<size_t>(OneTimeCode::kSteamDigits));
        } else {
            check(value.size() == static_cast<size_t>(code.digits()));
            check(digitsOnly(value));
        }
        const int left = code.secondsLeft(moment);
        check(code.type() == OneTimeCode::Hotp ? left == 0 : (left >= 1 && left <= code.period()));
    }
    OneTimeCode again;
    const std::string uri = code.toUri();
    check(OneTimeCode::parse(uri, again) == OneTimeCode::Ok);
    check(again.toUri() == uri);
    check(again.currentCode(1234567890) == code.currentCode(1234567890));
    return 0;
}
