#pragma once

#include <QLabel>

#include <cstdint>

// A static text with a text colour and a background colour of its own.
// Colours are 0x00BBGGRR values; kKeepDefault as the text colour keeps the
// style's text colour, as the background colour it uses the system
// button-face colour.
class CColorStatic : public QLabel {
    Q_OBJECT
public:
    static constexpr uint32_t kKeepDefault = static_cast<uint32_t>(-2);

    explicit CColorStatic(QWidget* parent = nullptr);
    explicit CColorStatic(const QString& text, QWidget* parent = nullptr);

    // Replaces both colours; repaints when asked.
    void setColours(uint32_t textColour, uint32_t backgroundColour, bool repaintNow = true);
    uint32_t textColour() const noexcept { return m_textColour; }
    uint32_t backgroundColour() const noexcept { return m_backgroundColour; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    uint32_t m_textColour = kKeepDefault;
    uint32_t m_backgroundColour = kKeepDefault;
};
