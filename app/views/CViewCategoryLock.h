#pragma once

#include "app/views/CFormViewBase.h"

class CColorStatic;
class CKestrovaMenu;
class CMainFrame;

// Shown in the right-hand pane instead of the content list while a protected
// category is locked: only the centred notice "Category is locked !" in the
// protected-entry colour on white.
class CViewCategoryLock : public CFormViewBase {
    Q_OBJECT
public:
    // The notice's control number.
    static constexpr int kNoticeId = 257;

    CViewCategoryLock(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindCategoryLock; }
    void onInitialUpdate() override;
    // Sets the notice's text and colours while a pane shows the view.
    void onUpdate(CPaneView* sender) override;
    void onPaneShown() override { onUpdate(nullptr); }

    CColorStatic* notice() const noexcept { return m_notice; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void centreNotice();

    CColorStatic* m_notice = nullptr;
};
