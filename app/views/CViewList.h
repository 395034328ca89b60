#pragma once

#include <QTreeWidget>

#include <cstdint>

#include "app/CPaneView.h"

class CKestrovaMenu;
class CMainFrame;

// The content of the category selected in the tree: its child categories,
// then its items, one row each with type, protection, form, dates and data
// size. Opening a row (double click, Enter) selects the object in the tree.
class CViewList : public QTreeWidget, public CPaneView {
    Q_OBJECT
public:
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kKindRole = Qt::UserRole + 2;
    static constexpr int kColumnCount = 7;

    CViewList(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindList; }
    void onInitialUpdate() override;
    // Refills the rows while the view is in a pane.
    void onUpdate(CPaneView* sender) override;
    void onPaneShown() override;
    void onPaneHidden() override;

    // 0 large icons, 1 details, 2 small icons, 3 list.
    void setViewMode(int mode);
    int viewMode() const { return m_viewMode; }
    // The category whose content the list shows (0 the top level).
    int32_t shownCategory() const { return m_category; }
    // The date cells: day.month.year hour:minutes in local time; empty for
    // an unset time.
    static QString dateText(int32_t timestamp);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refill();
    void recordSelection();
    void openRow(QTreeWidgetItem* row);
    void applyColours();
    void relabelColumns();

    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    int m_viewMode = 3;
    int32_t m_category = 0;
    bool m_visible = false;
    bool m_filling = false;
};
