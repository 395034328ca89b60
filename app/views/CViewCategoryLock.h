#pragma once

#include <QWidget>

#include "app/CPaneView.h"

class CKestrovaMenu;
class CMainFrame;
class QLabel;

// Shown instead of the content list while a protected category is locked.
class CViewCategoryLock : public QWidget, public CPaneView {
    Q_OBJECT
public:
    CViewCategoryLock(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindCategoryLock; }
    void onUpdate(CPaneView* sender) override;

private:
    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    QLabel* m_label = nullptr;
};
