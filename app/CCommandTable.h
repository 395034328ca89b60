#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "app/CommandContext.h"

class CEditMy;
class CKestrovaMenu;
class CMainFrame;
class QAction;
class QMenu;

// The program's commands: one QAction per command identifier, with the
// update handlers that set each command's label (from the language table),
// enabled state and check mark, and the handlers that carry the commands out.
//
// Menus update their entries just before they open (connect them with
// watchMenu); toolbars and shortcuts follow when the program goes idle
// (updateToolbarCommands, called by the frame). A command runs only when its
// update finds it enabled at that moment.
class CCommandTable : public QObject {
    Q_OBJECT
public:
    CCommandTable(CKestrovaMenu& document, CMainFrame& frame);
    ~CCommandTable() override;

    // The action of a command identifier (nullptr for an unknown one). The
    // identifier is also the action's data().
    QAction* action(int id) const;
    // Every command identifier the table knows, ascending.
    std::vector<int> commandIds() const;

    // One command, declared once: the language key of its menu text (nullptr:
    // none of its own), whether it is checkable, its shortcut (a standard key,
    // or keys), its update rule over a snapshot (nullptr: always enabled) and
    // what it does (nullptr: the handler set with setHandler).
    struct Command {
        int id = 0;
        const char16_t* labelKey = nullptr;
        bool checkable = false;
        QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
        QKeyCombination keys = QKeyCombination(Qt::Key_unknown);
        void (*update)(const CommandContext& context, CommandUi& ui) = nullptr;
        void (*run)(CCommandTable& table, int id) = nullptr;
    };
    // Every command of the program.
    static const std::vector<Command>& registry();
    // The registry's entry of an identifier, nullptr for an unknown one.
    static const Command* findCommand(int id);

    // The update rules over a snapshot; pure, so tests can walk the table.
    static CommandUi evaluate(int id, const CommandContext& context);
    // The menu-text language key a command shows when its update sets none.
    static const char16_t* defaultLabelKey(int id);

    // A snapshot of the live document and frame.
    CommandContext gatherContext() const;
    // Runs the update handler of one command / of every action in a menu and
    // its submenus (the submenus' captions are set too).
    void updateCommand(int id);
    void updateCommand(int id, const CommandContext& context);
    void updateMenu(QMenu* menu);
    // Every command (the toolbars show many of them, and shortcuts act on
    // the state of the last update).
    void updateToolbarCommands();
    // Has updateMenu run each time the menu is about to show.
    void watchMenu(QMenu* menu);

    // Runs a command as if chosen from a menu: updates it first and does
    // nothing when it is disabled. True when the command ran.
    bool execute(int id);

    // The commands whose windows come with later work call these when set
    // (New item, New category, Properties, Form Manager, Options, Add file,
    // the item view's edit commands); without one they do nothing.
    using Handler = std::function<void(int id)>;
    void setHandler(int id, Handler handler);

    // The edit field the item view's edit commands act on (the one whose
    // edit menu is open, or the focused one).
    void setEditTarget(CEditMy* edit);

    // The text of a language key in the current language.
    QString text(const char16_t* key) const;
    // The category New item and New category put their record in: the
    // selected category in the tree (the list entry when a category is
    // selected there), else the category of the list or of a selected item.
    int32_t currentCategory() const;
    // When the object's content is locked, shows the password dialog; false
    // when the user cancelled.
    bool ensureUnlocked(int32_t id);

    // Identifiers of the search-results nodes are 100000 and up (below the
    // identifiers of records).
    static bool isSearchNodeId(int32_t id) noexcept { return id >= 100000 && id < 100000000; }

private:
    void createActions();
    // When the view that last had the focus has left the screen (the list
    // or the tree hidden, a view replaced by another), the commands act on
    // the view shown in its place: the one in pane 1, else the one in pane 0.
    // Its selection becomes the current one, so that no command acts on an
    // entry that is no longer on show.
    void followShownView();
    void run(int id);
    void relabel(QAction* action, const CommandUi& ui);
    bool askPassword();
    void deleteSelection();
    void cutOrCopy(int mode);
    void paste();
    void find();
    void changePassword();
    void showAbout();
    void openWebPage();
    void toggleTree();
    void toggleList();
    void toggleFullScreenItem();
    void setListStyle(int mode);
    void setLabelPlacement(int placement);
    void toggleEditing();
    void toggleSetting(int key);
    void runHandler(int id);
    // The item view's edit commands on the edit target.
    void runEditCommand(int id);
    void reportFailure(int code);

    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    std::map<int, QAction*> m_actions;
    std::map<int, Handler> m_handlers;
    QPointer<CEditMy> m_editTarget;
};
