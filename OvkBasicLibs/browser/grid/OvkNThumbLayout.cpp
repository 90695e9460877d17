// Layout, scrolling and drawing of the thumbnail grid.
//
// Order of the cells: row by row (index = row x columns + column) while
// the layout scrolls downwards or fits the client; column by column
// (index = column x rows + row) when only the horizontal bar is shown.
// Item rectangles, the visible range, the paint loop, block selection,
// the band and the arrow keys all go through CellOf / IndexAt, so they
// agree in both layouts.
#include "OvkNThumbnailWnd2.h"

#include "OvkNCatalogueUtil.h"
#include "OvkNShellItem.h"
#include "OvkNThumbThread.h"
#include "OvkXTccbDisp.h"
#include "OvkXTccbFile.h"
#include "OvkXTccbHost.h"
#include "OvkYBase.h"
#include "OvkZBSBitmap.h"
#include "OvkZLayer.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"
#include "Win32Handles.h"

#include <new>

namespace {
namespace ovkn_thumb_layout {

// Scroll bars run over a fixed logical range for the whole extent.
const int kScrollRange = 30000;

// Re-layout is not re-entered (a bar shown or hidden sends WM_SIZE).
bool g_inCheckSize = false;

// Name font: "ＭＳ　Ｐゴシック", height 12, weight 400 (one per process).
HFONT NameFont()
{
    static HFONT font = ::CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                                      "\x82\x6c\x82\x72\x81\x40\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
    return font;
}

int TextWidth(HDC dc, const CString& text)
{
    RECT r = {0, 0, 0, 0};
    ::DrawTextA(dc, text, text.GetLength(), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    return r.right - r.left;
}

// The text without its last character (both bytes of a double-byte one).
CString DropLastChar(const CString& text)
{
    const int n = text.GetLength();
    if (n == 0)
        return text;
    if (n >= 2 && OvkZMbcs::IsTrailByte(text, n - 1))
        return text.Left(n - 2);
    return text.Left(n - 1);
}

void FillRectColour(HDC dc, const RECT& r, COLORREF colour)
{
    const COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

// Thumbnails are drawn through the library's one display object once the
// image host has set it up. A program that draws before (or without) the
// host gets a display of the grid's own for the screen, made once with the
// first thumbnail's tiles as the sample.
OvkXTccbDisp* ThumbnailDisplay(const OvkZTccb* sample)
{
    if (OvkXTccbHost::IsStarted() && OvkXTccbHost::GetDisplay().IsInitialised())
        return &OvkXTccbHost::GetDisplay();
    static OvkXTccbDisp own;
    static bool tried = false;
    if (!tried) {
        tried = true;
        (void)own.Init(nullptr, sample, 0, OvkXTccbDisp::kDefaultBuffer, OvkXTccbDisp::kDefaultBuffer, 0);
    }
    return own.IsInitialised() ? &own : nullptr;
}

bool SameTransform(const OvkZZoomTransform& a, const OvkZZoomTransform& b)
{
    return a.scale == b.scale && a.originX == b.originX && a.originY == b.originY;
}

void DeleteBuffer(OvkZTccb* buffer)
{
    if (buffer != nullptr && buffer->GetSection() != nullptr)
        (void)buffer->GetSection()->DeleteTccb(buffer);
}

// A tile-sharing copy of a buffer (the drawing objects own what they hold).
OvkZTccb* ShareOf(OvkZTccb* buffer)
{
    return buffer != nullptr && buffer->GetSection() != nullptr ? buffer->GetSection()->DuplicateTccb(buffer) : nullptr;
}

// A bitmap object over buffer appended to the layer; false (and the buffer
// deleted) when it cannot be made or inserted.
OvkZBSBitmap* AppendBitmap(OvkZLayer* layer, OvkZTccb* buffer, bool transparent)
{
    if (buffer == nullptr)
        return nullptr;
    OvkZBSBitmap* object = new (std::nothrow) OvkZBSBitmap(buffer);
    if (object == nullptr) {
        DeleteBuffer(buffer);
        return nullptr;
    }
    object->SetTransparent(transparent);
    if (layer->InsertObject(object, OvkZLayer::kLast, nullptr, nullptr, false, nullptr) != kOvkOk) {
        delete object;  // still ours; it deletes the buffer
        return nullptr;
    }
    return object;
}

}  // namespace ovkn_thumb_layout
}  // namespace

CString OvkNFitNameText(HDC dc, const CString& name, int width)
{
    using namespace ovkn_thumb_layout;
    if (TextWidth(dc, name) <= width)
        return name;
    CString text = name;
    while (!text.IsEmpty()) {
        text = DropLastChar(text);
        if (text.IsEmpty())
            break;
        const CString shown = text + "...";
        if (TextWidth(dc, shown) <= width)
            return shown;
    }
    return CString();
}

CSize OvkNThumbnailWnd2::GetCellSize() const
{
    const int width = m_nThumbWidth > m_nNameWidth ? m_nThumbWidth : m_nNameWidth;
    const int height = m_nThumbHeight + (m_nNameHeight > 0 ? m_nNameHeight + m_nMargin : 0);
    return CSize(width, height);
}

namespace {
namespace ovkn_thumb_layout {

// Cell position of an index in the grid's order (see the top of the file).
void CellOf(int index, int columns, int rows, bool sideways, int* column, int* row)
{
    if (sideways) {
        const int r = rows > 0 ? rows : 1;
        *column = index / r;
        *row = index % r;
    } else {
        const int c = columns > 0 ? columns : 1;
        *column = index % c;
        *row = index / c;
    }
}

}  // namespace ovkn_thumb_layout
}  // namespace

CRect OvkNThumbnailWnd2::GetItemRect(int index) const
{
    using namespace ovkn_thumb_layout;
    const CSize cell = GetCellSize();
    int column = 0, row = 0;
    CellOf(index, m_nColumns, m_nRows, m_bHScroll && !m_bVScroll, &column, &row);
    const int left = column * (m_nGapX + cell.cx) + m_nMargin - m_nScrollPosX;
    const int top = m_nMargin + row * (m_nGapY + cell.cy) - m_nScrollPosY;
    return CRect(left, top, left + cell.cx, top + cell.cy);
}

CRect OvkNThumbnailWnd2::GetThumbnailRect(int index, int inset, int) const
{
    const CRect cell = GetItemRect(index);
    const int offset = m_nThumbWidth < cell.Width() ? (cell.Width() - m_nThumbWidth) / 2 : 0;
    CRect r(cell.left + offset, cell.top, cell.left + offset + m_nThumbWidth, cell.top + m_nThumbHeight);
    if (inset) {
        const CSize d = GetThumbnailInset();
        r.DeflateRect(d.cx, d.cy);
    }
    return r;
}

CRect OvkNThumbnailWnd2::GetFilenameRect(int index)
{
    const CRect cell = GetItemRect(index);
    const int offset = m_nNameWidth < cell.Width() ? (cell.Width() - m_nNameWidth) / 2 : 0;
    const int top = cell.top + m_nMargin + m_nThumbHeight;
    return CRect(cell.left + offset, top, cell.left + offset + m_nNameWidth, top + m_nNameHeight);
}

CSize OvkNThumbnailWnd2::CalcVirtualDisplayArea()
{
    using namespace ovkn_thumb_layout;
    const CSize cell = GetCellSize();
    const int count = GetFileCount();
    m_bVScroll = m_bHScroll = 0;
    if (m_hWnd != nullptr) {
        ShowScrollBar(SB_VERT, FALSE);
        ShowScrollBar(SB_HORZ, FALSE);
    }
    CRect client(0, 0, 0, 0);
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    CRect r = client;
    r.DeflateRect(m_nMargin, m_nMargin);
    // At least one column and one row at any client size: a grid smaller
    // than one cell still lays its items out (and nothing divides by 0).
    auto fit = [](int space, int size, int gap, int limit) {
        int n = (space - size) / (size + gap) + 1;
        if (space < size || n < 1)
            n = 1;
        if (limit != -1 && n > limit)
            n = limit < 1 ? 1 : limit;
        return n;
    };
    int columns = fit(r.Width(), cell.cx, m_nGapX, m_nMaxColumns);
    int rows = fit(r.Height(), cell.cy, m_nGapY, m_nMaxRows);
    CSize size(0, 0);
    auto extent = [](int n, int cellSize, int gap, int margin) {
        return n > 0 ? 2 * margin + n * cellSize + (n - 1) * gap : 2 * margin;
    };
    if (columns * rows >= count || (!m_bVScrollLayout && !m_bHScrollLayout)) {
        rows = count > 0 ? (count + columns - 1) / columns : 0;
        size = CSize(extent(columns, cell.cx, m_nGapX, m_nMargin), extent(rows, cell.cy, m_nGapY, m_nMargin));
    } else if (m_bVScrollLayout) {
        m_bVScroll = 1;
        if (m_hWnd != nullptr) {
            ShowScrollBar(SB_VERT, TRUE);
            GetClientRect(&client);
        }
        r = client;
        r.DeflateRect(m_nMargin, m_nMargin);
        columns = fit(r.Width(), cell.cx, m_nGapX, m_nMaxColumns);
        rows = (count + columns - 1) / columns;
        const int h = extent(rows, cell.cy, m_nGapY, m_nMargin);
        m_dScrollScale = double(kScrollRange) / h;
        m_nLineStep = int(m_dScrollScale * (cell.cy + m_nGapY) * 0.5);
        if (m_nLineStep < 1)
            m_nLineStep = 1;
        m_nPageSize = int(m_dScrollScale * client.Height());
        size = CSize(extent(columns, cell.cx, m_nGapX, m_nMargin), h);
        if (m_hWnd != nullptr) {
            SCROLLINFO si = {};
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
            si.nMin = 0, si.nMax = kScrollRange, si.nPage = UINT(m_nPageSize), si.nPos = 0;
            SetScrollInfo(SB_VERT, &si, TRUE);
        }
    } else {
        m_bHScroll = 1;
        if (m_hWnd != nullptr) {
            ShowScrollBar(SB_HORZ, TRUE);
            GetClientRect(&client);
        }
        r = client;
        r.DeflateRect(m_nMargin, m_nMargin);
        rows = fit(r.Height(), cell.cy, m_nGapY, m_nMaxRows);
        columns = (count + rows - 1) / rows;
        const int w = extent(columns, cell.cx, m_nGapX, m_nMargin);
        m_dScrollScale = double(kScrollRange) / w;
        m_nLineStep = int(m_dScrollScale * (cell.cx + m_nGapX) * 0.5);
        if (m_nLineStep < 1)
            m_nLineStep = 1;
        m_nPageSize = int(m_dScrollScale * client.Width());
        size = CSize(w, extent(rows, cell.cy, m_nGapY, m_nMargin));
        if (m_hWnd != nullptr) {
            SCROLLINFO si = {};
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
            si.nMin = 0, si.nMax = kScrollRange, si.nPage = UINT(m_nPageSize), si.nPos = 0;
            SetScrollInfo(SB_HORZ, &si, TRUE);
        }
    }
    m_nScrollPosX = m_nScrollPosY = 0;
    m_nColumns = columns;
    m_nRows = rows;
    return size;
}

BOOL OvkNThumbnailWnd2::GetVisibleRange(int* first, int* last) const
{
    const int count = GetFileCount();
    int a = -1, b = -1;
    BOOL any = FALSE;
    if (count > 0) {
        any = TRUE;
        CRect client(0, 0, 0, 0);
        if (m_hWnd != nullptr)
            GetClientRect(&client);
        const CSize cell = GetCellSize();
        if (m_bVScroll) {
            const int pitch = m_nGapY + cell.cy;
            const int columns = m_nColumns > 0 ? m_nColumns : 1;
            int row = m_nScrollPosY / pitch;
            if (m_nMargin + row * pitch + cell.cy - m_nScrollPosY <= 0)
                ++row;
            a = row * columns;
            b = ((client.bottom + pitch + m_nScrollPosY - client.top - 1) / pitch) * columns - 1;
            // A client lower than one cell still shows the row at the top.
            if (b < a + columns - 1)
                b = a + columns - 1;
        } else if (m_bHScroll) {
            const int pitch = m_nGapX + cell.cx;
            const int rows = m_nRows > 0 ? m_nRows : 1;
            int column = m_nScrollPosX / pitch;
            if (m_nMargin + column * pitch + cell.cx - m_nScrollPosX <= 0)
                ++column;
            a = column * rows;
            b = ((client.right + pitch + m_nScrollPosX - client.left - 1) / pitch) * rows - 1;
            if (b < a + rows - 1)
                b = a + rows - 1;
        } else {
            a = 0;
            b = count - 1;
        }
        if (b > count - 1)
            b = count - 1;
        if (a > b)
            a = b;
    }
    if (first != nullptr)
        *first = a;
    if (last != nullptr)
        *last = b;
    return any;
}

int OvkNThumbnailWnd2::Scroll(int pos)
{
    return ScrollAlong(SB_VERT, pos);
}

int OvkNThumbnailWnd2::ScrollHorz(int pos)
{
    return ScrollAlong(SB_HORZ, pos);
}

// One scroll bar to a position: the band is taken off, the window content
// moves by the difference and the visible range follows.
int OvkNThumbnailWnd2::ScrollAlong(int bar, int pos)
{
    using namespace ovkn_thumb_layout;
    if (pos > kScrollRange - m_nPageSize)
        pos = kScrollRange - m_nPageSize;
    if (pos < 0)
        pos = 0;
    if (m_hWnd == nullptr || pos == GetScrollPos(bar))
        return FALSE;
    SetScrollPos(bar, pos, TRUE);
    const int offset = int(pos / m_dScrollScale);
    int& current = bar == SB_HORZ ? m_nScrollPosX : m_nScrollPosY;
    if (offset != current) {
        if (!m_rcBand.IsRectEmpty()) {
            DrawFocusRect(nullptr, m_rcBand);
            m_rcBand.SetRectEmpty();
        }
        const int delta = current - offset;
        current = offset;
        if (bar == SB_HORZ)
            ScrollWindow(delta, 0);
        else
            ScrollWindow(0, delta);
        UpdateWindow();
        ::GdiFlush();
        UpdateVisibleRange();
        LowerInvisiblePriority();
    } else {
        UpdateVisibleRange();
    }
    return TRUE;
}

BOOL OvkNThumbnailWnd2::EnsureFocusVisible(BOOL updateRange, BOOL minimal)
{
    using namespace ovkn_thumb_layout;
    if (m_nFocus < 0 || m_hWnd == nullptr)
        return FALSE;
    CRect client;
    GetClientRect(&client);
    const CSize cell = GetCellSize();
    int column = 0, row = 0;
    CellOf(m_nFocus, m_nColumns, m_nRows, m_bHScroll && !m_bVScroll, &column, &row);
    BOOL scrolled = FALSE;
    auto pick = [&](int line, int pitch, int current, int view) -> int {
        const int offset = line < 0 ? 0 : line * pitch;
        if (minimal && offset >= current && offset < current + view - pitch)
            return -1;
        int bottom = offset + pitch - view;
        if (bottom < 0)
            bottom = 0;
        const int dTop = offset > current ? offset - current : current - offset;
        const int dBottom = bottom > current ? bottom - current : current - bottom;
        return dTop <= dBottom ? offset : bottom;
    };
    if (m_bVScroll) {
        const int target = pick(row, m_nGapY + cell.cy, m_nScrollPosY, client.Height());
        if (target < 0)
            return TRUE;
        scrolled = Scroll(int(target * m_dScrollScale));
    } else if (m_bHScroll) {
        const int target = pick(column, m_nGapX + cell.cx, m_nScrollPosX, client.Width());
        if (target < 0)
            return TRUE;
        scrolled = ScrollHorz(int(target * m_dScrollScale));
    }
    if (updateRange && scrolled) {
        UpdateVisibleRange();
        LowerInvisiblePriority();
    }
    return scrolled;
}

void OvkNThumbnailWnd2::CheckSize()
{
    using namespace ovkn_thumb_layout;
    if (g_inCheckSize)
        return;
    g_inCheckSize = true;
    const bool focusVisible = m_nFocus >= 0 && m_nFocus >= m_nTopIndex && m_nFocus <= m_nBottomIndex;
    const int oldColumns = m_nColumns;
    const int oldTop = m_nTopIndex;
    const int oldX = m_nScrollPosX, oldY = m_nScrollPosY;
    m_sizeVirtual = CalcVirtualDisplayArea();
    if (m_hWnd != nullptr) {
        if (m_nColumns == oldColumns) {
            CRect old(m_rcLastClientScreen);
            ScreenToClient(&old);
            CRect now;
            GetClientRect(&now);
            if (old.TopLeft() == now.TopLeft())
                ValidateRect(&now);
            else
                ScrollWindow(old.left - now.left, old.top - now.top);
            m_nScrollPosX = m_bHScroll ? oldX : 0;
            m_nScrollPosY = m_bVScroll ? oldY : 0;
            if (m_bVScroll)
                SetScrollPos(SB_VERT, int(m_nScrollPosY * m_dScrollScale), TRUE);
            if (m_bHScroll)
                SetScrollPos(SB_HORZ, int(m_nScrollPosX * m_dScrollScale), TRUE);
        }
        if (focusVisible) {
            EnsureFocusVisible(FALSE, FALSE);
        } else if (m_bVScroll) {
            const int columns = m_nColumns > 0 ? m_nColumns : 1;
            const int offset = oldTop < 0 ? 0 : (oldTop / columns) * (m_nGapY + GetCellSize().cy);
            Scroll(int(offset * m_dScrollScale));
        }
    }
    UpdateVisibleRange();
    if (!m_bVScroll)
        m_nScrollPosY = 0;
    if (!m_bHScroll)
        m_nScrollPosX = 0;
    LowerInvisiblePriority();
    if (m_hWnd != nullptr) {
        CRect client;
        GetClientRect(&client);
        ClientToScreen(&client);
        m_rcLastClientScreen = client;
    }
    g_inCheckSize = false;
}

void OvkNThumbnailWnd2::OnSize(UINT type, int cx, int cy)
{
    const BOOL hadBar = m_bVScroll || m_bHScroll;
    CWnd::OnSize(type, cx, cy);
    CheckSize();
    if (hadBar && !m_bVScroll)
        Invalidate();
}

void OvkNThumbnailWnd2::OnPaint()
{
    // The region to repaint, asked before BeginPaint validates it. The
    // paint's DC shows nothing outside it, so a cell the region does not
    // meet is not drawn: a few reported cells far apart would otherwise
    // redraw every cell of the rectangle around them.
    win32::GdiObject<HRGN> update(::CreateRectRgn(0, 0, 0, 0));
    if (update && ::GetUpdateRgn(m_hWnd, update.get(), FALSE) <= NULLREGION)
        update.reset();
    PAINTSTRUCT ps;
    CDC* dc = BeginPaint(&ps);
    if (dc == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    CRect clip(ps.rcPaint);
    if (clip.IsRectEmpty())
        clip = client;
    // Drawn into a memory bitmap of the clip, then copied in one go.
    HDC screen = dc->GetSafeHdc();
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, clip.Width(), clip.Height());
    if (memory == nullptr || bitmap == nullptr) {
        if (bitmap != nullptr)
            ::DeleteObject(bitmap);
        if (memory != nullptr)
            ::DeleteDC(memory);
        EndPaint(&ps);
        return;
    }
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    ::SetViewportOrgEx(memory, -clip.left, -clip.top, nullptr);
    ovkn_thumb_layout::FillRectColour(memory, clip, m_crBack);
    CDC* mdc = CDC::FromHandle(memory);
    const int count = GetFileCount();
    if (count > 0 && m_nTopIndex >= 0) {
        const CSize cell = GetCellSize();
        int first = m_nTopIndex;
        if (m_bVScroll || !m_bHScroll) {
            const int columns = m_nColumns > 0 ? m_nColumns : 1;
            first = (m_nScrollPosY / (m_nGapY + cell.cy)) * columns;
        }
        for (int i = first; i < count; ++i) {
            CRect r = GetItemRect(i);
            CRect wide(r.left, r.top, r.right + m_nGapX, r.bottom + m_nGapY);
            CRect meet;
            if (!meet.IntersectRect(&wide, &client)) {
                // Row by row the first cell outside ends the paint; column
                // by column the next cells of a column may still be in.
                if (m_bVScroll || !m_bHScroll || r.left >= client.right)
                    break;
                continue;
            }
            if (update && !::RectInRegion(update.get(), &wide))
                continue;
            DisplayKoma(i, clip, mdc, FALSE);
        }
    }
    ::SetViewportOrgEx(memory, 0, 0, nullptr);
    ::BitBlt(screen, clip.left, clip.top, clip.Width(), clip.Height(), memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    if (!m_rcBand.IsRectEmpty())
        DrawFocusRect(dc, m_rcBand);
    ::GdiFlush();
    EndPaint(&ps);
}

void OvkNThumbnailWnd2::DrawItemFrame(int index, CDC* dc)
{
    if (dc == nullptr || dc->GetSafeHdc() == nullptr)
        return;
    CRect r = GetThumbnailRect(index, 0, 0);
    r.DeflateRect(2, 2);
    const HDC hdc = dc->GetSafeHdc();
    const win32::GdiObject<HPEN> pen(::CreatePen(PS_SOLID, 2, 0x404040));
    const win32::SelectedObject usePen(hdc, pen.get());
    const win32::SelectedObject noFill(hdc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(hdc, r.left, r.top, r.right, r.bottom);
}

void OvkNThumbnailWnd2::DisplayKoma(int index, CRect clip, CDC* dc, int offscreen)
{
    if (dc == nullptr)
        return;
    HDC hdc = dc->GetSafeHdc();
    CRect cell = GetItemRect(index);
    CPoint shift(0, 0);
    if (offscreen) {
        shift = CPoint(-cell.left, -cell.top);
        cell.OffsetRect(shift);
        clip = cell;
    }
    CRect meet;
    if (!meet.IntersectRect(&cell, &clip))
        return;
    if (!offscreen) {
        CRect box = GetThumbnailRect(index, 0, 0);
        CRect inner(box.left + 1, box.top + 1, box.right, box.bottom);
        CRect fill;
        if (fill.IntersectRect(&inner, &clip))
            ovkn_thumb_layout::FillRectColour(hdc, fill, GetItemBkColor(index));
        HPEN grey = ::CreatePen(PS_SOLID, 1, 0x808080);
        HGDIOBJ oldPen = ::SelectObject(hdc, ::GetStockObject(WHITE_PEN));
        ::MoveToEx(hdc, box.left, box.bottom - 1, nullptr);
        ::LineTo(hdc, box.left, box.top);
        ::LineTo(hdc, box.right - 1, box.top);
        if (grey != nullptr)
            ::SelectObject(hdc, grey);
        ::LineTo(hdc, box.right - 1, box.bottom - 1);
        ::LineTo(hdc, box.left, box.bottom - 1);
        ::SelectObject(hdc, oldPen);
        if (grey != nullptr)
            ::DeleteObject(grey);
    }
    DisplayThumbnail(dc, index, clip, offscreen);
    CRect name = GetFilenameRect(index);
    name.OffsetRect(shift);
    DWORD text = 0x000000, back = 0xF5F5FF;
    LockRecord();
    if (const OvkNFileData* record = GetFileData(index)) {
        text = record->m_nQuality == 1 ? 0xFF0000 : record->m_nQuality == 2 ? 0x008000 : 0x000000;
        const bool focused = m_hWnd != nullptr && (::GetFocus() == m_hWnd || m_bShowSelectionAlways);
        if (offscreen)
            back = 0xF5F5FF;
        else if (record->m_bSelected && focused)
            text = 0xFFFFFF, back = 0x800000;
        else if (record->m_bSelected)
            back = 0xC0C0C0;
        else if (record->m_nState == kOvkNStateDone)
            back = 0xFFFFFF;
    }
    UnlockRecord();
    DisplayFileName(dc, GetDisplayName(index), name, text, back, index);
}

void OvkNThumbnailWnd2::DisplayThumbnail(CDC* dc, int index, CRect clip, int offscreen)
{
    using namespace ovkn_thumb_layout;
    HDC hdc = dc->GetSafeHdc();
    OvkZTccb* copy = nullptr;
    int state = 0, quality = 0, cut = 0;
    DWORD flags = 0;
    RECT picture = {0, 0, -1, -1};
    CString name;
    OvkNFileData* record = nullptr;
    LockRecord();
    record = GetFileData(index);
    if (record != nullptr) {
        // A copy sharing tiles: the worker may replace the record's
        // thumbnail while this one is drawn.
        if (record->m_pThumbnail != nullptr && record->m_pThumbnail->GetSection() != nullptr)
            copy = record->m_pThumbnail->GetSection()->DuplicateTccb(record->m_pThumbnail);
        state = record->m_nState;
        flags = record->m_dwFlags;
        quality = record->m_nQuality;
        cut = record->m_bCut;
        name = record->m_strName;
        picture = record->m_rcImage;
        const int rotation = OvkNNormalizeRotation(record->m_nRotation);
        if (rotation == 90 || rotation == 270)
            picture = RECT{picture.top, picture.left, picture.bottom, picture.right};
    }
    UnlockRecord();
    if (record == nullptr)
        return;
    CRect box = GetThumbnailRect(index, 1, 0);
    if (offscreen) {
        const CRect cell = GetItemRect(index);
        box.OffsetRect(-cell.left, -cell.top);
    }
    const BOOL marked = IsItemMarked(index);
    // Internal image kinds show their transparent parts over the checker.
    const bool checker = m_bInternalKinds && (flags & kOvkNFlagInternalKind) != 0;
    auto drawIcon = [&](int which, int x, int y) {
        if (which >= 0 && which < 6 && m_ahMarkIcon[which] != nullptr)
            ::DrawStateA(hdc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_ahMarkIcon[which]), 0, x, y,
                         m_aszMarkIcon[which].cx, m_aszMarkIcon[which].cy, DST_ICON);
    };
    auto drawCentred = [&](int which) {
        if (which >= 0 && which < 6)
            drawIcon(which, box.left + (box.Width() - m_aszMarkIcon[which].cx) / 2,
                     box.top + (box.Height() - m_aszMarkIcon[which].cy) / 2);
    };
    if (copy != nullptr) {
        const OvkZRect r = copy->GetRect();
        const int tw = r.Width(), th = r.Height();
        if (tw > 0 && th > 0) {
            RECT fitted = OvkYBase::GetFitRect(tw, th, box.left, box.top, box.right, box.bottom);
            const int pw = picture.right - picture.left, ph = picture.bottom - picture.top;
            // Small pictures are drawn at their own size, never enlarged.
            if (pw > 0 && ph > 0 && pw < fitted.right - fitted.left) {
                fitted.left = box.left + (box.Width() - pw) / 2;
                fitted.top = box.top + (box.Height() - ph) / 2;
                fitted.right = fitted.left + pw;
                fitted.bottom = fitted.top + ph;
            }
            CRect shown;
            if (shown.IntersectRect(&fitted, &clip)) {
                DrawThumbnailLayer(dc, copy, fitted, clip, box, cut || marked, checker);
                copy = nullptr;  // the layer had it
            }
        }
        DeleteBuffer(copy);
        if (!offscreen && m_nThumbnailMode == 0 && quality < 2 && CanRefineThumbnail(record))
            RequestThumbnail(record, 2, 2, TRUE);
        if (marked)
            drawCentred(3);
    } else if (state != kOvkNStateIcon) {
        // A failed, withdrawn or leaving item shows the failure mark and is
        // not asked for again: its report repaints the cell, and a paint
        // that asked again would make a picture that cannot be read over
        // and over while it stays in view. Listings and updates ask again.
        if (state == kOvkNStateFailed || state == kOvkNStateWithdrawn || state == kOvkNStateWithdrawAsked) {
            drawCentred(1);
        } else {
            drawCentred(0);
            if (!offscreen)
                RequestThumbnail(record, 4, 0, FALSE);
        }
    } else {
        if ((flags & kOvkNFlagAlbum) && m_ahMarkIcon[4] != nullptr) {
            drawCentred(4);
        } else {
            const int icon = GetItemIconIndex(record);
            if (icon >= 0 && m_imageList.GetSafeHandle() != nullptr)
                ::ImageList_Draw(m_imageList.GetSafeHandle(), icon, hdc, box.left + (box.Width() - 32) / 2,
                                 box.top + (box.Height() - 32) / 2, ILD_NORMAL);
        }
    }
    if (OvkYBase::MakeLower(OvkNGetFileExt(name, false).c_str()) == "lnk")
        drawIcon(2, box.left, box.bottom - m_aszMarkIcon[2].cy);
    if (flags & kOvkNFlagShared)
        drawIcon(5, box.left, box.bottom - m_aszMarkIcon[5].cy);
}

void OvkNThumbnailWnd2::DrawThumbnailLayer(CDC* dc, OvkZTccb* copy, const RECT& fitted, const CRect& clip,
                                           const CRect& box, bool veiled, bool checker)
{
    using namespace ovkn_thumb_layout;
    const OvkZRect source = copy->GetRect();
    OvkXTccbDisp* display = ThumbnailDisplay(copy);
    if (display == nullptr || source.IsEmpty() || fitted.right <= fitted.left) {
        DeleteBuffer(copy);
        return;
    }
    m_layerDisp.SetDisplay(display);
    // The view maps the thumbnail's pixels onto the fitted rectangle; the
    // display's zoom is set only when it changed.
    const double scale = static_cast<double>(fitted.right - fitted.left) / source.Width();
    OvkZZoomTransform view;
    if (view.SetScaleW(scale, fitted.left - source.left * scale, fitted.top - source.top * scale) != kOvkOk) {
        DeleteBuffer(copy);
        return;
    }
    if (!SameTransform(view, m_layerDisp.GetView()))
        m_layerDisp.SetView(view);
    // Where no object covers (the transparent parts of a thumbnail over the
    // bottom of the layer), the display draws its work buffer: the checker
    // at the box's corner, or nothing.
    OvkZTccb* background = checker ? ShareOf(CheckerTccb()) : nullptr;
    if (background != nullptr) {
        OvkZZoomTransform at;
        (void)at.SetScaleW(1.0, box.left, box.top);
        m_layerDisp.SetWorkBuffer(background, at);
        m_layerDisp.SetWorkBufferFlag(true);
    } else {
        m_layerDisp.DeleteWorkBuffer();
        m_layerDisp.SetWorkBufferFlag(false);
    }

    OvkZLayer layer;  // owns its objects, which own their buffers
    OvkZBSBitmap* picture = AppendBitmap(&layer, copy, background != nullptr);
    if (picture == nullptr)
        return;
    if (veiled) {
        // The veil (white, alpha 0x7F) over the whole picture at one pixel
        // per window pixel: a stretched veil would blend twice where its
        // scaled tiles meet. Its unwritten tiles read as the veil too, so a
        // larger box only needs a larger rectangle.
        OvkZTccb* shared = VeilTccb();
        if (shared != nullptr)
            shared->ExtendRect(0, 0, fitted.right - fitted.left, fitted.bottom - fitted.top);
        OvkZTccb* veil = ShareOf(shared);
        if (OvkZBSBitmap* over = AppendBitmap(&layer, veil, true)) {
            const OvkZRect v = veil->GetRect();
            OvkZZoomTransform placement;
            if (placement.SetScaleW(1.0 / scale, source.left - v.left / scale, source.top - v.top / scale) == kOvkOk)
                over->SetPlacement(placement, nullptr);
        }
    }
    const OvkZRect shown = m_layerDisp.GetLayerRect(picture) & OvkZRect(clip.left, clip.top, clip.right, clip.bottom);
    if (!shown.IsEmpty())
        (void)m_layerDisp.DrawLayerRect(dc, shown, &layer);
    m_layerDisp.DeleteWorkBuffer();
}

void OvkNThumbnailWnd2::MakeDrawBuffers()
{
    (void)VeilTccb();
    (void)CheckerTccb();
}

// A section that is no longer the default one may have gone, taking its
// buffers with it: the grid then forgets what it made there (without
// touching it) and makes the buffers again in the current section.
OvkZTccbSection* OvkNThumbnailWnd2::DrawSection()
{
    OvkZTccbSection* section = OvkXGetDefaultSection();
    if (m_pDrawSection != section) {
        m_pVeilTccb = m_pCheckerTccb = nullptr;
        m_pDrawSection = section;
    }
    return section;
}

OvkZTccb* OvkNThumbnailWnd2::VeilTccb()
{
    OvkZTccbSection* section = DrawSection();
    if (m_pVeilTccb == nullptr && section != nullptr) {
        static const uint8_t kVeil[4] = {0xFF, 0xFF, 0xFF, 0x7F};
        m_pVeilTccb = section->CreateTccb(4, kVeil, 4, -1, 0, nullptr);
        if (m_pVeilTccb != nullptr)
            m_pVeilTccb->ExtendRect(0, 0, 400, 280);
    }
    return m_pVeilTccb;
}

OvkZTccb* OvkNThumbnailWnd2::CheckerTccb()
{
    if (DrawSection() != nullptr && m_pCheckerTccb == nullptr) {
        // Made in the default section, the one DrawSection answered.
        static const uint8_t kWhite[4] = {0xFF, 0xFF, 0xFF, 0xFF}, kGreen[4] = {0xC0, 0xE0, 0xC0, 0xFF};
        m_pCheckerTccb = OvkXCreateCheckerTccb(kGreen, kWhite);
        if (m_pCheckerTccb != nullptr)
            m_pCheckerTccb->ExtendRect(0, 0, 400, 280);
    }
    return m_pCheckerTccb;
}

void OvkNThumbnailWnd2::DeleteDrawBuffers()
{
    using namespace ovkn_thumb_layout;
    m_layerDisp.DeleteWorkBuffer();
    if (m_pDrawSection != nullptr && m_pDrawSection == OvkXGetDefaultSection()) {
        DeleteBuffer(m_pVeilTccb);
        DeleteBuffer(m_pCheckerTccb);
    }
    m_pVeilTccb = m_pCheckerTccb = nullptr;
    m_pDrawSection = nullptr;
}

void OvkNThumbnailWnd2::DisplayFileName(CDC* dc, CString name, CRect box, DWORD textColor, DWORD backColor, int)
{
    HDC hdc = dc->GetSafeHdc();
    HGDIOBJ oldFont = ::SelectObject(hdc, ovkn_thumb_layout::NameFont());
    const CString shown = OvkNFitNameText(hdc, name, box.Width());
    ovkn_thumb_layout::FillRectColour(hdc, box, backColor);
    const COLORREF oldText = ::SetTextColor(hdc, textColor);
    const int oldMode = ::SetBkMode(hdc, TRANSPARENT);
    CRect r = box;
    ::DrawTextA(hdc, shown, shown.GetLength(), &r, DT_CENTER | DT_NOPREFIX | DT_SINGLELINE);
    ::SetBkMode(hdc, oldMode);
    ::SetTextColor(hdc, oldText);
    ::SelectObject(hdc, oldFont);
}

void OvkNThumbnailWnd2::InvalidateSelectedNames()
{
    if (m_hWnd == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    for (POSITION pos = m_listSel.GetHeadPosition(); pos != nullptr;) {
        const int i = IndexOf(static_cast<OvkNFileData*>(m_listSel.GetNext(pos)));
        if (i < m_nTopIndex || i > m_nBottomIndex || i < 0)
            continue;
        CRect r = GetFilenameRect(i), meet;
        if (meet.IntersectRect(&r, &client))
            InvalidateRect(&r, FALSE);
    }
}

int OvkNThumbnailWnd2::GetItemIconIndex(OvkNFileData* record)
{
    if (record == nullptr)
        return -1;
    if (record->m_nSysIconIndex == -1) {
        SHFILEINFOA info = {};
        DWORD_PTR ok = 0;
        if (record->m_pidlFull != nullptr)
            ok = ::SHGetFileInfoA(reinterpret_cast<const char*>(record->m_pidlFull), 0, &info, sizeof(info),
                                  SHGFI_PIDL | SHGFI_SYSICONINDEX);
        else
            ok = ::SHGetFileInfoA(record->m_strPath, 0, &info, sizeof(info), SHGFI_SYSICONINDEX);
        if (!ok && !m_bIconFailureIsZero)
            return -1;
        record->m_nSysIconIndex = ok ? info.iIcon : 0;
    }
    return MapSystemIcon(record->m_nSysIconIndex);
}

int OvkNThumbnailWnd2::MapSystemIcon(int systemIndex)
{
    for (const POINT& p : m_arrIconMap)
        if (p.x == systemIndex)
            return p.y;
    if (m_imageList.GetSafeHandle() == nullptr)
        return -1;
    HICON icon = OvkNGetSystemIcon(systemIndex, FALSE);
    if (icon == nullptr)
        return -1;
    const int index = ::ImageList_ReplaceIcon(m_imageList.GetSafeHandle(), -1, icon);
    ::DestroyIcon(icon);
    if (index < 0)
        return -1;
    m_arrIconMap.push_back(POINT{systemIndex, index});
    return index;
}
