#pragma once

// Closes the modal windows on screen as if the user had cancelled each of
// them, the topmost first, so that a lock never waits behind one. Open
// menus (popups) are closed first, without a choice. Then, for each window:
//   - masked text fields (typed passwords) are emptied and their text
//     overwritten first;
//   - a message box takes its Escape answer (Cancel, or No where it has no
//     Cancel);
//   - a dialog with an invokable cancelForLock() is closed through it (for
//     dialogs whose reject() asks a question or must undo work), any other
//     dialog is rejected, as its Cancel button does.
// Nothing is saved: every window ends as cancelled. The callers of the
// windows see their usual cancelled result once control is back in their
// event loops.
class CDialogCloser {
public:
    // The number of windows closed.
    static int closeModalWindows();
};
