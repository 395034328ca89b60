/*
 * Drives the real main window against archives on disk and compares what the content list and the
 * search-result list then hold with literal expectations. A test either opens the wallet that
 * init() prepares or builds its own archive with ArchiveBuilder, then starts a frametest::Session
 * on the file. From there it selects a tree node or adds a search, which fills the list, and acts
 * through commands, settings or simulated mouse input. Results are read from the widgets and from
 * the document's Selection, the record the commands work from. Sessions borrow the environment in
 * m_env, so they must end before cleanup() destroys it.
 */
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

#include "Common/DataLib/ObjectStatistic.h"
#include "app/CCommandTable.h"
#include "app/CMainFrame.h"
#include "app/CPaneView.h"
#include "app/CommandId.h"
#include "app/views/CViewList.h"
#include "app/views/CViewSearchResult.h"
#include "app/views/CViewTree.h"
#include "tests/app/ArchiveBuilderSupport.h"
#include "tests/app/FrameTestSupport.h"

using apptest::ArchiveBuilder;

namespace {

// Reads the rows from top to bottom as they stand, so comparing the result with a literal list
// checks order and row count as well as the texts.
QStringList rowTexts(const QTreeWidget& list, int column = 0)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts << list.topLevelItem(i)->text(column);
    return texts;
}

QStringList headerTexts(const QTreeWidget& list)
{
    QStringList texts;
    for (int c = 0; c < list.columnCount(); ++c)
        texts << list.headerItem()->text(c);
    return texts;
}

// Finds a row by the id stored in column 0 instead of by position, so a test keeps working when
// the sort order or the texts change. The result is nullptr when no row has the id. A row without
// a stored id reads as 0, so 0 is no useful id to look for.
QTreeWidgetItem* rowOf(const QTreeWidget& list, int32_t id)
{
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        if (list.topLevelItem(i)->data(0, CListViewBase::kIdRole).toInt() == id)
            return list.topLevelItem(i);
    }
    return nullptr;
}

} // namespace

// The content list and the search-result list: rows, order, cells,
// columns, styles, colours, opening rows, and updates while hidden.
class ViewListTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test function, and around each data row of a
    // data-driven one, so settings or files changed by one case do not reach the next.
    void init();
    void cleanup();

    void categoriesComeFirstThenItemsByNameIgnoringCase();
    void categoryRowComesBeforeItemWhateverTheNames();
    void cellsShowTypeProtectionFormDatesAndSize();
    void detailsColumnsFitThePane_data();
    void detailsColumnsFitThePane();
    void emptyCategoryShowsNoRowsAndNoSelection();
    void languageSwitchRetitlesColumnsAtTheNextUpdate();
    void languageSwitchRetitlesSearchResultsOnScreen();
    void hiddenListKeepsItsRowsThroughUpdates();
    void viewModesShowTheRowsAsIconsListOrDetails_data();
    void viewModesShowTheRowsAsIconsListOrDetails();
    void rowsAreColouredByProtectionExceptTheSelectedOne();
    void openingARowSelectsItInTheTree();
    void selectedRowIsRecordedForTheCommands();
    void searchForTextWithApostropheFindsIt();
    void searchResultsShowLocationAndOpenTheItem();
    void contextMenusOfRowsAndEmptySpace_data();
    void contextMenusOfRowsAndEmptySpace();
    void largeCategoryFills();

private:
    QString m_wallet;
    // Owned here and lent to sessions as *m_env. The sessions are locals of the test functions, so
    // they are gone by the time cleanup() resets this pointer.
    std::unique_ptr<apptest::Environment> m_env;
};

// Fills both members: the helper sets m_env and returns the wallet's path. An empty path counts as
// failure, and a failed check in init() makes Qt Test skip the test function, so no test runs
// without a wallet.
void ViewListTest::init()
{
    m_wallet = frametest::makeWalletEnvironment(m_env);
    QVERIFY(!m_wallet.isEmpty());
}

void ViewListTest::cleanup()
{
    m_env.reset();
}

