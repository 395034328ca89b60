// The program's own controls: the colour picker and its popup, the edit field
// with its edit menu, the coloured static text and buttons, the link text and
// the header bar.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <set>

#include "app/controls/CColorButton.h"
#include "app/controls/CColorStatic.h"
#include "app/dialogs/CColourPicker.h"
#include "app/dialogs/CColourPopup.h"
#include "app/controls/CEditMy.h"
#include "app/controls/CHeaderBarCtrl.h"
#include "app/controls/CLinkStatic.h"
#include "tests/app/DialogTestSupport.h"
#include "tests/app/ScreenshotSupport.h"

using namespace dialog_test;

namespace {

using CommandSet = std::set<int>;

// An id missing from this list is never probed by enabledCommands, so a new edit command has to be
// added here as well as to the expected sets.
constexpr int kAllCommands[] = {CEditMy::Undo,  CEditMy::Cut,   CEditMy::Copy,
                                CEditMy::Paste, CEditMy::Clear, CEditMy::SelectAll};

// Collects into a set, so one QCOMPARE against the expected commands catches a missing one and an
// extra one alike, whatever order they were tried in.
CommandSet enabledCommands(const CEditMy& edit)
{
    CommandSet enabled;
    for (const int command : kAllCommands) {
        if (edit.isCommandEnabled(command))
            enabled.insert(command);
    }
    return enabled;
}

// The colour in the middle of the picker's swatch.
QColor swatchColour(CColourPicker& picker)
{
    // grab() renders the widget into a pixmap even when it was never shown. The sample point comes
    // from the image's own size, not the widget's, so it still fits when the screen has a scale
    // factor. An 80 by 24 image is read at (20, 12), well left of the arrow.
    const QImage image = picker.grab().toImage();
    return image.pixelColor(image.width() / 4, image.height() / 2);
}

} // namespace

// QFETCH and addColumn carry their values as Qt meta types, which is what lets a whole CommandSet
// stand in a data column. The macro specialises a Qt template, so it has to stay outside the
// unnamed namespace.
Q_DECLARE_METATYPE(CommandSet)

class DialogControlsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they are declared. A slot whose name ends in
    // _data is no test itself: it runs first and fills the rows for the test of the same name.
    void colourTable_data();
    void colourTable();
    void colourPopupGrid();
    void popupAcceptKeepsChoice();
    void popupCancelRestoresColour();
    void popupCancelBoxIsCancel();
    void popupAutomaticShowsButtonFace();
    void popupKeys();
    void popupMouse();
    void popupClickOutsideCancels();
    void popupPosition_data();
    void popupPosition();
    void popupNearBottomOpensAbove();
    void pickerSize();

    void editMenuEntries();
    void editMenuEnabling_data();
    void editMenuEnabling();
    void editUndo();
    void editCommandsAct();
    void editContextMenu();
    void editColours();

    void colourStatic();
    void colourButtons();

    void linkTargets_data();
    void linkTargets();
    void linkOpensAndTurnsVisited();
    void linkRefusedTargetStaysUnvisited();
    void linkTextAndTarget();

    void headerBar();

    void screenshots();

    // Qt Test calls this after each test function and each data row, even a failed one. The URL
    // opener and the clipboard are shared by the whole process, and the openers set below capture
    // locals by reference, so none may stay installed once its test has returned.
    void cleanup()
    {
        CLinkStatic::setUrlOpener({});
        QApplication::clipboard()->clear();
    }
};

// The position in the array is the box index, so the order matters as much as the values. Other
// tests address boxes by these numbers: 0 is black, 13 blue, 16 red, 26 yellow, 27 bright green
// and 39 white.
void DialogControlsTest::colourTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("rgb");
    const struct {
        const char* name;
        int r, g, b;
    } expected[] = {
        {"Black", 0, 0, 0},
        {"Brown", 165, 42, 0},
        {"Dark Olive Green", 0, 64, 64},
        {"Dark Green", 0, 85, 0},
        {"Dark Teal", 0, 0, 94},
        {"Dark blue", 0, 0, 139},
        {"Indigo", 75, 0, 130},
        {"Dark grey", 40, 40, 40},
        {"Dark red", 139, 0, 0},
        {"Orange", 255, 104, 32},
        {"Dark yellow", 139, 139, 0},
        {"Green", 0, 147, 0},
        {"Teal", 56, 142, 142},
        {"Blue", 0, 0, 255},
        {"Blue-grey", 123, 123, 192},
        {"Grey - 40", 102, 102, 102},
        {"Red", 255, 0, 0},
        {"Light orange", 255, 173, 91},
        {"Lime", 50, 205, 50},
        {"Sea green", 60, 179, 113},
        {"Aqua", 127, 255, 212},
        {"Light blue", 125, 158, 192},
        {"Violet", 128, 0, 128},
        {"Grey - 50", 127, 127, 127},
        {"Pink", 255, 192, 203},
        {"Gold", 255, 215, 0},
        {"Yellow", 255, 255, 0},
        {"Bright green", 0, 255, 0},
        {"Turquoise", 64, 224, 208},
        {"Skyblue", 192, 255, 255},
        {"Plum", 72, 0, 72},
        {"Light grey", 192, 192, 192},
        {"Rose", 255, 228, 225},
        {"Tan", 210, 180, 140},
        {"Light yellow", 255, 255, 224},
        {"Pale green ", 152, 251, 152},
        {"Pale turquoise", 175, 238, 238},
        {"Pale blue", 104, 131, 139},
        {"Lavender", 230, 230, 250},
        {"White", 255, 255, 255},
    };
    // Adding or dropping a colour on one side only stops the build here, which also keeps the loop
    // below inside the expected array.
    static_assert(std::size(expected) == CColourPicker::kColourCount);
    for (int i = 0; i < CColourPicker::kColourCount; ++i) {
        const auto& e = expected[i];
        // The index in front keeps the row names distinct and shows at once which box a failure
        // belongs to.
        QTest::addRow("%d %s", i, e.name) << i << QString::fromLatin1(e.name) << QColor(e.r, e.g, e.b);
    }
}

