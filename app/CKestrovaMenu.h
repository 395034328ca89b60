#pragma once

#include <QString>

#include "app/CKestrovaDoc.h"

// The document class of the application: the document with the commands that
// drive its lifecycle (New, Open, Save, Save As, Lock/unlock). The frame's
// command table calls these for CmdNewArchive, CmdOpenArchive, CmdSave,
// CmdSaveAs and CmdLockUnlock.
class CKestrovaMenu : public CKestrovaDoc {
    Q_OBJECT
public:
    explicit CKestrovaMenu(QObject* parent = nullptr);
    ~CKestrovaMenu() override;

public slots:
    // 32793: asks about unsaved changes, then the new-archive dialog.
    void onFileNew();
    // 32794: asks about unsaved changes, then the file-open dialog.
    void onFileOpen();
    // 32795: Save As for an archive without a file; returns true when saved.
    bool onFileSave();
    // 32796: the file-save dialog, ".arch" appended when missing (asking
    // before an existing file of that name is replaced).
    bool onFileSaveAs();
    // 32789: unlocks a locked archive (password dialog) or locks an unlocked
    // one.
    void onLockUnlock();
    // Opens the archive at the path as Open does after its file dialog (the
    // question about unsaved changes included); nothing when the path names
    // the archive's own file. Used when a second start of the program hands
    // its archive to this one.
    void openArchiveFile(const QString& path);

protected:
    bool runSave() override;
    bool runSaveAs() override;
    void runLock() override;

private:
    // The New/Open question about unsaved changes: false when cancelled (or
    // a wanted save failed).
    bool askSaveFirst(const char16_t* key);
    // Open after the archive was chosen.
    void openPath(const QString& path);
};
