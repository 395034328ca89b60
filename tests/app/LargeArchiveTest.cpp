/*
 * Checks that the tree, the content list and the search results stay complete and in order with
 * thousands of rows, and that selecting, renaming and adding still land in the right place. init()
 * builds a new archive before each test function and each data row; the test opens it in a Session
 * of its own, drives the views and compares them with the archive. The expected values come from
 * the loop index, so m_ids[i], entryName(i) and "value i" belong to the same item. Sessions are
 * local to the tests and are gone before cleanup() drops the environment they use.
 */
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "Common/DataLib/ObjectStatistic.h"
#include "app/CMainFrame.h"
#include "app/views/CListViewBase.h"
#include "app/views/CViewItem.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/ArchiveBuilderSupport.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using apptest::ArchiveBuilder;

namespace {

// More rows than the icon styles lay out in one turn of the event loop.
constexpr int kItems = 3 * CListViewBase::kIconLayoutBatch + 17;
// Item i is created with kCreated + i, so no two items of the big category share the value. The
// sum fits int32_t while kItems stays below about 447 million.
constexpr int32_t kCreated = 1700000000;

// The item names in no order of their identifiers: "Entry 0xxxx" with a
// scrambled number, every seventh in lower case.
QString entryName(int i)
{
    // 7919 is prime, so unless kItems is a multiple of it, each i below kItems gets a number of
    // its own and no name occurs twice. The product fits an int up to i = 271181.
    const int scrambled = (i * 7919) % kItems;
    // The leading zeros make text order the same as number order: "Entry 00090" comes before
    // "Entry 00100", while a bare 90 would sort after 100. Item 0 becomes "entry 00000", as 0 is
    // also a multiple of seven.
    const QString name = QStringLiteral("Entry %1").arg(scrambled, 5, 10, QLatin1Char('0'));
    return i % 7 == 0 ? name.toLower() : name;
}

// Comparing neighbours is enough to prove the whole order. Equal names pass, and so does a list of
// none or one. Case is ignored because by character code the lower-case "entry" names would all
// come after the "Entry" ones.
bool inOrder(const QStringList& names)
{
    for (int i = 1; i < names.size(); ++i) {
        if (QString::compare(names[i - 1], names[i], Qt::CaseInsensitive) > 0)
            return false;
    }
    return true;
}

// Takes the direct children only, in the order the node holds them. The node must not be null, so
// callers check it first.
QStringList childTexts(const QTreeWidgetItem* node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

// The rows in the order the list holds them, which lets the result be compared directly with
// childTexts().
QStringList rowTexts(const QTreeWidget& list, int column = 0)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts << list.topLevelItem(i)->text(column);
    return texts;
}

} // namespace

// The desktop program on an archive with one category of several thousand
// items: the tree, the content list in every style, the search field,
// renaming and adding, driven through the main window. (How fast this runs
// is measured by bench/DesktopScaleBench, not here.)
class LargeArchiveTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void categoryShowsEveryItemInOrderInTreeAndList();
    void cellsAreFilledWhenTheRowsAreRead();
    void rowOfAnObjectGoneSinceTheFillShowsEmptyCells();
    void iconStylesLayOutEveryRow_data();
    void iconStylesLayOutEveryRow();
    void selectingAnItemShowsItAndScrollsToIt();
    void renamedItemMovesToItsPlaceAndStaysSelected_data();
    void renamedItemMovesToItsPlaceAndStaysSelected();
    void addedItemGoesToItsPlace();
    void searchFieldFindsAmongEveryItem();

private:
    // Created in init() and handed to each Session by reference, so it has to outlive them.
    std::unique_ptr<apptest::Environment> m_env;
    QString m_path;
    int32_t m_big = 0;
    int32_t m_small = 0;
    // Identifiers in order of creation, not in the order shown: m_ids[i] is the item named
    // entryName(i).
    std::vector<int32_t> m_ids;
};

