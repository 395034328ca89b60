/*
 * Shows the fields of one item as rows of a label and a value, and lets the values be copied or
 * edited in place. updateView drives it: prepareDisplaySet copies fonts, colours and fields into
 * m_set, build makes hidden controls with unscrolled positions in m_rows, and positionControls
 * works out the columns, places the rows and shows them. In edit mode onControlChanged marks the
 * item as unsaved and commitEdits writes the differences back. The typed text lives in the
 * controls alone, so a commit has to come before the rows are destroyed or edit mode is left.
 */
#include "app/views/CViewItem.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

#include "Common/DataLib/DataLib.h"
#include "Common/DataLib/ErrorCode.h"
#include "Common/DataLib/Field.h"
#include "Common/DataLib/Form.h"
#include "Common/DataLib/Item.h"
#include "Common/DataLib/OneTimeCode.h"
#include "app/CCommandTable.h"
#include "app/CKestrovaMenu.h"
#include "app/CMainFrame.h"
#include "app/CPrompt.h"
#include "app/TextConversion.h"
#include "app/controls/CColorButton.h"
#include "app/controls/CColorStatic.h"
#include "app/controls/CEditMy.h"
#include "app/dialogs/CPasswordDlg.h"
#include "app/controls/ColourRef.h"
#include "app/dialogs/CPasswordGeneratorDlg.h"
#include "app/views/COneTimeCodeView.h"
#include "app/views/CImageFieldBar.h"
#include "app/CPictureBitmap.h"
#include "app/views/CPictureStatic.h"
#include "app/CSecretClipboard.h"
#include "app/views/CViewTree.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr const char* kControlIdProperty = "controlId";
constexpr const char* kFieldIdProperty = "fieldId";
// The height of a drop-down list's open list.
constexpr int kOpenListHeight = 150;
// A line edit draws its text this far in from its left edge.
constexpr int kLineEditTextIndent = 2;

// A font whose line (ascent plus descent) is at most the given height, as
// a font of that cell height on the device: the layout counts in those
// heights, so text must not be taller.
QFont fittedFont(QFont font, int height)
{
    // A font's pixel size is not its line height. The search starts at the height asked for and
    // goes down one pixel at a time: a face whose line is 19 high at 16 pixels is tried at 15, 14
    // and so on until its line is 16 or less. Size 1 ends the search, as Qt takes no pixel size of
    // 0.
    int pixels = std::max(1, height);
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > height) {
        --pixels;
        font.setPixelSize(pixels);
    }
    return font;
}

// The height is kept beside the font because rows are spaced by the height the item asks for,
// while the fitted font may have a smaller pixel size.
struct FontChoice {
    QFont font;
    int height = 16;
};

// The label or value font of an item: face, size, effects; "Tahoma" 16
// normal when the description has no face.
FontChoice fontOf(const FontSpec& description, bool forPassword)
{
    FontChoice choice;
    if (description.face.isEmpty()) {
        QFont font(QStringLiteral("Tahoma"));
        font.setWeight(QFont::Normal);
        choice.font = fittedFont(font, 16);
        choice.height = 16;
        return choice;
    }
    choice.height = description.size > 0 ? description.size : 16;
    QFont font(toQString(description.face));
    font.setWeight((description.effect & FONT_BOLD) != 0 ? QFont::Bold : QFont::Normal);
    // The font for the password mask takes face, size and weight but no italic, underline or
    // strike-out, so that the asterisks stay plain.
    if (!forPassword) {
        font.setItalic((description.effect & FONT_ITALIC) != 0);
        font.setUnderline((description.effect & FONT_UNDERLINE) != 0);
        font.setStrikeOut((description.effect & FONT_STRIKEOUT) != 0);
    }
    choice.font = fittedFont(font, choice.height);
    return choice;
}

// Texts of the archive may break lines with CR LF; the controls use LF.
QString forDisplay(const QString& text)
{
    // commitEdits runs the stored value through the same conversion before it compares, so a text
    // with CR LF that nobody touched still counts as unchanged.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// The number of lines the text takes in a word-wrapping box of that width.
int wrappedLineCount(const QString& text, const QFont& font, int width)
{
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    // Without any width there is nothing to wrap at, so each paragraph counts as one line.
    if (width <= 0)
        return static_cast<int>(paragraphs.size());
    int lines = 0;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        int made = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++made;
        }
        layout.endLayout();
        // An empty paragraph still takes a line: "a", an empty line and "b" make three lines even
        // if the layout yields none for the middle one.
        lines += std::max(1, made);
    }
    return std::max(1, lines);
}

void markControl(QWidget* widget, int controlId, int32_t fieldId)
{
    widget->setProperty(kControlIdProperty, controlId);
    // Field 0 stands for a control that belongs to no field, such as the title. Control 5 of field
    // 12 is named "control5_12", without a field just "control5".
    if (fieldId != 0)
        widget->setProperty(kFieldIdProperty, fieldId);
    widget->setObjectName(fieldId != 0 ? QStringLiteral("control%1_%2").arg(controlId).arg(fieldId)
                                       : QStringLiteral("control%1").arg(controlId));
}

// A read-only text of view mode: no border, the value colour on the
// background; one line scrolling sideways, or several lines.
CEditMy* makeReadOnlyText(QWidget* parent, const QString& text, const QFont& font, int lines, uint32_t colour,
                          uint32_t background)
{
    auto* edit = new CEditMy(parent, lines > 1);
    edit->setFont(font);
    // An edit holds either a line edit or a plain text edit, depending on the flag given to its
    // constructor; the pointer of the other kind is null.
    if (QLineEdit* line = edit->lineEdit()) {
        line->setFrame(false);
        // A line edit keeps its text a little off its left edge; this puts
        // it where the several-line texts and the labels start.
        line->setTextMargins(-kLineEditTextIndent, 0, 0, 0);
        line->setFont(font);
    } else if (QPlainTextEdit* plain = edit->plainTextEdit()) {
        plain->setFrameShape(QFrame::NoFrame);
        plain->setFont(font);
        // Without a margin the text's height is its line count times the line height, which is how
        // placeRows sizes the box.
        plain->document()->setDocumentMargin(0);
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        plain->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
    edit->setText(text);
    edit->setReadOnly(true);
    edit->setColours(colour, background);
    // Setting a text leaves the cursor at its end, and a long line would then show its tail; the
    // cursor goes back to show the beginning.
    if (QLineEdit* line = edit->lineEdit())
        line->setCursorPosition(0);
    return edit;
}

} // namespace

CViewItem::CViewItem(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent)
    : CFormViewBase(document, frame, parent)
{
    setObjectName(QStringLiteral("viewItem"));
    setFocusPolicy(Qt::StrongFocus);

    m_notice = new CColorStatic(this);
    m_notice->setObjectName(QStringLiteral("itemLockNotice"));
    m_notice->setProperty(kControlIdProperty, int(kLockNoticeId));
    m_notice->setAlignment(Qt::AlignCenter);
    QFont big = m_notice->font();
    big.setPixelSize(17);
    m_notice->setFont(big);
    m_notice->hide();

    m_vbar = new QScrollBar(Qt::Vertical, this);
    m_vbar->setObjectName(QStringLiteral("itemScrollBar"));
    m_vbar->setSingleStep(kLineStep);
    m_vbar->hide();
    m_scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_vbar);
    // Answers moves of the bar by the user. applyScrollBar and scrollTo block the bar's signals
    // while they set it, so their own changes do not come back through here.
    connect(m_vbar, &QScrollBar::valueChanged, this, [this](int value) {
        if (value == m_position)
            return;
        m_position = value;
        positionControls();
    });

    connect(&document, &CKestrovaDoc::commitEditsRequested, this, &CViewItem::commitEdits);
    connect(&document, &CKestrovaDoc::lockStateChanged, this, &CViewItem::onLockStateChanged);
    // The input panel came or went: in edit mode the content height counts
    // the panel, and the caret of the focused edit stays above it.
    if (QInputMethod* panel = QGuiApplication::inputMethod()) {
        // positionControls reads the panel's height again and adds it to the content height, which
        // gives keepCaretVisible the room to scroll. The order matters: scrollTo stops at the
        // maximum that follows from the new height.
        const auto panelChanged = [this] {
            if (m_closing || !paneShowsView())
                return;
            if (m_editMode)
                positionControls();
            keepCaretVisible(QGuiApplication::inputMethod()->isVisible());
        };
        connect(panel, &QInputMethod::keyboardRectangleChanged, this, panelChanged);
        connect(panel, &QInputMethod::visibleChanged, this, panelChanged);
    }
    // When the focus enters this view or a control inside it, the document's selection turns to
    // the item shown here, so that commands act on it. Focus that goes elsewhere changes nothing.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == nullptr || (now != this && !isAncestorOf(now)))
            return;
        // Needs this->, because the constructor's parameter of the same name hides the method.
        CKestrovaDoc::Selection& s = this->document().selection();
        s.setActiveView(CKestrovaDoc::ViewItem);
        if (s.shownItemId() != 0) {
            s.setCurrentId(s.shownItemId());
            s.setCurrentKind(CKestrovaDoc::NodeItem);
        }
    });
    setBackgroundColour(static_cast<uint32_t>(document.settings().number(CSettings::ColorBackGround)), false);
}

