// The rubber-band tracker: a local message loop under mouse capture that
// draws the band as an inverted focus rectangle on the window's DC.
#include "afxext.h"

namespace {
namespace afx_tracker {

// Draws (or, drawn twice, removes) the band.
void Invert(HWND wnd, const CRect& band)
{
    // Works on a copy because a band dragged up or left has right below left; (50,50)-(20,80) is
    // drawn as (20,50)-(50,80).
    CRect r = band;
    r.NormalizeRect();
    // An empty band is skipped on drawing and removing alike, so the two calls stay paired.
    if (r.IsRectEmpty())
        return;
    HDC dc = ::GetDC(wnd);
    if (dc == nullptr)
        return;
    ::DrawFocusRect(dc, &r);
    ::ReleaseDC(wnd, dc);
}

}  // namespace afx_tracker
}  // namespace

BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert)
{
    using namespace afx_tracker;
    HWND hwnd = wnd != nullptr ? wnd->GetSafeHwnd() : nullptr;
    // Set before the window check, so an early FALSE also leaves an empty rectangle at the start
    // point.
    m_rect.SetRect(point.x, point.y, point.x, point.y);
    if (hwnd == nullptr || !::IsWindow(hwnd))
        return FALSE;
    ::UpdateWindow(hwnd);
    ::SetCapture(hwnd);
    bool drawn = false;
    bool done = false;
    bool cancelled = false;
    while (!done) {
        // Losing the window or the capture counts as a cancel, since the button-up might never
        // arrive here.
        if (!::IsWindow(hwnd) || ::GetCapture() != hwnd) {
            cancelled = true;
            break;
        }
        MSG msg;
        // The 50 ms limit on the wait brings the loop back to the capture check even when no
        // message comes.
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE: {
            if (msg.hwnd != hwnd)
                break;
            // Under capture the mouse can be left of or above the client area; the cast to short
            // turns 0xFFFB into -5 instead of 65531.
            CPoint p(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
            if (!allowInvert) {
                p.x = p.x < m_rect.left ? m_rect.left : p.x;
                p.y = p.y < m_rect.top ? m_rect.top : p.y;
            }
            // The old band must be inverted away before m_rect changes, or its outline stays on
            // screen.
            if (drawn)
                Invert(hwnd, m_rect);
            m_rect.right = p.x;
            m_rect.bottom = p.y;
            Invert(hwnd, m_rect);
            drawn = true;
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            // A button-up for another window also ends the loop, but keeps the corner of the last
            // move.
            if (msg.hwnd == hwnd) {
                CPoint p(static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam)));
                if (!allowInvert) {
                    p.x = p.x < m_rect.left ? m_rect.left : p.x;
                    p.y = p.y < m_rect.top ? m_rect.top : p.y;
                }
                if (drawn)
                    Invert(hwnd, m_rect);
                drawn = false;
                m_rect.right = p.x;
                m_rect.bottom = p.y;
            }
            done = true;
            break;
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                cancelled = true;
                done = true;
            }
            break;
        // Posted again so that the outer message loop also sees the quit.
        case WM_QUIT:
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            cancelled = true;
            done = true;
            break;
        default:
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
            break;
        }
    }
    // Reached with a band still showing after a cancel or a button-up elsewhere.
    if (drawn && ::IsWindow(hwnd))
        Invert(hwnd, m_rect);
    if (::GetCapture() == hwnd)
        ::ReleaseCapture();
    if (cancelled) {
        m_rect.SetRect(point.x, point.y, point.x, point.y);
        return FALSE;
    }
    // m_rect keeps its drag direction; only this copy is normalized for the emptiness test.
    CRect n = m_rect;
    n.NormalizeRect();
    return !n.IsRectEmpty();
}
