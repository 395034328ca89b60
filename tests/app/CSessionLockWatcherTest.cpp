#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include "app/CManualClock.h"
#include "app/CSessionLockWatcher.h"
#include "tests/app/FakeDesktopBus.h"

// The desktop's lock and sleep signals, sent on a private bus of the test's
// own by services the test plays; and nothing at all without a bus.
class CSessionLockWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutBusNothingIsWatched();
    void screenSaverActivationSignalsLock_data();
    void screenSaverActivationSignalsLock();
    void loginSessionLockSignalsLock();
    void prepareForSleepSignalsSleep_data();
    void prepareForSleepSignalsSleep();
    void sleepIsHeldNoLongerThanTheDelay();
    void signalsFromOthersThanTheOwnerAreIgnored_data();
    void signalsFromOthersThanTheOwnerAreIgnored();
    void withoutLoginManagerNothingFails();

private:
    desktoptest::FakeDesktopBus m_bus;
};

void CSessionLockWatcherTest::initTestCase()
{
    m_bus.start();
}

void CSessionLockWatcherTest::cleanupTestCase()
{
    m_bus.stop();
}

void CSessionLockWatcherTest::withoutBusNothingIsWatched()
{
    CSessionLockWatcher watcher;
    QSignalSpy locked(&watcher, &CSessionLockWatcher::screenLocked);
    QSignalSpy sleeping(&watcher, &CSessionLockWatcher::sleepComing);
    QCOMPARE(watcher.watch(QDBusConnection(QString()), QDBusConnection(QString())), 0);
    QCOMPARE(locked.count(), 0);
    QCOMPARE(sleeping.count(), 0);
    QVERIFY(watcher.loginSession().isEmpty());
}

void CSessionLockWatcherTest::screenSaverActivationSignalsLock_data()
{
    QTest::addColumn<int>("saver");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("locks");
    using desktoptest::FakeDesktopBus;
    for (int saver = 0; saver < FakeDesktopBus::kScreenSaverCount; ++saver) {
        const QByteArray name = FakeDesktopBus::screenSaverName(saver).toLatin1();
        QTest::newRow((name + " on").constData()) << saver << true << 1;
        QTest::newRow((name + " off").constData()) << saver << false << 0;
    }
}

void CSessionLockWatcherTest::screenSaverActivationSignalsLock()
{
    QFETCH(int, saver);
    QFETCH(bool, active);
    QFETCH(int, locks);
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    // The watcher subscribes before the screen saver appears on the bus.
    CSessionLockWatcher watcher;
    QSignalSpy locked(&watcher, &CSessionLockWatcher::screenLocked);
    QSignalSpy sleeping(&watcher, &CSessionLockWatcher::sleepComing);
    QVERIFY(watcher.watch(m_bus.connect(QStringLiteral("watcher")), QDBusConnection(QString())) > 0);
    QVERIFY(m_bus.ownScreenSaver(saver));
    QVERIFY(m_bus.sendScreenSaverActive(saver, active));
    if (locks > 0)
        QTRY_COMPARE(locked.count(), locks);
    // Everything the screen saver sent has arrived.
    QVERIFY(m_bus.allDelivered(QStringLiteral("desktop"), QStringLiteral("watcher")));
    QCOMPARE(locked.count(), locks);
    QCOMPARE(sleeping.count(), 0);
    m_bus.releaseNames();
}

void CSessionLockWatcherTest::loginSessionLockSignalsLock()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    QVERIFY(m_bus.ownLoginManager());
    CSessionLockWatcher watcher;
    QSignalSpy locked(&watcher, &CSessionLockWatcher::screenLocked);
    QSignalSpy watched(&watcher, &CSessionLockWatcher::loginSessionWatched);
    QVERIFY(watcher.watch(QDBusConnection(QString()), m_bus.connect(QStringLiteral("watcher"))) > 0);
    // The login manager was asked for the session of this process.
    QTRY_COMPARE(watched.count(), 1);
    QCOMPARE(watcher.loginSession(), desktoptest::FakeLoginManager::kSessionPath);
    QCOMPARE(m_bus.loginManager()->askedPid, quint32(::getpid()));

    // Another session's Lock is not this one's.
    QVERIFY(m_bus.sendSessionLock(QStringLiteral("/org/freedesktop/login1/session/other")));
    QVERIFY(m_bus.allDelivered(QStringLiteral("desktop"), QStringLiteral("watcher")));
    QCOMPARE(locked.count(), 0);
    QVERIFY(m_bus.sendSessionLock(desktoptest::FakeLoginManager::kSessionPath));
    QTRY_COMPARE(locked.count(), 1);
    m_bus.releaseNames();
}

void CSessionLockWatcherTest::prepareForSleepSignalsSleep_data()
{
    QTest::addColumn<bool>("start");
    QTest::addColumn<int>("sleeps");
    QTest::newRow("going to sleep") << true << 1;
    QTest::newRow("woken up") << false << 0;
}

