/*
 * Edits one form inside an archive transaction: its name, its ordered fields and, in a pane below
 * the list, the settings of the chosen field. Field changes go to the form at once and the tree
 * mirrors them row by row, while the form's name is written only when saving. m_row and m_fieldId
 * identify the chosen field for the actions. The constructor opens the transaction and
 * closeTransaction() ends it once, by commit or by cancel with the saved item values put back.
 * accept() chooses between the two; cancelForLock() and the destructor cancel without asking.
 */
#include "app/dialogs/CFormEditDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ObjectStatistic.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CFieldLinesPane.h"
#include "app/dialogs/CFieldValuesPane.h"
#include "app/dialogs/CFormManagerDlg.h"
#include "app/dialogs/CLabelEditDelegate.h"
#include "app/dialogs/ListButtons.h"

namespace {

// Indexed by field type minus one: type 4 reads index 3, STR_COMBOBOX. The chooser lists its
// entries in this order and chooseType() turns a position back into a type, so reordering the keys
// would store wrong types.
constexpr const char16_t* kTypeKeys[] = {u"STR_TEXTBOX",  u"STR_PASSWORD", u"STR_CHECKBOX",
                                         u"STR_COMBOBOX", u"STR_IMAGE",    u"STR_RADIOBUTTON"};
// Bounds the index into kTypeKeys, so it must change together with that array.
constexpr int kTypeCount = 6;
// The drop-down height of the type chooser, in pixels.
constexpr int kChooserDropHeight = 120;
// Draws of a field identifier before one held by item values is taken anyway.
constexpr int kFieldIdAttempts = 1000;

// A failed statistic counts as no use, and a negative count is raised to 0.
int usageOf(Field& field)
{
    ObjectStatistic statistic;
    return field.statistic(&statistic) == 0 ? std::max(0, static_cast<int>(statistic.useCount)) : 0;
}

// A field identifier that no field has and no item holds a value for: items
// keep the values of a removed field, and a new field under its identifier
// would show them. The generator repeats its sequence in every session, so a
// new field would often get the identifier of one removed before.
int32_t freshFieldId(DataLib& archive)
{
    const auto held = [&archive](int32_t id) {
        for (const auto& item : archive.items()) {
            if (item->findValue(id))
                return true;
        }
        return false;
    };
    int32_t id = archive.newId(4);
    // Each round scans the items' values again. After 1000 repeated draws the last identifier is
    // taken unchecked, so the loop ends even when each draw hits a held one.
    for (int attempt = 0; attempt < kFieldIdAttempts && held(id); ++attempt)
        id = archive.newId(4);
    return id;
}

} // namespace

