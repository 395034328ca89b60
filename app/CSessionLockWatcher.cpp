/*
 * Turns D-Bus signals from two sources into the single signal sessionLocked. The parameterless
 * watch() first checks that a bus looks reachable, then hands each bus to the other overload,
 * which makes the subscriptions and counts them. On the system bus the login session's object path
 * has to be found first, by blocking calls, because the Lock signal is subscribed on that one
 * object. One lock can be reported by both sources, so receivers must cope with repeated signals.
 */
#include "app/CSessionLockWatcher.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFileInfo>

#include <unistd.h>

namespace {

struct ScreenSaver {
    const char* service;
    const char* path;
    const char* interface;
};

// The screen savers that announce their state with ActiveChanged(bool).
constexpr ScreenSaver kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.ScreenSaver", "/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver"},
};

const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");

// The object path of this program's login session, empty when unknown.
QString sessionPath(const QDBusConnection& systemBus)
{
    QDBusInterface manager(kLogin1Service, QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), systemBus);
    if (!manager.isValid())
        return QString();
    // Limits each blocking call below to one second; with the much longer D-Bus default a login
    // manager that does not answer would hold up the caller.
    manager.setTimeout(1000);
    // The cast matters: the argument's type is part of the D-Bus call, and this method takes an
    // unsigned 32-bit number, while pid_t is signed.
    const QDBusReply<QDBusObjectPath> reply =
        manager.call(QStringLiteral("GetSessionByPID"), static_cast<quint32>(::getpid()));
    if (reply.isValid())
        return reply.value().path();
    // Started outside the session's process tree: the session named by the
    // environment.
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (id.isEmpty())
        return QString();
    const QDBusReply<QDBusObjectPath> byId = manager.call(QStringLiteral("GetSession"), id);
    return byId.isValid() ? byId.value().path() : QString();
}

// Whether a bus can be reached without starting one (connecting to the
// session bus without an address may try to launch a bus daemon).
bool sessionBusAvailable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The usual place of the user bus socket when no address is in the environment.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool systemBusAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") ||
           QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
           QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

} // namespace

CSessionLockWatcher::CSessionLockWatcher(QObject* parent) : QObject(parent) {}

CSessionLockWatcher::~CSessionLockWatcher() = default;

int CSessionLockWatcher::watch()
{
    int subscriptions = 0;
    // An unnamed QDBusConnection is not connected, so it stands for "no bus" and the overload
    // skips that half. sessionBus() itself connects, which is why the check comes first.
    if (sessionBusAvailable())
        subscriptions += watch(QDBusConnection::sessionBus(), QDBusConnection(QString()));
    if (systemBusAvailable())
        subscriptions += watch(QDBusConnection(QString()), QDBusConnection::systemBus());
    return subscriptions;
}

int CSessionLockWatcher::watch(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
{
    int subscriptions = 0;
    if (sessionBus.isConnected()) {
        // connect() is not const, so it needs a copy; the copy refers to the same underlying
        // connection.
        QDBusConnection bus = sessionBus;
        for (const ScreenSaver& saver : kScreenSavers) {
            // Subscribing needs no running service: the signal arrives once
            // one starts.
            if (bus.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                            QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"), this,
                            SLOT(onScreenSaverActiveChanged(bool))))
                ++subscriptions;
        }
    }
    if (systemBus.isConnected()) {
        QDBusConnection bus = systemBus;
        const QString path = sessionPath(bus);
        // Without a session path there is no object to listen to, and only the screen saver
        // subscriptions remain. The slot is looked up by its text at run time, so renaming it
        // breaks the subscription without a compile error.
        if (!path.isEmpty() &&
            bus.connect(kLogin1Service, path, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"),
                        this, SLOT(onSessionLock())))
            ++subscriptions;
    }
    return subscriptions;
}

void CSessionLockWatcher::onScreenSaverActiveChanged(bool active)
{
    // A false value means the screen saver ended; that is dropped, as nothing here reports
    // unlocking.
    if (active)
        emit sessionLocked();
}

void CSessionLockWatcher::onSessionLock()
{
    emit sessionLocked();
}
