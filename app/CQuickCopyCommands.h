#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class CKestrovaMenu;
class CMainFrame;
class QAction;
class QMenu;

// Copying an item's login values without opening it: user name (Ctrl+B),
// password (Ctrl+C on an item selected in the content list, the tree or the
// search results; on a category Ctrl+C stays Copy of the record), URL
// (Ctrl+U) and the current one-time code (Ctrl+T), from the Edit menu, the
// context menu of an item's row or node, and by key. The item is the current selection (in the item view: the item shown).
// Values go through the secret clipboard (kept out of clipboard managers'
// history, cleared after a while and on lock); which field holds which value
// is found by QuickCopyFields. A locked item asks for the archive password
// first. The status bar says what was copied, or what the item lacks.
class CQuickCopyCommands : public QObject {
    Q_OBJECT
public:
    enum Kind { UserName, Password, Url, OneTimeCode, KindCount };

    CQuickCopyCommands(CKestrovaMenu& document, CMainFrame& frame);
    ~CQuickCopyCommands() override;

    // Adds the four entries at the end of the menu (after a separator) and
    // their keys to the frame.
    void addToMenu(QMenu* menu);
    // Puts the four entries at the top of a context menu (with a separator
    // after them) when the selection it was opened for is an item.
    void addToContextMenu(QMenu* menu);
    QAction* action(Kind kind) const { return m_actions[kind]; }

    // Copies the value of the current item; false (with the reason in the
    // status bar) when there is none. A test may call it directly.
    bool copy(Kind kind);
    // The item the commands act on, or 0.
    int32_t currentItemId() const;
    // The last status message.
    const QString& lastMessage() const noexcept { return m_lastMessage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    // While a menu shows: an entry is enabled when there is an item and it
    // holds that value (or is locked, its values unknown). Once the menu
    // closes every entry is enabled again, so that the keys always reach
    // copy(), which says what is missing.
    void updateEnabled();
    void enableAll();
    // Ctrl+C in a list or the tree with an item selected copies its password.
    bool takesCopyKey(QObject* watched) const;
    void showMessage(const QString& text);

    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    QAction* m_actions[KindCount] = {};
    QString m_lastMessage;
};
