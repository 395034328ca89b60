// Locking with the desktop, end to end: the program's watcher and idle-time
// source on a private bus where the test plays the desktop (screen savers,
// login manager, idle monitors), the document with its real main frame, and
// the windows open when the lock comes.
#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <memory>

#include "app/CCommandTable.h"
#include "app/CDesktopIdleTime.h"
#include "app/CKestrovaApp.h"
#include "app/CManualClock.h"
#include "app/CSessionLockWatcher.h"
#include "app/CommandId.h"
#include "app/TextConversion.h"
#include "app/dialogs/CChangePasswordDlg.h"
#include "app/controls/CEditMy.h"
#include "app/dialogs/CFormEditDlg.h"
#include "app/dialogs/CFormManagerDlg.h"
#include "app/dialogs/CPropertyPageItemOptions.h"
#include "app/dialogs/CPropertyPageOptionsGeneral.h"
#include "app/dialogs/CPropertySheetItem.h"
#include "app/dialogs/CPropertySheetOptions.h"
#include "app/CSecretClipboard.h"
#include "app/CPaneView.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewTree.h"
#include "tests/app/FakeDesktopBus.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using desktoptest::FakeDesktopBus;
using desktoptest::FakeLoginManager;
using frametest::Session;

namespace {

// What the desktop does.
enum class Source {
    FreedesktopScreenSaver,
    KdeScreenSaver,
    GnomeScreenSaver,
    MateScreenSaver,
    LoginSessionLock,
    Sleep
};

// The settings of a row: both on (the defaults), or one of them off.
enum class Settings { Defaults, ScreenLockOff, SleepOff };

const char* nameOf(Source source)
{
    switch (source) {
    case Source::FreedesktopScreenSaver: return "freedesktop screen saver";
    case Source::KdeScreenSaver: return "KDE screen saver";
    case Source::GnomeScreenSaver: return "GNOME screen saver";
    case Source::MateScreenSaver: return "MATE screen saver";
    case Source::LoginSessionLock: return "login session Lock";
    case Source::Sleep: return "PrepareForSleep";
    }
    return "";
}

// A value of the wallet's unprotected fields, shown by the item view of any
// unlocked item (the protected Diary has it too).
const QString kShownValue = QStringLiteral("1234 5678");

} // namespace

Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Settings)

class DesktopLockTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void eachSourceLocksByItsSetting_data();
    void eachSourceLocksByItsSetting();
    void dueLockClosesTheOpenWindow_data();
    void dueLockClosesTheOpenWindow();
    void dueLockKeepsTheItemViewsEdits();
    void dueLockRunsUnderAWindowOfTheDesktop();
    void dueLockClosesAnOpenMenu();
    void dueLockClosesNestedWindowsAndUndoesFormEditing();
    void lockClearsTheCopiedSecret_data();
    void lockClearsTheCopiedSecret();
    void desktopIdleTimeComesFromItsService_data();
    void desktopIdleTimeComesFromItsService();
    void idleAutolockCountsTheDesktopsIdleTime();
    void optionsPageShowsTheDesktopLocks_data();
    void optionsPageShowsTheDesktopLocks();

private:
    // A session on the wallet with the program's watcher on the private bus,
    // the archive unlocked and the protected Diary shown.
    struct Running {
        std::unique_ptr<Session> session;
        std::unique_ptr<CSessionLockWatcher> watcher;
    };
    bool startSession(Running& running, Settings settings = Settings::Defaults);
    bool send(Source source);
    static bool showsProtectedContent(CMainFrame& frame);

    FakeDesktopBus m_bus;
    std::unique_ptr<apptest::Environment> m_env;
    QString m_wallet;
};

void DesktopLockTest::initTestCase()
{
    m_bus.start();
}

void DesktopLockTest::cleanupTestCase()
{
    m_bus.stop();
}

void DesktopLockTest::init()
{
    m_wallet = frametest::makeWalletEnvironment(m_env);
    QVERIFY(!m_wallet.isEmpty());
}

void DesktopLockTest::cleanup()
{
    m_bus.releaseNames();
    m_env.reset();
}

