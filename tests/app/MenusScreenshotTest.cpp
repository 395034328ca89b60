// Pictures of what comes up over the main window: the menus of the menu bar,
// the context menus of the tree and the content list, the header bar's path
// menu, message boxes, the file dialog, and the search results shown alone.
// Each test checks what its picture must show: the titles and texts, which
// entries and buttons are enabled, and that nothing is cut off.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/CCommandTable.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/CommandId.h"
#include "app/controls/CHeaderBarCtrl.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

namespace {

// Saves the window with the popup drawn over it where it is on screen.
void saveWithPopup(QWidget& window, QWidget& popup, const QString& name)
{
    // Pending layout and paint events run first, so that the grab shows the window in its settled
    // state.
    QApplication::processEvents();
    QImage shot = window.grab().toImage();
    QVERIFY(!shot.isNull());
    // The popup is a window of its own, so both origins go through screen coordinates; the
    // difference is the popup's place in the window's picture. It is negative where the popup
    // sticks out to the left or above.
    const QPoint at = popup.mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0));
    // The sheet holds the window and the popup whole. A window of 640 x 420 with a popup of 200 x
    // 300 at (500, 300) gives a sheet of 700 x 600, so the overhanging part is kept.
    QRect area = shot.rect().united(QRect(at, popup.size()));
    QImage sheet(area.size(), QImage::Format_ARGB32);
    // A new QImage starts with undefined pixels, and the corners that neither picture covers would
    // show them.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // Shifting by the top left of the united area keeps every coordinate at 0 or above. With the
    // popup at (-20, 10) that corner is (-20, 0): the window is drawn at (20, 0) and the popup at
    // (0, 10).
    painter.drawImage(-area.topLeft(), shot);
    painter.drawPixmap(at - area.topLeft(), popup.grab());
    painter.end();
    const QString path = apptest::shotPath(name);
    QVERIFY2(sheet.save(path), qPrintable(path));
}

// "text" for an enabled entry, "(text)" for a disabled one, "-" for a
// separator, "text >" for a submenu; accelerator marks removed.
QStringList entriesOf(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        if (!action->isVisible())
            continue;
        // Separators are sorted out before the text is looked at, so the list holds "-" for them
        // whatever text they carry.
        if (action->isSeparator()) {
            entries << QStringLiteral("-");
            continue;
        }
        // text() returns a copy, so taking out the marks leaves the action itself as it is.
        QString text = action->text().remove(QLatin1Char('&'));
        if (action->menu() != nullptr)
            text += QStringLiteral(" >");
        // The brackets go on last, around the submenu mark too: a disabled submenu reads "(Name
        // >)" and therefore doesn't end in " >". menuBarMenus() depends on this when it picks out
        // the submenus.
        entries << (action->isEnabled() ? text : QStringLiteral("(%1)").arg(text));
    }
    return entries;
}

// What every popup menu must show: each entry with a text, the menu as wide
// as its entries need and whole on the screen.
void checkMenuWhole(QMenu& menu)
{
    // Comes first because the sizes and positions below mean something only once the menu has been
    // laid out and shown.
    QVERIFY(menu.isVisible());
    for (const QAction* action : menu.actions())
        QVERIFY(action->isSeparator() || !action->text().isEmpty());
    // sizeHint() is the width the entries ask for; a narrower menu would cut the longest of them.
    QVERIFY2(menu.width() >= menu.sizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(menu.width()).arg(menu.sizeHint().width())));
    const QScreen* screen = menu.screen();
    QVERIFY(screen != nullptr);
    // A menu is a top-level window, so its geometry is in screen coordinates, like that of the
    // screen, and the two can be compared directly.
    QVERIFY(screen->geometry().contains(menu.geometry()));
}

// Runs then() on the next popup menu that comes up, then closes it.
void whenPopup(const std::function<void(QMenu&)>& then)
{
    // Call this before the popup is opened: a menu run with exec() blocks its opener, and only a
    // timer that is already running still gets a turn in the menu's own event loop. The timer is
    // on the heap because this function returns long before the popup comes up.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // then is copied into the lambda, since the caller's function object may be gone when the
    // timer fires. What then itself captures by reference must still live at that time, so the
    // test has to stay in its function until the popup has been handled.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, then] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return;
        // Stopped before any events are processed: both the next lines and saveWithPopup() run the
        // event loop, where a timer still running would call then() a second time for the same
        // menu.
        poll->stop();
        // The timer can't be deleted outright here, because this code runs inside its own signal.
        poll->deleteLater();
        QApplication::processEvents();
        then(*menu);
        // Ends the event loop a menu opened with exec() is waiting in, so that the code that
        // opened it can return to the test.
        menu->close();
    });
    poll->start();
}