// Adds categories and items alternately and out of order, so the expected order cannot come from
// insertion. The names b and B differ only in case and are a category and an item, which shows
// that the kind decides before the name does.
void ViewListTest::categoriesComeFirstThenItemsByNameIgnoringCase()
{
    const QString path = m_env->documents() + QStringLiteral("order.arch");
    int32_t home = 0;
    {
        // The inner block ends the builder's life before the session opens the same file. Only the
        // id is carried out of it, because the tree needs it to select the category.
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        home = builder.category(0, QStringLiteral("Home"));
        QVERIFY(builder.item(home, QStringLiteral("c")) != 0);
        QVERIFY(builder.category(home, QStringLiteral("b")) != 0);
        QVERIFY(builder.item(home, QStringLiteral("B")) != 0);
        QVERIFY(builder.category(home, QStringLiteral("A")) != 0);
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path);
    QVERIFY(session.frame()->viewTree()->selectNode(home));
    CViewList* list = session.frame()->viewList();
    QCOMPARE(rowTexts(*list),
             QStringList({QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("c")}));
    QCOMPARE(rowTexts(*list, 1), QStringList({QStringLiteral("Category"), QStringLiteral("Category"),
                                              QStringLiteral("Item"), QStringLiteral("Item")}));
    // Bold marks a category: rows 0 and 1 must be bold, rows 2 and 3 must not.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        QCOMPARE(list->topLevelItem(i)->font(0).bold(), i < 2);
    QCOMPARE(list->shownCategory(), home);
}

// The names also prove that case is ignored within each kind. By character code, Zulu (Z is 90)
// would precede beta (b is 98), and Alpha (A is 65) would precede aardvark (a is 97); the expected
// order is the reverse in both pairs.
void ViewListTest::categoryRowComesBeforeItemWhateverTheNames()
{
    // Names that would sort the items in among the categories.
    const QString path = m_env->documents() + QStringLiteral("mixed.arch");
    int32_t home = 0;
    {
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        home = builder.category(0, QStringLiteral("Home"));
        QVERIFY(builder.item(home, QStringLiteral("Alpha")) != 0);
        QVERIFY(builder.category(home, QStringLiteral("beta")) != 0);
        QVERIFY(builder.item(home, QStringLiteral("aardvark")) != 0);
        QVERIFY(builder.category(home, QStringLiteral("Zulu")) != 0);
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path);
    QVERIFY(session.frame()->viewTree()->selectNode(home));
    CViewList* list = session.frame()->viewList();
    QCOMPARE(rowTexts(*list), QStringList({QStringLiteral("beta"), QStringLiteral("Zulu"), QStringLiteral("aardvark"),
                                           QStringLiteral("Alpha")}));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        QCOMPARE(list->topLevelItem(i)->font(0).bold(), i < 2);
    // The order holds through the next update.
    session.doc().updateAllViews();
    // Checking the type column is enough to show that no item moved in among the categories after
    // the update.
    QCOMPARE(rowTexts(*list, 1), QStringList({QStringLiteral("Category"), QStringLiteral("Category"),
                                              QStringLiteral("Item"), QStringLiteral("Item")}));
}

// The width is that of the whole window, not of the list. With the tree set to 220, a window of
// 420 leaves the list less than 200 pixels, while 900 leaves it up to 680.
void ViewListTest::detailsColumnsFitThePane_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fits");
    QTest::newRow("first-start size") << 900 << true;
    QTest::newRow("wide") << 1600 << true;
    QTest::newRow("too narrow") << 420 << false;
}

