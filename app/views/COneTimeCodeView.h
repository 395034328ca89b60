#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "Common/DataLib/OneTimeCode.h"

class QLabel;
class QToolButton;

// The value of a field holding a one-time code (an otpauth:// URI) in the
// item view: the current code in groups of three, a countdown ring with the
// seconds left (TOTP and Steam; HOTP shows its counter), and a copy button.
// A click on the code or the button copies the code through the secret
// clipboard. The code is worked out again each second; the secret never
// leaves the object. A value that does not parse shows the reason.
class COneTimeCodeView : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<int64_t()>;

    COneTimeCodeView(const QString& value, const QFont& font, QWidget* parent = nullptr);

    bool valid() const noexcept { return m_valid; }
    // The code shown now, without spaces (empty when not valid).
    QString code() const;
    // What the label shows ("123 456").
    QString shownText() const;
    int secondsLeft() const;
    QLabel* codeLabel() const noexcept { return m_label; }
    QLabel* secondsLabel() const noexcept { return m_seconds; }
    QToolButton* copyButton() const noexcept { return m_copy; }

    // Copies the current code; false when there is none.
    bool copyCode();
    // Tests set the time; nullptr restores the system clock.
    static void setClock(Clock clock);
    // Re-reads the clock (the timer does it every second).
    void refresh();

    QSize sizeHint() const override;

signals:
    void copied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int64_t now() const;

    OneTimeCode m_code;
    bool m_valid = false;
    QString m_error;
    QLabel* m_label = nullptr;
    QLabel* m_seconds = nullptr;
    QToolButton* m_copy = nullptr;
    QTimer m_timer;
    int m_secondsLeft = 0;
};
