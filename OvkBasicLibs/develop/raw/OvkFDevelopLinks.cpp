// The links of the development pipeline: one pull step per stage input, each
// taking its row from the nearest stage upstream that exists (or from the
// raw pull) and, for some, changing it on the way: the size reduction, the
// level tables, the pre-gamma tables, the narrowing from develop pixels to
// 64 bits, the colour-matrix step and the way back from luma and colour
// differences. Each answers the first failing pull's result unchanged.
//
// The context of every link is the pipeline; the caller's own context
// (m_pullContext) goes only to the raw pull.
#include "OvkFDevelop.h"
#include "OvkFDevelopDemosaic.h"

namespace {
namespace ovkf_develop_links {

inline OvkFDevelop* Self(void* self)
{
    return static_cast<OvkFDevelop*>(self);
}

}  // namespace ovkf_develop_links
}  // namespace

OvkZResult OvkFDevelop::LinkRaw(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_rawPull == nullptr)
        return kOvkFErrGeneral;
    return d->m_rawPull(d->m_pullContext, row);
}

OvkZResult OvkFDevelop::LinkAfterTMC(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    // The first raw stage exists only at full size.
    if (d->m_tmcStage != nullptr && d->m_block.reduction == 1)
        return d->m_tmcStage->ProcessRow(self, row);
    return LinkRaw(self, row);
}

OvkZResult OvkFDevelop::LinkReduced(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_block.reduction > 1)
        return d->Reduce(row);
    if (d->m_defectStage != nullptr)
        return d->m_defectStage->ProcessRow(self, row);
    return LinkAfterTMC(self, row);
}

// One reduced row from the next n raw rows (n the reduction): of each n x n
// block only the top-left 2 x 2 cell (red, green / green, blue) is read.
OvkZResult OvkFDevelop::Reduce(void* row)
{
    const int32_t n = m_block.reduction;
    const int32_t width = m_description.width;
    uint16_t* raw = reinterpret_cast<uint16_t*>(m_rawRow.GetData());
    uint16_t* out = static_cast<uint16_t*>(row);
    if (raw == nullptr)
        return kOvkFErrGeneral;
    auto pull = [&]() { return m_defectStage != nullptr ? m_defectStage->ProcessRow(this, raw) : LinkRaw(this, raw); };
    OvkZResult r = pull();
    if (r != kOvkOk)
        return r;
    if (out != nullptr)
        for (int32_t x = 0; x < width; ++x) {
            const int64_t i = int64_t(x) * n;
            out[3 * x + 2] = raw[3 * i + 2];
            out[3 * x + 1] = raw[3 * (i + 1) + 1];
        }
    if ((r = pull()) != kOvkOk)
        return r;
    if (out != nullptr)
        for (int32_t x = 0; x < width; ++x) {
            const int64_t i = int64_t(x) * n;
            out[3 * x + 0] = raw[3 * (i + 1) + 0];
            out[3 * x + 1] = uint16_t((uint32_t(raw[3 * i + 1]) + out[3 * x + 1]) / 2);
        }
    for (int32_t k = 2; k < n; ++k)
        if ((r = pull()) != kOvkOk)
            return r;
    return kOvkOk;
}

OvkZResult OvkFDevelop::LinkLevelled(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    OvkZResult r;
    if (d->m_shadingStage != nullptr && d->m_block.reduction == 1)
        r = d->m_shadingStage->ProcessRow(self, row);
    else
        r = LinkReduced(self, row);
    if (r != kOvkOk || row == nullptr)
        return r;
    // The tables cover every u16, so no sample needs a limit.
    uint16_t* p = static_cast<uint16_t*>(row);
    const uint16_t* const level[3] = {d->m_levelTables[0].GetData(), d->m_levelTables[1].GetData(),
                                      d->m_levelTables[2].GetData()};
    for (int32_t x = 0; x < d->m_description.width; ++x, p += 3) {
        p[0] = level[0][p[0]];
        p[1] = level[1][p[1]];
        p[2] = level[2][p[2]];
    }
    return kOvkOk;
}

OvkZResult OvkFDevelop::LinkRescaled(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_rescaleStage != nullptr)
        return d->m_rescaleStage->ProcessRow(self, row);
    return LinkLevelled(self, row);
}

OvkZResult OvkFDevelop::LinkCFA(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    OvkZResult r;
    if (d->m_preSharpStage != nullptr)
        r = d->m_preSharpStage->ProcessRow(self, row);
    else
        r = LinkRescaled(self, row);
    if (r != kOvkOk || row == nullptr || !d->m_preGammaOn)
        return r;
    uint16_t* p = static_cast<uint16_t*>(row);
    const int32_t count = d->m_description.width * 3;
    for (int32_t i = 0; i < count; ++i)
        p[i] = p[i] > 4087 ? 4087 : d->m_preGammaTables.Lookup(i % 3, p[i]);
    return kOvkOk;
}

OvkZResult OvkFDevelop::LinkInterpolation(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_directionStage != nullptr)
        return d->m_directionStage->ProcessRow(self, row);
    return LinkCFA(self, row);
}

