// The archive file replaced on disk while the program has it open (a sync
// tool, a second copy of the program): reloaded in place when nothing is
// unsaved, the bar with Merge / Reload / Keep mine otherwise, the question
// before a save, autosave, and the merge summary.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <memory>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/MergeSummary.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Item.h"
#include "app/CArchiveWatcher.h"
#include "app/CDiskChangeBar.h"
#include "app/CMainFrame.h"
#include "app/CMySplitterWnd.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CMergeSummaryDlg.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using apptest::dl;

namespace {

// Another program writes its version of the archive: the edit is made on a
// copy read from the file, written beside it and renamed over it.
bool writeOtherVersion(const QString& path, const std::function<bool(DataLib&)>& edit)
{
    DataLib other;
    // The edit runs only after the file has opened, and a false result from it stops before
    // anything is written, so a failed edit leaves the archive on disk as it was.
    if (other.openArchive(toDLString(path)) != 0 || !edit(other))
        return false;
    // The temporary file sits in the archive's own directory because a rename is only dependable
    // within one file system.
    const QString temp = path + QStringLiteral(".sync-tmp");
    if (other.saveArchiveAs(toDLString(temp)) != 0)
        return false;
    // On POSIX systems the rename replaces the target in one step, so whoever opens the path finds
    // either the old file or the whole new one. The path then names a different file, which is the
    // case a watch on the old file has to cope with.
    return std::rename(temp.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0;
}

// Returns false both when the category is missing and when the new name is refused (setName gives
// 0 for success). Inside an edit callback that false keeps writeOtherVersion from writing.
bool renameCategory(DataLib& archive, int32_t id, const char* name)
{
    Category* category = archive.findCategory(id);
    return category != nullptr && category->setName(dl(name)) == 0;
}

// A new item "Gym" in the category.
int32_t addGym(DataLib& archive, int32_t category)
{
    auto item = std::make_unique<Item>(&archive);
    // The id comes from the archive that receives the item. It is handed back so that a test can
    // look up the same record in other copies of the archive; 0 stands for failure, and callers
    // test for it.
    const int32_t id = archive.newId(KIND_ITEM);
    if (item->setId(id) != 0 || item->setName(dl("Gym")) != 0)
        return 0;
    item->setCategory(category);
    // Takes whichever form comes first, so the archive must hold at least one form.
    item->setForm(archive.forms().front()->id());
    // Protection 0 leaves the item unprotected; the other program's copy never has a password
    // entered.
    if (item->setProtection(0) != 0 || archive.insertObject(item) != 0)
        return 0;
    return id;
}

// A missing category gives a null string, so a comparison with an expected name fails with a
// readable message instead of dereferencing a null pointer.
QString categoryName(const DataLib& archive, int32_t id)
{
    const Category* category = archive.findCategory(id);
    return category ? toQString(category->name()) : QString();
}

bool hasItemNamed(const DataLib& archive, const char* name)
{
    for (const auto& item : archive.items())
        if (item->name() == dl(name))
            return true;
    return false;
}

} // namespace

// Each test plays two programs on one archive file: a Session holds the program under test, and
// writeOtherVersion acts as the other one. Results are read from the session's archive, from the
// file opened afresh, or from both. CPrompt stands between the code and the user: answers are
// queued before the action that asks, and shownMessages() tells afterwards what was asked.
class DiskChangeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup by name around each test function, and again for each data
    // row, so no row sees a file that an earlier row changed.
    void init();
    void cleanup();

    void watcherReportsAFileRenamedOverTheArchive();
    void withoutUnsavedChangesTheArchiveReloadsInPlace();
    // The _data suffix ties this slot to the test of the same name; the rows it adds are what
    // QFETCH reads there. Renaming one means renaming the other.
    void lockedContentStaysLockedAndOpenContentOpensAgain_data();
    void lockedContentStaysLockedAndOpenContentOpensAgain();
    void withUnsavedChangesTheBarOffersMergeReloadKeep_data();
    void withUnsavedChangesTheBarOffersMergeReloadKeep();
    void saveOfAChangedFileAsksAndMerges();
    void autosaveMergesWhenNothingConflicts();
    void theBarAndTheSummarySpeakTheLanguageLoaded();

private:
    // Held by pointer so that init can build a new one and cleanup can destroy it for each run. It
    // has to outlive the Session, which is a local of the test method and is given a reference to
    // it.
    std::unique_ptr<apptest::Environment> m_env;
    QString m_path;
};

