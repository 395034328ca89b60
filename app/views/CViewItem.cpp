#include "app/views/CViewItem.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/CIconSet.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/TextConversion.h"
#include "app/dialogs/ColourRef.h"

CViewItem::CViewItem(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : QWidget(parent), m_document(document), m_frame(frame)
{
    setObjectName(QStringLiteral("viewItem"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::StyledPanel);
    m_label = new QLabel(m_scroll);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setTextFormat(Qt::RichText);
    m_label->setMargin(8);
    m_label->setAutoFillBackground(true);
    m_scroll->setWidget(m_label);
    layout->addWidget(m_scroll);
}

void CViewItem::onInitialUpdate()
{
    CKestrovaDoc::Selection& s = m_document.selection();
    if (s.treeNodeKind != CKestrovaDoc::NodeItem)
        return;
    if (s.shownItemEditing && s.shownItemId != s.treeNodeId) {
        m_document.commitEdits();
        m_document.setEditing(false);
    }
    s.shownItemId = s.treeNodeId;
    s.shownItemEditing = m_editNext;
    m_document.setEditing(m_editNext);
    m_editNext = false;
    s.shownItemUnsaved = false;
    m_passwordsShown = false;
    if (const ::Item* item = m_document.archive().itemById(s.shownItemId)) {
        s.shownItemPlacement = item->fieldDisplay();
        s.shownItemLocked = item->encrypted() == PROTECTION_LOCKED;
    }
    relayout();
}

void CViewItem::onUpdate(CPaneView* sender)
{
    (void)sender;
    CKestrovaDoc::Selection& s = m_document.selection();
    if (const ::Item* item = m_document.archive().itemById(s.shownItemId))
        s.shownItemLocked = item->encrypted() == PROTECTION_LOCKED;
    relayout();
}

bool CViewItem::hasPasswordFields() const
{
    DataLib& archive = m_document.archive();
    const ::Item* item = archive.itemById(m_document.selection().shownItemId);
    if (item == nullptr)
        return false;
    const Form* form = archive.formById(item->form());
    if (form == nullptr)
        return false;
    for (const auto& field : form->fields()) {
        if (field->type() == 2)
            return true;
    }
    return false;
}

void CViewItem::setPasswordsShown(bool shown)
{
    m_passwordsShown = shown;
    relayout();
}

QString CViewItem::shownText() const
{
    return m_label->text();
}

void CViewItem::relayout()
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::Window, colourFromRef(static_cast<uint32_t>(
                                       m_document.settings().number(CSettings::ColorBackGround))));
    m_label->setPalette(pal);
    DataLib& archive = m_document.archive();
    ::Item* item = archive.itemById(s.shownItemId);
    if (item == nullptr) {
        m_label->setText(QString());
        return;
    }
    QString html = QStringLiteral("<h3>%1</h3>").arg(toQString(item->name()).toHtmlEscaped());
    if (s.shownItemLocked) {
        html += QStringLiteral("<p style='color:%1'>%2</p>")
                    .arg(m_frame.entryTextColour(item->id(), 2).name(),
                         m_document.translate(u"STR_SHOWLOCK_ITEMLOCK").toHtmlEscaped());
        m_label->setText(html);
        return;
    }
    const Form* form = archive.formById(item->form());
    if (form == nullptr) {
        m_label->setText(html);
        return;
    }
    const int placement = s.shownItemPlacement;
    html += QStringLiteral("<table cellspacing='4'>");
    for (const auto& field : form->fields()) {
        const QString label = toQString(field->name()).toHtmlEscaped();
        QString value = toQString(item->valueText(field->id()));
        if (field->type() == 2 && !m_passwordsShown && !s.shownItemEditing)
            value = QString(value.size(), QChar(0x2022));
        value = value.toHtmlEscaped();
        switch (placement) {
        case 2: html += QStringLiteral("<tr><td>%1</td><td><i>%2</i></td></tr>").arg(value, label); break;
        case 3: html += QStringLiteral("<tr><td>%1</td></tr>").arg(value); break;
        case 4: html += QStringLiteral("<tr><td><i>%1</i><br>%2</td></tr>").arg(label, value); break;
        default: html += QStringLiteral("<tr><td><i>%1</i></td><td>%2</td></tr>").arg(label, value); break;
        }
    }
    html += QStringLiteral("</table>");
    m_label->setText(html);
}

void CViewItem::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    CKestrovaDoc::Selection& s = m_document.selection();
    s.activeView = CKestrovaDoc::ViewItem;
    if (s.shownItemId != 0) {
        s.currentId = s.shownItemId;
        s.currentKind = CKestrovaDoc::NodeItem;
    }
}
