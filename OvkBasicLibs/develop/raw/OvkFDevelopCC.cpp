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
    m_chromaRow = -1;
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
    // Window lines standing in for rows 0 .. 2 of the block (the row
    // beyond an edge mirrors the row inside it).
    int lineOf[3] = {y == 0 ? 2 : 0, 1, y == h - 1 ? 0 : 2};
    if (y == 0 && y == h - 1)
        lineOf[0] = lineOf[2] = 1;
    if (row == nullptr)
        return kOvkOk;
    const uint16_t* rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = static_cast<const uint16_t*>(window[lineOf[i]]);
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
    // After a step down by one row, window lines 0 and 1 are the former
    // lines 1 and 2, and the former line 0's buffer holds the new row.
    bool moved = m_chromaRow >= 0 && m_chromaRow == m_rowIndex - 1 && window[0] == m_slotSource[m_slotOf[1]] &&
                 window[1] == m_slotSource[m_slotOf[2]];
    int first = 0;
    if (moved) {
        const int32_t recycled = m_slotOf[0];
        m_slotOf[0] = m_slotOf[1];
        m_slotOf[1] = m_slotOf[2];
        m_slotOf[2] = recycled;
        first = 2;
    } else {
        for (int i = 0; i < 3; ++i)
            m_slotOf[i] = i;
    }
    for (int i = first; i < 3; ++i) {
        const uint16_t* in = static_cast<const uint16_t*>(window[i]);
        int32_t* slot = chroma + size_t(2) * size_t(m_slotOf[i]) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            const Chroma c = ChromaOf(in + step * x);
            slot[2 * x] = c.cb;
            slot[2 * x + 1] = c.cr;
        }
        m_slotSource[m_slotOf[i]] = in;
    }
    m_chromaRow = m_rowIndex;
    const int32_t* lineChroma[3];
    for (int i = 0; i < 3; ++i)
        lineChroma[i] = chroma + size_t(2) * size_t(m_slotOf[lineOf[i]]) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
        const uint16_t* centre = rows[1] + step * x;
        const int32_t* c0 = lineChroma[1] + 2 * x;
        // Eight differences of at most 65535 in size: int32 sums suffice.
        // Branch-free: the far sums are all eight less the close ones.
        int32_t closeCb = 0, closeCr = 0, allCb = 0, allCr = 0;
        int32_t n = 0;
        const int32_t columns[3] = {mirror(x - 1), x, mirror(x + 1)};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (i == 1 && j == 1)
                    continue;
                const int32_t* c = lineChroma[i] + 2 * columns[j];
                const int32_t close = -static_cast<int32_t>(abs(c[0] - c0[0]) + abs(c[1] - c0[1]) <= 169);
                closeCb += c[0] & close;
                closeCr += c[1] & close;
                allCb += c[0];
                allCr += c[1];
                n -= close;
            }
        const int32_t farCb = allCb - closeCb, farCr = allCr - closeCr;
        const int32_t cb = n >= 4 ? closeCb / n : farCb / (8 - n);
        const int32_t cr = n >= 4 ? closeCr / n : farCr / (8 - n);
        const double luma = LumaOf(centre);
        uint16_t* p = out + step * x;
        p[2] = uint16_t(OvkFDevelopMath::RoundClamp(luma + 1.402 * double(cr), 0, 65535));
        p[1] = uint16_t(OvkFDevelopMath::RoundClamp(luma - 0.34414 * double(cb) - 0.71414 * double(cr), 0, 65535));
        p[0] = uint16_t(OvkFDevelopMath::RoundClamp(luma + 1.772 * double(cb), 0, 65535));
    }
    return kOvkOk;
}
