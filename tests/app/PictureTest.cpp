/*
 * Checks CPictureBitmap's decoding and painting, the control that shows such a bitmap, the
 * size-limited encoder of CImageFieldBar, and the item view's reaction to a broken picture. Apart
 * from the JBIG bytes, the input is made at run time: quarters draws a known image, encoded turns
 * it into file bytes, and the tests decode these and look at sizes or single pixels. Qt Test runs
 * initTestCase first and feeds the rows of a _data function to the test of the same name. The
 * tests share no objects, so they do not depend on each other's order.
 */
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "Common/DataLib/ErrorCode.h"
#include "app/CommandId.h"
#include "app/CCommandTable.h"
#include "app/views/CImageFieldBar.h"
#include "app/CPictureBitmap.h"
#include "app/views/CPictureStatic.h"
#include "tests/app/ItemViewTestSupport.h"

using namespace itemtest;

namespace {

// A JBIG (T.82) file of 40 x 20 pixels made with JBIG-KIT's encoder: a
// black frame and a black line from (0, 0) to (38, 19), two pixels to the
// right per line down.
const unsigned char kJbig[] = {
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00,
    0x03, 0x1c, 0xf4, 0xce, 0x80, 0xff, 0x02, 0x86, 0x09, 0xab, 0x10, 0x60, 0xff, 0x02, 0x00, 0x01, 0xff, 0x02,
    0xff, 0x02, 0xff, 0x02, 0xff, 0x02, 0xff, 0x02, 0xff, 0x02, 0xff, 0x02, 0x4d, 0xce, 0xff, 0x02,
};

// Quarters in four colours, so that both copying and stretching show.
QImage quarters(int width, int height)
{
    // The new image has undefined pixels, so the four rectangles must cover it completely. The
    // right and lower ones take what the integer division leaves: a width of 5 splits into 2 and
    // 3.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

QByteArray encoded(const QImage& image, const char* format)
{
    // The buffer writes straight into this array, which is returned as the file's bytes. The
    // writer's result is not passed on, so an array that stays empty is the caller's only sign
    // that nothing was written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// Compares red, green and blue separately and ignores alpha. Scaling may blend neighbouring
// pixels, so a difference of up to 39 per channel passes: (230, 12, 5) is near pure red, while
// green is 255 away in two channels.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

} // namespace

// Decoding pictures of image fields, painting them, and how the item view
// deals with one it cannot decode.
class PictureTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodesTheFiveFormats_data();
    void decodesTheFiveFormats();
    void refusesWhatIsNoPicture_data();
    void refusesWhatIsNoPicture();
    void jbigPixelsAreBlackOnWhite();
    void paintsNaturalOrStretched();
    void pictureControlPaintsToItsSize();
    void encodeWithinShrinksUntilItFits();
    void undecodablePictureShowsMessageAndNoPicture();
};

void PictureTest::initTestCase()
{
    // Sends QStandardPaths to separate test locations, so that the tests do not touch the user's
    // own data. It has to happen before a test asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
}

void PictureTest::decodesTheFiveFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    const QImage image = quarters(64, 48);
    QTest::newRow("png") << encoded(image, "png") << QSize(64, 48);
    QTest::newRow("jpeg") << encoded(image, "jpeg") << QSize(64, 48);
    QTest::newRow("bmp") << encoded(image, "bmp") << QSize(64, 48);
    QTest::newRow("tiff") << encoded(image, "tiff") << QSize(64, 48);
    // The length is given explicitly because the data contains zero bytes; read as a C string it
    // would end at its first byte.
    QTest::newRow("jbig") << QByteArray(reinterpret_cast<const char*>(kJbig), sizeof kJbig) << QSize(40, 20);
    // The widest picture accepted; its counterpart with 10001 is among the refused ones. The
    // pixels are left undefined, since only the size is compared.
    QTest::newRow("10000 wide") << encoded(QImage(10000, 1, QImage::Format_Mono), "png") << QSize(10000, 1);
}

