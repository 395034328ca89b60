#include "app/CManualClock.h"

#include <algorithm>

#include "app/CTimer.h"

namespace {
CManualClock* g_current = nullptr;
}

CManualClock::CManualClock()
{
    Q_ASSERT(g_current == nullptr);
    g_current = this;
}

CManualClock::~CManualClock()
{
    for (CTimer* timer : std::vector<CTimer*>(m_timers))
        timer->stop();
    if (g_current == this)
        g_current = nullptr;
}

CManualClock* CManualClock::current() noexcept
{
    return g_current;
}

void CManualClock::advance(int milliseconds)
{
    const qint64 target = m_now + std::max(0, milliseconds);
    for (;;) {
        // The earliest timer due by the target; the one started first of
        // those due at the same moment.
        CTimer* next = nullptr;
        for (CTimer* timer : m_timers) {
            if (timer->m_due <= target && (next == nullptr || timer->m_due < next->m_due))
                next = timer;
        }
        if (next == nullptr)
            break;
        m_now = std::max(m_now, next->m_due);
        next->fireFromClock();
    }
    // A timeout that advanced the clock itself (from a dialog's event loop,
    // say) may have moved it past the target already: time never goes back.
    m_now = std::max(m_now, target);
}

void CManualClock::add(CTimer* timer)
{
    if (std::find(m_timers.begin(), m_timers.end(), timer) == m_timers.end())
        m_timers.push_back(timer);
}

void CManualClock::remove(CTimer* timer) noexcept
{
    m_timers.erase(std::remove(m_timers.begin(), m_timers.end(), timer), m_timers.end());
}
