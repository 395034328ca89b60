/*
 * Supplies the numbered item pictures, drawn from SVG resources. The single instance renders each
 * picture at 16 and 32 pixels when it is first asked for, and later requests for those sizes are
 * served from memory. Numbers out of range are turned into 0 before they index anything, so each
 * lookup yields a picture.
 */
#include "app/CIconSet.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The position in this table is the picture's number and also part of its resource name, so
// inserting or reordering entries changes which file each number loads.
const char* const kNames[CIconSet::kCount] = {
    "folder",      "search",     "folder blue", "folder green", "folder red",    "folder purple", "key",
    "credit card", "bank",       "car",         "house",        "telephone",     "mobile phone",  "mail",
    "note",        "attachment", "globe",       "padlock",      "person",        "people",        "calendar",
    "clock",       "airplane",   "suitcase",    "passport",     "identity card", "banknote",      "coins",
    "wallet",      "shopping",   "gift",        "heart",        "medical",       "star",          "computer",
    "laptop",      "wireless",   "database",    "document",     "book",          "music",         "camera",
    "picture",     "film",       "dice",        "education",    "briefcase",     "wrench",        "energy",
    "archive",     "shield",     "umbrella",    "key card",     "train",         "bicycle",       "fuel",
    "flag",        "location",   "tag",         "chart",        "receipt",       "pen",           "printer",
    "certificate", "trophy",     "coffee",      "restaurant",   "tree",          "pet",           "ball",
    "sun",         "cloud",      "bell",        "idea",         "settings",      "chat",          "at sign",
    "number",      "question",   "warning",     "done",         "cancel",        "add",           "folder orange",
    "folder grey", "password",   "chip card",   "television",   "game",          "ticket",        "medicine",
    "sport",       "boat",
};

// The picture's file among the program's resources: its number and name,
// "06-key.svg".
QString resourcePath(int number)
{
    // Spaces become hyphens and the number is padded to two digits: 7, "credit card", gives
    // "07-credit-card.svg". The number is not checked here; callers clamp it first.
    const QString name = QString::fromLatin1(kNames[number]).replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral(":/icons/items/%1-%2.svg").arg(number, 2, 10, QLatin1Char('0')).arg(name);
}

// Falls back to picture 0 rather than the nearest end: both -1 and kCount give 0.
int clamp(int number)
{
    return number >= 0 && number < CIconSet::kCount ? number : 0;
}

} // namespace

const CIconSet& CIconSet::instance()
{
    // Built on the first call, which must come after the application object exists because pixmaps
    // need it.
    static const CIconSet set;
    return set;
}

CIconSet::CIconSet()
{
    m_small.reserve(kCount);
    m_large.reserve(kCount);
    m_icons.reserve(kCount);
    // The three lists grow in step, so index n means the same picture in each.
    for (int n = 0; n < kCount; ++n) {
        m_small.push_back(draw(n, 16));
        m_large.push_back(draw(n, 32));
        QIcon icon;
        icon.addPixmap(m_small.back());
        icon.addPixmap(m_large.back());
        m_icons.push_back(icon);
    }
}

QIcon CIconSet::icon(int number) const
{
    return m_icons[static_cast<size_t>(clamp(number))];
}

QPixmap CIconSet::pixmap(int number, int size) const
{
    const size_t n = static_cast<size_t>(clamp(number));
    if (size == 16)
        return m_small[n];
    if (size == 32)
        return m_large[n];
    // Other sizes are rendered from the SVG again on every call and not kept.
    return draw(number, size);
}

const char* CIconSet::name(int number)
{
    return kNames[clamp(number)];
}

QString CIconSet::path(int number)
{
    return resourcePath(clamp(number));
}

QPixmap CIconSet::draw(int number, int size)
{
    return renderSvg(resourcePath(clamp(number)), size);
}

QPixmap CIconSet::renderSvg(const QString& path, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so it is cleared first. If the SVG cannot be loaded,
    // the caller gets this transparent square instead of a null pixmap.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}
