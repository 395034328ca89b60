/*
 * Drives the real main frame and item view with Qt Test against a small archive that init() writes
 * afresh for each test function and data row. Each test opens a session on that archive, selects
 * an item, changes it through commands, controls or the item itself, then compares the view's row
 * list, the live widgets and the stored values. Answers for file, message and password dialogs are
 * queued before the action that asks for them. Row pointers and controls are looked up again after
 * a mode change, because view mode and edit mode use different controls. The secret clipboard is
 * shared by the whole process, so cleanup() resets it before the environment goes away.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/CCommandTable.h"
#include "app/CPaneView.h"
#include "app/CommandId.h"
#include "app/controls/CColorButton.h"
#include "app/controls/CColorStatic.h"
#include "app/controls/CEditMy.h"
#include "app/controls/ColourRef.h"
#include "app/views/CImageFieldBar.h"
#include "app/CPictureBitmap.h"
#include "app/views/CPictureStatic.h"
#include "app/CSecretClipboard.h"
#include "app/views/CViewCategoryLock.h"
#include "tests/app/ItemViewTestSupport.h"
#include "tests/app/WaveTestSupport.h"

using namespace itemtest;

namespace {

// Reads the text as the user sees it, whichever control the row was built with. A null pointer
// fails all three casts, so it gives an empty text just like a control of another kind.
QString textOf(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const CEditMy*>(control))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return {};
}

// The top of a row's value on screen, less where the build put it: the
// vertical correction the rows above gave it.
int shiftOf(const CViewItem& view, const CViewItem::ItemViewRow& row)
{
    // valueTop is measured in the scrolled content and y() in the view, so the scroll position is
    // taken off first. With valueTop 187 and position 35, an uncorrected control sits at 152 and
    // the result is 0. The row must have a value control.
    return row.value->y() - (row.valueTop - view.position());
}

// Gives one id for each row, in row order, so a test can compare both which fields are present and
// their sequence. A field that takes several rows, such as radio buttons in edit mode, appears
// several times.
std::vector<int32_t> fieldsOfRows(const CViewItem& view)
{
    std::vector<int32_t> ids;
    for (const auto& row : view.rows())
        ids.push_back(row.fieldId);
    return ids;
}

} // namespace

// The item view: rows by the form, the label placements, view and edit mode,
// pictures, the image field bar, committing edits, the lock notices and the
// secret clipboard.
class ViewItemTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that slot adds. init() and cleanup() run around each of those rows, so no row sees the
    // edits of the one before.
    void passwordMaskFollowsShownState_data();
    void passwordMaskFollowsShownState();
    void hiddenLabelsLeaveOutEmptyRows();
    void multiLineTextPushesRowsBelow_data();
    void multiLineTextPushesRowsBelow();
    void pictureIsScaledToTheValueColumn_data();
    void pictureIsScaledToTheValueColumn();
    void narrowViewColumns_data();
    void narrowViewColumns();
    void viewModeCheckBoxDoesNotToggle();
    void selectingAnotherItemResetsModesUpdateKeepsThem();
    void selectingElsewhereStoresTypedEdits_data();
    void selectingElsewhereStoresTypedEdits();
    void leavingEditModeWithoutChangesWritesNothing();
    void editsOfEveryFieldTypeAreWrittenBack();
    void choiceValuesSurviveOtherEdits_data();
    void choiceValuesSurviveOtherEdits();
    void radioButtonsKeepTheirSpacing_data();
    void radioButtonsKeepTheirSpacing();
    void caretStaysInView_data();
    void caretStaysInView();
    void fullScreenShowsTitleAndRenamesItem();
    void imageFieldBarInsertsSavesAndRemoves();
    void pictureSaveAsNeverReplacesTheArchive();
    void largePhotoFollowsPicResize_data();
    void largePhotoFollowsPicResize();
    void lockedItemShowsNoticeUntilPasswordGiven();
    void lockingStoresPendingEdits();
    void lockingMasksShownPasswords_data();
    void lockingMasksShownPasswords();
    void savingStoresPendingEdits();
    void lockedCategoryShowsCategoryNotice();
    void copiedValueIsSecretAndCleared();
    void scrollingStaysWithinContent();
    void newItemOpensInEditMode();
    void shownItemPlaysItsSound();

private:
    // Opens the frame on the archive init() wrote. The session holds on to m_env's environment, so
    // it has to be gone before cleanup() resets m_env; keeping it in a local of the test function
    // ensures that. The optional callback lets a test change settings for its session.
    std::unique_ptr<frametest::Session> start(const std::function<void(CSettings&)>& settings = {})
    {
        return std::make_unique<frametest::Session>(*m_env, m_archive, settings, QSize(900, 700));
    }
    // Gives the view a width whose value column is known: W (the width
    // without the scroll bar column) as asked.
    static void setViewWidth(CViewItem& view, int w, int h = 600) { view.resize(w + view.scrollBarWidth(), h); }

    // Owns the directories that both paths below lie in. It is replaced for each test, so files
    // written through path() do not carry over.
    std::unique_ptr<apptest::Environment> m_env;
    // Path of the archive under test. Several tests read this file again with a second DataLib to
    // see what really reached the disk.
    QString m_archive;
    // Path of the picture makeArchive() is given. Its size on disk serves as the reference when a
    // test reads the attached photo back from the archive.
    QString m_photo;
};

// Runs once before the first test.
void ViewItemTest::initTestCase()
{
    // Test mode makes QStandardPaths return separate test locations, so settings and data of the
    // person running the tests are neither read nor overwritten.
    QStandardPaths::setTestModeEnabled(true);
}

// Builds a fresh environment, then the archive in it. The order matters, since both paths come
// from m_env. When makeArchive() fails, QVERIFY marks the test as failed and Qt Test skips its
// body.
void ViewItemTest::init()
{
    m_env = std::make_unique<apptest::Environment>();
    m_archive = m_env->documents() + QStringLiteral("cards.arch");
    m_photo = m_env->path(QStringLiteral("photo.png"));
    QVERIFY(makeArchive(m_archive, m_photo));
}

// Runs after the test function has returned, so the session it held locally is already destroyed
// when the environment goes.
void ViewItemTest::cleanup()
{
    // The clipboard object is a singleton that outlives each test. The delay one test shortens to
    // 150 and a secret it left behind would otherwise reach into the next test.
    CSecretClipboard::instance().setClearDelay(0);
    CSecretClipboard::instance().clearIfStillOurs();
    m_env.reset();
}

// The mask is five asterisks whatever the length: the seven characters of "s3cret!" and an empty
// password look the same. Only showing the passwords reveals that a field is empty, and then the
// row has no value control.
void ViewItemTest::passwordMaskFollowsShownState_data()
{
    QTest::addColumn<int32_t>("item");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("hasControl");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("placement");
    QTest::addColumn<bool>("hasRow");
    // The placement column is declared as int, and Qt Test wants the streamed type to match the
    // column's type exactly. Copying the enumerators into int variables gives them that type.
    const int left = LABELS_LEFT;
    const int none = LABELS_NONE;
    QTest::newRow("filled, hidden") << kFull << false << true << QStringLiteral("*****") << left << true;
    QTest::newRow("filled, shown") << kFull << true << true << QStringLiteral("s3cret!") << left << true;
    QTest::newRow("empty, hidden") << kEmpty << false << true << QStringLiteral("*****") << left << true;
    QTest::newRow("empty, shown") << kEmpty << true << false << QString() << left << true;
    // Without labels an empty row is left out: the masked empty password
    // stays, the shown one goes like an empty text.
    QTest::newRow("filled, shown, no labels") << kFull << true << true << QStringLiteral("s3cret!") << none << true;
    QTest::newRow("empty, hidden, no labels") << kEmpty << false << true << QStringLiteral("*****") << none << true;
    QTest::newRow("empty, shown, no labels") << kEmpty << true << false << QString() << none << false;
}

// Checks three levels in turn: whether the password has a row, whether that row has a value
// control, and what the control shows. Each level is tested only when the one before it holds, so
// no null pointer is followed.
void ViewItemTest::passwordMaskFollowsShownState()
{
    QFETCH(int32_t, item);
    QFETCH(bool, shown);
    QFETCH(bool, hasControl);
    QFETCH(QString, text);
    QFETCH(int, placement);
    QFETCH(bool, hasRow);
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), item);
    QVERIFY(view != nullptr);
    QVERIFY(session->doc().archive().itemById(item)->setFieldDisplay(placement) == 0);
    // The placement was set on the item directly and not through a command, so the view has to be
    // told to build its rows again.
    view->relayout();
    // Holds for the empty password too: the question is whether the form has a password field, not
    // whether it is filled.
    QVERIFY(view->hasPasswordFields());
    // The command toggles, and a freshly shown item starts with its passwords masked, so one call
    // shows them.
    if (shown)
        QVERIFY(session->frame()->commands().execute(CmdShowHidePassword));
    QCOMPARE(view->passwordsShown(), shown);
    const CViewItem::ItemViewRow* row = rowOf(*view, kPassword);
    QCOMPARE(row != nullptr, hasRow);
    // The password row is left out here. The rows that remain must each have a value control,
    // since without labels a row with neither would be an empty gap. Returning ends this data row
    // only.
    if (!hasRow) {
        for (const auto& other : view->rows())
            QVERIFY(other.value != nullptr);
        return;
    }
    // Labels on: the row stays with its label.
    QCOMPARE(row->label != nullptr, placement != LABELS_NONE);
    QCOMPARE(row->value != nullptr, hasControl);
    if (hasControl) {
        // kTextId marks the view-mode control, as opposed to kEditId, which the same field gets in
        // edit mode.
        QCOMPARE(row->controlId, int(CViewItem::kTextId));
        QCOMPARE(textOf(row->value.get()), text);
        QVERIFY(row->value->isVisible());
    }
}

// Compares the positions of the last field before and after the labels are hidden, which shows
// that left-out rows take no height as well as having no controls.
void ViewItemTest::hiddenLabelsLeaveOutEmptyRows()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kEmpty);
    QVERIFY(view != nullptr);
    // 16-pixel labels and values: every one-line row is 26 pixels high.
    const int step = kFontSize + 10;

    QVERIFY(frame->commands().execute(CmdLabelsLeft));
    QCOMPARE(view->rows().size(), size_t(8));
    const CViewItem::ItemViewRow* number = rowOf(*view, kNumber);
    QVERIFY(number != nullptr);
    // Seven rows lie above the number, so it starts at 5 + 7 * 26 = 187. Comparing the control's
    // y() with the same figure shows that no row above it was corrected and that the view is not
    // scrolled.
    QCOMPARE(number->valueTop, 5 + 7 * step);
    QCOMPARE(number->value->y(), 5 + 7 * step);

    QVERIFY(frame->commands().execute(CmdLabelsWithout));
    // The command stores the placement in the item itself, so it is a property of the item and not
    // just a state of the view.
    QCOMPARE(session->doc().archive().itemById(kEmpty)->fieldDisplay(), int(LABELS_NONE));
    // Left: the masked password, the check box (its value is "0") and the
    // number; the empty rows and the missing picture are gone.
    QCOMPARE(fieldsOfRows(*view), (std::vector<int32_t>{kPassword, kActive, kNumber}));
    for (const auto& row : view->rows())
        QVERIFY(row.label == nullptr);
    // The list went from eight rows to three, so the row is looked up again. It now has two rows
    // above it and starts at 5 + 2 * 26 = 57.
    number = rowOf(*view, kNumber);
    QCOMPARE(number->valueTop, 5 + 2 * step);
    QCOMPARE(number->value->y(), 5 + 2 * step);
    // With no label column the value begins at the left margin of 5.
    QCOMPARE(number->value->x(), 5);
}

// The notes field is laid out for three lines. More text than that keeps three lines and gets a
// scroll bar; less text shrinks the control to the lines it has. The CR LF in the second row must
// count as one line break, not two.
void ViewItemTest::multiLineTextPushesRowsBelow_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<int>("shownLines");
    QTest::addColumn<bool>("scrollBar");
    QTest::newRow("five lines in three") << QStringLiteral("one\ntwo\nthree\nfour\nfive") << 3 << true;
    QTest::newRow("two lines in three") << QStringLiteral("one\r\ntwo") << 2 << false;
    QTest::newRow("one line") << QStringLiteral("one") << 1 << false;
}

// The row list places each field as if it were one line high; the extra height of the notes is
// added afterwards as a shift of the controls below. The test therefore checks the notes' own
// height and the shift of the later rows separately.
void ViewItemTest::multiLineTextPushesRowsBelow()
{
    QFETCH(QString, notes);
    QFETCH(int, shownLines);
    QFETCH(bool, scrollBar);
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), kFull);
    QVERIFY(view != nullptr);
    QVERIFY(session->doc().archive().itemById(kFull)->setValue(kNotes, toDLString(notes)) == 0);
    view->relayout();
    // Set after relayout() and before any row is read, since the positions depend on the width.
    // 600 is wide enough that none of the short texts wraps, so the line counts come from the line
    // breaks alone.
    setViewWidth(*view, 600);

    const CViewItem::ItemViewRow* row = rowOf(*view, kNotes);
    QVERIFY(row != nullptr && row->value != nullptr);
    // lineCount is what the form asks for and stays 3 in all data rows, while the control's height
    // follows the text: 48, 32 or 16 pixels.
    QCOMPARE(row->lineCount, 3);
    QCOMPARE(row->value->height(), shownLines * kFontSize);
    auto* text = qobject_cast<CEditMy*>(row->value.get());
    // Only a multi-line edit has a plainTextEdit(), so this also shows that the field was built as
    // one before its scroll bar policy is read.
    QVERIFY(text != nullptr && text->plainTextEdit() != nullptr);
    QCOMPARE(text->plainTextEdit()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, scrollBar);
    QVERIFY(text->isReadOnly());

    // Every row below moves down by the lines beyond the first (the
    // photo fits the wide column and adds nothing).
    for (int32_t below : {kPassword, kNumber}) {
        const CViewItem::ItemViewRow* next = rowOf(*view, below);
        QVERIFY(next != nullptr && next->value != nullptr);
        // Five lines shown as three shift the rows below by 2 * 16 = 32 pixels, two lines by 16
        // and one line by 0.
        QCOMPARE(shiftOf(*view, *next), (shownLines - 1) * kFontSize);
    }
    // The notes' own label stays where it was built; the extra lines move only what comes after
    // them.
    QCOMPARE(row->label->y(), row->labelTop);
}

// A picture wider than the column is scaled by column width over picture width: 400 x 300 in 200
// is halved to 200 x 150. One that already fits, such as 100 x 50, is not enlarged.
void ViewItemTest::pictureIsScaledToTheValueColumn_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("shownWidth");
    QTest::addColumn<int>("shownHeight");
    QTest::newRow("400 x 300 in 200") << 400 << 300 << 200 << 150;
    QTest::newRow("400 x 200 in 200") << 400 << 200 << 200 << 100;
    QTest::newRow("100 x 50 in 200") << 100 << 50 << 100 << 50;
}

// The row keeps the picture's natural size in pictureWidth and pictureHeight, and the control gets
// the scaled size. The rows below are built for the natural height and then moved by the
// difference.
void ViewItemTest::pictureIsScaledToTheValueColumn()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, shownWidth);
    QFETCH(int, shownHeight);
    const QString picture = m_env->path(QStringLiteral("picture.png"));
    QVERIFY(writePicture(picture, width, height));
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), kFull);
    QVERIFY(view != nullptr);
    Item* item = session->doc().archive().itemById(kFull);
    QVERIFY(item->setFieldPicture(kPhoto, FILE_TYPE_PICTURE, toDLString(picture)) == 0);
    // Without labels the value column is W - 10 wide.
    QVERIFY(item->setFieldDisplay(LABELS_NONE) == 0);
    view->relayout();
    // W = 210 leaves a column of exactly 200, the width the data rows are worked out for.
    setViewWidth(*view, 210);
    QCOMPARE(view->valueWidth(), 200);

    const CViewItem::ItemViewRow* row = rowOf(*view, kPhoto, CViewItem::kPictureId);
    QVERIFY(row != nullptr);
    auto* control = qobject_cast<CPictureStatic*>(row->value.get());
    QVERIFY(control != nullptr);
    QCOMPARE(row->pictureWidth, width);
    QCOMPARE(row->pictureHeight, height);
    QCOMPARE(control->size(), QSize(shownWidth, shownHeight));
    QCOMPARE(control->x(), 5);
    // The row below follows the picture's shown height.
    const CViewItem::ItemViewRow* number = rowOf(*view, kNumber);
    // The shift is negative when the picture shrank: 150 - 300 = -150 for the first data row, and
    // 0 for the picture that fits. It contains nothing else only because the notes above fill a
    // single line.
    QCOMPARE(shiftOf(*view, *number), shownHeight - height);

    // Painted stretched into the box: the red diagonal ends in the corner.
    const QImage shot = control->grab().toImage();
    QCOMPARE(shot.size(), QSize(shownWidth, shownHeight));
    // Scaling blends the line with its surroundings, so the pixel is taken two in from the edge
    // and tested against a range of red and blue instead of one exact colour.
    const QColor corner = shot.pixelColor(shownWidth - 2, shownHeight - 2);
    QVERIFY2(corner.red() > 150 && corner.blue() < 120, qPrintable(corner.name()));
}

// The expected numbers fill the 200 pixels with margins of 5. Labels left: 5 + 45 ends at 50, a
// gap of 10 leads to 60, and 60 + 135 = 195. Labels right mirrors this, with values from 5 to 140
// and labels from 150 to 195. Above, the value is indented by 10 and loses that width: 190 - 10 =
// 180.
void ViewItemTest::narrowViewColumns_data()
{
    QTest::addColumn<int>("placement");
    QTest::addColumn<int>("labelX");
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<int>("valueX");
    QTest::addColumn<int>("valueWidth");
    // W = 200; the widest label is well above 40 pixels, so K = 40 and
    // Q = 50.
    QTest::newRow("left: K grows to Q") << int(LABELS_LEFT) << 5 << 45 << 60 << 135;
    QTest::newRow("right: values take 3 Q") << int(LABELS_RIGHT) << 150 << 45 << 5 << 135;
    QTest::newRow("without") << int(LABELS_NONE) << 5 << 0 << 5 << 190;
    QTest::newRow("above") << int(LABELS_ABOVE) << 5 << 190 << 15 << 180;
}

// Compares the column numbers the view reports with the geometry the controls really have, so a
// layout that computes correctly but places wrongly fails too.
void ViewItemTest::narrowViewColumns()
{
    QFETCH(int, placement);
    QFETCH(int, labelX);
    QFETCH(int, labelWidth);
    QFETCH(int, valueX);
    QFETCH(int, valueWidth);
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), kFull);
    QVERIFY(view != nullptr);
    QVERIFY(session->doc().archive().itemById(kFull)->setFieldDisplay(placement) == 0);
    view->relayout();
    setViewWidth(*view, 200);
    // The data rows rest on a label that does not fit its column. If the form's labels were short,
    // the columns would be split differently and the figures would not apply.
    QVERIFY(view->widestLabel() > 60);
    QCOMPARE(view->valueX(), valueX);
    QCOMPARE(view->valueWidth(), valueWidth);
    const CViewItem::ItemViewRow* name = rowOf(*view, kName);
    QVERIFY(name != nullptr && name->value != nullptr);
    QCOMPARE(name->value->x(), valueX);
    QCOMPARE(name->value->width(), valueWidth);
    if (placement == LABELS_NONE) {
        QVERIFY(name->label == nullptr);
        return;
    }
    QCOMPARE(view->labelX(), labelX);
    QCOMPARE(view->labelWidth(), labelWidth);
    // The label's rectangle is compared with labelTop directly, which is possible because nothing
    // has scrolled the view. Its height is the label size, without the spacing between rows.
    QCOMPARE(name->label->geometry(), QRect(labelX, name->labelTop, labelWidth, kFontSize));
    // Above: the value sits under its label.
    if (placement == LABELS_ABOVE)
        QCOMPARE(name->valueTop, name->labelTop + kFontSize + 2);
    else
        QCOMPARE(name->valueTop, name->labelTop);
}

// The box is a real button and would toggle by itself, so view mode has to hold its state against
// a click. The click must not leave the item marked as unsaved either.
void ViewItemTest::viewModeCheckBoxDoesNotToggle()
{
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), kFull);
    const CViewItem::ItemViewRow* row = rowOf(*view, kActive);
    auto* box = qobject_cast<CColorButton*>(row->value.get());
    QVERIFY(box != nullptr);
    // The box has a fixed size of 15 x 15 that does not depend on the value font or the column
    // width.
    QCOMPARE(box->size(), QSize(15, 15));
    QVERIFY(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QVERIFY(!session->doc().selection().shownItemUnsaved());
}

// Separates two events that both rebuild the rows: an update of the shown item, which keeps edit
// mode and shown passwords, and the selection of another item, which drops both.
void ViewItemTest::selectingAnotherItemResetsModesUpdateKeepsThem()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(frame->commands().execute(CmdShowHidePassword));
    QVERIFY(frame->commands().execute(CmdEditItem));
    QVERIFY(view->editMode());
    // Edit mode shows the password in clear anyway, but the shown state is tracked on its own and
    // must still be set while editing.
    QVERIFY(view->passwordsShown());
    QVERIFY(session->doc().isEditing());

    // A label-placement change updates the same item: both states stay.
    QVERIFY(frame->commands().execute(CmdLabelsAbove));
    QVERIFY(view->editMode());
    QVERIFY(view->passwordsShown());
    QVERIFY(rowOf(*view, kName, CViewItem::kEditId) != nullptr);
    // A general update takes another route than the placement command, yet has to preserve the
    // same two states.
    session->doc().updateAllViews();
    QVERIFY(view->editMode());
    QVERIFY(view->passwordsShown());

    // The frame reuses one item view for all items, so the modes have to be reset explicitly;
    // there is no new object that would start with clean ones.
    QVERIFY(showItem(*frame, kEmpty) == view);
    QVERIFY(!view->editMode());
    QVERIFY(!view->passwordsShown());
    QVERIFY(!session->doc().isEditing());
    // The document, the selection and the view each report the edit state. All three are checked
    // so that none keeps saying "editing" for an item that is no longer shown.
    QVERIFY(!session->doc().selection().shownItemEditing());
    QCOMPARE(session->doc().selection().shownItemId(), kEmpty);
    QVERIFY(rowOf(*view, kNumber, CViewItem::kTextId) != nullptr);
}

// The three targets replace the shown item in different ways: by another item, by a lock notice,
// and by a view of another kind. The typed text has to be stored before any of them takes over.
void ViewItemTest::selectingElsewhereStoresTypedEdits_data()
{
    QTest::addColumn<int32_t>("target");
    QTest::newRow("another item") << kEmpty;
    QTest::newRow("a locked item, password cancelled") << kSecret;
    QTest::newRow("a category") << kCards;
}

// Types into one item, selects elsewhere without leaving edit mode, and then looks at both ends:
// the text must be in the item that was edited and must not have leaked into the newly selected
// one.
void ViewItemTest::selectingElsewhereStoresTypedEdits()
{
    QFETCH(int32_t, target);
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(frame->commands().execute(CmdEditItem));
    auto* name = qobject_cast<CEditMy*>(rowOf(*view, kName, CViewItem::kEditId)->value.get());
    QVERIFY(name != nullptr);
    name->setText(QStringLiteral("Typed in Visa"));
    QVERIFY(session->doc().selection().shownItemUnsaved());

    // Selecting the locked item opens the password dialog during the selection itself, so the
    // cancelled answer has to be waiting beforehand.
    if (target == kSecret)
        queuePassword(false);
    QVERIFY(frame->viewTree()->selectNode(target));
    // Lets the events posted by the selection run before the archive is inspected.
    QApplication::processEvents();
    // What was typed went into the item it was typed in, and only there.
    DataLib& archive = session->doc().archive();
    QCOMPARE(toQString(archive.itemById(kFull)->valueText(kName)), QStringLiteral("Typed in Visa"));
    QVERIFY(archive.itemById(kEmpty)->valueText(kName).isEmpty());
    // The empty item has one filled field, the number. That it is still "42" shows that no control
    // of the old item was written into the new one.
    QCOMPARE(toQString(archive.itemById(kEmpty)->valueText(kNumber)), QStringLiteral("42"));
    QVERIFY(!session->doc().selection().shownItemUnsaved());
    // Selecting a category does not show another item in this view, so its mode is not asserted
    // for that target.
    if (target != kCards)
        QVERIFY(!view->editMode());
    // The archive is still locked in all three cases, so this command unlocks it. Only then can
    // the protected item's name be read, to show that it did not receive the typed text.
    queuePassword(true);
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QCOMPARE(toQString(archive.itemById(kSecret)->valueText(kName)), QStringLiteral("Front door"));
}

// Entering and leaving edit mode converts each stored value to its control and back. The values
// that do not survive this round trip letter for letter must not be taken for edits.
void ViewItemTest::leavingEditModeWithoutChangesWritesNothing()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    // Notes with a CR LF line break: shown with LF, stored as it was.
    Item* item = session->doc().archive().itemById(kFull);
    QVERIFY(item->setValue(kNotes, dl("first\r\nsecond")) == 0);
    // The setup itself went through setValue(), so the flag is cleared here. What isModified()
    // reports below can then only come from the two edit commands.
    session->doc().archive().clearModified();
    view->relayout();

    QVERIFY(frame->commands().execute(CmdEditItem));
    QVERIFY(view->editMode());
    QVERIFY(!session->doc().selection().shownItemUnsaved());
    QVERIFY(frame->commands().execute(CmdEditItem));
    QVERIFY(!view->editMode());
    QVERIFY(!session->doc().archive().isModified());
    // The edit holds "first" and "second" with a plain LF between them. Comparing that text with
    // the stored one would find a difference, so the CR LF still being there shows that an
    // untouched field was not written.
    QCOMPARE(toQString(item->valueText(kNotes)), QStringLiteral("first\r\nsecond"));
    QCOMPARE(toQString(item->valueText(kKind)), QStringLiteral("Mastercard"));
}

// Changes the fields through their controls, leaves edit mode and compares the stored values,
// including the number and the photo, which were not touched.
void ViewItemTest::editsOfEveryFieldTypeAreWrittenBack()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(frame->commands().execute(CmdEditItem));

    // Looks the row up on each call, so no pointer outlives a rebuild. A field without an edit
    // control gives null, which the checks below test before using it.
    const auto edit = [&](int32_t field) {
        const CViewItem::ItemViewRow* row = rowOf(*view, field, CViewItem::kEditId);
        return row != nullptr ? qobject_cast<CEditMy*>(row->value.get()) : nullptr;
    };
    QVERIFY(edit(kName) && !edit(kName)->isMultiLine());
    QVERIFY(edit(kNotes) && edit(kNotes)->isMultiLine());
    // In edit mode the password is in clear.
    QCOMPARE(edit(kPassword)->text(), QStringLiteral("s3cret!"));
    // An edit keeps the full height of its three lines, 3 * 16 + 2 + 4 = 54, even for a short
    // text. View mode would shrink it to the lines shown.
    QCOMPARE(rowOf(*view, kNotes)->value->height(), 3 * kFontSize + 2 + 4);

    edit(kName)->setText(QStringLiteral("Jane Roe"));
    edit(kNotes)->setText(QStringLiteral("line one\nline two"));
    edit(kPassword)->setText(QStringLiteral("n3w pass"));
    auto* active = qobject_cast<QAbstractButton*>(rowOf(*view, kActive, CViewItem::kCheckId)->value.get());
    QVERIFY(active->isChecked());
    QTest::mouseClick(active, Qt::LeftButton);
    QVERIFY(!active->isChecked());
    auto* kind = qobject_cast<QComboBox*>(rowOf(*view, kKind, CViewItem::kComboId)->value.get());
    QCOMPARE(kind->currentText(), QStringLiteral("Mastercard"));
    QCOMPARE(kind->count(), 3);
    // The third choice is "Amex", the text expected in the item afterwards: the list stores the
    // text of the choice and not its index.
    kind->setCurrentIndex(2);
    // One radio button per choice, each in a row of its own.
    std::vector<QAbstractButton*> colours;
    for (const auto& row : view->rows()) {
        if (row.fieldId == kColour && row.controlId == CViewItem::kRadioId)
            colours.push_back(qobject_cast<QAbstractButton*>(row.value.get()));
    }
    // The three rows share one field id, so they are told from each other by position only. The
    // second is checked at first and the third, "Blue", is clicked.
    QCOMPARE(colours.size(), size_t(3));
    QVERIFY(colours[1]->isChecked());
    QVERIFY(colours[1]->y() > colours[0]->y() && colours[2]->y() > colours[1]->y());
    QTest::mouseClick(colours[2], Qt::LeftButton);
    QVERIFY(colours[2]->isChecked());
    QVERIFY(!colours[1]->isChecked());
    // The other fields' check box is not in the radio buttons' group.
    QVERIFY(!active->isChecked());
    // Reads the state before leaving edit mode, so typed and clicked changes have to be noticed as
    // they happen and not only when they are stored.
    QVERIFY(session->doc().selection().shownItemUnsaved());

    // The same command that entered edit mode leaves it and commits the controls to the item.
    QVERIFY(frame->commands().execute(CmdEditItem));
    QVERIFY(!view->editMode());
    const Item* item = session->doc().archive().itemById(kFull);
    // The photo's value text is its file name. Along with the number it guards against the commit
    // clearing fields that have no changed control.
    const std::pair<int32_t, const char*> expected[] = {
        {kName, "Jane Roe"}, {kNotes, "line one\nline two"},   {kPassword, "n3w pass"}, {kActive, "0"}, {kKind, "Amex"},
        {kColour, "Blue"},   {kNumber, "4111 1111 1111 1111"}, {kPhoto, "photo.png"},
    };
    for (const auto& [field, text] : expected)
        QCOMPARE(toQString(item->valueText(field)), QString::fromUtf8(text));
    QVERIFY(session->doc().archive().isModified());
    QVERIFY(!session->doc().selection().shownItemUnsaved());
    // The row now has a view-mode control, which must show the new text and not the one it had
    // before editing.
    QCOMPARE(textOf(rowOf(*view, kName, CViewItem::kTextId)->value.get()), QStringLiteral("Jane Roe"));
}

// "master" finds "Mastercard", so the comparison ignores case, and the full choice is what gets
// stored when the item is committed. "Diners" selects nothing; the list then shows an empty text,
// which must not replace the stored value.
void ViewItemTest::choiceValuesSurviveOtherEdits_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("kept");
    // The list selects the first choice that begins with the value; a value
    // that begins none stays as it was when another field is edited.
    QTest::newRow("exact") << QStringLiteral("Amex") << QStringLiteral("Amex") << QStringLiteral("Amex");
    QTest::newRow("prefix") << QStringLiteral("master") << QStringLiteral("Mastercard") << QStringLiteral("Mastercard");
    QTest::newRow("none of the choices") << QStringLiteral("Diners") << QString() << QStringLiteral("Diners");
}

// Gives three choice-like fields values their controls cannot represent, edits only the name, and
// checks that committing it leaves those values alone. Writing back each control's state blindly
// would lose "Diners", "Purple" and "bob".
void ViewItemTest::choiceValuesSurviveOtherEdits()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, kept);
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    Item* item = session->doc().archive().itemById(kFull);
    QVERIFY(item->setValue(kKind, toDLString(stored)) == 0);
    // A radio value that is none of the buttons: no button is checked.
    QVERIFY(item->setValue(kColour, dl("Purple")) == 0);
    // A check box's value that is neither "1" nor "0" (the field was a text
    // box once): shown unchecked, kept.
    QVERIFY(item->setValue(kActive, dl("bob")) == 0);
    // The values were set on the item directly, so the view is rebuilt before edit mode reads
    // them.
    view->relayout();

    QVERIFY(frame->commands().execute(CmdEditItem));
    auto* kind = qobject_cast<QComboBox*>(rowOf(*view, kKind, CViewItem::kComboId)->value.get());
    QVERIFY(kind != nullptr);
    QCOMPARE(kind->currentText(), shown);
    // Edit mode gives the colour one row for each choice, and each of those rows holds a button,
    // so the cast applies to all rows of this field.
    for (const auto& row : view->rows()) {
        if (row.fieldId == kColour)
            QVERIFY(!qobject_cast<QAbstractButton*>(row.value.get())->isChecked());
    }
    qobject_cast<CEditMy*>(rowOf(*view, kName, CViewItem::kEditId)->value.get())->setText(QStringLiteral("A. Other"));
    QVERIFY(frame->commands().execute(CmdEditItem));
    QCOMPARE(toQString(item->valueText(kName)), QStringLiteral("A. Other"));
    QCOMPARE(toQString(item->valueText(kKind)), kept);
    QCOMPARE(toQString(item->valueText(kColour)), QStringLiteral("Purple"));
    // The unchecked box would be written as "0". The old text survives because the box was not
    // clicked.
    QCOMPARE(toQString(item->valueText(kActive)), QStringLiteral("bob"));
}

// Centring moves whichever is shorter by half the difference, (28 - 12) / 2 = 8. With tall labels
// the button moves down, giving +8; with tall values the label moves down, giving -8.
void ViewItemTest::radioButtonsKeepTheirSpacing_data()
{
    QTest::addColumn<int>("labelSize");
    QTest::addColumn<int>("valueSize");
    QTest::addColumn<int>("fromLabel"); // first button's top less its label's
    QTest::newRow("same sizes") << 16 << 16 << 0;
    // Labels left: the shorter of label and value is centred on the other.
    QTest::newRow("tall labels") << 28 << 12 << 8;
    QTest::newRow("tall values") << 12 << 28 << -8;
}

// The fonts differ in size so that centring comes into play. Only the first button has to line up
// with the label; if the correction were applied unevenly, the buttons below would overlap or
// drift apart.
void ViewItemTest::radioButtonsKeepTheirSpacing()
{
    QFETCH(int, labelSize);
    QFETCH(int, valueSize);
    QFETCH(int, fromLabel);
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    Item* item = session->doc().archive().itemById(kFull);
    item->setLabelFont(FontSpec(dl("DejaVu Sans"), labelSize, 0x800000, FONT_BOLD));
    item->setValueFont(FontSpec(dl("DejaVu Sans"), valueSize, 0x202020, 0));
    view->relayout();
    QVERIFY(frame->commands().execute(CmdEditItem));

    std::vector<const CViewItem::ItemViewRow*> buttons;
    // Collects pointers into the view's row list. They are valid only while that list stays as it
    // is, so nothing after this loop may rebuild the view.
    for (const auto& row : view->rows()) {
        if (row.fieldId == kColour && row.controlId == CViewItem::kRadioId)
            buttons.push_back(&row);
    }
    QCOMPARE(buttons.size(), size_t(3));
    // The field's label belongs to the first button, and the position checked next is measured
    // from it.
    QVERIFY(buttons[0]->label != nullptr);
    QCOMPARE(buttons[0]->value->y() - buttons[0]->label->y(), fromLabel);
    for (size_t i = 1; i < buttons.size(); ++i) {
        // One below the other, vH + 3 apart, none covering the one above.
        QCOMPARE(buttons[i]->value->y() - buttons[i - 1]->value->y(), valueSize + 3);
        QVERIFY(buttons[i]->value->y() >= buttons[i - 1]->value->geometry().bottom() + 1);
    }
}

// Covers a caret that needs no scrolling, one in a field below the view, and one that lies below
// the view although the top of its edit is visible.
void ViewItemTest::caretStaysInView_data()
{
    QTest::addColumn<int32_t>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("first field, in view") << kName << QStringLiteral("J. Smith") << false;
    QTest::newRow("last field, below") << kNumber << QStringLiteral("4111") << true;
    // One paragraph wrapped over the three lines: the caret at its end is
    // on the third line as the edit shows it.
    QTest::newRow("wrapped notes") << kNotes
                                   << QStringLiteral("word word word word word word word word word word word word "
                                                     "word word word word word word word word word word end")
                                   << true;
}

// Makes the view small enough to need scrolling, puts the focus in the edit and asks the view to
// bring the caret in. Success is judged by the caret's own line, not by the edit's frame.
void ViewItemTest::caretStaysInView()
{
    QFETCH(int32_t, field);
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(frame->commands().execute(CmdLabelsAbove));
    QVERIFY(frame->commands().execute(CmdEditItem));
    auto* edit = qobject_cast<CEditMy*>(rowOf(*view, field, CViewItem::kEditId)->value.get());
    QVERIFY(edit != nullptr);
    edit->setText(text);
    // The multi-line edit's top line in view, the rest of it below the view;
    // the other fields' edits as the view shows them at 200 pixels.
    const int height = field == kNotes ? edit->y() + kFontSize + 10 : 200;
    setViewWidth(*view, 260, height);
    // Confirms the starting point: nothing is scrolled yet and the content is taller than the
    // view. Otherwise a position above 0 later would not prove that the caret caused it.
    QCOMPARE(view->position(), 0);
    QVERIFY(view->totalHeight() > height);
    // A widget can only receive the keyboard focus in an active window, so the window is activated
    // before setFocus().
    frame->activateWindow();
    edit->setFocus();
    if (QPlainTextEdit* plain = edit->plainTextEdit()) {
        plain->moveCursor(QTextCursor::End);
        QVERIFY(plain->cursorRect().top() >= 2 * kFontSize); // wrapped onto the third line
    }
    QApplication::processEvents();
    // Activation is answered by the window system and may arrive late, so the condition is polled.
    // The focus may rest on a child, since a multi-line CEditMy wraps a QPlainTextEdit.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr &&
                (QApplication::focusWidget() == edit || edit->isAncestorOf(QApplication::focusWidget())));

    view->keepCaretVisible(true);
    QCOMPARE(view->position() > 0, scrolls);
    // The caret's line is inside the view.
    int caretBottom = edit->y() + kFontSize;
    if (QPlainTextEdit* plain = edit->plainTextEdit())
        caretBottom = plain->viewport()->mapTo(view, QPoint(0, plain->cursorRect().bottom() + 1)).y();
    // The bottom must lie within the view's height after scrolling; the message gives both
    // numbers, which a bare failed condition would not.
    QVERIFY2(caretBottom > 0 && caretBottom <= view->height(),
             qPrintable(QStringLiteral("caret bottom %1 in %2").arg(caretBottom).arg(view->height())));
}

// In full screen the item fills the only pane and gets a title row. The title is a static text in
// view mode and an edit in edit mode, so its control is fetched again after each switch.
void ViewItemTest::fullScreenShowsTitleAndRenamesItem()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(view->titleControl() == nullptr);
    QVERIFY(frame->commands().execute(CmdFullScreenItem));
    QApplication::processEvents();
    // The first pane has become the item view and the second is empty, so the item did not merely
    // grow beside the tree.
    QCOMPARE(frame->paneKind(0), int(CPaneView::KindItem));
    QCOMPARE(frame->paneKind(1), 0);
    auto* title = qobject_cast<CColorStatic*>(view->titleControl());
    QVERIFY(title != nullptr);
    QCOMPARE(title->text(), QStringLiteral("Visa card"));
    QCOMPARE(title->geometry(), QRect(0, 0, view->width(), CViewItem::kTitleHeight));
    // The title pushes the first row down by 16 pixels from its usual top of 5.
    QCOMPARE(rowOf(*view, kName)->labelTop, 21);
    // The separator under the title.
    const QImage shot = view->grab().toImage();
    // The title covers y from 0 to kTitleHeight - 1, so kTitleHeight is the first pixel row
    // beneath it. One third of the width is just a sample point on the line.
    QCOMPARE(shot.pixelColor(view->width() / 3, CViewItem::kTitleHeight), QColor(Qt::black));

    QVERIFY(frame->commands().execute(CmdEditItem));
    auto* titleEdit = qobject_cast<CEditMy*>(view->titleControl());
    QVERIFY(titleEdit != nullptr);
    QCOMPARE(titleEdit->property("controlId").toInt(), int(CViewItem::kTitleEditId));
    titleEdit->setText(QStringLiteral("Gold card"));
    QVERIFY(frame->commands().execute(CmdEditItem));
    // The title edit writes to the item's name and not to a field. The tree shows the same name
    // and has to follow at once.
    QCOMPARE(toQString(session->doc().archive().itemById(kFull)->name()), QStringLiteral("Gold card"));
    QTreeWidgetItem* node = frame->viewTree()->currentItem();
    QVERIFY(node != nullptr);
    QCOMPARE(node->text(0), QStringLiteral("Gold card"));
    QCOMPARE(qobject_cast<CColorStatic*>(view->titleControl())->text(), QStringLiteral("Gold card"));
}

// Walks one picture through its whole life in an initially empty field: cancelled insert, insert,
// failed replacement, export, display, refused removal and removal. Each step starts from the
// state the one before left, so their order cannot be changed.
void ViewItemTest::imageFieldBarInsertsSavesAndRemoves()
{
    const QString small = m_env->path(QStringLiteral("small.png"));
    QVERIFY(writePicture(small, 100, 50));
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kEmpty);
    QVERIFY(frame->commands().execute(CmdEditItem));
    const CViewItem::ItemViewRow* row = rowOf(*view, kPhoto, CViewItem::kPictureId);
    QVERIFY(row != nullptr && row->extra != nullptr);
    auto* box = qobject_cast<CEditMy*>(row->value.get());
    CImageFieldBar* bar = row->extra.get();
    QVERIFY(box->isReadOnly());
    QCOMPARE(bar->size(), QSize(61, 20));
    // The bar ends flush with the value column. The file name box gives up 66 pixels for it: 61
    // for the bar and a gap of 5.
    QCOMPARE(bar->x(), view->valueX() + view->valueWidth() - 61);
    QCOMPARE(box->width(), view->valueWidth() - 66);
    QVERIFY(bar->isVisible());
    // With no file there is nothing to export or delete, so these two buttons are disabled until
    // an insert succeeds and again after a removal.
    QVERIFY(!bar->button(CImageFieldBar::kSaveAsId)->isEnabled());
    QVERIFY(!bar->button(CImageFieldBar::kRemoveId)->isEnabled());

    // Insert: a cancelled dialog changes nothing, a chosen file goes in.
    CPrompt::queueFileName(QString());
    bar->button(CImageFieldBar::kInsertId)->click();
    QVERIFY(box->text().isEmpty());
    CPrompt::queueFileName(small);
    bar->button(CImageFieldBar::kInsertId)->click();
    QCOMPARE(box->text(), QStringLiteral("small.png"));
    QVERIFY(bar->button(CImageFieldBar::kSaveAsId)->isEnabled());
    QVERIFY(bar->button(CImageFieldBar::kRemoveId)->isEnabled());
    QVERIFY(session->doc().selection().shownItemUnsaved());
    // The item is inspected while edit mode is still on: an inserted file is attached immediately
    // and does not wait for the commit, unlike typed text.
    Item* item = session->doc().archive().itemById(kEmpty);
    QVERIFY(item->findValue(kPhoto) != nullptr && item->findValue(kPhoto)->fileId() != 0);

    // A file that cannot be read is refused with "Cannot open file".
    CPrompt::queueFileName(m_env->path(QStringLiteral("missing.png")));
    bar->button(CImageFieldBar::kInsertId)->click();
    QVERIFY(CPrompt::shownMessages().contains(QStringLiteral("Cannot open file")));
    // A failed replacement must leave the earlier picture in place, so reading the new file has to
    // succeed before the old one is given up.
    QCOMPARE(box->text(), QStringLiteral("small.png"));

    // Save as: the stored bytes go to the chosen file.
    const QString copy = m_env->path(QStringLiteral("copy.png"));
    CPrompt::queueFileName(copy);
    bar->button(CImageFieldBar::kSaveAsId)->click();
    QFile original(small);
    QFile saved(copy);
    // Both files are opened only after the click, when the copy has been written. Comparing all
    // bytes shows that the picture was not encoded anew.
    QVERIFY(original.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), original.readAll());

    // Leaving edit mode shows the picture at its natural size.
    QVERIFY(frame->commands().execute(CmdEditItem));
    // Leaving edit mode replaced the name box and its bar with a picture control, so the earlier
    // row, box and bar pointers are not used any more.
    row = rowOf(*view, kPhoto, CViewItem::kPictureId);
    QVERIFY(row != nullptr && qobject_cast<CPictureStatic*>(row->value.get()) != nullptr);
    QCOMPARE(row->value->size(), QSize(100, 50));

    // Remove: No keeps the picture, Yes takes it away.
    QVERIFY(frame->commands().execute(CmdEditItem));
    row = rowOf(*view, kPhoto, CViewItem::kPictureId);
    // Edit mode has built a new bar and a new box. Both are fetched again before the removal is
    // tried.
    bar = row->extra.get();
    box = qobject_cast<CEditMy*>(row->value.get());
    CPrompt::queueMessageAnswer(QMessageBox::No);
    bar->button(CImageFieldBar::kRemoveId)->click();
    QCOMPARE(box->text(), QStringLiteral("small.png"));
    QVERIFY(CPrompt::shownMessages().contains(QStringLiteral("Do you really want to delete the file ?")));
    CPrompt::queueMessageAnswer(QMessageBox::Yes);
    bar->button(CImageFieldBar::kRemoveId)->click();
    QVERIFY(box->text().isEmpty());
    QVERIFY(!bar->button(CImageFieldBar::kSaveAsId)->isEnabled());
    QVERIFY(!bar->button(CImageFieldBar::kRemoveId)->isEnabled());
    QVERIFY(frame->commands().execute(CmdEditItem));
    QVERIFY(item->valueText(kPhoto).isEmpty());
    row = rowOf(*view, kPhoto);
    // Labels are shown here, so the empty field keeps its row and label, but it has no value
    // control.
    QVERIFY(row != nullptr && row->value == nullptr);
}

// Offers the open archive's own path as the target of the export. Overwriting it would destroy the
// file the session still reads attachments from.
void ViewItemTest::pictureSaveAsNeverReplacesTheArchive()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(frame->commands().execute(CmdEditItem));
    const CViewItem::ItemViewRow* row = rowOf(*view, kPhoto, CViewItem::kPictureId);
    QVERIFY(row != nullptr && row->extra != nullptr);
    QFile archive(m_archive);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    const QByteArray before = archive.readAll();
    // The handle is closed before the attempt so that it cannot interfere with it, and opening the
    // file again later reads it from the beginning.
    archive.close();

    // The open archive holds the contents of every attached file: saving
    // the picture over it is refused, and the archive stays as it was.
    CPrompt::queueFileName(m_archive);
    row->extra->button(CImageFieldBar::kSaveAsId)->click();
    // The comparison is with the whole list, so exactly one message may have appeared.
    QCOMPARE(CPrompt::shownMessages(), QStringList{QStringLiteral("Error saving file")});
    QVERIFY(archive.open(QIODevice::ReadOnly));
    QCOMPARE(archive.readAll(), before);
    archive.close();
    // The refusal must leave the session usable: the archive is saved over itself and then opened
    // by a second DataLib. The photo found there has to be as long as the original file.
    QVERIFY(session->doc().saveWithProgress());
    DataLib reread;
    QCOMPARE(reread.openArchive(toDLString(m_archive)), 0);
    ByteBuffer bytes;
    QCOMPARE(reread.itemById(kFull)->fieldFileData(kPhoto, bytes), 0);
    QCOMPARE(qint64(bytes.size()), QFileInfo(m_photo).size());
}

// The same oversized photo meets the size limit of 500000 bytes with the setting on and off: it is
// either scaled down to fit or refused.
void ViewItemTest::largePhotoFollowsPicResize_data()
{
    QTest::addColumn<bool>("picResize");
    QTest::newRow("resize on") << true;
    QTest::newRow("resize off") << false;
}

void ViewItemTest::largePhotoFollowsPicResize()
{
    QFETCH(bool, picResize);
    const QString photo = m_env->path(QStringLiteral("holiday.png"));
    QVERIFY(writeNoisePhoto(photo, 1000, 1000));
    // Random noise hardly compresses, so 1000 x 1000 pixels stay above 3000000 bytes as a PNG.
    // This makes sure the limit is really exceeded before anything is concluded from it.
    QVERIFY(QFileInfo(photo).size() > 3000000);
    const auto session = start([&](CSettings& s) { s.setFlag(CSettings::PicResize, picResize); });
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kEmpty);
    QVERIFY(frame->commands().execute(CmdEditItem));
    const CViewItem::ItemViewRow* row = rowOf(*view, kPhoto, CViewItem::kPictureId);
    auto* box = qobject_cast<CEditMy*>(row->value.get());
    CPrompt::queueFileName(photo);
    row->extra->button(CImageFieldBar::kInsertId)->click();
    Item* item = session->doc().archive().itemById(kEmpty);

    // With resizing off, a single message names the limit, the setting that would help and the
    // file. The field stays as if nothing had been chosen: no name in the box and no value in the
    // item.
    if (!picResize) {
        QCOMPARE(CPrompt::shownMessages().size(), qsizetype(1));
        const QString message = CPrompt::shownMessages().first();
        QVERIFY2(message.contains(QStringLiteral("500000")) && message.contains(QStringLiteral("Picture resize")) &&
                     message.contains(QStringLiteral("holiday.png")),
                 qPrintable(message));
        QVERIFY(box->text().isEmpty());
        QVERIFY(item->findValue(kPhoto) == nullptr);
        return;
    }
    QVERIFY2(CPrompt::shownMessages().isEmpty(), qPrintable(CPrompt::shownMessages().join(QLatin1Char('|'))));
    // The scaled copy is encoded as JPEG, so the name takes the new extension to match the
    // contents.
    QCOMPARE(box->text(), QStringLiteral("holiday.jpg"));
    ByteBuffer bytes;
    QVERIFY(item->fieldFileData(kPhoto, bytes) == 0);
    QVERIFY(bytes.size() <= 500000);
    QVERIFY(bytes.size() > 50000); // scaled down only as far as needed
    // The scaled copy is held in memory: no file of it exists anywhere.
    const AttachedFile* record = session->doc().archive().fileById(item->findValue(kPhoto)->fileId());
    QVERIFY(record != nullptr && record->memoryContent() != nullptr);
    QCOMPARE(toQString(record->originalName()), QStringLiteral("holiday.jpg"));
    QVERIFY(frame->commands().execute(CmdEditItem));
    row = rowOf(*view, kPhoto, CViewItem::kPictureId);
    QVERIFY(row != nullptr && qobject_cast<CPictureStatic*>(row->value.get()) != nullptr);
    QCOMPARE(row->pictureWidth, row->pictureHeight); // proportions kept
    // Equal sides show that the square was not distorted, and a side below 1000 that it was the
    // pixels that were reduced and not just the encoding quality.
    QVERIFY(row->pictureWidth < 1000);
    // The archive keeps it through a save and a reopening.
    QVERIFY(session->doc().saveWithProgress());
    QVERIFY(session->doc().archive().itemById(kEmpty)->fieldFileData(kPhoto, bytes) == 0);
    QVERIFY(bytes.size() <= 500000);
}

// The archive starts out locked. Selecting the protected item asks for the password at once; after
// a cancelled dialog the view shows only a notice, and the lock command later replaces it with the
// rows.
void ViewItemTest::lockedItemShowsNoticeUntilPasswordGiven()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    QVERIFY(session->doc().isArchiveLocked());
    // Has to be queued before showItem(), which opens the dialog during the selection.
    queuePassword(false);
    CViewItem* view = showItem(*frame, kSecret);
    QVERIFY(view != nullptr);
    QVERIFY(view->lockNoticeShown());
    CColorStatic* notice = view->lockNotice();
    QCOMPARE(notice->text(), QStringLiteral("Item is locked !"));
    QCOMPARE(notice->textColour(),
             static_cast<uint32_t>(session->doc().settings().number(CSettings::ColorTextEncrypt)));
    QCOMPARE(notice->backgroundColour(), uint32_t(0xFFFFFF));
    // Centring works with whole pixels, so for odd sizes the two centres may differ by one.
    QVERIFY(qAbs(notice->geometry().center().x() - view->width() / 2) <= 1);
    QVERIFY(qAbs(notice->geometry().center().y() - view->height() / 2) <= 1);
    // No row is built for a locked item, so there is no control from which a value could be read.
    QVERIFY(view->rows().empty());
    QVERIFY(session->doc().selection().shownItemLocked());
    // Edit mode and the label placements wait for the password.
    QVERIFY(!frame->commands().execute(CmdEditItem));
    QVERIFY(!frame->commands().execute(CmdLabelsLeft));
    QVERIFY(!view->editMode());

    // The lock command's password dialog opens it.
    queuePassword(true);
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(!view->lockNoticeShown());
    QVERIFY(!session->doc().selection().shownItemLocked());
    QCOMPARE(textOf(rowOf(*view, kName, CViewItem::kTextId)->value.get()), QStringLiteral("Front door"));

    // Selecting it again while unlocked asks nothing.
    QVERIFY(showItem(*frame, kFull) == view);
    QVERIFY(showItem(*frame, kSecret) == view);
    QVERIFY(!view->lockNoticeShown());
}

// The edit is still only in a control when the lock command runs. It has to be stored before the
// item's values are locked away, because afterwards they cannot be written without the password.
void ViewItemTest::lockingStoresPendingEdits()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    queuePassword(true);
    CViewItem* view = showItem(*frame, kSecret);
    QVERIFY(!view->lockNoticeShown());
    QVERIFY(frame->commands().execute(CmdEditItem));
    auto* name = qobject_cast<CEditMy*>(rowOf(*view, kName, CViewItem::kEditId)->value.get());
    name->setText(QStringLiteral("Back door"));

    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(session->doc().archive().isLocked());
    QCOMPARE(session->doc().archive().itemById(kSecret)->encrypted(), int32_t(PROTECTION_LOCKED));
    QVERIFY(!session->doc().selection().shownItemUnsaved());
    // After locking, the item view may be empty or replaced by another view; either way none of
    // the item's values remains on screen.
    QVERIFY(view->rows().empty() || !view->isVisible());
    // The stored name can be read only after unlocking, so the second password is needed merely
    // for the final comparison.
    queuePassword(true);
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QCOMPARE(toQString(session->doc().archive().itemById(kSecret)->valueText(kName)), QStringLiteral("Back door"));
}

// A password can be in clear for two reasons, the show command and edit mode. Locking has to end
// both.
void ViewItemTest::lockingMasksShownPasswords_data()
{
    QTest::addColumn<bool>("editing");
    QTest::newRow("passwords shown") << false;
    QTest::newRow("edit mode") << true;
}

void ViewItemTest::lockingMasksShownPasswords()
{
    QFETCH(bool, editing);
    const auto session = start();
    CMainFrame* frame = session->frame();
    // An item without protection stays on screen while the archive is
    // locked.
    CViewItem* view = showItem(*frame, kFull);
    // The archive is locked at first, so it is unlocked here; only then does the same command lock
    // it again further down.
    queuePassword(true);
    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(!session->doc().isArchiveLocked());
    if (editing) {
        QVERIFY(frame->commands().execute(CmdEditItem));
        auto* name = qobject_cast<CEditMy*>(rowOf(*view, kName, CViewItem::kEditId)->value.get());
        name->setText(QStringLiteral("Typed before the lock"));
    } else {
        QVERIFY(frame->commands().execute(CmdShowHidePassword));
    }
    // Searches all edits under the view and not just those in rows(), so a control left over from
    // before the lock would be found as well.
    const auto showsPassword = [view] {
        for (const CEditMy* edit : view->findChildren<CEditMy*>()) {
            if (edit->text().contains(QStringLiteral("s3cret!")))
                return true;
        }
        return false;
    };
    // Makes sure the search does find the password while it is visible. Without this, the negative
    // result after locking would prove nothing.
    QVERIFY(showsPassword());

    QVERIFY(frame->commands().execute(CmdLockUnlock));
    QVERIFY(session->doc().isArchiveLocked());
    // The item itself is not protected, so it stays on screen with its rows; only the password is
    // masked and edit mode is left.
    QVERIFY(!view->lockNoticeShown());
    QVERIFY(!view->passwordsShown());
    QVERIFY(!view->editMode());
    QVERIFY(!showsPassword());
    const CViewItem::ItemViewRow* row = rowOf(*view, kPassword);
    QVERIFY(row != nullptr && row->value != nullptr);
    QCOMPARE(textOf(row->value.get()), QStringLiteral("*****"));
    // What was typed is kept.
    Item* item = session->doc().archive().itemById(kFull);
    QCOMPARE(toQString(item->valueText(kName)),
             editing ? QStringLiteral("Typed before the lock") : QStringLiteral("J. Smith"));
    // Masking affects the display only. The asterisks must not find their way into the item when
    // the edits are stored.
    QCOMPARE(toQString(item->valueText(kPassword)), QStringLiteral("s3cret!"));
}

// Saving commits the controls to the item before the file is written, but unlike locking or
// selecting another item it leaves edit mode on, so the user can go on typing.
void ViewItemTest::savingStoresPendingEdits()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    CViewItem* view = showItem(*frame, kFull);
    QVERIFY(frame->commands().execute(CmdEditItem));
    auto* name = qobject_cast<CEditMy*>(rowOf(*view, kName, CViewItem::kEditId)->value.get());
    name->setText(QStringLiteral("Saved name"));
    QVERIFY(session->doc().selection().shownItemUnsaved());
    QVERIFY(session->doc().saveWithProgress());
    QCOMPARE(toQString(session->doc().archive().itemById(kFull)->valueText(kName)), QStringLiteral("Saved name"));
    QVERIFY(!session->doc().selection().shownItemUnsaved());
    QVERIFY(view->editMode());
    // The saved file holds it.
    DataLib reread;
    QCOMPARE(reread.openArchive(toDLString(m_archive)), 0);
    QCOMPARE(toQString(reread.itemById(kFull)->valueText(kName)), QStringLiteral("Saved name"));
}

// A locked category has a view of its own in the second pane. Its notice takes the same configured
// text colour and white background as the notice for an item.
void ViewItemTest::lockedCategoryShowsCategoryNotice()
{
    const auto session = start();
    CMainFrame* frame = session->frame();
    QVERIFY(frame->viewTree()->selectNode(kVault));
    QApplication::processEvents();
    QCOMPARE(frame->paneKind(1), int(CPaneView::KindCategoryLock));
    CViewCategoryLock* lock = frame->viewCategoryLock();
    QVERIFY(lock != nullptr);
    CColorStatic* notice = lock->notice();
    QCOMPARE(notice->text(), QStringLiteral("Category is locked !"));
    QCOMPARE(notice->textColour(),
             static_cast<uint32_t>(session->doc().settings().number(CSettings::ColorTextEncrypt)));
    QCOMPARE(lock->backgroundColour(), uint32_t(0xFFFFFF));
    lock->resize(300, 200);
    // Half of 300 x 200 is 150 and 100, and half the notice's own size is taken off. Unlike the
    // item notice, the position is compared exactly, with the same rounding down.
    QCOMPARE(notice->pos(), QPoint(150 - notice->width() / 2, 100 - notice->height() / 2));
}

// Values copied from an item carry a mark for clipboard managers and are removed after a delay.
// The test covers the ways to copy in turn: the value menu in view mode, the value menu in an
// edit, and the Edit menu.
void ViewItemTest::copiedValueIsSecretAndCleared()
{
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), kFull);
    // Shortens the delay to 150 milliseconds so the test can wait for it. cleanup() sets it back.
    CSecretClipboard::instance().setClearDelay(150);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The masked password copies the password itself.
    QWidget* password = rowOf(*view, kPassword, CViewItem::kTextId)->value.get();
    // The caller owns the menu that is returned. It is not opened on screen; its actions are
    // triggered directly.
    std::unique_ptr<QMenu> menu(view->createValueMenu(password));
    QAction* copy = menu->findChild<QAction*>(QStringLiteral("copyValue"));
    QVERIFY(copy != nullptr && copy->isEnabled());
    copy->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("s3cret!"));
    const QMimeData* data = clipboard->mimeData();
    QVERIFY(data != nullptr);
    // Klipper, KDE's clipboard manager, knows this format and keeps content marked "secret" out of
    // its history.
    QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // The clearing comes from a timer, so the text is polled with a limit far above the delay
    // instead of a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().isEmpty(), 3000);

    // Something else copied meanwhile stays on the clipboard.
    QWidget* number = rowOf(*view, kNumber, CViewItem::kTextId)->value.get();
    menu.reset(view->createValueMenu(number));
    menu->findChild<QAction*>(QStringLiteral("copyValue"))->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("4111 1111 1111 1111"));
    clipboard->setText(QStringLiteral("shopping list"));
    // 400 milliseconds are well past the delay of 150, so a pending clear has had its chance to
    // run. It must recognise that the text is no longer its own and leave it alone.
    QTest::qWait(400);
    QVERIFY(!CSecretClipboard::instance().clearPending());
    QCOMPARE(clipboard->text(), QStringLiteral("shopping list"));

    // In an edit, the menu has one Copy: it copies the selected text the
    // same way, or the whole value when nothing is selected.
    QVERIFY(session->frame()->commands().execute(CmdEditItem));
    auto* edit = qobject_cast<CEditMy*>(rowOf(*view, kName, CViewItem::kEditId)->value.get());
    // Counts the entries a user would read as Copy. The ampersands that mark keyboard shortcuts
    // are removed first, so "&Copy" counts as well.
    const auto copiesIn = [](const QMenu& shown) {
        int copies = 0;
        for (const QAction* action : shown.actions()) {
            const QString text = action->text().remove(QLatin1Char('&'));
            copies += !action->isSeparator() && text == QStringLiteral("Copy") ? 1 : 0;
        }
        return copies;
    };
    edit->setSelection(0, 2);
    menu.reset(view->createValueMenu(edit));
    QCOMPARE(copiesIn(*menu), 1);
    const QList<QAction*> actions = menu->actions();
    // The edit's own Copy entry must be absent, since the menu offers copyValue in its place and
    // that one marks the text as secret.
    QVERIFY(std::none_of(actions.begin(), actions.end(),
                         [](const QAction* action) { return action->data().toInt() == CEditMy::Copy; }));
    menu->findChild<QAction*>(QStringLiteral("copyValue"))->trigger();
    QCOMPARE(clipboard->text(), QStringLiteral("J."));
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // A length of 0 removes the selection, so the next copy takes the whole value.
    edit->setSelection(0, 0);
    menu.reset(view->createValueMenu(edit));
    QCOMPARE(copiesIn(*menu), 1);
    menu->findChild<QAction*>(QStringLiteral("copyValue"))->trigger();
    QCOMPARE(clipboard->text(), edit->text());
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

    // The Edit menu's Copy and Cut mark the value as secret too.
    clipboard->clear();
    edit->setSelection(0, 4);
    // The Edit menu's commands act on a target edit. It is set here by hand, as no focus change in
    // this test does it.
    session->frame()->commands().setEditTarget(edit);
    QVERIFY(session->frame()->commands().execute(CmdEditCopy));
    QCOMPARE(clipboard->text(), QStringLiteral("J. S"));
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    edit->setSelection(0, 3);
    QVERIFY(session->frame()->commands().execute(CmdEditCut));
    QCOMPARE(clipboard->text(), QStringLiteral("J. "));
    QCOMPARE(clipboard->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    // Cutting the first three characters of "J. Smith", the last of them a space, leaves "Smith".
    QCOMPARE(edit->text(), QStringLiteral("Smith"));
}

// Scrolls by lines, by pages and through the scroll bar, and checks that the position stays
// between 0 and the content height less the view height. The position, the scroll bar and the
// controls must agree after each kind of move.
void ViewItemTest::scrollingStaysWithinContent()
{
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), kFull);
    QVERIFY(session->frame()->commands().execute(CmdLabelsAbove));
    setViewWidth(*view, 400, 150);
    QVERIFY(view->scrollBar()->isVisible());
    QVERIFY(view->totalHeight() > 150);
    // The largest useful position: there the last pixel of the content meets the lower edge. A
    // content of 400 pixels, for example, would give 250.
    const int end = view->totalHeight() - 150;
    // Fetched after the resize. Scrolling only moves the existing controls, so the same row can be
    // used for all the comparisons that follow.
    const CViewItem::ItemViewRow* name = rowOf(*view, kName);
    view->scrollLines(1);
    QCOMPARE(view->position(), CViewItem::kLineStep);
    // valueTop stays the same while scrolling; the control's y() alone moves up by the scrolled
    // distance.
    QCOMPARE(name->value->y(), name->valueTop - CViewItem::kLineStep);
    QCOMPARE(view->scrollBar()->value(), CViewItem::kLineStep);
    // One hundred pages go far beyond the end and must stop exactly there. The single line back
    // shows that the excess was not remembered.
    view->scrollPages(100);
    QCOMPARE(view->position(), end);
    view->scrollLines(-1);
    QCOMPARE(view->position(), end - CViewItem::kLineStep);
    view->scrollPages(-100);
    QCOMPARE(view->position(), 0);
    // The other direction: moving the scroll bar has to move the content, just as the calls above
    // moved the bar.
    view->scrollBar()->setValue(35);
    QCOMPARE(view->position(), 35);
    QCOMPARE(name->value->y(), name->valueTop - 35);
    // Growing the view back shows everything from the top.
    setViewWidth(*view, 400, 2000);
    QCOMPARE(view->position(), 0);
    QVERIFY(!view->scrollBar()->isVisible());
}

// editNextShown() is a request that waits for one particular item. It has no effect on the item
// now on screen and is used up once that item has been shown.
void ViewItemTest::newItemOpensInEditMode()
{
    const auto session = start();
    CViewItem* view = showItem(*session->frame(), kFull);
    QVERIFY(!view->editMode());
    view->editNextShown(kEmpty);
    QVERIFY(showItem(*session->frame(), kEmpty) == view);
    QVERIFY(view->editMode());
    QVERIFY(session->doc().isEditing());
    QVERIFY(rowOf(*view, kName, CViewItem::kEditId) != nullptr);
    // Only the next one.
    QVERIFY(showItem(*session->frame(), kFull) == view);
    QVERIFY(!view->editMode());
}

// Selecting an item loads its sound into the document's buffer, which can be examined without an
// audio device.
void ViewItemTest::shownItemPlaysItsSound()
{
    const QString sound = m_env->path(QStringLiteral("chime.wav"));
    // A short silent PCM sound: 8 kHz, mono, 16 bits, 800 samples.
    const QByteArray wave = apptest::silentWave(800, 16);
    {
        QFile file(sound);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wave);
    }
    const auto session = start();
    DataLib& archive = session->doc().archive();
    int code = 0;
    const int32_t soundId = archive.addSoundFile(toDLString(sound), &code);
    QVERIFY(soundId != 0);
    archive.itemById(kEmpty)->setSound(soundId);
    QVERIFY(showItem(*session->frame(), kFull) != nullptr);
    // The first item has no sound. The empty buffer rules out that the size found below was there
    // before the second selection.
    QVERIFY(session->doc().soundBuffer().empty());
    QVERIFY(showItem(*session->frame(), kEmpty) != nullptr);
    // The buffer holds the complete file, header included, and not just the 1600 bytes of samples.
    QCOMPARE(session->doc().soundBuffer().size(), size_t(wave.size()));
}

// Creates the QApplication that widgets need and runs the slots. The class with Q_OBJECT is
// defined in this source file and not in a header, so moc's output has to be included here for the
// class to link.
QTEST_MAIN(ViewItemTest)
#include "ViewItemTest.moc"
