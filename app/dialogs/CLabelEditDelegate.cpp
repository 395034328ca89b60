/*
 * Edits the first column's labels and reports how each edit ended by signal instead of writing the
 * model. createEditor records the row and clears m_reported. A commit arrives in setModelData and
 * a cancel only in onCloseEditor; whichever comes first reports and sets the flag, which keeps the
 * other silent. takeOpenEdit sets the flag itself and hands the text straight to its caller.
 */
#include "app/dialogs/CLabelEditDelegate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>

CLabelEditDelegate::CLabelEditDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    connect(this, &QAbstractItemDelegate::closeEditor, this, &CLabelEditDelegate::onCloseEditor);
}

CLabelEditDelegate::~CLabelEditDelegate() = default;

QString CLabelEditDelegate::uniqueName(const QString& prefix, const QStringList& taken)
{
    // With prefix "New" and "new1" and "New3" taken, 1 is refused despite the case and "New2" is
    // returned.
    for (int counter = 1;; ++counter) {
        const QString name = QStringLiteral("%1%2").arg(prefix).arg(counter);
        if (!taken.contains(name, Qt::CaseInsensitive))
            return name;
    }
}

QWidget* CLabelEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    // Only the label (the first column) is edited.
    if (index.column() != 0)
        return nullptr;
    m_row = index.row();
    m_reported = false;
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    m_editor = editor;
    auto* self = const_cast<CLabelEditDelegate*>(this);
    emit self->labelEditStarted(index.row());
    return editor;
}

void CLabelEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    (void)model;
    if (m_reported)
        return;
    const auto* line = qobject_cast<QLineEdit*>(editor);
    report(index.row(), line ? line->text() : QString(), false);
}

void CLabelEditDelegate::onCloseEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    (void)editor;
    (void)hint;
    // Escape closes the editor without committing its text first: the edit
    // was cancelled.
    if (!m_reported)
        report(m_row, QString(), true);
}

bool CLabelEditDelegate::takeOpenEdit(int* row, QString* text)
{
    // A report queued by an editor that closed just before.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!isEditing())
        return false;
    // Set before closeEditor is emitted, or onCloseEditor would report a cancelled edit.
    m_reported = true;
    const auto* line = qobject_cast<QLineEdit*>(m_editor.data());
    if (row)
        *row = m_row;
    if (text)
        *text = line ? line->text() : QString();
    if (m_editor)
        emit closeEditor(m_editor.data(), QAbstractItemDelegate::NoHint);
    return true;
}

void CLabelEditDelegate::report(int row, const QString& text, bool cancelled) const
{
    // Set at once although the signal is queued, so isEditing is already false before the owner
    // hears of it.
    m_reported = true;
    auto* self = const_cast<CLabelEditDelegate*>(this);
    QMetaObject::invokeMethod(
        self, [self, row, text, cancelled] { emit self->labelEditEnded(row, text, cancelled); }, Qt::QueuedConnection);
}
