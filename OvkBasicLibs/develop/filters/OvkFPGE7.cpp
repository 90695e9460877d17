// The hue-selective saturation and value filter. Each preset's built-in
// rows set the curves of a few hue sectors: exponents from 1.0 at level 0
// to a, b at level 15 (at most 1, so the curves raise what they apply
// to, most for bright or saturated colours), split points from g to h.
// Level 0 always keeps exponents 1.0, so greys never change.
#include "OvkFPGE7.h"

#include <string.h>

#include "OvkZPGCurve.h"

namespace {
namespace ovkf_pge7 {

// One table row: the curves that one preset gives to the hue sectors from .. to, both ends
// included. Only the level 15 exponents a and b are stored; ApplyBuiltInRows supplies 1.0 for both
// level 0 ends, so no row can break that rule.
struct BuiltInRow {
    uint8_t preset;
    bool value;  // the value curves, else the saturation curves
    uint8_t from, to;
    double a, b;
    uint8_t g, h;
};

// Short names for BuiltInRow's value flag, so that the table's second column reads as a letter: S
// picks the saturation curves, V the value curves.
const bool S = false, V = true;

// Within a preset no sector appears twice for the same kind of curve, so the order of its rows
// decides nothing. Different presets do share sectors: 28 and 29 have rows in both 0 and 6. The
// reds cross the end of the hue circle, so preset 0 lists 28 .. 31 and then 0 .. 2 as separate
// rows.
const BuiltInRow kRows[] = {
    // 0: reds and magentas.
    {0, S, 28, 28, 0.9, 0.9, 192, 128},
    {0, S, 29, 29, 0.85, 0.85, 192, 112},
    {0, S, 30, 30, 0.8, 0.8, 192, 96},
    {0, S, 31, 31, 0.75, 0.75, 192, 80},
    {0, S, 0, 0, 0.7, 0.7, 192, 72},
    {0, S, 1, 1, 0.85, 0.85, 192, 144},
    {0, S, 2, 2, 0.95, 0.95, 192, 176},
    {0, V, 28, 28, 0.9, 0.9, 192, 160},
    {0, V, 29, 29, 0.8, 0.8, 192, 144},
    {0, V, 30, 30, 0.75, 0.75, 192, 120},
    {0, V, 31, 31, 0.7, 0.7, 192, 96},
    {0, V, 0, 0, 0.7, 0.7, 192, 80},
    {0, V, 1, 1, 0.85, 0.85, 192, 144},
    {0, V, 2, 2, 0.95, 0.95, 192, 176},
    // 1: oranges.
    {1, S, 0, 0, 0.9, 0.9, 192, 112},
    {1, S, 1, 1, 0.8, 0.8, 192, 80},
    {1, S, 2, 2, 0.7, 0.7, 192, 72},
    {1, S, 3, 3, 0.85, 0.8, 192, 80},
    {1, V, 0, 0, 0.95, 0.95, 192, 112},
    {1, V, 1, 1, 0.8, 0.8, 192, 90},
    {1, V, 2, 2, 0.7, 0.7, 192, 80},
    {1, V, 3, 3, 0.8, 0.8, 192, 96},
    {1, V, 4, 4, 0.9, 0.9, 192, 112},
    // 2: yellows.
    {2, S, 2, 2, 0.95, 0.95, 128, 112},
    {2, S, 3, 3, 0.9, 0.9, 128, 96},
    {2, S, 4, 4, 0.8, 0.8, 128, 80},
    {2, S, 5, 5, 0.7, 0.7, 128, 55},
    {2, S, 6, 6, 0.7, 0.7, 128, 55},
    {2, S, 7, 7, 0.85, 0.85, 128, 80},
    {2, V, 2, 2, 0.9, 0.97, 128, 112},
    {2, V, 3, 3, 0.8, 0.95, 128, 96},
    {2, V, 4, 4, 0.7, 0.9, 128, 80},
    {2, V, 5, 5, 0.6, 0.8, 128, 55},
    {2, V, 6, 6, 0.65, 0.8, 128, 55},
    {2, V, 7, 7, 0.8, 0.95, 128, 80},
    {2, V, 8, 8, 0.9, 0.97, 128, 112},
    // 3: yellow-greens and greens.
    {3, S, 4, 4, 0.9, 0.9, 128, 80},
    {3, S, 5, 5, 0.85, 0.85, 128, 70},
    {3, S, 6, 6, 0.82, 0.82, 128, 65},
    {3, S, 7, 7, 0.8, 0.8, 128, 60},
    {3, S, 8, 8, 0.77, 0.77, 128, 55},
    {3, S, 9, 9, 0.75, 0.75, 128, 50},
    {3, S, 10, 10, 0.72, 0.72, 128, 45},
    {3, S, 11, 11, 0.7, 0.7, 128, 40},
    {3, S, 12, 12, 0.72, 0.72, 128, 45},
    {3, S, 13, 13, 0.75, 0.75, 128, 50},
    {3, S, 14, 14, 0.77, 0.77, 128, 55},
    {3, S, 15, 15, 0.85, 0.85, 128, 64},
    {3, V, 4, 4, 0.9, 0.97, 128, 80},
    {3, V, 5, 5, 0.85, 0.95, 128, 70},
    {3, V, 6, 6, 0.8, 0.92, 128, 65},
    {3, V, 7, 7, 0.75, 0.9, 128, 60},
    {3, V, 8, 8, 0.72, 0.87, 128, 55},
    {3, V, 9, 9, 0.7, 0.85, 128, 50},
    {3, V, 10, 10, 0.68, 0.82, 128, 45},
    {3, V, 11, 11, 0.65, 0.8, 128, 40},
    {3, V, 12, 12, 0.68, 0.82, 128, 45},
    {3, V, 13, 13, 0.7, 0.85, 128, 50},
    {3, V, 14, 14, 0.75, 0.87, 128, 55},
    {3, V, 15, 15, 0.85, 0.9, 128, 64},
    // 4: cyans.
    {4, S, 13, 13, 0.85, 0.95, 128, 96},
    {4, S, 14, 14, 0.75, 0.85, 128, 80},
    {4, S, 15, 15, 0.7, 0.8, 96, 64},
    {4, S, 16, 17, 0.65, 0.7, 96, 48},
    {4, S, 18, 18, 0.75, 0.8, 96, 64},
    {4, S, 19, 19, 0.8, 0.85, 128, 80},
    {4, S, 20, 20, 0.82, 0.9, 128, 96},
    {4, S, 21, 21, 0.86, 0.95, 128, 112},
    {4, V, 14, 14, 1.0, 0.9, 64, 48},
    {4, V, 15, 15, 1.0, 0.8, 64, 64},
    {4, V, 16, 17, 1.0, 0.8, 64, 64},
    {4, V, 18, 18, 1.0, 0.8, 64, 64},
    {4, V, 19, 19, 1.0, 0.9, 64, 64},
    // 5: blues.
    {5, S, 16, 16, 0.75, 0.95, 144, 128},
    {5, S, 17, 17, 0.7, 0.9, 144, 112},
    {5, S, 18, 18, 0.65, 0.85, 144, 96},
    {5, S, 19, 19, 0.68, 0.82, 144, 80},
    {5, S, 20, 20, 0.7, 0.8, 144, 55},
    {5, S, 21, 21, 0.7, 0.75, 144, 50},
    {5, S, 22, 22, 0.75, 0.8, 144, 80},
    {5, S, 23, 23, 0.8, 0.85, 144, 112},
    {5, S, 24, 24, 0.85, 0.9, 144, 128},
    {5, S, 25, 25, 0.9, 0.95, 144, 144},
    {5, V, 17, 17, 0.9, 0.9, 144, 112},
    {5, V, 18, 18, 0.85, 0.85, 144, 96},
    {5, V, 19, 19, 0.8, 0.82, 144, 80},
    {5, V, 20, 20, 0.75, 0.78, 144, 72},
    {5, V, 21, 21, 0.7, 0.75, 144, 64},
    {5, V, 22, 22, 0.75, 0.78, 144, 68},
    {5, V, 23, 23, 0.8, 0.82, 144, 72},
    {5, V, 24, 24, 0.85, 0.9, 144, 96},
    {5, V, 25, 25, 0.9, 0.95, 144, 112},
    // 6: purples and magentas.
    {6, S, 24, 24, 0.95, 0.95, 192, 112},
    {6, S, 25, 25, 0.9, 0.9, 192, 96},
    {6, S, 26, 26, 0.8, 0.8, 192, 80},
    {6, S, 27, 27, 0.8, 0.8, 192, 80},
    {6, S, 28, 28, 0.9, 0.9, 192, 96},
    {6, S, 29, 29, 0.95, 0.95, 192, 112},
    {6, V, 24, 24, 0.95, 0.95, 192, 128},
    {6, V, 25, 25, 0.85, 0.85, 192, 120},
    {6, V, 26, 26, 0.8, 0.8, 192, 112},
    {6, V, 27, 27, 0.8, 0.8, 192, 96},
    {6, V, 28, 28, 0.9, 0.9, 192, 96},
    {6, V, 29, 29, 0.95, 0.95, 192, 112},
};
// Catches a row lost or doubled in editing, though not a wrong number inside one. Adding a row
// means raising the count here too.
static_assert(sizeof kRows / sizeof kRows[0] == 104, "104 built-in rows");

// One strength per preset, in preset order. Presets 1 and 2, the oranges and yellows, start at 0.
// The element type must stay that of the block's strength array, as GetDefaultParameter copies the
// bytes.
const uint16_t kDefaultStrength[OvkFPGE7Block::kPresets] = {255, 0, 0, 255, 255, 255, 255};

}  // namespace ovkf_pge7
}  // namespace

