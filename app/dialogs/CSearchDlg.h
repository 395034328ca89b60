#pragma once

#include <QString>

#include "app/dialogs/CDialogBase.h"

class QLineEdit;

// Asks for the text to search the archive for. The OK button is enabled while
// the text is not empty; after Accepted, searchText() is the text.
class CSearchDlg : public CDialogBase {
    Q_OBJECT
public:
    explicit CSearchDlg(const DLLang& language, QWidget* parent = nullptr);

    QString searchText() const { return m_text; }
    QLineEdit* searchEdit() const noexcept { return m_edit; }

    // Closes only with a text.
    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
    QString m_text;
};
