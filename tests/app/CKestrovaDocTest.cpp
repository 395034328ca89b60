/*
 * Takes a CKestrovaMenu document through its life with a bare QMainWindow as its frame. A typical
 * test makes archive files, writes the settings, calls startDocument(), which acts on them, and
 * then changes the archive and triggers a command. The outcome is read from the document, from the
 * settings on disk and from the archive file opened again in a separate DataLib. Answers are
 * queued in CPrompt before the step that asks, and CPrompt also records the messages shown. Timer
 * tests either shorten the minute to some milliseconds and wait, or create a CManualClock before
 * the document and move time by hand.
 */
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

#include <memory>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/FieldValue.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "app/CIdleTimeProvider.h"
#include "app/CKestrovaMenu.h"
#include "app/CManualClock.h"
#include "app/dialogs/CAutoSaveDlg.h"
#include "app/dialogs/CNewArchiveDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CProgressDlg.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/WaveTestSupport.h"

using apptest::Environment;

// The document's lifecycle: start-up, open, save, save as, new, the exit
// question, autosave, autolock, the language and the changed-on-disk check.
// The document runs with a plain window as its frame.
class CKestrovaDocTest : public QObject {
    Q_OBJECT
private slots:
    // Called for each data row too, not just for each function, so every row of a table starts
    // with its own files and settings.
    void init();
    void cleanup();

    void firstStartUsesDefaultsAndExitWritesEveryValue();
    void missingOpenFileCreatesArchiveFromBuiltInForms();
    void archiveOpenedBeforeAndGoneIsReported();
    void failedOpenIsNotRemembered_data();
    void failedOpenIsNotRemembered();
    void damagedArchiveReportsItsCode();
    void germanLoadsQtsOwnTextsToo();
    void endingWithoutQuestionsKeepsTheChangesInARecoveryFile_data();
    void endingWithoutQuestionsKeepsTheChangesInARecoveryFile();
    void endingWithoutQuestionsWithAutosaveSavesTheArchive();
    void endingWithoutQuestionsKeepsANewArchive();
    void openedArchiveIsNamedAfterItsFile();
    void saveWritesTheArchiveFile();
    void firstPasswordGetsStrongProtection();
    void saveAsAppendsExtensionAndRenamesRoot_data();
    void saveAsAppendsExtensionAndRenamesRoot();
    void failedSaveAsKeepsNameAndSettings();
    void saveShowsProgressWithWindowDisabledAndKeepsEventsFlowing();
    void openCommandAsksAboutUnsavedChanges_data();
    void openCommandAsksAboutUnsavedChanges();
    void newCommandWritesEmptyOpenFile();
    void exitWithUnsavedChanges_data();
    void exitWithUnsavedChanges();
    void autosaveOfNewArchiveShowsItsDialog_data();
    void autosaveOfNewArchiveShowsItsDialog();
    void autosaveSavesModifiedArchiveOnly();
    void autosaveResumesOnceTheArchiveHasAFile_data();
    void autosaveResumesOnceTheArchiveHasAFile();
    void autosaveTurnedOffWhileWaitingDoesNotRun_data();
    void autosaveTurnedOffWhileWaitingDoesNotRun();
    void autolockFiresAfterIdlePeriodAndInputRestartsIt();
    void autolockPeriodRestartsOnUserInputOnly_data();
    void autolockPeriodRestartsOnUserInputOnly();
    void autolockClosesOpenDialog();
    void autolockCountsTheDesktopsIdleTime_data();
    void autolockCountsTheDesktopsIdleTime();
    void lockDuringSaveFollowsTheSave();
    void autolockIsNotHeldOffByAutosaveWindows_data();
    void autolockIsNotHeldOffByAutosaveWindows();
    void desktopLocksFollowTheirOwnSettings_data();
    void desktopLocksFollowTheirOwnSettings();
    void lockCommandUnlocksThroughPasswordDialog();
    void fileChangedOnDiskIsNotOverwrittenWithoutAsking_data();
    void fileChangedOnDiskIsNotOverwrittenWithoutAsking();
    void leftoversOfUnfinishedSavesAreOfferedForRemovalOnce();
    void saveAsWithAppendedExtensionAsksBeforeReplacing_data();
    void saveAsWithAppendedExtensionAsksBeforeReplacing();
    void handedOverArchiveThatIsOpenKeepsItsChanges_data();
    void handedOverArchiveThatIsOpenKeepsItsChanges();
    void chosenLanguageIsLoaded();
    void unreadableLanguageFileKeepsBuiltInTexts();
    void timersFollowSettings();
    void unwritableSettingsKeepTheTableAcrossNewAndOpen_data();
    void unwritableSettingsKeepTheTableAcrossNewAndOpen();
    void itemSoundPlaysFromMemoryWithoutFailing();

private:
    // A document with a plain window for its frame, initialised.
    std::unique_ptr<CKestrovaMenu> startDocument();
    // Settings that open the file (empty: a new archive) with autosave every
    // saveMinutes and autolock after lockMinutes (0: off), a minute lasting
    // the milliseconds given.
    void writeTimedSettings(const QString& openFile, int millisecondsPerMinute, int saveMinutes, int lockMinutes);
    QByteArray fileBytes(const QString& path) const;

    // Set by init() and emptied by cleanup(). Documents are locals of the test functions, so they
    // are destroyed before the environment they work in.
    std::unique_ptr<Environment> m_env;
};

void CKestrovaDocTest::init()
{
    m_env = std::make_unique<Environment>();
}

void CKestrovaDocTest::cleanup()
{
    m_env.reset();
}

// The frame factory has to be set before initialiseDocument(), which reads the settings, opens the
// archive and makes the frame. Everything start-up has to say is already in CPrompt when this
// returns, so an answer to a start-up question must be queued before the call.
std::unique_ptr<CKestrovaMenu> CKestrovaDocTest::startDocument()
{
    auto document = std::make_unique<CKestrovaMenu>();
    document->setFrameFactory([](CKestrovaMenu&) { return new QMainWindow(); });
    document->initialiseDocument();
    return document;
}

// Examples: 40, 1, 0 gives autosave every 40 ms and no autolock; 100, 1, 4 gives autosave every
// 100 ms and autolock after 400 ms. With 0 the flag and the minutes are left as they are, not
// switched off.
void CKestrovaDocTest::writeTimedSettings(const QString& openFile, int millisecondsPerMinute, int saveMinutes,
                                          int lockMinutes)
{
    // Set on the class, not on one document, and before startDocument(), because the timers get
    // their intervals during start-up.
    CKestrovaDoc::setMillisecondsPerMinute(millisecondsPerMinute);
    m_env->writeSettings([&](CSettings& s) {
        s.setText(CSettings::OpenFile, openFile);
        if (saveMinutes > 0) {
            s.setFlag(CSettings::AutoSave, true);
            s.setNumber(CSettings::AutoSaveMinutes, saveMinutes);
        }
        if (lockMinutes > 0) {
            s.setFlag(CSettings::AutoLock, true);
            s.setNumber(CSettings::AutoLockMinutes, lockMinutes);
        }
    });
}

// Gives an empty array both for an empty file and for one that cannot be opened. Where the
// difference matters, a test has to check that the file exists as well.
QByteArray CKestrovaDocTest::fileBytes(const QString& path) const
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- start-up --------------------------------------------------------------------------------

void CKestrovaDocTest::firstStartUsesDefaultsAndExitWritesEveryValue()
{
    // The missing settings file is what makes this a first start. With one present the sample
    // archive would be reported as gone, as archiveOpenedBeforeAndGoneIsReported() shows.
    QVERIFY(!QFile::exists(m_env->settingsFile()));
    auto document = startDocument();
    const QString sample = m_env->documents() + QStringLiteral("sample.arch");
    QCOMPARE(document->settings().text(CSettings::OpenFile), sample);
    QCOMPARE(document->settings().number(CSettings::AutoLockMinutes), 10);
    // The sample archive never existed: it is made quietly.
    QCOMPARE(CPrompt::shownMessages(), QStringList());
    QCOMPARE(document->archive().forms().size(), size_t(39));
    QVERIFY(document->archive().isNewArchive());
    QVERIFY(!document->hasFile());
    QVERIFY(document->mainWindow());
    QVERIFY(document->isInitialised());
    // Nothing is written before exit.
    QVERIFY(!QFile::exists(m_env->settingsFile()));

    // With nothing modified queryClose() agrees without a question, and it writes the settings on
    // the way.
    QVERIFY(document->queryClose());
    bool complete = false;
    const CSettings stored = m_env->readSettings(&complete);
    QVERIFY(complete);
    QCOMPARE(stored.text(CSettings::OpenFile), sample);
    QCOMPARE(stored.number(CSettings::ShowFullScreenView), 0);
    // Read through plain QSettings, past CSettings, so that the keys really present in the file
    // are counted. There must be one for each value of the table, also for those still at their
    // defaults.
    QSettings store(m_env->settingsFile(), QSettings::IniFormat);
    store.beginGroup(QStringLiteral("Options"));
    QCOMPARE(store.childKeys().size(), int(CSettings::KeyCount));
}

void CKestrovaDocTest::missingOpenFileCreatesArchiveFromBuiltInForms()
{
    // Neither the folder nor the file exists. The path comes from a settings file, so unlike the
    // sample archive of a first start its absence is reported.
    const QString missing = m_env->path(QStringLiteral("nowhere/gone.arch"));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, missing); });
    auto document = startDocument();
    QCOMPARE(CPrompt::shownMessages(),
             QStringList{QStringLiteral("Error opening file %1 . New archive will be created").arg(missing)});
    QCOMPARE(document->archive().forms().size(), size_t(39));
    QVERIFY(document->archive().isNewArchive());
    // Making the replacement archive does not count as a change, so leaving right away has nothing
    // to ask about.
    QVERIFY(!document->archive().isModified());
    QVERIFY(document->archiveTitle().isEmpty());
}

void CKestrovaDocTest::archiveOpenedBeforeAndGoneIsReported()
{
    // The settings were written by an earlier run that opened the sample
    // archive, which is gone now: that is worth a message.
    const QString sample = m_env->documents() + QStringLiteral("sample.arch");
    // This is the very path a first start uses by default. The only difference is that a settings
    // file exists now, and that decides between silence and a message.
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, sample); });
    auto document = startDocument();
    QCOMPARE(CPrompt::shownMessages(),
             QStringList{QStringLiteral("Error opening file %1 . New archive will be created").arg(sample)});
    QVERIFY(document->archive().isNewArchive());
}