void DialogControlsTest::colourTable()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QColor, rgb);
    const CColourPicker::NamedColour& entry = CColourPicker::colours()[static_cast<size_t>(index)];
    // Names are compared character for character, blanks included.
    QCOMPARE(QString::fromLatin1(entry.name), name);
    QCOMPARE(colourFromRef(entry.colour), rgb);
    // 0x00BBGGRR: red in the low byte.
    QCOMPARE(entry.colour, uint32_t(rgb.red() | rgb.green() << 8 | rgb.blue() << 16));
}

void DialogControlsTest::colourPopupGrid()
{
    CColourPicker picker;
    picker.togglePopup();
    CColourPopup* popup = picker.popup();
    QVERIFY(popup);
    const int box = CColourPopup::boxSize();
    QCOMPARE(box, 18);
    // 8 columns by 5 rows, row by row, between the two text boxes.
    for (int i = 0; i < CColourPicker::kColourCount; ++i) {
        // Positions are measured from box 0, so the check does not depend on how tall the
        // Automatic box is or where the grid starts. Box 13, for example, is column 5 of row 1 and
        // must lie 90 pixels right of box 0 and 18 below it.
        const QRect rect = popup->boxRect(i);
        QCOMPARE(rect.size(), QSize(box, box));
        QCOMPARE(rect.left() - popup->boxRect(0).left(), (i % 8) * box);
        QCOMPARE(rect.top() - popup->boxRect(0).top(), (i / 8) * box);
        // boxAt must undo boxRect. Only the centres are tried, so which box owns a shared border
        // is not fixed by this test.
        QCOMPARE(popup->boxAt(rect.center()), i);
        QCOMPARE(popup->boxColour(i), CColourPicker::colours()[static_cast<size_t>(i)].colour);
    }
    // QRect::bottom() is the last row inside the rectangle, so the strict comparison means that
    // the Automatic box and the grid share no pixel row.
    QVERIFY(popup->boxRect(CColourPopup::AutomaticBox).bottom() < popup->boxRect(0).top());
    QVERIFY(popup->boxRect(CColourPopup::CancelBox).top() > popup->boxRect(39).bottom());
    QCOMPARE(popup->boxAt(popup->boxRect(CColourPopup::AutomaticBox).center()), CColourPopup::AutomaticBox);
    QCOMPARE(popup->boxAt(popup->boxRect(CColourPopup::CancelBox).center()), CColourPopup::CancelBox);
    // Automatic stands for "no colour of its own": the box hands out the marker value, not an RGB
    // colour to paint with.
    QCOMPARE(popup->boxColour(CColourPopup::AutomaticBox), kDefaultColourMarker);
    // The width only has a lower limit, edges plus eight boxes, while the height must be exact:
    // two edges, five rows of 18 = 90, and the two text boxes.
    QVERIFY(popup->width() >= 2 * CColourPicker::kEdge + 8 * box);
    QCOMPARE(popup->height(), 2 * CColourPicker::kEdge + 5 * box + popup->boxRect(CColourPopup::AutomaticBox).height() +
                                  popup->boxRect(CColourPopup::CancelBox).height());
    popup->finish(false);
}

void DialogControlsTest::popupAcceptKeepsChoice()
{
    // 1088 is the control id. It comes back as the second argument of colourChanged, which tells a
    // receiver which picker has changed.
    CColourPicker picker(nullptr, 1088);
    picker.setColour(colourRef(255, 0, 0));
    // The spies are attached after the first setColour, so the counts below cover only what the
    // popup causes.
    QSignalSpy changed(&picker, &CColourPicker::colourChanged);
    QSignalSpy opened(&picker, &CColourPicker::popupOpened);
    QSignalSpy accepted(&picker, &CColourPicker::selectionAccepted);
    QSignalSpy closed(&picker, &CColourPicker::popupClosed);
    // Opens the popup the way a user does, through the button's click, where the other tests call
    // togglePopup directly.
    picker.click();
    QVERIFY(picker.isPopupOpen());
    QCOMPARE(opened.count(), 1);
    // The picker's colour starts selected: red is box 16.
    QCOMPARE(picker.popup()->selectedBox(), 16);
    // Selecting the box that is already selected is no change, so it must not emit colourChanged.
    picker.popup()->selectBox(16);
    QCOMPARE(changed.count(), 0);
    // A selection takes effect at once as a preview: the picker already holds blue and has
    // announced it while the popup is still open.
    picker.popup()->selectBox(13);
    QCOMPARE(picker.colour(), colourRef(0, 0, 255));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<uint32_t>(), colourRef(0, 0, 255));
    QCOMPARE(changed.at(0).at(1).toInt(), 1088);
    picker.popup()->finish(true);
    QVERIFY(!picker.isPopupOpen());
    QCOMPARE(picker.colour(), colourRef(0, 0, 255));
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(closed.count(), 1);
    // Accepting only confirms the preview. The colour is already in place, so the count stays at 1
    // and receivers are not told twice.
    QCOMPARE(changed.count(), 1);
}

void DialogControlsTest::popupCancelRestoresColour()
{
    CColourPicker picker;
    picker.setColour(colourRef(255, 0, 0));
    QSignalSpy changed(&picker, &CColourPicker::colourChanged);
    QSignalSpy cancelled(&picker, &CColourPicker::selectionCancelled);
    picker.togglePopup();
    // Two previews in a row show that cancelling goes back to the colour from before the popup
    // opened, not just to the previous preview.
    picker.popup()->selectBox(5);
    picker.popup()->selectBox(39);
    QCOMPARE(picker.colour(), colourRef(255, 255, 255));
    // A second click on the picker closes the popup as cancelled.
    picker.togglePopup();
    QVERIFY(!picker.isPopupOpen());
    QCOMPARE(picker.colour(), colourRef(255, 0, 0));
    QCOMPARE(cancelled.count(), 1);
    // The three changes are the previews of box 5 and box 39 and then the return to red. The
    // restore is announced too, because receivers have already followed the previews.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().at(0).value<uint32_t>(), colourRef(255, 0, 0));
}

