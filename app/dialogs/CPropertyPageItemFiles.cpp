/*
 * Lists the files attached to one item and lets the user add, remove and export them. fill()
 * rebuilds the list from the item's file ids, and each row carries its id in a data role, from
 * which onSelectionChanged() sets m_selectedFile and the state of the Remove and Save as buttons.
 * Remove and Save as then work on m_selectedFile, where 0 stands for no selection. Adding a file
 * rebuilds the whole list, while removing one deletes just its row and selects a neighbour.
 */
#include "app/dialogs/CPropertyPageItemFiles.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Common/DataLib/AttachedFile.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"
#include "app/CIconSet.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/CSettings.h"
#include "app/TextConversion.h"

namespace {

// Any file: on this system "*.*" would hide every name without a dot.

constexpr int kColumnWidths[CPropertyPageItemFiles::ColumnCount] = {130, 100, 100, 100, 100};

// The button texts are used again for the file dialogs, where the '&' that marks a button's access
// key has no use.
QString withoutAccessKey(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// A row of the list, sorted by name as a person reads it: without regard to
// case first, so that "b.txt" does not come after "Z.txt".
class FileRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // sortItems() in fill() orders the rows through this operator. It compares the names whatever
    // column the sort asks for.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const QString mine = text(CPropertyPageItemFiles::ColumnName);
        const QString theirs = other.text(CPropertyPageItemFiles::ColumnName);
        const int folded = QString::compare(mine, theirs, Qt::CaseInsensitive);
        // Names that differ only in case are ordered by their exact characters, so the order stays
        // definite: "A.txt" comes before "a.txt".
        return folded != 0 ? folded < 0 : mine < theirs;
    }
};

} // namespace

CPropertyPageItemFiles::CPropertyPageItemFiles(CKestrovaMenu& document, QWidget* parent)
    : CPropertyPageBase(document, parent)
{
    setObjectName(QStringLiteral("filesPage"));
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addFile"));
    m_saveAs = new QPushButton(this);
    m_saveAs->setObjectName(QStringLiteral("saveFileAs"));
    m_remove = new QPushButton(this);
    m_remove->setObjectName(QStringLiteral("removeFile"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setColumnCount(ColumnCount);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setIconSize(QSize(16, 16));
    // The order is fixed by the sort in fill(), so the header takes no clicks.
    m_list->header()->setSectionsClickable(false);
    // Otherwise the ratio column would take all the spare width and ignore the width set for it.
    m_list->header()->setStretchLastSection(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_saveAs);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);

    connect(m_add, &QPushButton::clicked, this, &CPropertyPageItemFiles::addFile);
    connect(m_remove, &QPushButton::clicked, this, &CPropertyPageItemFiles::removeFile);
    connect(m_saveAs, &QPushButton::clicked, this, &CPropertyPageItemFiles::saveFileAs);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CPropertyPageItemFiles::onSelectionChanged);
    // saveFileAs() works on the selection and not on the clicked row, so a double click that
    // leaves its row unselected must not start an export.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (row && row->isSelected())
            saveFileAs();
    });
}

// Looks the item up by its id on each call, so the page holds no pointer that could outlive the
// item. The callers test for null.
Item* CPropertyPageItemFiles::item() const
{
    return document().archive().itemById(m_itemId);
}

