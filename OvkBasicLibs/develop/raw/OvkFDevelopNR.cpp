// Zigzag noise reduction on develop pixels. A pixel whose four samples in a
// line alternate up and down by more than a threshold is smoothed along
// that line: in the plain form every channel by 1-2-1; in the colour-aware
// form, by the pixel's CFA colour, the channel its line neighbours measured
// by their mean and another by 1-2-1, each only when its own zigzag passes
// the threshold. The row pass runs as rows enter the 5-line window, the
// column and diagonal pass as they leave it. Marks keep a pixel from being
// smoothed twice.
#include "OvkFDevelopFinishStages.h"

#include <string.h>

#include <type_traits>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {

typedef OvkFDevelopPixel Pixel;

// The channels a colour-aware pass replaces, by CFA code: the mean of the
// two line neighbours, and 1-2-1.
struct ColourRule {
    int mean;
    int smooth;
};

// Along rows.
constexpr ColourRule kRowRules[4] = {{1, 2}, {2, 0}, {0, 2}, {1, 0}};
// Along columns.
constexpr ColourRule kColumnRules[4] = {{1, 2}, {0, 2}, {2, 0}, {1, 0}};
// Along diagonals (red and blue pixels only).
constexpr ColourRule kDiagonalRules[4] = {{2, 1}, {0, 0}, {0, 0}, {0, 1}};

inline bool AnyMark(const Pixel& p)
{
    return (p.markHorizontal | p.markVertical | p.markRising | p.markFalling) != 0;
}

inline int32_t Smooth121(int32_t p0, int32_t p1, int32_t p2)
{
    return (p0 + 2 * p1 + p2) / 4;
}

// The helpers below run for nearly every pixel of every pass: they are
// inlined, read the channels by name and keep the zigzag's cases off the
// branch predictor (noise makes them a coin toss).

__attribute__((always_inline)) inline int32_t PositiveZigzag(int32_t p0, int32_t p1, int32_t p2, int32_t p3)
{
    const int32_t z = OvkFDevelopNR::Zigzag(p0, p1, p2, p3);
    return z & ~(z >> 31);
}

// S of a line: the sum over the channels of their positive zigzags.
__attribute__((always_inline)) inline int32_t ChannelSum(const Pixel* const line[4])
{
    const Pixel &a = *line[0], &b = *line[1], &c = *line[2], &d = *line[3];
    return PositiveZigzag(a.channel0, b.channel0, c.channel0, d.channel0) +
           PositiveZigzag(a.channel1, b.channel1, c.channel1, d.channel1) +
           PositiveZigzag(a.channel2, b.channel2, c.channel2, d.channel2);
}

// The plain result along a line: every channel 1-2-1 when S passes t.
__attribute__((always_inline)) inline bool PlainAlong(const Pixel* const line[4], int32_t t, Pixel* out)
{
    if (ChannelSum(line) <= t)
        return false;
    const Pixel &a = *line[0], &b = *line[1], &c = *line[2];
    out->channel0 = uint16_t(Smooth121(a.channel0, b.channel0, c.channel0));
    out->channel1 = uint16_t(Smooth121(a.channel1, b.channel1, c.channel1));
    out->channel2 = uint16_t(Smooth121(a.channel2, b.channel2, c.channel2));
    return true;
}

// The colour rule along a line; true when a channel was replaced.
__attribute__((always_inline)) inline bool ColourAlong(const Pixel* const line[4], int32_t t, const ColourRule& rule,
                                                       Pixel* out)
{
    // The four pixels' samples by channel, so that the rule's channels are
    // indices rather than branches.
    int32_t v[3][4];
    for (int k = 0; k < 4; ++k) {
        v[0][k] = line[k]->channel0;
        v[1][k] = line[k]->channel1;
        v[2][k] = line[k]->channel2;
    }
    uint16_t* const target[3] = {&out->channel0, &out->channel1, &out->channel2};
    bool replaced = false;
    const int32_t* m = v[rule.mean];
    if (OvkFDevelopNR::Zigzag(m[0], m[1], m[2], m[3]) > t) {
        *target[rule.mean] = uint16_t((m[0] + m[2]) / 2);
        replaced = true;
    }
    const int32_t* q = v[rule.smooth];
    if (OvkFDevelopNR::Zigzag(q[0], q[1], q[2], q[3]) > t) {
        *target[rule.smooth] = uint16_t(Smooth121(q[0], q[1], q[2]));
        replaced = true;
    }
    return replaced;
}

