#pragma once

#include <QList>
#include <QString>

#include <cstdint>

#include "app/views/CListViewBase.h"

// The items one search found: name, location, protection and dates, in the
// order the search returns them. Each search-results node of the tree keeps
// its searched text and its style; the list shows the search of the node
// selected in the tree and repeats it at every update.
class CViewSearchResult : public CListViewBase {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 5;

    CViewSearchResult(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindSearchResult; }
    void onInitialUpdate() override;
    void onUpdate(CPaneView* sender) override;

    // Sets the style and keeps it with the search-results node shown.
    void setViewMode(int mode);
    // Selects the tree node of the selected row (the tree then shows it).
    void openSelected();
    // The text searched for.
    const QString& searchText() const noexcept { return m_searchText; }
    // The index of the selected row, -1 for none.
    int selectedIndex() const noexcept { return m_selectedIndex; }
    QString cellText(int32_t id, int kind, int column) const override;

protected:
    void recordSelection() override;
    void onFocusGained() override;
    void openRow(QTreeWidgetItem* row) override;
    QList<int> rowMenu() const override;
    QList<int> emptyMenu() const override;

private:
    void takeSearchNode();
    void refill();

    QString m_searchText;
    int32_t m_searchNodeId = 0;
    int m_selectedIndex = -1;
};
