#ifndef OVKXTCCBDISP_H
#define OVKXTCCBDISP_H
// Display of image buffers: the one display object of the library converts
// the tiles of 32-bit image buffers (blue, green, red, alpha) into an
// off-screen DIB section in the screen's pixel format and copies finished
// patches into windows with BitBlt; its converter sets (pixel formats,
// ordered dithering and error diffusion, alpha blending) and the blend
// modes of layers that carry lookup tables.
//
// Threads: the display object, the dither origin, the tables and the blend
// state are library-wide and unguarded; only the thread that paints windows
// draws through them.
#include <stdint.h>
#include <windows.h>

#include "OvkZDIB.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "afxgdi.h"

class OvkZLookUpTableSet;
class OvkZTccb;

// Converter entries. Source tiles are rows of 32-bit pixels, tile width x 4
// bytes apart; destinations are rows rowBytes apart. Every entry answers an
// integer; the final-row entry's answer asks the caller to clear the MMX
// state (the portable forms answer 0).
// 1: a whole tile at 1:1.
typedef int (*OvkXDispTileProc)(int tileWidth, int tileHeight, const uint8_t* tile, uint8_t* dst, int rowBytes);
// 2: a whole tile scaled to outWidth x outHeight.
typedef int (*OvkXDispScaleProc)(int tileWidth, int tileHeight, const uint8_t* tile, int outWidth, int outHeight,
                                 uint8_t* dst, int rowBytes);
// 3 and 4, and the blend modes: width x height pixels of the tile scaled to
// scaledWidth x scaledHeight, starting at (left, top) in scaled coordinates.
typedef int (*OvkXDispClipProc)(int left, int top, int width, int height, int tileWidth, int tileHeight,
                                const uint8_t* tile, int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);
// 5: rows of 32-bit pixels converted in place into the screen format
// (source and destination may be the same memory; read ahead of writing).
typedef int (*OvkXDispRowsProc)(int width, int height, const uint8_t* src, uint8_t* dst, int srcRowBytes,
                                int dstRowBytes);

// The processor-specific converter sets, chosen from the processor word.
enum OvkXDispSet {
    kOvkXDispSse,
    kOvkXDispP2,
    kOvkXDispCmov,
    kOvkXDisp3DNow,
    kOvkXDispK6,
    kOvkXDispMmx,
    kOvkXDispBasic
};

// The entries the display draws through (see the typedefs above).
struct OvkXDispConverters {
    OvkXDispTileProc wholeTile = nullptr;
    OvkXDispScaleProc scaledTile = nullptr;
    OvkXDispClipProc scaledClipped = nullptr;
    OvkXDispClipProc blended = nullptr;
    OvkXDispRowsProc finalRows = nullptr;
    OvkXDispClipProc blendModes[5] = {};      // modes 1 to 5 of layers with lookup tables
    OvkXDispClipProc currentBlend = nullptr;  // one of them, or the general operation
};

class OvkXTccbDisp {
public:
    enum : uint32_t {
        kDepthMask = 0x7FFF,  // bits 0 to 14 of the format word: 8, 15, 16, 24 or 32
        kDither = 0x8000,     // bit 15: dithered converters
    };
    enum { kMaxBuffer = 512, kDefaultBuffer = 192 };
    enum : COLORREF { kDefaultBackground = 0x80C080 };

    // Called instead of the plain copy of a finished patch: (context, target
    // DC, target rectangle, point in the off-screen bitmap, memory DC). A
    // zero low word means the hook copied the patch itself.
    typedef uint32_t (*BlitHook)(void* context, CDC* target, const OvkZRect& rect, const OvkZPoint& bitmapPoint,
                                 CDC* memoryDC);
    // Called before a background fill: (context, target DC, rectangle,
    // colour). A zero low word means the hook filled the rectangle.
    typedef uint32_t (*FillHook)(void* context, CDC* target, const OvkZRect& rect, COLORREF* colour);

    // An empty object: no GDI resources, buffer 192 x 192, background
    // colour 0x80C080 in mode 0, a final-row entry that converts nothing.
    OvkXTccbDisp();
    virtual ~OvkXTccbDisp();
    OvkXTccbDisp(const OvkXTccbDisp&) = delete;
    OvkXTccbDisp& operator=(const OvkXTccbDisp&) = delete;

    // Makes the off-screen bitmap for the DC (the display for null) and
    // chooses the converters. sample gives the tile size (32 x 32 for null);
    // format 0 detects the screen format, bit 15 asks for dithering; width
    // and height are the largest patch a pass draws (rounded up to whole
    // tiles, at most 512); work asks for work-buffer mode (32-bit
    // composition, converted row by row just before each copy; the only mode
    // that honours lookup tables). 0; -1 when the DC cannot do BitBlt
    // (nothing changed); -10002 for a format depth other than 8, 15, 16, 24
    // or 32; -10003 or -10004 when memory, the memory DC or the DIB section
    // cannot be had (the object then holds no resources).
    [[nodiscard]] OvkZResult Init(CDC* dc, const OvkZTccb* sample, uint32_t format, int width, int height, int work);
    // Releases the bitmap, the memory DC, the headers and the palette; 0.
    // Safe to call twice.
    OvkZResult FreeResources();