void DialogControlsTest::popupCancelBoxIsCancel()
{
    CColourPicker picker;
    picker.setColour(colourRef(0, 147, 0));
    QSignalSpy accepted(&picker, &CColourPicker::selectionAccepted);
    QSignalSpy cancelled(&picker, &CColourPicker::selectionCancelled);
    picker.togglePopup();
    picker.popup()->selectBox(0);
    // Moving onto the Cancel box takes back the black preview straight away, while the popup is
    // still open.
    picker.popup()->selectBox(CColourPopup::CancelBox);
    QCOMPARE(picker.colour(), colourRef(0, 147, 0));
    // Accepting while the Cancel box is selected counts as a cancel: the selected box wins over
    // the true passed to finish.
    picker.popup()->finish(true);
    QCOMPARE(picker.colour(), colourRef(0, 147, 0));
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(cancelled.count(), 1);
}

void DialogControlsTest::popupAutomaticShowsButtonFace()
{
    CColourPicker picker;
    // A fixed size makes sure that the point read by swatchColour falls on the swatch.
    picker.resize(80, 24);
    picker.setColour(colourRef(255, 0, 0));
    QCOMPARE(swatchColour(picker), QColor(255, 0, 0));
    picker.togglePopup();
    picker.popup()->selectBox(CColourPopup::AutomaticBox);
    picker.popup()->finish(true);
    // The picker stores the marker itself and turns it into the button face only when painting, so
    // colour() and the swatch differ here on purpose.
    QCOMPARE(picker.colour(), kDefaultColourMarker);
    QCOMPARE(swatchColour(picker), picker.palette().color(QPalette::Button));

    // A disabled picker shows the button face too.
    picker.setColour(colourRef(0, 0, 255));
    picker.setEnabled(false);
    // The Disabled group is named explicitly, so the expected colour does not depend on which
    // group the palette has as its current one.
    QCOMPARE(swatchColour(picker), picker.palette().color(QPalette::Disabled, QPalette::Button));
}

void DialogControlsTest::popupKeys()
{
    CColourPicker picker;
    picker.setColour(colourRef(0, 0, 0));
    picker.togglePopup();
    QPointer<CColourPopup> popup = picker.popup();
    QCOMPARE(popup->selectedBox(), 0);
    // Each step starts where the one before it ended, so the rows cannot be reordered. Down and Up
    // move by a whole row of 8 (1 to 9, 8 to 0). Up from the top row and Left from box 0 both lead
    // to the Automatic box.
    const struct {
        Qt::Key key;
        int box;
    } steps[] = {
        {Qt::Key_Right, 1},
        {Qt::Key_Down, 9},
        {Qt::Key_Left, 8},
        {Qt::Key_Up, 0},
        {Qt::Key_Up, CColourPopup::AutomaticBox},
        {Qt::Key_Down, 0},
        {Qt::Key_Left, CColourPopup::AutomaticBox},
    };
    for (const auto& step : steps) {
        QTest::keyClick(popup, step.key);
        QCOMPARE(popup->selectedBox(), step.box);
    }
    // The steps above end on the Automatic box. The first Down enters the grid at box 0 and the
    // other four go through 8, 16 and 24 to 32, the start of the last row.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->selectedBox(), 32);
    QTest::keyClick(popup, Qt::Key_Down);
    QCOMPARE(popup->selectedBox(), CColourPopup::CancelBox);
    // Up from Cancel enters the grid at its last box, 39, and not at 32, where the selection left
    // it. The way back is not the way in.
    QTest::keyClick(popup, Qt::Key_Up);
    QCOMPARE(popup->selectedBox(), 39);
    // Return accepts the selected box, here 39, which is white.
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!picker.isPopupOpen());
    QCOMPARE(picker.colour(), colourRef(255, 255, 255));

    picker.togglePopup();
    // The popup is fetched from the picker again because the earlier one was closed by Return.
    // Left moves the selection off white, so Escape has a preview to take back.
    QTest::keyClick(picker.popup(), Qt::Key_Left);
    QTest::keyClick(picker.popup(), Qt::Key_Escape);
    QVERIFY(!picker.isPopupOpen());
    QCOMPARE(picker.colour(), colourRef(255, 255, 255));
}

void DialogControlsTest::popupMouse()
{
    CColourPicker picker;
    picker.show();
    // Mouse events depend on real windows, so both the picker and the popup must be on screen
    // before any are sent.
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.togglePopup();
    CColourPopup* popup = picker.popup();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // Hovering alone selects a box and previews its colour. The move may be delivered later
    // through the event loop, so the next line polls for the result.
    QTest::mouseMove(popup, popup->boxRect(26).center());
    QTRY_COMPARE(popup->selectedBox(), 26);
    QCOMPARE(picker.colour(), colourRef(255, 255, 0));
    // The release goes to box 27 while 26 is the hovered one: the position of the release decides,
    // and it accepts and closes in one go. No press is needed beforehand.
    QTest::mouseRelease(popup, Qt::LeftButton, {}, popup->boxRect(27).center());
    QVERIFY(!picker.isPopupOpen());
    QCOMPARE(picker.colour(), colourRef(0, 255, 0));
}

