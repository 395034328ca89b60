#include "app/CKestrovaApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

#include "app/CDesktopIdleTime.h"
#include "app/CKestrovaDoc.h"
#include "app/dialogs/CAboutDlg.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CSessionLockWatcher.h"
#include "app/CSignalWatcher.h"
#include "app/CDialogCloser.h"
#include "app/CSettings.h"
#include "app/CSingleInstance.h"
#include "Common/DataLib/ProcessHardening.h"

namespace {

// How often a request of a second start looks whether a dialog still blocks it.
constexpr int kRequestRetryMs = 500;
// How soon a signal's ending looks again whether windows are gone.
constexpr int kSignalRetryMs = 50;

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

CKestrovaApp::CKestrovaApp(QObject* parent) : QObject(parent)
{
}

CKestrovaApp::~CKestrovaApp()
{
    // The document (with its frame) goes before the services that feed it.
    m_document.reset();
}

QString CKestrovaApp::instanceKey(const QString& settingsFile)
{
    const QString file = QFileInfo(settingsFile.isEmpty() ? CSettings::storeFile() : settingsFile).absoluteFilePath();
    return qEnvironmentVariable("USER") + QLatin1Char('|') + QDir::cleanPath(file);
}

void CKestrovaApp::followDesktopLocks(CSessionLockWatcher& watcher, CKestrovaDoc& document)
{
    CSessionLockWatcher* source = &watcher;
    CKestrovaDoc* target = &document;
    connect(source, &CSessionLockWatcher::screenLocked, target, &CKestrovaDoc::onScreenLocked);
    connect(source, &CSessionLockWatcher::sleepComing, target, [source, target]() {
        target->onSleepComing();
        // Locked at once, or nothing to lock: the computer may sleep now;
        // otherwise once the lock is done.
        if (!target->isLockPending())
            source->releaseSleepDelay();
    });
    connect(target, &CKestrovaDoc::lockStateChanged, source, &CSessionLockWatcher::releaseSleepDelay);
}

namespace {

const QCommandLineOption& settingsOption()
{
    static const QCommandLineOption option(QStringList{QStringLiteral("settings")},
                                           QStringLiteral("Keep the settings in FILE."), QStringLiteral("FILE"));
    return option;
}

// The program's options, and with qtOptions those that Qt takes itself
// (hidden from the help).
void describeOptions(QCommandLineParser& parser, bool qtOptions)
{
    parser.setApplicationDescription(QStringLiteral("Kestrova Pro, a personal data wallet"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(settingsOption());
    parser.addPositionalArgument(QStringLiteral("archive"), QStringLiteral("The archive (.arch) to open."),
                                 QStringLiteral("[archive]"));
    if (!qtOptions)
        return;
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "style", "stylesheet", "display", "geometry", "title", "name", "session", "dialogs"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace

QString CKestrovaApp::versionText()
{
    return QString::fromLatin1(CAboutDlg::kVersion);
}

CKestrovaApp::CommandLineAction CKestrovaApp::preflight(const QStringList& arguments, QString& text)
{
    QCommandLineParser parser;
    // Qt's options are written with one dash (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    describeOptions(parser, true);
    const bool parsed = parser.parse(arguments);
    QCommandLineParser shown;
    describeOptions(shown, false);
    if (!parsed) {
        text = parser.errorText() + QLatin1Char('\n') + shown.helpText();
        return BadCommandLine;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        text = shown.helpText();
        return PrintHelp;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        text = QStringLiteral("kestrova %1\n").arg(versionText());
        return PrintVersion;
    }
    if (parser.positionalArguments().size() > 1) {
        text = QStringLiteral("Only one archive can be opened.\n") + shown.helpText();
        return BadCommandLine;
    }
    return RunProgram;
}

CKestrovaApp::StartResult CKestrovaApp::start(const QStringList& arguments)
{
    // Before any password is typed: no core file, no attaching.
    (void)ProcessHardening::apply();
    QCommandLineParser parser;
    describeOptions(parser, false);
    if (!parser.parse(arguments)) {
        qWarning("%s", qPrintable(parser.errorText()));
        return Failed;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        qInfo("%s", qPrintable(parser.helpText()));
        return HandedOver;
    }
    const QCommandLineOption& settingsOption = ::settingsOption();

    m_settingsFile = parser.value(settingsOption);
    if (!m_settingsFile.isEmpty())
        m_settingsFile = QFileInfo(m_settingsFile).absoluteFilePath();
    CSettings::setStoreFile(m_settingsFile);
    const QStringList positional = parser.positionalArguments();
    const QString archivePath = positional.isEmpty() ? QString() : QFileInfo(positional.first()).absoluteFilePath();

    // 1. One instance per user and settings file.
    m_instance = std::make_unique<CSingleInstance>(instanceKey(m_settingsFile));
    if (!m_instance->becomePrimary(archivePath))
        return HandedOver;
    connect(m_instance.get(), &CSingleInstance::activationRequested, this, &CKestrovaApp::onActivationRequested);
    connect(m_instance.get(), &CSingleInstance::openRequested, this, &CKestrovaApp::onOpenRequested);

    // Ending by a signal keeps the unsaved changes. Watched before the
    // archive opens, so that no signal finds the program without its handler
    // once anything of the archive is in memory.
    m_signalWatcher = std::make_unique<CSignalWatcher>();
    connect(m_signalWatcher.get(), &CSignalWatcher::terminationRequested, this, &CKestrovaApp::onTerminationRequested);
    (void)m_signalWatcher->watch();

    // 3. and 4. The document, which makes the frame during its first
    // initialisation.
    m_document = std::make_unique<CKestrovaMenu>();
    m_document->setFrameFactory([](CKestrovaMenu& document) { return new CMainFrame(document); });
    if (!archivePath.isEmpty()) {
        // An archive named on the command line is opened as Open does.
        (void)m_document->openRemembered(archivePath);
    } else {
        m_document->initialiseDocument();
    }

    // Locking with the desktop: screen lock and sleep (each by its setting),
    // and the desktop's idle time for the idle autolock.
    m_lockWatcher = std::make_unique<CSessionLockWatcher>();
    followDesktopLocks(*m_lockWatcher, *m_document);
    m_lockWatcher->watch();
    m_document->setIdleTimeProvider(std::make_unique<CDesktopIdleTime>());

    // 5.
    QMainWindow* window = m_document->mainWindow();
    if (!window)
        return Failed;
    window->show();
    return Started;
}

QMainWindow* CKestrovaApp::mainWindow() const
{
    return m_document ? m_document->mainWindow() : nullptr;
}

void CKestrovaApp::onActivationRequested()
{
    QWidget* modal = QApplication::activeModalWidget();
    bringToFront(mainWindow());
    if (modal)
        bringToFront(modal);
}

void CKestrovaApp::onOpenRequested(const QString& path)
{
    onActivationRequested();
    if (!m_document)
        return;
    // A dialog of this instance is open (or a save runs): the archive is
    // opened once it is done.
    if (QApplication::activeModalWidget() || m_document->isSaving()) {
        QTimer::singleShot(kRequestRetryMs, this, [this, path]() { onOpenRequested(path); });
        return;
    }
    m_document->openArchiveFile(path);
}

void CKestrovaApp::onTerminationRequested()
{
    if (!m_document) {
        QCoreApplication::exit(0);
        return;
    }
    // A save finishes first; open windows close as cancelled, and their
    // callers unwind before the archive is kept.
    if (m_document->isSaving() || CDialogCloser::closeModalWindows() > 0 ||
        QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(kSignalRetryMs, this, &CKestrovaApp::onTerminationRequested);
        return;
    }
    const bool kept = m_document->endWithoutQuestions();
    if (!kept)
        qWarning("kestrova: the unsaved changes could not be kept in %s", qPrintable(m_document->recoveryPath()));
    QCoreApplication::exit(kept ? 0 : 1);
}