// Runs then() on the next modal window of the class that comes up.
template <class Window> void whenModal(const std::function<void(Window&)>& then)
{
    // Polls like whenPopup(), but doesn't close the window afterwards: then() has to do that
    // itself, by a button or reject(), or a blocking exec() would never return to the test.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, then] {
        // The cast gives null for a modal window of another class, which is then passed over while
        // the polling goes on.
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window == nullptr || !window->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        QApplication::processEvents();
        then(*window);
    });
    poll->start();
}

// The texts of a message box's buttons, the default one marked with "*".
QStringList buttonsOf(QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons()) {
        QString text = button->text().remove(QLatin1Char('&'));
        // The buttons are compared by pointer, so a box without a default button simply gets no
        // mark.
        if (button == box.defaultButton())
            text += QLatin1Char('*');
        texts << text;
    }
    // The order of buttons in a box differs between platforms. Sorting makes the result
    // comparable, and the lists in messageBoxes_data() have to be in sorted order too.
    texts.sort();
    return texts;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around every single data row,
// so each picture is taken with an environment of its own. The tests open a Session on it, bring
// up the menu or window, and check it before or while saving the picture.
class MenusScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuBarMenus_data();
    void menuBarMenus();
    void contextMenus_data();
    void contextMenus();
    void headerBarPathMenu_data();
    void headerBarPathMenu();
    void messageBoxes_data();
    void messageBoxes();
    void fileDialog();
    void searchResultsAlone();
    void cutTextsAreFound();

private:
    // Path of the wallet file, set by init(). Sessions are opened with it, and fileDialog()
    // compares the archive path with it at the end.
    QString m_wallet;
    // The sessions are given a reference to this object. They are locals of the test functions, so
    // they are gone before cleanup() resets it.
    std::unique_ptr<apptest::Environment> m_env;
};

void MenusScreenshotTest::init()
{
    m_wallet = frametest::makeWalletEnvironment(m_env);
    // An empty path means that the wallet wasn't made. A check that fails in init() keeps Qt Test
    // from running the test function at all.
    QVERIFY(!m_wallet.isEmpty());
}

void MenusScreenshotTest::cleanup()
{
    // messageBoxes() and fileDialog() switch this off and don't switch it back. Doing it here also
    // covers a test that a failed check has left early.
    CPrompt::setNonInteractive(true);
    m_env.reset();
}

void MenusScreenshotTest::menuBarMenus_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    // Entries in the notation menuBarMenus() builds: the text, a blank and the shortcut, in
    // brackets when disabled, with " >" for a submenu. The menu may hold more than these; they
    // only have to be among its entries.
    QTest::addColumn<QStringList>("mustShow");
    // With the category Bank selected in the tree and nothing cut or copied.
    QTest::newRow("file") << 0 << QStringLiteral("File")
                          << QStringList{QStringLiteral("Save As... Ctrl+Shift+S"),
                                         QStringLiteral("Recent archives >")};
    QTest::newRow("edit") << 1 << QStringLiteral("Edit")
                          << QStringList{QStringLiteral("Cut Ctrl+X"), QStringLiteral("(Paste Ctrl+V)"),
                                         QStringLiteral("Delete Del")};
    QTest::newRow("view") << 2 << QStringLiteral("View") << QStringList{QStringLiteral("Unlock archive Ctrl+L")};
    // With an empty list the row still checks the title, the menu's size and place, and saves the
    // picture.
    QTest::newRow("tools") << 3 << QStringLiteral("Tools") << QStringList{};
    QTest::newRow("help") << 4 << QStringLiteral("Help") << QStringList{};
}

