#pragma once

#include <QObject>
#include <QTimer>

class CManualClock;

// The program's timers: the part of QTimer's interface the program uses, on
// real time, or on a CManualClock while one exists (tests advance it instead
// of waiting). Autolock, autosave, the lock retries, the clearing of a
// copied secret and the hold on the computer's sleep run on these.
class CTimer : public QObject {
    Q_OBJECT
public:
    explicit CTimer(QObject* parent = nullptr);
    ~CTimer() override;
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    void setInterval(int milliseconds);
    int interval() const noexcept { return m_interval; }
    void setSingleShot(bool singleShot);
    bool isSingleShot() const noexcept { return m_singleShot; }

    // Starts (or starts again) with the interval; start(ms) sets it first.
    void start();
    void start(int milliseconds);
    void stop();
    bool isActive() const;
    // Milliseconds until the next timeout; -1 when not active.
    int remainingTime() const;

signals:
    void timeout();

private:
    friend class CManualClock;
    // Called by the manual clock at the due time.
    void fireFromClock();

    QTimer m_timer;
    int m_interval = 0;
    bool m_singleShot = false;
    // On a manual clock: the clock, and the clock's time of the next timeout.
    CManualClock* m_clock = nullptr;
    qint64 m_due = 0;
};
