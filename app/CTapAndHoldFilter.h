#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QWidget;

// Press and hold opens the same context menu as a right click: a left press
// (or a touch, which arrives as one) that is still held, without moving,
// after holdInterval() becomes a context-menu event at the pressed point.
//
// The hold ends without a menu when the button is released anywhere, the
// pointer moves away, a key is pressed, another press comes, the window is
// blocked by a modal dialog or loses activation, or a popup or modal dialog
// is up when the time is over. A press that opens a modal dialog (a locked
// item asking for the password) therefore never leads to a menu on top of
// that dialog.
class CTapAndHoldFilter : public QObject {
    Q_OBJECT
public:
    // Watches the widget (for item views: their viewport); the filter
    // belongs to the widget.
    static void install(QWidget* widget);

    // How long a press must be held (milliseconds); tests shorten it.
    static int holdInterval();
    static void setHoldInterval(int milliseconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CTapAndHoldFilter(QWidget* widget);
    void begin(const QPoint& pos, const QPoint& globalPos);
    void cancel();
    void fire();

    QPointer<QWidget> m_widget;
    QTimer m_timer;
    QPoint m_pos;
    QPoint m_globalPos;
    bool m_pending = false;
};
