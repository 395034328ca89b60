/*
 * Draws a one-time code with its countdown and copies the code on a click. The constructor parses
 * the URI once into m_code; from then on refresh asks m_code for the code and the seconds left at
 * the current time and writes them into the labels, while paintEvent draws the ring from the
 * stored m_secondsLeft. A timer runs refresh once a second for codes that depend on the time, but
 * not for a counter code. When parsing fails, m_valid is false and the label carries the error
 * text instead.
 */
#include "app/views/COneTimeCodeView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <ctime>

#include "Common/DataLib/SecureWipe.h"
#include "app/CSecretClipboard.h"

namespace {

COneTimeCodeView::Clock& clockSource()
{
    static COneTimeCodeView::Clock source;
    return source;
}

constexpr int kRing = 16;

} // namespace

COneTimeCodeView::COneTimeCodeView(const QString& value, const QFont& font, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("oneTimeCode"));
    QByteArray bytes = value.toUtf8();
    const OneTimeCode::ParseResult parsed =
        OneTimeCode::parse(std::string_view(bytes.constData(), bytes.size()), m_code);
    // parse reads this UTF-8 buffer through a view, so it is overwritten only after the call has
    // returned.
    secureWipe(bytes.data(), static_cast<size_t>(bytes.size()));
    m_valid = parsed == OneTimeCode::Ok;
    if (!m_valid)
        m_error = QString::fromUtf8(OneTimeCode::parseResultText(parsed));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kRing + 6, 0, 0, 0);
    layout->setSpacing(4);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("oneTimeCodeText"));
    QFont codeFont = font;
    codeFont.setBold(true);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_label->setFont(m_valid ? codeFont : font);
    m_label->setCursor(m_valid ? Qt::PointingHandCursor : Qt::ArrowCursor);
    layout->addWidget(m_label);
    m_seconds = new QLabel(this);
    m_seconds->setObjectName(QStringLiteral("oneTimeCodeSeconds"));
    m_seconds->setFont(font);
    QPalette grey = m_seconds->palette();
    grey.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    m_seconds->setPalette(grey);
    layout->addWidget(m_seconds);
    m_copy = new QToolButton(this);
    m_copy->setObjectName(QStringLiteral("oneTimeCodeCopy"));
    m_copy->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-copy"), style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    m_copy->setAutoRaise(true);
    m_copy->setEnabled(m_valid);
    m_copy->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_copy);
    layout->addStretch(1);
    connect(m_copy, &QToolButton::clicked, this, &COneTimeCodeView::copyCode);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &COneTimeCodeView::refresh);
    if (m_valid && m_code.type() != OneTimeCode::Hotp)
        m_timer.start();
    refresh();
}

void COneTimeCodeView::setClock(Clock clock)
{
    // The clock is shared by every view of this class; a view already on screen picks it up at its
    // next refresh.
    clockSource() = std::move(clock);
}

int64_t COneTimeCodeView::now() const
{
    return clockSource() ? clockSource()() : static_cast<int64_t>(std::time(nullptr));
}

QString COneTimeCodeView::code() const
{
    // Worked out anew from the clock, not read from the label, so the result has no space in it
    // and may already be the next code when a period has just ended.
    return m_valid ? QString::fromStdString(m_code.currentCode(now())) : QString();
}

QString COneTimeCodeView::shownText() const
{
    return m_label->text();
}

int COneTimeCodeView::secondsLeft() const
{
    return m_secondsLeft;
}

void COneTimeCodeView::refresh()
{
    if (!m_valid) {
        m_label->setText(m_error);
        m_seconds->clear();
        m_secondsLeft = 0;
        update();
        return;
    }
    const int64_t t = now();
    QString text = QString::fromStdString(m_code.currentCode(t));
    // "123 456", "1234 5678": easier to read and type.
    if (text.size() >= 6 && m_code.type() != OneTimeCode::Steam)
        text.insert(text.size() / 2, QLatin1Char(' '));
    m_label->setText(text);
    m_secondsLeft = m_code.secondsLeft(t);
    m_seconds->setText(m_code.type() == OneTimeCode::Hotp
                           ? QStringLiteral("#%1").arg(static_cast<qulonglong>(m_code.counter()))
                           : QStringLiteral("%1 s").arg(m_secondsLeft));
    update();
}

bool COneTimeCodeView::copyCode()
{
    const QString current = code();
    if (current.isEmpty() || !CSecretClipboard::instance().copy(current))
        return false;
    emit copied();
    return true;
}

QSize COneTimeCodeView::sizeHint() const
{
    const QSize label = m_label->sizeHint();
    // Repeats the constructor's layout: 22 pixels of left margin for the ring, then label, seconds
    // and button with 4 between them. A change to the margins or the spacing there has to be made
    // here as well.
    return {kRing + 6 + label.width() + 4 + m_seconds->sizeHint().width() + 4 + m_copy->sizeHint().width(),
            std::max(label.height(), kRing)};
}

void COneTimeCodeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_valid) {
        copyCode();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void COneTimeCodeView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_valid || m_code.type() == OneTimeCode::Hotp)
        return;
    // The ring: the share of the period still left, shrinking clockwise;
    // red in the last five seconds.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = (height() - kRing) / 2;
    const QRectF ring(2, top + 1, kRing - 2, kRing - 2);
    painter.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 2));
    painter.drawEllipse(ring);
    const int period = std::max(1, m_code.period());
    // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise. With 10 of 30
    // seconds left the span is -(360 * 16 * 10 / 30) = -1920, a third of the circle, starting at
    // the top (90 * 16).
    const int span = -static_cast<int>(360.0 * 16 * m_secondsLeft / period);
    painter.setPen(QPen(m_secondsLeft <= 5 ? QColor(0xC0, 0x39, 0x2B) : QColor(0x2E, 0x6F, 0x6F), 2));
    painter.drawArc(ring, 90 * 16, span);
}
