// File ▸ Import… and File ▸ Export… of the desktop program: a KeePass
// database comes in through the dialog (preview with counts, progress,
// summary) into a protected category, a category the user names and picks
// takes the import, a wrong password imports nothing, and the export writes a
// private CSV after the password with its warning.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QtTest>

#include <sys/stat.h>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Item.h"
#include "app/CInterchangeCommands.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/dialogs/CExportDlg.h"
#include "app/dialogs/CImportDlg.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

namespace {

// KESTROVA_SOURCE_DIR has to be a string literal from the build, since the compiler joins it to
// the path. The name is read as Latin-1, which suffices for the plain fixture names used here.
QString fixture(const char* name)
{
    return QStringLiteral(KESTROVA_SOURCE_DIR "/tests/data/import/") + QString::fromLatin1(name);
}

// Searches the children of parent 0, which is the top level, and returns the first whose name
// matches exactly, or nullptr. A category further down is not found, so a null result also proves
// that an import did not land at the top.
const Category* topCategory(const DataLib& archive, const char* name)
{
    for (const Category* c : archive.listCategories(0))
        if (c->name().toUtf8() == name)
            return c;
    return nullptr;
}

// The same search one level below the given parent. It does not descend, so a path such as Bank /
// Cards takes two calls, one per step.
const Category* childCategory(const DataLib& archive, int32_t parent, const char* name)
{
    for (const Category* c : archive.listCategories(parent))
        if (c->name().toUtf8() == name)
            return c;
    return nullptr;
}

} // namespace

// Each import or export test queues its answers first and then calls runImport() or runExport().
// The queued function is handed the dialog, fills it in, calls accept() and returns the result
// that the command goes on with. QVERIFY and QCOMPARE return without a value and so cannot stand
// in such a function; what it sees is copied into locals of the test and checked after the command
// returns. Those locals must be declared before the answer that refers to them is queued.
class InterchangeDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so every test starts from a wallet of its own. An empty path
    // means the environment could not be set up, and the test body is then not run.
    void init()
    {
        m_wallet = frametest::makeWalletEnvironment(m_env);
        QVERIFY(!m_wallet.isEmpty());
        CPrompt::reset();
        CPrompt::setNonInteractive(true);
    }
    // Runs after a failed test as well. CPrompt is reached through static functions, so what a
    // test left in it would otherwise meet the next one. The Session is a local of the test and is
    // already gone when the environment is released.
    void cleanup()
    {
        CPrompt::reset();
        m_env.reset();
    }

    void fileMenuOffersImportAndExport();
    void keePassDatabaseComesInProtectedWithPreviewAndSummary();
    void namedCategoryInsideAPickedOneTakesTheImport();
    void csvColumnsAreChosenPerRole();
    void wrongPasswordImportsNothing();
    void exportWritesPrivateCsvAfterThePassword();

private:
    // Filled by init() and released by cleanup(). Sessions are given a reference to it, so they
    // must end before it does.
    std::unique_ptr<apptest::Environment> m_env;
    QString m_wallet;
};