    OvkZIntPair GetBufferSize() const { return OvkZIntPair(m_bufferWidth, m_bufferHeight); }
    static OvkZIntPair GetMaxBufferSize() { return OvkZIntPair(kMaxBuffer, kMaxBuffer); }

    // Draws one buffer of 4-byte pixels (or, for null, only the background)
    // through the transform into the target rectangle, filling the parts
    // the picture leaves uncovered in background mode 1. 0, -10403 when the
    // last tile could not be locked, -10402 for a buffer of another pixel
    // size, -10001 before Init.
    OvkZResult DrawTccb(CDC* target, const OvkZRect& rect, OvkZTccb* buffer, const OvkZZoomTransform& transform);
    // Composes a stack of layers (index 0 at the bottom, alpha-blended
    // upwards) and draws it. Same results.
    OvkZResult DrawLayers(CDC* target, const OvkZRect& rect, OvkZTccb* const* buffers,
                          const OvkZZoomTransform* transforms, int count);
    // As DrawLayers; in work-buffer mode each layer above the first with a
    // table (null: none) is combined through its blend mode.
    OvkZResult DrawLayersWithTables(CDC* target, const OvkZRect& rect, OvkZTccb* const* buffers,
                                    const OvkZZoomTransform* transforms, OvkZLookUpTableSet* const* tables, int count);
    // Fills a rectangle with the background colour (through the fill hook); 0.
    OvkZResult FillBackground(CDC* target, const OvkZRect& rect);
    // Makes the table's blend mode current for the next blend layer and
    // takes its tables (see OvkXTccbDispBlend.cpp).
    bool SelectBlendMode(OvkZLookUpTableSet* table);

    // Internal steps, public for the layer display and the tests.
    // One buffer, no background.
    OvkZResult DrawTccbTiled(CDC* target, const OvkZRect& rect, OvkZTccb* buffer, const OvkZZoomTransform& transform);
    // One layer into the bitmap for the display rectangle (cut to the
    // buffer size from its top-left): the display rectangle covered and the
    // bitmap rectangle used (both empty on failure). With blend, the layer
    // is combined by its alpha with what the bitmap holds.
    OvkZResult RenderLayerToBuffer(const OvkZRect& display, OvkZTccb* buffer, const OvkZZoomTransform& transform,
                                   bool blend, OvkZRect* covered, OvkZRect* used);
    // The same walk through the current blend mode of the table.
    OvkZResult RenderBlendLayerToBuffer(const OvkZRect& display, OvkZTccb* buffer, const OvkZZoomTransform& transform,
                                        const OvkZLookUpTableSet* table, OvkZRect* covered, OvkZRect* used);
    // Copies a finished patch of the bitmap at bitmapPoint to the target.
    void BlitBuffer(CDC* target, const OvkZRect& rect, const OvkZPoint& bitmapPoint);

    // The blend modes of layers (OvkXTccbDispBlend.cpp), with the arguments
    // of the scaled-and-clipped converter; they write 32-bit pixels of the
    // work view through the tables SelectBlendMode took.
    static int BlendMode1(int left, int top, int width, int height, int tileWidth, int tileHeight, const uint8_t* tile,
                          int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);
    static int BlendMode2(int left, int top, int width, int height, int tileWidth, int tileHeight, const uint8_t* tile,
                          int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);
    static int BlendMode3(int left, int top, int width, int height, int tileWidth, int tileHeight, const uint8_t* tile,
                          int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);
    static int BlendMode4(int left, int top, int width, int height, int tileWidth, int tileHeight, const uint8_t* tile,
                          int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);
    static int BlendMode5(int left, int top, int width, int height, int tileWidth, int tileHeight, const uint8_t* tile,
                          int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);
    static int BlendByTable(int left, int top, int width, int height, int tileWidth, int tileHeight,
                            const uint8_t* tile, int scaledWidth, int scaledHeight, uint8_t* dst, int rowBytes);

    // The display's one virtual operation: fills the converter entries for
    // the format word and the processor's set.
    virtual void SelectConverters(uint32_t format);

