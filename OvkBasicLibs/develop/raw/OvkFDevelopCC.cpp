// Chroma smoothing by the BT.601 (JFIF) luma and colour differences, in
// double precision as the conversions are defined. Rows of 48 bits, or of
// 64 bits as the pipeline hands them after its colour step (the fourth
// sample passes unchanged).
#include "OvkFDevelopFinishStages.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "OvkFDevelopMath.h"
#include "OvkFDevelopStageSupport.h"

namespace {

struct Chroma {
    int32_t cb;
    int32_t cr;
};

inline Chroma ChromaOf(const uint16_t* p)
{
    const double b = p[0], g = p[1], r = p[2];
    return {static_cast<int32_t>(0.5 * b - 0.33126 * g - 0.16874 * r),
            static_cast<int32_t>(0.5 * r - 0.41869 * g - 0.08131 * b)};
}

inline int32_t LumaOf(const uint16_t* p)
{
    return static_cast<int32_t>(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
}

}  // namespace

OvkZResult OvkFDevelopCC::GetParamInfo(int32_t* info)
{
    return OvkFDevelopStageSupport::ParamInfo(info, 0, 0);
}

OvkZResult OvkFDevelopCC::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 || bitsPerPixel == 64 ? kOvkOk : kOvkFErrBitsPerPixel;
}

OvkZResult OvkFDevelopCC::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                void* /*block*/)
{
    const OvkZResult r = Accept(description, out, true);
    if (r != kOvkOk)
        return r;
    if (int64_t(description->width) * 6 > INT32_MAX || m_chroma.SetSize(description->width * 6, 1) == nullptr)
        return kOvkErrNoMemory;
    return SetLineWindow(description, pull, 3);
}

OvkZResult OvkFDevelopCC::ProcessRow(void* context, void* row)
{
    void* window[3];
    const OvkZResult r = NextLine(context, window);
    if (r != kOvkOk)
        return r;
    const int32_t y = m_rowIndex++;
    const int32_t h = m_input.height, w = m_input.width;
    const uint16_t* rows[3] = {static_cast<const uint16_t*>(y == 0 ? window[2] : window[0]),
                               static_cast<const uint16_t*>(window[1]),
                               static_cast<const uint16_t*>(y == h - 1 ? window[0] : window[2])};
    if (y == 0 && y == h - 1)
        rows[0] = rows[2] = rows[1];
    if (row == nullptr)
        return kOvkOk;
    const int32_t step = m_input.bitsPerPixel / 16;
    uint16_t* out = static_cast<uint16_t*>(row);
    memcpy(out, rows[1], size_t(w) * size_t(step) * 2);
    auto mirror = [w](int32_t c) {
        if (c < 0)
            c = 1;
        else if (c >= w)
            c = w - 2;
        return c < 0 ? 0 : c >= w ? w - 1 : c;
    };
    int32_t* chroma = m_chroma.GetData();
    if (chroma == nullptr)
        return kOvkFErrGeneral;
    for (int i = 0; i < 3; ++i)
        for (int32_t x = 0; x < w; ++x) {
            const Chroma c = ChromaOf(rows[i] + step * x);
            chroma[2 * (i * w + x)] = c.cb;
            chroma[2 * (i * w + x) + 1] = c.cr;
        }
    for (int32_t x = 0; x < w; ++x) {
        const uint16_t* centre = rows[1] + step * x;
        const int32_t* c0 = chroma + 2 * (w + x);
        int64_t closeCb = 0, closeCr = 0, farCb = 0, farCr = 0;
        int32_t n = 0;
        const int32_t columns[3] = {mirror(x - 1), x, mirror(x + 1)};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (i == 1 && j == 1)
                    continue;
                const int32_t* c = chroma + 2 * (i * w + columns[j]);
                if (abs(c[0] - c0[0]) + abs(c[1] - c0[1]) <= 169) {
                    closeCb += c[0];
                    closeCr += c[1];
                    ++n;
                } else {
                    farCb += c[0];
                    farCr += c[1];
                }
            }
        const int64_t cb = n >= 4 ? closeCb / n : farCb / (8 - n);
        const int64_t cr = n >= 4 ? closeCr / n : farCr / (8 - n);
        const double luma = LumaOf(centre);
        uint16_t* p = out + step * x;
        p[2] = uint16_t(OvkFDevelopMath::RoundClamp(luma + 1.402 * double(cr), 0, 65535));
        p[1] = uint16_t(OvkFDevelopMath::RoundClamp(luma - 0.34414 * double(cb) - 0.71414 * double(cr), 0, 65535));
        p[0] = uint16_t(OvkFDevelopMath::RoundClamp(luma + 1.772 * double(cb), 0, 65535));
    }
    return kOvkOk;
}
