/*
 * Runs two menu commands that change how an archive is protected: one converts the open archive to
 * format 2 and saves it, the other writes a format 1 copy to a file the user picks. update()
 * enables one entry or the other, depending on whether the archive is already in format 2. Both
 * commands ask through CPrompt, need holdPassword() to succeed before they convert, and stop at
 * the first refusal or failure. The copy works on a DataLib of its own, so only the first command
 * changes the open archive's format.
 */
#include "app/CProtectionCommands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QWidget>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"

namespace {

const QString kArchiveExtension = QStringLiteral(".arch");

} // namespace

CProtectionCommands::CProtectionCommands(CKestrovaMenu& document, QWidget& frame)
    : QObject(&frame), m_document(document), m_frame(frame)
{
    m_strengthen = new QAction(this);
    m_strengthen->setObjectName(QStringLiteral("strengthenAction"));
    m_compatibleCopy = new QAction(this);
    m_compatibleCopy->setObjectName(QStringLiteral("compatibleCopyAction"));
    connect(m_strengthen, &QAction::triggered, this, &CProtectionCommands::runStrengthen);
    connect(m_compatibleCopy, &QAction::triggered, this, &CProtectionCommands::runCompatibleCopy);
    update();
}

CProtectionCommands::~CProtectionCommands() = default;

void CProtectionCommands::addToMenu(QMenu* menu)
{
    menu->addSeparator();
    menu->addAction(m_strengthen);
    menu->addAction(m_compatibleCopy);
    // Neither command calls update() after its work, so this refresh brings the texts and enabled
    // states up to date, for example once a strengthening has moved the archive to format 2.
    connect(menu, &QMenu::aboutToShow, this, &CProtectionCommands::update);
}

void CProtectionCommands::update()
{
    m_strengthen->setText(m_document.translate(u"ID_MENU_TOOLS_STRENGTHEN"));
    m_compatibleCopy->setText(m_document.translate(u"ID_MENU_TOOLS_COMPATIBLECOPY"));
    const DataLib& archive = m_document.archive();
    const bool strong = archive.archiveFormat() == 2;
    m_strengthen->setEnabled(!strong);
    m_compatibleCopy->setEnabled(strong);
}

void CProtectionCommands::tell(const QString& text, bool failure)
{
    (void)CPrompt::message(m_document.dialogParent(), failure ? QMessageBox::Warning : QMessageBox::Information, text);
}

// Judges by the password held afterwards, not by how the dialog ended: a cancelled unlock leaves
// it empty and gives false. An archive without protected content passes at once, so callers may go
// on with an empty password.
bool CProtectionCommands::holdPassword()
{
    if (!m_document.archive().hasProtectedContent())
        return true;
    if (m_document.archive().currentPassword().isEmpty() && m_document.isArchiveLocked())
        m_document.onLockUnlock();
    return !m_document.archive().currentPassword().isEmpty();
}

void CProtectionCommands::runStrengthen()
{
    DataLib& archive = m_document.archive();
    if (archive.archiveFormat() == 2) {
        tell(m_document.translate(u"STR_PROTECTION_ALREADY_STRONG"), false);
        return;
    }
    if (CPrompt::message(m_document.dialogParent(), QMessageBox::Question,
                         m_document.translate(u"STR_PROTECTION_STRENGTHEN_ASK"), QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!holdPassword())
        return;
    if (const int rc = archive.convertProtection(2, archive.currentPassword(), DLString()); rc != DL_OK) {
        tell(m_document.translate(u"STR_PROTECTION_STRENGTHEN_FAILED").arg(QString::fromUtf8(errorMessage(rc))), true);
        return;
    }
    // The archive is already converted in memory here, so the views are refreshed before the save;
    // a failed save only withholds the success message.
    m_document.updateAllViews();
    // The conversion is written at once when the archive has a file: until
    // then a crash would leave the weak file alone on disk.
    if (m_document.hasFile() && !m_document.onFileSave())
        return;
    tell(m_document.translate(u"STR_PROTECTION_STRENGTHENED"), false);
}

void CProtectionCommands::runCompatibleCopy()
{
    DataLib& archive = m_document.archive();
    if (archive.archiveFormat() != 2)
        return;
    // The copy is made from the file, which must hold what is shown.
    if (!m_document.hasFile() || archive.isModified()) {
        // onFileSave() runs only after a Yes. Yes is also the default, so a non-interactive run
        // without a queued answer goes on to save, whereas the other questions here default to No
        // and stop.
        if (CPrompt::message(m_document.dialogParent(), QMessageBox::Question,
                             m_document.translate(u"STR_PROTECTION_SAVE_FIRST"), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes) != QMessageBox::Yes ||
            !m_document.onFileSave())
            return;
    }
    const QString source = m_document.archivePath();
    const QFileInfo sourceInfo(source);
    // completeBaseName() cuts at the last dot only, so "my.data.arch" is offered as "my.data
    // (compatible).arch" in the same folder.
    QString target = CPrompt::saveFileName(
        m_document.dialogParent(), m_document.translate(u"ID_MENU_TOOLS_COMPATIBLECOPY").remove(QLatin1Char('&')),
        sourceInfo.dir().filePath(sourceInfo.completeBaseName() + QStringLiteral(" (compatible)") + kArchiveExtension),
        QStringLiteral("Kestrova archives (*.arch)"));
    if (target.isEmpty())
        return;
    bool appended = false;
    // "Copy.ARCH" stays as typed, while "copy.txt" becomes "copy.txt.arch" and may then need the
    // overwrite question below.
    if (!target.endsWith(kArchiveExtension, Qt::CaseInsensitive)) {
        target += kArchiveExtension;
        appended = true;
    }
    target = QFileInfo(target).absoluteFilePath();
    // The file dialog asked about the name as typed, not with the extension.
    if (appended && QFileInfo::exists(target) &&
        CPrompt::message(m_document.dialogParent(), QMessageBox::Warning,
                         m_document.translate(u"STR_PROTECTION_COPY_REPLACE").arg(QDir::toNativeSeparators(target)),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (QFileInfo(target) == sourceInfo) {
        tell(m_document.translate(u"STR_PROTECTION_COPY_ONTO_ITSELF"), true);
        return;
    }
    if (!holdPassword())
        return;

    // A second model read from the file converts and writes the copy; the
    // open archive keeps its format, its file and its password.
    DataLib copy;
    // Each step runs only while rc is still DL_OK, so an unconverted copy is never written out and
    // the message reports the first failure.
    int rc = copy.openArchive(toDLString(source));
    if (rc == DL_OK)
        rc = copy.convertProtection(1, archive.currentPassword(), DLString());
    if (rc == DL_OK)
        rc = copy.saveArchiveAs(toDLString(target), DataLib::ChangedFile::Replace);
    if (rc != DL_OK) {
        tell(m_document.translate(u"STR_PROTECTION_COPY_FAILED")
                 .arg(QDir::toNativeSeparators(target), QString::fromUtf8(errorMessage(rc))),
             true);
        return;
    }
    tell(m_document.translate(u"STR_PROTECTION_COPY_WRITTEN").arg(QDir::toNativeSeparators(target)), false);
}