// Opens one menu of the bar by its index and compares its entries with the row's list. The entries
// are gathered here and not taken from entriesOf() alone, because that function leaves out the
// shortcuts.
void MenusScreenshotTest::menuBarMenus()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QStringList, mustShow);
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) {
        s.setFlag(CSettings::ShowToolBarTop, true);
        s.setNumber(CSettings::ViewListMode, 1);
    });
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    QApplication::processEvents();
    QMenu* menu = frame->menu(index);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title().remove(QLatin1Char('&')), title);
    // Opened from the bar, as a click on its title does.
    frame->menuBar()->setActiveAction(menu->menuAction());
    // The menu may need a turn of the event loop to come up, so the check is repeated until it
    // holds or the time runs out.
    QTRY_VERIFY(menu->isVisible());
    checkMenuWhole(*menu);
    // The entries with their shortcuts, as the menu shows them.
    QStringList shown;
    for (const QAction* action : menu->actions()) {
        if (!action->isVisible() || action->isSeparator() || action->menu() != nullptr)
            continue;
        QString text = action->text().remove(QLatin1Char('&'));
        // Added before the brackets below, so a disabled entry reads "(Paste Ctrl+V)". NativeText
        // spells the keys the way the platform's menus do.
        if (!action->shortcut().isEmpty())
            text += QLatin1Char(' ') + action->shortcut().toString(QKeySequence::NativeText);
        shown << (action->isEnabled() ? text : QStringLiteral("(%1)").arg(text));
    }
    // The submenus skipped above are added here, behind all plain entries. The list is thus not in
    // the menu's order and is good only for asking whether it contains something.
    for (const QString& entry : entriesOf(*menu)) {
        if (entry.endsWith(QStringLiteral(" >")))
            shown << entry;
    }
    for (const QString& entry : mustShow)
        QVERIFY2(shown.contains(entry), qPrintable(entry + QStringLiteral(" not in ") + shown.join(QLatin1Char('|'))));
    // The row's tag becomes part of the name, for example "menu-edit", so that the rows don't
    // overwrite each other's pictures.
    saveWithPopup(*frame, *menu, QStringLiteral("menu-") + QString::fromLatin1(QTest::currentDataTag()));
    menu->close();
}

void MenusScreenshotTest::contextMenus_data()
{
    QTest::addColumn<bool>("onTree");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("tree") << true << QStringList{};
    QTest::newRow("list") << false << QStringList{};
}

// Sends a right click to the tree or the list while another node is selected, and reads the
// entries and the selection while the menu is open.
void MenusScreenshotTest::contextMenus()
{
    QFETCH(bool, onTree);
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    // The selection starts on Bank, but the click goes to another entry. The id compared at the
    // end is thus the clicked entry's and not the one selected here.
    QVERIFY(tree->selectNode(frametest::kBank));
    QApplication::processEvents();
    QWidget* surface = nullptr;
    QPoint at;
    if (onTree) {
        // Both the tree and the list give item positions relative to their viewport, so the event
        // has to be sent to the viewport as well.
        surface = tree->viewport();
        at = tree->visualItemRect(tree->findNode(frametest::kTravel)).center();
    } else {
        CViewList* list = frame->viewList();
        QVERIFY(list != nullptr);
        surface = list->viewport();
        // Row 1 is the second row of Bank's list, and the last check of this test expects kAccount
        // there. A changed order of the list would have to be followed here.
        at = list->visualRect(list->model()->index(1, 0)).center();
    }
    QStringList entries;
    bool checked = false;
    int32_t actsOn = 0;
    // Set up before the event is sent, since the menu is handled and closed while sendEvent() is
    // still running.
    whenPopup([&](QMenu& menu) {
        checkMenuWhole(menu);
        entries = entriesOf(menu);
        actsOn = session.doc().selection().currentId();
        saveWithPopup(*frame, menu, onTree ? QStringLiteral("menu-context-tree") : QStringLiteral("menu-context-list"));
        checked = true;
    });
    // The event carries the point twice, relative to the surface and on the screen, and both must
    // name the same spot.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, surface->mapToGlobal(at));
    QApplication::sendEvent(surface, &event);
    // There is no waiting here: by the time sendEvent() returns, the menu must have been shown,
    // looked at and closed.
    QVERIFY(checked);
    // The node or row under the click is the one the menu acts on: Cut,
    // Copy, Delete and Properties are there for it, Paste waits for
    // something cut or copied.
    for (const QString& entry : {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("(Paste)")})
        QVERIFY2(entries.contains(entry), qPrintable(entries.join(QLatin1Char('|'))));
    QVERIFY2(entries.contains(QStringLiteral("Delete")), qPrintable(entries.join(QLatin1Char('|'))));
    QCOMPARE(actsOn, onTree ? frametest::kTravel : frametest::kAccount);
}

void MenusScreenshotTest::headerBarPathMenu_data()
{
    QTest::addColumn<bool>("click");
    QTest::newRow("click on the button") << true;
    QTest::newRow("command") << false;
}

