/*
 * Brings the main frame and its views into fixed states and hands them to saveShot(). Each test
 * opens its own session on the environment and wallet that init() prepared, then drives the frame
 * through its command table or the tree. The checks here cover the steps that lead up to a
 * picture, not the picture itself.
 */
#include <QTest>

#include <memory>

#include "app/CCommandTable.h"
#include "app/CMainFrame.h"
#include "app/CPaneView.h"
#include "app/CommandId.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using apptest::saveShot;

// Saves pictures of the tree, the content list in its four styles and the
// search results into the screenshots folder.
class ViewsScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void treeWithProtectedBranch();
    void contentListStyles_data();
    void contentListStyles();
    void searchResults();

private:
    QString m_wallet;
    // Handed to makeWalletEnvironment() before each test function and each data row, and released
    // after it, so no state carries over between pictures.
    std::unique_ptr<apptest::Environment> m_env;
};

void ViewsScreenshotTest::init()
{
    m_wallet = frametest::makeWalletEnvironment(m_env);
    QVERIFY(!m_wallet.isEmpty());
}

void ViewsScreenshotTest::cleanup()
{
    // The session is local to the test function and so is already gone when the environment it was
    // given is released.
    m_env.reset();
}

void ViewsScreenshotTest::treeWithProtectedBranch()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewTreeSize, 260); });
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    // Unlocked, so that the protected branch can be opened.
    frametest::queuePasswordAnswer();
    // One command toggles the lock: here it uses the answer queued just before, and further down
    // it locks again with none queued.
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(tree->selectNode(frametest::kVisa));
    QVERIFY(tree->selectNode(frametest::kDiary));
    tree->addSearchResultNode(QStringLiteral("1234"));
    QVERIFY(tree->selectNode(frametest::kPrivate));
    saveShot(*tree, QStringLiteral("views-tree-protected"));

    // Locked again: the protected branch closes.
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    saveShot(*frame, QStringLiteral("views-tree-locked"));
}

// The row tag also ends the picture's name, so "details" gives views-list-details.
void ViewsScreenshotTest::contentListStyles_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("large-icons") << int(CmdListLargeIcons);
    QTest::newRow("small-icons") << int(CmdListSmallIcons);
    QTest::newRow("list") << int(CmdListList);
    QTest::newRow("details") << int(CmdListDetails);
}

void ViewsScreenshotTest::contentListStyles()
{
    QFETCH(int, command);
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewTreeSize, 220); });
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(0));
    QVERIFY(frame->commands().execute(command));
    CViewList* list = frame->viewList();
    QVERIFY(list != nullptr);
    // The refresh comes before the selection, so it cannot undo it. Rows count from 0: the second
    // one is selected.
    session.doc().updateAllViews();
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1)); // one row selected
    saveShot(*frame, QStringLiteral("views-list-") + QString::fromLatin1(QTest::currentDataTag()));
}

void ViewsScreenshotTest::searchResults()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewTreeSize, 220); });
    CMainFrame* frame = session.frame();
    frame->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    CViewSearchResult* results = frame->viewSearchResult();
    QVERIFY(results != nullptr);
    // A different number of hits ends the test before the picture is saved.
    QCOMPARE(results->topLevelItemCount(), 3);
    saveShot(*frame, QStringLiteral("views-search-results"));
}

QTEST_MAIN(ViewsScreenshotTest)
#include "ViewsScreenshotTest.moc"
