#pragma once

#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>

#include "app/controls/ColourRef.h"

class CColourPopup;

// A button that shows a colour and, when clicked, a popup of 40 named colours
// with an "Automatic" box above them (the default-colour marker) and a
// "Cancel" box below (the colour the picker had when the popup opened).
//
// Moving over the popup's boxes shows each colour on the picker at once;
// accepting keeps the last one, cancelling puts back the colour the popup
// opened with. Every change of the picker's colour by the popup emits
// colourChanged (only when the colour really differs); setColour does not.
// Colours are 0x00BBGGRR values.
class CColourPicker : public QPushButton {
    Q_OBJECT
public:
    struct NamedColour {
        const char* name;
        uint32_t colour;
    };
    static constexpr int kColourCount = 40;
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;
    // The system edge width the picker and its popup are measured by.
    static constexpr int kEdge = 2;
    static const std::array<NamedColour, kColourCount>& colours();

    explicit CColourPicker(QWidget* parent = nullptr, int controlId = 0);
    ~CColourPicker() override;

    uint32_t colour() const noexcept { return m_colour; }
    void setColour(uint32_t colour);
    // The colour the button's own text (if any) is drawn in.
    uint32_t textColour() const noexcept { return m_textColour; }
    void setTextColour(uint32_t colour);
    int controlId() const noexcept { return m_controlId; }

    bool isPopupOpen() const noexcept { return m_popup != nullptr; }
    // The open popup, or null.
    CColourPopup* popup() const { return m_popup; }
    // Opens the popup (as a click does while it is closed); closes it as
    // cancelled when it is open.
    void togglePopup();

    // Where a popup of the given size opens for a picker at pickerGlobal on a
    // screen with the given available area: under the picker's left edge,
    // moved left or right to stay on the screen, above the picker when it
    // would pass the bottom.
    static QPoint popupPosition(const QRect& pickerGlobal, const QSize& popupSize, const QRect& screen);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void colourChanged(uint32_t colour, int controlId);
    void popupOpened(uint32_t colour, int controlId);
    void popupClosed(uint32_t colour, int controlId);
    void selectionAccepted(uint32_t colour, int controlId);
    void selectionCancelled(uint32_t colour, int controlId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CColourPopup;
    // Called by the popup.
    void popupSelectionChanged(uint32_t colour);
    void popupFinished(bool accepted);

    int arrowBoxSize() const;

    uint32_t m_colour = 0;
    uint32_t m_textColour = 0;
    uint32_t m_colourAtOpening = 0;
    int m_controlId = 0;
    QPointer<CColourPopup> m_popup;
};
