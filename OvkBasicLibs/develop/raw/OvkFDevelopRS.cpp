// Red and blue rescaling of CFA rows about the picture centre. Rows are
// resampled horizontally as they enter the 9-line window and vertically as
// they leave it; green samples never move. Red samples sit at even rows and
// columns (read from channel 2), blue at odd rows and columns (channel 0);
// the resampled value goes into all three channels.
#include "OvkFDevelopRawStages.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {
namespace ovkf_develop_rs {

constexpr double kEpsilon = 1e-10;

bool DiffersFromOne(double v)
{
    return !(v >= 1.0 - kEpsilon && v <= 1.0 + kEpsilon);
}

// The two source positions of the same colour around e, g at or below it,
// each held inside lo .. hi (positions of that colour's parity).
void SourcePair(double e, bool even, int32_t lo, int32_t hi, int32_t* g, int32_t* h)
{
    const double f = floor(e + kEpsilon);
    int32_t base = f < -4.0 ? -4 : f > 2147483000.0 ? 2147483000 : static_cast<int32_t>(f);
    if (even)
        base &= ~1;  // down to even (two's complement keeps negatives going down)
    else if ((base & 1) == 0)
        base -= 1;  // the largest odd number not above
    *g = base < lo ? lo : base > hi ? hi : base;
    *h = *g + 2 > hi ? hi : *g + 2;
}

// The largest position of a parity not above limit.
int32_t LastOfParity(int32_t limit, bool even)
{
    return ((limit & 1) == 0) == even ? limit : limit - 1;
}

// Four blends a x (1 - m) + b x m of whole numbers in int32 lanes, in
// doubles as the portable form does them, truncated into 0 .. 65535 (max
// against 0, min against 65535, then the truncation), answered in words
// 0 .. 3.
inline __m128i BlendFour(__m128i a, __m128i b, __m128d mLow, __m128d mHigh)
{
    const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd(), top = _mm_set1_pd(65535.0);
    const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(a), _mm_sub_pd(one, mLow)),
                                   _mm_mul_pd(_mm_cvtepi32_pd(b), mLow));
    const __m128d high = _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(a, 8)), _mm_sub_pd(one, mHigh)),
                                    _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(b, 8)), mHigh));
    const __m128i q = _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(low, zero), top)),
                                         _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(high, zero), top)));
    // 0 .. 65535 shifted into the signed range for the pack, and back.
    return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(q, _mm_set1_epi32(32768)), _mm_setzero_si128()),
                         _mm_set1_epi16(-32768));
}

// The eight pixels at from (24 words) into to, pixels 0, 2, 4 and 6 taking
// words 0 .. 3 of t in all three samples (from may be to).
inline void PlaceFour(const uint16_t* from, uint16_t* to, __m128i t)
{
    const __m128i t0 = _mm_shufflelo_epi16(t, _MM_SHUFFLE(1, 0, 0, 0));
    const __m128i t1 = _mm_shufflelo_epi16(t, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i t2 = _mm_shufflelo_epi16(t, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128i t3 = _mm_shufflelo_epi16(t, _MM_SHUFFLE(3, 3, 3, 3));
    // Words 0 .. 7, 8 .. 15, 16 .. 23: pixel 0 (words 0 .. 2), 2 (6 .. 8), 4
    // (12 .. 14), 6 (18 .. 20).
    const __m128i put[3] = {_mm_unpacklo_epi64(t0, t1), _mm_unpacklo_epi64(t1, t2), _mm_unpacklo_epi64(t3, t3)};
    const __m128i mask[3] = {_mm_setr_epi16(-1, -1, -1, 0, 0, 0, -1, -1), _mm_setr_epi16(-1, 0, 0, 0, -1, -1, -1, 0),
                             _mm_setr_epi16(0, 0, -1, -1, -1, 0, 0, 0)};
    for (int r = 0; r < 3; ++r) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8 * r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8 * r),
                         _mm_or_si128(_mm_and_si128(mask[r], put[r]), _mm_andnot_si128(mask[r], old)));
    }
}

