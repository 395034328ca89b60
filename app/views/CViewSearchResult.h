#pragma once

#include <QString>
#include <QTreeWidget>

#include "app/CPaneView.h"

class CKestrovaMenu;
class CMainFrame;

// The items one search found: name, location, protection and dates.
class CViewSearchResult : public QTreeWidget, public CPaneView {
    Q_OBJECT
public:
    static constexpr int kIdRole = Qt::UserRole + 1;

    CViewSearchResult(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindSearchResult; }
    void onInitialUpdate() override;
    void onUpdate(CPaneView* sender) override;
    void onPaneShown() override;
    void onPaneHidden() override;

    // 0 large icons, 1 details, 2 small icons, 3 list.
    void setViewMode(int mode);
    int viewMode() const { return m_viewMode; }
    // Selects the tree node of the selected row (the tree then shows it).
    void openSelected();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refill();
    void recordSelection();

    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    QString m_searchText;
    int m_viewMode = 1;
    bool m_visible = false;
};
