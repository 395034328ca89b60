/*
 * Checks which items a text search over an in-memory archive returns, and in what order. The
 * fixture builds one form with a field of each kind under test and one category using it; tests
 * add items with a value in a chosen field and compare the returned pointers with those they kept.
 * Two parameterized suites cover field types and text matching, and the remaining tests cover
 * output handling, removed fields, missing forms and locked items.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

constexpr int32_t kForm = 300000001;
constexpr int32_t kText = 400000001, kPassword = 400000002, kCheck = 400000003, kCombo = 400000004, kImage = 400000005,
                  kRadio = 400000006, kOdd = 400000007, kZero = 400000008, kSecond = 400000009;
constexpr int32_t kCategory = 100000001, kVault = 100000002;

class SearchTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The types 7 and 0 are given as plain numbers rather than FIELD_ constants, to pin down
        // how the search treats a type outside the named ones: it reads such fields as text.
        form = addForm(kForm, {{kText, FIELD_TEXTBOX, "Text"},
                               {kPassword, FIELD_PASSWORD, "Password"},
                               {kCheck, FIELD_CHECKBOX, "Check"},
                               {kCombo, FIELD_COMBOBOX, "Combo"},
                               {kImage, FIELD_IMAGE, "Image"},
                               {kRadio, FIELD_RADIOBUTTON, "Radio"},
                               {kOdd, 7, "Odd"},
                               {kZero, 0, "Zero"},
                               {kSecond, FIELD_TEXTBOX, "Second"}});
        addCategory(kCategory, 0, kForm);
    }

    // Checks with EXPECT because an ASSERT macro returns without a value and so cannot be used in
    // a function that returns one. A failed setValue is reported, yet the item is still handed
    // back.
    Item* itemWith(int32_t id, int32_t fieldId, const char* value, int32_t category = kCategory)
    {
        Item* item = addItem(id, category, kForm);
        EXPECT_EQ(0, item->setValue(fieldId, text(value)));
        return item;
    }

    // Starts from an empty list on each call, so the result holds this query's matches alone. It
    // also expects the search to return 0, which makes that a condition of the tests that go
    // through it.
    std::vector<Item*> find(const char* query)
    {
        std::vector<Item*> found;
        EXPECT_EQ(0, lib.search(text(query), &found));
        return found;
    }

    Form* form = nullptr;
};

// --- which fields are searched ---------------------------------------------------

struct FieldCase {
    int32_t fieldId;
    bool searched;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FieldCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << "field " << c.fieldId << (c.searched ? " searched" : " skipped");
}

class SearchFieldTypeTest : public SearchTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SearchFieldTypeTest, OnlyTextLikeFieldsAreSearched)
{
    // The value is the same for all field types, so a difference in the result can come from the
    // type alone.
    Item* item = itemWith(200000001, GetParam().fieldId, "Needle in a haystack");
    const std::vector<Item*> expected = GetParam().searched ? std::vector<Item*>{item} : std::vector<Item*>{};
    EXPECT_EQ(expected, find("needle"));
}

INSTANTIATE_TEST_SUITE_P(Types, SearchFieldTypeTest,
                         ::testing::Values(FieldCase{kText, true}, FieldCase{kPassword, true}, FieldCase{kCombo, true},
                                           FieldCase{kOdd, true}, FieldCase{kZero, true}, FieldCase{kCheck, false},
                                           FieldCase{kImage, false}, FieldCase{kRadio, false}));

// --- how texts match ---------------------------------------------------------------

struct MatchCase {
    const char* value;
    const char* query;
    bool found;
};

void PrintTo(const MatchCase& c, std::ostream* os)
{
    *os << '"' << c.value << "\" / \"" << c.query << '"';
}

class SearchMatchTest : public SearchTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(SearchMatchTest, MatchesAnywhereWithoutRegardToCase)
{
    itemWith(200000001, kText, GetParam().value);
    EXPECT_EQ(GetParam().found ? 1u : 0u, find(GetParam().query).size())
        << GetParam().value << " / " << GetParam().query;
}

// "ACCOUNT " needs eight characters, but from the A at position 5 the twelve-character value has
// seven left. For "aab" in "aaab" the attempt at position 0 fails on its third letter and the
// match starts at position 1, so a matcher must not skip past letters it has already compared.
INSTANTIATE_TEST_SUITE_P(Texts, SearchMatchTest,
                         ::testing::Values(MatchCase{"škoda octavia", "ŠKODA", true}, // Latin with caron
                                           MatchCase{"Moje ŠKODA", "škoda", true},    //
                                           MatchCase{"ΣΊΣΥΦΟΣ", "σίσυφος", true},     // final sigma folds like sigma
                                           MatchCase{"Ярослав", "ЯРОСЛАВ", true},     // Cyrillic
                                           MatchCase{"𐐨𐐯𐑅", "𐐀𐐇𐐝", true},             // outside the basic plane
                                           MatchCase{"Bank Account", "K ACC", true},  // inside, across a space
                                           MatchCase{"Bank Account", "bank account", true}, // the whole value
                                           MatchCase{"Bank Account", "ACCOUNT ", false}, // trailing space past the end
                                           MatchCase{"Bank", "Banks", false},            // longer than the value
                                           MatchCase{"aaab", "aab", true},               // overlapping start positions
                                           MatchCase{"skoda", "škoda", false})); // letters differ, not only case

// The search reads values folded in place; it must agree with the text type's
// own case-insensitive find, surrogate pairs and stray surrogates included.
TEST_F(SearchTest, AgreesWithTheTextTypesCaseInsensitiveFind)
{
    // The pair D801 DC00 is a capital letter whose small form is D801 DC28, so the two differ in
    // the low surrogate alone. Other values hold half a pair, or characters such as the Kelvin
    // sign whose case folding leads to a different block.
    const std::u16string values[] = {u"ŠKODA Octavia", u"\xD801\xDC00x", u"a\xD801",      u"\xDC00\xD801\xDC28",
                                     u"KELVIN \u212A", u"\u01C5 and dz", u"\u00B5-metre", u"abcabd"};
    const std::u16string queries[] = {u"škoda",  u"k",      u"\xD801\xDC28", u"\xDC00", u"\xD801", u"\xDC28x",
                                      u"\u01C4", u"\u039C", u"abd",          u"cab",    u"a\xD801"};
    std::vector<Item*> items;
    int32_t id = 200000001;
    for (const std::u16string& value : values) {
        items.push_back(addItem(id++, kCategory, kForm));
        ASSERT_EQ(0, items.back()->setValue(kText, DLString(value)));
    }
    for (const std::u16string& query : queries) {
        std::vector<Item*> expected;
        for (size_t i = 0; i < items.size(); ++i) {
            // findNoCase gives a position, so 0 is a match at the very start and a negative result
            // means no match. The expectation is computed rather than written down: the test
            // demands agreement between the two implementations, not a particular answer for a
            // stray surrogate.
            if (DLString(values[i]).findNoCase(DLString(query)) >= 0)
                expected.push_back(items[i]);
        }
        std::vector<Item*> found;
        ASSERT_EQ(0, lib.search(DLString(query), &found));
        EXPECT_EQ(expected, found) << DLString(query).toUtf8();
    }
}

TEST_F(SearchTest, EmptyTextFindsNothing)
{
    // An item with text is present, so the empty result comes from the query and not from an empty
    // archive.
    itemWith(200000001, kText, "anything");
    EXPECT_TRUE(find("").empty());
}

TEST_F(SearchTest, WithoutOutputListGives43AndRecordsIt)
{
    itemWith(200000001, kText, "anything");
    EXPECT_EQ(DL_NO_OUTPUT, lib.search(text("any"), nullptr));
    EXPECT_EQ(DL_NO_OUTPUT, lib.lastErrorCode());
}

TEST_F(SearchTest, AppendsInArchiveOrderWithoutClearing)
{
    Item* first = itemWith(200000003, kText, "common one");
    itemWith(200000002, kText, "different");
    Item* third = itemWith(200000001, kPassword, "COMMON three");
    // The list already holds one of the matches. The expected result names it twice, which shows
    // that the search neither clears the list nor looks for entries already there. The item with
    // the higher id comes first because it was added first.
    std::vector<Item*> found{third};
    EXPECT_EQ(0, lib.search(text("common"), &found));
    EXPECT_EQ((std::vector<Item*>{third, first, third}), found);
}

TEST_F(SearchTest, ItemMatchingInTwoFieldsIsListedOnce)
{
    Item* item = itemWith(200000001, kText, "twice here");
    EXPECT_EQ(0, item->setValue(kSecond, text("and twice there")));
    EXPECT_EQ(std::vector<Item*>{item}, find("TWICE"));
}

TEST_F(SearchTest, ValuesOfRemovedFieldsAreNotSearched)
{
    Item* item = itemWith(200000001, kText, "kept field");
    EXPECT_EQ(0, item->setValue(kSecond, text("removed field")));
    EXPECT_EQ(0, form->removeField(kSecond));
    // Guards the premise of the test: the value is still stored, so the search can miss it only by
    // going through the fields the form has now.
    ASSERT_NE(nullptr, item->findValue(kSecond)); // the value stays in the item
    EXPECT_TRUE(find("removed").empty());
    EXPECT_EQ(std::vector<Item*>{item}, find("kept"));
}

TEST_F(SearchTest, ItemWithoutFormIsSkippedAndTheSearchSucceeds)
{
    constexpr int32_t kOther = 300000002;
    addForm(kOther, {{400000010, FIELD_TEXTBOX, "Text"}});
    Item* orphan = addItem(200000001, kCategory, kOther);
    EXPECT_EQ(0, orphan->setValue(400000010, text("match")));
    Item* kept = itemWith(200000002, kText, "match");
    EXPECT_EQ(0, lib.deleteForm(kOther)); // its items stay until the form editing is committed
    EXPECT_EQ(std::vector<Item*>{kept}, find("match"));
    // The search as a whole returned 0 inside find, while the skipped item keeps the reason as its
    // own last error.
    EXPECT_EQ(DL_NO_FORM, orphan->lastErrorCode());
}

TEST_F(SearchTest, LockedItemIsNotFoundUntilUnlocked)
{
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    // The last argument protects the category, and the item added to it below becomes encrypted
    // without any protection call of its own.
    addCategory(kVault, 0, kForm, 1);
    Item* open = itemWith(200000001, kText, "plain match");
    Item* hidden = itemWith(200000002, kText, "hidden match", kVault);
    ASSERT_EQ(PROTECTION_UNLOCKED, hidden->encrypted());
    EXPECT_EQ((std::vector<Item*>{open, hidden}), find("match"));

    ASSERT_EQ(0, lib.lockItems(false));
    ASSERT_EQ(PROTECTION_LOCKED, hidden->encrypted());
    EXPECT_EQ(std::vector<Item*>{open}, find("match"));

    // Locking drops the access gained earlier, so the password is entered again before
    // unlockItems; entering it does not replace that second call.
    ASSERT_EQ(0, lib.enterPassword(text("secret")));
    ASSERT_EQ(0, lib.unlockItems());
    EXPECT_EQ((std::vector<Item*>{open, hidden}), find("match"));
}

TEST_F(SearchTest, ItemNamesAndCategoryNamesAreNotSearched)
{
    Item* item = itemWith(200000001, kText, "value");
    EXPECT_EQ(0, item->setName(text("Findme")));
    addCategory(kVault, 0, kForm, 0, "Findme too");
    EXPECT_TRUE(find("findme").empty());
}

} // namespace
