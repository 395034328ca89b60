#include "Common/DataLib/PasswordGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Gen = PasswordGenerator;

// Pearson's statistic of observed counts against equal expected counts.
double chiSquare(const std::vector<long>& counts)
{
    long total = 0;
    for (const long c : counts)
        total += c;
    const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
    double sum = 0;
    for (const long c : counts)
        sum += (c - expected) * (c - expected) / expected;
    return sum;
}

// A bound the statistic of k categories passes by chance with probability
// far below one in a million (mean k-1, about 7 standard deviations).
double chiBound(size_t categories)
{
    const double dof = static_cast<double>(categories) - 1;
    return dof + 7.0 * std::sqrt(2.0 * dof) + 10.0;
}

// Every number of words of the list that the phrase can be read as: words
// joined by the separator, nothing before, between or after.
std::set<int> wordCounts(const std::string& phrase, const std::string& separator,
                         const std::set<std::string_view>& words)
{
    std::set<int> whole;
    // At each position where a word may start: the counts of the words
    // read before it.
    std::vector<std::set<int>> before(phrase.size() + 1);
    before[0].insert(0);
    for (size_t start = 0; start < phrase.size(); ++start) {
        if (before[start].empty())
            continue;
        for (size_t end = start + 1; end <= phrase.size(); ++end) {
            if (words.count(std::string_view(phrase).substr(start, end - start)) == 0)
                continue;
            for (const int count : before[start]) {
                if (end == phrase.size())
                    whole.insert(count + 1);
                else if (phrase.compare(end, separator.size(), separator) == 0 &&
                         end + separator.size() < phrase.size())
                    before[end + separator.size()].insert(count + 1);
            }
        }
    }
    return whole;
}

TEST(PasswordGeneratorTest, ClassesAndSimilarCharacters)
{
    EXPECT_EQ(Gen::classCharacters(Gen::Lower, false).size(), 26u);
    EXPECT_EQ(Gen::classCharacters(Gen::Upper, false).size(), 26u);
    EXPECT_EQ(Gen::classCharacters(Gen::Digits, false), "0123456789");
    EXPECT_EQ(Gen::classCharacters(Gen::Symbols, false).size(), 32u);
    Gen::PasswordOptions options;
    options.excludeSimilar = true;
    const std::string alphabet = Gen::alphabet(options);
    for (const char similar : std::string("0Oo1lI|"))
        EXPECT_EQ(alphabet.find(similar), std::string::npos) << similar;
    EXPECT_EQ(alphabet.size(), 94u - 7u);
    EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), alphabet.size());
}

// Many passwords of several option sets: exact length, only characters of
// the chosen classes, every chosen class in every password.
TEST(PasswordGeneratorTest, EveryPasswordHoldsEachChosenClassAndNothingElse)
{
    struct Row {
        int length;
        unsigned classes;
        bool excludeSimilar;
    };
    const Row table[] = {{4, Gen::AllClasses, false},           {5, Gen::AllClasses, true},
                         {20, Gen::AllClasses, false},          {2, Gen::Lower | Gen::Digits, false},
                         {12, Gen::Upper | Gen::Symbols, true}, {1, Gen::Digits, false},
                         {512, Gen::AllClasses, false}};
    for (const Row& row : table) {
        Gen::PasswordOptions options{row.length, row.classes, row.excludeSimilar};
        const std::string alphabet = Gen::alphabet(options);
        for (int draw = 0; draw < 300; ++draw) {
            std::string password;
            ASSERT_EQ(Gen::generatePassword(options, password), Gen::Ok);
            ASSERT_EQ(password.size(), static_cast<size_t>(row.length));
            for (const unsigned bit : {Gen::Lower, Gen::Upper, Gen::Digits, Gen::Symbols}) {
                const std::string members = Gen::classCharacters(static_cast<Gen::CharClass>(bit), row.excludeSimilar);
                const bool present = password.find_first_of(members) != std::string::npos;
                EXPECT_EQ(present, (row.classes & bit) != 0) << password << " class " << bit;
            }
            EXPECT_EQ(password.find_first_not_of(alphabet), std::string::npos) << password;
        }
    }
}