void DiskChangeTest::init()
{
    m_path = frametest::makeWalletEnvironment(m_env);
    // An empty path means that the environment could not be made. When a check in init fails, Qt
    // Test skips the test function, so the tests can rely on m_path.
    QVERIFY(!m_path.isEmpty());
    CPrompt::setNonInteractive(true);
}

void DiskChangeTest::cleanup()
{
    CPrompt::reset();
    m_env.reset();
}

void DiskChangeTest::watcherReportsAFileRenamedOverTheArchive()
{
    frametest::Session session(*m_env, m_path);
    CArchiveWatcher* watcher = session.doc().fileWatcher();
    QVERIFY(watcher != nullptr);
    QCOMPARE(watcher->path(), m_path);
    // The spy is connected before the file is replaced; a signal sent earlier would not be
    // counted.
    QSignalSpy reported(watcher, &CArchiveWatcher::fileChanged);
    QVERIFY(writeOtherVersion(m_path, [](DataLib& a) { return renameCategory(a, frametest::kTravel, "Trips"); }));
    // The QTRY macros run the event loop while they wait, and the watcher's notice needs that to
    // arrive. This is the one test that goes through the watcher; the others call the document's
    // handlers themselves.
    QTRY_VERIFY_WITH_TIMEOUT(reported.count() >= 1, 5000);
    // The watch follows the new file: a second replacement is seen as well.
    QTRY_COMPARE(categoryName(session.doc().archive(), frametest::kTravel), QStringLiteral("Trips"));
    reported.clear();
    // Written only once "Trips" has been loaded. Without that wait the two replacements could be
    // taken as one, and the test would not show that the watch survived the first rename.
    QVERIFY(writeOtherVersion(m_path, [](DataLib& a) { return renameCategory(a, frametest::kTravel, "Journeys"); }));
    QTRY_COMPARE_WITH_TIMEOUT(categoryName(session.doc().archive(), frametest::kTravel), QStringLiteral("Journeys"),
                              5000);
}

void DiskChangeTest::withoutUnsavedChangesTheArchiveReloadsInPlace()
{
    frametest::Session session(*m_env, m_path);
    CMainFrame* frame = session.frame();
    QVERIFY(frame != nullptr);
    CViewTree* tree = frame->viewTree();
    QVERIFY(tree->selectNode(frametest::kVisa));
    QVERIFY(tree->selectNode(frametest::kTravel));
    QVERIFY(tree->selectNode(frametest::kVisa));
    // Moving the selection about has left at least two categories expanded, with Visa selected.
    // Both facts are needed for the checks after the reload.
    QVERIFY(tree->expandedCategories().size() >= 2);

    int32_t gym = 0;
    // One replacement carries an addition, a rename and a deletion. The lambda captures by
    // reference so that the id of the new item reaches the test.
    QVERIFY(writeOtherVersion(m_path, [&](DataLib& a) {
        gym = addGym(a, frametest::kBank);
        return gym != 0 && renameCategory(a, frametest::kTravel, "Trips") && a.deleteObject(frametest::kPassport) == 0;
    }));
    // Called directly rather than through the watcher, so the reload has finished when the call
    // returns and the checks need no waiting.
    session.doc().onArchiveFileChanged();

    DataLib& archive = session.doc().archive();
    QCOMPARE(categoryName(archive, frametest::kTravel), QStringLiteral("Trips"));
    QVERIFY(archive.itemById(gym) != nullptr);
    QVERIFY(archive.itemById(frametest::kPassport) == nullptr);
    // Reloading must not count as an edit; a modified flag left here would make the next disk
    // change raise the bar.
    QVERIFY(!archive.isModified());
    QVERIFY(!frame->diskChangeBar()->isVisible());
    QVERIFY(CPrompt::shownMessages().isEmpty());
    // The selection and the expanded categories stay where their records
    // still are; the new item shows in its category.
    QCOMPARE(session.doc().selection().treeNodeId(), frametest::kVisa);
    const std::vector<int32_t> expanded = tree->expandedCategories();
    QVERIFY(std::find(expanded.begin(), expanded.end(), frametest::kBank) != expanded.end());
    QVERIFY(std::find(expanded.begin(), expanded.end(), frametest::kTravel) != expanded.end());
    QVERIFY(tree->findNode(gym) != nullptr);
    QVERIFY(tree->findNode(frametest::kPassport) == nullptr);
    QCOMPARE(tree->findNode(frametest::kTravel)->text(0), QStringLiteral("Trips"));
    apptest::saveShot(*frame, QStringLiteral("disk-change-reloaded"));
}

