// The display object's resources: the off-screen DIB section in the screen
// format selected into a memory DC, its headers and views, the palette of
// 8-bit screens, and the choice of the converter set.
//
// Direct mode: the section is 512 x 512 pixels of the screen format and
// tiles are converted straight into it. Work-buffer mode: the section has
// about 2,048 bytes per row (2,048 pixels at 8 bits, 1,024 at 15 and 16, 682
// at 24, 512 at 32) and 512 rows, and the same memory is also described as
// 512 x 512 pixels of 32 bits (the work header); tiles are composed at 32
// bits and converted in place just before each copy. Both views have the
// same row bytes.
#include "OvkXTccbDisp.h"

#include <mmintrin.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "OvkCpuFeatures.h"
#include "OvkFillDIBRect.h"
#include "OvkXTccbDispLocal.h"
#include "OvkZTccb.h"

using namespace ovkx_disp;

OvkXTccbDisp::OvkXTccbDisp()
{
    m_conv.finalRows = ConvertNothing;
}

OvkXTccbDisp::~OvkXTccbDisp()
{
    (void)FreeResources();
}

OvkZResult OvkXTccbDisp::FreeResources()
{
    ReleaseBitmap();
    return kOvkOk;
}

void OvkXTccbDisp::ReleaseBitmap()
{
    if (m_memoryDC.GetSafeHdc() != nullptr) {
        if (m_oldBitmap != nullptr)
            ::SelectObject(m_memoryDC.GetSafeHdc(), m_oldBitmap);
        (void)m_memoryDC.DeleteDC();
    }
    m_oldBitmap = nullptr;
    if (m_bitmap != nullptr)
        ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    OvkZDIB::FreePacked(m_screenHeader);
    m_screenHeader = nullptr;
    OvkZDIB::FreePacked(m_workHeader);
    m_workHeader = nullptr;
    delete m_palette;
    m_palette = nullptr;
    free(m_logPalette);
    m_logPalette = nullptr;
}

uint32_t OvkXTccbDisp::FormatForDepth(int bitsPerPixel, bool probeWorked, COLORREF stored, bool work, uint32_t given)
{
    const uint32_t dither = given & kDither;
    switch (bitsPerPixel) {
    case 8:
        return 8 | dither;
    case 15:
    case 16: {
        if (!probeWorked)
            return 24;
        // A 5-5-5 device stores 0xFAFAFA with three equal channels; only
        // work-buffer mode converts to 5-5-5, direct mode draws 5-6-5.
        const bool grey = GetRValue(stored) == GetGValue(stored) && GetGValue(stored) == GetBValue(stored);
        return (grey && work ? 15 : 16) | dither;
    }
    case 32:
        return 32;
    default:
        return 24;
    }
}

namespace {
namespace ovkx_tccb_disp {

// Reads the pixel at (0, 0) of the display, stores 0xFAFAFA there to learn
// what the device keeps of it, and puts the old pixel back.
bool ProbeStoredColour(COLORREF* stored)
{
    CDC probe;
    if (!probe.CreateDC("DISPLAY", nullptr, nullptr, nullptr))
        return false;
    ::IntersectClipRect(probe.GetSafeHdc(), 0, 0, 128, 128);
    const COLORREF old = ::GetPixel(probe.GetSafeHdc(), 0, 0);
    if (old == CLR_INVALID)
        return false;
    const COLORREF kept = ::SetPixel(probe.GetSafeHdc(), 0, 0, 0xFAFAFA);
    if (kept == static_cast<COLORREF>(-1))
        return false;
    ::SetPixel(probe.GetSafeHdc(), 0, 0, old);
    *stored = kept;
    return true;
}

HBITMAP MakeSection(HDC dc, const BITMAPINFO* info, void** bits)
{
    return ::CreateDIBSection(dc, info, DIB_RGB_COLORS, bits, nullptr, 0);
}

OvkXTccbDisp::SectionMaker g_sectionMaker = MakeSection;

int BytesPerPixel(uint32_t depth)
{
    return depth == 8 ? 1 : depth == 15 || depth == 16 ? 2 : depth == 24 ? 3 : 4;
}

// The requested size rounded up to whole tiles (truncating division for
// negative values), at most 512.
int32_t PatchSize(int requested, int tile)
{
    const int64_t rounded = (static_cast<int64_t>(requested) + tile - 1) / tile * tile;
    return static_cast<int32_t>(rounded < 0                          ? 0
                                : rounded > OvkXTccbDisp::kMaxBuffer ? OvkXTccbDisp::kMaxBuffer
                                                                     : rounded);
}

}  // namespace ovkx_tccb_disp
}  // namespace

