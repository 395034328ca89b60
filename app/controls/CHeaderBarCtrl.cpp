/*
 * Lays out a fixed bar with one drop-down button and turns its menu into command numbers. Each
 * opening of the menu first empties it and sends the button's command, so that a listener can fill
 * it within that signal; a chosen entry then sends the number stored in its data. The last icon
 * number is kept, so that a new icon source can redraw the button.
 */
#include "app/controls/CHeaderBarCtrl.h"

#include <QAction>
#include <QMenu>
#include <QSizePolicy>
#include <QToolButton>

#include "app/CIconSet.h"

CHeaderBarCtrl::CHeaderBarCtrl(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("headerBar"));
    setWindowTitle(QStringLiteral("Header Bar Control"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("headerBarPathMenu"));
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("headerBarButton"));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setAutoRaise(true);
    m_button->setMenu(m_menu);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(13);
    bold.setBold(true);
    m_button->setFont(bold);
    addWidget(m_button);

    // The rest of the bar stays blank.
    auto* blank = new QWidget(this);
    blank->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(blank);

    m_iconSource = [](int number) { return CIconSet::instance().icon(number); };

    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        // The old entries go before the signal; cleared afterwards, the menu would lose what the
        // listener has just added.
        m_menu->clear();
        emit commandRequested(kButtonCommand);
    });
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) {
        bool ok = false;
        const int command = action->data().toInt(&ok);
        // An action whose data holds no number leaves ok false and sends nothing.
        if (ok)
            emit commandRequested(command);
    });
}

void CHeaderBarCtrl::setIconSource(std::function<QIcon(int)> source)
{
    m_iconSource = std::move(source);
    // The number starts at -1, which stands for no icon until setButton gives one.
    if (m_iconNumber >= 0)
        m_button->setIcon(m_iconSource ? m_iconSource(m_iconNumber) : QIcon());
}

void CHeaderBarCtrl::setButton(const QString& text, int iconNumber)
{
    m_iconNumber = iconNumber;
    // "&" in a category name is text, not an access key.
    QString shown = text;
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    m_button->setText(shown);
    m_button->setIcon(m_iconSource && iconNumber >= 0 ? m_iconSource(iconNumber) : QIcon());
}

QString CHeaderBarCtrl::buttonText() const
{
    QString text = m_button->text();
    // Undoes the doubling in setButton: "R&D" is held as "R&&D" and comes back as "R&D".
    text.replace(QLatin1String("&&"), QLatin1String("&"));
    return text;
}
