/*
 * Wraps either a single-line or a multi-line Qt editor behind one interface. The constructor
 * creates one of m_line and m_plain, and the methods branch on m_line to reach the editor in use.
 * The edit menu is the widget's own: eventFilter() catches the editor's context-menu event,
 * showEditMenu() builds the menu from kMenu, and its actions come back through runCommand().
 * isCommandEnabled() is the single place that decides what is allowed, both for greying entries
 * and for running them.
 */
#include "app/controls/CEditMy.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/controls/CPrimarySelectionGuard.h"
#include "app/controls/ColourRef.h"

namespace {

// One row of the edit menu. The text is the untranslated source; createEditMenu() looks it up each
// time, so a new menu follows the language then in use.
struct MenuEntry {
    int command;
    const char* text;
    bool separatorAfter;
};

// The edit menu, in its order. The texts are those of Qt's own line edit
// menu, so that Qt's translations give them in the program's language.
constexpr MenuEntry kMenu[] = {
    {CEditMy::Undo, QT_TRANSLATE_NOOP("QLineEdit", "&Undo"), true},
    {CEditMy::Cut, QT_TRANSLATE_NOOP("QLineEdit", "Cu&t"), false},
    {CEditMy::Copy, QT_TRANSLATE_NOOP("QLineEdit", "&Copy"), false},
    {CEditMy::Paste, QT_TRANSLATE_NOOP("QLineEdit", "&Paste"), false},
    {CEditMy::Clear, QT_TRANSLATE_NOOP("QLineEdit", "Delete"), true},
    {CEditMy::SelectAll, QT_TRANSLATE_NOOP("QLineEdit", "Select All"), false},
};

// Empty text counts as no text, so Paste is not offered when it would insert nothing.
bool clipboardHasText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText() && !data->text().isEmpty();
}

} // namespace

CEditMy::CEditMy(QWidget* parent, bool multiLine) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (multiLine) {
        m_plain = new QPlainTextEdit(this);
        // A multi-line editor gets its context-menu events through the viewport but its focus
        // events itself, so both objects are filtered.
        m_plain->viewport()->installEventFilter(this);
        // The multi-line editor's signal carries no text, unlike the single-line one's, so the
        // text is added here.
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] { emit textChanged(m_plain->toPlainText()); });
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        m_line = new QLineEdit(this);
        connect(m_line, &QLineEdit::textChanged, this, &CEditMy::textChanged);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    editor()->installEventFilter(this);
    layout->addWidget(editor());
    // Focus given to the wrapper goes on to the editor inside it.
    setFocusProxy(editor());
}

QWidget* CEditMy::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_plain);
}

QString CEditMy::text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void CEditMy::setText(const QString& text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
}

bool CEditMy::isReadOnly() const
{
    return m_line ? m_line->isReadOnly() : m_plain->isReadOnly();
}

void CEditMy::setReadOnly(bool readOnly)
{
    if (m_line)
        m_line->setReadOnly(readOnly);
    else
        m_plain->setReadOnly(readOnly);
}