void CKestrovaDocTest::failedOpenIsNotRemembered_data()
{
    QTest::addColumn<bool>("damaged");
    // The two rows fail at different points: one path leads to no file at all, the other to a file
    // that can be opened but not read as an archive.
    QTest::newRow("missing file") << false;
    QTest::newRow("damaged file") << true;
}

void CKestrovaDocTest::failedOpenIsNotRemembered()
{
    QFETCH(bool, damaged);
    const QString good = m_env->path(QStringLiteral("good.arch"));
    QVERIFY(apptest::makeArchive(good, false));
    const QString bad = m_env->path(QStringLiteral("bad.arch"));
    if (damaged) {
        QVERIFY(apptest::makeArchive(bad, false));
        QByteArray bytes = fileBytes(bad);
        // Half of a valid archive: the beginning is right and the rest is missing, so the failure
        // comes from the content and not from finding the file.
        bytes.truncate(bytes.size() / 2);
        // The file object ends with this block, which flushes and closes it. Without that the
        // document could find fewer bytes than were written here.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, good); });
    auto document = startDocument();
    QVERIFY(document->hasFile());
    // A failed open returns false and must leave OpenFile alone. If the path were stored before
    // the attempt, every later start would run into the same failure.
    QVERIFY(!document->openRemembered(bad));
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(CPrompt::shownMessages().first().contains(bad));
    // The next start opens the archive that opened, not the one that failed.
    QCOMPARE(document->settings().text(CSettings::OpenFile), good);
    // Checked on disk as well as in memory, because the next start knows only what the file says.
    QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), good);
    QVERIFY(document->openRemembered(good));
    QCOMPARE(document->archivePath(), good);
}

void CKestrovaDocTest::endingWithoutQuestionsKeepsTheChangesInARecoveryFile_data()
{
    QTest::addColumn<int>("answer");
    // Each row goes through the same first run and differs in the answer to the offer at the next
    // start. Restore and discard both remove the recovery file, the third answer keeps it.
    QTest::newRow("restore") << int(QMessageBox::Yes);
    QTest::newRow("discard") << int(QMessageBox::No);
    QTest::newRow("decide later") << int(QMessageBox::Cancel);
}

void CKestrovaDocTest::endingWithoutQuestionsKeepsTheChangesInARecoveryFile()
{
    QFETCH(int, answer);
    const QString path = m_env->documents() + QStringLiteral("home.arch");
    // With true the archive gets a protected item and a password, so the test can follow protected
    // and open changes side by side.
    QVERIFY(apptest::makeArchive(path, true));
    const QByteArray before = fileBytes(path);
    const QString recovery = path + QStringLiteral(".recovery");
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    {
        // This document is destroyed at the end of the block. The one made further down then
        // stands for the next run of the program.
        auto document = startDocument();
        DataLib& archive = document->archive();
        // The order counts: the password first, then the protected items are unlocked with it, and
        // only then is the secret item changed.
        QCOMPARE(archive.enterPassword(apptest::dl(apptest::kPassword)), 0);
        QCOMPARE(archive.unlockItems(), 0);
        Item* secret = archive.itemById(apptest::kSecretItemId);
        // A value is addressed by the id of a field of the item's form, so the id is looked up
        // there; the first field will do.
        const int32_t field = archive.formById(secret->form())->fields().front()->id();
        QCOMPARE(secret->setValue(field, apptest::dl("vault code 8841")), 0);
        QCOMPARE(archive.itemById(apptest::kPlainItemId)->setName(apptest::dl("Renamed")), 0);
        QVERIFY(archive.isModified());
        QCOMPARE(document->recoveryPath(), recovery);
        // Autosave is off in this test, so the changes may not go into the archive itself. They
        // are written to the path that recoveryPath() names.
        QVERIFY(document->endWithoutQuestions());
    }
    // The archive is as it was; the changes are beside it, for the owner
    // alone, the protected ones encrypted.
    QCOMPARE(fileBytes(path), before);
    QVERIFY(QFile::exists(recovery));
    // For a file of one's own Qt reports the same rights twice, as owner and as user. The user
    // bits are masked out, and what is left must be read and write for the owner and nothing for
    // group or others: mode 0600.
    QCOMPARE(QFile::permissions(recovery) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        DataLib kept;
        QCOMPARE(kept.openArchive(toDLString(recovery)), 0);
        QCOMPARE(toQString(kept.itemById(apptest::kPlainItemId)->name()), QStringLiteral("Renamed"));
        const Item* secret = kept.itemById(apptest::kSecretItemId);
        // No password was entered in this DataLib. The renamed plain item can be read all the
        // same, while the protected one loads as locked and without values.
        QCOMPARE(secret->encrypted(), int32_t(PROTECTION_LOCKED));
        QVERIFY(secret->values().empty());
        QVERIFY(!fileBytes(recovery).contains("vault code 8841"));
    }

    // The next start offers them.
    CPrompt::queueMessageAnswer(QMessageBox::StandardButton(answer));
    auto document = startDocument();
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(CPrompt::shownMessages().first().contains(path));
    QVERIFY(CPrompt::shownMessages().first().contains(recovery));
    const QString name = toQString(document->archive().itemById(apptest::kPlainItemId)->name());
    // Whatever the answer was, the document works on the archive's own path and not on the
    // recovery file.
    QCOMPARE(document->archivePath(), path);
    if (answer == QMessageBox::Yes) {
        QCOMPARE(name, QStringLiteral("Renamed"));
        // Restoring also saves: the changes are in the archive file already, so the recovery file
        // is gone and nothing counts as modified. The reread further down confirms it from disk.
        QVERIFY(!QFile::exists(recovery));
        QVERIFY(!document->archive().isModified());
        QCOMPARE(document->archive().enterPassword(apptest::dl(apptest::kPassword)), 0);
        QCOMPARE(document->archive().unlockItems(), 0);
        const Item* secret = document->archive().itemById(apptest::kSecretItemId);
        QVERIFY(toQString(secret->values().front()->text()).contains(QStringLiteral("vault code 8841")));
        DataLib reread;
        QCOMPARE(reread.openArchive(toDLString(path)), 0);
        QCOMPARE(toQString(reread.itemById(apptest::kPlainItemId)->name()), QStringLiteral("Renamed"));
    } else {
        QCOMPARE(name, QStringLiteral("Plain"));
        // Only the answer that puts the decision off keeps the recovery file, so that the changes
        // are still there to be offered again. In both cases the archive keeps its old bytes.
        QCOMPARE(QFile::exists(recovery), answer == QMessageBox::Cancel);
        QCOMPARE(fileBytes(path), before);
    }
}

void CKestrovaDocTest::endingWithoutQuestionsWithAutosaveSavesTheArchive()
{
    const QString path = m_env->documents() + QStringLiteral("home.arch");
    QVERIFY(apptest::makeArchive(path, false));
    m_env->writeSettings([&](CSettings& s) {
        s.setText(CSettings::OpenFile, path);
        // This flag is the whole difference to the test with the recovery file: with autosave on,
        // the same ending writes into the archive itself and leaves nothing beside it.
        s.setFlag(CSettings::AutoSave, true);
    });
    auto document = startDocument();
    QCOMPARE(document->archive().itemById(apptest::kPlainItemId)->setName(apptest::dl("Saved")), 0);
    QVERIFY(document->endWithoutQuestions());
    QVERIFY(!QFile::exists(document->recoveryPath()));
    DataLib reread;
    QCOMPARE(reread.openArchive(toDLString(path)), 0);
    QCOMPARE(toQString(reread.itemById(apptest::kPlainItemId)->name()), QStringLiteral("Saved"));
    QVERIFY(CPrompt::shownMessages().isEmpty());
}

void CKestrovaDocTest::endingWithoutQuestionsKeepsANewArchive()
{
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, QString()); });
    // A new archive has no path to build the recovery name from. The documents folder and a fixed
    // file name take its place, followed by the usual ending.
    const QString recovery = m_env->documents() + QStringLiteral("Recovered archive.arch.recovery");
    {
        auto document = startDocument();
        QVERIFY(!document->hasFile());
        QCOMPARE(document->recoveryPath(), recovery);
        auto category = std::make_unique<Category>(&document->archive());
        QCOMPARE(category->setId(document->archive().newId(KIND_CATEGORY)), 0);
        QCOMPARE(category->setName(apptest::dl("Fresh")), 0);
        category->setDefaultForm(document->archive().forms().front()->id());
        QCOMPARE(category->setProtection(0, false), 0);
        // The category is complete before it is handed over: id, name, default form and protection
        // are set first. Nothing uses the local pointer after this call.
        QCOMPARE(document->archive().insertObject(category), 0);
        QVERIFY(document->endWithoutQuestions());
    }
    QVERIFY(QFile::exists(recovery));
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    auto document = startDocument();
    QVERIFY(document->hasFile());
    // The ending .recovery is dropped, and what is left becomes the archive's file. From here on
    // the archive has a path like any other, and OpenFile names it.
    QCOMPARE(document->archivePath(), m_env->documents() + QStringLiteral("Recovered archive.arch"));
    QCOMPARE(document->archive().categories().size(), size_t(1));
    QCOMPARE(document->settings().text(CSettings::OpenFile), document->archivePath());
    QVERIFY(!QFile::exists(recovery));
}

void CKestrovaDocTest::germanLoadsQtsOwnTextsToo()
{
    QCOMPARE(CKestrovaDoc::localeOfLanguage(QStringLiteral("Deutsch")), QStringLiteral("de"));
    QCOMPARE(CKestrovaDoc::localeOfLanguage(QStringLiteral("German")), QStringLiteral("de"));
    // An empty result means that no translation of Qt's own texts is needed: they are English in
    // the source.
    QCOMPARE(CKestrovaDoc::localeOfLanguage(QStringLiteral("English (Default)")), QString());
    m_env->writeSettings([&](CSettings& s) {
        s.setText(CSettings::OpenFile, QString());
        s.setText(CSettings::LanguageName, QStringLiteral("Deutsch"));
    });
    {
        auto document = startDocument();
        QCOMPARE(document->translate(u"ID_BTN_CANCEL"), QStringLiteral("Abbrechen"));
        // The German texts of Qt come from a file of the Qt installation, which may be absent. The
        // program's own German text was checked before this point, so a skip loses only the part
        // about Qt.
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm")))
            QSKIP("Qt's German translations are not installed");
        // The standard buttons of Qt's dialogs speak German as well.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        // The box is made after the language was loaded, because a button gets its text when it is
        // created. The text may hold an ampersand for the shortcut key, which is removed before
        // comparing.
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Ja"));
        // Back to the built-in English: Qt's texts follow.
        document->settings().setText(CSettings::LanguageName, QStringLiteral("English (Default)"));
        // The name is changed in the settings first, then loadLanguage() acts on it. Qt's
        // translation has to be taken out again here, or its buttons would stay German among
        // English texts.
        document->loadLanguage();
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }
}

