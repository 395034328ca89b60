#include "app/CKestrovaDoc.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMainWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "Common/DataLib/ArchiveMerge.h"
#include "Common/DataLib/DLArchive.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/FileSystem.h"
#include "Common/DataLib/LeftoverFiles.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/MergeSummary.h"
#include "app/CArchiveWatcher.h"
#include "app/CDialogCloser.h"
#include "app/CFrameServices.h"
#include "app/CIdleTimeProvider.h"
#include "app/CInputActivityFilter.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/CRecentArchives.h"
#include "app/CSecretClipboard.h"
#include "app/CSoundPlayer.h"
#include "app/TextConversion.h"
#include "app/dialogs/CAutoSaveDlg.h"
#include "app/dialogs/CMergeSummaryDlg.h"
#include "app/dialogs/CNewPasswordDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/dialogs/CProgressDlg.h"

namespace {

// The built-in forms of a new archive, and the name that stands for them.
constexpr int kBuiltInFormsNumber = 156;
constexpr const char* kBuiltInFormsType = "XMLFORMS";
constexpr const char16_t* kBuiltInFormsName = u"English (Default)";

QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

int& millisecondsPerMinuteValue()
{
    static int value = 60000;
    return value;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool holdsProgramData(const QString& folder)
{
    return QFileInfo::exists(folder + QStringLiteral("Language")) ||
           QFileInfo::exists(folder + QStringLiteral("Forms"));
}

// The timer period of a setting in minutes; at least one minute, so that a
// zero or negative value cannot make the timer fire continuously.
int periodOf(int32_t minutes)
{
    const qint64 period = qint64(std::max<int32_t>(minutes, 1)) * CKestrovaDoc::millisecondsPerMinute();
    return static_cast<int>(std::min<qint64>(period, std::numeric_limits<int>::max()));
}

// The file title up to its first ".".
QString titleOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool samePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo left(a);
    const QFileInfo right(b);
    const QString canonicalLeft = left.canonicalFilePath();
    const QString canonicalRight = right.canonicalFilePath();
    if (!canonicalLeft.isEmpty() && !canonicalRight.isEmpty())
        return canonicalLeft == canonicalRight;
    return QDir::cleanPath(left.absoluteFilePath()) == QDir::cleanPath(right.absoluteFilePath());
}

} // namespace

CKestrovaDoc::CKestrovaDoc(QObject* parent) : QObject(parent), m_dialogFont(QStringLiteral("MS Sans Serif"))
{
    m_dialogFont.setPixelSize(13);
    m_dialogFont.setWeight(QFont::Normal);
    // Texts are available before the first initialisation loads the language.
    (void)m_language.loadBuiltIn();
    // An archive given its first password gets strong protection unless the
    // user chooses the compatible format.
    m_archive.setFirstPasswordFormat(2);
    m_autoSaveTimer.setObjectName(QStringLiteral("autoSaveTimer"));
    m_autoLockTimer.setObjectName(QStringLiteral("autoLockTimer"));
    connect(&m_autoSaveTimer, &CTimer::timeout, this, &CKestrovaDoc::onAutoSaveTimer);
    connect(&m_autoLockTimer, &CTimer::timeout, this, &CKestrovaDoc::onAutoLockTimer);
    m_deferredTimer.setInterval(kDeferredRetryMs);
    connect(&m_deferredTimer, &CTimer::timeout, this, &CKestrovaDoc::runDeferredWork);
    m_watcher = std::make_unique<CArchiveWatcher>();
    connect(m_watcher.get(), &CArchiveWatcher::fileChanged, this, &CKestrovaDoc::onArchiveFileChanged);
}

CKestrovaDoc::~CKestrovaDoc()
{
    if (m_inputFilter && qApp)
        qApp->removeEventFilter(m_inputFilter.get());
    m_autoSaveTimer.stop();
    m_autoLockTimer.stop();
    delete m_mainWindow.data();
}

// --- texts --------------------------------------------------------------------------------

QString CKestrovaDoc::translate(const char16_t* key) const
{
    return toQString(m_language.translate(key));
}

QString CKestrovaDoc::translate(const QString& key) const
{
    return toQString(m_language.translate(toDLString(key)));
}

// --- settings -------------------------------------------------------------------------------

void CKestrovaDoc::loadSettings()
{
    const std::unique_ptr<QSettings> store = CSettings::openStore();
    m_settingsFound = m_settings.load(*store);
    m_settingsStored = true;
}

void CKestrovaDoc::saveSettings()
{
    const int pane0 = m_selection.pane0();
    const int pane1 = m_selection.pane1();
    if (pane0 == ViewTree && pane1 != ViewNone)
        m_settings.setNumber(CSettings::ShowFullScreenView, 0);
    else if (pane0 == ViewList && pane1 == ViewNone)
        m_settings.setNumber(CSettings::ShowFullScreenView, 1);
    else if (pane0 == ViewTree && pane1 == ViewNone)
        m_settings.setNumber(CSettings::ShowFullScreenView, 2);
    const std::unique_ptr<QSettings> store = CSettings::openStore();
    m_settings.save(*store);
    m_settingsStored = store->status() == QSettings::NoError;
}