// Measures the columns of both lists with one shared check, because they have different columns
// but must follow the same fitting rule. The rule has two outcomes: fill the pane exactly, or keep
// the name readable and overflow.
void ViewListTest::detailsColumnsFitThePane()
{
    QFETCH(int, width);
    QFETCH(bool, fits);
    frametest::Session session(
        *m_env, m_wallet,
        [](CSettings& s) {
            s.setNumber(CSettings::ViewListMode, 1);
            s.setNumber(CSettings::ViewTreeSize, 220);
        },
        QSize(width, 560));
    // A failing QVERIFY in this lambda returns from the lambda only, not from the test. The caller
    // therefore has to ask currentTestFailed() before it goes on.
    const auto check = [&](CListViewBase* list) {
        QVERIFY(list != nullptr);
        // Lets pending resize and layout events run first; widths read earlier could be those from
        // before the window had its final size.
        QApplication::processEvents();
        QVERIFY(list->isVisible());
        QVERIFY(list->topLevelItemCount() > 0);
        int total = 0;
        for (int c = 0; c < list->columnCount(); ++c) {
            const int shown = list->columnWidth(c);
            total += shown;
            // Every title and cell but the name is whole (the name elides
            // when there is no room).
            if (c == 0)
                continue;
            // The size hint is the width the header needs for the whole title. The message names
            // the column, since the loop's line number alone would not tell which one failed.
            QVERIFY2(shown >= list->header()->sectionSizeHint(c), qPrintable(list->headerItem()->text(c)));
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                const QString text = list->topLevelItem(r)->text(c);
                // Measured with the row's own font, because category rows are bold and so wider
                // than the same text in normal weight.
                QVERIFY2(shown >= QFontMetrics(list->topLevelItem(r)->font(c)).horizontalAdvance(text),
                         qPrintable(text));
            }
        }
        // The longest name sets how much room the first column can usefully claim; the checks
        // below cap that claim at 120 pixels.
        int widestName = 0;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            const QTreeWidgetItem* row = list->topLevelItem(r);
            widestName = std::max(widestName, QFontMetrics(row->font(0)).horizontalAdvance(row->text(0)));
        }
        const int pane = list->viewport()->width();
        if (fits) {
            // No needless scroll bar: the columns fill the pane exactly.
            QCOMPARE(total, pane);
            QVERIFY(!list->horizontalScrollBar()->isVisible());
            // The lower bound is whichever is smaller, the widest name or 120. Names up to 80
            // pixels wide need at least 80; a name of 300 pixels may be elided, but not below 120.
            QVERIFY(list->columnWidth(0) >= std::min(120, widestName));
        } else {
            // The name keeps a readable width; only then does the list
            // scroll sideways.
            QVERIFY(list->columnWidth(0) <= 120);
            // Together with the line above this pins the column: if the widest name takes 120
            // pixels or more, the column is exactly 120, otherwise it lies between the name's
            // width and 120.
            QVERIFY(list->columnWidth(0) >= std::min(120, widestName));
            QVERIFY(total > pane);
        }
    };
    QVERIFY(session.frame()->viewTree()->selectNode(0));
    check(session.frame()->viewList());
    // Stops here if the content list failed, so that the search list is not checked on top of a
    // failure already reported.
    if (QTest::currentTestFailed())
        return;
    session.frame()->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    check(session.frame()->viewSearchResult());
}