void CKestrovaDocTest::damagedArchiveReportsItsCode()
{
    const QString damaged = m_env->path(QStringLiteral("damaged.arch"));
    QVERIFY(apptest::makeArchive(damaged, false));
    QByteArray bytes = fileBytes(damaged);
    bytes.truncate(bytes.size() / 2);
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, damaged); });
    auto document = startDocument();
    QCOMPARE(CPrompt::shownMessages(),
             QStringList{QStringLiteral("Error opening Wallet !\n\nFile %1\nThe archive file is damaged.\nError #: 47")
                             .arg(damaged)});
    // The damaged file is not the archive's file any more: saving cannot
    // overwrite it.
    QVERIFY(!document->hasFile());
    // The bytes are compared with the shortened ones written above: the failed open left the file
    // alone, so it is still there for a repair from outside.
    QCOMPARE(fileBytes(damaged), bytes);
    // The user can go on with the built-in forms.
    QCOMPARE(document->archive().forms().size(), size_t(39));
    QVERIFY(!document->archive().isModified());
}

// --- open, save, save as -------------------------------------------------------------------------

void CKestrovaDocTest::openedArchiveIsNamedAfterItsFile()
{
    const QString path = m_env->path(QStringLiteral("wallet.v2.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QVERIFY(document->hasFile());
    QCOMPARE(document->archivePath(), path);
    // The title ends at the first dot, not at the last: wallet.v2.arch gives wallet.
    QCOMPARE(document->archiveTitle(), QStringLiteral("wallet"));
    QVERIFY(document->archive().findCategory(apptest::kCategoryId));
}

void CKestrovaDocTest::saveWritesTheArchiveFile()
{
    const QString path = m_env->path(QStringLiteral("a.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Renamed")) == 0);
    QVERIFY(document->archive().isModified());
    QVERIFY(document->onFileSave());
    QVERIFY(!document->archive().isModified());
    QVERIFY(CPrompt::shownMessages().isEmpty());

    // A second DataLib reads the file from the start, so the check is about what is on disk and
    // not about what the document holds in memory.
    DataLib reopened;
    QCOMPARE(reopened.openArchive(toDLString(path)), 0);
    QCOMPARE(toQString(reopened.findCategory(apptest::kCategoryId)->name()), QStringLiteral("Renamed"));
}

void CKestrovaDocTest::firstPasswordGetsStrongProtection()
{
    // A new archive's first password gives it strong protection; an archive
    // opened in the compatible format stays compatible with its password, and
    // the next new archive is strong again.
    const QString path = m_env->path(QStringLiteral("compatible.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    DataLib& archive = document->archive();
    // Format 1 is the compatible one and 2 the strong one. Entering the password of an existing
    // archive must not convert it, so the number is checked before and after.
    QCOMPARE(archive.archiveFormat(), 1);
    QCOMPARE(archive.enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(archive.archiveFormat(), 1);

    // Made in the same DataLib that held the compatible archive, so the test would notice if the
    // old format stuck to the object.
    QCOMPARE(archive.newArchive(true, apptest::dl("English (Default)"), 156, "XMLFORMS"), 0);
    QCOMPARE(archive.enterPassword(apptest::dl("a first password")), 0);
    QCOMPARE(archive.archiveFormat(), 2);
}

void CKestrovaDocTest::saveAsAppendsExtensionAndRenamesRoot_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("title");
    // The extension counts without regard to case, so C.ARCH is left as typed. notes.archive does
    // not end in it and becomes notes.archive.arch; its title is still notes, as a title stops at
    // the first dot.
    QTest::newRow("no extension") << QStringLiteral("copy") << QStringLiteral("copy.arch") << QStringLiteral("copy");
    QTest::newRow("extension") << QStringLiteral("b.arch") << QStringLiteral("b.arch") << QStringLiteral("b");
    QTest::newRow("upper-case extension")
        << QStringLiteral("C.ARCH") << QStringLiteral("C.ARCH") << QStringLiteral("C");
    QTest::newRow("other extension") << QStringLiteral("notes.archive") << QStringLiteral("notes.archive.arch")
                                     << QStringLiteral("notes");
}

void CKestrovaDocTest::saveAsAppendsExtensionAndRenamesRoot()
{
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    QFETCH(QString, title);
    auto document = startDocument(); // a new archive
    // Clears what start-up may have left, so the messages checked at the end belong to the save
    // alone.
    CPrompt::reset();
    QSignalSpy titleChanged(document.get(), &CKestrovaDoc::archiveTitleChanged);
    CPrompt::queueFileName(m_env->path(chosen));
    QVERIFY(document->onFileSave()); // without a file: Save As
    QVERIFY(QFile::exists(m_env->path(saved)));
    QCOMPARE(document->archivePath(), m_env->path(saved));
    QCOMPARE(document->archiveTitle(), title);
    // Once per save: a listener that renames the tree root has to be told, but not twice.
    QCOMPARE(titleChanged.count(), 1);
    QVERIFY(document->hasFile());
    QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), m_env->path(saved));
    QVERIFY(CPrompt::shownMessages().isEmpty());
}

void CKestrovaDocTest::failedSaveAsKeepsNameAndSettings()
{
    const QString path = m_env->path(QStringLiteral("a.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Changed")) == 0);
    // The folder in this name does not exist and Save As does not create it, so the file cannot be
    // written.
    CPrompt::queueFileName(m_env->path(QStringLiteral("missing-folder/b")));
    QVERIFY(!document->onFileSaveAs());
    // The fixed text, the library's meaning and code, and the system's reason.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(CPrompt::shownMessages().front().startsWith(QStringLiteral("Error during save as\n\n")));
    QVERIFY(CPrompt::shownMessages().front().contains(QStringLiteral("(code 33)")));
    QVERIFY(CPrompt::shownMessages().front().contains(QStringLiteral("no such file or folder")));
    // A failed Save As must leave no trace: title, OpenFile and the modified mark stay as they
    // were, so the changes can still be saved to the old file. The window, disabled during a save,
    // has to be usable again.
    QCOMPARE(document->archiveTitle(), QStringLiteral("a"));
    QCOMPARE(document->settings().text(CSettings::OpenFile), path);
    QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), path);
    QVERIFY(document->archive().isModified());
    QVERIFY(document->mainWindow()->isEnabled());
}

void CKestrovaDocTest::saveShowsProgressWithWindowDisabledAndKeepsEventsFlowing()
{
    // An attached file of several pieces gives several progress reports.
    const QString attachment = m_env->path(QStringLiteral("big.bin"));
    {
        QFile file(attachment);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes(300000, '\0');
        // The product is formed in uint32_t because it leaves the int range: 299999 * 7919 is
        // 2375692081. char() then keeps the low eight bits; for i = 1, 7919 >> 3 is 989, which is
        // stored as 221.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((uint32_t(i) * 7919u) >> 3);
        file.write(bytes);
    }
    auto document = startDocument();
    Item* item = nullptr;
    {
        auto record = std::make_unique<Item>(&document->archive());
        QCOMPARE(record->setId(apptest::kPlainItemId), 0);
        QCOMPARE(record->setName(apptest::dl("With file")), 0);
        record->setForm(document->archive().forms().front()->id());
        QCOMPARE(record->setProtection(0), 0);
        // The plain pointer is taken before insertObject() gets the unique_ptr. The item lives on
        // in the archive when record goes out of scope, and the attachment below is added through
        // this pointer.
        item = record.get();
        QCOMPARE(document->archive().insertObject(record), 0);
    }
    QCOMPARE(item->attachFile(toDLString(attachment)), 0);

    int ticks = 0;
    bool sawDisabledWindow = false;
    bool sawProgress = false;
    // With an interval of 0 the timer fires whenever the event loop gets a turn. Ticks seen while
    // isSaving() is true therefore prove that the save lets events through.
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&]() {
        ++ticks;
        if (!document->isSaving())
            return;
        // Both flags are only ever raised, since one observation during the save is enough. The
        // progress window need not be up at the first tick.
        sawDisabledWindow = sawDisabledWindow || !document->mainWindow()->isEnabled();
        // The progress window is found by its type among the top-level widgets of the application.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<CProgressDlg*>(widget) && widget->isVisible())
                sawProgress = true;
        }
    });
    ticker.start();
    CPrompt::queueFileName(m_env->path(QStringLiteral("progress.arch")));
    QVERIFY(document->onFileSaveAs());
    ticker.stop();
    QVERIFY(ticks > 2);
    QVERIFY(sawDisabledWindow);
    QVERIFY(sawProgress);
    QVERIFY(document->mainWindow()->isEnabled());
    QVERIFY(!document->isSaving());
    // The callback must be gone with the save. Left in place it would be called by a later save,
    // when the progress window it reports to no longer exists.
    QVERIFY(!document->archive().progressCallback());
    for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<CProgressDlg*>(widget));
}

void CKestrovaDocTest::openCommandAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("firstSaved");
    // NoButton marks the row without an edit: nothing is changed, no answer is queued and no
    // question is expected. In the other rows the archive is modified before the command.
    QTest::newRow("unmodified") << int(QMessageBox::NoButton) << true << false;
    QTest::newRow("yes") << int(QMessageBox::Yes) << true << true;
    QTest::newRow("no") << int(QMessageBox::No) << true << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false << false;
}

void CKestrovaDocTest::openCommandAsksAboutUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, opened);
    QFETCH(bool, firstSaved);
    const QString first = m_env->path(QStringLiteral("first.arch"));
    const QString second = m_env->path(QStringLiteral("second.arch"));
    QVERIFY(apptest::makeArchive(first, false));
    // Made with a protected item, unlike the first archive, so that the two can be told apart once
    // one of them is open.
    QVERIFY(apptest::makeArchive(second, true));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, first); });
    auto document = startDocument();
    QSignalSpy replaced(document.get(), &CKestrovaDoc::archiveReplaced);
    if (answer != QMessageBox::NoButton) {
        QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Edited")) == 0);
        CPrompt::queueMessageAnswer(QMessageBox::StandardButton(answer));
    }
    CPrompt::queueFileName(second);
    document->onFileOpen();
    if (answer != QMessageBox::NoButton)
        QCOMPARE(CPrompt::shownMessages().value(0), document->translate(u"STR_OPENWALLET_WARNING"));
    QCOMPARE(document->archivePath(), opened ? second : first);
    // Listeners rebuild their views on this signal, so it must come exactly once for an opened
    // archive and not at all after Cancel.
    QCOMPARE(replaced.count(), opened ? 1 : 0);
    QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), opened ? second : first);
    if (opened) {
        QCOMPARE(document->archiveTitle(), QStringLiteral("second"));
        // The new archive opens locked, and the document already knows its protected ids. Ids left
        // over from the first archive would be wrong here.
        QVERIFY(document->isArchiveLocked());
        QVERIFY(document->isProtectedId(apptest::kSecretItemId));
        QVERIFY(!document->openRequested());
    }
    // The first file is read again in every row: the edit may be in it only after Yes. After No it
    // is dropped, and after Cancel it exists in memory alone.
    DataLib check;
    QCOMPARE(check.openArchive(toDLString(first)), 0);
    QCOMPARE(toQString(check.findCategory(apptest::kCategoryId)->name()),
             firstSaved ? QStringLiteral("Edited") : QStringLiteral("Home"));
}

