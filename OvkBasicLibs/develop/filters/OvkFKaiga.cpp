/*
 * Repaints each pixel with a strong colour found near it. Setup settles the window size, band
 * width and permitted bands, and must succeed before rows are processed. For each row ProcessRow
 * gets the window's lines from NextLine, and ChooseBand has ScanBand measure up to four bands
 * through the pixel: two diagonals, a horizontal and a vertical. The band whose mean lies closest
 * to its most colourful pixel wins, and that pixel, with saturation and value usually raised,
 * becomes the output.
 */
#include "OvkFKaiga.h"

#include <stdlib.h>
#include <string.h>

#include "OvkZColorModel.h"

namespace {
namespace ovkf_kaiga {

int32_t ClampInt32(int32_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : v;
}

// The largest pairwise difference equals maximum minus minimum, so greys give 0. For (100, 300,
// 250) the differences are 150, 50 and 200, and the result is 200.
int32_t PixelChroma(const uint16_t* p)
{
    const int32_t a = abs(p[2] - p[0]), b = abs(p[1] - p[2]), c = abs(p[0] - p[1]);
    return a > b ? (a > c ? a : c) : (b > c ? b : c);
}

}  // namespace ovkf_kaiga
}  // namespace

OvkZResult OvkFKaiga::GetParamInfo(int32_t* info)
{
    return OvkFAnswerParamInfo(info, 0, kBlockSize);
}

OvkZResult OvkFKaiga::PreScan(const OvkFImageDescription*, OvkFPullFunc, void*, void*, int32_t)
{
    return kOvkFErrNotSupported;
}

OvkZResult OvkFKaiga::GetDefaultParameter(void* block)
{
    if (block == nullptr)
        return kOvkFErrGeneral;
    OvkFKaigaBlock* b = static_cast<OvkFKaigaBlock*>(block);
    memset(b, 0, sizeof *b);
    b->windowSize = 21;
    b->bandHalfWidth = 1;
    // 15 sets all four low bits, so every band is tried.
    b->directions = 15;
    b->preferred = 1;
    return kOvkOk;
}

OvkZResult OvkFKaiga::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFKaiga::GetMargins(OvkZRect* out, const OvkFImageDescription*, const void* block)
{
    const int32_t size = block != nullptr ? static_cast<const OvkFKaigaBlock*>(block)->windowSize : 21;
    // The far edges are exclusive: a size of 21 gives -10 to 11, which is 21 lines and columns.
    const int32_t a = ovkf_kaiga::ClampInt32(size, 3, kMaxWindowLines);
    if (out != nullptr)
        out->Set(-(a / 2), -(a / 2), a - a / 2, a - a / 2);
    return kOvkOk;
}

