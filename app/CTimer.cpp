/*
 * Runs a timer either on its QTimer or on the manual clock that is current when start() is called.
 * A set m_clock means that the timer is registered there, so whatever ends it must remove it from
 * the clock as well as clear the pointer.
 */
#include "app/CTimer.h"

#include <algorithm>

#include "app/CManualClock.h"

CTimer::CTimer(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &CTimer::timeout);
}

CTimer::~CTimer()
{
    if (m_clock)
        m_clock->remove(this);
}

void CTimer::setInterval(int milliseconds)
{
    m_interval = std::max(0, milliseconds);
    m_timer.setInterval(m_interval);
    // Like QTimer: an active timer counts the new interval from now.
    if (m_clock)
        m_due = m_clock->now() + m_interval;
}

void CTimer::setSingleShot(bool singleShot)
{
    m_singleShot = singleShot;
    m_timer.setSingleShot(singleShot);
}

void CTimer::start()
{
    stop();
    if (CManualClock* clock = CManualClock::current()) {
        m_clock = clock;
        m_due = clock->now() + m_interval;
        clock->add(this);
        return;
    }
    m_timer.start(m_interval);
}

void CTimer::start(int milliseconds)
{
    setInterval(milliseconds);
    start();
}

void CTimer::stop()
{
    if (m_clock) {
        m_clock->remove(this);
        m_clock = nullptr;
    }
    m_timer.stop();
}

bool CTimer::isActive() const
{
    return m_clock != nullptr || m_timer.isActive();
}

int CTimer::remainingTime() const
{
    // An overdue timer gives 0, which keeps -1 for an inactive one.
    if (m_clock)
        return static_cast<int>(std::max<qint64>(0, m_due - m_clock->now()));
    return m_timer.remainingTime();
}

// Settles the timer's state before emitting, so a slot may call start() or stop() freely. A
// repeating timer counts from its last due time: due at 500 with interval 100, it is next due at
// 600.
void CTimer::fireFromClock()
{
    if (m_singleShot) {
        m_clock->remove(this);
        m_clock = nullptr;
    } else {
        // A zero interval still lets the clock move on.
        m_due += std::max(1, m_interval);
    }
    emit timeout();
}
