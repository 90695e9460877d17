/*
 * Puts a lock in front of the mouse handling of CSplitterWnd: while it is set, a press starts no
 * drag, and moves and cursor requests bypass the base class. A release still reaches the base
 * class, then repaints panes.
 */
#include "CBCT_ApplicationApp.h"
#include "CBCT_SmallCtrls.h"

BEGIN_MESSAGE_MAP(CBCT_Splitter, CSplitterWnd)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

void CBCT_Splitter::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_bSplitterLock)
        return;
    CSplitterWnd::OnLButtonDown(flags, point);
}

void CBCT_Splitter::OnMouseMove(UINT flags, CPoint point)
{
    if (m_bSplitterLock) {
        // Default skips CSplitterWnd's hit testing, so no sizing cursor appears over a bar.
        Default();
        return;
    }
    CSplitterWnd::OnMouseMove(flags, point);
}

BOOL CBCT_Splitter::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_bSplitterLock)
        return static_cast<BOOL>(Default());
    return CSplitterWnd::OnSetCursor(wnd, hitTest, message);
}

void CBCT_Splitter::OnLButtonUp(UINT flags, CPoint point)
{
    CSplitterWnd::OnLButtonUp(flags, point);
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app && app->IsEnableBrowseWnd() && m_nBCTSplitType != 3) {
        // The panes take the browse status through their own layout; until
        // the views exist here, the ones present are repainted with it.
        int status = app->GetBrowseStatus(0);
        // Bit 0 picks the optional panes: a status of 1 adds GetAppView's, while the third depends
        // on what GetModeStatus makes of it.
        CWnd* panes[3] = {app->GetBCTView(), (status & 1) ? app->GetAppView() : nullptr,
                          (app->GetModeStatus(status) & 1) ? app->GetDisplay2View() : nullptr};
        for (CWnd* pane : panes)
            if (pane && pane->GetSafeHwnd())
                pane->Invalidate();
    }
    if (!m_bSplitterLock)
        Invalidate();
}