void InterchangeDialogsTest::fileMenuOffersImportAndExport()
{
    frametest::Session session(*m_env, m_wallet);
    QVERIFY(session.frame() != nullptr);
    // Takes the first menu of the bar to be File; a menu placed before it would break this test.
    QMenu* file = session.frame()->menuBar()->actions().first()->menu();
    QVERIFY(file != nullptr);
    // The menu is not opened here. Emitting the signal by hand lets whatever is connected to it
    // bring the entries up to date before they are read.
    emit file->aboutToShow();
    QStringList texts;
    for (QAction* a : file->actions())
        texts << a->text();
    QVERIFY2(texts.contains(QStringLiteral("&Import...")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.contains(QStringLiteral("E&xport...")));
}

// Preview, import and summary must agree: the preview announces 3 items, the archive grows by 3
// and the closing message names 3.
void InterchangeDialogsTest::keePassDatabaseComesInProtectedWithPreviewAndSummary()
{
    frametest::Session session(*m_env, m_wallet);
    CKestrovaMenu& doc = session.doc();
    const size_t itemsBefore = doc.archive().items().size();
    QString previewText;
    // No progress bar at its end shows -1, so the comparison with 100 also fails when the answer
    // function gives up before accept().
    int progressAtEnd = -1;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        auto* import = qobject_cast<CImportDlg*>(&dialog);
        // Another kind of dialog is turned away instead of being miscast. Nothing is imported
        // then, and the checks after runImport() fail.
        if (import == nullptr)
            return int(QDialog::Rejected);
        import->fileEdit()->setText(fixture("kdbx4-argon2id-chacha20.kdbx"));
        import->passwordEdit()->setText(QStringLiteral("fixture"));
        if (!import->preview())
            return int(QDialog::Rejected);
        // Copied before accept(), while the label still holds the preview and not whatever the
        // import may put there.
        previewText = import->previewLabel()->text();
        import->resize(560, import->sizeHint().height());
        apptest::screenshot(*import, QStringLiteral("import-dialog-preview"));
        import->accept();
        // The import has finished when accept() returns, so the bar can be read straight away.
        progressAtEnd = import->progressBar()->value();
        return import->result();
    });
    frametest::queuePasswordAnswer(); // the archive's, for the protected category
    CPrompt::queueMessageAnswer(QMessageBox::Ok);
    session.frame()->interchange().runImport();

    QVERIFY2(previewText.contains(QStringLiteral("3 categories with 3 items and 2 attached files")),
             qPrintable(previewText));
    QVERIFY(previewText.contains(QStringLiteral("1 older versions")));
    QVERIFY(previewText.contains(QStringLiteral("1 entries of the recycle bin")));
    QCOMPARE(progressAtEnd, 100);
    // With no name typed, the new category is called after the file without its ending.
    const Category* imported = topCategory(doc.archive(), "kdbx4-argon2id-chacha20");
    QVERIFY(imported != nullptr);
    QCOMPARE(imported->encrypted(), 1);
    // The older version and the recycle bin entry named in the preview do not count as items: 3
    // are added, not 4 or 5.
    QCOMPARE(doc.archive().items().size(), itemsBefore + 3);
    QVERIFY(doc.archive().isModified());
    const QStringList& shown = CPrompt::shownMessages();
    QVERIFY(!shown.isEmpty());
    QVERIFY2(shown.last().contains(QStringLiteral("Imported 3 items into 3 categories with 2 attached files")),
             qPrintable(shown.last()));
    QVERIFY(shown.last().contains(QStringLiteral("protected under the archive password")));
    // The warning about an unencrypted source must stay away for a KeePass database; the JSON file
    // of the next test does bring it.
    QVERIFY(!shown.last().contains(QStringLiteral("not encrypted")));
}

// Runs two imports in one session. The first makes the category From Bitwarden under Bank / Cards,
// and the second uses that category as its target, so the second half depends on the first.
void InterchangeDialogsTest::namedCategoryInsideAPickedOneTakesTheImport()
{
    frametest::Session session(*m_env, m_wallet);
    CKestrovaMenu& doc = session.doc();
    const Category* bank = topCategory(doc.archive(), "Bank");
    QVERIFY(bank != nullptr);
    const Category* cards = childCategory(doc.archive(), bank->id(), "Cards");
    QVERIFY(cards != nullptr);

    // A name typed and Bank / Cards picked: the import's category is made
    // there under that name; the file no longer renames it.
    QStringList targets;
    QString nameAfterFile;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        auto* import = qobject_cast<CImportDlg*>(&dialog);
        if (import == nullptr)
            return int(QDialog::Rejected);
        for (int i = 0; i < import->intoBox()->count(); ++i)
            targets << import->intoBox()->itemText(i);
        import->fileEdit()->setText(fixture("bitwarden.json"));
        // Read before the test types a name: at this point the field holds the file's base name,
        // bitwarden.
        nameAfterFile = import->categoryNameEdit()->text();
        import->categoryNameEdit()->setText(QStringLiteral("From Bitwarden"));
        // setText() does not emit textEdited, which Qt keeps for typing, so it is sent by hand to
        // mark the name as the user's. The file then changes to keepassxc.csv and back. Had either
        // change renamed the category, the field would end as bitwarden and the search for From
        // Bitwarden below would fail.
        emit import->categoryNameEdit()->textEdited(import->categoryNameEdit()->text());
        import->fileEdit()->setText(fixture("keepassxc.csv"));
        import->fileEdit()->setText(fixture("bitwarden.json"));
        import->intoBox()->setCurrentIndex(import->intoBox()->findData(cards->id()));
        import->accept();
        return import->result();
    });
    frametest::queuePasswordAnswer();
    CPrompt::queueMessageAnswer(QMessageBox::Ok);
    session.frame()->interchange().runImport();
    QCOMPARE(nameAfterFile, QStringLiteral("bitwarden"));
    // value(0) gives an empty string for an empty list, so a missing target box shows up as a
    // failed comparison and not as a crash.
    QCOMPARE(targets.value(0), QStringLiteral("(top level)"));
    QVERIFY2(targets.contains(QStringLiteral("Bank / Cards")), qPrintable(targets.join(QLatin1Char('|'))));
    const Category* named = childCategory(doc.archive(), cards->id(), "From Bitwarden");
    QVERIFY(named != nullptr);
    QCOMPARE(named->encrypted(), 1);
    // The source's own group keeps its place one level below the category made for the import.
    QVERIFY(childCategory(doc.archive(), named->id(), "Finance") != nullptr);
    QVERIFY(topCategory(doc.archive(), "bitwarden") == nullptr);
    QVERIFY(CPrompt::shownMessages().last().contains(QStringLiteral("not encrypted: delete it")));

    // A protected category picked takes the source's groups directly: there
    // is no category of the import's own to name.
    const int32_t namedId = named->id();
    const size_t before = doc.archive().listCategories(namedId).size();
    // Starts as true, the failing value, so an answer function that gives up early cannot pass for
    // a disabled field.
    bool nameEnabled = true;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        auto* import = qobject_cast<CImportDlg*>(&dialog);
        if (import == nullptr)
            return int(QDialog::Rejected);
        import->fileEdit()->setText(fixture("kdbx3-aeskdf.kdbx"));
        import->passwordEdit()->setText(QStringLiteral("fixture"));
        import->intoBox()->setCurrentIndex(import->intoBox()->findData(namedId));
        // Must be read after the target is picked, because picking a protected category is what
        // disables the name.
        nameEnabled = import->categoryNameEdit()->isEnabled();
        import->accept();
        return import->result();
    });
    // Unlike the first import, no archive password is queued here.
    CPrompt::queueMessageAnswer(QMessageBox::Ok);
    session.frame()->interchange().runImport();
    QVERIFY(!nameEnabled);
    QVERIFY(childCategory(doc.archive(), namedId, "kdbx3-aeskdf") == nullptr);
    // This Bank is the group from the file, not the wallet's top-level Bank: it is searched for
    // under the picked category. It is the one group added there, hence before + 1.
    const Category* bankGroup = childCategory(doc.archive(), namedId, "Bank");
    QVERIFY(bankGroup != nullptr);
    QCOMPARE(bankGroup->encrypted(), 1);
    QCOMPARE(doc.archive().listCategories(namedId).size(), before + 1);
}

