/*
 * Draws the pictures and texts of a printed page, and builds and reads the drag block for
 * pictures. Pictures start as 32-bit DIBs, are turned or resampled in that form, and are then
 * reduced to 24-bit rows by PrintPrepareForDrawing. PrintComposeBand joins such pictures into one
 * bitmap for DrawPrintBand, while DrawPrintPicture puts a single picture on the page in either
 * format. The text functions measure with whatever font is selected in the DC, so a
 * CBCT_PrintTextScope or an equivalent selection has to be in force before they run. Header and
 * footer texts are looked up again on each draw from the layout record and the page number.
 */
#include "CBCT_PrintText.h"

#include "CBCT_Calc.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
namespace cbct_print_text {

// Nearest-pixel sampling of a 32-bit picture (rows top-down or bottom-up)
// into nw x nh top-down rows of `stride` bytes, the first `bytes` (4, or 3
// for 24-bit rows) of each pixel kept: source column x * w / nw, row
// y * h / nh. The picture holds w x h pixels.
void SampleNearestPixels(const CBCT_PrintPicture& p, int nw, int nh, int bytes, size_t stride, BYTE* out)
{
    const int w = p.Width(), h = p.Height();
    const bool topDown = p.info.bmiHeader.biHeight < 0;
    // The column mapping is the same for every row, so it is worked out once. With w = 10 and nw =
    // 4 the source columns are 0, 2, 5 and 7; the result stays below w because x stays below nw.
    std::vector<int> columns(static_cast<size_t>(nw));
    for (int x = 0; x < nw; ++x)
        columns[static_cast<size_t>(x)] = static_cast<int>(static_cast<long long>(x) * w / nw);
    for (int y = 0; y < nh; ++y) {
        // The product is formed in 64 bits so that a large picture at a large target size cannot
        // overflow an int.
        int sy = static_cast<int>(static_cast<long long>(y) * h / nh);
        if (!topDown)
            sy = h - 1 - sy;
        // Rows of 32-bit pixels need no padding, so w * 4 is the exact row length. The callers
        // have checked that the buffer holds w * h * 4 bytes; nothing is checked again here.
        const BYTE* source = &p.pixels[static_cast<size_t>(sy) * w * 4];
        BYTE* target = out + static_cast<size_t>(y) * stride;
        for (int x = 0; x < nw; ++x)
            memcpy(target + static_cast<size_t>(x) * bytes, source + static_cast<size_t>(columns[x]) * 4,
                   static_cast<size_t>(bytes));
    }
}

}  // namespace cbct_print_text
}  // namespace

// DrawText measures by advance widths, which leave out ink that leans past the last character. The
// text is therefore walked line by line: the line whose ink reaches furthest right supplies the
// trailing correction, and the smallest leading A width of all lines the other. With a measured
// width of 100, lastC = -3 and smallestA = 1 the result is 104 wide.
CRect g_fnCalcTextRect(CDC* dc, CString text)
{
    if (text.IsEmpty() || dc == nullptr)
        return CRect(0, 0, 0, 0);
    HDC hdc = dc->m_hAttribDC;
    CRect measured(0, 0, 0, 0);
    ::DrawTextA(hdc, text, text.GetLength(), &measured, DT_CALCRECT | DT_NOPREFIX);

    int smallestA = INT_MAX;
    int lastC = 0;
    int widest = INT_MIN;
    const char* p = text;
    const char* end = p + text.GetLength();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        // A run of line break characters is skipped as one, so an empty run can only come up when
        // the text begins with a break.
        if (stop > p) {
            ABC first{}, last{};
            // Without the cast to unsigned, an ANSI character above 127 would be sign-extended
            // into a huge code.
            UINT a = static_cast<unsigned char>(p[0]);
            UINT c = static_cast<unsigned char>(stop[-1]);
            // The ABC call works for TrueType fonts only; with another font the widths count as
            // zero and DrawText's measure stands.
            if (!::GetCharABCWidthsA(hdc, a, a, &first))
                first = ABC{};
            if (!::GetCharABCWidthsA(hdc, c, c, &last))
                last = ABC{};
            CRect line(0, 0, 0, 0);
            ::DrawTextA(hdc, p, static_cast<int>(stop - p), &line, DT_CALCRECT | DT_NOPREFIX);
            smallestA = std::min(smallestA, first.abcA);
            // A negative C width means ink beyond the advance width, so subtracting it gives the
            // true reach. A line of 100 with C = -4 reaches 104 and wins over a line of 102 with C
            // = 1, which reaches 101.
            if (line.Width() - last.abcC > widest) {
                widest = line.Width() - last.abcC;
                lastC = last.abcC;
            }
        }
        p = stop;
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
    }
    // Still unset when the text holds nothing but line breaks.
    if (smallestA == INT_MAX)
        smallestA = 0;
    int lineGap = 0;
    // The first call only asks for the size, since the structure is followed by font name strings
    // of varying length. It answers 0 for a font that is not an outline font, and the line gap
    // then stays 0.
    UINT size = ::GetOutlineTextMetricsA(hdc, 0, nullptr);
    if (size >= sizeof(OUTLINETEXTMETRICA)) {
        std::vector<BYTE> block(size);
        auto* metrics = reinterpret_cast<OUTLINETEXTMETRICA*>(block.data());
        if (::GetOutlineTextMetricsA(hdc, size, metrics))
            lineGap = static_cast<int>(metrics->otmLineGap);
    }
    return CRect(measured.left, measured.top, measured.right + std::abs(lastC) + smallestA, measured.bottom + lineGap);
}

