/*
 * Lets the user choose, drop and listen to the sound of one item, and writes the choice only on
 * confirmation. Insert and Remove change just m_newPath, the shown name and the buttons, and mark
 * the page changed. On a changed page a filled m_newPath means replacement and an empty one means
 * removal, which is how onConfirm tells the two apart. Play takes its bytes from the pending file
 * if there is one, otherwise from the archive. The item is looked up by id on each use, so no
 * pointer to it is kept between calls.
 */
#include "app/dialogs/CPropertyPageItemSound.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaMenu.h"
#include "app/CPrompt.h"
#include "app/CSoundPlayer.h"
#include "app/TextConversion.h"

namespace {

// The largest sound file the archive takes.
constexpr qint64 kLargestSound = 500000;

} // namespace

CPropertyPageItemSound::CPropertyPageItemSound(CKestrovaMenu& document, QWidget* parent)
    : CPropertyPageBase(document, parent)
{
    setObjectName(QStringLiteral("soundPage"));
    auto* soundGroup = new QGroupBox(translate(u"STR_GR_SOUND"), this);
    m_nameTitle = new QLabel(translate(u"STR_SOUNDNAME"), soundGroup);
    m_soundName = new QLabel(soundGroup);
    m_soundName->setObjectName(QStringLiteral("soundName"));
    m_insert = new QPushButton(translate(u"ID_BTN_INS_SND"), soundGroup);
    m_insert->setObjectName(QStringLiteral("insertSound"));
    m_remove = new QPushButton(translate(u"ID_BTN_REM_SND"), soundGroup);
    m_remove->setObjectName(QStringLiteral("removeSound"));
    auto* soundGrid = new QGridLayout(soundGroup);
    soundGrid->addWidget(m_nameTitle, 0, 0);
    soundGrid->addWidget(m_soundName, 0, 1);
    soundGrid->setColumnStretch(1, 1);
    auto* soundButtons = new QHBoxLayout;
    soundButtons->addWidget(m_insert);
    soundButtons->addWidget(m_remove);
    soundButtons->addStretch(1);
    soundGrid->addLayout(soundButtons, 1, 0, 1, 2);

    auto* previewGroup = new QGroupBox(translate(u"STR_GR_PREVIEW"), this);
    m_play = new QPushButton(translate(u"ID_BTN_PLAY"), previewGroup);
    m_play->setObjectName(QStringLiteral("playSound"));
    m_stop = new QPushButton(translate(u"ID_BTN_STOP"), previewGroup);
    m_stop->setObjectName(QStringLiteral("stopSound"));
    auto* previewButtons = new QHBoxLayout(previewGroup);
    previewButtons->addWidget(m_play);
    previewButtons->addWidget(m_stop);
    previewButtons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(soundGroup);
    layout->addWidget(previewGroup);
    layout->addStretch(1);

    connect(m_insert, &QPushButton::clicked, this, &CPropertyPageItemSound::insertSound);
    connect(m_remove, &QPushButton::clicked, this, &CPropertyPageItemSound::removeSound);
    connect(m_play, &QPushButton::clicked, this, &CPropertyPageItemSound::play);
    connect(m_stop, &QPushButton::clicked, this, &CPropertyPageItemSound::stop);
}

// Defined here because the header only forward-declares CSoundPlayer, and the unique_ptr needs the
// complete type to delete it.
CPropertyPageItemSound::~CPropertyPageItemSound() = default;

Item* CPropertyPageItemSound::item() const
{
    return document().archive().itemById(m_itemId);
}

// Insert is left out on purpose: it depends on whether the item exists, not on whether there is a
// sound.
void CPropertyPageItemSound::setHasSound(bool hasSound)
{
    m_remove->setEnabled(hasSound);
    m_play->setEnabled(hasSound);
    m_stop->setEnabled(hasSound);
}

void CPropertyPageItemSound::onInitPage()
{
    // A path left over from an earlier use of the page would take precedence over the item's own
    // sound in play() and onConfirm().
    m_newPath.clear();
    Item* shown = item();
    const bool hasSound = shown && shown->soundId() != 0;
    m_soundName->setText(hasSound ? toQString(shown->soundName()) : translate(u"STR_NONE"));
    setHasSound(hasSound);
    m_insert->setEnabled(shown != nullptr);
}

void CPropertyPageItemSound::insertSound()
{
    const QString path =
        CPrompt::openFileName(this, translate(u"STR_GR_SOUND"), QString(), translate(u"STR_FILTER_WAV"));
    if (path.isEmpty())
        return;
    m_newPath = path;
    m_soundName->setText(QFileInfo(path).fileName());
    setHasSound(true);
    markChanged();
    // Needs m_newPath to be set already, or the old sound from the archive would be heard.
    play();
}

void CPropertyPageItemSound::removeSound()
{
    // Playback ends first, because setHasSound(false) disables the Stop button and a running sound
    // could no longer be stopped with it.
    stop();
    m_newPath.clear();
    m_soundName->setText(translate(u"STR_NONE"));
    setHasSound(false);
    markChanged();
}

void CPropertyPageItemSound::play()
{
    QByteArray bytes;
    if (!m_newPath.isEmpty()) {
        QFile file(m_newPath);
        // A file of exactly 500000 bytes still plays; one of 500001 bytes, or one that cannot be
        // opened, ends the call silently before anything is read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestSound)
            return;
        bytes = file.readAll();
    } else if (Item* shown = item()) {
        ByteBuffer content;
        if (shown->soundId() == 0 || document().archive().getFileContent(shown->sound(), content) != DL_OK)
            return;
        // QByteArray makes its own copy, so the bytes outlive the local buffer.
        bytes = QByteArray(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size()));
    }
    if (bytes.isEmpty())
        return;
    if (!m_player)
        m_player = std::make_unique<CSoundPlayer>();
    (void)m_player->play(bytes);
}

void CPropertyPageItemSound::stop()
{
    if (m_player)
        m_player->stop();
}

void CPropertyPageItemSound::onCancelPage()
{
    stop();
}

bool CPropertyPageItemSound::onConfirm()
{
    // The question is asked only for a changed page. Answering No returns true as well: nothing is
    // written and the page does not object to closing.
    if (!isChanged() || !askSaveChanges())
        return true;
    Item* shown = item();
    if (!shown)
        return true;
    stop();
    // The new file is stored first: when that fails the item keeps its old
    // sound and the page stays open.
    int32_t soundId = 0;
    // Without a new path soundId stays 0, so only the removal of the old sound below takes effect.
    if (!m_newPath.isEmpty()) {
        int code = DL_OK;
        soundId = document().archive().addSoundFile(toDLString(m_newPath), &code);
        if (soundId == 0 || code != DL_OK) {
            (void)CPrompt::message(this, QMessageBox::Warning, translate(u"STR_ERROR_INSWAV"), QMessageBox::Ok);
            activate();
            return false;
        }
    }
    if (shown->sound() != 0)
        (void)shown->removeSound();
    if (soundId != 0) {
        (void)shown->setSound(soundId);
        // The sound is the item's now; Play takes it from the archive.
        m_newPath.clear();
    }
    document().updateAllViews();
    return true;
}
