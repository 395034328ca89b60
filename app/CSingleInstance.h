#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running program per key. The first start listens on a local socket
// named after the key; a later start finds it, passes its request (bring the
// window to the front, or open an archive) and exits.
class CSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit CSingleInstance(const QString& key, QObject* parent = nullptr);
    ~CSingleInstance() override;

    // When another instance runs, sends it the request (an empty path: bring
    // the window to the front) and returns false; otherwise starts listening
    // and returns true.
    bool becomePrimary(const QString& archivePath = QString());
    bool isPrimary() const noexcept { return m_server != nullptr; }
    // The local socket name for the key.
    const QString& serverName() const noexcept { return m_serverName; }

signals:
    void activationRequested();
    void openRequested(const QString& path);

private:
    void onNewConnection();
    bool sendRequest(const QString& archivePath);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};
