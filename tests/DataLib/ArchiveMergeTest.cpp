// Merging two versions of one archive: a table of two-sided changes, each
// merged three-way (the version both were read from is known) with the
// merged result checked, saved and read back; two-way merges; protected
// content with and without the passwords of both sides.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/DataLib/ArchiveMerge.h"
#include "Common/DataLib/MergeSummary.h"
#include "tests/DataLib/ModelTestSupport.h"

using namespace model_test;

namespace {

// Each test saves a small base archive, opens it as mine and as theirs, edits the two under a
// controlled clock, merges theirs into mine, and checks the summary counts and the records. Most
// then save the result and check it again from disk. These fixed identifiers name the base records
// on both sides, so a check can ask for the same item before and after a merge; records added by
// an edit are looked up by name instead, because a merge may renumber them.
constexpr int32_t kForm = 300000001;
constexpr int32_t kUser = 400000001, kPass = 400000002, kPhoto = 400000003;
constexpr int32_t kBank = 100000001, kMail = 100000002;
constexpr int32_t kVisa = 200000001, kGmail = 200000002;
// 1700000000 is 2023-11-14 22:13:20 UTC, so my edits fall at 22:15:00 and theirs at 22:16:40. The
// conflict names expected below are built from these times; moving a constant means changing those
// names too.
constexpr int32_t kBaseTime = 1700000000;
constexpr int32_t kMineTime = kBaseTime + 100;
constexpr int32_t kTheirTime = kBaseTime + 200;

std::string valueOf(const Item& item, int32_t field)
{
    return item.valueText(field).toUtf8();
}

// Returns the first item with exactly this name, or null. The archive keeps ownership, so the
// pointer is good only while the item stays in it.
Item* itemNamed(DataLib& archive, const std::string& name)
{
    for (const auto& item : archive.items())
        if (item->name().toUtf8() == name)
            return item.get();
    return nullptr;
}

// Counts names that start with the prefix. "Visa" therefore counts the item and its conflict
// copies together, while "Visa (conflict" counts the copies alone.
int itemsNamed(const DataLib& archive, const std::string& prefix)
{
    int count = 0;
    for (const auto& item : archive.items())
        if (item->name().toUtf8().rfind(prefix, 0) == 0)
            ++count;
    return count;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function that
// returns void.
Item* addNamedItem(DataLib& archive, int32_t category, const char* name, const char* user)
{
    auto item = std::make_unique<Item>(&archive);
    // The identifier is new to this archive only. Two archives read from the same base can hand
    // out the same one, and the renumbering rows depend on that.
    EXPECT_EQ(0, item->setId(archive.newId(KIND_ITEM)));
    EXPECT_EQ(0, item->setName(text(name)));
    item->setCategory(category);
    item->setForm(kForm);
    EXPECT_EQ(0, item->setProtection(0));
    // The plain pointer is taken before insertObject, which receives the owning pointer by
    // reference; from then on the record is reached through the archive.
    Item* raw = item.get();
    EXPECT_EQ(0, archive.insertObject(item));
    EXPECT_EQ(0, raw->setValue(kUser, text(user)));
    return raw;
}

// A parent of 0 puts the category at the top level, as Bank and Mail are.
Category* addNamedCategory(DataLib& archive, int32_t parent, const char* name)
{
    auto category = std::make_unique<Category>(&archive);
    EXPECT_EQ(0, category->setId(archive.newId(KIND_CATEGORY)));
    EXPECT_EQ(0, category->setName(text(name)));
    category->setParent(parent);
    category->setDefaultForm(kForm);
    EXPECT_EQ(0, category->setProtection(0, false));
    Category* raw = category.get();
    EXPECT_EQ(0, archive.insertObject(category));
    return raw;
}

// A failed ASSERT leaves only this function, and the edit that called it goes on; the tests look
// at HasFatalFailure afterwards.
void setUser(DataLib& archive, int32_t item, const char* user)
{
    Item* found = archive.itemById(item);
    ASSERT_NE(nullptr, found);
    ASSERT_EQ(0, found->setValue(kUser, text(user)));
}

std::string writeContent(const std::string& name, const std::string& content)
{
    const std::string path = testOutputPath(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller passes the path on to be attached.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Reads through the archive, not from the source file, so it works both on a merged archive not
// yet saved and on one read back from disk.
std::string contentOf(DataLib& archive, int32_t fileId)
{
    ByteBuffer bytes;
    EXPECT_EQ(0, archive.getFileContent(fileId, bytes)) << fileId;
    return std::string(bytes.begin(), bytes.end());
}

// The single attached file of an item (its files list), or 0.
int32_t onlyFile(const Item& item)
{
    // 0 stands for several files as well as for none, so a nonzero result also proves that nothing
    // else is attached.
    const std::vector<int32_t> ids = item.fileIds();
    return ids.size() == 1 ? ids.front() : 0;
}

using Edit = std::function<void(DataLib&)>;
using Check = std::function<void(DataLib& merged, const MergeSummary& summary)>;

struct Counts {
    int added, changed, deleted, conflicts, renumbered;
};

// One row of the three-way table. A null edit leaves that side as it was read; check must be set,
// as it is called without a test, once on the merged archive in memory and once on the saved and
// reopened one. It must therefore hold for both.
struct MergeCase {
    const char* name;
    Edit mine;
    Edit theirs;
    Counts counts;
    Check check;
};

// Holds the base archive that both sides read. The base model is built in the inherited lib and
// written to basePath; the tests then work on DataLib objects of their own and reach the base only
// through that file.
class ArchiveMergeTest : public ModelTest {
protected:
    // The time zone is set to UTC because conflict copies carry a date and time in their names,
    // which would otherwise differ with the machine's zone.
    void SetUp() override
    {
        ModelTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        fixedNow() = kBaseTime;
        // The three fields take positions 0 to 2, which is why fields added by the edits are
        // looked for at 3 and 4.
        addForm(kForm,
                {{kUser, FIELD_TEXTBOX, "User"}, {kPass, FIELD_PASSWORD, "Password"}, {kPhoto, FIELD_IMAGE, "Photo"}},
                "Login");
        addCategory(kBank, 0, kForm, 0, "Bank");
        addCategory(kMail, 0, kForm, 0, "Mail");
        Item* visa = ModelTest::addItem(kVisa, kBank, kForm, 0, "Visa");
        ASSERT_EQ(0, visa->setValue(kUser, text("alice")));
        Item* gmail = ModelTest::addItem(kGmail, kMail, kForm, 0, "Gmail");
        ASSERT_EQ(0, gmail->setValue(kUser, text("bob")));
        basePath = testOutputPath("merge-base.arch");
        // This also ties lib to basePath, so that protectBank can save again without giving a
        // path.
        ASSERT_EQ(0, lib.saveArchiveAs(DLString::fromUtf8(basePath)));
    }

    // Protects the Bank category under the password and saves the base again.
    void protectBank(const char* password)
    {
        // The password is entered before protection is turned on. Visa lies in Bank and becomes
        // protected with it, while Gmail in Mail stays readable without a password. Call this
        // before prepare, or the two sides will have read the unprotected base.
        ASSERT_EQ(0, lib.enterPassword(text(password)));
        ASSERT_EQ(0, lib.findCategory(kBank)->setProtection(1, true));
        ASSERT_EQ(0, lib.saveArchive());
    }

    void open(DataLib& archive) { ASSERT_EQ(0, archive.openArchive(DLString::fromUtf8(basePath))); }

    // Verifies first, so that a wrong password fails here before it is entered; unlockItems comes
    // last because it needs the entered password.
    static void unlock(DataLib& archive, const char* password)
    {
        ASSERT_EQ(0, archive.verifyPassword(text(password)));
        ASSERT_EQ(0, archive.enterPassword(text(password)));
        ASSERT_EQ(0, archive.unlockItems());
    }

    // Mine and theirs both read the base file and are edited; theirs is then
    // saved under another name, as another computer would have saved it.
    void prepare(DataLib& mine, DataLib& theirs, const Edit& editMine, const Edit& editTheirs)
    {
        // Both sides are opened before either edit runs, so they start from the same content and
        // their new identifiers can collide.
        open(mine);
        open(theirs);
        // An edit may move the clock itself, as the rows where mine is newer do. That lasts only
        // for my edit, since the clock is set again before theirs.
        fixedNow() = kMineTime;
        if (editMine)
            editMine(mine);
        fixedNow() = kTheirTime;
        if (editTheirs)
            editTheirs(theirs);
        ASSERT_EQ(0, theirs.saveArchiveAs(DLString::fromUtf8(testOutputPath("merge-theirs.arch"))));
        // Reading the file back drops what the edit left in memory, including an unlocked state:
        // protected items of theirs are locked again when the merge starts.
        ASSERT_EQ(0, theirs.openArchive(DLString::fromUtf8(testOutputPath("merge-theirs.arch"))));
        // The merge runs at 22:18:20, later than each edit. A conflict name showing 22:15 or 22:16
        // thus proves that it carries the time of the version and not of the merge.
        fixedNow() = kTheirTime + 100;
    }

    // The merged archive saved and read back (attached files from the new
    // file).
    void saveAndReopen(DataLib& merged, DataLib& reopened)
    {
        // A path of its own, so that neither the base nor their file is overwritten; the tests
        // with tables read both again.
        const std::string path = testOutputPath("merge-result.arch");
        ASSERT_EQ(0, merged.saveArchiveAs(DLString::fromUtf8(path)));
        ASSERT_EQ(0, reopened.openArchive(DLString::fromUtf8(path)));
    }

    std::string basePath;
};

// Uses EXPECT throughout, so that a wrong row reports all five numbers at once.
void expectCounts(const Counts& counts, const MergeSummary& summary)
{
    EXPECT_EQ(counts.added, summary.added());
    EXPECT_EQ(counts.changed, summary.changed());
    EXPECT_EQ(counts.deleted, summary.deleted());
    EXPECT_EQ(counts.conflicts, summary.conflicts());
    EXPECT_EQ(counts.renumbered, summary.renumbered());
}

// The rows give my edit, their edit, the expected counts and the check, in that order. Counts tell
// what the merge took from their side, so the same edit counts on their side and gives zeros on
// mine.
std::vector<MergeCase> twoSidedChanges()
{
    return {
        {"added on their side",
         nullptr,
         [](DataLib& a) { addNamedItem(a, kMail, "Outlook", "carol"); },
         {1, 0, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) {
             ASSERT_NE(nullptr, itemNamed(m, "Outlook"));
             EXPECT_EQ("carol", valueOf(*itemNamed(m, "Outlook"), kUser));
             EXPECT_EQ(kMail, itemNamed(m, "Outlook")->category());
         }},
        {"added on my side",
         [](DataLib& a) { addNamedItem(a, kMail, "Outlook", "carol"); },
         nullptr,
         {0, 0, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) { EXPECT_NE(nullptr, itemNamed(m, "Outlook")); }},
        {"changed on their side",
         nullptr,
         [](DataLib& a) { setUser(a, kVisa, "alice2"); },
         {0, 1, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) { EXPECT_EQ("alice2", valueOf(*m.itemById(kVisa), kUser)); }},
        {"changed on my side",
         [](DataLib& a) { setUser(a, kVisa, "alice1"); },
         nullptr,
         {0, 0, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) { EXPECT_EQ("alice1", valueOf(*m.itemById(kVisa), kUser)); }},
        {"each side changed another item",
         [](DataLib& a) { setUser(a, kVisa, "alice1"); },
         [](DataLib& a) { setUser(a, kGmail, "bob2"); },
         {0, 1, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) {
             // Changes to different items do not conflict: mine stays, theirs is taken over, and
             // only theirs is counted.
             EXPECT_EQ("alice1", valueOf(*m.itemById(kVisa), kUser));
             EXPECT_EQ("bob2", valueOf(*m.itemById(kGmail), kUser));
         }},
        {"deleted on their side",
         nullptr,
         [](DataLib& a) { ASSERT_EQ(0, a.deleteObject(kGmail)); },
         {0, 0, 1, 0, 0},
         [](DataLib& m, const MergeSummary&) { EXPECT_EQ(nullptr, m.itemById(kGmail)); }},
        {"deleted on my side",
         [](DataLib& a) { ASSERT_EQ(0, a.deleteObject(kGmail)); },
         nullptr,
         {0, 0, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) { EXPECT_EQ(nullptr, m.itemById(kGmail)); }},
        {"deleted on their side, changed on mine",
         [](DataLib& a) { setUser(a, kGmail, "bob1"); },
         [](DataLib& a) { ASSERT_EQ(0, a.deleteObject(kGmail)); },
         {0, 0, 0, 1, 0},
         [](DataLib& m, const MergeSummary&) {
             // A change outweighs a deletion whichever side made it, so no edit is lost. The kept
             // item counts as a conflict and not as a deletion.
             ASSERT_NE(nullptr, m.itemById(kGmail));
             EXPECT_EQ("bob1", valueOf(*m.itemById(kGmail), kUser));
         }},
        {"deleted on my side, changed on theirs",
         [](DataLib& a) { ASSERT_EQ(0, a.deleteObject(kGmail)); },
         [](DataLib& a) { setUser(a, kGmail, "bob2"); },
         {0, 0, 0, 1, 0},
         [](DataLib& m, const MergeSummary&) {
             ASSERT_NE(nullptr, m.itemById(kGmail));
             EXPECT_EQ("bob2", valueOf(*m.itemById(kGmail), kUser));
         }},
        {"changed on both sides, theirs newer",
         [](DataLib& a) { setUser(a, kVisa, "alice1"); },
         [](DataLib& a) { setUser(a, kVisa, "alice2"); },
         {0, 0, 0, 1, 0},
         [](DataLib& m, const MergeSummary& summary) {
             // Their change at 22:16:40 is later than mine at 22:15:00, so theirs takes the
             // original identifier and my version is kept as a copy. The copy is named after the
             // time of the version it holds, hence 22:15.
             EXPECT_EQ("alice2", valueOf(*m.itemById(kVisa), kUser));
             Item* copy = itemNamed(m, "Visa (conflict 2023-11-14 22:15)");
             ASSERT_NE(nullptr, copy);
             EXPECT_EQ("alice1", valueOf(*copy, kUser));
             EXPECT_EQ(kBank, copy->category());
             // The summary entry for the conflict points to the copy. As the check runs again on
             // the reopened archive, it also shows that the copy keeps its identifier through a
             // save.
             EXPECT_EQ(copy->id(), summary.entries().back().otherId);
         }},
        {"changed on both sides, mine newer",
         [](DataLib& a) {
             // Puts my change at 22:17:30, after theirs at 22:16:40. Mine then keeps the
             // identifier and the copy holds their version, named 22:16.
             fixedNow() = kTheirTime + 50;
             setUser(a, kVisa, "alice1");
         },
         [](DataLib& a) { setUser(a, kVisa, "alice2"); },
         {0, 0, 0, 1, 0},
         [](DataLib& m, const MergeSummary&) {
             EXPECT_EQ("alice1", valueOf(*m.itemById(kVisa), kUser));
             Item* copy = itemNamed(m, "Visa (conflict 2023-11-14 22:16)");
             ASSERT_NE(nullptr, copy);
             EXPECT_EQ("alice2", valueOf(*copy, kUser));
         }},
        {"changed alike on both sides",
         [](DataLib& a) { setUser(a, kVisa, "same"); },
         [](DataLib& a) { setUser(a, kVisa, "same"); },
         {0, 0, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) {
             EXPECT_EQ("same", valueOf(*m.itemById(kVisa), kUser));
             // The two edits were made 100 seconds apart, yet equal content is no conflict. The
             // prefix would also match "Visa (conflict ...", so a count of 1 shows that no copy
             // was made.
             EXPECT_EQ(1, itemsNamed(m, "Visa"));
         }},
        {"added on both sides under one identifier",
         [](DataLib& a) { addNamedItem(a, kMail, "Outlook", "carol"); },
         [](DataLib& a) { addNamedItem(a, kMail, "Proton", "dave"); },
         {1, 0, 0, 0, 1},
         [](DataLib& m, const MergeSummary&) {
             // Both items got the same identifier from newId, but the base has no such item, so
             // they are two additions and not two versions of one. Both stay, with one renumbered.
             Item* mine = itemNamed(m, "Outlook");
             Item* theirs = itemNamed(m, "Proton");
             ASSERT_NE(nullptr, mine);
             ASSERT_NE(nullptr, theirs);
             EXPECT_NE(mine->id(), theirs->id());
             EXPECT_EQ("carol", valueOf(*mine, kUser));
             EXPECT_EQ("dave", valueOf(*theirs, kUser));
         }},
        {"categories added on both sides under one identifier, with items",
         [](DataLib& a) { addNamedItem(a, addNamedCategory(a, 0, "Work")->id(), "Jira", "w1"); },
         [](DataLib& a) { addNamedItem(a, addNamedCategory(a, 0, "Home")->id(), "Router", "h1"); },
         {2, 0, 0, 0, 2},
         [](DataLib& m, const MergeSummary&) {
             // The category and the item collide at once, hence two added and two renumbered. Each
             // item must still lead to its own category: had the reference not followed the
             // renumbering, Router would end up in Work.
             Item* jira = itemNamed(m, "Jira");
             Item* router = itemNamed(m, "Router");
             ASSERT_NE(nullptr, jira);
             ASSERT_NE(nullptr, router);
             ASSERT_NE(nullptr, m.findCategory(jira->category()));
             ASSERT_NE(nullptr, m.findCategory(router->category()));
             EXPECT_EQ("Work", m.findCategory(jira->category())->name().toUtf8());
             EXPECT_EQ("Home", m.findCategory(router->category())->name().toUtf8());
         }},
        {"category renamed on their side",
         nullptr,
         [](DataLib& a) { ASSERT_EQ(0, a.findCategory(kMail)->setName(text("E-mail"))); },
         {0, 1, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) { EXPECT_EQ("E-mail", m.findCategory(kMail)->name().toUtf8()); }},
        {"category deleted on their side while I put an item in it",
         [](DataLib& a) { addNamedItem(a, kMail, "Outlook", "carol"); },
         [](DataLib& a) { ASSERT_EQ(0, a.deleteObject(kMail)); },
         {0, 0, 1, 1, 0},
         [](DataLib& m, const MergeSummary&) {
             EXPECT_NE(nullptr, m.findCategory(kMail));
             EXPECT_EQ(nullptr, m.itemById(kGmail));
             EXPECT_EQ(kMail, itemNamed(m, "Outlook")->category());
         }},
        {"category deleted on my side while they put an item in it",
         [](DataLib& a) { ASSERT_EQ(0, a.deleteObject(kMail)); },
         [](DataLib& a) { addNamedItem(a, kMail, "Outlook", "carol"); },
         {1, 0, 0, 1, 0},
         [](DataLib& m, const MergeSummary&) {
             // Mail returns because their new item needs it, but the deletion of Gmail stands,
             // since they had not changed that item.
             ASSERT_NE(nullptr, m.findCategory(kMail));
             EXPECT_EQ(kMail, itemNamed(m, "Outlook")->category());
             EXPECT_EQ(nullptr, m.itemById(kGmail));
         }},
        {"field added to the form on each side",
         [](DataLib& a) {
             auto field = std::make_unique<Field>(&a);
             ASSERT_EQ(0, field->setId(a.newId(KIND_FIELD)));
             ASSERT_EQ(0, field->setName(text("PIN")));
             ASSERT_EQ(0, field->setType(FIELD_PASSWORD));
             ASSERT_EQ(0, a.formById(kForm)->addField(field));
         },
         [](DataLib& a) {
             auto field = std::make_unique<Field>(&a);
             // The identifier is kept in a variable because the value set on Gmail below is stored
             // under it. PIN on my side got the same number, so the merge has to renumber the
             // field and that value together.
             const int32_t id = a.newId(KIND_FIELD);
             ASSERT_EQ(0, field->setId(id));
             ASSERT_EQ(0, field->setName(text("Notes")));
             ASSERT_EQ(0, field->setType(FIELD_TEXTBOX));
             ASSERT_EQ(0, a.formById(kForm)->addField(field));
             ASSERT_EQ(0, a.itemById(kGmail)->setValue(id, text("their note")));
         },
         {1, 1, 0, 0, 1},
         [](DataLib& m, const MergeSummary&) {
             // Three fields from the base and one from each side. Notes came right after Photo on
             // their side and so takes position 3, which moves PIN to 4.
             const Form* form = m.formById(kForm);
             ASSERT_EQ(5, form->fieldCount());
             // Their field follows the field it followed on their side.
             EXPECT_EQ("Notes", form->fields()[3]->name().toUtf8());
             EXPECT_EQ("PIN", form->fields()[4]->name().toUtf8());
             EXPECT_NE(form->fields()[3]->id(), form->fields()[4]->id());
             // The value is asked for under the identifier Notes has after the merge; it would be
             // missing here, or show up under PIN, if the item had not followed the renumbering.
             EXPECT_EQ("their note", valueOf(*m.itemById(kGmail), form->fields()[3]->id()));
         }},
        {"file attached on their side",
         nullptr,
         [](DataLib& a) {
             ASSERT_EQ(0,
                       a.itemById(kVisa)->attachFile(DLString::fromUtf8(writeContent("merge-scan.pdf", "their scan"))));
         },
         {0, 1, 0, 0, 0},
         [](DataLib& m, const MergeSummary&) {
             // A new file counts as a change of the item that holds it, not as an added record.
             // Its content must be readable from the merged archive even before the first save.
             const int32_t file = onlyFile(*m.itemById(kVisa));
             ASSERT_NE(0, file);
             EXPECT_EQ("their scan", contentOf(m, file));
         }},
        {"pictures set on both sides under one identifier",
         [](DataLib& a) {
             ASSERT_EQ(0, a.itemById(kVisa)->setFieldPicture(kPhoto, FILE_TYPE_PICTURE,
                                                             DLString::fromUtf8(writeContent("mine.png", "MINE"))));
         },
         [](DataLib& a) {
             ASSERT_EQ(0, a.itemById(kGmail)->setFieldPicture(
                              kPhoto, FILE_TYPE_PICTURE, DLString::fromUtf8(writeContent("theirs.png", "THEIRS"))));
         },
         {0, 1, 0, 0, 1},
         [](DataLib& m, const MergeSummary&) {
             // The two pictures were stored under one file identifier. Each item's value must
             // point to its own file after the merge, so the contents are compared as well as the
             // identifiers.
             const FieldValue* mine = m.itemById(kVisa)->findValue(kPhoto);
             const FieldValue* theirs = m.itemById(kGmail)->findValue(kPhoto);
             ASSERT_NE(nullptr, mine);
             ASSERT_NE(nullptr, theirs);
             EXPECT_NE(mine->fileId(), theirs->fileId());
             EXPECT_EQ("MINE", contentOf(m, mine->fileId()));
             EXPECT_EQ("THEIRS", contentOf(m, theirs->fileId()));
         }},
        {"changed on both sides, their version with a new file",
         [](DataLib& a) {
             fixedNow() = kTheirTime + 50;
             setUser(a, kVisa, "alice1");
         },
         [](DataLib& a) {
             ASSERT_EQ(0,
                       a.itemById(kVisa)->attachFile(DLString::fromUtf8(writeContent("merge-card.jpg", "card front"))));
         },
         {0, 0, 0, 1, 0},
         [](DataLib& m, const MergeSummary&) {
             // Mine, at 22:17:30, wins and must not gain their file. The file goes with their
             // version into the copy.
             EXPECT_EQ("alice1", valueOf(*m.itemById(kVisa), kUser));
             EXPECT_EQ(0, onlyFile(*m.itemById(kVisa)));
             Item* copy = itemNamed(m, "Visa (conflict 2023-11-14 22:16)");
             ASSERT_NE(nullptr, copy);
             const int32_t file = onlyFile(*copy);
             ASSERT_NE(0, file);
             // The file record names its item, and that must be the copy; the original Visa, from
             // which the file came, has no file here.
             EXPECT_EQ(copy->id(), m.fileById(file)->itemID());
             EXPECT_EQ("card front", contentOf(m, file));
         }},
    };
}

TEST_F(ArchiveMergeTest, TwoSidedChangesMergeThreeWay)
{
    for (const MergeCase& row : twoSidedChanges()) {
        SCOPED_TRACE(row.name);
        DataLib mine;
        DataLib theirs;
        prepare(mine, theirs, row.mine, row.theirs);
        // A fatal failure inside prepare ends only that function, so the test has to stop itself
        // before it merges half-prepared archives.
        if (HasFatalFailure())
            return;
        DataLib base;
        // Gives the version on disk that mine was read from, without my edits in memory; this is
        // what lets the merge tell a deletion from an addition.
        ASSERT_EQ(0, mine.readVersionAsRead(base));

        // A trial run describes without changing anything.
        {
            // The trial gets its own copies of their version and of the base, so the real run
            // below starts from objects that no merge has touched.
            DataLib trialTheirs;
            ASSERT_EQ(0, trialTheirs.openArchive(DLString::fromUtf8(testOutputPath("merge-theirs.arch"))));
            DataLib trialBase;
            ASSERT_EQ(0, mine.readVersionAsRead(trialBase));
            const size_t items = mine.items().size();
            MergeSummary trial;
            ArchiveMerge merge(mine, trialTheirs, &trialBase);
            // With true as second argument the run only fills the summary. It must count the same
            // as the real run, while mine keeps its number of items.
            ASSERT_EQ(0, merge.run(trial, true));
            expectCounts(row.counts, trial);
            EXPECT_EQ(items, mine.items().size());
        }

        MergeSummary summary;
        ArchiveMerge merge(mine, theirs, &base);
        ASSERT_EQ(0, merge.run(summary));
        EXPECT_TRUE(summary.threeWay());
        expectCounts(row.counts, summary);
        row.check(mine, summary);
        // Checked in one direction only: with an empty summary, mine may still be modified by my
        // own edit.
        if (!summary.empty())
            EXPECT_TRUE(mine.isModified());

        DataLib reopened;
        saveAndReopen(mine, reopened);
        // The second check proves that references, identifiers and file contents survive the save,
        // and not just that they look right in memory.
        row.check(reopened, summary);
    }
}

TEST_F(ArchiveMergeTest, TwoWayMergeAddsWhatIsMissingAndKeepsBothVersionsOfWhatDiffers)
{
    DataLib mine;
    DataLib theirs;
    prepare(
        mine, theirs, [](DataLib& a) { setUser(a, kVisa, "alice1"); },
        [](DataLib& a) {
            setUser(a, kVisa, "alice2");
            addNamedItem(a, kMail, "Proton", "dave");
            ASSERT_EQ(0, a.deleteObject(kGmail));
        });
    MergeSummary summary;
    // No base is passed, which makes this a two-way merge: it can compare the two versions but
    // cannot know which side changed.
    ArchiveMerge merge(mine, theirs);
    ASSERT_EQ(0, merge.run(summary));
    EXPECT_FALSE(summary.threeWay());
    // Without the version both came from a deletion cannot be told from an
    // addition: what one side lacks stays.
    expectCounts({1, 0, 0, 1, 0}, summary);
    EXPECT_NE(nullptr, mine.itemById(kGmail));
    // The edit times still decide: theirs at 22:16:40 beats mine at 22:15:00, and mine becomes the
    // copy.
    EXPECT_EQ("alice2", valueOf(*mine.itemById(kVisa), kUser));
    ASSERT_NE(nullptr, itemNamed(mine, "Visa (conflict 2023-11-14 22:15)"));
    EXPECT_EQ("alice1", valueOf(*itemNamed(mine, "Visa (conflict 2023-11-14 22:15)"), kUser));
    EXPECT_EQ("dave", valueOf(*itemNamed(mine, "Proton"), kUser));
}

// Merging the same other version again, as a user does who merges a synced
// copy a second time: a conflict copy kept by the first merge is found, and
// no second one is added while it holds that version.
TEST_F(ArchiveMergeTest, RepeatedTwoWayMergesKeepOneCopyOfEachVersion)
{
    // The first merge must give exactly one conflict in each row, so only the second is described:
    // again holds its counts, and copiesAfter the number of conflict copies then present. A null
    // between merges again with no edit in between.
    struct Row {
        const char* name;
        bool fileInBase; // Visa has an attached file in the version both read
        Edit mine;
        Edit theirs;
        Edit between; // what the user does to the merged archive before merging again
        Counts again;
        int copiesAfter;
    };
    const Edit mineNewer = [](DataLib& a) {
        fixedNow() = kTheirTime + 50;
        setUser(a, kVisa, "alice1");
    };
    // Gives both changes the same time, 22:16:40. No winner is written into the row; the test only
    // requires that whichever version won stays in place.
    const Edit mineInTheirSecond = [](DataLib& a) {
        fixedNow() = kTheirTime;
        setUser(a, kVisa, "alice1");
    };
    const Edit mineOlder = [](DataLib& a) { setUser(a, kVisa, "alice1"); };
    const Edit theirsChange = [](DataLib& a) { setUser(a, kVisa, "alice2"); };
    const auto copyOf = [](DataLib& a) {
        for (const auto& item : a.items())
            if (item->name().toUtf8().rfind("Visa (conflict", 0) == 0)
                return item.get();
        // The cast gives both return statements of the lambda the type Item*; a bare nullptr would
        // have another type and the return type could not be deduced.
        return static_cast<Item*>(nullptr);
    };
    const Row rows[] = {
        {"my version newer", false, mineNewer, theirsChange, nullptr, {0, 0, 0, 0, 0}, 1},
        {"their version newer", false, mineOlder, theirsChange, nullptr, {0, 0, 0, 0, 0}, 1},
        {"both changed in one second", false, mineInTheirSecond, theirsChange, nullptr, {0, 0, 0, 0, 0}, 1},
        {"my version newer, the item's file renumbered in the copy",
         true,
         mineNewer,
         theirsChange,
         nullptr,
         {0, 0, 0, 0, 0},
         1},
        {"my version newer, the copy edited since",
         false,
         mineNewer,
         theirsChange,
         [copyOf](DataLib& a) {
             // The copy no longer holds their version, so the next merge must keep that version in
             // a second copy and leave the edited one alone: one conflict, two copies.
             Item* copy = copyOf(a);
             ASSERT_NE(nullptr, copy);
             ASSERT_EQ(0, copy->setValue(kUser, text("edited copy")));
         },
         {0, 0, 0, 1, 0},
         2},
        {"my version newer, the copy deleted since",
         false,
         mineNewer,
         theirsChange,
         [copyOf](DataLib& a) {
             // With the copy gone their version is kept nowhere, so it is a conflict again, but
             // the total returns to one copy.
             Item* copy = copyOf(a);
             ASSERT_NE(nullptr, copy);
             ASSERT_EQ(0, a.deleteObject(copy->id()));
         },
         {0, 0, 0, 1, 0},
         1},
        // The change back is dated before their change (a clock behind the
        // other computer's): their version wins again, and mine is the copy.
        {"their version newer, mine changed back to the copy's content",
         false,
         mineOlder,
         theirsChange,
         [](DataLib& a) {
             // 22:15:50 is before their 22:16:40, so Visa changes to "alice2". The version that
             // loses, "alice1", is already in the copy, which makes this one change and no
             // conflict.
             fixedNow() = kTheirTime - 50;
             setUser(a, kVisa, "alice1");
         },
         {0, 1, 0, 0, 0},
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.fileInBase) {
            DataLib withFile;
            open(withFile);
            ASSERT_EQ(0, withFile.itemById(kVisa)->attachFile(
                             DLString::fromUtf8(writeContent("merge-receipt.txt", "receipt"))));
            // Overwrites the base file, so the rows after this one also start with the receipt
            // attached to Visa.
            ASSERT_EQ(0, withFile.saveArchiveAs(DLString::fromUtf8(basePath)));
        }
        DataLib mine;
        DataLib theirs;
        prepare(mine, theirs, row.mine, row.theirs);
        if (HasFatalFailure())
            return;
        MergeSummary first;
        {
            ArchiveMerge merge(mine, theirs);
            ASSERT_EQ(0, merge.run(first));
        }
        expectCounts({0, 0, 0, 1, 0}, first);
        DataLib merged;
        // The second merge works on the archive as read from disk, so the copy must be recognised
        // from what was saved and not from anything the first merge left in memory.
        saveAndReopen(mine, merged);
        ASSERT_EQ(1, itemsNamed(merged, "Visa (conflict"));
        if (row.fileInBase) {
            // The copy's file is its own record, not the winner's.
            const int32_t file = onlyFile(*copyOf(merged));
            ASSERT_NE(0, file);
            EXPECT_NE(file, onlyFile(*merged.itemById(kVisa)));
            EXPECT_EQ("receipt", contentOf(merged, file));
        }
        if (row.between)
            row.between(merged);
        if (HasFatalFailure())
            return;
        // Taken after the edit in between, so that a copy deleted there is not counted as missing
        // later.
        const size_t items = merged.items().size();
        const std::string winner = valueOf(*merged.itemById(kVisa), kUser);

        // The first round may still add a copy, as the row says; the second must do nothing, which
        // shows that repeated merges come to rest.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // The other version as it stands on disk, read again.
            DataLib other;
            ASSERT_EQ(0, other.openArchive(DLString::fromUtf8(testOutputPath("merge-theirs.arch"))));
            MergeSummary again;
            ArchiveMerge merge(merged, other);
            ASSERT_EQ(0, merge.run(again));
            expectCounts(round == 0 ? row.again : Counts{0, 0, 0, 0, 0}, again);
            EXPECT_EQ(row.copiesAfter, itemsNamed(merged, "Visa (conflict"));
            // A new copy only where the one kept before no longer holds
            // their version; none at all on the round after.
            EXPECT_EQ(items + static_cast<size_t>(row.again.conflicts), merged.items().size());
        }
        // True only for the row where my version was changed back. There the winner noted above is
        // my "alice1" and must give way to "alice2"; in the other rows Visa must not move.
        if (row.again.changed == 1)
            EXPECT_EQ("alice2", valueOf(*merged.itemById(kVisa), kUser));
        else
            EXPECT_EQ(winner, valueOf(*merged.itemById(kVisa), kUser));
    }
}

TEST_F(ArchiveMergeTest, IdenticalVersionsMergeToNothing)
{
    DataLib mine;
    DataLib theirs;
    // Without edits theirs is still saved under another name and at a later time, and that alone
    // must not count as a difference.
    prepare(mine, theirs, nullptr, nullptr);
    DataLib base;
    ASSERT_EQ(0, mine.readVersionAsRead(base));
    MergeSummary summary;
    ArchiveMerge merge(mine, theirs, &base);
    ASSERT_EQ(0, merge.run(summary));
    EXPECT_TRUE(summary.empty());
    // Stricter than zero counts: no entry of any sort may be listed.
    EXPECT_TRUE(summary.entries().empty());
}

TEST_F(ArchiveMergeTest, VersionAsReadFollowsOpenAndSave)
{
    DataLib archive;
    DataLib version;
    // An archive that was never opened or saved has no version to go back to.
    EXPECT_EQ(DL_NOT_FOUND, archive.readVersionAsRead(version));
    open(archive);
    ASSERT_TRUE(archive.hasVersionAsRead());
    setUser(archive, kVisa, "changed in memory");
    // Yields the content on disk, not the edit in memory. After saveArchive the saved state
    // becomes the version as read, so the next merge would compare against that.
    ASSERT_EQ(0, archive.readVersionAsRead(version));
    EXPECT_EQ("alice", valueOf(*version.itemById(kVisa), kUser));
    ASSERT_EQ(0, archive.saveArchive());
    ASSERT_EQ(0, archive.readVersionAsRead(version));
    EXPECT_EQ("changed in memory", valueOf(*version.itemById(kVisa), kUser));
    archive.clear();
    EXPECT_FALSE(archive.hasVersionAsRead());
}

// --- protected content ----------------------------------------------------------------

TEST_F(ArchiveMergeTest, ProtectedChangesNeedThePasswordOfEachSide)
{
    protectBank("pw");
    // Each row sets who can be unlocked and what the merge must answer: expected is the result of
    // run, and locked names the side whose password was missing or wrong.
    struct Row {
        const char* name;
        bool unlockMine;
        const char* theirNewPassword; // their side changed the password
        const char* theirPasswordGiven;
        int expected;
        int locked;
    };
    const Row rows[] = {
        {"mine locked", false, nullptr, nullptr, DL_PASSWORD, ArchiveMerge::MINE},
        {"same password, mine unlocked", true, nullptr, nullptr, 0, 0},
        {"their password changed, not given", true, "other", nullptr, DL_PASSWORD, ArchiveMerge::THEIRS},
        {"their password changed, wrong one given", true, "other", "nope", DL_PASSWORD, ArchiveMerge::THEIRS},
        {"their password changed and given", true, "other", "other", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataLib mine;
        DataLib theirs;
        prepare(mine, theirs, nullptr, [&row](DataLib& a) {
            // Their side must be unlocked before the protected Visa can be edited. Prepare reads
            // their file back afterwards, so the merge meets it locked, under "pw" or under the
            // new password.
            unlock(a, "pw");
            setUser(a, kVisa, "secret2");
            if (row.theirNewPassword)
                ASSERT_EQ(0, a.changePassword(text("pw"), text(row.theirNewPassword)));
        });
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(theirs.isLocked());
        if (row.unlockMine)
            unlock(mine, "pw");
        DataLib base;
        ASSERT_EQ(0, mine.readVersionAsRead(base));
        MergeSummary summary;
        ArchiveMerge merge(mine, theirs, &base);
        // In the row with an unchanged password none is given, and the merge still succeeds: the
        // password entered for mine opens theirs too.
        if (row.theirPasswordGiven)
            merge.setTheirPassword(text(row.theirPasswordGiven));
        const size_t items = mine.items().size();
        ASSERT_EQ(row.expected, merge.run(summary));
        EXPECT_EQ(row.locked, merge.lockedVersions());
        if (row.expected != 0) {
            // Refused cleanly: nothing of mine changed.
            EXPECT_EQ(items, mine.items().size());
            // Unlocking mine is not a modification, so a refused merge leaves an archive that has
            // nothing to save.
            EXPECT_FALSE(mine.isModified());
            continue;
        }
        expectCounts({0, 1, 0, 0, 0}, summary);
        EXPECT_EQ("secret2", valueOf(*mine.itemById(kVisa), kUser));
        // The result is protected under my password.
        DataLib reopened;
        saveAndReopen(mine, reopened);
        ASSERT_TRUE(reopened.isLocked());
        // Their new password only serves to read their version; it must not open the merged file,
        // even though Visa's new value came from there.
        EXPECT_NE(0, reopened.verifyPassword(text("other")));
        unlock(reopened, "pw");
        EXPECT_EQ("secret2", valueOf(*reopened.itemById(kVisa), kUser));
    }
}

// No password is entered for either side. Only the unprotected Gmail differs, so the merge can
// leave the protected Visa as it is stored, and mine stays locked.
TEST_F(ArchiveMergeTest, UnchangedProtectedContentMergesWhileLocked)
{
    protectBank("pw");
    DataLib mine;
    DataLib theirs;
    prepare(mine, theirs, nullptr, [](DataLib& a) { setUser(a, kGmail, "bob2"); });
    ASSERT_TRUE(mine.isLocked());
    DataLib base;
    ASSERT_EQ(0, mine.readVersionAsRead(base));
    MergeSummary summary;
    ArchiveMerge merge(mine, theirs, &base);
    ASSERT_EQ(0, merge.run(summary));
    expectCounts({0, 1, 0, 0, 0}, summary);
    EXPECT_TRUE(mine.isLocked());
    EXPECT_EQ("bob2", valueOf(*mine.itemById(kGmail), kUser));
    DataLib reopened;
    saveAndReopen(mine, reopened);
    unlock(reopened, "pw");
    // The item passed through the merge and the save without being unlocked, and must still open
    // under the old password with its old value.
    EXPECT_EQ("alice", valueOf(*reopened.itemById(kVisa), kUser));
}

TEST_F(ArchiveMergeTest, ProtectedFilesOfTheirSideAreCopiedAndProtectedUnderMyPassword)
{
    protectBank("pw");
    DataLib mine;
    DataLib theirs;
    prepare(mine, theirs, nullptr, [](DataLib& a) {
        unlock(a, "pw");
        // Attached while unlocked, so their saved file holds it as protected content that the
        // merge has to read with the shared password.
        ASSERT_EQ(0, a.itemById(kVisa)->attachFile(DLString::fromUtf8(writeContent("merge-pin.txt", "PIN 1234"))));
    });
    unlock(mine, "pw");
    DataLib base;
    ASSERT_EQ(0, mine.readVersionAsRead(base));
    MergeSummary summary;
    ArchiveMerge merge(mine, theirs, &base);
    ASSERT_EQ(0, merge.run(summary));
    DataLib reopened;
    saveAndReopen(mine, reopened);
    unlock(reopened, "pw");
    const int32_t file = onlyFile(*reopened.itemById(kVisa));
    ASSERT_NE(0, file);
    // The content alone would also match if the file had been stored in the clear, so the record's
    // protection is checked separately.
    EXPECT_NE(0, reopened.fileById(file)->storedEncrypted());
    EXPECT_EQ("PIN 1234", contentOf(reopened, file));
}

} // namespace
