/*
 * Takes a fingerprint of a scratch file, changes or removes the file, and checks whether the
 * fingerprint still matches the disk. Qt Test runs init() before each test function and each data
 * row, so each case begins with the file written afresh. The print must be taken before the
 * change, because matchesDisk() compares the stored values with the file as it is now.
 */
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "app/CFileFingerprint.h"

// The identity of a file version: size, modification time and a checksum
// of its first bytes.
class CFileFingerprintTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void unchangedFileMatches();
    void changesAreDetected_data();
    void changesAreDetected();
    void unreadableFileGivesNoFingerprint();

private:
    void write(const QByteArray& bytes, const QDateTime& modified = QDateTime());

    QTemporaryDir m_dir;
    QString m_path;
    QDateTime m_time;
};

void CFileFingerprintTest::init()
{
    m_path = m_dir.filePath(QStringLiteral("a.arch"));
    m_time = QDateTime(QDate(2023, 5, 1), QTime(12, 0), Qt::UTC);
    write(QByteArray(100000, 'a'), m_time);
}

void CFileFingerprintTest::write(const QByteArray& bytes, const QDateTime& modified)
{
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    if (modified.isValid())
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

void CFileFingerprintTest::unchangedFileMatches()
{
    const CFileFingerprint print = CFileFingerprint::of(m_path);
    QVERIFY(print.isValid());
    QVERIFY(print.matchesDisk());
    QVERIFY(print == CFileFingerprint::of(m_path));
    QVERIFY(CFileFingerprint().matchesDisk()); // nothing known: no objection
}

void CFileFingerprintTest::changesAreDetected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("secondsLater"); // -1: the time is left as the write sets it
    QByteArray sameSizeNewStart(100000, 'a');
    // Only one early byte differs and the length stays 100000, so neither size nor time can reveal
    // this change.
    sameSizeNewStart[10] = 'b';
    QTest::newRow("same size and time, new content at the start") << sameSizeNewStart << 0;
    QTest::newRow("same content, new time") << QByteArray(100000, 'a') << 5;
    QTest::newRow("longer") << QByteArray(100001, 'a') << 0;
    QTest::newRow("shorter") << QByteArray(10, 'a') << 0;
}

void CFileFingerprintTest::changesAreDetected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, secondsLater);
    const CFileFingerprint print = CFileFingerprint::of(m_path);
    // The offset counts from the base time: 5 asks for 12:00:05, 0 for 12:00:00 again.
    write(bytes, m_time.addSecs(secondsLater));
    QVERIFY(!print.matchesDisk());
}

void CFileFingerprintTest::unreadableFileGivesNoFingerprint()
{
    const CFileFingerprint print = CFileFingerprint::of(m_path);
    QVERIFY(QFile::remove(m_path));
    QVERIFY(!print.matchesDisk()); // removed meanwhile
    // A missing file yields an invalid print. As a default print matches anything, callers need
    // isValid() to tell "unknown" from "unchanged".
    QVERIFY(!CFileFingerprint::of(m_path).isValid());
}

// No window is involved, so an application object without GUI is enough.
QTEST_GUILESS_MAIN(CFileFingerprintTest)
#include "CFileFingerprintTest.moc"
