#pragma once

#include <QDateTime>
#include <QFont>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Common/DataLib/ByteBuffer.h"
#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/DataLib.h"
#include "app/CSettings.h"
#include "app/CTimer.h"
#include "app/CSelection.h"
#include "app/SelectionKinds.h"

class CArchiveWatcher;
class CFrameServices;
class CIdleTimeProvider;
class CInputActivityFilter;
class CKestrovaMenu;
class CSoundPlayer;
class QTranslator;
class QWidget;
class Item;

// The single document of the application. It owns the archive, the language
// table and the settings, holds the selection state the views fill in, and
// drives the archive's life: initialisation at start-up and after New and
// Open, saving with a progress dialog, the autosave and autolock timers and
// the question about unsaved changes at exit.
//
// The views and the frame hear about changes through the signals below; the
// document never calls into a view.
class CKestrovaDoc : public QObject {
    Q_OBJECT
public:
    // The selection's vocabulary (app/SelectionKinds.h), also by the
    // document's name: CKestrovaDoc::ViewList.
    using ViewKind = ::ViewKind;
    using NodeKind = ::NodeKind;
    using ChangeKind = ::ChangeKind;
    using ClipboardMode = ::ClipboardMode;
    using enum ::ViewKind;
    using enum ::NodeKind;
    using enum ::ChangeKind;
    using enum ::ClipboardMode;

    // The last change the tree still has to show (applied by the tree at its
    // next update, then reset to ChangeNone).
    struct PendingChange {
        int kind = ChangeNone;
        int32_t objectId = 0;
        int32_t parentId = 0;
        int icon = -1;
        int objectKind = 0;
        QString name;
    };

    // What is selected and shown (app/CSelection.h).
    using Selection = CSelection;

    using FrameFactory = std::function<QMainWindow*(CKestrovaMenu& document)>;

    explicit CKestrovaDoc(QObject* parent = nullptr);
    ~CKestrovaDoc() override;

    // --- owned parts ------------------------------------------------------------
    DataLib& archive() noexcept { return m_archive; }
    const DataLib& archive() const noexcept { return m_archive; }
    DLLang& language() noexcept { return m_language; }
    const DLLang& language() const noexcept { return m_language; }
    CSettings& settings() noexcept { return m_settings; }
    const CSettings& settings() const noexcept { return m_settings; }
    Selection& selection() noexcept { return m_selection; }
    const Selection& selection() const noexcept { return m_selection; }

    // The text of a language key ("-undefined-" when no table holds it).
    QString translate(const char16_t* key) const;
    QString translate(const QString& key) const;

    // --- settings -----------------------------------------------------------------
    // Every entry from the settings file, or all to their defaults.
    void loadSettings();
    // Remembers the pane layout (two panes 0, the list alone 1, the tree alone
    // 2; any other layout leaves the value as it is), then writes every entry.
    void saveSettings();
    void resetSettings();

    // --- folders --------------------------------------------------------------------
    // The program's folder (with a trailing "/"): beside the executable when
    // "Language" or "Forms" is there, else the installed data folder.
    static QString programFolder();
    static QString languageFolder();
    static QString formsFolder();
    static QString documentsFolder();
    // Tests point the program folder elsewhere; empty restores the search.
    static void setProgramFolder(const QString& folder);

