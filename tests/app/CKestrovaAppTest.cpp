/*
 * Runs the whole program object inside the test process, from command line to visible main window,
 * and checks start-up, handover to a running instance, Save As and closing. Each test gets its own
 * Environment, whose settings file is passed on the command line. Two program objects in one test
 * play two starts of the program. Dialog answers are queued in CPrompt before the action that asks
 * for them, and the messages shown are read back from it afterwards.
 */
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "app/CKestrovaApp.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/views/CViewTree.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using apptest::Environment;

// The program as main() starts it: command line, single instance, the
// document with the real main frame.
class CKestrovaAppTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithSettingsFileAndShowsMainWindow();
    void archiveOnCommandLineIsOpened();
    void secondStartBringsRunningWindowToFront();
    void secondStartWithArchiveHasRunningInstanceOpenIt();
    void instanceKeyDependsOnSettingsFile();
    void saveAsRenamesTreeRoot();
    void closingWithUnsavedChangesAsks_data();
    void closingWithUnsavedChangesAsks();

private:
    QStringList arguments(const QStringList& more = {}) const;

    std::unique_ptr<Environment> m_env;
};

void CKestrovaAppTest::init()
{
    m_env = std::make_unique<Environment>();
}

void CKestrovaAppTest::cleanup()
{
    // The program objects are locals of the test functions, so they are already destroyed when
    // their environment goes away here.
    m_env.reset();
}

QStringList CKestrovaAppTest::arguments(const QStringList& more) const
{
    // The program name comes first, as in argv. Extra arguments, such as an archive path, follow
    // the settings option.
    return QStringList{QStringLiteral("kestrova"), QStringLiteral("--settings"), m_env->settingsFile()} + more;
}

void CKestrovaAppTest::startsWithSettingsFileAndShowsMainWindow()
{
    CKestrovaApp program;
    QCOMPARE(program.start(arguments()), CKestrovaApp::Started);
    QCOMPARE(program.settingsFile(), m_env->settingsFile());
    QCOMPARE(CSettings::storeFile(), m_env->settingsFile());
    QVERIFY(qobject_cast<CMainFrame*>(program.mainWindow()));
    QVERIFY(program.mainWindow()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(program.mainWindow()));
    // First start: the sample archive is missing, a new one is made.
    const QString sample = m_env->documents() + QStringLiteral("sample.arch");
    // The whole list is compared, so a second, unexpected message would fail the test too.
    QCOMPARE(CPrompt::shownMessages(),
             QStringList{QStringLiteral("Error opening file %1 . New archive will be created").arg(sample)});
    QCOMPARE(program.document()->archive().forms().size(), size_t(39));
    apptest::saveShot(*program.mainWindow(), QStringLiteral("shell-first-start"));

    // Closing writes the settings file.
    QVERIFY(program.mainWindow()->close());
    bool complete = false;
    (void)m_env->readSettings(&complete);
    QVERIFY(complete);
}

void CKestrovaAppTest::archiveOnCommandLineIsOpened()
{
    const QString path = m_env->path(QStringLiteral("given.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    CKestrovaApp program;
    QCOMPARE(program.start(arguments({path})), CKestrovaApp::Started);
    // The message about the missing sample, which a start without an archive shows, must not
    // appear here.
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QCOMPARE(program.document()->archivePath(), path);
    // The path is already in the settings file while the program is still running, not only after
    // closing.
    QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), path);
}

void CKestrovaAppTest::secondStartBringsRunningWindowToFront()
{
    CKestrovaApp first;
    QCOMPARE(first.start(arguments()), CKestrovaApp::Started);
    first.mainWindow()->showMinimized();
    // Lets the event loop process the minimizing before the second start asks for the window.
    QTest::qWait(50);

    CKestrovaApp second;
    // Both starts name the same settings file, on which the instance key depends, so the second
    // finds the first and ends up without a document.
    QCOMPARE(second.start(arguments()), CKestrovaApp::HandedOver);
    QVERIFY(!second.document());
    // Both instances share this thread. The first can act on the request only while events are
    // processed, which the retrying check does between its attempts.
    QTRY_VERIFY(!first.mainWindow()->isMinimized());
    QVERIFY(first.mainWindow()->isVisible());
}

