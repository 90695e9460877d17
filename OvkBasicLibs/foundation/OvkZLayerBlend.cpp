// Row and pixel operations of a layer's blend set, and masked blending of
// 32-bit pixels through a weight image.
//
// Alpha weights are scaled so that alpha 255 maps to 255 * 32,897, just above
// 2^23: a shift by 23 replaces the division by 255. All divisions truncate.
#include "OvkZLookUpTable.h"

#include <stdlib.h>
#include <string.h>

#include "OvkZByteOrder.h"
#include "OvkZColorModel.h"
#include "OvkZFixedScale.h"
#include "OvkZToneTables.h"

namespace {
namespace ovkz_layer_blend {

const int kWeightShift = 23;

// A 32-bit pixel is four channel bytes, channel 0 first.
uint32_t LoadPixel(const unsigned char* p)
{
    return OvkZByteOrder::GetUInt32(p, false);
}

void StorePixel(unsigned char* p, uint32_t v)
{
    OvkZByteOrder::PutUInt32(p, v, false);
}

unsigned Channel(uint32_t pixel, int c)
{
    return (pixel >> (8 * c)) & 0xFF;
}

uint32_t WithChannel(uint32_t pixel, int c, unsigned value)
{
    return (pixel & ~(0xFFu << (8 * c))) | ((value & 0xFFu) << (8 * c));
}

}  // namespace ovkz_layer_blend
}  // namespace

bool OvkZLookUpTableSet::DissolveHits(int r, uint32_t weight)
{
    using namespace ovkz_layer_blend;
    // The generator's range is RAND_MAX, whatever the run-time library makes it.
    uint64_t drawn = static_cast<uint64_t>(r) * 255 / RAND_MAX;
    uint64_t limit = (static_cast<uint64_t>(weight) * 255) >> kWeightShift;
    return drawn < limit;
}

uint32_t OvkZLookUpTableSet::AlphaWeight(unsigned alpha) const
{
    uint32_t w;
    memcpy(&w, m_alpha.GetData() + alpha * sizeof(uint32_t), sizeof w);
    return w;
}

// Modes 1 to 4 through the blend tables, and dissolve; the caller has made
// sure that the tables exist. The destination alpha is kept.
uint32_t OvkZLookUpTableSet::BlendTabled(uint32_t source, uint32_t dest) const
{
    using namespace ovkz_layer_blend;
    const uint64_t W = kOvkAlphaWeightFull;
    uint64_t w = AlphaWeight(Channel(source, 3));
    if (w > W)
        w = W;  // weights written from outside stay within full opacity
    uint32_t result = dest;
    unsigned alphaMode = (m_mode & kOvkLutAlphaMask) >> kOvkLutAlphaShift;
    if (alphaMode == kOvkLutAlphaDissolve) {
        if (DissolveHits(rand(), static_cast<uint32_t>(w)))
            for (int c = 0; c < 3; ++c)
                result = WithChannel(result, c, m_blend[c].GetData()[Channel(source, c)]);
        return result;
    }
    for (int c = 0; c < 3; ++c) {
        const unsigned char* t = m_blend[c].GetData();
        uint64_t d = Channel(dest, c), s = Channel(source, c);
        uint64_t v;
        switch (alphaMode) {
        case kOvkLutAlphaNormal:
            v = (d * (W - w) + w * t[d * 256 + s]) >> kWeightShift;
            break;
        case kOvkLutAlphaScaleSource: {
            uint64_t i = (s * w) >> kWeightShift;
            v = t[d * 256 + (i > 255 ? 255 : i)];
            break;
        }
        case kOvkLutAlphaScaleInverted: {
            uint64_t i = ((255 - s) * w) >> kWeightShift;
            v = t[d * 256 + (i > 255 ? 255 : i)];
            break;
        }
        case kOvkLutAlphaLighten: {
            uint64_t i = s + (((255 - s) * (W - w)) >> kWeightShift);
            v = t[d * 256 + (i > 255 ? 255 : i)];
            break;
        }
        default:
            return dest;
        }
        result = WithChannel(result, c, static_cast<unsigned>(v > 255 ? 255 : v));
    }
    return result;
}

