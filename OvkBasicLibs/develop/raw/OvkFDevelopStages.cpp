// The library's stage table: which development stages this build holds and
// how each takes its settings from the pipeline's block. A stage class joins
// the pipeline with a case in Create and, where it takes a record, in SetUp.
#include "OvkFDevelop.h"
#include "OvkFDevelopDefect.h"
#include "OvkFDevelopDemosaic.h"
#include "OvkFDevelopFinishStages.h"
#include "OvkFDevelopRawStages.h"
#include "OvkFNxN.h"

#include <string.h>

#include <new>

namespace {
namespace ovkf_develop_stages {

// Default-initializes the stage, so a member without an initializer or constructor of its own
// holds no defined value until Setup fills it. The nothrow form turns a failed allocation into a
// null pointer, answered as kOvkErrNoMemory instead of an exception.
template <class Stage> OvkZResult Make(OvkFBase** stage)
{
    *stage = new (std::nothrow) Stage;
    return *stage != nullptr ? kOvkOk : kOvkErrNoMemory;
}

}  // namespace ovkf_develop_stages
}  // namespace

// The table keeps no pointer to the new stage, so releasing it is up to the caller. The stage
// carries no settings from the pipeline's block yet; SetUp must follow with the same kind.
OvkZResult OvkFDevelopStages::Create(OvkFDevelopStage kind, OvkFBase** stage) const
{
    using namespace ovkf_develop_stages;
    // Once this check has passed, the caller's pointer is cleared before the switch, so an
    // unsupported kind or a failed allocation leaves null there and not an old stage.
    if (stage == nullptr)
        return kOvkFErrGeneral;
    *stage = nullptr;
    switch (kind) {
    case OvkFDevelopStage::NN:
        return Make<OvkFDevelopNN>(stage);
    case OvkFDevelopStage::BL:
        return Make<OvkFDevelopBL>(stage);
    case OvkFDevelopStage::RDDirection:
        return Make<OvkFDevelopRD_DIR>(stage);
    case OvkFDevelopStage::RD:
        return Make<OvkFDevelopRD>(stage);
    case OvkFDevelopStage::SP0Direction:
        return Make<OvkFDevelopSP0_DIR>(stage);
    case OvkFDevelopStage::SP0:
        return Make<OvkFDevelopSP0>(stage);
    case OvkFDevelopStage::Refine:
        return Make<OvkFDevelopRefine>(stage);
    case OvkFDevelopStage::TMC:
        return Make<OvkFDevelopTMC>(stage);
    case OvkFDevelopStage::Defect:
        return Make<OvkFDevelopDefect>(stage);
    case OvkFDevelopStage::DefectOVK:
        return Make<OvkFDevelopDefectOVK>(stage);
    case OvkFDevelopStage::Shading:
        return Make<OvkFDevelopST>(stage);
    case OvkFDevelopStage::Rescale:
        return Make<OvkFDevelopRS>(stage);
    case OvkFDevelopStage::NR:
        return Make<OvkFDevelopNR>(stage);
    case OvkFDevelopStage::OLNoiseCut:
        return Make<OvkFDevelopOLNoiseCut>(stage);
    case OvkFDevelopStage::NoiseCut:
        return Make<OvkFNoiseCut>(stage);
    case OvkFDevelopStage::CC:
        return Make<OvkFDevelopCC>(stage);
    // Both kinds run the same class; what sets them apart is the record SetUp fills, so the kind
    // has to be remembered along with the stage.
    case OvkFDevelopStage::PreSharp:
    case OvkFDevelopStage::Sharp:
        return Make<OvkFSharp>(stage);
    case OvkFDevelopStage::SmartSharp:
        return Make<OvkFSmartSharp>(stage);
    case OvkFDevelopStage::DGC:
        return Make<OvkFDevelopDGC>(stage);
    case OvkFDevelopStage::AVGC:
        return Make<OvkFDevelopAVGC>(stage);
    default:
        return kOvkFErrNotSupported;
    }
}

