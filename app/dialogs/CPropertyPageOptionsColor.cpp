/*
 * Edits the colours and predefined fonts on a private copy of the settings, m_values, and shows
 * the effect of each choice in a preview label. Selecting a list row sets m_code, and showEntry
 * derives the preview and the enabled controls from that code and m_values. The colour pickers,
 * the font dialog and the reset button write to m_values and mark the page changed. The document's
 * own settings are touched only in onConfirm, which copies back a fixed list of keys. A setting
 * added to the page therefore also has to be added to that list, or its change would be lost.
 */
#include "app/dialogs/CPropertyPageOptionsColor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/controls/CColorButton.h"
#include "app/dialogs/CColourPicker.h"
#include "app/dialogs/CColourPopup.h"
#include "app/dialogs/CFontDlg.h"
#include "app/controls/ColourRef.h"

namespace {

// Passed to the pickers' constructors. The connections in the page's constructor ignore the
// signal's second argument, since each picker has a slot of its own.
constexpr int kTextPickerId = 1067;
constexpr int kBackgroundPickerId = 1068;

// The colours Reset colors writes (red, green, blue), the program's
// defaults.
struct ResetColour {
    CSettings::Key key;
    uint32_t colour;
};
// Eight colours for six list rows: ColorBackGround and ColorBgSel have no row, so on this page
// only the reset changes them. They must stay in kWrittenKeys for the reset to reach the document.
constexpr ResetColour kResetColours[] = {
    {CSettings::ColorBackGround, colourRef(255, 255, 255)},
    {CSettings::ColorTextItem, colourRef(0, 128, 128)},
    {CSettings::ColorBgSel, colourRef(180, 200, 240)},
    {CSettings::ColorTextEncrypt, colourRef(255, 0, 0)},
    {CSettings::ColorTextCategory, colourRef(0, 128, 128)},
    {CSettings::ColorPreddefItemBg, colourRef(251, 215, 132)},
    {CSettings::ColorPreddefItemValue, colourRef(128, 0, 64)},
    {CSettings::ColorPreddefItemField, colourRef(0, 0, 160)},
};
constexpr int kResetFontSize = 16;

// Every setting the page writes back.
constexpr CSettings::Key kWrittenKeys[] = {
    CSettings::ColorBackGround,        CSettings::ColorBgSel,
    CSettings::ColorTextEncrypt,       CSettings::ColorTextItem,
    CSettings::ColorTextCategory,      CSettings::ColorPreddefItemBg,
    CSettings::ColorPreddefItemValue,  CSettings::FontPreddefValueEffect,
    CSettings::FontPreddefValueSize,   CSettings::ColorPreddefItemField,
    CSettings::FontPreddefFieldEffect, CSettings::FontPreddefFieldSize,
    CSettings::FontPreddefValueName,   CSettings::FontPreddefFieldName,
};

} // namespace

// The array order is the order of the list rows, and the row number is used as an index into it.
// Codes are separate from rows: row 3, for example, is the value font with code 7.
const CPropertyPageOptionsColor::Entry CPropertyPageOptionsColor::kEntries[kEntryCount] = {
    {u"STR_COLOR_ENCRYPTED", EntryEncrypted, CSettings::ColorTextEncrypt},
    {u"STR_COLOR_NOTENCRYPTEDITM", EntryItem, CSettings::ColorTextItem},
    {u"STR_COLOR_NOTENCRYPTEDCAT", EntryCategory, CSettings::ColorTextCategory},
    {u"STR_COLORFONT_ITEMVALUE", EntryValueFont, CSettings::ColorPreddefItemValue},
    {u"STR_COLORFONT_ITEMFIELD", EntryLabelFont, CSettings::ColorPreddefItemField},
    {u"STR_COLOR_ITEMBG", EntryItemBackground, CSettings::ColorPreddefItemBg},
};

