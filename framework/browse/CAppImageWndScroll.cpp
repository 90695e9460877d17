// The image window's scroll bars: standard window bars over the layer's
// rectangle (units are display pixels), positions as fractions of the
// scrollable span so that light-box panes of different picture sizes scroll
// together, and the leavings a fraction keeps beyond the integer position.
#include "CAppImageWnd.h"

#include "CAppImagePaneHost.h"

#include "OvkZBSBase.h"
#include "OvkZLayer.h"

#include <algorithm>

namespace {
namespace capp_image_wnd_scroll {

int BarOf(int bar)
{
    return bar == 0 ? SB_HORZ : SB_VERT;
}

double Clamp01(double f)
{
    return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
}

}  // namespace capp_image_wnd_scroll
}  // namespace

void CAppImageWnd::ModifyScroll()
{
    PlaceBars(1);
}

void CAppImageWnd::HideBars()
{
    if (m_hWnd == nullptr)
        return;
    const DWORD style = GetStyle();
    if (style & (WS_HSCROLL | WS_VSCROLL)) {
        // One frame change, without a redraw of the client (the caller
        // draws it) and without a second pass through WM_SIZE.
        ++m_nInModify;
        ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style & ~(WS_HSCROLL | WS_VSCROLL)));
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOREDRAW);
        --m_nInModify;
    }
    m_bHorShown = m_bVerShown = 0;
}

void CAppImageWnd::ShiftLayer(int dx, int dy)
{
    OvkZBSBase* object = m_pLayer != nullptr ? m_pLayer->GetObjectAt(0) : nullptr;
    if (object == nullptr || (dx == 0 && dy == 0))
        return;
    const OvkZZoomTransform& display = m_LayerDisp.GetView();
    OvkZAreaScale view;
    view.scale = display.scale;
    view.originX = display.originX;
    view.originY = display.originY;
    OvkZZoomTransform placement, moved;
    object->GetPlacement(&placement, &view);
    if (moved.SetScaleW(placement.scale, placement.originX + dx, placement.originY + dy) == kOvkOk)
        object->SetPlacement(moved, &view);
}

void CAppImageWnd::PaintFrame()
{
    // WM_NCPAINT's update region is in screen coordinates; a region sent
    // by the window itself stays the sender's, which deletes it.
    RECT outer, inner;
    ::GetWindowRect(m_hWnd, &outer);
    ::GetClientRect(m_hWnd, &inner);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&inner), 2);
    HRGN frame = ::CreateRectRgnIndirect(&outer);
    HRGN client = ::CreateRectRgnIndirect(&inner);
    if (frame != nullptr && client != nullptr && ::CombineRgn(frame, frame, client, RGN_DIFF) != ERROR)
        ::SendMessageA(m_hWnd, WM_NCPAINT, reinterpret_cast<WPARAM>(frame), 0);
    else
        ::SendMessageA(m_hWnd, WM_NCPAINT, 1, 0);
    if (frame != nullptr)
        ::DeleteObject(frame);
    if (client != nullptr)
        ::DeleteObject(client);
}