void CPropertyPageItemFiles::relabel()
{
    m_add->setText(translate(u"ID_BTN_ADD"));
    m_remove->setText(translate(u"ID_BTN_REMOVE"));
    m_saveAs->setText(translate(u"ID_BTN_SAVEAS"));
    struct ColumnSpec {
        const char16_t* key;
        Qt::Alignment alignment;
    };
    // The entries must stand in the order of the Column enum, as must those of kColumnWidths: the
    // loop below pairs them by index.
    const ColumnSpec columns[ColumnCount] = {
        {u"STR_LIST_COLUMN_NAME", Qt::AlignLeft},        {u"STR_LIST_COLUMN_CREATED", Qt::AlignRight},
        {u"STR_LIST_COLUMN_COMPRESSED", Qt::AlignRight}, {u"STR_LIST_COLUMN_UNCOMPRESSED", Qt::AlignRight},
        {u"STR_LIST_COLUMN_RATIO", Qt::AlignRight},
    };
    QTreeWidgetItem* header = m_list->headerItem();
    for (int c = 0; c < ColumnCount; ++c) {
        header->setText(c, translate(columns[c].key));
        header->setTextAlignment(c, columns[c].alignment | Qt::AlignVCenter);
        m_list->setColumnWidth(c, kColumnWidths[c]);
    }
}

void CPropertyPageItemFiles::onInitPage()
{
    relabel();
    m_add->setEnabled(true);
    // Both buttons need a selected row; fill() turns them on through onSelectionChanged() once
    // there is one.
    m_remove->setEnabled(false);
    m_saveAs->setEnabled(false);
    fill();
}

QString CPropertyPageItemFiles::createdText(int32_t timestamp)
{
    // A negative time means unset. 0 is a real time and is shown, as the epoch in local time.
    if (timestamp < 0)
        return QString();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(timestamp).toLocalTime();
    // Only the minutes are padded to two digits: 5 March 2024, seven minutes past nine, gives
    // "5.3.2024 9:07".
    return QString::asprintf("%d.%d.%d %d:%.2d", time.date().day(), time.date().month(), time.date().year(),
                             time.time().hour(), time.time().minute());
}

QString CPropertyPageItemFiles::fileFilter() const
{
    return translate(u"STR_FILTER_ALLFILES");
}

// Dividing by a hundredth of the size gives percent directly: 250 stored bytes of 1000 are 250 /
// 10, shown as "25.00". A file stored larger than its size gives more than 100.
QString CPropertyPageItemFiles::ratioText(double stored, double uncompressed)
{
    // An empty file has no ratio (the division has no finite value).
    const double ratio = stored / (uncompressed * 0.01);
    if (uncompressed <= 0 || !std::isfinite(ratio))
        return QStringLiteral("-");
    return QString::asprintf("%.2f", ratio);
}

void CPropertyPageItemFiles::fill()
{
    m_list->clear();
    // The rows are gone, so the id of the formerly selected file must not stay behind for the
    // button actions.
    m_selectedFile = 0;
    Item* owner = item();
    if (!owner) {
        onSelectionChanged();
        return;
    }
    DataLib& archive = document().archive();
    const QIcon icon = CIconSet::instance().icon(CIconSet::kAttachedFile);
    for (const int32_t fileId : owner->fileIds()) {
        const AttachedFile* file = archive.findFile(fileId);
        // An id the archive has no file for gets no row.
        if (!file)
            continue;
        // Passing the list as parent appends the row and makes the list its owner. It has to be a
        // FileRow for the sort below to ignore case.
        auto* row = new FileRow(m_list);
        row->setIcon(ColumnName, icon);
        row->setText(ColumnName, toQString(file->name()));
        row->setText(ColumnCreated, createdText(file->dateCreated()));
        row->setText(ColumnCompressed, QString::number(file->storedSize()));
        row->setText(ColumnUncompressed, QString::number(file->size()));
        row->setText(ColumnRatio,
                     ratioText(static_cast<double>(file->storedSize()), static_cast<double>(file->size())));
        for (int c = ColumnCreated; c < ColumnCount; ++c)
            row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // The id travels with the row, so sorting cannot part a row from its file.
        row->setData(ColumnName, kFileIdRole, fileId);
    }
    m_list->sortItems(ColumnName, Qt::AscendingOrder);
    // The columns keep at least their set widths and grow to show their
    // cells whole.
    for (int c = 0; c < ColumnCount; ++c) {
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, std::max(kColumnWidths[c], m_list->columnWidth(c)));
    }
    m_list->setFocus(Qt::OtherFocusReason);
    // In a single-selection list this also selects the row, so Remove and Save as are ready for
    // the first file.
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // An empty list selects nothing and may send no signal, so the buttons are brought up to date
    // by a direct call.
    onSelectionChanged();
}

