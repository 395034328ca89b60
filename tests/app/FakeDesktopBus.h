#pragma once

// A private D-Bus daemon of the test's own on which the test plays the
// desktop: the screen savers (freedesktop/KDE, GNOME, MATE), the login
// manager (its session lookup, sleep inhibitor, Lock and PrepareForSleep)
// and the desktop's idle-time services. Every name is owned by one
// connection of the test ("desktop"); the program's code under test gets
// connections of its own to the same bus.

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

#include <poll.h>
#include <unistd.h>

namespace desktoptest {

// org.freedesktop.login1.Manager at /org/freedesktop/login1: the session of
// any process is kSessionPath; Inhibit hands out one end of a pipe, whose
// other end tells when every copy was closed.
class FakeLoginManager : public QDBusVirtualObject {
public:
    static inline const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

    ~FakeLoginManager() override
    {
        if (m_readEnd >= 0)
            ::close(m_readEnd);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.login1.Manager"))
            return false;
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("GetSessionByPID") && args.size() == 1) {
            askedPid = args[0].toUInt();
            return connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kSessionPath))));
        }
        if (message.member() == QLatin1String("Inhibit") && args.size() == 4) {
            inhibitWhat = args[0].toString();
            inhibitMode = args[3].toString();
            int ends[2];
            if (::pipe(ends) != 0)
                return false;
            if (m_readEnd >= 0)
                ::close(m_readEnd);
            m_readEnd = ends[0];
            // The descriptor object holds a copy of its own.
            const QDBusUnixFileDescriptor handed(ends[1]);
            ::close(ends[1]);
            return connection.send(message.createReply(QVariant::fromValue(handed)));
        }
        return false;
    }
    QString introspect(const QString&) const override { return QString(); }

    // Every copy of the inhibitor handed out last was closed.
    bool inhibitorReleased() const
    {
        if (m_readEnd < 0)
            return false;
        pollfd watched{m_readEnd, POLLIN, 0};
        if (::poll(&watched, 1, 0) <= 0)
            return false;
        char byte = 0;
        return (watched.revents & POLLHUP) != 0 || ::read(m_readEnd, &byte, 1) == 0;
    }

    quint32 askedPid = 0;
    QString inhibitWhat;
    QString inhibitMode;

private:
    int m_readEnd = -1;
};

// The desktop's idle time in milliseconds, answered by KDE's
// org.freedesktop.ScreenSaver (GetSessionIdleTime, at /ScreenSaver) or by
// GNOME's org.gnome.Mutter.IdleMonitor (GetIdletime). It lives in a thread
// of its own, so that a caller that waits for the answer is answered.
class FakeIdleService : public QDBusVirtualObject {
public:
    explicit FakeIdleService(bool gnome) : m_gnome(gnome) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        ++asked;
        if (m_gnome && message.member() == QLatin1String("GetIdletime"))
            return connection.send(message.createReply(QVariant::fromValue(quint64(idle.loadRelaxed()))));
        if (!m_gnome && message.member() == QLatin1String("GetSessionIdleTime"))
            return connection.send(message.createReply(QVariant::fromValue(quint32(idle.loadRelaxed()))));
        return false;
    }
    QString introspect(const QString&) const override { return QString(); }

    QAtomicInteger<qint64> idle = 0;
    QAtomicInteger<int> asked = 0;

private:
    bool m_gnome;
};

class FakeDesktopBus {
public:
    static constexpr int kScreenSaverCount = 4;

    ~FakeDesktopBus() { stop(); }

    // Service, object path and interface of the screen savers.
    static QString screenSaverName(int saver)
    {
        switch (saver) {
        case 0: return QStringLiteral("org.freedesktop.ScreenSaver");
        case 1: return QStringLiteral("org.freedesktop.ScreenSaver (KDE path)");
        case 2: return QStringLiteral("org.gnome.ScreenSaver");
        default: return QStringLiteral("org.mate.ScreenSaver");
        }
    }
    static QString screenSaverService(int saver)
    {
        switch (saver) {
        case 0:
        case 1: return QStringLiteral("org.freedesktop.ScreenSaver");
        case 2: return QStringLiteral("org.gnome.ScreenSaver");
        default: return QStringLiteral("org.mate.ScreenSaver");
        }
    }
    static QString screenSaverPath(int saver)
    {
        switch (saver) {
        case 0: return QStringLiteral("/org/freedesktop/ScreenSaver");
        case 1: return QStringLiteral("/ScreenSaver");
        case 2: return QStringLiteral("/org/gnome/ScreenSaver");
        default: return QStringLiteral("/org/mate/ScreenSaver");
        }
    }

