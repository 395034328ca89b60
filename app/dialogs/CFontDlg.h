#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "app/dialogs/CDialogBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

// The font dialog: a size box (the offered sizes 8 to 50, or a typed size),
// bold, italic and underline boxes (strikeout exists but is hidden), the list
// of font families and a preview of "AaBbÁáČčŠš" in the font being built.
//
// A size is valid when its text is an integer from 8 to 50. An invalid typed
// size shows the first error text (warning) and keeps the previous preview;
// OK without a family shows the second error text, OK with an invalid size
// the first one (both with an error icon), and the dialog stays open.
class CFontDlg : public CDialogBase {
    Q_OBJECT
public:
    struct FontChoice {
        QString face;
        int size = 12;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strikeout = false;

        bool operator==(const FontChoice&) const = default;
    };
    // Check-box titles (an empty title keeps the box's own) and the two error
    // texts: a size out of range, no family selected.
    struct Texts {
        QString bold;
        QString italic;
        QString underline;
        QString strikeout;
        QString invalidSize;
        QString noFamily;
    };
    // The texts the program shows, from the language table: the bold,
    // italic and underline titles and both error texts (strikeout keeps the
    // box's own title).
    static Texts textsFrom(const DLLang& language);
    // A font of the face and size with the archive's effect bits (FONT_BOLD,
    // FONT_ITALIC, FONT_UNDERLINE; strikeout is not offered), and back.
    static FontChoice choiceOf(const QString& face, int size, int32_t effect);
    static int32_t effectBits(const FontChoice& font);
    static constexpr int kSmallestSize = 8;
    static constexpr int kLargestSize = 50;
    // The preview text.
    static const QString& sampleText();
    static const QStringList& offeredSizes();

    // The font families of the system, in the order they are enumerated.
    using FamilySource = std::function<QStringList()>;
    // Tests give the families; an empty source restores the system's.
    static void setFamilySource(FamilySource source);

    // The language table must outlive the dialog.
    CFontDlg(const DLLang& language, const FontChoice& font, const QString& caption, const Texts& texts,
             QWidget* parent = nullptr);

    // The confirmed font (the starting one until OK).
    const FontChoice& font() const noexcept { return m_font; }
    // The font the preview shows.
    QFont previewFont() const;

    QComboBox* sizeBox() const noexcept { return m_size; }
    QListWidget* familyList() const noexcept { return m_families; }
    QCheckBox* boldBox() const noexcept { return m_bold; }
    QCheckBox* italicBox() const noexcept { return m_italic; }
    QCheckBox* underlineBox() const noexcept { return m_underline; }
    QCheckBox* strikeoutBox() const noexcept { return m_strikeout; }
    QLabel* preview() const noexcept { return m_preview; }

    // A size text the dialog takes: 8 to 50 as an integer; the size through
    // size when given.
    static bool validSize(const QString& text, int* size = nullptr);

    void accept() override;

private:
    // Builds the preview from the controls; false (after the warning) when
    // the size text is not valid; the old preview then stays.
    bool updatePreview();
    void onSizeTextEdited(const QString& text);
    void onBoxClicked(QCheckBox* box);
    void fillFamilies(const QString& current);

    FontChoice m_font;
    Texts m_texts;
    QComboBox* m_size = nullptr;
    QListWidget* m_families = nullptr;
    QCheckBox* m_bold = nullptr;
    QCheckBox* m_italic = nullptr;
    QCheckBox* m_underline = nullptr;
    QCheckBox* m_strikeout = nullptr;
    QLabel* m_preview = nullptr;
};
