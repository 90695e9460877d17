// The development pipeline: building the chain of stages from the block,
// ending it, and the analysis passes that run a temporary stage.
//
// Building: copy the block, build the level tables and the pre- and
// post-gamma tables, create the stages the block switches on (in the order
// below, each linked to its source by a pull step of OvkFDevelopLinks.cpp),
// then the output tables and the row buffers. The first failure ends
// everything built so far.
#include "OvkFDevelop.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <memory>

#include "OvkFDevelopMath.h"
#include "OvkZToneTables.h"

namespace {
namespace ovkf_develop {

// Outside 1 +- 1e-10 (NaN counts as outside).
bool DiffersFromOne(double v)
{
    // The range test is negated because comparisons with NaN are false, so a NaN fails the inner
    // test and the negation turns that into true.
    return !(v >= 1.0 - 1e-10 && v <= 1.0 + 1e-10);
}

// The stages differ in the pixel size they read, while the picture's geometry stays the same. 48
// bits are 6 bytes a pixel, 64 are 8 and 112 are 14, which are also the row sizes BuildPipeline
// allocates.
OvkFImageDescription WithBits(const OvkFImageDescription& d, int32_t bits)
{
    OvkFImageDescription out = d;
    out.bitsPerPixel = bits;
    return out;
}

// An owned row buffer of bytes, zeroed; false without memory.
bool AllocateRow(OvkZTypedBuffer<uint8_t>* buffer, int64_t bytes)
{
    // The narrowing to int holds because BuildPipeline has already refused any width whose largest
    // row would pass INT32_MAX bytes.
    uint8_t* data = buffer->SetSize(static_cast<int>(bytes), 1);
    if (data == nullptr)
        return false;
    memset(data, 0, static_cast<size_t>(bytes));
    return true;
}

}  // namespace ovkf_develop
}  // namespace

OvkFDevelop::OvkFDevelop() : m_stages(&OvkFDevelopStages::Library())
{
    m_description.Init();
    m_rawDescription.Init();
}

OvkFDevelop::~OvkFDevelop()
{
    // Joins the band threads and deletes the stages, so an object can be destroyed with a chain
    // still built.
    End();
}

// Reports the block's version and byte size in two integers. A null info skips the report but
// still prepares the tone tables and forgets the calibration, which is how BuildBands uses it on a
// new band pipeline.
OvkZResult OvkFDevelop::GetParamInfo(int32_t* info)
{
    if (info != nullptr) {
        info[0] = OvkFDevelopParamBlock::kVersion;
        info[1] = static_cast<int32_t>(sizeof(OvkFDevelopParamBlock));
    }
    OvkZToneTables::Init();
    m_calibration = nullptr;
    return kOvkOk;
}

OvkZResult OvkFDevelop::PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                                int32_t reserved)
{
    // The factors go into the caller's block, so there must be one.
    if (block == nullptr)
        return kOvkFErrGeneral;
    OvkFDevelopParamBlock* caller = static_cast<OvkFDevelopParamBlock*>(block);
    // The pipeline keeps a copy of the block, but not under a built chain,
    // whose stages may hold parts of it.
    OvkZResult r = kOvkOk;
    // The work row doubles as the sign of a built chain: BuildPipeline allocates it after the
    // stages and End frees it. With a chain present the copy is skipped and r stays kOvkOk.
    if (m_workRow.GetData() == nullptr && (r = CopyParamBlock(&m_block, caller)) != kOvkOk)
        return r;
    OvkFBase* created = nullptr;
    r = NewStage(OvkFDevelopStage::Rescale, &created);
    // Takes ownership before r is looked at, since NewStage can fail and still hand out a stage
    // that must be deleted.
    std::unique_ptr<OvkFBase> stage(created);
    if (r != kOvkOk)
        return r;
    // The stage works on a block of its own, so a failed scan leaves the caller's scales as they
    // were.
    OvkFDevelopRSParams local;
    r = stage->GetDefaultParameter(&local);
    if (r == kOvkOk)
        r = stage->PreScan(description, pull, context, &local, reserved);
    if (r == kOvkOk) {
        caller->redScale = local.redScale;
        caller->blueScale = local.blueScale;
    }
    (void)stage->Abort();
    return r;
}

OvkZResult OvkFDevelop::GetDefaultParameter(void* block)
{
    SetDefaultParamBlock(static_cast<OvkFDevelopParamBlock*>(block));
    return kOvkOk;
}

