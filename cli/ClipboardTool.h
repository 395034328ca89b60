#pragma once

#include <string>

// The desktop clipboard as seen from a terminal: through wl-copy/wl-paste
// (wl-clipboard) on Wayland, or xclip on X11, whichever is present and has a
// display to talk to ($WAYLAND_DISPLAY, $DISPLAY), Wayland first. The
// value is handed to the tool on its standard input, never on its command
// line.
class ClipboardTool {
public:
    enum Kind { None, WlClipboard, Xclip };

    // Finds a usable tool; None when neither is installed (or there is no
    // display for the one that is).
    static ClipboardTool detect();
    // One line of English saying why there is no clipboard tool.
    static std::string unavailableReason();

    Kind kind() const noexcept { return m_kind; }
    const char* name() const noexcept;

    // Puts text on the clipboard; false when the tool failed.
    [[nodiscard]] bool copy(const std::string& text) const;
    // Whether the clipboard holds exactly text now.
    bool holds(const std::string& text) const;
    // Empties the clipboard.
    bool clear() const;

private:
    explicit ClipboardTool(Kind kind) : m_kind(kind) {}
    Kind m_kind = None;
};