CViewItem::~CViewItem()
{
    // Deleting the controls below can move the focus. The handler must not run on a view that is
    // half destroyed, so it is cut off first.
    if (qApp != nullptr)
        disconnect(qApp, nullptr, this, nullptr);
    // The frame is going: the edits go into the item, the tree is not told.
    CKestrovaDoc::Selection& s = document().selection();
    // Set before the commit, which then leaves the tree alone, and before the rows go, so that a
    // change of the input panel finds nothing to do.
    m_closing = true;
    if (m_editMode && s.shownItemUnsaved())
        commitEdits();
    // destroyRows puts back the value it finds, so setting the flag here keeps it on for the rest
    // of the destruction, and signals from dying controls mark no edits.
    m_building = true;
    destroyRows();
    document().stopItemSound();
}

// --- state ---------------------------------------------------------------

Item* CViewItem::currentItem() const
{
    // Looked up by identifier at each call and not kept in a member, so an item that has gone
    // gives nullptr and not a stale pointer.
    const int32_t id = document().selection().shownItemId();
    return id != 0 ? document().archive().itemById(id) : nullptr;
}

bool CViewItem::paneShowsView() const
{
    return frame().paneKind(0) == KindItem || frame().paneKind(1) == KindItem;
}

bool CViewItem::isFullScreen() const
{
    // The view is alone on screen when it fills pane 0 and pane 1 holds no view (kind 0). build
    // then adds a title above the rows.
    return frame().paneKind(0) == KindItem && frame().paneKind(1) == 0;
}

bool CViewItem::itemReadable(const Item& item) const
{
    if (item.encrypted() == PROTECTION_NONE)
        return true;
    const DataLib& archive = document().archive();
    // A protected item needs all three: it is not itself in the locked state, the archive holds a
    // password and the archive is not locked.
    return item.encrypted() != PROTECTION_LOCKED && !archive.currentPassword().isEmpty() && !archive.isLocked();
}

bool CViewItem::lockNoticeShown() const
{
    // isHidden tells whether the notice itself was hidden. isVisible would also be false while the
    // whole view is out of its pane, and layout would then take the notice for absent.
    return !m_notice->isHidden();
}

void CViewItem::setEditMode(bool on)
{
    // Three places hold the mode: this view, the selection and the document. Changing it through
    // this method keeps them the same.
    m_editMode = on;
    document().selection().setShownItemEditing(on);
    document().setEditing(on);
}

void CViewItem::showLockNotice(bool shown)
{
    document().selection().setShownItemLocked(shown);
    if (shown) {
        m_notice->setText(translate(u"STR_SHOWLOCK_ITEMLOCK"));
        m_notice->setColours(static_cast<uint32_t>(document().settings().number(CSettings::ColorTextEncrypt)), kWhite);
        m_notice->adjustSize();
        m_notice->move(width() / 2 - m_notice->width() / 2, height() / 2 - m_notice->height() / 2);
        m_notice->show();
    } else {
        m_notice->hide();
    }
}

// --- lifecycle -------------------------------------------------------------

void CViewItem::onInitialUpdate()
{
    // The item shown until now keeps what was typed into it.
    if (m_editMode)
        commitEdits();
    CKestrovaDoc::Selection& s = document().selection();
    // Until updateView sets this again, positionControls leaves the rows alone, as m_set may still
    // describe the item shown before.
    m_prepared = false;
    m_passwordsShown = false;
    m_hasPasswordFields = false;
    setEditMode(false);
    m_position = 0;
    m_showAfterPositioning = true;
    destroyRows();
    // From here on currentItem finds the new item. The commit at the top has to come first, or
    // text typed for the old item would be written to this one.
    s.setShownItemId(s.treeNodeKind() == CKestrovaDoc::NodeItem ? s.treeNodeId() : 0);
    s.setShownItemUnsaved(false);
    setBackgroundColour(kWhite, false);
    // The notice goes up first and comes down once the item proves readable; the early returns for
    // an unreadable item leave it standing.
    showLockNotice(true);

    // The splitter's first initial update comes while the view is being
    // made, before the tree's own for the selection: that one asks for the
    // password and plays the sound.
    const bool quiet = !m_initialisedOnce;
    m_initialisedOnce = true;
    m_soundDue = false;

    Item* item = currentItem();
    if (item == nullptr) {
        showLockNotice(false);
        m_prepared = true;
        applyScrollBar();
        update();
        return;
    }
    s.setShownItemPlacement(item->fieldDisplay());
    if (!itemReadable(*item)) {
        // No password dialog during the first update or while no pane shows the view. The sound is
        // noted as due, and updateView plays it once the item can be read.
        if (quiet || !paneShowsView()) {
            m_soundDue = true;
            applyScrollBar();
            return;
        }
        CPasswordDlg dialog(document().archive(), document().language(), document().dialogParent());
        if (CPrompt::exec(dialog) != QDialog::Accepted) {
            m_soundDue = true;
            m_total = 0;
            applyScrollBar();
            return;
        }
        // Refreshed before the signal goes out, so that a receiver that reads the list of
        // protected entries finds the new state.
        document().refreshProtectedIds();
        emit document().lockStateChanged();
        // The sound is played at the end of this method; a mark left standing would make
        // updateView play it as well.
        m_soundDue = false;
        // The dialog ran its own event loop and the signal ran other code, so the pointer from
        // before may no longer hold.
        item = currentItem();
        if (item == nullptr)
            return;
    }
    showLockNotice(false);
    updateView();
    if (!quiet && itemReadable(*item))
        document().playItemSound(*item);
}

void CViewItem::onUpdate(CPaneView* sender)
{
    (void)sender;
    if (!paneShowsView())
        return;
    updateView();
}

void CViewItem::relayout()
{
    updateView();
}

void CViewItem::onPaneHidden()
{
    // The edit mode itself stays on: when a pane shows the item again, updateView builds the edit
    // controls from the values stored now.
    if (m_editMode)
        commitEdits();
}

