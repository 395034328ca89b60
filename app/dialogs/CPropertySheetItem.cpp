#include "app/dialogs/CPropertySheetItem.h"

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaMenu.h"
#include "app/TextConversion.h"
#include "app/dialogs/CPropertyPageItemFiles.h"
#include "app/dialogs/CPropertyPageItemOptions.h"
#include "app/dialogs/CPropertyPageItemSound.h"

CPropertySheetItem::CPropertySheetItem(CKestrovaMenu& document, Page startPage, int32_t itemId, QWidget* parent)
    : CPropertySheetBase(document, QString(), parent), m_itemId(itemId)
{
    setObjectName(QStringLiteral("itemPropertySheet"));
    m_files = new CPropertyPageItemFiles(document, this);
    m_options = new CPropertyPageItemOptions(document, this);
    m_sound = new CPropertyPageItemSound(document, this);
    // Every page works on the same item; they read it when the sheet
    // initialises.
    m_files->setItemId(itemId);
    m_options->setItemId(itemId);
    m_sound->setItemId(itemId);
    addPage(m_files, document.translate(u"STR_CAPTION_FILES"));
    addPage(m_options, document.translate(u"STR_CAPTION_OPTIONS"));
    addPage(m_sound, document.translate(u"STR_CAPTION_SOUND"));
    setStartPage(startPage);
    updateCaption();
    resize(640, 460);
}

CPropertySheetItem::~CPropertySheetItem() = default;

void CPropertySheetItem::onPagesConfirmed()
{
    // A renamed item shows its new name.
    updateCaption();
}

void CPropertySheetItem::updateCaption()
{
    const QString caption = document().translate(u"STR_CAPTION_ITEMPROPERTIES");
    const Item* item = document().archive().itemById(m_itemId);
    const QString name = item != nullptr ? toQString(item->name()) : QString();
    setWindowTitle(name.isEmpty() ? caption : caption + QStringLiteral(" \u2013 ") + name);
}
