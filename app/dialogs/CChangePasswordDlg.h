#pragma once

#include "app/dialogs/CDialogBase.h"

class DataLib;
class QLineEdit;

// Changes the archive password: the current password, the new one and its
// confirmation. OK calls DataLib::changePassword when the new password and its
// confirmation are equal; the dialog closes with Accepted only when the archive
// took the change. A wrong current password clears only that field. The typed
// texts are cleared when the dialog closes.
class CChangePasswordDlg : public CDialogBase {
    Q_OBJECT
public:
    // The archive and the language table must outlive the dialog.
    CChangePasswordDlg(DataLib& archive, const DLLang& language, QWidget* parent = nullptr);
    ~CChangePasswordDlg() override;

    QLineEdit* currentEdit() const noexcept { return m_current; }
    QLineEdit* newEdit() const noexcept { return m_new; }
    QLineEdit* confirmationEdit() const noexcept { return m_confirmation; }

    void accept() override;
    void done(int result) override;

private:
    DataLib& m_archive;
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirmation = nullptr;
};
