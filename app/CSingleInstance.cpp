#include "app/CSingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// The request a later start sends: a version byte and the archive path
// (empty: bring the window to the front).
constexpr quint8 kProtocol = 1;
constexpr int kTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 500;

} // namespace

CSingleInstance::CSingleInstance(const QString& key, QObject* parent) : QObject(parent)
{
    // Local socket names must be short and plain: a digest of the key.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    m_serverName = QStringLiteral("kestrova-") + QString::fromLatin1(digest);
}

CSingleInstance::~CSingleInstance()
{
    if (m_server)
        m_server->close();
}

bool CSingleInstance::becomePrimary(const QString& archivePath)
{
    if (m_server)
        return true;
    if (sendRequest(archivePath))
        return false;
    // Nobody answered: a socket file left by a program that ended abnormally
    // is stale.
    QLocalServer::removeServer(m_serverName);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        // Another start may have won the race just now.
        delete server;
        if (sendRequest(archivePath))
            return false;
        return true; // run without the single-instance service
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::onNewConnection);
    return true;
}

bool CSingleInstance::sendRequest(const QString& archivePath)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    QByteArray message;
    {
        QDataStream out(&message, QIODevice::WriteOnly);
        out << kProtocol << archivePath;
    }
    QDataStream frame(&socket);
    frame << message;
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return false;
    // The running instance confirms with one byte; the request is delivered
    // even when the answer is late (the bytes wait in the socket).
    socket.waitForReadyRead(kReplyTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

void CSingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
            QDataStream frame(socket);
            frame.startTransaction();
            QByteArray message;
            frame >> message;
            if (!frame.commitTransaction())
                return; // wait for the rest
            socket->write("1");
            socket->flush();
            QDataStream in(message);
            quint8 protocol = 0;
            QString path;
            in >> protocol >> path;
            if (in.status() != QDataStream::Ok || protocol != kProtocol)
                return;
            if (path.isEmpty())
                emit activationRequested();
            else
                emit openRequested(path);
        });
    }
}
