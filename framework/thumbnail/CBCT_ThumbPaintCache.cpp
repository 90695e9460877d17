// The grid's stamp bitmaps and fonts kept between paints.
#include "CBCT_ThumbPaintCache.h"

#include "OvkZTccb.h"

#include <string.h>

#include <algorithm>

// Paints are numbered by m_serial and the age of an entry is the difference of two such numbers,
// unsigned, so it stays right when the counter wraps. An entry last used in paint 10 survives
// paints 11 to 14 and goes at the start of paint 15, where the difference is 5.
void CBCT_ThumbPaintCache::BeginPaint()
{
    ++m_serial;
    // Counted down, since erase moves the later elements forward: the indexes still to be visited
    // keep their elements.
    for (size_t i = m_stamps.size(); i-- > 0;) {
        if (m_serial - m_stamps[i].checked > kKeepPaints) {
            Free(&m_stamps[i]);
            m_stamps.erase(m_stamps.begin() + i);
        }
    }
    for (size_t i = m_icons.size(); i-- > 0;) {
        if (m_serial - m_icons[i].stamp.checked > kKeepPaints) {
            Free(&m_icons[i].stamp);
            m_icons.erase(m_icons.begin() + i);
        }
    }
    for (size_t i = m_fonts.size(); i-- > 0;) {
        if (m_serial - m_fonts[i].used > kKeepPaints) {
            DeleteObject(m_fonts[i].font);
            m_fonts.erase(m_fonts.begin() + i);
        }
    }
}

// The buffer's own rectangle gives only its size; visible comes out in dc's coordinates. A 100 x
// 80 buffer at (10, 20) under the clip {50, 0, 200, 60} gives {50, 20, 110, 60}.
bool CBCT_StampVisible(OvkZTccb* tccb, int x, int y, const RECT& clip, RECT* visible)
{
    if (tccb == nullptr || tccb->GetPixelSize() != 4)
        return false;
    const OvkZRect r = tccb->GetRect();
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0)
        return false;
    const RECT target = {x, y, x + w, y + h};
    return IntersectRect(visible, &target, &clip) != FALSE;
}

// The visibility test comes before Find, so a stamp wholly outside the clip costs no pixel read
// and makes no entry. It also assures Find of a non-null buffer with a positive size and four
// bytes a pixel.
void CBCT_ThumbPaintCache::Stamp(HDC dc, OvkZTccb* tccb, int x, int y, const RECT& clip)
{
    RECT visible;
    if (dc == nullptr || !CBCT_StampVisible(tccb, x, y, clip, &visible))
        return;
    StampEntry* entry = Find(tccb);
    if (entry == nullptr)
        return;
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const int vw = visible.right - visible.left, vh = visible.bottom - visible.top;
    // Source and target have the same size, so nothing is stretched; the source starts where the
    // clip cuts in. With x = 10 and visible.left = 50 the copy begins at column 40 of the bitmap.
    GdiAlphaBlend(dc, visible.left, visible.top, vw, vh, entry->dc, visible.left - x, visible.top - y, vw, vh, blend);
}

