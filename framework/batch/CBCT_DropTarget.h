#ifndef CORVANE_CBCT_DROPTARGET_H
#define CORVANE_CBCT_DROPTARGET_H
// A drop target that hands every drag-over and drop to two plain callbacks
// of its owner, so that a window takes part in OLE drag and drop without a
// drop-target class of its own. A member of its owner; it owns nothing.
#include "afx.h"
#include "afxole.h"

class CBCT_DropTarget : public COleDropTarget {
public:
    using DragOverCallBack = DROPEFFECT(CALLBACK*)(COleDataObject* data, DWORD keyState, CPoint point, CWnd* owner);
    using DropCallBack = BOOL(CALLBACK*)(COleDataObject* data, DROPEFFECT dropEffect, DWORD keyState, CPoint point,
                                         CWnd* owner);

    CBCT_DropTarget() = default;
    ~CBCT_DropTarget() override = default;

    // Stores the owner (handed back to both callbacks; not owned) and the
    // callbacks, either of which may be null. Register the window first.
    void SetCallBack(CWnd* owner, DragOverCallBack dragOver, DropCallBack drop)
    {
        m_pOwner = owner;
        m_pfnDragOver = dragOver;
        m_pfnDrop = drop;
    }

    // Keeps the key state as the state at entry, then answers OnDragOver.
    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    // The drag-over callback's answer unchanged; DROPEFFECT_NONE without one.
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, CPoint point) override;
    // The drop callback's answer, given the key state of the last drag
    // enter; FALSE without one.
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT dropEffect, CPoint point) override;

    DWORD GetEnterKeyState() const { return m_dwEnterKeyState; }

private:
    DragOverCallBack m_pfnDragOver = nullptr;
    DropCallBack m_pfnDrop = nullptr;
    CWnd* m_pOwner = nullptr;  // not owned
    DWORD m_dwEnterKeyState = 0;
};

#endif
