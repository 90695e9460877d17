/*
 * Keeps one bitmap file in memory and paints it with white text on top. LoadBitmapFile replaces
 * the block and the pointers into it together, so OnPaint needs to test only one of them. Painting
 * first settles the drawn size of the picture, then places the texts as fractions of that size, so
 * they follow the picture rather than the control. Loading does not invalidate the window; a new
 * picture appears with the next paint.
 */
#include "CBCT_BitmapStatic.h"

#include <limits.h>
#include <stdlib.h>

#include "CBCT_ApplicationApp.h"
#include "CBCT_BitmapFile.h"
#include "CBCT_Calc.h"

IMPLEMENT_DYNAMIC(CBCT_BitmapStatic, CStatic)

BEGIN_MESSAGE_MAP(CBCT_BitmapStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {
namespace cbct_bitmap_static {

// Font height of the texts in tenths of a point (11 points), before scaling
// to the device.
const double kTextPointSize = 110;

}  // namespace cbct_bitmap_static
}  // namespace

// The application object is looked up once, here; one created later is not noticed by this
// control.
CBCT_BitmapStatic::CBCT_BitmapStatic() : m_pApp(CBCT_ApplicationApp::GetApp()) { }

CBCT_BitmapStatic::~CBCT_BitmapStatic()
{
    FreeImage();
}

void CBCT_BitmapStatic::FreeImage()
{
    // Only m_pFileImage owns memory. The other pointers lie inside that block, so they must be
    // cleared with it.
    free(m_pFileImage);
    m_pFileImage = nullptr;
    m_pFileHeader = nullptr;
    m_pInfoHeader = nullptr;
    m_pInfo = nullptr;
    m_pBits = nullptr;
}

int CBCT_BitmapStatic::LoadBitmapFile(CString path)
{
    BYTE* image = nullptr;
    size_t size = 0;
    const int read = CBCT_ReadWholeFile(path, &image, &size);
    if (read < 0)
        return 0;  // a file that cannot be opened keeps the current picture
    // From here on the old picture is gone, even if the new file turns out not to be drawable.
    FreeImage();
    if (read == 0 || !CBCT_IsDrawableBitmap(image, size)) {
        free(image);
        return 0;
    }
    m_pFileImage = image;
    const CBCT_BitmapParts parts = CBCT_PartsOfBitmap(image);
    m_pFileHeader = parts.file;
    m_pInfoHeader = parts.info;
    m_pInfo = parts.bitmapInfo;
    m_pBits = parts.bits;
    return 1;
}

void CBCT_BitmapStatic::OnPaint()
{
    using namespace cbct_bitmap_static;
    CPaintDC dc(this);
    CRect control;
    GetWindowRect(&control);
    // This is the whole window in client coordinates, so with a border the left and top can be
    // negative.
    ScreenToClient(&control);
    int controlWidth = control.Width();
    int controlHeight = control.Height();

    int drawnWidth = 0;
    int drawnHeight = 0;
    // A control of no size has no scale to draw at.
    if (m_pInfoHeader && controlWidth > 0 && controlHeight > 0) {
        int width = m_pInfoHeader->biWidth;
        // A negative height marks rows stored top-down; the sizes below need its absolute value.
        int height = abs(m_pInfoHeader->biHeight);
        if (width <= controlWidth && height <= controlHeight) {
            drawnWidth = width;
            drawnHeight = height;
        } else {
            // Covers the control keeping its proportions; the control cuts
            // what lies beyond its right or bottom edge.
            double sx = static_cast<double>(width) / controlWidth;
            // For a 400 x 200 picture in a 100 x 100 control, sx is 4 and sy is 2, so the height
            // is fitted and the width becomes 400 / 2 = 200. A 50 x 200 picture is too tall as
            // well; there sx is 0.5, and it is enlarged to 100 x 400.
            double sy = static_cast<double>(height) / controlHeight;
            if (sx == sy) {
                drawnWidth = controlWidth;
                drawnHeight = controlHeight;
            } else if (sx > sy) {
                drawnWidth = static_cast<int>(width / sy);
                drawnHeight = controlHeight;
            } else {
                drawnWidth = controlWidth;
                drawnHeight = static_cast<int>(height / sx);
            }
        }
        dc.StretchDIBits(control.left, control.top, drawnWidth, drawnHeight, 0, 0, width, height, m_pBits, m_pInfo,
                         DIB_RGB_COLORS, SRCCOPY);
    }

    LOGFONTA description;
    if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description) == 0)
        return;
    // CreatePointFontIndirect takes lfHeight in tenths of a point. Scaling by 96 / dpi cancels its
    // own dpi scaling: 110 at 96 dpi and 55 at 192 dpi give the same pixel height, which suits the
    // fixed pixel rectangles below.
    description.lfHeight = static_cast<LONG>(CBCT_Calc::GetProofSize(&dc, kTextPointSize, true));
    CFont font;
    if (!font.CreatePointFontIndirect(&description, &dc))
        return;
    CFont* oldFont = dc.SelectObject(&font);
    COLORREF oldColour = dc.SetTextColor(RGB(255, 255, 255));
    int oldMode = dc.SetBkMode(TRANSPARENT);

    CString version = m_pApp ? m_pApp->m_strVersion : CString();
    CRect versionRect;
    // A picture drawn at 400 x 200 puts the version box at x 200 to 355 and y 140 to 160. Without
    // a picture both sizes are 0 and the box starts at the client origin.
    versionRect.left = static_cast<int>(drawnWidth * 0.5);
    versionRect.right = versionRect.left + 155;
    versionRect.top = static_cast<int>(drawnHeight * 0.7);
    versionRect.bottom = versionRect.top + 20;
    dc.DrawText(version, &versionRect, DT_SINGLELINE | DT_RIGHT);
    if (m_pApp && m_pApp->GetEditionType() == 1) {
        int top = static_cast<int>(drawnHeight * 0.8);
        CRect first(8, top, 350, top + 15);
        CRect second(8, top + 20, 350, top + 35);
        dc.DrawText(m_pApp->m_strUserName1, &first, DT_SINGLELINE | DT_LEFT);
        dc.DrawText(m_pApp->m_strUserName2, &second, DT_SINGLELINE | DT_LEFT);
    }

    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
    // The font must leave the device context before its destructor deletes it at the end of this
    // function.
    dc.SelectObject(oldFont);
}