HGLOBAL g_fnCreateDropFiles(CString text)
{
    // The two extra bytes are the name's terminator and the empty name that ends a DROPFILES list;
    // GMEM_ZEROINIT supplies both. A text of 5 characters takes 20 + 5 + 2 = 27 bytes.
    const SIZE_T size = sizeof(DROPFILES) + static_cast<SIZE_T>(text.GetLength()) + 2;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr)
        return nullptr;
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    if (drop == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), static_cast<const char*>(text),
           static_cast<size_t>(text.GetLength()));
    ::GlobalUnlock(block);
    return block;
}

BOOL ReadDropFilesName(HGLOBAL block, CString* name)
{
    if (block == nullptr)
        return FALSE;
    // GlobalSize may report more than was asked for at allocation, so it serves only as the outer
    // limit; the name's real end is its terminator.
    const SIZE_T size = ::GlobalSize(block);
    if (size < sizeof(DROPFILES))
        return FALSE;
    const auto* bytes = static_cast<const char*>(::GlobalLock(block));
    if (bytes == nullptr)
        return FALSE;
    const auto* drop = reinterpret_cast<const DROPFILES*>(bytes);
    BOOL ok = FALSE;
    // The offset comes from whoever made the block: the name must start and
    // end inside it.
    if (!drop->fWide && drop->pFiles >= sizeof(DROPFILES) && drop->pFiles < size) {
        const char* start = bytes + drop->pFiles;
        // The terminator is looked for within the block before CString reads the name, because
        // that constructor runs on until it meets a zero. The name is left untouched when none is
        // found.
        const void* zero = memchr(start, 0, size - drop->pFiles);
        if (zero != nullptr) {
            *name = CString(start);
            ok = TRUE;
        }
    }
    ::GlobalUnlock(block);
    return ok;
}

// Both keys with their colon are 10 characters long, hence the offsets, and the extra 1 drops the
// backslash before the second key. In "RectIndex:3\PictIndex:12", a is 0 and b is 12, so Mid(10,
// 1) gives 3 and Mid(22) gives 12.
BOOL ParsePictureDragText(const CString& text, int* cell, int* picture)
{
    int a = text.Find("RectIndex");
    int b = text.Find("PictIndex");
    // The keys must come in this order without overlapping; otherwise neither output is written.
    if (a < 0 || b < 0 || b < a + 10)
        return FALSE;
    *cell = atoi(text.Mid(a + 10, b - 1 - (a + 10)));
    *picture = atoi(text.Mid(b + 10));
    return TRUE;
}

// Bit k of the mask selects item k, in ascending order: mask 5 gives items 0 and 2. The result has
// one line for each set bit among the lowest 25.
std::vector<CString> CBCT_PrintPicture::ContactLines(DWORD mask) const
{
    std::vector<CString> lines;
    for (int k = 0; k < 25; ++k) {
        if (!((mask >> k) & 1))
            continue;
        // An item beyond the end of infoLines counts as "---", so a picture with a short or empty
        // list still yields its lines. They come out as a space rather than being left out, which
        // keeps the same item on the same line from cell to cell.
        CString line = k < static_cast<int>(infoLines.size()) ? infoLines[static_cast<size_t>(k)] : CString("---");
        lines.push_back(line == "---" ? CString(" ") : line);
    }
    return lines;
}

