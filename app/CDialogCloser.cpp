#include "app/CDialogCloser.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "app/controls/SecretField.h"

namespace {

// Windows closed in one go at most (a window that opens another while it
// closes cannot keep the loop going).
constexpr int kMaxWindows = 32;

void wipeMaskedFields(QWidget& window)
{
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        if (field->echoMode() != QLineEdit::Normal)
            wipeSecretField(field);
    }
}

void cancel(QWidget& window)
{
    wipeMaskedFields(window);
    if (auto* box = qobject_cast<QMessageBox*>(&window)) {
        // Closing a message box answers its Escape button; a box without
        // one ignores it and is rejected.
        box->close();
        if (box->isVisible())
            box->reject();
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(&window)) {
        const int index = dialog->metaObject()->indexOfMethod("cancelForLock()");
        if (index >= 0)
            QMetaObject::invokeMethod(dialog, "cancelForLock", Qt::DirectConnection);
        else
            dialog->reject();
        return;
    }
    window.close();
}

} // namespace

int CDialogCloser::closeModalWindows()
{
    int closed = 0;
    QPointer<QWidget> previous;
    // Open menus first: an entry chosen after the lock would still act on
    // what the menu was made for (a value to copy, say).
    for (int i = 0; i < kMaxWindows; ++i) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr || popup == previous)
            break;
        previous = popup;
        popup->close();
        ++closed;
    }
    previous.clear();
    for (int i = 0; i < kMaxWindows; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        // A window that would not close stays; the caller tries again later.
        if (modal == nullptr || modal == previous)
            break;
        previous = modal;
        cancel(*modal);
        if (!previous || !previous->isVisible())
            ++closed;
    }
    return closed;
}
