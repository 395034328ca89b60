#pragma once

#include <QLabel>

class DLLang;
class QEvent;
class QLineEdit;
class QResizeEvent;

// A live estimate of a new password's strength under a password field: how
// long an attacker with a copy of the file would need to guess it in the
// archive's format (PasswordStrength's zxcvbn estimate of the guesses at the
// format's assumed rate), and a word for it that follows that time, so that
// one password can be strong in one format and weak in the other. A password
// that falls below the weak threshold gets a warning in the error colour; it
// is never refused. The label keeps room for its longest text (a weak
// password's two lines with the longest words), so that the dialog neither
// jumps while a password is typed nor cuts a line off. The typed text is
// copied only for the estimate, into a buffer that is wiped afterwards.
class CPasswordStrengthLabel : public QLabel {
    Q_OBJECT
public:
    // The language table must outlive the label.
    CPasswordStrengthLabel(const DLLang& language, QWidget* parent = nullptr);

    // Follows the text of that field.
    void watch(QLineEdit* field);
    // 1 compatible, 2 strong protection: the rate the guessing time assumes.
    void setFormat(int format);
    int format() const noexcept { return m_format; }

    // The last estimate: no password, or one below the threshold.
    bool isEmptyPassword() const noexcept { return m_empty; }
    bool isWeak() const noexcept { return m_weak; }
    // 0 very weak (guessed within an hour), 1 weak (within the weak
    // threshold, a year), 2 fair (within a century), 3 strong (within a
    // million years), 4 very strong.
    int level() const noexcept { return m_level; }

    // A guessing time in the language's words ("3 days", "centuries").
    static QString durationText(const DLLang& language, double seconds);

    // At least the height of the longest text at that width.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The height the longest text needs at that width.
    int reservedHeight(int width) const;
    QString translate(const char16_t* key) const;

    const DLLang& m_language;
    QLineEdit* m_field = nullptr;
    int m_format = 2;
    bool m_empty = true;
    bool m_weak = false;
    int m_level = 0;
    // reservedHeight's last answer and the width it was for.
    mutable int m_reservedWidth = -1;
    mutable int m_reserved = 0;
};
