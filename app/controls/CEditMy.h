#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

class CPrimarySelectionGuard;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

// An edit field (single-line, or multi-line when made so) with colours of its
// own, input-panel handling and an edit menu.
//
// The edit menu opens on the context-menu event (right click, press and hold
// on touch screens). Before it opens, editMenuRequested() tells whoever routes
// the edit commands which edit the menu is for. Its entries carry the command
// identifiers below; each is enabled by the state of the edit:
//   Undo        not read-only and undo is available
//   Cut         not read-only, text selected (never for masked text)
//   Copy        text selected (never for masked text)
//   Paste       not read-only and the clipboard holds text
//   Clear       not read-only and text selected
//   Select All  not empty and not already wholly selected
class CEditMy : public QWidget {
    Q_OBJECT
public:
    enum Command {
        SelectAll = 32856,
        Clear = 32857,
        Paste = 32858,
        Copy = 32859,
        Cut = 32860,
        Undo = 32861,
    };
    static constexpr uint32_t kKeepDefault = static_cast<uint32_t>(-1);

    explicit CEditMy(QWidget* parent = nullptr, bool multiLine = false);

    bool isMultiLine() const noexcept { return m_plain != nullptr; }
    // Exactly one of the two is set.
    QLineEdit* lineEdit() const noexcept { return m_line; }
    QPlainTextEdit* plainTextEdit() const noexcept { return m_plain; }

    QString text() const;
    void setText(const QString& text);
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);
    // Masked text (single-line edits only).
    void setMasked(bool masked);
    bool isMasked() const;
    void setAlignment(Qt::Alignment alignment);
    bool hasSelectedText() const;
    QString selectedText() const;
    void setSelection(int start, int length);

    // 0x00BBGGRR values; kKeepDefault keeps the style's colour.
    void setColours(uint32_t textColour, uint32_t backgroundColour);
    uint32_t textColour() const noexcept { return m_textColour; }
    uint32_t backgroundColour() const noexcept { return m_backgroundColour; }

    // A secret (a password shown in the clear): text selected in it never
    // stays in the desktop's primary selection, the one a middle click
    // pastes and clipboard managers record. What the editor puts there is
    // taken back at once (CPrimarySelectionGuard).
    void setSecret(bool secret);
    bool isSecret() const noexcept { return m_secret; }

    // When set, gaining the focus shows the input panel and losing it hides it.
    void setRaisePanel(bool raise) noexcept { m_raisePanel = raise; }
    bool raisePanel() const noexcept { return m_raisePanel; }

    // The edit commands, as the edit menu and the command routing use them.
    bool isCommandEnabled(int command) const;
    // Runs the command on this edit; false when it is not enabled.
    bool runCommand(int command);
    // A new menu with the six entries and two separators, enabled by the
    // current state; its actions run their command on this edit. The caller
    // owns the menu.
    QMenu* createEditMenu(QWidget* parent);

signals:
    void textChanged(const QString& text);
    void editMenuRequested(CEditMy* edit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* editor() const;
    void applyColours();
    void showEditMenu(const QPoint& globalPos);

    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_plain = nullptr;
    uint32_t m_textColour = kKeepDefault;
    uint32_t m_backgroundColour = kKeepDefault;
    bool m_raisePanel = false;
    bool m_secret = false;
    QPointer<CPrimarySelectionGuard> m_secretGuard;
};
