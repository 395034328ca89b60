/*
 * Exercises Field both as a standalone object and as part of a form whose items hold values for
 * it. The standalone tests cover defaults, accepted ranges, error codes, copying and the modified
 * mark. The others build a form through setUpChoices, change the list of choices on the returned
 * field and read the items back with valueOf, so they check what a change to the list does to
 * stored values. That outcome depends on the field type and, for combo boxes, on whether insertion
 * is allowed.
 */
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

class FieldTest : public ModelTest {
protected:
    // A form with one field of the type and three items holding values for it.
    Field* setUpChoices(int32_t type, bool allowInsert)
    {
        Form* form = addForm(300000001, {{400000001, type, "Choice"}});
        Field* field = form->findField(400000001);
        field->setAllowInsert(allowInsert);
        // The choices are added before any item exists. The third item's "other" is on no list,
        // which lets a test tell values that match a choice from values that never did.
        for (const char* choice : {"red", "green", "blue"})
            EXPECT_EQ(0, field->addPredefinedValue(text(choice)));
        const char* values[] = {"red", "green", "other"};
        for (int i = 0; i < 3; ++i) {
            // Item identifiers follow the index: 200000001 holds "red", 200000002 "green" and
            // 200000003 "other".
            Item* item = addItem(200000001 + i, 0, 300000001);
            EXPECT_EQ(0, item->setValue(400000001, text(values[i])));
        }
        return field;
    }
    // The result of itemById is dereferenced unchecked, so pass only identifiers of items that
    // were added.
    DLString valueOf(int32_t itemId) { return lib.itemById(itemId)->valueText(400000001); }
};

TEST_F(FieldTest, NewFieldHasTheDefaults)
{
    Field field(&lib);
    EXPECT_EQ(KIND_FIELD, field.kind());
    EXPECT_EQ(0, field.type());
    EXPECT_EQ(1, field.linesEdit());
    EXPECT_EQ(3, field.linesShow());
    EXPECT_EQ(text("*"), field.hidingChar());
    EXPECT_TRUE(field.allowInsert());
    EXPECT_FALSE(field.putInNewLine());
    EXPECT_TRUE(field.predefinedValues().empty());
    EXPECT_EQ(0, field.id());
    EXPECT_EQ(-1, field.dateCreated());
}

TEST_F(FieldTest, SetTypeAcceptsZeroToSeven)
{
    Field field(&lib);
    for (int type = 0; type <= 7; ++type) {
        EXPECT_EQ(0, field.setType(type));
        EXPECT_EQ(type, field.type());
    }
    // A refused type leaves the earlier one in place. The loop above ended on 7, so 7 is expected
    // after each of -1, 8 and 100.
    for (int type : {-1, 8, 100}) {
        EXPECT_EQ(DL_BAD_TYPE, field.setType(type));
        EXPECT_EQ(7, field.type());
        // This is an assertion rather than an expectation because calling back() on an empty list
        // is undefined.
        ASSERT_FALSE(field.errors().empty());
        EXPECT_EQ(DL_BAD_TYPE, field.errors().back().code);
        EXPECT_EQ(text("Common\\DataLib\\Field"), field.errors().back().module);
    }
}

TEST_F(FieldTest, ShownLinesFallsBackByType)
{
    struct Case {
        int32_t type, linesShow, expected;
    };
    // Only a line count of 0 triggers the fallback: combo boxes and radio buttons then show 1
    // line, while the other types listed stay at 0. A count above 0 comes back as it is, such as 5
    // for a text box.
    const Case cases[] = {{FIELD_COMBOBOX, 0, 1}, {FIELD_RADIOBUTTON, 0, 1}, {FIELD_TEXTBOX, 0, 0},
                          {FIELD_PASSWORD, 0, 0}, {FIELD_CHECKBOX, 0, 0},    {FIELD_IMAGE, 0, 0},
                          {FIELD_TEXTBOX, 5, 5},  {FIELD_COMBOBOX, 2, 2}};
    for (const Case& c : cases) {
        Field field(&lib);
        ASSERT_EQ(0, field.setType(c.type));
        field.setLinesShow(c.linesShow);
        EXPECT_EQ(c.expected, field.shownLines()) << c.type << " " << c.linesShow;
    }
}

TEST_F(FieldTest, PredefinedValuesRefuseEmptyAndDuplicateTexts)
{
    Field field(&lib);
    EXPECT_EQ(DL_EMPTY_PREDEFINED, field.addPredefinedValue(DLString()));
    EXPECT_EQ(0, field.addPredefinedValue(text("Yes")));
    EXPECT_EQ(DL_PREDEFINED_EXISTS, field.addPredefinedValue(text("Yes")));
    EXPECT_EQ(0, field.addPredefinedValue(text("yes"))); // case-sensitive
    ASSERT_EQ(2u, field.predefinedValues().size());
    EXPECT_EQ(text("Yes"), field.predefinedValues()[0]);
    EXPECT_EQ(text("yes"), field.predefinedValues()[1]);
    // The successful add of "yes" came after the refused duplicate, yet the duplicate's code is
    // still reported: success does not reset the last error.
    EXPECT_EQ(DL_PREDEFINED_EXISTS, field.lastErrorCode());
}

