/*
 * Smooths skin-coloured areas and shifts their tone. ProcessRow asks NextLine for a window of
 * lines; PullRecords fetches a caller row into m_inputRow, and MakeRecords turns it into records
 * holding skin weights and edge values. SmoothRow slides sums over the window, from which
 * FinishPixel blends and tones the centre pixel. Setup prepares the curves, the disc kernel and
 * the row buffer for these stages. GetParamInfo loads the gamma table, so it belongs before the
 * first row.
 */
#include "OvkFNxN.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "OvkFNxNSlide.h"
#include "OvkZFixedScale.h"
#include "OvkZPGCurve.h"

namespace {
namespace ovkf_skin {

uint16_t Clamp16(int64_t v)
{
    return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// Takes values on a 12-bit scale: 4079 becomes 254, and from 4080 up the result stays 255.
uint8_t ToEightBits(uint16_t v)
{
    return v < 4080 ? static_cast<uint8_t>(v >> 4) : 255;
}

// value moved toward target by ceil(s x |target - value| / 255).
uint16_t MoveToward(uint16_t value, int64_t target, int64_t s)
{
    const int64_t difference = target - value;
    // Adding 254 rounds up, so with s above 0 a small difference still moves by at least 1. A
    // difference of 10 with s = 94 gives (940 + 254) / 255 = 4, and s = 255 lands exactly on
    // target.
    const int64_t step = (s * llabs(difference) + 254) / 255;
    return Clamp16(difference < 0 ? value - step : value + step);
}

// The sums the skin filter slides: weighted channels 0, 1, 2, edge, weight.
struct RecordPx {
    static const int kBytes = sizeof(OvkFSkinRecord);
    static const int kCount = 5;
    static void Get(const uint8_t* p, int64_t* v)
    {
        // FinishPixel reads the sums by these positions, edge at 3 and weight at 4, so the order
        // must match.
        const OvkFSkinRecord* r = reinterpret_cast<const OvkFSkinRecord*>(p);
        v[0] = r->weighted[0];
        v[1] = r->weighted[1];
        v[2] = r->weighted[2];
        v[3] = r->edge;
        v[4] = r->weight;
    }
};

int32_t ClampByte(double v)
{
    return v < 0.0 ? 0 : v > 255.0 ? 255 : static_cast<int32_t>(v);
}

}  // namespace ovkf_skin
}  // namespace

OvkFSkin::~OvkFSkin()
{
    m_inputRow.Free();
}

OvkZResult OvkFSkin::GetParamInfo(int32_t* info)
{
    m_gamma.Set(1.8, 1.8, 1.8, 255, 255, 255, false);
    (void)OvkFNxN::GetParamInfo(nullptr);
    return OvkFAnswerParamInfo(info, 0, kBlockSize);
}

OvkZResult OvkFSkin::GetDefaultParameter(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    OvkFSkinBlock* b = static_cast<OvkFSkinBlock*>(block);
    memset(b, 0, sizeof *b);
    b->amount = 96;
    b->smooth = 25;
    b->thin = 1;
    b->thinSize = 7;
    b->maxSize = 21;
    return kOvkOk;
}

// Two power curves with exponent e meet at the knee k, the upper one mirrored down from 255; shift
// moves both the knee and the output. For k = 225, p = 150 and shift 0, e is 4: entry 150 becomes
// 225 x (150 / 225)^4 = 44, and entry 240 becomes 255 - 1 = 254.
void OvkFSkin::BuildCurve(int32_t* table, int32_t knee, int32_t p, int32_t shift)
{
    using namespace ovkf_skin;
    const int64_t kk = static_cast<int64_t>(knee) + shift;
    const int32_t k = kk < 0 ? 0 : kk > 255 ? 255 : static_cast<int32_t>(kk);
    const double e = 1.0 + p * 0.02;
    // Held in 0 .. 255 as doubles first: a steep negative exponent makes
    // the curve's first step infinite.
    for (int32_t i = 0; i < k; ++i)
        table[i] = ClampByte(shift + trunc(k * pow(static_cast<double>(i) / k, e)));
    // Both loops leave out entry k. At k = 0 or k = 255 the loop that would divide by zero does
    // not run.
    for (int32_t j = 0; j <= 254 - k; ++j)
        table[255 - j] = ClampByte(shift + 255.0 - trunc((255 - k) * pow(static_cast<double>(j) / (255 - k), e)));
    table[k] = ClampByte(static_cast<double>(shift) + k);
}

int32_t OvkFSkin::KernelSize(const OvkFSkinBlock& block, const OvkFImageDescription* description, double* radius)
{
    return DiscSize(block.amount, block.maxSize, false, description, radius);
}

OvkZResult OvkFSkin::GetMargins(OvkZRect* out, const OvkFImageDescription* description, const void* block)
{
    OvkFSkinBlock b;
    if (block != nullptr)
        memcpy(&b, block, sizeof b);
    else
        (void)GetDefaultParameter(&b);
    return SquareMargins(out, KernelSize(b, description, nullptr));
}

OvkZResult OvkFSkin::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                           void* block)
{
    if (description == nullptr)
        return kOvkFErrGeneral;
    OvkZResult r = CheckBitsPerPixel(description->bitsPerPixel);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        (void)GetDefaultParameter(&m_params);
    m_input = *description;
    if (out != nullptr)
        *out = *description;
    m_callerPull = pull;
    if (description->width < 1 || m_inputRow.SetSize(description->width, 1) == nullptr)
        return kOvkErrNoMemory;

    const OvkFSkinBlock& p = m_params;
    // The second modulo brings negative sums back into range: shift -10 with i = 5 gives -5,
    // stored as 251.
    for (int32_t i = 0; i < 256; ++i)
        m_hueTable[i] = static_cast<int32_t>(((static_cast<int64_t>(p.hueShift) + i) % 256 + 256) % 256);
    // These limits keep the int32_t products of tone and smooth below from overflowing.
    const int32_t tone = p.tone < -1000 ? -1000 : p.tone > 1000 ? 1000 : p.tone;
    const int32_t smooth = p.smooth < -1000 ? -1000 : p.smooth > 1000 ? 1000 : p.smooth;
    // Tone is added to saturation and taken from value: tone 10 turns value 150 into 140.
    BuildCurve(m_saturationTable, 82, tone, tone);
    BuildCurve(m_valueTable, 160, 0, -tone);
    // smooth 25 gives knee 225 and exponent 4, which holds weak weights back; smooth 50 gives knee
    // 100 and exponent 1, nearly a straight line.
    int32_t d = 350 - 5 * smooth;
    d = d < 5 ? 5 : d > 250 ? 250 : d;
    BuildCurve(m_blendTable, d, 300 - 6 * smooth, 0);
    m_toneOn = p.hueShift != 0 || p.tone != 0 ? 1 : 0;

    // The disc, the centre included; K cells of weight 1 are the divisor.
    FillDefaults(&m_block);
    int32_t m = 0;
    (void)ClampedSize(3, p.maxSize, &m);
    m_params.maxSize = m;
    m_block.maxSize = m;
    double radius = 1.0;
    const int32_t n = KernelSize(m_params, description, &radius);
    const int32_t c = n / 2;
    int32_t count = 0;
    memset(m_block.kernel, 0, sizeof m_block.kernel);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const double distance = sqrt(static_cast<double>((i - c) * (i - c) + (j - c) * (j - c)));
            const bool thinned = p.thin != 0 && n >= p.thinSize && i % 2 == 0;
            const int32_t w = distance <= 1.001 * radius && !thinned ? 1 : 0;
            m_block.kernel[i * OvkFNxNBlock::kMaxSize + j] = w;
            count += w;
        }
    m_block.size = n;
    // A 3 x 3 window with radius 1 and no thinning counts five cells. FinishPixel divides by this
    // count to get mean weight and mean edge.
    m_block.divisor = count;
    PrepareKernel();

    m_skinInput = *description;
    // The line window stores records instead of pixels, so the pixel size is that of
    // OvkFSkinRecord.
    m_skinInput.bitsPerPixel = 8 * static_cast<int32_t>(sizeof(OvkFSkinRecord));
    return SetLineWindow(&m_skinInput, PullRecords, n);
}

