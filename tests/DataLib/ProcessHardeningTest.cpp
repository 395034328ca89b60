#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/ProcessHardening.h"
#include "Common/DataLib/Utf8Text.h"

TEST(ProcessHardening, CoreDumpsAreOffAndTheProcessNotDumpableAfterwards)
{
    ASSERT_TRUE(ProcessHardening::apply());
    EXPECT_TRUE(ProcessHardening::coreDumpsDisabled());
    // Applying again changes nothing and still succeeds.
    EXPECT_TRUE(ProcessHardening::apply());
    EXPECT_TRUE(ProcessHardening::coreDumpsDisabled());
}

TEST(Utf8Text, TellsWellFormedPasswordsFromStrayBytes)
{
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"gr\xC3\xBC\xC3\x9F"
         "e",
         true},                                      // UTF-8 umlauts
        {"\xE2\x82\xAC and \xF0\x9F\x94\x91", true}, // euro sign, key emoji
        {"gr\xFC\xDF"
         "e",
         false},                     // the same word in Latin-1
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xFF\xFE", false},
        {std::string("nul\0inside", 10), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, Utf8Text::isValid(c.bytes.data(), c.bytes.size())) << c.bytes;
}
