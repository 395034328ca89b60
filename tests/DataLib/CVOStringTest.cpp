/*
 * Pins down how CVOString handles its character block: none before the first set, reused while the
 * text and its terminator fit, otherwise replaced by one with 16 units to spare. The other tests
 * cover partial and null input, comparison without case, and deletion through a base pointer.
 */
#include <string>

#include <gtest/gtest.h>

#include "Common/DataLib/CVOString.h"

TEST(CVOString, StartsEmptyWithoutABlock)
{
    const CVOString s;
    EXPECT_EQ(s.chars(), nullptr);
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 0);
    EXPECT_TRUE(s.toDLString().isEmpty());
}

TEST(CVOString, GrowsToNeededLengthPlus16)
{
    CVOString s;
    s.set(u"abc");
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(s.capacity(), 3 + 16);
    EXPECT_EQ(std::u16string(s.chars()), u"abc"); // terminated
    // Kept to compare addresses: the same pointer after the next set shows that the block was
    // reused.
    const char16_t* block = s.chars();

    // Fits in the block: no new block.
    s.set(u"0123456789abcdefgh"); // 18 units, 19 with the terminator
    EXPECT_EQ(s.chars(), block);
    EXPECT_EQ(s.capacity(), 19);
    EXPECT_EQ(std::u16string(s.chars()), u"0123456789abcdefgh");

    // One unit more than the block holds with its terminator: a new block of 19 + 16.
    s.set(u"0123456789abcdefghi");
    EXPECT_EQ(s.capacity(), 19 + 16);
    EXPECT_EQ(s.length(), 19);
    EXPECT_EQ(std::u16string(s.chars()), u"0123456789abcdefghi");

    // Shorter text in the same block.
    s.set(u"x");
    EXPECT_EQ(s.capacity(), 35);
    EXPECT_EQ(s.length(), 1);
    EXPECT_EQ(std::u16string(s.chars()), u"x");
}

TEST(CVOString, NewBlockIsZeroFilled)
{
    CVOString s;
    s.set(u"abcd");
    // Starts at the terminator of "abcd" and runs through the spare units up to capacity 20.
    for (int i = 4; i < s.capacity(); ++i)
        EXPECT_EQ(s.chars()[i], u'\0') << i;
}

TEST(CVOString, SetFromAPartCopiesOnlyThePart)
{
    const DLString whole(u"\\My Documents\\photo.jpg");
    CVOString s;
    // In the whole text "My" is followed by a space, so the terminator checked here has to be
    // written by set.
    s.set(whole.mid(1, 2));
    EXPECT_EQ(s.length(), 2);
    EXPECT_EQ(std::u16string(s.chars()), u"My");
    s.set(whole.fileName());
    EXPECT_EQ(std::u16string(s.chars()), u"photo.jpg");
    EXPECT_TRUE(s.toDLString().equals(DLString(u"photo.jpg")));
}

TEST(CVOString, SetEmpty)
{
    CVOString s;
    s.set(DLString());
    EXPECT_EQ(s.length(), 0);
    // Unlike a new object, one that was set to empty text has a block.
    ASSERT_NE(s.chars(), nullptr);
    EXPECT_EQ(s.chars()[0], u'\0');
    s.set(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(s.length(), 0);
}

TEST(CVOString, ComparesWithoutRegardToCase)
{
    CVOString s;
    s.set(u"Picture\u010C.JPG");
    EXPECT_TRUE(s.equalsNoCase(DLString(u"picture\u010D.jpg")));
    EXPECT_FALSE(s.equalsNoCase(DLString(u"picture.jpg")));
    EXPECT_FALSE(s.equalsNoCase(DLString(u"picture\u010D.jpgx")));
    CVOString outside;
    // This letter takes two UTF-16 units, so its case cannot be folded unit by unit.
    outside.set(u"\U00010400");
    EXPECT_TRUE(outside.equalsNoCase(DLString(u"\U00010428")));
    const CVOString empty;
    EXPECT_TRUE(empty.equalsNoCase(DLString()));
}

TEST(CVOString, DestroyedThroughItsBase)
{
    struct Derived : CVOString {
        bool* destroyed;
        explicit Derived(bool* flag) : destroyed(flag) {}
        ~Derived() override { *destroyed = true; }
    };
    // Lives outside the object, so it can be read after the delete.
    bool destroyed = false;
    CVOString* s = new Derived(&destroyed);
    s->set(u"abc");
    delete s;
    EXPECT_TRUE(destroyed);
}
