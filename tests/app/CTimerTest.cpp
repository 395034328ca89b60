/*
 * Checks CTimer in its two modes: on real time, and on a CManualClock that moves when advance is
 * called. A timer started while a manual clock exists counts on that clock, so the tests create
 * the clock before calling start. An advance passes through the due times on its way and fires the
 * timers in that order, with now() standing at the due time during each timeout.
 */
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "app/CManualClock.h"
#include "app/CTimer.h"

// The program's timers on real time and on a manual clock.
class CTimerTest : public QObject {
    Q_OBJECT
private slots:
    void realTimeTimerFires();
    void manualClockFiresOnlyWhenAdvanced();
    void repeatingTimerFiresOncePerInterval_data();
    void repeatingTimerFiresOncePerInterval();
    void timersFireInTheOrderOfTheirDueTimes();
    void restartingCountsFromNow();
    void aTimerStartedByATimeoutRunsOnTheSameAdvance();
    void timersLeftOnAClockThatGoesAreStopped();
};

void CTimerTest::realTimeTimerFires()
{
    QVERIFY(CManualClock::current() == nullptr);
    CTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &CTimer::timeout);
    timer.start(10);
    QVERIFY(timer.isActive());
    // Runs the event loop until the signal comes. The 5000 ms are an upper limit for slow
    // machines, not a delay.
    QVERIFY(fired.wait(5000));
    QVERIFY(!timer.isActive());
}

void CTimerTest::manualClockFiresOnlyWhenAdvanced()
{
    CManualClock clock;
    CTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &CTimer::timeout);
    timer.start(1000);
    QCOMPARE(timer.remainingTime(), 1000);
    // Real time does not move it.
    QTest::qWait(20);
    QCOMPARE(fired.count(), 0);
    // One short of the due time; the next step of 1 reaches it, so a timer fires at its due time
    // and not after it.
    clock.advance(999);
    QCOMPARE(fired.count(), 0);
    QCOMPARE(timer.remainingTime(), 1);
    clock.advance(1);
    QCOMPARE(fired.count(), 1);
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.remainingTime(), -1);
    clock.advance(5000);
    QCOMPARE(fired.count(), 1);
}

void CTimerTest::repeatingTimerFiresOncePerInterval_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("advance");
    QTest::addColumn<int>("expected");
    QTest::newRow("short of the first") << 100 << 99 << 0;
    QTest::newRow("exactly one") << 100 << 100 << 1;
    // Fires at 100, 200 and 300; the remaining 50 do not complete another interval.
    QTest::newRow("several in one advance") << 100 << 350 << 3;
    // Four timeouts in an advance of 3 fit firings at 0, 1, 2 and 3. A repeat that did not move on
    // in time would keep advance from returning.
    QTest::newRow("zero interval still ends") << 0 << 3 << 4;
}

void CTimerTest::repeatingTimerFiresOncePerInterval()
{
    QFETCH(int, interval);
    QFETCH(int, advance);
    QFETCH(int, expected);
    CManualClock clock;
    CTimer timer;
    QSignalSpy fired(&timer, &CTimer::timeout);
    timer.start(interval);
    clock.advance(advance);
    QCOMPARE(fired.count(), expected);
    QVERIFY(timer.isActive());
}

void CTimerTest::timersFireInTheOrderOfTheirDueTimes()
{
    CManualClock clock;
    CTimer late;
    CTimer early;
    late.setSingleShot(true);
    early.setSingleShot(true);
    std::vector<std::pair<int, qint64>> seen;
    connect(&late, &CTimer::timeout, this, [&] { seen.emplace_back(2, clock.now()); });
    connect(&early, &CTimer::timeout, this, [&] { seen.emplace_back(1, clock.now()); });
    // Started before the earlier one on purpose, so that firing in starting order would fail.
    late.start(300);
    early.start(100);
    clock.advance(1000);
    const std::vector<std::pair<int, qint64>> expected{{1, 100}, {2, 300}};
    QVERIFY(seen == expected);
    QCOMPARE(clock.now(), qint64(1000));
}

void CTimerTest::restartingCountsFromNow()
{
    CManualClock clock;
    CTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &CTimer::timeout);
    timer.start(400);
    clock.advance(300);
    // Keeps the interval of 400 but counts from 300, so the timer is now due at 700. Without the
    // restart it would fire at 400, within the next advance to 600.
    timer.start();
    QCOMPARE(timer.remainingTime(), 400);
    clock.advance(300);
    QCOMPARE(fired.count(), 0);
    timer.stop();
    QVERIFY(!timer.isActive());
    clock.advance(1000);
    QCOMPARE(fired.count(), 0);
}

void CTimerTest::aTimerStartedByATimeoutRunsOnTheSameAdvance()
{
    CManualClock clock;
    CTimer first;
    CTimer second;
    first.setSingleShot(true);
    second.setSingleShot(true);
    qint64 secondAt = -1;
    // Due at 100 + 50 = 150, still inside the running advance to 200, so advance must look for due
    // timers again after a timeout.
    connect(&first, &CTimer::timeout, this, [&] { second.start(50); });
    connect(&second, &CTimer::timeout, this, [&] { secondAt = clock.now(); });
    first.start(100);
    clock.advance(200);
    QCOMPARE(secondAt, qint64(150));
}

void CTimerTest::timersLeftOnAClockThatGoesAreStopped()
{
    // Declared outside the block so that it outlives the clock it was started on.
    CTimer timer;
    {
        CManualClock clock;
        timer.start(100);
        QVERIFY(timer.isActive());
    }
    QVERIFY(!timer.isActive());
    QVERIFY(CManualClock::current() == nullptr);
    // A timer destroyed while its clock lives leaves the clock usable.
    CManualClock clock;
    {
        CTimer gone;
        gone.start(10);
    }
    // Passes 10, when the destroyed timer would have been due; the clock must no longer refer to
    // it.
    clock.advance(100);
}

QTEST_GUILESS_MAIN(CTimerTest)
#include "CTimerTest.moc"