OvkZResult OvkXTccbDisp::Init(CDC* dc, const OvkZTccb* sample, uint32_t format, int width, int height, int work)
{
    using namespace ovkx_tccb_disp;
    CDC display;
    if (dc == nullptr) {
        if (!display.CreateDC("DISPLAY", nullptr, nullptr, nullptr))
            return kOvkErrNoStream;
        dc = &display;
    }
    if ((dc->GetDeviceCaps(RASTERCAPS) & RC_BITBLT) == 0)
        return kOvkFailed;

    uint32_t f = format;
    if ((format & kDepthMask) == 0) {
        const int bits = dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES);
        COLORREF stored = 0;
        const bool probed = (bits == 15 || bits == 16) && ProbeStoredColour(&stored);
        f = FormatForDepth(bits, probed, stored, work != 0, format);
    }
    const uint32_t depth = f & kDepthMask;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return kOvkErrBadArgument;

    ReleaseBitmap();
    if (!m_memoryDC.CreateCompatibleDC(dc))
        return kOvkErrNoStream;

    int tileWidth = sample != nullptr ? sample->GetTileWidth() : 0;
    int tileHeight = sample != nullptr ? sample->GetTileHeight() : 0;
    tileWidth = tileWidth > 0 ? tileWidth : 32;
    tileHeight = tileHeight > 0 ? tileHeight : 32;
    m_bufferWidth = PatchSize(width, tileWidth);
    m_bufferHeight = PatchSize(height, tileHeight);

    (void)BuildDitherTables();

    int bitmapWidth = kMaxBuffer;
    if (work != 0)
        bitmapWidth = depth == 8 ? 2048 : depth == 24 ? 682 : depth == 32 ? 512 : 1024;
    if (depth == 8) {
        m_screenHeader = OvkZDIB::NewPacked(bitmapWidth, -kMaxBuffer, 8, OvkZDIB::kHeaderAndPalette, 256);
        BuildColourCube(1.8, 1.8, 1.8);
        m_logPalette = static_cast<LOGPALETTE*>(malloc(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY)));
        m_palette = new (std::nothrow) CPalette;
        if (m_screenHeader == nullptr || m_logPalette == nullptr || m_palette == nullptr) {
            ReleaseBitmap();
            return kOvkErrNoMemory;
        }
        m_logPalette->palVersion = 0x300;
        m_logPalette->palNumEntries = 256;
        RGBQUAD* table = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(m_screenHeader) + 40);
        const uint8_t* cube = GetColourCube();
        for (int i = 0; i < 256; ++i) {
            const uint8_t* e = cube + i * 4;
            m_logPalette->palPalEntry[i].peRed = e[2];
            m_logPalette->palPalEntry[i].peGreen = e[1];
            m_logPalette->palPalEntry[i].peBlue = e[0];
            m_logPalette->palPalEntry[i].peFlags = e[3];
            table[i].rgbRed = e[2];
            table[i].rgbGreen = e[1];
            table[i].rgbBlue = e[0];
            table[i].rgbReserved = e[3];
        }
        if (!m_palette->CreatePalette(m_logPalette)) {
            ReleaseBitmap();
            return kOvkErrNoStream;
        }
    } else {
        const int bitCount = depth == 15 || depth == 16 ? 16 : depth == 24 ? 24 : (32 | OvkZDIB::kNoMasks);
        m_screenHeader = OvkZDIB::NewPacked(bitmapWidth, -kMaxBuffer, bitCount, OvkZDIB::kHeaderAndPalette, 0);
        if (m_screenHeader == nullptr) {
            ReleaseBitmap();
            return kOvkErrNoMemory;
        }
    }

    void* bits = nullptr;
    m_bitmap = g_sectionMaker(dc->GetSafeHdc(), reinterpret_cast<const BITMAPINFO*>(m_screenHeader), &bits);
    if (m_bitmap == nullptr || bits == nullptr) {
        // Answered as a failure: a display without its bitmap cannot draw.
        ReleaseBitmap();
        return kOvkErrNoStream;
    }
    m_oldBitmap = ::SelectObject(m_memoryDC.GetSafeHdc(), m_bitmap);

    if (work != 0) {
        m_workHeader = OvkZDIB::NewPacked(kMaxBuffer, -kMaxBuffer, 32 | OvkZDIB::kNoMasks, OvkZDIB::kHeaderOnly, 0);
        if (m_workHeader == nullptr || !m_targetView.Attach(m_workHeader) || !m_screenView.Attach(m_screenHeader)) {
            ReleaseBitmap();
            return kOvkErrNoMemory;
        }
        m_screenView.SetBits(bits);
    } else if (!m_targetView.Attach(m_screenHeader)) {
        ReleaseBitmap();
        return kOvkErrNoMemory;
    }
    m_format = f;
    SelectConverters(f);
    m_targetView.SetBits(bits);
    return kOvkOk;
}

