/*
 * Lends a text to the clipboard for a limited time: copy() places it, remembers its digest and
 * starts the timer, and clearIfStillOurs() takes it back when the timer fires, the application
 * quits or a caller asks. A non-empty digest marks a value still to be dealt with.
 */
#include "app/CSecretClipboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

CSecretClipboard& CSecretClipboard::instance()
{
    // Parented to the application so that it goes before the clipboard does.
    static CSecretClipboard* shared = [] {
        auto* made = new CSecretClipboard();
        // This runs once, so the first call has to come after the application object exists;
        // otherwise neither the parent nor the quit connection is ever set.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            made->setParent(app);
            // A value copied just before quitting does not outlive the
            // program on the clipboard.
            connect(app, &QCoreApplication::aboutToQuit, made, &CSecretClipboard::clearIfStillOurs);
        }
        return made;
    }();
    return *shared;
}

CSecretClipboard::CSecretClipboard()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDefaultClearDelayMs);
    connect(&m_timer, &CTimer::timeout, this, &CSecretClipboard::clearIfStillOurs);
}

QByteArray CSecretClipboard::digest(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

bool CSecretClipboard::copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || text.isEmpty())
        return false;
    auto* data = new QMimeData();
    data->setText(text);
    data->setData(QString::fromLatin1(kHintFormat), QByteArrayLiteral("secret"));
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data, QClipboard::Clipboard);
    m_digest = digest(text);
    m_timer.start();
    return true;
}

void CSecretClipboard::clearIfStillOurs()
{
    m_timer.stop();
    if (m_digest.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (data != nullptr && data->hasText() && digest(data->text()) == m_digest)
        clipboard->clear(QClipboard::Clipboard);
    // Forgotten whether or not the clipboard was emptied, so a later call cannot clear the same
    // text when the user has copied it again.
    m_digest.clear();
}

void CSecretClipboard::setClearDelay(int milliseconds)
{
    m_timer.setInterval(milliseconds > 0 ? milliseconds : kDefaultClearDelayMs);
}
