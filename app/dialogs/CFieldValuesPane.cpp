/*
 * Edits a field's list of predefined values, with the list widget as the working copy and
 * storeValues writing all of it back after each finished change. m_row is the pane's own idea of
 * the current row, and m_adding is true from the moment a new row is inserted until its name is
 * accepted. Adding and renaming both end in finishLabelEdit, which checks the text and reopens the
 * editor when it refuses it. A new row therefore reaches the field only once it is named.
 */
#include "app/dialogs/CFieldValuesPane.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

#include "Common/DataLib/DataLib.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CLabelEditDelegate.h"
#include "app/dialogs/ListButtons.h"

CFieldValuesPane::CFieldValuesPane(CKestrovaMenu& document, int32_t fieldId, QWidget* parent)
    : QWidget(parent), m_document(document), m_fieldId(fieldId)
{
    setObjectName(QStringLiteral("fieldValuesPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Must come before setCurrent below, which enables and disables these buttons through
    // updateButtons.
    addListButtons(this, buttons, m_add, m_delete, m_up, m_down);
    layout->addLayout(buttons);

    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_list->setMinimumHeight(60);
    m_list->setMaximumHeight(110);
    m_delegate = new CLabelEditDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    layout->addWidget(m_list, 1);

    if (const Field* f = field()) {
        for (const DLString& value : f->predefinedValues()) {
            auto* item = new QListWidgetItem(toQString(value), m_list);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        }
    }
    setCurrent(m_list->count() > 0 ? 0 : -1);

    connect(m_add, &QToolButton::clicked, this, &CFieldValuesPane::addValue);
    connect(m_delete, &QToolButton::clicked, this, &CFieldValuesPane::deleteValue);
    connect(m_up, &QToolButton::clicked, this, &CFieldValuesPane::moveUp);
    connect(m_down, &QToolButton::clicked, this, &CFieldValuesPane::moveDown);
    // While a row is being added, m_row must stay on it, because finishLabelEdit takes it as the
    // edited row. A row of -1 is ignored too, so m_row keeps its last value.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_adding && row >= 0) {
            m_row = row;
            updateButtons();
        }
    });
    connect(m_delegate, &CLabelEditDelegate::labelEditStarted, this, &CFieldValuesPane::labelEditStarted);
    connect(m_delegate, &CLabelEditDelegate::labelEditEnded, this, &CFieldValuesPane::finishLabelEdit);
}

CFieldValuesPane::~CFieldValuesPane() = default;

Field* CFieldValuesPane::field() const
{
    return m_fieldId != 0 ? m_document.archive().findFieldAnywhere(m_fieldId) : nullptr;
}

// Sets m_row by hand and blocks the list's signals, so the currentRowChanged handler does not run
// as well. With -1 there is no item, and only m_row and the buttons change.
void CFieldValuesPane::setCurrent(int row)
{
    m_row = row;
    if (QListWidgetItem* item = m_list->item(row)) {
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentItem(item);
        item->setSelected(true);
        m_list->scrollToItem(item);
    }
    updateButtons();
}

void CFieldValuesPane::updateButtons()
{
    // While a row is being added all four buttons are off, so the list cannot be reordered or
    // shortened under the open editor.
    const bool current = m_row >= 0 && m_row < m_list->count();
    m_add->setEnabled(!m_adding);
    m_up->setEnabled(current && !m_adding && m_row > 0);
    m_down->setEnabled(current && !m_adding && m_row < m_list->count() - 1);
    m_delete->setEnabled(current && !m_adding);
}

void CFieldValuesPane::addValue()
{
    if (m_adding)
        return;
    // Collected before the new row goes in, so that the proposed name is not compared with itself.
    QStringList taken;
    for (int i = 0; i < m_list->count(); ++i)
        taken.append(m_list->item(i)->text());
    m_newName = CLabelEditDelegate::uniqueName(m_document.translate(u"STR_NEWVALUE"), taken);
    m_adding = true;
    // The new value goes below the current one, so row 2 gives position 3; without a current row
    // it goes to the top.
    const int position = m_row >= 0 ? m_row + 1 : 0;
    auto* item = new QListWidgetItem(m_newName);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    {
        const QSignalBlocker blocker(m_list);
        m_list->insertItem(position, item);
    }
    setCurrent(position);
    m_list->setFocus();
    m_list->editItem(item);
}

