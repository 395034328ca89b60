/*
 * Turns a left press that is held still on a widget into a context-menu event sent to that widget.
 * The filter stays on the widget and, from begin() to cancel(), also on the application object,
 * where it sees events for other windows. m_pending marks that span. Both ways out, the timer in
 * fire() and a disturbing event in eventFilter(), go through cancel(), so the application-wide
 * filter is removed with the hold.
 */
#include "app/CTapAndHoldFilter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

int& holdIntervalValue()
{
    static int value = 700;
    return value;
}

} // namespace

void CTapAndHoldFilter::install(QWidget* widget)
{
    if (widget == nullptr)
        return;
    widget->installEventFilter(new CTapAndHoldFilter(widget));
}

int CTapAndHoldFilter::holdInterval()
{
    return holdIntervalValue();
}

void CTapAndHoldFilter::setHoldInterval(int milliseconds)
{
    // Zero or a negative value brings back the 700 milliseconds; a hold that is already running
    // keeps the time it was started with.
    holdIntervalValue() = milliseconds > 0 ? milliseconds : 700;
}

CTapAndHoldFilter::CTapAndHoldFilter(QWidget* widget) : QObject(widget), m_widget(widget)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CTapAndHoldFilter::fire);
}

void CTapAndHoldFilter::begin(const QPoint& pos, const QPoint& globalPos)
{
    cancel();
    m_pos = pos;
    m_globalPos = globalPos;
    m_pending = true;
    // Every release, key and window change of the program is seen while the
    // press is held: the release may reach another window than the pressed
    // one (a dialog that the press opened).
    qApp->installEventFilter(this);
    m_timer.start(holdInterval());
}

void CTapAndHoldFilter::cancel()
{
    if (!m_pending)
        return;
    m_pending = false;
    m_timer.stop();
    qApp->removeEventFilter(this);
}

void CTapAndHoldFilter::fire()
{
    if (!m_pending)
        return;
    // Ends the hold before the event is sent: the handler may open a menu, and its events must not
    // meet a filter that is still pending.
    cancel();
    QWidget* widget = m_widget.data();
    if (widget == nullptr || !widget->isVisible() || !widget->isEnabled())
        return;
    // Not over a popup or a modal dialog that came up meanwhile (a dialog the
    // widget itself sits in is no hindrance).
    if (QApplication::activePopupWidget() != nullptr)
        return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != widget->window())
        return;
    QContextMenuEvent menu(QContextMenuEvent::Mouse, m_pos, m_globalPos);
    QCoreApplication::sendEvent(widget, &menu);
}

bool CTapAndHoldFilter::eventFilter(QObject* watched, QEvent* event)
{
    const bool own = watched == m_widget.data();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A left press with another button already down, or the second press of a double click,
        // starts no hold and instead ends a pending one.
        if (own && event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
            mouse->buttons() == Qt::LeftButton) {
            begin(mouse->position().toPoint(), mouse->globalPosition().toPoint());
        } else if (m_pending && (own || watched->isWidgetType())) {
            cancel();
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_pending && watched->isWidgetType()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The distance is the sum of both axes from the pressed point: with a drag distance of
            // 10, 6 across and 5 down (11) ends the hold, 6 and 4 does not. A move without the
            // left button means that the release went unseen.
            if ((mouse->globalPosition().toPoint() - m_globalPos).manhattanLength() >
                    QApplication::startDragDistance() ||
                (mouse->buttons() & Qt::LeftButton) == 0)
                cancel();
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
        if (m_pending && (watched->isWidgetType() || watched->isWindowType()))
            cancel();
        break;
    // Only the watched widget counts here, so another widget that disappears, such as a tooltip,
    // leaves the hold running.
    case QEvent::Hide:
        if (m_pending && own)
            cancel();
        break;
    default: break;
    }
    return false;
}
