// The Win32 styled-text run. Text is recorded as a path into an enhanced
// metafile on the display (OvkYStyledTextCache) and played into device
// contexts; its extents are the metafile's bounds. Rendering into an image
// buffer draws the run twice into a 24-bit DIB section, over black and over
// white: a pixel that neither pass left at its background is ink.
#include "OvkYStyledText.h"

#include <limits.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <new>

#include "OvkZTccb.h"
#include "OvkZTccbSequential.h"
#include "Win32Handles.h"

namespace {
namespace ovky_styled_text {

std::atomic<char> g_metafileCache{0};

int Scaled(int v, double scale)
{
    return scale == 1.0 ? v : static_cast<int>(v * scale);
}

// A memory context compatible with the display.
win32::CreatedDC NewMemoryDC()
{
    win32::CreatedDC display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    return win32::CreatedDC(CreateCompatibleDC(display.get()));
}

void FillWith(HDC dc, int width, int height, int stockBrush)
{
    RECT all = {0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(stockBrush)));
}

void PlayInto(HDC dc, HENHMETAFILE metafile, const OvkZRect& rect)
{
    RECT r = {rect.left, rect.top, rect.right, rect.bottom};
    PlayEnhMetaFile(dc, metafile, &r);
}

}  // namespace ovky_styled_text
}  // namespace

void OvkYSetStyledTextMetafileCache(bool on)
{
    using namespace ovky_styled_text;
    g_metafileCache.store(on ? 1 : 0);
}

bool OvkYIsStyledTextMetafileCache()
{
    using namespace ovky_styled_text;
    return g_metafileCache.load() != 0;
}

OvkYStyledText::~OvkYStyledText()
{
    m_cache.Clear();
}

void OvkYStyledText::GetExtent(int* width, int* height, bool vertical, bool fullHeight, double scale)
{
    SIZE size = {0, 0};
    if (OvkYIsStyledTextMetafileCache()) {
        size = fullHeight ? m_cache.GetExtent(GetText(), GetStyle(), vertical, scale)
                          : m_cache.GetSize(GetText(), GetStyle(), vertical, scale);
    } else {
        // A metafile of its own, deleted with the temporary cache.
        OvkYStyledTextCache once;
        size = fullHeight ? once.GetExtent(GetText(), GetStyle(), vertical, scale)
                          : once.GetSize(GetText(), GetStyle(), vertical, scale);
    }
    if (width != nullptr)
        *width = size.cx;
    if (height != nullptr)
        *height = size.cy;
}

void OvkYStyledText::Draw(const OvkZRect& rect, bool vertical, double scale, HDC dc)
{
    if (dc == nullptr)
        return;
    if (OvkYIsStyledTextMetafileCache()) {
        // Measuring records the metafile again when any input differs.
        m_cache.GetExtent(GetText(), GetStyle(), vertical, scale);
        if (m_cache.GetMetafile() != nullptr)
            ovky_styled_text::PlayInto(dc, m_cache.GetMetafile(), rect);
        return;
    }
    OvkYStyledTextCache once;
    if (once.Build(GetText(), GetStyle(), vertical, scale))
        ovky_styled_text::PlayInto(dc, once.GetMetafile(), rect);
}

