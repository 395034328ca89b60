#pragma once

#include <cstdint>

#include "app/CSettings.h"
#include "app/dialogs/CPropertyPageBase.h"

class CColorButton;
class CColourPicker;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// The Color page of the options sheet: the colours of the tree and lists,
// and the colours and fonts given to new items. It works on a copy of the
// settings; after Yes to the sheet's question the six colours and both
// predefined fonts go to the document, the views repaint and the settings
// are saved.
class CPropertyPageOptionsColor : public CPropertyPageBase {
    Q_OBJECT
public:
    // Entry codes of the list's rows.
    enum EntryCode : int {
        EntryEncrypted = 2,
        EntryItem = 3,
        EntryCategory = 4,
        EntryValueFont = 7,
        EntryLabelFont = 8,
        EntryItemBackground = 9,
    };
    static constexpr int kEntryCount = 6;
    // Preview text colour of the background entry (silver).
    static constexpr uint32_t kSilver = 0xC0C0C0;

    explicit CPropertyPageOptionsColor(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CPropertyPageOptionsColor() override;

    QString title() const;
    void onInitPage() override;
    bool onConfirm() override;

    // Texts, list rows, row 0 selected and shown (each time the page shows).
    void activatePage();
    // Makes the row current and shows its entry.
    void selectEntry(int row);
    int currentCode() const noexcept { return m_code; }
    // Every colour and both predefined fonts back to their defaults; the
    // current entry is shown again.
    void resetColors();
    // The font dialog for the current font entry (codes 7 and 8).
    void chooseFont();

    // The values the page edits (a copy of the document's settings).
    const CSettings& values() const noexcept { return m_values; }

    QListWidget* entryList() const noexcept { return m_list; }
    QLabel* preview() const noexcept { return m_preview; }
    QString previewText() const;
    uint32_t previewTextColour() const noexcept { return m_previewText; }
    uint32_t previewBackground() const noexcept { return m_previewBackground; }
    CColourPicker* textPicker() const noexcept { return m_textPicker; }
    CColourPicker* backgroundPicker() const noexcept { return m_backgroundPicker; }
    CColorButton* fontButton() const noexcept { return m_fontButton; }
    QLabel* textColourLabel() const noexcept { return m_textLabel; }
    QLabel* fontLabel() const noexcept { return m_fontLabel; }
    QPushButton* resetButton() const noexcept { return m_reset; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        const char16_t* key;
        int code;
        CSettings::Key colour;
    };
    static const Entry kEntries[kEntryCount];

    void loadTexts();
    void showEntry();
    void updatePreview();
    void onTextColour(uint32_t colour);
    void onBackgroundColour(uint32_t colour);
    const Entry* currentEntry() const;
    // The font keys of a font entry (face, size, effects).
    static bool fontKeys(int code, CSettings::Key* face, CSettings::Key* size, CSettings::Key* effect);
    QString fontText(int code) const;
    // The picker's "Automatic" stands for the setting's default colour.
    static uint32_t pickedColour(uint32_t colour, CSettings::Key key);

    CSettings m_values;
    int m_code = EntryEncrypted;
    uint32_t m_previewText = 0;
    uint32_t m_previewBackground = 0xFFFFFF;

    QListWidget* m_list = nullptr;
    QGroupBox* m_group = nullptr;
    QLabel* m_previewLabel = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_fontLabel = nullptr;
    CColorButton* m_fontButton = nullptr;
    QLabel* m_backgroundLabel = nullptr;
    CColourPicker* m_backgroundPicker = nullptr;
    QLabel* m_textLabel = nullptr;
    CColourPicker* m_textPicker = nullptr;
    QPushButton* m_reset = nullptr;
};
