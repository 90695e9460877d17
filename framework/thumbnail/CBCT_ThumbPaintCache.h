#ifndef CBCT_THUMBPAINTCACHE_H
#define CBCT_THUMBPAINTCACHE_H
// The grid's paint objects kept from one paint to the next (folder-internal):
// each 32-bit bitmap it stamps, premultiplied once into a DIB section that
// stays selected into a memory DC of its own, and the fonts of its text
// lines. Under Wine, making a DIB section, a memory DC or a font costs far
// more than the blend or the text it serves, and a screenful of cells
// stamps the same dozen bitmaps hundreds of times.
//
// An entry is checked against its source at its first use in a paint (the
// bitmap's pixels, the font's whole LOGFONT) and made again when that
// changed: a reloaded frame (another size or mode), a new class icon, a
// font or DPI change show at the next paint without anyone telling the
// cache. Interface thread only.
#include <windows.h>

#include <cstdint>
#include <vector>

class OvkZTccb;

// The part of a 32-bit buffer stamped at (x, y) that clip shows; false for
// none (or no 32-bit buffer).
bool CBCT_StampVisible(OvkZTccb* tccb, int x, int y, const RECT& clip, RECT* visible);

// A top-down DIB section of width x height pixels of bitCount bits (24 or
// 32), its pixels in *bits; null (and *bits null) when refused.
HBITMAP CBCT_TopDownSection(HDC dc, int width, int height, int bitCount, void** bits);

// A 32-bit pixel premultiplied by its alpha for AlphaBlend, each colour
// rounded down.
inline uint32_t CBCT_PremultiplyForBlend(uint32_t p)
{
    const uint32_t a = p >> 24;
    const uint32_t b = (p & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, r = ((p >> 16) & 0xFF) * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A 32-bit pixel premultiplied as the system does an alpha icon's for
// DrawIconEx: each colour rounded to the nearest.
inline uint32_t CBCT_PremultiplyIcon(uint32_t p)
{
    const uint32_t a = p >> 24;
    const uint32_t b = ((p & 0xFF) * a + 127) / 255, g = (((p >> 8) & 0xFF) * a + 127) / 255,
                   r = (((p >> 16) & 0xFF) * a + 127) / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

class CBCT_ThumbPaintCache {
public:
    CBCT_ThumbPaintCache() = default;
    CBCT_ThumbPaintCache(const CBCT_ThumbPaintCache&) = delete;
    CBCT_ThumbPaintCache& operator=(const CBCT_ThumbPaintCache&) = delete;
    ~CBCT_ThumbPaintCache() { Clear(); }

    // A new paint: every entry is checked again at its first use; entries
    // no paint used of the last few are deleted (a source freed or no
    // longer shown).
    void BeginPaint();
    // Blends the 32-bit buffer (alpha 0 transparent, 255 opaque) at (x, y)
    // into dc, clipped to clip: the pixels the grid's uncached stamp gives.
    // Nothing for a null or empty buffer or one of another pixel size.
    void Stamp(HDC dc, OvkZTccb* tccb, int x, int y, const RECT& clip);
    // The font made from face, kept while an entry of the same face is in
    // use (the cache deletes it); null when it cannot be made.
    HFONT Font(const LOGFONTA& face);
    // Draws the icon at (x, y) as DrawIconEx does an icon of width x height
    // whose colour bitmap has 32 bits with alpha (blended by it, the mask
    // unused), from a premultiplied copy checked against the icon's pixels
    // once a paint. False, drawing nothing, for any other icon or size. (DrawIconEx
    // makes its bitmaps and DCs anew each call: under Wine 20-50 ms for a
    // screenful of waiting cells.)
    bool Icon(HDC dc, HICON icon, int x, int y, int width, int height);
    // The paint's memory bitmap: a top-down 24-bit DIB section of width x
    // height selected into a memory DC, kept from paint to paint and made
    // again for another size; its bits in *bits. Its pixels are what the
    // last paint left: a paint fills what it shows. Null when it cannot be
    // made. (A fresh 2 MB section costs its page faults at its first
    // writes under Wine: 5-50 ms for one cell on the loaded machine.)
    HDC Canvas(int width, int height, void** bits);
    // The source forgets its entry (a released buffer: its address may come
    // back for another).
    void Forget(const OvkZTccb* tccb);
    // Deletes every GDI object.
    void Clear();
    // The GDI objects held (DIB sections, memory DCs and fonts), for tests.
    std::vector<HGDIOBJ> GetObjects() const;

private:
    struct StampEntry {
        const OvkZTccb* source = nullptr;  // not owned: the key only
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;  // the source's pixels as last read
        HBITMAP section = nullptr;     // premultiplied, top-down
        HDC dc = nullptr;              // holds section
        HGDIOBJ old = nullptr;         // dc's own bitmap
        unsigned checked = 0;          // the paint that last checked it
    };
    struct IconEntry {
        HICON icon = nullptr;  // not owned: the key only
        StampEntry stamp;      // its colour bitmap's pixels, premultiplied
    };
    struct FontEntry {
        LOGFONTA face = {};
        HFONT font = nullptr;
        unsigned used = 0;
    };
    // Paints an entry outlives its last use. A cell repainted alone uses
    // only its own marks; one rebuilt later costs what every use cost
    // without the cache.
    static const unsigned kKeepPaints = 4;
    // At most this many of each kind within a paint: the least recently
    // used goes first.
    static const size_t kMaxStamps = 32;
    static const size_t kMaxFonts = 8;

    // The entry of the buffer, made or brought up to date; null when the
    // buffer cannot be read or the GDI objects cannot be made.
    StampEntry* Find(OvkZTccb* tccb);
    // Makes the entry's section from its pixels premultiplied by premultiply.
    static bool Build(StampEntry* entry, uint32_t (*premultiply)(uint32_t));
    static void Free(StampEntry* entry);

    void FreeCanvas();

    // The icon's 32-bit pixels read into pixels (top-down), its size in
    // width and height; false for another icon.
    static bool ReadIcon(HICON icon, int* width, int* height, std::vector<uint32_t>* pixels);

    std::vector<StampEntry> m_stamps;
    std::vector<IconEntry> m_icons;
    HBITMAP m_canvas = nullptr;  // the paint's memory bitmap
    HDC m_canvasDC = nullptr;    // holds m_canvas
    HGDIOBJ m_canvasOld = nullptr;
    void* m_canvasBits = nullptr;
    int m_canvasWidth = 0, m_canvasHeight = 0;
    std::vector<FontEntry> m_fonts;
    std::vector<uint32_t> m_scratch;  // a source read for its check
    unsigned m_serial = 1;
};

#endif