void CViewItem::updateView()
{
    // Ends in one of three states: no item, with an empty pane in the general background colour;
    // an item that cannot be read, with the notice on white; or an item with its rows built. The
    // first two also reset the content height, so that no scroll bar is left from an earlier item.
    CKestrovaDoc::Selection& s = document().selection();
    m_prepared = true;
    Item* item = currentItem();
    if (item == nullptr) {
        destroyRows();
        showLockNotice(false);
        setBackgroundColour(static_cast<uint32_t>(document().settings().number(CSettings::ColorBackGround)), false);
        m_contentHeight = 0;
        positionControls();
        update();
        return;
    }
    s.setShownItemPlacement(item->fieldDisplay());
    if (!itemReadable(*item)) {
        // Whatever was typed goes in before the content is taken away.
        if (m_editMode && s.shownItemUnsaved())
            commitEdits();
        destroyRows();
        m_hasPasswordFields = false;
        setBackgroundColour(kWhite, false);
        showLockNotice(true);
        m_soundDue = true;
        m_contentHeight = 0;
        m_total = 0;
        m_position = 0;
        applyScrollBar();
        update();
        return;
    }
    // Edits still in the controls go into the item before they are rebuilt.
    if (m_editMode && s.shownItemUnsaved())
        commitEdits();
    // Fetched again, since a commit may have run the tree's update in between.
    item = currentItem();
    if (item == nullptr)
        return;
    prepareDisplaySet(*item);
    showLockNotice(false);
    setBackgroundColour(m_set.backgroundColour, false);
    // Reached when an item that could not be read before now can. The mark is cleared before
    // playing, so later rebuilds of the same item stay silent; an unprotected item gets no sound
    // here.
    if (m_soundDue) {
        m_soundDue = false;
        if (item->encrypted() != PROTECTION_NONE)
            document().playItemSound(*item);
    }
    // A request to open one particular item for editing, used up once it is met. It has to be
    // settled before build, which picks its controls by the edit mode.
    if (m_editNextId != 0 && item->id() == m_editNextId) {
        m_editNextId = 0;
        setEditMode(true);
    }
    build();
    update();
}

void CViewItem::onLockStateChanged()
{
    // Locking means the person has gone: an item that stays on screen (one
    // without protection) shows its passwords masked again, and an edit in
    // progress (where passwords stand in clear) is stored and left.
    if (m_closing || !document().isArchiveLocked() || (!m_passwordsShown && !m_editMode))
        return;
    if (m_editMode)
        commitEdits();
    // Both are switched off before updateView, which then builds read-only rows with masked
    // passwords. Without a pane that shows the view the rebuild waits for the next update.
    m_passwordsShown = false;
    setEditMode(false);
    if (paneShowsView())
        updateView();
}

void CViewItem::toggleEditMode()
{
    // Cannot be left to updateView: its own commit runs only in edit mode, and by then the mode
    // has already been switched off.
    if (m_editMode)
        commitEdits();
    setEditMode(!m_editMode);
    updateView();
}

void CViewItem::setPasswordsShown(bool shown)
{
    m_passwordsShown = shown;
    // Showing or masking means other texts in the controls, so the rows are rebuilt as a whole.
    // Painting is held back meanwhile, to avoid flicker from rows that vanish and return.
    setUpdatesEnabled(false);
    updateView();
    setUpdatesEnabled(true);
    update();
}

// --- the display set -----------------------------------------------------------

void CViewItem::prepareDisplaySet(Item& item)
{
    // Filled as a local and moved into m_set at the end, so the old set stays whole until the new
    // one is complete.
    ItemDisplaySet set;
    // A placement outside the known range falls back to labels on the left, so the layout code
    // always finds one of its cases.
    set.placement =
        item.fieldDisplay() >= LABELS_LEFT && item.fieldDisplay() <= LABELS_ABOVE ? item.fieldDisplay() : LABELS_LEFT;
    const FontSpec labelDescription = item.labelFont();
    const FontSpec valueDescription = item.valueFont();
    const FontChoice label = fontOf(labelDescription, false);
    const FontChoice value = fontOf(valueDescription, false);
    const FontChoice password = fontOf(valueDescription, true);
    set.labelFont = label.font;
    set.labelHeight = label.height;
    set.valueFont = value.font;
    set.valueHeight = value.height;
    set.passwordFont = password.font;
    QFont title(QStringLiteral("Tahoma"));
    title.setWeight(QFont::Bold);
    set.titleFont = fittedFont(title, 16);
    set.labelColour = static_cast<uint32_t>(labelDescription.colour) & 0xFFFFFFu;
    set.valueColour = static_cast<uint32_t>(valueDescription.colour) & 0xFFFFFFu;
    set.backgroundColour = static_cast<uint32_t>(item.backgroundColour()) & 0xFFFFFFu;
    set.itemName = toQString(item.name());
    // An item whose form cannot be found gets no fields, and so no rows.
    if (const Form* form = document().archive().formById(item.form())) {
        for (const auto& field : form->fields()) {
            ItemDisplaySet::FieldInfo info;
            info.id = field->id();
            info.type = field->type();
            info.name = toQString(field->name());
            // A field that asks for no lines still gets one; later code multiplies by this number
            // and compares with it.
            info.lines = std::max(1, static_cast<int>(field->shownLines()));
            for (const DLString& choice : field->predefinedValues())
                info.choices.append(toQString(choice));
            set.fields.push_back(std::move(info));
        }
    }
    const QFontMetrics metrics(set.labelFont);
    // The label column is sized by the longest name in the label font plus 15 pixels: names 60 and
    // 95 wide give 110. positionControls takes this as the upper limit of the column.
    int widest = 0;
    for (const auto& field : set.fields)
        widest = std::max(widest, metrics.horizontalAdvance(field.name));
    m_widestLabel = widest + 15;
    m_set = std::move(set);
}

// --- build ---------------------------------------------------------------------------

void CViewItem::destroyRows()
{
    const bool was = m_building;
    // Signals sent by controls while they are deleted must not mark the item as edited. The old
    // value is put back at the end because build and the destructor call this as part of their own
    // work.
    m_building = true;
    m_rows.clear();
    delete m_title.data();
    m_title = nullptr;
    m_building = was;
}

void CViewItem::build()
{
    destroyRows();
    m_building = true;
    m_hasPasswordFields = false;
    Item* item = currentItem();
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const bool sideBySide = d.placement == LABELS_LEFT || d.placement == LABELS_RIGHT;
    // Beside each other, the lower of label and value is moved down to the middle of the taller
    // one. With a label of 16 and a value of 24 the label moves by 12 - 8 = 4 and the value by 0.
    // For labels above the value, or none, both offsets are 0.
    const int labelOffset = sideBySide ? std::max(0, vH / 2 - lH / 2) : 0;
    const int valueOffset = sideBySide ? std::max(0, lH / 2 - vH / 2) : 0;

    // Remembered from the moment of building, because paintEvent must draw the line under the
    // title that was made then, even if the panes have changed since.
    m_fullScreenBuilt = isFullScreen();
    if (m_fullScreenBuilt) {
        if (m_editMode) {
            auto* title = new CEditMy(this);
            markControl(title, kTitleEditId, 0);
            title->setFont(d.titleFont);
            title->lineEdit()->setFont(d.titleFont);
            title->setAlignment(Qt::AlignHCenter);
            title->setText(d.itemName);
            title->setRaisePanel(true);
            connect(title, &CEditMy::textChanged, this, &CViewItem::onControlChanged);
            watchValueControl(title);
            m_title = title;
        } else {
            auto* title = new CColorStatic(d.itemName, this);
            title->setObjectName(QStringLiteral("itemTitle"));
            title->setFont(d.titleFont);
            title->setAlignment(Qt::AlignCenter);
            title->setColours(CColorStatic::kKeepDefault, refFromColour(QApplication::palette().color(QPalette::Base)));
            m_title = title;
        }
        // Width 0 is a placeholder until positionControls knows the client width and shows the
        // title.
        m_title->setGeometry(0, 0, 0, kTitleHeight);
        m_title->hide();
    }

    // y is the running top of the next row, counted from the top of the content as if nothing were
    // scrolled. placeRows takes the scroll position off later, so scrolling needs no rebuild.
    int y = m_fullScreenBuilt ? 21 : 5;
    if (item != nullptr) {
        for (const ItemDisplaySet::FieldInfo& field : d.fields) {
            ItemViewRow row;
            row.fieldId = field.id;
            row.fieldType = field.type;
            if (d.placement != LABELS_NONE) {
                // The label has this view as its parent but is owned by the row: dropping the row
                // deletes it, and Qt then takes it off the parent's list.
                auto label = std::make_unique<CColorStatic>(field.name, this);
                markControl(label.get(), kLabelId, field.id);
                label->setFont(d.labelFont);
                label->setWordWrap(false);
                label->setColours(d.labelColour, d.backgroundColour, false);
                label->hide();
                row.label = std::move(label);
                row.labelText = field.name;
                row.labelTop = y + labelOffset;
            }
            if (field.type == FIELD_PASSWORD)
                m_hasPasswordFields = true;
            // The value as it was when the control was made. commitEdits compares the control with
            // it, and copying a masked password reads it.
            row.builtValue = toQString(item->valueText(field.id));
            // The value starts under the label's line, with 2 pixels between them.
            if (d.placement == LABELS_ABOVE)
                y += lH + 2;
            if (m_editMode) {
                // These methods add to m_rows themselves, because a radio field makes one row for
                // each choice.
                buildEditRows(field, row, y, valueOffset);
            } else {
                bool keep = true;
                buildViewRow(*item, field, row, y, valueOffset, keep);
                if (keep)
                    m_rows.push_back(std::move(row));
            }
        }
    }
    // The last row has already added its gap, so this is where a further row would begin.
    m_contentHeight = y;
    m_showAfterPositioning = true;
    // Cleared before positioning, so that the controls report changes from now on.
    m_building = false;
    positionControls();
}

