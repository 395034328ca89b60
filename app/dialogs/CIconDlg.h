#pragma once

#include "app/dialogs/CDialogBase.h"

class QLabel;
class QListWidget;

// The icon chooser: one row per icon of the program's icon set (93 rows,
// row i showing icon i and "Icon<i>"), the current icon's row selected.
// OK or a double click takes the selected row; without a selected row the
// dialog stays open.
class CIconDlg : public CDialogBase {
    Q_OBJECT
public:
    // The language table must outlive the dialog.
    CIconDlg(const DLLang& language, int currentIcon, QWidget* parent = nullptr);

    QListWidget* list() const noexcept { return m_list; }
    // The confirmed choice (the starting icon until OK).
    int selectedIcon() const noexcept { return m_icon; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QListWidget* m_list = nullptr;
    int m_icon = 0;
};
