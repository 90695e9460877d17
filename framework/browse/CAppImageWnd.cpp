// The image window's display model: construction, loading, fitting, real
// size, zoom steps with their synchronisation over the light-box panes,
// painting, the background, the pin button and focus. Scroll bars live in
// CAppImageWndScroll.cpp, mouse, keys and drops in CAppImageWndMouse.cpp.
#include "CAppImageWnd.h"

#include "BrowsePanelIcons.h"
#include "CAppImagePaneHost.h"
#include "CBCT_ApplicationApp.h"
#include "CDlgVLBMode.h"

#include "OvkEExport.h"
#include "OvkFBSBitmap.h"
#include "OvkXTccbDisp.h"
#include "OvkXTccbFile.h"
#include "OvkXTccbHost.h"
#include "OvkXTccbPicView.h"
#include "OvkYTccb.h"
#include "OvkZBSBase.h"
#include "OvkZLayer.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <algorithm>

namespace {
namespace capp_image_wnd {

// The application's table as it stands at start-up; used without one.
const double kStandardSteps[kBCT_ZoomStepCount] = {
    0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.08, 0.12, 0.16, 0.25, 0.33, 0.5, 0.66, 0.7, 1.0, 1.41, 2, 3, 4, 6, 8, 12, 16};
// The highest valid step index; StepZoom and the zoom commands clamp to it.
const int kLastStep = kBCT_ZoomStepCount - 1;

// Cursor resources: zoom in, zoom out, scroll, pixel pick; a system cursor
// stands in where the module has none.
const UINT kCursorIds[4] = {1039, 1036, 1037, 1038};
// The entries pair with kCursorIds by position, so both arrays must keep the same order.
const LPCSTR kCursorStandIns[4] = {IDC_CROSS, IDC_UPARROW, IDC_SIZEALL, IDC_IBEAM};

// Half the int range, so that a rectangle from -kPanLimit to kPanLimit still has a width that fits
// an int (0x7FFFFFFE).
const int kPanLimit = 0x3FFFFFFF;

// Makes a buffer filled with the four given bytes in the library's default section. The result is
// null when there is no such section; otherwise the caller owns it and gives it back through
// DeleteTccb.
OvkZTccb* NewFilledTccb(const BYTE fill[4])
{
    OvkYTccbSection* section = OvkXTccbHost::GetDefaultSection();
    return section != nullptr ? section->CreateTccb(4, fill, 4) : nullptr;
}

// A buffer goes back to the section that holds it. The caller's pointer is cleared in every case,
// so a second call does nothing.
void DeleteTccb(OvkZTccb*& buffer)
{
    if (buffer != nullptr && buffer->GetSection() != nullptr)
        (void)buffer->GetSection()->DeleteTccb(buffer);
    buffer = nullptr;
}

// True only when both sides are zero: a 10 by 0 rectangle does not count as empty here, which is
// why FitToRect tests each side itself before it divides.
bool Empty(const OvkZRect& r)
{
    return r.right - r.left == 0 && r.bottom - r.top == 0;
}

}  // namespace capp_image_wnd
}  // namespace

BEGIN_MESSAGE_MAP(CAppImageWnd, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_MESSAGE(WM_BCT_INITIALVIEW, OnInitialView)
ON_BN_CLICKED(IDC_BCT_IMAGEWND_PIN, OnBtnPin)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_DROPFILES()
ON_WM_NCHITTEST()
ON_MESSAGE(WM_BCT_KEYDOWN, OnKeyDownMsg)
ON_MESSAGE(WM_BCT_KEYUP, OnKeyUpMsg)
END_MESSAGE_MAP()

CAppImageWnd::CAppImageWnd() : m_LayerDisp(Tal_OvkXTccbHost_GetDisplayObject())
{
    using namespace capp_image_wnd;
    m_pApp = CBCT_ApplicationApp::GetApp();
    for (int i = 0; i < 4; ++i) {
        m_hCursor[i] = browse_panel::SharedCursor(kCursorIds[i]);
        if (m_hCursor[i] == nullptr)
            m_hCursor[i] = ::LoadCursorA(nullptr, kCursorStandIns[i]);
    }
    m_pPicView = Tal_New_OvkXTccbPicView();
    const BYTE white[4] = {255, 255, 255, 0};
    // InitDisplay shows this buffer while no picture is loaded, so m_pShownTccb can be set
    // although IsHaveImage answers FALSE.
    m_pEmptyTccb = NewFilledTccb(white);
}

CAppImageWnd::~CAppImageWnd()
{
    using namespace capp_image_wnd;
    // The layer goes first, and with it the display copy that its bitmap object owns.
    DeleteLayer();
    if (m_pPicView != nullptr) {
        // The view only borrows the layer display, a member of this object, and the window handle.
        // Both are cut before the view is deleted.
        m_pPicView->layerDisplay = nullptr;
        m_pPicView->window = nullptr;
        Tal_Delete_OvkXTccbPicView(m_pPicView);
        m_pPicView = nullptr;
    }
    DeleteTccb(m_pBackTccb);
    DeleteTccb(m_pEmptyTccb);
    // The work buffer is a separate duplicate of the background, so it is released besides
    // m_pBackTccb.
    m_LayerDisp.DeleteWorkBuffer();
}

// ---- the zoom table

double CAppImageWnd::StepZoom(int step)
{
    using namespace capp_image_wnd;
    // Steps out of range are clamped, so callers may pass any int without reading past the table.
    step = std::max(0, std::min(kLastStep, step));
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // The choice is made entry by entry: an application entry that is zero or negative falls back
    // to the standard value of the same step.
    return app != nullptr && app->m_dZoomSteps[step] > 0.0 ? app->m_dZoomSteps[step] : kStandardSteps[step];
}

// Finds the table step closest to a free zoom, relying on the table rising from step to step. With
// the standard table 2.5 lies 0.5 from both 2 and 3, and the tie gives step 16, the zoom 2.
int CAppImageWnd::NearestStep(double zoom)
{
    using namespace capp_image_wnd;
    // Written as a negation so that a zoom that is not a number ends here too, instead of running
    // through the search.
    if (!(zoom < StepZoom(kLastStep)))
        return kLastStep;
    if (zoom <= StepZoom(0))
        return 0;
    // The search leaves above at the first step greater than zoom, so zoom lies between above - 1
    // and above.
    int above = 1;
    while (above < kLastStep && !(StepZoom(above) > zoom))
        ++above;
    // Ties go to the lower step.
    return zoom - StepZoom(above - 1) <= StepZoom(above) - zoom ? above - 1 : above;
}

// ---- small helpers

CRect CAppImageWnd::WindowRectInClient()
{
    // The result is the outer window, frame and scroll bars included, in client coordinates: with
    // a frame of 2 pixels it starts at (-2, -2). Its size does not change when bars come or go,
    // unlike the client rectangle. Without a window it is empty.
    CRect r;
    if (m_hWnd == nullptr)
        return r;
    ::GetWindowRect(m_hWnd, &r);
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.left));
    ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.right));
    return r;
}

