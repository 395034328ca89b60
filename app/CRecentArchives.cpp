/*
 * Keeps the recent archives only in the settings store: add() and remove() read the list through
 * list(), edit it and write it back whole, so nothing has to be loaded or saved separately.
 */
#include "app/CRecentArchives.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

#include "app/CSettings.h"

namespace {

const QString kKey = QStringLiteral("files");

// add() and remove() both compare paths in this form, so "/a/b/../c.arch" and "/a/c.arch" are one
// entry.
QString normal(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void store(const QStringList& paths)
{
    const std::unique_ptr<QSettings> settings = CSettings::openStore();
    settings->beginGroup(QString::fromLatin1(CRecentArchives::kGroup));
    settings->setValue(kKey, paths);
    settings->endGroup();
}

} // namespace

QStringList CRecentArchives::list()
{
    const std::unique_ptr<QSettings> settings = CSettings::openStore();
    settings->beginGroup(QString::fromLatin1(kGroup));
    QStringList paths = settings->value(kKey).toStringList();
    settings->endGroup();
    // The stored value is tidied on every read, so empty, repeated or surplus entries never reach
    // a caller.
    paths.removeAll(QString());
    paths.removeDuplicates();
    while (paths.size() > kMax)
        paths.removeLast();
    return paths;
}

void CRecentArchives::add(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString entry = normal(path);
    QStringList paths = list();
    paths.removeAll(entry);
    paths.prepend(entry);
    while (paths.size() > kMax)
        paths.removeLast();
    store(paths);
}

void CRecentArchives::remove(const QString& path)
{
    QStringList paths = list();
    if (paths.removeAll(normal(path)) > 0)
        store(paths);
}

void CRecentArchives::clear()
{
    store(QStringList());
}
