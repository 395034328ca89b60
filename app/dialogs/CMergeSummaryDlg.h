#pragma once

#include "app/dialogs/CDialogBase.h"

class MergeSummary;
class QLabel;
class QTreeWidget;

// What a merge with the version on disk did: the counts (added, changed,
// deleted, conflicts) and one row per record with what was decided. Conflict
// rows come first; OK closes it.
class CMergeSummaryDlg : public CDialogBase {
    Q_OBJECT
public:
    // The summary is copied; the language table must outlive the dialog.
    CMergeSummaryDlg(const MergeSummary& summary, const DLLang& language, QWidget* parent = nullptr);

    QLabel* countsLabel() const noexcept { return m_counts; }
    QTreeWidget* changeList() const noexcept { return m_list; }

private:
    QLabel* m_counts = nullptr;
    QTreeWidget* m_list = nullptr;
};
