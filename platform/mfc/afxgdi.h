/*
 * Thin wrappers that tie a GDI object or device context handle to a C++ object and forward nearly
 * every call to the Win32 function of the same name. The Create functions hand the new handle to
 * Attach, the typed conversion operators hand it back out, and CDC takes these objects for
 * selection, filling and clipping. Drawing goes through m_hDC, while text measuring and capability
 * queries go through m_hAttribDC. Lifetime follows scope, so an object selected into a DC has to
 * be selected out again before its own destructor runs. The window DC classes differ from CDC only
 * in how they obtain and return the handle.
 */
#ifndef CORVANE_AFXGDI_H
#define CORVANE_AFXGDI_H
// GDI objects and device contexts. A CGdiObject owns its handle (deleted
// with the object unless detached); CDC owns a DC it created (CreateDC,
// CreateCompatibleDC) and deletes it. CPaintDC, CClientDC and CWindowDC wrap
// BeginPaint, GetDC and GetWindowDC and give the DC back when they go.
// FromHandle answers a temporary object that lives until the thread's next
// idle turn; it does not own the handle.
#include "afxgeom.h"
#include "afxstring.h"

// CFont and CBitmap take CDC pointers before CDC is defined, so the forward declarations let the
// classes stand in this order. Inline code that looks inside a CDC has to come after the class
// body.
class CWnd;
class CDC;