// Opens the path menu by a click on the button or by the frame's own method, and expects the same
// three entries at the same place either way.
void MenusScreenshotTest::headerBarPathMenu()
{
    QFETCH(bool, click);
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) {
        s.setNumber(CSettings::ViewListMode, 1);
        s.setFlag(CSettings::ShowToolBarTop, true);
    });
    CMainFrame* frame = session.frame();
    // Cards lies under Bank, which makes the path three steps long: wallet, Bank, Cards.
    QVERIFY(frame->viewTree()->selectNode(frametest::kCards));
    QApplication::processEvents();
    CHeaderBarCtrl* bar = frame->headerBar();
    QVERIFY(bar != nullptr);
    KESTROVA_VERIFY_NOTHING_CUT(*bar);
    QStringList entries;
    QString checkedEntry;
    whenPopup([&](QMenu& menu) {
        checkMenuWhole(menu);
        entries = entriesOf(menu);
        for (const QAction* action : menu.actions()) {
            if (action->isChecked())
                checkedEntry = action->text().trimmed();
        }
        // Right under the bar's button, inside the window.
        const QRect inFrame(frame->mapFromGlobal(menu.mapToGlobal(QPoint(0, 0))), menu.size());
        QVERIFY(frame->rect().contains(inFrame));
        // The button's bottom left corner in the frame's coordinates. The menu may be off by up to
        // 4 pixels each way: with the corner at (10, 60) a menu at (12, 61) passes and one at (15,
        // 60) fails.
        const QPoint under = bar->button()->mapTo(frame, QPoint(0, bar->button()->height()));
        QVERIFY2(std::abs(inFrame.left() - under.x()) <= 4 && std::abs(inFrame.top() - under.y()) <= 4,
                 qPrintable(QStringLiteral("menu at %1,%2, button's foot at %3,%4")
                                .arg(inFrame.left())
                                .arg(inFrame.top())
                                .arg(under.x())
                                .arg(under.y())));
        // Both rows bring up the same menu, so one of them is enough for the picture.
        if (click)
            saveWithPopup(*frame, menu, QStringLiteral("menu-header-path"));
    });
    if (click)
        QTest::mouseClick(bar->button(), Qt::LeftButton);
    else
        frame->showHeaderBarMenu();
    // Waits until the polling timer has dealt with the menu. This also keeps the locals alive that
    // the lambda above writes to.
    QTRY_VERIFY(!entries.isEmpty());
    // From the archive down to the category shown, that one checked.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0), QStringLiteral("wallet"));
    QCOMPARE(entries.at(1).trimmed(), QStringLiteral("Bank"));
    QCOMPARE(entries.at(2).trimmed(), QStringLiteral("Cards"));
    QCOMPARE(checkedEntry, QStringLiteral("Cards"));
}

void MenusScreenshotTest::messageBoxes_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("answer"); // the one that changes nothing
    QTest::newRow("delete") << QStringList{QStringLiteral("No*"), QStringLiteral("Yes")} << int(QMessageBox::No);
    QTest::newRow("exit-unsaved") << QStringList{QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Yes*")}
                                  << int(QMessageBox::Cancel);
    QTest::newRow("open-failed") << QStringList{QStringLiteral("OK")} << int(QMessageBox::Ok);
}