void CAppImageWnd::PlaceBars(int draw)
{
    if (m_pLayer == nullptr || m_hWnd == nullptr)
        return;
    ++m_nInModify;
    const OvkZRect r = GetLayerTotalRect();
    // Both bars are worked out from the client without bars first (a bar
    // takes room from the other direction), so that they come and go in
    // one frame change: each change of the frame is a size message and a
    // redraw of the frame, dear under Wine.
    CRect c;
    GetClientRect(&c);
    const DWORD style = GetStyle();
    const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL), barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    const int bareWidth = c.Width() + ((style & WS_VSCROLL) ? barWidth : 0);
    const int bareHeight = c.Height() + ((style & WS_HSCROLL) ? barHeight : 0);
    bool hor = r.Width() > bareWidth, ver = r.Height() > bareHeight;
    if (hor && !ver)
        ver = r.Height() > bareHeight - barHeight;
    if (ver && !hor)
        hor = r.Width() > bareWidth - barWidth;
    const int width = bareWidth - (ver ? barWidth : 0), height = bareHeight - (hor ? barHeight : 0);

    // A scrollable picture leaves no gap at either edge: the moves are
    // worked out now so that the bars show the positions after them.
    int dx = 0, dy = 0;
    if (m_bKeepEdge && hor)
        dx = r.left > 0 ? -r.left : (r.right < width ? width - r.right : 0);
    if (m_bKeepEdge && ver)
        dy = r.top > 0 ? -r.top : (r.bottom < height ? height - r.bottom : 0);

    const DWORD bars = (hor ? WS_HSCROLL : 0) | (ver ? WS_VSCROLL : 0);
    const bool frameChanges = (style & (WS_HSCROLL | WS_VSCROLL)) != bars;
    if (frameChanges)
        ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>((style & ~(WS_HSCROLL | WS_VSCROLL)) | bars));
    // The bars are drawn once: with the frame when it changes, else each
    // bar whose values changed (a bar's drawing is dear under Wine, and a
    // bar set to what it shows already is not drawn again).
    bool changed = false;
    auto setBar = [&](int which, int range, int page, int pos) {
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        const bool same = !frameChanges && ::GetScrollInfo(m_hWnd, which, &info) && info.nMin == 0 &&
                          info.nMax == range && info.nPage == static_cast<UINT>(page) && info.nPos == pos;
        if (same)
            return;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        info.nMax = range;
        info.nPage = static_cast<UINT>(page);
        info.nPos = pos;
        ::SetScrollInfo(m_hWnd, which, &info, FALSE);
        changed = true;
    };
    if (hor)
        setBar(SB_HORZ, r.Width(), width, std::max(0, -(r.left + dx)));
    if (ver)
        setBar(SB_VERT, r.Height(), height, std::max(0, -(r.top + dy)));
    if (frameChanges) {
        // Without a redraw of the client: the picture stands where it was
        // drawn (a frame change would have it drawn whole once more).
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOREDRAW);
        if (draw) {
            // Client strips a leaving bar uncovers are left to the paint;
            // without drawing, the caller draws the whole client.
            CRect now;
            GetClientRect(&now);
            const RECT right = {c.right, 0, now.right, now.bottom}, below = {0, c.bottom, now.right, now.bottom};
            if (now.right > c.right)
                InvalidateRect(&right, FALSE);
            if (now.bottom > c.bottom)
                InvalidateRect(&below, FALSE);
        }
    }
    // The frame with its bars in one paint, of the frame only: a paint of
    // the whole window (region 1) costs Wine twice as much, the client
    // included, which the caller draws itself.
    if ((frameChanges || changed) && (hor || ver) && ::IsWindowVisible(m_hWnd))
        PaintFrame();
    m_bHorShown = hor ? 1 : 0;
    m_bVerShown = ver ? 1 : 0;
    if (draw)
        MoveImage(CPoint(dx, dy));
    else
        ShiftLayer(dx, dy);
    --m_nInModify;
}

int CAppImageWnd::SetScrollPos(int bar, int pos, int redraw)
{
    if (m_hWnd == nullptr)
        return 0;
    const int previous = ::SetScrollPos(m_hWnd, capp_image_wnd_scroll::BarOf(bar), pos, redraw);
    const OvkZRect r = GetLayerTotalRect();
    if (bar == 0)
        MoveImage(CPoint(-(pos + r.left), 0));
    else
        MoveImage(CPoint(0, -(pos + r.top)));
    return previous;
}

int CAppImageWnd::GetScrollNewPos(UINT code, SCROLLINFO info)
{
    int pos = info.nPos;
    switch (code) {
    case SB_LINEUP:
        pos = std::max(info.nMin, pos - 1);
        break;
    case SB_LINEDOWN:
        if (pos < info.nMax)
            ++pos;
        break;
    case SB_PAGEUP:
        pos = std::max(info.nMin, pos - 10);
        break;
    case SB_PAGEDOWN:
        pos = std::min(info.nMax, pos + 10);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = info.nTrackPos;
        break;
    case SB_TOP:
        pos = info.nMin;
        break;
    case SB_BOTTOM:
        pos = info.nMax;
        break;
    default:
        return info.nPos;  // end scroll and unknown codes change nothing
    }
    pos = std::min(pos, info.nMax - static_cast<int>(info.nPage));
    return std::max(pos, info.nMin);
}