void CKestrovaDocTest::newCommandWritesEmptyOpenFile()
{
    const QString path = m_env->path(QStringLiteral("a.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    m_env->writeSettings([&](CSettings& s) {
        s.setText(CSettings::OpenFile, path);
        // A value that has nothing to do with the command. It must still be 150 when the settings
        // are written with an empty OpenFile, which shows that the rest of the table survives.
        s.setNumber(CSettings::ViewTreeSize, 150);
    });
    auto document = startDocument();
    // The dialog offers the forms files of the Forms folder.
    QStringList offered;
    CPrompt::queueDialogAnswer([&offered](QDialog& dialog) {
        // The cast is unchecked: it holds because onFileNew() shows this dialog. If the command
        // showed another one first, the function would run on the wrong type.
        auto& newArchive = static_cast<CNewArchiveDlg&>(dialog);
        offered = newArchive.entryNames();
        newArchive.accept();
        return int(newArchive.result());
    });
    document->onFileNew();
    QVERIFY(offered.contains(QStringLiteral("English (Default)")));
    QVERIFY(document->archive().isNewArchive());
    QCOMPARE(document->archive().forms().size(), size_t(39));
    // A new archive has no file, so OpenFile is emptied. With the old path kept, the next start
    // would open the archive the user had left.
    QVERIFY(document->settings().text(CSettings::OpenFile).isEmpty());
    bool complete = false;
    const CSettings stored = m_env->readSettings(&complete);
    QVERIFY(complete);
    QVERIFY(stored.text(CSettings::OpenFile).isEmpty());
    QCOMPARE(stored.number(CSettings::ViewTreeSize), 150);
    QVERIFY(document->archiveTitle().isEmpty());

    // Cancelling the dialog keeps the archive.
    CPrompt::queueDialogAnswer([](QDialog& dialog) {
        dialog.reject();
        return int(dialog.result());
    });
    const size_t forms = document->archive().forms().size();
    document->onFileNew();
    QCOMPARE(document->archive().forms().size(), forms);
}

void CKestrovaDocTest::exitWithUnsavedChanges_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAsName");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << QString() << false << false;
    QTest::newRow("no") << true << int(QMessageBox::No) << QString() << true << false;
    QTest::newRow("yes") << true << int(QMessageBox::Yes) << QString() << true << true;
    // The empty name stands for a cancelled file dialog. After Yes this has to stop the exit as
    // well, otherwise the changes the user wanted to keep would be lost.
    QTest::newRow("yes without file, save as cancelled")
        << false << int(QMessageBox::Yes) << QString() << false << false;
    QTest::newRow("yes without file, saved as")
        << false << int(QMessageBox::Yes) << QStringLiteral("exit") << true << true;
}

void CKestrovaDocTest::exitWithUnsavedChanges()
{
    QFETCH(bool, withFile);
    QFETCH(int, answer);
    QFETCH(QString, saveAsName);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    const QString path = m_env->path(QStringLiteral("a.arch"));
    if (withFile) {
        QVERIFY(apptest::makeArchive(path, false));
        m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    } else {
        m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, QString()); });
    }
    auto document = startDocument();
    auto category = std::make_unique<Category>(&document->archive());
    // A fixed id, so that the category can be looked up in the saved file by the same number.
    QCOMPARE(category->setId(100000777), 0);
    QCOMPARE(category->setName(apptest::dl("Extra")), 0);
    category->setDefaultForm(document->archive().forms().front()->id());
    QCOMPARE(category->setProtection(0, false), 0);
    QCOMPARE(document->archive().insertObject(category), 0);
    QVERIFY(document->archive().isModified());

    CPrompt::queueMessageAnswer(QMessageBox::StandardButton(answer));
    // An empty name is passed on as it is and not through path(), so that it still means a
    // cancelled dialog. Rows that never get to a file dialog leave the entry unused.
    CPrompt::queueFileName(saveAsName.isEmpty() ? QString() : m_env->path(saveAsName));
    QCOMPARE(document->queryClose(), closes);
    QCOMPARE(CPrompt::shownMessages().value(0), document->translate(u"STR_MESSAGE_APPEXIT_DATANOTSAVE"));
    QCOMPARE(document->archive().isModified(), !saved);
    // The settings are written before the question, whatever the answer.
    bool complete = false;
    (void)m_env->readSettings(&complete);
    QVERIFY(complete);
    if (saved) {
        DataLib check;
        // The path is taken from the document, because an archive without a file got its name only
        // during this exit.
        QCOMPARE(check.openArchive(toDLString(document->archivePath())), 0);
        QVERIFY(check.findCategory(100000777));
    }
}

// --- autosave ------------------------------------------------------------------------------------

void CKestrovaDocTest::autosaveOfNewArchiveShowsItsDialog_data()
{
    QTest::addColumn<int>("button"); // 0: closed without choosing
    QTest::newRow("save as") << int(CAutoSaveDlg::SaveAs);
    QTest::newRow("turn off") << int(CAutoSaveDlg::TurnOff);
    QTest::newRow("closed") << 0;
}

void CKestrovaDocTest::autosaveOfNewArchiveShowsItsDialog()
{
    QFETCH(int, button);
    // One minute is 40 ms here and autosave is set to one minute, so the first question is due 40
    // ms after the start. The empty path makes it a new archive.
    writeTimedSettings(QString(), 40, 1, 0);
    auto document = startDocument();
    QVERIFY(document->autoSaveTimer().isActive());
    QCOMPARE(document->autoSaveTimer().interval(), 40);

    int shown = 0;
    QString caption;
    bool timerStoppedWhileShown = false;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        ++shown;
        caption = dialog.windowTitle();
        // The dialog runs its own event loop. A timer still active would fire into it every 40 ms
        // and could put a second question on top of the first.
        timerStoppedWhileShown = !document->autoSaveTimer().isActive();
        auto& autosave = static_cast<CAutoSaveDlg&>(dialog);
        // The real buttons are clicked, not just a result returned, so their connections are
        // tested too.
        if (button == CAutoSaveDlg::SaveAs)
            autosave.saveAsButton()->click();
        else if (button == CAutoSaveDlg::TurnOff)
            autosave.turnOffButton()->click();
        else
            autosave.reject();
        return autosave.result();
    });
    const QString target = m_env->path(QStringLiteral("auto"));
    if (button == CAutoSaveDlg::SaveAs)
        CPrompt::queueFileName(target);
    // This keeps the event loop running until the timer has fired and the queued function has been
    // called; nothing in the test itself opens the dialog.
    QTRY_COMPARE_WITH_TIMEOUT(shown, 1, 2000);
    QCOMPARE(caption, document->translate(u"STR_CAPTION_AUTOSAVE"));
    QVERIFY(timerStoppedWhileShown);
    QVERIFY(CPrompt::shownMessages().isEmpty());

    switch (button) {
    case CAutoSaveDlg::SaveAs:
        QVERIFY(QFile::exists(target + QStringLiteral(".arch")));
        QVERIFY(document->hasFile());
        QVERIFY(document->autoSaveTimer().isActive());
        break;
    case CAutoSaveDlg::TurnOff:
        QVERIFY(!document->autoSaveTimer().isActive());
        // Turning autosave off is a lasting choice, so it is checked in memory and in the settings
        // file.
        QVERIFY(!document->settings().flag(CSettings::AutoSave));
        QVERIFY(!m_env->readSettings().flag(CSettings::AutoSave));
        break;
    // Closed without a choice, the question only stops the timer. The setting stays on, here and
    // on disk, so the user's wish is not changed by closing a window.
    default:
        QVERIFY(!document->autoSaveTimer().isActive());
        QVERIFY(!document->hasFile());
        QVERIFY(m_env->readSettings().flag(CSettings::AutoSave));
        break;
    }
    // No second dialog was asked for.
    QTest::qWait(150);
    // The wait of 150 ms covers more than three periods of 40 ms, enough for a second question to
    // turn up if the timer were still asking.
    QCOMPARE(shown, 1);
}