void OvkXTccbDisp::SetSectionMaker(SectionMaker maker)
{
    using namespace ovkx_tccb_disp;
    g_sectionMaker = maker != nullptr ? maker : MakeSection;
}

void OvkXTccbDisp::SelectConverters(uint32_t format)
{
    m_set = ChooseSet(OvkCpuFeatures::Get());
    FillConverters(&m_conv, format, IsWorkMode(), m_set);
    FillBlendModes(&m_conv, m_set);
}

uint8_t* OvkXTccbDisp::TargetPixel(int x, int y) const
{
    const int bytes = IsWorkMode() ? 4 : ovkx_tccb_disp::BytesPerPixel(m_format & kDepthMask);
    return m_targetView.GetBits() + static_cast<ptrdiff_t>(y) * m_targetView.GetRowBytes() +
           static_cast<ptrdiff_t>(x) * bytes;
}

void OvkXTccbDisp::SelectPaletteInto(CDC* target)
{
    if ((m_format & kDepthMask) == 8 && m_palette != nullptr)
        ::SelectPalette(target->GetSafeHdc(), static_cast<HPALETTE>(m_palette->GetSafeHandle()), FALSE);
}

void OvkXTccbDisp::BlitBuffer(CDC* target, const OvkZRect& rect, const OvkZPoint& point)
{
    if (!IsInitialised())
        return;
    const int width = rect.Width(), height = rect.Height();
    if (IsWorkMode()) {
        SetDitherOrigin(rect.left, rect.top);
        if (width > 0 && height > 0) {
            const int rowBytes = m_targetView.GetRowBytes();
            uint8_t* row = m_targetView.GetBits() + static_cast<ptrdiff_t>(point.y) * rowBytes;
            const int screenBytes = ovkx_tccb_disp::BytesPerPixel(m_format & kDepthMask);
            if (m_conv.finalRows(width, height, row + point.x * 4, row + point.x * screenBytes, rowBytes, rowBytes) !=
                0) {
                // The portable forms never leave MMX state behind; an entry
                // that asks for the clean-up gets it before any
                // floating-point work.
                _mm_empty();
            }
        }
    }
    SelectPaletteInto(target);
    if (m_blitHook != nullptr && (m_blitHook(m_blitContext, target, rect, point, &m_memoryDC) & 0xFFFF) == 0)
        return;
    ::BitBlt(target->GetSafeHdc(), rect.left, rect.top, width, height, m_memoryDC.GetSafeHdc(), point.x, point.y,
             SRCCOPY);
}

OvkZResult OvkXTccbDisp::FillBackground(CDC* target, const OvkZRect& rect)
{
    if (IsWorkMode()) {
        const uint8_t colour[4] = {GetBValue(m_backgroundColor), GetGValue(m_backgroundColor),
                                   GetRValue(m_backgroundColor), 0};
        (void)OvkFillDIBRect(&m_targetView, rect, colour, 0x00FFFFFF);
    }
    COLORREF colour = m_backgroundColor;
    if (m_fillHook != nullptr && (m_fillHook(m_fillContext, target, rect, &colour) & 0xFFFF) == 0)
        return kOvkOk;
    target->FillSolidRect(reinterpret_cast<const RECT*>(&rect), colour);
    return kOvkOk;
}
