/*
 * Presents the result of a merge as a text with the counts above a table of the changed records.
 * The constructor does all the work: it reads the summary, looks up the labels in the language
 * table and fills the rows in two passes, conflicts first. Nothing is written back to the summary.
 */
#include "app/dialogs/CMergeSummaryDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Common/DataLib/MergeSummary.h"
#include "app/TextConversion.h"

namespace {

// The language table's key of what happened to a record.
const char16_t* actionKey(MergeSummary::Action action)
{
    switch (action) {
    case MergeSummary::ADDED: return u"STR_MERGE_ADDED";
    case MergeSummary::CHANGED: return u"STR_MERGE_CHANGED";
    case MergeSummary::DELETED: return u"STR_MERGE_DELETED";
    case MergeSummary::CONFLICT: return u"STR_MERGE_CONFLICT";
    case MergeSummary::RENUMBERED: return u"STR_MERGE_RENUMBERED";
    }
    // Reached only for a value outside the cases above. Leaving out a default label lets compilers
    // warn when a new action has no text.
    return u"";
}

QString kindText(int32_t kind)
{
    QString text = QString::fromLatin1(MergeSummary::kindName(kind));
    // An empty name has no first character to raise, so it is returned as it is.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

CMergeSummaryDlg::CMergeSummaryDlg(const MergeSummary& summary, const DLLang& language, QWidget* parent)
    : CDialogBase(language, parent)
{
    setObjectName(QStringLiteral("mergeSummaryDialog"));
    setWindowTitle(translate(u"STR_CAPTION_MERGESUMMARY"));

    const QString how = translate(summary.threeWay() ? u"STR_MERGE_THREEWAY" : u"STR_MERGE_TWOWAY");
    // countsLine is completed with a full stop here, and the note on conflicts follows on a new
    // line only when there are some.
    m_counts = new QLabel(how + QStringLiteral("\n\n") + QString::fromStdString(summary.countsLine()) +
                              (summary.conflicts() > 0 ? QStringLiteral(".\n") + translate(u"STR_MERGE_CONFLICTNOTE")
                                                       : QStringLiteral(".")),
                          this);
    m_counts->setObjectName(QStringLiteral("mergeCounts"));
    m_counts->setWordWrap(true);
    contentLayout()->addWidget(m_counts);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("mergeChanges"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({translate(u"STR_MERGE_COLUMN_WHAT"), translate(u"STR_MERGE_COLUMN_RECORD"),
                             translate(u"STR_MERGE_COLUMN_NAME"), translate(u"STR_MERGE_COLUMN_DETAILS")});
    // Each pass keeps the summary's order: entries added, conflict, changed are listed as
    // conflict, added, changed.
    const auto addRows = [&](bool conflicts) {
        for (const MergeSummary::Entry& entry : summary.entries()) {
            if ((entry.action == MergeSummary::CONFLICT) != conflicts)
                continue;
            auto* row =
                new QTreeWidgetItem(m_list, QStringList{translate(actionKey(entry.action)), kindText(entry.kind),
                                                        toQString(entry.name), toQString(entry.note)});
            // The record's identifier is stored on the row without being displayed.
            row->setData(0, Qt::UserRole, entry.id);
        }
    };
    addRows(true);
    addRows(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Without entries the table is hidden, and the minimum height below drops from 320 to 160.
    m_list->setVisible(!summary.entries().empty());
    contentLayout()->addWidget(m_list, 1);

    // Nothing to decide: one button closes it.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("mergeSummaryButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    contentLayout()->addWidget(buttons);
    setOkButtonMode(OkButtonUnchanged);
    setMinimumSize(560, summary.entries().empty() ? 160 : 320);
}
