#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class CEditMy;
class CKestrovaMenu;
class Item;
class QImage;
class QToolButton;

// The three buttons beside an image field's name box in edit mode: insert a
// picture from a file, save the field's picture as a file, remove it. The
// bar works on one field of one item and keeps the name box in step.
//
// A picture file above kLargestPicture bytes cannot be stored as it is.
// With the PicResize setting on it is scaled down and stored as a JPEG that
// fits (held in memory until the next save writes it into the archive; no
// copy is ever written to disk); with the setting off it is refused with a
// message that says why.
class CImageFieldBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInsertId = 1124;
    static constexpr int kSaveAsId = 1125;
    static constexpr int kRemoveId = 1126;
    static constexpr qint64 kLargestPicture = 500000;
    static constexpr int kWidth = 61;
    static constexpr int kHeight = 20;

    // The document, the item and the name box must outlive the bar (the
    // item view destroys the bar with the name box).
    CImageFieldBar(CKestrovaMenu& document, int32_t itemId, int32_t fieldId, CEditMy* nameBox,
                   uint32_t backgroundColour, QWidget* parent = nullptr);

    int32_t fieldId() const noexcept { return m_fieldId; }
    QToolButton* button(int id) const;

    // The three actions (the buttons run them).
    void insertPicture();
    void savePictureAs();
    void removePicture();

    // JPEG bytes of the image, scaled down as far as needed to stay within
    // the limit; empty when that cannot be reached.
    static QByteArray encodeWithin(const QImage& image, qint64 limit);

signals:
    // A picture was inserted or removed.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Stores the chosen file as the field's picture: the file itself, or a
    // scaled-down copy made in memory. False (after a message) when it
    // cannot be stored.
    bool storePicture(Item& item, const QString& chosen);
    void updateButtons();

    CKestrovaMenu& m_document;
    int32_t m_itemId;
    int32_t m_fieldId;
    QPointer<CEditMy> m_nameBox;
    uint32_t m_background;
    QToolButton* m_insert = nullptr;
    QToolButton* m_saveAs = nullptr;
    QToolButton* m_remove = nullptr;
};
