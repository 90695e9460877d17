// The picture window of the full-screen view. It keeps a 32-bit drawing
// copy of the shown buffer (reduced to at most 4096 pixels on its long
// side, nearest pixel) and stretches it onto the window at the zoom; the
// buffer itself stays the caller's.
#include "CDlgAppFullscreen.h"

#include "CBCT_ApplicationApp.h"
#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The steps must rise from left to right: ZoomInPicture takes the first one above the present zoom
// and ZoomOutPicture searches from the other end. An entry counts only where the application's own
// table has no positive value.
const double kDefaultSteps[kBCT_ZoomStepCount] = {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.08, 0.12, 0.16, 0.25, 0.33, 0.5,
                                                  0.66, 0.7,  1.0,  1.41, 2.0,  3.0,  4.0,  6.0,  8.0,  12.0, 16.0};

}  // namespace

BEGIN_MESSAGE_MAP(CBCT_FullscreenImageWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CBCT_FullscreenImageWnd::~CBCT_FullscreenImageWnd()
{
    ReleasePreview();
}

LRESULT CBCT_FullscreenImageWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A static control lets the mouse through to its parent; this window
    // takes it.
    if (message == WM_NCHITTEST)
        return HTCLIENT;
    return CWnd::WindowProc(message, wParam, lParam);
}

// Deleting a null pointer does nothing, so this may run any number of times. The header is cleared
// with the pixels so that no size outlives them.
void CBCT_FullscreenImageWnd::ReleasePreview()
{
    delete[] m_pPreview;
    m_pPreview = nullptr;
    m_previewHeader = BITMAPINFOHEADER{};
}

// Builds the drawing copy in one forward pass over the source. m_nWidth and m_nHeight keep the
// full picture size, since zoom and position are reckoned in source pixels and not in preview
// pixels. If the memory runs out they stay set while m_pPreview is null, and OnPaint then draws
// just the background.
void CBCT_FullscreenImageWnd::MakePreview()
{
    ReleasePreview();
    m_nWidth = m_nHeight = 0;
    if (m_pBuffer == nullptr)
        return;
    const OvkZRect rect = m_pBuffer->GetRect();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    m_nWidth = width;
    m_nHeight = height;
    const int longSide = width > height ? width : height;
    // With a limit of 4096, a 6000 x 4000 picture becomes 4096 x 2730 (4000 * 4096 / 6000 =
    // 2730.67, cut). The product is taken in 64 bits because it would leave the int range from a
    // side of 524288 on.
    const int pw = longSide > kPreviewSide ? static_cast<int>(static_cast<long long>(width) * kPreviewSide / longSide)
                                           : width;
    const int ph = longSide > kPreviewSide ? static_cast<int>(static_cast<long long>(height) * kPreviewSide / longSide)
                                           : height;
    // A very thin picture can be cut to zero on its short side: 1 x 10000 gives 1 * 4096 / 10000 =
    // 0. One pixel is kept.
    const int previewWidth = pw > 0 ? pw : 1;
    const int previewHeight = ph > 0 ? ph : 1;
    unsigned char* pixels = new (std::nothrow) unsigned char[static_cast<size_t>(previewWidth) * previewHeight * 4];
    if (pixels == nullptr)
        return;
    // Rows that the reader doesn't deliver stay zero, so a reading that breaks off still gives a
    // usable preview with black in the rest.
    memset(pixels, 0, static_cast<size_t>(previewWidth) * previewHeight * 4);
    // The source column of each preview column is worked out once for all rows. The result stays
    // below width: for 6000 reduced to 4096, the last column 4095 maps to 5998.
    std::vector<int> columns(previewWidth);
    for (int x = 0; x < previewWidth; ++x)
        columns[x] = static_cast<int>(static_cast<long long>(x) * width / previewWidth);
    OvkZTccbSequentialHolder reader(m_pBuffer,
                                    m_pBuffer->CreateSequential(rect, false, 0, false, 17, nullptr, nullptr));
    int nextTarget = 0;
    // The source rows wanted by rising nextTarget rise too, so the rows can be read strictly in
    // order. The loop stops as soon as the last preview row is filled.
    for (int y = 0; reader && y < height && nextTarget < previewHeight; ++y) {
        const unsigned char* row = reader->ReadLine();
        if (row == nullptr)
            break;
        // Every preview row whose source row is this one takes it.
        while (nextTarget < previewHeight &&
               static_cast<int>(static_cast<long long>(nextTarget) * height / previewHeight) == y) {
            // A bitmap with positive biHeight is stored bottom row first, so source row 0 goes to
            // the end of the memory. At 4 bytes a pixel the rows need no padding.
            unsigned char* out = pixels + static_cast<size_t>(previewHeight - 1 - nextTarget) * previewWidth * 4;
            for (int x = 0; x < previewWidth; ++x)
                memcpy(out + static_cast<size_t>(x) * 4, row + static_cast<size_t>(columns[x]) * 4, 4);
            ++nextTarget;
        }
    }
    m_pPreview = pixels;
    m_previewHeader.biSize = sizeof(BITMAPINFOHEADER);
    m_previewHeader.biWidth = previewWidth;
    m_previewHeader.biHeight = previewHeight;
    m_previewHeader.biPlanes = 1;
    m_previewHeader.biBitCount = 32;
    m_previewHeader.biCompression = BI_RGB;
}

