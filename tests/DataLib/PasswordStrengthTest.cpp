#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/PasswordStrength.h"

namespace {

struct StrengthCase {
    const char* password;
    int minScore;
    int maxScore;
    bool weakForCompatible;
    bool weakForStrong;
};

// Dictionary words, keyboard runs and short digits are weak for both formats;
// a long passphrase or a long random string is fine for both; a medium random
// password is enough only where every guess costs an Argon2id run.
const StrengthCase strengthCases[] = {
    {"", 0, 0, true, true},
    {"password", 0, 0, true, true},
    {"qwertyuiop", 0, 1, true, true},
    {"123456", 0, 0, true, true},
    {"abc123", 0, 1, true, true},
    {"Tr0ub4dor&3", 4, 4, true, false},
    {"correct horse battery staple", 4, 4, false, false},
    {"kX9#mQ2$vL7!wR4%", 4, 4, false, false},
};

class PasswordStrengthTable : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(PasswordStrengthTable, ScoresAndWarnsByPatternNotLength)
{
    const StrengthCase& c = GetParam();
    const PasswordStrength s = PasswordStrength::estimate(c.password);
    EXPECT_GE(s.score(), c.minScore) << c.password << " bits " << s.entropyBits();
    EXPECT_LE(s.score(), c.maxScore) << c.password << " bits " << s.entropyBits();
    EXPECT_EQ(s.isWeak(PasswordStrength::compatibleGuessesPerSecond), c.weakForCompatible) << c.password;
    EXPECT_EQ(s.isWeak(PasswordStrength::strongGuessesPerSecond), c.weakForStrong) << c.password;
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordStrengthTable, ::testing::ValuesIn(strengthCases));

TEST(PasswordStrength, GuessingTimeFollowsRateAndEntropy)
{
    const PasswordStrength s = PasswordStrength::estimate("correct horse battery staple");
    EXPECT_NEAR(std::log2(s.guesses()), s.entropyBits(), 1e-9);
    EXPECT_DOUBLE_EQ(s.secondsToGuess(1e4) / s.secondsToGuess(1e10), 1e6);
    EXPECT_TRUE(std::isinf(s.secondsToGuess(0)));
    // A non-ASCII password is measured by its characters, not refused.
    const PasswordStrength umlauts = PasswordStrength::estimate("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6");
    EXPECT_GT(umlauts.entropyBits(), 20);
}

// A generated password's strength is capped at what its generator can make:
// zxcvbn counts a passphrase's words as if chosen from all it knows.
TEST(PasswordStrength, CappedAtAKnownEntropy)
{
    const PasswordStrength s = PasswordStrength::estimate("balmy.persecute.unthawed.undesired.national.deceive");
    ASSERT_GT(s.entropyBits(), 77.5);
    const PasswordStrength capped = s.atMost(77.5);
    EXPECT_DOUBLE_EQ(capped.entropyBits(), 77.5);
    EXPECT_DOUBLE_EQ(capped.secondsToGuess(1), std::exp2(77.5));
    // A cap above the estimate leaves it; a cap of nothing gives nothing.
    EXPECT_DOUBLE_EQ(s.atMost(s.entropyBits() + 10).entropyBits(), s.entropyBits());
    EXPECT_DOUBLE_EQ(s.atMost(-1).entropyBits(), 0.0);
    EXPECT_EQ(s.atMost(12).score(), 1);
}

TEST(PasswordStrength, DurationsInWords)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "less than a second"},
        {0.5, "less than a second"},
        {1, "1 second"},
        {59, "59 seconds"},
        {60, "1 minute"},
        {7200, "2 hours"},
        {3 * 86400.0 + 5, "3 days"},
        {40 * 86400.0, "1 month"},
        {12 * 365 * 86400.0, "12 years"},
        {1e12, "centuries"},
        {INFINITY, "centuries"},
        {NAN, "less than a second"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordStrength::describeDuration(c.seconds), c.text) << c.seconds;
}

TEST(PasswordStrength, DurationsInTheirLargestWholeUnit)
{
    using D = PasswordStrength::Duration;
    const struct {
        double seconds;
        D::Unit unit;
        long count;
    } cases[] = {
        {NAN, D::UnderASecond, 0},
        {-3, D::UnderASecond, 0},
        {0.99, D::UnderASecond, 0},
        {1, D::Seconds, 1},
        {59.9, D::Seconds, 59},
        {60, D::Minutes, 1},
        {3599, D::Minutes, 59},
        {3600, D::Hours, 1},
        {86399, D::Hours, 23},
        {86400, D::Days, 1},
        {30 * 86400.0, D::Months, 1},
        {364 * 86400.0, D::Months, 12},
        {365 * 86400.0, D::Years, 1},
        {99.9 * 365 * 86400.0, D::Years, 99},
        {100 * 365 * 86400.0, D::Centuries, 0},
        {INFINITY, D::Centuries, 0},
    };
    for (const auto& c : cases) {
        const D time = PasswordStrength::duration(c.seconds);
        EXPECT_EQ(time.unit, c.unit) << c.seconds;
        EXPECT_EQ(time.count, c.count) << c.seconds;
    }
}

} // namespace
