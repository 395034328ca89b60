#pragma once

#include <QAbstractButton>

#include <cstdint>

// A push button, check box or radio button with a text colour and a
// background of its own. Without a background (the default) the style's
// colours apply.
//
// Check boxes and radio buttons are automatic (a click toggles them) unless
// setAutomatic(false) makes them plain: a click then only emits clicked() and
// the check state changes only through setChecked(). Automatic radio buttons
// are exclusive among their siblings.
class QStyleOptionButton;

class CColorButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { PushButton, CheckBox, RadioButton };

    explicit CColorButton(Kind kind = PushButton, QWidget* parent = nullptr);
    CColorButton(Kind kind, const QString& text, QWidget* parent = nullptr);

    Kind kind() const noexcept { return m_kind; }
    void setAutomatic(bool automatic);
    bool isAutomatic() const noexcept { return m_automatic; }

    // 0x00BBGGRR values. The background is painted only once set.
    void setColours(uint32_t textColour, uint32_t backgroundColour, bool repaintNow = true);
    // Back to the style's colours.
    void clearColours();
    bool hasColours() const noexcept { return m_hasColours; }
    uint32_t textColour() const noexcept { return m_textColour; }
    uint32_t backgroundColour() const noexcept { return m_backgroundColour; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override;

private:
    void initStyleOption(QStyleOptionButton* option) const;

    Kind m_kind;
    bool m_automatic = true;
    bool m_hasColours = false;
    uint32_t m_textColour = 0;
    uint32_t m_backgroundColour = 0;
};
