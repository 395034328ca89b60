/*
 * Connects to the D-Bus signals for screen locking and sleep and passes them on as Qt signals.
 * watch() picks the buses that exist and hands them to its two-argument form, which connects the
 * handlers, asks for a sleep inhibitor and starts the session look-up. Both requests are answered
 * in later turns of the event loop, and later steps find the bus again through m_systemBusName.
 * m_sleepPending and m_sleepDelay carry the sleep cycle: announced, released by the caller or the
 * timer, taken anew after waking.
 */
#include "app/CSessionLockWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

// How long the login manager may take to answer.
constexpr int kLookUpTimeoutMs = 5000;

// Whether a bus can be reached without starting one (connecting to the
// session bus without an address may try to launch a bus daemon).
bool sessionBusAvailable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without an address, the usual place is a socket named bus in the runtime folder:
    // /run/user/1000 leads to a check of /run/user/1000/bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool systemBusAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS") ||
           QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) ||
           QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
}

} // namespace

CSessionLockWatcher::CSessionLockWatcher(QObject* parent) : QObject(parent)
{
    // One shot per announced sleep: the upper limit of 2000 ms for a caller that never releases
    // the inhibitor.
    m_sleepDelayTimer.setSingleShot(true);
    m_sleepDelayTimer.setInterval(kSleepDelayMs);
    connect(&m_sleepDelayTimer, &CTimer::timeout, this, &CSessionLockWatcher::releaseSleepDelay);
}

// Destroying m_sleepDelay closes its descriptor, so a held inhibitor ends with the watcher;
// unanswered calls go with their child objects.
CSessionLockWatcher::~CSessionLockWatcher() = default;

int CSessionLockWatcher::watch()
{
    int subscriptions = 0;
    // sessionBus() is called only after the check, because the call itself connects. Each bus gets
    // its own call, and the two-argument form skips an argument that is not connected.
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
        QDBusConnection bus = sessionBus;
        for (const ScreenSaver& saver : kScreenSavers) {
            // Subscribing needs no running service: the signal arrives once
            // one starts, and only from the owner of the name.
            if (bus.connect(QString::fromLatin1(saver.service), QString::fromLatin1(saver.path),
                            QString::fromLatin1(saver.interface), QStringLiteral("ActiveChanged"), this,
                            SLOT(onScreenSaverActiveChanged(bool))))
                ++subscriptions;
        }
    }
    if (systemBus.isConnected()) {
        QDBusConnection bus = systemBus;
        // Must be set before takeSleepDelay(), which finds the connection by this name, as
        // onSessionFound() does later.
        m_systemBusName = bus.name();
        if (bus.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)))) {
            ++subscriptions;
            takeSleepDelay();
        }
        // The Lock subscription comes with the answer and is not counted: with both buses up and
        // every connect accepted, the result is 4 + 1 = 5.
        lookUpSession(bus, true);
    }
    return subscriptions;
}

void CSessionLockWatcher::lookUpSession(const QDBusConnection& systemBus, bool byPid)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager,
                                       byPid ? QStringLiteral("GetSessionByPID") : QStringLiteral("GetSession"));
    if (byPid) {
        // D-Bus matches argument types strictly, and the manager takes the process id as an
        // unsigned 32-bit number.
        call << static_cast<quint32>(::getpid());
    } else {
        // Started outside the session's process tree: the session named by
        // the environment.
        const QString id = qEnvironmentVariable("XDG_SESSION_ID");
        if (id.isEmpty())
            return;
        call << id;
    }
    // Asked without waiting, so that start-up never hangs on the bus.
    auto* pending = new QDBusPendingCallWatcher(systemBus.asyncCall(call, kLookUpTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, byPid](QDBusPendingCallWatcher* finished) { onSessionFound(finished, byPid); });
}

// Handles the answer of either look-up. A failed look-up by process id is repeated with the
// session id from the environment; that second call passes false for byPid, so its own failure
// ends the search.
void CSessionLockWatcher::onSessionFound(QDBusPendingCallWatcher* call, bool byPid)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    QDBusConnection bus(m_systemBusName);
    if (reply.isError() || reply.value().path().isEmpty()) {
        if (byPid && bus.isConnected())
            lookUpSession(bus, false);
        return;
    }
    const QString path = reply.value().path();
    // The first session found is kept; a later answer changes nothing.
    if (!m_loginSession.isEmpty() || !bus.isConnected())
        return;
    if (bus.connect(kLogin1Service, path, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"),
                    this, SLOT(onSessionLock()))) {
        // Stored before the signal goes out, so that a slot calling loginSession() already gets
        // the path.
        m_loginSession = path;
        emit loginSessionWatched(path);
    }
}

void CSessionLockWatcher::takeSleepDelay()
{
    QDBusConnection bus(m_systemBusName);
    // A held inhibitor is not doubled, so m_sleepDelay must be cleared before a new one can be
    // taken.
    if (!bus.isConnected() || m_sleepDelay.isValid())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Kestrova Pro")
         << QStringLiteral("Locking the archive before sleeping") << QStringLiteral("delay");
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call, kLookUpTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        // A sleep already announced gets no new delay: it would hold off
        // the sleep under way.
        if (!reply.isError() && !m_sleepPending)
            m_sleepDelay = reply.value();
    });
}

void CSessionLockWatcher::releaseSleepDelay()
{
    m_sleepDelayTimer.stop();
    // Without an announced sleep the inhibitor stays held, so an early call does not leave the
    // next sleep without its delay.
    if (!m_sleepPending)
        return;
    // Closing the descriptor (its last copy) gives the inhibitor back.
    m_sleepDelay = QDBusUnixFileDescriptor();
}

void CSessionLockWatcher::onScreenSaverActiveChanged(bool active)
{
    if (active)
        emit screenLocked();
}

void CSessionLockWatcher::onSessionLock()
{
    emit screenLocked();
}

void CSessionLockWatcher::onPrepareForSleep(bool start)
{
    if (!start) {
        // Woken up: hold the next sleep again until the program is ready.
        m_sleepPending = false;
        m_sleepDelayTimer.stop();
        // Cleared even when nobody released it, because takeSleepDelay() does nothing while a
        // descriptor is held.
        m_sleepDelay = QDBusUnixFileDescriptor();
        takeSleepDelay();
        return;
    }
    // The flag and the timer are set before the signal: a slot may call releaseSleepDelay() at
    // once, which needs the flag to let go of the inhibitor and stops the timer.
    m_sleepPending = true;
    m_sleepDelayTimer.start();
    emit sleepComing();
}