CFormEditDlg::CFormEditDlg(CKestrovaMenu& document, int32_t formId, QWidget* parent)
    : CDialogBase(document, parent), m_formId(formId)
{
    // Override cursors stack, so this call needs the matching restore at the end of the
    // constructor; an early return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setObjectName(QStringLiteral("formEditor"));
    DataLib& archive = document.archive();
    // Read before the editing starts, since restoreChoices() needs to know whether the archive had
    // unsaved changes of its own.
    m_modifiedAtStart = archive.isModified();
    (void)archive.beginFormEditing();
    m_transactionOpen = true;

    setWindowTitle(translate(u"STR_CAPTION_FORMMANAGER"));
    // OK only: closing the window asks the same question as OK.
    setOkButtonMode(OkButtonShown);
    if (QPushButton* cancel = cancelButton())
        cancel->hide();

    QVBoxLayout* layout = contentLayout();
    auto* nameLabel = new QLabel(translate(u"STR_NAMEFORM"), this);
    m_name = new QLineEdit(this);
    nameLabel->setBuddy(m_name);
    layout->addWidget(nameLabel);
    layout->addWidget(m_name);
    if (const Form* edited = form())
        m_originalName = toQString(edited->name());
    m_name->setText(m_originalName);
    addRequiredField(m_name);

    auto* fieldsRow = new QHBoxLayout;
    fieldsRow->addWidget(new QLabel(translate(u"STR_FIELDONFORM"), this), 1);
    addListButtons(this, fieldsRow, m_add, m_delete, m_up, m_down);
    layout->addLayout(fieldsRow);

    m_fields = new QTreeWidget(this);
    m_fields->setColumnCount(3);
    m_fields->setHeaderLabels(
        {translate(u"STR_FIELD_NAME"), translate(u"STR_FIELD_TYPE"), translate(u"STR_FIELD_USED")});
    m_fields->setRootIsDecorated(false);
    m_fields->setItemsExpandable(false);
    m_fields->setSelectionMode(QAbstractItemView::SingleSelection);
    m_fields->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row order is the field order, and moves rely on row numbers, so the header offers no
    // clicks.
    m_fields->header()->setSectionsClickable(false);
    m_fields->header()->setStretchLastSection(false);
    m_fields->setColumnWidth(ColumnName, 100);
    m_fields->setColumnWidth(ColumnType, 75);
    m_fields->setColumnWidth(ColumnUsed, 30);
    // On a desktop window the name takes the room the others leave.
    m_fields->header()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    m_fields->header()->setSectionResizeMode(ColumnType, QHeaderView::ResizeToContents);
    m_fields->header()->setSectionResizeMode(ColumnUsed, QHeaderView::ResizeToContents);
    m_fields->setMinimumHeight(140);
    // A click on a row that is already selected, or the platform's edit key, opens the label
    // editor; the first click on a row only selects it.
    m_fields->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    m_delegate = new CLabelEditDelegate(m_fields);
    m_fields->setItemDelegate(m_delegate);
    // Mouse presses arrive at the viewport rather than at the tree itself, so the filter has to
    // sit there.
    m_fields->viewport()->installEventFilter(this);
    layout->addWidget(m_fields, 1);

    // The type chooser, hidden until the type column is tapped.
    m_chooser = new QComboBox(m_fields->viewport());
    m_chooser->setObjectName(QStringLiteral("typeChooser"));
    m_chooser->setFont(m_fields->font());
    for (const char16_t* key : kTypeKeys)
        m_chooser->addItem(translate(key));
    m_chooser->setMaxVisibleItems(kTypeCount);
    m_chooser->hide();

    m_group = new QGroupBox(translate(u"STR_FIELDPROPERTIES"), this);
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->setContentsMargins(5, 6, 5, 5);
    m_group->setMinimumHeight(96);
    layout->addWidget(m_group);

    connect(m_add, &QToolButton::clicked, this, &CFormEditDlg::addField);
    connect(m_delete, &QToolButton::clicked, this, &CFormEditDlg::deleteField);
    connect(m_up, &QToolButton::clicked, this, &CFormEditDlg::moveUp);
    connect(m_down, &QToolButton::clicked, this, &CFormEditDlg::moveDown);
    // A press on another row arrives here first and makes it current; the itemClicked that follows
    // finds it chosen already. One tap on a type cell can therefore both select the row and open
    // the chooser.
    connect(m_fields, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onCurrentRowChanged(current); });
    connect(m_fields, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { tapCell(m_fields->indexOfTopLevelItem(item), column); });
    connect(m_chooser, &QComboBox::activated, this, &CFormEditDlg::chooseType);
    // tapCell() places the chooser once for the cell's position at that moment, so scrolling
    // closes it.
    connect(m_fields->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideChooser(); });
    connect(m_fields->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { hideChooser(); });
    connect(m_delegate, &CLabelEditDelegate::labelEditEnded, this, &CFormEditDlg::finishLabelEdit);

    fill();
    resize(380, 460);
    QApplication::restoreOverrideCursor();
}

CFormEditDlg::~CFormEditDlg()
{
    // Destroyed without OK: nothing of the editing stays.
    if (m_transactionOpen)
        closeTransaction(false);
}

// Looked up by identifier on each call instead of keeping a pointer. The result can be null, and
// callers check for that.
Form* CFormEditDlg::form() const
{
    return document()->archive().formById(m_formId);
}

