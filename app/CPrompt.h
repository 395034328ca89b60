#pragma once

#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

// Every message box, modal dialog and file dialog of the application goes
// through here, so that tests can answer in advance what a person would.
// Without queued answers the real windows are shown.
//
// Message boxes carry the title "Kestrova Pro".
class CPrompt {
public:
    using DialogAnswer = std::function<int(QDialog&)>;

    // Texts of buttons other than the standard ones ("Merge" on Apply).
    using ButtonLabels = QList<QPair<QMessageBox::StandardButton, QString>>;

    // The box carries the title given, "Kestrova Pro" without one.
    static QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                               const QString& title = QString(),
                                               const ButtonLabels& labels = ButtonLabels());
    // Runs the dialog modally and returns its result (QDialog::Accepted or
    // Rejected, or a button's own result). A queued answer gets the dialog,
    // already set up but not shown, and returns the result instead: it may
    // fill in fields and call the dialog's own accept() or reject().
    static int exec(QDialog& dialog);
    // Empty when cancelled.
    static QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter);

    // Message boxes, dialogs and file dialogs started here whose run has not
    // returned yet (a window closed but still unwinding counts until its
    // exec() is back in the caller).
    static int runningWindows();

    // --- test hooks ---------------------------------------------------------
    // Answers are used oldest first; each is used once.
    static void queueMessageAnswer(QMessageBox::StandardButton answer);
    static void queueDialogAnswer(DialogAnswer answer);
    // An empty name answers "cancelled".
    static void queueFileName(const QString& path);
    // Texts of the message boxes shown (or answered) since the last reset.
    static const QStringList& shownMessages();
    // Their titles, in the same order.
    static const QStringList& shownTitles();
    // Forgets every queued answer and shown message.
    static void reset();
    // When set, a message box, dialog or file dialog without a queued answer
    // is not shown: message boxes answer their default button (or the first
    // of the buttons), dialogs Rejected, file dialogs "cancelled". Tests set
    // this so that an unexpected window can never hang them.
    static void setNonInteractive(bool nonInteractive);
};