// Each row brings up a different message box, reads it while it is open, and leaves it by the
// answer that changes nothing. The tag picks the way to the box as well as the picture's name.
void MenusScreenshotTest::messageBoxes()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, answer);
    const QByteArray tag = QTest::currentDataTag();
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kPassport));
    QApplication::processEvents();
    // The boxes must really come up for their pictures; cleanup() switches this on again.
    CPrompt::setNonInteractive(false);
    QString text;
    QStringList shownButtons;
    QString title;
    bool shown = false;
    whenModal<QMessageBox>([&](QMessageBox& box) {
        shown = true;
        title = box.windowTitle();
        text = box.text();
        shownButtons = buttonsOf(box);
        KESTROVA_VERIFY_NOTHING_CUT(box);
        apptest::saveShot(box, QStringLiteral("message-") + QString::fromLatin1(tag));
        // If the box lacks the expected button it is rejected all the same, so that the test fails
        // at the comparisons below and doesn't hang in the open box.
        if (QAbstractButton* leave = box.button(static_cast<QMessageBox::StandardButton>(answer)))
            leave->click();
        else
            box.reject();
    });
    if (tag == "delete") {
        QVERIFY(frame->commands().execute(CmdDelete));
        // The command has run, but the box was answered with No, so the item must still be there.
        QVERIFY(session.doc().archive().itemById(frametest::kPassport) != nullptr);
    } else if (tag == "exit-unsaved") {
        // Nothing is really changed; the mark alone is enough for queryClose() to ask. Cancel then
        // has to make it return false, which keeps the archive open.
        session.doc().archive().markModified();
        QVERIFY(!session.doc().queryClose());
    } else {
        QFile damaged(m_env->documents() + QStringLiteral("damaged.arch"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not an archive");
        // Closed before the command opens the same file, so that the bytes are on disk and not in
        // the buffer.
        damaged.close();
        CPrompt::queueFileName(damaged.fileName());
        QVERIFY(frame->commands().execute(CmdOpenArchive));
        // The failure in words, not a number alone.
        QVERIFY2(text.contains(QStringLiteral("The archive file is damaged.")), qPrintable(text));
    }
    QVERIFY(shown);
    QCOMPARE(title, QStringLiteral("Kestrova Pro"));
    QVERIFY(!text.isEmpty());
    QCOMPARE(shownButtons, buttons);
}

void MenusScreenshotTest::fileDialog()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CPrompt::setNonInteractive(false);
    QString title;
    QStringList filters;
    // Starts out true so that the check at the end fails if the dialog never came up or has no
    // button box to look at.
    bool openEnabled = true;
    whenModal<QFileDialog>([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        // A fixed size keeps the picture the same from run to run; the events processed next let
        // the dialog lay itself out for it.
        dialog.resize(720, 460);
        QApplication::processEvents();
        // Nothing chosen yet: Open waits for a file.
        if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
            openEnabled = buttons->button(QDialogButtonBox::Open) != nullptr &&
                          buttons->button(QDialogButtonBox::Open)->isEnabled();
        KESTROVA_VERIFY_NOTHING_CUT(dialog);
        apptest::saveShot(dialog, QStringLiteral("dialog-file-open"));
        dialog.reject();
    });
    QVERIFY(frame->commands().execute(CmdOpenArchive));
    QVERIFY(title.contains(QStringLiteral("Open")));
    // value(0) gives an empty string for an empty list, so a dialog without filters fails the
    // comparison and doesn't crash the test.
    QCOMPARE(filters.value(0), QStringLiteral("Kestrova archive (*.arch)"));
    QVERIFY(!openEnabled);
    // A cancelled Open leaves the archive as it was.
    QCOMPARE(session.doc().archivePath(), m_wallet);
}

void MenusScreenshotTest::searchResultsAlone()
{
    frametest::Session session(
        *m_env, m_wallet,
        [](CSettings& s) {
            s.setNumber(CSettings::ShowFullScreenView, 1);
            s.setNumber(CSettings::ViewListMode, 1);
            s.setFlag(CSettings::ShowToolBarTop, true);
        },
        QSize(640, 420));
    CMainFrame* frame = session.frame();
    // The search text is one that three entries of the test wallet match, as the count below
    // expects.
    frame->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    QApplication::processEvents();
    CViewSearchResult* results = frame->viewSearchResult();
    QVERIFY(results != nullptr);
    QVERIFY(results->isVisible());
    QCOMPARE(results->topLevelItemCount(), 3);
    // Alone in the window: the whole width is the list's.
    QVERIFY(results->width() >= frame->width() - 10);
    KESTROVA_VERIFY_NOTHING_CUT(*frame);
    apptest::saveShot(*frame, QStringLiteral("views-search-results-alone"));
}

void MenusScreenshotTest::cutTextsAreFound()
{
    // The check the pictures rely on: it finds a label or button too narrow
    // for its text, and lets a label cut short on purpose pass.
    QWidget window;
    window.resize(400, 200);
    auto* label = new QLabel(QStringLiteral("A rather long field name"), &window);
    auto* button = new QPushButton(QStringLiteral("Reload (discard mine)"), &window);
    label->setGeometry(0, 0, 400, 20);
    button->setGeometry(0, 40, 400, 30);
    window.show();
    // The widgets have to be on screen first. The steps after this change one thing at a time, so
    // the count tells which widget the check has found.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(apptest::cutTexts(window).isEmpty());
    // At 40 pixels neither text has room, so both widgets are reported.
    label->resize(40, 20);
    button->resize(40, 30);
    QCOMPARE(apptest::cutTexts(window).size(), 2);
    // The label now holds a shortened text that fits into its 40 pixels, with the full one in its
    // tool tip. It no longer counts, which leaves the button as the only one found.
    label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, 30));
    label->setToolTip(QStringLiteral("A rather long field name"));
    QCOMPARE(apptest::cutTexts(window).size(), 1);
    button->resize(400, 30);
    QVERIFY(apptest::cutTexts(window).isEmpty());
}

// Supplies main() with a QApplication. The moc file is included below because the class with
// Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(MenusScreenshotTest)
#include "MenusScreenshotTest.moc"