void DialogControlsTest::popupClickOutsideCancels()
{
    CColourPicker picker;
    picker.setColour(colourRef(127, 127, 127));
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy cancelled(&picker, &CColourPicker::selectionCancelled);
    picker.togglePopup();
    // QPointer turns null when the popup is deleted, which the end of this test relies on.
    QPointer<CColourPopup> popup = picker.popup();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // Previews another colour first. Without it the picker would hold its old colour anyway and
    // the last comparison would prove nothing.
    popup->selectBox(3);
    // The point is in the popup's own coordinates, so negative values lie above and to the left of
    // it.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(-20, -20));
    QTRY_VERIFY(!picker.isPopupOpen());
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(picker.colour(), colourRef(127, 127, 127));
    // The popup must be deleted after closing, not just hidden. That may happen only once the
    // event loop runs again, hence the polling.
    QTRY_VERIFY(popup.isNull());
}

void DialogControlsTest::popupPosition_data()
{
    QTest::addColumn<QRect>("picker");
    QTest::addColumn<QPoint>("expected");
    // All rows use a popup of 150 by 140 on a screen of 800 by 600. With enough room it starts at
    // the picker's left edge, directly below it: y = 100 + 24 = 124.
    QTest::newRow("room below") << QRect(100, 100, 80, 24) << QPoint(100, 124);
    // 700 + 150 would reach 850, so the popup is moved left until it ends at the screen edge: 800
    // - 150 = 650.
    QTest::newRow("past the right edge") << QRect(700, 100, 80, 24) << QPoint(650, 124);
    QTest::newRow("past the left edge") << QRect(-30, 100, 80, 24) << QPoint(0, 124);
    // Below the picker the popup would end at 500 + 24 + 140 = 664, past 600. It flips above
    // instead of sliding up over the picker: 500 - 140 = 360.
    QTest::newRow("past the bottom") << QRect(100, 500, 80, 24) << QPoint(100, 360);
    // Both corrections apply independently: x = 800 - 150 = 650 and y = 560 - 140 = 420.
    QTest::newRow("bottom right corner") << QRect(760, 560, 40, 24) << QPoint(650, 420);
}

void DialogControlsTest::popupPosition()
{
    QFETCH(QRect, picker);
    QFETCH(QPoint, expected);
    // The placement is a static function of plain rectangles, so screen edges can be tested
    // without windows or a screen of a given size.
    QCOMPARE(CColourPicker::popupPosition(picker, QSize(150, 140), QRect(0, 0, 800, 600)), expected);
}

void DialogControlsTest::popupNearBottomOpensAbove()
{
    QWidget window;
    auto* picker = new CColourPicker(&window);
    const QRect screen = window.screen()->availableGeometry();
    // Leaves too little room below. The picker ends 8 + 24 = 32 pixels into a window that starts
    // 60 above the screen's bottom, so about 28 remain, while the five rows of boxes alone take
    // 90.
    window.setGeometry(screen.left() + 20, screen.bottom() - 60, 200, 40);
    picker->setGeometry(10, 8, 80, 24);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    picker->togglePopup();
    // Asks for the real position after showing, because the window system may not put the window
    // exactly where it was asked to.
    const QPoint pickerTop = picker->mapToGlobal(QPoint(0, 0));
    // bottom() + 1 is the first row under the popup. Equality means that the popup touches the
    // picker with neither a gap nor an overlap.
    QCOMPARE(picker->popup()->geometry().bottom() + 1, pickerTop.y());
    QCOMPARE(picker->popup()->x(), pickerTop.x());
    picker->popup()->finish(false);
}

void DialogControlsTest::pickerSize()
{
    CColourPicker picker;
    // The arrow area is at least 16 wide and grows with the edge: a kEdge of 3 gives max(16, 15) =
    // 16, a kEdge of 4 gives 20.
    const int arrow = std::max(16, 5 * CColourPicker::kEdge);
    // Only lower limits are checked, which leaves the picker free to ask for more.
    QVERIFY(picker.minimumSizeHint().width() >= 2 * (CColourPicker::kEdge + arrow));
    QVERIFY(picker.minimumSizeHint().height() >= arrow + 2 * CColourPicker::kEdge);
    QVERIFY(picker.sizeHint().width() >= picker.minimumSizeHint().width());
}

