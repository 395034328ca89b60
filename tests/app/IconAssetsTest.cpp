// The pictures of categories, items and commands come from SVG files. They
// must show what the pictures drawn by the program's earlier painting code
// showed: tests/data/icons/drawn-icons-<size>.png holds those, ten to a row.
// Each test saves the two sheets side by side under the screenshot folder.

#include <QtTest>

#include <QImage>
#include <QPainter>

#include "app/CIconSet.h"
#include "app/CToolbarImages.h"
#include "app/CommandId.h"
#include "tests/app/ScreenshotSupport.h"

namespace {

QImage svgSheet(int size)
{
    QImage sheet(10 * size, 10 * size, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    for (int n = 0; n < CIconSet::kCount; ++n)
        p.drawPixmap((n % 10) * size, (n / 10) * size, CIconSet::draw(n, size));
    return sheet;
}

// The mean difference of the four channels between cell number of a and
// cell other of b, 0 to 255.
double cellDifference(const QImage& a, const QImage& b, int number, int size, int other = -1)
{
    if (other < 0)
        other = number;
    const int x0 = (number % 10) * size;
    const int y0 = (number / 10) * size;
    const int dx = (other % 10) * size - x0;
    const int dy = (other / 10) * size - y0;
    double sum = 0;
    for (int y = y0; y < y0 + size; ++y)
        for (int x = x0; x < x0 + size; ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x + dx, y + dy);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * size * size);
}

// How much of a cell is painted at all.
double coverage(const QImage& image, int number, int size)
{
    int painted = 0;
    for (int y = (number / 10) * size; y < (number / 10 + 1) * size; ++y)
        for (int x = (number % 10) * size; x < (number % 10 + 1) * size; ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return painted / double(size * size);
}

} // namespace

class IconAssetsTest : public QObject {
    Q_OBJECT
private slots:
    void everyPictureMatchesTheDrawnOne_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("16 px") << 16;
        QTest::newRow("32 px") << 32;
    }
    void everyPictureMatchesTheDrawnOne()
    {
        QFETCH(int, size);
        const QImage drawn(QStringLiteral(KESTROVA_SOURCE_DIR "/tests/data/icons/drawn-icons-%1.png").arg(size));
        QVERIFY(!drawn.isNull());
        const QImage svg = svgSheet(size);
        const QImage before = drawn.convertToFormat(QImage::Format_ARGB32);
        const QImage after = svg.convertToFormat(QImage::Format_ARGB32);

        QImage both(2 * before.width() + size, before.height(), QImage::Format_ARGB32);
        both.fill(Qt::white);
        QPainter p(&both);
        p.drawImage(0, 0, before);
        p.drawImage(before.width() + size, 0, after);
        p.end();
        QVERIFY(both.save(apptest::shotPath(QStringLiteral("icons-before-after-%1").arg(size))));

        // The measure tells pictures apart: a folder of another colour, the
        // key from the key card, the tick from the cross.
        for (const auto& [a, b] : {std::pair{0, 2}, std::pair{6, 52}, std::pair{80, 81}})
            QVERIFY2(cellDifference(before, after, a, size, b) > 8.0, CIconSet::name(a));

        double worst = 0;
        for (int n = 0; n < CIconSet::kCount; ++n) {
            // Every picture is there and shows something...
            QVERIFY2(coverage(after, n, size) > 0.1, CIconSet::name(n));
            // ...and what the drawn one showed: anti-aliasing may differ at
            // the edges, a wrong shape or colour would not.
            const double difference = cellDifference(before, after, n, size);
            worst = std::max(worst, difference);
            QVERIFY2(difference < 8.0,
                     qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(CIconSet::name(n))).arg(difference)));
        }
        qInfo("largest difference of a picture from its drawn one: %.2f", worst);
    }

    void theSetKeepsItsSizesAndFallsBackToTheFirstPicture()
    {
        const CIconSet& set = CIconSet::instance();
        QCOMPARE(set.pixmap(6, 16).size(), QSize(16, 16));
        QCOMPARE(set.pixmap(6, 32).size(), QSize(32, 32));
        QCOMPARE(set.pixmap(6, 48).size(), QSize(48, 48));
        QCOMPARE(set.pixmap(-1, 16).toImage(), set.pixmap(0, 16).toImage());
        QCOMPARE(set.pixmap(CIconSet::kCount, 32).toImage(), set.pixmap(0, 32).toImage());
        QCOMPARE(CIconSet::path(6), QStringLiteral(":/icons/items/06-key.svg"));
    }

    void everyToolbarCommandWithAPictureHasOne_data()
    {
        QTest::addColumn<int>("command");
        for (int id : {CmdSave, CmdUpLevel, CmdBottomToolbar, CmdProperties, CmdFullScreenItem, CmdBack, CmdEditItem,
                       CmdShowHidePassword, CmdLockUnlock})
            QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    void everyToolbarCommandWithAPictureHasOne()
    {
        QFETCH(int, command);
        const QIcon icon = CToolbarImages::icon(command);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(16, 16).toImage();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += qAlpha(image.pixel(x, y)) > 0;
        QVERIFY(painted > 16);
    }
};

QTEST_MAIN(IconAssetsTest)
#include "IconAssetsTest.moc"