void CKestrovaDocTest::autosaveSavesModifiedArchiveOnly()
{
    const QString path = m_env->path(QStringLiteral("a.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    writeTimedSettings(path, 40, 1, 0);
    const QByteArray before = fileBytes(path);
    auto document = startDocument();
    // More than three autosave periods pass, so the timer has had its chances to write the file.
    QTest::qWait(150);
    QCOMPARE(fileBytes(path), before); // unmodified: nothing written

    QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Autosaved")) == 0);
    // Nothing calls a save here. That the mark goes away shows the timer did it, and the file is
    // read only after that.
    QTRY_VERIFY_WITH_TIMEOUT(!document->archive().isModified(), 2000);
    DataLib check;
    QCOMPARE(check.openArchive(toDLString(path)), 0);
    QCOMPARE(toQString(check.findCategory(apptest::kCategoryId)->name()), QStringLiteral("Autosaved"));
    QVERIFY(CPrompt::shownMessages().isEmpty());
}

void CKestrovaDocTest::autosaveResumesOnceTheArchiveHasAFile_data()
{
    QTest::addColumn<bool>("open"); // else Save As
    QTest::newRow("another archive opened") << true;
    QTest::newRow("saved under a name") << false;
}

void CKestrovaDocTest::autosaveResumesOnceTheArchiveHasAFile()
{
    QFETCH(bool, open);
    const QString path = m_env->path(QStringLiteral("a.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    writeTimedSettings(QString(), 40, 1, 0);
    auto document = startDocument();
    // The question about the new archive is closed without an answer: the
    // timer stops.
    int shown = 0;
    CPrompt::queueDialogAnswer([&shown](QDialog& dialog) {
        ++shown;
        dialog.reject();
        return int(dialog.result());
    });
    QTRY_COMPARE_WITH_TIMEOUT(shown, 1, 2000);
    // The starting point of both rows: autosave is switched on in the settings, but its timer is
    // at rest because the archive has no file.
    QVERIFY(!document->autoSaveTimer().isActive());

    QString saved = path;
    if (open) {
        // Opening another archive gives the document a file just as Save As does, and either way
        // must wake the timer again.
        document->openArchiveFile(path);
    } else {
        saved = m_env->path(QStringLiteral("named.arch"));
        CPrompt::queueFileName(saved);
        QVERIFY(document->onFileSaveAs());
    }
    QVERIFY(document->hasFile());
    QVERIFY(document->autoSaveTimer().isActive());
    QCOMPARE(document->autoSaveTimer().interval(), 40);
    // And it saves the changes made from now on.
    auto category = std::make_unique<Category>(&document->archive());
    // One above kCategoryId, because the opened archive already holds a category with that id and
    // the new one must not collide with it.
    QCOMPARE(category->setId(apptest::kCategoryId + 1), 0);
    QCOMPARE(category->setName(apptest::dl("Later")), 0);
    category->setDefaultForm(document->archive().forms().front()->id());
    QCOMPARE(category->setProtection(0, false), 0);
    QCOMPARE(document->archive().insertObject(category), 0);
    QVERIFY(document->archive().isModified());
    QTRY_VERIFY_WITH_TIMEOUT(!document->archive().isModified(), 2000);
    // The count still stands at one: with a file to write to, autosave has no reason to ask again.
    QCOMPARE(shown, 1);
    QVERIFY(CPrompt::shownMessages().isEmpty());
    DataLib check;
    QCOMPARE(check.openArchive(toDLString(saved)), 0);
    QVERIFY(check.findCategory(apptest::kCategoryId + 1) != nullptr);
}

void CKestrovaDocTest::autosaveTurnedOffWhileWaitingDoesNotRun_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("archive with a file") << true;
    QTest::newRow("new archive") << false;
}

void CKestrovaDocTest::autosaveTurnedOffWhileWaitingDoesNotRun()
{
    QFETCH(bool, withFile);
    const QString path = m_env->path(QStringLiteral("a.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    // Created before the document, so that its timers run on this clock, and destroyed after it,
    // as locals go in reverse order. Time moves only with advance().
    CManualClock clock;
    writeTimedSettings(withFile ? path : QString(), 40, 1, 0);
    auto document = startDocument();
    if (withFile)
        QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Changed")) == 0);
    const QByteArray before = fileBytes(path);
    int shown = 0;
    // Put in the queue so that an unwanted question would be counted and closed at once. In a
    // correct run it is not used.
    CPrompt::queueDialogAnswer([&shown](QDialog& dialog) {
        ++shown;
        dialog.reject();
        return int(dialog.result());
    });
    // A dialog (the options sheet, say) stays open past the period; autosave
    // is turned off in it before it closes.
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&]() {
        // These 200 ms are five autosave periods, so a run falls due while the dialog is open and
        // has to wait for it. startTimers() must cancel this waiting run as well as the timer,
        // otherwise it would start as soon as the dialog closes.
        clock.advance(200);
        document->settings().setFlag(CSettings::AutoSave, false);
        document->startTimers();
        dialog.accept();
    });
    dialog.exec();
    // Twenty more periods with the dialog gone: time enough for a run that was only put off.
    clock.advance(800);
    QCOMPARE(shown, 0);
    QCOMPARE(fileBytes(path), before);
    // Modified in the row that made a change, unmodified in the other: nothing was saved in
    // either.
    QCOMPARE(document->archive().isModified(), withFile);
    QVERIFY(!document->autoSaveTimer().isActive());
}

// --- autolock ------------------------------------------------------------------------------------

void CKestrovaDocTest::autolockFiresAfterIdlePeriodAndInputRestartsIt()
{
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    CManualClock clock;
    // A minute of 300 ms and autolock after one minute: the archive locks after 300 ms without
    // input. The saveMinutes of 0 leave autosave out of it.
    writeTimedSettings(path, 300, 0, 1);
    auto document = startDocument();
    QVERIFY(document->isArchiveLocked());
    QCOMPARE(document->archive().enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(document->archive().unlockItems(), 0);
    QVERIFY(!document->isArchiveLocked());
    // Set up after unlocking, so it counts only the changes of state that follow.
    QSignalSpy lockChanged(document.get(), &CKestrovaDoc::lockStateChanged);

    QLineEdit input;
    input.show();
    QVERIFY(QTest::qWaitForWindowExposed(&input));
    // Typing every 100 ms for well over the period: never locked.
    document->restartAutoLockTimer();
    // Ten rounds of 100 ms make 1000 ms, more than three periods. As each key starts the period
    // again, no more than 100 ms of idle time ever add up.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(&input, Qt::Key_A);
        clock.advance(100);
        QVERIFY2(!document->isArchiveLocked(), "locked while the user typed");
    }
    QCOMPARE(lockChanged.count(), 0);
    // 100 ms have passed since the last key. Idle for just short of the
    // period: still open; for the period: locked, and the password is gone.
    clock.advance(199);
    // 100 ms since the last key and 199 more make 299, one short of the period. The next
    // millisecond completes the 300.
    QVERIFY(!document->isArchiveLocked());
    clock.advance(1);
    QVERIFY(document->isArchiveLocked());
    QCOMPARE(lockChanged.count(), 1);
    QVERIFY(document->archive().currentPassword().isEmpty());
    // Locking is more than a flag: the password is dropped and the readable values are removed
    // from memory, so nothing can be shown without unlocking again.
    QVERIFY(document->archive().itemById(apptest::kSecretItemId)->values().empty());
}

void CKestrovaDocTest::autolockPeriodRestartsOnUserInputOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("key press") << int(QEvent::KeyPress) << true;
    // The first rows come from the user's hands. Timer, paint and activation events turn up
    // without anyone at the keyboard; if they counted, a program that repaints now and then would
    // hold off the lock for ever.
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << true;
    QTest::newRow("mouse move") << int(QEvent::MouseMove) << true;
    QTest::newRow("wheel") << int(QEvent::Wheel) << true;
    QTest::newRow("timer") << int(QEvent::Timer) << false;
    QTest::newRow("paint") << int(QEvent::Paint) << false;
    QTest::newRow("window activation") << int(QEvent::WindowActivate) << false;
}

void CKestrovaDocTest::autolockPeriodRestartsOnUserInputOnly()
{
    QFETCH(int, type);
    QFETCH(bool, restarts);
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    // On a clock of the test's own: a quarter of the period passes.
    CManualClock clock;
    // One minute of 4000 ms. After 1000 ms there are 3000 left, so a restart (back to 4000) can be
    // told from no restart (still 3000).
    writeTimedSettings(path, 4000, 0, 1);
    auto document = startDocument();
    QVERIFY(document->autoLockTimer().isActive());
    QWidget target;

    document->restartAutoLockTimer();
    clock.advance(1000);
    const int before = document->autoLockTimer().remainingTime();
    // The exact value can be expected because time moves only with advance(), however slow the
    // machine is.
    QCOMPARE(before, 3000);
    std::unique_ptr<QEvent> event;
    const QPointF at(5, 5);
    // Each event is made as the class that belongs to its type. Qt casts events by their type, so
    // a plain QEvent marked as a key press would be read past its end.
    switch (type) {
    case QEvent::KeyPress: event = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        event =
            std::make_unique<QMouseEvent>(QEvent::Type(type), at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        break;
    case QEvent::Wheel:
        event = std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                              Qt::NoScrollPhase, false);
        break;
    case QEvent::Timer: event = std::make_unique<QTimerEvent>(12345); break;
    case QEvent::Paint: event = std::make_unique<QPaintEvent>(QRect(0, 0, 5, 5)); break;
    // Window activation carries no data of its own, so the base class will do.
    default: event = std::make_unique<QEvent>(QEvent::Type(type)); break;
    }
    // sendEvent() delivers at once and passes the event filters of the application first. The
    // target therefore needs no link to the document and is not even shown.
    QApplication::sendEvent(&target, event.get());
    const int after = document->autoLockTimer().remainingTime();
    QCOMPARE(after, restarts ? 4000 : before);
}

void CKestrovaDocTest::autolockClosesOpenDialog()
{
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    // In real time here: the period is 100 ms and runs while the dialog's event loop is going.
    writeTimedSettings(path, 100, 0, 1);
    auto document = startDocument();
    QCOMPARE(document->archive().enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(document->archive().unlockItems(), 0);

    // A modal dialog left open past the period is closed as cancelled, with
    // the password typed into it overwritten, and the archive locks.
    QDialog dialog;
    auto* typed = new QLineEdit(&dialog);
    typed->setEchoMode(QLineEdit::Password);
    typed->setText(QStringLiteral("half a password"));
    bool closedByHand = false;
    // The way out if autolock fails to close the dialog: it is accepted after three seconds, so
    // exec() returns the wrong result and the test fails instead of hanging.
    QTimer::singleShot(3000, &dialog, [&]() {
        closedByHand = true;
        dialog.accept();
    });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!closedByHand);
    QVERIFY(typed->text().isEmpty());
    // The dialog closes first and the lock may follow a moment later in the event loop, hence the
    // polling.
    QTRY_VERIFY_WITH_TIMEOUT(document->isArchiveLocked(), 1000);
    QVERIFY(document->archive().currentPassword().isEmpty());
    // Well below the 3000 ms of the fallback, yet generous against the 100 ms of the period on a
    // slow machine.
    QVERIFY(clock.elapsed() < 2500);
}

// A fake desktop: the idle time it reports, and how often it was asked.
class FakeIdleTime : public CIdleTimeProvider {
public:
    explicit FakeIdleTime(int64_t idle) : m_idle(idle) {}
    int64_t idleMilliseconds() override
    {
        ++asked;
        return m_idle;
    }
    // Public so that the test can read it through the plain pointer it keeps after handing the
    // provider over.
    int asked = 0;

private:
    // Fixed for the life of the object. To report another idle time the test installs a new
    // provider.
    int64_t m_idle;
};

void CKestrovaDocTest::autolockCountsTheDesktopsIdleTime_data()
{
    QTest::addColumn<qint64>("desktopIdle"); // -1: the desktop cannot tell
    QTest::addColumn<bool>("locks");
    QTest::addColumn<int>("rearmedFor"); // the rest of the period when not locked
    // AutoLock after 10 minutes of 60000 ms.
    QTest::newRow("desktop used a minute ago") << qint64(60000) << false << 540000;
    // The new interval is the period less the desktop's idle time: 600000 - 60000 = 540000, and
    // with an idle time of 0 the full 600000. From 600000 on the archive locks and the timer
    // starts over with the full period. With -1 there is nothing to subtract, so the program's own
    // idle time decides.
    QTest::newRow("desktop used just now") << qint64(0) << false << 600000;
    QTest::newRow("desktop left alone for the period") << qint64(600000) << true << 600000;
    QTest::newRow("desktop left alone longer") << qint64(3600000) << true << 600000;
    QTest::newRow("desktop cannot tell: own input counts") << qint64(-1) << true << 600000;
}

void CKestrovaDocTest::autolockCountsTheDesktopsIdleTime()
{
    QFETCH(qint64, desktopIdle);
    QFETCH(bool, locks);
    QFETCH(int, rearmedFor);
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    writeTimedSettings(path, 60000, 0, 10);
    auto document = startDocument();
    auto provider = std::make_unique<FakeIdleTime>(desktopIdle);
    // Taken before the move, since the document owns the provider afterwards. The pointer is good
    // only until another provider is set, and it is not used after that.
    FakeIdleTime* fake = provider.get();
    document->setIdleTimeProvider(std::move(provider));
    QCOMPARE(document->archive().enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(document->archive().unlockItems(), 0);

    // The program saw no input for the whole period: the timer runs out
    // (called at once here, nothing waits).
    document->onAutoLockTimer();
    // Asked exactly once per expiry: the decision and the new interval must rest on the same
    // answer.
    QCOMPARE(fake->asked, 1);
    QCOMPARE(document->isArchiveLocked(), locks);
    // The timer has to run on in every case, otherwise an archive unlocked later would stay open.
    QVERIFY(document->autoLockTimer().isActive());
    QCOMPARE(document->autoLockTimer().interval(), rearmedFor);
    if (locks)
        return;
    // Still no input anywhere when the rest has run out: locked then.
    document->setIdleTimeProvider(std::make_unique<FakeIdleTime>(600000));
    // Called directly again: the new provider reports 600000 ms, the full period, so this time
    // nothing is left to wait for.
    document->onAutoLockTimer();
    QVERIFY(document->isArchiveLocked());
}

void CKestrovaDocTest::lockDuringSaveFollowsTheSave()
{
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    // Neither timer is switched on, so nothing but the simulated screen lock below can lock the
    // archive.
    writeTimedSettings(path, 60000, 0, 0);
    auto document = startDocument();
    DataLib& archive = document->archive();
    QCOMPARE(archive.enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(archive.unlockItems(), 0);
    Item* secret = archive.itemById(apptest::kSecretItemId);
    QCOMPARE(secret->setName(apptest::dl("Renamed")), 0);
    const Form* form = archive.findForm(secret->form());
    QVERIFY(form != nullptr && !form->fields().empty());
    const int32_t field = form->fields().front()->id();
    // This is the value at risk. Locking empties the values of protected items, so a lock in the
    // middle of the save could take it away before it is written.
    QCOMPARE(secret->setValue(field, apptest::dl("typed before the lock")), 0);

    // The screen locks while the save runs (its first look at the event
    // loop): the save finishes whole, then the lock follows at once.
    bool savingWhenLocked = false;
    bool pendingDuringSave = false;
    // A zero timer set before the save fires when the save first lets events through, which puts
    // the lock right inside it. The flags are collected here and checked afterwards, because a
    // failed check inside a lambda would only leave the lambda.
    QTimer::singleShot(0, document.get(), [&]() {
        savingWhenLocked = document->isSaving();
        document->onScreenLocked();
        // During the save the request may only be noted: pending, but not yet carried out. After
        // saveWithProgress() it is the other way round.
        pendingDuringSave = document->isLockPending() && !document->isArchiveLocked();
    });
    QVERIFY(document->saveWithProgress());
    QVERIFY(savingWhenLocked);
    QVERIFY(pendingDuringSave);
    QVERIFY(document->isArchiveLocked());
    QVERIFY(!document->isLockPending());
    QVERIFY(!archive.isModified());

    // Reading the file again with the password shows that both the new name and the protected text
    // were written whole, in spite of the lock.
    DataLib check;
    QCOMPARE(check.openArchive(toDLString(path)), 0);
    QCOMPARE(check.enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(check.unlockItems(), 0);
    QCOMPARE(toQString(check.itemById(apptest::kSecretItemId)->name()), QStringLiteral("Renamed"));
    const FieldValue* value = check.itemById(apptest::kSecretItemId)->findValue(field);
    QVERIFY(value != nullptr);
    QCOMPARE(toQString(value->text()), QStringLiteral("typed before the lock"));
}

void CKestrovaDocTest::autolockIsNotHeldOffByAutosaveWindows_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::newRow("question about an archive without a file") << false;
    QTest::newRow("question about a file removed from disk") << true;
}

void CKestrovaDocTest::autolockIsNotHeldOffByAutosaveWindows()
{
    QFETCH(bool, withFile);
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    CManualClock clock;
    // With a minute of 100 ms autosave falls due after 100 ms and autolock after 400 ms, so the
    // autosave window is up well before the lock is due.
    writeTimedSettings(withFile ? path : QString(), 100, 1, 4);
    auto document = startDocument();
    DataLib& archive = document->archive();
    if (withFile) {
        QCOMPARE(archive.enterPassword(apptest::dl(apptest::kPassword)), 0);
        QCOMPARE(archive.unlockItems(), 0);
        QVERIFY(archive.findCategory(apptest::kCategoryId)->setName(apptest::dl("Changed")) == 0);
        // Removed behind the document's back. The modified archive still has its path, and
        // autosave finds nothing there, which makes it ask.
        QVERIFY(QFile::remove(path));
    } else {
        // A protected item in the new archive, the password held.
        auto record = std::make_unique<Item>(&archive);
        QCOMPARE(record->setId(apptest::kSecretItemId), 0);
        QCOMPARE(record->setName(apptest::dl("Secret")), 0);
        record->setForm(archive.forms().front()->id());
        // The item goes in unprotected. Protection is switched on only after the archive has its
        // password, and through the pointer kept from before the insertion.
        QCOMPARE(record->setProtection(0), 0);
        Item* item = record.get();
        QCOMPARE(archive.insertObject(record), 0);
        QCOMPARE(archive.enterPassword(apptest::dl(apptest::kPassword)), 0);
        QCOMPARE(item->setProtection(1), 0);
        // The item was changed directly in the library, past the document, so the document has to
        // be told to collect the protected ids again.
        document->refreshProtectedIds();
    }
    QVERIFY(archive.hasProtectedContent());
    QVERIFY(!document->isArchiveLocked());

    // The window autosave opens is shown for real and left unanswered for
    // well over the autolock period (on the test's clock), then cancelled.
    CPrompt::setNonInteractive(false);
    bool seen = false;
    bool lockedWhileShown = false;
    QTimer watcher;
    watcher.setInterval(20);
    bool answered = false;
    // An ordinary timer in real time, not on the test's clock. It keeps firing in the event loop
    // of the autosave window, while the test function itself is stuck in advance() below.
    QObject::connect(&watcher, &QTimer::timeout, [&]() {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown)
            return;
        if (answered) {
            // The next autosave asks again: cancelled at once.
            QMetaObject::invokeMethod(shown, "reject");
            return;
        }
        if (seen)
            return;
        // Set before advance(), which can run events and so bring the watcher in here a second
        // time; that call then returns at once.
        seen = true;
        // 1500 ms are more than three autolock periods of 400 ms. The state is read before the
        // window is closed, since a lock that only follows the closing would be too late.
        clock.advance(1500);
        lockedWhileShown = document->isArchiveLocked();
        answered = true;
        // Called by name, as reject() is a slot of every QDialog; the test need not know the class
        // of the window.
        QMetaObject::invokeMethod(shown, "reject");
    });
    watcher.start();
    // Autosave falls due; its window's event loop runs until it is answered.
    clock.advance(100);
    QVERIFY(seen);
    QVERIFY(answered);
    // From here on questions are answered by CPrompt again and not shown for real.
    CPrompt::setNonInteractive(true);
    // An autosave window may still be open at this point, so the test waits until the last one is
    // gone before it stops the watcher that closes them.
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 3000);
    watcher.stop();
    QVERIFY2(lockedWhileShown, "the archive stayed open under the autosave window");
    QVERIFY(document->isArchiveLocked());
    // Nothing was saved: the question was cancelled.
    if (withFile) {
        // Cancelling must not bring the removed file back.
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY(!document->hasFile());
    // Saved later under a name, the locked archive keeps its protected item.
    CPrompt::reset();
    const QString named = m_env->path(QStringLiteral("named.arch"));
    CPrompt::queueFileName(named);
    // The archive is locked and the password is no longer held. The protected item must be written
    // all the same, still encrypted, and open with the password in the check below.
    QVERIFY(document->onFileSaveAs());
    QVERIFY(CPrompt::shownMessages().isEmpty());
    DataLib check;
    QCOMPARE(check.openArchive(toDLString(named)), 0);
    QCOMPARE(check.enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(check.unlockItems(), 0);
    QVERIFY(check.itemById(apptest::kSecretItemId) != nullptr);
    QCOMPARE(toQString(check.itemById(apptest::kSecretItemId)->name()), QStringLiteral("Secret"));
}

void CKestrovaDocTest::desktopLocksFollowTheirOwnSettings_data()
{
    QTest::addColumn<bool>("sleep"); // the computer sleeps, else the screen locks
    QTest::addColumn<bool>("autoLock");
    QTest::addColumn<bool>("onScreenLock");
    QTest::addColumn<bool>("beforeSleep");
    QTest::addColumn<bool>("locks");
    // The result follows one setting only: onScreenLock in the rows for the screen, beforeSleep in
    // those for sleep. The autoLock column varies to show that it has no say.
    QTest::newRow("screen lock, defaults") << false << false << true << true << true;
    QTest::newRow("screen lock, with AutoLock") << false << true << true << true << true;
    QTest::newRow("screen lock, its setting off") << false << true << false << true << false;
    QTest::newRow("screen lock, sleep setting off") << false << false << true << false << true;
    QTest::newRow("sleep, defaults") << true << false << true << true << true;
    QTest::newRow("sleep, its setting off") << true << true << true << false << false;
    QTest::newRow("sleep, screen-lock setting off") << true << false << false << true << true;
}

void CKestrovaDocTest::desktopLocksFollowTheirOwnSettings()
{
    QFETCH(bool, sleep);
    QFETCH(bool, autoLock);
    QFETCH(bool, onScreenLock);
    QFETCH(bool, beforeSleep);
    QFETCH(bool, locks);
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    m_env->writeSettings([&](CSettings& s) {
        s.setText(CSettings::OpenFile, path);
        s.setFlag(CSettings::AutoLock, autoLock);
        s.setFlag(CSettings::LockOnScreenLock, onScreenLock);
        s.setFlag(CSettings::LockBeforeSleep, beforeSleep);
    });
    auto document = startDocument();
    QCOMPARE(document->archive().enterPassword(apptest::dl(apptest::kPassword)), 0);
    QCOMPARE(document->archive().unlockItems(), 0);
    // The handlers are called directly, in place of the desktop's own messages, and have done
    // their work when they return.
    if (sleep)
        document->onSleepComing();
    else
        document->onScreenLocked();
    QCOMPARE(document->isArchiveLocked(), locks);
    // Lock and password go together: the password is gone if the archive locked and still held if
    // it did not.
    QCOMPARE(document->archive().currentPassword().isEmpty(), locks);
    // A lock is put off only while a save runs. None does here, so nothing may be left waiting.
    QVERIFY(!document->isLockPending());
    // AutoLock's own setting stays as it was.
    QCOMPARE(document->settings().flag(CSettings::AutoLock), autoLock);
}

void CKestrovaDocTest::lockCommandUnlocksThroughPasswordDialog()
{
    const QString path = m_env->path(QStringLiteral("secret.arch"));
    QVERIFY(apptest::makeArchive(path, true));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    // A protected archive opens locked, so the first onLockUnlock() is a request to unlock and
    // needs the password.
    QVERIFY(document->isArchiveLocked());

    // Cancelled: still locked.
    CPrompt::queueDialogAnswer([](QDialog& dialog) {
        dialog.reject();
        return int(dialog.result());
    });
    document->onLockUnlock();
    QVERIFY(document->isArchiveLocked());

    CPrompt::queueDialogAnswer([](QDialog& dialog) {
        // The text goes through the edit field and accept(), so the dialog's own check of the
        // password is part of the test.
        auto& password = static_cast<CPasswordDlg&>(dialog);
        password.passwordEdit()->setText(QString::fromUtf8(apptest::kPassword));
        password.accept();
        return int(password.result());
    });
    QSignalSpy lockChanged(document.get(), &CKestrovaDoc::lockStateChanged);
    document->onLockUnlock();
    QVERIFY(!document->isArchiveLocked());
    QCOMPARE(lockChanged.count(), 1);

    // The same command locks an open archive again. No answer is queued for it, as locking needs
    // no password dialog.
    document->onLockUnlock();
    QVERIFY(document->isArchiveLocked());
    QCOMPARE(lockChanged.count(), 2);
    QVERIFY(CPrompt::shownMessages().isEmpty());
}

// --- the file changed on disk ----------------------------------------------------------------------

void CKestrovaDocTest::fileChangedOnDiskIsNotOverwrittenWithoutAsking_data()
{
    QTest::addColumn<bool>("changeFile");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("command"); // 0 Save, 1 autosave, 2 Save As to the archive's own file
    QTest::newRow("unchanged file: no question") << false << int(QMessageBox::NoButton) << 0;
    QTest::newRow("cancel") << true << int(QMessageBox::Cancel) << 0;
    QTest::newRow("overwrite") << true << int(QMessageBox::Yes) << 0;
    QTest::newRow("save under another name") << true << int(QMessageBox::No) << 0;
    // NoButton with a changed file: no answer is queued because none may be needed. The other rows
    // with a changed file each expect exactly one question.
    QTest::newRow("autosave leaves it to the user") << true << int(QMessageBox::NoButton) << 1;
    QTest::newRow("save as: cancel") << true << int(QMessageBox::Cancel) << 2;
    QTest::newRow("save as: overwrite") << true << int(QMessageBox::Yes) << 2;
    QTest::newRow("save as: under another name") << true << int(QMessageBox::No) << 2;
}

void CKestrovaDocTest::fileChangedOnDiskIsNotOverwrittenWithoutAsking()
{
    QFETCH(bool, changeFile);
    QFETCH(int, answer);
    QFETCH(int, command);
    const QString path = m_env->path(QStringLiteral("shared.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Mine")) == 0);

    // Another program (a sync tool) writes its own version meanwhile.
    if (changeFile)
        QVERIFY(apptest::makeArchive(path, true));
    // Read after the other program's write, so these are the bytes that must survive. That version
    // is made with protection and ours without, which makes the two files differ.
    const QByteArray theirs = fileBytes(path);

    const QString other = m_env->path(QStringLiteral("mine.arch"));
    if (answer != QMessageBox::NoButton)
        CPrompt::queueMessageAnswer(QMessageBox::StandardButton(answer));
    // For Save As this name must wait. File names are taken in the order they were queued, and the
    // first dialog there has to get the archive's own path.
    if (answer == QMessageBox::No && command != 2)
        CPrompt::queueFileName(other);
    bool saved = false;
    if (command == 1) {
        document->onAutoSaveTimer();
    } else if (command == 2) {
        // The file dialog already asked whether to replace the file chosen.
        CPrompt::queueFileName(path);
        // For the second file dialog, the one that follows when the user declines to overwrite.
        if (answer == QMessageBox::No)
            CPrompt::queueFileName(other);
        saved = document->onFileSaveAs();
    } else {
        saved = document->onFileSave();
    }

    if (!changeFile) {
        QVERIFY(saved);
        QVERIFY(CPrompt::shownMessages().isEmpty());
        return;
    }
    if (command == 1) {
        // A timer asks nothing: the change waits for the user's answer (the
        // bar of the window), the file stays theirs.
        QVERIFY(CPrompt::shownMessages().isEmpty());
        QVERIFY(document->isDiskChangePending());
        QCOMPARE(fileBytes(path), theirs);
        QVERIFY(document->archive().isModified());
        return;
    }
    // One question and no more, although Save As went through its file dialog before: that dialog
    // asks about replacing a file, not about changes made to it by others.
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(CPrompt::shownMessages().front().contains(path));
    QVERIFY(CPrompt::shownMessages().front().contains(QStringLiteral("changed")));
    switch (answer) {
    case QMessageBox::Cancel:
        // Cancel counts as not saved. A caller such as the exit must be able to see that the
        // changes are still open.
        QVERIFY(!saved);
        QCOMPARE(fileBytes(path), theirs);
        QVERIFY(document->archive().isModified());
        break;
    case QMessageBox::Yes: {
        QVERIFY(saved);
        DataLib check;
        // The overwritten file is opened without a password: it is our version again, not the
        // protected one of the other program.
        QCOMPARE(check.openArchive(toDLString(path)), 0);
        QCOMPARE(toQString(check.findCategory(apptest::kCategoryId)->name()), QStringLiteral("Mine"));
        // Saved now: the next save does not ask again.
        QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Again")) == 0);
        QVERIFY(document->onFileSave());
        QCOMPARE(CPrompt::shownMessages().size(), 1);
        break;
    }
    default:
        QVERIFY(saved);
        QCOMPARE(fileBytes(path), theirs);
        QCOMPARE(document->archivePath(), other);
        QCOMPARE(document->archiveTitle(), QStringLiteral("mine"));
        // The next start opens the file the archive went to.
        QCOMPARE(document->settings().text(CSettings::OpenFile), other);
        QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), other);
        break;
    }
    // Cancel and No side by side: after Cancel the document stays with shared.arch, after No it
    // has moved to mine.arch, in the settings and in the title.
    if (answer != QMessageBox::Yes) {
        QCOMPARE(document->settings().text(CSettings::OpenFile), answer == QMessageBox::No ? other : path);
        QCOMPARE(document->archiveTitle(),
                 answer == QMessageBox::No ? QStringLiteral("mine") : QStringLiteral("shared"));
    }
}

void CKestrovaDocTest::leftoversOfUnfinishedSavesAreOfferedForRemovalOnce()
{
    const QString path = m_env->path(QStringLiteral("synced.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    const QString leftover = m_env->path(QStringLiteral("arch.31337"));
    {
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("half a save");
    }
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    // Queued before startDocument(), because the question comes while start-up opens the archive.
    CPrompt::queueMessageAnswer(QMessageBox::No);
    auto document = startDocument();
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(CPrompt::shownMessages().front().contains(QStringLiteral("arch.31337")));
    QVERIFY(CPrompt::shownMessages().front().contains(QStringLiteral("Remove them?")));
    // No means keep: the file may only go after a clear yes.
    QVERIFY(QFile::exists(leftover));
    // Once per folder: opening another archive there does not ask again.
    const QString second = m_env->path(QStringLiteral("second.arch"));
    QVERIFY(apptest::makeArchive(second, false));
    // The first question is cleared from the list, so any entry after the next open would be a
    // repeated one.
    CPrompt::reset();
    CPrompt::setNonInteractive(true);
    document->openArchiveFile(second);
    QCOMPARE(document->archivePath(), second);
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QVERIFY(QFile::exists(leftover));

    // A new run asks again; removed when the answer is yes.
    document.reset();
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    // That the folder was already asked about is remembered by the document, not stored. A new
    // document, like a new run, therefore asks once more.
    document = startDocument();
    QCOMPARE(CPrompt::shownMessages().size(), 1);
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(QFile::exists(path));
}

void CKestrovaDocTest::saveAsWithAppendedExtensionAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer"); // NoButton: no question expected
    QTest::addColumn<bool>("replaced");
    // The file dialog asked about "other", which does not exist; the
    // archive would go to "other.arch", which does.
    QTest::newRow("appended, replace") << QStringLiteral("other") << int(QMessageBox::Yes) << true;
    QTest::newRow("appended, keep") << QStringLiteral("other") << int(QMessageBox::No) << false;
    // The dialog itself asked about the very file.
    QTest::newRow("typed in full") << QStringLiteral("other.arch") << int(QMessageBox::NoButton) << true;
}

void CKestrovaDocTest::saveAsWithAppendedExtensionAsksBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    const QString path = m_env->path(QStringLiteral("a.arch"));
    const QString existing = m_env->path(QStringLiteral("other.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    QVERIFY(apptest::makeArchive(existing, true));
    const QByteArray before = fileBytes(existing);
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Mine")) == 0);

    CPrompt::queueFileName(m_env->path(typed));
    if (answer != QMessageBox::NoButton)
        CPrompt::queueMessageAnswer(QMessageBox::StandardButton(answer));
    // A refused replacement makes Save As return false, as any save that did not take place.
    QCOMPARE(document->onFileSaveAs(), replaced);
    if (answer == QMessageBox::NoButton) {
        QVERIFY(CPrompt::shownMessages().isEmpty());
    } else {
        QCOMPARE(CPrompt::shownMessages().size(), 1);
        // The question names other.arch, the file in danger, and not the name typed without the
        // extension.
        QVERIFY(CPrompt::shownMessages().front().contains(existing));
    }
    if (replaced) {
        QCOMPARE(document->archivePath(), existing);
        QVERIFY(!document->archive().isModified());
        // The file was made with a protected item, the document's archive has none, so the bytes
        // must differ once it is replaced.
        QVERIFY(fileBytes(existing) != before);
    } else {
        // After the refusal nothing has moved: the other file, the document's path and title, and
        // the settings are as before, and the changes are still unsaved.
        QCOMPARE(fileBytes(existing), before);
        QCOMPARE(document->archivePath(), path);
        QCOMPARE(document->archiveTitle(), QStringLiteral("a"));
        QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), path);
        QVERIFY(document->archive().isModified());
    }
}

// --- an archive handed over by a second start ---------------------------------------------------------

void CKestrovaDocTest::handedOverArchiveThatIsOpenKeepsItsChanges_data()
{
    QTest::addColumn<bool>("sameFile");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("the open file") << true << false;
    QTest::newRow("the open file through a link") << true << true;
    QTest::newRow("another file") << false << false;
}

void CKestrovaDocTest::handedOverArchiveThatIsOpenKeepsItsChanges()
{
    QFETCH(bool, sameFile);
    QFETCH(bool, throughLink);
    const QString path = m_env->path(QStringLiteral("a.arch"));
    const QString other = m_env->path(QStringLiteral("b.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    QVERIFY(apptest::makeArchive(other, false));
    const QString link = m_env->path(QStringLiteral("link.arch"));
    // A symbolic link to the open archive. Comparing the paths as text would take it for another
    // file and lead to the question.
    QVERIFY(QFile::link(path, link));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    auto document = startDocument();
    QVERIFY(document->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Mine")) == 0);
    QSignalSpy replaced(document.get(), &CKestrovaDoc::archiveReplaced);

    // Another archive: the usual question (cancelled here).
    CPrompt::queueMessageAnswer(QMessageBox::Cancel);
    // The queued Cancel is used only in the row with the other file. In the rows with the same
    // file it stays unused, because nothing is asked there.
    document->openArchiveFile(sameFile ? (throughLink ? link : path) : other);
    // The archive that is open stays as it is, unsaved changes and all,
    // without a question whose No would throw them away.
    QCOMPARE(CPrompt::shownMessages().size(), sameFile ? 0 : 1);
    // No replacement in any row: it is not wanted for the open file and was cancelled for the
    // other one. A reload of the same file would show up here, and would lose the edit.
    QCOMPARE(replaced.count(), 0);
    QCOMPARE(document->archivePath(), path);
    QVERIFY(document->archive().isModified());
    QCOMPARE(toQString(document->archive().findCategory(apptest::kCategoryId)->name()), QStringLiteral("Mine"));
}

// --- language and timers ---------------------------------------------------------------------------

void CKestrovaDocTest::chosenLanguageIsLoaded()
{
    m_env->writeSettings([](CSettings& s) {
        s.setText(CSettings::OpenFile, QString());
        s.setText(CSettings::LanguageName, QStringLiteral("Deutsch"));
    });
    auto document = startDocument();
    QCOMPARE(document->translate(u"ID_MENU_FILE"), QStringLiteral("&Datei"));
    QVERIFY(!document->languagesFound().empty());

    // Back to the built-in texts.
    QSignalSpy relabel(document.get(), &CKestrovaDoc::languageLoaded);
    document->settings().setText(CSettings::LanguageName, QStringLiteral("English (Default)"));
    document->loadLanguage();
    // One signal for one load, so a listener renews its labels once.
    QCOMPARE(relabel.count(), 1);
    QCOMPARE(document->translate(u"ID_MENU_FILE"), QStringLiteral("&File"));
}

void CKestrovaDocTest::unreadableLanguageFileKeepsBuiltInTexts()
{
    // A language file that lists but cannot be read: the memory file of
    // the process, whose first page is never mapped.
    QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), m_env->path(QStringLiteral("program/Language/Broken.lng"))));
    // The language goes by the name of its file without the extension: Broken.lng is chosen as
    // Broken.
    m_env->writeSettings([](CSettings& s) {
        s.setText(CSettings::OpenFile, QString());
        s.setText(CSettings::LanguageName, QStringLiteral("Broken"));
    });
    auto document = startDocument();
    // One message, and start-up goes on. The menu text below comes from the built-in table, so the
    // failed file has left nothing half loaded.
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Cannot read from lang file")});
    QCOMPARE(document->translate(u"ID_MENU_FILE"), QStringLiteral("&File"));
}

void CKestrovaDocTest::timersFollowSettings()
{
    // This test counts in real minutes of 60000 ms, which is why it calls no
    // setMillisecondsPerMinute(). It does not wait for the timers, it only looks at their state
    // and interval.
    m_env->writeSettings([](CSettings& s) {
        s.setText(CSettings::OpenFile, QString());
        s.setFlag(CSettings::AutoSave, true);
        s.setNumber(CSettings::AutoSaveMinutes, 0);
        s.setFlag(CSettings::AutoLock, false);
    });
    auto document = startDocument();
    // Zero minutes would make the timer fire continuously: one minute.
    QVERIFY(document->autoSaveTimer().isActive());
    QCOMPARE(document->autoSaveTimer().interval(), 60000);
    QVERIFY(!document->autoLockTimer().isActive());

    document->settings().setFlag(CSettings::AutoLock, true);
    document->settings().setNumber(CSettings::AutoLockMinutes, 3);
    document->settings().setFlag(CSettings::AutoSave, false);
    // One call brings both timers in line with the settings: it stops the one whose flag was
    // cleared and starts the other. Three minutes give 3 * 60000 = 180000 ms.
    document->startTimers();
    QVERIFY(!document->autoSaveTimer().isActive());
    QVERIFY(document->autoLockTimer().isActive());
    QCOMPARE(document->autoLockTimer().interval(), 180000);
    document->stopTimers();
    QVERIFY(!document->autoLockTimer().isActive());
}

void CKestrovaDocTest::unwritableSettingsKeepTheTableAcrossNewAndOpen_data()
{
    QTest::addColumn<bool>("open"); // else New
    QTest::newRow("Open") << true;
    QTest::newRow("New") << false;
}

void CKestrovaDocTest::unwritableSettingsKeepTheTableAcrossNewAndOpen()
{
    QFETCH(bool, open);
    const QString first = m_env->path(QStringLiteral("first.arch"));
    const QString chosen = m_env->path(QStringLiteral("chosen.arch"));
    QVERIFY(apptest::makeArchive(first, true));
    QVERIFY(apptest::makeArchive(chosen, false));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, first); });
    auto document = startDocument();
    QCOMPARE(document->archivePath(), first);
    // The settings file can no longer be written (its folder is a file now).
    const QString blocked = m_env->path(QStringLiteral("blocked"));
    {
        QFile blocker(blocked);
        // Creating the file is enough. With a file where the folder should be, the path below it
        // cannot be created even by root, which a read-only folder would not ensure.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    CSettings::setStoreFile(blocked + QStringLiteral("/settings.conf"));
    // Autolock switched on (as the options sheet does).
    document->settings().setFlag(CSettings::AutoLock, true);
    document->settings().setNumber(CSettings::AutoLockMinutes, 7);
    // This write fails, so the new autolock values exist only in the document's table from here
    // on.
    document->saveSettings();

    // Both commands change OpenFile and try to store the table. If they first read it back from
    // disk, the old values would return and autolock would be off without a word.
    if (open) {
        document->openArchiveFile(chosen);
        QCOMPARE(document->archivePath(), chosen);
        QCOMPARE(document->settings().text(CSettings::OpenFile), chosen);
    } else {
        CPrompt::queueDialogAnswer([](QDialog& dialog) {
            dialog.accept();
            return int(dialog.result());
        });
        document->onFileNew();
        QVERIFY(document->archive().isNewArchive());
        QVERIFY(document->settings().text(CSettings::OpenFile).isEmpty());
    }
    // The settings could not be written, yet neither command bothers the user with a message about
    // it.
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QVERIFY(document->settings().flag(CSettings::AutoLock));
    QCOMPARE(document->settings().number(CSettings::AutoLockMinutes), 7);
    // The timer is checked besides the setting, since a command that stops the timers has to start
    // them again: 7 * 60000 is 420000 ms.
    QVERIFY(document->autoLockTimer().isActive());
    QCOMPARE(document->autoLockTimer().interval(), 7 * 60000);
}