CPropertyPageOptionsColor::CPropertyPageOptionsColor(CKestrovaMenu& document, QWidget* parent)
    : CPropertyPageBase(document, parent), m_values(document.settings())
{
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumHeight(110);
    layout->addWidget(m_list, 1);

    m_group = new QGroupBox(this);
    auto* grid = new QGridLayout(m_group);
    m_previewLabel = new QLabel(m_group);
    m_preview = new QLabel(m_group);
    m_preview->setAlignment(Qt::AlignCenter);
    // A child label does not paint its Window colour by default; without this the background set
    // in updatePreview would not show.
    m_preview->setAutoFillBackground(true);
    m_preview->setFrameShape(QFrame::Box);
    m_preview->setMinimumHeight(28);
    m_fontLabel = new QLabel(m_group);
    m_fontButton = new CColorButton(CColorButton::PushButton, m_group);
    m_backgroundLabel = new QLabel(m_group);
    m_backgroundPicker = new CColourPicker(m_group, kBackgroundPickerId);
    m_textLabel = new QLabel(m_group);
    m_textPicker = new CColourPicker(m_group, kTextPickerId);
    grid->addWidget(m_previewLabel, 0, 0);
    grid->addWidget(m_preview, 0, 1);
    grid->addWidget(m_fontLabel, 1, 0);
    grid->addWidget(m_fontButton, 1, 1);
    grid->addWidget(m_backgroundLabel, 2, 0);
    grid->addWidget(m_backgroundPicker, 2, 1);
    grid->addWidget(m_textLabel, 3, 0);
    grid->addWidget(m_textPicker, 3, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(m_group);

    m_reset = new QPushButton(this);
    auto* resetRow = new QHBoxLayout;
    resetRow->addStretch(1);
    resetRow->addWidget(m_reset);
    layout->addLayout(resetRow);

    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Qt reports row -1 when no row is current; m_code then keeps the last entry instead of
        // reading outside the table.
        if (row >= 0 && row < kEntryCount) {
            m_code = kEntries[row].code;
            showEntry();
        }
    });
    connect(m_textPicker, &CColourPicker::colourChanged, this, [this](uint32_t colour, int) { onTextColour(colour); });
    connect(m_backgroundPicker, &CColourPicker::colourChanged, this,
            [this](uint32_t colour, int) { onBackgroundColour(colour); });
    connect(m_fontButton, &CColorButton::clicked, this, &CPropertyPageOptionsColor::chooseFont);
    connect(m_reset, &QPushButton::clicked, this, &CPropertyPageOptionsColor::resetColors);
}

CPropertyPageOptionsColor::~CPropertyPageOptionsColor() = default;

QString CPropertyPageOptionsColor::title() const
{
    return translate(u"STR_CAPTION_COLOR");
}

void CPropertyPageOptionsColor::onInitPage()
{
    // Taking a fresh copy discards edits that were left in m_values without being confirmed.
    m_values = document().settings();
    activatePage();
}

// Rebuilds the texts and the list but does not copy the settings again, so unconfirmed edits in
// m_values survive when the page is hidden and shown. The selection goes back to row 0.
void CPropertyPageOptionsColor::showEvent(QShowEvent* event)
{
    CPropertyPageBase::showEvent(event);
    activatePage();
}

void CPropertyPageOptionsColor::loadTexts()
{
    m_group->setTitle(translate(u"ID_GROUPE_FONTCOLORS"));
    m_previewLabel->setText(translate(u"ID_STATIC_PREVIEW"));
    m_fontLabel->setText(translate(u"ID_STATIC_SELFONT"));
    m_fontButton->setText(translate(u"ID_BTN_FONT"));
    m_backgroundLabel->setText(translate(u"ID_STATIC_COLORBG"));
    m_textLabel->setText(translate(u"ID_STATIC_COLORTEXT"));
    m_reset->setText(translate(u"ID_BTN_RESETCOLOR"));
}

void CPropertyPageOptionsColor::activatePage()
{
    loadTexts();
    m_preview->clear();
    {
        // Clearing and filling the list would otherwise emit currentRowChanged and run showEntry
        // on a half-built list. As the signal is blocked for setCurrentRow too, m_code is set and
        // showEntry called by hand afterwards.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (const Entry& entry : kEntries)
            m_list->addItem(translate(entry.key));
        m_list->setCurrentRow(0);
    }
    m_code = kEntries[0].code;
    showEntry();
}

