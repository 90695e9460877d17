// Blend modes of layers: in work-buffer mode a layer above the first may
// carry a lookup-table set whose kind word picks how its pixels combine with
// what lies below (group in bits 8 to 11, mode in bits 12 to 15). The
// selection keeps the set's three 256 x 256 channel tables (T[d][v] at
// d x 256 + v) and its 256 alpha weights (full weight 8,388,735) as the
// library-wide blend state; the routines write the first three bytes of
// 32-bit work pixels (the general operation all four).
#include "OvkXTccbDisp.h"

#include <stdlib.h>
#include <string.h>

#include "OvkXTccbDispLocal.h"
#include "OvkZLookUpTable.h"

namespace ovkx_disp {

BlendState g_blend;

OvkZLookUpTableSet& GeneralTable()
{
    static OvkZLookUpTableSet table;
    return table;
}

}  // namespace ovkx_disp

using namespace ovkx_disp;

namespace {
namespace ovkx_tccb_disp_blend {

const uint32_t kFullWeight = 8388735u;

// Stand-ins for a set that lacks its tables: T[d][v] = v and the plain
// alpha weights, so that such a layer blends as a normal one instead of
// reading tables that are not there.
struct Fallback {
    uint8_t channel[65536];
    uint32_t weight[256];
    Fallback()
    {
        for (int d = 0; d < 256; ++d)
            for (int v = 0; v < 256; ++v)
                channel[d * 256 + v] = static_cast<uint8_t>(v);
        for (uint32_t a = 0; a < 256; ++a)
            weight[a] = a * 32897u;
    }
};

const Fallback& Fallbacks()
{
    static const Fallback f;
    return f;
}

// Indexes built from weights beyond the full weight would leave the row of
// the table; they stop at its last entry (valid weights never get there).
inline uint32_t Cap(uint32_t v)
{
    return v < 255 ? v : 255;
}

struct StepSampling {
    StepSampling(int tw, int th, int sw, int sh)
        : y((static_cast<uint32_t>(th) << 16) / static_cast<uint32_t>(sh)),
          x(tw == th && sw == sh ? y : (static_cast<uint32_t>(tw) << 16) / static_cast<uint32_t>(sw))
    { }
    int Column(int i) const { return static_cast<int>((static_cast<uint32_t>(i) * x) >> 16); }
    int Row(int j) const { return static_cast<int>((static_cast<uint32_t>(j) * y) >> 16); }
    uint32_t y, x;
};

struct DivideSampling {
    DivideSampling(int tw, int th, int sw, int sh) : tw(tw), th(th), sw(sw), sh(sh) { }
    int Column(int i) const { return static_cast<int>(static_cast<int64_t>(i) * tw / sw); }
    int Row(int j) const { return static_cast<int>(static_cast<int64_t>(j) * th / sh); }
    int tw, th, sw, sh;
};

// Walks the output pixels in writing order (rows top to bottom, left to
// right) and combines each with its source pixel.
template <class S, class Op>
int Walk(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw, int sh, uint8_t* dst,
         int rowBytes, Op op)
{
    if (width <= 0 || height <= 0 || tw <= 0 || th <= 0 || sw <= 0 || sh <= 0)
        return 0;
    const S sampler(tw, th, sw, sh);
    for (int j = 0; j < height; ++j) {
        int sy = sampler.Row(top + j);
        sy = sy < th ? sy : th - 1;
        const uint8_t* s = tile + static_cast<size_t>(sy) * tw * 4;
        uint8_t* d = dst + static_cast<ptrdiff_t>(j) * rowBytes;
        for (int i = 0; i < width; ++i) {
            int sx = sampler.Column(left + i);
            sx = sx < tw ? sx : tw - 1;
            op(d + i * 4, s + sx * 4);
        }
    }
    return 0;
}

// One channel rule applied to blue, green and red with the pixel's weight.
template <class Rule> struct PerChannel {
    void operator()(uint8_t* d, const uint8_t* s) const
    {
        const uint32_t w = g_blend.weight[s[3]];
        for (int c = 0; c < 3; ++c)
            d[c] = Rule::Apply(g_blend.channel[c], d[c], s[c], w);
    }
};

struct Mode1 {
    static uint8_t Apply(const uint8_t* t, uint32_t d, uint32_t s, uint32_t w)
    {
        return static_cast<uint8_t>((t[d * 256 + s] * w + d * (kFullWeight - w)) >> 23);
    }
};

struct Mode2 {
    static uint8_t Apply(const uint8_t* t, uint32_t d, uint32_t s, uint32_t w)
    {
        return t[d * 256 + Cap((s * w) >> 23)];
    }
};

struct Mode3 {
    static uint8_t Apply(const uint8_t* t, uint32_t d, uint32_t s, uint32_t w)
    {
        return t[d * 256 + Cap(((255 - s) * w) >> 23)];
    }
};

struct Mode4 {
    static uint8_t Apply(const uint8_t* t, uint32_t d, uint32_t s, uint32_t w)
    {
        return t[d * 256 + Cap(s + (((255 - s) * (kFullWeight - w)) >> 23))];
    }
};

// Dissolve: v = (w x 255) >> 23; 255 always takes T[0][s], 0 never, and
// anything between draws one number from the C library for the pixel.
struct Dissolve {
    void operator()(uint8_t* d, const uint8_t* s) const
    {
        const uint32_t v = (g_blend.weight[s[3]] * 255u) >> 23;
        if (v == 0)
            return;
        if (v != 255) {
            const uint32_t r = static_cast<uint32_t>(rand()) * 255u / 32767u;
            if (r > v)
                return;
        }
        for (int c = 0; c < 3; ++c)
            d[c] = g_blend.channel[c][s[c]];
    }
};

int BlendMode4Divided(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw, int sh,
                      uint8_t* dst, int rowBytes)
{
    return Walk<DivideSampling>(left, top, width, height, tw, th, tile, sw, sh, dst, rowBytes, PerChannel<Mode4>());
}

}  // namespace ovkx_tccb_disp_blend
}  // namespace