// The page is counted from 0 and shown from 1: page 1 of 5 pages reads "2 / 5" under code 3. The
// slot indexes the record's arrays directly and must be below kPrintSlotCount.
CString HeaderFooterText(const CBCT_PrintLayoutData& record, int kind, int slot, int page, int pages)
{
    const int code = kind == kPrintKindIndex ? record.m_nIndexSlot[slot] : record.m_nContactSlot[slot];
    CString text;
    switch (code) {
    case 0:
        break;
    case 1: {
        CTime now = CTime::GetCurrentTime();
        text = CBCT_Calc::GetSystemFormatTime(&now, 1, 0);
        break;
    }
    case 2:
        text.Format("%d", page + 1);
        break;
    case 3:
        text.Format("%d / %d", page + 1, pages);
        break;
    default:
        // A code whose text is not in the slot's list shows nothing.
        if (const CString* stored = record.SlotText(kind, slot))
            text = *stored;
        break;
    }
    return text;
}

// A plain sheet with a rectangle 1000 wide and 800 high at the origin gives right 980 and bottom
// 784; a text 200 wide then moves the left edge to 780. A text wider than the cut rectangle leaves
// the left edge where it is.
CRect PhotoDateBox(CRect drawn, int textWidth, bool precut)
{
    const double f = precut ? 0.95 : 0.98;
    CRect box(drawn.left, drawn.top, static_cast<int>(drawn.left + f * drawn.Width()),
              static_cast<int>(drawn.top + f * drawn.Height()));
    if (box.right - box.left > textWidth)
        box.left = box.right - textWidth;
    return box;
}

// A picture with an empty size or too few pixels is left as it is. The turned picture is h wide
// and w high and is built in a second buffer, since writing in place would overwrite pixels still
// to be read.
void PrintTurnPicture(CBCT_PrintPicture* p, bool back)
{
    const int w = p->Width(), h = p->Height();
    if (w <= 0 || h <= 0 || p->pixels.size() < static_cast<size_t>(w) * h * 4)
        return;
    const bool topDown = p->info.bmiHeader.biHeight < 0;
    std::vector<BYTE> out(static_cast<size_t>(w) * h * 4, 0xFF);
    for (int y = 0; y < h; ++y) {
        // From here y counts from the top of the picture whichever way its rows are stored.
        const int sy = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            // For a picture 3 wide and 2 high, the top left pixel goes to column 1, row 0 (top
            // right) clockwise, and to column 0, row 2 (bottom left) with `back`.
            const int nx = back ? y : h - 1 - y;
            const int ny = back ? w - 1 - x : x;
            memcpy(&out[(static_cast<size_t>(ny) * h + nx) * 4], &p->pixels[(static_cast<size_t>(sy) * w + x) * 4], 4);
        }
    }
    p->pixels.swap(out);
    p->info.bmiHeader.biWidth = h;
    p->info.bmiHeader.biHeight = -w;
    p->info.bmiHeader.biSizeImage = 0;
}

void PrintResamplePicture(CBCT_PrintPicture* p, int nw, int nh)
{
    const int w = p->Width(), h = p->Height();
    if (w <= 0 || h <= 0 || nw <= 0 || nh <= 0 || p->pixels.size() < static_cast<size_t>(w) * h * 4)
        return;
    std::vector<BYTE> out(static_cast<size_t>(nw) * nh * 4);
    cbct_print_text::SampleNearestPixels(*p, nw, nh, 4, static_cast<size_t>(nw) * 4, out.data());
    p->pixels.swap(out);
    p->info.bmiHeader.biWidth = nw;
    p->info.bmiHeader.biHeight = -nh;
    // Zero is valid for BI_RGB and makes the size follow from the new dimensions; the old value
    // would no longer match.
    p->info.bmiHeader.biSizeImage = 0;
}

