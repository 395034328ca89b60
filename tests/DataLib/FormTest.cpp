/*
 * Checks how the forms of an archive keep their fields, look and sound, and how a batch of form
 * edits is committed or cancelled. Tests build forms, items and categories in `lib`, change them
 * and read the result back through `lib`. Methods answer 0 or an error code, so checks usually
 * pair that code with the state left behind. The editing tests run between beginFormEditing and
 * commitFormEditing or cancelFormEditing, and the last suite also takes a value through saving,
 * locking and reopening.
 */
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

// The first digit of an identifier follows its kind throughout these tests: 1 for categories, 2
// for items, 3 for forms, 4 for fields, 6 for pictures and sounds. New constants have to keep to
// this.
constexpr int32_t kForm = 300000001;
constexpr int32_t kA = 400000001, kB = 400000002, kC = 400000003, kD = 400000004;

class FormTest : public ModelTest {
protected:
    // Puts the form into `lib`, so kForm and kA to kD are taken until lib.clear(). One-letter
    // names let a field order be written as a short string.
    Form* abcd() { return addForm(kForm, {{kA, 1, "A"}, {kB, 1, "B"}, {kC, 1, "C"}, {kD, 1, "D"}}); }

    // Joins the field names in form order, so one comparison such as "BACD" checks membership and
    // order together.
    static std::string order(const Form& form)
    {
        std::string names;
        for (const Field* field : form.fieldsCopy())
            names += field->name().toUtf8();
        return names;
    }
};

TEST_F(FormTest, NewFormHasTheDefaultLook)
{
    // Given the archive but not inserted into it; the defaults come from the constructor alone.
    Form form(&lib);
    EXPECT_EQ(KIND_FORM, form.kind());
    EXPECT_EQ(0, form.sound());
    EXPECT_EQ(0, form.placement());
    EXPECT_EQ(0xFFFFFF, form.backgroundColour());
    EXPECT_EQ(0, form.picture());
    EXPECT_EQ(0, form.icon());
    EXPECT_EQ(LABELS_LEFT, form.fieldDisplay());
    EXPECT_EQ(FontSpec(text("Arial"), 12, 255, 0), form.labelFont());
    EXPECT_EQ(FontSpec(text("Arial"), 12, 65280, 1), form.valueFont());
    EXPECT_EQ(0, form.fieldCount());
}

TEST_F(FormTest, FindFieldRecordsSixOnlyForAFormWithoutFields)
{
    Form empty(&lib);
    EXPECT_EQ(nullptr, empty.findField(kA));
    // An empty form records the failed search. The miss further down, in a form with fields,
    // returns null too but leaves errors() empty.
    EXPECT_EQ(DL_NO_FIELDS, empty.lastErrorCode());

    Form* form = abcd();
    EXPECT_EQ(kB, form->findField(kB)->id());
    EXPECT_EQ(nullptr, form->findField(400000099));
    EXPECT_TRUE(form->errors().empty());
    EXPECT_TRUE(form->hasField(kC));
    EXPECT_FALSE(form->hasField(400000099));
}