// Calls body(x, code) for x = from .. to - 1 of row y, code the pixel's
// CFA code as a std::integral_constant, so that the colour rules' channels
// are constants in each pixel's work. Along a row the codes alternate
// between a code and the one beside it (code ^ 2: red and its green, blue
// and its green): one switch per row picks the pair, then the pixels run
// two at a time.
template <class Body>
__attribute__((always_inline)) inline void ForEachByCode(int32_t y, int32_t from, int32_t to, Body&& body)
{
    auto run = [&](auto first, auto second) __attribute__((always_inline))
    {
        int32_t x = from;
        for (; x + 1 < to; x += 2) {
            body(x, first);
            body(x + 1, second);
        }
        if (x < to)
            body(x, first);
    };
    using std::integral_constant;
    switch (OvkFDevelopCfa::Code(y, from)) {
    case 0:
        run(integral_constant<int, 0>(), integral_constant<int, 2>());
        break;
    case 1:
        run(integral_constant<int, 1>(), integral_constant<int, 3>());
        break;
    case 2:
        run(integral_constant<int, 2>(), integral_constant<int, 0>());
        break;
    default:
        run(integral_constant<int, 3>(), integral_constant<int, 1>());
        break;
    }
}

// The colour rule followed by the blend toward the plain result by the
// pixel's edge strength.
__attribute__((always_inline)) inline bool ColourWithEdge(const Pixel* const line[4], int32_t t, const ColourRule& rule,
                                                          Pixel* out)
{
    if (!ColourAlong(line, t, rule, out))
        return false;
    const int32_t e = line[1]->edgeStrength;
    if (e == 0)
        return true;
    Pixel plain = *line[1];
    PlainAlong(line, t, &plain);
    const int32_t weight = 4 * e;
    if (weight >= 256) {
        out->channel0 = plain.channel0;
        out->channel1 = plain.channel1;
        out->channel2 = plain.channel2;
        return true;
    }
    out->channel0 = OvkFDevelopMath::BlendToward(out->channel0, plain.channel0, weight);
    out->channel1 = OvkFDevelopMath::BlendToward(out->channel1, plain.channel1, weight);
    out->channel2 = OvkFDevelopMath::BlendToward(out->channel2, plain.channel2, weight);
    return true;
}

inline int64_t Max64(int64_t a, int64_t b)
{
    return a > b ? a : b;
}

}  // namespace

// The rule's four cases (p1 below or not below p2, p3 below or not below
// p1, the lower or higher of p0 and p2) fold into minima and maxima: a
// valley at p1 gives min(p0, p2) - max(p1, p3), a peak min(p1, p3) -
// max(p0, p2). Noisy rows make the cases unpredictable, so no branches.
int32_t OvkFDevelopNR::Zigzag(int32_t p0, int32_t p1, int32_t p2, int32_t p3)
{
    const int32_t low02 = p0 < p2 ? p0 : p2, high02 = p0 < p2 ? p2 : p0;
    const int32_t low13 = p1 < p3 ? p1 : p3, high13 = p1 < p3 ? p3 : p1;
    const int32_t valley = low02 - high13, peak = low13 - high02;
    // The choice as a mask: a conditional here compiles to a jump.
    const int32_t rising = -static_cast<int32_t>(p1 < p2);
    return (valley & rising) | (peak & ~rising);
}