OvkZResult OvkFDevelop::Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                              void* block)
{
    // Passes no calibration, so defects come from the block's own list. A null block means the
    // default parameters.
    return BuildPipeline(description, out, pull, static_cast<const OvkFDevelopParamBlock*>(block), nullptr, nullptr);
}

OvkZResult OvkFDevelop::CheckBitsPerPixel(int32_t bitsPerPixel)
{
    return bitsPerPixel == 48 ? kOvkOk : kOvkFErrBitsPerPixel;
}

// Ends and deletes the stage in a slot, then clears the slot. An empty slot is passed over, so
// dropping twice does no harm. The results of End and Abort are ignored because the stage is
// deleted either way.
void OvkFDevelop::DropStage(OvkFBase** stage)
{
    if (*stage == nullptr)
        return;
    (void)(*stage)->End();
    (void)(*stage)->Abort();
    delete *stage;
    *stage = nullptr;
}

OvkZResult OvkFDevelop::End()
{
    // The band threads are joined first, before the tables, stages and rows of this object go.
    StopBands();
    for (OvkZTypedBuffer<uint16_t>& table : m_levelTables)
        table.Free();
    OvkFBase** stages[] = {&m_preSharpStage,   &m_tmcStage,      &m_defectStage, &m_shadingStage, &m_rescaleStage,
                           &m_directionStage,  &m_demosaicStage, &m_nrStage,     &m_ccStage,      &m_finalSharpStage,
                           &m_olNoiseCutStage, &m_noiseCutStage, &m_dgcStage,    &m_avgcStage};
    for (OvkFBase** stage : stages)
        DropStage(stage);
    // Walks the whole array and not just m_refineCount entries, so passes go whatever the count
    // says.
    for (OvkFBase*& pass : m_refineStages)
        DropStage(&pass);
    m_refineCount = 0;
    // Freeing this row also tells PreScan that no chain is built, so it may copy a block again.
    m_workRow.Free();
    m_pixelRow.Free();
    m_rgbRow.Free();
    m_rawRow.Free();
    return kOvkOk;
}

// Creates a stage and has it prepare itself through GetParamInfo. If Create fails, the pointer
// comes back null; if GetParamInfo fails, it still points to the stage. The caller therefore takes
// ownership before testing the result.
OvkZResult OvkFDevelop::NewStage(OvkFDevelopStage kind, OvkFBase** stage) const
{
    *stage = nullptr;
    const OvkZResult r = m_stages->Create(kind, stage);
    if (r != kOvkOk) {
        *stage = nullptr;  // a refusal hands out nothing
        return r;
    }
    if (*stage == nullptr)
        return kOvkErrNoMemory;
    return (*stage)->GetParamInfo(nullptr);
}

OvkZResult OvkFDevelop::AddStage(OvkFDevelopStage kind, const OvkFImageDescription& input, OvkFPullFunc link,
                                 OvkFBase** slot)
{
    OvkFBase* stage = nullptr;
    OvkZResult r = NewStage(kind, &stage);
    *slot = stage;  // owned from here: End deletes it
    if (r != kOvkOk)
        return r;
    // The request points at members that outlive the stages, apart from the input description:
    // that is a local or a temporary of BuildStages when it is a converted one, and so lasts no
    // longer than this call.
    const OvkFDevelopStageRequest request = {
        kind, &m_block, &input, link, m_calibration, m_haveShotInfo ? &m_shotInfo : nullptr, m_bandFirst, m_areaHeight};
    return m_stages->SetUp(stage, request);
}

