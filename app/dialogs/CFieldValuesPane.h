#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class CKestrovaMenu;
class CLabelEditDelegate;
class Field;
class QListWidget;
class QToolButton;

// The property pane of ComboBox and RadioButton fields in the form editor:
// the field's predefined values, with Add, Del, Up and Down and in-place
// editing. Empty values and values another row already has (without regard
// to case) are refused. After every change the list becomes the field's
// values: items whose chosen value is no longer offered lose it (for a
// RadioButton, or a ComboBox that allows no other text).
class CFieldValuesPane : public QWidget {
    Q_OBJECT
public:
    // The document must outlive the pane; the field is found by its
    // identifier.
    CFieldValuesPane(CKestrovaMenu& document, int32_t fieldId, QWidget* parent = nullptr);
    ~CFieldValuesPane() override;

    int32_t fieldId() const noexcept { return m_fieldId; }
    QListWidget* valueList() const noexcept { return m_list; }
    QToolButton* addButton() const noexcept { return m_add; }
    QToolButton* deleteButton() const noexcept { return m_delete; }
    QToolButton* upButton() const noexcept { return m_up; }
    QToolButton* downButton() const noexcept { return m_down; }
    int currentRow() const noexcept { return m_row; }
    bool isAdding() const noexcept { return m_adding; }
    const QString& generatedName() const noexcept { return m_newName; }

    void addValue();
    void deleteValue();
    void moveUp();
    void moveDown();
    // The end of a label edit.
    void finishLabelEdit(int row, const QString& text, bool cancelled);
    // Ends an open label edit as a tap elsewhere would (nothing typed counts
    // as cancelled). False when the text was refused and the editing opened
    // again.
    bool finishOpenEdit();

signals:
    // A label edit began (the editor keeps the pane in view).
    void labelEditStarted();

private:
    Field* field() const;
    void setCurrent(int row);
    void updateButtons();
    void storeValues();
    void move(int offset);
    void reopenEdit();

    CKestrovaMenu& m_document;
    int32_t m_fieldId = 0;
    int m_row = -1;
    bool m_adding = false;
    QString m_newName;
    QListWidget* m_list = nullptr;
    CLabelEditDelegate* m_delegate = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};