// A step outside the table gives 1.0. Inside it the application's value wins when it is positive;
// zero, or no application, falls back to the default of the same index.
double CBCT_FullscreenImageWnd::ZoomOfStep(int step) const
{
    if (step < 0 || step >= kBCT_ZoomStepCount)
        return 1.0;
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    const double zoom = app != nullptr ? app->m_dZoomSteps[step] : 0;
    return zoom > 0 ? zoom : kDefaultSteps[step];
}

double CBCT_FullscreenImageWnd::FitZoom() const
{
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_hWnd == nullptr)
        return 1.0;
    CRect client;
    GetClientRect(&client);
    // The smaller ratio lets the whole picture fit. For 6000 x 4000 in a 1920 x 1080 client these
    // are 0.32 and 0.27, so 0.27 is taken. Small pictures are enlarged: 960 x 540 gives 2.0.
    const double zx = static_cast<double>(client.Width()) / m_nWidth;
    const double zy = static_cast<double>(client.Height()) / m_nHeight;
    const double zoom = zx < zy ? zx : zy;
    return zoom > 0 ? zoom : 1.0;
}

double CBCT_FullscreenImageWnd::GetDispZoom() const
{
    // Step -1 means fit, and its zoom is worked out anew at each call so that it follows the
    // window size. m_dZoom isn't updated in that state and must not be read directly.
    return m_nZoomStep == -1 ? FitZoom() : m_dZoom;
}

CRect CBCT_FullscreenImageWnd::GetPictureRect() const
{
    CRect client;
    GetClientRect(&client);
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return CRect(0, 0, 0, 0);
    const double zoom = GetDispZoom();
    const int w = static_cast<int>(m_nWidth * zoom + 0.5);
    const int h = static_cast<int>(m_nHeight * zoom + 0.5);
    if (m_nZoomStep == -1) {
        const int x = (client.Width() - w) / 2;
        const int y = (client.Height() - h) / 2;
        return CRect(x, y, x + w, y + h);
    }
    // m_ptCentre is a picture point that lies at the middle of the window. With centre x 3000,
    // zoom 0.5 and a client 1920 wide, the left edge is 960 - 1500 = -540; a negative edge just
    // lies outside the window.
    const int x = client.Width() / 2 - static_cast<int>(m_ptCentre.x * zoom);
    const int y = client.Height() / 2 - static_cast<int>(m_ptCentre.y * zoom);
    return CRect(x, y, x + w, y + h);
}

// SendMessage runs the receiver's handler before this returns, so callers set step, zoom and
// centre first. Step -2, a zoom outside the table, is reported as -1.
void CBCT_FullscreenImageWnd::ZoomChanged()
{
    if (m_hWnd != nullptr)
        InvalidateRect(nullptr, FALSE);
    if (m_pReceiver != nullptr && m_pReceiver->GetSafeHwnd() != nullptr)
        m_pReceiver->SendMessage(WM_BCT_IMAGE_ZOOMCHANGE, static_cast<WPARAM>(m_nZoomStep < -1 ? -1 : m_nZoomStep), 0);
}

