/*
 * Shows part of a picture buffer in a child window and turns clicks into zoom steps or picked
 * pixels. The view is a zoom and an origin in picture pixels, so a window point p lies at origin +
 * p / zoom. The loading and zooming methods change these values, let Clamp pull the origin back
 * into the picture and invalidate the window; OnPaint then draws from them. The buffer is a bare
 * pointer, so its owner must keep it alive while it is shown here.
 */
#include "CBCT_RawPreviewWnd.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

#include <math.h>

BEGIN_MESSAGE_MAP(CBCT_RawPreviewWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

// The steps must ascend, because the click handler stops at the first one above the current zoom.
// Index 14 is 1.0.
const double kFallbackSteps[23] = {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.08, 0.12, 0.16, 0.25, 0.33, 0.5,
                                   0.66, 0.7,  1.0,  1.41, 2,    3,    4,    6,    8,    12,   16};

}  // namespace

CBCT_RawPreviewWnd::~CBCT_RawPreviewWnd()
{
    // The window is destroyed while the object is still of this class; in CWnd's destructor the
    // overrides of this class would no longer apply.
    if (GetSafeHwnd() != nullptr)
        DestroyWindow();
}

BOOL CBCT_RawPreviewWnd::CreatePreview(CWnd* parent, UINT id, const RECT& rect)
{
    const char* className = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    return CreateEx(0, className, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect, parent, id);
}

double CBCT_RawPreviewWnd::StepZoom(int step) const
{
    if (step < 0 || step > 22)
        return 1.0;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // Each step falls back by itself, so a partly filled application table works: a zero at step
    // 14 gives 1.0. The result is always above zero, which the divisions by m_dZoom need.
    const double zoom = app != nullptr ? app->m_dZoomSteps[step] : 0.0;
    return zoom > 0.0 ? zoom : kFallbackSteps[step];
}

void CBCT_RawPreviewWnd::Clamp()
{
    if (m_pBuffer == nullptr || GetSafeHwnd() == nullptr)
        return;
    const OvkZRect r = m_pBuffer->GetRect();
    RECT client = {};
    GetClientRect(&client);
    const double visibleW = client.right / m_dZoom;
    const double visibleH = client.bottom / m_dZoom;
    // The largest origin is the picture size less the visible size. A 4000-pixel width in an
    // 800-pixel window at zoom 0.5 shows 1600, so an origin of 3000 becomes 2400. At zoom 0.1 the
    // window could show 8000, the limit is negative and the origin becomes 0.
    const double maxX = (r.right - r.left) - visibleW;
    const double maxY = (r.bottom - r.top) - visibleH;
    m_dOriginX = maxX <= 0 ? 0.0 : (m_dOriginX < 0 ? 0.0 : (m_dOriginX > maxX ? maxX : m_dOriginX));
    m_dOriginY = maxY <= 0 ? 0.0 : (m_dOriginY < 0 ? 0.0 : (m_dOriginY > maxY ? maxY : m_dOriginY));
}