void CViewItem::buildViewRow(Item& item, const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y,
                             int valueOffset, bool& keep)
{
    // A view-mode row that ends with keep false is not stored by build, and its label goes with
    // it.
    switch (field.type) {
    case FIELD_IMAGE: buildViewPicture(item, field, row, y, valueOffset, keep); break;
    case FIELD_CHECKBOX: buildViewCheckBox(field, row, y, valueOffset); break;
    default: buildViewText(field, row, y, valueOffset, keep); break;
    }
}

// No value control: without labels the row goes, otherwise it keeps its
// label and its height.
void CViewItem::skipEmptyValue(int advance, int& y, bool& keep) const
{
    if (m_set.placement == LABELS_NONE) {
        keep = false;
        return;
    }
    y += advance;
}

// A picture field shows its picture; one that cannot be read is reported.
void CViewItem::buildViewPicture(Item& item, const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y,
                                 int valueOffset, bool& keep)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const QString& value = row.builtValue;
    std::unique_ptr<CPictureBitmap> picture;
    // Starts as not found, so a field without a stored file is treated as empty. The message below
    // is for the other errors, those of reading or decoding.
    int rc = DL_NOT_FOUND;
    const FieldValue* stored = item.findValue(field.id);
    if (stored != nullptr && stored->fileId() != 0) {
        ByteBuffer bytes;
        rc = item.fieldFileData(field.id, bytes);
        if (rc == DL_OK) {
            picture = std::make_unique<CPictureBitmap>(value);
            rc = picture->decode(bytes.data(), bytes.size());
        }
    }
    if (rc != DL_OK && rc != DL_NOT_FOUND)
        CPrompt::message(document().dialogParent(), QMessageBox::Warning,
                         QStringLiteral("error during getFileAsImage. error number: %1").arg(rc));
    if (rc != DL_OK) {
        // With labels above, y has already moved past the label line, so the value's own height is
        // enough; beside each other the taller of the two counts.
        skipEmptyValue(d.placement == LABELS_ABOVE ? vH + 10 : tall + 10, y, keep);
        return;
    }
    auto* control = new CPictureStatic(this);
    markControl(control, kPictureId, field.id);
    // The sizes are taken before the picture is moved into the control, as the pointer is empty
    // afterwards.
    row.pictureWidth = picture->width();
    row.pictureHeight = picture->height();
    control->setPicture(std::move(picture));
    control->hide();
    row.value.reset(control);
    row.controlId = kPictureId;
    row.valueTop = y + valueOffset;
    row.valueHeight = row.pictureHeight;
    // Room for the picture at its natural height. placeRows draws the rows below nearer when a
    // narrow column makes the picture smaller.
    y += std::max(row.pictureHeight, tall) + 10;
}

void CViewItem::buildViewCheckBox(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const QString& value = row.builtValue;
    auto* box = new CColorButton(CColorButton::CheckBox, this);
    markControl(box, kCheckId, field.id);
    box->setAutomatic(false);
    box->setChecked(value == QStringLiteral("1"));
    box->setColours(d.valueColour, d.backgroundColour, false);
    box->hide();
    row.value.reset(box);
    row.controlId = kCheckId;
    // The middle of the taller of label and value. Label 24 and value 16 beside each other give an
    // offset of 4, so c is 24 and the box starts at y + 12 - 7 = y + 5; its 15 pixels then lie
    // around y + 12.
    const int c = valueOffset != 0 ? lH : vH;
    row.valueTop = y + c / 2 - 7;
    row.valueHeight = 15;
    watchValueControl(box);
    y += tall + 10;
}

// A text field: its text, the current code of a one-time code, or the
// mask of a password not shown.
void CViewItem::buildViewText(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset,
                              bool& keep)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const QString& value = row.builtValue;
    const bool password = field.type == FIELD_PASSWORD;
    // Recognised by the value and not by a field type of its own. The test comes before the
    // password mask, so a code in a password field is shown even while passwords are masked.
    if ((field.type == FIELD_TEXTBOX || password) && OneTimeCode::isOtpUri(value.toStdString())) {
        // The code, not the URI (which holds the secret).
        auto* code = new COneTimeCodeView(value, d.valueFont, this);
        markControl(code, kOtpId, field.id);
        code->setToolTip(translate(u"STR_OTP_COPY_HINT"));
        code->hide();
        row.value.reset(code);
        row.controlId = kOtpId;
        row.lineCount = 1;
        row.valueTop = y + valueOffset;
        // The ring or the label may need more height than the value font gives, and the rows below
        // have to start under it.
        row.valueHeight = std::max(vH, code->sizeHint().height());
        watchValueControl(code);
        y += std::max(row.valueHeight, tall) + 10;
        return;
    }
    if (password && !m_passwordsShown) {
        // Five asterisks whatever the length, so the mask gives nothing away about the password.
        // The test for an empty value comes later, so an empty password shows the mask too.
        CEditMy* text =
            makeReadOnlyText(this, QStringLiteral("*****"), d.passwordFont, 1, d.valueColour, d.backgroundColour);
        markControl(text, kTextId, field.id);
        text->hide();
        row.value.reset(text);
        row.controlId = kTextId;
        row.lineCount = 1;
        row.valueTop = y + valueOffset;
        row.valueHeight = vH;
        watchValueControl(text);
        y += tall + 10;
        return;
    }
    if (value.isEmpty()) {
        skipEmptyValue(tall + 10, y, keep);
        return;
    }
    CEditMy* text =
        makeReadOnlyText(this, forDisplay(value), d.valueFont, field.lines, d.valueColour, d.backgroundColour);
    // A password shown in the clear stays out of the primary selection.
    text->setSecret(password);
    markControl(text, kTextId, field.id);
    text->hide();
    row.value.reset(text);
    row.controlId = kTextId;
    row.lineCount = field.lines;
    row.valueTop = y + valueOffset;
    row.valueHeight = vH;
    watchValueControl(text);
    // Counts one line, however many the field has. placeRows knows the column's width, finds out
    // how many lines are shown and moves the rows below by the rest.
    y += tall + 10;
}