// Identifier 0 stands for no chosen field or a row still being named, and gives null like an
// identifier the form does not have.
Field* CFormEditDlg::field(int32_t fieldId) const
{
    Form* edited = form();
    return edited && fieldId != 0 && edited->hasField(fieldId) ? edited->findField(fieldId) : nullptr;
}

// Types count from 1, so 1 to 6 give a translated name, while 0 or 7 gives "Unknown".
QString CFormEditDlg::typeName(int32_t type) const
{
    if (type >= 1 && type <= kTypeCount)
        return translate(kTypeKeys[type - 1]);
    return QStringLiteral("Unknown");
}

// topLevelItem() returns null beyond the last row, so with the test for negative numbers callers
// can pass a row that does not exist, such as the target of a move past the end.
QTreeWidgetItem* CFormEditDlg::rowItem(int row) const
{
    return row >= 0 ? m_fields->topLevelItem(row) : nullptr;
}

void CFormEditDlg::fill()
{
    {
        // Clearing and filling would otherwise send current-row changes for a half-built list.
        const QSignalBlocker blocker(m_fields);
        m_fields->clear();
        if (Form* edited = form()) {
            for (const auto& f : edited->fields()) {
                auto* row = new QTreeWidgetItem(m_fields);
                row->setText(ColumnName, toQString(f->name()));
                // The identifier stored with the row is what links it to its field; setCurrent()
                // and the renaming read it back.
                row->setData(ColumnName, kIdRole, f->id());
                row->setText(ColumnType, typeName(f->type()));
                row->setText(ColumnUsed, QString::number(usageOf(*f)));
                row->setFlags(row->flags() | Qt::ItemIsEditable);
            }
        }
    }
    m_row = -1;
    m_fieldId = 0;
    if (m_fields->topLevelItemCount() > 0)
        setCurrent(0);
    else
        updateButtons();
}

// Makes a row the chosen one. m_row and m_fieldId are set before updateButtons() and
// rebuildPane(), which read them. The tree's signals are blocked so that selecting the row does
// not come back through onCurrentRowChanged(). A row that does not exist changes nothing.
void CFormEditDlg::setCurrent(int row)
{
    QTreeWidgetItem* item = rowItem(row);
    if (!item)
        return;
    {
        const QSignalBlocker blocker(m_fields);
        m_fields->setCurrentItem(item);
        item->setSelected(true);
    }
    m_fields->scrollToItem(item);
    m_row = row;
    m_fieldId = item->data(ColumnName, kIdRole).toInt();
    hideChooser();
    updateButtons();
    rebuildPane();
}

// Handles changes made by keyboard or mouse. While a field is being added or deleted, the code
// doing so sets the row itself. An unchanged row returns early, which keeps the open pane from
// being rebuilt.
void CFormEditDlg::onCurrentRowChanged(QTreeWidgetItem* current)
{
    if (m_deleting || m_adding || !current)
        return;
    const int row = m_fields->indexOfTopLevelItem(current);
    if (row == m_row)
        return;
    setCurrent(row);
}

// With three rows and row 2 chosen, Up is on and Down is off, as 2 < 2 fails. While a field is
// being named all four are off.
void CFormEditDlg::updateButtons()
{
    const int count = m_fields->topLevelItemCount();
    const bool current = m_row >= 0 && m_row < count;
    m_add->setEnabled(!m_adding);
    m_delete->setEnabled(current && !m_adding);
    m_up->setEnabled(current && !m_adding && m_row > 0);
    m_down->setEnabled(current && !m_adding && m_row < count - 1);
}

void CFormEditDlg::removePane()
{
    if (m_pane) {
        m_group->layout()->removeWidget(m_pane);
        m_pane->hide();
        // Deletion waits for the event loop, so a handler of the pane that is still running can
        // return first. Hiding the pane and clearing m_pane take it out of use at once.
        m_pane->deleteLater();
        m_pane = nullptr;
    }
    m_paneKind = PaneNone;
}