// A failed QVERIFY here makes Qt Test skip the test function, so the tests may rely on the archive
// and both categories being there.
void LargeArchiveTest::init()
{
    m_env = std::make_unique<apptest::Environment>();
    m_path = m_env->documents() + QStringLiteral("large.arch");
    // Qt Test uses one object for all the tests, so identifiers of the previous archive would
    // otherwise stay in front and shift every index.
    m_ids.clear();
    ArchiveBuilder builder;
    QVERIFY(builder.start());
    m_big = builder.category(0, QStringLiteral("Accounts"));
    m_small = builder.category(0, QStringLiteral("Few"));
    QVERIFY(m_big != 0 && m_small != 0);
    for (int i = 0; i < kItems; ++i) {
        const int32_t id = builder.item(m_big, entryName(i), QStringLiteral("value %1").arg(i), kCreated + i);
        QVERIFY(id != 0);
        m_ids.push_back(id);
    }
    // A single item outside the big category. Its text "alone" lets the search test tell the two
    // categories apart in the location column.
    QVERIFY(builder.item(m_small, QStringLiteral("Lone entry"), QStringLiteral("alone")) != 0);
    QVERIFY(builder.save(m_path));
}

void LargeArchiveTest::cleanup()
{
    m_env.reset();
}

// Compares three things: the tree's children, the list's rows and the names init() gave out. The
// first two must agree in order as well, the last only in content.
void LargeArchiveTest::categoryShowsEveryItemInOrderInTreeAndList()
{
    frametest::Session session(
        *m_env, m_path, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); }, QSize(1000, 700));
    CViewTree* tree = session.frame()->viewTree();
    QVERIFY(tree->selectNode(m_big));
    // Lets events queued by the selection run before the views are read.
    QApplication::processEvents();

    const QTreeWidgetItem* node = tree->existingNode(m_big);
    QVERIFY(node != nullptr);
    QVERIFY(node->isExpanded());
    QCOMPARE(node->childCount(), kItems);
    const QStringList treeNames = childTexts(node);
    QVERIFY(inOrder(treeNames));

    CViewList* list = session.frame()->viewList();
    QVERIFY(list != nullptr);
    QCOMPARE(list->topLevelItemCount(), kItems);
    const QStringList listNames = rowTexts(*list);
    QCOMPARE(listNames, treeNames);
    // Every item is there once.
    QStringList expected;
    for (int i = 0; i < kItems; ++i)
        expected << entryName(i);
    QStringList sortedList = listNames;
    // Both lists are sorted by the same case-sensitive comparison, which differs from the order on
    // screen but only has to be the same for both. A missing or doubled item then shows as a
    // difference.
    std::sort(expected.begin(), expected.end());
    std::sort(sortedList.begin(), sortedList.end());
    QCOMPARE(sortedList, expected);
    apptest::saveShot(*session.frame(), QStringLiteral("large-archive-details"));
}