void CViewItem::buildEditRows(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset)
{
    // The usual top of the control. A check box replaces it with its own, and radio buttons set it
    // for each button.
    row.valueTop = y + valueOffset;
    switch (field.type) {
    case FIELD_TEXTBOX:
    case FIELD_PASSWORD: buildTextEdit(field, row, y); break;
    case FIELD_CHECKBOX: buildCheckBoxEdit(field, row, y, valueOffset); break;
    case FIELD_COMBOBOX: buildComboEdit(field, row, y); break;
    // Returns instead of leaving the switch: the rows are already in m_rows, and the push below
    // would add one more.
    case FIELD_RADIOBUTTON: buildRadioEdits(field, row, y, valueOffset); return;
    case FIELD_IMAGE: buildPictureEdit(field, row, y); break;
    default:
        // A type without a control keeps its label and its place.
        y += std::max(m_set.labelHeight, m_set.valueHeight) + 10;
        break;
    }
    m_rows.push_back(std::move(row));
}

// A text or password field: a line or a box of lines; a password field also
// gets the generator's button.
void CViewItem::buildTextEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const QString value = forDisplay(row.builtValue);
    auto* edit = new CEditMy(this, field.lines >= 2);
    markControl(edit, kEditId, field.id);
    edit->setSecret(field.type == FIELD_PASSWORD);
    edit->setFont(d.valueFont);
    if (QLineEdit* line = edit->lineEdit()) {
        line->setFont(d.valueFont);
    } else if (QPlainTextEdit* plain = edit->plainTextEdit()) {
        plain->setFont(d.valueFont);
        plain->document()->setDocumentMargin(1);
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab leads on to the next control, as it does from a one-line edit, instead of going into
        // the text.
        plain->setTabChangesFocus(true);
    }
    edit->setText(value);
    if (QLineEdit* line = edit->lineEdit())
        line->setCursorPosition(0);
    edit->setRaisePanel(true);
    edit->hide();
    connect(edit, &CEditMy::textChanged, this, &CViewItem::onControlChanged);
    watchValueControl(edit);
    row.value.reset(edit);
    row.controlId = kEditId;
    row.lineCount = field.lines;
    // Three lines of 16 give 50. placeRows makes the control 4 higher, 54, and y goes on by 50 + 6
    // = 56, which leaves 2 pixels to the next row. The three numbers belong together.
    row.valueHeight = row.lineCount * vH + 2;
    if (field.type == FIELD_PASSWORD) {
        auto button = std::make_unique<QToolButton>(this);
        button->setObjectName(QStringLiteral("generate_%1").arg(field.id));
        button->setText(QStringLiteral("\u2684")); // a die
        button->setToolTip(translate(u"ID_MENU_EDIT_GENERATEPASSWORD").remove(QLatin1Char('&')));
        button->setFocusPolicy(Qt::TabFocus);
        button->hide();
        // The button and the edit are deleted with the row, one after the other; the guarded
        // pointer turns null if the edit goes first.
        QPointer<CEditMy> target(edit);
        connect(button.get(), &QToolButton::clicked, this, [this, target] {
            if (target != nullptr)
                generatePasswordFor(target);
        });
        row.generate = std::move(button);
    }
    y += std::max(row.valueHeight, lH) + 6;
}

// A check box.
void CViewItem::buildCheckBoxEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const QString value = forDisplay(row.builtValue);
    auto* box = new CColorButton(CColorButton::CheckBox, this);
    markControl(box, kCheckId, field.id);
    box->setChecked(value == QStringLiteral("1"));
    box->setColours(d.valueColour, d.backgroundColour, false);
    box->hide();
    // clicked comes from the user's action and not from setChecked, so filling the control does
    // not count as an edit.
    connect(box, &QAbstractButton::clicked, this, &CViewItem::onControlChanged);
    watchValueControl(box);
    row.value.reset(box);
    row.controlId = kCheckId;
    const int c = valueOffset != 0 ? lH : vH;
    row.valueTop = y + c / 2 - 7;
    row.valueHeight = 15;
    y += tall + 10;
}

// A combo box: the first choice that begins with the value is selected.
void CViewItem::buildComboEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const QString value = forDisplay(row.builtValue);
    auto* combo = new QComboBox(this);
    markControl(combo, kComboId, field.id);
    combo->setFont(d.valueFont);
    combo->addItems(field.choices);
    // As many choices as fit into the open list's height: with a value height of 16 that is 150 /
    // 20 = 7, and at least 1 for very tall fonts.
    combo->setMaxVisibleItems(std::max(1, kOpenListHeight / std::max(1, vH + 4)));
    // The first choice that begins with the value (ignoring case).
    int selected = -1;
    if (!value.isEmpty()) {
        for (int i = 0; i < field.choices.size(); ++i) {
            // With the value "re" and the choices "Green", "Red" and "Reed" the loop stops at
            // "Red". An empty value is kept out above, since every text begins with it.
            if (field.choices[i].startsWith(value, Qt::CaseInsensitive)) {
                selected = i;
                break;
            }
        }
    }
    combo->setCurrentIndex(selected);
    combo->hide();
    // Connected after the selection was set, so the first selection does not mark the item as
    // edited.
    connect(combo, &QComboBox::currentIndexChanged, this, &CViewItem::onControlChanged);
    watchValueControl(combo);
    row.value.reset(combo);
    row.controlId = kComboId;
    row.valueHeight = vH;
    y += tall + 10;
}

// Radio buttons: one row a choice, the first in the field's row; the
// rows go into m_rows here.
void CViewItem::buildRadioEdits(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const QString value = forDisplay(row.builtValue);
    // Without choices there is no button to make; the row stays for its label and takes one line.
    if (field.choices.isEmpty()) {
        y += tall + 10;
        m_rows.push_back(std::move(row));
        return;
    }
    auto group = std::make_unique<QButtonGroup>();
    group->setExclusive(true);
    // The group moves into m_rows together with the first row. Moving the owner leaves the group
    // object where it is, so this pointer stays good for the buttons still to come.
    QButtonGroup* shared = group.get();
    row.group = std::move(group);
    for (int i = 0; i < field.choices.size(); ++i) {
        ItemViewRow buttonRow;
        // The first button shares the row that holds the field's label and the group; each further
        // choice gets a row of its own without a label.
        ItemViewRow& target = i == 0 ? row : buttonRow;
        target.fieldId = field.id;
        target.fieldType = field.type;
        target.builtValue = row.builtValue;
        // Every button sits at the running y plus the value offset, so
        // the buttons keep their vH + 3 spacing whatever the offset.
        target.valueTop = y + valueOffset;
        auto* button = new CColorButton(CColorButton::RadioButton, field.choices[i], this);
        markControl(button, kRadioId, field.id);
        // Auto-exclusive buttons shut out each other when they share a parent, and the buttons of
        // each radio field have this view as parent. Exclusion is left to the field's group, so a
        // choice in one field does not clear another.
        button->setAutoExclusive(false);
        button->setFont(d.valueFont);
        button->setColours(d.valueColour, d.backgroundColour, false);
        // Needs the exact text, unlike the combo box. A value that matches no choice leaves all
        // buttons unchecked, and commitEdits then writes nothing for the field.
        button->setChecked(field.choices[i] == value);
        shared->addButton(button);
        button->hide();
        connect(button, &QAbstractButton::clicked, this, &CViewItem::onControlChanged);
        watchValueControl(button);
        target.value.reset(button);
        target.controlId = kRadioId;
        target.valueHeight = vH + 3;
        // With a value height of 16 the buttons stand 19 apart, so three choices take 57 and the
        // gap after the last adds 10.
        y += vH + 3;
        m_rows.push_back(std::move(target));
    }
    y += 10;
}

// A picture field: its file name and the bar that picks, exports or
// clears the picture.
void CViewItem::buildPictureEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const QString value = forDisplay(row.builtValue);
    auto* box = new CEditMy(this);
    markControl(box, kPictureId, field.id);
    box->setFont(d.valueFont);
    box->lineEdit()->setFont(d.valueFont);
    box->setText(value);
    // The name cannot be typed. The bar beside it is handed this edit and the identifiers of item
    // and field.
    box->setReadOnly(true);
    box->setColours(0x000000, kWhite);
    box->hide();
    connect(box, &CEditMy::textChanged, this, &CViewItem::onControlChanged);
    watchValueControl(box);
    auto bar = std::make_unique<CImageFieldBar>(document(), document().selection().shownItemId(), field.id, box,
                                                d.backgroundColour, this);
    bar->hide();
    connect(bar.get(), &CImageFieldBar::pictureChanged, this, &CViewItem::onControlChanged);
    row.value.reset(box);
    row.extra = std::move(bar);
    row.controlId = kPictureId;
    row.valueHeight = vH + 4;
    // The edit is vH + 4 high, so at a height of 16 it ends at 20 and the next row starts at 22,
    // unless the label is taller.
    y += tall + 6;
}

