// What the demosaic stages share: the protocol answers, the window with its
// border substitution and the row counter.
#include "OvkFDevelopDemosaic.h"

#include "OvkZToneTables.h"

#include <initializer_list>
#include <new>

OvkZResult OvkFDevelopDemosaic::GetParamInfo(int32_t* info)
{
    OvkZToneTables::Init();
    if (info != nullptr) {
        info[0] = 0;
        info[1] = 0;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelopDemosaic::PreScan(const OvkFImageDescription* /*description*/, OvkFPullFunc /*pull*/,
                                        void* /*context*/, void* /*block*/, int32_t /*reserved*/)
{
    return kOvkFErrNotSupported;
}

OvkZResult OvkFDevelopDemosaic::GetDefaultParameter(void* /*block*/)
{
    return kOvkOk;
}

OvkZResult OvkFDevelopDemosaic::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == InputBits() ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopDemosaic::SetupWindow(const OvkFImageDescription* description, OvkFImageDescription* out,
                                            OvkFPullFunc pull, int32_t lines)
{
    if (description == nullptr)
        return kOvkFErrGeneral;
    if (description->reservedFlag != 0)
        return kOvkFErrReservedFlag;
    const OvkZResult check = CheckBitsPerPixel(description->bitsPerPixel);
    if (check != kOvkOk)
        return check;
    if (out != nullptr)
        *out = *description;
    m_rowIndex = 0;
    m_width = description->width;
    m_height = description->height;
    // A picture without rows would still make the window pull its first.
    if (m_height < 1)
        return kOvkFErrGeneral;
    return SetLineWindow(description, pull, lines);
}

void OvkFDevelopDemosaic::SubstituteBorders(void** window, int32_t lines, int32_t r, int32_t h)
{
    if (lines == 3) {
        if (r == 0)
            window[0] = window[2];  // row -1 becomes row 1
        else if (r == h - 1)
            window[2] = window[0];  // row h becomes row h - 2
    } else if (lines == 5) {
        if (r == 0) {
            window[0] = window[2];  // rows -2, -1 become rows 0, 1
            window[1] = window[3];
        } else if (r == 1) {
            window[0] = window[2];  // row -1 becomes row 1
        } else if (r == h - 1) {
            window[3] = window[1];  // rows h, h + 1 become rows h - 2, h - 1
            window[4] = window[2];
        } else if (r == h - 2) {
            window[4] = window[2];  // row h becomes row h - 2
        }
    }
}

OvkZResult OvkFDevelopDemosaic::ProcessRow(void* context, void* row)
{
    void* window[kMaxWindowLines];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    SubstituteBorders(window, m_windowLines, m_rowIndex, m_height);
    const int32_t y = m_rowIndex++;
    if (row != nullptr)
        MakeRow(window, y, static_cast<OvkFDevelopPixel*>(row));
    return kOvkOk;
}

OvkZResult OvkFDevelopDemosaic::AllocateSamples(int32_t count)
{
    m_samples.reset();
    m_sampleStride = 0;
    if (m_width < 1 || count < 1)
        return kOvkFErrGeneral;
    const size_t stride = static_cast<size_t>(m_width) + 4;
    // Zeroed: vector reads take whole blocks, and the lanes past a row's
    // last written entry (dropped afterwards) then read defined values.
    m_samples.reset(new (std::nothrow) int32_t[stride * static_cast<size_t>(count)]());
    if (m_samples == nullptr)
        return kOvkFErrGeneral;
    m_sampleStride = stride;
    return kOvkOk;
}

void OvkFDevelopDemosaic::LoadSamples(int32_t k, const void* line, int32_t row, int32_t unitsPerPixel) const
{
    // unitsPerPixel u16 a pixel, the three channels first (3 in CFA rows,
    // 7 in the packed develop pixels).
    const uint16_t* p = static_cast<const uint16_t*>(line);
    const size_t u = static_cast<size_t>(unitsPerPixel);
    int32_t* s = Samples(k) + 2;
    const int32_t w = m_width;
    const int even = OvkFDevelopCfa::ChannelAt(row, 0);
    const int odd = OvkFDevelopCfa::ChannelAt(row, 1);
    int32_t x = 0;
    for (; x + 1 < w; x += 2) {
        s[x] = p[u * x + even];
        s[x + 1] = p[u * (x + 1) + odd];
    }
    if (x < w)
        s[x] = p[u * x + even];
    for (int32_t c : {-2, -1, w, w + 1}) {
        const int32_t from = OvkFDevelopCfa::Column(c, w);
        s[c] = p[u * from + OvkFDevelopCfa::ChannelAt(row, from)];
    }
}
