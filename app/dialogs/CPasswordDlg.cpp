/*
 * Passes one typed password to the archive and closes once the archive has both taken it and
 * unlocked its items. accept() stops at the first step that fails and leaves the dialog open for
 * another try. The field is wiped in done() and again in the destructor.
 */
#include "app/dialogs/CPasswordDlg.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "app/CPrompt.h"
#include "app/controls/SecretField.h"

CPasswordDlg::CPasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent)
    : CDialogBase(language, parent), m_archive(archive)
{
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(translate(u"ID_PASSWORDDLG_CAPTION"));
    m_label = new QLabel(translate(u"ID_STATIC_INSERTPASSWORD"), this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("passwordEdit"));
    makeSecretField(m_edit);
    m_label->setBuddy(m_edit);
    contentLayout()->addWidget(m_label);
    contentLayout()->addWidget(m_edit);
    addRequiredField(m_edit);
    setOkButtonMode(OkButtonHidden);
    setMinimumWidth(260);
    m_edit->setFocus(Qt::OtherFocusReason);
}

// Wipes the field also when the dialog is destroyed without done() having run.
CPasswordDlg::~CPasswordDlg()
{
    wipeSecretField(m_edit);
}

void CPasswordDlg::accept()
{
    if (m_edit->text().isEmpty()) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_PASSWORD_WRONG"));
        m_edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    int rc = DL_OK;
    {
        // The block ends the life of this copy of the password before unlocking starts or a
        // message box waits for the user.
        const DLString password = secretText(m_edit);
        rc = m_archive.enterPassword(password);
    }
    // Content that does not open under an accepted password leaves the
    // archive locked without the password (the archive sees to that).
    if (rc == DL_OK)
        rc = m_archive.unlockItems();
    if (rc != DL_OK) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_PASSWORD_WRONG"));
        // The refused text stays selected, so the next key typed replaces it.
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->selectAll();
        return;
    }
    CDialogBase::accept();
}

// Runs for OK and Cancel alike, since QDialog closes through done(). The wipe comes before the
// base class ends the dialog.
void CPasswordDlg::done(int result)
{
    wipeSecretField(m_edit);
    if (QInputMethod* panel = QGuiApplication::inputMethod())
        panel->hide();
    CDialogBase::done(result);
}