// Compares every cell of one item row with known input, then uses the wallet for the encrypted
// cases, which the built archive does not have.
void ViewListTest::cellsShowTypeProtectionFormDatesAndSize()
{
    const QString path = m_env->documents() + QStringLiteral("cells.arch");
    int32_t home = 0;
    int32_t note = 0;
    QString formName;
    // 5 March 2024, 09:07 local time.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7));
    {
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        home = builder.category(0, QStringLiteral("Home"));
        QVERIFY(builder.category(home, QStringLiteral("Sub")) != 0);
        // The text has 12 characters counting the space, which is where the expected data size of
        // 12 comes from. The time is passed as 32-bit seconds; a date in 2024 is about 1.7
        // billion, below the limit of 2,147,483,647.
        note = builder.item(home, QStringLiteral("Note"), QStringLiteral("twelve chars"),
                            static_cast<int32_t>(when.toSecsSinceEpoch()));
        QVERIFY(note != 0);
        // Read from the builder while it still exists, so the expected form name is not written
        // out a second time in the test.
        formName = toQString(builder.form().name());
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    QVERIFY(session.frame()->viewTree()->selectNode(home));
    CViewList* list = session.frame()->viewList();
    QCOMPARE(headerTexts(*list),
             QStringList({QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Encrypted"),
                          QStringLiteral("Form name"), QStringLiteral("Created"), QStringLiteral("Modified"),
                          QStringLiteral("Data size")}));
    QTreeWidgetItem* row = rowOf(*list, note);
    QVERIFY(row != nullptr);
    QCOMPARE(row->text(1), QStringLiteral("Item"));
    QCOMPARE(row->text(2), QStringLiteral("No"));
    QCOMPARE(row->text(3), formName);
    // Day, month and hour appear without leading zeros, but minutes keep two digits: 9:07, not
    // 9:7. The expected modification time is one hour after the creation time passed in above.
    QCOMPARE(row->text(4), QStringLiteral("5.3.2024 9:07"));
    QCOMPARE(row->text(5), QStringLiteral("5.3.2024 10:07"));
    QCOMPARE(row->text(6), QStringLiteral("12"));
    QCOMPARE(list->topLevelItem(0)->text(6), QStringLiteral("0")); // the empty subcategory
    // The alignment value also carries vertical flags, so it is masked down to the horizontal part
    // before comparing.
    QCOMPARE(int(row->textAlignment(6) & Qt::AlignHorizontal_Mask), int(Qt::AlignRight));

    // Protected content reads "Yes"; a locked item counts its encrypted block.
    frametest::Session wallet(*m_env, m_wallet);
    QVERIFY(wallet.frame()->viewTree()->selectNode(0));
    CViewList* top = wallet.frame()->viewList();
    QTreeWidgetItem* secret = rowOf(*top, frametest::kPrivate);
    QVERIFY(secret != nullptr);
    QCOMPARE(secret->text(2), QStringLiteral("Yes"));
    QCOMPARE(rowOf(*top, frametest::kBank)->text(2), QStringLiteral("No"));
    ObjectStatistic statistic;
    // The expected size is asked from the archive itself, as the length of an encrypted block is
    // not something to write down as a literal. A return of 0 means success here, and the later
    // check against 0 keeps two empty results from passing as equal.
    QCOMPARE(wallet.doc().archive().findCategory(frametest::kPrivate)->statistic(&statistic), 0);
    QCOMPARE(secret->text(6), QString::number(statistic.dataSize));
    QVERIFY(statistic.dataSize > 0);
}

// Focus alone makes the list the active view, even with nothing in it. The selection must then
// report id 0 and not fall back to the category selected in the tree, or Delete and Properties
// would act on that category.
void ViewListTest::emptyCategoryShowsNoRowsAndNoSelection()
{
    const QString path = m_env->documents() + QStringLiteral("empty.arch");
    int32_t empty = 0;
    {
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        empty = builder.category(0, QStringLiteral("Empty"));
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path);
    QVERIFY(session.frame()->viewTree()->selectNode(empty));
    CViewList* list = session.frame()->viewList();
    list->setFocus();
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(list->selectedRow() == nullptr);
    const CKestrovaDoc::Selection& s = session.doc().selection();
    QCOMPARE(s.activeView(), int(CKestrovaDoc::ViewList));
    QVERIFY(!s.listEntrySelected());
    QCOMPARE(s.currentId(), 0);
    // Brings the actions up to date with the selection, so that their enabled state below reflects
    // the empty list.
    session.frame()->commands().updateToolbarCommands();
    QVERIFY(!session.frame()->commands().action(CmdDelete)->isEnabled());
    QVERIFY(!session.frame()->commands().action(CmdProperties)->isEnabled());
}

void ViewListTest::languageSwitchRetitlesColumnsAtTheNextUpdate()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    QVERIFY(session.frame()->viewTree()->selectNode(frametest::kBank));
    CViewList* list = session.frame()->viewList();
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("Type"));

    // The language name has to be in the settings before loadLanguage() is called. No view update
    // is requested afterwards, yet titles and cells are expected in German at once.
    session.doc().settings().setText(CSettings::LanguageName, QStringLiteral("Deutsch"));
    session.doc().loadLanguage();
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("Typ"));
    QCOMPARE(list->headerItem()->text(6), QStringLiteral("Datengröße"));
    QCOMPARE(list->topLevelItem(0)->text(1), session.doc().translate(u"STR_CATEGORY"));

    // The search results too.
    session.frame()->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    // This search is added after the switch, so its titles are German from the start. A result
    // list already showing during a switch is covered by the next test.
    CViewSearchResult* results = session.frame()->viewSearchResult();
    QCOMPARE(results->headerItem()->text(1), QStringLiteral("Ort"));
}

void ViewListTest::languageSwitchRetitlesSearchResultsOnScreen()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    frame->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    CViewSearchResult* results = frame->viewSearchResult();
    QVERIFY(results != nullptr);
    QCOMPARE(results->headerItem()->text(1), QStringLiteral("Location"));
    // Kept as the reference for the repeated search: the language may change titles and cells, but
    // not which entries are found or their order.
    const QStringList found = rowTexts(*results);
    QCOMPARE(found.size(), 3);

    session.doc().settings().setText(CSettings::LanguageName, QStringLiteral("Deutsch"));
    session.doc().loadLanguage();
    session.doc().updateAllViews();
    // The update must keep the same view object; the checks that follow go on using the old
    // pointer.
    QCOMPARE(frame->viewSearchResult(), results);
    QCOMPARE(results->headerItem()->text(1), QStringLiteral("Ort"));
    // The search repeated at the update still looks for the same text.
    QCOMPARE(results->searchText(), QStringLiteral("1234"));
    QCOMPARE(rowTexts(*results), found);
    QCOMPARE(rowOf(*results, frametest::kVisa)->text(2), session.doc().translate(u"STR_NO"));
}

