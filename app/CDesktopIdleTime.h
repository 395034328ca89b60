#pragma once

#include <QString>

#include <cstdint>

#include "app/CIdleTimeProvider.h"

class QDBusConnection;

// The desktop's idle time, from the first source that answers:
//   1. the screen saver of the session bus: GetSessionIdleTime of
//      org.freedesktop.ScreenSaver (KDE Plasma; milliseconds), or
//      GetIdletime of GNOME's org.gnome.Mutter.IdleMonitor (milliseconds);
//   2. the X11 screen-saver extension (XScreenSaverQueryInfo) of the X
//      display the program runs on;
// and -1 when neither exists (Wayland without those services, a headless
// run). A source that fails once is not asked again.
class CDesktopIdleTime : public CIdleTimeProvider {
public:
    // Asks the user's session bus, when there is one.
    CDesktopIdleTime();
    // Asks the given bus (tests use a private one).
    explicit CDesktopIdleTime(const QDBusConnection& sessionBus);
    ~CDesktopIdleTime() override;

    int64_t idleMilliseconds() override;

    // Which source answered last: "org.freedesktop.ScreenSaver",
    // "org.gnome.Mutter.IdleMonitor", "X11" or empty.
    const QString& source() const noexcept { return m_source; }

    // How long one question on the bus may take.
    static constexpr int kCallTimeoutMs = 250;

private:
    int64_t fromBus();
    static int64_t fromX11();

    QString m_busName;
    QString m_source;
    bool m_freedesktopFailed = false;
    bool m_gnomeFailed = false;
    bool m_x11Failed = false;
};