// The base holds the only per-object field of the family. The derived classes add typed creation
// and conversion but no fields and no destructor, so the base's virtual destructor deals with the
// handle for all of them.
class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() = default;
    ~CGdiObject() override;

    static CGdiObject* FromHandle(HGDIOBJ handle);
    BOOL Attach(HGDIOBJ handle);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    // May be called through a null pointer, which answers a null handle. The test is made on the
    // pointer that comes back from AfxOpaque because a compiler may assume that this is never null
    // and drop a direct test. CombineRgn relies on it.
    HGDIOBJ GetSafeHandle() const
    {
        const CGdiObject* self = AfxOpaque(this);
        return self ? self->m_hObject : nullptr;
    }
    // Unlike GetSafeHandle this reads the field directly, so the object must exist. The conversion
    // gives no ownership away: the handle dies with this object.
    operator HGDIOBJ() const { return m_hObject; }
    int GetObject(int size, void* out) const { return ::GetObjectA(m_hObject, size, out); }
    // Answers an OBJ_ constant such as OBJ_PEN, or 0 when no handle is attached.
    UINT GetObjectType() const { return m_hObject ? static_cast<UINT>(::GetObjectType(m_hObject)) : 0; }
    BOOL CreateStockObject(int index);
    BOOL UnrealizeObject() { return ::UnrealizeObject(m_hObject); }

    // Null means that no GDI object is attached. The typed classes cast this field without
    // checking its kind, so a handle of another kind must not be put here.
    HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() = default;
    // A constructor has no result to test, hence the exception. Code that prefers a BOOL can use
    // the default constructor and then CreatePen.
    CPen(int style, int width, COLORREF color);  // throws CResourceException* on failure
    // The static_cast makes no check at run time, so the caller must pass a real pen handle. The
    // same holds for FromHandle in the other typed classes.
    static CPen* FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
    // The Win32 result goes straight into Attach, a null from a failed call included, so the BOOL
    // answered is Attach's. The other inline Create functions work the same way.
    BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
    // The extended form, for geometric or cosmetic pens whose colour comes from the brush. The
    // styles array holds dash and gap lengths and counts only with PS_USERSTYLE; for other styles
    // styleCount must be 0 and styles null, as the defaults have it.
    BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr)
    {
        return Attach(::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush,
                                     static_cast<DWORD>(styleCount), styles));
    }
    BOOL CreatePenIndirect(LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }
    // Suits pens made from a style, width and colour. Win32 describes a pen made by ExtCreatePen
    // with an EXTLOGPEN instead, which needs GetObject with a larger buffer.
    int GetLogPen(LOGPEN* out) const { return GetObject(sizeof(LOGPEN), out); }
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() = default;
    explicit CBrush(COLORREF color);  // throws CResourceException* on failure
    CBrush(int hatch, COLORREF color);
    static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
    BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
    BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
    BOOL CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
    BOOL CreatePatternBrush(HBITMAP bitmap) { return Attach(::CreatePatternBrush(bitmap)); }
    BOOL CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }
    int GetLogBrush(LOGBRUSH* out) const { return GetObject(sizeof(LOGBRUSH), out); }
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
    BOOL CreateFontIndirect(const LOGFONTA* font) { return Attach(::CreateFontIndirectA(font)); }
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const char* faceName);
    // Height in tenths of a point, converted through the DC (the screen when null).
    BOOL CreatePointFont(int pointSize, const char* faceName, CDC* dc = nullptr);
    // The height in lfHeight is in the same unit: 90 means 9 points, which at 96 dots per inch is
    // 90 * 96 / 720 = 12 pixels.
    BOOL CreatePointFontIndirect(const LOGFONTA* font, CDC* dc = nullptr);
    int GetLogFont(LOGFONTA* out) const { return GetObject(sizeof(LOGFONTA), out); }
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(const char* name);
    // A null module makes Win32 look among the system's predefined bitmaps, so id is one of the
    // OBM_ constants and not a resource of the program.
    BOOL LoadOEMBitmap(UINT id) { return Attach(::LoadBitmapA(nullptr, MAKEINTRESOURCEA(id))); }
    // Rows in bits are padded to 16 bits: a monochrome row 17 pixels wide takes 4 bytes, not 3.
    // Null bits leave the pixels undefined.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
    {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    BOOL CreateBitmapIndirect(BITMAP* bitmap) { return Attach(::CreateBitmapIndirect(bitmap)); }
    // The format follows the bitmap now selected in dc. A new memory DC holds a monochrome one, so
    // pass the window's or screen's DC to get a colour bitmap.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // The same as CreateCompatibleBitmap: the bitmap is an ordinary one that stays until it is
    // deleted.
    BOOL CreateDiscardableBitmap(CDC* dc, int width, int height) { return CreateCompatibleBitmap(dc, width, height); }
    int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
    // count is in bytes, with rows laid out as for CreateBitmap. The answer is the number of bytes
    // used, 0 on failure.
    DWORD SetBitmapBits(DWORD count, const void* bits)
    {
        return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits));
    }
    DWORD GetBitmapBits(DWORD count, void* bits) const
    {
        return static_cast<DWORD>(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(count), bits));
    }
    // The dimension is a note kept with the bitmap, in tenths of a millimetre. It changes neither
    // the pixels nor the size that GetBitmap reports.
    CSize SetBitmapDimension(int width, int height);
    CSize GetBitmapDimension() const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    static CRgn* FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
    // The right and bottom edges lie outside the region: (0, 0, 10, 10) contains the point (9, 9)
    // but not (10, 10).
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(const RECT* r) { return Attach(::CreateRectRgnIndirect(r)); }
    BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
    BOOL CreateEllipticRgnIndirect(const RECT* r) { return Attach(::CreateEllipticRgnIndirect(r)); }
    BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h)
    {
        return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
    }
    // GDI joins the last point to the first. mode decides what counts as inside where edges cross:
    // ALTERNATE or WINDING.
    BOOL CreatePolygonRgn(const POINT* points, int count, int mode)
    {
        return Attach(::CreatePolygonRgn(points, count, mode));
    }
    // Writes into the region this object already holds, so create one first, even an empty one;
    // Win32 makes no new handle here. The answer is the kind of the result (NULLREGION,
    // SIMPLEREGION, COMPLEXREGION) or ERROR. This region may also be one of the sources.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode)
    {
        return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(a->GetSafeHandle()),
                            static_cast<HRGN>(b->GetSafeHandle()), mode);
    }
    // RGN_COPY uses the first source only. The null second region becomes a null handle through
    // GetSafeHandle.
    int CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
    BOOL EqualRgn(const CRgn* other) const
    {
        return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(other->GetSafeHandle()));
    }
    int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
    int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    BOOL RectInRegion(const RECT* r) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), r); }
    int GetRgnBox(RECT* out) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), out); }
    // Reshapes the existing region in place, which saves a delete and a create, but needs a region
    // already attached.
    void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
    void SetRectRgn(const RECT* r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

class CPalette : public CGdiObject {
    DECLARE_DYNAMIC(CPalette)
public:
    static CPalette* FromHandle(HPALETTE h) { return static_cast<CPalette*>(CGdiObject::FromHandle(h)); }
    BOOL CreatePalette(LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
    BOOL CreateHalftonePalette(CDC* dc);
    // For a palette GetObject writes a single WORD, the number of entries. n starts at 0 so that
    // an object without a palette answers 0.
    int GetEntryCount() const
    {
        WORD n = 0;
        GetObject(sizeof(n), &n);
        return n;
    }
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const
    {
        return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, out);
    }
    // Changed entries of a selected palette reach the screen only after the next RealizePalette.
    UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* in)
    {
        return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, in);
    }
    operator HPALETTE() const { return static_cast<HPALETTE>(m_hObject); }
};

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() = default;
    // A subclass whose DC must be released rather than deleted has to empty m_hDC in its own
    // destructor, because this one runs after it.
    ~CDC() override;  // deletes an attached DC

    static CDC* FromHandle(HDC handle);
    BOOL Attach(HDC handle);
    HDC Detach();
    BOOL DeleteDC();
    // Null-tolerant in the same way as CGdiObject::GetSafeHandle.
    HDC GetSafeHdc() const
    {
        const CDC* self = AfxOpaque(this);
        return self ? self->m_hDC : nullptr;
    }
    operator HDC() const { return m_hDC; }
    CWnd* GetWindow() const;

    BOOL CreateDC(const char* driver, const char* device, const char* output, const DEVMODEA* init);
    BOOL CreateIC(const char* driver, const char* device, const char* output, const DEVMODEA* init);
    // The new memory DC starts with a monochrome bitmap of one pixel, so a bitmap of the wanted
    // size must be selected before drawing shows anything useful.
    BOOL CreateCompatibleDC(CDC* dc);  // dc null: compatible with the screen
    int SaveDC() { return ::SaveDC(m_hDC); }
    // A positive value is a level answered by SaveDC, a negative one counts back from the newest:
    // after three saves, -1 and 3 name the same state. Restoring level 1 also drops levels 2 and
    // 3.
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }
    BOOL IsPrinting() const { return m_bPrinting; }

    // Selection answers the previous object as a temporary object (null on failure).
    CPen* SelectObject(CPen* pen);
    // Keep the answer and select it back before the new brush is destroyed, since GDI objects must
    // not be deleted while selected. The answer is a temporary object, so it must not be stored
    // beyond the current message; keep its handle if it is needed longer.
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Works on memory DCs only, and a bitmap can be selected into just one DC at a time.
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    // Selecting a region sets the clip region to a copy of it, so the region may be deleted
    // afterwards. Win32 answers the kind of region here and not a previous object, hence the int.
    int SelectObject(CRgn* region);
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    CGdiObject* SelectStockObject(int index);
    // Palettes need this call of their own because Win32's SelectObject does not take them.
    // RealizePalette must follow before the colours take effect.
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette() { return ::RealizePalette(m_hDC); }
    CPen* GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
    CBrush* GetCurrentBrush() const
    {
        return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
    }
    CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
    CBitmap* GetCurrentBitmap() const
    {
        return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
    }

    // Colours and modes
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    // Besides text, this colour fills the gaps of hatched brushes and styled pens in OPAQUE mode.
    // When a monochrome bitmap is copied to a colour DC, its 1 bits get this colour and its 0 bits
    // the text colour.
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    int GetROP2() const { return ::GetROP2(m_hDC); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    int GetStretchBltMode() const { return ::GetStretchBltMode(m_hDC); }
    // After choosing HALFTONE, call SetBrushOrg, or Win32 may misalign the brush pattern.
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    int GetPolyFillMode() const { return ::GetPolyFillMode(m_hDC); }
    int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
    UINT GetTextAlign() const { return ::GetTextAlign(m_hDC); }
    // With TA_UPDATECP the text calls ignore their x and y and start at the current position,
    // which they then move along.
    UINT SetTextAlign(UINT flags) { return ::SetTextAlign(m_hDC, flags); }
    int GetTextCharacterExtra() const { return ::GetTextCharacterExtra(m_hDC); }
    int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }
    int GetMapMode() const { return ::GetMapMode(m_hDC); }
    // Set the mode before the extents: the fixed modes ignore SetWindowExt and SetViewportExt,
    // which count only in MM_ISOTROPIC and MM_ANISOTROPIC.
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int GetGraphicsMode() const { return ::GetGraphicsMode(m_hDC); }
    int SetGraphicsMode(int mode) { return ::SetGraphicsMode(m_hDC, mode); }
    CPoint GetBrushOrg() const
    {
        POINT p;
        ::GetBrushOrgEx(m_hDC, &p);
        return p;
    }
    CPoint SetBrushOrg(int x, int y)
    {
        // Zeroed first so that a failed call answers (0, 0) and not stack contents. The other
        // setters that answer an old origin, extent or position do the same, so (0, 0) alone does
        // not prove success.
        POINT p = {0, 0};
        ::SetBrushOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }

    // Coordinates
    CPoint GetViewportOrg() const
    {
        POINT p;
        ::GetViewportOrgEx(m_hDC, &p);
        return p;
    }
    CPoint SetViewportOrg(int x, int y)
    {
        POINT p = {0, 0};
        ::SetViewportOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    // The answer is the origin before the move: from (10, 10), an offset of (5, 0) answers (10,
    // 10) and leaves (15, 10).
    CPoint OffsetViewportOrg(int dx, int dy)
    {
        POINT p = {0, 0};
        ::OffsetViewportOrgEx(m_hDC, dx, dy, &p);
        return p;
    }
    CSize GetViewportExt() const
    {
        SIZE s;
        ::GetViewportExtEx(m_hDC, &s);
        return s;
    }
    // In MM_ISOTROPIC call SetWindowExt first, because Win32 shrinks the viewport extent to keep
    // both axes at one scale and needs the window extent for that.
    CSize SetViewportExt(int cx, int cy)
    {
        SIZE s = {0, 0};
        ::SetViewportExtEx(m_hDC, cx, cy, &s);
        return s;
    }
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    CPoint GetWindowOrg() const
    {
        POINT p;
        ::GetWindowOrgEx(m_hDC, &p);
        return p;
    }
    CPoint SetWindowOrg(int x, int y)
    {
        POINT p = {0, 0};
        ::SetWindowOrgEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CSize GetWindowExt() const
    {
        SIZE s;
        ::GetWindowExtEx(m_hDC, &s);
        return s;
    }
    // Together with the viewport extent this sets the scale: device = (logical - window origin) *
    // viewport extent / window extent + viewport origin. With a window extent of 1000, a viewport
    // extent of 500 and both origins 0, logical 200 lands on device 100.
    CSize SetWindowExt(int cx, int cy)
    {
        SIZE s = {0, 0};
        ::SetWindowExtEx(m_hDC, cx, cy, &s);
        return s;
    }
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    void DPtoLP(POINT* points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
    // A RECT is four LONGs in the order of two POINTs, so its corners convert as an array of two.
    // In a mode whose y axis points up, top can come out greater than bottom.
    void DPtoLP(RECT* r) const { ::DPtoLP(m_hDC, reinterpret_cast<POINT*>(r), 2); }
    void LPtoDP(POINT* points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
    void LPtoDP(RECT* r) const { ::LPtoDP(m_hDC, reinterpret_cast<POINT*>(r), 2); }

    // Clipping
    int GetClipBox(RECT* out) const { return ::GetClipBox(m_hDC, out); }
    // A null region removes the clip region, so drawing may again reach the whole surface.
    int SelectClipRgn(CRgn* region)
    {
        return ::SelectClipRgn(m_hDC, region ? static_cast<HRGN>(region->m_hObject) : nullptr);
    }
    // Combines with the present clip region by mode. A null region is valid only with RGN_COPY,
    // where it removes the clipping.
    int SelectClipRgn(CRgn* region, int mode)
    {
        return ::ExtSelectClipRgn(m_hDC, region ? static_cast<HRGN>(region->m_hObject) : nullptr, mode);
    }
    int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
    int ExcludeClipRect(const RECT* r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    // Can only shrink the visible area. To widen it again, use SelectClipRgn or go back to a state
    // saved with SaveDC.
    int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
    int IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
    BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
    BOOL RectVisible(const RECT* r) const { return ::RectVisible(m_hDC, r); }

    // Lines and shapes
    CPoint GetCurrentPosition() const
    {
        POINT p;
        ::GetCurrentPositionEx(m_hDC, &p);
        return p;
    }
    CPoint MoveTo(int x, int y)
    {
        POINT p = {0, 0};
        ::MoveToEx(m_hDC, x, y, &p);
        return p;
    }
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    // The end point itself is not drawn: with a one-pixel pen, from (0, 0) to (10, 0) sets x 0 to
    // 9. The current position still becomes (10, 0), so chained lines join without a doubled
    // pixel.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2)
    {
        return ::Arc(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    // The first curve takes 4 points and each further one 3 more, starting where the last ended,
    // so count must be 3n + 1: 7 for two curves.
    BOOL PolyBezier(const POINT* points, int count) { return ::PolyBezier(m_hDC, points, static_cast<DWORD>(count)); }
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    // points holds the polygons one after another and counts the number of points of each, so
    // points must have as many entries as the counts add up to.
    BOOL PolyPolygon(const POINT* points, const INT* counts, int polygons)
    {
        return ::PolyPolygon(m_hDC, points, counts, polygons);
    }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    // w and h are the full width and height of the corner ellipse: 10 and 10 give corners of
    // radius 5.
    BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
    BOOL RoundRect(const RECT* r, POINT p) { return RoundRect(r->left, r->top, r->right, r->bottom, p.x, p.y); }
    BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
    BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2)
    {
        return ::Pie(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    BOOL Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2)
    {
        return ::Chord(m_hDC, l, t, r, b, x1, y1, x2, y2);
    }
    // Fills without an outline and leaves out the right and bottom edges, so adjacent rectangles
    // do not overlap. The selected pen and brush play no part.
    void FillRect(const RECT* r, CBrush* brush)
    {
        ::FillRect(m_hDC, r, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
    }
    void FrameRect(const RECT* r, CBrush* brush)
    {
        ::FrameRect(m_hDC, r, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
    }
    void InvertRect(const RECT* r) { ::InvertRect(m_hDC, r); }
    // Both pointers are read without a test, so neither may be null here, unlike the brush of
    // FillRect and FrameRect.
    BOOL FillRgn(CRgn* region, CBrush* brush)
    {
        return ::FillRgn(m_hDC, static_cast<HRGN>(region->m_hObject), static_cast<HBRUSH>(brush->m_hObject));
    }
    BOOL FrameRgn(CRgn* region, CBrush* brush, int w, int h)
    {
        return ::FrameRgn(m_hDC, static_cast<HRGN>(region->m_hObject), static_cast<HBRUSH>(brush->m_hObject), w, h);
    }
    // Fills with a colour through ExtTextOut (the background colour is restored).
    void FillSolidRect(const RECT* r, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // r is not const because BF_ADJUST in flags shrinks it to the area inside the edge.
    BOOL DrawEdge(RECT* r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
    BOOL DrawFrameControl(RECT* r, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, r, type, state); }
    // Drawn by XOR, so a second call with the same rectangle erases the first.
    void DrawFocusRect(const RECT* r) { ::DrawFocusRect(m_hDC, r); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
    BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
    // c is the colour of the border at which the fill stops. To fill an area of one colour
    // instead, use ExtFloodFill with FLOODFILLSURFACE.
    BOOL FloodFill(int x, int y, COLORREF c) { return ::FloodFill(m_hDC, x, y, c); }
    BOOL ExtFloodFill(int x, int y, COLORREF c, UINT type) { return ::ExtFloodFill(m_hDC, x, y, c, type); }

    // Blocks of pixels
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    // src may be null for raster operations that use no source, such as BLACKNESS.
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop)
    {
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, DWORD rop)
    {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xSrc, ySrc, wSrc, hSrc, rop);
    }
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, UINT transparent);
    // With AC_SRC_ALPHA in blend, the source's colour values must already be multiplied by their
    // alpha: half-transparent pure red is stored as red 128, alpha 128.
    BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, int wSrc, int hSrc, BLENDFUNCTION blend);
    int StretchDIBits(int x, int y, int w, int h, int xSrc, int ySrc, int wSrc, int hSrc, const void* bits,
                      const BITMAPINFO* info, UINT usage, DWORD rop)
    {
        return ::StretchDIBits(m_hDC, x, y, w, h, xSrc, ySrc, wSrc, hSrc, bits, info, usage, rop);
    }
    int SetDIBitsToDevice(int x, int y, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT scanLines,
                          const void* bits, const BITMAPINFO* info, UINT usage)
    {
        return ::SetDIBitsToDevice(m_hDC, x, y, w, h, xSrc, ySrc, startScan, scanLines, bits, info, usage);
    }

    // Text
    BOOL TextOut(int x, int y, const char* text, int count) { return ::TextOutA(m_hDC, x, y, text, count); }
    // Passing the length lets text with embedded NULs through whole and saves counting the
    // characters again.
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* r, const char* text, UINT count, const INT* dx = nullptr)
    {
        return ::ExtTextOutA(m_hDC, x, y, options, r, text, count, dx);
    }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* r, const CString& text, const INT* dx = nullptr)
    {
        return ExtTextOut(x, y, options, r, text, static_cast<UINT>(text.GetLength()), dx);
    }
    // Win32 packs the size into one value, width in the low word and height in the high word:
    // 0x00100040 is 64 wide and 16 high.
    CSize TabbedTextOut(int x, int y, const char* text, int count, int tabs, const INT* tabStops, int origin)
    {
        return CSize(static_cast<DWORD>(::TabbedTextOutA(m_hDC, x, y, text, count, tabs, tabStops, origin)));
    }
    // With DT_CALCRECT nothing is drawn and r is changed to fit the text. A count of -1 means that
    // the text ends at its NUL.
    int DrawText(const char* text, int count, RECT* r, UINT format)
    {
        return ::DrawTextA(m_hDC, text, count, r, format);
    }
    int DrawText(const CString& text, RECT* r, UINT format) { return DrawText(text, text.GetLength(), r, format); }
    // text is writable because DT_MODIFYSTRING stores the shortened text in it. Win32 may then add
    // up to four characters, so the buffer needs that much room to spare.
    int DrawTextEx(char* text, int count, RECT* r, UINT format, DRAWTEXTPARAMS* params)
    {
        return ::DrawTextExA(m_hDC, text, count, r, format, params);
    }
    CSize GetTextExtent(const char* text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
    // The same measure as GetTextExtent, since output and attributes share one DC.
    CSize GetOutputTextExtent(const char* text, int count) const { return GetTextExtent(text, count); }
    CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
    CSize GetTabbedTextExtent(const char* text, int count, int tabs, const INT* tabStops) const
    {
        return CSize(static_cast<DWORD>(::GetTabbedTextExtentA(m_hAttribDC, text, count, tabs, tabStops)));
    }
    BOOL GetTextMetrics(TEXTMETRICA* out) const { return ::GetTextMetricsA(m_hAttribDC, out); }
    int GetTextFace(int count, char* face) const { return ::GetTextFaceA(m_hAttribDC, count, face); }
    int GetTextFace(CString& face) const;
    // widths needs last - first + 1 entries: 26 for 'A' to 'Z'.
    BOOL GetCharWidth(UINT first, UINT last, INT* widths) const
    {
        return ::GetCharWidthA(m_hAttribDC, first, last, widths);
    }

    // Printing
    int StartDoc(DOCINFOA* info) { return ::StartDocA(m_hDC, info); }
    int StartDoc(const char* name);
    // Pages lie between StartDoc and EndDoc, each with its own StartPage and EndPage. An abort
    // procedure has to be set before StartDoc.
    int StartPage() { return ::StartPage(m_hDC); }
    int EndPage() { return ::EndPage(m_hDC); }
    int EndDoc() { return ::EndDoc(m_hDC); }
    int AbortDoc() { return ::AbortDoc(m_hDC); }
    int SetAbortProc(ABORTPROC proc) { return ::SetAbortProc(m_hDC, proc); }

    // A 50% grey pattern brush for drag outlines (one per process, never deleted).
    static CBrush* GetHalftoneBrush();

    HDC m_hDC = nullptr;
    // Whoever sets or clears m_hDC must do the same here, or measuring and GetDeviceCaps would ask
    // a different DC from the one drawn on.
    HDC m_hAttribDC = nullptr;  // the same DC: there is no separate attribute DC
    // The inline StartDoc and EndDoc do not touch this flag, so IsPrinting does not follow from
    // them.
    BOOL m_bPrinting = FALSE;
};

// BeginPaint/EndPaint for a window's WM_PAINT.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* wnd);  // throws CResourceException* when BeginPaint fails
    // EndPaint must get the window and m_ps from BeginPaint, and the DC must be out of m_hDC
    // before the base destructor runs, which would delete it.
    ~CPaintDC() override;
    // Filled by BeginPaint. rcPaint bounds the area that needs painting, so drawing can be limited
    // to it.
    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};

// GetDC/ReleaseDC of a window's client area (the screen for a null window).
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* wnd);  // throws CResourceException* when GetDC fails
    ~CClientDC() override;

protected:
    // Kept because ReleaseDC needs the same window that GetDC was given; null stands for the
    // screen.
    HWND m_hWnd;
};

// GetWindowDC/ReleaseDC of a whole window (the screen for a null window).
class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    // Coordinates start at the window's upper left corner, frame and caption included, and not at
    // the client area.
    explicit CWindowDC(CWnd* wnd);  // throws CResourceException* when GetWindowDC fails
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};

#endif
