// The display's pixel converters: tiles of 32-bit pixels (blue, green, red,
// alpha) into the screen formats, 1:1 or scaled by nearest-neighbour
// sampling, blended over the bitmap by their alpha, and the in-place row
// conversion of work-buffer mode; the colour cube, the dither patterns and
// the product table they read; and the choice of the processor set.
//
// Every entry is one template over a pixel writer (how one pixel is stored
// in a format) and a sampler (which source column and row an output pixel
// reads). The seven processor sets compute the same values and share these
// bodies; the SSE set takes the SSE2 forms of the 32-bit copy and blend
// (OvkXTccbDispSse2.cpp), which give the same bytes.
#include "OvkXTccbDisp.h"

#include <math.h>
#include <string.h>

#include "OvkXTccbDispLocal.h"
#include "OvkXTccbDispSimd.h"

namespace ovkx_disp {

Tables g_tables;
int g_ditherX = 0;
int g_ditherY = 0;

int ConvertNothing(int, int, const uint8_t*, uint8_t*, int, int)
{
    return 1;
}

}  // namespace ovkx_disp

using namespace ovkx_disp;

namespace {
namespace ovkx_tccb_disp_convert {

const uint32_t kConvertFullWeight = 8388735u;  // 255 x 32,897, just above 2^23
const uint32_t kWeightUnit = 32897u;

inline int Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

inline void Store16(uint8_t* d, unsigned v)
{
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
}

inline unsigned Load16(const uint8_t* d)
{
    return d[0] | (d[1] << 8);
}

inline unsigned To565(const uint8_t* s)
{
    return ((s[2] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[0] >> 3);
}

// 5-5-5 values in the 5-6-5 layout: green's lowest bit stays 0.
inline unsigned To555(const uint8_t* s)
{
    return ((s[2] >> 3) << 11) | ((s[1] >> 3) << 6) | (s[0] >> 3);
}

inline uint8_t CubeIndex(const uint8_t* s)
{
    return static_cast<uint8_t>(g_tables.bt[s[0]] + g_tables.gt[s[1]] + g_tables.rt[s[2]]);
}

// The 2 x 2 ordered dither to 5-6-5: the kept bits less the pattern's entry
// for (column parity, fraction bits, row parity), never below 0.
inline unsigned Dither565(const uint8_t* s, int columnParity, int rowParity)
{
    const uint8_t* p = g_tables.pattern2 + (columnParity << 3) + rowParity;
    int b = (s[0] >> 3) - p[((s[0] >> 1) & 3) << 1];
    int g = (s[1] >> 2) - p[(s[1] & 3) << 1];
    int r = (s[2] >> 3) - p[((s[2] >> 1) & 3) << 1];
    b = b < 0 ? 0 : b;
    g = g < 0 ? 0 : g;
    r = r < 0 ? 0 : r;
    return (r << 11) | (g << 5) | b;
}

// The 4 x 4 ordered dither to 5-5-5 at pattern position (row & 3, column & 3).
inline unsigned Dither555(const uint8_t* s, int row, int column)
{
    const uint8_t* p = g_tables.pattern4 + (((row & 3) * 4 + (column & 3)) * 8);
    unsigned out[3];
    for (int k = 0; k < 3; ++k) {
        const int v = s[k];
        out[k] = v < 8 ? 0 : static_cast<unsigned>((v >> 3) - p[v & 7]);
    }
    return (out[2] << 11) | (out[1] << 6) | out[0];
}

// ---------------------------------------------------------------- writers
// A writer stores one source pixel; Row tells it which output row comes
// (index j of height rows) for the dithers that depend on it. useOrigin
// says whether the dither origin takes part (the whole-tile entries leave
// it out).

struct Write32 {
    enum { kBytes = 4 };
    explicit Write32(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const
    {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0;
    }
};

struct Write24 {
    enum { kBytes = 3 };
    explicit Write24(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const
    {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
};

struct Write565 {
    enum { kBytes = 2 };
    explicit Write565(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const { Store16(d, To565(s)); }
};

struct Write8 {
    enum { kBytes = 1 };
    explicit Write8(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const { *d = CubeIndex(s); }
};

// Column parity: the column within the call XOR the origin's x parity; row
// parity: the rows still to convert (height - j) XOR the origin's y parity.
struct Write565Dither {
    enum { kBytes = 2 };
    explicit Write565Dither(bool useOrigin)
        : m_originX(useOrigin ? g_ditherX & 1 : 0), m_originY(useOrigin ? g_ditherY & 1 : 0)
    { }
    void Row(int j, int height) { m_rowParity = ((height - j) & 1) ^ m_originY; }
    void Put(uint8_t* d, const uint8_t* s, int i) const { Store16(d, Dither565(s, (i & 1) ^ m_originX, m_rowParity)); }
    int m_originX, m_originY, m_rowParity = 0;
};

// Alpha blending over what the bitmap holds (a = source alpha).
// 24 and 32 bits: a = 255 writes the source (32 bits: fourth byte 0), 0
// leaves the pixel, else w = a x 32,897 weighs source against destination
// on a 2^23 scale; the fourth byte does not change.
inline void BlendColour(uint8_t* d, const uint8_t* s)
{
    const uint32_t w = s[3] * kWeightUnit;
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<uint8_t>((s[k] * w + d[k] * (kConvertFullWeight - w)) >> 23);
}

struct Blend32 {
    enum { kBytes = 4 };
    explicit Blend32(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const
    {
        if (s[3] == 255) {
            Write32(false).Put(d, s, 0);
        } else if (s[3] != 0) {
            BlendColour(d, s);
        }
    }
};

struct Blend24 {
    enum { kBytes = 3 };
    explicit Blend24(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const
    {
        if (s[3] == 255) {
            Write24(false).Put(d, s, 0);
        } else if (s[3] != 0) {
            BlendColour(d, s);
        }
    }
};

// 5-6-5: a = 255 writes the source undithered, 0 and 1 leave the pixel,
// else the 64 x 64 product table mixes 6-bit values by k = a >> 2.
struct Blend565 {
    enum { kBytes = 2 };
    explicit Blend565(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const
    {
        const int a = s[3];
        if (a == 255) {
            Store16(d, To565(s));
            return;
        }
        if (a <= 1)
            return;
        const unsigned v = Load16(d);
        const int k = a >> 2;
        const uint8_t(*P)[64] = g_tables.product;
        const unsigned blue = (P[k][s[0] >> 2] + P[63 - k][2 * (v & 0x1F)]) >> 3;
        const unsigned green = (P[k][s[1] >> 2] + P[63 - k][(v >> 5) & 0x3F]) >> 2;
        const unsigned red = (P[k][s[2] >> 2] + P[63 - k][2 * (v >> 11)]) >> 3;
        Store16(d, (red << 11) | (green << 5) | blue);
    }
};

// Palette indices: the cube colour of the index is blended as at 24 bits
// and the nearest cube index stored.
struct Blend8 {
    enum { kBytes = 1 };
    explicit Blend8(bool) { }
    void Row(int, int) { }
    void Put(uint8_t* d, const uint8_t* s, int) const
    {
        if (s[3] == 255) {
            *d = CubeIndex(s);
        } else if (s[3] != 0) {
            uint8_t c[3] = {g_tables.cube[*d][0], g_tables.cube[*d][1], g_tables.cube[*d][2]};
            BlendColour(c, s);
            *d = CubeIndex(c);
        }
    }
};

// ---------------------------------------------------------------- samplers

// 16.16 steps accumulated in 32 bits; a square tile scaled to a square
// takes the y step for both.
struct StepSampler {
    StepSampler(int tileWidth, int tileHeight, int scaledWidth, int scaledHeight)
        : m_y((static_cast<uint32_t>(tileHeight) << 16) / static_cast<uint32_t>(scaledHeight)),
          m_x(tileWidth == tileHeight && scaledWidth == scaledHeight
                  ? m_y
                  : (static_cast<uint32_t>(tileWidth) << 16) / static_cast<uint32_t>(scaledWidth))
    { }
    int Column(int i) const { return static_cast<int>((static_cast<uint32_t>(i) * m_x) >> 16); }
    int Row(int j) const { return static_cast<int>((static_cast<uint32_t>(j) * m_y) >> 16); }
    uint32_t m_y, m_x;
};

// Exact division: column i reads i x tile width / scaled width.
struct DivideSampler {
    DivideSampler(int tileWidth, int tileHeight, int scaledWidth, int scaledHeight)
        : m_tw(tileWidth), m_th(tileHeight), m_sw(scaledWidth), m_sh(scaledHeight)
    { }
    int Column(int i) const { return static_cast<int>(static_cast<int64_t>(i) * m_tw / m_sw); }
    int Row(int j) const { return static_cast<int>(static_cast<int64_t>(j) * m_th / m_sh); }
    int m_tw, m_th, m_sw, m_sh;
};

// ---------------------------------------------------------------- bodies

template <class W> int WholeTile(int tw, int th, const uint8_t* tile, uint8_t* dst, int rowBytes)
{
    W w(false);
    for (int j = 0; j < th; ++j) {
        w.Row(j, th);
        const uint8_t* s = tile + static_cast<size_t>(j) * tw * 4;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * rowBytes;
        for (int i = 0; i < tw; ++i)
            w.Put(d + i * W::kBytes, s + i * 4, i);
    }
    return 0;
}

template <class W, class S>
int ScaledPart(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw, int sh,
               uint8_t* dst, int rowBytes)
{
    if (width <= 0 || height <= 0 || tw <= 0 || th <= 0 || sw <= 0 || sh <= 0)
        return 0;
    const S sampler(tw, th, sw, sh);
    W w(true);
    for (int j = 0; j < height; ++j) {
        int sy = sampler.Row(top + j);
        sy = sy < th ? sy : th - 1;
        const uint8_t* s = tile + static_cast<size_t>(sy) * tw * 4;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * rowBytes;
        w.Row(j, height);
        for (int i = 0; i < width; ++i) {
            int sx = sampler.Column(left + i);
            sx = sx < tw ? sx : tw - 1;
            w.Put(d + i * W::kBytes, s + sx * 4, i);
        }
    }
    return 0;
}

template <class W, class S>
int ScaledTile(int tw, int th, const uint8_t* tile, int sw, int sh, uint8_t* dst, int rowBytes)
{
    return ScaledPart<W, S>(0, 0, sw, sh, tw, th, tile, sw, sh, dst, rowBytes);
}

// Error diffusion to the colour cube, shared by the whole-tile converter
// (arithmetic shifts) and the final row conversion (divisions toward zero).
// Per channel, for pixel j of a row: the slot j of the error row holds the
// error from the row above; the value is the source plus that and 9/32 of
// the previous pixel's error; slot j - 1 gains 6/32 of this pixel's error
// and slot j takes 9/32 of it. The last pixel of a row leaves 18/32 of it in
// its slot: one shift of 9e by 4 in the tile converter, 9/32 added to the
// 9/32 in the row conversion.
struct ShiftScale {
    static int Six(int e) { return (3 * e) >> 4; }
    static int Nine(int e) { return (9 * e) >> 5; }
    static int LastSlot(int, int e) { return (9 * e) >> 4; }
};

struct DivideScale {
    static int Six(int e) { return 6 * e / 32; }
    static int Nine(int e) { return 9 * e / 32; }
    static int LastSlot(int slot, int e) { return slot + 9 * e / 32; }
};

template <class Scale>
void DiffuseRows(int width, int height, const uint8_t* src, uint8_t* dst, int srcRowBytes, int dstRowBytes)
{
    if (width <= 0 || height <= 0 || width > kMaxRow)
        return;
    int16_t* err = g_tables.errorRow;
    memset(err, 0, sizeof(int16_t) * 4 * static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcRowBytes;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstRowBytes;
        int carry[3] = {0, 0, 0};
        int previous[3] = {0, 0, 0};
        for (int j = 0; j < width; ++j) {
            // The whole source pixel is read before its byte is written:
            // in place, the destination trails the source.
            int value[3];
            for (int c = 0; c < 3; ++c) {
                const int above = err[j * 4 + c];
                if (j > 0)
                    err[j * 4 + c] = static_cast<int16_t>(Scale::Six(previous[c]));
                value[c] = s[j * 4 + c] + carry[c] + above;
            }
            const uint8_t clamped[3] = {static_cast<uint8_t>(Clamp255(value[0])),
                                        static_cast<uint8_t>(Clamp255(value[1])),
                                        static_cast<uint8_t>(Clamp255(value[2]))};
            const uint8_t index = CubeIndex(clamped);
            const bool last = j == width - 1;
            for (int c = 0; c < 3; ++c) {
                const int e = value[c] - g_tables.cube[index][c];
                if (j > 0)
                    err[(j - 1) * 4 + c] = static_cast<int16_t>(err[(j - 1) * 4 + c] + Scale::Six(e));
                const int nine = Scale::Nine(e);
                err[j * 4 + c] = static_cast<int16_t>(last ? Scale::LastSlot(nine, e) : nine);
                carry[c] = nine;
                previous[c] = e;
            }
            d[j] = index;
        }
    }
}

int WholeTileDiffuse(int tw, int th, const uint8_t* tile, uint8_t* dst, int rowBytes)
{
    DiffuseRows<ShiftScale>(tw, th, tile, dst, tw * 4, rowBytes);
    return 0;
}

// ---------------------------------------------------------------- final rows

template <class F> int ConvertRows(int width, int height, const uint8_t* src, uint8_t* dst, int srb, int drb, F put)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srb;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y) * drb;
        for (int i = 0; i < width; ++i)
            put(d, s + i * 4, i, y, height);
    }
    return 0;
}

int Final8(int width, int height, const uint8_t* src, uint8_t* dst, int srb, int drb)
{
    DiffuseRows<DivideScale>(width, height, src, dst, srb, drb);
    return 0;
}

int Final555(int width, int height, const uint8_t* src, uint8_t* dst, int srb, int drb)
{
    return ConvertRows(width, height, src, dst, srb, drb,
                       [](uint8_t* d, const uint8_t* s, int i, int, int) { Store16(d + 2 * i, To555(s)); });
}

int Final555Dither(int width, int height, const uint8_t* src, uint8_t* dst, int srb, int drb)
{
    const int ox = g_ditherX, oy = g_ditherY;
    return ConvertRows(width, height, src, dst, srb, drb, [ox, oy](uint8_t* d, const uint8_t* s, int i, int y, int) {
        Store16(d + 2 * i, Dither555(s, oy + y, ox + i));
    });
}

int Final565(int width, int height, const uint8_t* src, uint8_t* dst, int srb, int drb)
{
    return ConvertRows(width, height, src, dst, srb, drb,
                       [](uint8_t* d, const uint8_t* s, int i, int, int) { Store16(d + 2 * i, To565(s)); });
}

int Final565Dither(int width, int height, const uint8_t* src, uint8_t* dst, int srb, int drb)
{
    const int ox = g_ditherX & 1, oy = g_ditherY & 1;
    return ConvertRows(width, height, src, dst, srb, drb, [ox, oy](uint8_t* d, const uint8_t* s, int i, int y, int h) {
        Store16(d + 2 * i, Dither565(s, (i & 1) ^ ox, ((h - y) & 1) ^ oy));
    });
}

int Final24(int width, int height, const uint8_t* src, uint8_t* dst, int srb, int drb)
{
    return ConvertRows(width, height, src, dst, srb, drb, [](uint8_t* d, const uint8_t* s, int i, int, int) {
        const uint8_t b = s[0], g = s[1], r = s[2];
        d[3 * i] = b;
        d[3 * i + 1] = g;
        d[3 * i + 2] = r;
    });
}

int Final32(int, int, const uint8_t*, uint8_t*, int, int)
{
    return 0;
}

// The entries of one writer family.
template <class W, class B, class S> void Fill(OvkXDispConverters* c)
{
    c->wholeTile = WholeTile<W>;
    c->scaledTile = ScaledTile<W, S>;
    c->scaledClipped = ScaledPart<W, S>;
    c->blended = ScaledPart<B, S>;
}

}  // namespace ovkx_tccb_disp_convert
}  // namespace

namespace ovkx_disp {

void FillConverters(OvkXDispConverters* c, uint32_t format, bool work, OvkXDispSet set)
{
    using namespace ovkx_tccb_disp_convert;
    const uint32_t depth = format & OvkXTccbDisp::kDepthMask;
    const bool dither = (format & OvkXTccbDisp::kDither) != 0;
    c->finalRows = Final32;
    if (work) {
        // Tiles are composed as 32-bit pixels whatever the screen; the
        // finished rows are converted just before each copy.
        Fill<Write32, Blend32, StepSampler>(c);
        switch (depth) {
        case 8:
            c->finalRows = Final8;
            break;
        case 15:
            c->finalRows = dither ? Final555Dither : Final555;
            break;
        case 16:
            c->finalRows = dither ? Final565Dither : Final565;
            break;
        case 24:
            c->finalRows = Final24;
            break;
        default:
            break;
        }
    } else {
        switch (depth) {
        case 8:
            // Palette screens sample by exact division, so that a tile cut
            // at the edge of a patch draws the pixels it draws whole.
            Fill<Write8, Blend8, DivideSampler>(c);
            if (dither)
                c->wholeTile = WholeTileDiffuse;
            break;
        case 15:
        case 16:
            Fill<Write565, Blend565, StepSampler>(c);
            if (dither) {
                c->wholeTile = WholeTile<Write565Dither>;
                c->scaledTile = ScaledTile<Write565Dither, StepSampler>;
                c->scaledClipped = ScaledPart<Write565Dither, StepSampler>;
            }
            break;
        case 24:
            Fill<Write24, Blend24, StepSampler>(c);
            break;
        default:
            Fill<Write32, Blend32, StepSampler>(c);
            break;
        }
    }
    if (set == kOvkXDispSse && (work || depth == 32))
        FillSse2(c);
}

}  // namespace ovkx_disp

// ---------------------------------------------------------------- tables

int OvkXTccbDisp::BuildDitherTables()
{
    static const uint8_t kPattern2[16] = {1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0};
    // Rows by fraction 0 to 7, positions y x 4 + x.
    static const uint8_t kPattern4[8][16] = {
        {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0},
        {0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1},
        {1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
        {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    memcpy(g_tables.pattern2, kPattern2, sizeof kPattern2);
    for (int f = 0; f < 8; ++f)
        for (int position = 0; position < 16; ++position)
            g_tables.pattern4[position * 8 + f] = kPattern4[f][position];
    for (int a = 0; a < 64; ++a)
        for (int v = 0; v < 64; ++v)
            g_tables.product[a][v] = static_cast<uint8_t>((a * v) >> 4);
    return 0;
}

void OvkXTccbDisp::BuildColourCube(double gammaBlue, double gammaGreen, double gammaRed)
{
    // Rounding adds 0.5 and truncates.
    auto level = [](int k, int top, double gamma) {
        return static_cast<uint8_t>(255.0 * pow(static_cast<double>(k) / top, gamma) + 0.5);
    };
    memset(g_tables.cube, 0, sizeof g_tables.cube);
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 6; ++r)
            for (int b = 0; b < 5; ++b) {
                uint8_t* e = g_tables.cube[g * 30 + r * 5 + b];
                e[0] = level(b, 4, gammaBlue);
                e[1] = level(g, 7, gammaGreen);
                e[2] = level(r, 5, gammaRed);
                e[3] = 0;
            }
    auto inverse = [](int v, int top, double gamma) {
        return static_cast<int>(top * pow(v / 255.0, 1.0 / gamma) + 0.5);
    };
    for (int v = 0; v < 256; ++v) {
        g_tables.bt[v] = static_cast<uint8_t>(inverse(v, 4, gammaBlue));
        g_tables.gt[v] = static_cast<uint8_t>(30 * inverse(v, 7, gammaGreen));
        g_tables.rt[v] = static_cast<uint8_t>(5 * inverse(v, 5, gammaRed));
    }
}

const uint8_t* OvkXTccbDisp::GetColourCube()
{
    return &g_tables.cube[0][0];
}

const uint8_t* OvkXTccbDisp::GetDitherPattern()
{
    return g_tables.pattern2;
}

void OvkXTccbDisp::SetDitherOrigin(int x, int y)
{
    g_ditherX = x;
    g_ditherY = y;
}

OvkXDispSet OvkXTccbDisp::ChooseSet(uint32_t w)
{
    const bool mmx = (w & 0x800) != 0;
    if ((w & 0x1000) != 0 || w == 0x1005F04u)
        return kOvkXDispSse;
    if (w == 0x1004F04u)
        return kOvkXDispP2;
    if (((w & 0x400) != 0 || w == 0x1004704u) && !mmx)
        return kOvkXDispCmov;
    if ((w & 0x2000) != 0 && mmx)
        return kOvkXDisp3DNow;
    if ((w & 0xFF) == 0x60 && mmx)
        return kOvkXDispK6;
    if (mmx || w == 0x1004B03u)
        return kOvkXDispMmx;
    return kOvkXDispBasic;
}

OvkXDispConverters OvkXTccbDisp::MakeConverters(uint32_t format, bool work, OvkXDispSet set)
{
    OvkXDispConverters c;
    FillConverters(&c, format, work, set);
    const int mode = g_blend.mode;
    g_blend.mode = 1;
    FillBlendModes(&c, set);
    g_blend.mode = mode;
    return c;
}