// Relies on CmdShowList being a toggle: the first call takes the list out of pane 1, the second
// brings it back. In between, the tree moves from Bank to Travel, so stale rows and current rows
// are easy to tell apart.
void ViewListTest::hiddenListKeepsItsRowsThroughUpdates()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    QVERIFY(tree->selectNode(frametest::kBank));
    CViewList* list = frame->viewList();
    const QStringList bank = rowTexts(*list);
    QCOMPARE(bank, QStringList({QStringLiteral("Cards"), QStringLiteral("Current account")}));

    QVERIFY(frame->commands().execute(CmdShowList)); // the tree alone
    QCOMPARE(frame->paneKind(1), 0);
    QVERIFY(tree->selectNode(frametest::kTravel));
    session.doc().updateAllViews();
    // Still the rows of Bank although the tree is on Travel: a hidden list is not refilled,
    // neither by the selection nor by the update.
    QCOMPARE(rowTexts(*list), bank);

    // Shown again, it follows.
    QVERIFY(frame->commands().execute(CmdShowList));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindList));
    QCOMPARE(rowTexts(*list), QStringList(QStringLiteral("Passport")));
}

// The modes are 0 large icons, 1 details, 2 small icons and 3 list. The flow of 0 for details is
// only a filler, because the test reads icon size and flow only when icons is true.
void ViewListTest::viewModesShowTheRowsAsIconsListOrDetails_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("icons");
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<int>("flow");
    QTest::newRow("large icons") << int(CmdListLargeIcons) << 0 << true << 32 << int(QListView::LeftToRight);
    QTest::newRow("details") << int(CmdListDetails) << 1 << false << 16 << 0;
    QTest::newRow("small icons") << int(CmdListSmallIcons) << 2 << true << 16 << int(QListView::LeftToRight);
    QTest::newRow("list") << int(CmdListList) << 3 << true << 16 << int(QListView::TopToBottom);
}

// Details starts from mode 3 and the other styles from mode 1, so each command has a real change
// to make and cannot pass by leaving things alone.
void ViewListTest::viewModesShowTheRowsAsIconsListOrDetails()
{
    QFETCH(int, command);
    QFETCH(int, mode);
    QFETCH(bool, icons);
    QFETCH(int, iconSize);
    QFETCH(int, flow);
    // Start from another style than the wanted one.
    frametest::Session session(*m_env, m_wallet,
                               [&](CSettings& s) { s.setNumber(CSettings::ViewListMode, mode == 1 ? 3 : 1); });
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    CViewList* list = frame->viewList();
    QVERIFY(frame->commands().execute(command));
    QCOMPARE(list->viewMode(), mode);
    // Read back from the environment while the session is still open, so the new mode has to be
    // stored when the command runs and not at shutdown.
    QCOMPARE(m_env->readSettings().number(CSettings::ViewListMode), mode);
    QCOMPARE(list->iconView()->isVisible(), icons);
    QCOMPARE(list->header()->isHidden(), icons);
    if (icons) {
        QCOMPARE(list->iconView()->iconSize(), QSize(iconSize, iconSize));
        QCOMPARE(int(list->iconView()->flow()), flow);
        // Only large icons use Qt's IconMode. Small icons and list are both list mode in Qt and
        // differ by flow, left to right against top to bottom.
        QCOMPARE(list->iconView()->viewMode() == QListView::IconMode, mode == 0);
        QCOMPARE(list->iconView()->model()->rowCount(), 2);
        // A row selected in the icons is the list's selection.
        list->iconView()->setCurrentIndex(list->iconView()->model()->index(1, 0));
        // Row 1 of the icon view must be top-level row 1 of the list; otherwise commands would act
        // on a different entry from the one highlighted.
        QCOMPARE(list->selectedRow(), list->topLevelItem(1));
    }
    // The command shows its check mark for the list's style.
    frame->commands().updateToolbarCommands();
    QVERIFY(frame->commands().action(command)->isChecked());
}

// Entries with protection are red and the others teal in these settings. The expected colours are
// read from the items' foreground, not from painted pixels.
void ViewListTest::rowsAreColouredByProtectionExceptTheSelectedOne()
{
    frametest::Session session(*m_env, m_wallet);
    QVERIFY(session.frame()->viewTree()->selectNode(0));
    CViewList* list = session.frame()->viewList();
    const QColor red(0xFF, 0, 0);
    const QColor teal(0, 0x80, 0x80);
    QTreeWidgetItem* secret = rowOf(*list, frametest::kPrivate);
    QTreeWidgetItem* bank = rowOf(*list, frametest::kBank);
    QCOMPARE(secret->foreground(0).color(), red);
    QCOMPARE(bank->foreground(3).color(), teal);
    QVERIFY(bank->font(0).bold());

    list->setCurrentItem(bank);
    // The role has to be absent, not set to another colour: with no foreground of its own, the row
    // is drawn in the palette's text colour for selected rows.
    QVERIFY(!bank->data(0, Qt::ForegroundRole).isValid()); // the selection colours
    QCOMPARE(secret->foreground(0).color(), red);

    // A protected item's row in normal weight.
    frametest::queuePasswordAnswer();
    QVERIFY(session.frame()->viewTree()->selectNode(frametest::kPrivate));
    QVERIFY(session.frame()->commands().execute(CmdLockUnlock));
    QTreeWidgetItem* diary = rowOf(*list, frametest::kDiary);
    QVERIFY(diary != nullptr);
    QCOMPARE(diary->foreground(0).color(), red);
    QVERIFY(!diary->font(0).bold());

    // Colours come from the settings.
    session.doc().settings().setNumber(CSettings::ColorTextEncrypt, 0x00FF0000); // blue
    // Uses the same row with no update in between, so the new setting must show in the existing
    // row at once.
    QCOMPARE(diary->foreground(0).color(), QColor(0, 0, 0xFF));
}

