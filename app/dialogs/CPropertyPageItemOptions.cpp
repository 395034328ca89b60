/*
 * Edits an item's name, colours, fonts, icon and protection, and writes them back on confirmation.
 * onInitPage() reads the item into the controls and into the font and colour members, then keeps a
 * snapshot in m_initial. The handlers change those members and showFonts() redraws the two font
 * buttons from them. onConfirm() compares a fresh snapshot with m_initial, asks the shared
 * question, writes the item and then updates the document's views. The colour members and not the
 * pickers are what gets saved, because a picker can report the automatic colour, which must be
 * resolved first.
 */
#include "app/dialogs/CPropertyPageItemOptions.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/FontSpec.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/dialogs/CCategoryDlg.h"
#include "app/controls/CColorButton.h"
#include "app/dialogs/CColourPicker.h"
#include "app/dialogs/CColourPopup.h"
#include "app/dialogs/CIconStatic.h"
#include "app/controls/ColourRef.h"

namespace {

// The colour of the description is left out here; the page keeps it in its own members, next to
// the font choice.
CFontDlg::FontChoice choiceOf(const FontSpec& description)
{
    return CFontDlg::choiceOf(toQString(description.face), description.size, description.effect);
}

// Every font is drawn 13 pixels high whatever size was chosen, so a large font does not blow up
// the button. The real size is readable in the text from fontText(), for example "Serif 24".
QFont buttonFont(const CFontDlg::FontChoice& choice)
{
    QFont font(choice.face);
    font.setPixelSize(13);
    font.setWeight(choice.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(choice.italic);
    font.setUnderline(choice.underline);
    return font;
}

QString fontText(const CFontDlg::FontChoice& choice)
{
    return QStringLiteral("%1 %2").arg(choice.face).arg(choice.size);
}

} // namespace

CPropertyPageItemOptions::CPropertyPageItemOptions(CKestrovaMenu& document, QWidget* parent)
    : CPropertyPageBase(document, parent)
{
    setObjectName(QStringLiteral("optionsPage"));
    const DLLang& language = document.language();
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("itemName"));
    m_labelColour = new CColourPicker(this, PickerLabel);
    m_valueColour = new CColourPicker(this, PickerValue);
    m_background = new CColourPicker(this, PickerBackground);
    m_labelFontButton = new CColorButton(CColorButton::PushButton, this);
    m_labelFontButton->setObjectName(QStringLiteral("labelFont"));
    m_valueFontButton = new CColorButton(CColorButton::PushButton, this);
    m_valueFontButton->setObjectName(QStringLiteral("valueFont"));
    m_icon = new CIconStatic(language, this);
    m_protect = new CColorButton(CColorButton::CheckBox, this);
    m_protect->setObjectName(QStringLiteral("protectBox"));
    m_protect->setColours(colourRef(255, 0, 0), colourRef(255, 255, 255));

    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("label1000"));
    nameLabel->setBuddy(m_name);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);

    auto* colours = new QGroupBox(this);
    colours->setObjectName(QStringLiteral("group1104"));
    auto* colourGrid = new QGridLayout(colours);
    auto* fonts = new QGroupBox(this);
    fonts->setObjectName(QStringLiteral("group1105"));
    auto* fontGrid = new QGridLayout(fonts);
    auto* icon = new QGroupBox(this);
    icon->setObjectName(QStringLiteral("group1106"));
    auto* iconRow = new QHBoxLayout(icon);
    iconRow->addWidget(m_icon);
    iconRow->addStretch(1);

    // Ties each label text to its control and to the grid of the group box it belongs in.
    const struct {
        const char16_t* key;
        QWidget* control;
        QGridLayout* grid;
    } rows[] = {
        {u"STR_COLOR_FIELD", m_labelColour, colourGrid},   {u"STR_COLOR_VALUE", m_valueColour, colourGrid},
        {u"STR_CLR_BACKGROUND", m_background, colourGrid}, {u"STR_FONT_FIELD", m_labelFontButton, fontGrid},
        {u"STR_FONT_VALUE", m_valueFontButton, fontGrid},
    };
    for (const auto& row : rows) {
        auto* label = new QLabel(translate(row.key), this);
        label->setBuddy(row.control);
        // Taken before the pair is added, the row count is the next free row of that grid, so
        // colours and fonts number their rows separately.
        const int r = row.grid->rowCount();
        row.grid->addWidget(label, r, 0);
        row.grid->addWidget(row.control, r, 1);
        row.grid->setColumnStretch(1, 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(colours);
    layout->addWidget(fonts);
    layout->addWidget(icon);
    layout->addWidget(m_protect);
    m_format = CCategoryDlg::makeFormatLine(document, this);
    layout->addWidget(m_format);
    layout->addStretch(1);

    nameLabel->setText(translate(u"ID_STATIC_ITEMNAME"));
    colours->setTitle(translate(u"ID_GROUP_COLOR"));
    fonts->setTitle(translate(u"ID_GROUP_FONT"));
    icon->setTitle(translate(u"ID_GROUP_ICON"));
    m_protect->setText(translate(u"ID_CHECK_CRYPTED"));

    // The name is the only field tracked through registerEdit(); the other controls mark the page
    // changed through the handlers connected below.
    registerEdit(m_name);
    for (CColourPicker* picker : {m_labelColour, m_valueColour, m_background})
        connect(picker, &CColourPicker::colourChanged, this, &CPropertyPageItemOptions::onColourChanged);
    connect(m_labelFontButton, &CColorButton::clicked, this, [this] { chooseFont(true); });
    connect(m_valueFontButton, &CColorButton::clicked, this, [this] { chooseFont(false); });
    connect(m_icon, &CIconStatic::iconChanged, this, [this] { markChanged(); });
    connect(m_protect, &CColorButton::clicked, this, &CPropertyPageItemOptions::onProtectClicked);
}

Item* CPropertyPageItemOptions::item() const
{
    return document().archive().itemById(m_itemId);
}

void CPropertyPageItemOptions::onInitPage()
{
    m_fontTexts = CFontDlg::textsFrom(document().language());

    Item* shown = item();
    // Without the item there is nothing to edit, so the whole page is disabled and its members
    // keep their initial values.
    if (!shown) {
        setEnabled(false);
        return;
    }
    m_name->setText(toQString(shown->name()));
    const FontSpec label = shown->labelFont();
    const FontSpec value = shown->valueFont();
    m_labelFont = choiceOf(label);
    m_valueFont = choiceOf(value);
    m_labelColourRef = static_cast<uint32_t>(label.colour);
    m_valueColourRef = static_cast<uint32_t>(value.colour);
    m_backgroundRef = static_cast<uint32_t>(shown->backgroundColour());
    m_background->setColour(m_backgroundRef);
    m_labelColour->setColour(m_labelColourRef);
    m_valueColour->setColour(m_valueColourRef);
    // Reads both fonts and all three colours, so it has to come after they are set.
    showFonts();

    // The box knows only on and off: any state other than PROTECTION_NONE shows as checked.
    m_protect->setChecked(shown->encrypted() != PROTECTION_NONE);
    const Category* category = document().archive().findCategory(shown->category());
    // In an encrypted category the item's own protection cannot be changed here. If no category is
    // found, the box stays usable.
    m_protect->setEnabled(!(category && category->encrypted() != 0));
    m_icon->setIconNumber(shown->icon());
    // This must come last: shown() reads the name, the icon and the box from the controls, and a
    // snapshot taken before they are filled would make an untouched page look changed. The local
    // variable hides the method, hence "this".
    m_initial = this->shown();
}

// Collects what would be saved now: name, icon and protection from their controls, colours and
// fonts from the members. onConfirm() compares two such snapshots to find out whether anything
// really differs.
CPropertyPageItemOptions::Shown CPropertyPageItemOptions::shown() const
{
    Shown now;
    now.name = m_name->text();
    now.icon = m_icon->iconNumber();
    now.background = m_backgroundRef;
    now.labelColour = m_labelColourRef;
    now.valueColour = m_valueColourRef;
    now.labelFont = m_labelFont;
    now.valueFont = m_valueFont;
    now.protect = m_protect->isChecked();
    return now;
}

// Both buttons are painted on the item's background colour, so they preview the item and both need
// redrawing when only the background changes.
void CPropertyPageItemOptions::showFonts()
{
    m_labelFontButton->setFont(buttonFont(m_labelFont));
    m_labelFontButton->setText(fontText(m_labelFont));
    m_labelFontButton->setColours(m_labelColourRef, m_backgroundRef);
    m_valueFontButton->setFont(buttonFont(m_valueFont));
    m_valueFontButton->setText(fontText(m_valueFont));
    m_valueFontButton->setColours(m_valueColourRef, m_backgroundRef);
}

// The reference lets one routine serve both fonts. Cancelling returns false and leaves font,
// buttons and change flag alone.
bool CPropertyPageItemOptions::chooseFont(bool labelFont)
{
    CFontDlg::FontChoice& font = labelFont ? m_labelFont : m_valueFont;
    CFontDlg dialog(document().language(), font, translate(u"ID_GRP_FONT"), m_fontTexts, window());
    if (CPrompt::exec(dialog) != QDialog::Accepted)
        return false;
    // The chosen size is kept as well: the button shows it, and dropping it
    // would silently undo the user's choice.
    font = dialog.font();
    // Strikeout is dropped whatever the dialog returned, so a font chosen here is saved without
    // it.
    font.strikeout = false;
    showFonts();
    markChanged();
    return true;
}

void CPropertyPageItemOptions::onColourChanged(uint32_t colour, int controlId)
{
    // "Automatic" stands for the colour the settings give new items.
    const CSettings& settings = document().settings();
    // Picking "Automatic" for the background stores the number found under ColorPreddefItemBg, not
    // the marker itself; any other colour passes through unchanged. The item therefore keeps its
    // colour if the setting changes later.
    const auto resolved = [&](CSettings::Key key) {
        return colour == kDefaultColourMarker ? static_cast<uint32_t>(settings.number(key)) : colour;
    };
    switch (controlId) {
    case PickerBackground: m_backgroundRef = resolved(CSettings::ColorPreddefItemBg); break;
    case PickerLabel: m_labelColourRef = resolved(CSettings::ColorPreddefItemField); break;
    case PickerValue: m_valueColourRef = resolved(CSettings::ColorPreddefItemValue); break;
    // An unknown control id changes nothing and does not mark the page.
    default: return;
    }
    showFonts();
    markChanged();
}

void CPropertyPageItemOptions::onProtectClicked(bool checked)
{
    if (!CCategoryDlg::confirmProtectionChange(document(), window(), checked)) {
        // The box has already switched when the click arrives. If the user ticks it and the change
        // is not confirmed, checked is true and the box goes back to false, without marking the
        // page changed.
        m_protect->setChecked(!checked);
        return;
    }
    markChanged();
}

// Refuses only when the name is empty. With no real change, the answer No or an item that no
// longer exists, it accepts without writing, so the sheet can carry on. The question stands last
// in the condition, so it is reached only when there is something to save.
bool CPropertyPageItemOptions::onConfirm()
{
    // A change taken back (a letter typed and deleted, the same colour
    // picked again) asks nothing.
    if (!isChanged() || shown() == m_initial || !askSaveChanges())
        return true;
    if (m_name->text().isEmpty()) {
        // The sheet may be showing another page, so this one is brought to the front before its
        // name field gets the focus.
        activate();
        m_name->setFocus(Qt::OtherFocusReason);
        (void)CPrompt::message(this, QMessageBox::Warning, translate(u"STR_ITEMPROPERTIES_WARNING_ITEMNAME"));
        // The Yes given above saved nothing on this page. Were it kept, the next attempt would
        // reuse it instead of asking again.
        forgetSaveAnswer();
        return false;
    }
    Item* shown = item();
    if (!shown)
        return true;
    shown->setIcon(m_icon->iconNumber());
    shown->setBackgroundColour(static_cast<int32_t>(m_backgroundRef));
    // A font description carries its colour, so the fonts are written even when only a colour was
    // changed.
    shown->setLabelFont(FontSpec(toDLString(m_labelFont.face), m_labelFont.size, static_cast<int32_t>(m_labelColourRef),
                                 CFontDlg::effectBits(m_labelFont)));
    shown->setValueFont(FontSpec(toDLString(m_valueFont.face), m_valueFont.size, static_cast<int32_t>(m_valueColourRef),
                                 CFontDlg::effectBits(m_valueFont)));
    const bool wanted = m_protect->isChecked();
    const bool isProtected = shown->encrypted() != PROTECTION_NONE;
    // Writing only on a real switch leaves an item that stays protected in its present state,
    // instead of setting PROTECTION_LOCKED over it.
    if (wanted != isProtected)
        (void)shown->setProtection(wanted ? PROTECTION_LOCKED : PROTECTION_NONE);
    (void)shown->setName(toDLString(m_name->text()));

    // Describes the change for the document. It is set before updateAllViews(), so that it is in
    // place when the views are updated.
    CKestrovaDoc::PendingChange change;
    change.kind = CKestrovaDoc::ChangeChanged;
    change.objectId = shown->id();
    change.icon = shown->icon();
    change.objectKind = KIND_ITEM;
    change.name = m_name->text();
    document().setPendingChange(change);
    // The protection may just have changed, so the ids are refreshed before the views are.
    document().refreshProtectedIds();
    document().updateAllViews();
    // After Apply the sheet can stay open; the next confirmation then compares with what was just
    // saved, not with the state at opening.
    m_initial = this->shown();
    return true;
}
