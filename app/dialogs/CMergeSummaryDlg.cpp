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

QString actionText(MergeSummary::Action action)
{
    switch (action) {
    case MergeSummary::ADDED: return QStringLiteral("Added");
    case MergeSummary::CHANGED: return QStringLiteral("Changed");
    case MergeSummary::DELETED: return QStringLiteral("Deleted");
    case MergeSummary::CONFLICT: return QStringLiteral("Conflict");
    case MergeSummary::RENUMBERED: return QStringLiteral("New identifier");
    }
    return QString();
}

QString kindText(int32_t kind)
{
    QString text = QString::fromLatin1(MergeSummary::kindName(kind));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

CMergeSummaryDlg::CMergeSummaryDlg(const MergeSummary& summary, const DLLang& language, QWidget* parent)
    : CDialogBase(language, parent)
{
    setObjectName(QStringLiteral("mergeSummaryDialog"));
    setWindowTitle(QStringLiteral("Merged with the file on disk"));

    const QString how = summary.threeWay()
                            ? QStringLiteral("The changes made here and in the file on disk were combined.")
                            : QStringLiteral("The records of the file on disk were combined with these.");
    m_counts = new QLabel(how + QStringLiteral("\n\n") + QString::fromStdString(summary.countsLine()) +
                              (summary.conflicts() > 0
                                   ? QStringLiteral(".\nWhere both sides changed an item, the newer version was kept "
                                                    "and the other one is kept beside it as \"(conflict …)\".")
                                   : QStringLiteral(".")),
                          this);
    m_counts->setObjectName(QStringLiteral("mergeCounts"));
    m_counts->setWordWrap(true);
    contentLayout()->addWidget(m_counts);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("mergeChanges"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("What"), QStringLiteral("Record"), QStringLiteral("Name"),
                             QStringLiteral("Details")});
    const auto addRows = [&](bool conflicts) {
        for (const MergeSummary::Entry& entry : summary.entries()) {
            if ((entry.action == MergeSummary::CONFLICT) != conflicts)
                continue;
            auto* row = new QTreeWidgetItem(m_list, QStringList {actionText(entry.action), kindText(entry.kind),
                                                                 toQString(entry.name), toQString(entry.note)});
            row->setData(0, Qt::UserRole, entry.id);
        }
    };
    addRows(true);
    addRows(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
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