int DrawPrintPicture(CDC* dc, CRect drawn, const CBCT_PrintPicture& picture)
{
    HDC hdc = dc->GetSafeHdc();
    const int w = picture.Width(), h = picture.Height();
    // The rectangle's size in device pixels: the page is drawn in MM_TEXT,
    // but a page drawn on its own may come with another mapping.
    POINT corners[2] = {{drawn.left, drawn.top}, {drawn.right, drawn.bottom}};
    ::LPtoDP(hdc, corners, 2);
    // Each axis is limited on its own, so a picture is never enlarged here. One of 3000 x 2000 on
    // 1200 x 2400 device pixels is sampled to 1200 x 2000, and the device stretches the height.
    // The absolute value covers mappings whose y axis points up.
    const int tw = std::min(static_cast<int>(std::abs(corners[1].x - corners[0].x)), w);
    const int th = std::min(static_cast<int>(std::abs(corners[1].y - corners[0].y)), h);
    // A picture already in 24-bit rows (PrintPrepareForDrawing) goes as it is.
    const bool whole = picture.info.bmiHeader.biBitCount == 32 &&
                       picture.pixels.size() >= static_cast<size_t>(w) * h * 4;
    if (tw <= 0 || th <= 0 || !whole || (tw == w && th == h))
        return ::StretchDIBits(hdc, drawn.left, drawn.top, drawn.Width(), drawn.Height(), 0, 0, w, h,
                               picture.pixels.data(), &picture.info, DIB_RGB_COLORS, SRCCOPY);
    // Wine's PostScript driver, for one, encodes every byte it is given (an
    // ASCII85 line of 60 characters for every 16 pixels, each line two
    // writes to the spooler) and has 32-bit rows converted to 24-bit first:
    // a picture covering its cell at the printer's resolution costs it two
    // to three times the pixels the fitted rectangle prints.
    const size_t stride = (static_cast<size_t>(tw) * 3 + 3) & ~static_cast<size_t>(3);
    // DIB rows start on 4-byte boundaries: 5 pixels take 15 bytes and a stride of 16.
    std::vector<BYTE> rows(stride * th);
    cbct_print_text::SampleNearestPixels(picture, tw, th, 3, stride, rows.data());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = tw;
    info.bmiHeader.biHeight = -th;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return ::StretchDIBits(hdc, drawn.left, drawn.top, drawn.Width(), drawn.Height(), 0, 0, tw, th, rows.data(), &info,
                           DIB_RGB_COLORS, SRCCOPY);
}

// A picture smaller than the rectangle keeps its size and only changes format. Turning and
// resampling have to come before this call, as they read four bytes a pixel; a second call answers
// false because the picture is no longer 32-bit.
bool PrintPrepareForDrawing(CBCT_PrintPicture* picture, int w, int h)
{
    const int pw = picture->Width(), ph = picture->Height();
    const int tw = std::min(w, pw), th = std::min(h, ph);
    if (tw <= 0 || th <= 0 || picture->info.bmiHeader.biBitCount != 32 ||
        picture->pixels.size() < static_cast<size_t>(pw) * ph * 4)
        return false;
    const size_t stride = (static_cast<size_t>(tw) * 3 + 3) & ~static_cast<size_t>(3);
    std::vector<BYTE> rows(stride * th);
    cbct_print_text::SampleNearestPixels(*picture, tw, th, 3, stride, rows.data());
    picture->pixels.swap(rows);
    picture->info.bmiHeader.biWidth = tw;
    picture->info.bmiHeader.biHeight = -th;
    picture->info.bmiHeader.biBitCount = 24;
    picture->info.bmiHeader.biSizeImage = 0;
    return true;
}

bool PrintPictureFitsBand(const CBCT_PrintPicture& picture, CRect drawn)
{
    const BITMAPINFOHEADER& h = picture.info.bmiHeader;
    const int w = picture.Width(), ht = picture.Height();
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    // An exact size match lets PrintComposeBand copy rows straight across without scaling.
    return h.biBitCount == 24 && h.biCompression == BI_RGB && h.biHeight < 0 && w > 0 && w == drawn.Width() &&
           ht == drawn.Height() && picture.pixels.size() >= stride * ht;
}

bool PrintComposeBand(const std::vector<const CBCT_PrintPicture*>& pictures, const std::vector<CRect>& drawn,
                      CBCT_PrintBand* band)
{
    *band = CBCT_PrintBand();
    if (pictures.empty() || pictures.size() != drawn.size())
        return false;
    CRect area = drawn[0];
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i] == nullptr || !PrintPictureFitsBand(*pictures[i], drawn[i]))
            return false;
        area.UnionRect(area, drawn[i]);
    }
    // Two pictures 100 wide at left 0 and 110 make an area 210 wide with a stride of 632; the
    // second one starts 330 bytes into each row, after 10 white pixels.
    const int w = area.Width(), h = area.Height();
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    // White between the pictures: the clip keeps it off the page, and
    // the driver's run-length coding sends it in a few bytes.
    band->rows.assign(stride * h, 0xFF);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const CRect& r = drawn[i];
        const size_t from = (static_cast<size_t>(r.Width()) * 3 + 3) & ~static_cast<size_t>(3);
        // Only the pixel bytes are copied, not the source row's padding, which would spill up to 3
        // bytes into whatever lies to the right.
        const size_t bytes = static_cast<size_t>(r.Width()) * 3;
        for (int y = 0; y < r.Height(); ++y)
            memcpy(&band->rows[stride * (r.top - area.top + y) + static_cast<size_t>(r.left - area.left) * 3],
                   &pictures[i]->pixels[from * y], bytes);
    }
    band->area = area;
    band->pictures = drawn;
    BITMAPINFOHEADER& header = band->info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = w;
    header.biHeight = -h;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    return true;
}

