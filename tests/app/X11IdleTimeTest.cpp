// The desktop's idle time from the X11 screen-saver extension: the program
// runs on a display of its own (Xvfb, started by the test before the
// application object) with Qt's xcb platform, and no session bus.
#include <QGuiApplication>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/CDesktopIdleTime.h"

extern char** environ;

class X11IdleTimeTest : public QObject {
    Q_OBJECT
private slots:
    void idleTimeComesFromTheDisplay();
};

void X11IdleTimeTest::idleTimeComesFromTheDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("no X display for the test");
    // Without a session bus the X11 extension answers.
    CDesktopIdleTime idle;
    const int64_t first = idle.idleMilliseconds();
    QVERIFY2(first >= 0, "the X11 screen-saver extension did not answer");
    QCOMPARE(idle.source(), QStringLiteral("X11"));
    // Nobody touches this display: the idle time grows with the clock.
    QTest::qWait(300);
    const int64_t second = idle.idleMilliseconds();
    QVERIFY2(second >= first + 200, qPrintable(QStringLiteral("%1 -> %2").arg(first).arg(second)));
}

namespace {

// Starts Xvfb on a free display; its process id, or 0 without Xvfb.
pid_t startDisplay(std::string& display)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return 0;
    char xvfb[] = "Xvfb";
    char displayFd[] = "-displayfd";
    char screen[] = "-screen";
    char zero[] = "0";
    char geometry[] = "640x480x24";
    char noListen[] = "-nolisten";
    char tcp[] = "tcp";
    std::string fdText = std::to_string(ready[1]);
    char* argv[] = {xvfb, displayFd, fdText.data(), screen, zero, geometry, noListen, tcp, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    // Its messages stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (rc != 0) {
        ::close(ready[0]);
        return 0;
    }
    // The display number, once the server takes connections.
    char buffer[32] = {};
    size_t used = 0;
    while (used + 1 < sizeof buffer) {
        const ssize_t got = ::read(ready[0], buffer + used, sizeof buffer - 1 - used);
        if (got <= 0)
            break;
        used += static_cast<size_t>(got);
        if (buffer[used - 1] == '\n')
            break;
    }
    ::close(ready[0]);
    if (used == 0 || buffer[0] < '0' || buffer[0] > '9') {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return 0;
    }
    display = ":" + std::string(buffer, used > 0 && buffer[used - 1] == '\n' ? used - 1 : used);
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    std::string display;
    const pid_t server = startDisplay(display);
    if (server != 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // No session bus: the display alone tells.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        X11IdleTimeTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (server != 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    return result;
}

#include "X11IdleTimeTest.moc"
