#include "app/CKestrovaMenu.h"

#include <QDialog>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

#include "Common/DataLib/ErrorCode.h"
#include "app/CPrompt.h"
#include "app/CRecentArchives.h"
#include "app/TextConversion.h"
#include "app/dialogs/CNewArchiveDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/CSecretClipboard.h"

namespace {

const QString kArchiveExtension = QStringLiteral(".arch");
constexpr int kBuiltInFormsNumber = 156;
constexpr const char* kBuiltInFormsType = "XMLFORMS";

// A command's menu text without its access-key mark, for dialog captions.
QString caption(const QString& text)
{
    QString plain = text;
    return plain.remove(QLatin1Char('&'));
}

} // namespace

CKestrovaMenu::CKestrovaMenu(QObject* parent) : CKestrovaDoc(parent)
{
}

CKestrovaMenu::~CKestrovaMenu() = default;

bool CKestrovaMenu::askSaveFirst(const char16_t* key)
{
    if (!archive().isModified() && !isEditing())
        return true;
    switch (CPrompt::message(dialogParent(), QMessageBox::Warning, translate(key),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        // Going on after a failed or cancelled save would drop the changes.
        return onFileSave();
    case QMessageBox::No: return true;
    default: return false;
    }
}

void CKestrovaMenu::onFileNew()
{
    if (!askSaveFirst(u"STR_NEWWALLET_WARNING"))
        return;
    CNewArchiveDlg dialog(archive(), language(), formsFolder(), dialogParent());
    if (CPrompt::exec(dialog) != QDialog::Accepted)
        return;

    // Only OpenFile is written, as the empty text; while the settings file
    // does not hold the whole table yet, the table is written with it, so
    // that the next reading keeps the empty name.
    {
        const std::unique_ptr<QSettings> store = CSettings::openStore();
        CSettings stored;
        const bool complete = stored.load(*store);
        CSettings written = complete ? stored : settings();
        written.setText(CSettings::OpenFile, QString());
        if (complete)
            written.saveOne(*store, CSettings::OpenFile);
        else
            written.save(*store);
        store->sync();
        if (store->status() != QSettings::NoError) {
            // The file keeps the old name: the table here has the empty one.
            settings().setText(CSettings::OpenFile, QString());
            setSettingsStored(false);
        }
    }
    (void)archive().newArchive(true, toDLString(dialog.formsSet()), kBuiltInFormsNumber, kBuiltInFormsType);
    initialiseDocument();
    updateAllViews();
}

void CKestrovaMenu::onFileOpen()
{
    if (!askSaveFirst(u"STR_OPENWALLET_WARNING"))
        return;
    const QString current = settings().text(CSettings::OpenFile);
    const QString folder = current.isEmpty() ? documentsFolder() : QFileInfo(current).absolutePath();
    const QString path = CPrompt::openFileName(dialogParent(), caption(translate(u"ID_MENU_FILE_OPENWALLET")), folder,
                                               translate(u"STR_FILTER_ARCHIVE"));
    if (path.isEmpty())
        return;
    openPath(path);
}

void CKestrovaMenu::openArchiveFile(const QString& path)
{
    // The archive asked for is the one open: it stays as it is, with its
    // unsaved changes, rather than being read again after a question whose
    // No would throw them away.
    if (hasFile() && isArchiveFile(path))
        return;
    if (!askSaveFirst(u"STR_OPENWALLET_WARNING"))
        return;
    openPath(path);
}

void CKestrovaMenu::openPath(const QString& path)
{
    (void)openRemembered(QFileInfo(path).absoluteFilePath());
    updateAllViews();
}

bool CKestrovaMenu::onFileSave()
{
    if (!hasFile())
        return onFileSaveAs();
    return saveWithProgress();
}

bool CKestrovaMenu::onFileSaveAs()
{
    QString start = settings().text(CSettings::OpenFile);
    if (start.isEmpty())
        start = documentsFolder();
    QString path = CPrompt::saveFileName(dialogParent(), caption(translate(u"ID_MENU_FILE_SAVEAS")), start,
                                         translate(u"STR_FILTER_ARCHIVE"));
    if (path.isEmpty())
        return false;
    bool appended = false;
    if (!path.endsWith(kArchiveExtension, Qt::CaseInsensitive)) {
        path += kArchiveExtension;
        appended = true;
    }
    path = QFileInfo(path).absoluteFilePath();
    // The file dialog asked about the name as typed; a file of the name with
    // the extension would be replaced without a word.
    if (appended && QFileInfo::exists(path) &&
        CPrompt::message(
            dialogParent(), QMessageBox::Warning,
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path)),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    // The archive keeps its name and its place in the settings when the save
    // failed.
    if (!saveWithProgress(path))
        return false;
    // The file written: another one than the path when the changed-on-disk
    // question sent the archive elsewhere.
    const QString saved = archivePath();
    setArchiveTitle(titleFromPath(saved));
    settings().setText(CSettings::OpenFile, saved);
    CRecentArchives::add(saved);
    saveSettings();
    return true;
}

void CKestrovaMenu::onLockUnlock()
{
    if (isArchiveLocked()) {
        CPasswordDlg dialog(archive(), language(), dialogParent());
        if (CPrompt::exec(dialog) != QDialog::Accepted)
            return;
    } else {
        if (isEditing())
            commitEdits();
        if (archive().lockItems(false) != DL_OK) {
            // Some items are locked, others not, and the password is still
            // held: the archive goes back to open, so that it is not shown
            // locked while the password that opens it cannot be entered.
            (void)archive().unlockItems();
            (void)CPrompt::message(dialogParent(), QMessageBox::Critical, QStringLiteral("don't lock/unlock"));
        } else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // A secret copied from the item view leaves the clipboard with
            // the password.
            CSecretClipboard::instance().clearIfStillOurs();
        }
    }
    refreshProtectedIds();
    emit lockStateChanged();
    updateAllViews();
}

bool CKestrovaMenu::runSave()
{
    return onFileSave();
}

bool CKestrovaMenu::runSaveAs()
{
    return onFileSaveAs();
}

void CKestrovaMenu::runLock()
{
    if (!isArchiveLocked())
        onLockUnlock();
}
