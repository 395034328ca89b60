/*
 * Shows a text that opens an address by mouse or keyboard. Both ways end in open(), which asks
 * urlForTarget() for an address, stops if that is invalid, and otherwise hands it to the opener
 * and switches to the visited colour. The checks by scheme sit in urlForTarget(), so targetUrl()
 * gives the same answer without opening anything. The opener is one function shared by all links;
 * when it is empty, the desktop's service is used.
 */
#include "app/controls/CLinkStatic.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

namespace {

// Returned by reference, so that setUrlOpener() can assign to the one shared object.
std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// A local file the desktop may open: it exists, and opening it cannot start a
// program (no executable file, no desktop entry).
bool safeLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // Folders are accepted before the executable test, since they usually carry the execute
    // permission too.
    if (info.isDir())
        return true;
    // The tests look at the file a symbolic link leads to: a link "notes.txt" to "tool.desktop" is
    // refused for the suffix of its destination.
    const QFileInfo target(info.canonicalFilePath());
    if (!target.isFile() || target.isExecutable())
        return false;
    return target.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) != 0;
}

QUrl webUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace

CLinkStatic::CLinkStatic(QWidget* parent) : CColorStatic(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    applyLinkLook();
}

CLinkStatic::CLinkStatic(const QString& text, const QString& target, QWidget* parent) : CLinkStatic(parent)
{
    setText(text);
    setTarget(target);
}

void CLinkStatic::setTarget(const QString& target)
{
    m_target = target;
    if (text().isEmpty())
        setText(m_target);
    // The method, not the parameter, is asked here: with an empty target the tool tip shows the
    // text.
    setToolTip(this->target());
}

QString CLinkStatic::target() const
{
    return m_target.isEmpty() ? text() : m_target;
}

QUrl CLinkStatic::targetUrl() const
{
    return urlForTarget(target());
}

QUrl CLinkStatic::urlForTarget(const QString& target)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return QUrl();
    static const QRegularExpression schemePattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch scheme = schemePattern.match(text);
    if (scheme.hasMatch()) {
        const QString name = scheme.captured(1).toLower();
        if (name == QLatin1String("http") || name == QLatin1String("https"))
            return webUrl(text);
        if (name == QLatin1String("mailto")) {
            const QUrl url(text, QUrl::StrictMode);
            // The path of "mailto:name@host" is "name@host"; "mailto:?subject=x" has an empty path
            // and is refused.
            return url.isValid() && url.path().contains(QLatin1Char('@')) ? url : QUrl();
        }
        if (name == QLatin1String("file")) {
            const QUrl url(text, QUrl::StrictMode);
            return url.isValid() && url.isLocalFile() && safeLocalFile(url.toLocalFile()) ? url : QUrl();
        }
        // Any other scheme ends here and does not reach the tests for texts without one.
        return QUrl();
    }
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return webUrl(QStringLiteral("http://") + text);
    // Exactly one "@" with something on both sides, and no space, slash, colon or angle bracket.
    static const QRegularExpression mailPattern(QStringLiteral("^[^\\s@/:<>]+@[^\\s@/:<>]+$"));
    if (mailPattern.match(text).hasMatch()) {
        const QUrl url(QStringLiteral("mailto:") + text, QUrl::StrictMode);
        return url.isValid() ? url : QUrl();
    }
    // Only absolute paths count; "docs/a.txt" falls through to the invalid address.
    if (text.startsWith(QLatin1Char('/')) && safeLocalFile(text))
        return QUrl::fromLocalFile(text);
    return QUrl();
}

void CLinkStatic::setLinkColours(uint32_t linkColour, uint32_t visitedColour)
{
    m_linkColour = linkColour;
    m_visitedColour = visitedColour;
    applyLinkLook();
}

void CLinkStatic::setUnderline(int underline)
{
    const bool on = underline == 1;
    if (on == m_underline)
        return;
    m_underline = on;
    applyLinkLook();
}

bool CLinkStatic::open()
{
    const QUrl url = targetUrl();
    if (!url.isValid())
        return false;
    // No error window of the desktop's own: a failure is only returned.
    const std::function<bool(const QUrl&)>& opener = urlOpener();
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    // Set even when the opener reports failure; a refused target has returned earlier and stays
    // unvisited.
    m_visited = true;
    applyLinkLook();
    return opened;
}

void CLinkStatic::setUrlOpener(std::function<bool(const QUrl&)> opener)
{
    urlOpener() = std::move(opener);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of the button outside the label does not open the link.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        open();
        event->accept();
        return;
    }
    CColorStatic::mouseReleaseEvent(event);
}

void CLinkStatic::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        open();
        event->accept();
        return;
    default: CColorStatic::keyPressEvent(event);
    }
}

void CLinkStatic::showEvent(QShowEvent* event)
{
    // The text may have been emptied after setTarget() filled it in, so it is filled again before
    // the label appears.
    if (text().isEmpty() && !m_target.isEmpty())
        setText(m_target);
    CColorStatic::showEvent(event);
}

void CLinkStatic::applyLinkLook()
{
    QFont plainOrUnderlined = font();
    plainOrUnderlined.setUnderline(m_underline);
    setFont(plainOrUnderlined);
    setColours(m_visited ? m_visitedColour : m_linkColour, kKeepDefault);
}