void DialogControlsTest::editMenuEntries()
{
    CEditMy edit;
    // Created without a parent, the menu belongs to the caller, so the unique_ptr has to delete
    // it.
    std::unique_ptr<QMenu> menu(edit.createEditMenu(nullptr));
    // Flattens the menu into one list, with "-" for a separator and "text id" for an entry, so a
    // single comparison covers order, grouping, shortcut letters and command ids.
    QStringList shape;
    for (const QAction* action : menu->actions())
        shape << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + QLatin1Char(' ') + action->data().toString());
    QCOMPARE(shape,
             (QStringList{QStringLiteral("&Undo 32861"), QStringLiteral("-"), QStringLiteral("Cu&t 32860"),
                          QStringLiteral("&Copy 32859"), QStringLiteral("&Paste 32858"), QStringLiteral("Delete 32857"),
                          QStringLiteral("-"), QStringLiteral("Select All 32856")}));

    // The texts are Qt's own, so Qt's translations give them in German.
    QTranslator german;
    // The English part above has already been checked when this skips, so a system without the
    // translation files still tests the structure.
    if (!german.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QSKIP("Qt's German translations are not installed");
    QCoreApplication::installTranslator(&german);
    // A failed check returns from the function early. The guard takes the translator out on that
    // path too, so later tests do not meet German texts.
    const auto uninstall = qScopeGuard([&german] { QCoreApplication::removeTranslator(&german); });
    // The texts are fixed when a menu is built, so the German ones need a new menu.
    menu.reset(edit.createEditMenu(nullptr));
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // Shortcut letters may sit elsewhere in a translation, so the ampersands are removed
        // before comparing.
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&'));
    }
    QCOMPARE(texts.size(), 6);
    // Two German words are checked by name. For the rest it is enough that no English text is
    // left, so the test does not depend on the exact wording of each translation.
    QVERIFY2(texts.contains(QStringLiteral("Kopieren")) && texts.contains(QStringLiteral("Ausschneiden")),
             qPrintable(texts.join(QLatin1Char(','))));
    for (const QString& english : {QStringLiteral("Undo"), QStringLiteral("Cut"), QStringLiteral("Copy"),
                                   QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Select All")})
        QVERIFY2(!texts.contains(english), qPrintable(english));
}

void DialogControlsTest::editMenuEnabling_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<CommandSet>("enabled");
    using E = CEditMy;
    const QString hello = QStringLiteral("hello");
    const QString clip = QStringLiteral("clip");
    // A selection length of 0 means that nothing is selected. Undo appears in no row because the
    // text is set by the program and not typed; editUndo covers it.
    QTest::newRow("empty") << false << false << false << QString() << 0 << 0 << QString() << CommandSet{};
    QTest::newRow("empty, clipboard") << false << false << false << QString() << 0 << 0 << clip << CommandSet{E::Paste};
    QTest::newRow("text") << false << false << false << hello << 0 << 0 << QString() << CommandSet{E::SelectAll};
    QTest::newRow("part selected") << false << false << false << hello << 1 << 2 << clip
                                   << CommandSet{E::Cut, E::Copy, E::Paste, E::Clear, E::SelectAll};
    // With everything selected, Select All has nothing left to do and is off. Paste is missing for
    // another reason: the clipboard is empty.
    QTest::newRow("all selected") << false << false << false << hello << 0 << 5 << QString()
                                  << CommandSet{E::Cut, E::Copy, E::Clear};
    // Read-only removes whatever would change the text, so Cut, Paste and Clear go although there
    // is a selection and a filled clipboard. Copy stays.
    QTest::newRow("read-only, selection")
        << false << true << false << hello << 1 << 2 << clip << CommandSet{E::Copy, E::SelectAll};
    QTest::newRow("read-only, nothing selected")
        << false << true << false << hello << 0 << 0 << clip << CommandSet{E::SelectAll};
    // A masked field must not give its text away, so Cut and Copy are off even with a selection.
    // Replacing or deleting the text is still allowed.
    QTest::newRow("masked, selection") << false << false << true << hello << 1 << 2 << clip
                                       << CommandSet{E::Paste, E::Clear, E::SelectAll};
    QTest::newRow("multi-line, selection") << true << false << false << QStringLiteral("one\ntwo") << 2 << 3 << clip
                                           << CommandSet{E::Cut, E::Copy, E::Paste, E::Clear, E::SelectAll};
    // "one\ntwo" has 7 characters with the line break, so 0 and 7 select all of it. Read-only and
    // fully selected together leave just Copy.
    QTest::newRow("multi-line read-only, all")
        << true << true << false << QStringLiteral("one\ntwo") << 0 << 7 << QString() << CommandSet{E::Copy};
}

void DialogControlsTest::editMenuEnabling()
{
    QFETCH(bool, multiLine);
    QFETCH(bool, readOnly);
    QFETCH(bool, masked);
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QString, clipboard);
    QFETCH(CommandSet, enabled);

    // The clipboard is set before the edit is examined, since Paste depends on it. An empty column
    // clears it outright instead of storing an empty text.
    if (clipboard.isEmpty())
        QApplication::clipboard()->clear();
    else
        QApplication::clipboard()->setText(clipboard);
    CEditMy edit(nullptr, multiLine);
    edit.setText(text);
    edit.setReadOnly(readOnly);
    edit.setMasked(masked);
    // Rows without a selection leave the field as setText left it.
    if (selectionLength > 0)
        edit.setSelection(selectionStart, selectionLength);
    QCOMPARE(enabledCommands(edit), enabled);

    // The menu is built from the same state and must agree with isCommandEnabled, so a rule
    // changed in only one of the two places fails here.
    std::unique_ptr<QMenu> menu(edit.createEditMenu(nullptr));
    CommandSet fromMenu;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled())
            fromMenu.insert(action->data().toInt());
    }
    QCOMPARE(fromMenu, enabled);
}

void DialogControlsTest::editUndo()
{
    CEditMy edit;
    QVERIFY(!edit.isCommandEnabled(CEditMy::Undo));
    // The keys go to the inner line edit because typing is what builds the undo history; setText
    // would not do for this test.
    QTest::keyClicks(edit.lineEdit(), QStringLiteral("abc"));
    QVERIFY(edit.isCommandEnabled(CEditMy::Undo));
    // A single Undo takes back all three letters, since typing without a break forms one undo
    // step.
    QVERIFY(edit.runCommand(CEditMy::Undo));
    QVERIFY(edit.text().isEmpty());
    edit.setReadOnly(true);
    QVERIFY(!edit.isCommandEnabled(CEditMy::Undo));
}

