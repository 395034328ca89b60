/*
 * Turns a password into one number of bits with zxcvbn and derives the rest from it: guesses()
 * undoes the logarithm, score() and secondsToGuess() work on the guesses, and isWeak() on the
 * seconds. atMost() gives a new object and leaves this one as it is. duration() and
 * describeDuration() need no password: the first picks a unit and a count, the second puts them
 * into words.
 */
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
    // Keeps the stored bits finite and at least 0, so guesses() never falls below 1.
    if (!std::isfinite(bits) || bits < 0)
        bits = 0;
    return PasswordStrength(bits);
}

PasswordStrength PasswordStrength::atMost(double bits) const
{
    // Written as a negation so that NaN, which fails every comparison, also becomes 0.
    if (!(bits >= 0))
        bits = 0;
    return PasswordStrength(bits < m_entropyBits ? bits : m_entropyBits);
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
    // A rate of zero, below zero or NaN never finds the password; the infinite time makes isWeak()
    // false.
    if (!(guessesPerSecond > 0))
        return INFINITY;
    return guesses() / guessesPerSecond;
}

bool PasswordStrength::isWeak(double guessesPerSecond) const
{
    return secondsToGuess(guessesPerSecond) < weakBelowSeconds;
}

PasswordStrength::Duration PasswordStrength::duration(double seconds)
{
    if (!(seconds >= 1))
        return {Duration::UnderASecond, 0};
    struct Step {
        double seconds;
        Duration::Unit unit;
    };
    // Largest unit first, because the loop takes the first one that fits. A month counts as 30
    // days and a year as 365, so 364 days come out as 12 months.
    static const Step steps[] = {
        {365.0 * 24 * 3600, Duration::Years},
        {30.0 * 24 * 3600, Duration::Months},
        {24.0 * 3600, Duration::Days},
        {3600.0, Duration::Hours},
        {60.0, Duration::Minutes},
        {1.0, Duration::Seconds},
    };
    // Tested before the loop, so lround() never sees infinity and a count of years stays at 99 or
    // less.
    if (seconds >= 100 * steps[0].seconds)
        return {Duration::Centuries, 0};
    for (const Step& step : steps) {
        // Rounds down: 90 seconds are 1 minute.
        if (seconds >= step.seconds)
            return {step.unit, std::lround(std::floor(seconds / step.seconds))};
    }
    return {Duration::UnderASecond, 0};
}

std::string PasswordStrength::describeDuration(double seconds)
{
    const Duration time = duration(seconds);
    struct Words {
        const char* one;
        const char* many;
    };
    // Indexed by Duration::Unit, so the order must follow that enum; the two empty entries stand
    // for the ends, which return before the lookup.
    static const Words words[] = {
        {"", ""},        {"second", "seconds"}, {"minute", "minutes"}, {"hour", "hours"},
        {"day", "days"}, {"month", "months"},   {"year", "years"},     {"", ""},
    };
    if (time.unit == Duration::UnderASecond)
        return "less than a second";
    if (time.unit == Duration::Centuries)
        return "centuries";
    const Words& unit = words[time.unit];
    char text[48];
    std::snprintf(text, sizeof text, "%ld %s", time.count, time.count == 1 ? unit.one : unit.many);
    return text;
}