// Fills the stage slots and the flags that depend on them. On failure the stages made so far
// mostly stay in their slots, and BuildPipeline clears them with End.
OvkZResult OvkFDevelop::BuildStages()
{
    using namespace ovkf_develop;
    const OvkFDevelopParamBlock& b = m_block;
    const OvkFImageDescription d48 = m_description;
    const OvkFImageDescription d112 = WithBits(m_description, 112);
    const OvkFImageDescription d64 = WithBits(m_description, 64);
    OvkZResult r = kOvkOk;

    // The first raw stage takes no part at a reduction above 1, so it is
    // made only at full size.
    if (b.tmcParams.tmcCoefficient > 0 && b.reduction == 1)
        if ((r = AddStage(OvkFDevelopStage::TMC, m_rawDescription, LinkRaw, &m_tmcStage)) != kOvkOk)
            return r;
    // A calibration takes precedence: when there is one, the block's defect list is not looked at.
    // With neither, the defect slot stays null.
    if (m_calibration != nullptr) {
        if ((r = AddStage(OvkFDevelopStage::Defect, m_rawDescription, LinkAfterTMC, &m_defectStage)) != kOvkOk)
            return r;
    } else if (b.defectList.GetCount() > 0) {
        if ((r = AddStage(OvkFDevelopStage::DefectOVK, m_rawDescription, LinkAfterTMC, &m_defectStage)) != kOvkOk)
            return r;
    }
    const OvkFDevelopSTParams& shading = b.shadingParams;
    if (shading.shadingCountB > 1 || shading.shadingCountG > 1 || shading.shadingCountR > 1)
        if ((r = AddStage(OvkFDevelopStage::Shading, d48, LinkReduced, &m_shadingStage)) != kOvkOk)
            return r;
    // One scale off 1 is enough: red 1.2 with blue 1.0 makes the stage, while 1.0 with 1.0 leaves
    // it out.
    if (DiffersFromOne(b.redScale) || DiffersFromOne(b.blueScale))
        if ((r = AddStage(OvkFDevelopStage::Rescale, d48, LinkLevelled, &m_rescaleStage)) != kOvkOk)
            return r;
    if (b.preSharpStrength > 0)
        if ((r = AddStage(OvkFDevelopStage::PreSharp, d48, LinkRescaled, &m_preSharpStage)) != kOvkOk)
            return r;

    // The demosaic stage is made before its direction pass, which feeds it.
    OvkFDevelopStage demosaic = OvkFDevelopStage::BL;
    // The starting pair, bilinear with the RD direction pass, serves method values other than 0, 3
    // and 4. Method 0 changes the demosaic stage but keeps this direction pass.
    OvkFDevelopStage direction = OvkFDevelopStage::RDDirection;
    switch (b.demosaicMethod) {
    case 0:
        demosaic = OvkFDevelopStage::RD;
        break;
    case 3:
        demosaic = OvkFDevelopStage::NN;
        direction = OvkFDevelopStage::Count;  // none
        break;
    case 4:
        demosaic = OvkFDevelopStage::SP0;
        direction = OvkFDevelopStage::SP0Direction;
        break;
    default:
        break;
    }
    // NN has no direction pass before it and reads the plain 48-bit pixels. The others read the
    // 112-bit pixels that the direction pass puts out.
    const OvkFImageDescription& demosaicInput = demosaic == OvkFDevelopStage::NN ? d48 : d112;
    if ((r = AddStage(demosaic, demosaicInput, LinkInterpolation, &m_demosaicStage)) != kOvkOk)
        return r;
    if (direction != OvkFDevelopStage::Count)
        if ((r = AddStage(direction, d48, LinkCFA, &m_directionStage)) != kOvkOk)
            return r;

    // A pull function has no argument for the pass number, so each pass gets its own instantiation
    // with the number built in.
    static const OvkFPullFunc kRefineLinks[kMaxRefinePasses] = {LinkRefine<0>, LinkRefine<1>, LinkRefine<2>,
                                                                LinkRefine<3>, LinkRefine<4>};
    // Held to 0 .. kMaxRefinePasses, the size of the slot and link arrays: -1 gives 0 passes, and
    // a value above the maximum gives the maximum.
    const int32_t passes = b.refinePasses < 0                  ? 0
                           : b.refinePasses > kMaxRefinePasses ? kMaxRefinePasses
                                                               : b.refinePasses;
    for (int32_t k = 0; k < passes; ++k) {
        // Counted as it is made, so the links see every pass made so far.
        r = AddStage(OvkFDevelopStage::Refine, d112, kRefineLinks[k], &m_refineStages[k]);
        // A pass whose setup failed is counted too, as its stage already sits in the slot.
        if (m_refineStages[k] != nullptr)
            m_refineCount = k + 1;
        if (r != kOvkOk) {
            for (OvkFBase*& pass : m_refineStages)
                DropStage(&pass);
            m_refineCount = 0;
            return r;
        }
    }
    m_refineCount = passes;

    // The switches differ in how they treat negative values: nrLevel, olNoiseCut and colorConvert
    // turn their stage on for any value but 0, noiseCutLevel only above 0.
    if (b.nrLevel != 0)
        if ((r = AddStage(OvkFDevelopStage::NR, d112, LinkNR, &m_nrStage)) != kOvkOk)
            return r;
    if (b.olNoiseCut != 0)
        if ((r = AddStage(OvkFDevelopStage::OLNoiseCut, d64, LinkNarrowed, &m_olNoiseCutStage)) != kOvkOk)
            return r;
    if (b.noiseCutLevel > 0)
        if ((r = AddStage(OvkFDevelopStage::NoiseCut, d64, LinkAfterOLNoiseCut, &m_noiseCutStage)) != kOvkOk)
            return r;
    if (b.colorConvert != 0)
        if ((r = AddStage(OvkFDevelopStage::CC, d64, LinkColor, &m_ccStage)) != kOvkOk)
            return r;

    const int32_t s0 = b.sharpParams[0];
    // Reset here because End does not touch it; otherwise a chain without sharpening would keep
    // the value of the one before, and BuildPipeline passes it to m_color.
    m_lumaChroma = 0;
    if (s0 != 0) {
        OvkFImageDescription sharpInput = d64;
        sharpInput.channelMode = b.sharpOnLuma != 0 ? 5 : 0;
        // SmartSharp needs a positive first parameter and a third that is not negative. First 50
        // with third 0 gives SmartSharp; 50 with -1, or -50 with 0, gives Sharp.
        const OvkFDevelopStage kind = s0 > 0 && b.sharpParams[2] >= 0 ? OvkFDevelopStage::SmartSharp
                                                                      : OvkFDevelopStage::Sharp;
        if ((r = AddStage(kind, sharpInput, LinkAfterCC, &m_finalSharpStage)) != kOvkOk)
            return r;
        m_lumaChroma = b.sharpOnLuma != 0 ? 1 : 0;
    }
    if (b.dgcOn != 0) {
        if ((r = AddStage(OvkFDevelopStage::DGC, d64, LinkAfterSharp, &m_dgcStage)) != kOvkOk)
            return r;
        // This stage comes only as a pair with the one above. BuildPipeline later reads its slot
        // to tell m_color whether it exists.
        if ((r = AddStage(OvkFDevelopStage::AVGC, WithBits(m_description, 80), LinkAfterDGC, &m_avgcStage)) != kOvkOk)
            return r;
    }
    return kOvkOk;
}