void DiskChangeTest::lockedContentStaysLockedAndOpenContentOpensAgain_data()
{
    QTest::addColumn<bool>("unlockFirst");
    QTest::newRow("locked") << false;
    QTest::newRow("unlocked") << true;
}

void DiskChangeTest::lockedContentStaysLockedAndOpenContentOpensAgain()
{
    QFETCH(bool, unlockFirst);
    frametest::Session session(*m_env, m_path);
    CKestrovaMenu& doc = session.doc();
    if (unlockFirst) {
        QCOMPARE(doc.archive().enterPassword(dl(frametest::kPassword)), 0);
        QCOMPARE(doc.archive().unlockItems(), 0);
    }
    // Checks the starting state of both rows: the archive opens locked, and is open only where the
    // password was entered and the items unlocked. Otherwise the comparison after the reload would
    // prove nothing.
    QVERIFY(doc.isArchiveLocked() != unlockFirst);
    QVERIFY(writeOtherVersion(m_path, [](DataLib& a) { return renameCategory(a, frametest::kTravel, "Trips"); }));
    doc.onArchiveFileChanged();
    QCOMPARE(categoryName(doc.archive(), frametest::kTravel), QStringLiteral("Trips"));
    // The lock state must equal the one before the reload. In the "unlocked" row the password is
    // not entered a second time, so the reload itself has to bring the content back open.
    QCOMPARE(doc.isArchiveLocked(), !unlockFirst);
    QVERIFY(!doc.archive().isModified());
}

void DiskChangeTest::withUnsavedChangesTheBarOffersMergeReloadKeep_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("merge") << QStringLiteral("merge");
    QTest::newRow("reload") << QStringLiteral("reload");
    QTest::newRow("keep") << QStringLiteral("keep");
}

