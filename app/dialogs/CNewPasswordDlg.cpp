/*
 * Takes a password typed twice, together with a protection format, and makes it the archive's
 * password. The constructor ties the strength label to the first field and to the format buttons.
 * accept() checks for empty and differing fields first, then enters the password under the chosen
 * format and unlocks the items. Both fields are wiped in done() and once more in the destructor.
 */
#include "app/dialogs/CNewPasswordDlg.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/StrongProtection.h"
#include "app/CPrompt.h"
#include "app/controls/CPasswordStrengthLabel.h"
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
    m_strength = new CPasswordStrengthLabel(language, this);
    m_strength->watch(m_password);
    contentLayout()->addWidget(m_strength);
    contentLayout()->addWidget(confirmationLabel);
    contentLayout()->addWidget(m_confirmation);

    // The format: strong unless the archive was made to take the compatible
    // one with its first password.
    auto* formatLabel = new QLabel(translate(u"ID_STATIC_PROTECTIONFORMAT"), this);
    m_strong = new QRadioButton(translate(u"ID_RADIO_FORMAT_STRONG"), this);
    m_strong->setObjectName(QStringLiteral("strongFormatButton"));
    m_compatible = new QRadioButton(translate(u"ID_RADIO_FORMAT_COMPATIBLE"), this);
    m_compatible->setObjectName(QStringLiteral("compatibleFormatButton"));
    (archive.strong().firstPasswordFormat() == 1 ? m_compatible : m_strong)->setChecked(true);
    contentLayout()->addWidget(formatLabel);
    contentLayout()->addWidget(m_strong);
    contentLayout()->addWidget(m_compatible);
    // Set by hand once, because the button was checked before the connection below existed and its
    // signal went unheard.
    m_strength->setFormat(chosenFormat());
    // Listening to one button is enough: radio buttons with the same parent exclude each other, so
    // choosing the compatible one also toggles the strong one.
    connect(m_strong, &QRadioButton::toggled, this, [this] { m_strength->setFormat(chosenFormat()); });
    addRequiredField(m_password);
    addRequiredField(m_confirmation);
    setOkButtonMode(OkButtonHidden);
    // No minimum width of the dialog's own: one set here would keep the
    // layout from widening the window for a longer translation.
    m_password->setFocus(Qt::OtherFocusReason);
}

// Covers a dialog destroyed without passing through done(); the fields are child widgets and still
// exist at this point.
CNewPasswordDlg::~CNewPasswordDlg()
{
    wipeSecretField(m_password);
    wipeSecretField(m_confirmation);
}

int CNewPasswordDlg::chosenFormat() const noexcept
{
    return m_compatible->isChecked() ? 1 : 2;
}

void CNewPasswordDlg::accept()
{
    if (m_password->text().isEmpty() || m_confirmation->text().isEmpty()) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_PASSWORD_WRONG"));
        m_password->setFocus(Qt::OtherFocusReason);
        return;
    }
    // After a mismatch neither entry can be relied on, so both are wiped and typing starts again.
    // A refusal by the archive further down keeps the text and selects it instead.
    if (m_password->text() != m_confirmation->text()) {
        CPrompt::message(this, QMessageBox::Critical, translate(u"STR_CONFIRMPASSWORD_WRONG"));
        wipeSecretField(m_password);
        wipeSecretField(m_confirmation);
        m_password->setFocus(Qt::OtherFocusReason);
        return;
    }
    int rc = DL_OK;
    {
        // The choice holds for this password only; the archive's default
        // for a later first password stays as it was.
        const int defaultFormat = m_archive.strong().firstPasswordFormat();
        // The archive reads its first-password format while the password is entered, so the choice
        // goes in just before and the old value returns right after, whatever the result. With a
        // default of 2 and the compatible button checked, the format goes 2, 1, 2.
        m_archive.setFirstPasswordFormat(chosenFormat());
        const DLString password = secretText(m_password);
        rc = m_archive.enterPassword(password);
        m_archive.setFirstPasswordFormat(defaultFormat);
    }
    // Unlocking is tried only with an accepted password. A failure of either call ends in the same
    // message below.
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

// QDialog sends accepting and rejecting through done(), so wiping here covers OK and Cancel alike.
// The input panel is hidden too, as it could otherwise stay on screen after the fields are gone.
void CNewPasswordDlg::done(int result)
{
    wipeSecretField(m_password);
    wipeSecretField(m_confirmation);
    if (QInputMethod* panel = QGuiApplication::inputMethod())
        panel->hide();
    CDialogBase::done(result);
}