void CPropertyPageItemFiles::onSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    const bool any = !selected.isEmpty();
    m_remove->setEnabled(any);
    m_saveAs->setEnabled(any);
    m_selectedFile = any ? selected.front()->data(ColumnName, kFileIdRole).toInt() : 0;
}

void CPropertyPageItemFiles::addFile()
{
    Item* owner = item();
    if (!owner)
        return;
    const QString path =
        CPrompt::openFileName(this, withoutAccessKey(translate(u"ID_BTN_ADD")), QString(), fileFilter());
    if (path.isEmpty())
        return;
    if (owner->attachFile(toDLString(path)) != DL_OK) {
        QString text = translate(u"STR_ERROR_ADDFILE_DEFINTION");
        // Each "%s" takes the next part; the search goes on after the part
        // put in, so a "%s" inside the path stays as it is.
        qsizetype from = 0;
        for (const QString& part : {translate(u"STR_ERROR_ADDFILE1"), path, translate(u"STR_ERROR_ADDFILE2")}) {
            const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
            // A text with fewer than three "%s" simply drops the parts left over.
            if (at < 0)
                break;
            text.replace(at, 2, part);
            // With the text "%s: %s" and a first part "abc", the part goes in at 0 and the next
            // search starts at 3, on the colon.
            from = at + part.size();
        }
        (void)CPrompt::message(this, QMessageBox::Warning, text);
        return;
    }
    // The new file lands at its sorted place, and the first row is selected afterwards, which need
    // not be the new one.
    fill();
}

void CPropertyPageItemFiles::removeFile()
{
    Item* owner = item();
    if (!owner || m_selectedFile == 0)
        return;
    if (CPrompt::message(this, QMessageBox::Warning, translate(u"STR_QUESTION_DEL_FILEVIEW"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // value(0) gives null when nothing is selected. The file is detached before its row is
    // touched, so a failure leaves the list as it was.
    QTreeWidgetItem* row = m_list->selectedItems().value(0);
    if (!row || owner->detachFile(m_selectedFile) != DL_OK)
        return;
    // The position must be read before the row is deleted, since it decides which neighbour is
    // selected next.
    const int index = m_list->indexOfTopLevelItem(row);
    delete row;
    m_list->setFocus(Qt::OtherFocusReason);
    const int count = m_list->topLevelItemCount();
    // The row that moved up into the gap is selected, or the new last one: of three rows, removing
    // index 1 selects index 1 again, while removing index 2 leaves two rows and selects index 1.
    if (count > 0)
        m_list->setCurrentItem(m_list->topLevelItem(index < count ? index : count - 1));
    onSelectionChanged();
}

void CPropertyPageItemFiles::saveFileAs()
{
    if (m_selectedFile == 0)
        return;
    const QTreeWidgetItem* row = m_list->selectedItems().value(0);
    // Folder and name are joined as they are, so the separator between them has to come with the
    // folder.
    const QString start = CSettings::documentsFolder() + (row ? row->text(ColumnName) : QString());
    const QString path =
        CPrompt::saveFileName(this, withoutAccessKey(translate(u"ID_BTN_SAVEAS")), start, fileFilter());
    if (path.isEmpty())
        return;
    // Never over the open archive: the contents of its attached files are
    // read from it, so replacing it would lose them all.
    if (document().isArchiveFile(path) || document().archive().exportFile(m_selectedFile, toDLString(path)) != DL_OK)
        (void)CPrompt::message(this, QMessageBox::Warning, translate(u"STR_ERROR_SAVEAS"));
}