TEST_F(FieldTest, PredefinedValueOperationsNeedAnArchive)
{
    // Built without a library, this field has no owner through which items could be reached, so
    // each operation below returns DL_NO_ARCHIVE.
    Field field;
    EXPECT_EQ(DL_NO_ARCHIVE, field.removePredefinedValue(text("a")));
    EXPECT_EQ(DL_NO_ARCHIVE, field.replacePredefinedValues({text("a")}));
    ObjectStatistic statistic;
    EXPECT_EQ(DL_NO_ARCHIVE, field.statistic(&statistic));
}

TEST_F(FieldTest, RemovingAChoiceOfARadioButtonEmptiesExactlyThoseValues)
{
    // Insertion is allowed here and the matching value is emptied all the same: for radio buttons
    // the flag does not protect values, unlike for combo boxes.
    Field* field = setUpChoices(FIELD_RADIOBUTTON, true);
    EXPECT_EQ(DL_NOT_FOUND, field->removePredefinedValue(text("purple")));
    EXPECT_EQ(0, field->removePredefinedValue(text("red")));
    EXPECT_EQ((std::vector<DLString>{text("green"), text("blue")}), field->predefinedValues());
    EXPECT_TRUE(valueOf(200000001).isEmpty());
    EXPECT_EQ(text("green"), valueOf(200000002));
    // "other" survives although it is not on the list, because removal touches only values equal
    // to the removed text.
    EXPECT_EQ(text("other"), valueOf(200000003));
}

TEST_F(FieldTest, RemovingAChoiceEmptiesComboValuesOnlyWithoutInsertion)
{
    Field* open = setUpChoices(FIELD_COMBOBOX, true);
    EXPECT_EQ(0, open->removePredefinedValue(text("red")));
    EXPECT_EQ(text("red"), valueOf(200000001));

    // The first removal took "red" off the list but left it in the item, so the choice must be
    // added again before it can be removed under the stricter setting.
    ASSERT_EQ(0, open->addPredefinedValue(text("red")));
    open->setAllowInsert(false);
    EXPECT_EQ(0, open->removePredefinedValue(text("red")));
    EXPECT_TRUE(valueOf(200000001).isEmpty());
}

TEST_F(FieldTest, ReplacingChoicesInAnotherOrderKeepsEveryValue)
{
    Field* field = setUpChoices(FIELD_RADIOBUTTON, true);
    // Values are matched by text, not by position: "red" moves from first to last place and its
    // item keeps it.
    EXPECT_EQ(0, field->replacePredefinedValues({text("blue"), text("green"), text("red")}));
    EXPECT_EQ(text("red"), valueOf(200000001));
    EXPECT_EQ(text("green"), valueOf(200000002));
    // A value that was never offered goes as soon as the list is replaced.
    EXPECT_TRUE(valueOf(200000003).isEmpty());

    // Dropping one choice empties exactly the values equal to it; refused
    // texts (empty, repeated) are skipped.
    EXPECT_EQ(0, field->replacePredefinedValues({text("blue"), DLString(), text("green"), text("green")}));
    // The call returns 0 even though two of its four texts were skipped, so the return code does
    // not tell a caller that the list came out shorter.
    EXPECT_EQ((std::vector<DLString>{text("blue"), text("green")}), field->predefinedValues());
    EXPECT_TRUE(valueOf(200000001).isEmpty());
    EXPECT_EQ(text("green"), valueOf(200000002));
}

TEST_F(FieldTest, ReplacingChoicesOfAnOpenComboBoxKeepsValues)
{
    Field* field = setUpChoices(FIELD_COMBOBOX, true);
    // Both "red", which was dropped, and "other", which was never offered, stay, since an open
    // combo box accepts texts outside its list.
    EXPECT_EQ(0, field->replacePredefinedValues({text("blue")}));
    EXPECT_EQ(text("red"), valueOf(200000001));
    EXPECT_EQ(text("other"), valueOf(200000003));
}

TEST_F(FieldTest, StatisticCountsItemsWithNonEmptyValues)
{
    Field* field = setUpChoices(FIELD_TEXTBOX, true);
    // Three items start with a value. Emptying one leaves 2, and the item added next has no value
    // and adds nothing, hence a use count of 2.
    EXPECT_EQ(0, lib.itemById(200000002)->setValue(400000001, DLString()));
    addItem(200000009, 0, 300000001); // no value at all
    ObjectStatistic statistic;
    EXPECT_EQ(DL_NO_OUTPUT, field->statistic(nullptr));
    EXPECT_EQ(0, field->statistic(&statistic));
    EXPECT_EQ(2, statistic.useCount);
    // These members come back as -1 rather than 0, so they must not be read as counts.
    EXPECT_EQ(-1, statistic.dataSize);
    EXPECT_EQ(-1, statistic.itemCount);
    EXPECT_EQ(-1, statistic.protectedUseCount);
}

