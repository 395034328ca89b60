/*
 * Puts the question together in the constructor: a picture and wrapped text above two buttons.
 * Each button ends the dialog through done() with its own code, so the caller learns the choice
 * from the dialog's result, and nothing is saved or switched off here.
 */
#include "app/dialogs/CAutoSaveDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CAutoSaveDlg::CAutoSaveDlg(const DLLang& language, QWidget* parent) : CDialogBase(language, parent)
{
    setObjectName(QStringLiteral("autoSaveDialog"));
    setWindowTitle(translate(u"STR_CAPTION_AUTOSAVE"));

    auto* picture = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto* text = new QLabel(translate(u"ID_BTN_STATIC_INFO"), this);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("autoSaveText"));
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0);
    top->addWidget(text, 1);
    contentLayout()->addLayout(top);

    m_turnOff = new QPushButton(translate(u"ID_BTN_TURNOFF"), this);
    m_turnOff->setObjectName(QStringLiteral("turnOffButton"));
    m_saveAs = new QPushButton(translate(u"ID_BTN_SAVEAS"), this);
    m_saveAs->setObjectName(QStringLiteral("saveAsButton"));
    // Enter chooses saving, so autosave is not turned off by a stray key press.
    m_saveAs->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_turnOff);
    buttons->addStretch(1);
    buttons->addWidget(m_saveAs);
    contentLayout()->addSpacing(6);
    contentLayout()->addLayout(buttons);
    // The codes 3 and 4 stay apart from QDialog's own Rejected (0) and Accepted (1), which lets
    // the caller tell closing from either button.
    connect(m_saveAs, &QPushButton::clicked, this, [this] { done(SaveAs); });
    connect(m_turnOff, &QPushButton::clicked, this, [this] { done(TurnOff); });

    setOkButtonMode(OkButtonUnchanged);
    setMinimumWidth(340);
}
