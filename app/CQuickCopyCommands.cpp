/*
 * Copies one login value of the current item to the secret clipboard, from a menu entry, a
 * shortcut or Ctrl+C in a list or the tree. Every route ends in copy(), which takes the item from
 * currentItemId(), has pending edits committed and the item unlocked, finds the field by its role
 * and reports through showMessage(). The Kind value is the common index of the actions, their
 * keys, command ids and texts. Ctrl+C has no shortcut on its action and comes through an event
 * filter on the whole application instead.
 */
#include "app/CQuickCopyCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStatusBar>
#include <QToolTip>
#include <QWidget>

#include <ctime>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/OneTimeCode.h"
#include "Common/DataLib/QuickCopyFields.h"
#include "app/CCommandTable.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/views/CListViewBase.h"
#include "app/CSecretClipboard.h"
#include "app/views/CTreeViewBase.h"

namespace {

struct KindText {
    const char16_t* menuKey;
    const char16_t* valueKey; // what the status bar calls the value
    QuickCopyFields::Role role;
};

// Indexed by Kind, so the rows must stay in the order of that enum: kKinds[2] serves Url.
const KindText kKinds[CQuickCopyCommands::KindCount] = {
    {u"ID_MENU_EDIT_COPYUSERNAME", u"STR_QUICKCOPY_USERNAME", QuickCopyFields::UserName},
    {u"ID_MENU_EDIT_COPYPASSWORD", u"STR_QUICKCOPY_PASSWORD", QuickCopyFields::Password},
    {u"ID_MENU_EDIT_COPYURL", u"STR_QUICKCOPY_URL", QuickCopyFields::Url},
    {u"ID_MENU_EDIT_COPYOTP", u"STR_QUICKCOPY_OTP", QuickCopyFields::OneTimeCode},
};

} // namespace

CQuickCopyCommands::CQuickCopyCommands(CKestrovaMenu& document, CMainFrame& frame)
    : QObject(&frame), m_document(document), m_frame(frame)
{
    // In Kind order. Password has no shortcut here because eventFilter() serves its key, which
    // leaves Ctrl+C elsewhere to the window's own Copy.
    const QKeySequence keys[KindCount] = {QKeySequence(Qt::CTRL | Qt::Key_B), QKeySequence(),
                                          QKeySequence(Qt::CTRL | Qt::Key_U), QKeySequence(Qt::CTRL | Qt::Key_T)};
    for (int kind = 0; kind < KindCount; ++kind) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("quickCopy%1").arg(kind));
        // The command ids must follow Kind without gaps: Url, kind 2, gets CmdCopyUserName + 2.
        action->setData(int(CmdCopyUserName) + kind);
        action->setShortcut(keys[kind]);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, kind] { copy(static_cast<Kind>(kind)); });
        m_frame.addAction(action);
        m_actions[kind] = action;
    }
    retranslate();
    // Ctrl+C is Copy (of the record) for the window; the lists and the tree
    // take it first when an item is selected.
    qApp->installEventFilter(this);
}

CQuickCopyCommands::~CQuickCopyCommands()
{
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

void CQuickCopyCommands::retranslate()
{
    for (int kind = 0; kind < KindCount; ++kind) {
        QString text = m_document.translate(kKinds[kind].menuKey);
        // Copy password's key belongs to the lists and the tree (see
        // eventFilter); the menu shows it all the same.
        if (kind == Password)
            text += QStringLiteral("\t") + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
        m_actions[kind]->setText(text);
    }
}

void CQuickCopyCommands::addToMenu(QMenu* menu)
{
    menu->addSeparator();
    for (QAction* action : m_actions)
        menu->addAction(action);
    connect(menu, &QMenu::aboutToShow, this, [this] {
        retranslate();
        updateEnabled();
    });
    connect(menu, &QMenu::aboutToHide, this, &CQuickCopyCommands::enableAll);
}

void CQuickCopyCommands::addToContextMenu(QMenu* menu)
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.currentKind() != CKestrovaDoc::NodeItem || s.currentId() == 0 ||
        m_document.archive().itemById(s.currentId()) == nullptr)
        return;
    // Taken before anything is inserted; each entry then goes in front of it, which keeps their
    // order: a menu of Open and Delete becomes the four entries, a separator, Open, Delete. In an
    // empty menu first is null, so the entries are appended and no separator is needed.
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
    for (QAction* action : m_actions)
        menu->insertAction(first, action);
    if (first != nullptr)
        menu->insertSeparator(first);
    retranslate();
    updateEnabled();
    connect(menu, &QMenu::aboutToHide, this, &CQuickCopyCommands::enableAll);
}

