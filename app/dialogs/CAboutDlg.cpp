/*
 * Builds the about box: a picture beside the name, the version and two links, with an OK button
 * below. The links open their own targets; the dialog itself only handles OK.
 */
#include "app/dialogs/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CIconSet.h"
#include "app/controls/CLinkStatic.h"

CAboutDlg::CAboutDlg(const DLLang& language, QWidget* parent) : CDialogBase(language, parent)
{
    QString caption = translate(u"ID_MENU_HELP_APPABOUT");
    // Makes a window title of the menu entry: "&About..." becomes "About".
    caption.remove(QLatin1Char('&'));
    if (caption.endsWith(QStringLiteral("...")))
        caption.chop(3);
    setWindowTitle(caption);

    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(CIconSet::instance().pixmap(CIconSet::kArchive, 32));
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture);

    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(QStringLiteral("Kestrova Pro"), this);
    // Starts from the label's own font, so that only the weight changes.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    texts->addWidget(new QLabel(QString::fromLatin1(kVersion), this));
    const QString mail = QString::fromLatin1(kSupportAddress);
    // Shows the part after the colon, "name@host" for "mailto:name@host". Without a colon
    // indexOf() gives -1, and mid(0) keeps the whole text.
    m_mail = new CLinkStatic(mail.mid(mail.indexOf(QLatin1Char(':')) + 1), mail, this);
    m_mail->setUnderline(1);
    texts->addWidget(m_mail);
    const QString web = QString::fromLatin1(kWebAddress);
    m_web = new CLinkStatic(web, web, this);
    m_web->setUnderline(1);
    texts->addWidget(m_web);
    top->addLayout(texts, 1);
    contentLayout()->addLayout(top);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(translate(u"ID_BTN_OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout()->addWidget(buttons);
    // Enter presses OK: the box opens with the focus on it; the links are
    // reached with Tab (and opened with Enter or Space there).
    ok->setDefault(true);
    ok->setFocus(Qt::OtherFocusReason);
    // Each call links one pair, which together give the order OK, mail, web.
    setTabOrder(ok, m_mail);
    setTabOrder(m_mail, m_web);
}
