#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "app/dialogs/CDialogBase.h"

class CLabelEditDelegate;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The form manager: the archive's forms sorted by name with the number of
// items using each. Add creates a form under a generated name the user may
// change at once; Del deletes a form (and, as its question announces, the
// items that use it) at once; Edit opens the form editor (CFormEditDlg).
// Forms used by locked items need the password first.
class CFormManagerDlg : public CDialogBase {
    Q_OBJECT
public:
    // Columns of the list.
    enum Column : int { ColumnName = 0, ColumnUsed = 1 };
    // The role under which a row keeps its form's identifier.
    static constexpr int kIdRole = Qt::UserRole + 1;

    explicit CFormManagerDlg(CKestrovaMenu& document, QWidget* parent = nullptr);
    ~CFormManagerDlg() override;

    QTreeWidget* list() const noexcept { return m_list; }
    QPushButton* addButton() const noexcept { return m_add; }
    QPushButton* deleteButton() const noexcept { return m_delete; }
    QPushButton* editButton() const noexcept { return m_edit; }
    // The remembered row and its form (-1 and 0 when none).
    int selectedRow() const noexcept { return m_row; }
    int32_t selectedFormId() const noexcept { return m_formId; }
    // The name Add proposed last.
    const QString& generatedName() const noexcept { return m_newName; }
    // The row of a form, or -1.
    int rowOfForm(int32_t formId) const;
    void selectRow(int row);

    // The buttons' actions.
    void addForm();
    void deleteForm();
    void editForm();
    // The end of the new row's label edit (also what the list's editor
    // reports when it closes).
    void finishLabelEdit(int row, const QString& text, bool cancelled);

    // Closing while a new form's name is still being edited ends that edit
    // first: the form is made under the typed name, or under the proposed
    // one when nothing is typed.
    void done(int result) override;

    // --- shared with the form editor ------------------------------------------
    // Before a form is deleted or edited: when an item using it is protected,
    // no password is held and the archive holds locked items, asks whether to
    // enter the password and shows the password dialog. False when the user
    // declined or cancelled.
    static bool passProtectedUseCheck(CKestrovaMenu& document, QWidget* parent, int32_t formId);
    // Fills the "%s" and "%d" of a language text with the arguments, in
    // order.
    static QString formatText(const QString& pattern, const QStringList& arguments);
    // After a committed form deletion: the items destroyed leave the category
    // tree (the selection moves to the nearest remaining node) and every view
    // updates.
    static void dropDeletedItems(CKestrovaMenu& document, const std::vector<int32_t>& deletedItemIds);

private:
    void fill();
    void onCurrentRowChanged(QTreeWidgetItem* current);
    void preselect();
    void updateButtons();
    QStringList rowNames() const;

    QTreeWidget* m_list = nullptr;
    CLabelEditDelegate* m_delegate = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_edit = nullptr;
    int m_row = -1;
    int32_t m_formId = 0;
    QString m_newName;
    // The row being added (label edit open).
    QTreeWidgetItem* m_addedRow = nullptr;
};