// Words 0 .. 3 at p in int32 lanes.
inline __m128i LoadFour(const uint16_t* p)
{
    return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// The sources t[0], t[2], t[4] and t[6] of four targets (t[1] .. t[7] from
// t + 1) read from a row's samples of its colour s (entry column / 2), in
// int32 lanes: one load where they follow each other, as they do but where
// the scale crosses a column.
inline __m128i SourcesOfFour(const uint16_t* s, const int32_t* t)
{
    if (t[2] == t[0] + 2 && t[4] == t[0] + 4 && t[6] == t[0] + 6)
        return LoadFour(s + t[0] / 2);
    return _mm_setr_epi32(s[t[0] / 2], s[t[2] / 2], s[t[4] / 2], s[t[6] / 2]);
}

// Word 0 of pixels 0, 2, 4 and 6 at p (a sample of each) in int32 lanes.
inline __m128i GatherFour(const uint16_t* p)
{
    return _mm_setr_epi32(p[0], p[6], p[12], p[18]);
}

}  // namespace ovkf_develop_rs
}  // namespace

OvkZResult OvkFDevelopRS::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 1, static_cast<int32_t>(sizeof(OvkFDevelopRSParams)));
}

OvkZResult OvkFDevelopRS::GetDefaultParameter(void* block)
{
    if (block != nullptr)
        *static_cast<OvkFDevelopRSParams*>(block) = OvkFDevelopRSParams();
    return kOvkOk;
}

OvkZResult OvkFDevelopRS::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

double OvkFDevelopRS::SourceOf(double i, double c, double quarter, double f)
{
    const double inverse = 1.0 / f;
    const double distance = fabs(i - c);
    double s = inverse;
    if (distance > quarter && quarter > 0.0)
        s = inverse - (inverse - 1.0) * 0.3 * (distance - quarter) / quarter;
    return c + s * (i - c);
}

namespace {
namespace ovkf_develop_rs {

// Each target column of a row's colour (red on an even row, blue on an odd
// one) with the two source columns it blends and its blend towards the
// second: visit(i, g, h, m).
template <class Visit> void ForEachTap(int32_t width, double f, bool redRow, Visit visit)
{
    const int32_t lo = redRow ? 0 : 1;
    const int32_t hi = LastOfParity(width - 1, redRow);
    const double c = width / 2.0, quarter = width / 4.0;
    for (int32_t i = lo; i < width; i += 2) {
        const double e = OvkFDevelopRS::SourceOf(i, c, quarter, f);
        int32_t g, h;
        SourcePair(e, redRow, lo, hi, &g, &h);
        visit(i, g, h, (e - g) / 2.0);
    }
}

}  // namespace ovkf_develop_rs
}  // namespace

void OvkFDevelopRS::ResampleRow(const uint16_t* source, uint16_t* target, int32_t width, double f, bool redRow)
{
    if (width < 3)
        return;  // no two samples of one colour to blend between
    const int channel = redRow ? 2 : 0;
    ovkf_develop_rs::ForEachTap(width, f, redRow, [&](int32_t i, int32_t g, int32_t h, double m) {
        if (g == h)
            return;
        const uint16_t v = OvkFDevelopMath::TruncU16(source[3 * g + channel] * (1.0 - m) + source[3 * h + channel] * m);
        target[3 * i] = target[3 * i + 1] = target[3 * i + 2] = v;
    });
}

bool OvkFDevelopRS::MakeColumnTable(bool redRow)
{
    const int kind = redRow ? 0 : 1;
    const int32_t width = m_input.width;
    const int32_t entries = (width + 1) / 2;
    int32_t* columns = m_tapColumns[kind].SetSize(2 * entries, 1);
    double* blends = m_tapBlends[kind].SetSize(entries, 1);
    if (columns == nullptr || blends == nullptr) {
        m_tapColumns[kind].Free();
        m_tapBlends[kind].Free();
        return false;
    }
    const double f = redRow ? m_params.redScale : m_params.blueScale;
    ovkf_develop_rs::ForEachTap(width, f, redRow, [&](int32_t i, int32_t g, int32_t h, double m) {
        columns[2 * (i / 2)] = g;
        columns[2 * (i / 2) + 1] = h;
        blends[i / 2] = m;
    });
    return true;
}