OvkZResult OvkFPGE7::GetParamInfo(int32_t* info)
{
    return ParamInfo(info, kVersion, kBlockSize);
}

OvkZResult OvkFPGE7::GetDefaultParameter(void* block)
{
    using namespace ovkf_pge7;
    if (block == nullptr)
        return kOvkFErrGeneral;
    OvkFPGE7Block b;
    // Zeroing also leaves each curveFile an empty name, which Setup takes as no file, so the
    // default block uses the built-in rows throughout.
    memset(&b, 0, sizeof b);
    memcpy(b.strength, kDefaultStrength, sizeof b.strength);
    memcpy(block, &b, sizeof b);
    return kOvkOk;
}

// Unlike GetDefaultParameter this leaves all strengths 0, so HasEffect answers false for the
// cleared block.
OvkZResult OvkFPGE7::ClearBlock(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    memset(block, 0, kBlockSize);
    return kOvkOk;
}

bool OvkFPGE7::HasEffect(const void* block)
{
    if (block == nullptr)
        return false;
    uint16_t strength[OvkFPGE7Block::kPresets];
    // Reads the strengths from the block's first bytes, so strength has to stay the first member
    // of OvkFPGE7Block. Curve file names do not count: a block with names but all strengths 0 has
    // no effect.
    memcpy(strength, block, sizeof strength);
    for (uint16_t s : strength)
        if (s != 0)
            return true;
    return false;
}

