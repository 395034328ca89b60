#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "app/dialogs/CPropertyPageBase.h"

class CSoundPlayer;
class Item;
class QLabel;
class QPushButton;

// The Sound page of the item properties: the item's sound by name, Insert
// (choose a .wav file), Remove, and Play and Stop to listen. The choice is
// written when the sheet is confirmed and the shared question is answered
// Yes: the old sound is removed from the item, and a newly chosen file is
// stored in the archive (at most 500000 bytes) as the item's sound.
class CPropertyPageItemSound : public CPropertyPageBase {
    Q_OBJECT
public:
    explicit CPropertyPageItemSound(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CPropertyPageItemSound() override;

    void setItemId(int32_t itemId) noexcept { m_itemId = itemId; }
    int32_t itemId() const noexcept { return m_itemId; }

    void onInitPage() override;
    bool onConfirm() override;
    void onCancelPage() override;

    // The button actions.
    void insertSound();
    void removeSound();
    void play();
    void stop();

    QLabel* nameLabel() const noexcept { return m_soundName; }
    QPushButton* insertButton() const noexcept { return m_insert; }
    QPushButton* removeButton() const noexcept { return m_remove; }
    QPushButton* playButton() const noexcept { return m_play; }
    QPushButton* stopButton() const noexcept { return m_stop; }
    // The file chosen with Insert (empty: none, or removed again).
    const QString& newSoundPath() const noexcept { return m_newPath; }

private:
    Item* item() const;
    void setHasSound(bool hasSound);

    int32_t m_itemId = 0;
    QString m_newPath;
    QLabel* m_soundName = nullptr;
    QLabel* m_nameTitle = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_stop = nullptr;
    std::unique_ptr<CSoundPlayer> m_player;
};
