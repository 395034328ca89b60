#pragma once

#include <QToolButton>

class DLLang;

// Shows one icon of the program's icon set (32 x 32) and, when clicked, lets
// the user choose another one with the icon chooser (CIconDlg). A confirmed
// choice replaces the icon and emits iconChanged.
class CIconStatic : public QToolButton {
    Q_OBJECT
public:
    // The language table labels the chooser; it must outlive the control.
    explicit CIconStatic(const DLLang& language, QWidget* parent = nullptr);

    int iconNumber() const noexcept { return m_icon; }
    // Out-of-range numbers show icon 0 but are kept as given.
    void setIconNumber(int number);

    // Runs the icon chooser on the current icon; true when a choice was
    // confirmed (the icon then is that choice).
    bool chooseIcon();

signals:
    void iconChanged(int number);

private:
    const DLLang& m_language;
    int m_icon = 0;
};
