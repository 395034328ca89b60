#pragma once

// Set-up shared by the main-frame tests: a wallet archive with nested
// categories and items of several icons, a document started with the real
// main frame, the password dialog's answer and context menus.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "Common/DataLib/Category.h"
#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/Item.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/dialogs/CPasswordDlg.h"
#include "tests/app/AppTestSupport.h"

namespace frametest {

// Identifiers of the wallet archive.
constexpr int32_t kBank = 100000011;     // "Bank" (top level)
constexpr int32_t kCards = 100000012;    // "Cards" in Bank
constexpr int32_t kTravel = 100000013;   // "Travel" (top level)
constexpr int32_t kPrivate = 100000014;  // "Private" (top level, protected)
constexpr int32_t kVisa = 200000011;     // item in Cards
constexpr int32_t kAccount = 200000012;  // item in Bank
constexpr int32_t kPassport = 200000013; // item in Travel
constexpr int32_t kDiary = 200000014;    // item in Private (protected)
constexpr const char* kPassword = "open sesame";

// The wallet: Bank (Cards (Visa), Account), Travel (Passport), Private
// (Diary, protected under kPassword). Saved to path; false on failure.
inline bool makeWallet(const QString& path)
{
    using apptest::dl;
    DataLib lib;
    if (lib.newArchive(true, dl("English (Default)"), 156, "XMLFORMS") != 0 || lib.forms().empty())
        return false;
    const Form* form = lib.forms().front().get();
    // A form with a password field for the item view.
    for (const auto& candidate : lib.forms()) {
        for (const auto& field : candidate->fields()) {
            if (field->type() == 2) {
                form = candidate.get();
                break;
            }
        }
    }
    const auto addCategory = [&](int32_t id, int32_t parent, const char* name, int icon) {
        auto category = std::make_unique<Category>(&lib);
        if (category->setId(id) != 0 || category->setName(dl(name)) != 0)
            return false;
        category->setParent(parent);
        category->setIcon(icon);
        category->setDefaultForm(form->id());
        return category->setProtection(0, false) == 0 && lib.insertObject(category) == 0;
    };
    const auto addItem = [&](int32_t id, int32_t category, const char* name, int icon) -> Item* {
        auto item = std::make_unique<Item>(&lib);
        if (item->setId(id) != 0 || item->setName(dl(name)) != 0)
            return nullptr;
        item->setCategory(category);
        item->setForm(form->id());
        item->setIcon(icon);
        if (item->setProtection(0) != 0)
            return nullptr;
        for (const auto& field : form->fields())
            (void)item->setValue(field->id(), dl(field->type() == 2 ? "s3cret" : "1234 5678"));
        Item* raw = item.get();
        return lib.insertObject(item) == 0 ? raw : nullptr;
    };
    if (!addCategory(kBank, 0, "Bank", 8) || !addCategory(kCards, kBank, "Cards", 7) ||
        !addCategory(kTravel, 0, "Travel", 22) || !addCategory(kPrivate, 0, "Private", 17))
        return false;
    if (!addItem(kVisa, kCards, "Visa card", 86) || !addItem(kAccount, kBank, "Current account", 26) ||
        !addItem(kPassport, kTravel, "Passport", 24))
        return false;
    Item* diary = addItem(kDiary, kPrivate, "Diary", 39);
    if (diary == nullptr || lib.enterPassword(dl(kPassword)) != 0)
        return false;
    Category* secret = lib.findCategory(kPrivate);
    if (secret == nullptr || secret->setProtection(1, true) != 0)
        return false;
    return lib.saveArchiveAs(toDLString(path)) == 0;
}

// The set-up of a main-frame test (its init()): a fresh environment in env
// with the wallet saved as documents/wallet.arch. Returns the wallet's path,
// empty when it could not be made.
inline QString makeWalletEnvironment(std::unique_ptr<apptest::Environment>& env)
{
    env = std::make_unique<apptest::Environment>();
    const QString path = env->documents() + QStringLiteral("wallet.arch");
    return makeWallet(path) ? path : QString();
}

// Answers the next dialog: the password dialog with the password (right) or
// cancelled, counted in seen when given; any other dialog is cancelled.
inline void queuePasswordAnswer(bool right = true, int* seen = nullptr, const char* text = kPassword)
{
    CPrompt::queueDialogAnswer([right, seen, text](QDialog& dialog) {
        auto* password = qobject_cast<CPasswordDlg*>(&dialog);
        if (password == nullptr)
            return int(QDialog::Rejected);
        if (seen != nullptr)
            ++*seen;
        if (!right)
            return int(QDialog::Rejected);
        password->passwordEdit()->setText(QString::fromLatin1(text));
        password->accept();
        return password->result();
    });
}

// Sends a context-menu request at a point of the widget and returns the
// popup's entries (command identifiers, 0 for separators); the popup is
// closed without a choice. during runs while the popup is open.
inline QList<int> contextMenuAt(QWidget* widget, const QPoint& pos, const std::function<void()>& during = {})
{
    QList<int> entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? 0 : action->data().toInt());
        if (during)
            during();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &event);
    return entries;
}

// A document opened on the wallet (or on a new archive when path is empty)
// with the real main frame, shown at the given size.
class Session {
public:
    Session(const apptest::Environment& env, const QString& archivePath,
            const std::function<void(CSettings&)>& settings = {}, QSize size = QSize(900, 560))
    {
        env.writeSettings([&](CSettings& s) {
            s.setText(CSettings::OpenFile, archivePath);
            if (settings)
                settings(s);
        });
        m_document = std::make_unique<CKestrovaMenu>();
        m_document->setFrameFactory([](CKestrovaMenu& doc) { return new CMainFrame(doc); });
        m_document->initialiseDocument();
        m_frame = qobject_cast<CMainFrame*>(m_document->mainWindow());
        if (m_frame != nullptr) {
            m_frame->resize(size);
            m_frame->show();
            QApplication::processEvents();
        }
    }
    ~Session()
    {
        delete m_frame;
        m_document.reset();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CKestrovaMenu& doc() const { return *m_document; }
    CMainFrame* frame() const { return m_frame; }

private:
    std::unique_ptr<CKestrovaMenu> m_document;
    CMainFrame* m_frame = nullptr;
};

} // namespace frametest
