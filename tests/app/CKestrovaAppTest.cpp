/*
 * Checks the program at its outer edge. Several tests build a CKestrovaApp in this process, call
 * start() with a command line that names the test's own settings file, and then look at the frame,
 * the document and the settings on disk. Others launch the built kestrova executable with
 * QProcess, since exit codes, output streams and signals can only be judged on a separate process.
 * Both ways use the Environment that init() makes before each test and cleanup() drops after it.
 * Answers to questions have to be queued in CPrompt before the call that asks them.
 */
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include <csignal>
#include <sys/types.h>

#include "app/dialogs/CAboutDlg.h"
#include "app/CKestrovaApp.h"
#include "app/controls/CLinkStatic.h"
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
    // Qt Test runs init() before and cleanup() after every test function, and for a data-driven
    // test once per row, so no row sees the files or settings of the row before it.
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
    void helpVersionAndBadOptionsNeedNoDisplay_data();
    void helpVersionAndBadOptionsNeedNoDisplay();
    void titleNamesTheArchiveAndMarksChanges();
    void windowIconIsTheInstalledIcon();
    void enterInTheAboutBoxPressesOk();
    void terminationSignalsEndTheProgramAsTheSessionEndDoes_data();
    void terminationSignalsEndTheProgramAsTheSessionEndDoes();

private:
    QStringList arguments(const QStringList& more = {}) const;

    // Null outside a test. arguments() and the tests use it without a check, so they may only run
    // between init() and cleanup().
    std::unique_ptr<Environment> m_env;
};

void CKestrovaAppTest::init()
{
    m_env = std::make_unique<Environment>();
}

void CKestrovaAppTest::cleanup()
{
    // The test function has returned by now and its local CKestrovaApp is gone, so the environment
    // outlives the program that uses its files.
    m_env.reset();
}

QStringList CKestrovaAppTest::arguments(const QStringList& more) const
{
    // The first entry takes the place of argv[0]. With more = {path} the list reads: kestrova,
    // --settings, the settings file, path.
    return QStringList{QStringLiteral("kestrova"), QStringLiteral("--settings"), m_env->settingsFile()} + more;
}

void CKestrovaAppTest::startsWithSettingsFileAndShowsMainWindow()
{
    CKestrovaApp program;
    // Started means that this object is now the running instance. A further start() with the same
    // settings file returns HandedOver instead, as the tests of the second start show.
    QCOMPARE(program.start(arguments()), CKestrovaApp::Started);
    // Started without core dumps and not dumpable (read back from the system).
    QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    rlimit core{};
    QCOMPARE(::getrlimit(RLIMIT_CORE, &core), 0);
    // The soft limit is the one the kernel applies to the process; at zero it writes no core file.
    QCOMPARE(core.rlim_cur, rlim_t(0));
    QCOMPARE(program.settingsFile(), m_env->settingsFile());
    QCOMPARE(CSettings::storeFile(), m_env->settingsFile());
    QVERIFY(qobject_cast<CMainFrame*>(program.mainWindow()));
    QVERIFY(program.mainWindow()->isVisible());
    // Showing a window is only a request to the window system. Waiting until it is exposed makes
    // sure that there is something to see in the screenshot below.
    QVERIFY(QTest::qWaitForWindowExposed(program.mainWindow()));
    // First start: the sample archive does not exist yet; a new one is made
    // without a word about a file that never was.
    QCOMPARE(CPrompt::shownMessages(), QStringList());
    QCOMPARE(program.document()->archive().forms().size(), size_t(39));
    apptest::saveShot(*program.mainWindow(), QStringLiteral("shell-first-start"));

    // Closing writes the settings file.
    QVERIFY(program.mainWindow()->close());
    // Only the flag matters here, the values read are dropped. It starts as false, so a call that
    // leaves it alone fails the test.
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
    QVERIFY(CPrompt::shownMessages().isEmpty());
    QCOMPARE(program.document()->archivePath(), path);
    // Read while the program is still running: the path is on disk as soon as the archive is open,
    // not only after exit.
    QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), path);
}

void CKestrovaAppTest::secondStartBringsRunningWindowToFront()
{
    CKestrovaApp first;
    QCOMPARE(first.start(arguments()), CKestrovaApp::Started);
    first.mainWindow()->showMinimized();
    // Gives the event loop time to carry out the minimising before the second start asks for the
    // window back.
    QTest::qWait(50);

    CKestrovaApp second;
    // Both objects live in this process but use the same settings file and so the same instance
    // key; that is how the second one finds the first.
    QCOMPARE(second.start(arguments()), CKestrovaApp::HandedOver);
    QVERIFY(!second.document());
    // The request reaches the first instance through the event loop, so the state is polled (for
    // up to five seconds) instead of being checked once.
    QTRY_VERIFY(!first.mainWindow()->isMinimized());
    QVERIFY(first.mainWindow()->isVisible());
}

