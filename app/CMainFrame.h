#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "app/CFrameServices.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class CCommandTable;
class CHeaderBarCtrl;
class CKestrovaMenu;
class CMySplitterWnd;
class CPaneView;
class CInterchangeCommands;
class CProtectionCommands;
class CQuickCopyCommands;
class CViewCategoryLock;
class CViewItem;
class CViewList;
class CViewSearchResult;
class CViewTree;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class CDiskChangeBar;
class QVBoxLayout;

// The program's main window: the menu bar (File, Edit, View, Tools, Help)
// with the first toolbar (show/hide the second toolbar, Save, UpLevel, and
// Back while a full-screen view is up), the optional second toolbar, the
// optional header bar with the path of the current category, and the
// splitter whose two panes show the views.
//
// The document creates the frame once, when it is first initialised (the
// archive is loaded by then), and keeps it for the whole run. The frame lays
// out the panes by the settings, applies the toolbar settings and keeps its
// window geometry in a settings group of its own ("MainWindow").
class CMainFrame : public QMainWindow, public CFrameServices {
    Q_OBJECT
public:
    // The settings group of the window geometry.
    static constexpr const char* kGeometryGroup = "MainWindow";

    explicit CMainFrame(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CKestrovaMenu& document() const { return m_document; }
    CMySplitterWnd& splitter() const { return *m_splitter; }
    CCommandTable& commands() const { return *m_commands; }
    // Copy user name, password, URL, one-time code of the selected item.
    CQuickCopyCommands& quickCopy() const { return *m_quickCopy; }
    // File ▸ Import… and File ▸ Export….
    CInterchangeCommands& interchange() const { return *m_interchange; }
    CProtectionCommands& protection() const { return *m_protection; }
    // The bar offering Merge, Reload and Keep mine when the archive's file
    // changed on disk while changes are unsaved (hidden otherwise).
    CDiskChangeBar* diskChangeBar() const { return m_diskBar; }

    // --- layout ---------------------------------------------------------
    // The one way to change what the panes show: kind for pane 0, kind for
    // pane 1 or 0 (CPaneView::Kind). Records the layout in the document.
    void showLayout(int pane0, int pane1);
    // The layout of the ShowFullScreenView setting: 0 tree and list, 1 list
    // alone, 2 tree alone.
    void showRememberedLayout(int showFullScreenView);
    void setTopPaneHeight(int pixels);
    int paneKind(int pane) const;
    // Leaves a full-screen item or search view: the layout on top of the
    // layout history comes back (the tree beside the view when the history
    // is empty).
    void goBack();

    // The views (nullptr until first shown; the tree is always made).
    CViewTree* viewTree() const;
    CViewList* viewList() const;
    CViewItem* viewItem() const;
    CViewSearchResult* viewSearchResult() const;
    CViewCategoryLock* viewCategoryLock() const;

    // --- what dialogs ask of the window ---------------------------------
    bool ensureUnlocked(int32_t itemId) override;
    int32_t listShownCategory() const override;
    void rebuildTreeWithout(const std::unordered_set<int32_t>& deletedIds) override;
    void editCreatedItem(int32_t itemId) override;

    // --- document hooks -------------------------------------------------
    // Every view's update, the tree's first; sender is left out.
    void updateAllViews(CPaneView* sender = nullptr);
    // Every view made so far runs its initial update again (a different
    // archive is in the document).
    void initialUpdateAllViews();
    // Shows or hides the second toolbar and the header bar from the
    // settings and sets the first toolbar's buttons to match.
    void applyToolbars();
    // Menu captions, command texts and toolbar tooltips in the current
    // language.
    void relabel();
    // The current category shown by the header bar (kept while the bar is
    // hidden, shown when it comes back).
    void setHeaderBarText(const QString& text, int iconNumber);
    QString headerBarText() const { return m_headerText; }
    int headerBarIcon() const { return m_headerIcon; }
    CHeaderBarCtrl* headerBar() const;
    // Fills a menu with the path of the current category: the archive root
    // (command 33000), then the categories from the top level down, indented
    // two spaces per level, the current one (33001) last with the radio mark.
    void fillPathMenu(QMenu* menu);
    // The path menu as a popup under the header bar (command 1127).
    void showHeaderBarMenu();
    // Selects the node of a path entry (33000 + n) in the tree.
    void selectPathEntry(int commandId);

    // --- drawing of the tree's and lists' entries -----------------------
    // The text colour of an entry: protected, item or category colour from
    // the settings. kind 2 items; anything else counts as a category.
    QColor entryTextColour(int32_t id, int kind) const;
    // Bold and normal copies of the tree's font (made by the tree view).
    void setTreeFonts(const QFont& bold, const QFont& normal);
    QFont treeFontBold() const { return m_treeFontBold; }
    QFont treeFontNormal() const { return m_treeFontNormal; }

    // --- context menus --------------------------------------------------
    // Shows a popup of commands at a global position; 0 stands for a
    // separator. While it is open the frame counts as showing a context
    // menu.
    void showContextMenu(const QList<int>& commands, const QPoint& globalPos);
    bool showingContextMenu() const { return m_showingContextMenu; }

    // --- bars (for tests) -----------------------------------------------
    QToolBar* firstToolbar() const { return m_firstToolbar; }
    QToolBar* secondToolbar() const { return m_secondToolbar; }
    // 0 File, 1 Edit, 2 View, 3 Tools, 4 Help.
    QMenu* menu(int index) const;
    // The button of a command on the first (0) or second (1) toolbar, or
    // nullptr.
    QToolButton* toolButton(int toolbar, int commandId) const;
    // The button is on its toolbar and not hidden.
    bool toolButtonShown(int toolbar, int commandId) const;
    // The search field of the first toolbar (Ctrl+F): what is typed is
    // searched for after a short pause, the results shown as the tree's
    // search results; Escape or an empty field takes them away.
    QLineEdit* searchField() const { return m_searchField; }
    // File > Recent archives (filled each time it opens).
    QMenu* recentMenu() const { return m_recentMenu; }
    // Searches for the field's text now instead of after the pause.
    void runFieldSearch();
    static constexpr int kSearchDelayMs = 200;

    // The idle update: every command's state, the toolbars' buttons with it,
    // the window title. Runs by itself whenever the event loop goes idle.
    void idleUpdate();
    // "NAME[*] - Kestrova Pro": the archive's file name ("New archive"
    // without a file); the window is marked modified while Save would save
    // something.
    QString titleText() const;
    void updateTitle();
    // The program's icon: the installed desktop icon "kestrova", else the
    // same picture built in.
    static QIcon programIcon();

    // The desktop session is ending (logout, shutdown). With interaction
    // allowed the unsaved-changes question of Exit is asked; false (Cancel,
    // or a save that failed) asks the session manager to stay. Without
    // interaction nothing is asked and nothing is saved.
    bool commitSessionData(bool interactionAllowed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    struct ToolSlot {
        int toolbar;
        int commandId;
        QToolButton* button;
        QAction* slot; // the toolbar's own action for the button
        bool mirror;   // shows the command's check mark, runs its action
    };

    void createMenus();
    void createToolbars();
    void addToolButton(QToolBar* bar, int toolbar, int commandId, bool mirror);
    void createHeaderBar();
    void createSearchField();
    void fillRecentMenu();
    // The place of File > Recent archives among the menu entries.
    static constexpr int kRecentMenu = -3;
    void destroyHeaderBar();
    QWidget* createView(int kind);
    void onViewCreated(QWidget* view, int kind);
    void onTopPaneDragged(int pixels);
    void onArchiveReplaced();
    void onArchiveAboutToReload();
    void onArchiveReloaded();
    void onArchiveTitleChanged();
    void onLockStateChanged();
    int32_t headerCategory() const;
    void restoreGeometryFromSettings();
    void saveGeometryToSettings() const;

    CKestrovaMenu& m_document;
    CQuickCopyCommands* m_quickCopy = nullptr;
    CInterchangeCommands* m_interchange = nullptr;
    CProtectionCommands* m_protection = nullptr;
    CMySplitterWnd* m_splitter = nullptr;
    CCommandTable* m_commands = nullptr;
    QVBoxLayout* m_centralLayout = nullptr;
    QToolBar* m_firstToolbar = nullptr;
    QToolBar* m_secondToolbar = nullptr;
    QPointer<CHeaderBarCtrl> m_headerBar;
    CDiskChangeBar* m_diskBar = nullptr;
    // What the tree showed before the archive was read again.
    std::vector<int32_t> m_reloadExpanded;
    int32_t m_reloadSelected = 0;
    int32_t m_reloadShownItem = 0;
    QList<QMenu*> m_menus;
    std::vector<ToolSlot> m_toolSlots;
    // Path menu entries: index n is command 33000 + n; 0 the root.
    std::vector<int32_t> m_pathIds;
    QString m_headerText;
    int m_headerIcon = 49;
    QFont m_treeFontBold;
    QFont m_treeFontNormal;
    QLineEdit* m_searchField = nullptr;
    QMenu* m_recentMenu = nullptr;
    QTimer m_searchDelay;
    bool m_showingContextMenu = false;
    bool m_inIdleUpdate = false;
};