    // --- lifecycle ------------------------------------------------------------------
    // Loads the settings, opens the archive named by OpenFile (or makes one
    // from the built-in forms), and the first time builds the user interface
    // (the main frame through the frame factory, the language, the timers).
    void initialiseDocument();
    // The built-in texts, then the chosen language file; relabels through
    // languageLoaded() and updates all views.
    void loadLanguage();
    // Opens the archive at the path as the Open command does: OpenFile names
    // it, the settings are written, the document is initialised. When it
    // cannot be opened (the message was shown, a new archive is in the
    // document) OpenFile goes back to what it named before. True when the
    // archive was opened.
    bool openRemembered(const QString& path);
    // The two-letter code of a language named as language files name
    // themselves ("Deutsch", "German": "de"); empty when unknown.
    static QString localeOfLanguage(const QString& languageName);
    // Saves with the progress dialog while the main window is disabled. An
    // empty path saves to the archive's own file (after the changed-on-disk
    // check). True when the archive was saved.
    bool saveWithProgress(const QString& path = QString());
    // Writes the settings and asks about unsaved changes: true when the
    // program may close.
    bool queryClose();
    // The program is being ended without a person to ask (SIGTERM, SIGINT,
    // SIGHUP): the settings are written and, when the archive has unsaved
    // changes, they are saved into the archive with AutoSave set (and the
    // file unchanged on disk), otherwise kept in the recovery file. Protected
    // content is encrypted there as in the archive; the file is readable by
    // its owner only. True when nothing was lost.
    bool endWithoutQuestions();
    // Where the unsaved changes of the archive are kept: beside its file
    // ("NAME.arch.recovery"), for an archive without a file in the documents
    // folder ("Recovered archive.arch.recovery").
    QString recoveryPath() const;
    // A recovery file left by an earlier run, for the archive now open (or
    // for one that had no file), is offered: restore (the changes are
    // written into the archive file and opened), discard, or decide later.
    void offerRecovery();
    // Plays the item's sound from memory, asynchronously; nothing when it has
    // none or it cannot be read.
    void playItemSound(const Item& item);
    // Stops the sound started by playItemSound, if it still plays.
    void stopItemSound();
    // The bytes of the sound last started by playItemSound.
    const ByteBuffer& soundBuffer() const noexcept { return m_soundBuffer; }

    bool isInitialised() const noexcept { return m_initialised; }
    bool openRequested() const noexcept { return m_openRequested; }
    void setOpenRequested(bool requested) noexcept { m_openRequested = requested; }
    // True while a save runs.
    bool isSaving() const noexcept { return m_saving; }

    // An item is being edited in the item view. commitEdits() asks the item
    // view (through commitEditsRequested) to store its edits.
    bool isEditing() const noexcept { return m_editing; }
    void setEditing(bool editing) noexcept { m_editing = editing; }
    void commitEdits();

    // The archive is bound to a file (saved or opened).
    bool hasFile() const;
    // The archive's file: folder and name joined; empty without file.
    QString archivePath() const;
    // The path names the archive's file (links and "." or ".." resolved).
    bool isArchiveFile(const QString& path) const;
    // The root node's text: the file title up to its first "."; empty for a
    // new archive (the tree then shows its "new archive" text).
    const QString& archiveTitle() const noexcept { return m_archiveTitle; }
    void setArchiveTitle(const QString& title);
    // The file name of the path up to its first ".".
    static QString titleFromPath(const QString& path);

    // --- protected identifiers --------------------------------------------------------
    const std::vector<int32_t>& protectedIds() const noexcept { return m_protectedIds; }
    bool isProtectedId(int32_t id) const;
    void refreshProtectedIds();
    // The archive holds protected content that cannot be read now: locked
    // items, or protected content while no password is held.
    bool isArchiveLocked() const;
    // The object is protected and the archive locked: commands on it ask for
    // the password first.
    bool needsPassword(int32_t id) const;

    // --- the pending change of the tree -----------------------------------------------
    const PendingChange& pendingChange() const noexcept { return m_pendingChange; }
    void setPendingChange(const PendingChange& change) { m_pendingChange = change; }
    void resetPendingChange() { m_pendingChange = PendingChange(); }

    // --- views and frame ------------------------------------------------------------------
    // Asks every view to show the model again (viewsUpdateRequested).
    void updateAllViews();
    // Makes the main frame during the first initialisation; without a factory
    // the document runs without a window (tests of the lifecycle).
    void setFrameFactory(FrameFactory factory) { m_frameFactory = std::move(factory); }
    QMainWindow* mainWindow() const { return m_mainWindow; }
    // What dialogs may ask of the main window; nullptr without one.
    CFrameServices* frameServices() const;
    // Parent for message boxes and dialogs.
    QWidget* dialogParent() const;
    // "MS Sans Serif", height 13, weight 400.
    const QFont& dialogFont() const noexcept { return m_dialogFont; }
    // Language files found in the language folder by the last loadLanguage.
    const std::vector<DLLang::LanguageEntry>& languagesFound() const noexcept { return m_languagesFound; }

