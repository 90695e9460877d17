/*
 * Wraps GDI objects and device contexts in C++ objects around a raw handle. A handle that is
 * created or attached belongs to its wrapper: Attach frees the previous one, Detach gives it up
 * and the destructor deletes it. FromHandle instead hands out temporary wrappers, kept in the
 * thread state and shared by later lookups of the same handle, so callers must not delete them.
 * The paint, client and window DCs borrow their handle from a window and detach it in their
 * destructors, before the CDC destructor could delete it.
 */
#include "afxgdi.h"

#include "afximpl.h"
#include "afxwin.h"

#include "Win32Handles.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

// ---------------------------------------------------------------------------
// CGdiObject and its kinds

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

// Looks the handle up in the thread state and makes a wrapper on the first request. The wrapper
// holds the handle like an owner, so it must be detached before it is destroyed, or the real
// object goes with it.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle)
{
    if (handle == nullptr)
        return nullptr;
    AfxThreadState& state = AfxGetThreadState();
    auto it = state.tempObjects.find(handle);
    if (it != state.tempObjects.end())
        return it->second;
    // Every kind adds only members over the same handle, so one temporary
    // object stands for all of them.
    CGdiObject* temp = new CGdiObject;
    temp->m_hObject = handle;
    state.tempObjects[handle] = temp;
    return temp;
}

// A null handle leaves the current object in place, so a Create call that fails here returns FALSE
// and loses nothing. The handle must not be the one already held, as that is deleted first.
BOOL CGdiObject::Attach(HGDIOBJ handle)
{
    if (handle == nullptr)
        return FALSE;
    DeleteObject();
    m_hObject = handle;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return FALSE;
    // Detached first, so the member is null even when GDI refuses the deletion.
    HGDIOBJ h = Detach();
    return ::DeleteObject(h);
}

BOOL CGdiObject::CreateStockObject(int index)
{
    // Windows tolerates DeleteObject on a stock object, so the wrapper needs no special case for
    // it.
    return Attach(::GetStockObject(index));
}

CPen::CPen(int style, int width, COLORREF color)
{
    // A constructor has no result to return, so failure is thrown; calling CreatePen on an empty
    // object reports it as FALSE instead.
    if (!CreatePen(style, width, color))
        AfxThrowResourceException();
}

CBrush::CBrush(COLORREF color)
{
    if (!CreateSolidBrush(color))
        AfxThrowResourceException();
}

CBrush::CBrush(int hatch, COLORREF color)
{
    if (!CreateHatchBrush(hatch, color))
        AfxThrowResourceException();
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, const char* faceName)
{
    return Attach(::CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                outPrecision, clipPrecision, quality, pitchAndFamily, faceName));
}

// The size is in tenths of a point: 120 means 12 points. It travels in lfHeight and is converted
// by CreatePointFontIndirect.
BOOL CFont::CreatePointFont(int pointSize, const char* faceName, CDC* dc)
{
    LOGFONTA font = {};
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfHeight = pointSize;
    if (faceName)
        lstrcpynA(font.lfFaceName, faceName, LF_FACESIZE);
    return CreatePointFontIndirect(&font, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc)
{
    if (font == nullptr)
        return FALSE;
    // Stands in when the caller gives no DC, so the screen's resolution is used.
    win32::WindowDC screen;
    if (dc == nullptr)
        screen = win32::WindowDC(nullptr);
    HDC hdc = dc ? dc->m_hAttribDC : screen.get();
    if (hdc == nullptr)
        return FALSE;
    // lfHeight holds tenths of a point: make it a cell height in logical units.
    LOGFONTA copy = *font;
    // 720 is 72 points per inch times ten: 120 at 96 dots per inch gives 96 * 120 / 720 = 16
    // device pixels.
    POINT p = {0, ::MulDiv(::GetDeviceCaps(hdc, LOGPIXELSY), copy.lfHeight, 720)};
    ::DPtoLP(hdc, &p, 1);
    // Converting the origin too and subtracting it cancels any shift of the DC's origin, leaving a
    // pure length.
    POINT origin = {0, 0};
    ::DPtoLP(hdc, &origin, 1);
    // A negative height asks GDI for the character height, without internal leading, so the
    // example ends as -16 in a DC that maps one unit to one pixel.
    copy.lfHeight = -abs(p.y - origin.y);
    screen.reset();
    return CreateFontIndirect(&copy);
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return Attach(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)));
}

