#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

// The in-place label editing of the program's list views (the first column
// only). The editor never
// writes the model itself: when it closes, labelEditEnded tells the row, the
// typed text and whether the edit was cancelled (Escape, or closed without
// committing); the owner decides what to keep. The signal is queued, so the
// owner may reopen the editor from its slot.
class CLabelEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CLabelEditDelegate(QObject* parent = nullptr);
    ~CLabelEditDelegate() override;

    // prefix followed by the first counter from 1 up ("%s%d") that no text
    // in taken equals without regard to case.
    static QString uniqueName(const QString& prefix, const QStringList& taken);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // True while an editor of this delegate is open.
    bool isEditing() const noexcept { return m_row >= 0 && !m_reported; }

    // For an owner that closes while an edit may be open: first delivers a
    // report still waiting in the queue; then, when an editor is open, closes
    // it without reporting and gives its row and typed text (true). The
    // owner finishes that edit itself before it goes.
    bool takeOpenEdit(int* row, QString* text);

signals:
    void labelEditStarted(int row);
    void labelEditEnded(int row, const QString& text, bool cancelled);

private:
    void onCloseEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
    void report(int row, const QString& text, bool cancelled) const;

    // The row of the open editor and whether its end was reported.
    mutable int m_row = -1;
    mutable bool m_reported = true;
    mutable QPointer<QWidget> m_editor;
};