OvkZResult OvkFSkin::End()
{
    m_inputRow.Free();
    return OvkFNxN::End();
}

OvkZResult OvkFSkin::PullRecords(void* filter, void* records)
{
    // filter must be the OvkFSkin that ProcessRow passes to NextLine; its m_callerContext is set
    // just before that call.
    OvkFSkin* self = static_cast<OvkFSkin*>(filter);
    if (self->m_callerPull != nullptr)
        (void)self->m_callerPull(self->m_callerContext, self->m_inputRow.GetData());
    self->MakeRecords(static_cast<OvkFSkinRecord*>(records));
    return kOvkOk;
}

void OvkFSkin::MakeRecords(OvkFSkinRecord* records)
{
    const uint8_t* smoothing = OvkSkinWeightTable::Smoothing();
    const uint8_t* toneWeights = OvkSkinWeightTable::Tone();
    const int step = m_input.bitsPerPixel / 16;
    const uint16_t* in = reinterpret_cast<const uint16_t*>(m_inputRow.GetData());
    const int32_t width = m_input.width;
    for (int32_t x = 0; x < width; ++x) {
        const uint16_t* p = in + static_cast<size_t>(x) * step;
        OvkFSkinRecord& r = records[x];
        uint8_t c8[3];
        for (int i = 0; i < 3; ++i) {
            r.channel[i] = p[i];
            c8[i] = p[i] < OvkFGamma12to8::kSize ? m_gamma.Lookup(i, p[i]) : 255;
        }
        r.fourth = step == 4 ? p[3] : 0;
        uint8_t h, s, v;
        OvkRgbToHsv(c8[0], c8[1], c8[2], &h, &s, &v);
        const int index = OvkSkinWeightTable::Index(h, s, v);
        r.weight = smoothing[index];
        r.toneWeight = toneWeights[index];
        // Dividing by 256 keeps the product in 16 bits: 4000 at weight 128 gives 2000. FinishPixel
        // multiplies the sums by 256 again.
        for (int i = 0; i < 3; ++i)
            r.weighted[i] = static_cast<uint16_t>(p[i] * r.weight / 256);
        // The first pixel has no left neighbour and is compared with itself, giving edge 0.
        const uint16_t* left = x > 0 ? p - step : p;
        const int32_t edge = abs(p[0] - left[0]) + abs(p[1] - left[1]) + abs(p[2] - left[2]);
        // Three 16-bit differences can add up to 196605, hence the limit.
        r.edge = static_cast<uint16_t>(edge > 65535 ? 65535 : edge);
    }
}