// --- positioning ---------------------------------------------------------------------

void CViewItem::resizeEvent(QResizeEvent* event)
{
    CFormViewBase::resizeEvent(event);
    positionControls();
}

void CViewItem::positionControls()
{
    if (!m_notice->isHidden())
        m_notice->move(width() / 2 - m_notice->width() / 2, height() / 2 - m_notice->height() / 2);
    m_vbar->setGeometry(width() - m_scrollBarWidth, 0, m_scrollBarWidth, height());
    // The title spans up to the bar, or the whole width when the bar is hidden.
    const int clientWidth = width() - (m_vbar->isHidden() ? 0 : m_scrollBarWidth);
    if (m_title != nullptr) {
        m_title->setGeometry(0, -m_position, clientWidth, kTitleHeight);
        if (m_showAfterPositioning)
            m_title->show();
    }
    // Showing the bar or sizing the controls can lead back here through events; the flag turns
    // such a call away until this pass is done.
    if (!m_prepared || m_inLayout)
        return;
    m_inLayout = true;

    // The bar's width is left out even while the bar is hidden, so the columns do not jump when it
    // appears.
    const int W = width() - m_scrollBarWidth;
    const int L = m_widestLabel;
    int K = std::min(L, 40);
    const int Q = W / 4;
    switch (m_set.placement) {
    case LABELS_RIGHT: {
        const int W2 = W - 5;
        const int T = 3 * Q;
        // Labels on the right: with W 400 and a widest label of 110, W2 is 395, T is 300 and H
        // starts at 355. That is past T, so H becomes max(285, 300) = 300: the value gets 285
        // pixels from 5 on, and the label 95 from 300 on.
        int H = W2 - K;
        if (H >= T)
            H = std::max(W2 - L, T);
        m_valueX = 5;
        m_valueWidth = H - 15;
        m_labelX = H;
        m_labelWidth = W2 - H;
        break;
    }
    case LABELS_NONE:
        m_valueX = 5;
        m_valueWidth = W - 10;
        m_labelX = 5;
        m_labelWidth = 0;
        break;
    case LABELS_ABOVE:
        m_labelX = 5;
        m_labelWidth = W - 10;
        m_valueX = 15;
        m_valueWidth = W - 20;
        break;
    default:
        // Labels on the left: the column is as wide as the widest label but at most a quarter of
        // the width, and in a narrow pane at least the smaller of that label and 40. W 400 and a
        // widest label of 110 give K = 100, so the label is 95 wide and the value starts at 110
        // with 285.
        if (K < Q)
            K = std::min(Q, L);
        m_labelX = 5;
        m_labelWidth = K - 5;
        m_valueX = K + 10;
        m_valueWidth = W - K - 15;
        break;
    }

    const bool show = m_showAfterPositioning;
    // The rows have to be placed before the total is known, as the correction comes from wrapped
    // lines and narrowed pictures.
    int correction = placeRows(show);
    const int panel = static_cast<int>(QGuiApplication::inputMethod()->keyboardRectangle().height());
    // While editing, the input panel's height is added, so that the last rows can be scrolled
    // clear of the panel. The rows then have fixed heights and need no correction.
    m_total = m_contentHeight + (m_editMode ? panel : correction);
    m_page = height();
    const int before = m_position;
    applyScrollBar();
    // applyScrollBar pulls the position back when the content has become shorter, and the rows
    // then stand at the wrong height. The second pass places them again; showing them was done by
    // the first.
    if (m_position != before)
        correction = placeRows(false);
    (void)correction;
    if (m_title != nullptr)
        m_title->setGeometry(0, -m_position, width() - (m_vbar->isHidden() ? 0 : m_scrollBarWidth), kTitleHeight);
    m_inLayout = false;
    m_showAfterPositioning = false;
    update();
}

void CViewItem::fitLabel(ItemViewRow& row)
{
    CColorStatic& label = *row.label;
    const int room = label.contentsRect().width();
    // Cut from the full name kept in the row and not from the text on the label, so a label that
    // was shortened gets its whole name back when the column widens.
    const QString shown = label.fontMetrics().elidedText(row.labelText, Qt::ElideRight, std::max(0, room));
    if (label.text() != shown)
        label.setText(shown);
    // The full name appears as a tip when it was cut; otherwise an old tip is removed.
    const QString tip = shown == row.labelText ? QString() : row.labelText;
    if (label.toolTip() != tip)
        label.setToolTip(tip);
}

int CViewItem::placeRows(bool show)
{
    const ItemDisplaySet& d = m_set;
    const int lH = d.labelHeight;
    const int vH = d.valueHeight;
    const int tall = std::max(lH, vH);
    const int pos = m_position;
    int correction = 0;
    for (ItemViewRow& row : m_rows) {
        // The correction gathered from the rows above moves this one: down for texts of several
        // lines, up for pictures that were made smaller. Edit controls have their heights from
        // build and do not move.
        const int shift = m_editMode ? 0 : correction;
        if (row.label) {
            row.label->setGeometry(m_labelX, row.labelTop + shift - pos, std::max(0, m_labelWidth), lH);
            fitLabel(row);
            if (show)
                row.label->show();
        }
        QWidget* value = row.value.get();
        if (value == nullptr)
            continue;
        const int top = row.valueTop + shift - pos;
        const int vw = std::max(0, m_valueWidth);
        switch (row.controlId) {
        case kEditId:
            if (row.generate) {
                // The generator's button at the right end of the value column.
                const int side = std::max(16, std::min(row.valueHeight + 4, 28));
                // With one line of 16 the row's height is 18, so the button is 22 wide. The edit
                // then gets vw - 24, which leaves 2 pixels between them.
                value->setGeometry(m_valueX, top, std::max(0, vw - side - 2), row.valueHeight + 4);
                row.generate->setGeometry(m_valueX + vw - side, top, side, row.valueHeight + 4);
                if (show)
                    row.generate->show();
            } else {
                value->setGeometry(m_valueX, top, vw, row.valueHeight + 4);
            }
            break;
        case kOtpId: value->setGeometry(m_valueX, top, vw, row.valueHeight); break;
        case kCheckId: value->setGeometry(m_valueX, top, 15, 15); break;
        case kComboId:
            // The closed list is one line high; its open list holds the rest.
            value->setGeometry(m_valueX, top, vw, std::min(kOpenListHeight, vH + 6));
            break;
        case kRadioId: value->setGeometry(m_valueX, top, vw, row.valueHeight); break;
        case kPictureId:
            if (m_editMode) {
                // The edit ends 66 before the right end of the column and the bar starts 61 before
                // it, which leaves a gap of 5.
                value->setGeometry(m_valueX, top, std::max(0, vw - 66), row.valueHeight);
                if (row.extra) {
                    row.extra->setGeometry(m_valueX + vw - 61, top + 1, CImageFieldBar::kWidth,
                                           CImageFieldBar::kHeight);
                    if (show)
                        row.extra->show();
                }
            } else if (vw < row.pictureWidth && vw > 0) {
                const float ratio = static_cast<float>(row.pictureWidth) / static_cast<float>(vw);
                // Width and height shrink by the same ratio: a picture of 800 by 600 in a column
                // of 400 has the ratio 2 and is shown 300 high. The rows below then move up by
                // 300.
                const int h = std::max(0, static_cast<int>(static_cast<float>(row.pictureHeight) / ratio));
                value->setGeometry(m_valueX, top, vw, h);
                // The build advanced by max(picture height, tall); the rows
                // below move by what the shown height changes of that, so a
                // picture lower than a line adds no gap.
                correction += std::max(h, tall) - std::max(row.pictureHeight, tall);
            } else {
                value->setGeometry(m_valueX, top, row.pictureWidth, row.pictureHeight);
            }
            break;
        case kTextId: {
            auto* text = static_cast<CEditMy*>(value);
            const int lines = std::max(1, row.lineCount);
            int shown = lines;
            if (QPlainTextEdit* plain = text->plainTextEdit()) {
                const int n = wrappedLineCount(plain->toPlainText(), plain->font(), vw - 1);
                // More lines than the field allows: the box keeps its full number of lines and
                // scrolls. Fewer: it shrinks to what the text needs, so no empty lines are shown.
                if (n > lines) {
                    plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                } else {
                    plain->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    shown = n;
                }
            } else {
                shown = 1;
            }
            value->setGeometry(m_valueX, top, vw, shown * vH);
            // build counted one line. A field of 5 lines with a text of 2 adds one line height
            // here, and a text of 8 adds four.
            correction += (shown - 1) * vH;
            break;
        }
        default: value->move(m_valueX, top); break;
        }
        if (show)
            value->show();
    }
    return m_editMode ? 0 : correction;
}

