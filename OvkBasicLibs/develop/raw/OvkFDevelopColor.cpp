// The colour-matrix step of the development pipeline and its way back from
// luma and colour differences.
//
// Rows are 64-bit pixels (four u16). The usual case, one matrix and no
// post-gamma tables, runs in 32-bit fixed point with 13 fractional bits;
// several matrices (one per hue sector, chosen by their selectors) and the
// post-gamma tables run in doubles.
#include "OvkFDevelop.h"

#include <math.h>

#include "OvkFDevelopMath.h"

namespace {

using OvkFDevelopMath::RoundClamp;
using OvkFDevelopMath::TruncU16;

int32_t Clamp(int64_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : int32_t(v);
}

uint16_t Signed16(int32_t v)
{
    return static_cast<uint16_t>(static_cast<int16_t>(v));
}

}  // namespace

const OvkZMatrix3& OvkFDevelopColorStep::LumaChromaMatrix()
{
    // A function-local static: built once, on first use, safely from any thread.
    static const OvkZMatrix3 matrix = OvkZMatrix3::FromRows(
        OvkZVector3(0.114, 0.5, -0.08131), OvkZVector3(0.587, -0.33126, -0.41869), OvkZVector3(0.299, -0.16874, 0.5));
    return matrix;
}

void OvkFDevelopColorStep::Prepare(const OvkFDevelopParamBlock& block, const OvkFGamma12to12* postGamma,
                                   bool lumaChroma, bool fillLuma)
{
    int32_t n = block.matrixCount;
    m_count = n < 0 ? 0 : n > OvkFDevelopParamBlock::kMaxMatrices ? OvkFDevelopParamBlock::kMaxMatrices : n;
    for (int32_t i = 0; i < m_count; ++i) {
        m_matrix[i] = block.GetMatrix(i);
        m_selector[i] = block.GetSelector(i);
    }
    m_postGamma = postGamma;
    m_lumaChroma = lumaChroma;
    m_fillLuma = fillLuma;
    m_fixed = m_count == 1 && postGamma == nullptr;
    if (!m_fixed)
        return;
    const OvkZMatrix3 k = lumaChroma ? m_matrix[0].Then(LumaChromaMatrix()) : m_matrix[0];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m_k[i][j] = OvkFDevelopMath::RoundInt32(k.row[i][j] * 8192.0);
}

void OvkFDevelopColorStep::Apply(uint16_t* pixels, int32_t count) const
{
    if (m_fixed)
        ApplyFixed(pixels, count);
    else
        ApplyFloat(pixels, count);
}

void OvkFDevelopColorStep::ApplyFixed(uint16_t* pixels, int32_t count) const
{
    for (int32_t x = 0; x < count; ++x) {
        uint16_t* p = pixels + 4 * x;
        const int64_t b = p[0], g = p[1], r = p[2];
        // Sums in 64 bits: large coefficients over samples above the working
        // range would leave 32 bits.
        int64_t o[3];
        for (int j = 0; j < 3; ++j)
            o[j] = (b * m_k[0][j] + g * m_k[1][j] + r * m_k[2][j]) / 8192;
        if (m_lumaChroma) {
            p[0] = p[3] = uint16_t(Clamp(o[0], 0, 65535));
            p[1] = Signed16(Clamp(o[1], -32768, 32767));
            p[2] = Signed16(Clamp(o[2], -32768, 32767));
        } else {
            for (int j = 0; j < 3; ++j)
                p[j] = uint16_t(Clamp(o[j], 0, 65535));
            if (m_fillLuma)
                p[3] = uint16_t((int32_t(p[0]) + 6 * int32_t(p[1]) + 3 * int32_t(p[2])) / 10);
        }
    }
}

void OvkFDevelopColorStep::ApplyFloat(uint16_t* pixels, int32_t count) const
{
    for (int32_t x = 0; x < count; ++x) {
        uint16_t* p = pixels + 4 * x;
        OvkZVector3 v(p[0], p[1], p[2]);
        if (m_count >= 2) {
            bool chosen = false;
            for (int32_t i = 0; i < m_count && !chosen; ++i) {
                const OvkZVector3 u = m_selector[i].MultiplyVector(v);
                if (u[1] >= -0.001 && u[2] >= -0.001) {
                    v = m_matrix[i].MultiplyVector(v);
                    chosen = true;
                }
            }
            if (!chosen)
                v = OvkZVector3(0, 0, 0);  // no sector takes the pixel
        } else if (m_count == 1) {
            v = m_matrix[0].MultiplyVector(v);
        }
        if (m_postGamma != nullptr) {
            for (int c = 0; c < 3; ++c) {
                const double t = v[c];
                if (!(t < 4088.0))
                    v[c] = !(t == t) ? m_postGamma->Lookup(c, 0) : 4087;  // NaN reads the first entry
                else if (t < 0.0)
                    v[c] = m_postGamma->Lookup(c, 0);
                else
                    v[c] = m_postGamma->Lookup(c, int(t));
            }
        }
        const double b = v[0], g = v[1], r = v[2];
        if (m_lumaChroma) {
            const int32_t y = RoundClamp(0.114 * b + 0.587 * g + 0.299 * r, 0, 65535);
            p[0] = p[3] = uint16_t(y);
            p[1] = Signed16(RoundClamp(0.5 * b - 0.33126 * g - 0.16874 * r, -32768, 32767));
            p[2] = Signed16(RoundClamp(0.5 * r - 0.41869 * g - 0.08131 * b, -32768, 32767));
        } else {
            p[0] = TruncU16(b);
            p[1] = TruncU16(g);
            p[2] = TruncU16(r);
            if (m_fillLuma)
                p[3] = uint16_t(RoundClamp(0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2], 0, 65535));
        }
    }
}

void OvkFDevelopColorStep::ToBlueGreenRed(uint16_t* pixels, int32_t count)
{
    for (int32_t x = 0; x < count; ++x) {
        uint16_t* p = pixels + 4 * x;
        const uint16_t first = p[0];
        const double cb = int16_t(p[1]), cr = int16_t(p[2]), y = p[3];
        p[2] = uint16_t(RoundClamp(y + 1.402 * cr, 0, 65535));
        p[1] = uint16_t(RoundClamp(y - 0.34414 * cb - 0.71414 * cr, 0, 65535));
        p[0] = uint16_t(RoundClamp(y + 1.772 * cb, 0, 65535));
        p[3] = first;
    }
}
