#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Makes new passwords and passphrases with the operating system's
// cryptographic random generator (libsodium's randombytes_uniform, which
// draws every index without modulo bias).
//
// A password is `length` characters drawn uniformly from the union of the
// chosen character classes, redrawn as a whole until it holds at least one
// character of every chosen class; so every password that satisfies the
// rule is equally likely, and entropyBits() counts exactly those passwords.
//
// A passphrase is `words` words drawn uniformly and independently from the
// embedded EFF long wordlist (7,776 words, CC BY 3.0; see
// resources/wordlists/), joined by the separator.
class PasswordGenerator {
public:
    enum CharClass : unsigned {
        Lower = 1,   // a-z
        Upper = 2,   // A-Z
        Digits = 4,  // 0-9
        Symbols = 8, // the 32 ASCII punctuation characters
        AllClasses = Lower | Upper | Digits | Symbols,
    };

    struct PasswordOptions {
        int length = 20;
        unsigned classes = AllClasses;
        // Leaves out characters easily taken for one another: 0 O o 1 l I |
        bool excludeSimilar = false;
    };

    struct PassphraseOptions {
        int words = 6;
        std::string separator = "-";
    };

    enum Result : int {
        Ok = 0,
        NoClasses,    // no character class chosen
        BadLength,    // length outside kMinLength..kMaxLength, or shorter than the number of classes
        BadWordCount, // words outside kMinWords..kMaxWords
        BadSeparator, // a separator longer than kMaxSeparator bytes
        NoWordList,   // the embedded word list is missing or damaged
        RandomFailed, // the random generator could not be started
    };

    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 512;
    static constexpr int kMinWords = 1;
    static constexpr int kMaxWords = 64;
    static constexpr size_t kMaxSeparator = 16;

    // English text of a result, for messages.
    static const char* resultText(Result result) noexcept;

    // The characters of one class (a single CharClass bit), without the
    // similar ones when asked.
    static std::string classCharacters(CharClass charClass, bool excludeSimilar);
    // The characters of every chosen class, in class order.
    static std::string alphabet(const PasswordOptions& options);

    // Fills out with a new password; out is emptied first. On failure out
    // stays empty.
    [[nodiscard]] static Result generatePassword(const PasswordOptions& options, std::string& out);
    [[nodiscard]] static Result generatePassphrase(const PassphraseOptions& options, std::string& out);

    // Bits of entropy of what generatePassword() makes with these options:
    // log2 of the number of passwords of that length that hold every chosen
    // class. 0 when the options are not usable.
    static double passwordEntropyBits(const PasswordOptions& options);
    // words × log2(word count).
    static double passphraseEntropyBits(const PassphraseOptions& options);

    // The embedded word list, in its order; empty when it cannot be read.
    static const std::vector<std::string_view>& wordList();

    // An index in 0 .. upperBound-1 from the cryptographic generator, every
    // index equally likely (upperBound ≥ 1).
    static uint32_t uniform(uint32_t upperBound);

    static Result checkPasswordOptions(const PasswordOptions& options);
    static Result checkPassphraseOptions(const PassphraseOptions& options);
};