// addField takes the unique_ptr by reference and empties it on success. After a refusal the
// pointer is still set, so the caller can correct the field or drop it.
TEST_F(FormTest, AddFieldChecksArchiveIdentifierAndUniqueness)
{
    // Needed only so that kA is in use elsewhere in the archive.
    Form* other = abcd();
    (void)other;
    auto second = std::make_unique<Form>(&lib);
    ASSERT_EQ(0, second->setId(300000002));
    ASSERT_EQ(0, second->setName(text("Second")));
    // Taken before insertObject, which receives `second` by reference and may empty it.
    Form* form = second.get();
    ASSERT_EQ(0, lib.insertObject(second));

    auto field = makeField({kA, 1, "dup"});
    EXPECT_EQ(DL_ID_USED, form->addField(field)); // another form has it
    ASSERT_NE(nullptr, field);                    // the caller still owns it
    EXPECT_EQ(0, form->fieldCount());

    // No identifier was set on this field, which is refused differently from one that is in use.
    auto unnumbered = std::make_unique<Field>(&lib);
    EXPECT_EQ(DL_BAD_ID, form->addField(unnumbered));
    ASSERT_NE(nullptr, unnumbered);

    auto fresh = makeField({400000010, 1, "New"});
    EXPECT_EQ(0, form->addField(fresh));
    EXPECT_EQ(nullptr, fresh);
    EXPECT_EQ(1, form->fieldCount());
    EXPECT_TRUE(lib.objectExists(KIND_FIELD, 400000010));
    // The archive finds the very object that the form holds, not a copy of it.
    EXPECT_EQ(form->fields()[0].get(), lib.findFieldAnywhere(400000010));

    auto again = makeField({400000010, 1, "Again"});
    EXPECT_EQ(DL_ID_USED, form->addField(again)); // this form has it
    ASSERT_NE(nullptr, again);

    // Without an archive there is nothing to check uniqueness against, so adding and removing are
    // both refused, even for a well-formed identifier.
    Form detached;
    auto loose = makeField({400000020, 1, "Loose"});
    EXPECT_EQ(DL_NO_ARCHIVE, detached.addField(loose));
    EXPECT_EQ(DL_NO_ARCHIVE, detached.removeField(400000020));
}

// Values are stored in the item under the field's identifier. Removing the field from the form
// leaves them there, which is why a new field with the old identifier shows the old text.
TEST_F(FormTest, RemoveFieldLeavesItemValuesForAReturningField)
{
    Form* form = abcd();
    Item* item = addItem(200000001, 0, kForm);
    ASSERT_EQ(0, item->setValue(kB, text("kept")));

    // 0 is no identifier at all, while 400000099 is well formed but not in the form; the two get
    // different codes.
    EXPECT_EQ(DL_BAD_ID, form->removeField(0));
    EXPECT_EQ(DL_NOT_FOUND, form->removeField(400000099));
    EXPECT_EQ(0, form->removeField(kB));
    EXPECT_EQ("ACD", order(*form));
    EXPECT_FALSE(lib.objectExists(KIND_FIELD, kB));
    // The text can still be read although the form has no such field. Writing to an identifier
    // that no field has is refused in the next check.
    EXPECT_EQ(text("kept"), item->valueText(kB));
    EXPECT_EQ(DL_NOT_FOUND, item->setValue(400000099, text("x")));

    // A field with the same identifier brings the value back into view.
    auto returning = makeField({kB, 1, "B again"});
    ASSERT_EQ(0, form->addField(returning));
    // The returning field goes to the end, not to its old place between A and C.
    EXPECT_EQ("ACDB again", order(*form));
    EXPECT_EQ(text("kept"), item->valueText(kB));
}

TEST_F(FormTest, MoveFieldStopsAtTheEnds)
{
    Form* form = abcd();
    // A move beyond either end is no error: it answers 0 and leaves the order as it was.
    EXPECT_EQ(0, form->moveField(kA, MOVE_UP));
    EXPECT_EQ(0, form->moveField(kD, MOVE_DOWN));
    EXPECT_EQ("ABCD", order(*form));
    EXPECT_EQ(0, form->moveField(kB, MOVE_UP));
    EXPECT_EQ("BACD", order(*form));
    // The moves build on each other. A stands second in "BACD", so moving it down swaps it with C.
    EXPECT_EQ(0, form->moveField(kA, MOVE_DOWN));
    EXPECT_EQ("BCAD", order(*form));
    EXPECT_EQ(DL_NOT_FOUND, form->moveField(400000099, MOVE_UP));
}