void DiskChangeTest::withUnsavedChangesTheBarOffersMergeReloadKeep()
{
    QFETCH(QString, answer);
    frametest::Session session(*m_env, m_path);
    CMainFrame* frame = session.frame();
    CKestrovaMenu& doc = session.doc();
    // The selected category is one that neither side renames, so the merge row can check that the
    // selection is kept.
    QVERIFY(frame->viewTree()->selectNode(frametest::kCards));
    // Mine: Bank renamed, not saved yet.
    QVERIFY(renameCategory(doc.archive(), frametest::kBank, "My bank"));
    QVERIFY(doc.archive().isModified());
    // Theirs: an item added and Travel renamed.
    int32_t gym = 0;
    QVERIFY(writeOtherVersion(m_path, [&](DataLib& a) {
        gym = addGym(a, frametest::kCards);
        return gym != 0 && renameCategory(a, frametest::kTravel, "Trips");
    }));
    // The exact bytes of the other version are kept, because the "keep" row must show that the
    // file was not touched at all, which comparing names would not prove.
    const QByteArray theirs = [&] {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    doc.onArchiveFileChanged();

    CDiskChangeBar* bar = frame->diskChangeBar();
    QVERIFY(bar->isVisible());
    QVERIFY(doc.isDiskChangePending());
    QVERIFY(bar->textLabel()->text().contains(QStringLiteral("wallet.arch")));
    QVERIFY(bar->textLabel()->text().contains(QStringLiteral("unsaved changes")));
    QCOMPARE(bar->mergeButton()->text(), QStringLiteral("&Merge"));
    QCOMPARE(bar->reloadButton()->text(), QStringLiteral("&Reload (discard mine)"));
    QCOMPARE(bar->keepButton()->text(), QStringLiteral("&Keep mine"));
    QVERIFY(bar->mergeButton()->isDefault());
    // Nothing was written or read over mine while the question is open.
    QCOMPARE(categoryName(doc.archive(), frametest::kBank), QStringLiteral("My bank"));
    // Gym exists only in the other version, so finding it here would mean that the file had been
    // read before the user answered.
    QVERIFY(doc.archive().itemById(gym) == nullptr);
    // The bar sits above the panes, across the window.
    QVERIFY(bar->geometry().top() < frame->splitter().geometry().top());
    // Allows the bar to be up to two pixels narrower than the splitter: with a splitter of 800, a
    // bar of 798 still passes.
    QVERIFY(bar->width() >= frame->splitter().width() - 2);
    if (answer == QLatin1String("merge"))
        apptest::saveShot(*frame, QStringLiteral("disk-change-bar"));

    bool summaryShown = false;
    // Queued before the click because the summary opens and closes while the click is being
    // handled. In the reload and keep rows no summary may appear, and summaryShown staying false
    // proves it.
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        auto* summary = qobject_cast<CMergeSummaryDlg*>(&dialog);
        if (summary == nullptr)
            return int(QDialog::Rejected);
        summaryShown = true;
        const QString counts = summary->countsLabel()->text();
        // On failure the check macros leave the enclosing function with a plain return, which does
        // not fit a callback that returns int. The inner lambda returns void, so a failed check
        // ends only that lambda and the dialog is still closed below.
        [&] {
            // The counts cover what came in from the file: Gym is the one added, Travel renamed to
            // Trips the one changed. The rename of Bank was made here and is not counted, hence
            // two rows and not three.
            QVERIFY2(counts.contains(QStringLiteral("1 added, 1 changed, 0 deleted, 0 conflicts")), qPrintable(counts));
            QCOMPARE(summary->changeList()->topLevelItemCount(), 2);
            QStringList rows;
            // Joins the first and third columns, giving texts such as "Added Gym". The rows are
            // then searched with contains, so their order does not matter.
            for (int i = 0; i < 2; ++i)
                rows << summary->changeList()->topLevelItem(i)->text(0) + QLatin1Char(' ') +
                            summary->changeList()->topLevelItem(i)->text(2);
            QVERIFY2(rows.contains(QStringLiteral("Added Gym")), qPrintable(rows.join(QLatin1Char('|'))));
            QVERIFY2(rows.contains(QStringLiteral("Changed Trips")), qPrintable(rows.join(QLatin1Char('|'))));
            // One button closes it: there is nothing to decide.
            const auto* buttons = summary->findChild<QDialogButtonBox*>();
            QVERIFY(buttons != nullptr);
            QCOMPARE(buttons->buttons().size(), 1);
            apptest::screenshot(*summary, QStringLiteral("merge-summary-dialog"));
        }();
        summary->accept();
        return int(QDialog::Accepted);
    });

    if (answer == QLatin1String("merge"))
        QTest::mouseClick(bar->mergeButton(), Qt::LeftButton);
    else if (answer == QLatin1String("reload"))
        QTest::mouseClick(bar->reloadButton(), Qt::LeftButton);
    else
        QTest::mouseClick(bar->keepButton(), Qt::LeftButton);
    QVERIFY(!bar->isVisible());
    QVERIFY(!doc.isDiskChangePending());

    // A separate archive read from the file shows what was really written, independent of what the
    // program holds in memory.
    DataLib onDisk;
    QCOMPARE(onDisk.openArchive(toDLString(m_path)), 0);
    if (answer == QLatin1String("merge")) {
        // Running the same checks on both archives shows that the merge was also saved: changing
        // only the program's copy would fail on the second pass.
        QVERIFY(summaryShown);
        // Both sides' changes, in the program and in the file.
        for (DataLib* archive : {&doc.archive(), &onDisk}) {
            QCOMPARE(categoryName(*archive, frametest::kBank), QStringLiteral("My bank"));
            QCOMPARE(categoryName(*archive, frametest::kTravel), QStringLiteral("Trips"));
            QVERIFY(archive->itemById(gym) != nullptr);
        }
        QVERIFY(!doc.archive().isModified());
        QCOMPARE(doc.selection().treeNodeId(), frametest::kCards);
        QVERIFY(frame->viewTree()->findNode(gym) != nullptr);
        // The protected content came through as it was.
        QVERIFY(doc.isArchiveLocked());
    } else if (answer == QLatin1String("reload")) {
        QVERIFY(!summaryShown);
        QCOMPARE(categoryName(doc.archive(), frametest::kBank), QStringLiteral("Bank"));
        QVERIFY(doc.archive().itemById(gym) != nullptr);
        QVERIFY(!doc.archive().isModified());
    } else {
        QVERIFY(!summaryShown);
        // Mine stays, unsaved; the file is theirs until the next save asks.
        QCOMPARE(categoryName(doc.archive(), frametest::kBank), QStringLiteral("My bank"));
        QVERIFY(doc.archive().isModified());
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), theirs);
    }
    QVERIFY(CPrompt::shownMessages().isEmpty());
}