// Pass k (0 the first) reads from pass k + 1; the last pass reads from the
// demosaic stage.
OvkZResult OvkFDevelop::PullRefineInput(int32_t pass, void* row)
{
    if (pass + 1 < m_refineCount && pass + 1 < kMaxRefinePasses && m_refineStages[pass + 1] != nullptr)
        return m_refineStages[pass + 1]->ProcessRow(this, row);
    if (m_demosaicStage == nullptr)
        return kOvkFErrGeneral;
    return m_demosaicStage->ProcessRow(this, row);
}

template <int32_t pass> OvkZResult OvkFDevelop::LinkRefine(void* self, void* row)
{
    using namespace ovkf_develop_links;
    return Self(self)->PullRefineInput(pass, row);
}

template OvkZResult OvkFDevelop::LinkRefine<0>(void*, void*);
template OvkZResult OvkFDevelop::LinkRefine<1>(void*, void*);
template OvkZResult OvkFDevelop::LinkRefine<2>(void*, void*);
template OvkZResult OvkFDevelop::LinkRefine<3>(void*, void*);
template OvkZResult OvkFDevelop::LinkRefine<4>(void*, void*);

OvkZResult OvkFDevelop::LinkNR(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_refineCount > 0)
        return d->m_refineStages[0]->ProcessRow(self, row);
    if (d->m_demosaicStage == nullptr)
        return kOvkFErrGeneral;
    return d->m_demosaicStage->ProcessRow(self, row);
}

OvkZResult OvkFDevelop::LinkNarrowed(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    OvkFDevelopPixel* pixels = reinterpret_cast<OvkFDevelopPixel*>(d->m_pixelRow.GetData());
    if (pixels == nullptr)
        return kOvkFErrGeneral;
    const OvkZResult r = d->m_nrStage != nullptr ? d->m_nrStage->ProcessRow(self, pixels) : LinkNR(self, pixels);
    if (r != kOvkOk || row == nullptr)
        return r;
    // Channels 0 .. 2; the fourth sample is left as it is.
    uint16_t* out = static_cast<uint16_t*>(row);
    for (int32_t x = 0; x < d->m_description.width; ++x, out += 4) {
        out[0] = pixels[x].channel0;
        out[1] = pixels[x].channel1;
        out[2] = pixels[x].channel2;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelop::LinkAfterOLNoiseCut(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_olNoiseCutStage != nullptr)
        return d->m_olNoiseCutStage->ProcessRow(self, row);
    return LinkNarrowed(self, row);
}

OvkZResult OvkFDevelop::LinkColor(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    const int32_t width = d->m_description.width;
    OvkZResult r;
    if (d->m_block.reduction == 1) {
        r = d->m_noiseCutStage != nullptr ? d->m_noiseCutStage->ProcessRow(self, row) : LinkAfterOLNoiseCut(self, row);
    } else {
        // Reduced rows skip the demosaic step and the stages around it.
        const uint16_t* rgb = reinterpret_cast<const uint16_t*>(d->m_rgbRow.GetData());
        if (rgb == nullptr)
            return kOvkFErrGeneral;
        r = LinkLevelled(self, d->m_rgbRow.GetData());
        if (r == kOvkOk && row != nullptr) {
            uint16_t* out = static_cast<uint16_t*>(row);
            for (int32_t x = 0; x < width; ++x) {
                out[4 * x + 0] = rgb[3 * x + 0];
                out[4 * x + 1] = rgb[3 * x + 1];
                out[4 * x + 2] = rgb[3 * x + 2];
            }
        }
    }
    if (r != kOvkOk || row == nullptr)
        return r;
    d->m_color.Apply(static_cast<uint16_t*>(row), width);
    return kOvkOk;
}

OvkZResult OvkFDevelop::LinkAfterCC(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_ccStage != nullptr && d->m_block.reduction == 1)
        return d->m_ccStage->ProcessRow(self, row);
    return LinkColor(self, row);
}

OvkZResult OvkFDevelop::LinkAfterSharp(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    OvkZResult r;
    if (d->m_finalSharpStage != nullptr && d->m_block.reduction == 1)
        r = d->m_finalSharpStage->ProcessRow(self, row);
    else
        r = LinkAfterCC(self, row);
    if (r != kOvkOk || row == nullptr || !d->m_lumaChroma)
        return r;
    OvkFDevelopColorStep::ToBlueGreenRed(static_cast<uint16_t*>(row), d->m_description.width);
    return kOvkOk;
}

OvkZResult OvkFDevelop::LinkAfterDGC(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_dgcStage != nullptr && d->m_block.reduction == 1)
        return d->m_dgcStage->ProcessRow(self, row);
    return kOvkFErrGeneral;  // AVGC has no source at a reduction
}

OvkZResult OvkFDevelop::LinkOutput(void* self, void* row)
{
    using namespace ovkf_develop_links;
    OvkFDevelop* d = Self(self);
    if (d->m_avgcStage != nullptr && d->m_block.reduction == 1)
        return d->m_avgcStage->ProcessRow(self, row);
    return LinkAfterSharp(self, row);
}
