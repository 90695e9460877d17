#ifndef OVKYSTYLEDTEXT_H
#define OVKYSTYLEDTEXT_H
// The Win32 styled-text run: measures, draws and hit-tests its text through
// the system's fonts and enhanced metafiles, and renders it into an image
// buffer with an alpha channel. The document's factories make every run of
// the portable layer one of these (InstallFactories).
#include <windows.h>

#include <stdint.h>

#include "OvkYStyledTextCache.h"
#include "OvkZStyledText.h"

class OvkZTccb;

// Process-wide switch, off when the module loads; the engine turns it on
// when it creates its first text object. On: runs measure and draw through
// the metafile each embeds (recorded again only when text, style, vertical
// flag or scale change). Off: every measure and draw records a metafile of
// its own and deletes it.
void OvkYSetStyledTextMetafileCache(bool on);
bool OvkYIsStyledTextMetafileCache();

class OvkYStyledText : public OvkZStyledText {
public:
    // An empty cache; text, style and encoder as the base's constructors give.
    OvkYStyledText() = default;
    OvkYStyledText(const OvkYStyledText& other) : OvkZStyledText(other) { }
    explicit OvkYStyledText(const OvkZStyledText& other) : OvkZStyledText(other) { }
    OvkYStyledText& operator=(const OvkYStyledText& other)
    {
        OvkZStyledText::operator=(other);
        return *this;
    }
    // Clears the cache, then the base part.
    ~OvkYStyledText() override;

    // (width, height) of the recorded metafile's bounds with fullHeight,
    // (width, ascent) without; a scale other than 1.0 multiplies and
    // truncates. 0 by 0 when nothing can be recorded.
    void GetExtent(int* width, int* height, bool vertical, bool fullHeight, double scale) override;
    // Draws the text into a 24-bit DIB section of the rectangle's size over
    // black and over white, and writes the rectangle's rows into the buffer:
    // a pixel that either pass changed takes the colour of the white pass and
    // alpha 255, every other pixel 0, 0, 0, 0. Needs 4-byte pixels; nothing
    // is written when the section cannot be made.
    void RenderToTccb(const OvkZRect& rect, bool vertical, double scale, OvkZTccb* target) override;
    // Plays the metafile of the text stretched into the rectangle.
    void Draw(const OvkZRect& rect, bool vertical, double scale, HDC dc) override;
    // Walks the characters with their extents: the last character whose left
    // half (before = 1) or right half (before = 0) holds x; 0, before
    // unchanged, when none does.
    int GetCharIndexAt(int x, bool vertical, double scale, uint8_t* before) override;
    // The extent along the text (height for vertical text, else width) of
    // the characters 0 .. index, measured by a temporary run with its own cache.
    int GetCharOffset(int index, bool vertical, double scale) override;

    // Factories for lines and documents; null without memory.
    static OvkZStyledText* New();
    static OvkZStyledText* NewCopy(const OvkZStyledText& other);
    // Gives the document the two factories above.
    static void InstallFactories(OvkZStyledTextDocument* document);

    // The embedded cache (for callers that watch how often it records).
    const OvkYStyledTextCache& GetCache() const { return m_cache; }

private:
    OvkYStyledTextCache m_cache;
};

#endif
