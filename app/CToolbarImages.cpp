#include "app/CToolbarImages.h"

#include "app/CIconSet.h"
#include "app/CommandId.h"

namespace {

// The desktop's icon theme answers where one of its standard icons means the
// same; the program's own picture stands in otherwise.
QIcon themed(const char* themeName, const char* resource)
{
    QIcon own;
    const QString path = QStringLiteral(":/icons/toolbar/%1.svg").arg(QString::fromLatin1(resource));
    own.addPixmap(CIconSet::renderSvg(path, 16));
    own.addPixmap(CIconSet::renderSvg(path, 32));
    if (!themeName)
        return own;
    return QIcon::fromTheme(QString::fromLatin1(themeName), own);
}

} // namespace

QIcon CToolbarImages::icon(int commandId)
{
    switch (commandId) {
    case CmdEditItem: return CIconSet::instance().icon(61);         // the pen
    case CmdShowHidePassword: return CIconSet::instance().icon(85); // the masked field
    case CmdLockUnlock: return CIconSet::instance().icon(17);       // the padlock
    case CmdSave: return themed("document-save", "save");
    case CmdUpLevel: return themed("go-up", "up-level");
    case CmdBottomToolbar: return themed(nullptr, "bottom-toolbar");
    case CmdProperties: return themed("document-properties", "properties");
    case CmdFullScreenItem: return themed("view-fullscreen", "full-screen-item");
    case CmdBack: return themed("go-previous", "back");
    default: return QIcon();
    }
}
