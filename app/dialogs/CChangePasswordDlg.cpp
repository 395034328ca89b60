#include "app/dialogs/CChangePasswordDlg.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "app/CPrompt.h"
#include "app/controls/SecretField.h"

CChangePasswordDlg::CChangePasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent)
    : CDialogBase(language, parent), m_archive(archive)
{
    setObjectName(QStringLiteral("changePasswordDialog"));
    setWindowTitle(translate(u"ID_PASSWORDCHANGE_CAPTION"));
    struct Row {
        const char16_t* key;
        QLineEdit** edit;
        const char* name;
    };
    const Row rows[] = {
        {u"ID_STATIC_CURRENTPASSWORD", &m_current, "currentPasswordEdit"},
        {u"ID_STATIC_NEWPASSWORD", &m_new, "newPasswordEdit"},
        {u"ID_STATIC_CONFIRMPASSWORD", &m_confirmation, "confirmPasswordEdit"},
    };
    for (const Row& row : rows) {
        auto* label = new QLabel(translate(row.key), this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(row.name));
        makeSecretField(edit);
        label->setBuddy(edit);
        contentLayout()->addWidget(label);
        contentLayout()->addWidget(edit);
        addRequiredField(edit);
        *row.edit = edit;
    }
    setOkButtonMode(OkButtonHidden);
    setMinimumWidth(260);
    m_current->setFocus(Qt::OtherFocusReason);
}

CChangePasswordDlg::~CChangePasswordDlg()
{
    wipeSecretField(m_current);
    wipeSecretField(m_new);
    wipeSecretField(m_confirmation);
}

void CChangePasswordDlg::accept()
{
    if (!requiredFieldsFilled())
        return;
    if (m_new->text() != m_confirmation->text()) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_CONFIRMPASSWORD_WRONG"));
        wipeSecretField(m_new);
        wipeSecretField(m_confirmation);
        m_new->setFocus(Qt::OtherFocusReason);
        return;
    }
    int rc = DL_OK;
    {
        const DLString current = secretText(m_current);
        const DLString changed = secretText(m_new);
        rc = m_archive.changePassword(current, changed);
    }
    if (rc != DL_OK) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_PASSWORDCHANGE_WRONG"));
        wipeSecretField(m_current);
        m_current->setFocus(Qt::OtherFocusReason);
        return;
    }
    CDialogBase::accept();
}

void CChangePasswordDlg::done(int result)
{
    wipeSecretField(m_current);
    wipeSecretField(m_new);
    wipeSecretField(m_confirmation);
    if (QInputMethod* panel = QGuiApplication::inputMethod())
        panel->hide();
    CDialogBase::done(result);
}