OvkZResult OvkFPGE7::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 32 || bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

// Hands the preset's rows to the equalizer with one common strength. For example {3, V, 4, 4, 0.9,
// 0.97, 128, 80} becomes value curves for sector 4 with exponents 1.0 to 0.9 and 1.0 to 0.97, and
// split points 128 and 80.
void OvkFPGE7::ApplyBuiltInRows(int preset, uint16_t strength)
{
    using namespace ovkf_pge7;
    for (const BuiltInRow& row : kRows) {
        if (row.preset != preset)
            continue;
        // The rows name sectors 0 .. 31 only: the equalizer cannot refuse them.
        if (row.value)
            (void)m_equalizer.SetValueCurves(row.from, row.to, 1.0, row.a, 1.0, row.b, row.g, row.h, strength);
        else
            (void)m_equalizer.SetSaturationCurves(row.from, row.to, 1.0, row.a, 1.0, row.b, row.g, row.h, strength);
    }
}

OvkZResult OvkFPGE7::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                           void* block)
{
    // Has to come first: the loop below reads the strengths and file names from m_params, which
    // this call fills.
    const OvkZResult r = TakeSetup(description, out, pull, false, block, &m_params, kBlockSize);
    if (r != kOvkOk)
        return r;
    bool any = false;
    for (int k = 0; k < OvkFPGE7Block::kPresets; ++k) {
        const uint16_t strength = m_params.strength[k];
        any = any || strength != 0;
        // A stored name that fills its 256 bytes without a terminator is no
        // path at all: the preset takes its built-in rows.
        const char* file = m_params.curveFile[k];
        const bool named = file[0] != 0 && memchr(file, 0, OvkFPGE7Block::kPathBytes) != nullptr;
        // A file that cannot be read does not fail Setup: the preset falls through to its built-in
        // rows at the same strength.
        if (named && m_equalizer.ReadConfiguration(file, strength) == kOvkOk)
            continue;
        ApplyBuiltInRows(k, strength);
    }
    // With every strength 0 the filter stays inactive, and the row methods return before touching
    // a pixel.
    m_active = any ? 1 : 0;
    return kOvkOk;
}