// A bad description is refused before End, so the chain built earlier survives it. From End on, a
// failure leaves no chain at all. Setup comes here with the caller's block, BuildBands with the
// parent's block and a picture that starts at the band's first row.
OvkZResult OvkFDevelop::BuildPipeline(const OvkFImageDescription* description, OvkFImageDescription* out,
                                      OvkFPullFunc pull, const OvkFDevelopParamBlock* block,
                                      OvkFDevelopDefectParamBlock* calibration, const OvkFDevelopShotInfo* shotInfo)
{
    using namespace ovkf_develop;
    if (description == nullptr)
        return kOvkFErrGeneral;
    if (description->reservedFlag != 0)
        return kOvkFErrReservedFlag;
    OvkZResult r = CheckBitsPerPixel(description->bitsPerPixel);
    if (r != kOvkOk)
        return r;
    End();  // a chain built before goes first

    if (block != nullptr) {
        if ((r = CopyParamBlock(&m_block, block)) != kOvkOk)
            return r;
    } else {
        m_block.defectList = OvkZPixelDefectList();
        SetDefaultParamBlock(&m_block);
    }
    // The calibration is kept by pointer and stays the caller's, while the shot info is copied.
    m_calibration = calibration;
    m_haveShotInfo = shotInfo != nullptr;
    if (shotInfo != nullptr)
        m_shotInfo = *shotInfo;
    else
        memset(&m_shotInfo, 0, sizeof m_shotInfo);

    // Sizes the rows must hold: the raw rows are the reduction times wider
    // and higher than the developed ones.
    const int64_t n = m_block.reduction;
    const int64_t width = description->width, height = description->height;
    // 14 bytes is the largest pixel of the rows allocated below, so this bound covers all four. A
    // width of 6000 at reduction 2 gives 6000 x 2 x 14 = 168000 bytes, well inside the limit.
    if (n < 1 || width < 1 || height < 1 || width * n * 14 > INT32_MAX || height * n > INT32_MAX)
        return kOvkFErrGeneral;

    m_description = *description;
    m_description.bitsPerPixel = 48;
    m_rawDescription = m_description;
    m_rawDescription.width = static_cast<int32_t>(width * n);
    m_rawDescription.height = static_cast<int32_t>(height * n);
    m_rawPull = pull;
    if (out != nullptr)
        *out = *description;
    // StartBands starts the threads only while this is 0, so a new chain has to begin from it.
    m_outputRow = 0;

    for (OvkZTypedBuffer<uint16_t>& table : m_levelTables)
        if (table.SetSize(kLevelTableSize, 1) == nullptr) {
            End();
            return kOvkErrNoMemory;
        }
    uint16_t* const tables[3] = {m_levelTables[0].GetData(), m_levelTables[1].GetData(), m_levelTables[2].GetData()};
    if ((r = BuildLevelTables(m_block, tables)) != kOvkOk) {
        End();
        return r;
    }

    // A gamma of 1 changes nothing, so its tables are not filled and the flag keeps them out of
    // use.
    m_preGammaOn = DiffersFromOne(m_block.preGamma) ? 1 : 0;
    if (m_preGammaOn)
        m_preGammaTables.SetInverse(m_block.preGamma, m_block.preGamma, m_block.preGamma, 255, 255, 255);
    m_postGammaOn = DiffersFromOne(m_block.postGamma) ? 1 : 0;
    if (m_postGammaOn)
        m_postGammaTables.SetInverse(m_block.postGamma, m_block.postGamma, m_block.postGamma, 255, 255, 255);

    // Has to come before m_color.Prepare, which takes m_lumaChroma and the presence of m_avgcStage
    // from it.
    if ((r = BuildStages()) != kOvkOk) {
        End();
        return r;
    }

    // Output tables: channel 0 takes gammaB (the 8-bit tables' first slot).
    m_gamma8.Set(m_block.gammaB, m_block.gammaG, m_block.gammaR, 255, 255, 255, false);
    const double gammas[3] = {m_block.gammaB, m_block.gammaG, m_block.gammaR};
    for (int c = 0; c < 3; ++c) {
        // The exponent is the reciprocal of the gamma: 2.2 gives about 0.4545.
        if ((r = m_curve16[c].SetParameters(1.0 / gammas[c], 0.0, 4087.0, 0.0, 65535.0, 4088)) != kOvkOk) {
            End();
            return r;
        }
        for (int32_t v = 0; v < OvkFGamma12to8::kSize; ++v) {
            const int32_t x = OvkFDevelopMath::RoundClamp(m_curve16[c].Map(v), 0, 65535);
            // The ends are pinned whatever the curve returns: 0 stays exactly 0, and entries from
            // 4087 up are full white, 65535.
            m_out16[c][v] = v == 0 ? 0 : v >= 4087 ? 65535 : uint16_t(x);
        }
    }
    m_color.Prepare(m_block, m_postGammaOn ? &m_postGammaTables : nullptr, m_lumaChroma != 0, m_avgcStage != nullptr);

    // Bytes a pixel: 8, 14 and 6 for the developed width and 6 for the raw width. PullBandRaw also
    // uses the raw row to receive the caller's pixels.
    if (!AllocateRow(&m_workRow, width * 8) || !AllocateRow(&m_pixelRow, width * 14) ||
        !AllocateRow(&m_rgbRow, width * 6) || !AllocateRow(&m_rawRow, width * n * 6)) {
        End();
        return kOvkErrNoMemory;
    }
    // Comes last because the bands copy the finished block and this chain must be complete:
    // StartBands falls back on it when memory or threads run out. A picture too low for two bands
    // returns kOvkOk without any.
    if ((r = BuildBands(*description)) != kOvkOk) {
        End();
        return r;
    }
    return kOvkOk;
}

OvkZResult OvkFDevelop::ScanDefects(const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                                    OvkFDevelopDefectParamBlock* calibration, int32_t mode,
                                    const OvkFDevelopShotInfo* shotInfo)
{
    // Works beside a built chain without touching it: the stage is temporary, and the calibration
    // goes to Scan without being kept in m_calibration.
    OvkFBase* created = nullptr;
    const OvkZResult r = NewStage(OvkFDevelopStage::Defect, &created);
    std::unique_ptr<OvkFBase> stage(created);
    if (r != kOvkOk)
        return r;
    return m_stages->Scan(stage.get(), description, pull, context, calibration, mode, shotInfo);
}
