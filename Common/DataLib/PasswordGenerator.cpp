/*
 * Draws passwords and passphrases with libsodium's random generator and computes how many bits of
 * entropy the same options give. generatePassword draws from the joined characters of the chosen
 * classes and starts over until each class occurs; passwordEntropyBits counts just the strings
 * that can pass that test, so a change to one needs a change to the other. Passphrases take words
 * from a list that is read from a resource on first use and then shared. The generators check
 * their options first, then that libsodium has started, and only then draw.
 */
#include "Common/DataLib/PasswordGenerator.h"

#include <sodium.h>

#include <bit>
#include <cmath>

#include "Common/DataLib/Resources.h"
#include "Common/DataLib/SecureWipe.h"

namespace {

// Leaving these out shrinks the lower and upper case classes to 24 characters each, the digits to
// 8 and the symbols from 32 to 31, so no class becomes empty.
constexpr const char* kSimilar = "0Oo1lI|";
constexpr unsigned kClassOrder[] = {PasswordGenerator::Lower, PasswordGenerator::Upper, PasswordGenerator::Digits,
                                    PasswordGenerator::Symbols};

bool randomReady()
{
    // sodium_init returns 1 when the library is already initialised, which counts as success. The
    // static keeps the first outcome, so a failure is not retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

int chosenClassCount(unsigned classes)
{
    // The mask drops unknown bits, which would otherwise raise the minimum length without adding
    // any characters.
    return std::popcount(classes & PasswordGenerator::AllClasses);
}

// The class bit of a character of the alphabet.
unsigned classOf(char c)
{
    if (c >= 'a' && c <= 'z')
        return PasswordGenerator::Lower;
    if (c >= 'A' && c <= 'Z')
        return PasswordGenerator::Upper;
    if (c >= '0' && c <= '9')
        return PasswordGenerator::Digits;
    // Whatever is left counts as a symbol; this holds because the alphabet has only ASCII letters,
    // digits and the listed symbols.
    return PasswordGenerator::Symbols;
}

// The returned views point into the resource's bytes and copy nothing, so they are valid only as
// long as that memory is. A missing resource gives an empty list, which generatePassphrase reports
// as NoWordList.
std::vector<std::string_view> readWordList()
{
    std::vector<std::string_view> words;
    ResourceData data;
    if (!findResource("WordList", 1, data) || data.data == nullptr)
        return words;
    const std::string_view text(reinterpret_cast<const char*>(data.data), data.size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Files with CRLF line ends would otherwise leave a carriage return at the end of each
        // word.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // "11111<TAB>abacus": the dice digits, then the word.
        const size_t tab = line.find('\t');
        const std::string_view word = tab == std::string_view::npos ? line : line.substr(tab + 1);
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

} // namespace

// The limits in these texts are typed in, not taken from the constants the checks use, so a
// changed limit must be changed here too.
const char* PasswordGenerator::resultText(Result result) noexcept
{
    switch (result) {
    case Ok: return "success";
    case NoClasses: return "choose at least one character class";
    case BadLength: return "the length must be at least the number of chosen classes and at most 512";
    case BadWordCount: return "the number of words must be between 1 and 64";
    case BadSeparator: return "the separator may be at most 16 bytes long";
    case NoWordList: return "the word list is missing";
    case RandomFailed: return "the random generator could not be started";
    }
    return "unknown result";
}

// Expects a single class bit; a combination of bits reaches the default case and yields an empty
// string.
std::string PasswordGenerator::classCharacters(CharClass charClass, bool excludeSimilar)
{
    std::string characters;
    switch (charClass) {
    case Lower:
        for (char c = 'a'; c <= 'z'; ++c)
            characters += c;
        break;
    case Upper:
        for (char c = 'A'; c <= 'Z'; ++c)
            characters += c;
        break;
    case Digits:
        for (char c = '0'; c <= '9'; ++c)
            characters += c;
        break;
    case Symbols: characters = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"; break;
    default: break;
    }
    if (excludeSimilar)
        std::erase_if(characters, [](char c) { return std::string_view(kSimilar).find(c) != std::string_view::npos; });
    return characters;
}

std::string PasswordGenerator::alphabet(const PasswordOptions& options)
{
    std::string all;
    for (const unsigned bit : kClassOrder)
        if ((options.classes & bit) != 0)
            all += classCharacters(static_cast<CharClass>(bit), options.excludeSimilar);
    return all;
}

PasswordGenerator::Result PasswordGenerator::checkPasswordOptions(const PasswordOptions& options)
{
    const int classes = chosenClassCount(options.classes);
    if (classes == 0)
        return NoClasses;
    // Each chosen class needs a position of its own. Without the last test, generatePassword would
    // redraw forever for, say, 3 characters of 4 classes.
    if (options.length < kMinLength || options.length > kMaxLength || options.length < classes)
        return BadLength;
    return Ok;
}

PasswordGenerator::Result PasswordGenerator::checkPassphraseOptions(const PassphraseOptions& options)
{
    if (options.words < kMinWords || options.words > kMaxWords)
        return BadWordCount;
    if (options.separator.size() > kMaxSeparator)
        return BadSeparator;
    return Ok;
}

// Gives a value in [0, upperBound) without the bias of a plain remainder. Bounds of 0 and 1 give
// 0, and so does a generator that could not be started.
uint32_t PasswordGenerator::uniform(uint32_t upperBound)
{
    if (upperBound <= 1 || !randomReady())
        return 0;
    return randombytes_uniform(upperBound);
}

PasswordGenerator::Result PasswordGenerator::generatePassword(const PasswordOptions& options, std::string& out)
{
    out.clear();
    if (const Result check = checkPasswordOptions(options); check != Ok)
        return check;
    if (!randomReady())
        return RandomFailed;
    const std::string characters = alphabet(options);
    const unsigned wanted = options.classes & AllClasses;
    std::string candidate(static_cast<size_t>(options.length), '\0');
    // Redrawing the whole password keeps every valid password equally
    // likely. Even 4 characters of 4 classes succeed once in 16 draws.
    for (;;) {
        unsigned seen = 0;
        for (char& c : candidate) {
            c = characters[randombytes_uniform(static_cast<uint32_t>(characters.size()))];
            seen |= classOf(c);
        }
        // Equality is enough, as the alphabet holds no character of a class that was not chosen.
        // wanted is masked because an unknown bit could never be seen and the loop would not end.
        if (seen == wanted)
            break;
    }
    out.swap(candidate);
    secureWipe(candidate.data(), candidate.size());
    return Ok;
}

PasswordGenerator::Result PasswordGenerator::generatePassphrase(const PassphraseOptions& options, std::string& out)
{
    out.clear();
    if (const Result check = checkPassphraseOptions(options); check != Ok)
        return check;
    const std::vector<std::string_view>& words = wordList();
    // With a single word there would be nothing to choose, so it is treated like a missing list.
    if (words.size() < 2)
        return NoWordList;
    if (!randomReady())
        return RandomFailed;
    for (int i = 0; i < options.words; ++i) {
        if (i > 0)
            out += options.separator;
        // Each draw is independent, so a word may occur twice; passphraseEntropyBits relies on
        // this.
        out += words[randombytes_uniform(static_cast<uint32_t>(words.size()))];
    }
    return Ok;
}

double PasswordGenerator::passwordEntropyBits(const PasswordOptions& options)
{
    // Also keeps an empty choice of classes away from the division by total below.
    if (checkPasswordOptions(options) != Ok)
        return 0.0;
    // Inclusion and exclusion over the chosen classes: the share of all
    // N^L strings that miss no class is the sum over every subset S of the
    // classes of (-1)^|S| ((N - n_S) / N)^L.
    std::vector<double> sizes;
    for (const unsigned bit : kClassOrder)
        if ((options.classes & bit) != 0)
            sizes.push_back(
                static_cast<double>(classCharacters(static_cast<CharClass>(bit), options.excludeSimilar).size()));
    double total = 0.0;
    for (const double size : sizes)
        total += size;
    const double length = options.length;
    double share = 0.0;
    const unsigned subsets = 1u << sizes.size();
    // Each bit of subset leaves out one class. For 2 characters of lower case and digits, total is
    // 36 and the terms are 1 - (10/36)^2 - (26/36)^2 + 0 = 520/1296, matching the 2 * 26 * 10 =
    // 520 valid strings, about 9.02 bits.
    for (unsigned subset = 0; subset < subsets; ++subset) {
        double left = total;
        for (size_t i = 0; i < sizes.size(); ++i)
            if ((subset & (1u << i)) != 0)
                left -= sizes[i];
        const double term = std::pow(left / total, length);
        share += (std::popcount(subset) % 2 == 0) ? term : -term;
    }
    // Rounding in the alternating sum must not pass zero or a negative number to log2.
    if (share <= 0.0)
        return 0.0;
    // Adding logarithms avoids computing N^L itself, which overflows a double for long passwords:
    // 94^512 is about 2^3356.
    return length * std::log2(total) + std::log2(share);
}

double PasswordGenerator::passphraseEntropyBits(const PassphraseOptions& options)
{
    if (checkPassphraseOptions(options) != Ok || wordList().size() < 2)
        return 0.0;
    // The separator is fixed by the options and adds nothing. Five words from a list of 1024 would
    // give 5 * 10 = 50 bits.
    return options.words * std::log2(static_cast<double>(wordList().size()));
}

const std::vector<std::string_view>& PasswordGenerator::wordList()
{
    // Read once, on the first call, even if several threads arrive together; an empty result is
    // kept as well.
    static const std::vector<std::string_view> words = readWordList();
    return words;
}