// Characters of one class come up equally often over many draws, and at the
// first and last position alike: no bias beyond chance.
TEST(PasswordGeneratorTest, CharactersAreDrawnWithoutBias)
{
    {
        // One class, 26 characters: 400,000 characters in all.
        Gen::PasswordOptions options{40, Gen::Lower, false};
        std::vector<long> counts(26, 0);
        for (int draw = 0; draw < 10000; ++draw) {
            std::string password;
            ASSERT_EQ(Gen::generatePassword(options, password), Gen::Ok);
            for (const char c : password)
                ++counts[static_cast<size_t>(c - 'a')];
        }
        EXPECT_LT(chiSquare(counts), chiBound(26));
    }
    {
        // All classes: within each class every character is equally likely,
        // and the first and the last position see each class as often.
        Gen::PasswordOptions options{16, Gen::AllClasses, true};
        const std::string alphabet = Gen::alphabet(options);
        std::map<char, long> counts;
        std::map<unsigned, long> firstClass;
        std::map<unsigned, long> lastClass;
        const auto classOf = [](char c) -> unsigned {
            if (std::islower(static_cast<unsigned char>(c)))
                return Gen::Lower;
            if (std::isupper(static_cast<unsigned char>(c)))
                return Gen::Upper;
            if (std::isdigit(static_cast<unsigned char>(c)))
                return Gen::Digits;
            return Gen::Symbols;
        };
        const int draws = 20000;
        for (int draw = 0; draw < draws; ++draw) {
            std::string password;
            ASSERT_EQ(Gen::generatePassword(options, password), Gen::Ok);
            for (const char c : password)
                ++counts[c];
            ++firstClass[classOf(password.front())];
            ++lastClass[classOf(password.back())];
        }
        for (const unsigned bit : {Gen::Lower, Gen::Upper, Gen::Digits, Gen::Symbols}) {
            const std::string members = Gen::classCharacters(static_cast<Gen::CharClass>(bit), true);
            std::vector<long> inClass;
            for (const char c : members)
                inClass.push_back(counts[c]);
            EXPECT_LT(chiSquare(inClass), chiBound(members.size())) << "class " << bit;
            // Two samples of the same share: their difference stays within
            // 6 standard deviations.
            const double p = static_cast<double>(firstClass[bit] + lastClass[bit]) / (2.0 * draws);
            const double sd = std::sqrt(2.0 * p * (1 - p) / draws);
            EXPECT_LT(std::fabs((firstClass[bit] - lastClass[bit]) / static_cast<double>(draws)), 6 * sd + 1e-9);
        }
    }
}

TEST(PasswordGeneratorTest, UniformIndexHasNoModuloBias)
{
    // 2^32 is not a multiple of 3 or of 7776: a plain modulo would favour
    // the low indexes.
    for (const uint32_t bound : {3u, 7776u}) {
        const size_t buckets = 6;
        std::vector<long> counts(buckets, 0);
        for (int i = 0; i < 120000; ++i) {
            const uint32_t index = Gen::uniform(bound);
            ASSERT_LT(index, bound);
            ++counts[bound == 3 ? index : index * buckets / bound];
        }
        if (bound == 3)
            counts.resize(3);
        EXPECT_LT(chiSquare(counts), chiBound(counts.size())) << bound;
    }
    EXPECT_EQ(Gen::uniform(1), 0u);
}

