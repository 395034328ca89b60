#include "app/dialogs/CNewPasswordDlg.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "app/CPrompt.h"
#include "app/controls/SecretField.h"

CNewPasswordDlg::CNewPasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent)
    : CDialogBase(language, parent), m_archive(archive)
{
    setObjectName(QStringLiteral("newPasswordDialog"));
    setWindowTitle(translate(u"ID_PASSWORDCONFIRM_CAPTION"));
    // The two labels are the dialog's own fixed texts.
    auto* passwordLabel = new QLabel(QStringLiteral("New password :"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("newPasswordEdit"));
    auto* confirmationLabel = new QLabel(QStringLiteral("Confirm new password :"), this);
    m_confirmation = new QLineEdit(this);
    m_confirmation->setObjectName(QStringLiteral("confirmPasswordEdit"));
    for (QLineEdit* edit : {m_password, m_confirmation})
        makeSecretField(edit);
    passwordLabel->setBuddy(m_password);
    confirmationLabel->setBuddy(m_confirmation);
    contentLayout()->addWidget(passwordLabel);
    contentLayout()->addWidget(m_password);
    contentLayout()->addWidget(confirmationLabel);
    contentLayout()->addWidget(m_confirmation);
    addRequiredField(m_password);
    addRequiredField(m_confirmation);
    setOkButtonMode(OkButtonHidden);
    setMinimumWidth(260);
    m_password->setFocus(Qt::OtherFocusReason);
}

CNewPasswordDlg::~CNewPasswordDlg()
{
    wipeSecretField(m_password);
    wipeSecretField(m_confirmation);
}

void CNewPasswordDlg::accept()
{
    if (m_password->text().isEmpty() || m_confirmation->text().isEmpty()) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_PASSWORD_WRONG"));
        m_password->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (m_password->text() != m_confirmation->text()) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_CONFIRMPASSWORD_WRONG"));
        wipeSecretField(m_password);
        wipeSecretField(m_confirmation);
        m_password->setFocus(Qt::OtherFocusReason);
        return;
    }
    int rc = DL_OK;
    {
        const DLString password = secretText(m_password);
        rc = m_archive.enterPassword(password);
    }
    if (rc == DL_OK)
        rc = m_archive.unlockItems();
    if (rc != DL_OK) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_PASSWORD_WRONG"));
        m_password->setFocus(Qt::OtherFocusReason);
        m_password->selectAll();
        return;
    }
    CDialogBase::accept();
}

void CNewPasswordDlg::done(int result)
{
    wipeSecretField(m_password);
    wipeSecretField(m_confirmation);
    if (QInputMethod* panel = QGuiApplication::inputMethod())
        panel->hide();
    CDialogBase::done(result);
}