void CQuickCopyCommands::updateEnabled()
{
    const int32_t id = currentItemId();
    const Item* item = id != 0 ? m_document.archive().itemById(id) : nullptr;
    for (int kind = 0; kind < KindCount; ++kind) {
        bool enabled = item != nullptr;
        if (item != nullptr && item->encrypted() != PROTECTION_LOCKED)
            enabled = QuickCopyFields::find(m_document.archive(), *item, kKinds[kind].role) != 0;
        m_actions[kind]->setEnabled(enabled);
    }
}

void CQuickCopyCommands::enableAll()
{
    for (QAction* action : m_actions)
        action->setEnabled(true);
}

// A selected item wins over the one in the item view, which counts only while that view is active.
// Each id is checked against the archive, so one left over from a deleted item gives 0.
int32_t CQuickCopyCommands::currentItemId() const
{
    const CKestrovaDoc::Selection& s = m_document.selection();
    if (s.currentKind() == CKestrovaDoc::NodeItem && s.currentId() != 0 &&
        m_document.archive().itemById(s.currentId()) != nullptr)
        return s.currentId();
    if (s.activeView() == CKestrovaDoc::ViewItem && s.shownItemId() != 0 &&
        m_document.archive().itemById(s.shownItemId()) != nullptr)
        return s.shownItemId();
    return 0;
}

void CQuickCopyCommands::showMessage(const QString& text)
{
    m_lastMessage = text;
    // The frame's status bar when it has one; otherwise a passing tip by the
    // focused control (a status bar would change the window's layout).
    if (auto* bar = m_frame.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->showMessage(text, 5000);
        return;
    }
    // A focused control in another window, such as a dialog, cannot anchor this frame's tip, so
    // the frame itself takes its place.
    QWidget* near = QApplication::focusWidget();
    if (near == nullptr || near->window() != &m_frame)
        near = &m_frame;
    QToolTip::showText(near->mapToGlobal(QPoint(0, near->height())), text, near);
}

bool CQuickCopyCommands::copy(Kind kind)
{
    const int32_t id = currentItemId();
    if (id == 0)
        return false;
    // The item view's unsaved typing goes in first, so the value copied is
    // the one on screen.
    emit m_document.commitEditsRequested();
    if (!m_frame.commands().ensureUnlocked(id))
        return false;
    // Looked up only after the commit and the unlocking, so that no Item pointer is held across
    // calls that may change the archive; the id is carried instead.
    Item* item = m_document.archive().itemById(id);
    if (item == nullptr || item->encrypted() == PROTECTION_LOCKED)
        return false;
    const QString what = m_document.translate(kKinds[kind].valueKey);
    const int32_t field = QuickCopyFields::find(m_document.archive(), *item, kKinds[kind].role);
    if (field == 0) {
        showMessage(m_document.translate(u"STR_QUICKCOPY_NOFIELD").arg(toQString(item->name()), what));
        return false;
    }
    QString value = toQString(item->valueText(field));
    // The field holds the text a code is computed from, not the code itself, so it is parsed and
    // the code for the present time is copied. Inside this class plain OneTimeCode is the Kind
    // enumerator; the leading :: reaches the class of that name.
    if (kind == OneTimeCode) {
        ::OneTimeCode code;
        const ::OneTimeCode::ParseResult parsed = ::OneTimeCode::parse(value.toStdString(), code);
        if (parsed != ::OneTimeCode::Ok) {
            showMessage(
                m_document.translate(u"STR_OTP_BAD").arg(QString::fromUtf8(::OneTimeCode::parseResultText(parsed))));
            return false;
        }
        value = QString::fromStdString(code.currentCode(static_cast<int64_t>(std::time(nullptr))));
    }
    if (!CSecretClipboard::instance().copy(value))
        return false;
    showMessage(
        m_document.translate(u"STR_QUICKCOPY_COPIED").arg(what).arg(CSecretClipboard::instance().clearDelay() / 1000));
    return true;
}

// The filter sees events of the whole application, so widgets of other windows are ruled out
// first. The key may reach a child of a list or the tree, hence the climb through the parents up
// to the frame.
bool CQuickCopyCommands::takesCopyKey(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &m_frame)
        return false;
    bool inList = false;
    for (QWidget* w = widget; w != nullptr && w != &m_frame; w = w->parentWidget()) {
        if (qobject_cast<CListViewBase*>(w) != nullptr || qobject_cast<CTreeViewBase*>(w) != nullptr) {
            inList = true;
            break;
        }
    }
    if (!inList)
        return false;
    const CKestrovaDoc::Selection& s = m_document.selection();
    return s.currentKind() == CKestrovaDoc::NodeItem && s.currentId() != 0 &&
           m_document.archive().itemById(s.currentId()) != nullptr;
}

bool CQuickCopyCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) && takesCopyKey(watched)) {
            // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
            // firing the window's Copy shortcut; the copying is done on that second event.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            // The key is consumed even when copy() returns false, so a failed password copy does
            // not turn into Copy of the record.
            copy(Password);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