// The old pane goes first, so a type without settings of its own ends with none.
void CFormEditDlg::rebuildPane()
{
    removePane();
    Field* current = field(m_fieldId);
    if (!current)
        return;
    switch (current->type()) {
    case FIELD_TEXTBOX:
    case FIELD_PASSWORD:
        m_pane = new CFieldLinesPane(*document(), m_fieldId, m_group);
        m_paneKind = PaneLines;
        break;
    case FIELD_COMBOBOX:
    case FIELD_RADIOBUTTON:
        // Must come before the pane exists: its edits can take chosen values away from items, and
        // a cancel needs the texts from before.
        saveChoices(m_fieldId);
        m_pane = new CFieldValuesPane(*document(), m_fieldId, m_group);
        m_paneKind = PaneValues;
        break;
    default: return;
    }
    m_group->layout()->addWidget(m_pane);
    m_pane->show();
}

void CFormEditDlg::hideChooser()
{
    m_chooser->hide();
}

// Leaves no field chosen: the pane goes, and Delete, Up and Down turn off because m_row is -1.
void CFormEditDlg::tapEmpty()
{
    hideChooser();
    {
        const QSignalBlocker blocker(m_fields);
        m_fields->clearSelection();
        m_fields->setCurrentItem(nullptr);
    }
    m_row = -1;
    m_fieldId = 0;
    removePane();
    updateButtons();
}

void CFormEditDlg::tapCell(int row, int column)
{
    QTreeWidgetItem* item = rowItem(row);
    if (!item) {
        tapEmpty();
        return;
    }
    if (row != m_row && !m_adding)
        setCurrent(row);
    // The chooser opens only over the type cell of the chosen row, and only when that row has a
    // field; a row still being named has none.
    if (column != ColumnType || m_adding || row != m_row || !field(m_fieldId)) {
        hideChooser();
        return;
    }
    const QRect cell = m_fields->visualItemRect(item);
    const int left = m_fields->header()->sectionViewportPosition(ColumnType);
    const int width = m_fields->header()->sectionSize(ColumnType);
    // A cell 20 pixels high asks for 26, and the top is moved up by 3, so the chooser overlaps the
    // cell evenly unless its own size hint is larger.
    const int height = std::max(m_chooser->sizeHint().height(), cell.height() + 6);
    m_chooser->setGeometry(left + 3, cell.top() - 3, std::max(m_chooser->sizeHint().width(), width - 3), height);
    // The chooser's list drops down about 120 pixels.
    m_chooser->view()->setMinimumHeight(
        std::min(kChooserDropHeight, m_chooser->view()->sizeHintForRow(0) * kTypeCount));
    const int32_t type = field(m_fieldId)->type();
    {
        const QSignalBlocker blocker(m_chooser);
        // Type 1 selects entry 0. A type outside the table gives -1, so no entry is shown as
        // chosen.
        m_chooser->setCurrentIndex(type >= 1 && type <= kTypeCount ? type - 1 : -1);
    }
    m_chooser->show();
    m_chooser->raise();
    m_chooser->setFocus();
}

// Positions count from 0 and types from 1. If the field refuses the type, the row and the pane
// stay as they were. On success the pane is rebuilt, because the new type may need another kind or
// none.
void CFormEditDlg::chooseType(int position)
{
    Field* current = field(m_fieldId);
    QTreeWidgetItem* item = rowItem(m_row);
    if (!current || !item || position < 0 || position >= kTypeCount)
        return;
    if (current->setType(position + 1) != 0)
        return;
    item->setText(ColumnType, typeName(current->type()));
    hideChooser();
    rebuildPane();
}

QStringList CFormEditDlg::rowNames() const
{
    QStringList names;
    for (int i = 0; i < m_fields->topLevelItemCount(); ++i)
        names.append(m_fields->topLevelItem(i)->text(ColumnName));
    return names;
}