void InterchangeDialogsTest::csvColumnsAreChosenPerRole()
{
    frametest::Session session(*m_env, m_wallet);
    CKestrovaMenu& doc = session.doc();
    QString guessed, chosen, known, offered, preview;
    // Both start at the value that fails the test, so each has to be set by the answer function.
    bool rolesShownForCsv = false, rolesShownForKdbx = true;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        auto* import = qobject_cast<CImportDlg*>(&dialog);
        if (import == nullptr)
            return int(QDialog::Rejected);
        // A layout the program knows needs no mapping.
        import->fileEdit()->setText(fixture("keepassxc.csv"));
        known = import->mappingEdit()->text();
        import->fileEdit()->setText(fixture("kdbx3-aeskdf.kdbx"));
        // isVisibleTo() tells whether the box would show if the dialog did. isVisible() would be
        // false for a dialog that is not on screen, whatever the layout.
        rolesShownForKdbx = import->roleBox("title")->isVisibleTo(import);
        // Any other: the columns are offered for every role, those whose
        // names suggest one proposed for it.
        import->fileEdit()->setText(fixture("custom.csv"));
        rolesShownForCsv = import->roleBox("title")->isVisibleTo(import);
        QComboBox* notes = import->roleBox("notes");
        for (int i = 0; i < notes->count(); ++i)
            offered += notes->itemText(i) + QLatin1Char('|');
        // Taken before the choices change, so it holds the program's own proposal.
        guessed = import->mappingEdit()->text();
        // Remarks as a field of its own, Account as the web site too.
        notes->setCurrentIndex(0);
        import->roleBox("url")->setCurrentIndex(import->roleBox("url")->findData(1));
        // Columns count from 1, and findData(1) finds Account by that number and not by its row.
        // Row 0 is "(none)", which drops notes from the mapping altogether. So notes=4 disappears
        // and url=1 is added, while title=1 stays: one column may serve two roles.
        chosen = import->mappingEdit()->text();
        if (!import->preview())
            return int(QDialog::Rejected);
        preview = import->previewLabel()->text();
        import->resize(560, import->sizeHint().height());
        apptest::screenshot(*import, QStringLiteral("import-dialog-csv-columns"));
        import->accept();
        return import->result();
    });
    frametest::queuePasswordAnswer();
    CPrompt::queueMessageAnswer(QMessageBox::Ok);
    session.frame()->interchange().runImport();
    QCOMPARE(known, QString());
    QVERIFY(!rolesShownForKdbx);
    QVERIFY(rolesShownForCsv);
    QCOMPARE(offered, QStringLiteral("(none)|1 Account|2 Login|3 Secret|4 Remarks|"));
    QCOMPARE(guessed, QStringLiteral("title=1,username=2,password=3,notes=4"));
    QCOMPARE(chosen, QStringLiteral("title=1,username=2,password=3,url=1"));
    QVERIFY2(preview.contains(QStringLiteral("with 2 items")), qPrintable(preview));
    const Category* imported = topCategory(doc.archive(), "custom");
    QVERIFY(imported != nullptr);
    QStringList names;
    for (const auto& item : doc.archive().items())
        if (item->category() == imported->id())
            names << QString::fromUtf8(item->name().toUtf8());
    // Sorted so that the comparison does not depend on the order in which the archive holds its
    // items.
    names.sort();
    QCOMPARE(names, (QStringList{QStringLiteral("Bank"), QStringLiteral("Forum")}));
}

