#include "app/dialogs/CFormManagerDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputMethod>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ObjectStatistic.h"
#include "app/CKestrovaMenu.h"
#include "app/CFrameServices.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CFormEditDlg.h"
#include "app/dialogs/CLabelEditDelegate.h"
#include "app/dialogs/CPasswordDlg.h"

namespace {

// Gives 0 when the statistic cannot be read or is negative, so the list and the delete question
// always have a number to show.
int useCountOf(Form& form)
{
    ObjectStatistic statistic;
    return form.statistic(&statistic) == 0 ? std::max(0, static_cast<int>(statistic.useCount)) : 0;
}

} // namespace

CFormManagerDlg::CFormManagerDlg(CKestrovaMenu& document, QWidget* parent) : CDialogBase(document, parent)
{
    setObjectName(QStringLiteral("formManager"));
    setWindowTitle(translate(u"STR_CAPTION_FORMMANAGER"));
    // The title bar's close button closes the manager; it has no OK button.
    setOkButtonMode(OkButtonUnchanged);

    m_list = new QTreeWidget(this);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({translate(u"STR_FORM_NAME"), translate(u"STR_FORM_USED")});
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSortingEnabled(false);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(ColumnName, 150);
    m_list->setColumnWidth(ColumnUsed, 65);
    // On a desktop window the name takes the room the count leaves.
    m_list->header()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(ColumnUsed, QHeaderView::ResizeToContents);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegate = new CLabelEditDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    contentLayout()->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(translate(u"ID_BTN_FORMADD"), this);
    m_delete = new QPushButton(translate(u"ID_BTN_FORMDEL"), this);
    m_edit = new QPushButton(translate(u"ID_BTN_FORMEDIT"), this);
    for (QPushButton* button : {m_add, m_delete, m_edit}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    contentLayout()->addLayout(buttons);
    m_delete->setEnabled(false);
    m_edit->setEnabled(false);

    connect(m_add, &QPushButton::clicked, this, &CFormManagerDlg::addForm);
    connect(m_delete, &QPushButton::clicked, this, &CFormManagerDlg::deleteForm);
    connect(m_edit, &QPushButton::clicked, this, &CFormManagerDlg::editForm);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { onCurrentRowChanged(current); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { editForm(); });
    connect(m_delegate, &CLabelEditDelegate::labelEditEnded, this, &CFormManagerDlg::finishLabelEdit);

    fill();
    preselect();
    resize(340, 400);
}

CFormManagerDlg::~CFormManagerDlg() = default;

void CFormManagerDlg::fill()
{
    // Clearing the list must not run onCurrentRowChanged() for rows that are being destroyed. The
    // members pointing at rows are reset for the same reason: clear() deletes the rows, including
    // one still being added.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    m_addedRow = nullptr;
    m_row = -1;
    m_formId = 0;
    DataLib& archive = document()->archive();
    std::vector<Form*> forms = archive.listForms();
    // Sorted by name as the list compares its labels; rows added later go
    // where they are inserted.
    std::stable_sort(forms.begin(), forms.end(), [](const Form* a, const Form* b) {
        return QString::compare(toQString(a->name()), toQString(b->name()), Qt::CaseInsensitive) < 0;
    });
    for (Form* form : forms) {
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(ColumnName, toQString(form->name()));
        row->setData(ColumnName, kIdRole, form->id());
        row->setText(ColumnUsed, QString::number(useCountOf(*form)));
    }
    updateButtons();
}

void CFormManagerDlg::preselect()
{
    if (m_list->topLevelItemCount() == 0)
        return;
    DataLib& archive = document()->archive();
    const int32_t current = document()->selection().currentId();
    int32_t formId = 0;
    if (DataLib::kindOfId(current) == 2) {
        if (const Item* item = archive.itemById(current))
            formId = item->form();
    } else if (DataLib::kindOfId(current) == 1) {
        if (const Category* category = archive.findCategory(current))
            formId = category->defaultForm();
    }
    const int row = formId != 0 ? rowOfForm(formId) : -1;
    selectRow(row >= 0 ? row : 0);
}

int CFormManagerDlg::rowOfForm(int32_t formId) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->data(ColumnName, kIdRole).toInt() == formId)
            return i;
    }
    return -1;
}

void CFormManagerDlg::selectRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
    m_list->setFocus();
    // Called directly because setCurrentItem() sends no signal when the item is already current,
    // and m_row, m_formId and the buttons must be right in that case too.
    onCurrentRowChanged(item);
}

