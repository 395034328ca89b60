#pragma once

#include <QObject>
#include <QPointer>

class QLineEdit;
class QPlainTextEdit;

// Keeps the text selected in one editor out of the desktop's primary
// selection (the one a middle click pastes and clipboard managers record),
// for editors that show a secret in the clear. Qt's editors publish a
// selection synchronously; the guard hears of it through the clipboard's
// signal before the event loop answers any other program's request, and
// takes it back. Owned by the editor it guards.
class CPrimarySelectionGuard : public QObject {
    Q_OBJECT
public:
    explicit CPrimarySelectionGuard(QLineEdit* editor);
    explicit CPrimarySelectionGuard(QPlainTextEdit* editor);

private:
    void watch();
    void takeBack();

    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_plain;
};
