/*
 * Runs xmlAttributeNumber over a table of UTF-16 texts and compares each result with the int32_t
 * beside it.
 */
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/DLString.h"
#include "Common/DataLib/XmlNumber.h"

namespace {

struct NumberCase {
    std::u16string text;
    int32_t value;
};

std::ostream& operator<<(std::ostream& os, const NumberCase& c)
{
    return os << DLString(std::u16string_view(c.text)).toUtf8();
}

class XmlAttributeNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(XmlAttributeNumber, ReadsAsTheReadersAlwaysDid)
{
    // White space, a plus and zeros before the number are skipped, even when mixed, while a minus
    // needs its digits right behind it: "0 5" and "+ 5" give 5, "+-5" gives -5, but "- 5" and
    // "-+5" give 0. Reading ends at the first character that is no digit, so "1e5" is 1, and
    // values outside the range clamp to its nearer end.
    EXPECT_EQ(xmlAttributeNumber(DLString(std::u16string_view(GetParam().text))), GetParam().value);
}

// Signs, white space and zeros in every order another program might write
// them, and values beyond the 32-bit range.
const NumberCase kNumberCases[] = {
    {u"", 0},
    {u"0", 0},
    {u"42", 42},
    {u"-42", -42},
    {u"+42", 42},
    {u"  +000042", 42},
    {u"\t\n-7x", -7},
    {u"- 5", 0},
    {u"+ 5", 5},
    {u"0 5", 5},
    {u"-+5", 0},
    {u"+-5", -5},
    {u"--5", 0},
    {u"000", 0},
    {u"-000", 0},
    {u"2147483647", 2147483647},
    {u"2147483648", 2147483647},
    {u"-2147483648", -2147483647 - 1},
    {u"-2147483649", -2147483647 - 1},
    {u"99999999999999999999", 2147483647},
    {u"00000000000000000000000000000000012", 12},
    {u"12abc", 12},
    {u"\uFF11\uFF12", 0}, // full-width digits are not digits
    {u"   ", 0},
    {u"+", 0},
    {u"-", 0},
    {u"0x1F", 0},
    {u"1e5", 1},
    {u"-0000000000000000000000000000009", -9},
    {u"00000000000000001234567890123456789", 2147483647},
};

INSTANTIATE_TEST_SUITE_P(Table, XmlAttributeNumber, ::testing::ValuesIn(kNumberCases));

} // namespace