// Puts up only a row with a proposed name and opens its editor; finishLabelEdit() creates the
// field once the name is settled. The row goes below the chosen one, so with row 1 chosen it
// becomes row 2, or to the top when none is chosen. Until then m_fieldId is 0 and m_adding holds
// off other actions on the list.
void CFormEditDlg::addField()
{
    if (m_adding)
        return;
    hideChooser();
    m_newName = CLabelEditDelegate::uniqueName(translate(u"STR_NEWFIELD"), rowNames());
    m_adding = true;
    const int position = m_row >= 0 ? m_row + 1 : 0;
    auto* item = new QTreeWidgetItem;
    item->setText(ColumnName, m_newName);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    {
        const QSignalBlocker blocker(m_fields);
        m_fields->insertTopLevelItem(position, item);
        m_fields->setCurrentItem(item);
        item->setSelected(true);
    }
    m_row = position;
    m_fieldId = 0;
    removePane();
    updateButtons();
    m_fields->scrollToItem(item);
    m_fields->setFocus();
    m_fields->editItem(item, ColumnName);
}

// Ends both kinds of label edit. A cancelled rename changes nothing, but a cancelled new row still
// becomes a field, under the name proposed in m_newName. A blank name is refused and the editor
// opens again, with m_adding unchanged so that the next attempt takes the same path.
void CFormEditDlg::finishLabelEdit(int row, const QString& text, bool cancelled)
{
    // A rename ends on the row that was edited, which is no longer the
    // current one when a tap on another row ended it; a row being added stays
    // current until it is named.
    // An edit that ends only when the closing dialog takes its focus away
    // (a lock closed it, the changes were undone) changes nothing any more.
    if (!m_transactionOpen)
        return;
    QTreeWidgetItem* item = rowItem(m_adding ? m_row : row);
    if (!item)
        return;
    QString name = text;
    if (cancelled) {
        if (!m_adding)
            return;
        name = m_newName;
    }
    if (name.trimmed().isEmpty()) {
        CPrompt::message(this, QMessageBox::Warning, translate(u"STR_NOT_EMPTY"));
        m_fields->setCurrentItem(item);
        m_fields->editItem(item, ColumnName);
        return;
    }
    Form* edited = form();
    if (!edited)
        return;
    if (!m_adding) {
        const int32_t id = item->data(ColumnName, kIdRole).toInt();
        Field* renamed = field(id);
        // The row takes the new name only after the field has accepted it, so the two stay alike.
        if (renamed && renamed->setName(toDLString(name)) == 0)
            item->setText(ColumnName, name);
        return;
    }

    // Cleared before the field is created, so the buttons are set for normal use on the failure
    // path as well.
    m_adding = false;
    DataLib& archive = document()->archive();
    auto created = std::make_unique<Field>(&archive);
    const int32_t id = freshFieldId(archive);
    int rc = created->setId(id);
    if (rc == 0)
        rc = created->setName(toDLString(name));
    if (rc == 0)
        rc = created->setType(FIELD_TEXTBOX);
    // rc keeps the first failure and skips the later steps, so a field reaches the form only with
    // its identifier, name and type set.
    if (rc == 0) {
        created->setLinesShow(3);
        rc = edited->addField(created);
    }
    if (rc != 0) {
        // The archive recorded why; the row goes again.
        const int position = dropCurrentRow();
        const int count = m_fields->topLevelItemCount();
        // The row that moved up into the gap becomes current, or the last one: dropping row 2 with
        // two rows left gives min(2, 1) = 1.
        if (count > 0)
            setCurrent(std::min(position, count - 1));
        else
            updateButtons();
        return;
    }
    // Appended last; placed at the row's position.
    if (m_row < edited->fieldCount() - 1)
        (void)edited->moveFieldTo(id, m_row);
    item->setText(ColumnName, name);
    item->setText(ColumnType, typeName(FIELD_TEXTBOX));
    item->setText(ColumnUsed, QStringLiteral("0"));
    // Without the identifier in the row, choosing it again later would find no field.
    item->setData(ColumnName, kIdRole, id);
    m_fieldId = id;
    rebuildPane();
    updateButtons();
}