bool DesktopLockTest::startSession(Running& running, Settings settings)
{
    // The desktop is there before the program starts.
    for (int saver = 0; saver < FakeDesktopBus::kScreenSaverCount; ++saver) {
        if (!m_bus.ownScreenSaver(saver))
            return false;
    }
    if (!m_bus.ownLoginManager())
        return false;
    running.session = std::make_unique<Session>(*m_env, m_wallet, [settings](CSettings& s) {
        s.setFlag(CSettings::LockOnScreenLock, settings != Settings::ScreenLockOff);
        s.setFlag(CSettings::LockBeforeSleep, settings != Settings::SleepOff);
    });
    CMainFrame* frame = running.session->frame();
    if (frame == nullptr)
        return false;
    // Wired as the program does it.
    running.watcher = std::make_unique<CSessionLockWatcher>();
    CKestrovaApp::followDesktopLocks(*running.watcher, running.session->doc());
    QSignalSpy watched(running.watcher.get(), &CSessionLockWatcher::loginSessionWatched);
    QDBusConnection bus = m_bus.connect(QStringLiteral("program"));
    if (running.watcher->watch(bus, bus) == 0 || !watched.wait(5000))
        return false;
    if (!QTest::qWaitFor([&] { return running.watcher->holdsSleepDelay(); }, 5000))
        return false;

    // Unlocked through the password dialog, the Diary on screen.
    frametest::queuePasswordAnswer();
    if (!frame->commands().execute(CmdLockUnlock) || running.session->doc().isArchiveLocked())
        return false;
    if (!frame->viewTree()->selectNode(frametest::kDiary))
        return false;
    QApplication::processEvents();
    return showsProtectedContent(*frame);
}

bool DesktopLockTest::send(Source source)
{
    switch (source) {
    case Source::FreedesktopScreenSaver: return m_bus.sendScreenSaverActive(0, true);
    case Source::KdeScreenSaver: return m_bus.sendScreenSaverActive(1, true);
    case Source::GnomeScreenSaver: return m_bus.sendScreenSaverActive(2, true);
    case Source::MateScreenSaver: return m_bus.sendScreenSaverActive(3, true);
    case Source::LoginSessionLock: return m_bus.sendSessionLock(FakeLoginManager::kSessionPath);
    case Source::Sleep: return m_bus.sendPrepareForSleep(true);
    }
    return false;
}

bool DesktopLockTest::showsProtectedContent(CMainFrame& frame)
{
    CViewItem* view = frame.viewItem();
    if (view == nullptr || !view->isVisible() || view->lockNoticeShown())
        return false;
    for (const auto& row : view->rows()) {
        if (row.builtValue == kShownValue)
            return true;
    }
    return false;
}

// --- the sources ------------------------------------------------------------

void DesktopLockTest::eachSourceLocksByItsSetting_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<bool>("locks");
    for (Source source : {Source::FreedesktopScreenSaver, Source::KdeScreenSaver, Source::GnomeScreenSaver,
                          Source::MateScreenSaver, Source::LoginSessionLock, Source::Sleep}) {
        const bool sleep = source == Source::Sleep;
        const QByteArray name(nameOf(source));
        QTest::newRow((name + ", defaults").constData()) << source << Settings::Defaults << true;
        QTest::newRow((name + ", screen-lock setting off").constData()) << source << Settings::ScreenLockOff << sleep;
        QTest::newRow((name + ", sleep setting off").constData()) << source << Settings::SleepOff << !sleep;
    }
}

