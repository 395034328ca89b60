#include "app/CPictureBitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

// JBIG-KIT's header declares C functions without saying so.
extern "C" {
#include <jbig.h>
}

#include <cstring>
#include <memory>
#include <vector>

#include "Common/DataLib/ErrorCode.h"

namespace {

// The largest decoded image Qt's readers may allocate: a kMaxSide square at
// 32 bits per pixel, in megabytes.
constexpr int kAllocationLimitMb =
    static_cast<int>((static_cast<long long>(CPictureBitmap::kMaxSide) * CPictureBitmap::kMaxSide * 4) >> 20) + 1;

bool fitsLimits(long long width, long long height)
{
    return width > 0 && height > 0 && width <= CPictureBitmap::kMaxSide && height <= CPictureBitmap::kMaxSide;
}

// JPEG, PNG, TIFF or BMP through Qt's image readers; the format is told by
// the content, and other formats Qt happens to read are not taken.
QImage decodeWithQt(const uint8_t* bytes, size_t length)
{
    const QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (format != "jpeg" && format != "png" && format != "tiff" && format != "bmp")
        return {};
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !fitsLimits(size.width(), size.height()))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull() || !fitsLimits(image.width(), image.height()))
        return {};
    return image;
}

struct JbigDecoder {
    jbg_dec_state state;
    JbigDecoder() { jbg_dec_init(&state); }
    ~JbigDecoder() { jbg_dec_free(&state); }
    JbigDecoder(const JbigDecoder&) = delete;
    JbigDecoder& operator=(const JbigDecoder&) = delete;
};

void collectMerged(unsigned char* start, size_t len, void* file)
{
    auto* out = static_cast<std::vector<unsigned char>*>(file);
    out->insert(out->end(), start, start + len);
}

// A JBIG (JBIG1, ITU T.82) picture with JBIG-KIT: one plane gives black on
// white, several planes a grey picture.
QImage decodeJbig(const uint8_t* bytes, size_t length)
{
    // The bi-level image header is 20 bytes: DL, D, P, a zero byte, then
    // the width and height (big-endian).
    if (length < 20 || bytes[3] != 0 || bytes[2] == 0 || bytes[2] > 8)
        return {};
    auto decoder = std::make_unique<JbigDecoder>();
    jbg_dec_maxsize(&decoder->state, CPictureBitmap::kMaxSide, CPictureBitmap::kMaxSide);
    // The decoder reads from a modifiable buffer of its own.
    std::vector<unsigned char> input(bytes, bytes + length);
    size_t used = 0;
    const int rc = jbg_dec_in(&decoder->state, input.data(), input.size(), &used);
    if (rc != JBG_EOK)
        return {};
    const unsigned long width = jbg_dec_getwidth(&decoder->state);
    const unsigned long height = jbg_dec_getheight(&decoder->state);
    if (!fitsLimits(static_cast<long long>(width), static_cast<long long>(height)))
        return {};
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const int planes = jbg_dec_getplanes(&decoder->state);
    if (planes == 1) {
        const unsigned char* plane = jbg_dec_getimage(&decoder->state, 0);
        if (plane == nullptr)
            return {};
        QImage image(w, h, QImage::Format_Mono);
        if (image.isNull())
            return {};
        // JBIG marks black pixels with 1; colour 1 of the table is black.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        const int rowBytes = (w + 7) / 8;
        for (int y = 0; y < h; ++y)
            std::memcpy(image.scanLine(y), plane + static_cast<size_t>(y) * rowBytes, static_cast<size_t>(rowBytes));
        return image;
    }
    std::vector<unsigned char> grey;
    grey.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    jbg_dec_merge_planes(&decoder->state, 1, &collectMerged, &grey);
    if (grey.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
        return {};
    QImage image(w, h, QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    const int top = (1 << planes) - 1;
    for (int y = 0; y < h; ++y) {
        uchar* line = image.scanLine(y);
        const unsigned char* source = grey.data() + static_cast<size_t>(y) * w;
        // Larger values are darker, as with one plane.
        for (int x = 0; x < w; ++x)
            line[x] = static_cast<uchar>(255 - (source[x] * 255) / top);
    }
    return image;
}

} // namespace

CPictureBitmap::~CPictureBitmap() = default;

QImage CPictureBitmap::decodeImage(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return {};
    QImage image = decodeWithQt(bytes, length);
    if (image.isNull())
        image = decodeJbig(bytes, length);
    return image;
}

int CPictureBitmap::decode(const uint8_t* bytes, size_t length)
{
    m_bitmap = QPixmap();
    m_width = 0;
    m_height = 0;
    m_originX = 0;
    m_originY = 0;
    const QImage image = decodeImage(bytes, length);
    if (image.isNull())
        return DL_BAD_PICTURE;
    // A pixmap has the screen's colour depth.
    m_bitmap = QPixmap::fromImage(image);
    if (m_bitmap.isNull())
        return DL_BAD_PICTURE;
    m_width = m_bitmap.width();
    m_height = m_bitmap.height();
    return DL_OK;
}

void CPictureBitmap::paint(QPainter& target, int x, int y, int w, int h) const
{
    if (m_bitmap.isNull())
        return;
    if (w == -1 && h == -1) {
        target.drawPixmap(QPoint(x, y), m_bitmap, QRect(m_originX, m_originY, m_width, m_height));
        return;
    }
    if (w <= 0 || h <= 0)
        return;
    target.setRenderHint(QPainter::SmoothPixmapTransform, true);
    target.drawPixmap(QRect(x, y, w, h), m_bitmap, QRect(m_originX, m_originY, m_width, m_height));
}
