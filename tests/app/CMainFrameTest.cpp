/*
 * Drives a real main frame over a small wallet archive and checks what the user would see and what
 * ends up in the settings file. For each run, init builds an environment. Most tests then open a
 * session on it, in some cases with settings seeded through a lambda, act through commands,
 * widgets or emitted signals, and compare pane kinds, the document's state and the settings read
 * back from disk. Layouts are compared as a pair of pane kinds, where 0 in the second place means
 * that pane is empty. Two orders matter throughout: prompt answers are queued before the command
 * that asks, and events are processed after a resize before sizes are measured.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSplitterHandle>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <set>

#include "app/CCommandTable.h"
#include "app/CIconSet.h"
#include "app/CMainFrame.h"
#include "app/CMySplitterWnd.h"
#include "app/CPaneView.h"
#include "app/CRecentArchives.h"
#include "app/CommandId.h"
#include "app/controls/CHeaderBarCtrl.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"

namespace {

// Pane 0's size along the splitter.
int firstPaneSize(const CMySplitterWnd& splitter)
{
    // value(0) gives 0 for a splitter without panes, where indexing the list would assert.
    return splitter.sizes().value(0);
}

} // namespace

// The main frame: its bars, the splitter and its layouts, the header bar's
// path menu, window geometry, closing, and the icon set.
class CMainFrameTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before and cleanup after each test function, and again for each data row,
    // so a row never sees the settings written by the row before it.
    void init();
    void cleanup();

    void splitterOrientationFollowsWindowShape();
    // Qt Test pairs a slot ending in _data with the test of the same name and runs the test once
    // per row that it adds.
    void layoutFollowsRememberedSetting_data();
    void layoutFollowsRememberedSetting();
    void secondToolbarReplacesFirstToolbarsButtons();
    void topToolbarSettingMakesAndRemovesHeaderBar();
    void hidingAndShowingTreeKeepsTheSameList();
    void draggedSplitterSizeIsKeptAcrossRestart();
    void treePaneIsWideEnoughToReadAtFirstStart();
    void searchFieldShowsResultsAsYouType();
    void recentArchivesListTheLastEightOpened();
    void fullScreenItemAndBackReturnToTreeAndItem();
    void layoutCommandsKeepTheLayoutHistory_data();
    void layoutCommandsKeepTheLayoutHistory();
    void itemsFullScreenSettingOpensItemsAlone();
    void headerBarPathMenuListsPathAndSelects();
    void lockShowsCategoryLockViewAndUnlockTheList();
    void entriesAreColouredByProtectionAndKind();
    void idleUpdateEnablesSaveWhenModified();
    void languageRelabelsMenus();
    void geometryHasItsOwnSettingsGroup();
    void closingAsksAboutUnsavedChanges_data();
    void closingAsksAboutUnsavedChanges();
    void endingSessionAsksAboutUnsavedChanges_data();
    void endingSessionAsksAboutUnsavedChanges();
    void iconSetHas93DistinctPicturesInTwoSizes();

private:
    // Path of the wallet archive made by init. Tests hand it to their session, or store it as the
    // OpenFile setting when they build the document themselves.
    QString m_wallet;
    // Owns the environment that holds the settings file and the documents folder. Tests
    // dereference it without a check, which relies on init having succeeded.
    std::unique_ptr<apptest::Environment> m_env;
};

// Returns the wallet's path and fills m_env in one call. If the path is empty the check fails
// here, and Qt Test then skips the test function instead of running it without a wallet.
void CMainFrameTest::init()
{
    m_wallet = frametest::makeWalletEnvironment(m_env);
    QVERIFY(!m_wallet.isEmpty());
}

void CMainFrameTest::cleanup()
{
    // Sessions are locals of the test functions, so they are gone by now, even after a failed
    // check, which returns early. Nothing still uses the environment when it is destroyed.
    m_env.reset();
}

// One stored number serves both directions: 260 is the tree's width while the panes sit side by
// side and its height while they are stacked. Turning the window back and forth must not alter it.
void CMainFrameTest::splitterOrientationFollowsWindowShape()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewTreeSize, 260); });
    CMainFrame* frame = session.frame();
    CMySplitterWnd& splitter = frame->splitter();
    QCOMPARE(splitter.orientation(), Qt::Horizontal);
    // Holds only because 260 is not below the splitter's minimum side-by-side width; a smaller
    // stored size would be widened to that minimum.
    QCOMPARE(firstPaneSize(splitter), 260);
    QVERIFY(splitter.widget(0)->width() == 260);

    // 420 wide by 700 tall is taller than wide, so the panes must stack.
    frame->resize(420, 700);
    // The new orientation and pane sizes are read only after pending events have run, so that
    // resize and layout work has finished.
    QApplication::processEvents();
    QCOMPARE(splitter.orientation(), Qt::Vertical);
    QCOMPARE(splitter.widget(0)->height(), 260);

    frame->resize(1000, 600);
    QApplication::processEvents();
    QCOMPARE(splitter.orientation(), Qt::Horizontal);
    QCOMPARE(splitter.widget(0)->width(), 260);

    // A square window counts as not wider than tall.
    frame->resize(600, 600);
    QApplication::processEvents();
    QCOMPARE(splitter.orientation(), Qt::Vertical);
}

// Setting values and the panes they produce: 0 gives tree and list, 1 the list alone, 2 the tree
// alone.
void CMainFrameTest::layoutFollowsRememberedSetting_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("pane0");
    QTest::addColumn<int>("pane1");
    QTest::newRow("tree and list") << 0 << int(CPaneView::KindTree) << int(CPaneView::KindList);
    QTest::newRow("list alone") << 1 << int(CPaneView::KindList) << 0;
    QTest::newRow("tree alone") << 2 << int(CPaneView::KindTree) << 0;
}

// Checks both directions of the setting: the stored value picks the layout at start, and the
// layout in use at exit becomes the stored value.
void CMainFrameTest::layoutFollowsRememberedSetting()
{
    QFETCH(int, setting);
    QFETCH(int, pane0);
    QFETCH(int, pane1);
    {
        // The session lives in its own block so that it has ended before the settings file is read
        // below.
        frametest::Session session(*m_env, m_wallet,
                                   [&](CSettings& s) { s.setNumber(CSettings::ShowFullScreenView, setting); });
        CMainFrame* frame = session.frame();
        QCOMPARE(frame->paneKind(0), pane0);
        QCOMPARE(frame->paneKind(1), pane1);
        // The document's selection keeps its own copy of the pane kinds, which must agree with
        // what the frame shows.
        QCOMPARE(session.doc().selection().pane0(), pane0);
        QCOMPARE(session.doc().selection().pane1(), pane1);
        QCOMPARE(frame->splitter().count(), pane1 == 0 ? 1 : 2);
        QVERIFY(frame->viewTree() != nullptr); // made even when not shown
        // Another layout is remembered at exit.
        frame->showLayout(CPaneView::KindTree, setting == 0 ? 0 : int(CPaneView::KindList));
        QVERIFY(frame->close());
    }
    // Setting 0 was changed to the tree alone, which is stored as 2. Settings 1 and 2 were both
    // changed to tree and list, which is stored as 0. The expected value therefore differs from
    // the seeded one in each row.
    QCOMPARE(m_env->readSettings().number(CSettings::ShowFullScreenView), setting == 0 ? 2 : 0);
}

// The first argument of toolButtonShown and toolButton picks the toolbar: 0 is the first, 1 the
// second. The toggle button stays on the first toolbar in both states, otherwise the second one
// could not be switched off from there.
void CMainFrameTest::secondToolbarReplacesFirstToolbarsButtons()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setFlag(CSettings::ShowToolBarBottom, true); });
    CMainFrame* frame = session.frame();
    QVERIFY(frame->secondToolbar()->isVisible());
    QVERIFY(!frame->toolButtonShown(0, CmdSave));
    QVERIFY(!frame->toolButtonShown(0, CmdUpLevel));
    QVERIFY(frame->toolButtonShown(0, CmdBottomToolbar));
    QVERIFY(frame->toolButton(0, CmdBottomToolbar)->isChecked());
    // The loop reports the command id on failure, since the bare expression would not tell which
    // button is absent.
    for (int id :
         {CmdSave, CmdUpLevel, CmdProperties, CmdEditItem, CmdShowHidePassword, CmdFullScreenItem, CmdLockUnlock})
        QVERIFY2(frame->toolButtonShown(1, id), qPrintable(QString::number(id)));

    // A click on the button both switches the bars and writes the setting at once; the file is
    // read back while the frame is still open.
    frame->toolButton(0, CmdBottomToolbar)->click();
    QVERIFY(!frame->secondToolbar()->isVisible());
    QVERIFY(frame->toolButtonShown(0, CmdSave));
    QVERIFY(frame->toolButtonShown(0, CmdUpLevel));
    QVERIFY(!frame->toolButton(0, CmdBottomToolbar)->isChecked());
    QVERIFY(!m_env->readSettings().flag(CSettings::ShowToolBarBottom));

    frame->toolButton(0, CmdBottomToolbar)->click();
    QVERIFY(frame->secondToolbar()->isVisible());
    QVERIFY(!frame->toolButtonShown(0, CmdSave));
    QVERIFY(m_env->readSettings().flag(CSettings::ShowToolBarBottom));
}

// The header bar exists only while its setting is on, so headerBar() has to be asked again after
// each toggle instead of keeping the pointer. The text it would show is available from the frame
// even without the bar.
void CMainFrameTest::topToolbarSettingMakesAndRemovesHeaderBar()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    QVERIFY(frame->headerBar() == nullptr);
    QVERIFY(frame->viewTree()->selectNode(frametest::kVisa));
    QCOMPARE(frame->headerBarText(), QStringLiteral("Cards")); // an item shows its category

    QVERIFY(frame->commands().execute(CmdTopToolbar));
    QVERIFY(frame->headerBar() != nullptr);
    // The bar is created after the node was selected, so it must pick up the current text on
    // creation and not wait for the next selection.
    QCOMPARE(frame->headerBar()->buttonText(), QStringLiteral("Cards"));
    QCOMPARE(frame->headerBar()->iconNumber(), 7);
    QVERIFY(m_env->readSettings().flag(CSettings::ShowToolBarTop));
    // Node 0 is the archive itself; its text is the archive's name and its picture the archive
    // icon.
    QVERIFY(frame->viewTree()->selectNode(0));
    QCOMPARE(frame->headerBar()->buttonText(), QStringLiteral("wallet"));
    QCOMPARE(frame->headerBar()->iconNumber(), int(CIconSet::kArchive));

    QVERIFY(frame->commands().execute(CmdTopToolbar));
    QVERIFY(frame->headerBar() == nullptr);
    QVERIFY(!m_env->readSettings().flag(CSettings::ShowToolBarTop));
}

// Compares the list's pointer and not just its contents: the same widget has to survive both
// layout changes, because its current row would be lost with a newly made one.
void CMainFrameTest::hidingAndShowingTreeKeepsTheSameList()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    CViewList* list = frame->viewList();
    QVERIFY(list != nullptr);
    QCOMPARE(list->topLevelItemCount(), 2);
    // The second row is made current so that a list which fell back to its first row would be
    // noticed.
    list->setCurrentItem(list->topLevelItem(1));

    // The same command hides and shows the tree. The panes go from tree and list to the list
    // alone, stored as 1, and back again, stored as 0.
    QVERIFY(frame->commands().execute(CmdShowTree));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindList));
    QCOMPARE(frame->paneKind(1), 0);
    QVERIFY(!frame->viewTree()->isVisible());
    QCOMPARE(frame->viewList(), list);
    QCOMPARE(list->currentItem(), list->topLevelItem(1));
    QCOMPARE(m_env->readSettings().number(CSettings::ShowFullScreenView), 1);

    QVERIFY(frame->commands().execute(CmdShowTree));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindTree));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
    QCOMPARE(frame->viewList(), list);
    // Selection is checked as well as the current item, since Qt keeps the two apart and a row can
    // be current without being selected.
    QVERIFY(list->topLevelItem(1)->isSelected());
    QCOMPARE(m_env->readSettings().number(CSettings::ShowFullScreenView), 0);
}

namespace {

// Drags the splitter bar by dx pixels.
void dragSplitter(CMySplitterWnd& splitter, int dx)
{
    // QSplitter numbers a handle after the widget to its right or below, so handle 1 lies between
    // the two panes; handle 0 is always hidden.
    QSplitterHandle* handle = splitter.handle(1);
    // A failed check in this helper returns from the helper only. The test is marked as failed but
    // the caller carries on with its own checks.
    QVERIFY(handle != nullptr && handle->isVisible());
    const QPoint grip(handle->width() / 2, handle->height() / 2);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grip);
    // A drag is reported as a move with no causing button but with the left button among those
    // held. The splitter handle ignores moves without the held button, so the event is built with
    // both values spelled out.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(dx, 0)),
                     handle->mapToGlobal(QPointF(grip + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, grip + QPoint(dx, 0));
}

} // namespace

// A drag has to reach three places: the splitter itself, the document's settings and the settings
// file. The last of them is what the second start reads.
void CMainFrameTest::draggedSplitterSizeIsKeptAcrossRestart()
{
    // Declared outside the block because the size is compared again after the first session has
    // ended.
    int dragged = 0;
    {
        frametest::Session session(*m_env, m_wallet);
        CMySplitterWnd& splitter = session.frame()->splitter();
        const int start = firstPaneSize(splitter);
        // The starting width equals the minimum, so only a drag to the right can change it. The 50
        // pixels added below are therefore kept in full.
        QCOMPARE(start, splitter.minimumSideBySideWidth()); // the default, widened
        dragSplitter(splitter, 50);
        dragged = start + 50;
        QCOMPARE(firstPaneSize(splitter), dragged);
        QCOMPARE(session.doc().settings().number(CSettings::ViewTreeSize), dragged);
        QCOMPARE(m_env->readSettings().number(CSettings::ViewTreeSize), dragged);
    }
    // The next start: the document reads the settings file again.
    CKestrovaMenu document;
    // The document makes its main window through this factory, and the test takes ownership of the
    // result. The frame is declared after the document, so it is destroyed first, while the
    // document it refers to still exists.
    document.setFrameFactory([](CKestrovaMenu& doc) { return new CMainFrame(doc); });
    document.initialiseDocument();
    std::unique_ptr<CMainFrame> frame(qobject_cast<CMainFrame*>(document.mainWindow()));
    QVERIFY(frame != nullptr);
    frame->show();
    QApplication::processEvents();
    QCOMPARE(firstPaneSize(frame->splitter()), dragged);
}

void CMainFrameTest::recentArchivesListTheLastEightOpened()
{
    // Ten archives opened one after the other: the last eight are listed,
    // the newest first; one opened again moves up.
    QStringList paths;
    // Two more archives than the list can hold, so that the oldest two have to fall out.
    for (int i = 0; i < 10; ++i) {
        paths << m_env->documents() + QStringLiteral("archive%1.arch").arg(i);
        QVERIFY(apptest::makeArchive(paths.last(), false));
    }
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    for (const QString& path : paths)
        session.doc().openArchiveFile(path);
    // After the loop the list reads 9, 8, 7, 6, 5, 4, 3, 2. Opening 5 again moves it to the front
    // without a second entry, giving 5, 9, 8, 7, 6, 4, 3, 2.
    session.doc().openArchiveFile(paths[5]);
    QMenu* recent = frame->recentMenu();
    QVERIFY(recent != nullptr);
    QCOMPARE(recent->title(), QStringLiteral("Recent &archives"));
    QVERIFY(frame->menu(0)->actions().contains(recent->menuAction()));
    // The menu is filled when it is about to show. Emitting the signal does this without opening a
    // popup, which would need real input to close.
    emit recent->aboutToShow();
    const QList<QAction*> entries = recent->actions();
    QCOMPARE(entries.size(), CRecentArchives::kMax);
    QStringList shown;
    // Each entry carries the full path as its data, while its text has only a number as mnemonic
    // and the file name.
    for (QAction* entry : entries)
        shown << entry->data().toString();
    QCOMPARE(shown, (QStringList{paths[5], paths[9], paths[8], paths[7], paths[6], paths[4], paths[3], paths[2]}));
    QCOMPARE(entries[0]->text(), QStringLiteral("&1 archive5.arch"));

    // Choosing one opens it; a file that cannot be opened leaves the list.
    entries[2]->trigger();
    QCOMPARE(session.doc().archivePath(), paths[8]);
    // The archive removed is not the one open now, which is number 8, so only the list still
    // refers to it.
    QVERIFY(QFile::remove(paths[9]));
    // The menu is filled again and its actions are fetched anew; the entries taken earlier belong
    // to the previous filling.
    emit recent->aboutToShow();
    QCOMPARE(recent->actions().value(0)->data().toString(), paths[8]);
    for (QAction* entry : recent->actions()) {
        if (entry->data().toString() == paths[9]) {
            // Triggering can change the recent list, so the loop stops right after it.
            entry->trigger();
            break;
        }
    }
    // The failed opening leaves the document without a file, yet the OpenFile setting still names
    // archive 8, the last one that did open.
    QVERIFY(!session.doc().hasFile());
    QVERIFY(!CRecentArchives::list().contains(paths[9]));
    QCOMPARE(m_env->readSettings().text(CSettings::OpenFile), paths[8]);
}

// Typing, results and focus are followed through one live search node: it appears with the first
// text, is updated by more text and is removed when the field is cleared.
void CMainFrameTest::searchFieldShowsResultsAsYouType()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    // A widget reports focus only in the active window, so the frame is activated before the focus
    // checks.
    QApplication::setActiveWindow(frame);
    QLineEdit* field = frame->searchField();
    QVERIFY(field != nullptr);
    QVERIFY(frame->firstToolbar()->isAncestorOf(field));
    QVERIFY(field->placeholderText().startsWith(QStringLiteral("Find")));
    auto* focus = frame->findChild<QAction*>(QStringLiteral("focusSearchField"));
    QVERIFY(focus != nullptr);
    QCOMPARE(focus->shortcut(), QKeySequence(QKeySequence::Find));
    focus->trigger();
    QVERIFY(field->hasFocus());

    CViewTree* tree = frame->viewTree();
    // Asks the frame for the results view on each call, because the view need not exist yet.
    // Without one the list of names is empty.
    const auto rowNames = [&] {
        QStringList names;
        if (CViewSearchResult* results = frame->viewSearchResult())
            for (int i = 0; i < results->topLevelItemCount(); ++i)
                names << results->topLevelItem(i)->text(0);
        return names;
    };
    QTest::keyClicks(field, QStringLiteral("1234"));
    // Results may arrive some time after the keys, so these checks poll while the event loop runs
    // instead of testing once.
    QTRY_VERIFY(tree->liveSearchId() != 0);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindSearchResult));
    QTRY_VERIFY(rowNames().contains(QStringLiteral("Passport")));
    QVERIFY(field->hasFocus());
    // One node follows the text.
    const int32_t live = tree->liveSearchId();
    // The keys are added to the text already there, making 1234zz. The node's id must stay the
    // same, or each key would leave another search node in the tree.
    QTest::keyClicks(field, QStringLiteral("zz"));
    QTRY_VERIFY(rowNames().isEmpty());
    QCOMPARE(tree->liveSearchId(), live);
    // The two top-level items are the archive and the live search node; after Escape only the
    // archive is left and becomes current.
    QCOMPARE(tree->topLevelItemCount(), 2);
    QCOMPARE(tree->searchText(live), QStringLiteral("1234zz"));

    // Escape clears it; the results go.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(field->text().isEmpty());
    QCOMPARE(tree->liveSearchId(), 0);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->currentId(), 0);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
}

// The stored size is a plain number, but side by side it is raised to a width at which names can
// be read. The test measures the names themselves and does not rely on the width alone.
void CMainFrameTest::treePaneIsWideEnoughToReadAtFirstStart()
{
    // No settings yet: the stored size is the default of 100 pixels, a
    // height on tall screens.
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CMySplitterWnd& splitter = frame->splitter();
    QCOMPARE(session.doc().settings().number(CSettings::ViewTreeSize), 100);
    QCOMPARE(splitter.orientation(), Qt::Horizontal);
    QVERIFY(firstPaneSize(splitter) >= 200);
    // Every name of the first two levels shows whole.
    CViewTree* tree = frame->viewTree();
    // Children of a collapsed node have an empty rectangle, so Bank is expanded before its entries
    // are measured.
    QVERIFY(tree->requestExpansion(tree->findNode(frametest::kBank), true));
    QApplication::processEvents();
    for (int32_t id : {frametest::kBank, frametest::kCards, frametest::kTravel, frametest::kAccount}) {
        QTreeWidgetItem* node = tree->findNode(id);
        QVERIFY(node != nullptr);
        const QRect cell = tree->visualItemRect(node);
        // Each node's own font is used because weights differ: Bank is bold and Account is not,
        // and bold text is wider.
        const QFont font = node->font(0);
        // Right edge of the name: the cell's left edge, the icon's width, 8 pixels more, and the
        // text. With a left edge of 40, an icon of 16 and a text of 60 this is 124, which must fit
        // into the viewport.
        const int textRight =
            cell.left() + tree->iconSize().width() + 8 + QFontMetrics(font).horizontalAdvance(node->text(0));
        QVERIFY2(textRight <= tree->viewport()->width(), qPrintable(node->text(0)));
    }
    // Dragged narrower, it keeps the readable width; stacked panes keep the
    // stored height.
    dragSplitter(splitter, -150);
    // Pulling 150 pixels to the left from the minimum has no effect, and the size stored is the
    // one actually kept, not the one asked for.
    QCOMPARE(firstPaneSize(splitter), splitter.minimumSideBySideWidth());
    QCOMPARE(session.doc().settings().number(CSettings::ViewTreeSize), splitter.minimumSideBySideWidth());
    frame->resize(420, 700);
    QApplication::processEvents();
    QCOMPARE(splitter.orientation(), Qt::Vertical);
    QCOMPARE(firstPaneSize(splitter), splitter.minimumSideBySideWidth());
}

// The full-screen item is left in two ways, by the Back key and by repeating the command; both
// must restore tree and item.
void CMainFrameTest::fullScreenItemAndBackReturnToTreeAndItem()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kPassport));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));
    QVERIFY(!frame->toolButtonShown(0, CmdBack));

    QVERIFY(frame->commands().execute(CmdFullScreenItem));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindItem));
    QCOMPARE(frame->paneKind(1), 0);
    // The Back button is shown or hidden by the idle update. It is called directly so that the
    // check need not wait for the event loop to go idle.
    frame->idleUpdate();
    QVERIFY(frame->toolButtonShown(0, CmdBack));

    // Escape is the Back key: the tree and the item come back, the program
    // keeps running.
    frame->activateWindow();
    QTest::keyClick(frame, Qt::Key_Escape);
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindTree));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));
    QVERIFY(frame->isVisible());
    frame->idleUpdate();
    QVERIFY(!frame->toolButtonShown(0, CmdBack));

    // Full screen and back through the same command.
    QVERIFY(frame->commands().execute(CmdFullScreenItem));
    QVERIFY(frame->commands().execute(CmdFullScreenItem));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindTree));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));
}

// Pane kinds appear as plain numbers here: 1 is the list, 2 the tree, 3 an item, 4 search results
// and 5 the category lock view. A history of 23 thus means tree beside item, and 10 the list
// alone.
void CMainFrameTest::layoutCommandsKeepTheLayoutHistory_data()
{
    // node: selected in the tree first (-1: a search-results node). history:
    // the layouts left on the history, oldest first, as pane 0 * 10 + pane 1.
    QTest::addColumn<int>("node");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<int>("pane0");
    QTest::addColumn<int>("pane1");
    QTest::addColumn<QList<int>>("history");

    using namespace frametest;
    QTest::newRow("hide tree beside item: back leads to the list alone")
        << int(kPassport) << QList<int>{CmdShowTree} << 3 << 0 << QList<int>{10};
    // Continues the row above: Back takes 10 off the history, which leaves the list alone in pane
    // 0 and an empty history.
    QTest::newRow("hide tree beside item, back")
        << int(kPassport) << QList<int>{CmdShowTree, CmdBack} << 1 << 0 << QList<int>{};
    QTest::newRow("hide tree beside search results") << -1 << QList<int>{CmdShowTree} << 4 << 0 << QList<int>{10};
    QTest::newRow("hide tree beside list, show it again")
        << int(kBank) << QList<int>{CmdShowTree, CmdShowTree} << 2 << 1 << QList<int>{};
    QTest::newRow("show tree beside full-screen item drops the history")
        << int(kPassport) << QList<int>{CmdFullScreenItem, CmdShowTree} << 2 << 3 << QList<int>{};
    QTest::newRow("full-screen item remembers tree and item")
        << int(kPassport) << QList<int>{CmdFullScreenItem} << 3 << 0 << QList<int>{23};
    // Hiding and showing the right pane has to bring back the view that suits the selected node,
    // which is why the same two commands are run on a category, an item, search results and a
    // locked category.
    QTest::newRow("show list again on a category")
        << int(kBank) << QList<int>{CmdShowList, CmdShowList} << 2 << 1 << QList<int>{};
    QTest::newRow("show list again on an item")
        << int(kPassport) << QList<int>{CmdShowList, CmdShowList} << 2 << 3 << QList<int>{};
    QTest::newRow("show list again on search results")
        << -1 << QList<int>{CmdShowList, CmdShowList} << 2 << 4 << QList<int>{};
    QTest::newRow("show list again on a locked category")
        << int(kPrivate) << QList<int>{CmdShowList, CmdShowList} << 2 << 5 << QList<int>{};
}

void CMainFrameTest::layoutCommandsKeepTheLayoutHistory()
{
    QFETCH(int, node);
    QFETCH(QList<int>, commands);
    QFETCH(int, pane0);
    QFETCH(int, pane1);
    QFETCH(QList<int>, history);

    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    // A negative node cannot be selected in the tree, so it stands for adding a search node, which
    // then is the starting point.
    if (node < 0)
        frame->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    else
        QVERIFY(frame->viewTree()->selectNode(node));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindTree));
    // Both panes must be filled before the commands run, or the history would start from another
    // layout than the rows assume.
    QVERIFY(frame->paneKind(1) != 0);
    for (int command : commands)
        QVERIFY2(frame->commands().execute(command), qPrintable(QString::number(command)));
    QCOMPARE(frame->paneKind(0), pane0);
    QCOMPARE(frame->paneKind(1), pane1);
    QList<int> kept;
    // Packs each pair into one number, for instance 2 and 3 into 23. This is unambiguous because
    // the kinds are single digits, and it keeps the order of the history.
    for (const auto& [first, second] : session.doc().selection().layoutHistory())
        kept << first * 10 + second;
    QCOMPARE(kept, history);
}

void CMainFrameTest::itemsFullScreenSettingOpensItemsAlone()
{
    frametest::Session session(*m_env, m_wallet,
                               [](CSettings& s) { s.setFlag(CSettings::ShowingItemFullScreen, true); });
    CMainFrame* frame = session.frame();
    // Bank is selected first so that tree and list is the layout left behind when the item opens
    // alone; that is where Back leads.
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    QVERIFY(frame->viewTree()->selectNode(frametest::kAccount));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindItem));
    QCOMPARE(frame->paneKind(1), 0);
    QVERIFY(frame->commands().execute(CmdBack));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindTree));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));

    // The command toggles the setting and saves it.
    QVERIFY(frame->commands().execute(CmdShowingItemFullScreen));
    QVERIFY(!m_env->readSettings().flag(CSettings::ShowingItemFullScreen));
    QVERIFY(frame->viewTree()->selectNode(frametest::kAccount));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));
}

// The signal of the header bar is emitted directly, once with the button's command to fill the
// menu and then with an entry's id to choose it, so no popup has to be opened.
void CMainFrameTest::headerBarPathMenuListsPathAndSelects()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setFlag(CSettings::ShowToolBarTop, true); });
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kVisa));
    QVERIFY(frame->headerBar() != nullptr);
    QMenu* menu = frame->headerBar()->pathMenu();
    emit frame->headerBar()->commandRequested(CHeaderBarCtrl::kButtonCommand);

    QStringList texts;
    QList<int> ids;
    // Two spaces of indent are added per level. The ids do not rise with the position, so an entry
    // is chosen by the id in its data and not by its row.
    for (QAction* entry : menu->actions()) {
        texts << entry->text();
        ids << entry->data().toInt();
    }
    QCOMPARE(texts, QStringList({QStringLiteral("wallet"), QStringLiteral("  Bank"), QStringLiteral("    Cards")}));
    QCOMPARE(ids, QList<int>({33000, 33002, 33001}));
    // The last entry is the category of the selected item and is the one checked; the item itself
    // is not part of the path.
    QVERIFY(menu->actions().last()->isChecked());
    QVERIFY(!menu->actions().first()->isChecked());

    emit frame->headerBar()->commandRequested(33002);
    QCOMPARE(frame->viewTree()->currentId(), frametest::kBank);
    // The menu is filled anew for the current node. With Bank selected the path is the archive and
    // Bank, two entries instead of three.
    emit frame->headerBar()->commandRequested(CHeaderBarCtrl::kButtonCommand);
    QCOMPARE(menu->actions().size(), 2);
    emit frame->headerBar()->commandRequested(33000);
    QCOMPARE(frame->viewTree()->currentId(), 0);
}

void CMainFrameTest::lockShowsCategoryLockViewAndUnlockTheList()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kPrivate));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));

    // Unlocking asks for the password, so the answer has to be waiting before the command runs.
    // Locking again below needs none.
    frametest::queuePasswordAnswer();
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(!session.doc().archive().isLocked());
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
    QCOMPARE(frame->viewList()->topLevelItemCount(), 1);

    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(session.doc().archive().isLocked());
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));
}

// The second argument of entryTextColour is 1 where the entry is a category and 2 where it is an
// item. The frame's colours and those set on the tree's nodes are checked separately.
void CMainFrameTest::entriesAreColouredByProtectionAndKind()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    QVERIFY(tree->selectNode(frametest::kBank));
    const QColor red(0xFF, 0, 0);
    const QColor teal(0, 0x80, 0x80);
    QCOMPARE(frame->entryTextColour(frametest::kPrivate, 1), red);
    QCOMPARE(frame->entryTextColour(frametest::kDiary, 2), red);
    QCOMPARE(frame->entryTextColour(frametest::kBank, 1), teal);
    QCOMPARE(frame->entryTextColour(frametest::kAccount, 2), teal);
    QCOMPARE(tree->findNode(frametest::kPrivate)->foreground(0).color(), red);
    QCOMPARE(tree->findNode(frametest::kTravel)->foreground(0).color(), teal);
    QVERIFY(tree->findNode(frametest::kBank)->font(0).bold());
    QVERIFY(!tree->findNode(frametest::kAccount)->font(0).bold());
}

void CMainFrameTest::idleUpdateEnablesSaveWhenModified()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    // Pending events are worked off first, so that the disabled state checked next is settled.
    QApplication::processEvents();
    QAction* save = frame->commands().action(CmdSave);
    QVERIFY(!save->isEnabled());
    session.doc().archive().markModified();
    QVERIFY(session.doc().archive().isModified());
    // Nothing but the event loop waiting for events.
    QEventLoop loop;
    // Ends the loop after 50 ms, during which it has nothing to do and waits. The test never calls
    // the idle update itself, so Save can only be enabled by the frame noticing the change while
    // idle.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(save->isEnabled());
    QVERIFY(frame->toolButton(0, CmdSave)->isEnabled());
}

void CMainFrameTest::languageRelabelsMenus()
{
    frametest::Session session(*m_env, m_wallet,
                               [](CSettings& s) { s.setText(CSettings::LanguageName, QStringLiteral("Deutsch")); });
    CMainFrame* frame = session.frame();
    QCOMPARE(frame->menu(0)->title(), QStringLiteral("&Datei"));
    QCOMPARE(frame->menu(1)->title(), QStringLiteral("&Bearbeiten"));
    // The expected text comes from the document's own translation, so the test does not depend on
    // the German wording of this command.
    QCOMPARE(frame->commands().action(CmdSave)->text(), session.doc().translate(u"ID_MENU_FILE_SAVE"));
    // The tool tip is the menu text without the ampersand that marks the mnemonic.
    QCOMPARE(frame->commands().action(CmdSave)->toolTip(),
             session.doc().translate(u"ID_MENU_FILE_SAVE").remove(QLatin1Char('&')));
}

// Window geometry is written when the frame closes and read when the next one is made. It must
// stay out of the options group, whose keys are read and checked as a set.
void CMainFrameTest::geometryHasItsOwnSettingsGroup()
{
    m_env->writeSettings([&](CSettings& s) { s.setText(CSettings::OpenFile, m_wallet); });
    {
        // Document and frame are built by hand here so that the size can be compared before the
        // frame is shown.
        CKestrovaMenu document;
        document.setFrameFactory([](CKestrovaMenu& doc) { return new CMainFrame(doc); });
        document.initialiseDocument();
        std::unique_ptr<CMainFrame> frame(qobject_cast<CMainFrame*>(document.mainWindow()));
        QVERIFY(frame != nullptr);
        QCOMPARE(frame->size(), QSize(960, 640)); // first start
        frame->show();
        frame->resize(700, 500);
        QApplication::processEvents();
        QVERIFY(frame->close());
    }
    {
        QSettings store(m_env->settingsFile(), QSettings::IniFormat);
        QVERIFY(store.childGroups().contains(QString::fromLatin1(CMainFrame::kGeometryGroup)));
        // The group of the options is entered, so childKeys lists only its own keys and would
        // reveal a geometry entry there.
        store.beginGroup(QString::fromLatin1(CSettings::kGroup));
        QVERIFY(!store.childKeys().contains(QStringLiteral("geometry")));
    }
    // Starts as false, so the check also fails if reading never sets it.
    bool complete = false;
    m_env->readSettings(&complete);
    QVERIFY(complete); // the Options group still reads as a whole

    CKestrovaMenu document;
    document.setFrameFactory([](CKestrovaMenu& doc) { return new CMainFrame(doc); });
    document.initialiseDocument();
    std::unique_ptr<CMainFrame> frame(qobject_cast<CMainFrame*>(document.mainWindow()));
    // The restored size is compared without showing the frame, so it comes from the stored
    // geometry and not from later layout.
    QCOMPARE(frame->size(), QSize(700, 500));
}

// Answers are stored as int because the column type has to be known to Qt's meta-type system; the
// test casts them back to a button.
void CMainFrameTest::closingAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("cancel keeps running") << int(QMessageBox::Cancel) << false;
    QTest::newRow("no closes") << int(QMessageBox::No) << true;
}

// Exit on a modified archive asks one question, and the answer decides whether the frame stays.
// The command reports success even when the user cancels, so the outcome is read from the frame's
// visibility.
void CMainFrameTest::closingAsksAboutUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    session.doc().archive().markModified();
    CPrompt::queueMessageAnswer(static_cast<QMessageBox::StandardButton>(answer));
    QVERIFY(frame->commands().execute(CmdExit));
    QCOMPARE(CPrompt::shownMessages(), QStringList(session.doc().translate(u"STR_MESSAGE_APPEXIT_DATANOTSAVE")));
    QCOMPARE(frame->isVisible(), !closes);
}

// The last row has no answer to queue: without interaction the session may end although changes
// are unsaved.
void CMainFrameTest::endingSessionAsksAboutUnsavedChanges_data()
{
    QTest::addColumn<bool>("interaction");
    QTest::addColumn<int>("answer"); // 0: no question expected
    QTest::addColumn<bool>("ends");
    QTest::newRow("cancel keeps the session") << true << int(QMessageBox::Cancel) << false;
    QTest::newRow("no lets it end") << true << int(QMessageBox::No) << true;
    QTest::newRow("yes saves first") << true << int(QMessageBox::Yes) << true;
    QTest::newRow("no interaction asks nothing") << false << 0 << true;
}

void CMainFrameTest::endingSessionAsksAboutUnsavedChanges()
{
    QFETCH(bool, interaction);
    QFETCH(int, answer);
    QFETCH(bool, ends);
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    session.doc().archive().markModified();
    // Nothing is queued when no question is expected; the comparison with an empty message list
    // then proves that none was shown.
    if (answer != 0)
        CPrompt::queueMessageAnswer(static_cast<QMessageBox::StandardButton>(answer));
    QCOMPARE(frame->commitSessionData(interaction), ends);
    const QStringList asked =
        answer != 0 ? QStringList(session.doc().translate(u"STR_MESSAGE_APPEXIT_DATANOTSAVE")) : QStringList();
    QCOMPARE(CPrompt::shownMessages(), asked);
    // Only Yes clears the modified flag, because it saves. No, Cancel and the case without
    // interaction leave the archive modified.
    QCOMPARE(session.doc().archive().isModified(), answer != int(QMessageBox::Yes));
    // Committing only answers whether the session may end; it does not close the frame, whatever
    // the answer.
    QVERIFY(frame->isVisible());
}

// Distinctness is tested by counting: a set drops duplicates, so two equal pictures would leave it
// one short of kCount. Small and large pictures are counted apart.
void CMainFrameTest::iconSetHas93DistinctPicturesInTwoSizes()
{
    const CIconSet& icons = CIconSet::instance();
    std::set<QByteArray> small;
    std::set<QByteArray> large;
    for (int n = 0; n < CIconSet::kCount; ++n) {
        const QImage s = icons.pixmap(n, 16).toImage();
        const QImage l = icons.pixmap(n, 32).toImage();
        QCOMPARE(s.size(), QSize(16, 16));
        QCOMPARE(l.size(), QSize(32, 32));
        // The byte array copies the pixels, which is needed because the image is destroyed at the
        // end of each pass while the set lives on.
        small.insert(QByteArray(reinterpret_cast<const char*>(s.constBits()), s.sizeInBytes()));
        large.insert(QByteArray(reinterpret_cast<const char*>(l.constBits()), l.sizeInBytes()));
        QVERIFY(!icons.icon(n).isNull());
    }
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(small.size(), size_t(CIconSet::kCount));
    QCOMPARE(large.size(), size_t(CIconSet::kCount));
    // Numbers outside the set show icon 0.
    QCOMPARE(icons.pixmap(93, 16).toImage(), icons.pixmap(0, 16).toImage());
    QCOMPARE(icons.pixmap(-1, 32).toImage(), icons.pixmap(0, 32).toImage());
    QCOMPARE(QString::fromLatin1(CIconSet::name(CIconSet::kArchive)), QStringLiteral("archive"));
    QCOMPARE(QString::fromLatin1(CIconSet::name(CIconSet::kAttachedFile)), QStringLiteral("attachment"));
    QCOMPARE(QString::fromLatin1(CIconSet::name(CIconSet::kSearchResult)), QStringLiteral("search"));
}

// Makes the application object and runs the test slots. The moc output is included below because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(CMainFrameTest)
#include "CMainFrameTest.moc"
