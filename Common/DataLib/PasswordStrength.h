#pragma once

#include <string>
#include <string_view>

// How hard a password is to guess, estimated with zxcvbn (dictionary words,
// names, keyboard patterns, dates, repeats and sequences count for little).
//
// The estimate is the number of guesses an attacker who knows these patterns
// needs; the time to find the password follows from how many guesses per
// second the attacker can test, which depends on the archive format:
// compatibleGuessesPerSecond and strongGuessesPerSecond are the assumed rates
// (see doc/strong-protection.md for how they were chosen).
class PasswordStrength {
public:
    // Rates of a well-equipped offline attacker with a copy of the file.
    static constexpr double compatibleGuessesPerSecond = 1e10; // format 1: one AES block per guess, GPUs
    static constexpr double strongGuessesPerSecond = 1e4;      // format 2: one Argon2id run per guess

    // Below this the dialogs and the command-line tool warn (never refuse).
    static constexpr double weakBelowSeconds = 365.0 * 24 * 3600; // one year

    // utf8Password: the password as UTF-8 bytes (it need not be terminated).
    // The password is copied only into a buffer that is wiped afterwards.
    [[nodiscard]] static PasswordStrength estimate(std::string_view utf8Password);

    // log2 of the estimated number of guesses; 0 for an empty password.
    double entropyBits() const { return m_entropyBits; }
    // The estimate, but no more than bits: for a password whose making is
    // known (a generated one), an attacker who knows how it was made needs
    // no more guesses than there are such passwords, whatever zxcvbn thinks.
    PasswordStrength atMost(double bits) const;
    // Estimated number of guesses (2^entropyBits, at least 1).
    double guesses() const;
    // 0 (too guessable) to 4 (very unguessable), by the number of guesses:
    // below 1e3, 1e6, 1e8, 1e10 and above.
    int score() const;
    // Seconds an attacker testing guessesPerSecond needs to try the estimated
    // number of guesses (the worst case for the attacker).
    double secondsToGuess(double guessesPerSecond) const;
    // True when the password falls within weakBelowSeconds at that rate.
    bool isWeak(double guessesPerSecond) const;

    // A guessing time in its largest whole unit, for texts in any language:
    // under a second, 1 to 59 seconds, ... 1 to 99 years, then centuries
    // (count 0 for the two ends). A time that is not a number counts as under
    // a second, an infinite one as centuries.
    struct Duration {
        enum Unit { UnderASecond, Seconds, Minutes, Hours, Days, Months, Years, Centuries };
        Unit unit = UnderASecond;
        long count = 0;
    };
    static Duration duration(double seconds);

    // Duration in plain English words: "less than a second", "5 minutes",
    // "3 days", "12 years", "centuries".
    static std::string describeDuration(double seconds);

private:
    explicit PasswordStrength(double bits) : m_entropyBits(bits) {}
    double m_entropyBits = 0;
};
