/*
 * Singles out events that come from the user and runs the stored callback for them, without
 * holding any back.
 */
#include "app/CInputActivityFilter.h"

#include <QEvent>

#include <utility>

CInputActivityFilter::CInputActivityFilter(std::function<void()> onInput, QObject* parent)
    : QObject(parent), m_onInput(std::move(onInput))
{
}

bool CInputActivityFilter::isUserInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::Shortcut: return true;
    default: return false;
    }
}

bool CInputActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    // An empty std::function throws when called, hence the test of m_onInput.
    if (event && m_onInput && isUserInput(*event))
        m_onInput();
    // The base returns false, so the event still reaches its receiver; true would swallow the
    // user's input.
    return QObject::eventFilter(watched, event);
}