// takeTopLevelItem() hands the item over, so it is deleted here. The old position is returned
// because m_row is reset, and callers use it to choose the next row.
int CFormEditDlg::dropCurrentRow()
{
    const int position = m_row;
    {
        const QSignalBlocker blocker(m_fields);
        delete m_fields->takeTopLevelItem(position);
    }
    m_row = -1;
    m_fieldId = 0;
    return position;
}

void CFormEditDlg::deleteField()
{
    QTreeWidgetItem* item = rowItem(m_row);
    Field* current = field(m_fieldId);
    if (!item || !current || m_adding)
        return;
    // Keeps onCurrentRowChanged() from acting while the question is open and the row is removed.
    m_deleting = true;
    hideChooser();
    const QString question =
        CFormManagerDlg::formatText(translate(u"STR_QUESTION_DEL_FIELD_DEFINTION"),
                                    {translate(u"STR_QUESTION_DEL_FIELD1"), translate(u"STR_QUESTION_DEL_FIELD2"),
                                     toQString(current->name()), translate(u"STR_QUESTION_DEL_FIELD3"),
                                     QString::number(usageOf(*current)), translate(u"STR_QUESTION_DEL_FIELD4")});
    if (CPrompt::message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
        QMessageBox::Yes) {
        Form* edited = form();
        // The form gives up the field first; if it refuses, the row stays.
        if (edited && edited->removeField(m_fieldId) == 0) {
            const int position = dropCurrentRow();
            const int count = m_fields->topLevelItemCount();
            m_deleting = false;
            if (count == 0) {
                // setCurrent() would replace the pane, but with no row left it is not called, so
                // the deleted field's pane is removed here.
                removePane();
                updateButtons();
            } else {
                setCurrent(std::min(position, count - 1));
            }
        }
    }
    m_deleting = false;
    updateButtons();
}

void CFormEditDlg::moveUp()
{
    moveCurrent(MOVE_UP);
}

void CFormEditDlg::moveDown()
{
    moveCurrent(MOVE_DOWN);
}

// The form moves the field first and the tree follows only on success. The same item is put back
// at the target, so its texts and identifier stay, and the open pane remains valid because the
// chosen field is the same.
void CFormEditDlg::moveCurrent(int direction)
{
    hideChooser();
    Form* edited = form();
    const int target = direction == MOVE_UP ? m_row - 1 : m_row + 1;
    if (!edited || m_adding || !rowItem(m_row) || !rowItem(target) || !field(m_fieldId))
        return;
    if (edited->moveField(m_fieldId, direction) != 0)
        return;
    {
        // Taking the item out makes another row current for a moment; unblocked, that would choose
        // the wrong field.
        const QSignalBlocker blocker(m_fields);
        QTreeWidgetItem* moved = m_fields->takeTopLevelItem(m_row);
        m_fields->insertTopLevelItem(target, moved);
        m_fields->setCurrentItem(moved);
        moved->setSelected(true);
    }
    m_row = target;
    m_fields->scrollToItem(rowItem(target));
    updateButtons();
}

// A press below the rows hits no item and so gives no itemClicked; it is caught here to clear the
// choice. During adding it is ignored, as the new row must stay current until named. The event is
// passed on in each case.
bool CFormEditDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_fields->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_fields->itemAt(mouse->position().toPoint()) && !m_adding)
            tapEmpty();
    }
    return CDialogBase::eventFilter(watched, event);
}

void CFormEditDlg::requiredFieldChanged()
{
    // OK stays available: an empty name is explained when OK is pressed.
}

