#pragma once

#include <QIcon>
#include <QPixmap>

#include <vector>

// The program's 93 pictures for categories, items and the archive, each at
// 16 x 16 and 32 x 32 pixels with a transparent background. An object's icon number
// indexes the set: 49 the archive, 15 an attached file, 1 a search result.
// The pictures are drawn by the program.
class CIconSet {
public:
    static constexpr int kCount = 93;
    static constexpr int kArchive = 49;
    static constexpr int kAttachedFile = 15;
    static constexpr int kSearchResult = 1;

    // The shared set (drawn on first use; needs a QGuiApplication).
    static const CIconSet& instance();

    // Both sizes; an out-of-range number gives icon 0.
    QIcon icon(int number) const;
    // size 16 or 32 (any other size is scaled from the nearer one).
    QPixmap pixmap(int number, int size) const;
    // A short English word for what the picture shows (for the icon dialog's
    // tooltips and for tests).
    static const char* name(int number);

    // Draws one picture at any size, transparent background.
    static QPixmap draw(int number, int size);

private:
    CIconSet();

    std::vector<QPixmap> m_small;
    std::vector<QPixmap> m_large;
    std::vector<QIcon> m_icons;
};