void PictureTest::decodesTheFiveFormats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    // Stops here if the encoder produced nothing, so that a missing image format plugin is not
    // mistaken for a decoding error.
    QVERIFY(!bytes.isEmpty());
    CPictureBitmap picture;
    QCOMPARE(picture.decode(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
             int(DL_OK));
    QCOMPARE(QSize(picture.width(), picture.height()), size);
    QVERIFY(!picture.isNull());
}

void PictureTest::refusesWhatIsNoPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray png = encoded(quarters(64, 48), "png");
    // The cut files keep their beginning, so a decoder may recognise the format and must still
    // fail on the missing rest.
    QByteArray cut = png.left(png.size() / 3);
    QByteArray jbigCut(reinterpret_cast<const char*>(kJbig), 24);
    QTest::newRow("text") << QByteArray("this is not a picture at all, just words");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("png cut short") << cut;
    QTest::newRow("jbig cut short") << jbigCut;
    // One pixel over the limit, once in width and once in height. The other side is 1, so only the
    // length of a side can be the reason for refusing, not the number of pixels.
    QTest::newRow("10001 wide") << encoded(QImage(10001, 1, QImage::Format_Mono), "png");
    QTest::newRow("10001 high") << encoded(QImage(1, 10001, QImage::Format_Mono), "bmp");
    // Qt reads GIF too, but image fields offer only the five formats.
    QTest::newRow("gif") << encoded(quarters(8, 8), "gif");
}

void PictureTest::refusesWhatIsNoPicture()
{
    QFETCH(QByteArray, bytes);
    CPictureBitmap picture;
    // A picture decoded before is gone after a failed decode.
    const QByteArray good = encoded(quarters(8, 8), "png");
    QCOMPARE(picture.decode(reinterpret_cast<const uint8_t*>(good.constData()), static_cast<size_t>(good.size())),
             int(DL_OK));
    // The same code is expected for every row, whatever made the decoding fail.
    QCOMPARE(picture.decode(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
             int(DL_BAD_PICTURE));
    QVERIFY(picture.isNull());
    QCOMPARE(picture.width(), 0);
    QCOMPARE(picture.height(), 0);
}

void PictureTest::jbigPixelsAreBlackOnWhite()
{
    const QImage image = CPictureBitmap::decodeImage(kJbig, sizeof kJbig);
    QCOMPARE(image.size(), QSize(40, 20));
    // The line runs along x = 2y, so (2, 1) and (20, 10) lie on it and the pixels to their right
    // do not. Swapped colours or a shift by one pixel would show. The corner (39, 19) is black
    // because of the frame, as the line ends at (38, 19).
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(2, 1)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(3, 1)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(20, 10)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(21, 10)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(39, 19)), QColor(Qt::black));
}

void PictureTest::paintsNaturalOrStretched()
{
    const QByteArray bytes = encoded(quarters(40, 20), "png");
    CPictureBitmap picture;
    QCOMPARE(picture.decode(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
             int(DL_OK));
    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        // The painter lives in its own block, so that painting has ended before the pixels are
        // read.
        QPainter painter(&target);
        picture.paint(painter, 5, 5);          // natural size
        picture.paint(painter, 0, 40, 80, 60); // stretched
    }
    // At natural size the picture covers x 5 to 44 and y 5 to 24, and unscaled pixels must match
    // exactly. Stretched, it covers x 0 to 79 and y 40 to 99 with the colours meeting near x 40
    // and y 70; the samples there stay clear of the seams and need only be near.
    QCOMPARE(QColor(target.pixel(5, 5)), QColor(Qt::red));
    QCOMPARE(QColor(target.pixel(44, 24)), QColor(Qt::white));
    QCOMPARE(QColor(target.pixel(45, 25)), QColor(Qt::black)); // nothing beyond 40 x 20
    QVERIFY(near(QColor(target.pixel(2, 42)), Qt::red));
    QVERIFY(near(QColor(target.pixel(77, 42)), Qt::green));
    QVERIFY(near(QColor(target.pixel(2, 97)), Qt::blue));
    QVERIFY(near(QColor(target.pixel(77, 97)), Qt::white));
}