// The pointer returned points into m_stamps and holds only until the next insert or erase there;
// Stamp uses it at once and does not keep it.
CBCT_ThumbPaintCache::StampEntry* CBCT_ThumbPaintCache::Find(OvkZTccb* tccb)
{
    const OvkZRect r = tccb->GetRect();
    const int w = r.Width(), h = r.Height();
    auto found = std::find_if(m_stamps.begin(), m_stamps.end(),
                              [tccb](const StampEntry& e) { return e.source == tccb; });
    // Already compared in this paint: further stamps of the same buffer skip the read and the
    // compare. Pixels changed in the middle of a paint therefore show at the next one.
    if (found != m_stamps.end() && found->checked == m_serial)
        return &*found;
    // Read once a paint: the same pixels keep the bitmap made from them.
    m_scratch.resize(static_cast<size_t>(w) * h);
    // A result other than 0 counts as a failed read. The old entry is dropped with it, so no
    // outdated picture is stamped in its place.
    if (tccb->ReadRect(r, OvkZRect(0, 0, w, h), m_scratch.data(), OvkZArraySize(w, h)) != 0) {
        if (found != m_stamps.end()) {
            Free(&*found);
            m_stamps.erase(found);
        }
        return nullptr;
    }
    // The sizes are compared before the bytes: equal sizes mean equal pixel counts, which keeps
    // memcmp inside both vectors. They also tell a 20 x 10 buffer from a 10 x 20 one holding the
    // same bytes.
    if (found != m_stamps.end() && found->width == w && found->height == h &&
        memcmp(found->pixels.data(), m_scratch.data(), m_scratch.size() * 4) == 0) {
        found->checked = m_serial;
        return &*found;
    }
    if (found == m_stamps.end()) {
        // The entry with the lowest paint number makes room before the new one is added, so the
        // list never grows past kMaxStamps.
        if (m_stamps.size() >= kMaxStamps) {
            auto oldest = std::min_element(
                m_stamps.begin(), m_stamps.end(),
                [](const StampEntry& a, const StampEntry& b) { return a.checked < b.checked; });
            Free(&*oldest);
            m_stamps.erase(oldest);
        }
        m_stamps.emplace_back();
        // Taken anew because emplace_back may have moved the elements and made the old iterator
        // invalid.
        found = m_stamps.end() - 1;
        found->source = tccb;
    } else {
        // The old section and DC go even when the size is unchanged; Build overwrites the handles
        // without freeing them.
        Free(&*found);
    }
    found->width = w;
    found->height = h;
    // A swap instead of a copy: the entry gets the pixels just read, and m_scratch gets the
    // entry's former buffer to use for the next read.
    found->pixels.swap(m_scratch);
    found->checked = m_serial;
    // On failure the entry may hold a section without a DC, or both. Free copes with either, and
    // the erase keeps half-made entries out of the list.
    if (!Build(&*found, &CBCT_PremultiplyForBlend)) {
        Free(&*found);
        m_stamps.erase(found);
        return nullptr;
    }
    return &*found;
}

// Expects the entry's handles to be freed and pixels to hold width x height values. On false it
// leaves what it has made in the entry for the caller to pass to Free.
bool CBCT_ThumbPaintCache::Build(StampEntry* entry, uint32_t (*premultiply)(uint32_t))
{
    void* bits = nullptr;
    entry->section = CBCT_TopDownSection(nullptr, entry->width, entry->height, 32, &bits);
    if (entry->section == nullptr)
        return false;
    // Rows of 32-bit pixels need no padding, so the section can be filled as one run, in the same
    // top-down order as pixels.
    uint32_t* out = static_cast<uint32_t*>(bits);
    for (size_t i = 0; i < entry->pixels.size(); ++i)
        out[i] = premultiply(entry->pixels[i]);
    GdiFlush();
    entry->dc = CreateCompatibleDC(nullptr);
    if (entry->dc == nullptr)
        return false;
    // The DC's first bitmap is remembered because Free has to select it back: a bitmap still
    // selected into a DC cannot be deleted.
    entry->old = SelectObject(entry->dc, entry->section);
    return entry->old != nullptr;
}

// The order matters: the section is selected out, then the DC deleted, then the section. The
// handles are nulled at the end, so a second call does nothing; the entry itself stays in its
// list.
void CBCT_ThumbPaintCache::Free(StampEntry* entry)
{
    if (entry->dc != nullptr) {
        if (entry->old != nullptr)
            SelectObject(entry->dc, entry->old);
        DeleteDC(entry->dc);
    }
    if (entry->section != nullptr)
        DeleteObject(entry->section);
    entry->dc = nullptr;
    entry->old = nullptr;
    entry->section = nullptr;
}

