// Static helpers of the Windows layer.
#include "OvkYBase.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "OvkZString.h"
#include "Win32Handles.h"

namespace {
namespace ovky_base {

const COLORREF kButtonFaceColor = 0xFF000000;

// Double to int for rectangle sizes: truncated toward zero and held inside
// the int range (a very wide source over a tall destination can exceed it).
int TruncToInt(double v)
{
    // Only a NaN differs from itself; converting one to int is undefined, so it becomes 0 first.
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

RECT MakeRect(int l, int t, int r, int b)
{
    RECT rc = {l, t, r, b};
    return rc;
}

// A font copied from the context's current one with the call's face, height,
// weight and character set; null when it cannot be made (the context's own
// font then stays).
HFONT CreateCallFont(HDC dc, int height, int weight, const char* faceName, int charSet)
{
    LOGFONTA lf;
    memset(&lf, 0, sizeof lf);
    HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
    // GetObjectA returning 0 means there is nothing to copy, so the description starts from zeros,
    // which leave the unset fields to the font mapper's defaults.
    if (!current || GetObjectA(current, sizeof lf, &lf) == 0)
        memset(&lf, 0, sizeof lf);
    if (faceName)
        lstrcpynA(lf.lfFaceName, faceName, LF_FACESIZE);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    // A width of 0 lets the font mapper pick one that suits the new height; the copied width
    // belonged to the old height.
    lf.lfWidth = 0;
    lf.lfQuality = PROOF_QUALITY;
    // -1 keeps the character set of the font that was copied.
    if (charSet != -1)
        lf.lfCharSet = static_cast<BYTE>(charSet);
    return CreateFontIndirectA(&lf);
}

// The background colour a call names, with the button-face marker resolved.
COLORREF CallBkColor(COLORREF bk)
{
    return bk == kButtonFaceColor ? GetSysColor(COLOR_BTNFACE) : bk;
}

}  // namespace ovky_base
}  // namespace

bool OvkYBase::IsWindowsNT()
{
    // A race only computes the answer twice.
    static std::atomic<char> known{0};
    static std::atomic<char> isNT{0};
    if (!known.load(std::memory_order_acquire)) {
        // The top bit of GetVersion is clear on the NT family. The answer is stored before known
        // is released, so a thread that sees known set also sees the right isNT.
        isNT.store((GetVersion() & 0x80000000u) == 0 ? 1 : 0, std::memory_order_relaxed);
        known.store(1, std::memory_order_release);
    }
    return isNT.load(std::memory_order_relaxed) != 0;
}

void OvkYBase::DiscardInput(HWND window)
{
    MSG msg;
    // Each call takes one message off the queue, so the loop runs until none is left. Mouse button
    // messages lie outside both ranges and stay queued.
    while (PeekMessageA(&msg, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    while (PeekMessageA(&msg, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

CString OvkYBase::MakeLower(const char* text)
{
    std::string copy(text ? text : "");
    // For an empty string copy[0] is the terminator, so the address is valid and the conversion
    // has a string to work on in place.
    OvkZMbcs::MakeLower(&copy[0]);
    return CString(copy.c_str());
}

CString OvkYBase::MakeUpper(const char* text)
{
    std::string copy(text ? text : "");
    OvkZMbcs::MakeUpper(&copy[0]);
    return CString(copy.c_str());
}

// Reads comma-separated numbers up to count and returns how many were stored; the remaining values
// are left untouched. A field that is no number counts as 0, so "10,,x,7" gives 10, 0, 0, 7, while
// the end of the text after a last comma adds nothing: "5," gives one value.
int OvkYBase::ParseIntList(const char* text, int* values, int count)
{
    if (!text || !values)
        return 0;
    int read = 0;
    const char* p = text;
    while (read < count && *p) {
        values[read++] = atoi(p);
        const char* comma = strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return read;
}

POINT OvkYBase::StringToPoint(const char* text)
{
    // Preset to zero because a short text fills only some of the values: "12" becomes the point
    // (12, 0).
    int v[2] = {0, 0};
    ParseIntList(text, v, 2);
    POINT pt = {v[0], v[1]};
    return pt;
}

RECT OvkYBase::GetFitRect(const RECT& source, const RECT& dest)
{
    return GetFitRect(source.right - source.left, source.bottom - source.top, dest.left, dest.top, dest.right,
                      dest.bottom);
}

// The largest rectangle with the source's proportions that fits inside the destination, centred
// along the side with room to spare. A 400 x 200 source in (0, 0, 100, 100) has ratio 2 against 1,
// so the height becomes 100 / 2 = 50 and the result is (0, 25, 100, 75). An empty source gives an
// empty rectangle at the origin.
RECT OvkYBase::GetFitRect(int srcW, int srcH, int left, int top, int right, int bottom)
{
    using namespace ovky_base;
    if (srcW <= 0 || srcH <= 0)
        return MakeRect(0, 0, 0, 0);
    int dw = right - left;
    int dh = bottom - top;
    double e = static_cast<double>(srcW) / srcH;
    double g = static_cast<double>(dw) / dh;
    if (e > g) {
        int h = TruncToInt(dw / e);
        int t = top + (dh - h) / 2;
        return MakeRect(left, t, left + dw, t + h);
    }
    if (e < g) {
        int w = TruncToInt(e * dh);
        int l = left + (dw - w) / 2;
        return MakeRect(l, top, l + w, top + dh);
    }
    return MakeRect(left, top, right, bottom);
}

RECT OvkYBase::GetFitRect(int srcW, int srcH, int destW, int destH)
{
    return GetFitRect(srcW, srcH, 0, 0, destW, destH);
}

// The counterpart of GetFitRect: the smallest rectangle with the source's proportions that covers
// the destination, so it may reach outside it. The destination comes first here, the source
// second. A 400 x 200 source over (0, 0, 100, 100) gets the width 2 * 100 = 200 and the left edge
// (100 - 200) / 2 = -50, which makes (-50, 0, 150, 100).
RECT OvkYBase::GetCoverRect(const RECT& dest, const RECT& source)
{
    using namespace ovky_base;
    int sw = source.right - source.left;
    int sh = source.bottom - source.top;
    if (sw <= 0 || sh <= 0)
        return MakeRect(0, 0, 0, 0);
    int dw = dest.right - dest.left;
    int dh = dest.bottom - dest.top;
    double e = static_cast<double>(sw) / sh;
    double g = static_cast<double>(dw) / dh;
    if (e < g) {
        int h = TruncToInt(dw / e);
        int t = dest.top + (dh - h) / 2;
        return MakeRect(dest.left, t, dest.left + dw, t + h);
    }
    if (e > g) {
        int w = TruncToInt(e * dh);
        int l = dest.left + (dw - w) / 2;
        return MakeRect(l, dest.top, l + w, dest.top + dh);
    }
    return dest;
}

void OvkYBase::DrawTextAt(HDC dc, int x, int y, const char* text, COLORREF textColor, int height, int weight,
                          int bkMode, const char* faceName, COLORREF bkColor, int charSet)
{
    if (!dc || !text)
        return;
    // Keep the font declared before the selection: locals are destroyed in reverse order, so the
    // selection ends first, and GDI wants a font out of the context before it is deleted.
    win32::GdiObject<HFONT> font(ovky_base::CreateCallFont(dc, height, weight, faceName, charSet));
    win32::SelectedObject selected(dc, font.get());
    win32::TextColors colors(dc, textColor, bkMode, ovky_base::CallBkColor(bkColor));
    TextOutA(dc, x, y, text, static_cast<int>(strlen(text)));
}

void OvkYBase::DrawTextInRect(HDC dc, const RECT& rect, const char* text, COLORREF textColor, int height, int weight,
                              int bkMode, UINT format, const char* faceName, COLORREF bkColor, int charSet)
{
    if (!dc || !text)
        return;
    win32::GdiObject<HFONT> font(ovky_base::CreateCallFont(dc, height, weight, faceName, charSet));
    win32::SelectedObject selected(dc, font.get());
    win32::TextColors colors(dc, textColor, bkMode, ovky_base::CallBkColor(bkColor));
    // DrawTextA writes to its rectangle when format holds DT_CALCRECT, so it gets a copy and the
    // caller's stays as it was.
    RECT r = rect;
    DrawTextA(dc, text, -1, &r, format);
}

int OvkYBase::GetTextWidth(HDC dc, const char* text, int height, const char* faceName)
{
    if (!dc || !text)
        return 0;
    win32::GdiObject<HFONT> font(ovky_base::CreateCallFont(dc, height, FW_NORMAL, faceName, -1));
    win32::SelectedObject selected(dc, font.get());
    RECT r = {0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only extends r to the text's size; starting from zeros, the
    // right edge is the width.
    DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
    return r.right - r.left;
}

bool OvkYBase::GetMetafileBounds(HENHMETAFILE metafile, RECT* bounds)
{
    if (!metafile || !bounds)
        return false;
    ENHMETAHEADER header;
    memset(&header, 0, sizeof header);
    // On failure bounds is left unchanged. On success the rectangle is in device units, and its
    // right and bottom edges are themselves part of the picture.
    if (GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0)
        return false;
    *bounds = ovky_base::MakeRect(header.rclBounds.left, header.rclBounds.top, header.rclBounds.right,
                                  header.rclBounds.bottom);
    return true;
}