double CAppImageWnd::GetPerScrollPos(CWnd* wnd, int bar)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return -1.0;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(wnd->GetSafeHwnd(), capp_image_wnd_scroll::BarOf(bar), &info))
        return -1.0;
    const int span = info.nMax - info.nMin - static_cast<int>(info.nPage);
    if (span <= 0)
        return -1.0;
    return capp_image_wnd_scroll::Clamp01(double(info.nPos - info.nMin) / span);
}

double CAppImageWnd::GetPerScrollPos(int bar)
{
    const double base = GetPerScrollPos(this, bar);
    if (base < 0.0)
        return -1.0;
    return capp_image_wnd_scroll::Clamp01(base + GetLeavings(bar));
}

BOOL CAppImageWnd::SetScrollPerPos(CWnd* wnd, int bar, double fraction)
{
    using namespace capp_image_wnd_scroll;
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr || (bar != 0 && bar != 1))
        return FALSE;
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(wnd->GetSafeHwnd(), GWL_STYLE));
    if (!(style & (bar == 0 ? WS_HSCROLL : WS_VSCROLL)))
        return FALSE;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(wnd->GetSafeHwnd(), BarOf(bar), &info))
        return FALSE;
    const int span = info.nMax - info.nMin - static_cast<int>(info.nPage);
    if (span <= 0)
        return FALSE;
    const int pos = static_cast<int>(span * Clamp01(fraction) + info.nMin);
    if (CAppImageWnd* pane = dynamic_cast<CAppImageWnd*>(wnd))
        pane->SetScrollPos(bar, pos, 1);
    else
        ::SetScrollPos(wnd->GetSafeHwnd(), BarOf(bar), pos, TRUE);
    return TRUE;
}

BOOL CAppImageWnd::SetScrollPerPos(int bar, double fraction)
{
    fraction = capp_image_wnd_scroll::Clamp01(fraction);
    if (!SetScrollPerPos(this, bar, fraction))
        return FALSE;
    const double now = GetPerScrollPos(this, bar);
    if (bar == 0 || bar == 1)
        m_dLeavings[bar] = now >= 0.0 ? fraction - now : 0.0;
    return TRUE;
}

double CAppImageWnd::GetLeavings(int bar) const
{
    return bar == 0 || bar == 1 ? m_dLeavings[bar] : 0.0;
}

void CAppImageWnd::SyncScrollBar(CWnd* wnd, double delta, int bar)
{
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr)
        return;
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(wnd->GetSafeHwnd(), GWL_STYLE));
    if (!(style & (bar == 0 ? WS_HSCROLL : WS_VSCROLL)))
        return;
    CAppImageWnd* others[6];
    const int n = OtherLightBoxPanes(others, 6);
    for (int i = 0; i < n; ++i) {
        if (others[i]->GetSafeHwnd() == wnd->GetSafeHwnd())
            continue;
        const double f = others[i]->GetPerScrollPos(bar);
        if (f >= 0.0)
            (void)others[i]->SetScrollPerPos(bar, f + delta);
    }
}

void CAppImageWnd::SyncScrollBar(CWnd* wnd, int bar)
{
    if (bar == 3) {
        SyncScrollBar(wnd, 0);
        SyncScrollBar(wnd, 1);
        return;
    }
    if (wnd == nullptr || wnd->GetSafeHwnd() == nullptr || (bar != 0 && bar != 1))
        return;
    const double f = GetPerScrollPos(wnd, bar);
    if (f < 0.0)
        return;
    CAppImageWnd* others[6];
    const int n = OtherLightBoxPanes(others, 6);
    for (int i = 0; i < n; ++i)
        if (others[i]->GetSafeHwnd() != wnd->GetSafeHwnd())
            (void)others[i]->SetScrollPerPos(bar, f);
}

void CAppImageWnd::ScrollNotify(int bar, UINT code)
{
    if (bar == 0 ? !m_bHorShown : !m_bVerShown)
        return;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(m_hWnd, capp_image_wnd_scroll::BarOf(bar), &info))
        return;
    const double before = GetPerScrollPos(this, bar);
    SetScrollPos(bar, GetScrollNewPos(code, info), 1);
    if (IsVLBImage() && GearOn() && !ShiftHeld() && before >= 0.0) {
        const double after = GetPerScrollPos(this, bar);
        if (after >= 0.0)
            SyncScrollBar(this, after - before, bar);
    }
}