// The font belongs to the cache, so the caller must neither delete it nor keep it for later
// paints: it may go at a BeginPaint or when another face needs its place.
HFONT CBCT_ThumbPaintCache::Font(const LOGFONTA& face)
{
    // The face name counts up to its end only: what follows the zero is
    // whatever the caller's buffer held.
    auto same = [&face](const FontEntry& e) {
        // The bytes before the face name are compared raw, the name by strncmp. Case counts there:
        // "Arial" and "arial" become two entries.
        return memcmp(&e.face, &face, offsetof(LOGFONTA, lfFaceName)) == 0 &&
               strncmp(e.face.lfFaceName, face.lfFaceName, LF_FACESIZE) == 0;
    };
    auto found = std::find_if(m_fonts.begin(), m_fonts.end(), same);
    if (found != m_fonts.end()) {
        found->used = m_serial;
        return found->font;
    }
    // Made before anything is evicted, so a failure leaves the kept fonts as they were.
    HFONT font = CreateFontIndirectA(&face);
    if (font == nullptr)
        return nullptr;
    if (m_fonts.size() >= kMaxFonts) {
        auto oldest = std::min_element(m_fonts.begin(), m_fonts.end(),
                                       [](const FontEntry& a, const FontEntry& b) { return a.used < b.used; });
        DeleteObject(oldest->font);
        m_fonts.erase(oldest);
    }
    FontEntry entry;
    entry.face = face;
    entry.font = font;
    entry.used = m_serial;
    m_fonts.push_back(entry);
    return font;
}

// GetIconInfo hands out bitmaps the caller must delete, so after it succeeds each path runs down
// to the two DeleteObject calls at the end.
bool CBCT_ThumbPaintCache::ReadIcon(HICON icon, int* width, int* height, std::vector<uint32_t>* pixels)
{
    ICONINFO info = {};
    if (icon == nullptr || !GetIconInfo(icon, &info))
        return false;
    bool ok = false;
    BITMAP bm = {};
    if (info.hbmColor != nullptr && GetObjectA(info.hbmColor, sizeof bm, &bm) == sizeof bm && bm.bmBitsPixel == 32 &&
        bm.bmWidth > 0 && bm.bmHeight > 0) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = bm.bmWidth;
        // A negative height asks for the rows from the top down, the order Build writes them in.
        bi.bmiHeader.biHeight = -bm.bmHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        pixels->resize(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
        HDC screen = GetDC(nullptr);
        // GetDIBits returns the number of rows copied; fewer than the full height counts as a
        // failure.
        ok = screen != nullptr &&
             GetDIBits(screen, info.hbmColor, 0, bm.bmHeight, pixels->data(), &bi, DIB_RGB_COLORS) == bm.bmHeight;
        if (screen != nullptr)
            ReleaseDC(nullptr, screen);
        // Without any alpha the mask decides what shows: not this path.
        ok = ok && std::any_of(pixels->begin(), pixels->end(), [](uint32_t p) { return (p >> 24) != 0; });
        *width = bm.bmWidth;
        *height = bm.bmHeight;
    }
    if (info.hbmColor != nullptr)
        DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr)
        DeleteObject(info.hbmMask);
    return ok;
}

bool CBCT_ThumbPaintCache::Icon(HDC dc, HICON icon, int x, int y, int width, int height)
{
    if (dc == nullptr || icon == nullptr)
        return false;
    auto found = std::find_if(m_icons.begin(), m_icons.end(), [icon](const IconEntry& e) { return e.icon == icon; });
    // As in Find, the icon is read once a paint. The pixel compare also catches a handle value
    // that has come back for a different icon.
    if (found == m_icons.end() || found->stamp.checked != m_serial) {
        int w = 0, h = 0;
        if (!ReadIcon(icon, &w, &h, &m_scratch)) {
            if (found != m_icons.end()) {
                Free(&found->stamp);
                m_icons.erase(found);
            }
            return false;
        }
        if (found == m_icons.end()) {
            m_icons.emplace_back();
            found = m_icons.end() - 1;
            found->icon = icon;
        }
        StampEntry& e = found->stamp;
        // A new entry has no section, so the first test settles it before its empty pixels are
        // compared.
        if (e.section == nullptr || e.width != w || e.height != h ||
            memcmp(e.pixels.data(), m_scratch.data(), m_scratch.size() * 4) != 0) {
            Free(&e);
            e.width = w;
            e.height = h;
            e.pixels.swap(m_scratch);
            // This rounding differs from that of the stamps: a colour of 201 at alpha 128 gives
            // 101 here and 100 with CBCT_PremultiplyForBlend.
            if (!Build(&e, &CBCT_PremultiplyIcon)) {
                Free(&e);
                m_icons.erase(found);
                return false;
            }
        }
        e.checked = m_serial;
    }
    const StampEntry& e = found->stamp;
    // Another size is refused only after the check, so the entry stays and a later call in the
    // same paint needs no new read.
    if (e.width != width || e.height != height)
        return false;
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return GdiAlphaBlend(dc, x, y, e.width, e.height, e.dc, 0, 0, e.width, e.height, blend) != FALSE;
}