TEST(PasswordGeneratorTest, PassphraseHasTheWordCountAndSeparator)
{
    const std::vector<std::string_view>& list = Gen::wordList();
    ASSERT_EQ(list.size(), 7776u);
    EXPECT_EQ(list.front(), "abacus");
    EXPECT_EQ(list.back(), "zoom");
    const std::set<std::string_view> words(list.begin(), list.end());
    EXPECT_EQ(words.size(), 7776u) << "every word once";

    struct Row {
        int words;
        const char* separator;
    };
    const Row table[] = {{1, "-"}, {6, "-"}, {5, " "}, {8, "."}, {4, "~+~"}, {64, "-"}};
    for (const Row& row : table) {
        Gen::PassphraseOptions options{row.words, row.separator};
        std::string phrase;
        ASSERT_EQ(Gen::generatePassphrase(options, phrase), Gen::Ok);
        // A few words of the list hold a dash ("yo-yo", "t-shirt"): the
        // phrase is read back as words of the list, not cut at each dash.
        EXPECT_TRUE(wordCounts(phrase, row.separator, words).count(row.words) == 1) << phrase;
        // A separator no word holds stands between the words only.
        const std::string separator = row.separator;
        if (separator.find_first_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos) {
            size_t found = 0;
            for (size_t at = phrase.find(separator); at != std::string::npos; at = phrase.find(separator, at + 1))
                ++found;
            EXPECT_EQ(found, static_cast<size_t>(row.words - 1)) << phrase;
        }
    }
    // No separator: the words run together, still three words of the list.
    std::string joined;
    ASSERT_EQ(Gen::generatePassphrase({3, ""}, joined), Gen::Ok);
    EXPECT_GE(joined.size(), 9u);
    EXPECT_EQ(joined.find(' '), std::string::npos);
    EXPECT_TRUE(wordCounts(joined, "", words).count(3) == 1) << joined;
}

TEST(PasswordGeneratorTest, EntropyInBits)
{
    // One class: exactly length × log2(size).
    EXPECT_NEAR(Gen::passwordEntropyBits({10, Gen::Digits, false}), 10 * std::log2(10.0), 1e-9);
    EXPECT_NEAR(Gen::passwordEntropyBits({16, Gen::Lower, false}), 16 * std::log2(26.0), 1e-9);
    // Two classes of 26 and 10, length 2: the 2·26·10 strings of one
    // letter and one digit.
    EXPECT_NEAR(Gen::passwordEntropyBits({2, Gen::Lower | Gen::Digits, false}), std::log2(520.0), 1e-9);
    // Four classes, length 4: the 4!·26·26·10·32 orderings.
    EXPECT_NEAR(Gen::passwordEntropyBits({4, Gen::AllClasses, false}), std::log2(24.0 * 26 * 26 * 10 * 32), 1e-9);
    // Long passwords: hardly below length × log2(94).
    const double twenty = Gen::passwordEntropyBits({20, Gen::AllClasses, false});
    EXPECT_LT(twenty, 20 * std::log2(94.0));
    EXPECT_GT(twenty, 20 * std::log2(94.0) - 0.5);
    EXPECT_NEAR(twenty, 130.7, 0.5);
    EXPECT_GT(Gen::passwordEntropyBits({512, Gen::AllClasses, false}), 3350);
    // Leaving out similar characters costs bits.
    EXPECT_LT(Gen::passwordEntropyBits({20, Gen::AllClasses, true}), twenty);
    // Passphrases: 12.925 bits a word.
    EXPECT_NEAR(Gen::passphraseEntropyBits({6, "-"}), 6 * std::log2(7776.0), 1e-9);
    EXPECT_NEAR(Gen::passphraseEntropyBits({6, "-"}), 77.55, 0.01);
    EXPECT_EQ(Gen::passwordEntropyBits({0, Gen::AllClasses, false}), 0.0);
}

TEST(PasswordGeneratorTest, RefusesUnusableOptions)
{
    struct Row {
        Gen::PasswordOptions options;
        Gen::Result result;
    };
    const Row table[] = {{{20, 0, false}, Gen::NoClasses},
                         {{0, Gen::Lower, false}, Gen::BadLength},
                         {{3, Gen::AllClasses, false}, Gen::BadLength},
                         {{513, Gen::Lower, false}, Gen::BadLength},
                         {{-5, Gen::Lower, false}, Gen::BadLength}};
    for (const Row& row : table) {
        std::string out = "left over";
        EXPECT_EQ(Gen::generatePassword(row.options, out), row.result);
        EXPECT_TRUE(out.empty());
        EXPECT_STRNE(Gen::resultText(row.result), "unknown result");
    }
    std::string out;
    EXPECT_EQ(Gen::generatePassphrase({0, "-"}, out), Gen::BadWordCount);
    EXPECT_EQ(Gen::generatePassphrase({65, "-"}, out), Gen::BadWordCount);
    EXPECT_EQ(Gen::generatePassphrase({4, std::string(17, '-')}, out), Gen::BadSeparator);
    EXPECT_TRUE(out.empty());
}

} // namespace
