/*
 * Plays both the running program and the second start inside one process, using two
 * CSingleInstance objects with the same key. The first must become primary before the second
 * tries; the second then fails to, and its request surfaces as a signal on the first. Other tests
 * cover a leftover socket file and independent keys.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "app/CSingleInstance.h"

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// One running program per key: a second start hands its request over.
class CSingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartHandsItsRequestOver_data();
    void secondStartHandsItsRequestOver();
    void staleSocketIsTakenOver();
    void differentKeysRunSideBySide();

private:
    // A fresh key per call keeps tests apart from each other and from programs already running.
    static QString uniqueKey() { return QUuid::createUuid().toString(); }
};

void CSingleInstanceTest::secondStartHandsItsRequestOver_data()
{
    QTest::addColumn<QString>("archive");
    QTest::newRow("bring to front") << QString();
    QTest::newRow("open an archive") << QStringLiteral("/home/user/Documents/ä wallet.arch");
}

void CSingleInstanceTest::secondStartHandsItsRequestOver()
{
    QFETCH(QString, archive);
    const QString key = uniqueKey();
    CSingleInstance first(key);
    QVERIFY(first.becomePrimary());
    QVERIFY(first.isPrimary());
    // The spies are attached before the second start, so no signal can slip by uncounted.
    QSignalSpy activation(&first, &CSingleInstance::activationRequested);
    QSignalSpy open(&first, &CSingleInstance::openRequested);

    CSingleInstance second(key);
    QVERIFY(!second.becomePrimary(archive));
    QVERIFY(!second.isPrimary());
    if (archive.isEmpty()) {
        // Delivery needs the event loop of this same process, which the polling keeps turning.
        QTRY_COMPARE(activation.count(), 1);
        QCOMPARE(open.count(), 0);
    } else {
        QTRY_COMPARE(open.count(), 1);
        QCOMPARE(open.front().front().toString(), archive);
        QCOMPARE(activation.count(), 0);
    }
}

void CSingleInstanceTest::staleSocketIsTakenOver()
{
    const QString key = uniqueKey();
    // Used only to learn the socket name; it never becomes primary.
    CSingleInstance probe(key);
    // A program that ended abnormally leaves its socket file behind, with
    // nobody listening.
    const QByteArray file = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + probe.serverName());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Zeroed, so the path copied below without its terminator is still terminated; the strict size
    // check keeps room for that zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(file.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    // bind() creates the socket file, and closing the descriptor does not remove it.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFile::exists(QString::fromLocal8Bit(file)));
    CSingleInstance first(key);
    QVERIFY(first.becomePrimary());
    QVERIFY(first.isPrimary());
}

void CSingleInstanceTest::differentKeysRunSideBySide()
{
    CSingleInstance a(uniqueKey());
    CSingleInstance b(uniqueKey());
    QVERIFY(a.becomePrimary());
    QVERIFY(b.becomePrimary());
    QVERIFY(a.serverName() != b.serverName());
}

QTEST_GUILESS_MAIN(CSingleInstanceTest)
#include "CSingleInstanceTest.moc"