void CPropertyPageOptionsColor::selectEntry(int row)
{
    // showEntry runs through the currentRowChanged signal. A row that is already current emits
    // nothing, so its display is not refreshed by this call.
    m_list->setCurrentRow(row);
}

// Null when m_code matches no table entry; the callers then do nothing.
const CPropertyPageOptionsColor::Entry* CPropertyPageOptionsColor::currentEntry() const
{
    for (const Entry& entry : kEntries) {
        if (entry.code == m_code)
            return &entry;
    }
    return nullptr;
}

// Returns false for a code without a font and leaves the three outputs unset, so callers must test
// the result before they read them.
bool CPropertyPageOptionsColor::fontKeys(int code, CSettings::Key* face, CSettings::Key* size, CSettings::Key* effect)
{
    if (code == EntryValueFont) {
        *face = CSettings::FontPreddefValueName;
        *size = CSettings::FontPreddefValueSize;
        *effect = CSettings::FontPreddefValueEffect;
        return true;
    }
    if (code == EntryLabelFont) {
        *face = CSettings::FontPreddefFieldName;
        *size = CSettings::FontPreddefFieldSize;
        *effect = CSettings::FontPreddefFieldEffect;
        return true;
    }
    return false;
}

QString CPropertyPageOptionsColor::fontText(int code) const
{
    CSettings::Key face, size, effect;
    if (!fontKeys(code, &face, &size, &effect))
        return QString();
    // After a reset, for example, this gives "Tahoma", two spaces and "16".
    return QStringLiteral("%1  %2").arg(m_values.text(face)).arg(m_values.number(size));
}

QString CPropertyPageOptionsColor::previewText() const
{
    return m_preview->text();
}

// Sorts the entries into three groups: plain text colours, previewed on the general background;
// font entries, previewed on the item background with the font's name and size as the text; and
// the item background itself. Each group enables only the controls that apply to it.
void CPropertyPageOptionsColor::showEntry()
{
    const Entry* entry = currentEntry();
    if (!entry)
        return;
    const uint32_t colour = static_cast<uint32_t>(m_values.number(entry->colour));
    bool textOn = false;
    bool fontOn = false;
    bool backgroundOn = false;
    switch (m_code) {
    case EntryEncrypted:
    case EntryItem:
    case EntryCategory:
        m_previewBackground = static_cast<uint32_t>(m_values.number(CSettings::ColorBackGround));
        m_previewText = colour;
        m_preview->setText(translate(u"STR_PREVIEW"));
        textOn = true;
        break;
    case EntryValueFont:
    case EntryLabelFont:
        m_previewBackground = static_cast<uint32_t>(m_values.number(CSettings::ColorPreddefItemBg));
        m_previewText = colour;
        m_preview->setText(fontText(m_code));
        textOn = true;
        fontOn = true;
        break;
    // Reached by EntryItemBackground, whose own colour is ColorPreddefItemBg, so the preview
    // background equals the colour given to the picker below.
    default:
        m_previewBackground = static_cast<uint32_t>(m_values.number(CSettings::ColorPreddefItemBg));
        m_previewText = kSilver;
        m_preview->setText(QString());
        backgroundOn = true;
        break;
    }
    m_backgroundPicker->setEnabled(backgroundOn);
    m_textLabel->setEnabled(textOn);
    m_fontLabel->setEnabled(fontOn);
    m_textPicker->setEnabled(textOn);
    m_fontButton->setEnabled(fontOn);
    // Only a picker that applies to the entry gets its colour; the disabled one is left with
    // whatever it showed before.
    if (textOn)
        m_textPicker->setColour(colour);
    if (backgroundOn)
        m_backgroundPicker->setColour(colour);
    updatePreview();
}

void CPropertyPageOptionsColor::updatePreview()
{
    QPalette palette = m_preview->palette();
    palette.setColor(QPalette::Window, colourFromRef(m_previewBackground));
    palette.setColor(QPalette::WindowText, colourFromRef(m_previewText));
    m_preview->setPalette(palette);
    m_preview->update();
}