OvkZResult OvkFDevelopRS::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* block)
{
    const OvkZResult check = OvkFDevelopStageSupport::CheckInput(this, description, true);
    if (check != kOvkOk)
        return check;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        m_params = OvkFDevelopRSParams();
    m_input = *description;
    m_upstream = pull;
    if (out != nullptr)
        *out = *description;
    if (description->height < 1)
        return kOvkFErrGeneral;
    OvkZResult r = SetLineWindow(description, PullStep, kWindowLines);
    if (r == kOvkOk && m_row.SetSize(description->width * 3, 1) == nullptr)
        r = kOvkFErrGeneral;
    for (int kind = 0; kind < 2; ++kind) {
        m_tapColumns[kind].Free();
        m_tapBlends[kind].Free();
        const double f = kind == 0 ? m_params.redScale : m_params.blueScale;
        if (r == kOvkOk && m_useTables && description->width >= 3 && ovkf_develop_rs::DiffersFromOne(f))
            (void)MakeColumnTable(kind == 0);  // without memory: row by row
    }
    // The SSE2 form on the tables keeps each window row's samples of its
    // colour apart (without memory: the steps above and below).
    m_colourRows.Free();
    m_colourEntries = (description->width + 1) / 2;
    if (r == kOvkOk && m_vector && description->width >= 3 &&
        (m_tapColumns[0].GetData() != nullptr || m_tapColumns[1].GetData() != nullptr))
        (void)m_colourRows.SetSize(m_colourEntries * (kWindowLines + 1), 1);
    m_pulledRows = 0;
    m_rowIndex = 0;
    return r;
}

OvkZResult OvkFDevelopRS::PullStep(void* self, void* row)
{
    OvkFDevelopRS* s = static_cast<OvkFDevelopRS*>(self);
    uint16_t* buffer = s->m_row.GetData();
    if (buffer == nullptr || s->m_upstream == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = s->m_upstream(s->m_context, buffer);
    if (r != kOvkOk)
        return r;
    const int32_t width = s->m_input.width;
    const int32_t y = s->m_pulledRows++;
    const bool redRow = (y & 1) == 0;
    const double f = redRow ? s->m_params.redScale : s->m_params.blueScale;
    const int kind = redRow ? 0 : 1;
    const int32_t* columns = s->m_tapColumns[kind].GetData();
    const double* blends = s->m_tapBlends[kind].GetData();
    uint16_t* target = static_cast<uint16_t*>(row);
    // Tables are made only for widths of 3 or more and a factor apart from 1.
    if (!ovkf_develop_rs::DiffersFromOne(f) || columns == nullptr || blends == nullptr) {
        memcpy(row, buffer, size_t(width) * 6);
        if (ovkf_develop_rs::DiffersFromOne(f))
            ResampleRow(buffer, target, width, f, redRow);  // no table for this colour (no memory)
        return kOvkOk;
    }
    if (s->m_colourRows.GetData() != nullptr) {
        s->TableStepVector(y, columns, blends, target);  // the SSE2 form on the tables
        return kOvkOk;
    }
    // ResampleRow's arithmetic on the columns and blends of the table.
    memcpy(row, buffer, size_t(width) * 6);
    const int channel = redRow ? 2 : 0;
    for (int32_t i = redRow ? 0 : 1; i < width; i += 2) {
        const int32_t g = columns[2 * (i / 2)], h = columns[2 * (i / 2) + 1];
        if (g == h)
            continue;
        const double m = blends[i / 2];
        const uint16_t v = OvkFDevelopMath::TruncU16(buffer[3 * g + channel] * (1.0 - m) + buffer[3 * h + channel] * m);
        target[3 * i] = target[3 * i + 1] = target[3 * i + 2] = v;
    }
    return kOvkOk;
}

void OvkFDevelopRS::TableStepVector(int32_t y, const int32_t* columns, const double* blends, uint16_t* row)
{
    using namespace ovkf_develop_rs;
    // The row's samples of its colour at that colour's columns are taken
    // apart (the sources, in the slot after the window rows' own); the row
    // goes into the window line with its targets in one pass, and the
    // colour's samples after the step go to the row's slot of m_colourRows
    // for the vertical step.
    const uint16_t* buffer = m_row.GetData();
    const int32_t width = m_input.width;
    const bool redRow = (y & 1) == 0;
    const int channel = redRow ? 2 : 0;
    const int32_t lo = redRow ? 0 : 1;
    const size_t entries = size_t(m_colourEntries);
    uint16_t* source = m_colourRows.GetData() + kWindowLines * entries;
    uint16_t* kept = m_colourRows.GetData() + size_t(y % kWindowLines) * entries;
    for (int32_t i = lo; i < width; i += 2)
        source[i / 2] = buffer[3 * i + channel];
    // ResampleRow's arithmetic on the columns and blends of the table,
    // over a copied pixel.
    auto one = [&](int32_t i) {
        const int32_t g = columns[2 * (i / 2)], h = columns[2 * (i / 2) + 1];
        if (g == h) {
            kept[i / 2] = source[i / 2];
            return;
        }
        const double m = blends[i / 2];
        const uint16_t v = OvkFDevelopMath::TruncU16(source[g / 2] * (1.0 - m) + source[h / 2] * m);
        row[3 * i] = row[3 * i + 1] = row[3 * i + 2] = kept[i / 2] = v;
    };
    memcpy(row, buffer, size_t(lo) * 6);
    int32_t i = lo;
    // Four targets (eight pixels from i) at a time; a step with a target
    // left alone (at the ends) goes target by target.
    for (; i + 8 <= width; i += 8) {
        const int32_t* t = columns + 2 * (i / 2);
        if (t[0] == t[1] || t[2] == t[3] || t[4] == t[5] || t[6] == t[7]) {
            memcpy(row + 3 * i, buffer + 3 * i, 48);
            for (int32_t j = i; j < i + 8; j += 2)
                one(j);
            continue;
        }
        const __m128i v = BlendFour(SourcesOfFour(source, t), SourcesOfFour(source, t + 1),
                                    _mm_loadu_pd(blends + i / 2), _mm_loadu_pd(blends + i / 2 + 2));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(kept + i / 2), v);
        PlaceFour(buffer + 3 * i, row + 3 * i, v);
    }
    memcpy(row + 3 * i, buffer + 3 * i, size_t(width - i) * 6);
    for (; i < width; i += 2)
        one(i);
}