// The colour-range path (bit 11, kind 1): moves the destination toward its
// colour with the saturation and value curves applied, weighted by how much
// the colour belongs to the range.
uint32_t OvkZLookUpTableSet::BlendColorRange(uint32_t dest) const
{
    using namespace ovkz_layer_blend;
    unsigned char h, s, v;
    OvkRgbToHsv8Pixel(static_cast<unsigned char>(Channel(dest, 0)), static_cast<unsigned char>(Channel(dest, 1)),
                      static_cast<unsigned char>(Channel(dest, 2)), &h, &s, &v);
    unsigned char g;
    OvkColorRangeLookup(h, s, v, nullptr, &g);
    if (g == 0)
        return dest;
    unsigned a = static_cast<unsigned>((static_cast<uint64_t>(AlphaWeight(g)) * 255) >> kWeightShift);
    if (a == 0)
        return dest;
    if (a > 255)
        a = 255;
    auto clampByte = [](int32_t x) { return static_cast<unsigned char>(x < 0 ? 0 : (x > 255 ? 255 : x)); };
    unsigned char s2 = clampByte(m_saturationCurve[s]);
    unsigned char v2 = clampByte(m_valueCurve[v]);
    unsigned char nb = v2, ng = v2, nr = v2;
    if (s2 != 0)
        OvkHsvToRgb8Pixel(h, s2, v2, &nb, &ng, &nr);
    uint32_t n = (dest & 0xFF000000u) | nb | (ng << 8) | (nr << 16);
    if (a == 255)
        return n;
    OvkZBasicTables::Fill();
    uint32_t result = dest;
    for (int c = 0; c < 3; ++c) {
        int dc = static_cast<int>(Channel(dest, c)), nc = static_cast<int>(Channel(n, c));
        int step = OvkZBasicTables::div255Up[a * static_cast<unsigned>(nc > dc ? nc - dc : dc - nc)];
        result = WithChannel(result, c, static_cast<unsigned>(nc > dc ? dc + step : dc - step));
    }
    return result;
}

uint32_t OvkZLookUpTableSet::BlendPixel(uint32_t source, uint32_t dest) const
{
    using namespace ovkz_layer_blend;
    if (!m_alpha.HasData())
        return dest;  // a set whose tables failed to build leaves pixels alone
    if (m_mode & kOvkLutPerPixel) {
        if ((m_mode & kOvkLutKindMask) == 1 && m_rangeParameter != 0)
            return BlendColorRange(dest);
        return dest;
    }
    unsigned alphaMode = (m_mode & kOvkLutAlphaMask) >> kOvkLutAlphaShift;
    if (alphaMode == kOvkLutAlphaDissolve) {
        // The source's own colour rather than a table read.
        if (DissolveHits(rand(), AlphaWeight(Channel(source, 3))))
            return (source & 0x00FFFFFFu) | (dest & 0xFF000000u);
        return dest;
    }
    if (alphaMode < kOvkLutAlphaNormal || alphaMode > kOvkLutAlphaLighten)
        return dest;
    if (!m_blend[0].HasData() || !m_blend[1].HasData() || !m_blend[2].HasData())
        return dest;
    return BlendTabled(source, dest);
}

bool OvkZLookUpTableSet::BlendRow(const unsigned char* source, unsigned char* dest, int count) const
{
    using namespace ovkz_layer_blend;
    if (!source || !dest)
        return false;
    if (m_mode & kOvkLutPerPixel) {
        for (int i = 0; i < count; ++i)
            StorePixel(dest + 4 * i, BlendPixel(LoadPixel(source + 4 * i), LoadPixel(dest + 4 * i)));
        return true;
    }
    unsigned alphaMode = (m_mode & kOvkLutAlphaMask) >> kOvkLutAlphaShift;
    if (alphaMode < kOvkLutAlphaNormal || alphaMode > kOvkLutAlphaDissolve)
        return false;
    // Tables that failed to build are refused rather than read.
    if (!m_alpha.HasData() || !m_blend[0].HasData() || !m_blend[1].HasData() || !m_blend[2].HasData())
        return false;
    for (int i = 0; i < count; ++i)
        StorePixel(dest + 4 * i, BlendTabled(LoadPixel(source + 4 * i), LoadPixel(dest + 4 * i)));
    return true;
}