void CSessionLockWatcherTest::prepareForSleepSignalsSleep()
{
    QFETCH(bool, start);
    QFETCH(int, sleeps);
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    QVERIFY(m_bus.ownLoginManager());
    CSessionLockWatcher watcher;
    QSignalSpy locked(&watcher, &CSessionLockWatcher::screenLocked);
    QSignalSpy sleeping(&watcher, &CSessionLockWatcher::sleepComing);
    QVERIFY(watcher.watch(QDBusConnection(QString()), m_bus.connect(QStringLiteral("watcher"))) > 0);
    // The computer is held from sleeping until the program is ready.
    QTRY_VERIFY(watcher.holdsSleepDelay());
    QCOMPARE(m_bus.loginManager()->inhibitWhat, QStringLiteral("sleep"));
    QCOMPARE(m_bus.loginManager()->inhibitMode, QStringLiteral("delay"));

    QVERIFY(m_bus.sendPrepareForSleep(start));
    if (sleeps > 0) {
        QTRY_COMPARE(sleeping.count(), sleeps);
        // Still held until the program lets go.
        QVERIFY(watcher.holdsSleepDelay());
        watcher.releaseSleepDelay();
        QVERIFY(!watcher.holdsSleepDelay());
        QTRY_VERIFY(m_bus.loginManager()->inhibitorReleased());
        // Woken up: held again for the next sleep.
        QVERIFY(m_bus.sendPrepareForSleep(false));
        QTRY_VERIFY(watcher.holdsSleepDelay());
    }
    QVERIFY(m_bus.allDelivered(QStringLiteral("desktop"), QStringLiteral("watcher")));
    QCOMPARE(sleeping.count(), sleeps);
    QCOMPARE(locked.count(), 0);
    m_bus.releaseNames();
}

void CSessionLockWatcherTest::sleepIsHeldNoLongerThanTheDelay()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    QVERIFY(m_bus.ownLoginManager());
    CManualClock time;
    CSessionLockWatcher watcher;
    QSignalSpy sleeping(&watcher, &CSessionLockWatcher::sleepComing);
    QVERIFY(watcher.watch(QDBusConnection(QString()), m_bus.connect(QStringLiteral("watcher"))) > 0);
    QTRY_VERIFY(watcher.holdsSleepDelay());
    QVERIFY(m_bus.sendPrepareForSleep(true));
    QTRY_COMPARE(sleeping.count(), 1);

    // Nobody says the program is ready (its lock waits, say): the computer
    // is held until the delay has run out, not longer.
    time.advance(CSessionLockWatcher::kSleepDelayMs - 1);
    QVERIFY(watcher.holdsSleepDelay());
    QVERIFY(!m_bus.loginManager()->inhibitorReleased());
    time.advance(1);
    QVERIFY(!watcher.holdsSleepDelay());
    QTRY_VERIFY(m_bus.loginManager()->inhibitorReleased());
    // Woken up: held again, and the next sleep gets the whole delay again.
    QVERIFY(m_bus.sendPrepareForSleep(false));
    QTRY_VERIFY(watcher.holdsSleepDelay());
    QVERIFY(m_bus.sendPrepareForSleep(true));
    QTRY_COMPARE(sleeping.count(), 2);
    time.advance(CSessionLockWatcher::kSleepDelayMs - 1);
    QVERIFY(watcher.holdsSleepDelay());
    time.advance(1);
    QVERIFY(!watcher.holdsSleepDelay());
    m_bus.releaseNames();
}

void CSessionLockWatcherTest::signalsFromOthersThanTheOwnerAreIgnored_data()
{
    QTest::addColumn<int>("kind"); // 0 screen saver, 1 session Lock, 2 PrepareForSleep
    QTest::newRow("screen saver") << 0;
    QTest::newRow("login session lock") << 1;
    QTest::newRow("sleep") << 2;
}

void CSessionLockWatcherTest::signalsFromOthersThanTheOwnerAreIgnored()
{
    QFETCH(int, kind);
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    QVERIFY(m_bus.ownScreenSaver(0));
    QVERIFY(m_bus.ownLoginManager());
    CSessionLockWatcher watcher;
    QSignalSpy locked(&watcher, &CSessionLockWatcher::screenLocked);
    QSignalSpy sleeping(&watcher, &CSessionLockWatcher::sleepComing);
    QSignalSpy watched(&watcher, &CSessionLockWatcher::loginSessionWatched);
    QDBusConnection bus = m_bus.connect(QStringLiteral("watcher"));
    QVERIFY(watcher.watch(bus, bus) > 0);
    QTRY_COMPARE(watched.count(), 1);

    // Another program on the bus sends the same signal: not heard.
    QDBusConnection other = m_bus.connect(QStringLiteral("impostor"));
    QDBusMessage signal;
    switch (kind) {
    case 0:
        signal =
            QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"));
        signal << true;
        break;
    case 1:
        signal = QDBusMessage::createSignal(desktoptest::FakeLoginManager::kSessionPath,
                                            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
        break;
    default:
        signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                            QStringLiteral("org.freedesktop.login1.Manager"),
                                            QStringLiteral("PrepareForSleep"));
        signal << true;
        break;
    }
    QVERIFY(other.send(signal));
    // Whatever of it the bus hands on has arrived.
    QVERIFY(m_bus.allDelivered(QStringLiteral("impostor"), QStringLiteral("watcher")));
    QCOMPARE(locked.count(), 0);
    QCOMPARE(sleeping.count(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    m_bus.releaseNames();
}

void CSessionLockWatcherTest::withoutLoginManagerNothingFails()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    // Without a login manager on the bus no session is known and no sleep
    // is held; the sleep signal is still subscribed for when one starts.
    CSessionLockWatcher watcher;
    QSignalSpy watched(&watcher, &CSessionLockWatcher::loginSessionWatched);
    QCOMPARE(watcher.watch(QDBusConnection(QString()), m_bus.connect(QStringLiteral("watcher"))), 1);
    // The bus has refused the lookups (by process, then by the session's
    // id) and the inhibitor.
    QVERIFY(m_bus.answered(QStringLiteral("watcher")));
    QVERIFY(m_bus.answered(QStringLiteral("watcher")));
    QCOMPARE(watched.count(), 0);
    QVERIFY(watcher.loginSession().isEmpty());
    QVERIFY(!watcher.holdsSleepDelay());
}

QTEST_GUILESS_MAIN(CSessionLockWatcherTest)
#include "CSessionLockWatcherTest.moc"