// Only switches the filter off. The parameters and curves stay as they are, and rows passed
// afterwards come back unchanged with kOvkOk.
OvkZResult OvkFPGE7::End()
{
    m_active = 0;
    return kOvkOk;
}

// Changes one pixel of 8-bit channels in place by way of HSV. The channels must keep the same
// order in both conversions, or the colours would come back swapped.
void OvkFPGE7::MapPixel(uint8_t* c0, uint8_t* c1, uint8_t* c2) const
{
    unsigned char h, s, v;
    OvkRgbToHsv(*c0, *c1, *c2, &h, &s, &v);
    m_equalizer.MapHsv(&h, &s, &v, true);
    OvkHsvToRgb(h, s, v, c0, c1, c2);
}

// An inactive filter, a null row or an empty one counts as success with nothing done.
OvkZResult OvkFPGE7::ApplyToRow(void* pixels, int32_t count)
{
    if (m_active == 0 || pixels == nullptr || count <= 0)
        return kOvkOk;
    const int32_t bits = m_description.bitsPerPixel;
    if (bits == 32)
        return m_equalizer.ApplyToPixels(static_cast<uint8_t*>(pixels), count, nullptr);
    // Deep pixels pass through MapPixel as three 8-bit channels. The step from pixel to pixel is
    // bits / 16 samples: 3 for 48-bit pixels, 4 for 64-bit ones.
    ThroughEightBits(static_cast<uint16_t*>(pixels), count, bits / 16,
                     [this](uint8_t* c0, uint8_t* c1, uint8_t* c2) { MapPixel(c0, c1, c2); });
    return kOvkOk;
}

// Takes the same equalizer path as ApplyToRow's 32-bit case, but with the caller's mask and
// without looking at the depth given to Setup.
OvkZResult OvkFPGE7::ApplyToBgra(uint8_t* pixels, int32_t count, const uint8_t* mask)
{
    if (m_active == 0)
        return kOvkOk;
    return m_equalizer.ApplyToPixels(pixels, count, mask);
}

void OvkFPGE7::ChangePixels(void* pixels, int32_t count)
{
    (void)ApplyToRow(pixels, count);
}