int OvkXTccbDisp::BlendMode1(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw,
                             int sh, uint8_t* dst, int rowBytes)
{
    using namespace ovkx_tccb_disp_blend;
    return Walk<StepSampling>(left, top, width, height, tw, th, tile, sw, sh, dst, rowBytes, PerChannel<Mode1>());
}

int OvkXTccbDisp::BlendMode2(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw,
                             int sh, uint8_t* dst, int rowBytes)
{
    using namespace ovkx_tccb_disp_blend;
    return Walk<StepSampling>(left, top, width, height, tw, th, tile, sw, sh, dst, rowBytes, PerChannel<Mode2>());
}

int OvkXTccbDisp::BlendMode3(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw,
                             int sh, uint8_t* dst, int rowBytes)
{
    using namespace ovkx_tccb_disp_blend;
    return Walk<StepSampling>(left, top, width, height, tw, th, tile, sw, sh, dst, rowBytes, PerChannel<Mode3>());
}

int OvkXTccbDisp::BlendMode4(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw,
                             int sh, uint8_t* dst, int rowBytes)
{
    using namespace ovkx_tccb_disp_blend;
    return Walk<StepSampling>(left, top, width, height, tw, th, tile, sw, sh, dst, rowBytes, PerChannel<Mode4>());
}

int OvkXTccbDisp::BlendMode5(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw,
                             int sh, uint8_t* dst, int rowBytes)
{
    using namespace ovkx_tccb_disp_blend;
    return Walk<DivideSampling>(left, top, width, height, tw, th, tile, sw, sh, dst, rowBytes, Dissolve());
}

int OvkXTccbDisp::BlendByTable(int left, int top, int width, int height, int tw, int th, const uint8_t* tile, int sw,
                               int sh, uint8_t* dst, int rowBytes)
{
    using namespace ovkx_tccb_disp_blend;
    const OvkZLookUpTableSet& table = GeneralTable();
    return Walk<DivideSampling>(left, top, width, height, tw, th, tile, sw, sh, dst, rowBytes,
                                [&table](uint8_t* d, const uint8_t* s) {
                                    uint32_t sp, dp;
                                    memcpy(&sp, s, 4);
                                    memcpy(&dp, d, 4);
                                    dp = table.BlendPixel(sp, dp);
                                    memcpy(d, &dp, 4);
                                });
}

namespace ovkx_disp {

void FillBlendModes(OvkXDispConverters* c, OvkXDispSet set)
{
    using namespace ovkx_tccb_disp_blend;
    c->blendModes[0] = OvkXTccbDisp::BlendMode1;
    c->blendModes[1] = OvkXTccbDisp::BlendMode2;
    c->blendModes[2] = OvkXTccbDisp::BlendMode3;
    // The K6, MMX and basic sets sample mode 4 by exact division.
    const bool divided = set == kOvkXDispK6 || set == kOvkXDispMmx || set == kOvkXDispBasic;
    c->blendModes[3] = divided ? BlendMode4Divided : OvkXTccbDisp::BlendMode4;
    c->blendModes[4] = OvkXTccbDisp::BlendMode5;
    // Until a table is selected the state blends as a normal layer.
    for (int k = 0; k < 3; ++k)
        if (g_blend.channel[k] == nullptr)
            g_blend.channel[k] = Fallbacks().channel;
    if (g_blend.weight == nullptr)
        g_blend.weight = Fallbacks().weight;
    const int mode = g_blend.mode;
    c->currentBlend = mode >= 1 && mode <= 5 ? c->blendModes[mode - 1] : OvkXTccbDisp::BlendByTable;
}

}  // namespace ovkx_disp

bool OvkXTccbDisp::SelectBlendMode(OvkZLookUpTableSet* table)
{
    if (table == nullptr)
        return false;
    const uint32_t kind = table->GetMode();
    const uint32_t group = (kind >> 8) & 0xF;
    const uint32_t mode = (kind >> 12) & 0xF;
    bool answer = true;
    if (group == 0) {
        if (mode >= 1 && mode <= 5) {
            g_blend.mode = static_cast<int>(mode);
            m_conv.currentBlend = m_conv.blendModes[mode - 1];
        } else {
            answer = false;
        }
    } else if (group == 8) {
        if (mode == 0) {
            GeneralTable().CopyFrom(*table);
            g_blend.mode = 0;
            m_conv.currentBlend = BlendByTable;
        } else {
            answer = false;
        }
    }
    g_blend.kind = kind;
    for (int c = 0; c < 3; ++c) {
        const OvkZLookUpTable* t = table->GetChannel(c);
        g_blend.channel[c] = t->HasData() && t->GetSize() >= 65536 ? t->GetData()
                                                                   : ovkx_tccb_disp_blend::Fallbacks().channel;
    }
    const OvkZLookUpTable* w = table->GetChannel(3);
    g_blend.weight = w->HasData() && w->GetSize() >= 256 * sizeof(uint32_t)
                         ? reinterpret_cast<const uint32_t*>(w->GetData())
                         : ovkx_tccb_disp_blend::Fallbacks().weight;
    return answer;
}