// Covers two ways to open a row in details mode: a double click for a category and a single click
// on the name for an item. Both must move the tree's selection, and the right pane follows from
// that.
void ViewListTest::openingARowSelectsItInTheTree()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    CMainFrame* frame = session.frame();
    CViewTree* tree = frame->viewTree();
    QVERIFY(tree->selectNode(frametest::kBank));
    CViewList* list = frame->viewList();

    // A double tap on the category row: the tree opens it, the list shows it.
    QTreeWidgetItem* cards = rowOf(*list, frametest::kCards);
    // The click goes 30 pixels in from the row's left edge, to land on the name in column 0. Where
    // in the row a click falls matters, as the next test shows.
    const QRect cardsRect = list->visualItemRect(cards);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(cardsRect.left() + 30, cardsRect.center().y()));
    QCOMPARE(tree->currentId(), frametest::kCards);
    QVERIFY(tree->findNode(frametest::kCards)->isExpanded());
    QCOMPARE(rowTexts(*list), QStringList(QStringLiteral("Visa card")));
    QVERIFY(list->selectedRow() == nullptr);

    // A tap on an item's name: the item view shows it.
    QTreeWidgetItem* visa = list->topLevelItem(0);
    const QRect visaRect = list->visualItemRect(visa);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(visaRect.left() + 30, visaRect.center().y()));
    QCOMPARE(tree->currentId(), frametest::kVisa);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));
}

void ViewListTest::selectedRowIsRecordedForTheCommands()
{
    frametest::Session session(*m_env, m_wallet, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    CMainFrame* frame = session.frame();
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    CViewList* list = frame->viewList();
    list->setFocus();
    // A reference, not a copy, so the later checks see what each click changed without fetching
    // the selection again.
    const CKestrovaDoc::Selection& s = session.doc().selection();
    QCOMPARE(s.activeView(), int(CKestrovaDoc::ViewList));
    QCOMPARE(list->currentItem(), list->topLevelItem(0)); // the focus mark, not selected
    QVERIFY(!s.listEntrySelected());

    // A tap beside the name selects without opening.
    QTreeWidgetItem* account = rowOf(*list, frametest::kAccount);
    // Aims 5 pixels into column 1 of the row. Outside the name column a click must only select, so
    // the tree stays on Bank while the selection moves to the account.
    const QRect rect = list->visualItemRect(account);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(list->header()->sectionViewportPosition(1) + 5, rect.center().y()));
    QCOMPARE(frame->viewTree()->currentId(), frametest::kBank);
    QVERIFY(s.listEntrySelected());
    QCOMPARE(s.listEntryId(), frametest::kAccount);
    // Kind 2 is the value reported for an item, both for the list entry and for the current
    // selection.
    QCOMPARE(s.listEntryKind(), 2);
    QCOMPARE(s.currentId(), frametest::kAccount);
    QCOMPARE(s.currentKind(), 2);

    // A tap on empty space clears it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, list->viewport()->height() - 5));
    QVERIFY(!s.listEntrySelected());
    QCOMPARE(s.currentId(), 0);
}

