/*
 * Lets the user pick an icon from the full set, shown as a list. Rows are added in icon order from
 * 0, so a row's position is its icon number, both for the preselection and for the result. m_icon
 * starts as the caller's icon and changes only in accept(), so leaving the dialog otherwise keeps
 * the old choice.
 */
#include "app/dialogs/CIconDlg.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/CIconSet.h"

CIconDlg::CIconDlg(const DLLang& language, int currentIcon, QWidget* parent)
    : CDialogBase(language, parent), m_icon(currentIcon)
{
    setObjectName(QStringLiteral("iconDialog"));
    setWindowTitle(translate(u"STR_CAPTION_CHOOSEICON"));
    setInputPanelVisible(false);

    m_label = new QLabel(translate(u"STR_CHOOSEICON"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("iconList"));
    m_list->setViewMode(QListView::ListMode);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    m_label->setBuddy(m_list);

    const CIconSet& icons = CIconSet::instance();
    for (int i = 0; i < CIconSet::kCount; ++i) {
        auto* row = new QListWidgetItem(icons.pixmap(i, 16), QStringLiteral("Icon%1").arg(i), m_list);
        row->setToolTip(QString::fromLatin1(CIconSet::name(i)));
    }
    // A number outside the set, such as -1, leaves the list without a preselected row.
    if (currentIcon >= 0 && currentIcon < m_list->count()) {
        m_list->setCurrentRow(currentIcon);
        m_list->scrollToItem(m_list->item(currentIcon), QAbstractItemView::PositionAtCenter);
    }
    // Goes through accept(), so a double click stores the icon just as OK does.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    contentLayout()->addWidget(m_label);
    contentLayout()->addWidget(m_list, 1);
    setOkButtonMode(OkButtonShown);
    resize(300, 360);
    m_list->setFocus(Qt::OtherFocusReason);
}

void CIconDlg::showEvent(QShowEvent* event)
{
    CDialogBase::showEvent(event);
    // Only a laid-out list can scroll its current row into view.
    if (QListWidgetItem* current = m_list->currentItem())
        m_list->scrollToItem(current, QAbstractItemView::PositionAtCenter);
}

void CIconDlg::accept()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // With nothing selected the dialog stays open and m_icon is unchanged.
    if (selected.isEmpty())
        return;
    // Stored before the base class closes the dialog, so the result is ready when the caller
    // continues.
    m_icon = m_list->row(selected.front());
    CDialogBase::accept();
}