OvkZResult OvkFSkin::ProcessRow(void* context, void* row)
{
    if (row == nullptr)
        return kOvkFErrGeneral;
    m_callerContext = context;
    uint8_t* window[kMaxWindowLines];
    const OvkZResult r = NextLine(this, reinterpret_cast<void**>(window));
    if (r != kOvkOk)
        return r;
    SmoothRow(reinterpret_cast<OvkFSkinRecord**>(window), static_cast<uint16_t*>(row));
    return kOvkOk;
}

void OvkFSkin::SmoothRow(OvkFSkinRecord** lines, uint16_t* out)
{
    const int step = m_input.bitsPerPixel / 16;
    const OvkFSkinRecord* middle = lines[m_block.size / 2];
    auto emit = [&](int32_t x, const int64_t* sums) { FinishPixel(middle[x], sums, out + x * step); };
    Slide<ovkf_skin::RecordPx>(reinterpret_cast<uint8_t* const*>(lines), m_input.width, m_input.bitsPerPixel == 48,
                               emit);
}

void OvkFSkin::FinishPixel(const OvkFSkinRecord& centre, const int64_t* sums, uint16_t* out) const
{
    using namespace ovkf_skin;
    const bool wide = m_input.bitsPerPixel == 64;
    const bool layer = wide && m_params.layerOutput != 0;
    for (int i = 0; i < 3; ++i)
        out[i] = centre.channel[i];
    if (wide)
        out[3] = centre.fourth;

    const int64_t k = m_block.divisor;
    const int64_t edges = sums[3];
    const int64_t weights = sums[4];
    int64_t l = centre.toneWeight;
    int64_t t = 0;
    const int64_t o = k > 0 && weights > 0 ? weights / k : 0;
    if (o > 0) {
        // Edges hold the pull back; above smooth 50 any edge stops it.
        const int64_t q0 = (edges / k) * (50 - static_cast<int64_t>(m_params.smooth)) / 8;
        // With smooth 25, a mean edge of 100 gives q0 = 312 and q = 19. A mean weight of 200 then
        // leaves 181, which the blend table turns into t = 94.
        const int64_t q = q0 < 0 ? 255 : q0 / 16 > 255 ? 255 : q0 / 16;
        const int64_t shifted = o - q;
        if (shifted > 0) {
            t = m_blendTable[shifted > 255 ? 255 : shifted];
            if (t > 0) {
                for (int i = 0; i < 3; ++i) {
                    // A mean in which likelier skin counts more: five cells of 4000 at weight 128
                    // give 10000 x 256 / 640 = 4000. Layer output takes this mean whole, because
                    // its strength t goes into the fourth channel instead.
                    const int64_t target = sums[i] * 256 / weights;
                    out[i] = t == 255 || layer ? Clamp16(target) : MoveToward(out[i], target, t);
                }
                if (o > l)
                    l = o;
            }
        }
    }
    // Puts a byte back on the 12-bit scale: 94 becomes 1511, and shifting right by 4 returns 94.
    if (layer)
        out[3] = t > 0 ? static_cast<uint16_t>(t * 16 + 7) : 0;

    if (m_toneOn == 0 || l <= 0)
        return;
    uint8_t h, s, v;
    OvkRgbToHsv(ToEightBits(out[0]), ToEightBits(out[1]), ToEightBits(out[2]), &h, &s, &v);
    uint8_t c8[3];
    OvkHsvToRgb(static_cast<uint8_t>(m_hueTable[h]), static_cast<uint8_t>(m_saturationTable[s]),
                static_cast<uint8_t>(m_valueTable[v]), &c8[0], &c8[1], &c8[2]);
    if (l > 255)
        l = 255;
    if (!layer) {
        for (int i = 0; i < 3; ++i)
            out[i] = l == 255 ? static_cast<uint16_t>(c8[i] * 16 + 7) : MoveToward(out[i], c8[i] * 16 + 7, l);
        return;
    }
    // The tone colour laid over the pixel with opacity l.
    const int64_t a = out[3] >> 4;
    // In either case the tone colour is the whole result, so no mixing is needed.
    if (l == 255 || a == 0) {
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<uint16_t>(c8[i] * 16 + 7);
        out[3] = static_cast<uint16_t>(l * 16 + 7);
        return;
    }
    // The tone colour weighs b, the pixel beneath it (255 - l) x a. With l = 100 and a = 94 these
    // are 25500 and 14570, so cover is 40070, the tone colour makes up about 64 percent and out[3]
    // becomes 157 x 16 = 2512. l is above 0 here, so cover cannot be 0.
    const int64_t b = 255 * l;
    const int64_t cover = (255 - l) * a + b;
    OvkZFixedScale divider;
    divider.SetDenominator(static_cast<int32_t>(cover));
    for (int i = 0; i < 3; ++i) {
        const int64_t n = (c8[i] * 16 + 7) * b + out[i] * (255 - l) * a;
        out[i] = Clamp16((n * divider.GetReciprocal()) >> 31);
    }
    out[3] = Clamp16(cover / 255 * 16);
}