void DesktopLockTest::eachSourceLocksByItsSetting()
{
    QFETCH(Source, source);
    QFETCH(Settings, settings);
    QFETCH(bool, locks);
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    Running running;
    QVERIFY(startSession(running, settings));
    CKestrovaMenu& doc = running.session->doc();
    CMainFrame& frame = *running.session->frame();
    // Idle autolock is off throughout: the desktop's locks need it not.
    QVERIFY(!doc.settings().flag(CSettings::AutoLock));

    // The watcher tells of every signal; the document decides by its
    // settings.
    QSignalSpy heard(running.watcher.get(),
                     source == Source::Sleep ? &CSessionLockWatcher::sleepComing : &CSessionLockWatcher::screenLocked);
    QVERIFY(send(source));
    QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 1, 3000);
    if (locks) {
        QTRY_VERIFY_WITH_TIMEOUT(doc.isArchiveLocked(), 3000);
        QVERIFY(doc.archive().currentPassword().isEmpty());
        QApplication::processEvents();
        // The window shows the locked views, nothing of the protected
        // content, until the password is given again.
        QVERIFY(!showsProtectedContent(frame));
        QVERIFY(frame.paneKind(1) == CPaneView::KindCategoryLock ||
                (frame.viewItem() != nullptr && frame.viewItem()->lockNoticeShown()));
        // Everything the desktop sent has arrived: the signal came once,
        // and the archive stays locked.
        QVERIFY(m_bus.allDelivered(QStringLiteral("desktop"), QStringLiteral("program")));
        QCOMPARE(heard.count(), 1);
        QVERIFY(doc.isArchiveLocked());
        // The computer may sleep once the archive is locked.
        if (source == Source::Sleep)
            QTRY_VERIFY(m_bus.loginManager()->inhibitorReleased());
    } else {
        // Heard and left alone.
        QApplication::processEvents();
        QVERIFY(!doc.isArchiveLocked());
        QVERIFY(showsProtectedContent(frame));
        // Not locking holds off no sleep either.
        if (source == Source::Sleep) {
            QVERIFY(!running.watcher->holdsSleepDelay());
            QVERIFY(m_bus.loginManager()->inhibitorReleased());
        }
    }
}

// --- windows open when the lock comes ------------------------------------------

void DesktopLockTest::dueLockClosesTheOpenWindow_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Source>("source");
    QTest::newRow("options, screen lock") << int(CmdOptions) << Source::GnomeScreenSaver;
    QTest::newRow("options, sleep") << int(CmdOptions) << Source::Sleep;
    QTest::newRow("item properties, screen lock") << int(CmdProperties) << Source::LoginSessionLock;
    QTest::newRow("item properties, sleep") << int(CmdProperties) << Source::Sleep;
    QTest::newRow("change password, screen lock") << int(CmdChangePassword) << Source::FreedesktopScreenSaver;
}

void DesktopLockTest::dueLockClosesTheOpenWindow()
{
    QFETCH(int, command);
    QFETCH(Source, source);
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    Running running;
    QVERIFY(startSession(running));
    CKestrovaMenu& doc = running.session->doc();
    CMainFrame& frame = *running.session->frame();
    const QByteArray settingsBefore = [&] {
        QFile file(m_env->settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // The window is filled in half-way and left open; the desktop locks.
    bool shown = false;
    bool closedByHand = false;
    int result = -1;
    QStringList typedAtClose;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        shown = true;
        if (auto* options = qobject_cast<CPropertySheetOptions*>(&dialog)) {
            options->generalPage()->autoLockMinutes()->setValue(42);
            options->generalPage()->lockOnScreenLockBox()->setChecked(false);
        } else if (auto* item = qobject_cast<CPropertySheetItem*>(&dialog)) {
            item->optionsPage()->nameEdit()->setText(QStringLiteral("Renamed half-way"));
        } else if (auto* password = qobject_cast<CChangePasswordDlg*>(&dialog)) {
            password->currentEdit()->setText(QString::fromLatin1(frametest::kPassword));
            password->newEdit()->setText(QStringLiteral("a new one"));
        }
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog, &typedAtClose]() {
            for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
                if (edit->echoMode() != QLineEdit::Normal)
                    typedAtClose << edit->text();
            }
        });
        // Should the lock not close it, the test closes it after a while
        // (and fails).
        QTimer::singleShot(4000, &dialog, [&dialog, &closedByHand]() {
            closedByHand = true;
            dialog.reject();
        });
        if (!send(source))
            return int(QDialog::Rejected);
        result = dialog.exec();
        return result;
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(frame.commands().execute(command));
    QVERIFY(shown);
    QVERIFY(!closedByHand);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(clock.elapsed() < 3000);
    // Typed passwords were wiped before the window went.
    for (const QString& typed : typedAtClose)
        QVERIFY2(typed.isEmpty(), qPrintable(typed));

    // Locked at once after the window, nothing saved half-way.
    QTRY_VERIFY_WITH_TIMEOUT(doc.isArchiveLocked(), 1000);
    QVERIFY(!doc.isLockPending());
    QApplication::processEvents();
    QVERIFY(!showsProtectedContent(frame));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(doc.settings().number(CSettings::AutoLockMinutes), 10);
    QVERIFY(doc.settings().flag(CSettings::LockOnScreenLock));
    QFile file(m_env->settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settingsBefore);
    QCOMPARE(toQString(doc.archive().itemById(frametest::kDiary)->name()), QStringLiteral("Diary"));
    QVERIFY(!doc.archive().isModified());
    // The password is the old one.
    QCOMPARE(doc.archive().enterPassword(apptest::dl(frametest::kPassword)), 0);
    if (source == Source::Sleep)
        QTRY_VERIFY(m_bus.loginManager()->inhibitorReleased());
}

