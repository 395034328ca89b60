// The desktop's idle time from the X11 screen-saver extension: the program
// runs on a display of its own (Xvfb, started by the test before the
// application object) with Qt's xcb platform, and no session bus.
#include <QGuiApplication>
#include <QtTest>

#include <cstdlib>

#include "app/CDesktopIdleTime.h"
#include "tests/app/XvfbDisplay.h"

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

int main(int argc, char** argv)
{
    const XvfbDisplay server;
    server.useForQt();
    // No session bus: the display alone tells.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        X11IdleTimeTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "X11IdleTimeTest.moc"