void OvkYStyledText::RenderToTccb(const OvkZRect& rect, bool vertical, double scale, OvkZTccb* target)
{
    using namespace ovky_styled_text;
    if (target == nullptr || target->GetPixelSize() != 4)
        return;
    const int width = rect.Width();
    const int height = rect.Height();
    if (width <= 0 || height <= 0)
        return;
    // Rows of 24-bit pixels padded to 4 bytes; a section that GDI could not
    // address is refused here rather than by a failed allocation later.
    const int64_t stride = (3 * static_cast<int64_t>(width) + 3) / 4 * 4;
    const int64_t bytes = stride * height;
    if (bytes > INT_MAX)
        return;

    win32::CreatedDC mem(NewMemoryDC());
    if (!mem)
        return;
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win32::GdiObject<HBITMAP> section(CreateDIBSection(mem.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!section || bits == nullptr)
        return;
    win32::SelectedObject selected(mem.get(), section.get());
    std::unique_ptr<uint8_t[]> overBlack(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width) * 4]);
    if (!overBlack || !row)
        return;

    const OvkZRect local(0, 0, width, height);
    const int saved = SaveDC(mem.get());
    FillWith(mem.get(), width, height, BLACK_BRUSH);
    Draw(local, vertical, scale, mem.get());
    GdiFlush();
    memcpy(overBlack.get(), bits, static_cast<size_t>(bytes));
    RestoreDC(mem.get(), saved);
    FillWith(mem.get(), width, height, WHITE_BRUSH);
    Draw(local, vertical, scale, mem.get());
    GdiFlush();
    const uint8_t* overWhite = static_cast<const uint8_t*>(bits);

    OvkZTccbSequential* writer = target->CreateSequential(rect, true, 0, false, kOvkChannelAll, nullptr, nullptr);
    if (writer == nullptr)
        return;
    for (int y = 0; y < height; ++y) {
        const uint8_t* b = overBlack.get() + y * stride;
        const uint8_t* w = overWhite + y * stride;
        uint8_t* out = row.get();
        for (int x = 0; x < width; ++x, b += 3, w += 3, out += 4) {
            const bool ink = (b[0] | b[1] | b[2]) != 0 || (w[0] & w[1] & w[2]) != 0xFF;
            if (ink) {
                out[0] = w[0];
                out[1] = w[1];
                out[2] = w[2];
                out[3] = 0xFF;
            } else {
                out[0] = out[1] = out[2] = out[3] = 0;
            }
        }
        if (writer->WriteLine(row.get()) != kOvkOk)
            break;
    }
    target->DeleteSequential(writer);
}

int OvkYStyledText::GetCharIndexAt(int x, bool vertical, double scale, uint8_t* before)
{
    const char* text = GetText();
    if (text[0] == 0)
        return 0;
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (dc == nullptr)
        return 0;
    LOGFONTA lf;
    OvkYStyledTextCache::MakeLogFont(GetStyle(), &lf, vertical);
    HFONT font = CreateFontIndirectA(&lf);
    const int saved = SaveDC(dc);
    if (font != nullptr)
        SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);

    const OvkZTextEncode* encoder = GetEncoder();
    int found = 0;
    int left = 0;
    int index = 0;
    for (const char* p = text; *p != 0; ++index) {
        const int n = encoder->GetCharBytes(p);
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, p, n, &extent);
        const int cx = ovky_styled_text::Scaled(extent.cx, scale);
        const int cy = ovky_styled_text::Scaled(extent.cy, scale);
        const int half = cx / 2;
        // The point (x, cy / 2) against the two halves of the character's
        // cell (right and bottom edges exclusive).
        const int y = cy / 2;
        if (y >= 0 && y < cy) {
            if (x >= left && x < left + half) {
                found = index;
                if (before != nullptr)
                    *before = 1;
            } else if (x >= left + half && x < left + 2 * half) {
                found = index;
                if (before != nullptr)
                    *before = 0;
            }
        }
        left += cx;
        p += n;
    }

    RestoreDC(dc, saved);
    if (font != nullptr)
        DeleteObject(font);
    DeleteDC(dc);
    return found;
}

int OvkYStyledText::GetCharOffset(int index, bool vertical, double scale)
{
    // A run of its own with an empty cache: this run's cache is neither used
    // nor changed.
    OvkYStyledText head;
    CopyHead(index, &head);
    int width = 0;
    int height = 0;
    head.GetExtent(&width, &height, vertical, true, scale);
    return vertical ? height : width;
}

OvkZStyledText* OvkYStyledText::New()
{
    return new (std::nothrow) OvkYStyledText();
}

OvkZStyledText* OvkYStyledText::NewCopy(const OvkZStyledText& other)
{
    return new (std::nothrow) OvkYStyledText(other);
}

void OvkYStyledText::InstallFactories(OvkZStyledTextDocument* document)
{
    if (document != nullptr)
        document->SetFactories(&OvkYStyledText::New, &OvkYStyledText::NewCopy);
}
