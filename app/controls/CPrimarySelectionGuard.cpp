/*
 * Listens for changes of the primary selection and clears it when it holds the text selected in
 * the guarded editor. On platforms without such a selection nothing is connected and the guard
 * stays idle.
 */
#include "app/controls/CPrimarySelectionGuard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

CPrimarySelectionGuard::CPrimarySelectionGuard(QLineEdit* editor) : QObject(editor), m_line(editor)
{
    watch();
}

CPrimarySelectionGuard::CPrimarySelectionGuard(QPlainTextEdit* editor) : QObject(editor), m_plain(editor)
{
    watch();
}

void CPrimarySelectionGuard::watch()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard != nullptr && clipboard->supportsSelection())
        connect(clipboard, &QClipboard::selectionChanged, this, &CPrimarySelectionGuard::takeBack);
}

void CPrimarySelectionGuard::takeBack()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A selection owned by another program is left alone.
    if (clipboard == nullptr || !clipboard->ownsSelection())
        return;
    QString selected;
    if (m_line)
        selected = m_line->selectedText();
    else if (m_plain)
        selected = m_plain->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    // The text cursor separates paragraphs with U+2029; the selection holds
    // line feeds.
    selected.replace(QChar(0x2029), QLatin1Char('\n'));
    const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
    // The signal comes for the whole application, so the texts are compared: a different text
    // selected in another field stays in place.
    if (data != nullptr && data->text() == selected)
        clipboard->clear(QClipboard::Selection);
}