TEST_F(FormTest, MoveFieldToPlacesTheFieldBeforeTheOneAtThePosition)
{
    struct Case {
        int32_t field;
        int32_t position;
        const char* expected;
    };
    // Positions count in the order before the move. For {kB, 3} the field at 3 is D, so B lands
    // before D: "ACBD". {kA, 1} means before B, where A already stands. Positions below 0 mean the
    // front and those past the end mean the last place.
    const Case cases[] = {{kB, 3, "ACBD"},  {kD, 0, "DABC"}, {kA, 7, "BCAD"}, {kC, 2, "ABCD"},
                          {kA, -5, "ABCD"}, {kC, 0, "CABD"}, {kA, 1, "ABCD"}, {kD, 9, "ABCD"}};
    for (const Case& c : cases) {
        // The form is rebuilt with the same identifiers, which would still be taken without
        // clearing. It also keeps one case's order out of the next.
        lib.clear();
        Form* form = abcd();
        EXPECT_EQ(0, form->moveFieldTo(c.field, c.position));
        EXPECT_EQ(c.expected, order(*form)) << c.field << " to " << c.position;
    }
    Form* form = lib.formById(kForm);
    EXPECT_EQ(DL_NOT_FOUND, form->moveFieldTo(400000099, 0));
}

// sound() returns the stored number as it is, while soundId() returns it only if the archive has a
// record for it and 0 otherwise.
TEST_F(FormTest, SoundIsKnownOnlyWhileItsRecordExists)
{
    Form* form = abcd();
    int code = 0;
    EXPECT_EQ(0, form->soundId());
    EXPECT_TRUE(form->soundName(&code).isEmpty());
    EXPECT_EQ(DL_NOT_FOUND, code);

    const DLString path = writeFile("form-sound.wav", 10);
    const int32_t sound = lib.addSoundFile(path, &code);
    ASSERT_EQ(0, code);
    form->setSound(sound);
    EXPECT_EQ(sound, form->soundId());
    EXPECT_EQ(text("form-sound.wav"), form->soundName(&code));
    EXPECT_EQ(0, code);

    EXPECT_EQ(0, form->removeSound());
    EXPECT_EQ(0, form->sound());
    // The form's reference is cleared and the record is marked deleted, but fileById still finds
    // it.
    EXPECT_EQ(FILE_DELETED, lib.fileById(sound)->storageState());
    EXPECT_EQ(DL_NOT_FOUND, form->removeSound()); // sound 0 has no record

    // setSound accepts a number without a record; the mismatch shows only when the sound is looked
    // up.
    form->setSound(600000777); // no such record
    EXPECT_EQ(0, form->soundId());
    form->soundName(&code);
    EXPECT_EQ(DL_NOT_FOUND, code);

    Form detached;
    EXPECT_EQ(0, detached.soundId());
    EXPECT_EQ(DL_NO_ARCHIVE, detached.lastErrorCode());
    detached.soundName(&code);
    EXPECT_EQ(DL_NO_ARCHIVE, code);
    EXPECT_EQ(DL_NO_ARCHIVE, detached.removeSound());
}

// Two of the three items use kForm, and one of those is protected. PROTECTION_UNLOCKED counts as
// protected, since it says the item is open at the moment, not that it has no protection.
TEST_F(FormTest, StatisticCountsUsersAndProtectedUsers)
{
    abcd();
    addForm(300000002, {{400000005, 1, "x"}});
    addItem(200000001, 0, kForm, PROTECTION_NONE);
    addItem(200000002, 0, kForm, PROTECTION_UNLOCKED);
    addItem(200000003, 0, 300000002, PROTECTION_NONE);
    ObjectStatistic statistic;
    Form* form = lib.formById(kForm);
    EXPECT_EQ(DL_NO_OUTPUT, form->statistic(nullptr));
    EXPECT_EQ(0, form->statistic(&statistic));
    EXPECT_EQ(2, statistic.useCount);
    EXPECT_EQ(1, statistic.protectedUseCount);
    EXPECT_EQ(-1, statistic.dataSize);
    Form detached;
    EXPECT_EQ(DL_NO_ARCHIVE, detached.statistic(&statistic));
}

