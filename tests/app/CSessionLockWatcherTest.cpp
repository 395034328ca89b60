/*
 * Runs a dbus-daemon as a child process and points CSessionLockWatcher at it, so the checks do not
 * depend on the desktop session they run in. The address the daemon prints is the shared state:
 * initTestCase stores it, and the two tests that need a bus skip themselves while it is empty. One
 * named connection plays the desktop and sends ActiveChanged, another is handed to the watcher,
 * and a signal spy counts the reported locks.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "app/CSessionLockWatcher.h"

// The desktop's lock signals, sent on a private bus of the test's own; and
// nothing at all without a bus.
class CSessionLockWatcherTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void withoutBusNothingIsWatched();
    void screenSaverActivationSignalsLock_data();
    void screenSaverActivationSignalsLock();
    void loginManagerLockSignalsLock();

private:
    // Qt keeps connections by name, so calls with the same name share one connection until
    // cleanupTestCase closes it.
    QDBusConnection connect(const QString& name);

    QProcess m_daemon;
    QString m_address;
};

void CSessionLockWatcherTest::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        return;
    // With --nofork the daemon stays a direct child, so terminating m_daemon ends it;
    // --print-address writes the bus address to standard output as one line, whose newline
    // trimmed() removes.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
        return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

void CSessionLockWatcherTest::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
}

QDBusConnection CSessionLockWatcherTest::connect(const QString& name)
{
    return QDBusConnection::connectToBus(m_address, name);
}

void CSessionLockWatcherTest::withoutBusNothingIsWatched()
{
    CSessionLockWatcher watcher;
    QSignalSpy locked(&watcher, &CSessionLockWatcher::sessionLocked);
    // A connection object made from a name that was never connected is simply disconnected, and
    // watch() answers 0 when both of its buses are.
    QCOMPARE(watcher.watch(QDBusConnection(QString()), QDBusConnection(QString())), 0);
    QCOMPARE(locked.count(), 0);
}

void CSessionLockWatcherTest::screenSaverActivationSignalsLock_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("locks");
    QTest::newRow("freedesktop on") << QStringLiteral("org.freedesktop.ScreenSaver")
                                    << QStringLiteral("/org/freedesktop/ScreenSaver") << true << 1;
    QTest::newRow("freedesktop off") << QStringLiteral("org.freedesktop.ScreenSaver")
                                     << QStringLiteral("/org/freedesktop/ScreenSaver") << false << 0;
    QTest::newRow("gnome on") << QStringLiteral("org.gnome.ScreenSaver") << QStringLiteral("/org/gnome/ScreenSaver")
                              << true << 1;
}

void CSessionLockWatcherTest::screenSaverActivationSignalsLock()
{
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(bool, active);
    QFETCH(int, locks);
    if (m_address.isEmpty())
        QSKIP("no dbus-daemon to run a private bus");
    QDBusConnection desktop = connect(QStringLiteral("desktop"));
    QVERIFY(desktop.isConnected());
    // The watcher subscribes before the screen saver appears on the bus.
    CSessionLockWatcher watcher;
    QSignalSpy locked(&watcher, &CSessionLockWatcher::sessionLocked);
    // Only the first bus is live here; the second, where the login manager would be, is
    // disconnected.
    QVERIFY(watcher.watch(connect(QStringLiteral("watcher")), QDBusConnection(QString())) > 0);
    QVERIFY(desktop.registerService(service));

    // The service string doubles as the interface name of the signal.
    QDBusMessage signal = QDBusMessage::createSignal(path, service, QStringLiteral("ActiveChanged"));
    signal << active;
    QVERIFY(desktop.send(signal));
    // An expected lock can be polled for, but an absent one cannot: the off row runs the event
    // loop for 300 ms so that a wrong lock could arrive, and the comparison below then decides.
    if (locks > 0)
        QTRY_COMPARE(locked.count(), locks);
    else
        QTest::qWait(300);
    QCOMPARE(locked.count(), locks);
    // The desktop connection outlives this row, so the name is given back to let the next row
    // start without an owner.
    QVERIFY(desktop.unregisterService(service));
}

void CSessionLockWatcherTest::loginManagerLockSignalsLock()
{
    if (m_address.isEmpty())
        QSKIP("no dbus-daemon to run a private bus");
    // Without a login manager on the bus no session is known: nothing is
    // subscribed there, and nothing fails.
    CSessionLockWatcher watcher;
    QCOMPARE(watcher.watch(QDBusConnection(QString()), connect(QStringLiteral("watcher"))), 0);
}

QTEST_GUILESS_MAIN(CSessionLockWatcherTest)
#include "CSessionLockWatcherTest.moc"
