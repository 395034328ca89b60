#include "app/dialogs/CChangePasswordDlg.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "app/CPrompt.h"
#include "app/controls/CPasswordStrengthLabel.h"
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
        if (row.edit == &m_new) {
            m_strength = new CPasswordStrengthLabel(language, this);
            m_strength->setFormat(archive.archiveFormat());
            m_strength->watch(edit);
            contentLayout()->addWidget(m_strength);
        }
    }
    // A compatible archive can take strong protection with its new password;
    // it stays compatible unless the user asks.
    if (archive.archiveFormat() == 1) {
        m_convert = new QCheckBox(translate(u"ID_CHECK_CONVERTSTRONG"), this);
        m_convert->setObjectName(QStringLiteral("convertToStrongCheck"));
        contentLayout()->addWidget(m_convert);
        connect(m_convert, &QCheckBox::toggled, this, [this] { m_strength->setFormat(chosenFormat()); });
    }
    setOkButtonMode(OkButtonHidden);
    // No minimum width of the dialog's own: one set here would keep the
    // layout from widening the window for a longer translation.
    m_current->setFocus(Qt::OtherFocusReason);
}

int CChangePasswordDlg::chosenFormat() const noexcept
{
    return m_convert && m_convert->isChecked() ? 2 : m_archive.archiveFormat();
}

// Covers a dialog destroyed without done(). The fields still exist here, because child widgets are
// deleted later, in the base destructor.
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
        // Converting re-seals the protected content under the new password
        // in the strong format, as a password change does in the archive's.
        rc = chosenFormat() != m_archive.archiveFormat() ? m_archive.convertProtection(chosenFormat(), current, changed)
                                                         : m_archive.changePassword(current, changed);
    }
    if (rc == DL_PASSWORD) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_PASSWORDCHANGE_WRONG"));
        wipeSecretField(m_current);
        m_current->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (rc != DL_OK) {
        // The password was right but the content could not be sealed again
        // (damaged, or no memory): nothing changed.
        CPrompt::message(this, QMessageBox::Critical,
                         translate(u"STR_PROTECTIONCHANGE_FAILED").arg(QString::fromUtf8(errorMessage(rc))));
        return;
    }
    CDialogBase::accept();
}

// QDialog sends accept() and reject() through here, so cancelling wipes the fields as well.
void CChangePasswordDlg::done(int result)
{
    wipeSecretField(m_current);
    wipeSecretField(m_new);
    wipeSecretField(m_confirmation);
    if (QInputMethod* panel = QGuiApplication::inputMethod())
        panel->hide();
    CDialogBase::done(result);
}
