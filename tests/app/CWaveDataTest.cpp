/*
 * Checks how CWaveData reads sound data from byte images built in memory, so no sound files are
 * needed. The wave() helper assembles each image from little-endian numbers and can put a foreign
 * chunk in front or promise more sample bytes than it delivers. The tests hand such an image to
 * CWaveData and look at its validity, format, data offset and data length. One test runs once per
 * row of a table of good and bad images; the other two build a single image each.
 */
#include <QByteArray>
#include <QTest>
#include <QtEndian>

#include "app/CWaveData.h"

namespace {

void putU16(QByteArray& bytes, quint16 value)
{
    char raw[2];
    // Wave files store numbers low byte first; the explicit conversion keeps the image the same on
    // any host.
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void putU32(QByteArray& bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

// A RIFF image with an optional chunk before "fmt ", the format chunk and
// a data chunk claiming dataClaim bytes of which dataBytes are present.
QByteArray wave(quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint32 dataClaim, int dataBytes,
                bool extraChunk = false)
{
    QByteArray body = "WAVE";
    if (extraChunk) {
        body += "LIST";
        putU32(body, 3);
        // The size field says 3 but 4 bytes follow. A reader that skips just the claimed size
        // lands one byte short of "fmt ". The explicit length 4 keeps the zero byte in the array.
        body += QByteArray("abc\0", 4); // odd size, padded
    }
    body += "fmt ";
    putU32(body, 16);
    putU16(body, tag);
    putU16(body, channels);
    putU32(body, rate);
    // Integer division: 44100 Hz, 2 channels and 16 bits give 44100 * 2 * 2 = 176400, while the
    // 4-bit row gets 0 here and in the block size.
    putU32(body, rate * channels * (bits / 8));
    putU16(body, quint16(channels * (bits / 8)));
    putU16(body, bits);
    body += "data";
    putU32(body, dataClaim);
    body += QByteArray(dataBytes, '\x11');
    QByteArray image = "RIFF";
    putU32(image, quint32(body.size()));
    return image + body;
}

} // namespace

class CWaveDataTest : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void samplesAreFoundBehindOtherChunks();
    void samplesAreCutToTheBytesPresentAndToWholeFrames();
};

void CWaveDataTest::formats_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("sampleFormat");
    QTest::newRow("pcm 16 stereo") << wave(1, 2, 44100, 16, 400, 400) << true << int(QAudioFormat::Int16);
    QTest::newRow("pcm 8 mono") << wave(1, 1, 8000, 8, 100, 100) << true << int(QAudioFormat::UInt8);
    QTest::newRow("pcm 32") << wave(1, 1, 22050, 32, 64, 64) << true << int(QAudioFormat::Int32);
    QTest::newRow("float 32") << wave(3, 2, 48000, 32, 64, 64) << true << int(QAudioFormat::Float);
    // From here on the format column is a filler, since formats() compares it for valid rows only.
    QTest::newRow("adpcm") << wave(2, 1, 8000, 4, 100, 100) << false << 0;
    QTest::newRow("pcm 24") << wave(1, 1, 8000, 24, 90, 90) << false << 0;
    QTest::newRow("no channels") << wave(1, 0, 8000, 16, 100, 100) << false << 0;
    QTest::newRow("no rate") << wave(1, 1, 0, 16, 100, 100) << false << 0;
    QTest::newRow("not riff") << QByteArray("RIFX0000WAVEfmt ") << false << 0;
    QTest::newRow("empty") << QByteArray() << false << 0;
    // 20 bytes reach just past the size field of "fmt " (12 + 4 + 4), so no format field is
    // present.
    QTest::newRow("header only") << wave(1, 1, 8000, 16, 0, 0).left(20) << false << 0;
}

void CWaveDataTest::formats()
{
    QFETCH(QByteArray, image);
    QFETCH(bool, valid);
    QFETCH(int, sampleFormat);
    const CWaveData data(image);
    QCOMPARE(data.isValid(), valid);
    if (valid)
        QCOMPARE(int(data.format().sampleFormat()), sampleFormat);
}

void CWaveDataTest::samplesAreFoundBehindOtherChunks()
{
    const QByteArray image = wave(1, 1, 8000, 16, 200, 200, true);
    const CWaveData data(image);
    QVERIFY(data.isValid());
    QCOMPARE(data.format().sampleRate(), 8000);
    QCOMPARE(data.format().channelCount(), 1);
    QCOMPARE(data.dataLength(), qsizetype(200));
    // The offset counts from the start of the image: 12 bytes of header, 12 of LIST, 24 of "fmt "
    // and 8 of data header make 56.
    QCOMPARE(data.dataOffset(), image.size() - 200);
}

void CWaveDataTest::samplesAreCutToTheBytesPresentAndToWholeFrames()
{
    // The data chunk claims more than the image holds; 101 bytes of 16-bit
    // stereo are 25 whole frames.
    const CWaveData data(wave(1, 2, 8000, 16, 100000, 101));
    QVERIFY(data.isValid());
    QCOMPARE(data.dataLength(), qsizetype(100));
}

QTEST_GUILESS_MAIN(CWaveDataTest)
#include "CWaveDataTest.moc"