    // --- timers -------------------------------------------------------------------------------
    // Starts the autosave timer when AutoSave is set and the autolock timer
    // when AutoLock is set, each with its minutes from the settings; stops
    // those whose setting is clear.
    void startTimers();
    void stopTimers();
    CTimer& autoSaveTimer() noexcept { return m_autoSaveTimer; }
    CTimer& autoLockTimer() noexcept { return m_autoLockTimer; }
    // Restarts the autolock timer (every user input does this while AutoLock
    // is set).
    void restartAutoLockTimer();
    // The desktop's idle time: when the autolock timer runs out (no input to
    // this program for AutoLockMinutes), the archive locks only when the
    // desktop was left alone as long too; otherwise the timer runs on for
    // the rest. Without a provider (or when it cannot tell) the program's
    // own input alone counts.
    void setIdleTimeProvider(std::unique_ptr<CIdleTimeProvider> provider);
    CIdleTimeProvider* idleTimeProvider() const noexcept { return m_idleTime.get(); }
    // A lock is due and follows as soon as the open windows are closed or
    // the running save is done.
    bool isLockPending() const noexcept { return m_lockPending; }
    // Milliseconds per settings minute (60000); tests shorten it.
    static void setMillisecondsPerMinute(int milliseconds);
    static int millisecondsPerMinute();

    // The archive's file on disk as last opened or saved (for the
    // changed-on-disk check before saving over it).

    // --- the archive's file changed by another program ---------------------------------
    // The file is watched while the archive has one. When it changes and
    // nothing is unsaved, the archive is reloaded in place; with unsaved
    // changes diskChangeNoticed() asks the frame to offer Merge, Reload and
    // Keep mine.
    CArchiveWatcher* fileWatcher() const noexcept { return m_watcher.get(); }
    // The file on disk is no longer the one opened or last saved here.
    bool fileChangedOnDisk();
    // The modification time of the file at the archive's path (invalid when
    // there is none).
    QDateTime fileTimeOnDisk() const;
    // A change on disk waits for the user's answer (the bar is shown).
    bool isDiskChangePending() const noexcept { return m_diskChangePending; }
    // Reads the file again in place of the archive (unsaved changes are
    // dropped): selection and expansion stay where their records still
    // exist, protected content opens again only when it was open and the
    // password still fits. False when the file cannot be read (the archive
    // stays as it was).
    bool reloadFromDisk();
    // Combines the file on disk with the archive (three-way, from the version
    // read), asking for passwords as needed, saves the result and shows what
    // was merged (unless quiet). False when cancelled or failed.
    bool mergeWithDisk(bool quiet = false);
    // The changes here are kept as they are; the next save asks.
    void keepMine();
    // Looks at the file now (the watcher's report).
    void onArchiveFileChanged();

signals:
    // Every view shows the model again.
    void viewsUpdateRequested();
    // A different archive is in the document (New, Open): views rebuild from
    // scratch and the tree selects its root.
    void archiveReplaced();
    // The language table changed: menus, toolbars and views relabel.
    void languageLoaded();
    // The item view stores the edits of the shown item now.
    void commitEditsRequested();
    // The archive was locked or unlocked.
    void lockStateChanged();
    // The archive title changed (root node text).
    void archiveTitleChanged();
    // The archive's file changed on disk while changes are unsaved here.
    void diskChangeNoticed();
    // That change was answered (merged, reloaded or kept).
    void diskChangeSettled();
    // The records are about to be replaced by those read from the file
    // (views remember what they show) / have been (views show them again).
    void archiveAboutToReload();
    void archiveReloaded();

public slots:
    void onAutoSaveTimer();
    void onAutoLockTimer();
    // The desktop locked the screen or the screen saver started: locks when
    // LockOnScreenLock is set.
    void onScreenLocked();
    // The computer is about to sleep: locks when LockBeforeSleep is set.
    void onSleepComing();

protected:
    // The Save command (exit question); returns true when saved.
    virtual bool runSave() = 0;
    // Save As from the autosave dialog and from the changed-on-disk question;
    // returns true when saved.
    virtual bool runSaveAs() = 0;
    // The Lock command (autolock, screen lock, sleep).
    virtual void runLock() = 0;