void DesktopLockTest::dueLockKeepsTheItemViewsEdits()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    Running running;
    QVERIFY(startSession(running));
    CKestrovaMenu& doc = running.session->doc();
    CMainFrame& frame = *running.session->frame();
    CViewItem* view = frame.viewItem();
    // The Diary is being edited in the item view, then Options is opened
    // over it and the screen locks.
    QVERIFY(frame.commands().execute(CmdEditItem));
    CEditMy* edit = nullptr;
    int32_t field = 0;
    for (const auto& row : view->rows()) {
        if (row.controlId == CViewItem::kEditId && row.builtValue == kShownValue) {
            edit = qobject_cast<CEditMy*>(row.value.get());
            field = row.fieldId;
        }
    }
    QVERIFY(edit != nullptr);
    edit->setText(QStringLiteral("typed in the item view"));
    int result = -1;
    CPrompt::queueDialogAnswer([&](QDialog& dialog) {
        if (!send(Source::FreedesktopScreenSaver))
            return int(QDialog::Rejected);
        QTimer::singleShot(4000, &dialog, &QDialog::accept);
        result = dialog.exec();
        return result;
    });
    QVERIFY(frame.commands().execute(CmdOptions));
    QCOMPARE(result, int(QDialog::Rejected));
    QTRY_VERIFY_WITH_TIMEOUT(doc.isArchiveLocked(), 1000);
    // The edit was stored by the lock, as the Lock command stores it.
    QVERIFY(doc.archive().isModified());
    frametest::queuePasswordAnswer();
    QVERIFY(frame.commands().execute(CmdLockUnlock));
    QVERIFY(!doc.isArchiveLocked());
    QCOMPARE(toQString(doc.archive().itemById(frametest::kDiary)->valueText(field)),
             QStringLiteral("typed in the item view"));
}

void DesktopLockTest::dueLockRunsUnderAWindowOfTheDesktop()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    Running running;
    QVERIFY(startSession(running));
    CKestrovaMenu& doc = running.session->doc();
    // The document's looks at the windows run on this clock from here on.
    CManualClock time;
    // A file dialog of the desktop (no window of Qt's, so nothing the
    // program can close) is open when the screen locks: the lock runs under
    // it after a short while instead of waiting for it.
    bool lockedWhileOpen = false;
    bool closedByHand = false;
    qint64 dueAt = -1;
    qint64 lockedAt = -1;
    CPrompt::queueDialogAnswer([&](QDialog&) {
        QEventLoop desktopsWindow;
        QTimer poll;
        // Each turn of the window's loop moves the clock on a little once
        // the lock is due.
        QObject::connect(&poll, &QTimer::timeout, &desktopsWindow, [&]() {
            if (doc.isArchiveLocked()) {
                lockedAt = time.now();
                lockedWhileOpen = true;
                desktopsWindow.quit();
            } else if (doc.isLockPending()) {
                if (dueAt < 0)
                    dueAt = time.now();
                time.advance(10);
            }
        });
        poll.start(0);
        QTimer::singleShot(4000, &desktopsWindow, [&]() {
            closedByHand = true;
            desktopsWindow.quit();
        });
        if (send(Source::MateScreenSaver))
            desktopsWindow.exec();
        return int(QDialog::Rejected);
    });
    QDialog stand;
    (void)CPrompt::exec(stand);
    QVERIFY(lockedWhileOpen);
    QVERIFY(!closedByHand);
    // Within a second of the lock falling due, on the document's clock.
    QVERIFY(dueAt >= 0);
    QVERIFY2(lockedAt - dueAt <= 1000, qPrintable(QString::number(lockedAt - dueAt)));
}

