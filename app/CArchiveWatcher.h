#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches the archive's file and its folder (a sync tool or another copy of
// the program usually writes a new file and renames it over the old one,
// which replaces the file the watch was on) and reports, once the writing
// has settled, that something happened there. Whether the file really
// differs from the one read is for the receiver to tell.
class CArchiveWatcher : public QObject {
    Q_OBJECT
public:
    // How long after the last event the change is reported (a writer may
    // take several steps).
    static constexpr int kSettleMs = 250;

    explicit CArchiveWatcher(QObject* parent = nullptr);

    // Watches the file at path (an empty path stops watching).
    void watch(const QString& path);
    const QString& path() const noexcept { return m_path; }
    // While paused, events are collected and reported once resumed (the
    // program's own save).
    void pause();
    void resume();

signals:
    void fileChanged();

private:
    void onEvent();
    void rearm();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    int m_paused = 0;
    bool m_missed = false;
};
