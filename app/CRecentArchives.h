#pragma once

#include <QString>
#include <QStringList>

// The archives opened or saved last, newest first, at most kMax: kept in the
// settings file in a group of their own ("RecentArchives"), beside the
// settings table, for File > Recent archives.
class CRecentArchives {
public:
    static constexpr int kMax = 8;
    static constexpr const char* kGroup = "RecentArchives";

    static QStringList list();
    // Puts the path first (an entry of the same file moves up).
    static void add(const QString& path);
    static void remove(const QString& path);
    static void clear();
};
