// Placing pictures in rectangles and drawing frames and cropped pictures.
// Placement ratios are doubles; pixel results are truncated towards zero.
#include "CBCT_Calc.h"

#include "OvkZObject.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {
namespace cbct_calc_geometry {

// The rectangle with a new width (height) centred on the frame's: its start
// moves by half the difference, halved towards zero.
void CentreWidth(CRect& r, const CRect& frame, int width)
{
    r.left = frame.left + (frame.Width() - width) / 2;
    r.right = r.left + width;
}

void CentreHeight(CRect& r, const CRect& frame, int height)
{
    r.top = frame.top + (frame.Height() - height) / 2;
    r.bottom = r.top + height;
}

}  // namespace cbct_calc_geometry
}  // namespace

// ---------------------------------------------------------------------------
// Geometry

CRect CBCT_Calc::Calc4x3Rect(CRect rect)
{
    using namespace cbct_calc_geometry;
    int width = rect.Width();
    int height = rect.Height();
    CRect result = rect;
    if (width > height) {
        int a = width / 4;
        int b = height / 3;
        if (a < b)
            CentreHeight(result, rect, 3 * a);
        else
            CentreWidth(result, rect, 4 * b);
    } else {
        int a = height / 4;
        int b = width / 3;
        if (a < b)
            CentreWidth(result, rect, 3 * a);
        else
            CentreHeight(result, rect, 4 * b);
    }
    return result;
}

CRect CBCT_Calc::CalcFittingRect(CRect frame, CRect picture)
{
    int fw = frame.Width();
    int fh = frame.Height();
    double pw = picture.Width();
    double ph = picture.Height();
    CRect result = frame;
    double s = 1.0;
    if (fw > 0 && fh > 0) {
        double sx = pw / fw;
        double sy = ph / fh;
        if (sx < sy) {
            cbct_calc_geometry::CentreWidth(result, frame, static_cast<int>(pw / sy));
            return result;
        }
        s = sx;
    }
    // An empty picture has no height to scale.
    cbct_calc_geometry::CentreHeight(result, frame, s > 0 ? static_cast<int>(ph / s) : 0);
    return result;
}

CRect CBCT_Calc::CalcTrimmingRect(CRect frame, CRect picture)
{
    int fw = frame.Width();
    int fh = frame.Height();
    double pw = picture.Width();
    double ph = picture.Height();
    // Nothing to cover or nothing to cover it with: the frame itself.
    if (fw <= 0 || fh <= 0 || pw <= 0 || ph <= 0)
        return frame;
    double sx = pw / fw;
    double sy = ph / fh;
    CRect result = frame;
    if (sx > sy)
        cbct_calc_geometry::CentreWidth(result, frame, static_cast<int>(pw / sy));
    else
        cbct_calc_geometry::CentreHeight(result, frame, static_cast<int>(ph / sx));
    return result;
}

int CBCT_Calc::IsScreenPoint(CPoint point)
{
    return point.x >= 0 && point.x <= GetSystemMetrics(SM_CXSCREEN) && point.y <= GetSystemMetrics(SM_CYSCREEN) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Drawing

void CBCT_Calc::DrawRectangle(CDC* dc, CPen* pen, CRect rect)
{
    if (dc == nullptr || pen == nullptr)
        return;
    CPen* old = dc->SelectObject(pen);
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.right, rect.top);
    dc->LineTo(rect.right, rect.bottom);
    dc->LineTo(rect.left, rect.bottom);
    dc->LineTo(rect.left, rect.top);
    dc->SelectObject(old);
    pen->DeleteObject();  // the caller's pen is used up
}

void CBCT_Calc::DrawRectButton(CDC* dc, CRect rect, COLORREF light, COLORREF dark)
{
    if (dc == nullptr)
        return;
    CPen lightPen(PS_SOLID, 1, light);
    CPen darkPen(PS_SOLID, 1, dark);
    CPen* old = dc->SelectObject(&lightPen);
    dc->MoveTo(rect.left, rect.bottom);
    dc->LineTo(rect.left, rect.top);
    dc->LineTo(rect.right, rect.top);
    dc->SelectObject(&darkPen);
    dc->LineTo(rect.right, rect.bottom);
    dc->LineTo(rect.left, rect.bottom);
    dc->SelectObject(old);
}

void CBCT_Calc::DrawPrictureTrimming(CDC* dc, CRect dest, BITMAPINFO* info, BYTE* pixels)
{
    if (dc == nullptr || info == nullptr || pixels == nullptr)
        return;
    BITMAPINFOHEADER& header = info->bmiHeader;
    const LONG savedWidth = header.biWidth;
    const LONG savedHeight = header.biHeight;
    // Rows of exactly 4 * W bytes: only a 32-bit picture can be cut this way.
    if (header.biBitCount != 32 || savedWidth <= 0 || savedHeight == 0 || savedHeight == LONG_MIN)
        return;
    const __int64 w = savedWidth;
    const __int64 h = savedHeight < 0 ? -static_cast<__int64>(savedHeight) : savedHeight;
    const __int64 dw = dest.Width();
    const __int64 dh = dest.Height();
    // An empty destination has no proportions to cut to: nothing is drawn.
    if (dw <= 0 || dh <= 0)
        return;

    __int64 keptWidth = w;
    __int64 keptHeight = h;
    __int64 firstRow = 0;
    __int64 firstColumn = 0;
    if (static_cast<double>(h) / dh > static_cast<double>(w) / dw) {
        keptHeight = w * dh / dw;  // too tall: rows go from both ends
        if (keptHeight > h)
            keptHeight = h;
        __int64 excess = h - keptHeight;
        firstRow = excess / 2 + excess % 2;  // the odd row from the start of the block
    } else {
        keptWidth = h * dw / dh;  // too wide: columns go from both sides
        if (keptWidth > w)
            keptWidth = w;
        __int64 excess = w - keptWidth;
        firstColumn = excess / 2 + excess % 2;  // the odd column from the left
    }
    if (keptWidth <= 0 || keptHeight <= 0)
        return;

    std::vector<BYTE> kept;
    if (!OvkZTryResize(&kept, static_cast<size_t>(keptWidth * keptHeight * 4)))
        return;
    const size_t sourceStride = static_cast<size_t>(w) * 4;
    const size_t keptStride = static_cast<size_t>(keptWidth) * 4;
    for (__int64 row = 0; row < keptHeight; ++row)
        memcpy(&kept[static_cast<size_t>(row) * keptStride],
               pixels + static_cast<size_t>(firstRow + row) * sourceStride + firstColumn * 4, keptStride);

    header.biWidth = static_cast<LONG>(keptWidth);
    header.biHeight = savedHeight < 0 ? -static_cast<LONG>(keptHeight) : static_cast<LONG>(keptHeight);
    dc->StretchDIBits(dest.left, dest.top, static_cast<int>(dw), static_cast<int>(dh), 0, 0,
                      static_cast<int>(keptWidth), static_cast<int>(keptHeight), kept.data(), info, DIB_RGB_COLORS,
                      SRCCOPY);
    header.biWidth = savedWidth;
    header.biHeight = savedHeight;
}