void DesktopLockTest::dueLockClosesAnOpenMenu()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    Running running;
    QVERIFY(startSession(running));
    CKestrovaMenu& doc = running.session->doc();
    CViewItem* view = running.session->frame()->viewItem();
    QWidget* control = nullptr;
    for (const auto& row : view->rows()) {
        if (row.builtValue == kShownValue)
            control = row.value.get();
    }
    QVERIFY(control != nullptr);
    // The value's menu (with its Copy) is open when the screen locks: it
    // closes without a choice, so nothing of the item is copied after the
    // lock.
    std::unique_ptr<QMenu> menu(view->createValueMenu(control));
    QVERIFY(menu != nullptr);
    bool closedByHand = false;
    QTimer::singleShot(50, menu.get(), [this]() { QVERIFY(send(Source::GnomeScreenSaver)); });
    QTimer::singleShot(4000, menu.get(), [&]() {
        closedByHand = true;
        menu->close();
    });
    QAction* chosen = menu->exec(control->mapToGlobal(QPoint(2, 2)));
    QVERIFY(chosen == nullptr);
    QVERIFY(!closedByHand);
    QTRY_VERIFY_WITH_TIMEOUT(doc.isArchiveLocked(), 1000);
    QApplication::processEvents();
    QVERIFY(!showsProtectedContent(*running.session->frame()));
}

void DesktopLockTest::dueLockClosesNestedWindowsAndUndoesFormEditing()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    Running running;
    QVERIFY(startSession(running));
    CKestrovaMenu& doc = running.session->doc();
    DataLib& archive = doc.archive();
    const int32_t formId = archive.forms().front()->id();
    const int fieldsBefore = archive.forms().front()->fieldCount();
    const QString nameBefore = toQString(archive.forms().front()->name());

    // The form manager, and over it the form editor with a field added and
    // the name changed; then the screen locks.
    bool editorShown = false;
    bool closedByHand = false;
    int managerResult = -1;
    int editorResult = -1;
    CPrompt::queueDialogAnswer([&](QDialog& manager) {
        auto* forms = qobject_cast<CFormManagerDlg*>(&manager);
        if (forms == nullptr)
            return int(QDialog::Rejected);
        forms->selectRow(forms->rowOfForm(formId));
        CPrompt::queueDialogAnswer([&](QDialog& dialog) {
            auto* editor = qobject_cast<CFormEditDlg*>(&dialog);
            if (editor == nullptr)
                return int(QDialog::Rejected);
            editorShown = true;
            editor->addField();
            editor->nameEdit()->setText(QStringLiteral("Changed half-way"));
            QTimer::singleShot(4000, editor, [&closedByHand, editor]() {
                closedByHand = true;
                editor->QDialog::reject();
            });
            if (!send(Source::LoginSessionLock))
                return int(QDialog::Rejected);
            editorResult = editor->exec();
            return editorResult;
        });
        QTimer::singleShot(0, forms, [forms]() { forms->editForm(); });
        managerResult = manager.exec();
        return managerResult;
    });
    QVERIFY(running.session->frame()->commands().execute(CmdFormManager));
    QVERIFY(editorShown);
    QVERIFY(!closedByHand);
    QCOMPARE(editorResult, int(QDialog::Rejected));
    QCOMPARE(managerResult, int(QDialog::Rejected));
    QTRY_VERIFY_WITH_TIMEOUT(doc.isArchiveLocked(), 1000);
    // The editor's changes were undone, not kept.
    QVERIFY(!archive.formEditingOpen());
    QCOMPARE(archive.formById(formId)->fieldCount(), fieldsBefore);
    QCOMPARE(toQString(archive.formById(formId)->name()), nameBefore);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// --- the clipboard ------------------------------------------------------------------

void DesktopLockTest::lockClearsTheCopiedSecret_data()
{
    QTest::addColumn<bool>("copiedElsewhere");
    QTest::newRow("the secret is still there") << false;
    QTest::newRow("another program copied since") << true;
}

