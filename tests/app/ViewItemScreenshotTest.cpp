/*
 * Renders the item view in many states and saves a screenshot of each, checking the state before
 * the picture is taken. Qt Test runs init and cleanup around each data row, so each picture starts
 * from a fresh environment and a newly made archive. The _data slots fill the tables that the
 * slots of the same base name fetch from. Each test opens its own session on the archive, shows an
 * item, sends commands through the frame and then saves the shot.
 */
#include <QApplication>
#include <QStandardPaths>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/CCommandTable.h"
#include "app/CPaneView.h"
#include "app/CommandId.h"
#include "app/controls/CColorStatic.h"
#include "app/views/CViewCategoryLock.h"
#include "tests/app/ItemViewTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using apptest::saveShot;
using namespace itemtest;

// Pictures of the item view: one item in each label placement in view and
// edit mode, full screen, with a picture, and the lock notices.
class ViewItemScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void placements_data();
    void placements();
    void fullScreen_data();
    void fullScreen();
    void lockNotices();

private:
    // Rebuilt for each data row. The sessions borrow it by reference, and as locals of the test
    // slots they are gone before cleanup destroys it, even when a check returns early.
    std::unique_ptr<apptest::Environment> m_env;
    QString m_archive;
};

void ViewItemScreenshotTest::initTestCase()
{
    // Runs once before any environment exists, so standard paths resolve to Qt's test locations
    // and not to the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
}

void ViewItemScreenshotTest::init()
{
    m_env = std::make_unique<apptest::Environment>();
    // No separator is added here; the file name joins directly onto what documents() returns.
    m_archive = m_env->documents() + QStringLiteral("cards.arch");
    // A failed check in init makes Qt Test skip the test body for that row.
    QVERIFY(makeArchive(m_archive, m_env->path(QStringLiteral("photo.png"))));
}

void ViewItemScreenshotTest::cleanup()
{
    m_env.reset();
}

void ViewItemScreenshotTest::placements_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("name");
    const struct {
        int command;
        const char* name;
    } placements[] = {
        {CmdLabelsLeft, "left"}, {CmdLabelsRight, "right"}, {CmdLabelsWithout, "without"}, {CmdLabelsAbove, "above"}};
    for (const auto& placement : placements) {
        // Four placements times two modes give eight rows, from item-left-view to item-above-edit.
        // The name serves as both row tag and picture name, so it must stay unique.
        for (bool edit : {false, true}) {
            const QString mode = edit ? QStringLiteral("edit") : QStringLiteral("view");
            const QString name = QStringLiteral("item-%1-%2").arg(QString::fromLatin1(placement.name), mode);
            QTest::newRow(qPrintable(name)) << placement.command << edit << name;
        }
    }
}

void ViewItemScreenshotTest::placements()
{
    QFETCH(int, command);
    QFETCH(bool, edit);
    QFETCH(QString, name);
    frametest::Session session(*m_env, m_archive, {}, QSize(900, 760));
    CMainFrame* frame = session.frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(view != nullptr);
    QVERIFY(frame->commands().execute(command));
    if (edit)
        QVERIFY(frame->commands().execute(CmdEditItem));
    // Compared in both modes, so a view row also fails if the item is unexpectedly in edit mode.
    QCOMPARE(view->editMode(), edit);
    saveShot(*frame, name);
}

void ViewItemScreenshotTest::fullScreen_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("name");
    QTest::newRow("view") << false << QSize(480, 640) << QStringLiteral("item-fullscreen-view");
    QTest::newRow("edit") << true << QSize(480, 640) << QStringLiteral("item-fullscreen-edit");
    // Narrow: the photo is scaled down to the value column.
    QTest::newRow("narrow picture") << false << QSize(300, 700) << QStringLiteral("item-fullscreen-narrow-picture");
}

void ViewItemScreenshotTest::fullScreen()
{
    QFETCH(bool, edit);
    QFETCH(QSize, size);
    QFETCH(QString, name);
    frametest::Session session(*m_env, m_archive, {}, size);
    CMainFrame* frame = session.frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(frame->commands().execute(CmdFullScreenItem));
    QCOMPARE(frame->paneKind(1), 0);
    if (edit)
        QVERIFY(frame->commands().execute(CmdEditItem));
    // Delivers pending resize and layout events first, as the width checks below need the labels
    // at their final size.
    QApplication::processEvents();
    QVERIFY(view->titleControl() != nullptr);
    saveShot(*frame, name);
    // No field name is cut: each shows whole, or cut short with "…" and the
    // whole name as its tooltip.
    for (const CViewItem::ItemViewRow& row : view->rows()) {
        // Rows may have no label, and these have nothing to measure.
        if (row.label == nullptr)
            continue;
        const QLabel& label = *row.label;
        QVERIFY(!row.labelText.isEmpty());
        QVERIFY2(label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width(),
                 qPrintable(label.text()));
        // A whole name must have no tooltip, so a tooltip marks a shortened one. The narrow check
        // below relies on this.
        if (label.text() == row.labelText) {
            QVERIFY(label.toolTip().isEmpty());
        } else {
            QVERIFY2(label.text().endsWith(QChar(0x2026)), qPrintable(label.text()));
            QCOMPARE(label.toolTip(), row.labelText);
        }
    }
    KESTROVA_VERIFY_NOTHING_CUT(*view);
    // Of the rows in the table only the 300 wide one gets here; at 480 no name has to be
    // shortened.
    if (size.width() < 400) {
        // The narrow window cuts the longest names short.
        QVERIFY(std::any_of(view->rows().begin(), view->rows().end(), [](const CViewItem::ItemViewRow& row) {
            return row.label != nullptr && row.label->toolTip() == QStringLiteral("Card number");
        }));
    }
    // The two view rows save a second picture, such as item-fullscreen-view-end at 480 by 360.
    if (!edit) {
        // A short window scrolled to the end: the last rows and the
        // scroll bar.
        frame->resize(size.width(), 360);
        // The new height has to reach the layout before scrolling, or the scroll range would still
        // be that of the tall window.
        QApplication::processEvents();
        view->scrollPages(100);
        saveShot(*frame, name + QStringLiteral("-end"));
    }
}

void ViewItemScreenshotTest::lockNotices()
{
    frametest::Session session(*m_env, m_archive, {}, QSize(800, 500));
    CMainFrame* frame = session.frame();
    // Queued before the item is shown, so it is already in place when showItem runs.
    queuePassword(false);
    CViewItem* view = showItem(*frame, kSecret);
    QVERIFY(view != nullptr && view->lockNoticeShown());
    saveShot(*frame, QStringLiteral("item-locked"));
    // Moves from the locked item to a category in the same session, where the lock pane must take
    // the place of the item view.
    QVERIFY(frame->viewTree()->selectNode(kVault));
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));
    saveShot(*frame, QStringLiteral("item-category-locked"));
}

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(ViewItemScreenshotTest)
#include "ViewItemScreenshotTest.moc"