void CBCT_FullscreenImageWnd::LoadTccbImage(OvkZTccb* buffer, double zoom)
{
    m_pBuffer = buffer;
    MakePreview();
    if (zoom <= 0) {
        m_nZoomStep = -1;
    } else {
        // -2 marks a zoom that equals no step. The comparison is exact, which suits values such as
        // 1.0 that are passed and stored as the same constant.
        m_nZoomStep = -2;
        for (int i = 0; i < kBCT_ZoomStepCount; ++i)
            if (ZoomOfStep(i) == zoom)
                m_nZoomStep = i;
        m_dZoom = zoom;
        m_ptCentre = CPoint(m_nWidth / 2, m_nHeight / 2);
    }
    ZoomChanged();
}

// Exchanges the picture but keeps step, zoom and centre, so one can compare the same place in
// successive pictures. The receiver gets no zoom message.
void CBCT_FullscreenImageWnd::LoadTccbBeforePosition(OvkZTccb* buffer)
{
    m_pBuffer = buffer;
    MakePreview();
    if (m_nZoomStep != -1) {
        // A centre beyond the new picture goes to the middle on that axis alone: x 3000 in a
        // picture 2000 wide becomes 1000.
        if (m_ptCentre.x > m_nWidth)
            m_ptCentre.x = m_nWidth / 2;
        if (m_ptCentre.y > m_nHeight)
            m_ptCentre.y = m_nHeight / 2;
    }
    if (m_hWnd != nullptr)
        InvalidateRect(nullptr, FALSE);
}

void CBCT_FullscreenImageWnd::InitDisplay()
{
    // The pointer is dropped along with the preview, so nothing here refers to the caller's buffer
    // afterwards.
    m_pBuffer = nullptr;
    ReleasePreview();
    m_nWidth = m_nHeight = 0;
    m_nZoomStep = -1;
    if (m_hWnd != nullptr)
        InvalidateRect(nullptr, FALSE);
}

void CBCT_FullscreenImageWnd::DisplayFit()
{
    m_nZoomStep = -1;
    ZoomChanged();
}

void CBCT_FullscreenImageWnd::DisplayReal()
{
    ZoomPicture(kBCT_ZoomStepOne, CPoint(-1, -1), 1);
}

void CBCT_FullscreenImageWnd::ZoomPicture(int step, CPoint point, int)
{
    if (step < 0) {
        DisplayFit();
        return;
    }
    if (step >= kBCT_ZoomStepCount)
        step = kBCT_ZoomStepCount - 1;
    // The picture point under the given client point stays there; (-1, -1)
    // stands for the window centre.
    if (m_nZoomStep == -1 || point.x == -1) {
        // From the fit state the zoom starts at the middle of the picture, whatever point was
        // given. With x at -1 in another state the present centre simply stays.
        if (m_nZoomStep == -1)
            m_ptCentre = CPoint(m_nWidth / 2, m_nHeight / 2);
    } else {
        // The client point is turned back into picture pixels with the old rectangle and zoom, so
        // this must come before m_dZoom changes. It becomes the new centre: with left -540 and
        // zoom 0.5, a click at x 1160 gives 1700 / 0.5 = 3400.
        const CRect picture = GetPictureRect();
        const double zoom = GetDispZoom();
        m_ptCentre = CPoint(static_cast<int>((point.x - picture.left) / zoom),
                            static_cast<int>((point.y - picture.top) / zoom));
    }
    m_nZoomStep = step;
    m_dZoom = ZoomOfStep(step);
    ZoomChanged();
}

// One step from the present zoom: the nearest step above (or below) it.
void CBCT_FullscreenImageWnd::ZoomInPicture(CPoint point)
{
    // The margin of 1e-9 keeps rounding from choosing the present step again. From a fit zoom of
    // 0.27 the default steps lead to 0.33 here and to 0.25 in ZoomOutPicture. At the last step
    // nothing happens.
    const double zoom = GetDispZoom();
    for (int i = 0; i < kBCT_ZoomStepCount; ++i)
        if (ZoomOfStep(i) > zoom + 1e-9) {
            ZoomPicture(i, point, 1);
            return;
        }
}