void CKestrovaAppTest::secondStartWithArchiveHasRunningInstanceOpenIt()
{
    const QString path = m_env->path(QStringLiteral("handed.arch"));
    QVERIFY(apptest::makeArchive(path, false));
    CKestrovaApp first;
    QCOMPARE(first.start(arguments()), CKestrovaApp::Started);
    // The path is empty before the second start, so the match below can only come from the
    // hand-over.
    QVERIFY(first.document()->archivePath().isEmpty());

    CKestrovaApp second;
    QCOMPARE(second.start(arguments({path})), CKestrovaApp::HandedOver);
    QTRY_COMPARE(first.document()->archivePath(), path);
    QCOMPARE(first.document()->archiveTitle(), QStringLiteral("handed"));
}

void CKestrovaAppTest::instanceKeyDependsOnSettingsFile()
{
    QVERIFY(CKestrovaApp::instanceKey(QStringLiteral("/tmp/a.conf")) !=
            CKestrovaApp::instanceKey(QStringLiteral("/tmp/b.conf")));
    // Both spellings lead to /tmp/a.conf. If the key were taken from the text as given, one
    // settings file could have two running instances.
    QCOMPARE(CKestrovaApp::instanceKey(QStringLiteral("/tmp/x/../a.conf")),
             CKestrovaApp::instanceKey(QStringLiteral("/tmp/a.conf")));
}

void CKestrovaAppTest::saveAsRenamesTreeRoot()
{
    // An OpenFile that is stored but empty starts with a new archive that has no file, which is
    // why the root shows the text for a new one.
    m_env->writeSettings([](CSettings& s) { s.setText(CSettings::OpenFile, QString()); });
    CKestrovaApp program;
    QCOMPARE(program.start(arguments()), CKestrovaApp::Started);
    auto* frame = qobject_cast<CMainFrame*>(program.mainWindow());
    QVERIFY(frame);
    QVERIFY(frame->viewTree());
    QCOMPARE(frame->viewTree()->rootText(), program.document()->translate(u"STR_NEW_WALLET"));

    // Save As adds the extension to the queued name and the title leaves it out again: holiday
    // becomes holiday.arch on disk and holiday in the tree.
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
    // Only Cancel keeps the window open. No and Yes both close it and differ in whether the
    // archive still counts as modified afterwards.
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
    // The library reports success as 0. The rename is the unsaved change that close() has to ask
    // about.
    QVERIFY(program.document()->archive().findCategory(apptest::kCategoryId)->setName(apptest::dl("Edited")) == 0);
    CPrompt::queueMessageAnswer(QMessageBox::StandardButton(answer));
    program.mainWindow()->close();
    QCOMPARE(program.mainWindow()->isVisible(), !closed);
    QCOMPARE(CPrompt::shownMessages().value(0), program.document()->translate(u"STR_MESSAGE_APPEXIT_DATANOTSAVE"));
    // No closes without saving but does not undo the change, so the archive in memory is still
    // modified.
    QCOMPARE(program.document()->archive().isModified(), answer != QMessageBox::Yes);
}

void CKestrovaAppTest::helpVersionAndBadOptionsNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // With exit code 0 the text in out must be on standard output, otherwise the one in err on
    // standard error. The empty cell of a row belongs to the stream that has to stay silent.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("--settings") << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("Usage:") << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("kestrova %1\n").arg(QLatin1String(CAboutDlg::kVersion)) << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2 << QString()
                                    << QStringLiteral("Unknown option 'frobnicate'");
    // Neither file is made by this test: two archive names are refused for their number.
    QTest::newRow("two archives") << QStringList{QStringLiteral("a.arch"), QStringLiteral("b.arch")} << 2 << QString()
                                  << QStringLiteral("Usage:");
}

void CKestrovaAppTest::helpVersionAndBadOptionsNeedNoDisplay()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // From the folder of the test binary two levels up and into app: for build/tests/app this is
    // build/app/kestrova.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../app/kestrova");
    QVERIFY(QFile::exists(program));
    QProcess process;
    // No display of any kind: neither X nor Wayland nor the offscreen one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On a desktop platform the creation of a QApplication aborts when no display can be reached.
    // A normal exit therefore shows that these options are answered before one is needed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, options);
    QVERIFY(process.waitForFinished(20000));
    const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    if (exitCode == 0) {
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    } else {
        QVERIFY(stdOut.isEmpty());
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
        QVERIFY2(stdErr.contains(QStringLiteral("Usage:")), qPrintable(stdErr));
    }
}

