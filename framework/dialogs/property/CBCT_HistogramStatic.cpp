/*
 * Builds a 32-bit pixel buffer for a static control and copies it to the screen when painting.
 * SetColor and SetMode store their values and call MakeBitmap, which replaces the buffer and then
 * the header that describes it. Without a window or the colours the mode needs, the values are
 * only kept and no buffer exists. OnPaint draws whatever buffer is there, and a left click is
 * passed on to the parent window.
 */
#include "CBCT_PropertyControls.h"

#include <new>
#include <string.h>

// The tone bar: a bitmap as large as the window, computed per column from
// the mode and the colours, with an optional one-pixel frame ring.

BEGIN_MESSAGE_MAP(CBCT_HistogramStatic, CStatic)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {
namespace cbct_histogram_static {

// Packs the components as 0xAARRGGBB, which lies in memory as blue, green, red, alpha, the order a
// 32-bit DIB expects. Clamping keeps an out-of-range value from spilling into the neighbouring
// byte: 300 becomes 255 and -4 becomes 0.
uint32_t Pixel(int red, int green, int blue, int alpha)
{
    auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return clamp(blue) | (clamp(green) << 8) | (clamp(red) << 16) | (clamp(alpha) << 24);
}

}  // namespace cbct_histogram_static
}  // namespace

CBCT_HistogramStatic::CBCT_HistogramStatic()
{
    memset(&m_Header, 0, sizeof(m_Header));
    m_Header.biSize = sizeof(BITMAPINFOHEADER);
    m_Header.biPlanes = 1;
    m_Header.biBitCount = 32;
    m_Header.biCompression = BI_RGB;
}

CBCT_HistogramStatic::~CBCT_HistogramStatic()
{
    FreePixels();
}

void CBCT_HistogramStatic::FreePixels()
{
    delete[] m_pPixels;
    m_pPixels = nullptr;
}

void CBCT_HistogramStatic::SetColor(int red, int green, int blue, int alpha)
{
    // The mask also means a component can no longer be -1, the unset mark that MakeBitmap tests:
    // -1 is stored as 255, 256 as 0.
    m_nRed = red & 0xFF;
    m_nGreen = green & 0xFF;
    m_nBlue = blue & 0xFF;
    m_nAlpha = alpha & 0xFF;
    MakeBitmap();
    if (GetSafeHwnd() != nullptr)
        PostMessage(WM_PAINT);
}

void CBCT_HistogramStatic::SetMode(int mode)
{
    m_nMode = mode;
    MakeBitmap();
    if (GetSafeHwnd() != nullptr)
        PostMessage(WM_PAINT);
}