BOOL CBitmap::LoadBitmap(const char* name)
{
    return Attach(::LoadBitmapA(AfxGetResourceHandle(), name));
}

// The bitmap takes the colour format of the DC. A fresh memory DC holds a monochrome bitmap and
// would give a monochrome result, so pass the window's DC or null for the screen.
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    win32::WindowDC screen;
    if (dc == nullptr)
        screen = win32::WindowDC(nullptr);
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : screen.get(), width, height));
}

// Records a size for the caller's own use and returns the former one; the pixels are unaffected.
CSize CBitmap::SetBitmapDimension(int width, int height)
{
    SIZE old = {0, 0};
    ::SetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), width, height, &old);
    return old;
}

CSize CBitmap::GetBitmapDimension() const
{
    SIZE s = {0, 0};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &s);
    return s;
}

BOOL CPalette::CreateHalftonePalette(CDC* dc)
{
    return dc ? Attach(::CreateHalftonePalette(dc->m_hDC)) : FALSE;
}

// ---------------------------------------------------------------------------
// CDC

CDC::~CDC()
{
    // Null here for the window DCs below, whose destructors have already detached.
    if (m_hDC)
        ::DeleteDC(Detach());
}

// Works like CGdiObject::FromHandle, with its own map for DCs.
CDC* CDC::FromHandle(HDC handle)
{
    if (handle == nullptr)
        return nullptr;
    AfxThreadState& state = AfxGetThreadState();
    auto it = state.tempDCs.find(handle);
    if (it != state.tempDCs.end())
        return it->second;
    CDC* temp = new CDC;
    temp->m_hDC = temp->m_hAttribDC = handle;
    state.tempDCs[handle] = temp;
    return temp;
}

BOOL CDC::Attach(HDC handle)
{
    if (handle == nullptr)
        return FALSE;
    if (m_hDC)
        ::DeleteDC(Detach());
    // Output and attribute queries go to the same DC; the text measuring methods use m_hAttribDC,
    // drawing uses m_hDC.
    m_hDC = m_hAttribDC = handle;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    return h;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    return ::DeleteDC(Detach());
}

// A memory DC belongs to no window, so WindowFromDC gives null for it.
CWnd* CDC::GetWindow() const
{
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

BOOL CDC::CreateDC(const char* driver, const char* device, const char* output, const DEVMODEA* init)
{
    return Attach(::CreateDCA(driver, device, output, init));
}

BOOL CDC::CreateIC(const char* driver, const char* device, const char* output, const DEVMODEA* init)
{
    return Attach(::CreateICA(driver, device, output, init));
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

// Returns the pen that was selected before. Select it back before the new pen is destroyed, since
// GDI objects must not be deleted while in use by a DC. The overloads for brush, font and bitmap
// work the same way.
CPen* CDC::SelectObject(CPen* pen)
{
    if (pen == nullptr)
        return nullptr;
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject)));
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    if (brush == nullptr)
        return nullptr;
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject)));
}

CFont* CDC::SelectObject(CFont* font)
{
    if (font == nullptr)
        return nullptr;
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    if (bitmap == nullptr)
        return nullptr;
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)));
}

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    if (object == nullptr)
        return nullptr;
    return CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject));
}

// For a region, GDI returns a code for the shape of the clip area, not the old object, so there is
// nothing to select back. GDI uses a copy, and the caller may delete its region.
int CDC::SelectObject(CRgn* region)
{
    if (region == nullptr)
        return ERROR;
    return static_cast<int>(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, region->m_hObject)));
}