void CKestrovaAppTest::titleNamesTheArchiveAndMarksChanges()
{
    const QString path = m_env->documents() + QStringLiteral("household.arch");
    QVERIFY(apptest::makeArchive(path, false));
    CKestrovaApp program;
    QCOMPARE(program.start(arguments({path})), CKestrovaApp::Started);
    auto* frame = qobject_cast<CMainFrame*>(program.mainWindow());
    QVERIFY(frame != nullptr);
    // The title and the modified mark are brought up to date in idleUpdate(). The test calls it
    // after each change, before looking at them.
    frame->idleUpdate();
    // Qt keeps the placeholder [*] in windowTitle(); on screen it becomes an asterisk while
    // isWindowModified() is true and vanishes otherwise. The comparison therefore needs it in both
    // states.
    QCOMPARE(frame->windowTitle(), QStringLiteral("household.arch[*] - Kestrova Pro"));
    QVERIFY(!frame->isWindowModified());

    // A change marks the window; saving clears the mark.
    DataLib& archive = program.document()->archive();
    QVERIFY(archive.findCategory(apptest::kCategoryId)->setName(apptest::dl("Household")) == 0);
    archive.markModified();
    frame->idleUpdate();
    QVERIFY(frame->isWindowModified());
    QVERIFY(program.document()->saveWithProgress());
    frame->idleUpdate();
    QVERIFY(!frame->isWindowModified());

    // A new archive has no file name yet.
    CPrompt::queueDialogAnswer([](QDialog& dialog) {
        // This function gets the dialog in place of the user, and what it returns is taken as the
        // dialog's result.
        dialog.accept();
        return int(QDialog::Accepted);
    });
    program.document()->onFileNew();
    frame->idleUpdate();
    QCOMPARE(frame->windowTitle(), QStringLiteral("New archive[*] - Kestrova Pro"));
    QVERIFY(!frame->isWindowModified());
    QVERIFY(frame->close());
}

void CKestrovaAppTest::windowIconIsTheInstalledIcon()
{
    // The built-in icon is the file installed for the desktop entry.
    QFile installed(QStringLiteral(KESTROVA_SOURCE_DIR "/app/install/kestrova.svg"));
    QFile builtIn(QStringLiteral(":/kestrova.svg"));
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QVERIFY(builtIn.open(QIODevice::ReadOnly));
    QCOMPARE(builtIn.readAll(), installed.readAll());
    QFile desktop(QStringLiteral(KESTROVA_SOURCE_DIR "/app/install/kestrova.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match a whole line, so a longer icon name or a
    // longer key does not pass.
    QVERIFY(desktop.readAll().contains("\nIcon=kestrova\n"));

    CKestrovaApp program;
    QCOMPARE(program.start(arguments()), CKestrovaApp::Started);
    const QIcon icon = program.mainWindow()->windowIcon();
    QVERIFY(!icon.isNull());
    // Images of different formats do not compare as equal even if they look the same, so both are
    // drawn at 48 by 48 and converted to one format.
    const QImage shown = icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QIcon(installed.fileName()).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, expected);
    QVERIFY(program.mainWindow()->close());
}

void CKestrovaAppTest::enterInTheAboutBoxPressesOk()
{
    DLLang language;
    QVERIFY(language.loadBuiltIn(DLLang::kBuiltInResourceId, DLLang::kBuiltInResourceType) == 0);
    CAboutDlg about(language);
    int opened = 0;
    // Counts the links that would be opened and reports success, so no browser starts during the
    // test.
    CLinkStatic::setUrlOpener([&opened](const QUrl&) {
        ++opened;
        return true;
    });
    // The opener is set on the class and would stay in place for later tests. The guard removes it
    // even when a failed check leaves the function early.
    const auto restore = qScopeGuard([] { CLinkStatic::setUrlOpener({}); });
    bool onOk = false;
    // exec() blocks, so the key press is scheduled before it and runs in the dialog's own event
    // loop. It goes to whatever has the focus: with a link in focus, OK would not be pressed and
    // opened could rise.
    QTimer::singleShot(0, &about, [&about, &onOk] {
        QWidget* focus = about.focusWidget();
        onOk = qobject_cast<QPushButton*>(focus) != nullptr;
        QTest::keyClick(focus != nullptr ? focus : &about, Qt::Key_Return);
    });
    QTimer::singleShot(3000, &about, &QDialog::reject); // never hangs
    QCOMPARE(about.exec(), int(QDialog::Accepted));
    QVERIFY(onOk);
    QCOMPARE(opened, 0);
}

void CKestrovaAppTest::terminationSignalsEndTheProgramAsTheSessionEndDoes_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void CKestrovaAppTest::terminationSignalsEndTheProgramAsTheSessionEndDoes()
{
    QFETCH(int, signalNumber);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../app/kestrova");
    const QString settings = m_env->path(QStringLiteral("signal.conf"));
    const QString archive = m_env->documents() + QStringLiteral("home.arch");
    QVERIFY(apptest::makeArchive(archive, false));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Unlike the test of the options, this one needs the program fully up with its window, and the
    // offscreen platform does that without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("--settings"), settings, archive});
    QVERIFY(process.waitForStarted(10000));
    // Opening the archive writes the settings: the program is up then.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(settings), 10000);
    QTest::qWait(300);
    // Removed so that the file found at the end must have been written while the program was
    // ending, not when it opened the archive.
    QFile::remove(settings);
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    // Left at their default action these signals would kill the process at once, and QProcess
    // would report CrashExit.
    QVERIFY(process.waitForFinished(10000));
    // Not killed: it ended by itself, writing its settings on the way.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QFile::exists(settings));
    QVERIFY(!QFile::exists(archive + QStringLiteral(".recovery"))); // nothing was changed
}

// Makes a main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(CKestrovaAppTest)
#include "CKestrovaAppTest.moc"