void DiskChangeTest::saveOfAChangedFileAsksAndMerges()
{
    frametest::Session session(*m_env, m_path);
    CKestrovaMenu& doc = session.doc();
    QVERIFY(renameCategory(doc.archive(), frametest::kBank, "My bank"));
    QVERIFY(writeOtherVersion(m_path, [](DataLib& a) { return renameCategory(a, frametest::kTravel, "Trips"); }));
    // Apply is the answer that chooses Merge in this question; the dialog answer queued after it
    // closes the summary that follows.
    CPrompt::queueMessageAnswer(QMessageBox::Apply);
    CPrompt::queueDialogAnswer([](QDialog& dialog) {
        dialog.accept();
        return int(QDialog::Accepted);
    });
    QVERIFY(doc.onFileSave());
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    const QString question = CPrompt::shownMessages().front();
    QVERIFY(question.contains(m_path));
    QVERIFY(question.contains(QStringLiteral("was changed by another program at")));
    QVERIFY(question.contains(QStringLiteral("Merge:")));
    QVERIFY(question.contains(QStringLiteral("Replace it with mine:")));
    DataLib onDisk;
    QCOMPARE(onDisk.openArchive(toDLString(m_path)), 0);
    QCOMPARE(categoryName(onDisk, frametest::kBank), QStringLiteral("My bank"));
    QCOMPARE(categoryName(onDisk, frametest::kTravel), QStringLiteral("Trips"));
    // Saved: the next save asks nothing.
    QVERIFY(renameCategory(doc.archive(), frametest::kBank, "Our bank"));
    QVERIFY(doc.onFileSave());
    // The messages add up over the test, so a count still at 1 means that the second save asked
    // nothing. It also shows that the program takes the file it has just written as its own, not
    // as another change from outside.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
}

void DiskChangeTest::autosaveMergesWhenNothingConflicts()
{
    frametest::Session session(*m_env, m_path);
    CKestrovaMenu& doc = session.doc();
    QVERIFY(renameCategory(doc.archive(), frametest::kBank, "My bank"));
    QVERIFY(writeOtherVersion(m_path, [](DataLib& a) { return renameCategory(a, frametest::kTravel, "Trips"); }));
    // Calls the timer's handler directly, so the test does not depend on the autosave interval.
    doc.onAutoSaveTimer();
    // Nothing conflicts: merged and saved without a question.
    QVERIFY(CPrompt::shownMessages().isEmpty());
    DataLib onDisk;
    QCOMPARE(onDisk.openArchive(toDLString(m_path)), 0);
    QCOMPARE(categoryName(onDisk, frametest::kBank), QStringLiteral("My bank"));
    QCOMPARE(categoryName(onDisk, frametest::kTravel), QStringLiteral("Trips"));
    QVERIFY(!doc.archive().isModified());

    // Both change Travel: autosave neither overwrites it nor asks from its
    // timer; the bar waits for the user, and the file stays theirs.
    QVERIFY(renameCategory(doc.archive(), frametest::kTravel, "Holidays"));
    // After the first merge both sides start from "Trips". Here it becomes "Holidays" and on disk
    // "Journeys", two different names for one category, which is a conflict that cannot be settled
    // without the user.
    QVERIFY(writeOtherVersion(m_path, [](DataLib& a) { return renameCategory(a, frametest::kTravel, "Journeys"); }));
    doc.onAutoSaveTimer();
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QVERIFY(doc.isDiskChangePending());
    QVERIFY(session.frame()->diskChangeBar()->isVisible());
    // The same object is opened again to read the present state of the file; without this it would
    // still hold what the earlier open had read.
    QCOMPARE(onDisk.openArchive(toDLString(m_path)), 0);
    QCOMPARE(categoryName(onDisk, frametest::kTravel), QStringLiteral("Journeys"));
    QVERIFY(doc.archive().isModified());
    QVERIFY(!hasItemNamed(onDisk, "Holidays"));
    // The next autosave asks nothing either.
    doc.onAutoSaveTimer();
    QVERIFY(CPrompt::shownMessages().isEmpty());

    // Saving by hand asks (here: Cancel), and writes nothing.
    CPrompt::queueMessageAnswer(QMessageBox::Cancel);
    QVERIFY(!doc.onFileSave());
    // This is the first message of the whole test, so the count of 1 also confirms that the three
    // autosaves before it were silent.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QCOMPARE(onDisk.openArchive(toDLString(m_path)), 0);
    QCOMPARE(categoryName(onDisk, frametest::kTravel), QStringLiteral("Journeys"));
    QVERIFY(doc.archive().isModified());
}

