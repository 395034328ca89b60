#include "Common/DataLib/PasswordStrength.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <zxcvbn.h>

#include "Common/DataLib/SecureWipe.h"

PasswordStrength PasswordStrength::estimate(std::string_view utf8Password)
{
    if (utf8Password.empty())
        return PasswordStrength(0);
    // zxcvbn wants a terminated string; the copy is wiped before it is freed.
    std::vector<char> text(utf8Password.begin(), utf8Password.end());
    text.push_back('\0');
    double bits = ZxcvbnMatch(text.data(), nullptr, nullptr);
    secureWipe(text.data(), text.size());
    if (!std::isfinite(bits) || bits < 0)
        bits = 0;
    return PasswordStrength(bits);
}

double PasswordStrength::guesses() const
{
    return std::exp2(m_entropyBits);
}

int PasswordStrength::score() const
{
    const double g = guesses();
    if (g < 1e3)
        return 0;
    if (g < 1e6)
        return 1;
    if (g < 1e8)
        return 2;
    if (g < 1e10)
        return 3;
    return 4;
}

double PasswordStrength::secondsToGuess(double guessesPerSecond) const
{
    if (!(guessesPerSecond > 0))
        return INFINITY;
    return guesses() / guessesPerSecond;
}

bool PasswordStrength::isWeak(double guessesPerSecond) const
{
    return secondsToGuess(guessesPerSecond) < weakBelowSeconds;
}

std::string PasswordStrength::describeDuration(double seconds)
{
    if (!(seconds >= 1))
        return "less than a second";
    struct Unit {
        double seconds;
        const char* one;
        const char* many;
    };
    static const Unit units[] = {
        {365.0 * 24 * 3600, "year", "years"}, {30.0 * 24 * 3600, "month", "months"},
        {24.0 * 3600, "day", "days"},         {3600.0, "hour", "hours"},
        {60.0, "minute", "minutes"},          {1.0, "second", "seconds"},
    };
    if (seconds >= 100 * units[0].seconds)
        return "centuries";
    for (const Unit& unit : units) {
        if (seconds >= unit.seconds) {
            const long count = std::lround(std::floor(seconds / unit.seconds));
            char text[48];
            std::snprintf(text, sizeof text, "%ld %s", count, count == 1 ? unit.one : unit.many);
            return text;
        }
    }
    return "less than a second";
}
