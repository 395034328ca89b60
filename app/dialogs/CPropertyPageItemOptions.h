#pragma once

#include <cstdint>

#include "app/dialogs/CFontDlg.h"
#include "app/dialogs/CPropertyPageBase.h"

class CColorButton;
class CColourPicker;
class CIconStatic;
class QLabel;
class Item;
class QLineEdit;

// The Options page of the item properties: the item's name, its label, value
// and background colours, its label and value fonts, its icon and its
// protection. The changes are written to the item when the sheet is
// confirmed and the shared question is answered Yes; an empty name is refused
// then (the page shows itself and the question is asked again next time).
class CPropertyPageItemOptions : public CPropertyPageBase {
    Q_OBJECT
public:
    // Control identifiers of the three colour pickers.
    enum PickerId { PickerBackground = 1088, PickerLabel = 1095, PickerValue = 1108 };

    explicit CPropertyPageItemOptions(CKestrovaMenu& document, QWidget* parent = nullptr);

    void setItemId(int32_t itemId) noexcept { m_itemId = itemId; }
    int32_t itemId() const noexcept { return m_itemId; }

    void onInitPage() override;
    bool onConfirm() override;

    // Runs the font dialog for the label (true) or value font; true when a
    // font was chosen.
    bool chooseFont(bool labelFont);

    QLineEdit* nameEdit() const noexcept { return m_name; }
    CColourPicker* labelColourPicker() const noexcept { return m_labelColour; }
    CColourPicker* valueColourPicker() const noexcept { return m_valueColour; }
    CColourPicker* backgroundPicker() const noexcept { return m_background; }
    CColorButton* labelFontButton() const noexcept { return m_labelFontButton; }
    CColorButton* valueFontButton() const noexcept { return m_valueFontButton; }
    CIconStatic* iconControl() const noexcept { return m_icon; }
    CColorButton* protectBox() const noexcept { return m_protect; }
    QLabel* formatLine() const noexcept { return m_format; }
    const CFontDlg::FontChoice& labelFont() const noexcept { return m_labelFont; }
    const CFontDlg::FontChoice& valueFont() const noexcept { return m_valueFont; }

private:
    // What the page shows; the item is written only when this differs from
    // what the page showed at the start.
    struct Shown {
        QString name;
        int icon = 0;
        uint32_t background = 0;
        uint32_t labelColour = 0;
        uint32_t valueColour = 0;
        CFontDlg::FontChoice labelFont;
        CFontDlg::FontChoice valueFont;
        bool protect = false;

        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    Item* item() const;
    void onColourChanged(uint32_t colour, int controlId);
    void onProtectClicked(bool checked);
    void showFonts();

    int32_t m_itemId = 0;
    CFontDlg::Texts m_fontTexts;
    CFontDlg::FontChoice m_labelFont;
    CFontDlg::FontChoice m_valueFont;
    uint32_t m_labelColourRef = 0;
    uint32_t m_valueColourRef = 0;
    uint32_t m_backgroundRef = 0xFFFFFF;
    Shown m_initial;

    QLineEdit* m_name = nullptr;
    CColourPicker* m_labelColour = nullptr;
    CColourPicker* m_valueColour = nullptr;
    CColourPicker* m_background = nullptr;
    CColorButton* m_labelFontButton = nullptr;
    CColorButton* m_valueFontButton = nullptr;
    CIconStatic* m_icon = nullptr;
    CColorButton* m_protect = nullptr;
    QLabel* m_format = nullptr;
};
