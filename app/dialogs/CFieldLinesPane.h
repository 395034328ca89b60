#pragma once

#include <QWidget>

#include <cstdint>

class CKestrovaMenu;
class Field;
class QLabel;
class QSpinBox;

// The property pane of TextBox and Password fields in the form editor: the
// number of lines the field shows, 1 to 50. Every change goes to the field
// at once (inside the editor's form-editing transaction).
class CFieldLinesPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 50;

    // The document must outlive the pane; the field is found by its
    // identifier.
    CFieldLinesPane(CKestrovaMenu& document, int32_t fieldId, QWidget* parent = nullptr);
    ~CFieldLinesPane() override;

    int32_t fieldId() const noexcept { return m_fieldId; }
    // The number edit with its up-down control.
    QSpinBox* linesSpin() const noexcept { return m_spin; }

private:
    Field* field() const;
    void onLinesChanged(int lines);

    CKestrovaMenu& m_document;
    int32_t m_fieldId = 0;
    QLabel* m_label = nullptr;
    QSpinBox* m_spin = nullptr;
};
