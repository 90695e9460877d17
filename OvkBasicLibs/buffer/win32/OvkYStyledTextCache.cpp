// Styled text rendered into an enhanced metafile and cached.
#include "OvkYStyledTextCache.h"

#include <string.h>

#include <atomic>

#include "OvkYBase.h"
#include "OvkYTextPath.h"
#include "Win32Handles.h"

namespace {
namespace ovky_styled_text_cache {

// Process-wide switch read by MakeLogFont. It goes from 0 to 1 and is not set back.
std::atomic<char> g_sizeAsGiven{0};

// The style's colour components are red, green and blue in that order.
COLORREF StyleColor(const OvkZTextStyle& style)
{
    return RGB(style.GetValue1() & 0xFF, style.GetValue2() & 0xFF, style.GetValue3() & 0xFF);
}

// The cast drops the fraction: 15 at scale 1.5 is 22.5 and becomes 22. At exactly 1.0 the value
// skips floating point.
int Scaled(int v, double scale)
{
    return scale == 1.0 ? v : static_cast<int>(v * scale);
}

}  // namespace ovky_styled_text_cache
}  // namespace

void OvkYSetStyledTextSizeAsGiven()
{
    using namespace ovky_styled_text_cache;
    g_sizeAsGiven.store(1);
}

bool OvkYIsStyledTextSizeAsGiven()
{
    using namespace ovky_styled_text_cache;
    return g_sizeAsGiven.load() != 0;
}

// The height returned here is the ascent, the part above the baseline; GetExtent gives the full
// height of the box. Both rebuild on a mismatch, and if the build fails they return the zero size
// left by Clear.
SIZE OvkYStyledTextCache::GetSize(const char* text, const OvkZTextStyle& style, bool vertical, double scale)
{
    if (!Matches(text, style, vertical, scale))
        Build(text, style, vertical, scale);
    return m_size;
}

SIZE OvkYStyledTextCache::GetExtent(const char* text, const OvkZTextStyle& style, bool vertical, double scale)
{
    if (!Matches(text, style, vertical, scale))
        Build(text, style, vertical, scale);
    return m_extent;
}

// Renders first and stores the key and the handle last. A failure part way leaves the cache empty,
// so Matches refuses it and the next request tries again.
bool OvkYStyledTextCache::Build(const char* text, const OvkZTextStyle& style, bool vertical, double scale)
{
    using namespace ovky_styled_text_cache;
    Clear();
    ++m_renders;
    // Stays 0 if the drawing cannot create its memory context, since it then returns before
    // writing the ascent.
    int ascent = 0;
    HENHMETAFILE metafile = RenderToMetafile(text, style, &ascent, vertical);
    if (!metafile)
        return false;
    RECT bounds;
    if (!OvkYBase::GetMetafileBounds(metafile, &bounds)) {
        // The cache does not own the handle yet, so it has to be deleted here.
        DeleteEnhMetaFile(metafile);
        return false;
    }
    // The drawing marks the corners of its box, so the bounds are the box:
    // right - left is its width.
    int width = bounds.right - bounds.left;
    int height = bounds.bottom - bounds.top;
    // The metafile is recorded unscaled; scale affects the reported sizes alone. A box 120 wide
    // and 30 high with ascent 24 at scale 1.5 gives m_size 180 by 36 and m_extent 180 by 45.
    m_size.cx = Scaled(width, scale);
    m_size.cy = Scaled(ascent, scale);
    m_extent.cx = m_size.cx;
    m_extent.cy = Scaled(height, scale);
    // Null and empty text both leave m_text unset, which Matches reads as an empty string.
    if (text && *text)
        m_text.reset(new OvkZString(text));
    m_style.reset(new OvkZTextStyle(style));
    m_vertical = vertical;
    m_scale = scale;
    m_metafile = metafile;
    return true;
}

// The vertical flag and scale may keep old values, because Matches rejects a cache without a
// metafile before it looks at them.
void OvkYStyledTextCache::Clear()
{
    m_text.reset();
    m_style.reset();
    if (m_metafile)
        DeleteEnhMetaFile(m_metafile);
    m_metafile = nullptr;
    m_size.cx = m_size.cy = 0;
    m_extent.cx = m_extent.cy = 0;
}

void OvkYStyledTextCache::MakeLogFont(const OvkZTextStyle& style, LOGFONTA* out, bool vertical)
{
    if (!out)
        return;
    memset(out, 0, sizeof *out);
    // The display's current font supplies the starting values. After the assignments below,
    // lfOrientation and lfStrikeOut are what remains of it.
    win32::CreatedDC display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    if (display) {
        HGDIOBJ current = GetCurrentObject(display.get(), OBJ_FONT);
        if (!current || GetObjectA(current, sizeof *out, out) == 0)
            memset(out, 0, sizeof *out);
    }
    char face[LF_FACESIZE];
    if (vertical) {
        // The '@' uses one of the LF_FACESIZE bytes, so a vertical face name is cut after 30
        // characters instead of 31.
        face[0] = '@';  // the vertical form of the font
        lstrcpynA(face + 1, style.GetFaceName(), LF_FACESIZE - 1);
    } else {
        lstrcpynA(face, style.GetFaceName(), LF_FACESIZE);
    }
    lstrcpynA(out->lfFaceName, face, LF_FACESIZE);
    // Without the switch a size unit is ten logical units: size 12 gives a height of 120, with the
    // switch 12.
    out->lfHeight = OvkYIsStyledTextSizeAsGiven() ? style.GetSize() : style.GetSize() * 10;
    out->lfWidth = 0;
    out->lfEscapement = 0;
    out->lfWeight = style.IsBold() ? FW_BOLD : FW_NORMAL;
    out->lfItalic = style.IsItalic() ? 1 : 0;
    out->lfUnderline = style.IsUnderline() ? 1 : 0;
    out->lfCharSet = DEFAULT_CHARSET;
    out->lfOutPrecision = 0;
    out->lfClipPrecision = 0;
    out->lfQuality = 0;
    out->lfPitchAndFamily = 0;
}

// The caller owns the returned handle. It is null when no recording context could be created.
HENHMETAFILE OvkYStyledTextCache::RenderToMetafile(const char* text, const OvkZTextStyle& style, int* ascent,
                                                   bool vertical)
{
    LOGFONTA lf;
    MakeLogFont(style, &lf, vertical);
    win32::GdiObject<HFONT> font(CreateFontIndirectA(&lf));
    COLORREF color = ovky_styled_text_cache::StyleColor(style);
    win32::GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, color));
    win32::GdiObject<HBRUSH> brush(CreateSolidBrush(color));
    win32::CreatedDC reference(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    HDC recorder = CreateEnhMetaFileA(reference.get(), nullptr, nullptr, nullptr);
    HENHMETAFILE metafile = nullptr;
    if (recorder) {
        OvkYDrawTextAsPath(recorder, text, font.get(), pen.get(), brush.get(), nullptr, vertical ? 90.0 : 0.0, nullptr,
                           ascent);
        // Closing ends the recording and frees the recorder context, so the pen and brush are no
        // longer in use there when their owners delete them on return.
        metafile = CloseEnhMetaFile(recorder);
    }
    return metafile;
}

// The scale is compared exactly, so even a tiny difference causes a new rendering.
bool OvkYStyledTextCache::Matches(const char* text, const OvkZTextStyle& style, bool vertical, double scale) const
{
    if (!m_metafile || !m_style)
        return false;
    const char* cached = m_text ? static_cast<const char*>(*m_text) : "";
    return strcmp(cached, text ? text : "") == 0 && *m_style == style && m_vertical == vertical && m_scale == scale;
}
