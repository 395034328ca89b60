/*
 * Opens the main window on a small wallet archive in several layouts, grabs it and saves the
 * pictures, then checks what can be tested without looking at them: title, icon sharpness,
 * disabled Save and uncut text. init() makes a new environment and wallet before each test and
 * data row, and each test that needs a window opens a Session with its own settings. The icon
 * sheet is painted straight from the icon set and needs no window.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/dialogs/CAboutDlg.h"
#include "app/CCommandTable.h"
#include "app/CIconSet.h"
#include "app/CMainFrame.h"
#include "app/CPaneView.h"
#include "app/CommandId.h"
#include "app/views/CViewTree.h"
#include "tests/app/FrameTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

// Saves pictures of the main window in its layouts, with and without the
// toolbars, and a sheet of the icon set, into the screenshots folder.
class MainFrameScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layouts_data();
    void layouts();
    void stackedWhenTallerThanWide();
    void iconSheet();
    void aboutBox();

private:
    // Usable only between init() and cleanup(), while m_env is set.
    QString walletPath() const { return m_env->documents() + QStringLiteral("wallet.arch"); }

    std::unique_ptr<apptest::Environment> m_env;
};

void MainFrameScreenshotTest::init()
{
    m_env = std::make_unique<apptest::Environment>();
    QVERIFY(frametest::makeWallet(m_env->documents() + QStringLiteral("wallet.arch")));
}

void MainFrameScreenshotTest::cleanup()
{
    m_env.reset();
}

// Layout 0 shows tree and list, 1 the list alone and 2 the tree alone. The row names become part
// of the picture's file name, so they must differ from each other and be fit for a file name. Rows
// with layout 1 pass 0 as the selection, which layouts() does not use.
void MainFrameScreenshotTest::layouts_data()
{
    QTest::addColumn<int>("layout"); // ShowFullScreenView
    QTest::addColumn<bool>("toolbars");
    QTest::addColumn<int32_t>("select");
    QTest::newRow("tree-and-list") << 0 << false << frametest::kBank;
    QTest::newRow("tree-and-list-toolbars") << 0 << true << frametest::kBank;
    QTest::newRow("list-alone") << 1 << false << int32_t(0);
    QTest::newRow("list-alone-toolbars") << 1 << true << int32_t(0);
    QTest::newRow("tree-alone") << 2 << false << frametest::kCards;
    QTest::newRow("tree-alone-toolbars") << 2 << true << frametest::kCards;
    QTest::newRow("tree-and-item-toolbars") << 0 << true << frametest::kPassport;
    QTest::newRow("tree-and-locked-category-toolbars") << 0 << true << frametest::kPrivate;
}

void MainFrameScreenshotTest::layouts()
{
    QFETCH(int, layout);
    QFETCH(bool, toolbars);
    QFETCH(int32_t, select);
    // The settings function captures by reference; layout and toolbars are declared before the
    // session and so outlive it.
    frametest::Session session(*m_env, m_env->documents() + QStringLiteral("wallet.arch"), [&](CSettings& s) {
        s.setNumber(CSettings::ShowFullScreenView, layout);
        s.setFlag(CSettings::ShowToolBarTop, toolbars);
        s.setFlag(CSettings::ShowToolBarBottom, toolbars);
        s.setNumber(CSettings::ViewTreeSize, 220);
        s.setNumber(CSettings::ViewListMode, 1);
    });
    CMainFrame* frame = session.frame();
    QVERIFY(frame != nullptr);
    // Selecting needs the tree, which exists in every layout.
    QVERIFY(frame->viewTree() != nullptr);
    if (layout != 1)
        QVERIFY(frame->viewTree()->selectNode(select));
    // Called by hand, followed by the pending events, so that the picture and the checks below see
    // the window after its updates.
    frame->idleUpdate();
    QApplication::processEvents();

    const QImage shot = frame->grab().toImage();
    QVERIFY(!shot.isNull());
    // Saved before the checks, so the picture is there to look at when one of them fails.
    QVERIFY(shot.save(apptest::shotPath(QStringLiteral("frame-") + QString::fromLatin1(QTest::currentDataTag()))));
    // What the picture must show: the archive's name in the title, no text
    // of the bars cut, Save disabled while nothing changed.
    QVERIFY2(frame->windowTitle().startsWith(QStringLiteral("wallet")), qPrintable(frame->windowTitle()));
    // Sharp at any pixel density: the picture has the screen's pixels, and
    // the toolbar's icons are drawn for them rather than scaled up.
    const qreal scale = apptest::screenScale();
    // The window's width is in logical units and the image's in pixels: 1000 wide at a scale of
    // 1.5 must give 1500 pixels. Rounding covers scales that do not come out even.
    QCOMPARE(shot.width(), qRound(frame->width() * scale));
    // Hidden buttons and those without an icon are passed over, so rows without toolbars may have
    // little to check here.
    for (QToolButton* button : frame->findChildren<QToolButton*>()) {
        if (!button->isVisible() || button->icon().isNull())
            continue;
        const QPixmap drawn = button->icon().pixmap(button->iconSize(), scale);
        // An icon set without a large enough picture gives back a smaller one. A 16 wide icon at a
        // scale of 1.5 needs at least 24 pixels.
        QVERIFY2(drawn.width() >= qRound(button->iconSize().width() * scale),
                 qPrintable(button->objectName() + QStringLiteral(": %1").arg(drawn.width())));
    }
    // Opening, selecting and drawing must not mark the archive as changed.
    QVERIFY(!frame->isWindowModified());
    QVERIFY(!frame->commands().action(CmdSave)->isEnabled());
    KESTROVA_VERIFY_NOTHING_CUT(*frame);
}

// The window size, 420 by 640, is what sets this test apart from layouts(). The result is a
// picture to look at; the arrangement itself is not checked.
void MainFrameScreenshotTest::stackedWhenTallerThanWide()
{
    frametest::Session session(
        *m_env, m_env->documents() + QStringLiteral("wallet.arch"),
        [](CSettings& s) {
            s.setFlag(CSettings::ShowToolBarTop, true);
            s.setNumber(CSettings::ViewTreeSize, 180);
            s.setNumber(CSettings::ViewListMode, 1);
        },
        QSize(420, 640));
    CMainFrame* frame = session.frame();
    QVERIFY(frame != nullptr);
    QVERIFY(frame->viewTree()->selectNode(frametest::kBank));
    QApplication::processEvents();
    QVERIFY(frame->grab().toImage().save(apptest::shotPath(QStringLiteral("frame-stacked"))));
}

void MainFrameScreenshotTest::iconSheet()
{
    const int columns = 16;
    const int cell = 40;
    // Rounds up so that a partly filled last row gets its space: 33 icons in 16 columns give (33 +
    // 15) / 16 = 3 rows.
    const int rows = (CIconSet::kCount + columns - 1) / columns;
    QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so it is filled before anything is drawn.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int n = 0; n < CIconSet::kCount; ++n) {
        const int x = (n % columns) * cell;
        const int y = (n / columns) * cell;
        // Each cell holds the icon in both sizes. Icon 17 has its cell at (40, 40): the large one
        // starts at (42, 44), the small one at (62, 62) over its lower right corner, ending at 77,
        // inside the cell.
        painter.drawPixmap(x + 2, y + 4, CIconSet::instance().pixmap(n, 32));
        painter.drawPixmap(x + 22, y + 22, CIconSet::instance().pixmap(n, 16));
    }
    painter.end();
    QVERIFY(sheet.save(apptest::shotPath(QStringLiteral("icons"))));
}

void MainFrameScreenshotTest::aboutBox()
{
    frametest::Session session(*m_env, walletPath());
    // Declared after the session, so it is destroyed before the frame it was given. It is shown
    // with show() because exec() would wait for someone to close it.
    CAboutDlg about(session.doc().language(), session.frame());
    about.show();
    QApplication::processEvents();
    QVERIFY(about.grab().toImage().save(apptest::shotPath(QStringLiteral("about"))));
    KESTROVA_VERIFY_NOTHING_CUT(about);
}

QTEST_MAIN(MainFrameScreenshotTest)
#include "MainFrameScreenshotTest.moc"