void DesktopLockTest::lockClearsTheCopiedSecret()
{
    QFETCH(bool, copiedElsewhere);
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    Running running;
    QVERIFY(startSession(running));
    QClipboard* clipboard = QGuiApplication::clipboard();
    QVERIFY(CSecretClipboard::instance().copy(QStringLiteral("s3cret")));
    QCOMPARE(clipboard->text(), QStringLiteral("s3cret"));
    if (copiedElsewhere)
        clipboard->setText(QStringLiteral("a shopping list"));

    QVERIFY(send(Source::KdeScreenSaver));
    QTRY_VERIFY_WITH_TIMEOUT(running.session->doc().isArchiveLocked(), 3000);
    // Not left for the clearing delay: gone with the lock. What another
    // program put there stays.
    QCOMPARE(clipboard->text(), copiedElsewhere ? QStringLiteral("a shopping list") : QString());
    QVERIFY(!CSecretClipboard::instance().clearPending());
}

// --- idle time ----------------------------------------------------------------------

void DesktopLockTest::desktopIdleTimeComesFromItsService_data()
{
    QTest::addColumn<int>("service"); // 0 none, 1 KDE, 2 GNOME
    QTest::addColumn<QString>("source");
    QTest::newRow("KDE") << 1 << QStringLiteral("org.freedesktop.ScreenSaver");
    QTest::newRow("GNOME") << 2 << QStringLiteral("org.gnome.Mutter.IdleMonitor");
    // Headless, without an X11 display: nobody can tell.
    QTest::newRow("none") << 0 << QString();
}

void DesktopLockTest::desktopIdleTimeComesFromItsService()
{
    QFETCH(int, service);
    QFETCH(QString, source);
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    desktoptest::FakeIdleService* fake = nullptr;
    if (service != 0) {
        fake = m_bus.ownIdleService(service == 2);
        QVERIFY(fake != nullptr);
        fake->idle.storeRelaxed(123456);
    }
    CDesktopIdleTime idle(m_bus.connect(QStringLiteral("program")));
    QCOMPARE(idle.idleMilliseconds(), service != 0 ? int64_t(123456) : int64_t(-1));
    QCOMPARE(idle.source(), source);
    if (fake == nullptr)
        return;
    fake->idle.storeRelaxed(42);
    QCOMPARE(idle.idleMilliseconds(), int64_t(42));
    QVERIFY(fake->asked.loadRelaxed() >= 2);
}

void DesktopLockTest::idleAutolockCountsTheDesktopsIdleTime()
{
    if (!m_bus.isRunning())
        QSKIP("no dbus-daemon to run a private bus");
    desktoptest::FakeIdleService* fake = m_bus.ownIdleService(false);
    QVERIFY(fake != nullptr);
    Running running;
    QVERIFY(startSession(running));
    CKestrovaMenu& doc = running.session->doc();
    doc.settings().setFlag(CSettings::AutoLock, true);
    doc.settings().setNumber(CSettings::AutoLockMinutes, 10);
    doc.startTimers();
    doc.setIdleTimeProvider(std::make_unique<CDesktopIdleTime>(m_bus.connect(QStringLiteral("program"))));

    // Nothing typed here for ten minutes, but the user worked in another
    // program two minutes ago: still open, looked at again in eight.
    fake->idle.storeRelaxed(2 * 60000);
    doc.onAutoLockTimer();
    QVERIFY(!doc.isArchiveLocked());
    QCOMPARE(doc.autoLockTimer().interval(), 8 * 60000);
    // Then nobody touched the desktop for ten minutes: locked.
    fake->idle.storeRelaxed(10 * 60000);
    doc.onAutoLockTimer();
    QVERIFY(doc.isArchiveLocked());
    QApplication::processEvents();
    QVERIFY(!showsProtectedContent(*running.session->frame()));
}

// --- the Options page ---------------------------------------------------------------

