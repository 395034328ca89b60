#pragma once

class CCommandTable;
class CKestrovaMenu;
class CMainFrame;

// Connects the Options and the Form Manager command to their windows.
class COptionsCommands {
public:
    // The table, document and frame must outlive the handlers (the frame
    // owns the table).
    static void install(CCommandTable& commands, CKestrovaMenu& document, CMainFrame& frame);

    // What the two commands do.
    static void runOptions(CKestrovaMenu& document, CMainFrame* frame);
    static void runFormManager(CKestrovaMenu& document, CMainFrame* frame);
};