    // Library-wide tables and state of the converters.
    // The 2 x 2 and 4 x 4 ordered-dither patterns and the 64 x 64 product
    // table of 5-6-5 blending; 0.
    static int BuildDitherTables();
    // The 8 x 6 x 5 colour cube (entry g x 30 + r x 5 + b, four bytes blue,
    // green, red, 0; entries 240 to 255 black) and its inverse tables.
    static void BuildColourCube(double gammaBlue, double gammaGreen, double gammaRed);
    static const uint8_t* GetColourCube();
    static const uint8_t* GetDitherPattern();  // the 16-byte 2 x 2 pattern
    // The display position of the patch being converted.
    static void SetDitherOrigin(int x, int y);
    // The set the rules give for a processor word.
    static OvkXDispSet ChooseSet(uint32_t processorWord);
    // The entries of a set for a format word in either mode, with the
    // current blend entry set to mode 1 (for the tests).
    static OvkXDispConverters MakeConverters(uint32_t format, bool work, OvkXDispSet set);
    // The format word the initialisation takes for a device: its bits per
    // pixel, whether the 15/16-bit probe worked and the colour it stored.
    static uint32_t FormatForDepth(int bitsPerPixel, bool probeWorked, COLORREF stored, bool work, uint32_t given);

    // Makes the DIB section of Init (CreateDIBSection for null); tests pass
    // their own to see a failure through.
    typedef HBITMAP (*SectionMaker)(HDC dc, const BITMAPINFO* info, void** bits);
    static void SetSectionMaker(SectionMaker maker);

    // State.
    bool IsInitialised() const { return m_bitmap != nullptr; }
    bool IsWorkMode() const { return m_workHeader != nullptr; }
    uint32_t GetFormat() const { return m_format; }
    OvkXDispSet GetSet() const { return m_set; }
    const OvkXDispConverters& GetConverters() const { return m_conv; }
    HBITMAP GetBitmap() const { return m_bitmap; }
    CDC* GetMemoryDC() { return &m_memoryDC; }
    CPalette* GetPalette() const { return m_palette; }
    const OvkZDIB& GetTargetView() const { return m_targetView; }
    int GetBackgroundMode() const { return m_backgroundMode; }
    void SetBackgroundMode(int mode) { m_backgroundMode = static_cast<uint8_t>(mode); }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(COLORREF color) { m_backgroundColor = color; }
    void SetBlitHook(BlitHook hook, void* context)
    {
        m_blitHook = hook;
        m_blitContext = context;
    }
    void SetFillHook(FillHook hook, void* context)
    {
        m_fillHook = hook;
        m_fillContext = context;
    }
    BlitHook GetBlitHook() const { return m_blitHook; }
    FillHook GetFillHook() const { return m_fillHook; }

private:
    // The walk shared by the two layer renderings; blendTable null picks
    // the alpha rule, else the current blend entry.
    OvkZResult WalkLayer(const OvkZRect& display, OvkZTccb* buffer, const OvkZZoomTransform& transform, bool blend,
                         bool throughBlendEntry, OvkZRect* covered, OvkZRect* used);
    OvkZResult DrawScaled(CDC* target, const OvkZRect& rect, OvkZTccb* buffer, const OvkZZoomTransform& transform);
    OvkZResult DrawUnscaled(CDC* target, const OvkZRect& rect, OvkZTccb* buffer, const OvkZZoomTransform& transform);
    // Converts a block of whole tiles at 1:1 into the bitmap at (0, 0).
    OvkZResult CopyTilesToBuffer(OvkZTccb* buffer, int firstColumn, int firstRow, int columns, int rows);
    OvkZResult ComposeLayers(CDC* target, const OvkZRect& rect, OvkZTccb* const* buffers,
                             const OvkZZoomTransform* transforms, OvkZLookUpTableSet* const* tables, int count);
    void ReleaseBitmap();
    void SelectPaletteInto(CDC* target);
    uint8_t* TargetPixel(int x, int y) const;

    BITMAPINFOHEADER* m_screenHeader = nullptr;  // owned packed header of the screen format
    HBITMAP m_bitmap = nullptr;                  // owned DIB section
    BITMAPINFOHEADER* m_workHeader = nullptr;    // owned; 512 x 512 at 32 bits, work-buffer mode only
    OvkZDIB m_targetView;                        // the header tiles are converted through, over the section's bits
    OvkZDIB m_screenView;                        // the screen header over the same bits (work-buffer mode)
    HGDIOBJ m_oldBitmap = nullptr;               // selected in the memory DC before the section; not owned
    CDC m_memoryDC;
    uint32_t m_format = 0;
    LOGPALETTE* m_logPalette = nullptr;  // owned; 8-bit screens
    int32_t m_bufferWidth = kDefaultBuffer;
    int32_t m_bufferHeight = kDefaultBuffer;
    OvkXDispConverters m_conv;
    OvkXDispSet m_set = kOvkXDispBasic;
    CPalette* m_palette = nullptr;      // owned; 8-bit screens
    HPALETTE m_savedPalette = nullptr;  // the target's palette during a pass; not owned
    uint8_t m_backgroundMode = 0;
    COLORREF m_backgroundColor = kDefaultBackground;
    BlitHook m_blitHook = nullptr;
    void* m_blitContext = nullptr;  // not owned
    FillHook m_fillHook = nullptr;
    void* m_fillContext = nullptr;  // not owned
};

#endif
