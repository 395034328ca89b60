#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal of the event loop: the
// handler only writes the signal's number into a socket pair, which the
// event loop reads (the usual self-pipe), so that the program ends as the
// desktop session's end does instead of being cut off.
class CSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit CSignalWatcher(QObject* parent = nullptr);
    ~CSignalWatcher() override;

    // Installs the handlers; false when the socket pair or a handler could
    // not be set up (the default actions then stay).
    bool watch();

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};
