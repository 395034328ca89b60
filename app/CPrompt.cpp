/*
 * Shows message boxes, dialogs and file choosers, or answers them from code without opening a
 * window. Each call first takes the oldest entry of its own queue, then falls back to a fixed
 * result in non-interactive mode, and only then opens a real window. The queues, the mode, the
 * recorded texts and the count of running windows share one process-wide object, so an answer must
 * be queued before the call it is meant for.
 */
#include "app/CPrompt.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>

#include <deque>

namespace {

struct Answers {
    std::deque<QMessageBox::StandardButton> messages;
    std::deque<CPrompt::DialogAnswer> dialogs;
    std::deque<QString> fileNames;
    // Grows in step with shownTitles: the same index in both belongs to one message.
    QStringList shown;
    QStringList shownTitles;
    bool nonInteractive = false;
    // Windows of this class whose exec() has not returned yet.
    int running = 0;
};

Answers& answers()
{
    static Answers instance;
    return instance;
}

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    // The lowest set bit wins: Yes (0x4000) with No (0x10000) gives Yes. An empty set falls
    // through to Ok.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return QMessageBox::Ok;
}

bool takeFileName(QString& path)
{
    Answers& a = answers();
    // The result tells an empty queue from a queued empty path, which still counts as an answer
    // and reads like a cancelled chooser.
    if (a.fileNames.empty())
        return false;
    path = a.fileNames.front();
    a.fileNames.pop_front();
    return true;
}

// Counts a window as running for as long as it lives.
class Running {
public:
    Running() { ++answers().running; }
    ~Running() { --answers().running; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

} // namespace

QMessageBox::StandardButton CPrompt::message(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton, const QString& title,
                                             const ButtonLabels& labels)
{
    Answers& a = answers();
    const QString caption = title.isEmpty() ? QStringLiteral("Kestrova Pro") : title;
    // Recorded before an answer is chosen, so messages that never reach the screen are listed as
    // well.
    a.shown.append(text);
    a.shownTitles.append(caption);
    if (!a.messages.empty()) {
        const QMessageBox::StandardButton answer = a.messages.front();
        a.messages.pop_front();
        return answer;
    }
    if (a.nonInteractive)
        return defaultButton != QMessageBox::NoButton ? defaultButton : firstButton(buttons);
    const Running running;
    QMessageBox box(icon, caption, text, buttons, parent);
    for (const auto& [button, label] : labels)
        if (QAbstractButton* shown = box.button(button))
            shown->setText(label);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

int CPrompt::exec(QDialog& dialog)
{
    Answers& a = answers();
    // Counted before the queue is looked at, so a queued answer that runs here sees
    // runningWindows() at 1 or more.
    const Running running;
    if (!a.dialogs.empty()) {
        // Taken off the queue before it is called: an answer that opens another dialog through
        // exec then uses the next entry, not itself again.
        DialogAnswer answer = std::move(a.dialogs.front());
        a.dialogs.pop_front();
        return answer(dialog);
    }
    if (a.nonInteractive)
        return QDialog::Rejected;
    return dialog.exec();
}

QString CPrompt::openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    QString path;
    if (takeFileName(path))
        return path;
    if (answers().nonInteractive)
        return QString();
    const Running running;
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString CPrompt::saveFileName(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    QString answer;
    if (takeFileName(answer))
        return answer;
    if (answers().nonInteractive)
        return QString();
    const Running running;
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

void CPrompt::queueMessageAnswer(QMessageBox::StandardButton answer)
{
    answers().messages.push_back(answer);
}

void CPrompt::queueDialogAnswer(DialogAnswer answer)
{
    answers().dialogs.push_back(std::move(answer));
}

void CPrompt::queueFileName(const QString& path)
{
    answers().fileNames.push_back(path);
}

const QStringList& CPrompt::shownMessages()
{
    return answers().shown;
}

const QStringList& CPrompt::shownTitles()
{
    return answers().shownTitles;
}

void CPrompt::reset()
{
    // The mode and the running count stay as they are; live Running objects still have to
    // decrement that count.
    Answers& a = answers();
    a.messages.clear();
    a.dialogs.clear();
    a.fileNames.clear();
    a.shown.clear();
    a.shownTitles.clear();
}

int CPrompt::runningWindows()
{
    return answers().running;
}

void CPrompt::setNonInteractive(bool nonInteractive)
{
    answers().nonInteractive = nonInteractive;
}