void OvkFDevelopNR::RowPass(int32_t threshold, int32_t y, const Pixel* in, Pixel* out, int32_t width, bool plain)
{
    memcpy(out, in, sizeof(Pixel) * size_t(width));
    // Narrower rows have no pixel with both line neighbours and one beyond.
    ForEachByCode(
        y, 1, width - 2, [&](int32_t x, auto code) __attribute__((always_inline)) {
            const Pixel& p = in[x];
            if (p.interpolated != 0 || AnyMark(p) || p.direction >= 128)
                return;
            const Pixel* line[4] = {&in[x - 1], &in[x], &in[x + 1], &in[x + 2]};
            if (plain || p.edgeStrength >= 64) {
                if (PlainAlong(line, threshold, &out[x]))
                    out[x].markHorizontal = 1;
            } else if (ColourAlong(line, threshold, kRowRules[decltype(code)::value], &out[x])) {
                out[x].markHorizontal = 1;
            }
        });
}

namespace {

// One pixel of the column-and-diagonal pass with its CFA code fixed while
// compiling, so that the colour rules' channels are constants. tf and tr
// are the row's adaptive thresholds, carried from pixel to pixel.
template <int kCode>
__attribute__((always_inline)) inline void ColumnPixel(int32_t lineLevel, int32_t diagonalLevel, bool diagonals,
                                                       const Pixel* const* rows, int32_t x, int32_t width, bool plain,
                                                       int64_t* tf, int64_t* tr, Pixel& o)
{
    const Pixel& p = rows[2][x];
    o = p;
    if (p.interpolated != 0)
        return;
    constexpr bool kGreen = kCode == 1 || kCode == 2;
    const int64_t t2 = diagonalLevel;
    const bool inner = x > 1 && x < width - 2;
    if (!plain && kGreen && inner && diagonals) {
        *tf = Max64(t2, *tf / 2);
        *tr = Max64(t2, *tr / 2);
    }
    if (!AnyMark(p) && p.direction > 128) {
        const Pixel* line[4] = {&rows[1][x], &rows[2][x], &rows[3][x], &rows[4][x]};
        constexpr ColourRule kRule = kColumnRules[kCode];
        const bool changed = plain ? PlainAlong(line, lineLevel, &o) : ColourWithEdge(line, lineLevel, kRule, &o);
        o.markVertical = changed ? 1 : 0;
        return;
    }
    if (!inner || !diagonals)
        return;
    const Pixel* falling[4] = {&rows[1][x - 1], &rows[2][x], &rows[3][x + 1], &rows[4][x + 2]};
    const Pixel* rising[4] = {&rows[1][x + 1], &rows[2][x], &rows[3][x - 1], &rows[4][x - 2]};
    if (!plain && kGreen) {
        const int64_t zf = OvkFDevelopNR::Zigzag(falling[0]->channel1, falling[1]->channel1, falling[2]->channel1,
                                                 falling[3]->channel1);
        const int64_t zr = OvkFDevelopNR::Zigzag(rising[0]->channel1, rising[1]->channel1, rising[2]->channel1,
                                                 rising[3]->channel1);
        *tf = zf < 1 ? Max64(t2, *tf / 2) : *tf + 4 * zf;
        *tr = zr < 1 ? Max64(t2, *tr / 2) : *tr + 4 * zr;
        return;
    }
    if (p.markRising != 0 || p.markFalling != 0 || p.diagonal == 128)
        return;
    const bool alongFalling = p.diagonal > 128;
    const Pixel* const* line = alongFalling ? falling : rising;
    bool changed;
    if (plain) {
        changed = PlainAlong(line, diagonalLevel, &o);
    } else {
        const int64_t t = alongFalling ? *tf : *tr;
        const int32_t threshold = t > INT32_MAX ? INT32_MAX : static_cast<int32_t>(t);
        constexpr ColourRule kRule = kDiagonalRules[kCode];
        changed = ColourWithEdge(line, threshold, kRule, &o);
    }
    if (alongFalling)
        o.markFalling = changed ? 1 : 0;
    else
        o.markRising = changed ? 1 : 0;
}

}  // namespace

