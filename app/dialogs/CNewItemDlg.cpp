/*
 * Collects a name, a form and an icon, then turns them into an item in the archive. The target
 * category is settled once, in the constructor, and supplies the proposed icon and form as well as
 * the parent named in the change notice. accept() builds the item, inserts it, records the notice
 * on the document and refreshes the views; the frame is asked to open the item after that. Nothing
 * is announced to the views when the insertion fails.
 */
#include "app/dialogs/CNewItemDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <memory>

#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaMenu.h"
#include "app/CFrameServices.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/ArchiveFailure.h"
#include "app/dialogs/CCategoryDlg.h"
#include "app/dialogs/CIconStatic.h"

CNewItemDlg::CNewItemDlg(CKestrovaMenu& document, QWidget* parent) : CDialogBase(document, parent), m_document(document)
{
    setObjectName(QStringLiteral("newItemDialog"));
    setWindowTitle(translate(u"STR_CAPTION_NEWITEM"));

    m_forms = new QComboBox(this);
    m_forms->setObjectName(QStringLiteral("itemForm"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("itemName"));
    m_icon = new CIconStatic(document.language(), this);

    auto* layout = new QFormLayout;
    auto* nameLabel = new QLabel(translate(u"STR_NEWITEM_LABEL_ITEMNAME"), this);
    auto* formLabel = new QLabel(translate(u"STR_NEWITEM_LABEL_FORM"), this);
    auto* iconLabel = new QLabel(translate(u"STR_ICON") + QStringLiteral(" :"), this);
    nameLabel->setBuddy(m_name);
    formLabel->setBuddy(m_forms);
    iconLabel->setBuddy(m_icon);
    layout->addRow(nameLabel, m_name);
    layout->addRow(formLabel, m_forms);
    layout->addRow(iconLabel, m_icon);
    contentLayout()->addLayout(layout);
    contentLayout()->addStretch(1);
    addRequiredField(m_name);
    setOkButtonMode(OkButtonHidden);

    DataLib& archive = document.archive();
    // Read once here, so that the item and its change notice name the same category even if the
    // selection moves on later.
    m_categoryId = CCategoryDlg::targetCategory(document);
    const Category* target = archive.findCategory(m_categoryId);
    // The category lookup may give null; the icon then starts as 0 and no form is proposed below.
    m_icon->setIconNumber(target ? target->icon() : 0);

    // The sort rearranges this local list of pointers. Each row carries the form's identifier as
    // its data, so the order shown has no effect on which form is stored.
    std::vector<Form*> forms = archive.listForms();
    std::stable_sort(forms.begin(), forms.end(), [](const Form* a, const Form* b) {
        return QString::localeAwareCompare(toQString(a->name()), toQString(b->name())) < 0;
    });
    for (const Form* form : forms)
        m_forms->addItem(toQString(form->name()), form->id());
    // findData() gives -1 when the category's default form is not listed. The selection then falls
    // back to row 0, or to -1 when there are no forms at all; a default form found in row 3
    // selects row 3.
    const int proposed = target ? m_forms->findData(target->defaultForm()) : -1;
    m_forms->setCurrentIndex(proposed >= 0 ? proposed : (m_forms->count() > 0 ? 0 : -1));

    setMinimumWidth(340);
    m_name->setFocus(Qt::OtherFocusReason);
}

void CNewItemDlg::accept()
{
    const QString name = m_name->text();
    if (name.isEmpty()) {
        (void)CPrompt::message(this, QMessageBox::Warning, translate(u"STR_NEWITEM_ERROR_NOTITEMNAME"));
        m_name->setFocus(Qt::OtherFocusReason);
        return;
    }
    DataLib& archive = m_document.archive();
    const CSettings& settings = m_document.settings();
    auto item = std::make_unique<Item>(&archive);
    item->setCategory(m_categoryId);
    (void)item->setProtection(PROTECTION_NONE);
    // With no form selected the item gets form 0.
    item->setForm(m_forms->currentIndex() >= 0 ? m_forms->currentData().toInt() : 0);
    // The identifier is kept in a local because it is needed again after the insertion, for
    // createdId() and for the notice.
    const int32_t id = archive.newId(KIND_ITEM);
    (void)item->setId(id);
    (void)item->setName(toDLString(name));
    item->setIcon(m_icon->iconNumber());
    item->setLabelFont(FontSpec(
        toDLString(settings.text(CSettings::FontPreddefFieldName)), settings.number(CSettings::FontPreddefFieldSize),
        settings.number(CSettings::ColorPreddefItemField), settings.number(CSettings::FontPreddefFieldEffect)));
    item->setValueFont(FontSpec(
        toDLString(settings.text(CSettings::FontPreddefValueName)), settings.number(CSettings::FontPreddefValueSize),
        settings.number(CSettings::ColorPreddefItemValue), settings.number(CSettings::FontPreddefValueEffect)));
    item->setBackgroundColour(settings.number(CSettings::ColorPreddefItemBg));
    // A failed insertion keeps the dialog open with what the user typed.
    const int code = archive.insertObject(item);
    if (code != DL_OK) {
        showArchiveFailure(this, code);
        return;
    }
    // Set after the insertion has succeeded, so createdId() still returns 0 after a failed
    // attempt.
    m_createdId = id;
    CKestrovaDoc::PendingChange change;
    change.kind = CKestrovaDoc::ChangeAdded;
    change.objectId = id;
    change.parentId = m_categoryId;
    change.icon = m_icon->iconNumber();
    change.objectKind = KIND_ITEM;
    change.name = name;
    // The notice must be in place before updateAllViews(), because the views read it to add the
    // node. Opening the item comes last, as it relies on the tree having taken the notice in.
    m_document.setPendingChange(change);
    CDialogBase::accept();
    m_document.updateAllViews();
    openInEditMode();
}

void CNewItemDlg::openInEditMode()
{
    // The tree selects the new node while it applies the added notice, and
    // the item view shows it; the new item opens for editing. When the item
    // view shows it already in edit mode nothing more is needed.
    if (CFrameServices* frame = m_document.frameServices())
        frame->editCreatedItem(m_createdId);
}