void CViewItem::applyScrollBar()
{
    m_page = height();
    // Rows have no place behind the lock notice, so there is nothing to scroll while it is up.
    const int total = m_notice->isHidden() ? m_total : 0;
    const bool needed = total > m_page && m_page > 0;
    const int maximum = std::max(0, total - m_page);
    // Keeps the position within the range: a total of 900 on a page of 600 allows 300, so a
    // position of 350 becomes 300. Callers compare before and after to see whether the rows must
    // be placed again.
    if (!needed)
        m_position = 0;
    else if (maximum < m_position)
        m_position = maximum;
    // Without this, setRange or setValue would call the valueChanged handler and start positioning
    // again from inside it.
    const QSignalBlocker blocker(m_vbar);
    m_vbar->setRange(0, needed ? maximum : 0);
    m_vbar->setPageStep(std::max(1, m_page));
    m_vbar->setValue(m_position);
    // True when the bar's state is the opposite of what is needed, so it is touched only on a
    // change.
    if (m_vbar->isHidden() == needed) {
        m_vbar->setVisible(needed);
        m_vbar->raise();
    }
}

void CViewItem::scrollTo(int position)
{
    const int maximum = std::max(0, m_total - m_page);
    // A hidden bar means that everything fits, so the one possible position is 0.
    const int target = std::clamp(position, 0, m_vbar->isHidden() ? 0 : maximum);
    if (target == m_position)
        return;
    m_position = target;
    {
        const QSignalBlocker blocker(m_vbar);
        // Brings the bar into line without its signal; the rows are placed once, by the call
        // below.
        m_vbar->setValue(m_position);
    }
    positionControls();
}

void CViewItem::scrollLines(int lines)
{
    scrollTo(m_position + lines * kLineStep);
}

void CViewItem::scrollPages(int pages)
{
    scrollTo(m_position + pages * std::max(1, m_page));
}

void CViewItem::wheelEvent(QWheelEvent* event)
{
    // A common wheel notch is 120, which gives 3 steps. Turning away from the user is positive and
    // has to lower the position, hence the minus sign below. Movements under 40 give 0 and go to
    // the base class.
    const int steps = event->angleDelta().y() / 40; // three lines a notch
    if (steps != 0 && !m_vbar->isHidden()) {
        scrollLines(-steps);
        event->accept();
        return;
    }
    CFormViewBase::wheelEvent(event);
}

void CViewItem::paintEvent(QPaintEvent* event)
{
    CFormViewBase::paintEvent(event);
    if (m_fullScreenBuilt && m_notice->isHidden() && m_title != nullptr) {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1));
        // The line belongs to the title, so it scrolls away with it.
        const int y = kTitleHeight - m_position;
        painter.drawLine(0, y, width() - (m_vbar->isHidden() ? 0 : m_scrollBarWidth), y);
    }
}

// --- edits ------------------------------------------------------------------------------

void CViewItem::onControlChanged()
{
    // Controls also report changes while build fills them; those are not edits.
    if (!m_building)
        document().selection().setShownItemUnsaved(true);
}

void CViewItem::commitEdits()
{
    CKestrovaDoc::Selection& s = document().selection();
    if (!s.shownItemUnsaved())
        return;
    // Cleared before the writes, so a commit called again while this one is running returns at
    // once.
    s.setShownItemUnsaved(false);
    Item* item = currentItem();
    if (item == nullptr || !itemReadable(*item))
        return;
    for (const ItemViewRow& row : m_rows) {
        const QWidget* control = row.value.get();
        if (control == nullptr || row.fieldId == 0)
            continue;
        QString text;
        bool write = true;
        switch (row.controlId) {
        case kEditId:
        case kPictureId:
            if (const auto* edit = qobject_cast<const CEditMy*>(control))
                text = edit->text();
            else
                write = false;
            break;
        case kComboId: {
            // A value that matches none of the choices leaves the list with no
            // selection, which the user cannot make: the item keeps its value
            // rather than losing it to an empty text.
            const auto* combo = static_cast<const QComboBox*>(control);
            write = combo->currentIndex() >= 0;
            text = combo->currentText();
            break;
        }
        case kCheckId: {
            // A value other than "1" shows unchecked. Left so, it stays as it
            // is (a text kept from before the field became a check box), not
            // "0".
            const bool checked = static_cast<const QAbstractButton*>(control)->isChecked();
            text = checked ? QStringLiteral("1") : QStringLiteral("0");
            write = checked != (row.builtValue == QStringLiteral("1")) || row.builtValue.isEmpty();
            break;
        }
        case kRadioId: {
            const auto* button = static_cast<const QAbstractButton*>(control);
            // Each button of the field has its own row, and the one that is checked supplies the
            // value.
            write = button->isChecked();
            text = button->text();
            break;
        }
        default: write = false; break;
        }
        // Only what differs from the value shown goes back: an untouched
        // field keeps its text exactly (line breaks included).
        if (!write || text == forDisplay(row.builtValue))
            continue;
        (void)item->setValue(row.fieldId, toDLString(text));
    }
    // Values written this far count as the item's own now.
    for (ItemViewRow& row : m_rows) {
        // Read back from the item and not taken from the control, so that the next commit compares
        // with what is really stored.
        if (row.fieldId != 0)
            row.builtValue = toQString(item->valueText(row.fieldId));
    }

    // The title is an edit in full-screen edit mode alone; otherwise the cast gives nullptr and
    // the name is left as it is.
    auto* title = qobject_cast<CEditMy*>(m_title.data());
    if (title != nullptr) {
        const QString name = title->text();
        // An empty name is passed over and the item keeps the old one. The rest is done only if
        // the name differs and the item accepted it.
        if (!name.isEmpty() && name != toQString(item->name()) && item->setName(toDLString(name)) == DL_OK) {
            m_set.itemName = name;
            CKestrovaDoc::PendingChange change;
            change.kind = CKestrovaDoc::ChangeChanged;
            change.objectId = item->id();
            change.objectKind = CKestrovaDoc::NodeItem;
            change.name = name;
            // Tells the tree which entry has a new name. It has to be set before the tree's update
            // and is taken back after it, so that a later update does not handle the same change
            // again.
            document().setPendingChange(change);
            if (!m_closing) {
                if (CViewTree* tree = frame().viewTree()) {
                    tree->onUpdate(this);
                    document().resetPendingChange();
                }
            }
        }
    }
}