void CAppImageWnd::OnHScroll(UINT code, UINT, CScrollBar*)
{
    ScrollNotify(0, code);
}

void CAppImageWnd::OnVScroll(UINT code, UINT, CScrollBar*)
{
    ScrollNotify(1, code);
}

int CAppImageWnd::HitOwnScrollBar(CPoint point)
{
    if (!m_bEnableScroll || m_hWnd == nullptr)
        return -1;
    CRect c;
    GetClientRect(&c);
    if (m_bHorShown && point.y >= c.bottom && point.x < c.right)
        return 0;
    if (m_bVerShown && point.x >= c.right && point.y < c.bottom)
        return 1;
    return -1;
}

void CAppImageWnd::TrackScrollBarPress(int bar, CPoint point)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!::GetScrollInfo(m_hWnd, capp_image_wnd_scroll::BarOf(bar), &info) || info.nMax <= 0)
        return;
    CRect c;
    GetClientRect(&c);
    const bool hor = bar == 0;
    const int extent = hor ? c.Width() : c.Height();
    const int arrow = ::GetSystemMetrics(hor ? SM_CXHSCROLL : SM_CYVSCROLL);
    int track = extent - 2 * arrow;
    const int minThumb = ::GetSystemMetrics(hor ? SM_CXHTHUMB : SM_CYVTHUMB) / 2;
    if (track <= 0)
        return;
    const int thumbLength = static_cast<int>(static_cast<long long>(info.nPage) * track / info.nMax);
    int thumbSpan = static_cast<int>(info.nPage);
    if (thumbLength < minThumb) {
        thumbSpan = info.nMax * minThumb / track;
        track -= minThumb - thumbLength;
        if (track <= 0)
            return;
    }
    const int pressed = hor ? point.x : point.y;
    const int grab = static_cast<int>(static_cast<long long>(info.nMax) * (pressed - arrow) / track);

    // A held arrow or page press repeats at the keyboard's repeat pace; the
    // loop ends when the button is up or the window is gone.
    DWORD speed = 31;
    ::SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
    const DWORD pause = static_cast<DWORD>(1000.0 / (2.5 + std::min<DWORD>(speed, 31) * 27.5 / 31.0));
    bool dragging = false;
    UINT code = UINT(-1);
    const HWND self = m_hWnd;
    while (::IsWindow(self) && (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) {
        POINT cursor;
        ::GetCursorPos(&cursor);
        ::ScreenToClient(self, &cursor);
        const int at = hor ? cursor.x : cursor.y;
        const int p = static_cast<int>(static_cast<long long>(at - arrow) * info.nMax / track);
        if (!::GetScrollInfo(self, capp_image_wnd_scroll::BarOf(bar), &info))
            break;
        if (dragging || (p > info.nPos && p < info.nPos + thumbSpan)) {
            info.nTrackPos = std::max(0, std::min(info.nMax - static_cast<int>(info.nPage), info.nPos - grab + p));
            code = SB_THUMBPOSITION;
            dragging = true;
        } else {
            if (at > extent)
                break;
            if (at < arrow)
                code = SB_LINEUP;
            else if (at > extent - arrow)
                code = SB_LINEDOWN;
            else if (p < info.nPos)
                code = SB_PAGEUP;
            else if (p > info.nPos + static_cast<int>(info.nPage))
                code = SB_PAGEDOWN;
        }
        if (code != UINT(-1)) {
            const double before = GetPerScrollPos(this, bar);
            if (before >= 0.0) {
                SetScrollPos(bar, GetScrollNewPos(code, info), 1);
                if (IsVLBImage() && GearOn() && !ShiftHeld()) {
                    const double after = GetPerScrollPos(this, bar);
                    if (after >= 0.0)
                        SyncScrollBar(this, after - before, bar);
                }
            }
        }
        ::Sleep(dragging ? 10 : pause);
    }
}