// Items, categories and forms are all counted, so a category or form left behind by a failed
// import would show even if no item came in.
void InterchangeDialogsTest::wrongPasswordImportsNothing()
{
    frametest::Session session(*m_env, m_wallet);
    CKestrovaMenu& doc = session.doc();
    const size_t items = doc.archive().items().size();
    const size_t categories = doc.archive().categories().size();
    const size_t forms = doc.archive().forms().size();
    bool stayedOpen = false;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        auto* import = qobject_cast<CImportDlg*>(&dialog);
        if (import == nullptr)
            return int(QDialog::Rejected);
        import->fileEdit()->setText(fixture("kdbx3-aeskdf.kdbx"));
        import->passwordEdit()->setText(QStringLiteral("wrong"));
        import->accept();
        // A new QDialog has the result Rejected, and a refused accept() leaves it so. The dialog
        // is then cancelled as the user would do it.
        stayedOpen = import->result() != QDialog::Accepted;
        import->reject();
        return import->result();
    });
    CPrompt::queueMessageAnswer(QMessageBox::Ok);
    session.frame()->interchange().runImport();
    QVERIFY(stayedOpen);
    // Exactly one message: the error. Cancelling afterwards must not add a summary.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY2(CPrompt::shownMessages().first().contains(QStringLiteral("Wrong password or key file")),
             qPrintable(CPrompt::shownMessages().first()));
    QCOMPARE(doc.archive().items().size(), items);
    QCOMPARE(doc.archive().categories().size(), categories);
    QCOMPARE(doc.archive().forms().size(), forms);
}

void InterchangeDialogsTest::exportWritesPrivateCsvAfterThePassword()
{
    frametest::Session session(*m_env, m_wallet);
    const QString out = m_env->documents() + QStringLiteral("export.csv");
    QString warning;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        auto* exporter = qobject_cast<CExportDlg*>(&dialog);
        if (exporter == nullptr)
            return int(QDialog::Rejected);
        warning = exporter->warningLabel()->text();
        // The first format is expected to be CSV; the header line checked below confirms it.
        exporter->formatBox()->setCurrentIndex(0);
        exporter->fileEdit()->setText(out);
        exporter->resize(520, exporter->sizeHint().height());
        apptest::screenshot(*exporter, QStringLiteral("export-dialog"));
        exporter->accept();
        return exporter->result();
    });
    // Counted through the pointer handed over below. It must reach 1: zero would mean that
    // protected items were written without asking, two that the user was asked twice.
    int asked = 0;
    frametest::queuePasswordAnswer(true, &asked);
    CPrompt::queueMessageAnswer(QMessageBox::Ok);
    session.frame()->interchange().runExport();
    QCOMPARE(asked, 1);
    QVERIFY(warning.contains(QStringLiteral("NOT encrypted")));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.startsWith("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\""));
    QVERIFY(content.contains("\"Diary\"")); // the protected item is there after the password
    struct stat st {};
    QCOMPARE(::stat(out.toLocal8Bit().constData(), &st), 0);
    // The mask strips the file type bits and keeps the permissions. 0600 is read and write for the
    // owner alone; a file created with the common 0644 would fail here.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QVERIFY(CPrompt::shownMessages().last().contains(QStringLiteral("NOT encrypted")));
}

// QTEST_MAIN supplies main() and runs the private slots. The class is declared in a .cpp file, so
// its moc output has to be included after it.
QTEST_MAIN(InterchangeDialogsTest)
#include "InterchangeDialogsTest.moc"
