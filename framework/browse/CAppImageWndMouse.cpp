// The image window's mouse and keys: the mouse modes and their modifier
// tables, panning, zoom clicks and the rubber band, the pixel pick, dragging
// the pane's file out, dropping files into the light-box panes, the cursor
// and the forwarded key messages.
#include "CAppImageWnd.h"

#include "CAppImagePaneHost.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_FileData.h"

#include "OvkXTccbPicView.h"
#include "OvkYTccb.h"
#include "OvkZBSBase.h"
#include "OvkZLayer.h"
#include "OvkZTccb.h"

#include "afxext.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include <algorithm>
#include <vector>

namespace {
namespace capp_image_wnd_mouse {

const int kLastZoomStep = kBCT_ZoomStepCount - 1;
// Half the positive int range less a little, so even the span from minus to plus this limit
// (0x7FFFFFFE) still fits a 32-bit int.
const int kDragPanLimit = 0x3FFFFFFF;

// Asks for the key's state at the moment of the call, not at the time of the mouse message. Only
// the high bit means held down; the low bit is masked away.
BOOL AltHeld()
{
    return (::GetAsyncKeyState(VK_LMENU) & 0x8000) || (::GetAsyncKeyState(VK_RMENU) & 0x8000) ||
           (::GetAsyncKeyState(VK_MENU) & 0x8000);
}

BOOL CtrlHeld()
{
    return (::GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
}

BOOL ShiftDown()
{
    return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

// The path of a dropped file, asking its length first: a path that does not
// fit MAX_PATH is no file of ours (empty).
CString DroppedPath(HDROP drop, UINT index)
{
    const UINT length = ::DragQueryFileA(drop, index, nullptr, 0);
    // The length leaves out the terminating zero, so with a MAX_PATH of 260 the longest path
    // accepted has 259 characters.
    if (length == 0 || length >= MAX_PATH)
        return CString();
    char path[MAX_PATH] = {};
    if (::DragQueryFileA(drop, index, path, sizeof(path)) != length)
        return CString();
    return CString(path);
}

// A file that exists and is no folder.
bool IsPlainFile(const CString& path)
{
    if (path.IsEmpty())
        return false;
    const DWORD a = ::GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace capp_image_wnd_mouse
}  // namespace

HGLOBAL g_fnCreateDropFiles(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const size_t length = strlen(path);
    // The zero fill supplies both the path's terminator and the empty string that ends the list:
    // an 8-character path takes 20 + 8 + 2 = 30 bytes.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + sizeof(DROPFILES) + 2);
    if (block == nullptr)
        return nullptr;
    BYTE* p = static_cast<BYTE*>(::GlobalLock(block));
    // A block that cannot be locked is freed here, because the caller gets null and could not free
    // it.
    if (p == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    DROPFILES* header = reinterpret_cast<DROPFILES*>(p);
    // The path list is found by this offset from the start of the block, so it must match the
    // place the memcpy below writes to.
    header->pFiles = sizeof(DROPFILES);
    header->pt.x = 0;
    header->pt.y = 0;
    header->fNC = FALSE;
    // Announces one-byte characters, as the path is copied byte for byte.
    header->fWide = FALSE;
    memcpy(p + sizeof(DROPFILES), path, length);  // two zero bytes follow (zero-filled)
    ::GlobalUnlock(block);
    return block;
}

// ---- the modifier tables

int CAppImageWnd::PressMode(int mode, BOOL alt, BOOL ctrl, BOOL shift)
{
    // Rows are modes 1 to 3, columns the modifier held; the value is the mode the press acts as.
    // Scroll with Ctrl, for example, is row 2, column 1, which gives 1, zoom in. Shift gives 0,
    // which in OnLButtonDown is the branch that drags the pane's file out.
    static const int kTable[3][4] = {
        // Alt, Ctrl, Shift, none
        {2, 3, 0, 1},  // zoom in
        {1, 3, 0, 2},  // zoom out
        {2, 1, 0, 3},  // scroll
    };
    // Other modes, such as 0 and the pixel pick 5, ignore the modifiers; the test also keeps the
    // row index inside the table.
    if (mode < 1 || mode > 3)
        return mode;
    // With several keys held Alt wins over Ctrl, and Ctrl over Shift.
    const int column = alt ? 0 : ctrl ? 1 : shift ? 2 : 3;
    return kTable[mode - 1][column];
}

// Alt reverses a zoom mode, as in PressMode, but Ctrl opens here where a single press would
// scroll. Shift is no argument: OnLButtonDblClk reads it and turns the action into a message to
// the parent.
int CAppImageWnd::DoubleClickAction(int mode, BOOL alt, BOOL ctrl)
{
    enum { None = 0, In = 1, Out = 2, Open = 3 };
    switch (mode) {
    case 1:
        return alt ? Out : ctrl ? Open : In;
    case 2:
        return alt ? In : ctrl ? Open : Out;
    case 3:
        return alt ? Out : ctrl ? In : Open;
    case 0:
        return Open;
    default:
        return None;
    }
}

// The result is the rectangle the layer must stay inside while it is dragged. On each side it
// reaches as far out as the layer overhangs the client on the opposite side. For a layer from -100
// to 900 in a client from 0 to 400 the bounds are -600 to 1000: the layer can go left until its
// right edge meets 400, and right until its left edge meets 0.
CRect CAppImageWnd::PanBounds(const CRect& r, const CRect& c)
{
    CRect b;
    b.left = r.right > c.right ? r.left - (r.right - c.right) : std::min(r.left, c.left);
    b.top = r.bottom > c.bottom ? r.top - (r.bottom - c.bottom) : std::min(r.top, c.top);
    b.right = r.left < c.left ? r.right + (c.left - r.left) : std::max(r.right, c.right);
    b.bottom = r.top < c.top ? r.bottom + (c.top - r.top) : std::max(r.bottom, c.bottom);
    // A picture no larger than the window may move only back towards the
    // centred place.
    if (r.Width() <= c.Width()) {
        // This replaces the horizontal bounds set above. A layer from 50 to 250 in a client from 0
        // to 400 has its centre at 150 against 200, so d is -50 and the bounds become 50 to 300:
        // it can move right by 50 and no further. With d at 0 it cannot move sideways at all.
        const int d = (r.left + r.right) / 2 - (c.left + c.right) / 2;
        b.left = d > 0 ? r.left - d : r.left;
        b.right = d < 0 ? r.right - d : r.right;
    }
    if (r.Height() <= c.Height()) {
        const int d = (r.top + r.bottom) / 2 - (c.top + c.bottom) / 2;
        b.top = d > 0 ? r.top - d : r.top;
        b.bottom = d < 0 ? r.bottom - d : r.bottom;
    }
    return b;
}

// ---- buttons

void CAppImageWnd::OnLButtonDown(UINT flags, CPoint point)
{
    using namespace capp_image_wnd_mouse;
    SetFocus();
    // The bars are tested before anything else, so a press on one neither reaches the parent nor
    // starts a mouse mode.
    const int bar = HitOwnScrollBar(point);
    if (bar >= 0) {
        TrackScrollBarPress(bar, point);
        return;
    }
    CWnd::OnLButtonDown(flags, point);
    if (m_pLayer == nullptr)
        return;
    // Read once, so that the message to the parent and the mode chosen below agree even if the key
    // is released in between.
    const BOOL shift = ShiftDown();
    PostToParent(WM_BCT_IMAGEWND_LBUTTONDOWN, static_cast<WPARAM>(m_nImageNum), shift ? 1 : 0);
    // Each press starts with practically unlimited drag bounds; the scroll branch below narrows
    // them to PanBounds for its own drag.
    if (m_pPicView != nullptr)
        m_pPicView->dragBounds = OvkZRect(-kDragPanLimit, -kDragPanLimit, kDragPanLimit, kDragPanLimit);

    if (m_nMouseMode == 5) {
        OvkZBSBase* object = m_pLayer->GetObjectAt(OvkZLayer::kCurrent);
        const OvkZRect r = GetLayerTotalRect();
        if (object == nullptr || m_pShownTccb == nullptr ||
            !(point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom))
            return;
        OvkZZoomTransform t;
        object->GetPlacement(&t, nullptr);
        // The point goes back through two mappings in reverse order of drawing: first the
        // display's view, then the object's placement, which yields picture coordinates.
        const OvkZPoint view = m_LayerDisp.GetView().UnmapPoint(OvkZPoint(point.x, point.y));
        OvkZPoint p = t.UnmapPoint(view);
        // The last column and row are the limit: width and height lie one
        // past the picture.
        const OvkZRect area = m_ImageArea;
        p.x = std::max(area.left, std::min(area.right - 1, p.x));
        p.y = std::max(area.top, std::min(area.bottom - 1, p.y));
        m_nPickX = p.x;
        m_nPickY = p.y;
        memset(m_PickPixel, 0, sizeof(m_PickPixel));
        // Only pixels of 4 bytes are read; for other sizes the pick reports the zeros set above.
        if (m_pShownTccb->GetPixelSize() == 4)
            (void)m_pShownTccb->GetPixel(p.x, p.y, m_PickPixel);
        // The message carries the address of the member, which stays valid after this handler
        // returns as a local array would not. The window keeps ownership, and the next pick
        // overwrites the bytes.
        if (CWnd* parent = GetParent())
            ::PostMessageA(parent->GetSafeHwnd(), WM_BCT_IMAGEWND_PIXELPICK, reinterpret_cast<WPARAM>(m_PickPixel),
                           MAKELPARAM(p.x, p.y));
        return;
    }

    const int mode = PressMode(m_nMouseMode, AltHeld(), CtrlHeld(), shift);
    // In pane 5 a Shift press ends with the message already posted to the parent; it neither zooms
    // nor pans.
    if (m_nImageNum == 5 && shift)
        return;
    bool stepped = false;
    if (mode == 3) {
        const OvkZRect rz = GetLayerTotalRect();
        const CRect r(rz.left, rz.top, rz.right, rz.bottom);
        CRect c;
        GetClientRect(&c);
        // The callback measures each movement from this position, so it must be set before
        // DragObject starts.
        m_nPanX = r.left;
        m_nPanY = r.top;
        const CRect b = PanBounds(r, c);
        if (m_pPicView != nullptr) {
            m_pPicView->dragBounds = OvkZRect(b.left, b.top, b.right, b.bottom);
            // The callback is connected for this drag only and taken off again afterwards, with
            // the window pointer it is given.
            m_pPicView->movedCallback = &CAppImageWnd::CallBackMouseOperationForLayerPanningZoom;
            m_pPicView->movedData = this;
            uint8_t moved = 0;
            CClientDC dc(this);
            UseOwnBackground();
            (void)m_pPicView->DragObject(&dc, point.x, point.y, m_pLayer, 0, &moved, 0, false);
            m_pPicView->movedCallback = nullptr;
            m_pPicView->movedData = nullptr;
        }
    } else if (mode == 1) {
        CRectTracker tracker;
        // TRUE lets the user pull the band to the left or upwards, which is why the rectangle is
        // normalized before its width is tested.
        tracker.TrackRubberBand(this, point, TRUE);
        CRect band = tracker.m_rect;
        band.NormalizeRect();
        // A band more than 10 pixels wide zooms to its area; anything narrower counts as a plain
        // click and goes one step in.
        if (band.Width() > 10) {
            CRect c;
            GetClientRect(&c);
            // Cuts the band to the client and to the layer's right and bottom edges. A band left
            // empty by this changes nothing in ZoomDispArea.
            band.IntersectRect(&band, &c);
            const OvkZRect r = GetLayerTotalRect();
            band.right = std::min<int>(band.right, r.right);
            band.bottom = std::min<int>(band.bottom, r.bottom);
            ZoomDispArea(band);
            if (IsVLBImage() && GearOn()) {
                CAppImagePaneHost* lightBox = LightBoxHost();
                CAppImageWnd* others[6];
                const int n = OtherLightBoxPanes(others, 6);
                for (int i = 0; i < n; ++i) {
                    const int num = others[i]->m_nImageNum;
                    // Panes 6 and 7 stand for light-box panes 0 and 1, and the host is asked under
                    // those numbers. A pane repeats the zoom only if both the host and the pane
                    // itself have a picture.
                    const int twin = num >= 6 ? num - 6 : num;
                    const BOOL has = lightBox != nullptr ? lightBox->HasPicture(twin) : others[i]->IsHaveImage();
                    if (has && others[i]->IsHaveImage())
                        others[i]->ZoomDispArea(band);
                }
            }
        } else if (m_nZoomStep < kLastZoomStep) {
            ZoomPicture(m_nZoomStep + 1, point, 1);
            stepped = true;
        }
    } else if (mode == 2) {
        if (m_nZoomStep > 0) {
            ZoomPicture(m_nZoomStep - 1, point, 1);
            stepped = true;
        }
    } else if (mode == 0 && m_pParentWnd != nullptr && ((m_nImageNum >= 0 && m_nImageNum <= 3) || m_nImageNum >= 6)) {
        CAppImagePaneHost* lightBox = LightBoxHost();
        const CString path = lightBox != nullptr
                                 ? lightBox->GetPanePath(m_nImageNum >= 6 ? m_nImageNum - 6 : m_nImageNum)
                                 : CString();
        HGLOBAL block = path.IsEmpty() ? nullptr : g_fnCreateDropFiles(path);
        if (block != nullptr) {
            if (m_pApp != nullptr) {
                const int pane = m_nImageNum >= 6 ? m_nImageNum - 6 : m_nImageNum;
                // Marks the drag as coming from a pane: pane 2 is stored as 9. DropOnPanes reads 7
                // to 10 as a wish to swap two panes, and any other value as files from elsewhere.
                m_pApp->m_nDragSource = pane >= 0 && pane <= 3 ? 7 + pane : -1;
            }
            m_DataSource.Empty();
            // The data source takes over the block here, so this method must not free it.
            m_DataSource.CacheGlobalData(CF_HDROP, block);
            m_bDragging = 1;
            // A null rectangle makes the drag begin at once instead of waiting for the mouse to
            // leave a start area.
            const CRect start(0, 0, 0, 0);
            (void)m_DataSource.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start);
            // The drag loop swallows the real button release, so one is sent by hand to let
            // OnLButtonUp end the dragging state. The window is checked first because it may have
            // been destroyed while the loop ran.
            if (::IsWindow(m_hWnd))
                SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(point.x, point.y));
        }
    }
    // A zoom by one step ends gear play, as does a mode outside 0 to 3; panning, a rubber-band
    // zoom and dragging a file out leave it on.
    if (stepped || mode < 0 || mode > 3)
        m_bGearPlay = 0;
}

void CAppImageWnd::OnLButtonUp(UINT flags, CPoint point)
{
    m_bDragging = 0;
    CWnd::OnLButtonUp(flags, point);
}

void CAppImageWnd::OnLButtonDblClk(UINT flags, CPoint point)
{
    using namespace capp_image_wnd_mouse;
    if (HitOwnScrollBar(point) >= 0) {
        CWnd::OnLButtonDblClk(flags, point);
        return;
    }
    const BOOL shift = ShiftDown();
    const BOOL alt = AltHeld();
    const int action = DoubleClickAction(m_nMouseMode, alt, CtrlHeld());
    if (action == 1 || action == 2) {
        // With Shift a zoom double click does not zoom but is reported to the parent, just as
        // Shift does with the open action and with no action.
        if (shift) {
            PostToParent(WM_BCT_IMAGEWND_SHIFTDBLCLK, static_cast<WPARAM>(m_nImageNum), 0);
        } else if (action == 1) {
            if (m_nZoomStep >= kLastZoomStep)
                return;  // at the limit the default processing is skipped too
            ZoomPicture(m_nZoomStep + 1, point, 1);
        } else {
            if (m_nZoomStep <= 0)
                return;
            ZoomPicture(m_nZoomStep - 1, point, 1);
        }
    } else if (action == 3) {
        PostToParent(shift ? WM_BCT_IMAGEWND_SHIFTDBLCLK : WM_BCT_IMAGEWND_LBUTTONDBLCLK,
                     static_cast<WPARAM>(m_nImageNum), 0);
    } else if (shift) {
        PostToParent(WM_BCT_IMAGEWND_SHIFTDBLCLK, static_cast<WPARAM>(m_nImageNum), 0);
    }
    CWnd::OnLButtonDblClk(flags, point);
}

void CAppImageWnd::OnRButtonDown(UINT flags, CPoint point)
{
    CWnd::OnRButtonDown(flags, point);
    PostToParent(WM_BCT_IMAGEWND_RBUTTONDOWN, static_cast<WPARAM>(m_nImageNum),
                 MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

// ---- panning

void CAppImageWnd::CallBackMouseOperationForLayerPanningZoom(void* window, OvkZLayer*)
{
    CAppImageWnd* self = static_cast<CAppImageWnd*>(window);
    if (self == nullptr || self->m_hWnd == nullptr)
        return;
    if (self->m_bEnableScroll)
        self->ModifyScroll();
    // Taken after the bars are set, since placing them can move the layer as well.
    const OvkZRect r = self->GetLayerTotalRect();
    if (self->IsVLBImage() && self->GearOn()) {
        CRect c;
        self->GetClientRect(&c);
        // The movement since the last call is passed on as a fraction of the scroll range, so
        // panes of other sizes follow in proportion. A 1000-pixel layer in a 400-pixel client that
        // went from -100 to -130 sends 30 / 600 = 0.05. The test skips an axis that fits and keeps
        // the divisor above zero.
        if (r.Width() - c.Width() > 0)
            self->SyncScrollBar(self, double(self->m_nPanX - r.left) / (r.Width() - c.Width()), 0);
        if (r.Height() - c.Height() > 0)
            self->SyncScrollBar(self, double(self->m_nPanY - r.top) / (r.Height() - c.Height()), 1);
    }
    self->m_nPanX = r.left;
    self->m_nPanY = r.top;
}

// ---- cursor, hit test, keys

void CAppImageWnd::ChangeCursor()
{
    using namespace capp_image_wnd_mouse;
    // The position is fetched here because the key handlers cause this call without any mouse
    // message that could supply a point.
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(m_hWnd, &p);
    if (HitOwnScrollBar(CPoint(p.x, p.y)) >= 0) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        return;
    }
    // The same table as for a press, so the cursor shows what a click would do with the keys held
    // now. Modes without a cursor of their own get the arrow.
    const int mode = PressMode(m_nMouseMode, AltHeld(), CtrlHeld(), ShiftDown());
    HCURSOR cursor = nullptr;
    switch (mode) {
    case 1:
        cursor = m_hCursor[0];
        break;
    case 2:
        cursor = m_hCursor[1];
        break;
    case 3:
        cursor = m_hCursor[2];
        break;
    case 5:
        cursor = m_hCursor[3];
        break;
    default:
        break;
    }
    ::SetCursor(cursor != nullptr ? cursor : ::LoadCursorA(nullptr, IDC_ARROW));
}

BOOL CAppImageWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest != HTCLIENT)
        return CWnd::OnSetCursor(wnd, hitTest, message);
    ChangeCursor();
    // TRUE stops further handling, which could otherwise replace the cursor just set.
    return TRUE;
}

LRESULT CAppImageWnd::OnNcHitTest(CPoint point)
{
    const LRESULT hit = CWnd::OnNcHitTest(point);
    if (hit == HTCLIENT) {
        CRect w;
        GetWindowRect(&w);
        // The point is in screen coordinates, like the window rectangle. A client hit outside that
        // rectangle is refused.
        if (!w.PtInRect(point))
            return HTERROR;
    }
    return hit;
}

LRESULT CAppImageWnd::OnBCT_KEYDOWN(WPARAM key, LPARAM)
{
    // A modifier changes the effective mode while the mouse may be standing still, so a cursor
    // message is posted to make OnSetCursor choose again. 1 means the key was used, 0 that it was
    // not.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) {
        ::PostMessageA(m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(HTCLIENT, 0));
        return 1;
    }
    return 0;
}

LRESULT CAppImageWnd::OnBCT_KEYUP(WPARAM key, LPARAM point)
{
    return OnBCT_KEYDOWN(key, point);
}

LRESULT CAppImageWnd::OnKeyDownMsg(WPARAM key, LPARAM point)
{
    return OnBCT_KEYDOWN(key, point);
}

LRESULT CAppImageWnd::OnKeyUpMsg(WPARAM key, LPARAM point)
{
    return OnBCT_KEYUP(key, point);
}

// ---- dropping files

void CAppImageWnd::PlaceInPanes(CAppImagePaneHost* host, int target, int count, const CStringArray& files, int start)
{
    if (host == nullptr || count <= 0)
        return;
    // Counts the panes looked at, pinned ones included, not the files. Each pane is thus tried at
    // most once, and the loops end even when all are pinned.
    int considered = 0;
    int k = 0;
    for (int i = start; i < files.GetSize() && considered < count; ++i) {
        const CString& file = files[i];
        bool shown = false;
        // All four panes are compared, also when only two take files, and without regard to case,
        // as Windows file names are.
        for (int p = 0; p < 4 && !shown; ++p)
            shown = host->GetPanePath(p).CompareNoCase(file) == 0;
        if (shown)
            continue;
        // The next pane that is not pinned.
        int pane = -1;
        while (considered < count) {
            // Starts at the target and wraps round: target 3 of 4 tries 3, 0, 1, 2. One
            // subtraction is enough while the target is below count.
            int candidate = target + k;
            if (candidate >= count)
                candidate -= count;
            ++k;
            ++considered;
            if (!host->IsPinned(candidate)) {
                pane = candidate;
                break;
            }
        }
        if (pane < 0)
            break;
        CBCT_FileData record;
        // The grid's record is used when it has one; otherwise a record is filled from the path,
        // without the EXIF data.
        if (!host->GetGridFileData(file, &record)) {
            record.SetPath(file);
            record.ReadNoExifData();
        }
        host->DisplayImage(pane, file, &record);
    }
}

void CAppImageWnd::DropOnPanes(HDROP drop)
{
    using namespace capp_image_wnd_mouse;
    // The index 0xFFFFFFFF asks for the number of files instead of a path.
    const UINT dropped = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    const bool imagePane = m_nImageNum != 4 && m_nImageNum != 5 && m_nImageNum != 8 && m_nImageNum != -1;
    const int target = m_nImageNum >= 6 ? m_nImageNum - 6 : m_nImageNum;
    const int count = m_pApp != nullptr && (m_pApp->GetBrowseStatus() & 0x400) ? 4 : 2;
    CAppImagePaneHost* host = LightBoxHost();
    const int word = m_pApp != nullptr ? m_pApp->m_nDragSource : -1;

    // A drag from another pane swaps the two pictures and ignores the file list. Pane 1 dropped on
    // pane 6 arrives as 8, so source is 1 and target 0. Dropping on itself or with either pane
    // pinned does nothing, yet still returns, so the file is not loaded as a new one.
    if (imagePane && word >= 7 && word <= 10 && dropped >= 1) {
        const int source = word - 7;
        if (host != nullptr && source != target && target >= 0 && target <= 3 && !host->IsPinned(source) &&
            !host->IsPinned(target))
            host->SwapImages(source, target);
        return;
    }
    if (host == nullptr || dropped == 0)
        return;
    // In this mode only the first dropped file counts. If the grid lists it, that file and those
    // after it in the grid fill the panes; if not, it alone is shown, with its EXIF data read.
    if (m_pApp != nullptr && m_pApp->GetVLBOneCheck()) {
        const CString path = DroppedPath(drop, 0);
        if (!IsPlainFile(path) || !imagePane)
            return;
        CStringArray files;
        host->GetGridFiles(&files);
        int at = -1;
        for (int i = 0; i < files.GetSize() && at < 0; ++i)
            if (files[i].CompareNoCase(path) == 0)
                at = i;
        if (at < 0) {
            CBCT_FileData record;
            record.SetPath(path);
            record.ReadExifData(0);
            host->DisplayImage(m_nImageNum, path, &record);
            return;
        }
        PlaceInPanes(host, target, count, files, at);
        return;
    }
    // Panes outside the light box do not use the dropped paths; the host shows its strip selection
    // instead.
    if (!imagePane) {
        host->DisplayStripSelection(m_nImageNum);
        return;
    }
    CStringArray files;
    for (UINT i = 0; i < dropped; ++i) {
        const CString path = DroppedPath(drop, i);
        // No folders, vanished files or paths too long to be ours.
        if (IsPlainFile(path))
            files.Add(path);
    }
    PlaceInPanes(host, target, count, files, 0);
}

void CAppImageWnd::OnDropFiles(HDROP drop)
{
    if (drop != nullptr)
        DropOnPanes(drop);
    if (m_pApp != nullptr) {
        if (CWnd* grid = m_pApp->GetDefaultThumbWnd())
            grid->Invalidate(FALSE);
        // Reset after each drop, or a later drop of files from elsewhere would be taken for a swap
        // of panes.
        m_pApp->m_nDragSource = -1;
    }
    // The receiver of WM_DROPFILES frees the block.
    if (drop != nullptr)
        ::DragFinish(drop);
}