uint32_t CPropertyPageOptionsColor::pickedColour(uint32_t colour, CSettings::Key key)
{
    // The marker is compared before masking, on the value as the picker sent it. A newly
    // constructed CSettings supplies the default, so the document's current value plays no part.
    if (colour == kDefaultColourMarker)
        return static_cast<uint32_t>(CSettings().number(key));
    // Keeps the three colour bytes and drops the top one: 0x02C0C0C0 becomes 0x00C0C0C0.
    return colour & 0xFFFFFFu;
}

void CPropertyPageOptionsColor::onTextColour(uint32_t colour)
{
    const Entry* entry = currentEntry();
    // For the background entry, entry->colour is the background setting, and a text colour stored
    // there would overwrite it.
    if (!entry || m_code == EntryItemBackground)
        return;
    colour = pickedColour(colour, entry->colour);
    m_values.setNumber(entry->colour, static_cast<int32_t>(colour));
    m_previewText = colour;
    updatePreview();
    markChanged();
}

void CPropertyPageOptionsColor::onBackgroundColour(uint32_t colour)
{
    const Entry* entry = currentEntry();
    // The mirror of the test in onTextColour: for the other entries entry->colour is a text colour
    // that a background pick must not replace.
    if (!entry || m_code != EntryItemBackground)
        return;
    colour = pickedColour(colour, entry->colour);
    m_values.setNumber(entry->colour, static_cast<int32_t>(colour));
    m_previewBackground = colour;
    updatePreview();
    markChanged();
}

void CPropertyPageOptionsColor::chooseFont()
{
    CSettings::Key faceKey, sizeKey, effectKey;
    if (!fontKeys(m_code, &faceKey, &sizeKey, &effectKey))
        return;
    const CFontDlg::FontChoice font = CFontDlg::choiceOf(
        m_values.text(faceKey), static_cast<int>(m_values.number(sizeKey)), m_values.number(effectKey));
    CFontDlg dialog(document().language(), font, translate(u"ID_GRP_FONT"), CFontDlg::textsFrom(document().language()),
                    window());
    // Leaving the dialog without accepting it changes neither m_values nor the changed mark.
    if (CPrompt::exec(dialog) != QDialog::Accepted)
        return;
    const CFontDlg::FontChoice& chosen = dialog.font();
    m_values.setText(faceKey, chosen.face);
    m_values.setNumber(sizeKey, chosen.size);
    m_values.setNumber(effectKey, CFontDlg::effectBits(chosen));
    // Only the text is renewed; the preview names the font and its size but is not drawn in that
    // font.
    m_preview->setText(fontText(m_code));
    markChanged();
}

void CPropertyPageOptionsColor::resetColors()
{
    for (const ResetColour& reset : kResetColours)
        m_values.setNumber(reset.key, static_cast<int32_t>(reset.colour));
    m_values.setText(CSettings::FontPreddefValueName, QStringLiteral("Tahoma"));
    m_values.setNumber(CSettings::FontPreddefValueSize, kResetFontSize);
    m_values.setNumber(CSettings::FontPreddefValueEffect, 0);
    m_values.setText(CSettings::FontPreddefFieldName, QStringLiteral("Tahoma"));
    m_values.setNumber(CSettings::FontPreddefFieldSize, kResetFontSize);
    m_values.setNumber(CSettings::FontPreddefFieldEffect, 0);
    // Has to follow the writes above, since it reads the colours and the font back from m_values.
    showEntry();
    markChanged();
}

bool CPropertyPageOptionsColor::onConfirm()
{
    if (!isChanged())
        return true;
    // After No the page still returns true. The edits stay in m_values until onInitPage copies the
    // settings again.
    if (!askSaveChanges())
        return true;
    CSettings& settings = document().settings();
    // Copies key by key instead of assigning the whole object, so settings that do not belong to
    // this page keep the value they have now, even if it changed after m_values was taken.
    for (CSettings::Key key : kWrittenKeys) {
        if (CSettings::kind(key) == CSettings::Kind::Text)
            settings.setText(key, m_values.text(key));
        else
            settings.setNumber(key, m_values.number(key));
    }
    // The tree and the lists draw with the new colours.
    document().updateAllViews();
    document().saveSettings();
    return true;
}