// Works out each cell from the archive object behind the row, found through the identifier in
// kIdRole, and compares it with the text shown. The middle row comes twice in the loop, so a
// second reading must give the same cells as the first.
void LargeArchiveTest::cellsAreFilledWhenTheRowsAreRead()
{
    frametest::Session session(*m_env, m_path, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    QVERIFY(session.frame()->viewTree()->selectNode(m_big));
    CViewList* list = session.frame()->viewList();
    QCOMPARE(list->topLevelItemCount(), kItems);
    DataLib& archive = session.doc().archive();
    // Rows far below the visible part, read for the first time here, and one
    // read twice.
    for (const int index : {0, kItems / 2, kItems - 1, kItems / 2}) {
        QTreeWidgetItem* row = list->topLevelItem(index);
        const int32_t id = row->data(0, CListViewBase::kIdRole).toInt();
        Item* item = archive.itemById(id);
        QVERIFY(item != nullptr);
        ObjectStatistic statistic;
        QCOMPARE(item->statistic(&statistic), 0);
        QCOMPARE(row->text(0), toQString(item->name()));
        QCOMPARE(row->text(1), session.doc().translate(u"STR_ITEM"));
        QCOMPARE(row->text(2), session.doc().translate(u"STR_NO"));
        QCOMPARE(row->text(3), toQString(archive.formById(item->form())->name()));
        QCOMPARE(row->text(4), CListViewBase::dateText(item->dateCreated()));
        QCOMPARE(row->text(5), CListViewBase::dateText(item->dateLastModified()));
        QCOMPARE(row->text(6), QString::number(statistic.dataSize));
        // The role may carry vertical bits too, so the mask leaves just the horizontal part to
        // compare. Column 0, the name, is not included.
        for (int c = 1; c < CViewList::kColumnCount; ++c)
            QCOMPARE(Qt::Alignment(row->data(c, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
                     Qt::Alignment(Qt::AlignRight));
    }
}

// Only the identifier and the name are read before the deletion. The other cells are thus read for
// the first time when the object is gone, and must come out empty instead of failing.
void LargeArchiveTest::rowOfAnObjectGoneSinceTheFillShowsEmptyCells()
{
    frametest::Session session(*m_env, m_path, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    QVERIFY(session.frame()->viewTree()->selectNode(m_big));
    CViewList* list = session.frame()->viewList();
    QTreeWidgetItem* row = list->topLevelItem(kItems - 1);
    const int32_t id = row->data(0, CListViewBase::kIdRole).toInt();
    const QString name = row->text(0);
    // Taken out of the archive behind the views' back (no update yet): the
    // row keeps its name and has nothing else to show.
    QCOMPARE(session.doc().archive().deleteObject(id), 0);
    QCOMPARE(row->text(0), name);
    for (int c = 1; c < CViewList::kColumnCount; ++c)
        QVERIFY(row->text(c).isEmpty());
}

// The column is declared as int and Qt Test checks the type of each value, hence the casts.
void LargeArchiveTest::iconStylesLayOutEveryRow_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("large icons") << int(CListViewBase::ModeLargeIcons);
    QTest::newRow("small icons") << int(CListViewBase::ModeSmallIcons);
    QTest::newRow("list") << int(CListViewBase::ModeList);
}

void LargeArchiveTest::iconStylesLayOutEveryRow()
{
    QFETCH(int, mode);
    frametest::Session session(
        *m_env, m_path, [mode](CSettings& s) { s.setNumber(CSettings::ViewListMode, mode); }, QSize(1000, 700));
    QVERIFY(session.frame()->viewTree()->selectNode(m_big));
    CViewList* list = session.frame()->viewList();
    QCOMPARE(list->viewMode(), mode);
    QListView* icons = list->iconView();
    QVERIFY(icons->isVisible());
    // The model has all its rows from the start; only their places in the view come later.
    QCOMPARE(icons->model()->rowCount(), kItems);
    // The rows are laid out in batches while the window goes on: in the
    // end the last one has its place, after the first.
    const QModelIndex first = icons->model()->index(0, 0);
    const QModelIndex last = icons->model()->index(kItems - 1, 0);
    // QTRY_VERIFY keeps the event loop running while it waits, which the batches need to go on. A
    // plain QVERIFY would look once, possibly before the last batch.
    QTRY_VERIFY(!icons->visualRect(last).isEmpty());
    const QRect firstRect = icons->visualRect(first);
    const QRect lastRect = icons->visualRect(last);
    // Depending on the style, rows run downwards or across, so being further down or further right
    // both count.
    QVERIFY(lastRect.top() > firstRect.top() || lastRect.left() > firstRect.left());
    // Scrolled to it, the last row is the one under its place.
    icons->scrollTo(last);
    QApplication::processEvents();
    // visualRect() is relative to the viewport, so the rectangle taken before scrolling no longer
    // holds and is asked for again.
    const QRect shown = icons->visualRect(last);
    QVERIFY(icons->viewport()->rect().intersects(shown));
    QCOMPARE(list->rowAt(shown.center()), list->topLevelItem(kItems - 1));
    apptest::saveShot(*session.frame(), QStringLiteral("large-archive-mode-%1").arg(mode));
}

void LargeArchiveTest::selectingAnItemShowsItAndScrollsToIt()
{
    frametest::Session session(*m_env, m_path);
    CViewTree* tree = session.frame()->viewTree();
    // The middle by creation. Because the names are scrambled, its place in the tree is somewhere
    // else.
    const int32_t id = m_ids[static_cast<size_t>(kItems / 2)];
    QVERIFY(tree->selectNode(id));
    QApplication::processEvents();
    QTreeWidgetItem* node = tree->existingNode(id);
    QVERIFY(node != nullptr);
    QCOMPARE(tree->currentItem(), node);
    QVERIFY(tree->viewport()->rect().intersects(tree->visualItemRect(node)));
    QCOMPARE(session.doc().selection().treeNodeId(), id);
    QVERIFY(session.frame()->viewItem() != nullptr);
    // Either pane may hold the item view, so the test does not depend on which side it is.
    QVERIFY(session.frame()->paneKind(0) == CPaneView::KindItem || session.frame()->paneKind(1) == CPaneView::KindItem);
    // The next item in the tree's order.
    QTreeWidgetItem* next = tree->itemBelow(node);
    QVERIFY(next != nullptr);
    QVERIFY(tree->selectNode(CTreeViewBase::idOf(next)));
    QCOMPARE(session.doc().selection().treeNodeId(), CTreeViewBase::idOf(next));
}

// Each new name aims at one kind of move. "aaa first" sorts before every "Entry" name and "zzz
// last" after them, "Entry 01500x" falls between 01500 and 01501, and the upper-case name equals
// its old one when case is ignored, so the item must stay where it is.
void LargeArchiveTest::renamedItemMovesToItsPlaceAndStaysSelected_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("newName");
    QTest::newRow("to the front") << kItems / 2 << QStringLiteral("aaa first");
    QTest::newRow("to the end") << kItems / 3 << QStringLiteral("zzz last");
    QTest::newRow("into the middle") << 5 << QStringLiteral("Entry 01500x");
    QTest::newRow("same place, other case") << 11 << entryName(11).toUpper();
}

void LargeArchiveTest::renamedItemMovesToItsPlaceAndStaysSelected()
{
    QFETCH(int, index);
    QFETCH(QString, newName);
    frametest::Session session(*m_env, m_path);
    CViewTree* tree = session.frame()->viewTree();
    const int32_t id = m_ids[static_cast<size_t>(index)];
    QVERIFY(tree->selectNode(id));
    // What the item view does when the title was edited.
    Item* item = session.doc().archive().itemById(id);
    QCOMPARE(item->setName(toDLString(newName)), 0);
    // The archive already has the new name; the change tells the view which node it concerns. It
    // must be set before onUpdate() and is taken back afterwards.
    CKestrovaDoc::PendingChange change;
    change.kind = CKestrovaDoc::ChangeChanged;
    change.objectId = id;
    change.objectKind = CKestrovaDoc::NodeItem;
    change.name = newName;
    session.doc().setPendingChange(change);
    tree->onUpdate(nullptr);
    session.doc().resetPendingChange();

    // Looked up again by identifier, so it does not matter whether the update moved the old node
    // or made a new one.
    const QTreeWidgetItem* node = tree->existingNode(id);
    QVERIFY(node != nullptr);
    QCOMPARE(node->text(0), newName);
    QCOMPARE(tree->currentItem(), node);
    const QTreeWidgetItem* parent = tree->existingNode(m_big);
    // An unchanged count shows that no second node stayed behind at the old place.
    QCOMPARE(parent->childCount(), kItems);
    QVERIFY(inOrder(childTexts(parent)));
    QCOMPARE(session.doc().selection().treeNodeId(), id);
}

void LargeArchiveTest::addedItemGoesToItsPlace()
{
    frametest::Session session(*m_env, m_path);
    CViewTree* tree = session.frame()->viewTree();
    QVERIFY(tree->selectNode(m_big));
    // Two of the names mark the ends: a digit sorts before the letters and "~" after them, also
    // with case ignored. The other two go in between, "Entry 00000a" right after "entry 00000".
    const QStringList names = {QStringLiteral("Entry 00000a"), QStringLiteral("0 before all"),
                               QStringLiteral("~ after all"), QStringLiteral("entry 02000b")};
    for (const QString& name : names) {
        DataLib& archive = session.doc().archive();
        auto item = std::make_unique<Item>(&archive);
        const int32_t id = archive.newId(2);
        QCOMPARE(item->setId(id), 0);
        QCOMPARE(item->setName(toDLString(name)), 0);
        item->setCategory(m_big);
        item->setForm(archive.findCategory(m_big)->defaultForm());
        QCOMPARE(item->setProtection(0), 0);
        // Only the identifier is used from here on, not the item pointer that was passed in.
        QCOMPARE(archive.insertObject(item), 0);
        // What the new-item dialog does.
        CKestrovaDoc::PendingChange change;
        change.kind = CKestrovaDoc::ChangeAdded;
        change.objectId = id;
        // Unlike a rename, an added object has no node yet, so the change names the parent it goes
        // under.
        change.parentId = m_big;
        change.icon = 0;
        change.objectKind = 2;
        change.name = name;
        session.doc().setPendingChange(change);
        session.doc().updateAllViews();
        QVERIFY(tree->existingNode(id) != nullptr);
    }
    // Checked once after all four insertions, so each new item also had to find its place among
    // those added before it.
    const QTreeWidgetItem* parent = tree->existingNode(m_big);
    QCOMPARE(parent->childCount(), kItems + int(names.size()));
    const QStringList children = childTexts(parent);
    QVERIFY(inOrder(children));
    QCOMPARE(children.first(), QStringLiteral("0 before all"));
    QCOMPARE(children.last(), QStringLiteral("~ after all"));
}

void LargeArchiveTest::searchFieldFindsAmongEveryItem()
{
    frametest::Session session(*m_env, m_path);
    CMainFrame* frame = session.frame();
    QLineEdit* field = frame->searchField();
    QVERIFY(field != nullptr);
    struct Case {
        QString text;
        int expected;
    };
    // "value 12" is in value 12, 120-129, 1200-1299 (and 12000 and up when
    // there are so many).
    int twelve = 0;
    // Counts with the same texts init() stored, so the expected number follows kItems. "value 112"
    // is not counted, since "value 12" does not occur in it.
    for (int i = 0; i < kItems; ++i)
        twelve += QStringLiteral("value %1").arg(i).contains(QStringLiteral("value 12")) ? 1 : 0;
    // "value" finds the big category only, because the lone item holds "alone". The last case has
    // no match and so shows that the rows of the search before it are cleared.
    const Case cases[] = {{QStringLiteral("value"), kItems},
                          {QStringLiteral("value 12"), twelve},
                          {QStringLiteral("alone"), 1},
                          {QStringLiteral("nowhere to be found"), 0}};
    for (const Case& c : cases) {
        // Selects the old text so that the typing replaces it; otherwise the second search would
        // be for "valuevalue 12".
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, c.text);
        // Called directly, so the results do not depend on when typing alone would start a search.
        frame->runFieldSearch();
        QApplication::processEvents();
        CViewSearchResult* results = frame->viewSearchResult();
        QVERIFY(results != nullptr);
        QCOMPARE(results->topLevelItemCount(), c.expected);
        if (c.expected > 0) {
            // The location cell is filled when read.
            const QTreeWidgetItem* row = results->topLevelItem(c.expected - 1);
            const Item* item = session.doc().archive().itemById(row->data(0, CListViewBase::kIdRole).toInt());
            QVERIFY(item != nullptr);
            QCOMPARE(row->text(1), item->category() == m_big ? QStringLiteral("Accounts") : QStringLiteral("Few"));
            QCOMPARE(row->text(3), CListViewBase::dateText(item->dateCreated()));
        }
    }
    apptest::saveShot(*frame, QStringLiteral("large-archive-search"));
    // Escape must both empty the field and end the live search, which the tree reports as
    // identifier 0.
    QTest::keyClick(field, Qt::Key_Escape);
    QApplication::processEvents();
    QVERIFY(field->text().isEmpty());
    QCOMPARE(frame->viewTree()->liveSearchId(), 0);
}

QTEST_MAIN(LargeArchiveTest)
#include "LargeArchiveTest.moc"
