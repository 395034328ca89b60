#pragma once

// The vocabulary of the selection: which view had the focus, what kind of
// node the tree shows, which change the tree still has to show, and what Cut
// or Copy remembered. The document's class names them too
// (CKestrovaDoc::ViewList); the numbers are the ones settings and tests use.

// Kinds of view that can have the focus (the same numbers as the pane kinds
// of CPaneView).
enum ViewKind : int { ViewNone = 0, ViewList = 1, ViewTree = 2, ViewItem = 3, ViewSearch = 4, ViewCategoryLock = 5 };
// Kinds of tree node and of list entry.
enum NodeKind : int { NodeRoot = 0, NodeCategory = 1, NodeItem = 2, NodeSearch = 100000 };
// Kinds of pending change.
enum ChangeKind : int { ChangeAdded = 1, ChangeChanged = 2, ChangeDeleted = 5, ChangeSelect = 6, ChangeNone = 7 };
// What Cut or Copy remembered.
enum ClipboardMode : int { ClipboardEmpty = 0, ClipboardCut = 1, ClipboardCopy = 2 };