CGdiObject* CDC::SelectStockObject(int index)
{
    HGDIOBJ stock = ::GetStockObject(index);
    return stock ? CGdiObject::FromHandle(::SelectObject(m_hDC, stock)) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground)
{
    if (palette == nullptr)
        return nullptr;
    return CPalette::FromHandle(::SelectPalette(m_hDC, static_cast<HPALETTE>(palette->m_hObject), forceBackground));
}

void CDC::FillSolidRect(const RECT* r, COLORREF color)
{
    // An opaque text call with no characters paints the rectangle in the background colour, so no
    // brush has to be made. The old colour is put back for later text.
    COLORREF old = ::SetBkColor(m_hDC, color);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    RECT r = {x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    // The light edges stop one pixel short, leaving the top right and bottom left corners to the
    // other colour. For 10 by 10 at 0,0 the top row covers x 0 to 8 and the right column fills x 9
    // from y 0 to 9.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, UINT transparent)
{
    return ::TransparentBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc, hSrc, transparent);
}

BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION blend)
{
    return ::AlphaBlend(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc, hSrc, blend);
}

CSize CDC::GetTextExtent(const char* text, int count) const
{
    SIZE s = {0, 0};
    // Null text or a count of zero or less measures as 0 by 0 without asking GDI.
    if (text && count > 0)
        ::GetTextExtentPoint32A(m_hAttribDC, text, count, &s);
    return s;
}

int CDC::GetTextFace(CString& face) const
{
    int n = ::GetTextFaceA(m_hAttribDC, LF_FACESIZE, face.GetBuffer(LF_FACESIZE));
    // GDI wrote straight into the buffer, so the string must find its length again.
    face.ReleaseBuffer();
    return n;
}

int CDC::StartDoc(const char* name)
{
    DOCINFOA info = {};
    info.cbSize = sizeof(info);
    info.lpszDocName = name;
    return StartDoc(&info);
}

CBrush* CDC::GetHalftoneBrush()
{
    // Made once, on the first call, and shared from then on; callers must not delete it.
    static CBrush* brush = [] {
        WORD pattern[8];
        // Even rows are 0x5555 and odd rows 0xAAAA, the same bits shifted by one, which gives a
        // checkerboard. Rows are WORDs because CreateBitmap expects word-aligned lines.
        for (int i = 0; i < 8; ++i)
            pattern[i] = static_cast<WORD>(0x5555 << (i & 1));
        // The brush keeps its own copy of the pattern.
        win32::GdiObject<HBITMAP> bitmap(::CreateBitmap(8, 8, 1, 1, pattern));
        CBrush* b = new CBrush;
        if (bitmap)
            b->CreatePatternBrush(bitmap.get());
        // If the bitmap can't be made, the result is still a brush object, but with no handle in
        // it.
        return b;
    }();
    return brush;
}

// ---------------------------------------------------------------------------
// Scoped DCs of a window

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    // For use while handling WM_PAINT: BeginPaint also validates the update region, which stops
    // further paint messages for it.
    HDC h = ::BeginPaint(m_hWnd, &m_ps);
    // Throwing from the constructor skips this class's destructor, so EndPaint isn't called for a
    // paint that never began.
    if (h == nullptr)
        AfxThrowResourceException();
    m_hDC = m_hAttribDC = h;
}

CPaintDC::~CPaintDC()
{
    // EndPaint releases the DC through m_ps; detaching keeps the base destructor from deleting it
    // as well.
    Detach();
    ::EndPaint(m_hWnd, &m_ps);
}

// A null window gives the DC of the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    HDC h = ::GetDC(m_hWnd);
    if (h == nullptr)
        AfxThrowResourceException();
    m_hDC = m_hAttribDC = h;
}

// Detach supplies the handle to ReleaseDC and clears it in the same step, so the base destructor
// finds nothing to delete.
CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}

// Unlike CClientDC this covers the whole window, with title bar and borders, and its origin is the
// window's corner.
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr)
{
    HDC h = ::GetWindowDC(m_hWnd);
    if (h == nullptr)
        AfxThrowResourceException();
    m_hDC = m_hAttribDC = h;
}

CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, Detach());
}