void PictureTest::pictureControlPaintsToItsSize()
{
    const QByteArray bytes = encoded(quarters(400, 300), "png");
    auto picture = std::make_unique<CPictureBitmap>();
    QCOMPARE(picture->decode(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
             int(DL_OK));
    CPictureStatic control;
    // The control takes over the bitmap and the local pointer is null afterwards, so the last
    // check goes through control.picture().
    control.setPicture(std::move(picture));
    control.resize(200, 150);
    const QImage shot = control.grab().toImage();
    QCOMPARE(shot.size(), QSize(200, 150));
    QVERIFY(near(shot.pixelColor(2, 2), Qt::red));
    QVERIFY(near(shot.pixelColor(197, 2), Qt::green));
    QVERIFY(near(shot.pixelColor(2, 147), Qt::blue));
    QVERIFY(near(shot.pixelColor(197, 147), Qt::white));
    // Painting at half size leaves the decoded picture at its full 400 pixels.
    QCOMPARE(control.picture()->width(), 400);
}

void PictureTest::encodeWithinShrinksUntilItFits()
{
    // Noise does not compress: the first JPEG is far too large.
    QImage noise(1200, 800, QImage::Format_RGB32);
    // The fixed seed gives the same noise in every run.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        // A row of this format holds one QRgb per pixel. The mask keeps 24 random colour bits, and
        // the top byte is set to opaque.
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    // For 960000 pixels the limit leaves fewer than 2 bits each, which noise cannot be squeezed
    // into at full size.
    const QByteArray bytes = CImageFieldBar::encodeWithin(noise, 200000);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes.size() <= 200000);
    const QImage back = CPictureBitmap::decodeImage(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                    static_cast<size_t>(bytes.size()));
    QVERIFY(!back.isNull());
    // 1200 x 800 gives 2400 - 2400 = 0. The tolerance allows for rounding to whole pixels: 334 x
    // 222 gives 668 - 666 = 2.
    QVERIFY(qAbs(back.width() * 2 - back.height() * 3) <= 3); // 3:2 kept
    // A null image has nothing to encode and yields empty bytes.
    QVERIFY(CImageFieldBar::encodeWithin(QImage(), 200000).isEmpty());
}

void PictureTest::undecodablePictureShowsMessageAndNoPicture()
{
    apptest::Environment env;
    const QString archive = env.documents() + QStringLiteral("cards.arch");
    // A file that claims to be a PNG but is not one.
    const QString bad = env.path(QStringLiteral("photo.png"));
    {
        // The file is closed at the end of this block, so its bytes are on disk before the archive
        // is made with it.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG but nothing of a picture follows");
    }
    QVERIFY(makeArchive(archive, bad));
    frametest::Session session(env, archive, {}, QSize(900, 700));
    CViewItem* view = showItem(*session.frame(), kFull);
    QVERIFY(view != nullptr);
    // Other messages may have been shown as well; on failure all of them are printed, joined by a
    // bar.
    QVERIFY2(CPrompt::shownMessages().contains(QStringLiteral("error during getFileAsImage. error number: 36")),
             qPrintable(CPrompt::shownMessages().join(QLatin1Char('|'))));
    const CViewItem::ItemViewRow* photo = rowOf(*view, kPhoto);
    QVERIFY(photo != nullptr);
    // The row itself remains, with its label but without a control for the value.
    QVERIFY(photo->value == nullptr);
    QVERIFY(photo->label != nullptr);
    // Laid out as a row without a picture: one line high.
    const CViewItem::ItemViewRow* number = rowOf(*view, kNumber);
    QCOMPARE(number->valueTop - photo->labelTop, kFontSize + 10);
}

QTEST_MAIN(PictureTest)
#include "PictureTest.moc"
