#pragma once

#include <QObject>

class QWidget;

// Press and hold on a touch screen opens the same context menu as a right
// click: the tap-and-hold gesture of a widget becomes a context-menu event at
// the held point.
class CTapAndHoldFilter : public QObject {
    Q_OBJECT
public:
    // Grabs the gesture on the widget (for item views: their viewport) and
    // converts it there; the filter belongs to the widget.
    static void install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CTapAndHoldFilter(QObject* parent) : QObject(parent) {}
};