void DialogControlsTest::editCommandsAct()
{
    // Puts a different text on the clipboard first, so finding "he" there later proves that Cut
    // wrote it.
    QApplication::clipboard()->setText(QStringLiteral("XY"));
    CEditMy edit;
    edit.setText(QStringLiteral("hello"));
    edit.setSelection(0, 2);
    QVERIFY(edit.runCommand(CEditMy::Cut));
    QCOMPARE(edit.text(), QStringLiteral("llo"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("he"));

    edit.setSelection(0, 1);
    // Clear removes the "l" but leaves the clipboard alone: it still holds "he" from the Cut,
    // which the Paste below needs.
    QVERIFY(edit.runCommand(CEditMy::Clear));
    QCOMPARE(edit.text(), QStringLiteral("lo"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("he"));

    // After Clear the cursor stands at the start, so "he" goes in front of "lo" and gives "helo".
    QVERIFY(edit.runCommand(CEditMy::Paste));
    QCOMPARE(edit.text(), QStringLiteral("helo"));

    QVERIFY(edit.runCommand(CEditMy::SelectAll));
    QCOMPARE(edit.selectedText(), QStringLiteral("helo"));
    QVERIFY(!edit.isCommandEnabled(CEditMy::SelectAll));
    // runCommand applies the same rule as isCommandEnabled and reports a refusal by returning
    // false.
    QVERIFY(!edit.runCommand(CEditMy::SelectAll));

    QVERIFY(edit.runCommand(CEditMy::Copy));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("helo"));

    // A command that is not enabled changes nothing.
    edit.setReadOnly(true);
    QVERIFY(!edit.runCommand(CEditMy::Cut));
    QCOMPARE(edit.text(), QStringLiteral("helo"));
    // An id that is none of the edit's commands is refused in the same way.
    QVERIFY(!edit.runCommand(12345));

    CEditMy lines(nullptr, true);
    lines.setText(QStringLiteral("one\ntwo"));
    // The arguments are start and length, and the line break counts as one character: 3 from
    // position 2 is "e\nt". Removing it joins the lines to "on" + "wo".
    lines.setSelection(2, 3);
    // The break must come back as a plain "\n". QTextCursor::selectedText() by itself would give
    // the paragraph separator U+2029 there.
    QCOMPARE(lines.selectedText(), QStringLiteral("e\nt"));
    QVERIFY(lines.runCommand(CEditMy::Clear));
    QCOMPARE(lines.text(), QStringLiteral("onwo"));
    QVERIFY(lines.runCommand(CEditMy::SelectAll));
    QCOMPARE(lines.selectedText(), QStringLiteral("onwo"));
}

void DialogControlsTest::editContextMenu()
{
    QWidget window;
    auto* edit = new CEditMy(&window);
    edit->setText(QStringLiteral("text"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy requested(edit, &CEditMy::editMenuRequested);
    // The event is sent straight to the inner line edit, where a real right click lands. It
    // carries the same point in local and in global coordinates.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->lineEdit()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit->lineEdit(), &event);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).value<CEditMy*>(), edit);
    // sendEvent has returned while the menu is still open, so the menu must be shown without
    // blocking. It can then be found as the active popup.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QStringLiteral("editMenu"));
    // The menu's Select All acts on the edit.
    for (QAction* action : menu->actions()) {
        // Separators need no special case: their data is empty and reads as 0, which matches no
        // command.
        if (action->data().toInt() == CEditMy::SelectAll)
            action->trigger();
    }
    QCOMPARE(edit->selectedText(), QStringLiteral("text"));
    menu->close();
}

void DialogControlsTest::editColours()
{
    CEditMy edit;
    // Remembers the untouched background, so the test can show that kKeepDefault for one colour
    // leaves that role alone while the other is set.
    const QColor base = edit.lineEdit()->palette().color(QPalette::Base);
    edit.setColours(colourRef(255, 0, 0), CEditMy::kKeepDefault);
    QCOMPARE(edit.lineEdit()->palette().color(QPalette::Text), QColor(255, 0, 0));
    QCOMPARE(edit.lineEdit()->palette().color(QPalette::Base), base);
    edit.setColours(CEditMy::kKeepDefault, colourRef(0, 0, 128));
    QCOMPARE(edit.lineEdit()->palette().color(QPalette::Base), QColor(0, 0, 128));
}

void DialogControlsTest::colourStatic()
{
    QWidget parent;
    CColorStatic label(QStringLiteral("Label"), &parent);
    QVERIFY(label.autoFillBackground());
    // Without colours of its own the label is filled with the parent's button face, not with its
    // window colour.
    QCOMPARE(label.palette().color(QPalette::Window), parent.palette().color(QPalette::Button));
    label.setColours(colourRef(0, 0, 255), colourRef(0, 255, 0));
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(label.palette().color(QPalette::Window), QColor(0, 255, 0));
    // kKeepDefault takes back the blue and green set before and returns to the parent's colours.
    // It does not mean "leave what is set now".
    label.setColours(CColorStatic::kKeepDefault, CColorStatic::kKeepDefault);
    QCOMPARE(label.palette().color(QPalette::WindowText), parent.palette().color(QPalette::WindowText));
    QCOMPARE(label.palette().color(QPalette::Window), parent.palette().color(QPalette::Button));
}

void DialogControlsTest::colourButtons()
{
    CColorButton plain(CColorButton::CheckBox, QStringLiteral("Active"));
    // With automatic off, a click is reported but the check mark stays as it is. The owner has to
    // react to clicked and call setChecked itself.
    plain.setAutomatic(false);
    QSignalSpy clicked(&plain, &QAbstractButton::clicked);
    // The simulated click goes to the centre, so the control gets its natural size first to have
    // its contents there.
    plain.resize(plain.sizeHint());
    QTest::mouseClick(&plain, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(!plain.isChecked());
    plain.setChecked(true);
    QVERIFY(plain.isChecked());

    CColorButton automatic(CColorButton::CheckBox, QStringLiteral("Active"));
    automatic.resize(automatic.sizeHint());
    QTest::mouseClick(&automatic, Qt::LeftButton);
    QVERIFY(automatic.isChecked());

    QWidget group;
    // Radio buttons with the same parent form a group, so checking the second must clear the first
    // without any extra code.
    auto* first = new CColorButton(CColorButton::RadioButton, QStringLiteral("One"), &group);
    auto* second = new CColorButton(CColorButton::RadioButton, QStringLiteral("Two"), &group);
    first->setChecked(true);
    second->setChecked(true);
    QVERIFY(!first->isChecked());

    CColorButton coloured(CColorButton::CheckBox, QStringLiteral("Bg"));
    coloured.resize(120, 30);
    coloured.setColours(colourRef(255, 255, 255), colourRef(0, 0, 160));
    QVERIFY(coloured.hasColours());
    const QImage image = coloured.grab().toImage();
    // Reads a pixel close to the top right corner, clear of the box and the short text, so it
    // shows the background fill.
    QCOMPARE(image.pixelColor(image.width() - 2, 1), QColor(0, 0, 160));
    coloured.clearColours();
    QVERIFY(!coloured.hasColours());
}

void DialogControlsTest::linkTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("url");
    // Static because the rows are tested after this function has returned. A local QTemporaryDir
    // would have deleted its files by then, and the accepted paths would count as missing.
    static QTemporaryDir folder;
    const auto writeFile = [](const QString& path, QFileDevice::Permissions permissions) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        file.close();
        // Permissions are set explicitly after writing, so the execute bit does not depend on the
        // defaults of the system running the test.
        file.setPermissions(permissions);
        return path;
    };
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString text = writeFile(folder.filePath(QStringLiteral("notes.txt")), readable);
    // Unlike notes.txt, this file carries the execute bit for its owner, which makes it a program
    // for the checks below.
    const QString program = writeFile(folder.filePath(QStringLiteral("run.sh")), readable | QFileDevice::ExeOwner);
    // A desktop entry can start programs although the file itself has no execute bit, so it must
    // be refused by its kind and not by its permissions.
    const QString entry = writeFile(folder.filePath(QStringLiteral("start.desktop")), readable);

    // The second column is the URL that should be opened; an empty one means that the target must
    // be refused.
    QTest::newRow("http") << QStringLiteral("http://example.com/a?b=c") << QStringLiteral("http://example.com/a?b=c");
    // Blanks around the target are trimmed before it is looked at.
    QTest::newRow("https") << QStringLiteral(" https://example.com ") << QStringLiteral("https://example.com");
    QTest::newRow("www") << QStringLiteral("www.example.com") << QStringLiteral("http://www.example.com");
    QTest::newRow("mailto") << QStringLiteral("mailto:help@example.com") << QStringLiteral("mailto:help@example.com");
    QTest::newRow("bare mail") << QStringLiteral("help@example.com") << QStringLiteral("mailto:help@example.com");
    QTest::newRow("file url") << QUrl::fromLocalFile(text).toString() << QUrl::fromLocalFile(text).toString();
    QTest::newRow("file path") << text << QUrl::fromLocalFile(text).toString();
    QTest::newRow("folder") << folder.path() << QUrl::fromLocalFile(folder.path()).toString();
    QTest::newRow("program") << program << QString();
    // Writing the path as a file URL must not get round the check for programs.
    QTest::newRow("program url") << QUrl::fromLocalFile(program).toString() << QString();
    QTest::newRow("desktop entry") << entry << QString();
    QTest::newRow("system program") << QStringLiteral("/bin/sh") << QString();
    QTest::newRow("missing file") << folder.filePath(QStringLiteral("gone.txt")) << QString();
    QTest::newRow("command") << QStringLiteral("rm -rf ~") << QString();
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << QString();
    // Only some schemes are accepted. Others, such as ftp or an unknown one, are refused even when
    // the URL itself is well formed.
    QTest::newRow("ftp") << QStringLiteral("ftp://example.com") << QString();
    QTest::newRow("other scheme") << QStringLiteral("x-scheme-handler:run") << QString();
    QTest::newRow("http without host") << QStringLiteral("http://") << QString();
    // A relative path is refused, as it would depend on the current directory.
    QTest::newRow("relative") << QStringLiteral("docs/readme.txt") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void DialogControlsTest::linkTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, url);
    const QUrl result = CLinkStatic::urlForTarget(target);
    // Refusal is reported by an invalid QUrl, so callers can test isValid() alone.
    if (url.isEmpty())
        QVERIFY2(!result.isValid(), qPrintable(result.toString()));
    else
        QCOMPARE(result.toString(), url);
}

void DialogControlsTest::linkOpensAndTurnsVisited()
{
    QList<QUrl> opened;
    // Records the URLs in place of opening them, so no browser or mail program starts. Returning
    // true reports success to the link.
    CLinkStatic::setUrlOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    CLinkStatic link(QStringLiteral("Support"), QStringLiteral("support@example.com"));
    link.setUnderline(1);
    QVERIFY(link.font().underline());
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor(0, 0, 238));
    link.resize(link.sizeHint());
    QTest::mouseClick(&link, Qt::LeftButton);
    // The opener receives the finished URL: the bare address has already become a mailto: link.
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("mailto:support@example.com"))});
    QVERIFY(link.isVisited());
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor(85, 26, 139));
    link.setUnderline(0);
    QVERIFY(!link.font().underline());
    // The Return key opens the link just like a click, and a visited link can be opened again.
    QTest::keyClick(&link, Qt::Key_Return);
    QCOMPARE(opened.size(), 2);
}