// Only a single-line field can be masked; for a multi-line one the call has no effect and
// isMasked() stays false.
void CEditMy::setMasked(bool masked)
{
    if (m_line)
        m_line->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void CEditMy::setSecret(bool secret)
{
    // A repeated call with the same value must not create a second guard on the same editor.
    if (secret == m_secret)
        return;
    m_secret = secret;
    if (!secret) {
        delete m_secretGuard;
        return;
    }
    if (m_line)
        m_secretGuard = new CPrimarySelectionGuard(m_line);
    else
        m_secretGuard = new CPrimarySelectionGuard(m_plain);
}

bool CEditMy::isMasked() const
{
    return m_line && m_line->echoMode() != QLineEdit::Normal;
}

void CEditMy::setAlignment(Qt::Alignment alignment)
{
    if (m_line) {
        m_line->setAlignment(alignment);
        return;
    }
    // The alignment belongs to the whole document here. Changing a copy of the current option
    // keeps its other settings, such as wrapping.
    QTextOption option = m_plain->document()->defaultTextOption();
    option.setAlignment(alignment);
    m_plain->document()->setDefaultTextOption(option);
}

bool CEditMy::hasSelectedText() const
{
    return m_line ? m_line->hasSelectedText() : m_plain->textCursor().hasSelection();
}

QString CEditMy::selectedText() const
{
    if (m_line)
        return m_line->selectedText();
    // The document's paragraph separators as the line breaks of the text.
    return m_plain->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

void CEditMy::setSelection(int start, int length)
{
    if (m_line) {
        m_line->setSelection(start, length);
        return;
    }
    QTextCursor cursor = m_plain->textCursor();
    // The first call sets the anchor, the second moves only the cursor: start 2 and length 3
    // select the characters 2 to 4 and leave the cursor at 5.
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    m_plain->setTextCursor(cursor);
}

void CEditMy::setColours(uint32_t textColour, uint32_t backgroundColour)
{
    m_textColour = textColour;
    m_backgroundColour = backgroundColour;
    applyColours();
}

void CEditMy::applyColours()
{
    QWidget* edit = editor();
    // Starts from the wrapper's palette, not the editor's, which may still hold colours set
    // earlier; a colour put back to kKeepDefault thus really disappears.
    QPalette pal = palette();
    if (m_textColour != kKeepDefault)
        pal.setColor(QPalette::Text, colourFromRef(m_textColour));
    if (m_backgroundColour != kKeepDefault)
        pal.setColor(QPalette::Base, colourFromRef(m_backgroundColour));
    edit->setPalette(pal);
    edit->update();
}

// Decides from the editor's present state and the clipboard, so the answer holds only for the
// moment of the call. Unknown commands are refused.
bool CEditMy::isCommandEnabled(int command) const
{
    const bool readOnly = isReadOnly();
    const bool selection = hasSelectedText();
    switch (command) {
    case Undo: return !readOnly && (m_line ? m_line->isUndoAvailable() : m_plain->document()->isUndoAvailable());
    case Cut:
        // Masked text never leaves the field.
        return !readOnly && selection && !isMasked();
    case Copy: return selection && !isMasked();
    case Paste: return !readOnly && clipboardHasText();
    case Clear: return !readOnly && selection;
    case SelectAll: {
        const QString all = text();
        if (all.isEmpty())
            return false;
        // Select All is offered only while something is left to select.
        if (m_line)
            return !(m_line->selectionStart() == 0 && m_line->selectedText().size() == all.size());
        const QTextCursor cursor = m_plain->textCursor();
        // characterCount() includes the final paragraph separator: "abc" counts 4, so a selection
        // from 0 to 3 already covers everything.
        return !(cursor.selectionStart() == 0 && cursor.selectionEnd() >= m_plain->document()->characterCount() - 1);
    }
    default: return false;
    }
}

bool CEditMy::runCommand(int command)
{
    // Checked again here because things may have changed since the menu was built, for example the
    // clipboard was emptied. False tells the caller that nothing was done.
    if (!isCommandEnabled(command))
        return false;
    switch (command) {
    case Undo: m_line ? m_line->undo() : m_plain->undo(); break;
    case Cut: m_line ? m_line->cut() : m_plain->cut(); break;
    case Copy: m_line ? m_line->copy() : m_plain->copy(); break;
    case Paste: m_line ? m_line->paste() : m_plain->paste(); break;
    case Clear:
        if (m_line) {
            // Without a selection del() would remove the character after the cursor; the check
            // above lets Clear through only with one.
            m_line->del();
        } else {
            QTextCursor cursor = m_plain->textCursor();
            cursor.removeSelectedText();
            m_plain->setTextCursor(cursor);
        }
        break;
    case SelectAll:
        if (m_line) {
            m_line->selectAll();
        } else {
            m_plain->selectAll();
            m_plain->ensureCursorVisible();
        }
        break;
    default: return false;
    }
    return true;
}

QMenu* CEditMy::createEditMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("editMenu"));
    // showEditMenu() gives the menu to the window, so it can outlive this field; a chosen entry
    // then does nothing.
    QPointer<CEditMy> self(this);
    for (const MenuEntry& entry : kMenu) {
        QAction* action = menu->addAction(QCoreApplication::translate("QLineEdit", entry.text));
        action->setData(entry.command);
        action->setEnabled(isCommandEnabled(entry.command));
        const int command = entry.command;
        connect(action, &QAction::triggered, this, [self, command] {
            if (self)
                self->runCommand(command);
        });
        if (entry.separatorAfter)
            menu->addSeparator();
    }
    return menu;
}

void CEditMy::showEditMenu(const QPoint& globalPos)
{
    // Emitted before the menu is built, so whatever a directly connected receiver changes in the
    // field still shows in which entries are enabled.
    emit editMenuRequested(this);
    QMenu* menu = createEditMenu(window());
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

bool CEditMy::eventFilter(QObject* watched, QEvent* event)
{
    const bool onEditor = watched == editor() || (m_plain && watched == m_plain->viewport());
    if (onEditor) {
        switch (event->type()) {
        // Returning true keeps the event from the editor, which would otherwise open its standard
        // menu as well.
        case QEvent::ContextMenu: showEditMenu(static_cast<QContextMenuEvent*>(event)->globalPos()); return true;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Shows the input panel, such as an on-screen keyboard, when the editor gains focus
            // and hides it when focus leaves. The event still goes on to the editor, which needs
            // it for its cursor.
            if (m_raisePanel && watched == editor()) {
                if (QInputMethod* panel = QGuiApplication::inputMethod())
                    event->type() == QEvent::FocusIn ? panel->show() : panel->hide();
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
