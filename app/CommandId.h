#pragma once

// The identifiers of the program's commands. Menus, toolbars, context menus
// and the header bar all send these; the language keys of their labels are in
// CCommandTable.
enum CommandId : int {
    // Popup entries of the header bar's path menu: the archive root, then one
    // per category of the path.
    CmdHeaderPathFirst = 33000,
    CmdHeaderPathLast = 33100,

    CmdNewItem = 32775,
    CmdNewCategory = 32776,
    CmdDelete = 32777,
    CmdFind = 32780,
    CmdTopToolbar = 32782,
    CmdShowList = 32785,
    CmdShowTree = 32786,
    CmdProperties = 32787,
    CmdUpLevel = 32788,
    CmdLockUnlock = 32789,
    CmdChangePassword = 32790,
    CmdOptions = 32791,
    CmdFormManager = 32792,
    CmdNewArchive = 32793,
    CmdOpenArchive = 32794,
    CmdSave = 32795,
    CmdSaveAs = 32796,
    CmdCut = 32797,
    CmdCopy = 32798,
    CmdPaste = 32799,
    CmdListDetails = 32801,
    CmdListList = 32802,
    CmdListLargeIcons = 32803,
    CmdListSmallIcons = 32804,
    CmdOpenSearchResult = 32805,
    CmdEditItem = 32806,
    CmdShowHidePassword = 32807,
    CmdAddFile = 32808,
    CmdLabelsAbove = 32814,
    CmdLabelsLeft = 32815,
    CmdLabelsRight = 32816,
    CmdLabelsWithout = 32817,
    CmdFullScreenItem = 32834,
    CmdShowingItemFullScreen = 32835,
    CmdBottomToolbar = 32839,
    CmdWebPage = 32862,

    // The edit menu of the item view's edit fields.
    CmdEditSelectAll = 32856,
    CmdEditClear = 32857,
    CmdEditPaste = 32858,
    CmdEditCopy = 32859,
    CmdEditCut = 32860,
    CmdEditUndo = 32861,

    // Quick copy of the current item's values (CQuickCopyCommands, which
    // keeps its own actions; the numbers name them in menus).
    CmdCopyUserName = 32870,
    CmdCopyPassword = 32871,
    CmdCopyUrl = 32872,
    CmdCopyOneTimeCode = 32873,

    CmdHeaderBar = 1127,
    CmdAbout = 57664,
    CmdExit = 57665,

    // Back: leaves a full-screen item or search view (Escape and a toolbar
    // button).
    CmdBack = 1,
};
