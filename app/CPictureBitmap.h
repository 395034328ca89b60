#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstddef>
#include <cstdint>

class QPainter;

// A picture of an image field decoded for the screen. The bytes of a JPEG,
// PNG, TIFF, BMP or JBIG file go in; a bitmap of the screen's colour depth
// with its width and height comes out, at its natural size (100 %). Pictures
// wider or taller than kMaxSide pixels are refused.
class CPictureBitmap {
public:
    static constexpr int kMaxSide = 10000;

    CPictureBitmap() = default;
    explicit CPictureBitmap(const QString& name) : m_name(name) {}
    virtual ~CPictureBitmap();
    CPictureBitmap(const CPictureBitmap&) = delete;
    CPictureBitmap& operator=(const CPictureBitmap&) = delete;

    // Decodes an in-memory picture file, replacing the previous bitmap.
    // 0 on success; 36 (undecodable picture) when the bytes are no picture
    // of the five formats, are damaged, or exceed kMaxSide; the object is
    // then empty.
    [[nodiscard]] int decode(const uint8_t* bytes, size_t length);

    // Decodes without keeping the result: the picture as an image, or a null
    // image (for re-encoding a picture that is too large).
    static QImage decodeImage(const uint8_t* bytes, size_t length);

    bool isNull() const noexcept { return m_bitmap.isNull(); }
    int width() const noexcept { return m_width; }
    int height() const noexcept { return m_height; }
    const QString& name() const noexcept { return m_name; }
    const QPixmap& bitmap() const noexcept { return m_bitmap; }

    // w = h = -1 copies the picture at its natural size to (x, y); any other
    // w, h stretches the whole picture into the rectangle (x, y, w, h).
    void paint(QPainter& target, int x, int y, int w = -1, int h = -1) const;

private:
    QString m_name;
    QPixmap m_bitmap;
    // The origin of drawing inside the bitmap (0, 0 after every decode).
    int m_originX = 0;
    int m_originY = 0;
    int m_width = 0;
    int m_height = 0;
};