void DialogControlsTest::linkRefusedTargetStaysUnvisited()
{
    int calls = 0;
    // This opener would report success, so the link can stay unvisited only if the target is
    // turned down before the opener is reached. The call count of 0 confirms that.
    CLinkStatic::setUrlOpener([&calls](const QUrl&) {
        ++calls;
        return true;
    });
    CLinkStatic link(QStringLiteral("Run"), QStringLiteral("/bin/sh -c reboot"));
    QVERIFY(!link.open());
    QCOMPARE(calls, 0);
    QVERIFY(!link.isVisited());
}

void DialogControlsTest::linkTextAndTarget()
{
    // Text and target stand in for each other: an empty text shows the target, and an empty target
    // is taken from the text.
    CLinkStatic fromTarget(QString(), QStringLiteral("https://example.com"));
    QCOMPARE(fromTarget.text(), QStringLiteral("https://example.com"));
    CLinkStatic fromText(QStringLiteral("www.example.org"), QString());
    QCOMPARE(fromText.target(), QStringLiteral("www.example.org"));
    QCOMPARE(fromText.targetUrl(), QUrl(QStringLiteral("http://www.example.org")));
    CLinkStatic colours(QStringLiteral("x"), QStringLiteral("https://example.com"));
    colours.setLinkColours(colourRef(1, 2, 3), colourRef(4, 5, 6));
    QCOMPARE(colours.palette().color(QPalette::WindowText), QColor(1, 2, 3));
    QCOMPARE(colours.palette().color(QPalette::Window), colours.palette().color(QPalette::Button));
}

