#pragma once

#include <QtGlobal>

#include <vector>

class CTimer;

// Time that moves only when told to. While one exists, every CTimer that is
// started runs on it instead of real time: advance() fires the timers that
// fall due, in the order of their due times, each seeing the clock at its
// own due time. Tests of timed behaviour make one before the objects they
// test start their timers, and advance it instead of waiting.
//
// One at a time, on the GUI thread; timers still on it when it goes are
// stopped.
class CManualClock {
public:
    CManualClock();
    ~CManualClock();
    CManualClock(const CManualClock&) = delete;
    CManualClock& operator=(const CManualClock&) = delete;

    // The clock in use, or nullptr on real time.
    static CManualClock* current() noexcept;

    // Milliseconds since the clock was made.
    qint64 now() const noexcept { return m_now; }
    // Moves the clock on by the milliseconds, firing what falls due.
    void advance(int milliseconds);

private:
    friend class CTimer;
    void add(CTimer* timer);
    void remove(CTimer* timer) noexcept;

    qint64 m_now = 0;
    std::vector<CTimer*> m_timers;
};