void CBCT_HistogramStatic::MakeBitmap()
{
    using namespace cbct_histogram_static;
    bool ready = true;
    if (m_nMode == 0 || m_nMode == 1)
        ready = m_nRed != -1 && m_nGreen != -1 && m_nBlue != -1 && m_nAlpha != -1;
    else if (m_nMode == 2)
        ready = m_nStartRed != -1 && m_nStartGreen != -1 && m_nStartBlue != -1 && m_nEndRed != -1 &&
                m_nEndGreen != -1 && m_nEndBlue != -1;
    // The old buffer goes before the checks, so a rebuild that stops early leaves nothing to paint
    // rather than a picture of the wrong size or colour.
    FreePixels();
    if (!ready || GetSafeHwnd() == nullptr)
        return;
    CRect rect;
    GetClientRect(&rect);
    const int w = rect.Width();
    const int h = rect.Height();
    const int m = m_nMargin != 0 ? 1 : 0;
    const int length = w - 2 * m;
    // A ramp shorter than two pixels has no steps to divide into.
    if (w <= 0 || h <= 0 || length < 2)
        return;
    m_pPixels = new (std::nothrow) uint32_t[static_cast<size_t>(w) * static_cast<size_t>(h)]();
    if (m_pPixels == nullptr)
        return;
    const uint32_t frame = Pixel(m_nFrameRed, m_nFrameGreen, m_nFrameBlue, m_nFrameAlpha);
    // The two-part ramp would be flat for half its length with these colours (black up to black,
    // or white up to white), so each gets one grey ramp over the full length.
    const bool black = m_nRed == 0 && m_nGreen == 0 && m_nBlue == 0;
    const bool white = m_nRed == 255 && m_nGreen == 255 && m_nBlue == 255;
    const int half = length / 2;
    for (int j = 0; j < w; ++j) {
        // Position within the ramp, 0 at the first column inside the ring. With a ring it runs
        // from -1 to length, and the ring overwrites both of those end columns.
        const int g = j - m;
        uint32_t column = 0;
        switch (m_nMode) {
        case 0:
            column = Pixel(m_nRed, m_nGreen, m_nBlue, m_nAlpha);
            break;
        case 1:
            if (black) {
                // With length 100, g = 0 gives 0, g = 50 gives 127 and g = 99 gives 252.
                const int v = g * 255 / length;
                column = Pixel(v, v, v, m_nAlpha);
            } else if (white) {
                const int v = 255 - g * 255 / length;
                column = Pixel(v, v, v, m_nAlpha);
            } else if (half <= 0 || j == half) {
                column = Pixel(m_nRed, m_nGreen, m_nBlue, m_nAlpha);
            } else if (j < half) {
                // Rises from black to the colour. With half = 50 and c = 200, g = 25 gives 100.
                auto dark = [&](int c) { return static_cast<int>(g * (static_cast<double>(c) / half)); };
                column = Pixel(dark(m_nRed), dark(m_nGreen), dark(m_nBlue), m_nAlpha);
            } else {
                // Rises from the colour to white. With half = 50 and c = 200, g = 75 gives 200 +
                // 1.1 * 25, cut to 227.
                auto light = [&](int c) {
                    return static_cast<int>(c + static_cast<double>(255 - c) / half * (g - half));
                };
                column = Pixel(light(m_nRed), light(m_nGreen), light(m_nBlue), m_nAlpha);
            }
            break;
        case 2: {
            auto ramp = [&](int a, int b) { return a + (b - a) * g / length; };
            column = Pixel(ramp(m_nStartRed, m_nEndRed), ramp(m_nStartGreen, m_nEndGreen),
                           ramp(m_nStartBlue, m_nEndBlue), 255);
            break;
        }
        case 3:
        case 4:
        case 5: {
            const int v = g * 255 / length;
            column = Pixel(m_nMode == 3 ? v : 0, m_nMode == 4 ? v : 0, m_nMode == 5 ? v : 0, 255);
            break;
        }
        default:
            break;
        }
        for (int i = 0; i < h; ++i) {
            const bool ring = m != 0 && (i == 0 || i == h - 1 || j == 0 || j == w - 1);
            m_pPixels[static_cast<size_t>(i) * w + j] = ring ? frame : column;
        }
    }
    // Set only after a successful build, so the header describes the pixels only while m_pPixels
    // is not null. Rows of 4-byte pixels need no padding.
    m_Header.biWidth = w;
    m_Header.biHeight = h;
    m_Header.biSizeImage = static_cast<DWORD>(static_cast<size_t>(w) * h * 4);
}

void CBCT_HistogramStatic::OnPaint()
{
    CPaintDC dc(this);
    if (m_pPixels == nullptr)
        return;
    BITMAPINFO info;
    memset(&info, 0, sizeof(info));
    info.bmiHeader = m_Header;
    const int w = m_Header.biWidth;
    const int h = m_Header.biHeight;
    ::StretchDIBits(dc.GetSafeHdc(), 0, 0, w, h, 0, 0, w, h, m_pPixels, &info, DIB_RGB_COLORS, SRCCOPY);
}

void CBCT_HistogramStatic::OnLButtonDown(UINT flags, CPoint point)
{
    CWnd* parent = GetParent();
    if (parent != nullptr)
        parent->PostMessage(m_nClickMessage, static_cast<WPARAM>(point.x), static_cast<LPARAM>(point.y));
    CStatic::OnLButtonDown(flags, point);
}

void CBCT_HistogramStatic::OnSize(UINT type, int cx, int cy)
{
    CStatic::OnSize(type, cx, cy);
    // Only an existing bitmap is refitted here; the first one comes from SetColor, SetMode or a
    // direct MakeBitmap call.
    if (m_pPixels != nullptr)
        MakeBitmap();
}