TEST_F(FormTest, CopyIsDeepAndDifferencesAreFound)
{
    Form* form = abcd();
    std::unique_ptr<Form> copy = form->copy();
    EXPECT_FALSE(form->differsFrom(*copy));
    // Equal content in different objects: a change to the copy's fields must not reach the form.
    EXPECT_NE(form->fields()[0].get(), copy->fields()[0].get());

    using Change = void (*)(Form&);
    // Each entry changes one thing, so a property that differsFrom leaves out shows up as its
    // index. Return codes are dropped because the comparison itself tells whether the change took
    // hold. The last entry only swaps two fields: order counts as a difference.
    const Change changes[] = {
        [](Form& f) { f.setBackgroundColour(1); },
        [](Form& f) { f.setPicture(600000001); },
        [](Form& f) { f.setFieldDisplay(LABELS_ABOVE); },
        [](Form& f) { f.setIcon(7); },
        [](Form& f) { (void)f.setId(300000009); },
        [](Form& f) { f.setPlacement(2); },
        [](Form& f) { (void)f.setName(DLString(u"Renamed")); },
        [](Form& f) { f.setLabelFont(FontSpec(DLString(u"Arial"), 12, 255, FONT_BOLD)); },
        [](Form& f) { f.setValueFont(FontSpec(DLString(u"Tahoma"), 12, 65280, 1)); },
        [](Form& f) { f.setSound(600000002); },
        [](Form& f) { (void)f.removeField(400000004); },
        [](Form& f) { f.fields()[1]->setLinesShow(0); },
        [](Form& f) { (void)f.moveField(400000001, MOVE_DOWN); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // A fresh copy per change, or an earlier difference would hide a later one that is not
        // noticed.
        std::unique_ptr<Form> changed = form->copy();
        changes[i](*changed);
        EXPECT_TRUE(form->differsFrom(*changed)) << i;
    }
    // An item's look is a form record of another kind.
    Item item(&lib);
    std::unique_ptr<Form> asForm = form->copy();
    EXPECT_TRUE(item.differsFrom(*asForm));
}

// --- the form-editing transaction ---------------------------------------

class FormEditingTest : public FormTest {
protected:
    // Items 200000001 and 200000003 and category 100000001 depend on form 300000002; item
    // 200000002 and category 100000002 depend on kForm. Deleting either form therefore affects
    // some objects and must spare others.
    void SetUp() override
    {
        FormTest::SetUp();
        abcd();
        addForm(300000002, {{400000005, 1, "E"}}, "Second");
        addCategory(100000001, 0, 300000002);
        addCategory(100000002, 0, kForm);
        addItem(200000001, 100000001, 300000002);
        addItem(200000002, 100000002, kForm);
        addItem(200000003, 0, 300000002);
        // Building the data counts as modification. With the flag cleared, a set flag comes from
        // the test's own edits.
        lib.clearModified();
    }
};

TEST_F(FormEditingTest, CancelPutsDeletedAndChangedFormsBack)
{
    ASSERT_EQ(0, lib.beginFormEditing());
    EXPECT_FALSE(lib.formsChanged());
    // An item's identifier is refused by its kind, before the question whether such an object
    // exists.
    EXPECT_EQ(DL_WRONG_KIND, lib.deleteForm(200000001));
    EXPECT_EQ(DL_NOT_FOUND, lib.deleteForm(300000099));
    EXPECT_EQ(0, lib.deleteForm(300000002));
    EXPECT_EQ(0, lib.formById(kForm)->setName(text("Renamed")));
    EXPECT_TRUE(lib.formsChanged());
    EXPECT_TRUE(lib.isModified());

    // Cancelling restores names, deleted forms with their fields, the order of the forms, and the
    // modified flag as it was at the beginning.
    ASSERT_EQ(0, lib.cancelFormEditing());
    EXPECT_FALSE(lib.isModified());
    ASSERT_EQ(2u, lib.forms().size());
    EXPECT_EQ(kForm, lib.forms()[0]->id());
    EXPECT_EQ(text("Form"), lib.forms()[0]->name());
    EXPECT_EQ(300000002, lib.forms()[1]->id());
    // The items of the deleted form were still there to keep, as they go only at commit.
    EXPECT_EQ(3u, lib.items().size());
    EXPECT_NE(nullptr, lib.findFieldAnywhere(400000005));
    EXPECT_EQ(kForm, lib.itemById(200000002)->getForm()->id());
    EXPECT_FALSE(lib.formEditingOpen());
}

TEST_F(FormEditingTest, CancelKeepsAModifiedFlagThatWasSetBefore)
{
    // Set before the transaction, so cancelling must not clear it: that would lose track of the
    // earlier unsaved change.
    lib.markModified();
    ASSERT_EQ(0, lib.beginFormEditing());
    ASSERT_EQ(0, lib.formById(kForm)->setName(text("Renamed")));
    ASSERT_EQ(0, lib.cancelFormEditing());
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(text("Form"), lib.formById(kForm)->name());
}

TEST_F(FormEditingTest, FormsChangedSeesAddedFieldsAndForms)
{
    ASSERT_EQ(0, lib.beginFormEditing());
    auto field = makeField({400000009, 3, "Check"});
    ASSERT_EQ(0, lib.formById(kForm)->addField(field));
    EXPECT_TRUE(lib.formsChanged());
    ASSERT_EQ(0, lib.cancelFormEditing());
    // The identifier of the cancelled field is free again.
    EXPECT_FALSE(lib.objectExists(KIND_FIELD, 400000009));

    // A second transaction can start once the first is cancelled.
    ASSERT_EQ(0, lib.beginFormEditing());
    addForm(300000003, {}, "Third");
    EXPECT_TRUE(lib.formsChanged());
    ASSERT_EQ(0, lib.commitFormEditing());
    EXPECT_EQ(3u, lib.forms().size());
    EXPECT_FALSE(lib.formsChanged()); // no transaction open
}

TEST_F(FormEditingTest, CommitRemovesItemsOfDeletedFormsAndRedirectsCategories)
{
    ASSERT_EQ(0, lib.beginFormEditing());
    ASSERT_EQ(0, lib.deleteForm(300000002));
    EXPECT_EQ(3u, lib.items().size()); // only at commit
    std::vector<int32_t> removed;
    ASSERT_EQ(0, lib.commitFormEditing(&removed));
    // The list names the items that went with the form. The remaining form takes over as default
    // of the category that had used the deleted one.
    EXPECT_EQ((std::vector<int32_t>{200000001, 200000003}), removed);
    ASSERT_EQ(1u, lib.items().size());
    EXPECT_EQ(200000002, lib.items()[0]->id());
    EXPECT_EQ(nullptr, lib.itemById(200000001));
    EXPECT_EQ(kForm, lib.findCategory(100000001)->defaultForm());
    EXPECT_TRUE(lib.isModified());
    EXPECT_EQ(0, lib.validateCategories());
}

TEST_F(FormEditingTest, CommitWithoutFormsLeftGivesCategoriesNoForm)
{
    ASSERT_EQ(0, lib.beginFormEditing());
    ASSERT_EQ(0, lib.deleteForm(kForm));
    ASSERT_EQ(0, lib.deleteForm(300000002));
    ASSERT_EQ(0, lib.commitFormEditing());
    EXPECT_TRUE(lib.items().empty());
    // With no form to redirect to, the default becomes 0 instead of keeping the deleted
    // identifier.
    EXPECT_EQ(0, lib.findCategory(100000002)->defaultForm());
}

// A picture field turned into another type keeps its shown text (the
// picture's file name, or what is typed there later) through saving, locking
// and reopening; the picture record goes, as nothing shows it any more.
struct PictureFieldCase {
    const char* what;
    bool typed;  // text typed into the field after the change
    bool locked; // the item is protected and locked and unlocked again
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay beside the
// struct. Failure messages then show `what`.
void PrintTo(const PictureFieldCase& c, std::ostream* os)
{
    *os << c.what;
}

// Adds the parameter to the FormTest fixture, so `lib` and the helpers stay available.
class PictureFieldTypeTest : public FormTest, public ::testing::WithParamInterface<PictureFieldCase> {};

TEST_P(PictureFieldTypeTest, TextSurvivesAndThePictureGoes)
{
    const PictureFieldCase& c = GetParam();
    addForm(kForm, {{kA, FIELD_IMAGE, "Photo"}});
    addCategory(100000001, 0, kForm);
    Item* item = addItem(200000001, 100000001, kForm);
    ASSERT_EQ(0, item->setFieldPicture(kA, FILE_TYPE_PICTURE, writeFile("form-type-photo.jpg", 200)));
    // Kept as a number, because the record itself must be gone at the end.
    const int32_t picture = item->findValue(kA)->fileId();
    ASSERT_NE(0, picture);
    const DLString path = DLString::fromUtf8(testOutputPath("form-type.arch"));
    // Removes the archive of an earlier run; it does not matter if there is none.
    std::remove(testOutputPath("form-type.arch").c_str());
    ASSERT_EQ(0, lib.saveArchiveAs(path));
    ASSERT_EQ(0, lib.openArchive(path));
    // Opening the archive loads its objects anew, so the old pointer must not be used any more.
    item = lib.itemById(200000001);
    ASSERT_EQ("form-type-photo.jpg", item->valueText(kA).toUtf8());

    ASSERT_EQ(0, lib.beginFormEditing());
    ASSERT_EQ(0, lib.findFieldAnywhere(kA)->setType(FIELD_TEXTBOX));
    ASSERT_EQ(0, lib.commitFormEditing());
    const DLString expected = c.typed ? text("typed later") : text("form-type-photo.jpg");
    if (c.typed) {
        ASSERT_EQ(0, item->setValue(kA, expected));
    }
    EXPECT_EQ(expected.toUtf8(), item->valueText(kA).toUtf8());

    if (c.locked) {
        ASSERT_EQ(0, lib.enterPassword(text("secret")));
        ASSERT_EQ(0, item->setProtection(1));
        ASSERT_EQ(0, lib.lockItems(false));
        ASSERT_EQ(0, lib.enterPassword(text("secret")));
        ASSERT_EQ(0, lib.unlockItems());
        item = lib.itemById(200000001);
        EXPECT_EQ(expected.toUtf8(), item->valueText(kA).toUtf8()) << "after locking";
    }
    ASSERT_EQ(0, lib.saveArchiveAs(path));
    ASSERT_EQ(0, lib.openArchive(path));
    // The protected item has to be unlocked again after reopening, although it was unlocked when
    // the archive was saved.
    if (c.locked) {
        ASSERT_EQ(0, lib.enterPassword(text("secret")));
        ASSERT_EQ(0, lib.unlockItems());
    }
    item = lib.itemById(200000001);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(expected.toUtf8(), item->valueText(kA).toUtf8()) << "after reopening";
    EXPECT_EQ(0, item->findValue(kA)->fileId());
    EXPECT_EQ(nullptr, lib.fileById(picture));
}

// The four cases are all combinations of `typed` and `locked`.
INSTANTIATE_TEST_SUITE_P(FormEditing, PictureFieldTypeTest,
                         ::testing::Values(PictureFieldCase{"file name kept", false, false},
                                           PictureFieldCase{"typed text kept", true, false},
                                           PictureFieldCase{"file name kept through locking", false, true},
                                           PictureFieldCase{"typed text kept through locking", true, true}));

} // namespace