OvkZResult OvkFKaiga::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                            void* block)
{
    using namespace ovkf_kaiga;
    if (description == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = CheckBitsPerPixel(description->bitsPerPixel);
    if (r != kOvkOk)
        return r;
    if (block != nullptr)
        memcpy(&m_params, block, sizeof m_params);
    else
        (void)GetDefaultParameter(&m_params);
    m_input = *description;
    if (out != nullptr)
        *out = *description;
    // Setting the low bit makes the size odd, so the window has a centre pixel: 20 becomes 21. The
    // upper limit also keeps m_n within the pointer array in ProcessRow.
    m_n = ClampInt32(m_params.windowSize | 1, 3, kMaxWindowLines);
    m_r = ClampInt32(m_params.bandHalfWidth, 0, m_n / 2);
    m_mask = m_params.directions & 15;
    // At least one band must stay in use, because ChooseBand reads the winner's result and only
    // bands in the mask are filled in.
    if (m_mask == 0)
        m_mask = 1;
    // A value of -1 means that no band is favoured.
    m_preferred = ClampInt32(m_params.preferred, -1, 3);
    return SetLineWindow(description, pull, m_n);
}

void OvkFKaiga::ScanBand(int32_t x, uint16_t* const* window, int32_t band, BandResult* out) const
{
    const int32_t n = m_n, c = n / 2, r = m_r;
    const int32_t width = m_input.width;
    int64_t sum[3] = {};
    int64_t count = 0;
    int32_t best = 0;
    // Starts at the centre pixel, which remains the pick when the whole band is grey, since only a
    // chroma above 0 replaces it.
    const uint16_t* pick = window[c] + static_cast<size_t>(x) * 3;
    for (int32_t i = 0; i < n; ++i) {
        // The band's columns on line i.
        int32_t from = 0, to = n - 1;
        if (band == 0) {
            from = i - r, to = i + r;
        } else if (band == 1) {
            from = n - 1 - i - r, to = n - 1 - i + r;
        } else if (band == 2) {
            if (abs(i - c) > r)
                continue;
        } else {
            from = c - r, to = c + r;
        }
        from = from < 0 ? 0 : from;
        to = to > n - 1 ? n - 1 : to;
        const uint16_t* line = window[i];
        for (int32_t j = from; j <= to; ++j) {
            // Columns beyond the image repeat its edge pixel, so near a border that pixel counts
            // several times in the mean.
            const uint16_t* p = line + static_cast<size_t>(ovkf_kaiga::ClampInt32(x - c + j, 0, width - 1)) * 3;
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
            ++count;
            const int32_t chroma = ovkf_kaiga::PixelChroma(p);
            // The strict comparison keeps the first of equally colourful pixels in scan order.
            if (chroma > best) {
                best = chroma;
                pick = p;
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        out->mean[k] = count > 0 ? static_cast<int32_t>(sum[k] / count) : 0;
        out->pick[k] = pick[k];
    }
}

int32_t OvkFKaiga::ChooseBand(int32_t x, uint16_t* const* window, uint16_t* colour) const
{
    int64_t d[4];
    BandResult results[4];
    for (int32_t b = 0; b < 4; ++b) {
        d[b] = INT32_MAX;
        if ((m_mask >> b & 1) == 0)
            continue;
        ScanBand(x, window, b, &results[b]);
        d[b] = 0;
        for (int k = 0; k < 3; ++k)
            d[b] += abs(results[b].mean[k] - results[b].pick[k]);
    }
    // The favoured band gets a head start of 500, not below zero: 700 becomes 200 and 300 becomes
    // 0.
    if (m_preferred >= 0)
        d[m_preferred] = d[m_preferred] > 500 ? d[m_preferred] - 500 : 0;
    int32_t winner = 0;
    // On a tie the lower band number wins.
    for (int32_t b = 1; b < 4; ++b)
        if (d[b] < d[winner])
            winner = b;
    // A band out of the mask keeps a distance of 2^31 - 1 (less 500 when
    // preferred), beyond any band in use.
    const uint16_t* pick = results[winner].pick;
    unsigned short h, s, v;
    OvkRgbToHsv16(pick[0], pick[1], pick[2], &h, &s, &v);
    // Near-black picks skip the boost. Otherwise weak saturation drops to grey, while the rest
    // grows by half and value by a third: s 20000 becomes 30000 and v 30000 becomes 40000. The
    // limits 43690 and 49152 are where the products reach the 16-bit maximum, so the casts cannot
    // wrap.
    if (v > 800) {
        if (s < 8001) {
            s = 0;
        } else {
            s = s > 43690 ? 65535 : static_cast<unsigned short>(s * 3 / 2);
            v = v >= 49152 ? 65535 : static_cast<unsigned short>(v * 4 / 3);
        }
    }
    OvkHsvToRgb16(h, s, v, &colour[0], &colour[1], &colour[2]);
    return winner;
}

OvkZResult OvkFKaiga::ProcessRow(void* context, void* row)
{
    if (row == nullptr)
        return kOvkFErrGeneral;
    uint16_t* window[kMaxWindowLines];
    const OvkZResult r = NextLine(context, reinterpret_cast<void**>(window));
    if (r != kOvkOk)
        return r;
    uint16_t* out = static_cast<uint16_t*>(row);
    for (int32_t x = 0; x < m_input.width; ++x)
        (void)ChooseBand(x, window, out + static_cast<size_t>(x) * 3);
    return kOvkOk;
}
