#pragma once

// Screenshots of the GUI tests: PNG files in the screenshot folder
// (KESTROVA_SCREENSHOTS), taken with QWidget::grab().

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

namespace apptest {

// The screen's pixels per logical pixel (2 under QT_SCALE_FACTOR=2).
inline qreal screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->devicePixelRatio() : 1.0;
}

// The path of <name>.png in the screenshot folder, which is made when
// missing; <name>-x2.png at twice the pixel density.
inline QString shotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(KESTROVA_SCREENSHOTS));
    const QString scale = screenScale() > 1.5 ? QStringLiteral("-x%1").arg(qRound(screenScale())) : QString();
    return QStringLiteral(KESTROVA_SCREENSHOTS "/") + name + scale + QStringLiteral(".png");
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

// What a picture must show whole: the visible labels and buttons inside the
// widget (the widget too, when it is one) whose text is cut, with the width
// they have and the width their text needs. A label that wraps is cut when
// it is lower than its lines need; a label cut short on purpose ends in "…"
// and carries the whole text as its tooltip; tool buttons showing only
// their icon are left out.
inline QStringList cutTexts(QWidget& top)
{
    QStringList cut;
    QList<QWidget*> widgets = top.findChildren<QWidget*>();
    widgets.prepend(&top);
    for (QWidget* widget : widgets) {
        if (!(widget == &top ? widget->isVisible() : widget->isVisibleTo(&top)))
            continue;
        QString text;
        int needed = 0;
        int has = widget->width();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            if (text.isEmpty())
                continue;
            if (text.endsWith(QChar(0x2026)) && !label->toolTip().isEmpty())
                continue;
            if (label->wordWrap()) {
                needed = label->heightForWidth(label->width());
                has = label->height();
            } else {
                needed = label->minimumSizeHint().width();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            const auto* tool = qobject_cast<QToolButton*>(button);
            if (text.isEmpty() || (tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            needed = button->minimumSizeHint().width();
        } else {
            continue;
        }
        if (has < needed)
            cut << QStringLiteral("\"%1\" (%2): %3 < %4")
                       .arg(text, widget->objectName(), QString::number(has), QString::number(needed));
    }
    return cut;
}

// Shows the widget, waits until it is on screen, saves what it shows as
// <name>.png and fails when a text of it is cut (see cutTexts).
inline void screenshot(QWidget& widget, const QString& name)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    saveShot(widget, name);
    const QStringList cut = cutTexts(widget);
    QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut.join(QStringLiteral("; "))));
}

} // namespace apptest

// Fails the test when a text of the widget is cut (see apptest::cutTexts).
#define KESTROVA_VERIFY_NOTHING_CUT(widget)                                                                            \
    do {                                                                                                               \
        const QStringList cutTexts_ = apptest::cutTexts(widget);                                                       \
        QVERIFY2(cutTexts_.isEmpty(), qPrintable(cutTexts_.join(QStringLiteral("; "))));                               \
    } while (false)
