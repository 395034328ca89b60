#pragma once

#include <QWidget>

#include <cstdint>

#include "app/CPaneView.h"

class CKestrovaMenu;
class CMainFrame;
class QLabel;
class QScrollArea;

// The item view: shows the item selected in the tree through its form. For
// now it lists the item's fields with their values as plain text (passwords
// masked unless shown).
class CViewItem : public QWidget, public CPaneView {
    Q_OBJECT
public:
    CViewItem(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);

    int viewKind() const override { return KindItem; }
    // Takes the tree's item as the shown item: passwords hidden, not editing.
    void onInitialUpdate() override;
    void onUpdate(CPaneView* sender) override;

    // Lays the item out again (after a change of label placement or mode).
    void relayout();
    // The shown item's form has password fields.
    bool hasPasswordFields() const;
    bool passwordsShown() const noexcept { return m_passwordsShown; }
    void setPasswordsShown(bool shown);
    // The next item shown opens in edit mode (a new item was just added).
    void editNextShown() noexcept { m_editNext = true; }
    // The text the view shows (for tests).
    QString shownText() const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    CKestrovaMenu& m_document;
    CMainFrame& m_frame;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_label = nullptr;
    bool m_passwordsShown = false;
    bool m_editNext = false;
};