void CBCT_RawPreviewWnd::LoadTccbImage(OvkZTccb* buffer, double zoom)
{
    // The buffer and zoom are set before Clamp, which reads both. Without a window, Clamp and the
    // repaint are skipped and the values are just kept.
    m_pBuffer = buffer;
    m_dZoom = zoom > 0.0 ? zoom : 1.0;
    m_dOriginX = m_dOriginY = 0.0;
    Clamp();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CBCT_RawPreviewWnd::LoadTccbZoomImageW(OvkZTccb* buffer, double zoom, int, const CBCT_DispArea& area)
{
    m_pBuffer = buffer;
    m_dZoom = zoom > 0.0 ? zoom : 1.0;
    // The area's size only decides whether its corner is used; it does not alter the zoom. An area
    // from GetDispRealAreaW, passed back with the same zoom, keeps the view when the buffer
    // changes.
    if (area.Width() > 0.0 && area.Height() > 0.0) {
        m_dOriginX = area.left;
        m_dOriginY = area.top;
    } else {
        m_dOriginX = m_dOriginY = 0.0;
    }
    Clamp();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

CBCT_DispArea CBCT_RawPreviewWnd::GetDispRealAreaW() const
{
    CBCT_DispArea area;
    if (m_pBuffer == nullptr || GetSafeHwnd() == nullptr)
        return area;
    const OvkZRect r = m_pBuffer->GetRect();
    RECT client = {};
    ::GetClientRect(GetSafeHwnd(), &client);
    area.left = m_dOriginX;
    area.top = m_dOriginY;
    const double w = client.right / m_dZoom, h = client.bottom / m_dZoom;
    // The area ends at the picture's edge: a 300-pixel width in an 800-pixel window at zoom 1
    // gives a right side of 300, not 800.
    area.right = m_dOriginX + (w < (r.right - r.left) - m_dOriginX ? w : (r.right - r.left) - m_dOriginX);
    area.bottom = m_dOriginY + (h < (r.bottom - r.top) - m_dOriginY ? h : (r.bottom - r.top) - m_dOriginY);
    return area;
}

void CBCT_RawPreviewWnd::InitDisplay()
{
    // Call this, or load another buffer, before the shown one is deleted, since a later paint
    // would still read it.
    m_pBuffer = nullptr;
    m_dZoom = 1.0;
    m_dOriginX = m_dOriginY = 0.0;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

void CBCT_RawPreviewWnd::ZoomPicture(int step, CPoint point, int)
{
    if (m_pBuffer == nullptr || GetSafeHwnd() == nullptr)
        return;
    const OvkZRect r = m_pBuffer->GetRect();
    RECT client = {};
    GetClientRect(&client);
    const int width = r.right - r.left, height = r.bottom - r.top;
    // An empty window would give a fit zoom of 0, by which later calls divide.
    if (width <= 0 || height <= 0 || client.right <= 0 || client.bottom <= 0)
        return;
    if (step < 0) {
        // The smaller ratio lets both sides fit: 4000 x 3000 in 800 x 500 gives 0.2 and about
        // 0.167, so 0.167 is taken. Small pictures are enlarged the same way.
        const double zx = static_cast<double>(client.right) / width, zy = static_cast<double>(client.bottom) / height;
        m_dZoom = zx < zy ? zx : zy;
        m_dOriginX = m_dOriginY = 0.0;
    } else {
        if (point.x == -1 && point.y == -1)
            point = CPoint(client.right / 2, client.bottom / 2);
        // The picture point under the mouse is worked out with the old zoom and kept in place
        // under the new one. With origin 100, point 200 and zoom 1 it is 300; at zoom 2 the origin
        // becomes 300 - 100 = 200. Clamp may still shift it near an edge.
        const double px = m_dOriginX + point.x / m_dZoom, py = m_dOriginY + point.y / m_dZoom;
        m_dZoom = StepZoom(step);
        m_dOriginX = px - point.x / m_dZoom;
        m_dOriginY = py - point.y / m_dZoom;
    }
    Clamp();
    Invalidate(FALSE);
}

void CBCT_RawPreviewWnd::OnLButtonDown(UINT, CPoint point)
{
    if (m_pBuffer == nullptr)
        return;
    const OvkZRect r = m_pBuffer->GetRect();
    // Rounding down keeps -0.4 at -1, outside the picture, where a plain cast would make it 0.
    const int x = static_cast<int>(floor(m_dOriginX + point.x / m_dZoom));
    const int y = static_cast<int>(floor(m_dOriginY + point.y / m_dZoom));
    const bool inside = x >= 0 && y >= 0 && x < r.right - r.left && y < r.bottom - r.top;
    switch (m_nMouseMode) {
    case 5:
        // Only a click on the picture is a pick; the dialog gets the point.
        if (inside && m_pNotify != nullptr && m_pNotify->GetSafeHwnd() != nullptr)
            m_pNotify->PostMessage(WM_RAW_PICK_POINT, 0, MAKELPARAM(x, y));
        break;
    case 1:
    case 2: {
        double zoom = m_dZoom;
        int step = 0;
        // The small tolerance makes a zoom equal to a step count as that step. With the fallback
        // steps, zoom 1.0 stops at step 15 (1.41) and zoom 0.9 at step 14 (1.0).
        while (step < 22 && StepZoom(step) <= zoom + 1e-9)
            ++step;  // the first step above the zoom
        int target = m_nMouseMode == 1 ? step : step - 2;
        // On a step, zooming out goes two below the one found: from 1.0, 15 - 2 = 13 (0.7).
        // Between steps the next lower one is just one below: from 0.9, 14 - 1 = 13. At the top
        // step, 16, the search ends at 22 itself, and this test gives 21.
        if (m_nMouseMode == 2 && StepZoom(step - 1) < zoom - 1e-9)
            target = step - 1;
        // A negative target must not get through, as ZoomPicture would take it as a request to fit
        // the picture.
        if (target < 0)
            target = 0;
        if (target > 22)
            target = 22;
        ZoomPicture(target, point, 1);
        break;
    }
    default:
        break;
    }
}

BOOL CBCT_RawPreviewWnd::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so a separate erase would only add flicker.
    return TRUE;
}

void CBCT_RawPreviewWnd::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    RECT client = {};
    GetClientRect(&client);
    // Grey of red, green and blue 105 around the picture.
    HBRUSH grey = CreateSolidBrush(RGB(105, 105, 105));
    FillRect(dc, &client, grey);
    DeleteObject(grey);
    if (m_pBuffer != nullptr && m_pBuffer->GetRect().right <= m_pBuffer->GetRect().left) {
        // Nothing written yet (the blank of a missing picture): the whole
        // window shows the buffer's fill, which any pixel reads as.
        OvkZTccbSequential* reader = m_pBuffer->CreateSequential(OvkZRect(0, 0, 1, 1), false, 0, false, 17, nullptr,
                                                                 nullptr);
        const uint8_t* pixel = reader != nullptr ? reader->ReadLine() : nullptr;
        if (pixel != nullptr) {
            HBRUSH fill = CreateSolidBrush(RGB(pixel[2], pixel[1], pixel[0]));
            FillRect(dc, &client, fill);
            DeleteObject(fill);
        }
        (void)m_pBuffer->DeleteSequential(reader);
    } else if (m_pBuffer != nullptr) {
        BITMAPINFO* info = CBCT_Calc::GetBMPInfo(m_pBuffer, 1);
        BYTE* bits = CBCT_Calc::GetDIBData(m_pBuffer, 1);
        if (info != nullptr && bits != nullptr) {
            const int width = info->bmiHeader.biWidth;
            const int height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
            const int srcX = static_cast<int>(m_dOriginX), srcY = static_cast<int>(m_dOriginY);
            // Rounding up includes a pixel that is only partly visible. An 800-pixel window at
            // zoom 3 needs 267 source pixels, drawn 801 wide, and the window clips the excess.
            int srcW = static_cast<int>(ceil(client.right / m_dZoom)),
                srcH = static_cast<int>(ceil(client.bottom / m_dZoom));
            if (srcW > width - srcX)
                srcW = width - srcX;
            if (srcH > height - srcY)
                srcH = height - srcY;
            if (srcW > 0 && srcH > 0) {
                // This mode drops surplus pixels when shrinking instead of combining them. For the
                // source row below, a height of 1000 with srcY 100 and srcH 300 gives 1000 - 100 -
                // 300 = 600.
                SetStretchBltMode(dc, COLORONCOLOR);
                // Rows are bottom-up: the source's y counts from the bottom.
                StretchDIBits(dc, 0, 0, static_cast<int>(srcW * m_dZoom + 0.5), static_cast<int>(srcH * m_dZoom + 0.5),
                              srcX, height - srcY - srcH, srcW, srcH, bits, info, DIB_RGB_COLORS, SRCCOPY);
            }
        }
        // Both blocks are made anew for each paint and freed here, also when only one was made.
        // The header was allocated as bytes, hence the cast.
        delete[] reinterpret_cast<BYTE*>(info);
        delete[] bits;
    }
    ::EndPaint(GetSafeHwnd(), &paint);
}