void CKestrovaDoc::resetSettings()
{
    m_settings.resetToDefaults();
}

// --- folders --------------------------------------------------------------------------------

QString CKestrovaDoc::programFolder()
{
    if (!programFolderOverride().isEmpty())
        return withSlash(programFolderOverride());
    const QString beside = withSlash(QCoreApplication::applicationDirPath());
    if (holdsProgramData(beside))
        return beside;
    const QString installed = withSlash(QDir::cleanPath(beside + QStringLiteral("../share/kestrova")));
    if (holdsProgramData(installed))
        return installed;
    const QString located = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("kestrova"),
                                                   QStandardPaths::LocateDirectory);
    if (!located.isEmpty() && holdsProgramData(withSlash(located)))
        return withSlash(located);
    return beside;
}

QString CKestrovaDoc::languageFolder()
{
    return programFolder() + QStringLiteral("Language");
}

QString CKestrovaDoc::formsFolder()
{
    return programFolder() + QStringLiteral("Forms");
}

QString CKestrovaDoc::documentsFolder()
{
    return CSettings::documentsFolder();
}

void CKestrovaDoc::setProgramFolder(const QString& folder)
{
    programFolderOverride() = folder;
}

// --- lifecycle --------------------------------------------------------------------------------

void CKestrovaDoc::initialiseDocument()
{
    const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    // A settings file that could not be written holds older values than the
    // table here (or none): reading it would undo the last changes, among
    // them the archive just chosen to be opened.
    if (m_settingsStored) {
        resetSettings();
        loadSettings();
    }
    m_selection.clearClipboard();
    m_editing = false;
    m_selection.setShownItemEditing(false);
    m_selection.setShownItemUnsaved(false);
    resetPendingChange();

    if (!m_archive.isNewArchive() || m_openRequested) {
        const QString path = m_settings.text(CSettings::OpenFile);
        QString title;
        if (!path.isEmpty()) {
            const int rc = m_archive.openArchive(toDLString(path));
            // The first start names the sample archive of the documents
            // folder, which does not exist yet: it is made without a word.
            const bool firstStart =
                !m_settingsFound && path == CSettings::defaultOpenFile() && !QFileInfo::exists(path);
            if (rc == DL_FILE_ERROR && firstStart) {
                (void)m_archive.newArchive(true, DLString(kBuiltInFormsName), kBuiltInFormsNumber, kBuiltInFormsType);
            } else if (rc == DL_FILE_ERROR) {
                // The cursor must not hide the question.
                if (cursor)
                    QGuiApplication::restoreOverrideCursor();
                // A file that is not there needs no reason; one that cannot
                // be read ("permission denied") does.
                showMessage(QMessageBox::Warning,
                            QStringLiteral("Error opening file %1 . New archive will be created").arg(path) +
                                (m_archive.lastSystemError() == ENOENT ? QString() : systemReasonText()));
                if (cursor)
                    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                (void)m_archive.newArchive(true, DLString(kBuiltInFormsName), kBuiltInFormsNumber, kBuiltInFormsType);
            } else if (rc != DL_OK) {
                if (cursor)
                    QGuiApplication::restoreOverrideCursor();
                showMessage(QMessageBox::Critical, openFailureText(path, rc) + systemReasonText());
                if (cursor)
                    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
                // A failed open leaves nothing of the file in the archive, not
                // even its forms; a new archive of the built-in forms, not bound
                // to the damaged file, lets the user go on working. The file
                // itself stays as it is.
                (void)m_archive.newArchive(true, DLString(kBuiltInFormsName), kBuiltInFormsNumber, kBuiltInFormsType);
            } else {
                title = titleOf(path);
                CRecentArchives::add(path);
            }
        } else {
            (void)m_archive.newArchive(true, DLString(kBuiltInFormsName), kBuiltInFormsNumber, kBuiltInFormsType);
        }
        m_archiveTitle = title;
    }
    if (m_archive.isNewArchive())
        m_archiveTitle.clear();
    m_watcher->watch(hasFile() ? archivePath() : QString());
    if (m_diskChangePending) {
        m_diskChangePending = false;
        emit diskChangeSettled();
    }
    refreshProtectedIds();

    if (!m_initialised) {
        if (m_frameFactory)
            m_mainWindow = m_frameFactory(static_cast<CKestrovaMenu&>(*this));
        loadLanguage();
        // Changes kept when an earlier run was ended come back first.
        if (cursor)
            QGuiApplication::restoreOverrideCursor();
        offerRecovery();
        if (cursor)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (qApp && !m_inputFilter) {
            m_inputFilter = std::make_unique<CInputActivityFilter>([this]() { restartAutoLockTimer(); });
            qApp->installEventFilter(m_inputFilter.get());
        }
        m_initialised = true;
    }
    // The timers follow the settings just read, also those stopped on the
    // way (an autosave question closed without an answer); an autosave
    // waiting for a dialog belonged to the archive that was there before.
    m_autoSavePending = false;
    startTimers();

    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    emit archiveTitleChanged();
    emit archiveReplaced();
    offerLeftoverRemoval();
}

