/*
 * Checks the UTF-16 string class DLString with GoogleTest: buffer sharing, parts, searching,
 * comparison, building new text, number and path parsing, the checksum and UTF-8 conversion. Many
 * expectations pass a DLString through one helper that copies its view into a std::u16string, so
 * content is compared by length and not by a terminator. Rules that need one scenario stand in
 * plain tests, while clamping, case folding, replacing, integer parsing and path splitting run
 * from tables of input and expected result. The tests share no state, so their order does not
 * matter. A theme running through the sections is that a part points into a longer buffer, and
 * operations on it must stop at the part's own end.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/DLString.h"

namespace {

// Copies exactly the units the view covers, which matters because a part has no terminator of its
// own. The result owns its text, so it stays valid after a temporary such as value.mid(1, 2) is
// destroyed at the end of the expression.
std::u16string text(const DLString& s)
{
    return std::u16string(s.view());
}

} // namespace

// ---- construction, sharing and parts -----------------------------------------

TEST(DLString, EmptyValueHasNoBuffer)
{
    const DLString empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.chars(), nullptr);
    // With no buffer there is nothing to count, so the share count is 0 and not 1.
    EXPECT_EQ(empty.shareCount(), 0);
    EXPECT_TRUE(DLString(u"").isEmpty());
    EXPECT_EQ(DLString(u"").chars(), nullptr);
    // The cast gives the null a type, so that the constructor for a text pointer is the one
    // chosen. A null pointer must give the same bufferless value as u"".
    EXPECT_EQ(DLString(static_cast<const char16_t*>(nullptr)).chars(), nullptr);
}

TEST(DLString, TextConstructedDirectlyIsTerminated)
{
    const DLString s(u"abc");
    ASSERT_EQ(s.length(), 3);
    EXPECT_EQ(s.chars()[3], u'\0');
    // The array holds four units and no terminator. Since raw[3] is u'w', finding u'\0' at
    // chars()[3] below shows that the counted constructor wrote its own terminator and did not
    // point into the array.
    const char16_t raw[] = {u'x', u'y', u'z', u'w'};
    const DLString counted(raw, 3);
    EXPECT_EQ(text(counted), u"xyz");
    EXPECT_EQ(counted.chars()[3], u'\0');
}

// Follows the share count of one buffer: 1 for a alone, 3 with b and c, 2 once c takes other text,
// and 1 again when b goes out of scope.
TEST(DLString, CopiesShareTheBufferAndTheLastFreesIt)
{
    DLString a(u"shared");
    EXPECT_EQ(a.shareCount(), 1);
    {
        const DLString b(a);
        DLString c;
        c = a;
        EXPECT_TRUE(b.sharesBufferWith(a));
        EXPECT_TRUE(c.sharesBufferWith(a));
        EXPECT_EQ(b.chars(), a.chars());
        EXPECT_EQ(a.shareCount(), 3);
        // Assigning a different text must give up c's share of the old buffer, while a and b keep
        // theirs.
        c.assign(DLString(u"other"));
        EXPECT_FALSE(c.sharesBufferWith(a));
        EXPECT_EQ(a.shareCount(), 2);
    }
    EXPECT_EQ(a.shareCount(), 1);
    // Here a holds the last share of its buffer. A self-assignment that released the old buffer
    // before taking the new share would free the very text it is about to keep.
    DLString& self = a;
    a = self;
    EXPECT_EQ(a.shareCount(), 1);
    EXPECT_EQ(text(a), u"shared");
    // Moving hands the share over. If it were made like a copy, a would still hold the buffer and
    // the count would be 2. The test does not read a after this point.
    DLString moved(std::move(a));
    EXPECT_EQ(moved.shareCount(), 1);
    EXPECT_EQ(text(moved), u"shared");
}

TEST(DLString, PartsShareTheBufferAndAreNotTerminated)
{
    const DLString whole(u"Hello world");
    // Starts at the w, index 6 of "Hello world", and covers indices 6 to 8. No text is copied: the
    // part is a pointer into the buffer plus a length.
    const DLString part = whole.mid(6, 3);
    EXPECT_TRUE(part.sharesBufferWith(whole));
    EXPECT_EQ(part.chars(), whole.chars() + 6);
    EXPECT_EQ(part.length(), 3);
    EXPECT_EQ(text(part), u"wor");
    EXPECT_EQ(part.chars()[3], u'l'); // the next unit of the buffer, not a terminator
    // The two shares are whole and part. This has to be checked before first and inner are made
    // below, as they take shares too.
    EXPECT_EQ(whole.shareCount(), 2);

    const DLString first = whole.left(5);
    EXPECT_TRUE(first.sharesBufferWith(whole));
    EXPECT_EQ(text(first), u"Hello");

    // A part of a part still points into the first buffer.
    const DLString inner = part.mid(1, 1);
    EXPECT_TRUE(inner.sharesBufferWith(whole));
    EXPECT_EQ(inner.chars(), whole.chars() + 7);

    // Unlike mid, midCopy makes its own buffer, so its result is terminated and can be read as a C
    // string.
    const DLString copy = whole.midCopy(6, 3);
    EXPECT_FALSE(copy.sharesBufferWith(whole));
    EXPECT_EQ(text(copy), u"wor");
    EXPECT_EQ(copy.chars()[3], u'\0');
}

TEST(DLString, PartOutlivesTheValueItWasTakenFrom)
{
    DLString part;
    {
        const DLString whole(u"C:\\dir\\file.txt");
        // Stores a part of whole's buffer in a variable of the outer scope. When whole is
        // destroyed, the part's share has to keep the buffer alive, which leaves a count of 1.
        part = whole.fileName();
    }
    EXPECT_EQ(part.shareCount(), 1);
    EXPECT_EQ(text(part), u"file.txt");
}

TEST(DLString, FileNameAndDirectoryAreParts)
{
    // Mixes both separators. The last one is the backslash at index 3, so the file name starts at
    // index 4 and the directory covers the first three units; both are taken without copying.
    const DLString path(u"a/b\\c.jpg");
    EXPECT_TRUE(path.fileName().sharesBufferWith(path));
    EXPECT_TRUE(path.directory().sharesBufferWith(path));
}

// ---- mid / left ---------------------------------------------------------------

struct MidCase {
    const char16_t* value;
    // May lie outside the value: below 0 it counts as 0, and beyond the length it is moved to the
    // length, which leaves nothing to take.
    int start;
    // Exactly -1 asks for the rest of the value, while other negative counts give an empty result.
    // A count that reaches past the end is cut.
    int count;
    const char16_t* expected;
};

// A fixture of its own is needed because GoogleTest requires the tests of one suite to share a
// fixture class, and the plain tests already use the suite name DLString.
class DLStringMid : public ::testing::TestWithParam<MidCase> {};

// Runs the same case through mid and midCopy, which may differ in who owns the buffer but not in
// the text they return.
TEST_P(DLStringMid, ClampsToTheValue)
{
    const MidCase& c = GetParam();
    const DLString value(c.value);
    EXPECT_EQ(text(value.mid(c.start, c.count)), std::u16string(c.expected));
    EXPECT_EQ(text(value.midCopy(c.start, c.count)), std::u16string(c.expected));
}

// Moving a negative start to 0 does not shorten the count: start -2 with count 2 on "abc" gives
// "ab", not an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, DLStringMid,
                         ::testing::Values(MidCase{u"abc", 3, -1, u""},        // start at the end
                                           MidCase{u"abc", -2, 2, u"ab"},      // negative start counts as 0
                                           MidCase{u"abcde", 1, 100, u"bcde"}, // count cut to the rest
                                           MidCase{u"abcde", 1, -1, u"bcde"},
                                           MidCase{u"abcde", 1, -2, u""}, // other negative counts: empty
                                           MidCase{u"abcde", 2, 0, u""},
                                           MidCase{u"abcde", 9, 2, u""}, // start clamped to the length
                                           MidCase{u"abcde", 0, 5, u"abcde"}, MidCase{u"", 0, -1, u""}));

TEST(DLString, LeftClamps)
{
    const DLString s(u"abc");
    EXPECT_EQ(text(s.left(2)), u"ab");
    EXPECT_EQ(text(s.left(10)), u"abc");
    EXPECT_TRUE(s.left(0).isEmpty());
    // Here -1 does not mean the rest, as it does for the count of mid; a negative count gives an
    // empty text.
    EXPECT_TRUE(s.left(-1).isEmpty());
    EXPECT_TRUE(DLString().left(3).isEmpty());
}

// ---- find / reverseFind ---------------------------------------------------------

TEST(DLString, FindClampsItsStart)
{
    const DLString s(u"abcabc");
    EXPECT_EQ(s.find(DLString(u"bc")), 1);
    EXPECT_EQ(s.find(DLString(u"bc"), 2), 4);
    EXPECT_EQ(s.find(DLString(u"bc"), -5), 1);   // below 0 counts as 0
    EXPECT_EQ(s.find(DLString(u"c"), 5), 5);     // the last index
    EXPECT_EQ(s.find(DLString(u"c"), 6), -1);    // beyond the last index
    EXPECT_EQ(s.find(DLString(u"bc"), 5), -1);   // does not fit any more
    EXPECT_EQ(s.find(DLString(u"abcabcx")), -1); // longer than the value
    EXPECT_EQ(s.find(DLString(u"abcabc")), 0);
    EXPECT_EQ(s.find(DLString()), -1); // empty text: not found
    EXPECT_EQ(DLString().find(DLString(u"a")), -1);
    EXPECT_EQ(s.find(DLString(u"ABC")), -1); // exact
}

TEST(DLString, FindInsideAPartStaysInsideIt)
{
    const DLString whole(u"xxabyyab");
    // The part covers indices 2 to 4 of the whole. The second "ab" at index 6 and the second y at
    // index 5 lie behind it, so a search that ran on in the shared buffer would find them. Results
    // count from the start of the part, hence 0 and not 2.
    const DLString part = whole.mid(2, 3); // "aby"
    EXPECT_EQ(part.find(DLString(u"ab")), 0);
    EXPECT_EQ(part.find(DLString(u"ab"), 1), -1);
    EXPECT_EQ(part.find(DLString(u"yy")), -1); // the second y lies behind the part
    EXPECT_EQ(part.reverseFind(DLString(u"ab")), 0);
}

TEST(DLString, FindNoCaseMatchesEitherCase)
{
    const DLString s(u"Kestrova PRO");
    EXPECT_EQ(s.findNoCase(DLString(u"pro")), 9);
    EXPECT_EQ(s.findNoCase(DLString(u"KESTROVA")), 0);
    EXPECT_EQ(s.findNoCase(DLString(u"pro"), 10), -1);
    EXPECT_EQ(s.findNoCase(DLString()), -1);
    // The accented letters must fold too, not just ASCII. The match starts at 7, after the six
    // units of the first word and the space.
    EXPECT_EQ(DLString(u"Příliš ŽLUŤOUČKÝ").findNoCase(DLString(u"žluťoučký")), 7);
}

// The second argument is an exclusive end for the whole match, not the highest start. With "bc" at
// 1 and 4, an end of 6 admits the match covering 4 and 5, an end of 5 falls back to 1, and an end
// of 2 admits neither. The default and -1 both stand for the length, while other negative values
// count as 0.
TEST(DLString, ReverseFindClampsItsEnd)
{
    const DLString s(u"abcabc");
    EXPECT_EQ(s.reverseFind(DLString(u"bc")), 4);
    EXPECT_EQ(s.reverseFind(DLString(u"bc"), -1), 4);
    EXPECT_EQ(s.reverseFind(DLString(u"bc"), 100), 4); // beyond the length means the length
    EXPECT_EQ(s.reverseFind(DLString(u"bc"), 6), 4);
    EXPECT_EQ(s.reverseFind(DLString(u"bc"), 5), 1); // must end before the end index
    EXPECT_EQ(s.reverseFind(DLString(u"bc"), 3), 1);
    EXPECT_EQ(s.reverseFind(DLString(u"bc"), 2), -1);
    EXPECT_EQ(s.reverseFind(DLString(u"a"), -7), -1); // below 0 means 0
    EXPECT_EQ(s.reverseFind(DLString()), -1);
    EXPECT_EQ(DLString().reverseFind(DLString(u"a")), -1);
    EXPECT_EQ(s.reverseFind(DLString(u"abcabcabc")), -1);
}

// ---- comparison ------------------------------------------------------------------

TEST(DLString, CompareIsOrdinalAndTheShorterIsSmaller)
{
    EXPECT_EQ(DLString(u"abc").compare(DLString(u"abc")), 0);
    EXPECT_LT(DLString(u"abc").compare(DLString(u"abcd")), 0);
    EXPECT_GT(DLString(u"abcd").compare(DLString(u"abc")), 0);
    EXPECT_LT(DLString(u"abc").compare(DLString(u"abd")), 0);
    EXPECT_GT(DLString(u"b").compare(DLString(u"abc")), 0);
    // u'B' is 0x42 and u'a' is 0x61, so the capital sorts first although b follows a in the
    // alphabet.
    EXPECT_LT(DLString(u"B").compare(DLString(u"a")), 0);      // ordinal, not alphabetical
    // Read as a signed 16-bit number, 0xFFFF would be -1 and sort before u'a'.
    EXPECT_GT(DLString(u"\uFFFF").compare(DLString(u"a")), 0); // units compare unsigned
    EXPECT_EQ(DLString().compare(DLString()), 0);
    EXPECT_LT(DLString().compare(DLString(u"a")), 0);
    EXPECT_GT(DLString(u"a").compare(DLString()), 0);
}

TEST(DLString, EqualsComparesCodeUnits)
{
    EXPECT_TRUE(DLString(u"abc").equals(DLString(u"abc")));
    EXPECT_FALSE(DLString(u"abc").equals(DLString(u"ab")));
    EXPECT_FALSE(DLString(u"abc").equals(DLString(u"ABC")));
    EXPECT_TRUE(DLString().equals(DLString(u"")));
    // The two sides have different buffers, and the part is followed by another x. Equality
    // depends on the units within each length, not on the buffer or what lies behind the part.
    EXPECT_TRUE(DLString(u"xabcx").mid(1, 3).equals(DLString(u"abc")));
}

struct NoCaseCase {
    const char16_t* a;
    const char16_t* b;
    bool equal;
};

class DLStringNoCase : public ::testing::TestWithParam<NoCaseCase> {};

// Checks equality in both directions, since folding must not depend on which side holds the
// capital. It also ties compareNoCase to equalsNoCase: the one returns 0 exactly when the other
// returns true.
TEST_P(DLStringNoCase, SimpleCaseFoldingPerCodePoint)
{
    const NoCaseCase& c = GetParam();
    EXPECT_EQ(DLString(c.a).equalsNoCase(DLString(c.b)), c.equal);
    EXPECT_EQ(DLString(c.b).equalsNoCase(DLString(c.a)), c.equal);
    EXPECT_EQ(DLString(c.a).compareNoCase(DLString(c.b)) == 0, c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, DLStringNoCase,
                         ::testing::Values(NoCaseCase{u"Abc", u"aBC", true},
                                           NoCaseCase{u"\u010C", u"\u010D", true},         // Č / č
                                           NoCaseCase{u"\u00C4pfel", u"\u00E4PFEL", true}, // Ä / ä
                                           NoCaseCase{u"\u0416", u"\u0436", true},         // Ж / ж
                                           NoCaseCase{u"\u03A3", u"\u03C3", true},         // Σ / σ
                                           NoCaseCase{u"\U00010400", u"\U00010428", true}, // Deseret, outside the BMP
                                           NoCaseCase{u"x\U00010400y", u"X\U00010428Y", true},
                                           NoCaseCase{u"\U00010400", u"\U00010401", false},
                                           NoCaseCase{u"\u010C", u"C", false}, NoCaseCase{u"abc", u"abcd", false},
                                           NoCaseCase{u"\xD800", u"\xD800", true}, // an unpaired surrogate
                                           NoCaseCase{u"", u"", true}));

TEST(DLString, FindNoCaseOutsideTheBmp)
{
    const DLString s(u"ab\U00010428cd");
    // The index counts code units, and the needle is three units long: a surrogate pair and the C.
    // The exact search below fails because the low surrogates differ.
    EXPECT_EQ(s.findNoCase(DLString(u"\U00010400C")), 2);
    EXPECT_EQ(s.find(DLString(u"\U00010400")), -1);
}

// ---- making new text ------------------------------------------------------------

TEST(DLString, ConcatAndAppend)
{
    const DLString a(u"abc");
    const DLString b(u"de");
    const DLString ab = a.concat(b);
    EXPECT_EQ(text(ab), u"abcde");
    EXPECT_EQ(ab.chars()[5], u'\0');
    EXPECT_EQ(text(a), u"abc"); // unchanged
    DLString c(u"x");
    // Shares c's buffer, so an append that wrote into that buffer would show up here.
    const DLString before = c;
    c.append(DLString(u"yz"));
    EXPECT_EQ(text(c), u"xyz");
    EXPECT_EQ(text(before), u"x"); // values are never changed in place
    EXPECT_EQ(text(DLString().concat(b)), u"de");
    EXPECT_EQ(text(a.concat(DLString())), u"abc");
    // A part is concatenated by its own length, not up to the buffer's end.
    EXPECT_EQ(text(DLString(u"12345").mid(1, 2).concat(DLString(u"!"))), u"23!");
}

struct ReplaceCase {
    const char16_t* value;
    const char16_t* oldText;
    const char16_t* newText;
    const char16_t* expected;
};

class DLStringReplaceAll : public ::testing::TestWithParam<ReplaceCase> {};

// After a match the search goes on behind the matched text, and inserted text is not searched
// again. In "aaa" with "aa" replaced by "b", the match takes indices 0 and 1, the single a left
// over cannot match, and the result is "ba". Replacing "&" by "&amp;" relies on the same rule,
// because the new text contains the old.
TEST_P(DLStringReplaceAll, ReplacesLeftToRightWithoutOverlap)
{
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(text(DLString(c.value).replaceAll(DLString(c.oldText), DLString(c.newText))), std::u16string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, DLStringReplaceAll,
                         ::testing::Values(ReplaceCase{u"a&b&c", u"&", u"&amp;", u"a&amp;b&amp;c"},
                                           ReplaceCase{u"aaaa", u"aa", u"b", u"bb"},
                                           ReplaceCase{u"aaa", u"aa", u"b", u"ba"},
                                           ReplaceCase{u"abc", u"x", u"y", u"abc"}, // no occurrence: equal copy
                                           ReplaceCase{u"abc", u"", u"y", u""},     // empty old: empty
                                           ReplaceCase{u"", u"a", u"b", u""}, ReplaceCase{u"abab", u"ab", u"", u""},
                                           ReplaceCase{u"xaby", u"ab", u"", u"xy"},
                                           ReplaceCase{u"\r\n", u"\r", u"&rnl;", u"&rnl;\n"}));

TEST(DLString, ReplaceAllWithoutOccurrenceIsACopy)
{
    const DLString s(u"abc");
    const DLString r = s.replaceAll(DLString(u"x"), DLString(u"y"));
    EXPECT_TRUE(r.equals(s));
    // The result must be terminated even when nothing was replaced.
    EXPECT_EQ(r.chars()[3], u'\0');
}

TEST(DLString, Repeat)
{
    EXPECT_EQ(text(DLString::repeat(3, u'*')), u"***");
    EXPECT_TRUE(DLString::repeat(0, u'*').isEmpty());
    EXPECT_TRUE(DLString::repeat(-4, u'*').isEmpty());
}

TEST(DLString, FromInt)
{
    EXPECT_EQ(text(DLString::fromInt(0)), u"0");
    EXPECT_EQ(text(DLString::fromInt(-42)), u"-42");
    EXPECT_EQ(text(DLString::fromInt(2147483647)), u"2147483647");
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
    // cannot be written as a negated int literal.
    EXPECT_EQ(text(DLString::fromInt(-2147483647 - 1)), u"-2147483648");
}

TEST(DLString, Format)
{
    // The format and its string arguments are narrow text, while the result is made of UTF-16
    // units.
    EXPECT_EQ(text(DLString::format("%d-%s-%x", 12, "ab", 255)), u"12-ab-ff");
    EXPECT_EQ(text(DLString::format("%s", "\xC4\x8C")), u"\u010C"); // "%s" takes UTF-8
    EXPECT_TRUE(DLString::format("%s", "").isEmpty());
}

// Pins the limit from both sides: 1022 and 1023 units come through whole, while longer output is
// cut to 1023. In the first case the cut removes the last 977 x and the exclamation mark, without
// reporting an error.
TEST(DLString, FormatCutsAt1023Units)
{
    const std::string longText(2000, 'x');
    const DLString s = DLString::format("%s!", longText.c_str());
    EXPECT_EQ(s.length(), 1023);
    EXPECT_EQ(text(s), std::u16string(1023, u'x'));
    EXPECT_EQ(DLString::format("%s", std::string(1023, 'y').c_str()).length(), 1023);
    EXPECT_EQ(DLString::format("%s", std::string(1022, 'y').c_str()).length(), 1022);
    // Multi-byte characters count as code units, not bytes.
    std::string wide;
    // Makes 1500 characters of two bytes each. A limit counted in bytes would stop after about 511
    // characters, so a length of 1023 shows that the cut is made on units.
    for (int i = 0; i < 1500; ++i)
        wide += "\xC4\x8C";
    const DLString w = DLString::format("%s", wide.c_str());
    EXPECT_EQ(w.length(), 1023);
    EXPECT_EQ(w.at(1022), u'\u010C');
}

// ---- toInt -------------------------------------------------------------------------

struct ToIntCase {
    const char16_t* value;
    int base;
    int32_t expected;
};

class DLStringToInt : public ::testing::TestWithParam<ToIntCase> {};

// Leading white space is skipped, one sign is accepted, and reading stops at the first character
// that is no digit in the base. Thus "1012" in base 2 reads 101 and gives 5. Without digits the
// result is 0, and a number out of range becomes the nearest int32_t limit instead of wrapping.
TEST_P(DLStringToInt, ReadsLikeTheCRuntime)
{
    const ToIntCase& c = GetParam();
    EXPECT_EQ(DLString(c.value).toInt(c.base), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DLStringToInt,
                         ::testing::Values(ToIntCase{u"12abc", 10, 12}, ToIntCase{u"abc", 10, 0}, ToIntCase{u"", 10, 0},
                                           ToIntCase{u"  \t-37x", 10, -37}, ToIntCase{u"+8", 10, 8},
                                           ToIntCase{u"-", 10, 0}, ToIntCase{u"ff", 16, 255},
                                           ToIntCase{u"FFg", 16, 255}, ToIntCase{u"1012", 2, 5},
                                           ToIntCase{u"0123", 10, 123}, ToIntCase{u"2147483647", 10, 2147483647},
                                           ToIntCase{u"99999999999", 10, 2147483647},
                                           ToIntCase{u"-99999999999", 10, -2147483647 - 1}, ToIntCase{u"1 2", 10, 1}));

// White space counts towards the limit. With 256 spaces only indices 256 and 257 are left for
// digits, so the 3 is dropped and the result is 12.
TEST(DLString, ToIntReadsOnlyTheFirst258Units)
{
    std::u16string s(255, u' ');
    s += u"123"; // digits at 255, 256, 257: all inside the limit
    EXPECT_EQ(DLString(s).toInt(10), 123);
    std::u16string t(256, u' ');
    t += u"123"; // the last digit lies at 258, behind the limit
    EXPECT_EQ(DLString(t).toInt(10), 12);
}

TEST(DLString, ToIntOfAPartStopsAtItsEnd)
{
    // The buffer goes on with 456 behind the part. A parser that relied on a terminator would read
    // 23456.
    EXPECT_EQ(DLString(u"123456").mid(1, 2).toInt(10), 23);
}

// ---- fileName / directory ----------------------------------------------------------

struct PathCase {
    const char16_t* path;
    const char16_t* fileName;
    const char16_t* directory;
};

class DLStringPath : public ::testing::TestWithParam<PathCase> {};

// Both kinds of slash separate, and the last of either kind decides. A separator at index 0 does
// not split: "/file" stays whole as the file name and the directory is empty. A separator at the
// end, as in "dir/", gives an empty file name.
TEST_P(DLStringPath, SplitsAtTheLastSeparator)
{
    const PathCase& c = GetParam();
    const DLString path(c.path);
    EXPECT_EQ(text(path.fileName()), std::u16string(c.fileName));
    EXPECT_EQ(text(path.directory()), std::u16string(c.directory));
}

INSTANTIATE_TEST_SUITE_P(Cases, DLStringPath,
                         ::testing::Values(PathCase{u"\\My Documents\\pic.jpg", u"pic.jpg", u"\\My Documents"},
                                           PathCase{u"/home/u/a.arch", u"a.arch", u"/home/u"},
                                           PathCase{u"a/b\\c", u"c", u"a/b"}, PathCase{u"a\\b/c", u"c", u"a\\b"},
                                           PathCase{u"/file", u"/file", u""}, // only separator is the first
                                           PathCase{u"\\file", u"\\file", u""}, PathCase{u"file", u"file", u""},
                                           PathCase{u"dir/", u"", u"dir"}, PathCase{u"", u"", u""}));

// ---- checksum --------------------------------------------------------------------

TEST(DLString, ChecksumOfTheEmptyTextIsOne)
{
    // The sums start at a = 1 and b = 0, and b forms the high half of the result, so text without
    // units gives 1.
    EXPECT_EQ(DLString().checksum(), 1u);
    EXPECT_EQ(DLString(u"").checksum(), 1u);
}

// Each unit is added to a, then a is added to b. For "abc", a goes 98, 196, 295 and b goes 98,
// 294, 589; 589 is 0x024D and 295 is 0x0127, which together make 0x024D0127.
TEST(DLString, ChecksumKnownValues)
{
    // Over code units: "abc" has the same sums as the standard Adler-32 of the bytes.
    EXPECT_EQ(DLString(u"abc").checksum(), 0x024D0127u);
    // Wikipedia's example: Adler-32 of "Wikipedia" is 0x11E60398.
    EXPECT_EQ(DLString(u"Wikipedia").checksum(), 0x11E60398u);
    // A unit above 255 is added whole: a = 1 + 0x10C, b = a.
    EXPECT_EQ(DLString(u"\u010C").checksum(), 0x010D010Du);
    // 1 + 0xFFFF = 65536, reduced modulo 65521 to 15, for both sums.
    EXPECT_EQ(DLString(u"\uFFFF").checksum(), 0x000F000Fu);
}

// The 6000 units make one full run of 5552 and a rest of 448, so both the reduction between runs
// and the one at the end are exercised.
TEST(DLString, ChecksumReducesAfterRunsOf5552Units)
{
    // Small units: the same as the standard Adler-32 of 6000 bytes 'a' (zlib: 0x7A4CE1E9).
    EXPECT_EQ(DLString(std::u16string(6000, u'a')).checksum(), 0x7A4CE1E9u);
    // Large units: the sum b wraps modulo 2^32 inside the first run before it is reduced
    // (value worked out by hand from the checksum's rule, unsigned 32-bit arithmetic).
    EXPECT_EQ(DLString(std::u16string(6000, u'\uFFFF')).checksum(), 0x046E4830u);
}

TEST(DLString, ChecksumOfAPartCoversOnlyThePart)
{
    EXPECT_EQ(DLString(u"xxabcxx").mid(2, 3).checksum(), 0x024D0127u);
}

// ---- UTF-8 ---------------------------------------------------------------------------

TEST(DLString, Utf8RoundTrip)
{
    // Takes one character from each UTF-8 length, 1 to 4 bytes. That makes ten bytes of UTF-8 but
    // five units here, since the last character needs a surrogate pair.
    const DLString s(u"A\u010C\u20AC\U0001F600");
    const std::string utf8 = s.toUtf8();
    EXPECT_EQ(utf8, "A\xC4\x8C\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_TRUE(DLString::fromUtf8(utf8).equals(s));
    EXPECT_TRUE(DLString::fromUtf8(utf8.c_str()).equals(s));
    EXPECT_TRUE(DLString::fromUtf8(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(DLString::fromUtf8("").isEmpty());
    EXPECT_EQ(DLString().toUtf8(), "");
}

TEST(DLString, Utf8OfEveryLengthWithAndWithoutNonAsciiBytes)
{
    // ASCII text is widened directly, other text converted: the same units
    // whichever way, at every length around the eight-byte steps of the check,
    // with the non-ASCII character at each place.
    for (size_t length = 1; length <= 20; ++length) {
        std::string ascii;
        std::u16string expected;
        for (size_t i = 0; i < length; ++i) {
            // 0x7F is the highest ASCII value. Placing it at index 3 checks that it still counts
            // as ASCII.
            ascii += static_cast<char>(i == 3 ? 0x7F : 'a' + i % 26);
            expected += static_cast<char16_t>(static_cast<unsigned char>(ascii.back()));
        }
        EXPECT_EQ(text(DLString::fromUtf8(ascii)), expected) << length;
        for (size_t at = 0; at < length; ++at) {
            std::string mixed = ascii;
            // Puts two bytes in the place of one, so mixed has length + 1 bytes while the expected
            // text keeps its number of units. Moving the place through the text puts the lead byte
            // at each offset of an eight-byte step.
            mixed.replace(at, 1, "\xC3\xA9");
            std::u16string wide = expected;
            wide[at] = u'\u00E9';
            EXPECT_EQ(text(DLString::fromUtf8(mixed)), wide) << length << " " << at;
        }
    }
    // A zero byte inside a counted text is a character like any other.
    EXPECT_EQ(text(DLString::fromUtf8(std::string_view("a\0b", 3))), std::u16string(u"a\0b", 3));
}

// The literal is split because a hex escape takes in all hex digits that follow: "\x80b" would be
// read as one escape. Each of the three bad bytes becomes one U+FFFD, and the letter after the
// truncated sequence is kept, so six bytes give six units.
TEST(DLString, InvalidUtf8IsReplaced)
{
    // A lone continuation byte, a truncated sequence and an invalid lead byte.
    const DLString s = DLString::fromUtf8(std::string_view("a\x80"
                                                           "b\xC4"
                                                           "c\xFF",
                                                           6));
    ASSERT_EQ(s.length(), 6);
    EXPECT_EQ(text(s), u"a\uFFFDb\uFFFDc\uFFFD");
    // An encoded surrogate is not a character.
    const DLString sur = DLString::fromUtf8("\xED\xA0\x80");
    // The number of replacement characters is left open. The length check is needed because the
    // loop below would pass without testing anything on an empty result.
    ASSERT_GT(sur.length(), 0);
    for (int i = 0; i < sur.length(); ++i)
        EXPECT_EQ(sur.at(i), u'\uFFFD');
}

TEST(DLString, UnpairedSurrogateIsReplacedInUtf8)
{
    // The array has no terminator, so the count must be passed. The lone high surrogate is
    // followed by a letter and not by a low surrogate; it becomes EF BF BD, the UTF-8 form of
    // U+FFFD, and the b must survive.
    const char16_t units[] = {u'a', 0xD800, u'b'};
    EXPECT_EQ(DLString(units, 3).toUtf8(), "a\xEF\xBF\xBD"
                                           "b");
}

TEST(DLString, ToUtf8OfAPart)
{
    // The buffer continues with "ef", so the conversion has to go by the part's length.
    EXPECT_EQ(DLString(u"abcdef").mid(2, 2).toUtf8(), "cd");
}