void CViewItem::keepCaretVisible(bool panelShown)
{
    (void)panelShown;
    if (!m_editMode)
        return;
    QWidget* focus = QApplication::focusWidget();
    for (const ItemViewRow& row : m_rows) {
        auto* edit = qobject_cast<CEditMy*>(row.value.get());
        // The focus may lie on the line or text widget inside the edit, so inner widgets count as
        // well.
        if (edit == nullptr || focus == nullptr || (focus != edit && !edit->isAncestorOf(focus)))
            continue;
        // The caret's bottom in view coordinates: one line below the top of
        // a one-line edit; in a several-line edit the bottom of the caret as
        // the edit shows it, so that wrapped lines and the edit's own
        // scrolling count.
        int bottom = m_set.valueHeight + edit->y();
        if (QPlainTextEdit* plain = edit->plainTextEdit()) {
            const QRect caret = plain->cursorRect();
            bottom = plain->viewport()->mapTo(this, QPoint(0, caret.bottom() + 1)).y();
        }
        // Brings the caret to the middle of the view. With a height of 400, a caret bottom at 500
        // and a position of 100 the target is 400; the content moves by 300 and the caret's bottom
        // stands at 200. scrollTo stops earlier when the content ends.
        if (bottom > height())
            scrollTo(bottom + m_position - height() / 2);
        return;
    }
}

// --- copying values ----------------------------------------------------------------------

void CViewItem::watchValueControl(QWidget* control)
{
    control->setContextMenuPolicy(Qt::DefaultContextMenu);
    if (auto* edit = qobject_cast<CEditMy*>(control)) {
        // Installed after the edit's own filter, so seen first.
        if (QLineEdit* line = edit->lineEdit()) {
            line->installEventFilter(this);
        } else if (QPlainTextEdit* plain = edit->plainTextEdit()) {
            // Both are needed: keys go to the text edit, mouse events such as a right click to its
            // viewport.
            plain->installEventFilter(this);
            plain->viewport()->installEventFilter(this);
        }
        return;
    }
    control->installEventFilter(this);
}

QWidget* CViewItem::valueControlOf(QObject* watched) const
{
    // The watched object is often a widget inside a value control, so the search goes up through
    // the parents until it meets the title or a row's control. It ends at this view, with nullptr
    // for anything else.
    for (QObject* object = watched; object != nullptr && object != this; object = object->parent()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr)
            continue;
        if (widget == m_title.data())
            return widget;
        if (rowOf(widget) != nullptr)
            return widget;
    }
    return nullptr;
}

const CViewItem::ItemViewRow* CViewItem::rowOf(const QWidget* control) const
{
    for (const ItemViewRow& row : m_rows) {
        // The result points into m_rows and holds until the rows are next destroyed.
        if (row.value.get() == control)
            return &row;
    }
    return nullptr;
}

QString CViewItem::valueForCopy(const QWidget* control) const
{
    if (control == m_title.data()) {
        if (const auto* edit = qobject_cast<const CEditMy*>(control))
            return edit->text();
        // A title that is a plain label has the name from m_set.
        return m_set.itemName;
    }
    const ItemViewRow* row = rowOf(control);
    if (row == nullptr)
        return {};
    switch (row->controlId) {
    case kTextId:
        // A masked password copies the password itself.
        return forDisplay(row->builtValue);
    case kEditId:
    case kPictureId:
        if (const auto* edit = qobject_cast<const CEditMy*>(control))
            return edit->text();
        return forDisplay(row->builtValue);
    // The code at this moment, without the space that the label shows.
    case kOtpId: return static_cast<const COneTimeCodeView*>(control)->code();
    case kComboId: return static_cast<const QComboBox*>(control)->currentText();
    case kRadioId: return static_cast<const QAbstractButton*>(control)->text();
    case kCheckId:
        return static_cast<const QAbstractButton*>(control)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    default: return {};
    }
}

QMenu* CViewItem::createValueMenu(QWidget* control)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("valueMenu"));
    // One Copy: the selected text of an edit, else the whole value; either
    // leaves as a secret.
    auto* edit = qobject_cast<CEditMy*>(control);
    // Worked out when the menu opens and copied into the action below, so the action still has its
    // text if the rows are rebuilt while the menu is up.
    const QString value = edit != nullptr && edit->hasSelectedText() ? edit->selectedText() : valueForCopy(control);
    QAction* copyValue = menu->addAction(translate(u"ID_MENU_EDIT_COPY"));
    copyValue->setObjectName(QStringLiteral("copyValue"));
    copyValue->setEnabled(!value.isEmpty());
    connect(copyValue, &QAction::triggered, this, [value] { CSecretClipboard::instance().copy(value); });

    if (edit == nullptr)
        return menu;
    // The generator is offered where a row has its button, which means a password field in edit
    // mode.
    if (const ItemViewRow* row = rowOf(edit); row != nullptr && row->generate) {
        QAction* generate = menu->addAction(translate(u"ID_MENU_EDIT_GENERATEPASSWORD"));
        generate->setObjectName(QStringLiteral("generatePassword"));
        QPointer<CEditMy> target(edit);
        connect(generate, &QAction::triggered, this, [this, target] {
            if (target != nullptr)
                generatePasswordFor(target);
        });
    }
    frame().commands().setEditTarget(edit);
    menu->addSeparator();
    QMenu* edits = edit->createEditMenu(menu);
    QPointer<CEditMy> target(edit);
    for (QAction* action : edits->actions()) {
        const int command = action->data().toInt();
        // An action without data reads as command 0, so separators are told apart first and stay
        // in the menu.
        if (command == CEditMy::Copy && !action->isSeparator())
            continue; // the Copy on top does it
        if (command == CEditMy::Cut) {
            // Cut text leaves as a secret too.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [target, command] {
                if (target == nullptr || !target->hasSelectedText())
                    return;
                CSecretClipboard::instance().copy(target->selectedText());
                // Cut is a copy followed by clearing the selection; a read-only edit keeps its
                // text.
                if (command == CEditMy::Cut && !target->isReadOnly())
                    target->runCommand(CEditMy::Clear);
            });
        }
        menu->addAction(action);
    }
    return menu;
}

void CViewItem::generatePasswordFor(QWidget* control)
{
    auto* edit = qobject_cast<CEditMy*>(control);
    // The call can come from a button or from a menu that was opened earlier, so the mode and the
    // row are checked again.
    if (edit == nullptr || !m_editMode || rowOf(edit) == nullptr)
        return;
    CPasswordGeneratorDlg dialog(document(), CPasswordGeneratorDlg::ForField, document().dialogParent());
    if (CPrompt::exec(dialog) != QDialog::Accepted || dialog.password().isEmpty())
        return;
    // setText reports the change, which marks the item edited.
    edit->setText(dialog.password());
    edit->setFocus(Qt::OtherFocusReason);
}

bool CViewItem::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        if (QWidget* control = valueControlOf(watched)) {
            QMenu* menu = createValueMenu(control);
            // popup returns at once while the menu is still open, so the menu deletes itself when
            // it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool copy = key->matches(QKeySequence::Copy);
        const bool cut = key->matches(QKeySequence::Cut);
        if (copy || cut) {
            auto* edit = qobject_cast<CEditMy*>(valueControlOf(watched));
            if (edit != nullptr) {
                // Accepting the override makes Qt send the key on to the edit as a key press
                // instead of using it for a shortcut of the window. The copy itself happens at
                // that key press.
                if (event->type() == QEvent::ShortcutOverride) {
                    event->accept();
                    return true;
                }
                if (edit->hasSelectedText()) {
                    // The mask of a hidden password is never copied.
                    const ItemViewRow* row = rowOf(edit);
                    const bool maskShown = row != nullptr && row->controlId == kTextId &&
                                           row->fieldType == FIELD_PASSWORD && !m_passwordsShown;
                    if (!maskShown) {
                        CSecretClipboard::instance().copy(edit->selectedText());
                        if (cut && !edit->isReadOnly())
                            edit->runCommand(CEditMy::Clear);
                    }
                }
                // The key is used up even if nothing was copied; passed on, the edit would copy by
                // its own means, past the secret clipboard.
                return true;
            }
        }
    }
    return CFormViewBase::eventFilter(watched, event);
}