    // "\n\nThe system says: REASON." for the last failed file call of the
    // archive (or of another one read beside it), or nothing.
    QString systemReasonText() const { return systemReasonText(m_archive); }
    static QString systemReasonText(const DataLib& archive);
    // "Error opening Wallet !" with the file, the failure in words and its
    // code.
    static QString openFailureText(const QString& path, int code);
    // Once per folder and run: offers to remove the temporary files that
    // unfinished saves left beside the archive (LeftoverFiles).
    void offerLeftoverRemoval();
    // Whether the settings file took the last write of the settings; while
    // it did not, the next initialisation keeps the table here instead of
    // reading the file.
    void setSettingsStored(bool stored) noexcept { m_settingsStored = stored; }

private:
    // How often a deferred autosave looks whether it may run now.
    static constexpr int kDeferredRetryMs = 500;
    // How often a deferred lock looks whether the closed windows are gone.
    static constexpr int kLockRetryMs = 10;
    // Looks after which a lock runs under windows that cannot be closed
    // (about 300 ms).
    static constexpr int kLockUnwindRetries = 30;

    // A save runs or a modal dialog is open: timed work waits.
    bool busy() const;
    // Windows stand between the lock and the archive: modal windows (other
    // than those of a running autosave, which hold nothing of the model) or
    // windows closed but still unwinding.
    bool lockBlockedByWindows() const;
    // Runs the Lock command when the archive holds readable protected
    // content. Open modal windows are closed as cancelled first and the lock
    // follows once they are gone; a running save finishes first.
    void lockNow();
    void runDeferredWork();
    static void saveProgress(void* userData, int percent, const DLString& fileName);
    // Asks what to do about the changed file: QMessageBox::Apply merge with
    // it (the default), Yes replace it with this archive, No save under
    // another name, Cancel.
    int confirmChangedFile(const QString& path);
    // Merges without asking when nothing conflicts and no password is
    // needed; true when merged and saved.
    bool mergeQuietlyIfClean();

    void showMessage(int icon, const QString& text);

    DataLib m_archive;
    DLLang m_language;
    CSettings m_settings;
    Selection m_selection;
    PendingChange m_pendingChange;
    std::vector<int32_t> m_protectedIds;
    std::vector<DLLang::LanguageEntry> m_languagesFound;
    QString m_archiveTitle;
    QFont m_dialogFont;
    FrameFactory m_frameFactory;
    QPointer<QMainWindow> m_mainWindow;
    CTimer m_autoSaveTimer;
    QSet<QString> m_leftoversOffered;
    CTimer m_autoLockTimer;
    CTimer m_deferredTimer;
    std::unique_ptr<CArchiveWatcher> m_watcher;
    bool m_diskChangePending = false;
    bool m_merging = false;
    ByteBuffer m_soundBuffer;
    std::unique_ptr<CSoundPlayer> m_soundPlayer;
    std::unique_ptr<CInputActivityFilter> m_inputFilter;
    std::unique_ptr<CIdleTimeProvider> m_idleTime;
    QPointer<QWidget> m_progressDialog;
    bool m_openRequested = false;
    bool m_initialised = false;
    bool m_editing = false;
    bool m_saving = false;
    bool m_lockPending = false;
    // Looks of the pending lock that found only windows it cannot close.
    int m_lockUnwindWaits = 0;
    bool m_autoSavePending = false;
    // Nesting depth of onAutoSaveTimer (its windows are open).
    int m_autoSaveRunning = 0;
    // The settings file holds the table as it is here: the last write
    // succeeded (or nothing was written yet).
    bool m_settingsStored = true;
    // The last loadSettings found the whole table in the settings file (not
    // the first start).
    bool m_settingsFound = false;
    // Qt's own texts in the chosen language.
    std::unique_ptr<QTranslator> m_toolkitTranslator;
    void loadToolkitTranslations(const QString& languageName);
};