void CFieldValuesPane::reopenEdit()
{
    if (QListWidgetItem* item = m_list->item(m_row)) {
        m_list->setCurrentItem(item);
        m_list->editItem(item);
    }
}

void CFieldValuesPane::finishLabelEdit(int row, const QString& text, bool cancelled)
{
    // A rename ends on the row that was edited, which is no longer the
    // current one when a tap on another row ended it; a row being added stays
    // current until it is named.
    const int edited = m_adding ? m_row : row;
    QListWidgetItem* item = m_list->item(edited);
    if (!item)
        return;
    QString value = text;
    if (cancelled) {
        // Cancelling a rename changes nothing, but a cancelled addition keeps its row under the
        // name proposed by addValue.
        if (!m_adding)
            return;
        value = m_newName;
    }
    if (value.isEmpty()) {
        CPrompt::message(this, QMessageBox::Warning, m_document.translate(u"STR_NOT_EMPTY"));
        // reopenEdit works on m_row, so the edited row has to be made current first. m_adding is
        // left as it is, so a refused new name is still an addition on the next try.
        setCurrent(edited);
        reopenEdit();
        return;
    }
    for (int i = 0; i < m_list->count(); ++i) {
        // Leaving out the edited row allows a change of case alone, such as "red" to "Red", while
        // "RED" in another row is refused.
        if (i != edited && m_list->item(i)->text().compare(value, Qt::CaseInsensitive) == 0) {
            CPrompt::message(this, QMessageBox::Warning, m_document.translate(u"STR_TEXT_EXIST"));
            setCurrent(edited);
            reopenEdit();
            return;
        }
    }
    // Items that had made a renamed choice keep it under its new text.
    if (!m_adding && item->text() != value) {
        if (Field* f = field())
            (void)f->renameChoice(toDLString(item->text()), toDLString(value));
    }
    // Only now may the old text be overwritten, as renameChoice above needs it to find the choice.
    item->setText(value);
    m_adding = false;
    storeValues();
    updateButtons();
}

// Ends an edit still in progress, for callers about to leave the pane. An empty text is treated as
// a cancel, so it brings up no message. The result is false when the text was refused and the
// editor is open again, and the caller should then stay.
bool CFieldValuesPane::finishOpenEdit()
{
    int row = -1;
    QString text;
    if (!m_delegate->takeOpenEdit(&row, &text))
        return true;
    finishLabelEdit(row, text, text.isEmpty());
    return !m_delegate->isEditing();
}

void CFieldValuesPane::deleteValue()
{
    if (m_adding || !m_list->item(m_row))
        return;
    if (CPrompt::message(this, QMessageBox::Question, m_document.translate(u"STR_QUESTION_DELETE"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    {
        const QSignalBlocker blocker(m_list);
        delete m_list->takeItem(m_row);
    }
    // After the last row is removed, m_row points past the end: with three values, deleting row 2
    // leaves two and m_row becomes 1. Deleting the only value gives -1, no current row.
    if (m_row >= m_list->count())
        m_row = m_list->count() - 1;
    setCurrent(m_row);
    storeValues();
}

void CFieldValuesPane::moveUp()
{
    move(-1);
}

void CFieldValuesPane::moveDown()
{
    move(1);
}

void CFieldValuesPane::move(int offset)
{
    // Moving past either end gives a target without an item, so the null check below stops it. The
    // texts are swapped rather than the items, and the current row follows the moved text.
    const int target = m_row + offset;
    QListWidgetItem* current = m_list->item(m_row);
    QListWidgetItem* other = m_list->item(target);
    if (m_adding || !current || !other)
        return;
    const QString text = current->text();
    current->setText(other->text());
    other->setText(text);
    setCurrent(target);
    storeValues();
}

// Rewrites the field's whole list in row order, so additions, deletions and moves need no separate
// handling. If the field is no longer found, nothing is stored.
void CFieldValuesPane::storeValues()
{
    Field* f = field();
    if (!f)
        return;
    std::vector<DLString> values;
    values.reserve(static_cast<size_t>(m_list->count()));
    for (int i = 0; i < m_list->count(); ++i)
        values.push_back(toDLString(m_list->item(i)->text()));
    f->setLinesShow(0);
    // Refused texts are recorded by the archive and skipped.
    (void)f->replacePredefinedValues(values);
}