// The two other items are near misses: Kings Road lacks the apostrophe, and King's lacks the word
// Arms. Finding just Pub shows that the whole text is matched, apostrophe included, and that the
// match is in the content, since no item name contains it.
void ViewListTest::searchForTextWithApostropheFindsIt()
{
    const QString path = m_env->documents() + QStringLiteral("quotes.arch");
    int32_t pub = 0;
    {
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        const int32_t home = builder.category(0, QStringLiteral("Home"));
        pub = builder.item(home, QStringLiteral("Pub"), QStringLiteral("The King's Arms"));
        QVERIFY(builder.item(home, QStringLiteral("Shop"), QStringLiteral("Kings Road")) != 0);
        QVERIFY(builder.item(home, QStringLiteral("Other"), QStringLiteral("King's")) != 0);
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path);
    session.frame()->viewTree()->addSearchResultNode(QStringLiteral("King's Arms"));
    CViewSearchResult* results = session.frame()->viewSearchResult();
    QVERIFY(results != nullptr);
    QCOMPARE(results->searchText(), QStringLiteral("King's Arms"));
    QCOMPARE(rowTexts(*results), QStringList(QStringLiteral("Pub")));
    QCOMPARE(results->topLevelItem(0)->data(0, CListViewBase::kIdRole).toInt(), pub);
    // The apostrophe appears in the node's title as typed, neither doubled nor escaped, although
    // the title itself puts the text between single quotes.
    QCOMPARE(session.frame()->viewTree()->currentItem()->text(0), QStringLiteral("Search result for 'King's Arms'"));
}

// Follows one hit from its cells through selection to opening it, then checks that the view style
// belongs to the individual search.
void ViewListTest::searchResultsShowLocationAndOpenTheItem()
{
    frametest::Session session(*m_env, m_wallet);
    CMainFrame* frame = session.frame();
    frame->viewTree()->addSearchResultNode(QStringLiteral("1234"));
    CViewSearchResult* results = frame->viewSearchResult();
    QCOMPARE(results->viewMode(), 1);
    QCOMPARE(headerTexts(*results),
             QStringList({QStringLiteral("Name"), QStringLiteral("Location"), QStringLiteral("Encrypted"),
                          QStringLiteral("Created"), QStringLiteral("Modified")}));
    QTreeWidgetItem* visa = rowOf(*results, frametest::kVisa);
    QVERIFY(visa != nullptr);
    QCOMPARE(visa->text(1), QStringLiteral("Bank/Cards"));
    QCOMPARE(visa->text(2), QStringLiteral("No"));
    // A fresh result list has no selection, reported as -1 because 0 would be the first row.
    QCOMPARE(results->selectedIndex(), -1);

    // Selected in the list: the commands act on it; Open shows it.
    results->setFocus();
    results->setCurrentItem(visa);
    QCOMPARE(results->selectedIndex(), results->indexOfTopLevelItem(visa));
    const CKestrovaDoc::Selection& s = session.doc().selection();
    QCOMPARE(s.activeView(), int(CKestrovaDoc::ViewSearch));
    QCOMPARE(s.currentId(), frametest::kVisa);
    QCOMPARE(s.currentKind(), 2);
    QVERIFY(frame->commands().execute(CmdOpenSearchResult));
    QCOMPARE(frame->viewTree()->currentId(), frametest::kVisa);
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindItem));

    // Each search keeps its own style.
    frame->viewTree()->addSearchResultNode(QStringLiteral("Passport"));
    QVERIFY(frame->commands().execute(CmdListSmallIcons));
    QCOMPARE(results->viewMode(), 2);
    // The ids 100000 and 100001 are the first and second search node. Both are shown by the same
    // view object, so returning to the first search must set that view back to mode 1, and the
    // second must bring back mode 2.
    QVERIFY(frame->viewTree()->selectNode(100000));
    QCOMPARE(results->viewMode(), 1);
    QVERIFY(frame->viewTree()->selectNode(100001));
    QCOMPARE(results->viewMode(), 2);
}

// In the expected lists a 0 stands between groups of commands. The row number counts only when
// onRow is true, and the search cases use mode 1, the style in which a new search opens.
void ViewListTest::contextMenusOfRowsAndEmptySpace_data()
{
    QTest::addColumn<bool>("search");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("onRow");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("entries");
    const QList<int> popup1{CmdNewItem, CmdNewCategory, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0, CmdProperties};
    const QList<int> popup2{CmdNewItem,        CmdNewCategory,    0,           CmdPaste,      0, CmdUpLevel, 0,
                            CmdListLargeIcons, CmdListSmallIcons, CmdListList, CmdListDetails};
    const QList<int> popup3{CmdOpenSearchResult, 0, CmdCut, CmdCopy, CmdPaste, 0, CmdDelete, 0, CmdProperties};
    const QList<int> popup4{CmdListLargeIcons, CmdListSmallIcons, CmdListList, CmdListDetails};
    // An item's row starts with quick copy.
    const QList<int> quick{CmdCopyUserName, CmdCopyPassword, CmdCopyUrl, CmdCopyOneTimeCode, 0};
    // In Bank: row 0 is the category Cards, row 1 the item Current account.
    QTest::newRow("list item row, details") << false << 1 << true << 1 << quick + popup1;
    QTest::newRow("list item row, large icons") << false << 0 << true << 1 << quick + popup1;
    QTest::newRow("list category row, details") << false << 1 << true << 0 << popup1;
    QTest::newRow("list category row, large icons") << false << 0 << true << 0 << popup1;
    QTest::newRow("list empty, details") << false << 1 << false << 0 << popup2;
    QTest::newRow("list empty, list") << false << 3 << false << 0 << popup2;
    QTest::newRow("search row") << true << 1 << true << 1 << quick + popup3;
    QTest::newRow("search empty") << true << 1 << false << 0 << popup4;
}

