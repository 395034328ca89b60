#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/views/CFormViewBase.h"

class CColorStatic;
class CImageFieldBar;
class CKestrovaMenu;
class CMainFrame;
class Item;
class QButtonGroup;
class QMenu;
class QScrollBar;
class QToolButton;

// The item view: one item laid out through its form, one row per field in
// form order, each a label (the field's name; left, right, above or hidden
// by the item's label placement) and a value control.
//
// View mode shows the values read-only (passwords as "*****" until shown,
// pictures scaled down to the value column); edit mode gives every field an
// input control, and leaving it writes the changes back into the item with
// setValue. When the view fills the frame a title row shows the item's name
// (editable in edit mode). A protected item of a locked archive shows only
// the notice "Item is locked !".
//
// The view scrolls its content itself: its controls are its own children,
// placed by the positioning pass after every build and size change.
class CViewItem : public CFormViewBase {
    Q_OBJECT
public:
    // Control numbers; a value control's number tells its kind.
    enum ControlId : int {
        kLockNoticeId = 1082,
        kTitleEditId = 1083,
        kLabelId = 1110,
        kPictureId = 1111, // picture (view mode), image name box (edit mode)
        kCheckId = 1112,
        kTextId = 1113,  // read-only text (view mode)
        kComboId = 1114, // drop-down list (edit mode)
        kRadioId = 1115, // one radio button per choice (edit mode)
        kEditId = 1116,  // edit (edit mode, text and password fields)
        kOtpId = 1117,   // one-time code with countdown (view mode, a value holding an otpauth:// URI)
    };
    static constexpr int kTitleHeight = 19;
    static constexpr int kLineStep = 20;

    // What the view needs of the shown item, prepared at every update.
    struct ItemDisplaySet {
        struct FieldInfo {
            int32_t id = 0;
            int type = 0;
            QString name;
            int lines = 1; // shown line count, at least 1
            QStringList choices;
        };
        int placement = 1;
        QFont labelFont;
        QFont valueFont;
        QFont passwordFont;
        QFont titleFont;
        int labelHeight = 16;
        int valueHeight = 16;
        uint32_t labelColour = 0;
        uint32_t valueColour = 0;
        uint32_t backgroundColour = 0xFFFFFF;
        QString itemName;
        std::vector<FieldInfo> fields;
    };

    // One row of the layout. The view owns its controls; label, value and
    // extra may each be absent.
    struct ItemViewRow {
        std::unique_ptr<CColorStatic> label;
        std::unique_ptr<QWidget> value;
        std::unique_ptr<CImageFieldBar> extra;
        // The "Generate password" button beside a Password field's edit.
        std::unique_ptr<QToolButton> generate;
        // The radio buttons of a field share the group of its first row.
        std::unique_ptr<QButtonGroup> group;
        int valueHeight = 0;
        int labelTop = 0;
        int valueTop = 0;
        int lineCount = 0;
        int pictureWidth = 0;
        int pictureHeight = 0;
        int32_t fieldId = 0;
        int fieldType = 0;
        int controlId = 0;
        // The item's value as the row was built (edits are compared with it).
        QString builtValue;
        // The field name the label shows whole, or cut short with "…" and
        // the whole name as its tooltip where the label column is narrower.
        QString labelText;
    };

    CViewItem(CKestrovaMenu& document, CMainFrame& frame, QWidget* parent = nullptr);
    ~CViewItem() override;

    int viewKind() const override { return KindItem; }
    // Takes the tree's item as the shown item: passwords hidden, edit mode
    // left (its edits stored), and for a locked item the password dialog.
    void onInitialUpdate() override;
    // Rebuilds for the document's current item while a pane shows the view.
    void onUpdate(CPaneView* sender) override;
    // Stores pending edits (the frame shows and hides its Back button).
    void onPaneHidden() override;

    // Lays the shown item out again (label placement, full screen).
    void relayout();
    // Flips edit mode; leaving it stores the edits.
    void toggleEditMode();
    bool editMode() const noexcept { return m_editMode; }
    // Shows or masks password values (rebuilds). Locking the archive masks
    // them again and leaves edit mode.
    void setPasswordsShown(bool shown);
    bool passwordsShown() const noexcept { return m_passwordsShown; }
    // The shown item's form has password fields (as of the last build).
    bool hasPasswordFields() const noexcept { return m_hasPasswordFields; }
    // The item opens in edit mode when it is next shown (it was just
    // added); another item shown meanwhile is not.
    void editNextShown(int32_t itemId) noexcept { m_editNextId = itemId; }
    // Writes the edit controls into the item when something was changed
    // (the document's item-edited flag); also run before locking and saving.
    void commitEdits();
    // The soft input panel was shown or hidden: scrolls the caret of the
    // focused edit into view.
    void keepCaretVisible(bool panelShown);
    bool lockNoticeShown() const;