bool DrawPrintBand(CDC* dc, const CBCT_PrintBand& band)
{
    HDC hdc = dc->GetSafeHdc();
    const int w = band.area.Width(), h = band.area.Height();
    if (w <= 0 || h <= 0 || band.pictures.empty())
        return false;
    POINT corners[2] = {{band.area.left, band.area.top}, {band.area.right, band.area.bottom}};
    ::LPtoDP(hdc, corners, 2);
    // The signed comparison also turns away mirrored axes, so only a mapping that shifts the
    // origin gets through. The fixed offset below is then enough to convert each rectangle.
    if (corners[1].x - corners[0].x != w || corners[1].y - corners[0].y != h)
        return false;
    // The clip region is in device coordinates.
    const POINT shift = {corners[0].x - band.area.left, corners[0].y - band.area.top};
    // Both regions must exist beforehand: CombineRgn and GetClipRgn write into regions they are
    // given. The first starts empty and gathers the pictures' rectangles.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    HRGN previous = ::CreateRectRgn(0, 0, 0, 0);
    if (region == nullptr || previous == nullptr) {
        if (region != nullptr)
            ::DeleteObject(region);
        if (previous != nullptr)
            ::DeleteObject(previous);
        return false;
    }
    for (const CRect& r : band.pictures) {
        HRGN one = ::CreateRectRgn(r.left + shift.x, r.top + shift.y, r.right + shift.x, r.bottom + shift.y);
        if (one != nullptr) {
            ::CombineRgn(region, region, one, RGN_OR);
            ::DeleteObject(one);
        }
    }
    // GetClipRgn answers 1 only when the context has a clip of its own. Just then is the new
    // region cut down to it and `previous` selected again afterwards; otherwise a null region
    // takes the clip away.
    const int had = ::GetClipRgn(hdc, previous);
    if (had == 1)
        ::CombineRgn(region, region, previous, RGN_AND);
    ::SelectClipRgn(hdc, region);
    const int lines = ::StretchDIBits(hdc, band.area.left, band.area.top, w, h, 0, 0, w, h, band.rows.data(),
                                      &band.info, DIB_RGB_COLORS, SRCCOPY);
    ::SelectClipRgn(hdc, had == 1 ? previous : nullptr);
    ::DeleteObject(region);
    ::DeleteObject(previous);
    return lines > 0;
}

// The scope keeps the bare DC handle, so the DC has to outlive it. Scopes on one DC must end in
// reverse order, since each puts back what it found.
CBCT_PrintTextScope::CBCT_PrintTextScope(CDC* dc, const LOGFONTA& font, COLORREF colour) : m_dc(dc->GetSafeHdc())
{
    m_font.CreatePointFontIndirect(&font, nullptr);
    m_previousFont = ::SelectObject(m_dc, m_font.GetSafeHandle());
    m_previousColour = ::SetTextColor(m_dc, colour);
    m_previousMode = ::SetBkMode(m_dc, TRANSPARENT);
}

// This body runs before m_font is destroyed, so the font is already out of the DC when it is
// deleted.
CBCT_PrintTextScope::~CBCT_PrintTextScope()
{
    ::SetBkMode(m_dc, m_previousMode);
    ::SetTextColor(m_dc, m_previousColour);
    ::SelectObject(m_dc, m_previousFont);
}

