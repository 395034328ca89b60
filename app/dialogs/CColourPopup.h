#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>

class CColourPicker;

// The popup of a CColourPicker: the "Automatic" box, the 8 × 5 grid of the
// picker's colours and the "Cancel" box. Boxes are numbered 0 to 39 for the
// colours (row by row), AutomaticBox and CancelBox for the two text boxes.
//
// Moving the mouse over a box or stepping with the arrow keys selects it and
// tells the picker the box's colour. A release inside the popup, Enter or
// Space accepts; a click outside or Escape cancels. Either way the popup tells
// the picker and closes (it deletes itself).
class CColourPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int AutomaticBox = 40;
    static constexpr int CancelBox = 41;
    static constexpr int NoBox = -1;
    static constexpr const char* kAutomaticText = "Automatic";
    static constexpr const char* kCancelText = "Cancel";

    // Opens for the picker with the picker's colour selected.
    explicit CColourPopup(CColourPicker* picker);
    ~CColourPopup() override;

    int selectedBox() const noexcept { return m_selected; }
    // Selects a box as the mouse or the keys do (and tells the picker).
    void selectBox(int box);
    // The colour of a box: a grid colour, the default-colour marker for
    // AutomaticBox, the picker's colour at opening for CancelBox.
    uint32_t boxColour(int box) const;
    QRect boxRect(int box) const;
    int boxAt(const QPoint& pos) const;
    // Ends the popup as a release inside it (true) or Escape (false) does.
    void finish(bool accepted);

    // The box edge: 18 pixels, or 2 × the edge width + 7 when larger.
    static int boxSize();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class CColourPicker;
    void layoutBoxes();
    void stepSelection(int key);

    // Cleared by a picker that goes away while the popup is open.
    CColourPicker* m_picker;
    uint32_t m_colourAtOpening = 0;
    int m_selected = NoBox;
    bool m_finished = false;
    QRect m_automaticRect;
    QRect m_cancelRect;
    QRect m_gridRect;
    int m_box = 18;
};
