#pragma once

class CCommandTable;
class CKestrovaMenu;
class CMainFrame;

// Connects the commands that open the object dialogs: New item (the new-item
// dialog), New category (the category dialog), Properties (the category
// dialog for a category, the item properties for an item or a search result)
// and Add file (the item properties on the Files page, which adds a file at
// once). Where the object's content is locked the password is asked for
// first (by the command table, and here for Add file).
class CDialogCommands {
public:
    static void install(CCommandTable& commands, CKestrovaMenu& document, CMainFrame& frame);

    // The command actions themselves.
    static void newItem(CKestrovaMenu& document);
    static void newCategory(CKestrovaMenu& document);
    static void properties(CKestrovaMenu& document);
    static void addFile(CKestrovaMenu& document);
};
