#pragma once

// Screenshots of the GUI tests: PNG files in the screenshot folder
// (KESTROVA_SCREENSHOTS), taken with QWidget::grab().

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace apptest {

// The path of <name>.png in the screenshot folder, which is made when
// missing.
inline QString shotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOTS));
    return QStringLiteral(KESTROVA_SCREENSHOTS "/") + name + QStringLiteral(".png");
}

// Lets the widget paint and saves what it shows as <name>.png.
inline void saveShot(QWidget& widget, const QString& name)
{
    QApplication::processEvents();
    const QImage shot = widget.grab().toImage();
    QVERIFY(!shot.isNull());
    const QString path = shotPath(name);
    QVERIFY2(shot.save(path), qPrintable(path));
}

// Shows the widget, waits until it is on screen and saves what it shows as
// <name>.png.
inline void screenshot(QWidget& widget, const QString& name)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    saveShot(widget, name);
}

} // namespace apptest