bool OvkZLookUpTableSet::CompositeRow(const unsigned char* source, unsigned char* dest, int count) const
{
    using namespace ovkz_layer_blend;
    if (!source || !dest)
        return false;
    if (m_mode != kOvkLutCompositeA && m_mode != kOvkLutCompositeB)
        return BlendRow(source, dest, count);
    if (!m_alpha.HasData())
        return false;
    // Every compositing path divides through the same cached divisor so that
    // all of them give the same bytes (a whole quotient comes out one lower).
    OvkZFixedScale divisor;
    divisor.SetDenominator(0);
    divisor.SetDenominator(1);
    for (int i = 0; i < count; ++i) {
        const unsigned char* s = source + 4 * i;
        unsigned char* d = dest + 4 * i;
        uint32_t da = d[3];
        uint32_t sa = static_cast<uint32_t>((static_cast<uint64_t>(AlphaWeight(s[3])) * 255) >> kWeightShift);
        if (sa > 255)
            sa = 255;
        uint32_t A = 255 * sa;
        uint32_t W = (255 - sa) * da;
        uint32_t N = 255 * da - (da * A) / 255 + A;
        if (N == 0)
            continue;
        if (A > 0) {
            divisor.SetDenominator(static_cast<int32_t>(N));
            // At most 255 * N, well inside 32 bits.
            for (int c = 0; c < 3; ++c)
                d[c] = divisor.DivideToByte(static_cast<int32_t>(d[c] * W + s[c] * A));
        }
        uint32_t alpha = (N + 254) / 255;
        d[3] = static_cast<unsigned char>(alpha > 255 ? 255 : alpha);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Masked blending

uint32_t OvkBlendMasked32(uint32_t newPixel, uint32_t oldPixel, uint32_t weight, uint32_t mask)
{
    using namespace ovkz_layer_blend;
    uint32_t result = oldPixel;
    unsigned wa = Channel(weight, 3);
    if (Channel(mask, 3)) {
        unsigned a = ((255 - wa) * Channel(oldPixel, 3) + Channel(newPixel, 3) * wa) / 255;
        result = WithChannel(result, 3, a);
    }
    for (int c = 0; c < 3; ++c) {
        if (!Channel(mask, c))
            continue;
        unsigned l = Channel(weight, c) * wa / 255;
        unsigned v = ((255 - l) * Channel(oldPixel, c) + l * Channel(newPixel, c)) / 255;
        result = WithChannel(result, c, v);
    }
    return result;
}

bool OvkBlendMaskedRow32(const unsigned char* newRow, unsigned char* oldRow, const unsigned char* weightRow, int count,
                         uint32_t mask)
{
    using namespace ovkz_layer_blend;
    if (count <= 0 || !newRow || !oldRow || !weightRow)
        return false;
    for (int i = 0; i < count; ++i) {
        unsigned char* o = oldRow + 4 * i;
        StorePixel(o, OvkBlendMasked32(LoadPixel(newRow + 4 * i), LoadPixel(o), LoadPixel(weightRow + 4 * i), mask));
    }
    return true;
}

bool OvkMaskedBlendHasEffect(uint32_t weight, uint32_t mask)
{
    using namespace ovkz_layer_blend;
    unsigned wa = Channel(weight, 3);
    if (wa == 0)
        return false;
    if (Channel(mask, 3))
        return true;
    for (int c = 0; c < 3; ++c)
        if (Channel(mask, c) && Channel(weight, c) * wa > 254)
            return true;
    return false;
}
