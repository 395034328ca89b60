#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <vector>

// The program's 93 pictures for categories, items and the archive, each at
// 16 x 16 and 32 x 32 pixels with a transparent background. An object's icon number
// indexes the set: 49 the archive, 15 an attached file, 1 a search result.
// The pictures are SVG files among the program's resources
// (resources/icons/items/, "NN-name.svg").
class CIconSet {
public:
    static constexpr int kCount = 93;
    static constexpr int kArchive = 49;
    static constexpr int kAttachedFile = 15;
    static constexpr int kSearchResult = 1;

    // The shared set (rendered on first use; needs a QGuiApplication).
    static const CIconSet& instance();

    // Both sizes; an out-of-range number gives icon 0.
    QIcon icon(int number) const;
    // size 16 or 32 (any other size is scaled from the nearer one).
    QPixmap pixmap(int number, int size) const;
    // A short English word for what the picture shows (for the icon dialog's
    // tooltips and for tests).
    static const char* name(int number);

    // The picture's SVG file among the resources.
    static QString path(int number);
    // Renders one picture at any size, transparent background.
    static QPixmap draw(int number, int size);
    // Renders any SVG file or resource at size x size pixels.
    static QPixmap renderSvg(const QString& path, int size);

private:
    CIconSet();

    std::vector<QPixmap> m_small;
    std::vector<QPixmap> m_large;
    std::vector<QIcon> m_icons;
};