void DialogControlsTest::headerBar()
{
    CHeaderBarCtrl bar;
    QCOMPARE(bar.windowTitle(), QStringLiteral("Header Bar Control"));
    QVERIFY(!bar.isMovable());
    bar.setButton(QStringLiteral("Bank & Cards"), 7);
    // The ampersand must come back single and unchanged, although Qt buttons treat it as a
    // shortcut mark.
    QCOMPARE(bar.buttonText(), QStringLiteral("Bank & Cards"));
    QCOMPARE(bar.iconNumber(), 7);
    QVERIFY(!bar.button()->icon().isNull());

    int iconAsked = -1;
    // Setting a source asks it at once for the icon in use. Starting from -1 shows that the call
    // took place, and 7 that the current number was passed.
    bar.setIconSource([&iconAsked](int number) {
        iconAsked = number;
        return QIcon();
    });
    QCOMPARE(iconAsked, 7);

    // The frame answers 1127 by filling the path menu.
    QList<int> commands;
    // Plays the part of the frame. It records each command, but adds entries for the button
    // command only; reacting to a chosen entry as well would fill the menu again.
    connect(&bar, &CHeaderBarCtrl::commandRequested, &bar, [&](int command) {
        commands.append(command);
        if (command != CHeaderBarCtrl::kButtonCommand)
            return;
        for (int n = 0; n < 3; ++n)
            bar.pathMenu()->addAction(QStringLiteral("entry %1").arg(n))->setData(33000 + n);
    });
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.pathMenu()->popup(bar.mapToGlobal(QPoint(0, bar.height())));
    // Opening the menu requests the button command before popup() returns, so the three entries
    // are already there on the next line.
    QCOMPARE(commands, QList<int>{CHeaderBarCtrl::kButtonCommand});
    QCOMPARE(bar.pathMenu()->actions().size(), 3);
    // A chosen entry is reported with the number in its data: the entry at index 2 carries 33000 +
    // 2 = 33002.
    bar.pathMenu()->actions().at(2)->trigger();
    QCOMPARE(commands, (QList<int>{CHeaderBarCtrl::kButtonCommand, 33002}));
    bar.pathMenu()->close();
    // Opening again starts from an empty menu.
    bar.pathMenu()->popup(bar.mapToGlobal(QPoint(0, bar.height())));
    // The handler adds three entries on each opening, so without clearing there would be six by
    // now.
    QCOMPARE(bar.pathMenu()->actions().size(), 3);
    bar.pathMenu()->close();
}

void DialogControlsTest::screenshots()
{
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("Controls"));
    auto* layout = new QVBoxLayout(&panel);
    auto* bar = new CHeaderBarCtrl(&panel);
    bar->setButton(QStringLiteral("Bank"), 5);
    layout->addWidget(bar);
    auto* row = new QHBoxLayout;
    // The three pickers show the three looks of the swatch: a colour, the automatic colour, and a
    // disabled picker that hides its blue behind the button face.
    auto* red = new CColourPicker(&panel);
    red->setColour(colourRef(255, 0, 0));
    auto* automatic = new CColourPicker(&panel);
    automatic->setColour(kDefaultColourMarker);
    auto* off = new CColourPicker(&panel);
    off->setColour(colourRef(0, 0, 255));
    off->setEnabled(false);
    row->addWidget(red);
    row->addWidget(automatic);
    row->addWidget(off);
    layout->addLayout(row);
    auto* label = new CColorStatic(QStringLiteral("Coloured label"), &panel);
    label->setColours(colourRef(160, 0, 0), colourRef(251, 215, 132));
    layout->addWidget(label);
    auto* check = new CColorButton(CColorButton::CheckBox, QStringLiteral("Coloured check box"), &panel);
    check->setColours(colourRef(0, 0, 128), colourRef(251, 215, 132));
    check->setChecked(true);
    layout->addWidget(check);
    auto* radio = new CColorButton(CColorButton::RadioButton, QStringLiteral("Radio"), &panel);
    radio->setChecked(true);
    layout->addWidget(radio);
    auto* push = new CColorButton(CColorButton::PushButton, QStringLiteral("&Font"), &panel);
    push->setColours(colourRef(0, 0, 128), colourRef(251, 215, 132));
    layout->addWidget(push);
    auto* edit = new CEditMy(&panel);
    edit->setText(QStringLiteral("Edit field"));
    edit->setColours(colourRef(64, 0, 128), colourRef(251, 215, 132));
    layout->addWidget(edit);
    // The empty target makes the link use its text as the target.
    auto* link = new CLinkStatic(QStringLiteral("www.example.com"), QString(), &panel);
    link->setUnderline(1);
    layout->addWidget(link);
    screenshot(panel, QStringLiteral("controls"));

    red->togglePopup();
    // Box 20 differs from the picker's own red, box 16, so the picture shows a moved selection.
    // finish(false) below brings red back.
    red->popup()->selectBox(20);
    QVERIFY(QTest::qWaitForWindowExposed(red->popup()));
    // The popup is a window of its own and would not appear in a picture of the panel, so it is
    // grabbed separately. The same holds for the menu.
    QVERIFY(red->popup()->grab().save(apptest::shotPath(QStringLiteral("colour-popup"))));
    red->popup()->finish(false);

    // A filled clipboard and a partial selection, "Edit" out of "Edit field", make Paste, Cut,
    // Copy, Delete and Select All appear enabled in the picture.
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    edit->setSelection(0, 4);
    // The menu has a parent and a unique_ptr. That works because the pointer is declared after the
    // panel and so deletes the menu first, which also removes it from the panel's children.
    std::unique_ptr<QMenu> menu(edit->createEditMenu(&panel));
    menu->popup(edit->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu.get()));
    QVERIFY(menu->grab().save(apptest::shotPath(QStringLiteral("edit-menu"))));
    menu->close();
}

// Provides main() with a QApplication, which widgets need. The .moc file has to be included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DialogControlsTest)
#include "DialogControlsTest.moc"