void CFormManagerDlg::onCurrentRowChanged(QTreeWidgetItem* current)
{
    // The row being added has no identifier yet, so the previously remembered form stays until
    // finishLabelEdit() has created the new one.
    if (!current || current == m_addedRow)
        return;
    m_row = m_list->indexOfTopLevelItem(current);
    m_formId = current->data(ColumnName, kIdRole).toInt();
    updateButtons();
}

void CFormManagerDlg::updateButtons()
{
    // While a new row is open all three buttons are off, which keeps a second Add, a Del or an
    // Edit from starting in the middle of the naming.
    const bool selected = m_formId != 0 && m_addedRow == nullptr;
    m_delete->setEnabled(selected);
    m_edit->setEnabled(selected);
    m_add->setEnabled(m_addedRow == nullptr);
}

QStringList CFormManagerDlg::rowNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i) != m_addedRow)
            names.append(m_list->topLevelItem(i)->text(ColumnName));
    }
    return names;
}

void CFormManagerDlg::addForm()
{
    if (m_addedRow)
        return;
    m_newName = CLabelEditDelegate::uniqueName(translate(u"STR_NEWFORM"), rowNames());
    auto* row = new QTreeWidgetItem;
    row->setText(ColumnName, m_newName);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    // Set before the row becomes current: onCurrentRowChanged() recognises the new row by this
    // pointer and would otherwise remember form 0.
    m_addedRow = row;
    // The new row goes to the top whatever its name; it moves to its sorted place at the next
    // fill().
    m_list->insertTopLevelItem(0, row);
    m_list->setCurrentItem(row);
    m_list->scrollToItem(row);
    updateButtons();
    m_list->editItem(row, ColumnName);
}

void CFormManagerDlg::finishLabelEdit(int row, const QString& text, bool cancelled)
{
    (void)row;
    QTreeWidgetItem* added = m_addedRow;
    if (!added)
        return;
    const QString name = cancelled ? m_newName : text;
    if (name.trimmed().isEmpty()) {
        CPrompt::message(this, QMessageBox::Warning, translate(u"STR_NOT_EMPTY"));
        m_list->setCurrentItem(added);
        m_list->editItem(added, ColumnName);
        return;
    }
    added->setFlags(added->flags() & ~Qt::ItemIsEditable);
    m_addedRow = nullptr;

    DataLib& archive = document()->archive();
    const CSettings& settings = document()->settings();
    auto form = std::make_unique<Form>(&archive);
    const int32_t id = archive.newId(3);
    int rc = form->setId(id);
    if (rc == 0)
        rc = form->setName(toDLString(name));
    if (rc == 0) {
        // A new form looks like a new item: the predefined fonts and colours.
        form->setLabelFont(FontSpec(toDLString(settings.text(CSettings::FontPreddefFieldName)),
                                    settings.number(CSettings::FontPreddefFieldSize),
                                    settings.number(CSettings::ColorPreddefItemField),
                                    settings.number(CSettings::FontPreddefFieldEffect)));
        form->setValueFont(FontSpec(toDLString(settings.text(CSettings::FontPreddefValueName)),
                                    settings.number(CSettings::FontPreddefValueSize),
                                    settings.number(CSettings::ColorPreddefItemValue),
                                    settings.number(CSettings::FontPreddefValueEffect)));
        form->setBackgroundColour(settings.number(CSettings::ColorPreddefItemBg));
        rc = archive.insertObject(form);
    }
    if (rc != 0) {
        // The archive recorded why; the row goes again.
        delete added;
        fill();
        preselect();
        return;
    }
    added->setText(ColumnName, name);
    added->setData(ColumnName, kIdRole, id);
    added->setText(ColumnUsed, QStringLiteral("0"));
    m_row = m_list->indexOfTopLevelItem(added);
    m_formId = id;
    m_list->setCurrentItem(added);
    added->setSelected(true);
    updateButtons();
}

void CFormManagerDlg::done(int result)
{
    int row = -1;
    QString text;
    // A blank text is passed as cancelled, which selects the generated name and avoids the
    // empty-name message while the dialog is closing.
    if (m_addedRow && m_delegate->takeOpenEdit(&row, &text))
        finishLabelEdit(row, text, text.trimmed().isEmpty());
    CDialogBase::done(result);
}