// Expects a transparent background mode, or the second text would paint over its shadow. The DC is
// left with `colour` as its text colour.
void DrawPhotoDate(CDC* dc, const CString& text, CRect drawn, bool precut, bool shadow, int shadowStep, COLORREF colour)
{
    HDC hdc = dc->GetSafeHdc();
    CRect box = PhotoDateBox(drawn, g_fnCalcTextRect(dc, text).Width(), precut);
    ::SetTextColor(hdc, RGB(0, 0, 0));
    if (shadow) {
        CRect b = box;
        ::DrawTextA(hdc, text, text.GetLength(), &b, DT_SINGLELINE | DT_BOTTOM);
        // The text is aligned left and to the bottom, so moving these two edges shifts it whole: a
        // step of 3 puts it 3 units left of and 3 above its shadow.
        box.left -= shadowStep;
        box.bottom -= shadowStep;
    }
    ::SetTextColor(hdc, colour);
    ::DrawTextA(hdc, text, text.GetLength(), &box, DT_SINGLELINE | DT_BOTTOM);
}

// With no positive pitch the lines would not advance down the box, so nothing is drawn.
void DrawContactLines(CDC* dc, const std::vector<CString>& lines, CRect box, int h, bool below)
{
    if (h <= 0)
        return;
    const int k = static_cast<int>(lines.size());
    int y = box.top;
    // Four lines at a pitch of 20 in a box 100 high start 10 below its top. A block taller than
    // the box starts at the top, so that the first lines are the ones kept.
    if (!below && k * h <= box.Height())
        y = box.top + (box.Height() - k * h) / 2;
    for (const CString& line : lines) {
        // Only whole lines are drawn; the first that would cross the bottom edge ends the list.
        if (y + h > box.bottom)
            break;
        CRect r(box.left, y, box.right, y + h);
        ::DrawTextA(dc->GetSafeHdc(), line, line.GetLength(), &r,
                    (below ? DT_CENTER : 0) | DT_END_ELLIPSIS | DT_NOPREFIX);
        y += h;
    }
}

// Slots 0 to 2 are the header's left, centre and right items and 3 to 5 the footer's, so slot / 3
// gives the line and slot % 3 the position. Both left items are measured before anything is drawn,
// because the others are placed against them.
void DrawHeaderFooterItems(CDC* dc, const CBCT_PrintLayoutData& record, int kind, CRect area, int page, int pages)
{
    // Where the left-hand item of the line (header or footer) ends: the
    // other items of its line keep clear of it, so that a wide item never
    // runs over it (a page number under a long right-hand text).
    int leftEnd[2] = {area.left, area.left};
    for (int line = 0; line < 2; ++line) {
        const CString left = HeaderFooterText(record, kind, line * 3, page, pages);
        // The width of two spaces in the current font serves as the gap after a left item. An
        // empty left item reserves nothing.
        SIZE space = {0, 0};
        ::GetTextExtentPoint32A(dc->GetSafeHdc(), "  ", 2, &space);
        if (!left.IsEmpty())
            leftEnd[line] = area.left + g_fnCalcTextRect(dc, left).Width() + space.cx;
    }
    for (int slot = 0; slot < kPrintSlotCount; ++slot) {
        CString text = HeaderFooterText(record, kind, slot, page, pages);
        if (text.IsEmpty())
            continue;
        UINT flags = DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX | (slot >= 3 ? DT_BOTTOM : 0);
        CRect box = area;
        const int clearOf = leftEnd[slot / 3];
        const int w = g_fnCalcTextRect(dc, text).Width();
        if (slot % 3 == 1) {
            flags |= DT_CENTER;
            // Centred on the area unless that runs over the left item: then
            // it starts after it, cut where the area ends.
            if (area.left + (area.Width() - w) / 2 < clearOf) {
                // In an area from 0 to 1000 a text 200 wide would start at 400; if the left item
                // ends at 450 it starts there instead. DT_NOCLIP has to go as well, or the text
                // could run past the box.
                box.left = clearOf;
                flags = (flags & ~DT_CENTER) | DT_END_ELLIPSIS;
                flags &= ~DT_NOCLIP;
            }
        }
        if (slot % 3 == 2) {
            // Right-hand items end at the area's right edge; one wider than
            // the room after the left item starts there and is cut.
            if (box.right - w >= clearOf) {
                // With the area ending at 1000 and clearOf at 600, a text 300 wide starts at 700,
                // while one 500 wide starts at 600 and ends in an ellipsis.
                box.left = box.right - w;
            } else {
                box.left = clearOf;
                flags |= DT_END_ELLIPSIS;
                flags &= ~DT_NOCLIP;
            }
        }
        ::DrawTextA(dc->GetSafeHdc(), text, text.GetLength(), &box, flags);
    }
}
