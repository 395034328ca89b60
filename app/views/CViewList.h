#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

#include "app/views/CListViewBase.h"

// The content of the category selected in the tree: its child categories,
// then its items, one row each with type, protection, form, dates and data
// size. Opening a row (a tap on its label, a double tap, Enter) selects the
// object in the tree, which then shows it.
class CViewList : public CListViewBase {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 7;

    CViewList(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindList; }
    // The seven columns, the first fill, the style of ViewListMode.
    void onInitialUpdate() override;
    // Refills the rows while the list is in a pane.
    void onUpdate(CPaneView* sender) override;

    // The category whose content the list shows (0 the top level).
    int32_t shownCategory() const noexcept { return m_category; }

    QString cellText(int32_t id, int kind, int column) const override;

protected:
    void recordSelection() override;
    void onFocusGained() override;
    void openRow(QTreeWidgetItem* row) override;
    bool onLabelTapped(QTreeWidgetItem* row) override;
    QList<int> rowMenu() const override;
    QList<int> emptyMenu() const override;

private:
    void refill();
    void recordNoSelection();
    template <typename T> QString objectCell(T& object, int kind, int32_t formId, int column) const;

    int32_t m_category = 0;
    // Form names by identifier, looked up once per fill.
    mutable QHash<int32_t, QString> m_formNames;
};
