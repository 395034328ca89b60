#pragma once

#include "app/dialogs/CDialogBase.h"

class QPushButton;

// The question the autosave timer asks about an archive that was never saved.
// Its two buttons end it with SaveAs (the caller saves under a new name and
// restarts the timer) or TurnOff (the caller switches autosave off); closing
// it otherwise gives Rejected.
class CAutoSaveDlg : public CDialogBase {
    Q_OBJECT
public:
    enum Result { SaveAs = 3, TurnOff = 4 };

    explicit CAutoSaveDlg(const DLLang& language, QWidget* parent = nullptr);

    QPushButton* saveAsButton() const noexcept { return m_saveAs; }
    QPushButton* turnOffButton() const noexcept { return m_turnOff; }

private:
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_turnOff = nullptr;
};