void DiskChangeTest::theBarAndTheSummarySpeakTheLanguageLoaded()
{
    DLLang language;
    QCOMPARE(language.loadBuiltIn(DLLang::kBuiltInResourceId, DLLang::kBuiltInResourceType), 0);
    CDiskChangeBar bar(language);
    // An invalid time is shown as "just now", and only the file name of the path appears, in bold:
    // "/home/me/wallet.arch" becomes "wallet.arch".
    bar.showFor(QStringLiteral("/home/me/wallet.arch"), QDateTime());
    QCOMPARE(
        bar.textLabel()->text(),
        QStringLiteral("<b>wallet.arch</b> was changed by another program (just now) while you have unsaved changes."));
    // Built by hand with a single conflict, so the dialog's texts can be checked without running a
    // merge.
    MergeSummary summary;
    summary.setThreeWay(true);
    summary.add(MergeSummary::CONFLICT, 2, 200000011, dl("Visa card"));
    {
        // The block destroys this dialog before the language changes; the German texts are checked
        // on a newly made one.
        CMergeSummaryDlg dialog(summary, language);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Merged with the file on disk"));
        QVERIFY(dialog.countsLabel()->text().startsWith(QStringLiteral("The changes made here")));
        QCOMPARE(dialog.changeList()->headerItem()->text(0), QStringLiteral("What"));
        QCOMPARE(dialog.changeList()->topLevelItem(0)->text(0), QStringLiteral("Conflict"));
    }

    // In German, once the bar shows again: no English left on it.
    QCOMPARE(language.loadLanguageFile(dl(KESTROVA_SOURCE_DIR "/resources/Language/German.lng")), 0);
    // The bar was made while English was loaded, so German buttons here show that showFor sets
    // their texts anew and not just the label.
    bar.showFor(QStringLiteral("/home/me/wallet.arch"), QDateTime());
    QCOMPARE(bar.mergeButton()->text(), QStringLiteral("&Zusammenf\u00FChren"));
    QCOMPARE(bar.reloadButton()->text(), QStringLiteral("&Neu laden (meine verwerfen)"));
    QCOMPARE(bar.keepButton()->text(), QStringLiteral("Meine &behalten"));
    QVERIFY2(bar.textLabel()->text().contains(QStringLiteral("gerade eben")), qPrintable(bar.textLabel()->text()));
    CMergeSummaryDlg dialog(summary, language);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Mit der Datei auf dem Datentr\u00E4ger zusammengef\u00FChrt"));
    QCOMPARE(dialog.changeList()->headerItem()->text(0), QStringLiteral("Was"));
    QCOMPARE(dialog.changeList()->topLevelItem(0)->text(0), QStringLiteral("Konflikt"));
    QVERIFY(dialog.countsLabel()->text().contains(QStringLiteral("neuere Fassung")));
}

// Supplies main with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for DiskChangeTest, necessary because a class with Q_OBJECT is defined in this
// .cpp and not in a header.
QTEST_MAIN(DiskChangeTest)
#include "DiskChangeTest.moc"
