/*
 * Builds a small frameless window that follows the progress of an archive's save. The constructor
 * registers the static callback with the dialog as its user data. Each report then runs from
 * progressCallback() through setProgress() to the bar.
 */
#include "app/dialogs/CProgressDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

#include "Common/DataLib/DataLib.h"

CProgressDlg::CProgressDlg(DataLib& archive, const DLLang& language, QWidget* parent)
    : CDialogBase(language, parent), m_archive(archive)
{
    setObjectName(QStringLiteral("progressDialog"));
    // A notice without caption or buttons.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(false);
    auto* label = new QLabel(translate(u"STR_DLGPROGRESS_STATIC"), this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    contentLayout()->addWidget(label);
    contentLayout()->addWidget(m_bar);
    setOkButtonMode(OkButtonUnchanged);
    setMinimumWidth(280);

    m_archive.setProgressCallback(&CProgressDlg::progressCallback);
    m_archive.setProgressUserData(this);
}

CProgressDlg::~CProgressDlg()
{
    // Another receiver may have registered itself since, so the settings are cleared only while
    // they still name this dialog. Otherwise the newer receiver would get no more reports.
    if (m_archive.progressUserData() == this) {
        m_archive.setProgressUserData(nullptr);
        m_archive.setProgressCallback(nullptr);
    }
}

void CProgressDlg::progressCallback(void* userData, int percent, const DLString& /*fileName*/)
{
    if (auto* dialog = static_cast<CProgressDlg*>(userData))
        dialog->setProgress(percent);
}

void CProgressDlg::setProgress(int percent)
{
    // Values outside the range are pulled in: 130 becomes 100 and -5 becomes 0. repaint() draws at
    // once, so the bar moves even while a caller keeps the event loop waiting.
    m_bar->setValue(std::clamp(percent, 0, 100));
    if (m_bar->isVisible())
        m_bar->repaint();
}

void CProgressDlg::reject()
{
    // Escape must not take the notice away while the save runs.
}

void CProgressDlg::paintEvent(QPaintEvent* event)
{
    CDialogBase::paintEvent(event);
    // Without a window frame the notice draws its own raised edge.
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}
