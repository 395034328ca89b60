// A password shown in the clear is selected in its field: on an X11 display
// (Xvfb, started by the test before the application object) the text does
// not stay in the primary selection, while an ordinary field's does.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include <cstdlib>

#include "app/controls/CEditMy.h"
#include "tests/app/XvfbDisplay.h"

class SecretSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void selectedTextReachesThePrimarySelectionOnlyWhenNotSecret_data();
    void selectedTextReachesThePrimarySelectionOnlyWhenNotSecret();
};

// QtTest runs this before each data row, and a skip here skips the test for that row. Where no
// primary selection exists, no row can therefore pass without having tested something.
void SecretSelectionTest::init()
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        QSKIP("no primary selection on this platform (no X display for the test)");
    // The primary selection outlives a row. Without this reset, the "s3cretvalue" left by the
    // ordinary row would make the secret row after it fail.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
}

void SecretSelectionTest::selectedTextReachesThePrimarySelectionOnlyWhenNotSecret_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("secret");
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("line, ordinary, double click") << false << false << true;
    QTest::newRow("line, secret, double click") << false << true << true;
    QTest::newRow("line, secret, keys") << false << true << false;
    QTest::newRow("lines, ordinary, double click") << true << false << true;
    QTest::newRow("lines, secret, double click") << true << true << true;
    QTest::newRow("lines, secret, keys") << true << true << false;
}

void SecretSelectionTest::selectedTextReachesThePrimarySelectionOnlyWhenNotSecret()
{
    QFETCH(bool, multiLine);
    QFETCH(bool, secret);
    QFETCH(bool, byMouse);
    QWidget window;
    auto* edit = new CEditMy(&window, multiLine);
    edit->setGeometry(10, 10, 300, multiLine ? 80 : 28);
    edit->setText(QStringLiteral("s3cretvalue"));
    edit->setSecret(secret);
    window.resize(340, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A text edit takes mouse events on its viewport, while the line edit takes them itself.
    QWidget* editor = multiLine ? static_cast<QWidget*>(edit->findChild<QPlainTextEdit*>()->viewport())
                                : static_cast<QWidget*>(edit->findChild<QLineEdit*>());
    QVERIFY(editor != nullptr);
    editor->setFocus();
    if (byMouse) {
        // The value has no word break, so a double click selects all of it. The text widgets
        // publish a mouse selection when the button is released, so the release is needed.
        QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(20, 12));
        QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(20, 12));
    } else {
        // Key events go to the text edit itself, not to its viewport.
        QWidget* keys = multiLine ? static_cast<QWidget*>(edit->findChild<QPlainTextEdit*>()) : editor;
        QTest::keyClick(keys, Qt::Key_Home);
        QTest::keyClick(keys, Qt::Key_End, Qt::ShiftModifier);
    }
    QApplication::processEvents();
    const QString primary = QGuiApplication::clipboard()->text(QClipboard::Selection);
    // Looking for the part "s3cret" also catches a selection that was published incompletely.
    if (secret)
        QVERIFY2(!primary.contains(QStringLiteral("s3cret")), qPrintable(primary));
    else if (byMouse)
        QCOMPARE(primary, QStringLiteral("s3cretvalue"));
}

int main(int argc, char** argv)
{
    // Declared before the application, so it is destroyed after it. The display must be set by
    // then because the QApplication constructor connects to it.
    const XvfbDisplay server;
    server.useForQt();
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication app(argc, argv);
    SecretSelectionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SecretSelectionTest.moc"
