/*
 * Drives the category tree inside a real main frame and checks its nodes, the selection the
 * document records and the view shown in the pane beside it. A test opens one or more sessions on
 * an archive file and reaches the frame, the tree and the document through them. Input arrives as
 * direct calls on the tree, as commands from the command table or as simulated mouse and key
 * events. Answers to dialogs and messages must be queued before the action that brings them up.
 * Commands take their object from the selection of the active view, so many tests set that view
 * before they run one.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "app/CCommandTable.h"
#include "app/CMainFrame.h"
#include "app/CPaneView.h"
#include "app/CTapAndHoldFilter.h"
#include "app/CommandId.h"
#include "app/dialogs/CNewItemDlg.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/views/CViewCategoryLock.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/ArchiveBuilderSupport.h"
#include "tests/app/FrameTestSupport.h"

using apptest::ArchiveBuilder;

namespace {

// Lists only nodes that have been made already. The tree fills its branches on demand, so tests
// expand a category first when they want its full content. The texts keep the display order, so a
// comparison checks the sorting as well.
QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// The root has id 0 and search nodes count up from 100000, so one comparison checks which searches
// are left, their numbers and their order.
QList<int32_t> topLevelIds(const CViewTree& tree)
{
    QList<int32_t> ids;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        ids << tree.topLevelItem(i)->data(0, CViewTree::kIdRole).toInt();
    return ids;
}

// The middle of a node's text, in viewport coordinates.
QPoint labelPoint(CViewTree& tree, QTreeWidgetItem* node)
{
    // The node must be visible: Qt gives an empty rectangle for one inside a collapsed branch.
    // With a cell starting at 40, icons 16 wide and a text 60 wide, x is 40 + 16 + 4 + 30 = 90,
    // which is on the text and not on the icon.
    const QRect cell = tree.visualItemRect(node);
    return QPoint(cell.left() + tree.iconSize().width() + 4 + tree.fontMetrics().horizontalAdvance(node->text(0)) / 2,
                  cell.center().y());
}

// The middle of a node's expansion button.
QPoint buttonPoint(CViewTree& tree, QTreeWidgetItem* node)
{
    // The button is drawn in the indentation to the left of the cell, so half an indentation back
    // hits it: with a cell starting at 40 and an indentation of 20, x is 30.
    const QRect cell = tree.visualItemRect(node);
    return QPoint(cell.left() - tree.indentation() / 2, cell.center().y());
}

// The row of the list that shows the object, or nullptr.
QTreeWidgetItem* rowWithId(const QTreeWidget& list, int32_t id)
{
    // Looks at top-level rows only, which is enough for the flat lists it is used on.
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        if (list.topLevelItem(i)->data(0, CListViewBase::kIdRole).toInt() == id)
            return list.topLevelItem(i);
    }
    return nullptr;
}

// Protects the Passport item (in the plain Travel category) of the wallet,
// so that a locked item is visible without a password.
bool protectPassport(const QString& wallet)
{
    // Changes the file itself through the library, without a frame, so it has to run before a
    // session opens the wallet. The chain stops at the first failure: nothing is saved unless the
    // item was found and took its protection.
    DataLib lib;
    if (lib.openArchive(toDLString(wallet)) != 0 || lib.enterPassword(apptest::dl(frametest::kPassword)) != 0)
        return false;
    Item* passport = lib.itemById(frametest::kPassport);
    return passport != nullptr && passport->setProtection(1) == 0 && lib.saveArchive() == 0;
}

// Runs then(dialog) once a modal dialog of the given class is up (polling
// from the event loop that dialog runs).
template <class Dialog> void whenModal(const std::function<void(Dialog*)>& then)
{
    // On the heap, because this function returns before the dialog exists. The lambda keeps its
    // own copy of the callback, but whatever the callback holds by reference must live until the
    // dialog has come up.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, then] {
        // A modal widget of another class makes the cast give nullptr, so the next tick simply
        // looks again.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // Stopped before the callback runs, so that an event loop inside the callback cannot start
        // it a second time. The timer is sending its own signal at this point, hence deleteLater()
        // and not delete.
        poll->stop();
        poll->deleteLater();
        then(dialog);
    });
    poll->start();
}

} // namespace

// The category tree: its nodes, their order and look, the searches, the
// expansion check and the changes the commands make.
class ViewTreeTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each row of a data-driven test too, so no row sees
    // the changes an earlier one made to the wallet.
    void init();
    void cleanup();

    void freshArchiveRootReadsNewArchive();
    // A slot ending in _data is not a test itself. Qt Test runs it first to fill the table, then
    // runs the slot without the suffix once for each row, where QFETCH reads the columns by name.
    void replacedArchiveStartsTheTreeAfresh_data();
    void replacedArchiveStartsTheTreeAfresh();
    void categoriesNestedEightDeepAreAllReachable();
    void searchesAddNumberedNodesAfterTheRoot();
    void tappingTheRootsLabelKeepsItOpen();
    void lockedCategoryAsksForThePasswordOnExpansion_data();
    void lockedCategoryAsksForThePasswordOnExpansion();
    void categoryComesBeforeItemWhateverTheNames();
    void protectedEntriesAreDrawnInTheProtectionColour();
    void lockingCollapsesTheProtectedBranch();
    void lockingNeverLeavesTheSelectionHiddenInAProtectedBranch();
    void pasteShowsTheObjectAtItsNewPlace_data();
    void pasteShowsTheObjectAtItsNewPlace();
    void pasteIntoANeverOpenedCategoryFromTheList_data();
    void pasteIntoANeverOpenedCategoryFromTheList();
    void cutInTheItemViewTakesTheShownItem();
    void movedSearchResultWithoutNodeAppearsAtTheTarget();
    void deletingASearchNodeLeavesTheArchiveUnchanged();
    void pendingChangesAddRenameAndDelete();
    void deletingTheShownItemFromTheItemViewDropsItsNode();
    void deletingAnOpenedSearchResultMakesItsParentCurrent();
    void headerBarFollowsTheSelection();
    void contextMenuOnANodeRestoresTheSelectionAfterwards();
    void newItemFromTheContextMenuOfAnotherCategoryOpensTheNewItem();
    void clickOnALockedEntryThenTypingGoesIntoThePasswordBox_data();
    void clickOnALockedEntryThenTypingGoesIntoThePasswordBox();
    void onlyAPressStillHeldOpensTheContextMenu();
    void menuKeyOpensTheMenuOfTheCurrentNode();
    void movedIntoAProtectedCategoryIsShownAndSavedProtected();

private:
    // Path of the wallet archive made for the current test. Tests that check saving open it a
    // second time.
    QString m_wallet;
    // Owns the surroundings the sessions run in; its documents() folder also takes the extra
    // archives some tests build.
    std::unique_ptr<apptest::Environment> m_env;
};

void ViewTreeTest::init()
{
    // Fills m_env through the reference and returns the wallet's path. An empty path means the
    // set-up failed, and a failed check in init() makes Qt Test skip the test function.
    m_wallet = frametest::makeWalletEnvironment(m_env);
    QVERIFY(!m_wallet.isEmpty());
}

void ViewTreeTest::cleanup()
{
    // Sessions are locals of the test functions and refer to the environment, so they are gone by
    // the time it is released here.
    m_env.reset();
}

void ViewTreeTest::freshArchiveRootReadsNewArchive()
{
    // With an empty path the session starts on a new archive instead of a file.
    frametest::Session session(*m_env, QString());
    CViewTree* tree = session.frame()->viewTree();
    QVERIFY(tree != nullptr);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("New archive"));
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QCOMPARE(tree->currentId(), 0);
}

void ViewTreeTest::replacedArchiveStartsTheTreeAfresh_data()
{
    QTest::addColumn<bool>("open"); // else New
    QTest::addColumn<bool>("searchAlone");
    QTest::addColumn<QString>("rootText");
    // The four rows cross both ways of replacing the archive with both pane layouts. The root
    // reads "New archive" after New, and the file name without its extension after Open.
    QTest::newRow("new") << false << false << QStringLiteral("New archive");
    QTest::newRow("new, search results alone") << false << true << QStringLiteral("New archive");
    QTest::newRow("open") << true << false << QStringLiteral("other");
    QTest::newRow("open, search results alone") << true << true << QStringLiteral("other");
}

void ViewTreeTest::replacedArchiveStartsTheTreeAfresh()
{
    QFETCH(bool, open);
    QFETCH(bool, searchAlone);
    QFETCH(QString, rootText);
    const QString other = m_env->documents() + QStringLiteral("other.arch");
    QVERIFY(apptest::makeArchive(other, false));
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    session.doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    // Reaching Visa makes nodes below the root, so the later check that its node is gone has
    // something to prove.
    QVERIFY(tree->selectNode(frametest::kVisa));
    tree->addSearchResultNode(QStringLiteral("1234"));
    tree->addSearchResultNode(QStringLiteral("5678"));
    if (searchAlone) {
        // Takes the tree off the screen. The results of the last search, until now in the right
        // pane, move to the first pane and stand there alone.
        QVERIFY(frame->commands().execute(CmdShowTree));
        QCOMPARE(frame->paneKind(0), int(CPaneView::KindSearchResult));
    }

    if (open) {
        session.doc().openArchiveFile(other);
    } else {
        // New brings up a dialog. The queued answer accepts it with its fields as they are; it has
        // to be in place before onFileNew(), which runs the dialog.
        CPrompt::queueDialogAnswer([](QDialog& dialog) {
            dialog.accept();
            return int(dialog.result());
        });
        session.doc().onFileNew();
    }
    // Selecting nodes and adding searches must not count as changes to the wallet, so replacing it
    // brings up no message.
    QVERIFY(CPrompt::shownMessages().isEmpty());
    // Only the root of the other archive, selected, its content beside it;
    // the searches of the archive before are gone and the count starts again.
    QCOMPARE(topLevelIds(*tree), QList<int32_t>({0}));
    QCOMPARE(tree->topLevelItem(0)->text(0), rootText);
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QCOMPARE(tree->currentId(), 0);
    // existingNode() looks only at nodes already made, so this tells that the old nodes were
    // really dropped.
    QVERIFY(tree->existingNode(frametest::kVisa) == nullptr);
    QCOMPARE(session.doc().selection().treeNodeId(), 0);
    // The results shown alone are gone with their node: the tree takes
    // their place, alone as they were.
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindTree));
    // Kind 0 stands for an empty pane: where the results stood alone, the tree is alone afterwards
    // too.
    QCOMPARE(frame->paneKind(1), searchAlone ? 0 : int(CPaneView::KindList));
    if (!searchAlone)
        QCOMPARE(frame->viewList()->topLevelItemCount(), open ? 1 : 0);
    // Two searches were added before, so a count that went on would give 100002 here. The replaced
    // archive has to bring it back to 100000.
    tree->addSearchResultNode(QStringLiteral("x"));
    QCOMPARE(topLevelIds(*tree), QList<int32_t>({0, 100000}));
}

void ViewTreeTest::categoriesNestedEightDeepAreAllReachable()
{
    const QString path = m_env->documents() + QStringLiteral("deep.arch");
    std::vector<int32_t> levels;
    int32_t bottomItem = 0;
    {
        // The builder lives in a block of its own, so it is gone before a session opens the file
        // it wrote.
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        int32_t parent = 0;
        for (int depth = 1; depth <= 8; ++depth) {
            // The new category becomes the parent for the next round, which gives one chain: Level
            // 1 holds Level 2, and so on down to Level 8. Each level also gets one note.
            parent = builder.category(parent, qPrintable(QStringLiteral("Level %1").arg(depth)));
            QVERIFY(parent != 0);
            levels.push_back(parent);
            QVERIFY(builder.item(parent, qPrintable(QStringLiteral("Note %1").arg(depth))) != 0);
        }
        bottomItem = builder.item(parent, "Bottom");
        QVERIFY(bottomItem != 0);
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path);
    CViewTree* tree = session.frame()->viewTree();

    // The first fill makes the top level only; the rest follows on demand.
    QVERIFY(tree->existingNode(levels[0]) != nullptr);
    QVERIFY(tree->existingNode(levels[1]) == nullptr);
    QVERIFY(tree->existingNode(bottomItem) == nullptr);

    // Opening level by level: each shows its subcategory and its items.
    QTreeWidgetItem* node = tree->topLevelItem(0);
    for (int depth = 1; depth <= 8; ++depth) {
        QCOMPARE(node->childCount() > 0, true);
        // Categories come before items, so child 0 is the subcategory even though a note stands
        // beside it.
        QTreeWidgetItem* next = node->child(0);
        // At depth 1 the node is still the root, whose first child is Level 1, stored at index 0;
        // hence depth - 1.
        QCOMPARE(next->data(0, CViewTree::kIdRole).toInt(), levels[static_cast<size_t>(depth - 1)]);
        QVERIFY(next->font(0).bold());
        // The return value tells whether the expansion was granted. It also makes the children
        // that the next round reads.
        QVERIFY(tree->requestExpansion(next, true));
        QVERIFY(next->isExpanded());
        node = next;
    }
    // The loop ends on Level 8, which has items only. "Bottom" was added after "Note 8" but stands
    // first, because items are sorted by name.
    QCOMPARE(childTexts(node), QStringList({QStringLiteral("Bottom"), QStringLiteral("Note 8")}));

    // A fresh start finds the bottom item directly, and shows it.
    frametest::Session again(*m_env, path);
    CViewTree* other = again.frame()->viewTree();
    // No branch has been opened in this second tree, so selecting the item must make the nodes of
    // all eight levels on the way down.
    QVERIFY(other->selectNode(bottomItem));
    QCOMPARE(other->currentId(), bottomItem);
    QCOMPARE(again.frame()->paneKind(1), int(CPaneView::KindItem));
    // The parent recorded in the document is Level 8, the last id pushed while the archive was
    // built.
    QCOMPARE(again.doc().selection().treeParentId(), levels.back());
}

void ViewTreeTest::searchesAddNumberedNodesAfterTheRoot()
{
    frametest::Session session(*m_env, m_wallet);
    CViewTree* tree = session.frame()->viewTree();
    tree->addSearchResultNode(QStringLiteral("1234"));
    tree->addSearchResultNode(QStringLiteral("s3cret"));
    // Both searches stand beside the root, not below it, and keep the order in which they were
    // made.
    QCOMPARE(topLevelIds(*tree), QList<int32_t>({0, 100000, 100001}));
    QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("Search result for 's3cret'"));
    QCOMPARE(tree->currentId(), 100001);
    QCOMPARE(session.doc().selection().treeNodeKind(), int(CKestrovaDoc::NodeSearch));
    QCOMPARE(session.frame()->paneKind(1), int(CPaneView::KindSearchResult));
    // The node keeps the bare search text apart from its label, and does so for a search that is
    // no longer the current one.
    QCOMPARE(tree->searchText(100000), QStringLiteral("1234"));
}

void ViewTreeTest::tappingTheRootsLabelKeepsItOpen()
{
    frametest::Session session(*m_env, m_wallet);
    CViewTree* tree = session.frame()->viewTree();
    // Starts away from the root, so that the first tap has to move the selection.
    QVERIFY(tree->selectNode(frametest::kBank));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QVERIFY(root->isExpanded());
    // The second tap matters most: the root is then already current and open, the state in which a
    // tap on a category's label would close it.
    for (int tap = 0; tap < 2; ++tap) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, labelPoint(*tree, root));
        QVERIFY(root->isExpanded());
        QCOMPARE(tree->currentId(), 0);
    }
    // Neither the button nor the keyboard closes it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, buttonPoint(*tree, root));
    QVERIFY(root->isExpanded());
    // In a Qt tree the minus key collapses the current node. The root is current after the taps,
    // so the key is aimed at it.
    QTest::keyClick(tree, Qt::Key_Minus);
    QVERIFY(root->isExpanded());
    // The refusal is also reported to callers: false comes back and the root stays open.
    QVERIFY(!tree->requestExpansion(root, false));

    // A category's label toggles it.
    QTreeWidgetItem* bank = tree->findNode(frametest::kBank);
    // Bank was opened when it was selected at the start, so the one click below must close it. The
    // click also makes it current, and that must not open it again.
    QVERIFY(bank->isExpanded());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, labelPoint(*tree, bank));
    QVERIFY(!bank->isExpanded());
    QCOMPARE(tree->currentId(), frametest::kBank);
}

void ViewTreeTest::lockedCategoryAsksForThePasswordOnExpansion_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("label") << QStringLiteral("label");
    QTest::newRow("button") << QStringLiteral("button");
    QTest::newRow("key") << QStringLiteral("key");
    QTest::newRow("right arrow") << QStringLiteral("right");
    QTest::newRow("asterisk") << QStringLiteral("asterisk");
}

void ViewTreeTest::lockedCategoryAsksForThePasswordOnExpansion()
{
    QFETCH(QString, how);
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    QTreeWidgetItem* secret = tree->findNode(frametest::kPrivate);
    QVERIFY(secret != nullptr);
    QVERIFY(!secret->isExpanded());
    // Run twice by the test, once with the password refused and once with it given. The points are
    // worked out on each call, since the layout may have changed in between.
    const auto expand = [&] {
        if (how == QLatin1String("label")) {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, labelPoint(*tree, secret));
        } else if (how == QLatin1String("button")) {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, buttonPoint(*tree, secret));
        } else {
            // Keys act on the current node of the focused widget, so both are set first. Making
            // the locked category current must not ask for the password by itself: the count of
            // dialogs below would then be 2 and not 1.
            tree->setFocus();
            tree->setCurrentItem(secret);
            const Qt::Key key = how == QLatin1String("right")      ? Qt::Key_Right
                                : how == QLatin1String("asterisk") ? Qt::Key_Asterisk
                                                                   : Qt::Key_Plus;
            QTest::keyClick(tree, key);
        }
    };

    // Counts the password dialogs over both rounds, so it shows that one gesture asks exactly
    // once.
    int seen = 0;
    // The false answer leaves the archive locked, and the category must stay closed with it.
    frametest::queuePasswordAnswer(false, &seen);
    expand();
    QCOMPARE(seen, 1);
    QVERIFY(!secret->isExpanded());
    QVERIFY(session.doc().archive().isLocked());
    // A click on the expansion button does not select the node, so in that row the right pane has
    // no reason to change and is not checked.
    if (how != QLatin1String("button")) {
        // The selection moved there all the same.
        QCOMPARE(tree->currentId(), frametest::kPrivate);
        QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));
        CViewCategoryLock* lock = frame->viewCategoryLock();
        QVERIFY(lock != nullptr);
        QCOMPARE(lock->findChild<QLabel*>()->text(), QStringLiteral("Category is locked !"));
    }

    frametest::queuePasswordAnswer(true, &seen);
    expand();
    QCOMPARE(seen, 2);
    QVERIFY(secret->isExpanded());
    QVERIFY(!session.doc().archive().isLocked());
    // The child can be listed only after the archive was unlocked and the branch filled.
    QCOMPARE(childTexts(secret), QStringList(QStringLiteral("Diary")));
    if (how != QLatin1String("button"))
        QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
}

void ViewTreeTest::categoryComesBeforeItemWhateverTheNames()
{
    const QString path = m_env->documents() + QStringLiteral("order.arch");
    int32_t home = 0;
    {
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        home = builder.category(0, "Home");
        // The names mix upper and lower case, and categories with items, on purpose. By character
        // code "Beta" and "Gamma" would stand before "alpha", so the expected order holds only if
        // case is ignored within each group.
        QVERIFY(builder.item(home, "alpha") != 0);
        QVERIFY(builder.category(home, "beta") != 0);
        QVERIFY(builder.item(home, "Gamma") != 0);
        QVERIFY(builder.category(home, "Alpha") != 0);
        QVERIFY(builder.item(home, "Beta") != 0);
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path);
    CViewTree* tree = session.frame()->viewTree();
    QTreeWidgetItem* node = tree->findNode(home);
    QVERIFY(node != nullptr);
    QVERIFY(tree->requestExpansion(node, true));
    QCOMPARE(childTexts(node), QStringList({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("alpha"),
                                            QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    // Bold marks categories. The two categories take places 0 and 1, so every later child must be
    // in the normal weight.
    for (int i = 0; i < node->childCount(); ++i)
        QCOMPARE(node->child(i)->font(0).bold(), i < 2);
}

void ViewTreeTest::protectedEntriesAreDrawnInTheProtectionColour()
{
    const QString path = m_env->documents() + QStringLiteral("plain.arch");
    QVERIFY(apptest::makeArchive(path, true));
    frametest::Session session(*m_env, path);
    CViewTree* tree = session.frame()->viewTree();
    // These pointers are kept through selection and unlocking, so the later checks also require
    // that the tree recolours its nodes and does not replace them.
    QTreeWidgetItem* category = tree->findNode(apptest::kCategoryId);
    QTreeWidgetItem* secret = tree->findNode(apptest::kSecretItemId);
    QTreeWidgetItem* plain = tree->findNode(apptest::kPlainItemId);
    QVERIFY(category != nullptr && secret != nullptr && plain != nullptr);

    // Before any node is selected: the style's colours.
    tree->setCurrentItem(nullptr);
    // An invalid value means the node has no colour of its own, and Qt then draws it with the
    // palette.
    QVERIFY(!secret->data(0, Qt::ForegroundRole).isValid());
    QVERIFY(!category->data(0, Qt::ForegroundRole).isValid());

    const QColor red(0xFF, 0, 0);
    const QColor teal(0, 0x80, 0x80);
    // Making a node current is what brings in the tree's own colours, for the other nodes as well
    // as for this one.
    QVERIFY(tree->selectNode(apptest::kPlainItemId));
    QCOMPARE(secret->foreground(0).color(), red);
    QCOMPARE(category->foreground(0).color(), teal);
    QCOMPARE(plain->foreground(0).color(), teal); // the selected one too
    QVERIFY(!secret->font(0).bold());
    QVERIFY(category->font(0).bold());

    // The same once unlocked.
    frametest::queuePasswordAnswer(true, nullptr, apptest::kPassword);
    QVERIFY(session.frame()->commands().execute(CmdLockUnlock));
    QVERIFY(!session.doc().archive().isLocked());
    // The colour follows the entry's protection and not the lock state, so unlocking must change
    // nothing.
    QCOMPARE(secret->foreground(0).color(), red);
    QCOMPARE(category->foreground(0).color(), teal);
}

void ViewTreeTest::lockingCollapsesTheProtectedBranch()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    // CmdLockUnlock toggles. The first run asks for the password and uses up this answer; the run
    // further down locks and needs none.
    frametest::queuePasswordAnswer(true, nullptr);
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(tree->selectNode(frametest::kDiary));
    QVERIFY(tree->findNode(frametest::kPrivate)->isExpanded());
    // Passing through Bank leaves an unprotected branch open beside the protected one, which the
    // last check needs. The selection then returns to Diary, so that locking has to move it.
    QVERIFY(tree->selectNode(frametest::kBank));
    QVERIFY(tree->selectNode(frametest::kDiary));

    // Locking closes Private, which hides Diary. The selection therefore has to go up to the
    // category, and the right pane changes to the lock view.
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(session.doc().archive().isLocked());
    QVERIFY(!tree->findNode(frametest::kPrivate)->isExpanded());
    QCOMPARE(tree->currentId(), frametest::kPrivate);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));
    QVERIFY(tree->findNode(frametest::kBank)->isExpanded()); // unprotected branches stay open
}

void ViewTreeTest::lockingNeverLeavesTheSelectionHiddenInAProtectedBranch()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaMenu& doc = session.doc();
    frametest::queuePasswordAnswer(true, nullptr);
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(!doc.archive().isLocked());

    // An unprotected item inside the protected category.
    auto item = std::make_unique<Item>(&doc.archive());
    // The argument 2 asks for the id of an item; the same number is used as the object kind of an
    // item in the pending change of a later test.
    const int32_t plainId = doc.archive().newId(2);
    QVERIFY(item->setId(plainId) == 0 && item->setName(apptest::dl("Shopping list")) == 0);
    item->setCategory(frametest::kPrivate);
    // The form is borrowed from an item already in the archive, so the new item has one that is
    // known there.
    item->setForm(doc.archive().itemById(frametest::kDiary)->form());
    QCOMPARE(item->setProtection(0), 0);
    // The unique_ptr is handed to insertObject(), so it cannot be relied on afterwards. The raw
    // pointer gives access to the item once the archive holds it.
    Item* plain = item.get();
    QCOMPARE(doc.archive().insertObject(item), 0);
    // Protection is cleared again after insertion, now that the item is inside a protected
    // category. The next line makes sure the item is really plain before the test builds on it.
    QCOMPARE(plain->setProtection(0), 0);
    QCOMPARE(plain->encrypted(), 0);
    // The item went into the archive directly and not through a command, so the document has to be
    // told to work out its protected ids again.
    doc.refreshProtectedIds();
    QVERIFY(!doc.isProtectedId(plainId));

    // The item itself is not protected, so only the state of its parent can force the selection
    // away from it when the archive is locked.
    QVERIFY(tree->selectNode(plainId));
    QVERIFY(tree->findNode(frametest::kPrivate)->isExpanded());
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));

    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(doc.archive().isLocked());
    QTreeWidgetItem* secret = tree->findNode(frametest::kPrivate);
    QVERIFY(!secret->isExpanded());
    // The collapsed category is the current node, not its hidden child.
    QCOMPARE(tree->currentItem(), secret);
    // The document and the right pane must agree with the tree. A selection left on the hidden
    // child would still show its content after locking.
    QCOMPARE(doc.selection().treeNodeId(), frametest::kPrivate);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));
}

void ViewTreeTest::pasteShowsTheObjectAtItsNewPlace_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("cut") << int(CmdCut);
    QTest::newRow("copy") << int(CmdCopy);
}

void ViewTreeTest::pasteShowsTheObjectAtItsNewPlace()
{
    QFETCH(int, command);
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    session.doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(tree->selectNode(frametest::kCards));
    // The command only takes up the current object. The target is chosen by the selection made
    // next, so the order select, take, select, paste matters.
    QVERIFY(frame->commands().execute(command));
    QVERIFY(tree->selectNode(frametest::kTravel));
    QVERIFY(frame->commands().execute(CmdPaste));

    QTreeWidgetItem* travel = tree->findNode(frametest::kTravel);
    QCOMPARE(childTexts(travel), QStringList({QStringLiteral("Cards"), QStringLiteral("Passport")}));
    QTreeWidgetItem* pasted = travel->child(0);
    // Bold shows that Cards arrived as a category. It also stands before the item Passport for
    // that reason, and not only by its name.
    QVERIFY(pasted->font(0).bold());
    // Pasting leaves the target current and does not jump to the pasted node.
    QCOMPARE(tree->currentId(), frametest::kTravel);
    QVERIFY(travel->isExpanded());
    QStringList bankChildren = childTexts(tree->findNode(frametest::kBank));
    const int32_t pastedId = pasted->data(0, CViewTree::kIdRole).toInt();
    // A move keeps all ids, so Visa is found under the moved Cards. A copy gets new ids for the
    // category and for its content, so neither the pasted node nor its child may carry the old
    // one.
    if (command == CmdCut) {
        QCOMPARE(pastedId, frametest::kCards);
        QCOMPARE(bankChildren, QStringList(QStringLiteral("Current account")));
        QCOMPARE(tree->findNode(frametest::kVisa)->parent(), pasted);
    } else {
        QVERIFY(pastedId != frametest::kCards);
        QCOMPARE(bankChildren, QStringList({QStringLiteral("Cards"), QStringLiteral("Current account")}));
        // The children of the copy are made on demand, so it is expanded before they are read.
        QVERIFY(tree->requestExpansion(pasted, true));
        QCOMPARE(childTexts(pasted), QStringList(QStringLiteral("Visa card")));
        QVERIFY(pasted->child(0)->data(0, CViewTree::kIdRole).toInt() != frametest::kVisa);
    }
    // The list beside it shows the target's content.
    QCOMPARE(frame->viewList()->topLevelItemCount(), 2);
}

void ViewTreeTest::pasteIntoANeverOpenedCategoryFromTheList_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("cut") << int(CmdCut);
    QTest::newRow("copy") << int(CmdCopy);
}

void ViewTreeTest::pasteIntoANeverOpenedCategoryFromTheList()
{
    QFETCH(int, command);
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaDoc::Selection& s = session.doc().selection();
    // Travel, opened, taken in the tree.
    s.setActiveView(CKestrovaDoc::ViewTree);
    // Going to Passport first makes Travel's child nodes, so the command takes a category whose
    // branch is already filled.
    QVERIFY(tree->selectNode(frametest::kPassport));
    QVERIFY(tree->selectNode(frametest::kTravel));
    QVERIFY(frame->commands().execute(command));
    // Pasted on Bank's row of the root's list; Bank's node has no children
    // made yet.
    QVERIFY(tree->selectNode(0));
    // The test depends on this state: Bank is known to the tree but its branch has not been
    // filled.
    QVERIFY(tree->existingNode(frametest::kCards) == nullptr);
    CViewList* list = frame->viewList();
    // Focus makes the list the active view, and the current row then becomes the document's
    // selection. The paste must go to Bank, the row in the list, and not to the root, the current
    // node of the tree.
    list->setFocus();
    list->setCurrentItem(rowWithId(*list, frametest::kBank));
    QCOMPARE(s.activeView(), int(CKestrovaDoc::ViewList));
    QCOMPARE(s.currentId(), frametest::kBank);
    QVERIFY(frame->commands().execute(CmdPaste));

    // Bank shows its own content and the pasted category once each.
    QTreeWidgetItem* bank = tree->findNode(frametest::kBank);
    QVERIFY(tree->requestExpansion(bank, true));
    // A node added by the paste and then made again when the branch is filled would appear twice.
    // The exact list rules that out.
    QCOMPARE(childTexts(bank),
             QStringList({QStringLiteral("Cards"), QStringLiteral("Travel"), QStringLiteral("Current account")}));
    // Index 1 is Travel: Cards and Travel come first as categories, then the item Current account.
    QTreeWidgetItem* pasted = bank->child(1);
    QVERIFY(pasted->font(0).bold());
    QVERIFY(tree->requestExpansion(pasted, true));
    QCOMPARE(childTexts(pasted), QStringList(QStringLiteral("Passport")));
    const int32_t pastedId = pasted->data(0, CViewTree::kIdRole).toInt();
    if (command == CmdCut) {
        QCOMPARE(pastedId, frametest::kTravel);
        QCOMPARE(topLevelIds(*tree), QList<int32_t>({0}));
        // After the move Travel is gone from the root; in the copy case below it stays there with
        // its own content.
        QCOMPARE(childTexts(tree->topLevelItem(0)), QStringList({QStringLiteral("Bank"), QStringLiteral("Private")}));
    } else {
        QVERIFY(pastedId != frametest::kTravel);
        QCOMPARE(childTexts(tree->topLevelItem(0)),
                 QStringList({QStringLiteral("Bank"), QStringLiteral("Private"), QStringLiteral("Travel")}));
        QCOMPARE(childTexts(tree->findNode(frametest::kTravel)), QStringList(QStringLiteral("Passport")));
    }
    // Reopened, the archive has the same shape.
    QVERIFY(session.doc().onFileSave());
    // Reads the saved file into a second tree while the first session is still open, so both
    // shapes can be compared directly.
    frametest::Session again(*m_env, m_wallet);
    CViewTree* other = again.frame()->viewTree();
    QTreeWidgetItem* reopened = other->findNode(frametest::kBank);
    QVERIFY(other->requestExpansion(reopened, true));
    QCOMPARE(childTexts(reopened), childTexts(bank));
}

void ViewTreeTest::cutInTheItemViewTakesTheShownItem()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaMenu& doc = session.doc();
    CKestrovaDoc::Selection& s = doc.selection();
    // Travel copied in the tree first.
    s.setActiveView(CKestrovaDoc::ViewTree);
    // Leaves Travel on the clipboard. If the cut below took the tree's object, or failed to
    // replace this one, the paste would act on the wrong entry.
    QVERIFY(tree->selectNode(frametest::kTravel));
    QVERIFY(frame->commands().execute(CmdCopy));

    // Then Cut while the item view shows Passport and has the focus.
    QVERIFY(tree->selectNode(frametest::kPassport));
    // Sets by hand what the item view records when it gets the focus: itself as the active view
    // and its shown item as the selection.
    s.setActiveView(CKestrovaDoc::ViewItem);
    s.setCurrentId(s.shownItemId());
    s.setCurrentKind(CKestrovaDoc::NodeItem);
    QVERIFY(frame->commands().execute(CmdCut));
    QCOMPARE(s.clipboardSourceId(), frametest::kPassport);

    // Pasted into Bank: Passport moves, Travel stays where it was.
    s.setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(tree->selectNode(frametest::kBank));
    QVERIFY(frame->commands().execute(CmdPaste));
    // Checked in the archive and not only in the tree: Passport has the new category, while Travel
    // still hangs under the root with id 0.
    QCOMPARE(doc.archive().itemById(frametest::kPassport)->category(), frametest::kBank);
    QCOMPARE(doc.archive().findCategory(frametest::kTravel)->parentCategory(), 0);
    QCOMPARE(childTexts(tree->findNode(frametest::kBank)),
             QStringList({QStringLiteral("Cards"), QStringLiteral("Current account"), QStringLiteral("Passport")}));
}

void ViewTreeTest::movedSearchResultWithoutNodeAppearsAtTheTarget()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaMenu& doc = session.doc();
    CKestrovaDoc::Selection& s = doc.selection();
    // Travel open (its children made), Bank never opened: Visa has no node.
    s.setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(tree->selectNode(frametest::kTravel));
    // Without this the test would show nothing special: the paste has to make a node for Visa and
    // cannot move one.
    QVERIFY(tree->existingNode(frametest::kVisa) == nullptr);

    tree->addSearchResultNode(QStringLiteral("1234"));
    CViewSearchResult* results = frame->viewSearchResult();
    QVERIFY(results != nullptr);
    results->setFocus();
    s.setActiveView(CKestrovaDoc::ViewSearch);
    QTreeWidgetItem* visa = nullptr;
    for (int i = 0; i < results->topLevelItemCount(); ++i) {
        if (results->topLevelItem(i)->data(0, CListViewBase::kIdRole).toInt() == frametest::kVisa)
            visa = results->topLevelItem(i);
    }
    QVERIFY(visa != nullptr);
    // Making the result row current records Visa in the document, so the cut takes it although the
    // tree has no node for it.
    results->setCurrentItem(visa);
    QCOMPARE(s.currentId(), frametest::kVisa);
    QVERIFY(frame->commands().execute(CmdCut));

    s.setActiveView(CKestrovaDoc::ViewTree);
    // Adding the search made its node current, so the target has to be selected again before the
    // paste.
    QVERIFY(tree->selectNode(frametest::kTravel));
    QVERIFY(frame->commands().execute(CmdPaste));
    QCOMPARE(doc.archive().itemById(frametest::kVisa)->category(), frametest::kTravel);
    QCOMPARE(childTexts(tree->findNode(frametest::kTravel)),
             QStringList({QStringLiteral("Passport"), QStringLiteral("Visa card")}));
    QCOMPARE(tree->findNode(frametest::kVisa)->parent(), tree->findNode(frametest::kTravel));
    // Cards was never opened in this tree. It must come up empty and not list Visa at its old
    // place.
    QCOMPARE(childTexts(tree->findNode(frametest::kCards)), QStringList());
}

void ViewTreeTest::deletingASearchNodeLeavesTheArchiveUnchanged()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    tree->addSearchResultNode(QStringLiteral("1234"));
    tree->addSearchResultNode(QStringLiteral("5678"));
    // The second search is current after it was added. Going back to the first lets the test
    // delete a node that has another one after it.
    QVERIFY(tree->selectNode(100000));
    session.doc().selection().setActiveView(CKestrovaDoc::ViewTree);
    const size_t items = session.doc().archive().items().size();

    // Delete asks before it acts; the queued Yes has to be there before the command runs.
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    QVERIFY(frame->commands().execute(CmdDelete));
    // The search that is left keeps its id 100001; the nodes are not numbered afresh.
    QCOMPARE(topLevelIds(*tree), QList<int32_t>({0, 100001}));
    QCOMPARE(session.doc().archive().items().size(), items);
    QVERIFY(!session.doc().archive().isModified());
    QCOMPARE(tree->currentId(), 0);
    // The next search still counts on.
    tree->addSearchResultNode(QStringLiteral("x"));
    // Ids of deleted searches are not given out again within one archive: 100000 is free by now,
    // yet the new node gets 100002.
    QCOMPARE(topLevelIds(*tree), QList<int32_t>({0, 100001, 100002}));
}

void ViewTreeTest::pendingChangesAddRenameAndDelete()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaMenu& doc = session.doc();
    doc.selection().setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(tree->selectNode(frametest::kBank));

    // An item added to Bank: in sorted place, selected.
    auto item = std::make_unique<Item>(&doc.archive());
    const int32_t id = doc.archive().newId(2);
    QVERIFY(item->setId(id) == 0 && item->setName(apptest::dl("Broker")) == 0);
    item->setCategory(frametest::kBank);
    item->setForm(doc.archive().itemById(frametest::kAccount)->form());
    QCOMPARE(item->setProtection(0), 0);
    // The archive is changed first, and only then are the views told through a pending change.
    QCOMPARE(doc.archive().insertObject(item), 0);
    // The way a change reaches the tree: fill in the record, hand it to setPendingChange(), then
    // call updateAllViews(). The tree reads the record from the document during that call.
    CKestrovaDoc::PendingChange change;
    change.kind = CKestrovaDoc::ChangeAdded;
    change.objectId = id;
    change.parentId = frametest::kBank;
    change.icon = 26;
    change.objectKind = 2;
    change.name = QStringLiteral("Broker");
    doc.setPendingChange(change);
    doc.updateAllViews();
    QTreeWidgetItem* bank = tree->findNode(frametest::kBank);
    QCOMPARE(childTexts(bank),
             QStringList({QStringLiteral("Cards"), QStringLiteral("Broker"), QStringLiteral("Current account")}));
    // The tree is the active view here, so the added item becomes its current node.
    QCOMPARE(tree->currentId(), id);
    // The change is cleared once it has been applied, so a later update does not add the node a
    // second time.
    QCOMPARE(doc.pendingChange().kind, int(CKestrovaDoc::ChangeNone));

    // Renamed: the text follows, the order too.
    QCOMPARE(doc.archive().itemById(id)->setName(apptest::dl("Savings")), 0);
    // Starts from an empty record, so that parent, icon and object kind of the earlier change are
    // not carried along. A rename needs only the id and the new name.
    change = CKestrovaDoc::PendingChange();
    change.kind = CKestrovaDoc::ChangeChanged;
    change.objectId = id;
    change.name = QStringLiteral("Savings");
    doc.setPendingChange(change);
    doc.updateAllViews();
    // As "Broker" the item stood before "Current account"; as "Savings" it belongs after it, so
    // the node has to move as well as change its text.
    QCOMPARE(childTexts(bank),
             QStringList({QStringLiteral("Cards"), QStringLiteral("Current account"), QStringLiteral("Savings")}));

    // Deleted from the list: the node goes, the tree keeps its selection.
    QVERIFY(tree->selectNode(frametest::kBank));
    // With the list as the active view, a deletion must not move the tree's selection.
    doc.selection().setActiveView(CKestrovaDoc::ViewList);
    // Deleted in the archive before the views are told, so a view that reads the archive during
    // the update no longer finds the object.
    QCOMPARE(doc.archive().deleteObject(id), 0);
    change = CKestrovaDoc::PendingChange();
    change.kind = CKestrovaDoc::ChangeDeleted;
    change.objectId = id;
    doc.setPendingChange(change);
    doc.updateAllViews();
    QVERIFY(tree->findNode(id) == nullptr);
    QCOMPARE(tree->currentId(), frametest::kBank);
}

void ViewTreeTest::deletingTheShownItemFromTheItemViewDropsItsNode()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaMenu& doc = session.doc();
    QVERIFY(tree->selectNode(frametest::kVisa));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));
    // The item view has the focus: it records its item as the selection.
    CKestrovaDoc::Selection& s = doc.selection();
    s.setActiveView(CKestrovaDoc::ViewItem);
    s.setCurrentId(s.shownItemId());
    s.setCurrentKind(CKestrovaDoc::NodeItem);
    QCOMPARE(s.currentId(), frametest::kVisa);

    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    QVERIFY(frame->commands().execute(CmdDelete));
    QVERIFY(doc.archive().itemById(frametest::kVisa) == nullptr);
    // Both ways of looking are checked: no node is left over, and a search for the id does not
    // bring one back.
    QVERIFY(tree->existingNode(frametest::kVisa) == nullptr);
    QVERIFY(tree->findNode(frametest::kVisa) == nullptr);
    // The parent category takes over as current node, so the right pane changes from the item to
    // the list of Cards, which is empty because Visa was all it held.
    QCOMPARE(tree->currentId(), frametest::kCards);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
    QCOMPARE(frame->viewList()->topLevelItemCount(), 0);
    QCOMPARE(childTexts(tree->findNode(frametest::kCards)), QStringList());
}

void ViewTreeTest::deletingAnOpenedSearchResultMakesItsParentCurrent()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CCommandTable& commands = frame->commands();
    CViewTree* tree = frame->viewTree();
    CKestrovaDoc::Selection& s = session.doc().selection();
    s.setActiveView(CKestrovaDoc::ViewTree);
    tree->addSearchResultNode(QStringLiteral("1234"));
    // The results alone; Passport opened from them and Back: the results
    // are shown again while the tree's current node is Passport's.
    QVERIFY(commands.execute(CmdShowTree));
    CViewSearchResult* results = frame->viewSearchResult();
    QVERIFY(results != nullptr);
    s.setActiveView(CKestrovaDoc::ViewSearch);
    results->setCurrentItem(rowWithId(*results, frametest::kPassport));
    QVERIFY(commands.execute(CmdOpenSearchResult));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindItem));
    QVERIFY(commands.execute(CmdBack));
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindSearchResult));
    // This is the state the test needs: the first pane shows results, while the tree, off the
    // screen, still points at the item about to be deleted.
    QCOMPARE(tree->currentId(), frametest::kPassport);

    s.setActiveView(CKestrovaDoc::ViewSearch);
    // Selected again with the results as active view, so that Delete takes Passport from there and
    // not from the tree.
    results->setCurrentItem(rowWithId(*results, frametest::kPassport));
    QCOMPARE(s.currentId(), frametest::kPassport);
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    QVERIFY(commands.execute(CmdDelete));
    QVERIFY(session.doc().archive().itemById(frametest::kPassport) == nullptr);
    // The results stay on screen; the tree and the document name Travel,
    // not the deleted item.
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindSearchResult));
    QCOMPARE(frame->paneKind(1), 0);
    QCOMPARE(tree->currentId(), frametest::kTravel);
    // Tree and document are checked apart, since the right pane is later built from this selection
    // and must not be led to the deleted item.
    QCOMPARE(s.treeNodeId(), frametest::kTravel);
    QCOMPARE(s.treeNodeKind(), int(CKestrovaDoc::NodeCategory));
    // With the tree shown again and the right pane toggled, the list of
    // Travel comes, not the view of the deleted item.
    QVERIFY(commands.execute(CmdShowTree));
    // Run twice, to close the right pane and open it again. Opening has to choose the view from
    // the tree's current node, which is now Travel.
    QVERIFY(commands.execute(CmdShowList));
    QVERIFY(commands.execute(CmdShowList));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
    QCOMPARE(frame->viewList()->shownCategory(), frametest::kTravel);
}

void ViewTreeTest::headerBarFollowsTheSelection()
{
    // The setting is passed to the session's start-up, so the header bar is there from the
    // beginning.
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setFlag(CSettings::ShowToolBarTop, true); });
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    struct Case {
        int32_t id;
        const char* text;
        int icon;
    };
    // A category gives its own name and icon, an item those of its category: Visa gives "Cards"
    // and 7. The root gives the name of the archive.
    const Case cases[] = {
        {frametest::kCards, "Cards", 7},
        {frametest::kVisa, "Cards", 7},
        {frametest::kTravel, "Travel", 22},
        {0, "wallet", 49},
    };
    for (const Case& c : cases) {
        QVERIFY(tree->selectNode(c.id));
        QCOMPARE(frame->headerBarText(), QString::fromLatin1(c.text));
        QCOMPARE(frame->headerBarIcon(), c.icon);
    }
    // A search node lies in no category, so the header falls back to what it shows for the root.
    tree->addSearchResultNode(QStringLiteral("1234"));
    QCOMPARE(frame->headerBarText(), QStringLiteral("wallet"));
    QCOMPARE(frame->headerBarIcon(), 49);
}

void ViewTreeTest::contextMenuOnANodeRestoresTheSelectionAfterwards()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    QVERIFY(tree->selectNode(frametest::kBank));
    QTreeWidgetItem* travel = tree->findNode(frametest::kTravel);
    int32_t recorded = 0;
    QStringList shownDuring;
    // The callback runs while the menu is open, the only time at which the clicked node is the
    // recorded selection.
    const QList<int> entries = frametest::contextMenuAt(tree->viewport(), labelPoint(*tree, travel), [&] {
        recorded = session.doc().selection().currentId();
        shownDuring = childTexts(tree->findNode(frametest::kBank));
        // A failed check in a lambda leaves only the lambda, not the test; the failure is still
        // recorded.
        QVERIFY(frame->showingContextMenu());
    });
    // Each 0 is a separator, so the ten entries are seven commands in four groups.
    QCOMPARE(entries,
             QList<int>({CmdNewItem, CmdNewCategory, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0, CmdProperties}));
    // The commands would have acted on Travel; the list never showed it.
    QCOMPARE(recorded, frametest::kTravel);
    // Closing the menu without choosing must bring back tree, document and list as they were
    // before it opened.
    QCOMPARE(tree->currentId(), frametest::kBank);
    QCOMPARE(session.doc().selection().currentId(), frametest::kBank);
    QCOMPARE(frame->viewList()->shownCategory(), frametest::kBank);
    QVERIFY(!frame->showingContextMenu());
    // Empty space has no menu.
    QVERIFY(frametest::contextMenuAt(tree->viewport(), QPoint(5, tree->viewport()->height() - 5)).isEmpty());
}

void ViewTreeTest::newItemFromTheContextMenuOfAnotherCategoryOpensTheNewItem()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    // An item is shown; the menu is opened on another category.
    QVERIFY(tree->selectNode(frametest::kAccount));
    QCOMPARE(session.doc().selection().shownItemId(), frametest::kAccount);
    QTreeWidgetItem* travel = tree->findNode(frametest::kTravel);
    int32_t created = 0;
    // Turned down if it is not the expected dialog or does not offer Travel as the category. Then
    // no id is recorded and the check after the menu fails.
    CPrompt::queueDialogAnswer([&](QDialog& shown) {
        auto* dialog = qobject_cast<CNewItemDlg*>(&shown);
        if (dialog == nullptr || dialog->categoryId() != frametest::kTravel)
            return int(QDialog::Rejected);
        dialog->nameEdit()->setText(QStringLiteral("Boarding pass"));
        dialog->accept();
        // The item is made while the dialog is accepted, so its id can be read only after that.
        created = dialog->createdId();
        return dialog->result();
    });
    frametest::contextMenuAt(tree->viewport(), labelPoint(*tree, travel), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        for (QAction* action : menu->actions()) {
            // The entries carry their command ids as data, so the action is found without
            // depending on its text or place.
            if (action->data().toInt() == CmdNewItem)
                action->trigger();
        }
    });
    QVERIFY(created != 0);
    const CKestrovaDoc::Selection& s = session.doc().selection();
    // Closing a context menu normally restores the earlier selection, here the item Account. The
    // command has made a new item in the meantime, and that must win.
    QCOMPARE(tree->currentId(), created);
    QCOMPARE(s.treeNodeId(), created);
    QCOMPARE(s.shownItemId(), created);
    // The new item opens ready for editing, and the edit state must belong to it and not to the
    // item shown before.
    QVERIFY(s.shownItemEditing());
    // The item shown before is not in edit mode, nor was it changed.
    QVERIFY(!session.doc().archive().itemById(frametest::kAccount)->name().isEmpty());
    QCOMPARE(toQString(session.doc().archive().itemById(created)->name()), QStringLiteral("Boarding pass"));
}

void ViewTreeTest::clickOnALockedEntryThenTypingGoesIntoThePasswordBox_data()
{
    QTest::addColumn<bool>("onItem");
    QTest::newRow("locked item's label") << true;
    QTest::newRow("locked category's expansion button") << false;
}

void ViewTreeTest::clickOnALockedEntryThenTypingGoesIntoThePasswordBox()
{
    QFETCH(bool, onItem);
    // Done before the session starts, since it rewrites the wallet on disk. It gives a locked item
    // inside a category that opens without a password.
    QVERIFY(protectPassport(m_wallet));
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    QVERIFY(session.doc().archive().isLocked());
    QTreeWidgetItem* target = nullptr;
    QPoint at;
    if (onItem) {
        // Travel itself is not protected, so this shows the locked Passport without bringing up
        // the dialog too early.
        QVERIFY(tree->requestExpansion(tree->findNode(frametest::kTravel), true));
        target = tree->findNode(frametest::kPassport);
        QVERIFY(target != nullptr);
        at = labelPoint(*tree, target);
    } else {
        target = tree->findNode(frametest::kPrivate);
        QVERIFY(target != nullptr);
        at = buttonPoint(*tree, target);
    }
    // Handles what is still waiting from start-up, so that it does not arrive later inside the
    // dialog's event loop.
    QApplication::processEvents();

    // The real password dialog comes up under the press. The release goes to
    // it; then, well after the time of a long press, the user types.
    CPrompt::setNonInteractive(false);
    QString typed;
    bool popupSeen = false;
    int commandsRun = 0;
    // Counts the commands of the context menu. If that menu opened over the dialog, typed letters
    // could choose entries in it and the password would run a command.
    for (int id : {CmdCut, CmdCopy, CmdDelete, CmdProperties, CmdNewItem, CmdNewCategory}) {
        connect(frame->commands().action(id), &QAction::triggered, this, [&commandsRun] { ++commandsRun; });
    }
    // Set up before the press, because the press does not return until the dialog has been closed.
    whenModal<CPasswordDlg>([&](CPasswordDlg* dialog) {
        // Whatever else would come up answers by itself.
        CPrompt::setNonInteractive(true);
        QTest::mouseRelease(dialog, Qt::LeftButton, Qt::NoModifier, dialog->rect().center());
        // Waits 400 ms longer than a long press takes, so a hold timer left running by the press
        // would have opened its menu by then. Having the dialog as context object cancels the call
        // if the dialog is gone earlier.
        QTimer::singleShot(CTapAndHoldFilter::holdInterval() + 400, dialog, [&, dialog] {
            QWidget* popup = QApplication::activePopupWidget();
            popupSeen = popup != nullptr;
            // Sends the keys where a user's would go: an open popup takes them first, otherwise
            // the widget with the focus. The password box is named directly only if there is
            // neither.
            QWidget* keys = popup != nullptr ? popup : QApplication::focusWidget();
            QTest::keyClicks(keys != nullptr ? keys : dialog->passwordEdit(), QStringLiteral("door"));
            typed = dialog->passwordEdit()->text();
            if (QWidget* still = QApplication::activePopupWidget())
                still->close();
            // Ends the dialog's event loop, which lets the mouse press in the test return.
            dialog->reject();
        });
    });
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Arrives only after the dialog has been closed. The wait that follows gives a late menu
    // another full hold time to show up.
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(CTapAndHoldFilter::holdInterval() + 200);
    CPrompt::setNonInteractive(true);

    // Together these say that the press ended with the dialog: no menu came, all four letters
    // reached the password box and no command ran.
    QVERIFY(!popupSeen);
    QCOMPARE(typed, QStringLiteral("door"));
    QCOMPARE(commandsRun, 0);
    QVERIFY(session.doc().archive().itemById(frametest::kPassport) != nullptr);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
}

void ViewTreeTest::onlyAPressStillHeldOpensTheContextMenu()
{
    frametest::Session session(*m_env, m_wallet);
    CViewTree* tree = session.frame()->viewTree();
    QTreeWidgetItem* bank = tree->findNode(frametest::kBank);
    const QPoint at = labelPoint(*tree, bank);
    // Shortened so that the test need not wait for the usual time. The waits of 200 ms further
    // down are well above these 60 ms.
    CTapAndHoldFilter::setHoldInterval(60);
    // The interval is shared by all filters, so it is set back even when a failed check leaves the
    // function early.
    const auto cleanup = qScopeGuard([] { CTapAndHoldFilter::setHoldInterval(0); });

    // Held: the menu comes, at the pressed node.
    bool menuShown = false;
    int32_t recorded = 0;
    QTimer::singleShot(0, [] {}); // the press below returns at once
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Looks for the menu from the event loop, also while the menu runs its own. Closing it there
    // lets that loop end.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = true;
            recorded = session.doc().selection().currentId();
            menu->close();
        }
    });
    watch.start(5);
    // Keeps events running until the menu was seen or 2 seconds have passed. The button stays down
    // all this time.
    QTRY_VERIFY_WITH_TIMEOUT(menuShown, 2000);
    watch.stop();
    QCOMPARE(recorded, frametest::kBank);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    // Released before the time is up, or moved away: no menu.
    menuShown = false;
    // The watch runs through both cases below, so a menu that came up only briefly would still be
    // noticed.
    watch.start(5);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(200);
    QVERIFY(!menuShown);
    // Held long enough this time, but the pointer moves 40 pixels away, which must end the hold.
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // A move event has no button of its own, so the left button is given only among those held
    // down; without it the move would not count as one with the button pressed.
    QMouseEvent away(QEvent::MouseMove, QPointF(at + QPoint(40, 0)),
                     tree->viewport()->mapToGlobal(QPointF(at + QPoint(40, 0))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &away);
    QTest::qWait(200);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!menuShown);
    watch.stop();
}

void ViewTreeTest::menuKeyOpensTheMenuOfTheCurrentNode()
{
    frametest::Session session(*m_env, m_wallet);
    CViewTree* tree = session.frame()->viewTree();
    QVERIFY(tree->selectNode(frametest::kTravel));
    tree->setFocus();
    int32_t recorded = 0;
    QList<int> entries;
    // Queued before the event is sent, because the menu runs its own event loop and sendEvent()
    // returns only after it has closed.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        recorded = session.doc().selection().currentId();
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? 0 : action->data().toInt());
        menu->close();
    });
    // The keyboard's event names a point that need not lie on the node.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), tree->mapToGlobal(QPoint(1, 1)));
    // Sent to the tree itself, as a key event would be, and not to the viewport that takes the
    // mouse events. The menu has to follow the current node and not the point given.
    QApplication::sendEvent(tree, &event);
    QCOMPARE(recorded, frametest::kTravel);
    // The same size as the menu opened with the mouse: seven commands and three separators.
    QCOMPARE(entries.size(), 10);
    QCOMPARE(tree->currentId(), frametest::kTravel);
}

void ViewTreeTest::movedIntoAProtectedCategoryIsShownAndSavedProtected()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    CKestrovaMenu& doc = session.doc();
    QVERIFY(tree->selectNode(frametest::kPassport));
    tree->setFocus();
    doc.selection().setActiveView(CKestrovaDoc::ViewTree);
    QVERIFY(tree->selectNode(frametest::kPassport));
    QVERIFY(frame->commands().execute(CmdCut));
    QCOMPARE(doc.selection().clipboardSourceId(), frametest::kPassport);
    // Opening Private asks for the password, and the right answer unlocks the archive for the
    // paste.
    frametest::queuePasswordAnswer(true);
    QVERIFY(tree->requestExpansion(tree->findNode(frametest::kPrivate), true));
    QVERIFY(tree->selectNode(frametest::kPrivate));
    QVERIFY(frame->commands().execute(CmdPaste));

    const Item* passport = doc.archive().itemById(frametest::kPassport);
    QCOMPARE(passport->category(), frametest::kPrivate);
    // The item came from a plain category and was not protected. Its new place alone makes it so,
    // and the document's set of protected ids has to follow without a separate refresh by the
    // test.
    QVERIFY(passport->encrypted() != 0);
    QVERIFY(doc.isProtectedId(frametest::kPassport));
    // The list of the protected category says so.
    CViewList* list = frame->viewList();
    QVERIFY(list != nullptr);
    QTreeWidgetItem* row = rowWithId(*list, frametest::kPassport);
    QVERIFY(row != nullptr);
    // The third column tells whether the entry is protected.
    QCOMPARE(row->text(2), QStringLiteral("Yes"));

    QVERIFY(doc.saveWithProgress());
    // Opened without the password, so the file shows what can be read while locked: the item is
    // found, but it is marked as locked and has no values.
    DataLib reopened;
    QCOMPARE(reopened.openArchive(toDLString(m_wallet)), 0);
    const Item* stored = reopened.itemById(frametest::kPassport);
    QVERIFY(stored != nullptr);
    QCOMPARE(stored->encrypted(), int32_t(PROTECTION_LOCKED));
    QVERIFY(stored->values().empty());
}

// Supplies main() with the application object the widgets need. The class is declared in this
// source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(ViewTreeTest)
#include "ViewTreeTest.moc"
