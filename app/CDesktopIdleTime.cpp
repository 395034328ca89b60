/*
 * Finds how long the user has been idle by trying two services on the session bus and then the X
 * server. Each query goes through fromBus() first and reaches fromX11() only when that gives a
 * negative number, the sign used throughout for no answer. The failure flags last as long as the
 * object, so a silent source costs its waiting time once.
 */
#include "app/CDesktopIdleTime.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariant>

// Xlib's headers come last: their macros (None, Bool, Status...) clash with
// Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

const QString kFreedesktopService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnomeService = QStringLiteral("org.gnome.Mutter.IdleMonitor");

// Looks for signs of a session bus without connecting: the address variable is set, or the runtime
// directory holds an entry named bus. Otherwise the default constructor leaves the bus name empty
// and fromBus() gives up at once.
bool sessionBusAvailable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// The answer of one method call without arguments, or an invalid value.
QVariant ask(const QString& busName, const QString& service, const QString& path, const QString& interface,
             const QString& method)
{
    // Looks up a connection already registered under this name; it opens none, and an unknown name
    // gives one that is not connected.
    QDBusConnection bus(busName);
    if (!bus.isConnected())
        return QVariant();
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    // A service that is not running is not started for this.
    call.setAutoStartService(false);
    // Blocks the calling thread. A timeout comes back as an error message and fails the test
    // below; with both services silent, one query can wait 2 x 250 = 500 ms.
    const QDBusMessage reply = bus.call(call, QDBus::Block, CDesktopIdleTime::kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().first();
}

int64_t milliseconds(const QVariant& value)
{
    bool ok = false;
    const qulonglong number = value.toULongLong(&ok);
    // An invalid value from ask() fails the conversion and gives -1. Numbers from 2^62 up are
    // refused too, so the cast cannot yield a negative idle time.
    return ok && number < (qulonglong(1) << 62) ? static_cast<int64_t>(number) : -1;
}

} // namespace

CDesktopIdleTime::CDesktopIdleTime()
{
    if (sessionBusAvailable())
        m_busName = QDBusConnection::sessionBus().name();
}

CDesktopIdleTime::CDesktopIdleTime(const QDBusConnection& sessionBus) : m_busName(sessionBus.name())
{
}

CDesktopIdleTime::~CDesktopIdleTime() = default;

int64_t CDesktopIdleTime::idleMilliseconds()
{
    int64_t idle = fromBus();
    if (idle < 0 && !m_x11Failed) {
        idle = fromX11();
        if (idle >= 0)
            m_source = QStringLiteral("X11");
        else
            m_x11Failed = true;
    }
    if (idle < 0)
        m_source.clear();
    return idle;
}

int64_t CDesktopIdleTime::fromBus()
{
    if (m_busName.isEmpty())
        return -1;
    if (!m_freedesktopFailed) {
        // KDE Plasma answers in milliseconds.
        const int64_t idle = milliseconds(ask(m_busName, kFreedesktopService, QStringLiteral("/ScreenSaver"),
                                              kFreedesktopService, QStringLiteral("GetSessionIdleTime")));
        if (idle >= 0) {
            m_source = kFreedesktopService;
            return idle;
        }
        m_freedesktopFailed = true;
    }
    if (!m_gnomeFailed) {
        const int64_t idle =
            milliseconds(ask(m_busName, kGnomeService, QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                             kGnomeService, QStringLiteral("GetIdletime")));
        if (idle >= 0) {
            m_source = kGnomeService;
            return idle;
        }
        m_gnomeFailed = true;
    }
    return -1;
}

int64_t CDesktopIdleTime::fromX11()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return -1;
    // Null when Qt runs on another platform plugin, such as Wayland's. The display belongs to Qt
    // and must not be closed here.
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    if (display == nullptr)
        return -1;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
        return -1;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr)
        return -1;
    int64_t idle = -1;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0)
        idle = static_cast<int64_t>(info->idle);
    XFree(info);
    return idle;
}
