#pragma once

#include <QObject>

class CKestrovaMenu;
class QAction;
class QMenu;
class QWidget;

// File ▸ Import… and File ▸ Export…: the two entries of the File menu that
// bring records in from other password managers (CImportDlg) and write the
// whole archive out for them (CExportDlg).
class CInterchangeCommands : public QObject {
    Q_OBJECT
public:
    CInterchangeCommands(CKestrovaMenu& document, QWidget& frame);
    ~CInterchangeCommands() override;

    // Puts the two entries into the menu before the entry `before` (at the
    // end when it is null), followed by a separator.
    void addToMenu(QMenu* menu, QAction* before);
    QAction* importAction() const noexcept { return m_import; }
    QAction* exportAction() const noexcept { return m_export; }

    // The dialogs' runs (the actions call them; tests may too).
    void runImport();
    void runExport();

private:
    void retranslate();

    CKestrovaMenu& m_document;
    QWidget& m_frame;
    QAction* m_import = nullptr;
    QAction* m_export = nullptr;
};
