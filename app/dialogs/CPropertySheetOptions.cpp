/*
 * Joins the General and Color pages into one sheet and keeps its wording in step with the chosen
 * language. textsReloaded() from the General page leads to loadTitles(), which reads the caption,
 * tab titles and button texts afresh while the sheet stays open.
 */
#include "app/dialogs/CPropertySheetOptions.h"

#include <QPushButton>

#include "app/CKestrovaMenu.h"
#include "app/dialogs/CPropertyPageOptionsColor.h"
#include "app/dialogs/CPropertyPageOptionsGeneral.h"

CPropertySheetOptions::CPropertySheetOptions(CKestrovaMenu& document, QWidget* parent)
    : CPropertySheetBase(document, document.translate(u"STR_CAPTION_OPTIONS"), parent)
{
    setObjectName(QStringLiteral("optionsSheet"));
    m_general = new CPropertyPageOptionsGeneral(document);
    m_color = new CPropertyPageOptionsColor(document);
    addPage(m_general, m_general->title());
    addPage(m_color, m_color->title());
    // A language chosen on the General page relabels the tabs at once.
    connect(m_general, &CPropertyPageOptionsGeneral::textsReloaded, this, &CPropertySheetOptions::loadTitles);
    resize(360, 440);
}

CPropertySheetOptions::~CPropertySheetOptions() = default;

void CPropertySheetOptions::loadTitles()
{
    setWindowTitle(document().translate(u"STR_CAPTION_OPTIONS"));
    // Indexes 0 and 1 follow the addPage() order in the constructor; swapping the pages there
    // means swapping them here.
    setPageTitle(0, m_general->title());
    setPageTitle(1, m_color->title());
    okButton()->setText(document().translate(u"ID_BTN_OK"));
    cancelButton()->setText(document().translate(u"ID_BTN_CANCEL"));
}