    // A context menu for a value control: "Copy" of the whole value (to the
    // clipboard as a secret, cleared after a while), and for edit fields the
    // edit commands, whose Copy and Cut go the same way. The caller owns it.
    QMenu* createValueMenu(QWidget* control);
    // Opens the password generator for a Password field's edit (edit mode)
    // and puts the password chosen into it.
    void generatePasswordFor(QWidget* edit);

    // --- layout state (tests, screenshots) -------------------------------
    const std::vector<ItemViewRow>& rows() const noexcept { return m_rows; }
    const ItemDisplaySet& displaySet() const noexcept { return m_set; }
    CColorStatic* lockNotice() const noexcept { return m_notice; }
    QWidget* titleControl() const { return m_title.data(); }
    QScrollBar* scrollBar() const noexcept { return m_vbar; }
    int labelX() const noexcept { return m_labelX; }
    int labelWidth() const noexcept { return m_labelWidth; }
    int valueX() const noexcept { return m_valueX; }
    int valueWidth() const noexcept { return m_valueWidth; }
    int widestLabel() const noexcept { return m_widestLabel; }
    int contentHeight() const noexcept { return m_contentHeight; }
    int totalHeight() const noexcept { return m_total; }
    int position() const noexcept { return m_position; }
    // The column kept for the vertical scroll bar.
    int scrollBarWidth() const noexcept { return m_scrollBarWidth; }
    // Scroll steps as the scroll bar's actions give them.
    void scrollTo(int position);
    void scrollLines(int lines);
    void scrollPages(int pages);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Item* currentItem() const;
    bool paneShowsView() const;
    bool isFullScreen() const;
    bool itemReadable(const Item& item) const;
    void setEditMode(bool on);
    // The archive was locked or unlocked.
    void onLockStateChanged();
    void updateView();
    void showLockNotice(bool shown);
    void prepareDisplaySet(Item& item);
    void build();
    void destroyRows();
    void buildViewRow(Item& item, const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset,
                      bool& keep);
    void buildEditRows(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset);
    // The builders of one field type each, for view mode and edit mode.
    void skipEmptyValue(int advance, int& y, bool& keep) const;
    void buildViewPicture(Item& item, const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset,
                          bool& keep);
    void buildViewCheckBox(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset);
    void buildViewText(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset, bool& keep);
    void buildTextEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y);
    void buildCheckBoxEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset);
    void buildComboEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y);
    void buildRadioEdits(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y, int valueOffset);
    void buildPictureEdit(const ItemDisplaySet::FieldInfo& field, ItemViewRow& row, int& y);
    void positionControls();
    // Shows the field name whole, or cut short with its tooltip.
    void fitLabel(ItemViewRow& row);
    // Places every row for the current position; returns the vertical
    // correction of view mode.
    int placeRows(bool show);
    void applyScrollBar();
    void onControlChanged();
    void watchValueControl(QWidget* control);
    QWidget* valueControlOf(QObject* watched) const;
    const ItemViewRow* rowOf(const QWidget* control) const;
    QString valueForCopy(const QWidget* control) const;

    QPointer<QWidget> m_title;
    std::vector<ItemViewRow> m_rows;
    ItemDisplaySet m_set;
    CColorStatic* m_notice = nullptr;
    QScrollBar* m_vbar = nullptr;

    bool m_editMode = false;
    bool m_passwordsShown = false;
    bool m_hasPasswordFields = false;
    bool m_building = false;
    bool m_prepared = false;
    bool m_inLayout = false;
    bool m_showAfterPositioning = true;
    int32_t m_editNextId = 0;
    bool m_soundDue = false;
    bool m_initialisedOnce = false;
    bool m_fullScreenBuilt = false;
    // The frame is being destroyed (the tree may be gone already).
    bool m_closing = false;

    int m_widestLabel = 15; // widest label text + 15
    int m_labelX = 5;
    int m_labelWidth = 0;
    int m_valueX = 5;
    int m_valueWidth = 0;
    int m_contentHeight = 0;
    int m_total = 0;
    int m_page = 0;
    int m_position = 0;
    int m_scrollBarWidth = 0;
};