void CKestrovaAppTest::secondStartWithArchiveHasRunningInstanceOpenIt()
{
    const QString path = m_env->path(QStringLiteral("handed.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    CKestrovaApp first;
    QCOMPARE(first.start(arguments()), CKestrovaApp::Started);
    // Without a path at this point, the one found later can only come from the second start.
    QVERIFY(first.document()->archivePath().isEmpty());

    CKestrovaApp second;
    QCOMPARE(second.start(arguments({path})), CKestrovaApp::HandedOver);
    QTRY_COMPARE(first.document()->archivePath(), path);
    // The title is the file name without its extension: handed.arch gives "handed".
    QCOMPARE(first.document()->archiveTitle(), QStringLiteral("handed"));
}

void CKestrovaAppTest::instanceKeyDependsOnSettingsFile()
{
    QVERIFY(CKestrovaApp::instanceKey(QStringLiteral("/tmp/a.conf")) !=
            CKestrovaApp::instanceKey(QStringLiteral("/tmp/b.conf")));
    // Two spellings of one path must give one key, or a second start would miss the running
    // instance.
    QCOMPARE(CKestrovaApp::instanceKey(QStringLiteral("/tmp/x/../a.conf")),
             CKestrovaApp::instanceKey(QStringLiteral("/tmp/a.conf")));
}

void CKestrovaAppTest::saveAsRenamesTreeRoot()
{
    m_env->writeSettings([](CSettings& s) { s.setText(CSettings::OpenFile, QString()); });
    CKestrovaApp program;
    QCOMPARE(program.start(arguments()), CKestrovaApp::Started);
    auto* frame = qobject_cast<CMainFrame*>(program.mainWindow());
    QVERIFY(frame);
    QVERIFY(frame->viewTree());
    QCOMPARE(frame->viewTree()->rootText(), program.document()->translate(u"STR_NEW_WALLET"));

    // Queued first because onFileSaveAs() asks for the name while it runs. The name has no
    // extension; saving adds it, so "holiday" becomes holiday.arch on disk, while the tree root
    // shows "holiday".
    CPrompt::queueFileName(m_env->path(QStringLiteral("holiday")));
    QVERIFY(program.document()->onFileSaveAs());
    QVERIFY(QFile::exists(m_env->path(QStringLiteral("holiday.arch"))));
    QCOMPARE(frame->viewTree()->rootText(), QStringLiteral("holiday"));
    QCOMPARE(frame->viewTree()->topLevelItem(0)->text(0), QStringLiteral("holiday"));
    apptest::saveShot(*frame, QStringLiteral("shell-after-save-as"));
}

void CKestrovaAppTest::closingWithUnsavedChangesAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    // Cancel keeps the window open; both other answers close it, and they differ in what happens
    // to the changes.
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    QTest::newRow("no") << int(QMessageBox::No) << true;
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
}

void CKestrovaAppTest::closingWithUnsavedChangesAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, closed);
    const QString path = m_env->path(QStringLiteral("a.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, path); });
    CKestrovaApp program;
    QCOMPARE(program.start(arguments()), CKestrovaApp::Started);
    // The edit makes the archive modified, which is what triggers the question on closing.
    QVERIFY(program.document()->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Edited")) == 0);
    CPrompt::queueMessageAnswer(QMessageBox::StandardButton(answer));
    program.mainWindow()->close();
    QCOMPARE(program.mainWindow()->isVisible(), !closed);
    // value(0) yields an empty string if no message was shown, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(CPrompt::shownMessages().value(0), program.document()->translate(u"STR_MESSAGE_APPEXIT_DATANOTSAVE"));
    // Only Yes clears the modified state. After No the window is gone but the document still holds
    // the unsaved change.
    QCOMPARE(program.document()->archive().isModified(), answer != QMessageBox::Yes);
}

// Real widgets are shown, so a full QApplication is needed.
QTEST_MAIN(CKestrovaAppTest)
#include "CKestrovaAppTest.moc"
