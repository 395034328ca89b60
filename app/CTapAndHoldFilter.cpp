/*
 * Installs an event filter that turns a finished tap-and-hold gesture into a context-menu event
 * sent to the same widget, and passes other events on.
 */
#include "app/CTapAndHoldFilter.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGestureEvent>
#include <QTapAndHoldGesture>
#include <QWidget>

void CTapAndHoldFilter::install(QWidget* widget)
{
    if (widget == nullptr)
        return;
    widget->grabGesture(Qt::TapAndHoldGesture);
    // The widget is the filter's parent and deletes it. Each call adds another filter, so install
    // once per widget.
    widget->installEventFilter(new CTapAndHoldFilter(widget));
}

bool CTapAndHoldFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Gesture)
        return QObject::eventFilter(watched, event);
    auto* gestures = static_cast<QGestureEvent*>(event);
    auto* hold = static_cast<QTapAndHoldGesture*>(gestures->gesture(Qt::TapAndHoldGesture));
    auto* widget = qobject_cast<QWidget*>(watched);
    if (hold == nullptr || widget == nullptr)
        return QObject::eventFilter(watched, event);
    // An unaccepted gesture would be offered to the parent widgets as well.
    gestures->accept(hold);
    // Earlier and cancelled states are consumed without opening a menu.
    if (hold->state() == Qt::GestureFinished) {
        const QPoint global = hold->position().toPoint();
        QContextMenuEvent menu(QContextMenuEvent::Other, widget->mapFromGlobal(global), global);
        QCoreApplication::sendEvent(widget, &menu);
    }
    return true;
}