void DesktopLockTest::optionsPageShowsTheDesktopLocks_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("screenLockText");
    QTest::addColumn<QString>("sleepText");
    QTest::newRow("English") << QStringLiteral("English (Default)") << QStringLiteral("Lock &when the screen locks")
                             << QStringLiteral("Lock &before the computer sleeps");
    QTest::newRow("German") << QStringLiteral("Deutsch")
                            << QStringLiteral("Sperren, &wenn der Bildschirm gesperrt wird")
                            << QStringLiteral("Sperren, &bevor der Computer in den Ruhezustand geht");
}

void DesktopLockTest::optionsPageShowsTheDesktopLocks()
{
    QFETCH(QString, language);
    QFETCH(QString, screenLockText);
    QFETCH(QString, sleepText);
    // A settings file of an earlier version, without the new entries.
    Session session(*m_env, m_wallet, [&language](CSettings& s) { s.setText(CSettings::LanguageName, language); });
    {
        QSettings store(m_env->settingsFile(), QSettings::IniFormat);
        store.remove(QStringLiteral("Options/LockOnScreenLock"));
        store.remove(QStringLiteral("Options/LockBeforeSleep"));
    }
    session.doc().loadSettings();
    session.doc().loadLanguage();
    CPropertySheetOptions sheet(session.doc(), session.frame());
    sheet.initialise();
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    CPropertyPageOptionsGeneral* page = sheet.generalPage();
    QCheckBox* screenLock = page->lockOnScreenLockBox();
    QCheckBox* sleep = page->lockBeforeSleepBox();
    const QString shot = QStringLiteral("options-general-desktop-locks-") + language.left(2).toLower();
    apptest::saveShot(sheet, shot);

    // On by default, in the language chosen, enabled (the wallet holds
    // protected content) and beside the idle AutoLock, whose default stays
    // off.
    QCOMPARE(screenLock->text(), screenLockText);
    QCOMPARE(sleep->text(), sleepText);
    QVERIFY(screenLock->isChecked());
    QVERIFY(sleep->isChecked());
    QVERIFY(!page->autoLockBox()->isChecked());
    for (QCheckBox* box : {screenLock, sleep}) {
        QVERIFY(box->isVisible());
        QVERIFY(box->isEnabled());
        QCOMPARE(box->parentWidget(), static_cast<QWidget*>(page->autoLockGroup()));
        // Whole: the text is not cut off, and the box lies inside its group
        // below the minutes row.
        QVERIFY2(box->width() >= box->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(box->sizeHint().width())));
        QVERIFY(page->autoLockGroup()->rect().contains(box->geometry()));
        QVERIFY(box->geometry().top() >= page->autoLockMinutes()->geometry().bottom());
    }
    QVERIFY(sleep->geometry().top() >= screenLock->geometry().bottom());
    // The page's own pixels: the boxes are drawn (their rows are not blank).
    const QImage image = sheet.grab().toImage();
    QVERIFY(!image.isNull());
    const QRect row(screenLock->mapTo(&sheet, QPoint(0, 0)), screenLock->size());
    QSet<QRgb> colours;
    for (int x = row.left(); x < row.right(); x += 2)
        colours.insert(image.pixel(x, row.center().y()));
    QVERIFY2(colours.size() > 2, qPrintable(apptest::shotPath(shot)));

    // The archive is locked: switching a lock off asks for the password, and
    // without it the box stays on.
    QVERIFY(session.doc().isArchiveLocked());
    int asked = 0;
    frametest::queuePasswordAnswer(false, &asked);
    screenLock->setChecked(false);
    QCOMPARE(asked, 1);
    QVERIFY(screenLock->isChecked());
    // Turned off with the password and confirmed, it is written to the
    // settings file.
    frametest::queuePasswordAnswer(true, &asked);
    screenLock->setChecked(false);
    QCOMPARE(asked, 2);
    QVERIFY(!screenLock->isChecked());
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    sheet.accept();
    QVERIFY(!session.doc().settings().flag(CSettings::LockOnScreenLock));
    QVERIFY(session.doc().settings().flag(CSettings::LockBeforeSleep));
    QSettings store(m_env->settingsFile(), QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("Options/LockOnScreenLock")).toInt(), 0);
    QCOMPARE(store.value(QStringLiteral("Options/LockBeforeSleep")).toInt(), 1);
}

QTEST_MAIN(DesktopLockTest)
#include "DesktopLockTest.moc"
