#pragma once

#include <QObject>

class CKestrovaMenu;
class QAction;
class QMenu;
class QWidget;

// Tools ▸ Strengthen protection… and Tools ▸ Save a compatible copy…: the
// archive's protection converted to the strong format in place (then saved),
// and a copy written in the compatible format that the handheld program also
// opens, with a warning about what that format does not protect against. The
// open archive itself never changes format through the copy.
class CProtectionCommands : public QObject {
    Q_OBJECT
public:
    CProtectionCommands(CKestrovaMenu& document, QWidget& frame);
    ~CProtectionCommands() override;

    // Puts the two entries at the end of the menu.
    void addToMenu(QMenu* menu);
    QAction* strengthenAction() const noexcept { return m_strengthen; }
    QAction* compatibleCopyAction() const noexcept { return m_compatibleCopy; }

    // The runs (the actions call them; tests may too). Each tells the user
    // what it did or why nothing was done.
    void runStrengthen();
    void runCompatibleCopy();

private:
    void update();
    // Whether the archive's password is held (or not needed), asking for it
    // through the unlock dialog when the archive is locked.
    bool holdPassword();
    void tell(const QString& text, bool failure);

    CKestrovaMenu& m_document;
    QWidget& m_frame;
    QAction* m_strengthen = nullptr;
    QAction* m_compatibleCopy = nullptr;
};