void CBCT_FullscreenImageWnd::ZoomOutPicture(CPoint point)
{
    const double zoom = GetDispZoom();
    for (int i = kBCT_ZoomStepCount - 1; i >= 0; --i)
        if (ZoomOfStep(i) < zoom - 1e-9) {
            ZoomPicture(i, point, 1);
            return;
        }
}

void CBCT_FullscreenImageWnd::ChangeBKColor(int colour)
{
    m_crBack = colour == 1 ? RGB(105, 105, 105) : colour == 2 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    if (m_hWnd != nullptr)
        InvalidateRect(nullptr, FALSE);
}

BOOL CBCT_FullscreenImageWnd::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area itself; erasing first would only make the window
    // flicker.
    return TRUE;
}

void CBCT_FullscreenImageWnd::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    HDC memory = ::CreateCompatibleDC(dc);
    // The bitmap is made from the window's context, since a new memory context holds a monochrome
    // bitmap and would pass that on. An empty client still gets 1 x 1. If either object can't be
    // made, the drawing goes straight to the window.
    HBITMAP bitmap = memory != nullptr ? ::CreateCompatibleBitmap(dc, client.Width() > 0 ? client.Width() : 1,
                                                                  client.Height() > 0 ? client.Height() : 1)
                                       : nullptr;
    HDC target = bitmap != nullptr ? memory : dc;
    HGDIOBJ oldBitmap = bitmap != nullptr ? ::SelectObject(memory, bitmap) : nullptr;
    HBRUSH brush = ::CreateSolidBrush(m_crBack);
    ::FillRect(target, &client, brush);
    ::DeleteObject(brush);
    if (m_pPreview != nullptr) {
        const CRect picture = GetPictureRect();
        BITMAPINFO info = {};
        info.bmiHeader = m_previewHeader;
        const int oldMode = ::SetStretchBltMode(target, COLORONCOLOR);
        ::StretchDIBits(target, picture.left, picture.top, picture.Width(), picture.Height(), 0, 0,
                        m_previewHeader.biWidth, m_previewHeader.biHeight, m_pPreview, &info, DIB_RGB_COLORS, SRCCOPY);
        ::SetStretchBltMode(target, oldMode);
    }
    // The old bitmap must be selected back first, because GDI doesn't delete a bitmap that is
    // still selected in a context.
    if (bitmap != nullptr) {
        ::BitBlt(dc, 0, 0, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, oldBitmap);
        ::DeleteObject(bitmap);
    }
    if (memory != nullptr)
        ::DeleteDC(memory);
    ::EndPaint(m_hWnd, &paint);
}

void CBCT_FullscreenImageWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // Both the fit zoom and the middle of the window depend on the client size, so the whole
    // picture moves and not just the newly uncovered strip.
    InvalidateRect(nullptr, FALSE);
}

void CBCT_FullscreenImageWnd::OnLButtonDown(UINT flags, CPoint point)
{
    switch (m_nMouseMode) {
    case 0:
        if (m_pReceiver != nullptr && m_pReceiver->GetSafeHwnd() != nullptr)
            m_pReceiver->SendMessage(WM_BCT_IMAGE_LBUTTONDOWN, 0, (flags & MK_SHIFT) ? 1 : 0);
        break;
    case 1:
        ZoomInPicture(point);
        break;
    case 2:
        ZoomOutPicture(point);
        break;
    default:
        break;
    }
}

void CBCT_FullscreenImageWnd::OnLButtonDblClk(UINT, CPoint)
{
    // The second click of a quick pair arrives here instead of at OnLButtonDown, so in the zoom
    // modes it adds no further step.
    if (m_nMouseMode == 0 && m_pReceiver != nullptr && m_pReceiver->GetSafeHwnd() != nullptr)
        m_pReceiver->SendMessage(WM_BCT_IMAGE_LBUTTONDBLCLK, 0, 0);
}

void CBCT_FullscreenImageWnd::OnRButtonDown(UINT, CPoint point)
{
    if (m_pReceiver != nullptr && m_pReceiver->GetSafeHwnd() != nullptr)
        m_pReceiver->SendMessage(WM_BCT_IMAGE_RBUTTONDOWN, 0, MAKELPARAM(point.x, point.y));
}
