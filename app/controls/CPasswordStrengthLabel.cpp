/*
 * Turns the text of a watched field into a coloured line about its strength. Every change of the
 * field or the format runs refresh(), which estimates the text, derives level and warning from the
 * guessing time, and sets the label's text. Apart from that, the height is worked out from the
 * longest texts possible, not the current one, and cached for one width until the font changes.
 * Layouts get it through heightForWidth(), and resizeEvent() makes it the minimum height.
 */
#include "app/controls/CPasswordStrengthLabel.h"

#include <QByteArray>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QResizeEvent>
#include <algorithm>
#include <string_view>

#include "Common/DataLib/DLLang.h"
#include "Common/DataLib/PasswordStrength.h"
#include "Common/DataLib/SecureWipe.h"
#include "app/TextConversion.h"

namespace {

constexpr double kYear = 365.0 * 24 * 3600;
// Indexed by m_level, so the order must match the levels 0 to 4.
const char16_t* const kLevels[] = {u"STR_STRENGTH_0", u"STR_STRENGTH_1", u"STR_STRENGTH_2", u"STR_STRENGTH_3",
                                   u"STR_STRENGTH_4"};

} // namespace

CPasswordStrengthLabel::CPasswordStrengthLabel(const DLLang& language, QWidget* parent)
    : QLabel(parent), m_language(language)
{
    setObjectName(QStringLiteral("passwordStrength"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wide enough for the estimate to read as sentences, not a column.
    setMinimumWidth(360);
    refresh();
}

void CPasswordStrengthLabel::watch(QLineEdit* field)
{
    m_field = field;
    connect(field, &QLineEdit::textChanged, this, &CPasswordStrengthLabel::refresh);
    // Takes in text that the field already holds, for which no change signal will come.
    refresh();
}

void CPasswordStrengthLabel::setFormat(int format)
{
    // Any value other than 1 counts as 2.
    m_format = format == 1 ? 1 : 2;
    refresh();
}

QString CPasswordStrengthLabel::translate(const char16_t* key) const
{
    return toQString(m_language.translate(key));
}

QString CPasswordStrengthLabel::durationText(const DLLang& language, double seconds)
{
    using Duration = PasswordStrength::Duration;
    // One and many of each unit, in the order of Duration::Unit.
    static const char16_t* const kKeys[][2] = {
        {u"STR_DURATION_UNDERSECOND", u"STR_DURATION_UNDERSECOND"},
        {u"STR_DURATION_SECOND", u"STR_DURATION_SECONDS"},
        {u"STR_DURATION_MINUTE", u"STR_DURATION_MINUTES"},
        {u"STR_DURATION_HOUR", u"STR_DURATION_HOURS"},
        {u"STR_DURATION_DAY", u"STR_DURATION_DAYS"},
        {u"STR_DURATION_MONTH", u"STR_DURATION_MONTHS"},
        {u"STR_DURATION_YEAR", u"STR_DURATION_YEARS"},
        {u"STR_DURATION_CENTURIES", u"STR_DURATION_CENTURIES"},
    };
    const Duration time = PasswordStrength::duration(seconds);
    // A count of 1 picks the first key of the pair, any other count the second.
    const QString text = toQString(language.translate(kKeys[time.unit][time.count == 1 ? 0 : 1]));
    // Some texts may carry no number; arg() is called only where there is a place for it.
    return text.contains(QLatin1String("%1")) ? text.arg(time.count) : text;
}

void CPasswordStrengthLabel::refresh()
{
    double seconds = 0;
    const double rate =
        m_format == 2 ? PasswordStrength::strongGuessesPerSecond : PasswordStrength::compatibleGuessesPerSecond;
    m_empty = !m_field || m_field->text().isEmpty();
    m_weak = false;
    if (!m_empty) {
        QByteArray utf8 = m_field->text().toUtf8();
        const PasswordStrength strength =
            PasswordStrength::estimate(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
        // The estimate reads these bytes through a view, so they can be overwritten only once it
        // has returned.
        secureWipe(utf8.data(), static_cast<size_t>(utf8.size()));
        m_weak = strength.isWeak(rate);
        seconds = strength.secondsToGuess(rate);
    }
    // The first match wins. Under an hour gives 0; otherwise a weak password gives 1, however long
    // the time. For one that is not weak, 50 years gives 2, 5000 years 3 and two million years 4.
    // An empty field keeps seconds at 0 and so gets level 0.
    m_level = seconds < 3600 ? 0 : m_weak ? 1 : seconds < 100 * kYear ? 2 : seconds < 1e6 * kYear ? 3 : 4;

    // A weak password's lines in the error colour, others in the dialog's.
    setStyleSheet(m_weak ? QStringLiteral("color: #b00020;") : QString());
    if (m_empty) {
        setText(QString());
        return;
    }
    const QString formatName = translate(m_format == 2 ? u"STR_FORMAT_STRONG" : u"STR_FORMAT_COMPATIBLE");
    QString line =
        translate(u"STR_STRENGTH_LINE").arg(translate(kLevels[m_level]), durationText(m_language, seconds), formatName);
    if (m_weak)
        line += QLatin1Char('\n') + translate(u"STR_STRENGTH_WEAK");
    setText(line);
}

int CPasswordStrengthLabel::reservedHeight(int width) const
{
    if (width == m_reservedWidth)
        return m_reserved;
    // The longest of every word for the level, the time and the format, with
    // the warning; as QLabel measures its own text.
    static const double kTimes[] = {0.5, 59, 59 * 60.0, 23 * 3600.0, 29 * 86400.0, 11 * 30 * 86400.0, 99 * kYear, 1e12};
    const QMargins margins = contentsMargins();
    // The width left for text once the margins on both sides are taken off, at least 1 so that the
    // rectangle below stays valid.
    const int room = std::max(1, width - margins.left() - margins.right() - 2 * margin());
    const QFontMetrics metrics(font());
    const QString warning = translate(u"STR_STRENGTH_WEAK");
    int tallest = 0;
    for (const char16_t* level : kLevels) {
        for (const char16_t* format : {u"STR_FORMAT_STRONG", u"STR_FORMAT_COMPATIBLE"}) {
            for (const double seconds : kTimes) {
                const QString text = translate(u"STR_STRENGTH_LINE")
                                         .arg(translate(level), durationText(m_language, seconds), translate(format)) +
                                     QLatin1Char('\n') + warning;
                // The rectangle's height is merely ample; the wrapped text decides the height that
                // comes back.
                tallest = std::max(tallest, metrics
                                                .boundingRect(QRect(0, 0, room, 100000),
                                                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text)
                                                .height());
            }
        }
    }
    // Remembers only the latest width; another width measures all the combinations again.
    m_reservedWidth = width;
    m_reserved = tallest + margins.top() + margins.bottom() + 2 * margin();
    return m_reserved;
}

int CPasswordStrengthLabel::heightForWidth(int width) const
{
    return std::max(QLabel::heightForWidth(width), reservedHeight(width));
}

void CPasswordStrengthLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The cached height was measured with the old font; -1 makes the next call measure anew.
    if (event->type() == QEvent::FontChange)
        m_reservedWidth = -1;
}

void CPasswordStrengthLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // A window made narrower than it was laid out for still shows every
    // line: the label's minimum height follows its width once it is shown.
    if (isVisible() && event->size().width() != event->oldSize().width()) {
        // A new minimum height can cause another resize, but one that leaves the width alone stops
        // at the test above, so this does not go round in circles.
        const int wanted = heightForWidth(event->size().width());
        if (wanted != minimumHeight())
            setMinimumHeight(wanted);
    }
}
