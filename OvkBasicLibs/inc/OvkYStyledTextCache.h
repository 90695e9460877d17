#ifndef OVKYSTYLEDTEXTCACHE_H
#define OVKYSTYLEDTEXTCACHE_H
// The cache that renders a styled text into an enhanced metafile (recorded on
// the display) and keeps it with the text, style, vertical flag and scale it
// was made for. Each styled text embeds one; it owns its copies and the
// metafile.
#include <windows.h>

#include <memory>

#include "OvkZString.h"
#include "OvkZTextStyle.h"

// Process-wide switch, set once the engine has fixed a text into an image and
// never cleared: font heights then equal the style's size instead of ten
// times it.
void OvkYSetStyledTextSizeAsGiven();
bool OvkYIsStyledTextSizeAsGiven();

class OvkYStyledTextCache {
public:
    OvkYStyledTextCache() = default;
    ~OvkYStyledTextCache() { Clear(); }
    OvkYStyledTextCache(const OvkYStyledTextCache&) = delete;
    OvkYStyledTextCache& operator=(const OvkYStyledTextCache&) = delete;

    // (width, ascent) and (width, height) of the rendered text after scaling;
    // rendered again when any input differs from the cached one. 0 by 0 when
    // the text cannot be rendered.
    SIZE GetSize(const char* text, const OvkZTextStyle& style, bool vertical, double scale);
    SIZE GetExtent(const char* text, const OvkZTextStyle& style, bool vertical, double scale);
    // Renders and caches; false when the metafile or its bounds cannot be made
    // (the cache is then empty).
    bool Build(const char* text, const OvkZTextStyle& style, bool vertical, double scale);
    // Frees the text, the style and the metafile.
    void Clear();

    // The font record for a style: the display's current font with the
    // style's face ('@' in front for vertical text), size, weight, italic and
    // underline.
    static void MakeLogFont(const OvkZTextStyle& style, LOGFONTA* out, bool vertical);
    // Records the text as a path into a new metafile (the caller deletes it);
    // the ascent of the text box into *ascent when given. Null on failure.
    static HENHMETAFILE RenderToMetafile(const char* text, const OvkZTextStyle& style, int* ascent, bool vertical);

    HENHMETAFILE GetMetafile() const { return m_metafile; }  // the cache's; not to be deleted
    // How many times this cache has rendered (for callers that watch reuse).
    int GetRenderCount() const { return m_renders; }

private:
    bool Matches(const char* text, const OvkZTextStyle& style, bool vertical, double scale) const;

    std::unique_ptr<OvkZString> m_text;  // null when empty
    std::unique_ptr<OvkZTextStyle> m_style;
    bool m_vertical = false;
    double m_scale = 1.0;
    SIZE m_size = {0, 0};               // width and ascent, scaled
    SIZE m_extent = {0, 0};             // width and height, scaled
    HENHMETAFILE m_metafile = nullptr;  // owned
    int m_renders = 0;
};

#endif
