#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include "app/CTimer.h"

class QDBusConnection;
class QDBusPendingCallWatcher;

// Tells when the desktop locks the screen and when the computer is about to
// sleep, from the D-Bus services that announce it:
//   - screen lock: ActiveChanged(true) of the freedesktop (KDE), GNOME and
//     MATE screen savers on the session bus, and the Lock signal of this
//     program's login session (org.freedesktop.login1.Session) on the system
//     bus;
//   - sleep: PrepareForSleep(true) of the login manager
//     (org.freedesktop.login1.Manager), sent before suspend, hibernation and
//     a closed lid's sleep.
// Every signal is taken only from the owner of its service's name: another
// program sending the same signal is not heard. Without a bus, or without
// these services, nothing is ever signalled and nothing fails.
//
// While the sleep signal is watched, the watcher holds a "delay" inhibitor of
// the login manager, so that the computer waits (a few seconds at most) until
// the program has locked; releaseSleepDelay() gives it back, and it is taken
// again after waking up.
class CSessionLockWatcher : public QObject {
    Q_OBJECT
public:
    // How long the computer is held from sleeping at most when nobody calls
    // releaseSleepDelay().
    static constexpr int kSleepDelayMs = 2000;

    explicit CSessionLockWatcher(QObject* parent = nullptr);
    ~CSessionLockWatcher() override;

    // Subscribes on the given buses (the default: the user's session bus and
    // the system bus, each only when it exists). Returns the number of
    // subscriptions made at once; the login session's Lock signal follows
    // when the login manager has told which session this program runs in
    // (loginSessionWatched()).
    int watch();
    int watch(const QDBusConnection& sessionBus, const QDBusConnection& systemBus);

    // The object path of the login session whose Lock signal is watched;
    // empty until known.
    QString loginSession() const { return m_loginSession; }
    // A delay inhibitor is held.
    bool holdsSleepDelay() const { return m_sleepDelay.isValid(); }

public slots:
    // The program is done with getting ready for sleep (locked or nothing to
    // lock): the computer may sleep.
    void releaseSleepDelay();

signals:
    // The screen was locked (or the screen saver started).
    void screenLocked();
    // The computer is about to sleep.
    void sleepComing();
    // The login session's Lock signal is watched (path as loginSession()).
    void loginSessionWatched(const QString& path);

private slots:
    void onScreenSaverActiveChanged(bool active);
    void onSessionLock();
    void onPrepareForSleep(bool start);

private:
    void lookUpSession(const QDBusConnection& systemBus, bool byPid);
    void onSessionFound(QDBusPendingCallWatcher* call, bool byPid);
    void takeSleepDelay();

    QString m_systemBusName;
    QString m_loginSession;
    QDBusUnixFileDescriptor m_sleepDelay;
    CTimer m_sleepDelayTimer;
    bool m_sleepPending = false;
};
