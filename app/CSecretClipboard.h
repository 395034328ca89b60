#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/CTimer.h"

// Puts values of the item view on the system clipboard for a short while.
//
// The data carries the "x-kde-passwordManagerHint" type with the value
// "secret", so that clipboard managers (Klipper and those that follow its
// convention) neither keep nor show it in their history. After the clear
// delay the clipboard is emptied, but only when it still holds the value
// copied last; a value the user copied elsewhere in the meantime stays.
//
// The value itself is not kept: only its SHA-256 digest, to recognise it.
// Quitting the program clears a value still waiting, too.
class CSecretClipboard : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultClearDelayMs = 20000;
    static constexpr const char* kHintFormat = "x-kde-passwordManagerHint";

    // The one instance (made on first use; needs a QGuiApplication).
    static CSecretClipboard& instance();

    // Copies the text; an empty text copies nothing and returns false.
    bool copy(const QString& text);
    // Empties the clipboard now when it still holds the value copied last.
    void clearIfStillOurs();
    // True while a copied value waits for its clearing.
    bool clearPending() const { return m_timer.isActive(); }

    // Tests shorten the delay; 0 or less restores the default.
    void setClearDelay(int milliseconds);
    int clearDelay() const { return m_timer.interval(); }

private:
    CSecretClipboard();
    static QByteArray digest(const QString& text);

    CTimer m_timer;
    QByteArray m_digest;
};
