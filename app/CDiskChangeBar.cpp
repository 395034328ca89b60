/*
 * Builds a warning strip with a message and three buttons, hidden until showFor() fills in the
 * file and time. The buttons are wired straight to the bar's signals, so the bar itself neither
 * touches the file nor hides after a click; that is left to whoever receives the signal.
 */
#include "app/CDiskChangeBar.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>

#include "Common/DataLib/DLLang.h"
#include "app/TextConversion.h"

CDiskChangeBar::CDiskChangeBar(const DLLang& language, QWidget* parent) : QFrame(parent), m_language(language)
{
    setObjectName(QStringLiteral("diskChangeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Background and text colour are set together, so the text stays readable on the pale yellow
    // under a dark theme too. The background is painted only because autoFillBackground is on.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xCE));
    colours.setColor(QPalette::WindowText, QColor(0x3A, 0x2E, 0x00));
    setPalette(colours);

    auto* icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("diskChangeText"));
    m_text->setWordWrap(true);
    m_merge = new QPushButton(translate(u"ID_BTN_DISKBAR_MERGE"), this);
    m_merge->setObjectName(QStringLiteral("diskChangeMerge"));
    m_merge->setDefault(true);
    m_reload = new QPushButton(translate(u"ID_BTN_DISKBAR_RELOAD"), this);
    m_reload->setObjectName(QStringLiteral("diskChangeReload"));
    m_keep = new QPushButton(translate(u"ID_BTN_DISKBAR_KEEP"), this);
    m_keep->setObjectName(QStringLiteral("diskChangeKeep"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(icon, 0);
    // The text alone has a stretch factor, so it takes the spare width and the buttons keep to the
    // right.
    layout->addWidget(m_text, 1);
    layout->addWidget(m_merge);
    layout->addWidget(m_reload);
    layout->addWidget(m_keep);
    connect(m_merge, &QPushButton::clicked, this, &CDiskChangeBar::mergeRequested);
    connect(m_reload, &QPushButton::clicked, this, &CDiskChangeBar::reloadRequested);
    connect(m_keep, &QPushButton::clicked, this, &CDiskChangeBar::keepRequested);
    // An explicit hide keeps the bar hidden when its parent is shown; only show() brings it up.
    hide();
}

QString CDiskChangeBar::translate(const char16_t* key) const
{
    return toQString(m_language.translate(key));
}

void CDiskChangeBar::showFor(const QString& path, const QDateTime& modified)
{
    // The language may have changed since the bar was made.
    m_merge->setText(translate(u"ID_BTN_DISKBAR_MERGE"));
    m_reload->setText(translate(u"ID_BTN_DISKBAR_RELOAD"));
    m_keep->setText(translate(u"ID_BTN_DISKBAR_KEEP"));
    // An invalid time, as for a file whose date could not be read, is worded by a language entry
    // instead of an empty string.
    const QString when = modified.isValid() ? QLocale().toString(modified.toLocalTime(), QLocale::ShortFormat)
                                            : translate(u"STR_DISKBAR_JUSTNOW");
    // Both values go into one arg() call, which fills the places in a single pass: a file name
    // containing "%2" is not itself replaced by the time.
    m_text->setText(
        translate(u"STR_DISKBAR_TEXT").arg(QFileInfo(path).fileName().toHtmlEscaped(), when.toHtmlEscaped()));
    m_text->setToolTip(QDir::toNativeSeparators(path));
    show();
}