// The DC and the bits stay the cache's and hold until a call with another size, or Clear. Rows are
// padded to four bytes, as in any DIB: 101 pixels of 24 bits take 303 bytes and the next row
// starts at 304.
HDC CBCT_ThumbPaintCache::Canvas(int width, int height, void** bits)
{
    *bits = nullptr;
    if (width <= 0 || height <= 0)
        return nullptr;
    if (m_canvasDC != nullptr && m_canvasWidth == width && m_canvasHeight == height) {
        *bits = m_canvasBits;
        return m_canvasDC;
    }
    FreeCanvas();
    m_canvas = CBCT_TopDownSection(nullptr, width, height, 24, &m_canvasBits);
    // Each step runs only if the one before it succeeded, so the test of m_canvasOld below covers
    // the section, the DC and the selection together.
    m_canvasDC = m_canvas != nullptr ? CreateCompatibleDC(nullptr) : nullptr;
    m_canvasOld = m_canvasDC != nullptr ? SelectObject(m_canvasDC, m_canvas) : nullptr;
    if (m_canvasOld == nullptr || m_canvasBits == nullptr) {
        FreeCanvas();
        return nullptr;
    }
    // The size is stored only after full success, so a failed attempt can never match a later
    // request.
    m_canvasWidth = width;
    m_canvasHeight = height;
    *bits = m_canvasBits;
    return m_canvasDC;
}

// Works on a half-made canvas too, in the same order as Free. The size goes back to 0, which
// Canvas refuses as a request, so a freed canvas is never taken for a kept one.
void CBCT_ThumbPaintCache::FreeCanvas()
{
    if (m_canvasDC != nullptr) {
        if (m_canvasOld != nullptr)
            SelectObject(m_canvasDC, m_canvasOld);
        DeleteDC(m_canvasDC);
    }
    if (m_canvas != nullptr)
        DeleteObject(m_canvas);
    m_canvas = nullptr;
    m_canvasDC = nullptr;
    m_canvasOld = nullptr;
    m_canvasBits = nullptr;
    m_canvasWidth = m_canvasHeight = 0;
}

// The address is only compared, never followed, so it does not matter whether the buffer still
// exists. Find keeps one entry for each source, so the first match is the only one.
void CBCT_ThumbPaintCache::Forget(const OvkZTccb* tccb)
{
    auto found = std::find_if(m_stamps.begin(), m_stamps.end(),
                              [tccb](const StampEntry& e) { return e.source == tccb; });
    if (found == m_stamps.end())
        return;
    Free(&*found);
    m_stamps.erase(found);
}

// The cache can be used again afterwards: the lists are empty and the next paint fills them as
// needed.
void CBCT_ThumbPaintCache::Clear()
{
    for (StampEntry& e : m_stamps)
        Free(&e);
    m_stamps.clear();
    for (IconEntry& e : m_icons)
        Free(&e.stamp);
    m_icons.clear();
    for (FontEntry& e : m_fonts)
        DeleteObject(e.font);
    m_fonts.clear();
    FreeCanvas();
}

std::vector<HGDIOBJ> CBCT_ThumbPaintCache::GetObjects() const
{
    std::vector<HGDIOBJ> objects;
    for (const StampEntry& e : m_stamps) {
        objects.push_back(e.section);
        objects.push_back(e.dc);
    }
    for (const IconEntry& e : m_icons) {
        objects.push_back(e.stamp.section);
        objects.push_back(e.stamp.dc);
    }
    for (const FontEntry& e : m_fonts)
        objects.push_back(e.font);
    if (m_canvasDC != nullptr) {
        objects.push_back(m_canvas);
        objects.push_back(m_canvasDC);
    }
    return objects;
}

// The caller owns the section, and *bits is good only as long as the section lives. The negative
// height puts the top row first in memory.
HBITMAP CBCT_TopDownSection(HDC dc, int width, int height, int bitCount, void** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    *bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    if (section == nullptr)
        *bits = nullptr;
    return section;
}
