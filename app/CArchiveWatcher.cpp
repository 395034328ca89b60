#include "app/CArchiveWatcher.h"

#include <QFileInfo>
#include <QStringList>

CArchiveWatcher::CArchiveWatcher(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &CArchiveWatcher::onEvent);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CArchiveWatcher::onEvent);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        // A file renamed over the old one is a new file: the watch follows it.
        rearm();
        emit fileChanged();
    });
}

void CArchiveWatcher::watch(const QString& path)
{
    m_settle.stop();
    m_missed = false;
    m_path = path;
    rearm();
}

void CArchiveWatcher::rearm()
{
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    if (m_path.isEmpty())
        return;
    const QFileInfo info(m_path);
    m_watcher.addPath(info.absolutePath());
    if (info.exists())
        m_watcher.addPath(info.absoluteFilePath());
}

void CArchiveWatcher::pause()
{
    ++m_paused;
}

void CArchiveWatcher::resume()
{
    if (m_paused > 0)
        --m_paused;
    if (m_paused == 0) {
        // The program's own writes are behind: the watch follows the new
        // file without reporting them.
        m_settle.stop();
        m_missed = false;
        rearm();
    }
}

void CArchiveWatcher::onEvent()
{
    if (m_paused > 0) {
        m_missed = true;
        return;
    }
    m_settle.start();
}
