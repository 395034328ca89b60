#pragma once

#include <QObject>

class QDBusConnection;

// Tells when the desktop session locks or the screen saver starts: the
// freedesktop (and GNOME) screen saver's ActiveChanged(true) on the session
// bus and the login manager's Lock signal for this session on the system bus.
// Without a bus, or without these services, it simply never signals.
class CSessionLockWatcher : public QObject {
    Q_OBJECT
public:
    explicit CSessionLockWatcher(QObject* parent = nullptr);
    ~CSessionLockWatcher() override;

    // Subscribes on the given buses (the default: the user's session bus and
    // the system bus). Returns the number of subscriptions made.
    int watch();
    int watch(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);

signals:
    void sessionLocked();

private slots:
    void onScreenSaverActiveChanged(bool active);
    void onSessionLock();
};