// The kind must be the one the stage was created with: records reach Setup as untyped pointers, so
// most cases cannot notice a stage of another class, which would read the wrong layout. Most
// records are locals that end with this call, so a stage has to copy what it needs during Setup,
// as OvkFDevelopTMC does with memcpy. A kind added to Create needs a case here too, or the stage
// is made and then refused.
OvkZResult OvkFDevelopStages::SetUp(OvkFBase* stage, const OvkFDevelopStageRequest& request) const
{
    if (stage == nullptr || request.block == nullptr)
        return kOvkFErrGeneral;
    OvkFDevelopParamBlock& block = *request.block;
    switch (request.kind) {
    // These stages get a null record, so nothing from the block reaches them through this call,
    // though a null block is still refused above.
    case OvkFDevelopStage::NN:
    case OvkFDevelopStage::BL:
    case OvkFDevelopStage::Refine:
    case OvkFDevelopStage::OLNoiseCut:
    case OvkFDevelopStage::CC:
    case OvkFDevelopStage::AVGC:
        return stage->Setup(request.description, nullptr, request.pull, nullptr);
    case OvkFDevelopStage::TMC: {
        OvkFDevelopTMCParams params = block.tmcParams;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    // Calibration and shot information have no place in the plain Setup's arguments, so this case
    // needs the concrete class. The cast gives null for a stage of another class, which is
    // answered as not supported.
    case OvkFDevelopStage::Defect: {
        OvkFDevelopDefect* defect = dynamic_cast<OvkFDevelopDefect*>(stage);
        if (defect == nullptr)
            return kOvkFErrNotSupported;
        return defect->SetupWithShotInfo(request.description, nullptr, request.pull, request.calibration,
                                         request.shotInfo);
    }
    case OvkFDevelopStage::DefectOVK:
        // Used by reference: the pipeline's block outlives the stage.
        return stage->Setup(request.description, nullptr, request.pull, &block.defectList);
    case OvkFDevelopStage::Shading: {
        OvkFDevelopSTParams params = block.shadingParams;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::RDDirection: {
        OvkFDevelopRDDirParams params;
        params.flag = 0;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::RD: {
        OvkFDevelopRDParams params;
        // The same block value also serves SP0 below, so changing it affects whichever of the two
        // demosaic stages is in use.
        params.threshold = block.demosaicThreshold;
        params.ratioMode = block.rdRatioMode;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::SP0Direction: {
        OvkFDevelopSP0DirParams params;
        params.flatThreshold = block.sp0FlatThreshold;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::SP0: {
        OvkFDevelopSP0Params params;
        params.threshold = block.demosaicThreshold;
        params.impulseLimit = block.sp0ImpulseLimit;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::Rescale: {
        OvkFDevelopRSParams params;
        // The stage's defaults come first because only the two scales are replaced; fetched later,
        // they would overwrite the block's values.
        const OvkZResult r = stage->GetDefaultParameter(&params);
        if (r != kOvkOk)
            return r;
        params.redScale = block.redScale;
        params.blueScale = block.blueScale;
        // A band starting at row 0 still counts when its area height is set: 0 and 3000 call
        // SetBand, while 0 and 0 leave the stage's band as it is. The band is set before Setup
        // runs.
        if (request.bandFirst != 0 || request.areaHeight != 0) {
            OvkFDevelopRS* rescale = dynamic_cast<OvkFDevelopRS*>(stage);
            if (rescale == nullptr)
                return kOvkFErrNotSupported;
            rescale->SetBand(request.bandFirst, request.areaHeight);
        }
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::NR: {
        OvkFDevelopNRParams params;
        params.nrMode = block.nrLevel;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::NoiseCut: {
        // No defaults are fetched here, unlike in the sharpening cases, so a field added to the
        // record needs an initializer or its own line.
        OvkFNoiseCutParams params;
        params.strength = block.noiseCutLevel;
        params.colourLevel = block.noiseCut2;
        params.farDivisor = block.noiseCut3;
        params.isolatedStrength = block.noiseCut4;
        params.isolatedLevel = block.noiseCut5;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::PreSharp: {
        OvkFSharpBlock params;
        const OvkZResult r = stage->GetDefaultParameter(&params);
        if (r != kOvkOk)
            return r;
        // Only the strength comes from the block; direction and size are fixed here, and the
        // remaining fields keep the stage's defaults.
        params.strength = block.preSharpStrength;
        params.sharpen = 1;
        params.thinSharpen = 0;
        params.fixedSize = 3;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::Sharp: {
        // Smoothing for a negative first value, sharpening for a positive one.
        OvkFSharpBlock params;
        const OvkZResult r = stage->GetDefaultParameter(&params);
        if (r != kOvkOk)
            return r;
        const int32_t* s = block.sharpParams;
        // A first value of -40 gives smoothing of strength 40 at size 3, and the second value is
        // not read. With 40 and 5 it gives sharpening of strength 40 at size 5. Zero takes the
        // sharpening branch with strength 0.
        if (s[0] < 0) {
            // INT32_MIN has no positive counterpart in 32 bits and negating it would overflow, so
            // it becomes INT32_MAX.
            params.strength = s[0] == INT32_MIN ? INT32_MAX : -s[0];
            params.sharpen = 0;
            params.thinSmooth = 0;
            params.fixedSize = 3;
        } else {
            params.strength = s[0];
            params.fixedSize = s[1];
            params.sharpen = 1;
            params.thinSharpen = 0;
        }
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::SmartSharp: {
        OvkFSmartSharpParams params;
        // Only the size is checked. The nine ints land in the record by position, so reordering
        // its fields would still compile but give them other values. Sharp reads the first two
        // ints of the same array in its own way.
        static_assert(sizeof params == sizeof block.sharpParams, "the sharpening record is the block's nine ints");
        memcpy(&params, block.sharpParams, sizeof params);
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    case OvkFDevelopStage::DGC: {
        OvkFDevelopDGCParams params;
        params.dgcParam = block.dgcParam;
        return stage->Setup(request.description, nullptr, request.pull, &params);
    }
    default:
        // The stages whose records belong to classes not in this build.
        return kOvkFErrNotSupported;
    }
}

// Needs a defect stage. A null stage also fails the cast and so answers kOvkFErrNotSupported,
// where SetUp answers kOvkFErrGeneral. The other arguments pass on unchecked.
OvkZResult OvkFDevelopStages::Scan(OvkFBase* stage, const OvkFImageDescription* description, OvkFPullFunc pull,
                                   void* context, OvkFDevelopDefectParamBlock* calibration, int32_t mode,
                                   const OvkFDevelopShotInfo* shotInfo) const
{
    OvkFDevelopDefect* defect = dynamic_cast<OvkFDevelopDefect*>(stage);
    if (defect == nullptr)
        return kOvkFErrNotSupported;
    return defect->Scan(description, pull, context, calibration, mode, shotInfo);
}

const OvkFDevelopStages& OvkFDevelopStages::Library()
{
    // Built on the first call and kept until the program ends, so the reference may be held; the
    // language makes this first construction safe between threads.
    static const OvkFDevelopStages table;
    return table;
}