void CKestrovaDoc::offerLeftoverRemoval()
{
    if (!hasFile())
        return;
    const QString folder = QFileInfo(QFileInfo(archivePath()).canonicalFilePath()).absolutePath();
    if (folder.isEmpty() || m_leftoversOffered.contains(folder))
        return;
    FileSystem& files = m_archive.fileSystem();
    const std::vector<std::string> names = LeftoverFiles::find(files, folder.toStdString());
    if (names.empty())
        return;
    // Asked once per folder and run, whatever the answer.
    m_leftoversOffered.insert(folder);
    QStringList listed;
    for (const std::string& name : names)
        listed << QString::fromStdString(name);
    const QString text = translate(u"STR_LEFTOVER_QUESTION")
                             .arg(QDir::toNativeSeparators(folder))
                             .arg(names.size())
                             .arg(listed.join(QLatin1Char('\n')));
    if (CPrompt::message(dialogParent(), QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No) != QMessageBox::Yes)
        return;
    QStringList failed;
    for (const std::string& name : names) {
        if (const int error = LeftoverFiles::remove(files, folder.toStdString(), name); error != 0)
            failed << QStringLiteral("%1: %2").arg(QString::fromStdString(name),
                                                   QString::fromStdString(FileSystem::systemReason(error)));
    }
    if (!failed.isEmpty())
        showMessage(QMessageBox::Warning, translate(u"STR_LEFTOVER_FAILED").arg(failed.join(QLatin1Char('\n'))));
}

void CKestrovaDoc::loadLanguage()
{
    (void)m_language.loadBuiltIn(DLLang::kBuiltInResourceId, DLLang::kBuiltInResourceType);
    m_language.forgetLanguage();
    m_languagesFound = m_language.listLanguageFiles(toDLString(languageFolder()));
    const DLString wanted = toDLString(m_settings.text(CSettings::LanguageName));
    const auto chosen = std::find_if(m_languagesFound.begin(), m_languagesFound.end(),
                                     [&wanted](const DLLang::LanguageEntry& entry) { return entry.name == wanted; });
    if (chosen != m_languagesFound.end() && m_language.loadLanguageFile(chosen->path) != DL_OK) {
        // Whatever was read before the failure goes too: the built-in
        // texts stay alone.
        m_language.forgetLanguage();
        showMessage(QMessageBox::Warning, QStringLiteral("Cannot read from lang file"));
    }
    loadToolkitTranslations(chosen != m_languagesFound.end() ? m_settings.text(CSettings::LanguageName) : QString());
    emit languageLoaded();
    updateAllViews();
}

QString CKestrovaDoc::localeOfLanguage(const QString& languageName)
{
    if (languageName.isEmpty())
        return QString();
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const QLocale locale(static_cast<QLocale::Language>(value));
        if (locale.language() == QLocale::C)
            continue;
        if (locale.nativeLanguageName().compare(languageName, Qt::CaseInsensitive) == 0 ||
            QLocale::languageToString(locale.language()).compare(languageName, Qt::CaseInsensitive) == 0)
            return locale.name().section(QLatin1Char('_'), 0, 0);
    }
    return QString();
}

