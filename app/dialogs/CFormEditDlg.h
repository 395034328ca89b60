#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Common/DataLib/DLString.h"
#include "app/dialogs/CDialogBase.h"

class CLabelEditDelegate;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class Field;
class Form;

// The form editor: the form's name and its fields (name, type, usage), with
// Add, Del, Up and Down, a type chooser over the type column and a pane for
// the properties that depend on the type (shown lines, predefined values).
//
// It edits the archive's form objects directly inside a form-editing
// transaction: opened by the constructor, committed on OK with Yes, and
// cancelled on No, when nothing changed, or when the dialog is destroyed
// without closing it. Records are looked up by identifier, since cancelling
// replaces the form objects. Item choices that a values pane emptied (a
// value no longer offered) come back when the editing is cancelled.
class CFormEditDlg : public CDialogBase {
    Q_OBJECT
public:
    enum Column : int { ColumnName = 0, ColumnType = 1, ColumnUsed = 2 };
    enum PaneKind : int { PaneNone = 0, PaneLines = 1, PaneValues = 2 };
    // The role under which a row keeps its field's identifier.
    static constexpr int kIdRole = Qt::UserRole + 1;

    CFormEditDlg(CKestrovaMenu& document, int32_t formId, QWidget* parent = nullptr);
    ~CFormEditDlg() override;

    // The text of a field type ("Unknown" for a code outside 1 to 6).
    QString typeName(int32_t type) const;

    QLineEdit* nameEdit() const noexcept { return m_name; }
    QTreeWidget* fieldList() const noexcept { return m_fields; }
    QComboBox* typeChooser() const noexcept { return m_chooser; }
    QToolButton* addButton() const noexcept { return m_add; }
    QToolButton* deleteButton() const noexcept { return m_delete; }
    QToolButton* upButton() const noexcept { return m_up; }
    QToolButton* downButton() const noexcept { return m_down; }
    QGroupBox* propertiesGroup() const noexcept { return m_group; }
    // The pane in the group box (a CFieldLinesPane or CFieldValuesPane), or
    // null.
    QWidget* pane() const noexcept { return m_pane; }
    PaneKind paneKind() const noexcept { return m_paneKind; }
    int currentRow() const noexcept { return m_row; }
    int32_t currentFieldId() const noexcept { return m_fieldId; }
    const QString& generatedName() const noexcept { return m_newName; }
    bool isAdding() const noexcept { return m_adding; }

    // The user's actions.
    void addField();
    void deleteField();
    void moveUp();
    void moveDown();
    // A tap on a cell / on the list's empty space.
    void tapCell(int row, int column);
    void tapEmpty();
    // The type chooser's choice (position 0 to 5).
    void chooseType(int position);
    // The end of a label edit in the field list.
    void finishLabelEdit(int row, const QString& text, bool cancelled);

    // OK (and closing the window): ends a label edit still open, then asks
    // whether to keep the changes.
    void accept() override;
    void reject() override;
    // Closed without a question, the changes undone (the archive locks).
    Q_INVOKABLE void cancelForLock();

protected:
    void requiredFieldChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form* form() const;
    Field* field(int32_t fieldId) const;
    void fill();
    void setCurrent(int row);
    void onCurrentRowChanged(QTreeWidgetItem* current);
    void updateButtons();
    void rebuildPane();
    void removePane();
    void hideChooser();
    void moveCurrent(int direction);
    QStringList rowNames() const;
    QTreeWidgetItem* rowItem(int row) const;
    // Deletes the current row (the list's signals blocked) and leaves no row
    // or field current; returns the row's position.
    int dropCurrentRow();
    // Ends the transaction: commit (true) or cancel.
    void closeTransaction(bool commit);
    // Remembers the items' choices of a ComboBox or RadioButton field before
    // its values pane may empty them (once per field).
    void saveChoices(int32_t fieldId);
    // Cancelling puts the remembered choices back.
    void restoreChoices();

    int32_t m_formId = 0;
    QString m_originalName;
    int m_row = -1;
    int32_t m_fieldId = 0;
    bool m_adding = false;
    bool m_deleting = false;
    bool m_transactionOpen = false;
    bool m_modifiedAtStart = false;
    // Field -> (item, chosen text) as they were before any values pane ran.
    std::map<int32_t, std::vector<std::pair<int32_t, DLString>>> m_savedChoices;
    QString m_newName;
    PaneKind m_paneKind = PaneNone;

    QLineEdit* m_name = nullptr;
    QTreeWidget* m_fields = nullptr;
    CLabelEditDelegate* m_delegate = nullptr;
    QComboBox* m_chooser = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QGroupBox* m_group = nullptr;
    QWidget* m_pane = nullptr;
};