void OvkFDevelopNR::ColumnPass(int32_t lineLevel, int32_t diagonalLevel, int32_t y, const Pixel* const* rows,
                               Pixel* out, int32_t width, bool plain)
{
    const bool diagonals = diagonalLevel != OvkFDevelopNRParams::kDiagonalsOff;
    int64_t tf = diagonalLevel, tr = diagonalLevel;  // adaptive thresholds of the falling and rising diagonals
    ForEachByCode(
        y, 0, width, [&](int32_t x, auto code) __attribute__((always_inline)) {
            ColumnPixel<decltype(code)::value>(lineLevel, diagonalLevel, diagonals, rows, x, width, plain, &tf, &tr,
                                               out[x]);
        });
}

OvkZResult OvkFDevelopNR::GetParamInfo(int32_t* info)
{
    m_rowA.Free();
    m_rowB.Free();
    return OvkFDevelopStageSupport::ParamInfo(info, 0, static_cast<int32_t>(sizeof(OvkFDevelopNRParams)));
}

OvkZResult OvkFDevelopNR::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopNRParams*>(block) = OvkFDevelopNRParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopNR::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 112 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopNR::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* block)
{
    OvkZResult r = Accept(description, out, true);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        m_params = OvkFDevelopNRParams();
    m_upstream = pull;
    r = SetLineWindow(description, PullStep, kWindowLines);
    if (r == kOvkOk &&
        (m_rowA.SetSize(description->width, 1) == nullptr || m_rowB.SetSize(description->width, 1) == nullptr))
        r = kOvkErrNoMemory;
    m_pulledRows = 0;
    return r;
}

OvkZResult OvkFDevelopNR::PullStep(void* self, void* row)
{
    OvkFDevelopNR* s = static_cast<OvkFDevelopNR*>(self);
    Pixel* a = s->m_rowA.GetData();
    if (a == nullptr || s->m_upstream == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_upstream(s->m_context, a);
    if (r != kOvkOk)
        return r;
    RowPass(s->m_params.nrLineLevel, s->m_pulledRows++, a, static_cast<Pixel*>(row), s->m_input.width,
            s->m_params.nrMode == 2);
    return kOvkOk;
}

OvkZResult OvkFDevelopNR::ProcessRow(void* context, void* row)
{
    m_context = context;
    void* window[kWindowLines];
    const OvkZResult r = NextLine(this, window);
    if (r != kOvkOk)
        return r;
    const int32_t y = m_rowIndex++;
    if (row == nullptr)
        return kOvkOk;
    const Pixel* rows[kWindowLines];
    for (int i = 0; i < kWindowLines; ++i)
        rows[i] = static_cast<const Pixel*>(window[i]);
    Pixel* out = static_cast<Pixel*>(row);
    const int32_t w = m_input.width;
    const int32_t t1 = m_params.nrLineLevel, t2 = m_params.nrDiagonalLevel;
    switch (m_params.nrMode) {
    case 1:
        ColumnPass(t1, t2, y, rows, out, w, false);
        break;
    case 2:
        ColumnPass(t1, t2, y, rows, out, w, true);
        break;
    case 3:
        ColumnPass(t1, t2, y, rows, m_rowB.GetData(), w, false);
        RowPass(t1, y, m_rowB.GetData(), out, w, true);
        break;
    default:
        memcpy(out, rows[2], sizeof(Pixel) * size_t(w));
        break;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopNR::End()
{
    m_rowA.Free();
    m_rowB.Free();
    return OvkFBuffer::End();
}

OvkZResult OvkFDevelopNR::Abort()
{
    m_rowA.Free();
    m_rowB.Free();
    return kOvkOk;
}
