#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class CKestrovaMenu;
class CKestrovaDoc;
class CSessionLockWatcher;
class CSignalWatcher;
class CSingleInstance;
class QMainWindow;

// The application object: parses the command line, makes sure one instance
// runs per user and settings file, creates the single document with its main
// frame, and keeps the toolbars' Save and UpLevel buttons current on idle.
//
// Command line: kestrova [--settings FILE] [ARCHIVE]
class CKestrovaApp : public QObject {
    Q_OBJECT
public:
    // The result of start().
    enum StartResult { Started, HandedOver, Failed };

    explicit CKestrovaApp(QObject* parent = nullptr);
    ~CKestrovaApp() override;

    // Runs the start-up: single instance (a running instance is brought to
    // the front, or asked to open ARCHIVE, and HandedOver is returned), the
    // settings file, the document and its initialisation, the main window
    // shown. Arguments as QCoreApplication::arguments() gives them.
    StartResult start(const QStringList& arguments);

    CKestrovaMenu* document() const { return m_document.get(); }
    QMainWindow* mainWindow() const;
    // The settings file given with --settings (empty for the default).
    const QString& settingsFile() const noexcept { return m_settingsFile; }

    // What the command line asks for before any window exists.
    enum CommandLineAction { RunProgram, PrintHelp, PrintVersion, BadCommandLine };
    // Reads the command line as main() gets it (Qt's own options such as
    // -platform are accepted and left to Qt). For PrintHelp and
    // PrintVersion, text is what goes to standard output; for
    // BadCommandLine, what goes to standard error (the error and the usage).
    static CommandLineAction preflight(const QStringList& arguments, QString& text);
    // The program's version as --version and the about box show it.
    static QString versionText();

    // The single-instance key for a settings file: one running program per
    // user and settings file.
    static QString instanceKey(const QString& settingsFile);
    // Lets the desktop's screen lock and sleep lock the document's archive
    // (each as its setting says); the computer is let go to sleep once the
    // lock is done.
    static void followDesktopLocks(CSessionLockWatcher& watcher, CKestrovaDoc& document);

private:
    void onActivationRequested();
    void onOpenRequested(const QString& path);
    // SIGTERM, SIGINT, SIGHUP: the program ends as the session's end does,
    // without a question (open dialogs close as cancelled first).
    void onTerminationRequested();

    std::unique_ptr<CKestrovaMenu> m_document;
    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<CSessionLockWatcher> m_lockWatcher;
    std::unique_ptr<CSignalWatcher> m_signalWatcher;
    QString m_settingsFile;
};