TEST_F(FieldTest, CopyIsEqualAndEveryMemberCountsForDifference)
{
    Field field(&lib);
    ASSERT_EQ(0, field.setId(400000001));
    ASSERT_EQ(0, field.setName(text("Label")));
    ASSERT_EQ(0, field.setType(FIELD_COMBOBOX));
    ASSERT_EQ(0, field.addPredefinedValue(text("a")));
    std::unique_ptr<Field> same = field.copy();
    EXPECT_FALSE(field.differsFrom(*same));
    EXPECT_EQ(&lib, same->owner());

    using Change = void (*)(Field&);
    // Return codes are dropped here, but a refused change would still show: the copy would stay
    // equal and the checks below would fail. The last entry swaps "a" for "A", keeping the list
    // length, so the comparison has to look at the texts and their case.
    const Change changes[] = {
        [](Field& f) { f.setAllowInsert(false); },
        [](Field& f) { f.setHidingChar(DLString(u"#")); },
        [](Field& f) { (void)f.setId(400000002); },
        [](Field& f) { (void)f.setName(DLString(u"Other")); },
        [](Field& f) { f.setLinesEdit(4); },
        [](Field& f) { f.setLinesShow(9); },
        [](Field& f) { (void)f.setType(FIELD_RADIOBUTTON); },
        [](Field& f) { f.setPutInNewLine(true); },
        [](Field& f) { (void)f.addPredefinedValue(DLString(u"b")); },
        [](Field& f) { (void)f.replacePredefinedValues({DLString(u"A")}); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy for each round makes one change alone responsible for the difference, and
        // the index in the output names it.
        std::unique_ptr<Field> changed = field.copy();
        changes[i](*changed);
        EXPECT_TRUE(field.differsFrom(*changed)) << i;
        // The comparison must give the same answer from either side.
        EXPECT_TRUE(changed->differsFrom(field)) << i;
    }
}

TEST_F(FieldTest, SettersMarkTheArchiveModifiedOnlyWhileTracking)
{
    Field field(&lib);
    lib.setChangeTracking(false);
    field.setLinesShow(2);
    ASSERT_EQ(0, field.setName(text("x")));
    EXPECT_FALSE(lib.isModified());
    lib.setChangeTracking(true);
    ASSERT_EQ(0, field.setId(400000005)); // identifiers do not count as a change
    // This check has to come before the hiding character is set, as nothing afterwards clears the
    // modified mark.
    EXPECT_FALSE(lib.isModified());
    field.setHidingChar(text("#"));
    EXPECT_TRUE(lib.isModified());
}

// Renaming a choice carries the items that made it where replacing the list
// would otherwise empty them; open combo boxes and other types keep values.
TEST_F(FieldTest, RenamingAChoiceCarriesTheItemsThatMadeIt)
{
    struct Case {
        int32_t type;
        bool allowInsert;
        const char* first; // the first item's value after the rename and replace
    };
    const Case cases[] = {
        {FIELD_RADIOBUTTON, true, "crimson"},
        {FIELD_COMBOBOX, false, "crimson"},
        {FIELD_COMBOBOX, true, "red"},
        {FIELD_TEXTBOX, true, "red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", allowInsert " << c.allowInsert);
        // setUpChoices uses the same form, field and item identifiers each time, so the previous
        // round's objects must go first.
        lib.clear();
        Field* field = setUpChoices(c.type, c.allowInsert);
        // Clears the mark left by building the form, so that the check below sees only the two
        // rename calls that should change nothing.
        lib.clearModified();
        EXPECT_EQ(DL_EMPTY_PREDEFINED, field->renameChoice(text("red"), DLString()));
        EXPECT_EQ(0, field->renameChoice(text("Red"), text("crimson"))); // case-sensitive: nothing
        EXPECT_FALSE(lib.isModified());
        EXPECT_EQ(0, field->renameChoice(text("red"), text("crimson")));
        EXPECT_EQ(3u, field->predefinedValues().size()); // the list is the caller's
        // For a radio button the first item already holds "crimson", which is on the new list, so
        // it survives. Without the rename it would still hold "red" and be emptied.
        EXPECT_EQ(0, field->replacePredefinedValues({text("crimson"), text("green"), text("blue")}));
        EXPECT_EQ(c.first, valueOf(200000001).toUtf8());
        EXPECT_EQ("green", valueOf(200000002).toUtf8());
    }
    Field detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.renameChoice(text("a"), text("b")));
}

} // namespace