void CKestrovaDocTest::itemSoundPlaysFromMemoryWithoutFailing()
{
    // A short PCM sound: 8 kHz, mono, 16 bits, 800 samples.
    const QByteArray wave = apptest::silentWave(800, 16);
    // 800 samples at 8000 a second last a tenth of a second; at two bytes each they make 1600
    // bytes of sound besides the header.
    const QString soundFile = m_env->path(QStringLiteral("beep.wav"));
    {
        QFile file(soundFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wave);
    }
    m_env->writeSettings([](CSettings& s) { s.setText(CSettings::OpenFile, QString()); });
    auto document = startDocument();
    auto record = std::make_unique<Item>(&document->archive());
    QCOMPARE(record->setId(apptest::kPlainItemId), 0);
    QCOMPARE(record->setName(apptest::dl("Loud")), 0);
    record->setForm(document->archive().forms().front()->id());
    QCOMPARE(record->setProtection(0), 0);
    Item* item = record.get();
    QCOMPARE(document->archive().insertObject(record), 0);

    // Without a sound nothing happens; with one it is fetched and started
    // (or dropped quietly where there is no audio output).
    document->playItemSound(*item);
    // An item without a sound must not even touch the buffer.
    QVERIFY(document->soundBuffer().empty());
    // Starts at -1, so the check for 0 fails if addSoundFile() does not set it.
    int code = -1;
    const int32_t sound = document->archive().addSoundFile(toDLString(soundFile), &code);
    QCOMPARE(code, 0);
    QCOMPARE(item->setSound(sound), 0);
    document->playItemSound(*item);
    document->playItemSound(*item); // replaces the first
    // Exactly the size of one file, header included: the second call replaced the bytes of the
    // first and did not add to them.
    QCOMPARE(document->soundBuffer().size(), size_t(wave.size()));
    // Leaves the playback a moment to start or to fail, so that an error message, if there were
    // one, would be in the list checked next.
    QTest::qWait(50);
    QVERIFY(CPrompt::shownMessages().isEmpty());
}

QTEST_MAIN(CKestrovaDocTest)
#include "CKestrovaDocTest.moc"