OvkZResult OvkFDevelopRS::ProcessRow(void* context, void* row)
{
    using namespace ovkf_develop_rs;
    m_context = context;
    void* window[kWindowLines];
    const OvkZResult result = NextLine(this, window);
    if (result != kOvkOk)
        return result;
    const int32_t r = m_rowIndex++;
    const int32_t width = m_input.width, height = m_input.height;
    uint16_t* out = static_cast<uint16_t*>(row);
    if (out == nullptr)
        return kOvkOk;
    const uint16_t* middle = static_cast<const uint16_t*>(window[kWindowLines / 2]);
    auto copyMiddle = [&] { memcpy(out, middle, size_t(width) * 6); };
    const bool redRow = (r & 1) == 0;
    const double f = redRow ? m_params.redScale : m_params.blueScale;
    // Rows of the area (the band's rows from m_bandFirst on); the sources
    // stay within the area's rows and the band's own.
    const int32_t area = m_areaHeight > 0 ? m_areaHeight : height;
    if (!DiffersFromOne(f) || area < 3) {
        copyMiddle();
        return kOvkOk;
    }
    const int32_t at = m_bandFirst + r;
    const int32_t lo = redRow ? 0 : 1;  // the colour's first row of the band, and its first column
    const int32_t hi = LastOfParity(area - 1, redRow);
    const double e = SourceOf(at, area / 2.0, width / 4.0, f);
    int32_t g, h;
    SourcePair(e, redRow, m_bandFirst + lo, hi, &g, &h);
    const int32_t lineG = g - at + kWindowLines / 2, lineH = h - at + kWindowLines / 2;
    if (g == h || lineG < 0 || lineG >= kWindowLines || lineH < 0 || lineH >= kWindowLines) {
        copyMiddle();
        return g == h ? kOvkOk : kOvkFErrGeneral;
    }
    // The SSE2 form on the tables copies the row as it places the targets.
    const int kind = redRow ? 0 : 1;
    const bool kept = m_colourRows.GetData() != nullptr && m_tapColumns[kind].GetData() != nullptr &&
                      m_tapBlends[kind].GetData() != nullptr;
    if (!kept)
        copyMiddle();
    const uint16_t* rowG = static_cast<const uint16_t*>(window[lineG]);
    const uint16_t* rowH = static_cast<const uint16_t*>(window[lineH]);
    const int channel = redRow ? 2 : 0;
    const double m = (e - g) / 2.0;
    int32_t x = lo;
    if (kept) {
        // The rows' samples of their colour as the horizontal step left
        // them, in order (entry column / 2).
        const size_t entries = size_t(m_colourEntries);
        // Slots by the rows pulled (g, h at least the band's first row).
        const uint16_t* keptG = m_colourRows.GetData() + size_t((g - m_bandFirst) % kWindowLines) * entries;
        const uint16_t* keptH = m_colourRows.GetData() + size_t((h - m_bandFirst) % kWindowLines) * entries;
        const __m128d blend = _mm_set1_pd(m);
        memcpy(out, middle, size_t(lo) * 6);
        for (; x + 8 <= width; x += 8)
            PlaceFour(middle + 3 * x, out + 3 * x,
                      BlendFour(LoadFour(keptG + x / 2), LoadFour(keptH + x / 2), blend, blend));
        memcpy(out + 3 * x, middle + 3 * x, size_t(width - x) * 6);
    } else if (m_vector) {
        const __m128d blend = _mm_set1_pd(m);
        for (; x + 8 <= width; x += 8)
            PlaceFour(out + 3 * x, out + 3 * x,
                      BlendFour(GatherFour(rowG + 3 * x + channel), GatherFour(rowH + 3 * x + channel), blend, blend));
    }
    for (; x < width; x += 2) {
        const uint16_t v = OvkFDevelopMath::TruncU16(rowG[3 * x + channel] * (1.0 - m) + rowH[3 * x + channel] * m);
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopRS::End()
{
    m_row.Free();
    m_colourRows.Free();
    for (int kind = 0; kind < 2; ++kind) {
        m_tapColumns[kind].Free();
        m_tapBlends[kind].Free();
    }
    return OvkFBuffer::End();
}

OvkZResult OvkFDevelopRS::Abort()
{
    m_row.Free();
    m_colourRows.Free();
    return kOvkOk;
}

OvkZResult OvkFDevelopRS::PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                                  void* block, int32_t /*reserved*/)
{
    if (description == nullptr || block == nullptr || pull == nullptr)
        return kOvkFErrGeneral;
    const int32_t width = description->width, height = description->height;
    if (width < 1 || height < 1 || int64_t(width) * 6 > INT32_MAX)
        return kOvkFErrGeneral;
    OvkFDevelopRSParams* params = static_cast<OvkFDevelopRSParams*>(block);
    OvkZTypedBuffer<uint16_t> sourceBuffer, workBuffer;
    uint16_t* source = sourceBuffer.SetSize(width * 3, 1);
    uint16_t* work = workBuffer.SetSize(width * 3, 1);
    if (source == nullptr || work == nullptr)
        return kOvkFErrGeneral;
    const int32_t first = height / 2 - kBandHalf < 0 ? 0 : height / 2 - kBandHalf;
    const int32_t last = height / 2 + kBandHalf > height - 1 ? height - 1 : height / 2 + kBandHalf;
    double sum[2] = {0.0, 0.0};  // winning factors of the red (0) and blue (1) rows
    int32_t measured[2] = {0, 0};
    for (int32_t y = 0; y < height; ++y) {
        const OvkZResult r = pull(context, source);
        if (r != kOvkOk)
            return r;
        if (y < first || y > last)
            continue;
        const bool redRow = (y & 1) == 0;
        double best = 0.0, bestRoughness = 0.0;
        bool found = false;
        for (double f = 0.998; f <= 1.002; f += 0.0001) {
            memcpy(work, source, size_t(width) * 6);
            ResampleRow(source, work, width, f, redRow);
            // Colour differences along the row, away from the centre where
            // the correction moves nothing.
            double previous = 0.0, squares = 0.0;
            int32_t counted = 0;
            for (int32_t k = 12; k < width - 12; ++k) {
                if (!(k <= 3 * width / 8 || k >= 5 * width / 8))
                    continue;
                double delta;
                if (redRow)
                    delta = (k & 1) != 0 ? work[3 * k + 1] - (work[3 * (k - 1) + 2] + work[3 * (k + 1) + 2]) / 2.0
                                         : (work[3 * (k - 1) + 1] + work[3 * (k + 1) + 1]) / 2.0 - work[3 * k + 2];
                else
                    delta = (k & 1) != 0 ? work[3 * k] - (work[3 * (k - 1) + 1] + work[3 * (k + 1) + 1]) / 2.0
                                         : (work[3 * (k - 1)] + work[3 * (k + 1)]) / 2.0 - work[3 * k + 1];
                const double step = counted == 0 ? 0.0 : delta - previous;
                squares += step * step;
                previous = delta;
                ++counted;
            }
            if (counted == 0)
                break;  // too narrow to measure: the row is left out
            const double roughness = sqrt(squares / counted);
            if (!found || roughness < bestRoughness) {
                best = f;
                bestRoughness = roughness;
                found = true;
            }
        }
        if (found) {
            sum[redRow ? 0 : 1] += best;
            ++measured[redRow ? 0 : 1];
        }
    }
    if (measured[0] > 0)
        params->redScale = (sum[0] / measured[0] + 1.0) / 2.0;
    if (measured[1] > 0)
        params->blueScale = (sum[1] / measured[1] + 1.0) / 2.0;
    return kOvkOk;
}
