#include "CBCT_BitmapStatic.h"

#include <limits.h>
#include <stdlib.h>

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"

IMPLEMENT_DYNAMIC(CBCT_BitmapStatic, CStatic)

BEGIN_MESSAGE_MAP(CBCT_BitmapStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

const size_t kFileHeaderSize = 14;
const size_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; larger versions extend it

// Font height of the texts in tenths of a point (11 points), before scaling
// to the device.
const double kTextPointSize = 110;

// Whether the file image is a bitmap StretchDIBits can draw without reading
// outside it: headers, colour table or masks and every pixel row (from
// bfOffBits on) inside the file, a positive width, a non-zero height and an
// uncompressed depth (RLE and embedded JPEG or PNG are refused).
bool IsDrawableBitmap(const BYTE* data, size_t size)
{
    if (size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    const BITMAPFILEHEADER* file = reinterpret_cast<const BITMAPFILEHEADER*>(data);
    const BITMAPINFOHEADER* info = reinterpret_cast<const BITMAPINFOHEADER*>(data + kFileHeaderSize);
    if (info->biSize < kInfoHeaderSize || info->biSize > size - kFileHeaderSize)
        return false;
    if (info->biWidth <= 0 || info->biHeight == 0 || info->biHeight == LONG_MIN)
        return false;
    unsigned bits = info->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    size_t table = 0;  // bytes after the info header that the system reads
    if (info->biCompression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32)
            return false;
        if (info->biSize == kInfoHeaderSize)
            table = 3 * sizeof(DWORD);
    } else if (info->biCompression != BI_RGB) {
        return false;
    }
    if (bits <= 8) {
        DWORD colours = info->biClrUsed ? info->biClrUsed : (1u << bits);
        if (colours > 256)
            return false;
        table += colours * sizeof(RGBQUAD);
    }
    size_t headers = kFileHeaderSize + info->biSize + table;
    if (headers > size || file->bfOffBits < headers || file->bfOffBits > size)
        return false;
    unsigned long long stride = ((static_cast<unsigned long long>(info->biWidth) * bits + 31) / 32) * 4;
    unsigned long long rows = info->biHeight < 0 ? -static_cast<long long>(info->biHeight) : info->biHeight;
    unsigned long long room = size - file->bfOffBits;
    return stride > 0 && rows <= room / stride;
}

}  // namespace

CBCT_BitmapStatic::CBCT_BitmapStatic() : m_pApp(CBCT_ApplicationApp::GetApp()) { }

CBCT_BitmapStatic::~CBCT_BitmapStatic()
{
    FreeImage();
}

void CBCT_BitmapStatic::FreeImage()
{
    free(m_pFileImage);
    m_pFileImage = nullptr;
    m_pFileHeader = nullptr;
    m_pInfoHeader = nullptr;
    m_pInfo = nullptr;
    m_pBits = nullptr;
}

int CBCT_BitmapStatic::LoadBitmapFile(CString path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    FreeImage();
    LARGE_INTEGER length = {};
    bool read = GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart <= INT_MAX;
    BYTE* image = read ? static_cast<BYTE*>(malloc(static_cast<size_t>(length.QuadPart))) : nullptr;
    DWORD got = 0;
    read = image && ReadFile(file, image, static_cast<DWORD>(length.QuadPart), &got, nullptr) && got == length.QuadPart;
    CloseHandle(file);
    if (!read || !IsDrawableBitmap(image, static_cast<size_t>(length.QuadPart))) {
        free(image);
        return 0;
    }
    m_pFileImage = image;
    m_pFileHeader = reinterpret_cast<BITMAPFILEHEADER*>(image);
    m_pInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(image + kFileHeaderSize);
    m_pInfo = reinterpret_cast<BITMAPINFO*>(image + kFileHeaderSize);
    m_pBits = image + m_pFileHeader->bfOffBits;
    return 1;
}

void CBCT_BitmapStatic::OnPaint()
{
    CPaintDC dc(this);
    CRect control;
    GetWindowRect(&control);
    ScreenToClient(&control);
    int controlWidth = control.Width();
    int controlHeight = control.Height();

    int drawnWidth = 0;
    int drawnHeight = 0;
    // A control of no size has no scale to draw at.
    if (m_pInfoHeader && controlWidth > 0 && controlHeight > 0) {
        int width = m_pInfoHeader->biWidth;
        int height = abs(m_pInfoHeader->biHeight);
        if (width <= controlWidth && height <= controlHeight) {
            drawnWidth = width;
            drawnHeight = height;
        } else {
            // Covers the control keeping its proportions; the control cuts
            // what lies beyond its right or bottom edge.
            double sx = static_cast<double>(width) / controlWidth;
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
    description.lfHeight = static_cast<LONG>(CBCT_Calc::GetProofSize(&dc, kTextPointSize, true));
    CFont font;
    if (!font.CreatePointFontIndirect(&description, &dc))
        return;
    CFont* oldFont = dc.SelectObject(&font);
    COLORREF oldColour = dc.SetTextColor(RGB(255, 255, 255));
    int oldMode = dc.SetBkMode(TRANSPARENT);

    CString version = m_pApp ? m_pApp->m_strVersion : CString();
    CRect versionRect;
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
    dc.SelectObject(oldFont);
}
