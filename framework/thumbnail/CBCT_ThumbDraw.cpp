// Painting of the grid: double-buffered cells of frame, marks, picture and
// text lines. Bitmaps are stamped with their alpha (0 transparent, 255
// opaque) clipped to the cell's part of the update rectangle, from the
// grid's paint cache (CBCT_ThumbPaintCache.h), which also keeps the text
// lines' fonts.
#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "CBCT_FileData.h"
#include "CBCT_ThumbPaintCache.h"
#include "CBCT_ThumbnailWnd.h"
#include "OvkNCatalogueUtil.h"
#include "OvkNFileData.h"
#include "OvkZString.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

#include <vector>

namespace {
namespace cbct_thumb_draw {

// "ＭＳ Ｐゴシック" in code page 932: the face the text lines are measured in.
const char kMeasureFace[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";
// Height of the text lines in pixels, shared by measuring and drawing. Both must use the same
// value, or shortened names would no longer match the width of their line.
const int kTextHeight = 12;
// A small thumbnail is enlarged at most this far: one 10 pixels wide is never drawn wider than
// 160.
const double kMaxEnlarge = 16.0;

// What a cell's drawing copies from its records under the list lock.
struct CellData {
    int selected = 0;
    // The value 11 marks a folder item, which gets neither marks nor shooting data.
    int state = 0;
    DWORD flags = 0;
    // The values 2, 4, 8 and 128 have an icon row in DisplayKoma; any other, such as the default
    // -1, has none.
    int classNo = -1;
    // Counted from 0 and drawn as number + 1; -1 means no number is drawn.
    int paneNo = -1;
    // Bit 1 draws the A mark and bit 2 the B mark; both may be set.
    DWORD collection = 0;
    int fileType = 0;
    CString name, date, shutter, aperture, bias, iso, balance;
};

// Draws a 32-bit buffer at (x, y) into dc, clipped to clip, blending by
// the buffer's alpha.
void StampTccb(CDC* dc, OvkZTccb* tccb, int x, int y, const CRect& clip)
{
    // The part of the buffer that lies inside clip, in coordinates of dc. When nothing is left, no
    // GDI object is made.
    CRect visible;
    if (dc == nullptr || !CBCT_StampVisible(tccb, x, y, clip, &visible))
        return;
    const OvkZRect r = tccb->GetRect();
    const int w = r.Width(), h = r.Height();
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    if (tccb->ReadRect(r, OvkZRect(0, 0, w, h), px.data(), OvkZArraySize(w, h)) != 0)
        return;
    // AC_SRC_ALPHA expects colours already multiplied by their alpha: red 200 at alpha 128 has to
    // arrive as about 100.
    for (uint32_t& p : px)
        p = CBCT_PremultiplyForBlend(p);
    void* bits = nullptr;
    HBITMAP section = CBCT_TopDownSection(dc->GetSafeHdc(), w, h, 32, &bits);
    if (section == nullptr)
        return;
    // One copy is enough: 32-bit rows have no padding, and the section runs top-down like the
    // buffer.
    memcpy(bits, px.data(), px.size() * 4);
    HDC source = CreateCompatibleDC(dc->GetSafeHdc());
    HGDIOBJ old = SelectObject(source, section);
    // The constant alpha of 255 leaves the blending to each pixel's own alpha.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // The source offset skips what clip cuts off: with x = 10 and visible.left = 25, reading
    // starts at column 15 of the buffer.
    GdiAlphaBlend(dc->GetSafeHdc(), visible.left, visible.top, visible.Width(), visible.Height(), source,
                  visible.left - x, visible.top - y, visible.Width(), visible.Height(), blend);
    // The section must be out of the DC before it can be deleted.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(section);
}

// The text shortened with "..." until widthOf finds it within width (see
// FitText).
template <typename WidthOf> CString FitTextBy(const CString& text, int width, WidthOf widthOf)
{
    // Text that fits comes back unchanged, without dots.
    if (widthOf(text) <= width)
        return text;
    const char* full = text;
    int keep = text.GetLength();
    while (keep > 0) {
        // One character fewer; two bytes when the cut would leave the first
        // half of a double-byte character.
        --keep;
        // If the byte after the cut is a trail byte, its lead byte would be left alone at the end.
        // For "A" plus one double-byte character, keep goes from 3 to 2 and then to 1, giving
        // "A...".
        if (keep > 0 && OvkZMbcs::IsTrailByte(full, keep))
            --keep;
        CString shorter = text.Left(keep) + "...";
        // Dots alone are never shown: when not even one character fits, the result is empty.
        if (keep == 0)
            break;
        if (widthOf(shorter) <= width)
            return shorter;
    }
    return CString();
}

// Fills r (within the bitmap) of a top-down 24-bit DIB of the given width
// with a plain colour (no palette or system colour flag): the bytes
// FillRect leaves there. Under Wine FillRect takes 10-40 ms over a
// 1000 x 740 24-bit ground; these copies well under one.
void FillGround24(void* bits, int width, const CRect& r, COLORREF color)
{
    // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    const int w = r.Width();
    // One row is built and then copied to every line. Nothing is clipped here, so r has to lie
    // inside the bitmap, as OnPaint ensures by intersecting with the client.
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        // A 24-bit DIB stores blue, green, red, the reverse of a COLORREF's byte order.
        row[x * 3] = GetBValue(color);
        row[x * 3 + 1] = GetGValue(color);
        row[x * 3 + 2] = GetRValue(color);
    }
    uint8_t* base = static_cast<uint8_t*>(bits);
    for (int y = r.top; y < r.bottom; ++y)
        memcpy(base + y * stride + static_cast<size_t>(r.left) * 3, row.data(), row.size());
}

void FillSolid(CDC* dc, const CRect& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc->GetSafeHdc(), &r, brush);
    DeleteObject(brush);
}

// LineTo leaves out its end point, so the pixel at c stays undrawn. DisplayThumbnail pairs two
// calls, each starting where the other ends, which closes the frame.
void DrawLine(HDC dc, COLORREF color, POINT a, POINT b, POINT c)
{
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    LineTo(dc, c.x, c.y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace cbct_thumb_draw
}  // namespace

// Draws without the paint cache, whatever m_bPaintCache says.
void CBCT_ThumbnailWnd::DrawTccbAt(CDC* dc, OvkZTccb* tccb, int x, int y, const CRect& clip)
{
    cbct_thumb_draw::StampTccb(dc, tccb, x, y, clip);
}

// Dropping the cache on each switch makes the next cached paint start with newly made objects.
void CBCT_ThumbnailWnd::SetPaintCacheForTest(BOOL on)
{
    m_bPaintCache = on;
    m_pPaintCache.reset();
}

// Does not create a cache merely to look at it: without one the list is empty.
std::vector<HGDIOBJ> CBCT_ThumbnailWnd::GetPaintObjectsForTest() const
{
    return m_pPaintCache != nullptr ? m_pPaintCache->GetObjects() : std::vector<HGDIOBJ>();
}

// Made on first use. The reference holds until OnDestroy or SetPaintCacheForTest resets the
// pointer, so it should not be kept across calls.
CBCT_ThumbPaintCache& CBCT_ThumbnailWnd::PaintCache()
{
    if (m_pPaintCache == nullptr)
        m_pPaintCache.reset(new CBCT_ThumbPaintCache);
    return *m_pPaintCache;
}

// Both ways are meant to give the same picture. The uncached one tests dc for null itself, hence
// the test only before the cached one.
void CBCT_ThumbnailWnd::Stamp(CDC* dc, OvkZTccb* tccb, int x, int y, const CRect& clip)
{
    if (!m_bPaintCache)
        cbct_thumb_draw::StampTccb(dc, tccb, x, y, clip);
    else if (dc != nullptr)
        PaintCache().Stamp(dc->GetSafeHdc(), tccb, x, y, clip);
}

// Tells the caller through made who owns the font: null means the cache keeps it, otherwise the
// caller must delete it after selecting it out of the DC.
HFONT CBCT_ThumbnailWnd::PaintFont(const LOGFONTA& face, HFONT* made)
{
    *made = nullptr;
    if (m_bPaintCache)
        return PaintCache().Font(face);
    *made = CreateFontIndirectA(&face);
    return *made;
}

void CBCT_ThumbnailWnd::OnDestroy()
{
    // The cached GDI objects are given up while the window is being destroyed, not only with the
    // C++ object.
    m_pPaintCache.reset();
    OvkNThumbnailWnd2::OnDestroy();
}

LRESULT CBCT_ThumbnailWnd::OnDrawFrame(WPARAM, LPARAM)
{
    // Only what is due: the frame (WM_NCPAINT) and the erase, which draws
    // nothing here; the client waits for its WM_PAINT.
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    return 0;
}

// Draws ground and cells into a memory bitmap of the client's size and copies only the update
// rectangle to the screen, so that half-drawn cells are never seen.
void CBCT_ThumbnailWnd::OnPaint()
{
    m_dwArrivalWait = 0;  // every invalid cell is painted now
    PAINTSTRUCT ps;
    HDC paint = ::BeginPaint(m_hWnd, &ps);
    CRect client;
    GetClientRect(&client);
    CRect update(ps.rcPaint);
    // An empty update rectangle is taken as the whole client.
    if (update.IsRectEmpty())
        update = client;
    // A client without area needs no bitmap, but BeginPaint must still be matched by EndPaint.
    if (!client.IsRectEmpty()) {
        // The memory bitmap is the paint cache's, kept from paint to paint
        // (made here without the cache).
        HDC memory = nullptr;
        HBITMAP section = nullptr;
        void* bits = nullptr;
        HGDIOBJ old = nullptr;
        if (m_bPaintCache) {
            // The cache hands out a DC ready to draw on, so section and old stay null and the
            // clean-up below leaves its objects alone.
            memory = PaintCache().Canvas(client.Width(), client.Height(), &bits);
        } else {
            memory = CreateCompatibleDC(paint);
            section = CBCT_TopDownSection(paint, client.Width(), client.Height(), 24, &bits);
            if (memory != nullptr && section != nullptr)
                old = SelectObject(memory, section);
        }
        if (memory != nullptr && (section != nullptr || m_bPaintCache)) {
            // A kept DC starts each paint in the state it was made in.
            const int saved = SaveDC(memory);
            CDC* dc = CDC::FromHandle(memory);
            CRect ground;
            // The direct fill needs the bitmap's memory, a plain RGB colour (top byte 0) and a
            // client starting at 0, 0. Otherwise PaintTo fills the ground through GDI.
            if (bits != nullptr && (m_crBack >> 24) == 0 && client.left == 0 && client.top == 0) {
                // GDI's pending drawing into a kept bitmap lands before the
                // bits are written.
                GdiFlush();
                // The intersection keeps the direct write inside the bitmap's memory.
                if (ground.IntersectRect(&update, &client))
                    cbct_thumb_draw::FillGround24(bits, client.Width(), ground, m_crBack);
                // The ground is already there, so only the cells are drawn.
                PaintCells(dc, update);
            } else {
                PaintTo(dc, update);
            }
            BitBlt(paint, update.left, update.top, update.Width(), update.Height(), memory, update.left, update.top,
                   SRCCOPY);
            RestoreDC(memory, saved);
        }
        // Clean-up of the uncached way: the bitmap has to leave the DC before it is deleted, and
        // the DC goes last.
        if (old != nullptr)
            SelectObject(memory, old);
        if (section != nullptr)
            DeleteObject(section);
        if (memory != nullptr && !m_bPaintCache)
            DeleteDC(memory);
    }
    ::EndPaint(m_hWnd, &ps);
}

void CBCT_ThumbnailWnd::PaintTo(CDC* dc, const CRect& paint)
{
    cbct_thumb_draw::FillSolid(dc, paint, m_crBack);
    PaintCells(dc, paint);
}

void CBCT_ThumbnailWnd::PaintCells(CDC* dc, const CRect& paint)
{
    // The pointer is tested directly, because PaintCache() would create a cache even when it is
    // switched off.
    if (m_pPaintCache != nullptr)
        m_pPaintCache->BeginPaint();
    CRect client;
    if (m_hWnd != nullptr)
        GetClientRect(&client);
    const CSize cell = GetCellSize();
    int first = 0;
    // Starts at the first row or column in view. With a scroll position of 250, cells 100 high, a
    // gap of 10 and 4 columns, 250 / 110 = 2 rows are skipped and painting starts at item 8.
    // Horizontal scrolling counts whole columns of m_nRows items.
    if (m_bVScroll) {
        first = (m_nScrollPosY / (cell.cy + m_nGapY)) * m_nColumns;
    } else if (m_bHScroll) {
        first = (m_nScrollPosX / (cell.cx + m_nGapX)) * m_nRows;
    }
    if (first < 0)
        first = 0;
    for (int index = first; index < GetFileCount(); ++index) {
        DisplayKoma(index, paint, dc, 0);
        CRect r = GetItemRect(index);
        // The gap is added around the cell before the test. The loop ends at the first item wholly
        // below or right of the client; an item that misses it on the other sides is passed over.
        r.InflateRect(m_nGapX, m_nGapY);
        CRect meet;
        if (!meet.IntersectRect(&r, &client) && (r.top >= client.bottom || r.left >= client.right))
            break;
    }
}

// Draws one cell from back to front: ground, frame, marks, picture, text lines, number. Record
// fields are copied under the lock and drawn after its release, so slow GDI work does not hold up
// other users of the list.
void CBCT_ThumbnailWnd::DisplayKoma(int index, CRect update, CDC* dc, int flag)
{
    if (dc == nullptr)
        return;
    const CRect cellRect = GetItemRect(index);
    CRect clip;
    // Cells outside the update rectangle cost no more than this test.
    if (!clip.IntersectRect(&cellRect, &update))
        return;
    const CRect firstLine = GetFilenameRect(index);
    cbct_thumb_draw::CellData d;
    LockList();
    if (const OvkNFileData* record = GetFileData(index)) {
        d.selected = record->m_bSelected;
        d.state = record->m_nState;
        d.flags = record->m_dwFlags;
        d.name = record->m_strName;
        const CBCT_FileData* fd = dynamic_cast<const CBCT_FileData*>(record->m_pAttached);
        // Folder items keep the defaults of CellData, so the later tests for class, collection and
        // dates find nothing to draw.
        if (fd != nullptr && d.state != 11) {
            d.classNo = fd->m_nColorClass;
            d.paneNo = fd->m_nLightBoxSlot;
            d.collection = fd->m_nCollection;
            d.fileType = fd->m_nFileType;
            d.date = fd->m_strShootDate;
            d.shutter = fd->m_strExposureTime;
            d.aperture = fd->m_strAperture;
            d.bias = fd->m_strExposureBias;
            d.iso = fd->m_strIso;
            d.balance = fd->m_strWhiteBalance;
        }
    }
    UnlockList();
    const int mode = GetModeWord();
    const CSize shift = GetViewModeShift();
    const CPoint corner = cellRect.TopLeft();
    // Some view modes shift the frame inside its cell. The uncovered part then gets its own
    // background, and the number band at the end is drawn only in that case.
    const CPoint origin(corner.x + shift.cx, corner.y + shift.cy);
    const BOOL hasShift = shift.cx != 0 || shift.cy != 0;
    if (hasShift)
        Stamp(dc, m_pCellBackTccb, corner.x, corner.y, clip);
    Stamp(dc, d.selected ? m_pFrameTccbSel : m_pFrameTccb, origin.x, origin.y, clip);
    // Folder items and the grid of role 5 show no marks at all.
    if (d.state != 11 && m_nThumbFeather != 5) {
        const CRect raw = GetBCTIconRect(1);
        // An empty rectangle means the icon has no place in this layout. Either bit of 0x240 in
        // the file type is enough for the mark.
        if (!raw.IsRectEmpty() && (d.fileType & 0x240) && m_pRawTccb != nullptr && m_pRawSelTccb != nullptr)
            Stamp(dc, d.selected ? m_pRawSelTccb : m_pRawTccb, origin.x + raw.left, origin.y + raw.top, clip);
        const CRect rotate = GetBCTIconRect(0);
        if (!rotate.IsRectEmpty() && m_pRotateRTccb && m_pRotateLTccb && m_pRotateRSelTccb && m_pRotateLSelTccb) {
            // The option selects the button: 0 shows the R images, anything else the L images.
            // Without an application, 0 is used.
            const int direction = m_pApp != nullptr ? m_pApp->GetOptionData().m_nRotateDirection : 0;
            OvkZTccb* button = direction == 0 ? (d.selected ? m_pRotateRSelTccb : m_pRotateRTccb)
                                              : (d.selected ? m_pRotateLSelTccb : m_pRotateLTccb);
            Stamp(dc, button, origin.x + rotate.left, origin.y + rotate.top, clip);
        }
        if (m_pCollectionATccb != nullptr) {
            const CRect a = GetBCTIconRect(2), b = GetBCTIconRect(3);
            if (d.collection & 1)
                Stamp(dc, m_pCollectionATccb, origin.x + a.left, origin.y + a.top, clip);
            if (d.collection & 2)
                Stamp(dc, m_pCollectionBTccb, origin.x + b.left, origin.y + b.top, clip);
        }
        if ((mode & 0x20) && m_nThumbFeather != 4) {
            const int classType = m_pApp != nullptr ? m_pApp->GetOptionData().m_nClassType : 0;
            // Rows stand for the classes 2, 4, 8 and 128, columns for the three places. Icons 0 to
            // 2 mark the item's own class and 3 to 5 the others: class 4 gives 3, 1, 5, and class
            // 128 gives 3, 4, 5 with none marked.
            static const int kIconOf[4][3] = {{0, 4, 5}, {3, 1, 5}, {3, 4, 2}, {3, 4, 5}};
            const int row = d.classNo == 2 ? 0 : d.classNo == 4 ? 1 : d.classNo == 8 ? 2 : d.classNo == 128 ? 3 : -1;
            for (int place = 0; place < 3; ++place) {
                CRect r = GetBCTIconRect(4 + place);
                // These rectangles are measured from the cell's right edge: in a cell 120 wide, a
                // left of -30 lands at 90.
                r.OffsetRect(cellRect.Width(), shift.cy);
                r.OffsetRect(corner);
                if (classType == 2) {
                    // The places stand for 2 << 0 = 2, 4 and 8. The item's own class is written in
                    // white on dark blue; as a COLORREF, 0x6A240A is red 0x0A, green 0x24, blue
                    // 0x6A.
                    const int own = d.classNo == (2 << place);
                    const CString text = m_pApp != nullptr ? m_pApp->GetOptionData().m_strClassText[place] : CString();
                    DrawClassText(dc, text, r, own ? 0xFFFFFF : 0x000000,
                                  own ? 0x6A240A : (d.selected ? 0x808080 : 0xC0C0C0), index);
                } else if (row >= 0 && m_pApp != nullptr) {
                    Stamp(dc, m_pApp->GetClassIcon(kIconOf[row][place]), r.left, r.top, clip);
                }
            }
        }
    }
    DisplayThumbnail(dc, index, update, flag);
    const DWORD text = d.selected ? 0xFFFFFF : 0x000000;
    const DWORD back = d.selected ? 0x808080 : 0xC0C0C0;
    // Size 5 shows name and date whatever the mode bits say.
    if ((mode & 0x2) || m_nBCTThumbSize == 5)
        DisplayFileName(dc, GetItemName(index), firstLine, text, back, index);
    if (((mode & 0x4) || m_nBCTThumbSize == 5) && !d.date.IsEmpty())
        DisplayFileName(dc, d.date, GetDateRect(index), text, back, index);
    // The exposure lines use the same two rectangles as file name and date.
    if ((mode & 0x100) && m_nBCTThumbSize != 5 && d.state != 11) {
        CString line;
        line.Format("%s %s %s", static_cast<const char*>(d.shutter), static_cast<const char*>(d.aperture),
                    static_cast<const char*>(d.bias));
        DisplayFileName(dc, line, firstLine, text, back, index);
        // The placeholder "---" is printed bare, while a value such as 200 becomes "ISO200".
        if (d.iso == "---")
            line.Format("%s %s", static_cast<const char*>(d.iso), static_cast<const char*>(d.balance));
        else
            line.Format("ISO%s %s", static_cast<const char*>(d.iso), static_cast<const char*>(d.balance));
        DisplayFileName(dc, line, GetDateRect(index), text, back, index);
    }
    if (hasShift && d.paneNo != -1) {
        const int status = m_pApp != nullptr ? m_pApp->GetBrowseStatus(0) : 0;
        // The first two numbers stand on black. From paneNo 2 on the band is grey, unless status
        // bit 0x400 is set.
        const COLORREF ground = (!(status & 0x400) && d.paneNo >= 2) ? 0xC0C0C0 : 0x000000;
        const CRect band = GetImageNumRect(index);
        cbct_thumb_draw::FillSolid(dc, band, ground);
        CString number;
        number.Format("%d", d.paneNo + 1);
        DisplayFileName(dc, number, band, 0xFFFFFF, ground, index);
    }
}

// Ends in one of three ways: a folder icon, a system icon standing in for a thumbnail that is not
// there, or the thumbnail scaled into its rectangle. The copy taken under the lock must be given
// back with DeleteTccb on every way out.
void CBCT_ThumbnailWnd::DisplayThumbnail(CDC* dc, int index, CRect update, int flag)
{
    using namespace cbct_thumb_draw;
    (void)flag;
    OvkZTccb* thumbnail = nullptr;
    int state = 0;
    int selected = 0;
    DWORD flags = 0;
    OvkNFileData* item = nullptr;
    LockList();
    OvkZTccb* copy = nullptr;
    if (OvkNFileData* record = GetFileData(index)) {
        item = record;
        state = record->m_nState;
        flags = record->m_dwFlags;
        selected = record->m_bSelected;
        thumbnail = record->m_pThumbnail;
        // A copy sharing tiles, so that the worker may replace the record's
        // thumbnail while this one is drawn.
        if (thumbnail != nullptr && thumbnail->GetSection() != nullptr)
            copy = thumbnail->GetSection()->DuplicateTccb(thumbnail);
    }
    UnlockList();
    const CRect picture = GetThumbnailRect(index, 1, 0);
    // A folder item that does have a thumbnail skips this and is drawn like a picture.
    if (copy == nullptr && state == 11) {
        // A folder item: the album icon for a folder holding the
        // image-information file when the grid has one, else the folder's
        // own icon from the system image list (looked up on this thread, the
        // only one that reads or writes a record's icon index).
        if ((flags & 0x40) && m_ahMarkIcon[4] != nullptr) {
            const SIZE size = m_aszMarkIcon[4];
            // Centred by half sizes: a picture from 10 to 110 has its middle at 60, and an icon 32
            // wide starts at 44.
            DrawState(dc->GetSafeHdc(), nullptr, nullptr, reinterpret_cast<LPARAM>(m_ahMarkIcon[4]), 0,
                      (picture.left + picture.right) / 2 - size.cx / 2,
                      (picture.top + picture.bottom) / 2 - size.cy / 2, size.cx, size.cy, DST_ICON);
            return;
        }
        const int icon = item != nullptr ? GetItemIconIndex(item) : -1;
        // The offset of 16 centres an icon of 32 pixels.
        if (icon >= 0 && m_imageList.GetSafeHandle() != nullptr)
            ImageList_Draw(m_imageList.GetSafeHandle(), icon, dc->GetSafeHdc(), (picture.left + picture.right) / 2 - 16,
                           (picture.top + picture.bottom) / 2 - 16, ILD_NORMAL);
        return;
    }
    if (copy == nullptr) {
        HICON icon = nullptr;
        // These three states show the error sign, all others the information sign. Both are shared
        // system icons and must not be destroyed.
        if (state == 4 || state == 5 || state == 7)
            icon = LoadIcon(nullptr, IDI_HAND);
        else
            icon = LoadIcon(nullptr, IDI_ASTERISK);
        const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
        const int x = (picture.left + picture.right) / 2 - w / 2, y = (picture.top + picture.bottom) / 2 - h / 2;
        // The kept copy draws an alpha icon of the drawn size as DrawState does.
        if (icon != nullptr && !(m_bPaintCache && PaintCache().Icon(dc->GetSafeHdc(), icon, x, y, w, h)))
            DrawState(dc->GetSafeHdc(), nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, x, y, w, h, DST_ICON);
        return;
    }
    CRect clip;
    // Nothing of the picture is due, but the copy still has to be returned.
    if (!clip.IntersectRect(&picture, &update)) {
        (void)copy->GetSection()->DeleteTccb(copy);
        return;
    }
    const COLORREF ground = selected ? 0x808080 : 0xC0C0C0;
    HDC hdc = dc->GetSafeHdc();
    const int saved = SaveDC(hdc);
    // Keeps all that follows, including the frame lines three pixels outside the picture, within
    // the thumbnail's rectangle and the update area. RestoreDC lifts the clipping again.
    IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
    FillSolid(dc, picture, ground);
    const OvkZRect r = copy->GetRect();
    const int tw = r.Width(), th = r.Height();
    if (tw > 0 && th > 0) {
        // The smaller ratio wins, so the whole thumbnail fits and keeps its shape. In a rectangle
        // of 120 x 90, a thumbnail of 160 x 160 gets min(0.75, 0.5625), is drawn 90 x 90 and
        // starts 15 pixels in from the left.
        double scale = double(picture.Width()) / tw;
        if (double(picture.Height()) / th < scale)
            scale = double(picture.Height()) / th;
        if (scale > kMaxEnlarge)
            scale = kMaxEnlarge;
        if (scale <= 0)
            scale = 1.0;
        const int dw = int(tw * scale), dh = int(th * scale);
        const int x0 = picture.left + (picture.Width() - dw) / 2, y0 = picture.top + (picture.Height() - dh) / 2;
        std::vector<uint32_t> px(static_cast<size_t>(tw) * th);
        // If the pixels cannot be read, the ground and the outlines are still drawn.
        if (copy->ReadRect(r, OvkZRect(0, 0, tw, th), px.data(), OvkZArraySize(tw, th)) == 0) {
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = tw;
            // A negative height declares the rows top-down, as ReadRect delivers them.
            info.bmiHeader.biHeight = -th;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            const int oldMode = SetStretchBltMode(hdc, COLORONCOLOR);
            StretchDIBits(hdc, x0, y0, dw, dh, 0, 0, tw, th, px.data(), &info, DIB_RGB_COLORS, SRCCOPY);
            SetStretchBltMode(hdc, oldMode);
        }
        const int x1 = x0 + dw, y1 = y0 + dh;
        CPen outline;
        if (outline.CreatePen(PS_SOLID, 1, 0x404040))
            CBCT_Calc::DrawRectangle(dc, &outline, CRect(x0, y0, x1, y1));
        const int ex0 = x0 - 3, ey0 = y0 - 3, ex1 = x1 + 3, ey1 = y1 + 3;
        // Dark above and left, light below and right: the picture looks sunk into the cell. On a
        // selected cell the light side is dimmed to match the darker ground.
        DrawLine(hdc, 0x404040, POINT{ex0, ey1}, POINT{ex0, ey0}, POINT{ex1, ey0});
        DrawLine(hdc, selected ? 0xC0C0C0 : 0xFFFFFF, POINT{ex1, ey0}, POINT{ex1, ey1}, POINT{ex0, ey1});
    }
    RestoreDC(hdc, saved);
    (void)copy->GetSection()->DeleteTccb(copy);
}

// Measures without the cache, unlike DisplayFileName, and also accepts a null dc.
CString CBCT_ThumbnailWnd::FitText(CDC* dc, const CString& text, int width)
{
    using namespace cbct_thumb_draw;
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    return FitTextBy(text, width,
                     [hdc](const char* line) { return OvkNCalcTextWidth(hdc, line, kTextHeight, kMeasureFace); });
}

int CBCT_ThumbnailWnd::MeasureText(HDC dc, const char* text)
{
    using namespace cbct_thumb_draw;
    if (!m_bPaintCache)
        return OvkNCalcTextWidth(dc, text, kTextHeight, kMeasureFace);
    // OvkNCalcTextWidth's measure with the grid's kept font.
    LOGFONTA face;
    // A width of 0 makes FitTextBy regard the text as fitting, so a failed measurement leaves the
    // line unshortened.
    if (text == nullptr || !OvkNTextMeasureFont(dc, kTextHeight, kMeasureFace, &face))
        return 0;
    return OvkNTextWidthIn(dc, PaintCache().Font(face), text, kTextHeight);
}

void CBCT_ThumbnailWnd::DisplayFileName(CDC* dc, CString text, CRect line, DWORD textColor, DWORD backColor, int index)
{
    using namespace cbct_thumb_draw;
    (void)index;
    if (dc == nullptr || line.IsRectEmpty())
        return;
    HDC hdc = dc->GetSafeHdc();
    const CString shown = FitTextBy(text, line.Width(), [this, hdc](const char* t) { return MeasureText(hdc, t); });
    if (line.Height() > kTextHeight)
        line.top += (line.Height() - kTextHeight) / 2;
    LOGFONTA face = {};
    // The glyphs come from the GUI font, while the width was measured in kMeasureFace.
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    face.lfHeight = kTextHeight;
    // Zero lets GDI choose the width that suits the height.
    face.lfWidth = 0;
    face.lfWeight = 400;
    face.lfQuality = PROOF_QUALITY;
    HFONT made = nullptr;
    HFONT font = PaintFont(face, &made);
    HGDIOBJ oldFont = SelectObject(hdc, font);
    // Opaque mode puts backColor behind the characters, so they stay readable on the frame image.
    const int oldMode = SetBkMode(hdc, OPAQUE);
    const COLORREF oldBack = SetBkColor(hdc, backColor);
    const COLORREF oldText = SetTextColor(hdc, textColor);
    // DT_NOPREFIX keeps an ampersand in a file name from turning into an underline.
    DrawTextA(hdc, shown, shown.GetLength(), &line, DT_CENTER | DT_NOPREFIX);
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBack);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
    // Only a font made for this call is deleted, and only after the old one is back in the DC.
    if (made != nullptr)
        DeleteObject(made);
}

void CBCT_ThumbnailWnd::DrawClassText(CDC* dc, CString text, CRect rect, DWORD textColor, DWORD backColor, int index)
{
    (void)index;
    if (dc == nullptr)
        return;
    cbct_thumb_draw::FillSolid(dc, rect, backColor);
    HDC hdc = dc->GetSafeHdc();
    // The GUI font supplies the remaining fields. The height is in tenths of a point: at 96 dpi,
    // 110 * 96 / 720 rounds to 15, and the minus sign asks for character height instead of cell
    // height.
    LOGFONTA face = {};
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    // 11 points scaled for the device, weight 600.
    face.lfHeight = -MulDiv(110, GetDeviceCaps(hdc, LOGPIXELSY), 720);
    face.lfWeight = 600;
    // A font name from the options replaces the face; lstrcpynA cuts it to 31 characters plus the
    // terminating zero.
    if (m_pApp != nullptr && !m_pApp->GetOptionData().m_strFontName.IsEmpty())
        lstrcpynA(face.lfFaceName, m_pApp->GetOptionData().m_strFontName, LF_FACESIZE);
    HFONT made = nullptr;
    HFONT font = PaintFont(face, &made);
    HGDIOBJ oldFont = SelectObject(hdc, font);
    // The ground is already filled, so the characters need no background of their own.
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldText = SetTextColor(hdc, textColor);
    // DT_VCENTER works only together with DT_SINGLELINE.
    DrawTextA(hdc, text, text.GetLength(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(hdc, oldText);
    SetBkMode(hdc, oldMode);
    SelectObject(hdc, oldFont);
    if (made != nullptr)
        DeleteObject(made);
}