void CAppImageWnd::PostToParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Posted, not sent, so the parent reacts after the current zoom or load has finished. Without
    // a live parent window the message is dropped.
    if (m_pParentWnd != nullptr && ::IsWindow(m_pParentWnd->GetSafeHwnd()))
        ::PostMessageA(m_pParentWnd->GetSafeHwnd(), message, wParam, lParam);
}

BOOL CAppImageWnd::ShiftHeld() const
{
    // The high bit tells whether the key is down at this moment, not when the message now being
    // handled was queued.
    return (::GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

OvkZRect CAppImageWnd::GetLayerTotalRect()
{
    if (m_pLayer == nullptr)
        return OvkZRect();
    // The layer holds a single object, the picture, at index 0. Its rectangle is in client pixels,
    // so left and top turn negative once the picture is moved past the upper left corner.
    OvkZBSBase* object = m_pLayer->GetObjectAt(0);
    return object != nullptr ? m_LayerDisp.GetLayerRect(object) : OvkZRect();
}

CAppImagePaneHost* CAppImageWnd::LightBoxHost()
{
    // The cast gives null both for a missing view and for one that does not implement the
    // interface; either way the parent window is asked next.
    if (m_pApp != nullptr)
        if (CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(m_pApp->GetAppView()))
            return host;
    return dynamic_cast<CAppImagePaneHost*>(m_pParentWnd);
}

CAppImagePaneHost* CAppImageWnd::SmallPaneHost()
{
    if (m_pApp != nullptr)
        if (CAppImagePaneHost* host = dynamic_cast<CAppImagePaneHost*>(m_pApp->GetDisplay1View()))
            return host;
    return dynamic_cast<CAppImagePaneHost*>(m_pParentWnd);
}

BOOL CAppImageWnd::GearOn()
{
    // ZoomPicture passes a zoom on to the other panes only while this is on.
    return m_pApp != nullptr && m_pApp->GetVLBGearCheck() != 0;
}

int CAppImageWnd::OtherLightBoxPanes(CAppImageWnd** out, int capacity)
{
    // Collects the panes that a synchronised zoom must reach and returns how many were stored;
    // panes beyond the capacity are left out.
    int n = 0;
    auto add = [&](CAppImageWnd* pane) {
        // Besides null and windowless panes this skips a different object that wraps the same
        // window, so this window is not zoomed twice.
        if (pane == nullptr || pane == this || pane->GetSafeHwnd() == nullptr || pane->GetSafeHwnd() == m_hWnd)
            return;
        // Both hosts can be the same parent window, which could then name one pane on both sides.
        for (int i = 0; i < n; ++i)
            if (out[i] == pane)
                return;
        if (n < capacity)
            out[n++] = pane;
    };
    if (CAppImagePaneHost* host = LightBoxHost())
        for (int i = 0; i < 4; ++i)
            add(host->GetLightBoxPane(i));
    if (CAppImagePaneHost* host = SmallPaneHost())
        for (int i = 0; i < 2; ++i)
            add(host->GetSmallPane(i));
    return n;
}

BOOL CAppImageWnd::IsHaveImage() const
{
    using namespace capp_image_wnd;
    // The picture area decides, not the buffer pointer, because the empty start buffer is a valid
    // buffer as well.
    return !Empty(m_ImageArea);
}

BOOL CAppImageWnd::IsVLBImage() const
{
    // Light-box panes are 0 to 3 together with 6 and 7, the small panes that mirror 0 and 1.
    return (m_nImageNum >= 0 && m_nImageNum <= 3) || m_nImageNum == 6 || m_nImageNum == 7;
}

BOOL CAppImageWnd::GetBtnVisible() const
{
    // The button's own style bit is read, so the answer does not depend on whether the parent
    // windows are visible. This visibility is the pin state that OnBtnPin toggles.
    return m_BtnPin.GetSafeHwnd() != nullptr && (m_BtnPin.GetStyle() & WS_VISIBLE) != 0;
}

void CAppImageWnd::SetBtnVisible(int show)
{
    if (m_BtnPin.GetSafeHwnd() != nullptr)
        m_BtnPin.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

CDC* CAppImageWnd::GetDC()
{
    CDC* dc = CWnd::GetDC();
    // Colour matching to the monitor profile is switched on only when the option asks for it, and
    // ReleaseDC switches it off again before the context goes back.
    if (dc != nullptr && m_pApp != nullptr && m_pApp->GetOptionData().m_nMonitorProfile != 0)
        ::SetICMMode(dc->GetSafeHdc(), ICM_ON);
    return dc;
}

int CAppImageWnd::ReleaseDC(CDC* dc)
{
    if (dc != nullptr && m_pApp != nullptr && m_pApp->GetOptionData().m_nMonitorProfile != 0)
        ::SetICMMode(dc->GetSafeHdc(), ICM_OFF);
    return CWnd::ReleaseDC(dc);
}

// ---- the layer

void CAppImageWnd::DeleteLayer()
{
    // The bitmap object owns the display copy; deleting the layer deletes
    // both.
    delete m_pLayer;
    // The pointers to the copy and its source would dangle or mislead now. With m_pLayerSource
    // null the next PlaceLayer builds a new layer.
    m_pLayer = nullptr;
    m_pDispTccb = nullptr;
    m_pLayerSource = nullptr;
}

void CAppImageWnd::RebuildLayer(const OvkZZoomTransform* placement)
{
    using namespace capp_image_wnd;
    // Builds the layer anew from m_pShownTccb. The bitmap object destroys the buffer it is given,
    // so it gets a duplicate and the shown buffer survives DeleteLayer. Later changes to the
    // source pixels show only after another rebuild.
    DeleteLayer();
    if (m_pShownTccb == nullptr || m_pShownTccb->GetSection() == nullptr)
        return;
    m_pDispTccb = m_pShownTccb->GetSection()->DuplicateTccb(m_pShownTccb);
    if (m_pDispTccb == nullptr)
        return;
    OvkFBSBitmap* object = OvkXCreateBSBitmap(m_pDispTccb, 4, nullptr, 0, 0, nullptr);
    if (object == nullptr) {
        // No object has taken the copy over, so it must be freed here; DeleteLayer would only
        // forget the pointer.
        DeleteTccb(m_pDispTccb);
        return;
    }
    m_pLayer = new OvkZLayer(nullptr);
    OvkZBSBase* base = object;
    // The object's initial placement is kept before any other is set, because PlaceLayer returns
    // to it when it is called without a placement.
    base->GetPlacement(&m_FreshPlacement, nullptr);
    if (placement != nullptr && placement->scale > 0.0)
        base->SetPlacement(*placement, nullptr);
    if (m_pLayer->InsertObject(base, OvkZLayer::kAfterCurrent, nullptr, nullptr, false, nullptr) != kOvkOk) {
        delete base;  // still the caller's: it owns the copy
        DeleteLayer();
        return;
    }
    // ZoomTo and MoveObject address the object through OvkZLayer::kCurrent, so the picture has to
    // be the current one.
    m_pLayer->SetCurrent(0);
    // Set only after full success: a failed build leaves it null, and PlaceLayer then tries again.
    m_pLayerSource = m_pShownTccb;
}

void CAppImageWnd::PlaceLayer(const OvkZZoomTransform* placement)
{
    OvkZBSBase* object = m_pLayer != nullptr ? m_pLayer->GetObjectAt(0) : nullptr;
    // The existing copy is reused only while it was made from the buffer now shown, which saves
    // duplicating the pixels on each zoom step. The load methods clear m_pLayerSource to force a
    // new copy even when the same pointer comes again with changed pixels.
    if (object == nullptr || m_pShownTccb == nullptr || m_pLayerSource != m_pShownTccb) {
        RebuildLayer(placement);
        return;
    }
    // A missing placement, or one without a positive scale, means the initial placement noted by
    // RebuildLayer.
    object->SetPlacement(placement != nullptr && placement->scale > 0.0 ? *placement : m_FreshPlacement, nullptr);
}

void CAppImageWnd::BindPicView()
{
    using namespace capp_image_wnd;
    if (m_pPicView == nullptr)
        return;
    // Without a window the view rectangle stays empty. OnSize calls this again, since the
    // rectangle is a snapshot of the client area.
    CRect client;
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    m_pPicView->window = m_hWnd;
    m_pPicView->layerDisplay = &m_LayerDisp;
    m_pPicView->view = OvkZRect(client.left, client.top, client.right, client.bottom);
    // Practically unlimited, so the view itself does not stop a drag; the picture may be moved
    // past the window's edges.
    m_pPicView->dragBounds = OvkZRect(-kPanLimit, -kPanLimit, kPanLimit, kPanLimit);
}

void CAppImageWnd::UseOwnBackground()
{
    // The display object is the library's one: where a drawn rectangle runs
    // past the picture it fills with the display's colour, so every window
    // sets its own before it draws (all on the interface thread).
    if (OvkXTccbDisp* display = m_LayerDisp.GetDisplay())
        display->SetBackgroundColor(m_crBackground);
}

void CAppImageWnd::DrawPicture(CRect rect)
{
    if (m_hWnd == nullptr || rect.IsRectEmpty())
        return;
    CClientDC dc(this);
    UseOwnBackground();
    // Without a layer or a display the area is still covered, with the plain background colour.
    if (m_pLayer != nullptr && m_LayerDisp.GetDisplay() != nullptr)
        (void)m_LayerDisp.DrawLayerRect(&dc, static_cast<const RECT&>(rect), m_pLayer);
    else
        dc.FillSolidRect(&rect, m_crBackground);
}

// ---- loading

void CAppImageWnd::LoadTccbImage(OvkYTccb* buffer, double)
{
    // The double is ignored: a load through this method fits the picture to the window. With a
    // null buffer the area becomes empty, so IsHaveImage answers FALSE and the zoom methods return
    // at once.
    m_ImageArea = buffer != nullptr ? buffer->GetRect() : OvkZRect();
    m_pShownTccb = buffer;
    m_pLayerSource = nullptr;  // a load shows the buffer as it is now
    if (buffer == nullptr)
        return;
    m_dZoom = 1.0;
    // Step -1 asks for a fit, which also sets m_dZoom and m_nZoomStep and tells the parent.
    ZoomPicture(-1, CPoint(-1, -1), 0);
}

void CAppImageWnd::LoadTccbImage(OvkYTccb* buffer, OvkZRect area, double)
{
    m_pShownTccb = buffer;
    m_pLayerSource = nullptr;
    // Here the caller's area, not the buffer's own rectangle, becomes the picture size that
    // fitting and centring work with.
    m_ImageArea = buffer != nullptr ? area : OvkZRect();
    if (buffer == nullptr)
        return;
    m_dZoom = 1.0;
    ZoomPicture(-1, CPoint(-1, -1), 0);
}

void CAppImageWnd::LoadTccbZoomImageW(OvkYTccb* buffer, double zoom, int redraw, OvkZRectW area)
{
    if (buffer == nullptr) {
        m_ImageArea = OvkZRect();
        return;
    }
    // Zero, negative and not-a-number zooms are refused before any member changes, since later
    // code divides by m_dZoom.
    if (!(zoom > 0.0))
        return;
    m_pShownTccb = buffer;
    m_ImageArea = buffer->GetRect();
    m_dZoom = zoom;
    // m_dZoom keeps the exact zoom, which may lie between two steps; the nearest step is where the
    // next zoom in or out starts from.
    m_nZoomStep = NearestStep(zoom);
    OvkZZoomTransform t;
    // The area is in picture pixels, and its upper left corner is brought to the client origin: at
    // zoom 2, with a picture starting at 0 and area.left 100, the offset is -200. An area without
    // width or height asks for centring instead.
    if (area.right - area.left != 0.0 && area.bottom - area.top != 0.0) {
        (void)t.SetScaleW(zoom, -(m_ImageArea.left + static_cast<int>(area.left * zoom)),
                          -(m_ImageArea.top + static_cast<int>(area.top * zoom)));
    } else {
        // Half the window less half the scaled picture: a 100-pixel picture at zoom 2 in a
        // 400-pixel window starts at 200 - 100 = 100.
        const CRect w = WindowRectInClient();
        const int sw = static_cast<int>(m_ImageArea.Width() * zoom);
        const int sh = static_cast<int>(m_ImageArea.Height() * zoom);
        (void)t.SetScaleW(zoom, w.Width() / 2 - sw / 2, w.Height() / 2 - sh / 2);
    }
    RebuildLayer(&t);
    // Callers that still have to settle the bars pass 0 and draw once themselves. No zoom message
    // is posted from here; that is left to the callers.
    if (redraw && m_hWnd != nullptr) {
        DrawPicture(WindowRectInClient());
        DrawnWhole();
    }
}

void CAppImageWnd::LoadTccbBeforePosition(OvkYTccb* buffer)
{
    // Read before the load, which replaces the layer, the zoom and the picture area that this
    // result is computed from.
    const OvkZRectW visible = GetDispRealAreaW();
    if (buffer != nullptr && visible.right - visible.left >= 1.0 && visible.bottom - visible.top >= 1.0 &&
        !m_bFitting) {
        const OvkZRect old = m_ImageArea;
        const OvkZRect now = buffer->GetRect();
        // The visible part is kept only when the new buffer covers the same rectangle as the old
        // picture. With another size the zoom stays, but the empty area passed below centres the
        // picture.
        const bool same = old.left == now.left && old.top == now.top && old.right == now.right &&
                          old.bottom == now.bottom;
        LoadTccbZoomImageW(buffer, m_dZoom, 0, same ? visible : OvkZRectW());
        if (m_bEnableScroll)
            PlaceBars(0);
        DrawWholeClient();
        PostToParent(WM_BCT_IMAGEWND_ZOOMCHANGE, m_nZoomStep, 0);
        return;
    }
    // While fitting, or when no part of at least one pixel was visible, there is no position to
    // keep and the buffer is fitted.
    LoadTccbImage(buffer, 1.0);
}

void CAppImageWnd::LoadOverTccbImage(OvkYTccb* buffer)
{
    if (m_bFitting || buffer == nullptr) {
        LoadTccbImage(buffer, 1.0);
        return;
    }
    // Unlike LoadTccbBeforePosition, this keeps the visible part even when the new buffer has
    // another size. It too must be read before the load.
    const OvkZRectW visible = GetDispRealAreaW();
    LoadTccbZoomImageW(buffer, m_dZoom, 0, visible);
    if (m_bEnableScroll)
        PlaceBars(0);
    DrawWholeClient();
    PostToParent(WM_BCT_IMAGEWND_ZOOMCHANGE, m_nZoomStep, 0);
}

void CAppImageWnd::InitDisplay()
{
    // The empty buffer is shown while m_ImageArea stays empty: the layer exists, but the window
    // counts as having no picture.
    m_pShownTccb = static_cast<OvkYTccb*>(m_pEmptyTccb);
    m_ImageArea = OvkZRect();
    m_bFitting = 0;
    m_dZoom = 1.0;
    RebuildLayer(nullptr);
    ModifyScroll();
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

void CAppImageWnd::ChangeBKColor(int colour)
{
    using namespace capp_image_wnd;
    // Colour 0 gives black, 2 gives white, and any other value keeps this grey. The bytes run
    // blue, green, red, so RGB below takes them in reverse.
    BYTE fill[4] = {105, 105, 105, 255};
    if (colour == 0)
        fill[0] = fill[1] = fill[2] = 0;
    else if (colour == 2)
        fill[0] = fill[1] = fill[2] = 255;
    m_crBackground = RGB(fill[2], fill[1], fill[0]);
    DeleteTccb(m_pBackTccb);
    m_pBackTccb = NewFilledTccb(fill);
    // The layer display keeps its own copy as the background it draws where
    // no object covers.
    if (m_pBackTccb != nullptr)
        m_LayerDisp.SetWorkBuffer(m_pBackTccb->GetSection()->DuplicateTccb(m_pBackTccb), OvkZZoomTransform());
    if (m_hWnd != nullptr)
        Invalidate(FALSE);
}

// ---- fitting and zooming

void CAppImageWnd::FitToRect(int real)
{
    // With no buffer at all the old layer is dropped, so the next paint does not show the former
    // picture.
    if (m_pShownTccb == nullptr) {
        DeleteLayer();
        if (m_hWnd != nullptr)
            Invalidate(FALSE);
        return;
    }
    const int pw = m_ImageArea.Width(), ph = m_ImageArea.Height();
    if (real == 0) {
        HideBars();
        m_bFitting = 1;
        // The initial placement is restored first, so the fit below does not start from the last
        // zoom or drag.
        PlaceLayer(nullptr);
        const CRect after = WindowRectInClient();
        // The smaller of the two ratios lets the whole picture fit: 4000 by 1000 in a window of
        // 1000 by 500 gives min(0.25, 0.5) = 0.25. A picture without width or height would divide
        // by zero and gets 1.0.
        if (pw == 0 || ph == 0)
            m_dZoom = 1.0;
        else
            m_dZoom = std::min(double(after.Width()) / pw, double(after.Height()) / ph);
        m_nZoomStep = NearestStep(m_dZoom);
        // Placed only: the one draw is the whole client's below.
        if (m_pLayer != nullptr && m_pPicView != nullptr)
            (void)m_pPicView->FitObject(nullptr, m_pLayer, 0);
    } else {
        const CRect w = WindowRectInClient();
        m_bFitting = 0;
        m_dZoom = 1.0;
        m_nZoomStep = kBCT_ZoomStepOne;
        // Centred at one to one; for a picture larger than the window the offset is negative, so a
        // width of 1000 in 800 starts at -100.
        OvkZZoomTransform t;
        (void)t.SetScale(1.0, (w.Width() - pw) / 2, (w.Height() - ph) / 2);
        PlaceLayer(&t);
    }
    // The bars and the keep-edge move before the one draw of the client.
    if (m_bEnableScroll)
        PlaceBars(0);
    DrawWholeClient();
}

void CAppImageWnd::DisplayFit()
{
    ZoomPicture(-1, CPoint(-1, -1), 0);
}

void CAppImageWnd::DisplayReal()
{
    // The point (-1, -1) stands for no point; only together with it does this step mean centred
    // real size.
    ZoomPicture(kBCT_ZoomStepOne, CPoint(-1, -1), 0);
}

// Step -1 fits, kBCT_ZoomStepOne without a point shows real size in the centre, and any other step
// is clamped to the table and placed about the point. A nonzero sync then passes the zoom on to
// the other light-box panes while the gear is on.
void CAppImageWnd::ZoomPicture(int step, CPoint point, int sync)
{
    using namespace capp_image_wnd;
    if (!IsHaveImage())
        return;
    // Kept to tell the direction later. ZoomInPicture and ZoomOutPicture have already changed
    // m_nZoomStep by now, but not m_dZoom.
    const double before = m_dZoom;
    int reported = step;
    bool realSize = false;
    if (step == -1) {
        HideBars();
        BindPicView();
        if (m_pPicView != nullptr) {
            const CRect w = WindowRectInClient();
            // The sum removes the frame on both sides: with a frame of 2 and a client width of 400
            // the window runs from -2 to 402, and 402 - 2 = 400. It must follow BindPicView, which
            // sets the view as well.
            m_pPicView->view = OvkZRect(0, 0, w.right + w.left, w.bottom + w.top);
        }
        FitToRect(0);
    } else if (step == kBCT_ZoomStepOne && point.x == -1 && point.y == -1) {
        FitToRect(1);
        realSize = true;
    } else {
        step = std::max(0, std::min(kLastStep, step));
        reported = step;
        m_bFitting = 0;
        const CRect w = WindowRectInClient();
        if (point.x == -1 && point.y == -1)
            point = CPoint(w.Width() / 2, w.Height() / 2);
        m_dZoom = StepZoom(step);
        m_nZoomStep = step;
        const int sw = static_cast<int>(m_ImageArea.Width() * m_dZoom);
        const int sh = static_cast<int>(m_ImageArea.Height() * m_dZoom);
        // The point is held only when the picture is larger than the window both ways; otherwise
        // it is centred both ways. In 800 by 600, a picture scaled to 2000 by 1000 zooms about the
        // point, while one of 2000 by 500 is centred.
        if (sw > w.Width() && sh > w.Height() && m_pLayer != nullptr && m_pPicView != nullptr) {
            // Placed about the point; drawn once below.
            const OvkZPoint fixed(point.x, point.y);
            (void)m_pPicView->ZoomTo(nullptr, m_pLayer, m_dZoom, &fixed, OvkZLayer::kCurrent, true);
        } else {
            OvkZZoomTransform t;
            (void)t.SetScaleW(m_dZoom, w.Width() / 2 - sw / 2, w.Height() / 2 - sh / 2);
            PlaceLayer(&t);
        }
        // The bars and the keep-edge move are settled first, so the
        // picture is drawn once, at its final place in the final client.
        if (m_bEnableScroll)
            PlaceBars(0);
        DrawWholeClient();
    }
    PostToParent(WM_BCT_IMAGEWND_ZOOMCHANGE, static_cast<WPARAM>(reported), 0);
    if (sync && IsVLBImage() && GearOn()) {
        // Room for the four light-box panes and the two small ones.
        CAppImageWnd* others[6];
        const int n = OtherLightBoxPanes(others, 6);
        for (int i = 0; i < n; ++i) {
            int next = reported;
            // A fit, step 0 and centred real size are passed on unchanged. Otherwise each pane
            // moves one step from its own position, so different zooms keep their distance: when
            // this pane goes from step 10 to 11, one at step 5 goes to 6.
            if (reported > 0 && !realSize) {
                next = others[i]->m_nZoomStep + (before > m_dZoom ? -1 : 1);
                next = std::max(0, std::min(kLastStep, next));
            }
            // Sync is 0 here, which keeps the other panes from passing the zoom back.
            others[i]->ZoomPicture(next, point, 0);
        }
    }
}

void CAppImageWnd::ZoomInPicture(CPoint point)
{
    using namespace capp_image_wnd;
    if (m_nZoomStep >= kLastStep)
        return;
    // After a fit the step is the nearest one in the table: a fit at 0.28 counts as 0.25, so with
    // the standard table the first zoom in goes to 0.33.
    ++m_nZoomStep;
    ZoomPicture(m_nZoomStep, point, 1);
}

void CAppImageWnd::ZoomOutPicture(CPoint point)
{
    if (m_nZoomStep <= 0)
        return;
    --m_nZoomStep;
    ZoomPicture(m_nZoomStep, point, 1);
}

// Enlarges a rectangle given in client pixels until it fills the client area. At zoom 1 in a
// client of 800 by 600, a rectangle 200 by 100 at (100, 50) on the picture gives ratio 0.25, the
// area 100 to 300 by 50 to 200, and zoom 800 / 200 = 4.
void CAppImageWnd::ZoomDispArea(CRect rect)
{
    using namespace capp_image_wnd;
    if (m_pLayer == nullptr || m_pShownTccb == nullptr || m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    const OvkZRect object = GetLayerTotalRect();
    // From here on the rectangle is relative to the upper left corner of the picture as displayed,
    // still in scaled pixels.
    rect.OffsetRect(-object.left, -object.top);
    // An empty rectangle, an empty client area or a zoom that is no zoom
    // would divide by zero below: the display stays as it is.
    if (rect.Width() <= 0 || rect.Height() <= 0 || client.Width() <= 0 || client.Height() <= 0 || !(m_dZoom > 0.0))
        return;
    // The larger ratio widens the shorter side to the client's proportions, so the whole chosen
    // rectangle stays visible.
    const double ratio = std::max(double(rect.Width()) / client.Width(), double(rect.Height()) / client.Height());
    OvkZRectW area;
    area.left = rect.left / m_dZoom;
    area.top = rect.top / m_dZoom;
    // The widened area may run past the picture, so it is cut at the right and bottom edges. A
    // narrower area raises the zoom computed below.
    area.right = std::min((rect.left + client.Width() * ratio) / m_dZoom, double(m_ImageArea.right));
    area.bottom = std::min((rect.top + client.Height() * ratio) / m_dZoom, double(m_ImageArea.bottom));
    if (!(area.right - area.left > 0.0))
        return;
    const double zoom = client.Width() / (area.right - area.left);
    // A selection too small for the largest step is refused, not clamped, and the display stays as
    // it was.
    if (!(zoom <= StepZoom(kLastStep)))
        return;
    // Held at 0 while the chosen area is placed, the bars settle and the centring runs, then set
    // to 1 whatever it was before.
    m_bKeepEdge = 0;
    LoadTccbZoomImageW(m_pShownTccb, zoom, 1, area);
    if (m_bEnableScroll)
        ModifyScroll();
    // Read again because the bars may have changed the client size. Only a direction in which the
    // picture is smaller than the client is centred.
    GetClientRect(&client);
    const OvkZRect now = GetLayerTotalRect();
    if (now.Width() < client.Width())
        MoveCenterX();
    if (now.Height() < client.Height())
        MoveCenterY();
    PostToParent(WM_BCT_IMAGEWND_ZOOMCHANGE, static_cast<WPARAM>(m_nZoomStep), 0);
    m_bKeepEdge = 1;
}

// ---- moving

OvkZRectW CAppImageWnd::GetDispRealAreaW()
{
    OvkZRectW out;
    if (m_ImageArea.Width() == 0 || m_ImageArea.Height() == 0 || !(m_dZoom > 0.0) || m_pLayer == nullptr ||
        m_hWnd == nullptr)
        return out;
    const OvkZRect r = GetLayerTotalRect();
    CRect c;
    GetClientRect(&c);
    // Converts the client rectangle to picture pixels: with the picture at -200, zoom 2 and a
    // client width of 800, left is 100 and right (800 + 200) / 2 = 500. Where margins show, the
    // result runs past the picture and left or top can be negative.
    out.left = -r.left / m_dZoom;
    out.top = -r.top / m_dZoom;
    out.right = (c.right - c.left - r.left) / m_dZoom;
    out.bottom = (c.bottom - c.top - r.top) / m_dZoom;
    return out;
}

OvkZRect CAppImageWnd::GetDispRealArea()
{
    if (!(m_dZoom > 0.0) || m_pLayer == nullptr)
        return OvkZRect();
    // Unlike GetDispRealAreaW this measures the whole window, bars and frame included, and cuts
    // the results to whole pixels.
    const OvkZRect r = GetLayerTotalRect();
    const CRect w = WindowRectInClient();
    return OvkZRect(static_cast<int>(-r.left / m_dZoom), static_cast<int>(-r.top / m_dZoom),
                    static_cast<int>((w.right - w.left - r.left) / m_dZoom),
                    static_cast<int>((w.bottom - w.top - r.top) / m_dZoom));
}

void CAppImageWnd::MoveImage(CPoint offset)
{
    // The offset is relative to the present position and in client pixels. A zero offset returns
    // early and so draws nothing.
    if (m_pLayer == nullptr || m_hWnd == nullptr || (offset.x == 0 && offset.y == 0))
        return;
    CRect c;
    GetClientRect(&c);
    CClientDC dc(this);
    UseOwnBackground();
    (void)m_LayerDisp.MoveObject(&dc, m_pLayer, static_cast<int>(offset.x), static_cast<int>(offset.y),
                                 OvkZRect(c.left, c.top, c.right, c.bottom), nullptr, OvkZLayer::kCurrent);
}

void CAppImageWnd::MoveImageAreaW(OvkZRectW area)
{
    // Only the upper left corner of the area counts. With the picture at -200, zoom 2 and
    // area.left 150, the move is -(-200 + 300) = -100, which puts the picture at -300, that is 150
    // * 2.
    const OvkZRect r = GetLayerTotalRect();
    MoveImage(
        CPoint(-(r.left + static_cast<int>(area.left * m_dZoom)), -(r.top + static_cast<int>(area.top * m_dZoom))));
}

void CAppImageWnd::MoveImageArea(OvkZRect area)
{
    const OvkZRect r = GetLayerTotalRect();
    MoveImage(
        CPoint(-(r.left + static_cast<int>(area.left * m_dZoom)), -(r.top + static_cast<int>(area.top * m_dZoom))));
}

void CAppImageWnd::MoveCenter(double zoom)
{
    if (m_pLayer == nullptr)
        return;
    // -1 keeps the present zoom and only centres; other values that are not positive are treated
    // the same way.
    if (zoom != -1.0 && zoom > 0.0) {
        m_dZoom = zoom;
        m_nZoomStep = NearestStep(zoom);
        m_bFitting = 0;
        if (m_pPicView != nullptr) {
            // The fixed point does not matter for the result, as the picture is centred right
            // after.
            const OvkZPoint origin(0, 0);
            if (m_hWnd != nullptr) {
                CClientDC dc(this);
                UseOwnBackground();
                (void)m_pPicView->ZoomTo(&dc, m_pLayer, zoom, &origin, OvkZLayer::kCurrent, true);
            } else {
                (void)m_pPicView->ZoomTo(nullptr, m_pLayer, zoom, &origin, OvkZLayer::kCurrent, true);
            }
        }
    }
    // Must follow the zoom, because the size of the visible part depends on it. A picture 1000
    // wide with 400 visible is moved to show 300 to 700; with 1600 visible the left becomes -300,
    // which leaves equal margins.
    const OvkZRectW v = GetDispRealAreaW();
    const double w = v.right - v.left, h = v.bottom - v.top;
    OvkZRectW centred;
    centred.left = m_ImageArea.Width() / 2.0 - w / 2;
    centred.top = m_ImageArea.Height() / 2.0 - h / 2;
    centred.right = centred.left + w;
    centred.bottom = centred.top + h;
    MoveImageAreaW(centred);
    ModifyScroll();
}

void CAppImageWnd::MoveCenterX()
{
    if (m_pLayer == nullptr || m_hWnd == nullptr)
        return;
    CRect c;
    GetClientRect(&c);
    const OvkZRect r = GetLayerTotalRect();
    // The wanted left edge less the present one: in a client of 800, a picture 300 wide at 20
    // moves by 400 - 150 - 20 = 230 and ends at 250.
    MoveImage(CPoint(c.Width() / 2 - r.Width() / 2 - r.left, 0));
}

void CAppImageWnd::MoveCenterY()
{
    if (m_pLayer == nullptr || m_hWnd == nullptr)
        return;
    CRect c;
    GetClientRect(&c);
    const OvkZRect r = GetLayerTotalRect();
    MoveImage(CPoint(0, c.Height() / 2 - r.Height() / 2 - r.top));
}

// ---- window set-up, size, paint, focus, pin

void CAppImageWnd::PreSubclassWindow()
{
    // The set-up is posted, not done here, so it runs once messages are handled. OnInitialView
    // depends on m_nImageNum, which therefore has to be set by then.
    CWnd::PreSubclassWindow();
    ::PostMessageA(m_hWnd, WM_BCT_INITIALVIEW, 0, 0);
}

LRESULT CAppImageWnd::OnInitialView(WPARAM, LPARAM)
{
    using namespace capp_image_wnd;
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    DragAcceptFiles(TRUE);
    // Catches up when the library had no display object yet at construction.
    if (m_LayerDisp.GetDisplay() == nullptr)
        m_LayerDisp.SetDisplay(Tal_OvkXTccbHost_GetDisplayObject());
    // Panes 4 and 5 take their margin colour from the options, or the grey without an application;
    // pane 8 is white, and the others share the library's background.
    if (m_nImageNum == 4 || m_nImageNum == 5) {
        ChangeBKColor(m_pApp != nullptr ? m_pApp->GetOptionData().m_nMarginColor : 1);
    } else if (m_nImageNum == 8) {
        const BYTE white[4] = {255, 255, 255, 255};
        m_crBackground = RGB(255, 255, 255);
        DeleteTccb(m_pBackTccb);
        m_pBackTccb = NewFilledTccb(white);
        if (m_pBackTccb != nullptr)
            m_LayerDisp.SetWorkBuffer(m_pBackTccb->GetSection()->DuplicateTccb(m_pBackTccb), OvkZZoomTransform());
    } else {
        // The library's global layer display gives the common background.
        OvkZTccb* global = OvkXTccbHost::IsStarted() ? OvkXTccbHost::GetLayerDisp().GetWorkBuffer() : nullptr;
        if (global != nullptr && global->GetSection() != nullptr) {
            // Preset to the grey, which stays if GetPixel writes nothing.
            BYTE pixel[4] = {105, 105, 105, 255};
            (void)global->GetPixel(global->GetRect().left, global->GetRect().top, pixel);
            m_crBackground = RGB(pixel[2], pixel[1], pixel[0]);
            m_LayerDisp.SetWorkBuffer(global->GetSection()->DuplicateTccb(global), OvkZZoomTransform());
        } else {
            ChangeBKColor(1);
        }
    }
    BindPicView();
    // Comes after the background is chosen, so the first paint already uses it.
    InitDisplay();

    const CRect w = WindowRectInClient();
    const CRect pin(w.left + 10, w.top + 10, w.left + 30, w.top + 30);
    // The button is created once; a repeated initial message finds its window and skips this.
    if (m_BtnPin.GetSafeHwnd() == nullptr &&
        m_BtnPin.CreateEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_ICON, pin, this, IDC_BCT_IMAGEWND_PIN)) {
        // Clipping the children keeps the picture, which is drawn straight to the client area,
        // from painting over the pin button.
        ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        ::SendMessageA(m_BtnPin.GetSafeHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        m_hPinIcon = browse_panel::SharedIcon(903, 16);
        if (m_hPinIcon != nullptr)
            m_BtnPin.SetIcon(m_hPinIcon);
        // Hidden means not pinned, so a window starts unpinned.
        m_BtnPin.ShowWindow(SW_HIDE);
    }
    return 0;
}

void CAppImageWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    BindPicView();
    // A size change caused by a bar that ModifyScroll shows or hides arrives inside that call;
    // handling it here would run the method within itself.
    if (m_nInModify > 0)
        return;  // ModifyScroll runs itself again when a bar changed
    ModifyScroll();
    if (m_pLayer != nullptr) {
        CRect c;
        GetClientRect(&c);
        const OvkZRect r = GetLayerTotalRect();
        // A direction in which the picture fits is centred again; in the other the position is
        // left as ModifyScroll settled it.
        if (c.Width() >= r.Width())
            MoveCenterX();
        if (c.Height() >= r.Height())
            MoveCenterY();
    }
}

void CAppImageWnd::UpdatePinState()
{
    CAppImagePaneHost* host = m_nImageNum >= 0 && m_nImageNum <= 3 ? LightBoxHost() : SmallPaneHost();
    if (host != nullptr && m_pApp != nullptr) {
        int current = host->GetCurrentImage();
        // The light box's current pane takes precedence, since the small panes mirror it. The
        // host's own answer serves only when there is no light-box host.
        if (CAppImagePaneHost* lightBox = LightBoxHost())
            current = lightBox->GetCurrentImage();
        // Small panes 6 and 7 match the current panes 0 and 1. Only the current pane sets the pin
        // buttons of the mode bars, otherwise each repainted pane would overwrite them with its
        // own state.
        if (current == m_nImageNum || (m_nImageNum >= 6 && current == m_nImageNum - 6)) {
            if (CAppImagePaneHost* lightBox = LightBoxHost())
                if (CDlgVLBMode* bar = lightBox->GetVLBModeBar())
                    bar->EnablePinButton(IsHaveImage());
            if (CAppImagePaneHost* small = SmallPaneHost())
                if (CDlgVLBMode* bar = small->GetVLBModeBar())
                    bar->EnablePinButton(IsHaveImage());
        }
    }
    // The button is redrawn at once, without waiting for its own paint message.
    if (GetBtnVisible())
        m_BtnPin.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

BOOL CAppImageWnd::ShowsEmptyPane()
{
    using namespace capp_image_wnd;
    // Other windows show their plain layer when empty; only light-box panes get the grey field
    // with a number.
    return IsVLBImage() &&
           (m_pShownTccb == nullptr || Empty(m_pShownTccb->GetRect()) || Empty(m_ImageArea));
}

void CAppImageWnd::DrawnWhole()
{
    if (m_hWnd == nullptr)
        return;
    // The picture has just been drawn over the whole client: a paint would
    // draw it once more (a fit of a 24-megapixel picture costs tens of
    // milliseconds a draw). Only an empty light-box pane looks different
    // from its layer; the pin states follow as a paint would set them.
    if (ShowsEmptyPane()) {
        // The number is drawn by OnPaint alone, so a paint is requested.
        Invalidate(FALSE);
        return;
    }
    UpdatePinState();
}

void CAppImageWnd::DrawWholeClient()
{
    if (m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    DrawPicture(client);
    // Drawn whole: a paint pending from a frame change or an exposure would
    // only draw the same pixels again.
    ValidateRect(nullptr);
    // Must come after ValidateRect: for an empty pane it invalidates the window, and validating
    // afterwards would cancel that paint.
    DrawnWhole();
}

void CAppImageWnd::OnPaint()
{
    // Constructed before any early return, because this is what clears the update region;
    // otherwise Windows would keep sending paint messages.
    CPaintDC paint(this);
    UseOwnBackground();
    UpdatePinState();

    const CRect w = WindowRectInClient();
    if (ShowsEmptyPane()) {
        paint.FillSolidRect(&w, RGB(105, 105, 105));
        LOGFONTA lf = {};
        HFONT own = reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
        ::GetObjectA(own != nullptr ? own : ::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
        lf.lfWeight = FW_BOLD;
        lf.lfWidth = 50;
        lf.lfHeight = 50;
        HFONT big = ::CreateFontIndirectA(&lf);
        // The former font is selected again before the new one is deleted, since a font still
        // selected in a context must not be deleted.
        HGDIOBJ old = ::SelectObject(paint.GetSafeHdc(), big);
        ::SetBkMode(paint.GetSafeHdc(), TRANSPARENT);
        ::SetTextColor(paint.GetSafeHdc(), RGB(255, 255, 255));
        char text[16];
        // Panes 0 to 3 show 1 to 4; the small panes 6 and 7 show 1 and 2, like the panes they
        // mirror.
        wsprintfA(text, "%d", m_nImageNum <= 3 ? m_nImageNum + 1 : m_nImageNum - 5);
        ::TextOutA(paint.GetSafeHdc(), w.Width() / 2 - 20, w.Height() / 2 - 20, text, lstrlenA(text));
        ::SelectObject(paint.GetSafeHdc(), old);
        ::DeleteObject(big);
        return;
    }
    // Only what needs painting is rendered (a strip a leaving bar uncovered
    // costs a strip, not the whole window).
    CRect area;
    if (!area.IntersectRect(&w, &paint.m_ps.rcPaint))
        return;
    if (m_pLayer != nullptr && m_LayerDisp.GetDisplay() != nullptr)
        (void)m_LayerDisp.DrawLayerRect(&paint, static_cast<const RECT&>(area), m_pLayer);
    else
        paint.FillSolidRect(&area, m_crBackground);
}

void CAppImageWnd::OnSetFocus(CWnd* old)
{
    CWnd::OnSetFocus(old);
    if (m_pApp == nullptr)
        return;
    const int status = m_pApp->GetBrowseStatus();
    // This holds the view number to activate, not an image pane; -1 leaves the current view alone.
    // Pane 4 leaves host null, so no mode bar is touched for it.
    int pane = -1;
    CAppImagePaneHost* host = nullptr;
    if (m_nImageNum >= 0 && m_nImageNum <= 3 && (status & 4)) {
        host = LightBoxHost();
        pane = 6;
    } else if (m_nImageNum == 4 && (status & 2)) {
        pane = 7;
    } else if ((m_nImageNum == 6 || m_nImageNum == 7) && (status & 4)) {
        host = SmallPaneHost();
        pane = 6;
    }
    if (host != nullptr)
        if (CDlgVLBMode* bar = host->GetVLBModeBar())
            bar->EnablePinButton(IsHaveImage());
    // The view is switched only when it is not already current, so moving the focus between panes
    // of one view does not set it again.
    if (pane >= 0 && m_pApp->GetBCTCurrentView() != pane)
        m_pApp->SetBCTCurrentView(pane);
}

void CAppImageWnd::OnBtnPin()
{
    // The button's visibility is the pin state itself, so toggling one toggles the other.
    const BOOL show = !GetBtnVisible();
    SetBtnVisible(show);
    // The mirrored pane follows: 0 pairs with 6 and 1 with 7, while panes 2 and 3 have no twin.
    CAppImageWnd* twin = nullptr;
    if (m_nImageNum == 0 || m_nImageNum == 1) {
        if (CAppImagePaneHost* small = SmallPaneHost())
            twin = small->GetSmallPane(m_nImageNum);
    } else if (m_nImageNum == 6 || m_nImageNum == 7) {
        if (CAppImagePaneHost* lightBox = LightBoxHost())
            twin = lightBox->GetLightBoxPane(m_nImageNum - 6);
    }
    // The twin's button is set directly, not through its OnBtnPin, which would toggle this pane
    // back.
    if (twin != nullptr && twin != this)
        twin->SetBtnVisible(show);
    // Reported last, so that controls reading the pins find both panes already changed.
    if (CAppImagePaneHost* lightBox = LightBoxHost())
        lightBox->OnPinChanged();
}
