#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

#include "app/CPaneView.h"
#include "app/SelectionKinds.h"

class CKestrovaMenu;
class CMainFrame;
class QListView;

// The list control under the content list and the search-result list: one
// row per archive object with its identifier, single selection of whole
// rows, and four styles: large icons, small icons, list, and details (the
// columns with their header). The details style is the tree widget itself;
// the three icon styles show the same rows and the same selection in an icon
// view laid over it.
//
// Rows are coloured when drawn: every row but the selected one in the colour
// of its entry (protected, item or category, from the settings); the
// selected row in the style's selection colours. Category rows are bold,
// item rows normal.
//
// Updates do nothing while the list is in no pane.
class CListViewBase : public QTreeWidget, public CPaneView {
    Q_OBJECT
public:
    static constexpr int kIdRole = Qt::UserRole + 1;
    // 1 category, 2 item.
    static constexpr int kKindRole = Qt::UserRole + 2;

    // The styles, numbered as the list-style commands and ViewListMode do.
    // A column: the language key of its title, its width in pixels and the
    // alignment of its cells.
    struct ColumnSpec {
        const char16_t* key;
        int width;
        Qt::Alignment align;
    };

    // The rows the icon styles lay out between two turns of the event loop.
    static constexpr int kIconLayoutBatch = 1000;

    enum Mode : int { ModeLargeIcons = 0, ModeDetails = 1, ModeSmallIcons = 2, ModeList = 3 };

    CListViewBase(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);
    ~CListViewBase() override;

    // Marks the list as shown (when it is in a pane), then updates it.
    void onInitialUpdate() override;
    void onPaneShown() override;
    void onPaneHidden() override;

    // 0 large icons, 1 details, 2 small icons, 3 list; other values count as
    // list.
    void setViewMode(int mode);
    int viewMode() const noexcept { return m_mode; }
    // The view that shows the rows in the icon styles.
    QListView* iconView() const noexcept { return m_iconView; }
    // Updates refill the list only while this is set.
    bool isShownInPane() const noexcept { return m_visible; }

    // The selected row, or nullptr.
    QTreeWidgetItem* selectedRow() const;
    // The row under a point of the visible view's viewport, or nullptr.
    QTreeWidgetItem* rowAt(const QPoint& pos) const;

    // The text colour of a row that is not selected, and its font.
    QColor entryColour(bool protectedEntry, int kind) const;
    const QFont& rowFont(int kind) const noexcept { return kind == NodeItem ? m_normalFont : m_boldFont; }

    // The alignment of a column's cells.
    Qt::Alignment columnAlignment(int column) const;
    // The text of a row's cell after the name (column 1 and up), asked for
    // when the row is first drawn or measured; the row keeps it until the
    // rows are replaced. Empty here.
    virtual QString cellText(int32_t id, int kind, int column) const;

    // A creation or modification time in local time as
    // "day.month.year hour:minutes"; empty for an unset time (-1).
    static QString dateText(int32_t timestamp);

protected:
    // The columns, titled from the language table by relabelColumns().
    void setColumns(const ColumnSpec* columns, int count);
    void relabelColumns();
    // The list in the bold copy of the tree font, its header in the normal
    // copy.
    void applyFonts();
    // A new row for an object (not yet in the list).
    QTreeWidgetItem* makeRow(int32_t id, int kind, bool protectedEntry, const QString& name, int icon);
    // Replaces every row by these (the list takes them over).
    void setRows(const QList<QTreeWidgetItem*>& rows);
    // The focus mark on row 0, nothing selected.
    void markFirstRow();
    // The details columns fit the pane: every column but the name is as wide
    // as its title and its cells, the name takes the rest (at least
    // kMinNameWidth, or all of the names when they are shorter; only then
    // does the list scroll sideways).
    void fitColumns();
    static constexpr int kMinNameWidth = 120;

    // The row's selection belongs in the document.
    virtual void recordSelection() = 0;
    // The view got the input focus.
    virtual void onFocusGained() = 0;
    // A double tap or Enter on a row.
    virtual void openRow(QTreeWidgetItem* row) = 0;
    // A tap inside the row's label (after the row was selected). True when
    // the tap opened the row: the double tap that may follow is then done.
    virtual bool onLabelTapped(QTreeWidgetItem* row)
    {
        (void)row;
        return false;
    }
    // The context menus on a row and on empty space (0 a separator).
    virtual QList<int> rowMenu() const = 0;
    virtual QList<int> emptyMenu() const = 0;

    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    bool m_visible = false;
    // Set while rows are replaced: selection changes are not recorded.
    bool m_filling = false;

private:
    bool inLabel(QTreeWidgetItem* row, const QPoint& pos) const;
    void handleTap(const QPoint& pos, Qt::MouseButton button);
    void handleContextMenu(const QPoint& pos, const QPoint& globalPos);

    QListView* m_iconView = nullptr;
    std::vector<ColumnSpec> m_columns;
    QFont m_boldFont;
    QFont m_normalFont;
    int m_mode = ModeList;
    // A tap opened a row since the last press: the double tap that may
    // follow must not open the row now under the pointer as well.
    bool m_openedByTap = false;
};
