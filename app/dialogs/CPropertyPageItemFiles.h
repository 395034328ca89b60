#pragma once

#include <cstdint>

#include "app/dialogs/CPropertyPageBase.h"

class AttachedFile;
class Item;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The Files page of the item properties: the files attached to the item as a
// whole, one row each with name, time added, stored and uncompressed size
// and the ratio of the two, sorted by name. Add attaches a file, Remove
// detaches the selected one, Save as writes its content to a chosen file.
// These act on the archive at once (cancelling the sheet keeps them).
class CPropertyPageItemFiles : public CPropertyPageBase {
    Q_OBJECT
public:
    enum Column { ColumnName, ColumnCreated, ColumnCompressed, ColumnUncompressed, ColumnRatio, ColumnCount };
    static constexpr int kFileIdRole = Qt::UserRole + 1;

    explicit CPropertyPageItemFiles(CKestrovaMenu& document, QWidget* parent = nullptr);

    void setItemId(int32_t itemId) noexcept { m_itemId = itemId; }
    int32_t itemId() const noexcept { return m_itemId; }

    void onInitPage() override;

    // The button actions (also run by the sheet and the Add-file command).
    void addFile();
    void removeFile();
    void saveFileAs();

    QTreeWidget* list() const noexcept { return m_list; }
    QPushButton* addButton() const noexcept { return m_add; }
    QPushButton* removeButton() const noexcept { return m_remove; }
    QPushButton* saveAsButton() const noexcept { return m_saveAs; }
    // The file of the selected row (0 without selection).
    int32_t selectedFileId() const noexcept { return m_selectedFile; }

    // The cells of a file's row: "%d.%d.%d %d:%.2d" for the time it was added
    // (empty when unset), the sizes in bytes and the ratio stored / size in
    // percent with two decimals ("-" for an empty file, whose ratio has no
    // value).
    static QString createdText(int32_t timestamp);
    static QString ratioText(double stored, double uncompressed);
    // The filter of the Add and Save as file dialogs: every file, with or
    // without an extension.
    QString fileFilter() const;

private:
    Item* item() const;
    void fill();
    void onSelectionChanged();
    void relabel();

    int32_t m_itemId = 0;
    int32_t m_selectedFile = 0;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_saveAs = nullptr;
    QPushButton* m_remove = nullptr;
};