// Opens the menu at a point on the visible surface and compares its entries in order, then checks
// that opening it also updated the selection, as the menu's commands act on that.
void ViewListTest::contextMenusOfRowsAndEmptySpace()
{
    QFETCH(bool, search);
    QFETCH(int, mode);
    QFETCH(bool, onRow);
    QFETCH(int, row);
    QFETCH(QList<int>, entries);
    frametest::Session session(*m_env, m_wallet, [&](CSettings& s) { s.setNumber(CSettings::ViewListMode, mode); });
    CMainFrame* frame = session.frame();
    CListViewBase* list = nullptr;
    if (search) {
        frame->viewTree()->addSearchResultNode(QStringLiteral("1234"));
        list = frame->viewSearchResult();
    } else {
        QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
        list = frame->viewList();
    }
    QVERIFY(list != nullptr);
    QApplication::processEvents();
    // In details the rows are drawn by the list itself, in the other modes by its icon view. The
    // click point must be in the coordinates of whichever is visible.
    QWidget* surface = mode == 1 ? list->viewport() : list->iconView()->viewport();
    QPoint at(surface->width() / 2, surface->height() - 5);
    if (onRow) {
        // One index serves both views because the icon view shows the list's own model.
        const QModelIndex under = list->model()->index(row, 0);
        at = mode == 1 ? list->visualRect(under).center() : list->iconView()->visualRect(under).center();
    }
    QCOMPARE(frametest::contextMenuAt(surface, at), entries);
    // The row under the menu is the selection the commands act on.
    const CKestrovaDoc::Selection& s = session.doc().selection();
    QCOMPARE(s.activeView(), int(search ? CKestrovaDoc::ViewSearch : CKestrovaDoc::ViewList));
    // On empty space the id must be 0, so that no earlier selection is left for a command to act
    // on.
    QCOMPARE(s.currentId() != 0, onRow);
    if (onRow)
        QCOMPARE(s.currentId(), list->topLevelItem(row)->data(0, CListViewBase::kIdRole).toInt());
}

// Names run against insertion order: the first item added is Entry 05000 and the last is Entry
// 00001, so the list has to sort all 5000. The zero padding makes text order equal number order;
// without it, Entry 10 would come before Entry 2.
void ViewListTest::largeCategoryFills()
{
    const QString path = m_env->documents() + QStringLiteral("large.arch");
    constexpr int kItems = 5000;
    int32_t big = 0;
    {
        ArchiveBuilder builder;
        QVERIFY(builder.start());
        big = builder.category(0, QStringLiteral("Big"));
        for (int i = 0; i < kItems; ++i)
            QVERIFY(builder.item(big, QStringLiteral("Entry %1").arg(kItems - i, 5, 10, QLatin1Char('0')),
                                 QStringLiteral("value %1").arg(i)) != 0);
        QVERIFY(builder.save(path));
    }
    frametest::Session session(*m_env, path, [](CSettings& s) { s.setNumber(CSettings::ViewListMode, 1); });
    CViewTree* tree = session.frame()->viewTree();
    // Starts at the top level so that selecting the big category is a real change and fills the
    // list.
    QVERIFY(tree->selectNode(0));
    CViewList* list = session.frame()->viewList();
    QBENCHMARK
    {
        QVERIFY(tree->selectNode(big));
    }
    // Checked after the benchmark, because QBENCHMARK may run its block more than once; repeated
    // selection must not leave duplicate rows.
    QCOMPARE(list->topLevelItemCount(), kItems);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("Entry 00001"));
    // The tree node holds the items as children too, so the measured time is not the list's alone.
    QCOMPARE(tree->findNode(big)->childCount(), kItems);
}

// Supplies main() with an application object and runs the private slots as tests. The moc file has
// to be included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(ViewListTest)
#include "ViewListTest.moc"