void CKestrovaDoc::loadToolkitTranslations(const QString& languageName)
{
    // Qt's own texts (the buttons of message boxes, the file dialog) follow
    // the language of the program, from Qt's translations.
    if (!qApp)
        return;
    if (m_toolkitTranslator) {
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
        m_toolkitTranslator.reset();
    }
    const QString code = localeOfLanguage(languageName);
    if (code.isEmpty() || code == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    m_toolkitTranslator = std::move(translator);
}

bool CKestrovaDoc::openRemembered(const QString& path)
{
    if (!m_initialised && m_settingsStored)
        loadSettings();
    const QString previous = m_settings.text(CSettings::OpenFile);
    m_settings.setText(CSettings::OpenFile, path);
    saveSettings();
    m_openRequested = true;
    initialiseDocument();
    m_openRequested = false;
    if (hasFile())
        return true;
    // The file could not be opened: the next start opens what it opened
    // before, not the file that failed.
    CRecentArchives::remove(path);
    m_settings.setText(CSettings::OpenFile, previous);
    saveSettings();
    return false;
}

bool CKestrovaDoc::saveWithProgress(const QString& path)
{
    if (m_saving)
        return false;

    // The file on disk is still the version opened or last saved? (The
    // library looks again under the archive's lock, and refuses when it
    // changed in between.)
    const QString target = path.isEmpty() ? archivePath() : path;
    DataLib::ChangedFile changedFile = DataLib::ChangedFile::Refuse;
    bool changed = false;
    if (hasFile() && samePath(target, archivePath()) && m_archive.archiveChangedOnDisk(changed) == DL_OK && changed) {
        switch (confirmChangedFile(target)) {
        case QMessageBox::Apply: return mergeWithDisk();
        case QMessageBox::Yes: changedFile = DataLib::ChangedFile::Replace; break;
        case QMessageBox::No: return runSaveAs();
        default: return false;
        }
    }

    m_saving = true;
    // The program's own writes are not another program's change.
    m_watcher->pause();
    const auto resumeWatching = qScopeGuard([this] { m_watcher->resume(); });
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QWidget* window = m_mainWindow.data();

    auto* progress = new CProgressDlg(m_archive, m_language, window);
    progress->setAttribute(Qt::WA_DeleteOnClose, false);
    m_progressDialog = progress;
    // The dialog registers itself for the progress reports; the document's
    // callback passes them on and keeps the screen alive between pieces.
    m_archive.setProgressCallback(&CKestrovaDoc::saveProgress);
    m_archive.setProgressUserData(this);
    progress->show();
    if (window)
        window->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    if (m_editing)
        commitEdits();

    const int rc =
        path.isEmpty() ? m_archive.saveArchive(changedFile) : m_archive.saveArchiveAs(toDLString(path), changedFile);

    m_archive.setProgressCallback(nullptr);
    m_archive.setProgressUserData(nullptr);
    if (window)
        window->setEnabled(true);
    delete progress;
    m_progressDialog.clear();
    if (focus)
        focus->setFocus();
    m_saving = false;

    if (rc == DL_OK) {
        // Save As binds the archive to another file.
        m_watcher->watch(archivePath());
        // The autosave question of an archive without a file stops autosave
        // until the archive has one: now it has.
        if (m_settings.flag(CSettings::AutoSave) && !m_autoSaveTimer.isActive())
            m_autoSaveTimer.start(periodOf(m_settings.number(CSettings::AutoSaveMinutes)));
    } else {
        // Shown once the window takes input again, so that the box can be
        // answered.
        showMessage(QMessageBox::Critical,
                    (path.isEmpty() ? QStringLiteral("Error during save") : QStringLiteral("Error during save as")) +
                        QStringLiteral("\n\n%1 (code %2)").arg(QString::fromUtf8(errorMessage(rc))).arg(rc) +
                        systemReasonText());
    }
    // Saving protected content re-reads it: the views show it again.
    refreshProtectedIds();
    updateAllViews();
    runDeferredWork();
    return rc == DL_OK;
}

void CKestrovaDoc::saveProgress(void* userData, int percent, const DLString& fileName)
{
    auto* document = static_cast<CKestrovaDoc*>(userData);
    if (!document)
        return;
    if (auto* progress = qobject_cast<CProgressDlg*>(document->m_progressDialog.data()))
        CProgressDlg::progressCallback(progress, percent, fileName);
    // The main window is disabled: only painting, timers and the like run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool CKestrovaDoc::queryClose()
{
    if (m_saving)
        return false;
    saveSettings();
    if (!m_archive.isModified() && !m_editing)
        return true;
    switch (CPrompt::message(dialogParent(), QMessageBox::Warning, translate(u"STR_MESSAGE_APPEXIT_DATANOTSAVE"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        // A save that failed or was cancelled keeps the program running, so
        // that the changes are not lost.
        return runSave();
    case QMessageBox::No: return true;
    default: return false;
    }
}

bool CKestrovaDoc::endWithoutQuestions()
{
    if (m_editing)
        commitEdits();
    saveSettings();
    if (!m_archive.isModified())
        return true;
    if (m_settings.flag(CSettings::AutoSave) && hasFile() && m_archive.saveArchive() == DL_OK)
        return true;
    // A recovery file of its own, never one left from before (which could
    // carry other permissions).
    const QString path = recoveryPath();
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    if (m_archive.saveArchiveAs(toDLString(path)) != DL_OK)
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString CKestrovaDoc::recoveryPath() const
{
    const QString base = hasFile() ? archivePath() : documentsFolder() + QStringLiteral("Recovered archive.arch");
    return base + QStringLiteral(".recovery");
}

void CKestrovaDoc::offerRecovery()
{
    QStringList candidates;
    if (hasFile())
        candidates << recoveryPath();
    candidates << documentsFolder() + QStringLiteral("Recovered archive.arch.recovery");
    candidates.removeDuplicates();
    for (const QString& recovery : candidates) {
        if (!QFileInfo::exists(recovery))
            continue;
        const QString archive = recovery.chopped(int(QStringLiteral(".recovery").size()));
        const QString when = QLocale().toString(QFileInfo(recovery).lastModified(), QLocale::ShortFormat);
        const QString text = translate(u"STR_RECOVERY_OFFER")
                                 .replace(QStringLiteral("%1"), QDir::toNativeSeparators(archive))
                                 .replace(QStringLiteral("%2"), when)
                                 .replace(QStringLiteral("%3"), QDir::toNativeSeparators(recovery));
        const int answer = CPrompt::message(dialogParent(), QMessageBox::Question, text,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::No) {
            (void)QFile::remove(recovery);
            continue;
        }
        if (answer != QMessageBox::Yes)
            continue;
        // The recovered archive replaces the file it was kept for, and is
        // then the archive open here.
        const int opened = m_archive.openArchive(toDLString(recovery));
        const int saved =
            opened == DL_OK ? m_archive.saveArchiveAs(toDLString(archive), DataLib::ChangedFile::Replace) : opened;
        if (saved != DL_OK) {
            showMessage(QMessageBox::Critical, openFailureText(recovery, saved));
            const QString remembered = m_settings.text(CSettings::OpenFile);
            if (remembered.isEmpty() || m_archive.openArchive(toDLString(remembered)) != DL_OK)
                (void)m_archive.newArchive(true, DLString(kBuiltInFormsName), kBuiltInFormsNumber, kBuiltInFormsType);
            continue;
        }
        (void)QFile::remove(recovery);
        m_settings.setText(CSettings::OpenFile, archive);
        saveSettings();
        CRecentArchives::add(archive);
        m_archiveTitle = titleOf(archive);
        refreshProtectedIds();
        break;
    }
}

void CKestrovaDoc::playItemSound(const Item& item)
{
    const int32_t sound = item.sound();
    if (sound == 0)
        return;
    ByteBuffer bytes;
    if (m_archive.getFileContent(sound, bytes) != DL_OK || bytes.empty())
        return;
    m_soundBuffer.swap(bytes);
    if (!m_soundPlayer)
        m_soundPlayer = std::make_unique<CSoundPlayer>();
    (void)m_soundPlayer->play(
        QByteArray(reinterpret_cast<const char*>(m_soundBuffer.data()), static_cast<qsizetype>(m_soundBuffer.size())));
}

void CKestrovaDoc::stopItemSound()
{
    if (m_soundPlayer)
        m_soundPlayer->stop();
}

void CKestrovaDoc::commitEdits()
{
    emit commitEditsRequested();
}

bool CKestrovaDoc::hasFile() const
{
    return !m_archive.isNewArchive() && !m_archive.archiveFileName().isEmpty();
}

QString CKestrovaDoc::archivePath() const
{
    if (m_archive.archiveFileName().isEmpty())
        return QString();
    return toQString(DLArchive::joinPath(m_archive.archiveDirectory(), m_archive.archiveFileName()));
}

bool CKestrovaDoc::isArchiveFile(const QString& path) const
{
    return samePath(path, archivePath());
}

void CKestrovaDoc::setArchiveTitle(const QString& title)
{
    if (m_archiveTitle == title)
        return;
    m_archiveTitle = title;
    emit archiveTitleChanged();
}

QString CKestrovaDoc::titleFromPath(const QString& path)
{
    return titleOf(path);
}

// --- protected identifiers ---------------------------------------------------------------------

bool CKestrovaDoc::isProtectedId(int32_t id) const
{
    return std::find(m_protectedIds.begin(), m_protectedIds.end(), id) != m_protectedIds.end();
}

void CKestrovaDoc::refreshProtectedIds()
{
    m_protectedIds = m_archive.protectedIds();
}

bool CKestrovaDoc::isArchiveLocked() const
{
    if (!m_archive.hasProtectedContent())
        return false;
    return m_archive.isLocked() || m_archive.currentPassword().isEmpty();
}

bool CKestrovaDoc::needsPassword(int32_t id) const
{
    return isProtectedId(id) && isArchiveLocked();
}

// --- views and frame -------------------------------------------------------------------------------

void CKestrovaDoc::updateAllViews()
{
    emit viewsUpdateRequested();
}

CFrameServices* CKestrovaDoc::frameServices() const
{
    return dynamic_cast<CFrameServices*>(m_mainWindow.data());
}

QWidget* CKestrovaDoc::dialogParent() const
{
    if (m_mainWindow)
        return m_mainWindow.data();
    return QApplication::activeWindow();
}

void CKestrovaDoc::showMessage(int icon, const QString& text)
{
    (void)CPrompt::message(dialogParent(), static_cast<QMessageBox::Icon>(icon), text, QMessageBox::Ok);
}

int CKestrovaDoc::confirmChangedFile(const QString& path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    const QString when =
        modified.isValid()
            ? translate(u"STR_CHANGEDFILE_AT").arg(QLocale().toString(modified.toLocalTime(), QLocale::LongFormat))
            : translate(u"STR_CHANGEDFILE_GONE");
    const QString text = translate(u"STR_CHANGEDFILE_QUESTION").arg(QDir::toNativeSeparators(path), when);
    return CPrompt::message(dialogParent(), QMessageBox::Warning, text,
                            QMessageBox::Apply | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                            QMessageBox::Apply, QString(),
                            {{QMessageBox::Apply, translate(u"ID_BTN_CHANGEDFILE_MERGE")},
                             {QMessageBox::Yes, translate(u"ID_BTN_CHANGEDFILE_REPLACE")},
                             {QMessageBox::No, translate(u"ID_BTN_CHANGEDFILE_SAVEAS")}});
}

// --- the archive's file changed by another program --------------------------------------------------

bool CKestrovaDoc::fileChangedOnDisk()
{
    bool changed = false;
    return hasFile() && m_archive.archiveChangedOnDisk(changed) == DL_OK && changed;
}

QDateTime CKestrovaDoc::fileTimeOnDisk() const
{
    const QFileInfo info(archivePath());
    return info.exists() ? info.lastModified() : QDateTime();
}

void CKestrovaDoc::onArchiveFileChanged()
{
    if (!hasFile() || m_merging)
        return;
    if (busy()) {
        // A save runs or a window is open: looked at once it is done.
        QTimer::singleShot(kDeferredRetryMs, this, &CKestrovaDoc::onArchiveFileChanged);
        return;
    }
    // A file removed for a moment (a writer between two steps) is looked at
    // again when it is back; the save asks about a file that stays away.
    if (!fileChangedOnDisk() || !QFileInfo::exists(archivePath()))
        return;
    if (!m_archive.isModified() && !m_editing) {
        (void)reloadFromDisk();
        return;
    }
    if (!m_diskChangePending) {
        m_diskChangePending = true;
        emit diskChangeNoticed();
    }
}

bool CKestrovaDoc::reloadFromDisk()
{
    if (m_saving || m_merging || !hasFile())
        return false;
    const QString path = archivePath();
    {
        // The archive here stays when the file cannot be read.
        DataLib probe;
        const int rc = probe.openArchive(toDLString(path));
        if (rc != DL_OK) {
            showMessage(QMessageBox::Critical,
                        QStringLiteral("The archive file\n%1\nwas changed by another program and cannot be read "
                                       "(error #%2). The archive here stays as it is.")
                                .arg(QDir::toNativeSeparators(path), QString::number(rc)) +
                            systemReasonText(probe));
            return false;
        }
    }
    const bool wasOpen = m_archive.hasProtectedContent() && !isArchiveLocked();
    const DLString password = wasOpen ? m_archive.currentPassword() : DLString();
    emit archiveAboutToReload();
    m_editing = false;
    m_selection.setShownItemEditing(false);
    m_selection.setShownItemUnsaved(false);
    resetPendingChange();
    const int rc = m_archive.openArchive(toDLString(path));
    if (rc != DL_OK)
        (void)m_archive.newArchive(true, DLString(kBuiltInFormsName), kBuiltInFormsNumber, kBuiltInFormsType);
    // Open content opens again under the password it had, when that still
    // fits the new file; locked content stays locked.
    if (rc == DL_OK && wasOpen && m_archive.hasProtectedContent()) {
        if (m_archive.enterPassword(password) != DL_OK || m_archive.unlockItems() != DL_OK)
            (void)m_archive.lockItems(false);
    }
    if (m_selection.clipboardMode() != ClipboardEmpty && !m_archive.findCategory(m_selection.clipboardSourceId()) &&
        !m_archive.itemById(m_selection.clipboardSourceId())) {
        m_selection.clearClipboard();
    }
    if (rc == DL_OK)
        m_watcher->watch(archivePath());
    refreshProtectedIds();
    if (m_diskChangePending) {
        m_diskChangePending = false;
        emit diskChangeSettled();
    }
    emit archiveReloaded();
    emit lockStateChanged();
    return rc == DL_OK;
}

bool CKestrovaDoc::mergeQuietlyIfClean()
{
    const QString path = archivePath();
    DataLib theirs;
    DataLib base;
    if (theirs.openArchive(toDLString(path)) != DL_OK)
        return false;
    const bool threeWay = m_archive.readVersionAsRead(base) == DL_OK;
    // A trial on copies: the archive itself is only touched by the merge
    // that follows.
    MergeSummary trial;
    int rc;
    {
        ArchiveMerge merge(m_archive, theirs, threeWay ? &base : nullptr);
        const bool wasLocked = m_archive.isLocked();
        rc = merge.run(trial, true);
        if (merge.unlockedMine() && wasLocked)
            (void)m_archive.lockItems(true);
    }
    if (rc != DL_OK || trial.conflicts() > 0)
        return false;
    return mergeWithDisk(true);
}

bool CKestrovaDoc::mergeWithDisk(bool quiet)
{
    if (m_saving || m_merging || !hasFile())
        return false;
    if (m_editing)
        commitEdits();
    const QString path = archivePath();
    DataLib theirs;
    int rc = theirs.openArchive(toDLString(path));
    if (rc != DL_OK) {
        if (!quiet)
            showMessage(QMessageBox::Critical,
                        QStringLiteral("The archive file\n%1\ncannot be read (error #%2); nothing was merged.")
                                .arg(QDir::toNativeSeparators(path), QString::number(rc)) +
                            systemReasonText(theirs));
        return false;
    }
    DataLib base;
    const bool threeWay = m_archive.readVersionAsRead(base) == DL_OK;
    const bool wasLocked = m_archive.hasProtectedContent() && isArchiveLocked();

    m_merging = true;
    const auto done = qScopeGuard([this] { m_merging = false; });
    MergeSummary summary;
    emit archiveAboutToReload();
    // A password dialog the user cancelled needs no message afterwards.
    bool cancelled = false;
    {
        ArchiveMerge merge(m_archive, theirs, threeWay ? &base : nullptr);
        for (int round = 0; round < 4; ++round) {
            rc = merge.run(summary);
            if (rc != DL_PASSWORD || quiet)
                break;
            const int locked = merge.lockedVersions();
            if (!(locked & (ArchiveMerge::MINE | ArchiveMerge::THEIRS)))
                break; // no password the user could give
            int answer = QDialog::Rejected;
            if (locked & ArchiveMerge::MINE) {
                if (m_archive.hasProtectedContent()) {
                    CPasswordDlg dialog(m_archive, m_language, dialogParent());
                    answer = CPrompt::exec(dialog);
                } else {
                    // Protected content comes from the other version into an
                    // archive without a password: it gets one.
                    CNewPasswordDlg dialog(m_archive, m_language, dialogParent());
                    answer = CPrompt::exec(dialog);
                }
            } else if (locked & ArchiveMerge::THEIRS) {
                CPasswordDlg dialog(theirs, m_language, dialogParent());
                dialog.setWindowTitle(QStringLiteral("Password of the file on disk"));
                answer = CPrompt::exec(dialog);
            }
            if (answer != QDialog::Accepted) {
                cancelled = true;
                break;
            }
        }
    }
    refreshProtectedIds();
    emit archiveReloaded();
    if (rc != DL_OK) {
        if (wasLocked && !isArchiveLocked())
            (void)m_archive.lockItems(false);
        emit lockStateChanged();
        if (!quiet && rc == DL_PASSWORD && !cancelled)
            showMessage(QMessageBox::Critical,
                        QStringLiteral("The archive cannot be merged with the file on disk: the protected content "
                                       "of a version cannot be unlocked (error #%1). Nothing was changed.")
                            .arg(QString::number(rc)));
        else if (!quiet && rc != DL_PASSWORD)
            showMessage(QMessageBox::Critical,
                        QStringLiteral("The archive cannot be merged with the file on disk (error #%1).")
                            .arg(QString::number(rc)));
        return false;
    }
    // The save replaces the file just merged with; a newer one is asked
    // about again.
    m_archive.acceptVersionOnDisk(theirs.archiveIdentity());
    m_merging = false;
    const bool saved = saveWithProgress();
    if (wasLocked && !isArchiveLocked()) {
        (void)m_archive.lockItems(false);
        refreshProtectedIds();
    }
    emit lockStateChanged();
    if (saved && m_diskChangePending) {
        m_diskChangePending = false;
        emit diskChangeSettled();
    }
    if (!quiet) {
        CMergeSummaryDlg dialog(summary, m_language, dialogParent());
        (void)CPrompt::exec(dialog);
    }
    return saved;
}

void CKestrovaDoc::keepMine()
{
    if (!m_diskChangePending)
        return;
    m_diskChangePending = false;
    emit diskChangeSettled();
}

QString CKestrovaDoc::openFailureText(const QString& path, int code)
{
    // The file, what is wrong with it in words, and the code to quote.
    return QStringLiteral("Error opening Wallet !\n\nFile %1\n%2.\nError #: %3")
        .arg(QDir::toNativeSeparators(path), QString::fromUtf8(errorMessage(code)), QString::number(code));
}

QString CKestrovaDoc::systemReasonText(const DataLib& archive)
{
    const int error = archive.lastSystemError();
    if (error == 0)
        return QString();
    return QStringLiteral("\n\nThe system says: %1.").arg(QString::fromStdString(FileSystem::systemReason(error)));
}

// --- timers -----------------------------------------------------------------------------------------------

void CKestrovaDoc::startTimers()
{
    // How long a copied secret stays on the clipboard.
    CSecretClipboard::instance().setClearDelay(std::clamp(m_settings.number(CSettings::ClipboardSeconds),
                                                          CSettings::kMinClipboardSeconds,
                                                          CSettings::kMaxClipboardSeconds) *
                                               1000);
    if (m_settings.flag(CSettings::AutoSave))
        m_autoSaveTimer.start(periodOf(m_settings.number(CSettings::AutoSaveMinutes)));
    else
        m_autoSaveTimer.stop();
    if (m_settings.flag(CSettings::AutoLock))
        m_autoLockTimer.start(periodOf(m_settings.number(CSettings::AutoLockMinutes)));
    else
        m_autoLockTimer.stop();
}

void CKestrovaDoc::stopTimers()
{
    m_autoSaveTimer.stop();
    m_autoLockTimer.stop();
}

void CKestrovaDoc::restartAutoLockTimer()
{
    if (m_initialised && m_settings.flag(CSettings::AutoLock))
        m_autoLockTimer.start(periodOf(m_settings.number(CSettings::AutoLockMinutes)));
}

void CKestrovaDoc::setMillisecondsPerMinute(int milliseconds)
{
    millisecondsPerMinuteValue() = std::max(milliseconds, 1);
}

int CKestrovaDoc::millisecondsPerMinute()
{
    return millisecondsPerMinuteValue();
}

void CKestrovaDoc::setIdleTimeProvider(std::unique_ptr<CIdleTimeProvider> provider)
{
    m_idleTime = std::move(provider);
}

bool CKestrovaDoc::busy() const
{
    return m_saving || QApplication::activeModalWidget() != nullptr || CPrompt::runningWindows() > 0;
}

bool CKestrovaDoc::lockBlockedByWindows() const
{
    // The windows autosave opens by itself (its question, the changed-file
    // question, a save error, the Save As it leads to) hold nothing of the
    // model and may stay unanswered while nobody is there: the lock runs
    // under them.
    if (m_autoSaveRunning > 0)
        return false;
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr ||
           CPrompt::runningWindows() > 0;
}

void CKestrovaDoc::onAutoSaveTimer()
{
    if (busy()) {
        // Not while a save runs or a dialog holds parts of the model; once
        // it is gone.
        m_autoSavePending = true;
        // A lock waiting at the same time keeps its quicker look.
        if (!m_lockPending)
            m_deferredTimer.start(kDeferredRetryMs);
        return;
    }
    m_autoSavePending = false;
    ++m_autoSaveRunning;
    const auto done = qScopeGuard([this] { --m_autoSaveRunning; });
    if (!hasFile()) {
        m_autoSaveTimer.stop();
        CAutoSaveDlg dialog(m_language, dialogParent());
        switch (CPrompt::exec(dialog)) {
        case CAutoSaveDlg::SaveAs:
            (void)runSaveAs();
            if (m_settings.flag(CSettings::AutoSave))
                m_autoSaveTimer.start(periodOf(m_settings.number(CSettings::AutoSaveMinutes)));
            break;
        case CAutoSaveDlg::TurnOff:
            m_settings.setFlag(CSettings::AutoSave, false);
            saveSettings();
            break;
        default: break;
        }
        return;
    }
    // What is typed in the item view reaches the archive only when it is
    // committed: an item being edited is committed first, so that its
    // changes count as a modification and are saved too.
    if (m_editing)
        commitEdits();
    if (!m_archive.isModified())
        return;
    // A file another program changed is never overwritten unasked: merged
    // when nothing conflicts. Otherwise a timer asks nothing: the bar offers
    // Merge / Reload / Keep mine until the user answers it or saves (which
    // asks). A file that is gone is asked about by the save.
    if (fileChangedOnDisk()) {
        if (mergeQuietlyIfClean())
            return;
        if (QFileInfo::exists(archivePath())) {
            if (!m_diskChangePending) {
                m_diskChangePending = true;
                emit diskChangeNoticed();
            }
            return;
        }
    }
    (void)saveWithProgress();
}

void CKestrovaDoc::onAutoLockTimer()
{
    if (!m_settings.flag(CSettings::AutoLock)) {
        m_autoLockTimer.stop();
        return;
    }
    // No input here for the whole period; the desktop may have had some.
    const int period = periodOf(m_settings.number(CSettings::AutoLockMinutes));
    if (!m_archive.hasProtectedContent() || isArchiveLocked())
        return;
    const int64_t idle = m_idleTime ? m_idleTime->idleMilliseconds() : -1;
    if (idle >= 0 && idle < period) {
        m_autoLockTimer.start(static_cast<int>(period - idle));
        return;
    }
    lockNow();
    // The next period starts from here (a locked archive has nothing more
    // to lock until it is opened again).
    m_autoLockTimer.start(period);
}

void CKestrovaDoc::onScreenLocked()
{
    if (m_initialised && m_settings.flag(CSettings::LockOnScreenLock))
        lockNow();
}

void CKestrovaDoc::onSleepComing()
{
    if (m_initialised && m_settings.flag(CSettings::LockBeforeSleep))
        lockNow();
}

void CKestrovaDoc::lockNow()
{
    m_lockPending = false;
    if (!m_archive.hasProtectedContent() || isArchiveLocked())
        return;
    if (m_saving) {
        // The save finishes first (it ends by running the deferred work).
        m_lockPending = true;
        return;
    }
    if (lockBlockedByWindows()) {
        // Waiting would leave everything readable while a window stays
        // open: the windows go, as cancelled, and the lock follows once
        // their callers have seen them closed.
        m_lockPending = true;
        m_lockUnwindWaits = 0;
        (void)CDialogCloser::closeModalWindows();
        m_deferredTimer.start(kLockRetryMs);
        return;
    }
    runLock();
}

void CKestrovaDoc::runDeferredWork()
{
    // Autosave turned off (in the options sheet, say) while its run waited.
    if (!m_settings.flag(CSettings::AutoSave))
        m_autoSavePending = false;
    if (m_lockPending) {
        if (m_saving)
            return;
        if (lockBlockedByWindows()) {
            if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
                // A window opened while the others closed: it goes too.
                m_lockUnwindWaits = 0;
                (void)CDialogCloser::closeModalWindows();
                m_deferredTimer.start(kLockRetryMs);
                return;
            }
            // The windows closed are still unwinding, or the one left is
            // the desktop's own (a native file dialog, which no program can
            // close and which holds nothing of the archive): after a short
            // while the lock runs under it.
            if (++m_lockUnwindWaits < kLockUnwindRetries) {
                m_deferredTimer.start(kLockRetryMs);
                return;
            }
        }
        m_lockUnwindWaits = 0;
        m_lockPending = false;
        if (m_archive.hasProtectedContent() && !isArchiveLocked())
            runLock();
    }
    if (m_lockPending)
        return;
    if (!m_autoSavePending) {
        m_deferredTimer.stop();
        return;
    }
    if (busy()) {
        m_deferredTimer.start(kDeferredRetryMs);
        return;
    }
    m_deferredTimer.stop();
    onAutoSaveTimer();
}
