/*
 * Holds the selection as separate values whose setters all go through assign(), which stores a
 * value and emits changed() only when it differs. The signal carries no detail, so listeners read
 * what they need through the getters.
 */
#include "app/CSelection.h"

CSelection::CSelection(QObject* parent) : QObject(parent)
{
}

template <typename T> void CSelection::assign(T& field, T value)
{
    if (field == value)
        return;
    // Stored before the signal, so slots already read the new value.
    field = value;
    emit changed();
}

void CSelection::setPane0(int value)
{
    assign(m_pane0, value);
}

void CSelection::setPane1(int value)
{
    assign(m_pane1, value);
}

void CSelection::setActiveView(int value)
{
    assign(m_activeView, value);
}

void CSelection::setTreeNodeId(int32_t value)
{
    assign(m_treeNodeId, value);
}

void CSelection::setTreeNodeKind(int value)
{
    assign(m_treeNodeKind, value);
}

void CSelection::setTreeParentId(int32_t value)
{
    assign(m_treeParentId, value);
}

void CSelection::setTreeNodeHasParent(bool value)
{
    assign(m_treeNodeHasParent, value);
}

void CSelection::setListEntrySelected(bool value)
{
    assign(m_listEntrySelected, value);
}

void CSelection::setListEntryId(int32_t value)
{
    assign(m_listEntryId, value);
}

void CSelection::setListEntryKind(int value)
{
    assign(m_listEntryKind, value);
}

void CSelection::setCurrentId(int32_t value)
{
    assign(m_currentId, value);
}

void CSelection::setCurrentKind(int value)
{
    assign(m_currentKind, value);
}

void CSelection::setClipboardMode(int value)
{
    assign(m_clipboardMode, value);
}

void CSelection::setClipboardSourceId(int32_t value)
{
    assign(m_clipboardSourceId, value);
}

void CSelection::setShownItemId(int32_t value)
{
    assign(m_shownItemId, value);
}

void CSelection::setShownItemPlacement(int value)
{
    assign(m_shownItemPlacement, value);
}

void CSelection::setShownItemLocked(bool value)
{
    assign(m_shownItemLocked, value);
}

void CSelection::setShownItemEditing(bool value)
{
    assign(m_shownItemEditing, value);
}

void CSelection::setShownItemUnsaved(bool value)
{
    assign(m_shownItemUnsaved, value);
}

// Each setter signals by itself, so forgetting a copy of record 7 gives two signals: at the first
// the mode is already ClipboardEmpty while the id is still 7, at the second the id is 0 as well.
void CSelection::clearClipboard()
{
    setClipboardMode(ClipboardEmpty);
    setClipboardSourceId(0);
}