bool CFormManagerDlg::passProtectedUseCheck(CKestrovaMenu& document, QWidget* parent, int32_t formId)
{
    DataLib& archive = document.archive();
    Form* form = archive.formById(formId);
    if (!form)
        return true;
    ObjectStatistic statistic;
    if (form->statistic(&statistic) != 0 || statistic.protectedUseCount <= 0)
        return true;
    if (!archive.currentPassword().isEmpty() || !archive.isLocked())
        return true;
    if (CPrompt::message(parent, QMessageBox::Warning, document.translate(u"STR_WARNING_ITEMUSEINENCRYPT"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    CPasswordDlg password(archive, document.language(), parent);
    if (CPrompt::exec(password) != QDialog::Accepted)
        return false;
    document.refreshProtectedIds();
    emit document.lockStateChanged();
    document.updateAllViews();
    return true;
}

// Works in one pass and does not scan inserted text again, so a form named "%s" stays as it is.
// "%s: %d" with "A" and "3" gives "A: 3", and "%%" gives "%". A placeholder without an argument
// vanishes, surplus arguments are ignored, and any other "%" is copied.
QString CFormManagerDlg::formatText(const QString& pattern, const QStringList& arguments)
{
    QString out;
    int next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar kind = pattern.at(i + 1);
            if (kind == QLatin1Char('s') || kind == QLatin1Char('d')) {
                if (next < arguments.size())
                    out += arguments.at(next);
                ++next;
                ++i;
                continue;
            }
            if (kind == QLatin1Char('%')) {
                out += c;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void CFormManagerDlg::deleteForm()
{
    if (m_formId == 0 || m_addedRow)
        return;
    CKestrovaMenu& doc = *document();
    DataLib& archive = doc.archive();
    const int32_t formId = m_formId;
    if (!passProtectedUseCheck(doc, this, formId))
        return;
    Form* form = archive.formById(formId);
    if (!form)
        return;
    const QString question =
        formatText(translate(u"STR_QUESTION_DEL_FORM_DEFINITION"),
                   {translate(u"STR_QUESTION_DEL_FORM1"), toQString(form->name()), translate(u"STR_QUESTION_DEL_FORM2"),
                    QString::number(useCountOf(*form)), translate(u"STR_QUESTION_DEL_FORM3")});
    if (CPrompt::message(this, QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;

    // The question announced the deletion: it takes effect at once, with
    // the items that use the form.
    (void)archive.beginFormEditing();
    if (archive.deleteForm(formId) != 0) {
        (void)archive.cancelFormEditing();
        return;
    }
    std::vector<int32_t> deleted;
    (void)archive.commitFormEditing(&deleted);
    dropDeletedItems(doc, deleted);

    const int row = rowOfForm(formId);
    {
        const QSignalBlocker blocker(m_list);
        delete m_list->takeTopLevelItem(row);
    }
    m_row = -1;
    m_formId = 0;
    const int count = m_list->topLevelItemCount();
    if (count > 0)
        selectRow(std::min(row, count - 1));
    else
        updateButtons();
}

void CFormManagerDlg::dropDeletedItems(CKestrovaMenu& document, const std::vector<int32_t>& deletedItemIds)
{
    document.refreshProtectedIds();
    if (deletedItemIds.empty()) {
        document.updateAllViews();
        return;
    }
    const std::unordered_set<int32_t> deleted(deletedItemIds.begin(), deletedItemIds.end());
    CKestrovaDoc::Selection& selection = document.selection();
    if (deleted.count(selection.clipboardSourceId())) {
        selection.clearClipboard();
    }
    if (deleted.count(selection.shownItemId())) {
        selection.setShownItemId(0);
        selection.setShownItemEditing(false);
        selection.setShownItemUnsaved(false);
    }
    if (CFrameServices* frame = document.frameServices())
        frame->rebuildTreeWithout(deleted);
    document.updateAllViews();
}

void CFormManagerDlg::editForm()
{
    if (m_formId == 0 || m_addedRow)
        return;
    CKestrovaMenu& doc = *document();
    const int32_t formId = m_formId;
    if (!passProtectedUseCheck(doc, this, formId))
        return;
    {
        // The inner scope destroys the editor before the list is read again. Its destructor
        // cancels a form transaction that is still open, so fill() sees the final state.
        CFormEditDlg editor(doc, formId, this);
        CPrompt::exec(editor);
    }
    if (QInputMethod* panel = QGuiApplication::inputMethod())
        panel->hide();
    fill();
    // The name may have changed and with it the sorted position, so the row is found by identifier
    // rather than by its old index.
    const int row = rowOfForm(formId);
    if (row >= 0)
        selectRow(row);
    doc.updateAllViews();
}
