/*
 * Forwards OLE drag events to the owner's callbacks; a null callback refuses the drag or the drop.
 */
#include "CBCT_DropTarget.h"

DROPEFFECT CBCT_DropTarget::OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point)
{
    m_dwEnterKeyState = keyState;
    return OnDragOver(window, data, keyState, point);
}

DROPEFFECT CBCT_DropTarget::OnDragOver(CWnd*, COleDataObject* data, DWORD keyState, CPoint point)
{
    if (m_pfnDragOver == nullptr)
        return DROPEFFECT_NONE;
    return m_pfnDragOver(data, keyState, point, m_pOwner);
}

BOOL CBCT_DropTarget::OnDrop(CWnd*, COleDataObject* data, DROPEFFECT dropEffect, CPoint point)
{
    if (m_pfnDrop == nullptr)
        return FALSE;
    // OnDrop has no key state among its parameters, so the one stored at entry is passed.
    return m_pfnDrop(data, dropEffect, m_dwEnterKeyState, point, m_pOwner);
}