    // Starts dbus-daemon; isRunning() tells whether that worked.
    void start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    void stop()
    {
        releaseNames();
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_connections.clear();
        if (m_idleThread.isRunning()) {
            m_idleThread.quit();
            m_idleThread.wait();
        }
        m_idleService.reset();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
        m_address.clear();
    }
    bool isRunning() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }

    // A connection of its own to the bus, by name.
    QDBusConnection connect(const QString& name)
    {
        if (!m_connections.contains(name))
            m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    QDBusConnection desktop() { return connect(QStringLiteral("desktop")); }

    // --- screen savers ----------------------------------------------------
    bool ownScreenSaver(int saver) { return own(screenSaverService(saver)); }
    bool sendScreenSaverActive(int saver, bool active)
    {
        QDBusMessage signal = QDBusMessage::createSignal(screenSaverPath(saver), screenSaverService(saver),
                                                         QStringLiteral("ActiveChanged"));
        signal << active;
        return desktop().send(signal);
    }

    // --- login manager ------------------------------------------------------
    bool ownLoginManager()
    {
        if (!m_login) {
            m_login = std::make_unique<FakeLoginManager>();
            if (!desktop().registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), m_login.get()))
                return false;
        }
        return own(QStringLiteral("org.freedesktop.login1"));
    }
    FakeLoginManager* loginManager() const { return m_login.get(); }
    bool sendSessionLock(const QString& sessionPath)
    {
        return desktop().send(QDBusMessage::createSignal(sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                                         QStringLiteral("Lock")));
    }
    bool sendPrepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        return desktop().send(signal);
    }

    // --- idle time ----------------------------------------------------------
    // KDE's (gnome false) or GNOME's idle-time service, answering idle.
    FakeIdleService* ownIdleService(bool gnome)
    {
        if (m_idleService)
            return nullptr;
        m_idleService = std::make_unique<FakeIdleService>(gnome);
        m_idleThread.start();
        m_idleService->moveToThread(&m_idleThread);
        const QString path =
            gnome ? QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core") : QStringLiteral("/ScreenSaver");
        if (!desktop().registerVirtualObject(path, m_idleService.get()))
            return nullptr;
        const QString service =
            gnome ? QStringLiteral("org.gnome.Mutter.IdleMonitor") : QStringLiteral("org.freedesktop.ScreenSaver");
        return own(service) ? m_idleService.get() : nullptr;
    }

    // Returns once everything the connection `from` sent so far has reached
    // the connection `to` and been handed to its receivers in this thread:
    // a marker signal sent after it arrives last, as the bus keeps the order
    // of one sender's messages to one receiver and the connection hands them
    // on in that order. So a test sees that a signal was ignored without
    // waiting for a while.
    bool allDelivered(const QString& from, const QString& to)
    {
        static const QString kPath = QStringLiteral("/org/kestrova/test/Marker");
        static const QString kInterface = QStringLiteral("org.kestrova.test.Marker");
        static const QString kSignal = QStringLiteral("Delivered");
        QDBusConnection receiver = connect(to);
        QDBusConnection sender = connect(from);
        // Started by the marker (it never runs out): tells that it came.
        QTimer arrived;
        arrived.setSingleShot(true);
        arrived.setInterval(24 * 3600 * 1000);
        if (!receiver.connect(QString(), kPath, kInterface, kSignal, &arrived, SLOT(start())))
            return false;
        // A call answered by the bus: the subscription is in place before
        // the marker is sent.
        (void)receiver.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        const bool delivered = sender.send(QDBusMessage::createSignal(kPath, kInterface, kSignal)) &&
                               QTest::qWaitFor([&arrived] { return arrived.isActive(); }, 5000);
        receiver.disconnect(QString(), kPath, kInterface, kSignal, &arrived, SLOT(start()));
        return delivered;
    }

    // Returns once the bus has answered every call the connection made so
    // far and the answers were handed to their receivers in this thread: the
    // bus answers one connection's calls in order, so a call made now comes
    // back last.
    bool answered(const QString& name)
    {
        QDBusConnection bus = connect(name);
        const QDBusReply<bool> reply = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus"));
        QCoreApplication::processEvents();
        return reply.isValid();
    }

    // Gives back every name and object the desktop holds.
    void releaseNames()
    {
        if (!isRunning())
            return;
        QDBusConnection bus = desktop();
        for (const QString& name : m_owned)
            bus.unregisterService(name);
        m_owned.clear();
        bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        bus.unregisterObject(QStringLiteral("/ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"));
        m_login.reset();
        if (m_idleThread.isRunning()) {
            m_idleThread.quit();
            m_idleThread.wait();
        }
        m_idleService.reset();
    }

private:
    bool own(const QString& name)
    {
        if (m_owned.contains(name))
            return true;
        if (!desktop().registerService(name))
            return false;
        m_owned << name;
        return true;
    }

    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
    QStringList m_owned;
    std::unique_ptr<FakeLoginManager> m_login;
    std::unique_ptr<FakeIdleService> m_idleService;
    QThread m_idleThread;
};

} // namespace desktoptest
