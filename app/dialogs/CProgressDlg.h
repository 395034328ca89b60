#pragma once

#include "app/dialogs/CDialogBase.h"

#include "Common/DataLib/DLString.h"

class DataLib;
class QProgressBar;

// The modeless notice shown while the archive is saved: "Saving data, please
// wait ..." and a progress bar (0 to 100). While it exists it is the archive's
// receiver of save progress (DataLib's progress callback and user data); it
// gives that up when destroyed. It has no buttons and Escape does not close it.
class CProgressDlg : public CDialogBase {
    Q_OBJECT
public:
    // The archive and the language table must outlive the dialog.
    CProgressDlg(DataLib& archive, const DLLang& language, QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // The archive's progress callback: userData is the dialog. Sets the bar to
    // the percentage and paints it at once; the file name is not shown.
    static void progressCallback(void* userData, int percent, const DLString& fileName);

    QProgressBar* progressBar() const noexcept { return m_bar; }
    void setProgress(int percent);

    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DataLib& m_archive;
    QProgressBar* m_bar = nullptr;
};