void CFormEditDlg::closeTransaction(bool commit)
{
    if (!m_transactionOpen)
        return;
    // Cleared first, so a second call does nothing and a label edit that ends during the closing
    // is ignored by finishLabelEdit(). The pane goes next, before the archive replaces or drops
    // what it edits.
    m_transactionOpen = false;
    removePane();
    DataLib& archive = document()->archive();
    if (commit) {
        std::vector<int32_t> deleted;
        (void)archive.commitFormEditing(&deleted);
        // The identifiers reported by the commit are handed on so the document can follow the
        // deletion.
        CFormManagerDlg::dropDeletedItems(*document(), deleted);
    } else {
        (void)archive.cancelFormEditing();
        // Runs after the cancel because it may also clear the archive's modified mark.
        restoreChoices();
    }
}

void CFormEditDlg::saveChoices(int32_t fieldId)
{
    // Only the first call for a field saves. Coming back to the field after its values were edited
    // must not overwrite the original texts; the entry exists even when no item had a text.
    if (m_savedChoices.count(fieldId))
        return;
    auto& saved = m_savedChoices[fieldId];
    for (const auto& item : document()->archive().items()) {
        if (const FieldValue* value = item->findValue(fieldId); value && !value->text().isEmpty())
            saved.emplace_back(item->id(), value->text());
    }
}

// Items are found again by identifier, and those or their values that no longer exist are skipped.
void CFormEditDlg::restoreChoices()
{
    DataLib& archive = document()->archive();
    for (const auto& [fieldId, saved] : m_savedChoices) {
        for (const auto& [itemId, text] : saved) {
            const Item* item = archive.itemById(itemId);
            if (FieldValue* value = item ? item->findValue(fieldId) : nullptr)
                value->setText(text);
        }
    }
    m_savedChoices.clear();
    // Comes after the texts are put back. An archive that was modified before the dialog opened
    // keeps its mark, since those earlier changes are still unsaved.
    if (!m_modifiedAtStart)
        archive.clearModified();
}

void CFormEditDlg::accept()
{
    if (!m_transactionOpen) {
        QDialog::accept();
        return;
    }
    // A label edit still open ends first, as a tap elsewhere would: a field
    // or value being added is kept under its typed or proposed name.
    int editedRow = -1;
    QString editedText;
    // Blank text counts as cancelled: a new field then gets its proposed name and a rename is
    // dropped. This has to come before formsChanged() is asked, because ending the edit can itself
    // change the form.
    if (m_delegate->takeOpenEdit(&editedRow, &editedText))
        finishLabelEdit(editedRow, editedText, editedText.trimmed().isEmpty());
    // A refused value has its editor open again, so the dialog stays.
    if (auto* values = qobject_cast<CFieldValuesPane*>(m_pane); values && !values->finishOpenEdit())
        return;
    hideChooser();
    DataLib& archive = document()->archive();
    // The name lives only in the edit box until saving, so formsChanged() cannot report it.
    const bool nameEdited = m_name->text() != m_originalName;
    if (!archive.formsChanged() && !nameEdited) {
        closeTransaction(false);
        QDialog::accept();
        return;
    }
    switch (CPrompt::message(this, QMessageBox::Question, translate(u"STR_FORMMANAGER_DATAISCHANGE_SAVECHANGE"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: {
        // Checked only for Yes; discarding the changes works with an empty name too.
        if (m_name->text().trimmed().isEmpty()) {
            CPrompt::message(this, QMessageBox::Critical, translate(u"STR_FORMMANGER_DONOTEMPTYFORMNAME"));
            m_name->setFocus();
            return;
        }
        // Set before the commit so that the name belongs to the same transaction.
        if (Form* edited = form())
            (void)edited->setName(toDLString(m_name->text()));
        closeTransaction(true);
        QDialog::accept();
        return;
    }
    case QMessageBox::No:
        closeTransaction(false);
        QDialog::reject();
        return;
    // Cancel keeps the dialog and its transaction open, and the editing goes on.
    default: return;
    }
}

// Calls QDialog::reject() directly. This class's own reject() leads to accept(), which with the
// transaction closed would report the dialog as accepted.
void CFormEditDlg::cancelForLock()
{
    closeTransaction(false);
    QDialog::reject();
}

void CFormEditDlg::reject()
{
    // Closing the window is OK: the changes are not dropped unasked.
    accept();
}
