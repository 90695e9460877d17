/*
 * Develops a camera raw picture and hands out its rows one at a time. A path becomes a storage and
 * a kind number; Develop then creates the matching source, lets the source or ApplyKindPreset fill
 * a parameter block, and builds the pipeline. Rows are pulled from the far end: NextRow and
 * NextRow16 ask the pipeline, which calls back PullDevelop, which reads the source through
 * PullRow. A PEF picture asked for its embedded JPEG bypasses the pipeline. Source, pipeline,
 * storage and row buffer are shared members that Close releases, so rows can be had only between a
 * successful Develop and Close.
 */
#include "OvkRawDeveloper.h"

#include "OvkRawSourceCamera.h"
#include "OvkZProgress.h"

#include <string.h>
#include <windows.h>

#include <new>

namespace {
namespace ovkr_aw_developer {

// The extension is held with its dot, because KindFromPath compares it with the text from the
// path's last dot onward.
struct ExtensionKind {
    const char* extension;
    int kind;
};

// ".rgb" is known to OpenEx only.
const ExtensionKind kExtensions[] = {
    {".rgb", 1000},
    {".kodak_raw0", 0},
    {".sharp_raw0", 10},
    {".nikon_raw0", 20},
    {".nef", 22},
    {".fuji_raw0", 30},
    {".pentax_raw1", 41},
    {".pef", 42},
    {".mamiya_raw0", 50},
    {".mamiya_raw1", 51},
    {".mamiya_raw2", 52},
    {".talvorn_raw0", 60},
    {".trf", 61},
    {".kyocera_raw0", 70},
    {".kyocera_raw1", 72},
    {".kyocera_def_raw1", 73},
    {".sanyo_raw0", 80},
    {".cheez_raw0", 90},
    {".chinon_raw0", 100},
    {".chinon_raw1", 101},
    {".panasonic_raw0", 200},
    {".mrw", 210},
    {".crw", 220},
};

// Kinds Open takes from the extension, besides every one OpenEx takes but
// ".rgb" and ".pentax_raw1".
bool KnownToOpen(int kind)
{
    return kind != 1000 && kind != 41;
}

// The develop-mode value that asks a PEF picture for its embedded JPEG.
const int kJpegOutputMode = 100;

// One band thread a processor; OvkFDevelop holds the count in its limits.
int ProcessorCount()
{
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

// Turns a curve mode into a table number from 0 to 3, counted from the base it falls under: 2,
// 10002 and 11002 all give 2. A mode outside the three ranges, such as 4 or 10004, gives the
// fallback, for which Develop passes the camera's own curve code or 1.
int CurveIndexFromMode(int mode, int fallback)
{
    for (int base : {0, 10000, 11000}) {
        if (mode >= base && mode <= base + 3)
            return mode - base;
    }
    return fallback;
}

}  // namespace ovkr_aw_developer
}  // namespace

OvkRawDeveloper::OvkRawDeveloper() = default;

OvkRawDeveloper::~OvkRawDeveloper()
{
    (void)Close();
    // The calibration block is a type the pipeline defines; nothing here
    // ever creates one, so the pointer stays null.
    m_calibration = nullptr;
}

// Only the text from the last dot counts, and case does not matter, so a.b.NEF gives 22. If the
// only dot is in a folder name, the text compared runs on through the file name and matches no
// entry; the answer is then -1, as for a null path or one without a dot.
int OvkRawDeveloper::KindFromPath(const char* path, bool withRgb)
{
    using namespace ovkr_aw_developer;
    if (path == nullptr)
        return -1;
    const char* dot = strrchr(path, '.');
    if (dot == nullptr)
        return -1;
    for (const ExtensionKind& entry : kExtensions) {
        if (_stricmp(dot, entry.extension) != 0)
            continue;
        // A known extension that Open does not take gives -1, just like an unknown one, and
        // Develop then answers kOvkRawNoKind. A caller who passes the kind number avoids this
        // test, since OpenPath looks at the extension only when the kind is -1.
        if (!withRgb && !KnownToOpen(entry.kind))
            return -1;
        return entry.kind;
    }
    return -1;
}

// Null stands both for a kind without a source and for a failed allocation, since nothrow new
// answers null instead of throwing. Develop treats the two alike.
std::unique_ptr<OvkRawSource> OvkRawDeveloper::CreateSource(int kind)
{
    // The fixed layouts are asked first, so a case below takes effect only for a kind that
    // FindLayout does not know.
    if (const OvkRawFixedLayout* layout = OvkRawSourceFixed::FindLayout(kind))
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceFixed(*layout));
    switch (kind) {
    case 70:
    case 74:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceKyocera70);
    case 72:
    case 73:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceKyocera72);
    case 1000:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceRgb);
    case 22:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceNef);
    case 40:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourcePentax40);
    case 42:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourcePef);
    case 50:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceMamiya50);
    case 51:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceMamiya51);
    case 52:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceMamiya52);
    case 61:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceTrf);
    case 210:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceMrw);
    case 220:
        return std::unique_ptr<OvkRawSource>(new (std::nothrow) OvkRawSourceCrw);
    default:
        return nullptr;
    }
}

// Turns a crop given in delivered pixels into raw pixels and adds a margin on each side. The four
// values are left, top, right and bottom, in that order; with divisor 2 a left edge of 101 becomes
// 202 before the margin is taken off.
void OvkRawDeveloper::WidenCrop(const int32_t* crop, int divisor, OvkRawCropRect* out)
{
    // The product of two 32-bit values, with the margin, fits in 64 bits, so nothing overflows
    // before the clamp at the end.
    int64_t r[4] = {crop[0], crop[1], crop[2], crop[3]};
    if (divisor != 1) {
        for (int64_t& v : r)
            v *= divisor;
    }
    // Left and top stay even so that the colour filter phase is kept.
    r[0] -= kCropMargin;
    r[1] -= kCropMargin;
    // An odd edge moves inward, giving up one pixel of the margin: 7 becomes 8 and -3 becomes -2.
    if (r[0] & 1)
        ++r[0];
    if (r[1] & 1)
        ++r[1];
    r[2] += kCropMargin;
    r[3] += kCropMargin;
    int32_t* target[4] = {&out->left, &out->top, &out->right, &out->bottom};
    for (int i = 0; i < 4; ++i) {
        const int64_t v = r[i] < INT32_MIN ? INT32_MIN : r[i] > INT32_MAX ? INT32_MAX : r[i];
        *target[i] = static_cast<int32_t>(v);
    }
}

// Serves the early exits of DevelopWithSettings and Develop, where the storage is not yet in
// m_storage. Once it is there, Close does the deleting, and a call here as well would delete it
// twice.
void OvkRawDeveloper::DropHandedStorage(OvkZStorage* storage, bool ownsStorage)
{
    if (ownsStorage)
        delete storage;
}

// Packs the loose arguments of Open into a parameter object for Develop. White balance or exposure
// mode 3 lets Develop start from the levels read from a kind 70 file, while mode 2, the absolute
// choice, leaves those out. Matrix mode 11 selects the alternative matrix and 10 the usual one.
OvkZResult OvkRawDeveloper::DevelopWithSettings(OvkZStorage* storage, bool ownsStorage, int kind, int* width,
                                                int* height, double exposureGain, double redGain, double blueGain,
                                                bool autoRedScale, bool autoBlueScale, double* redScaleOut,
                                                double* blueScaleOut, int reduction, bool calibrationSwitch1,
                                                int colorMatrixChoice, int* colorSpaceOut, bool calibrationSwitch2,
                                                bool whiteBalanceAbsolute, bool exposureAbsolute)
{
    std::unique_ptr<OvkRawDevelopParams> params(new (std::nothrow) OvkRawDevelopParams);
    if (params == nullptr) {
        DropHandedStorage(storage, ownsStorage);
        return kOvkFailed;
    }
    (void)params->SetWhiteBalance(whiteBalanceAbsolute ? 2 : 3, &redGain, &blueGain, nullptr);
    (void)params->SetExposure(exposureAbsolute ? 2 : 3, &exposureGain);
    (void)params->SetReduction(reduction);
    (void)params->SetCalibrationSwitch1(calibrationSwitch1 ? 1 : 0);
    (void)params->SetCalibrationSwitch2(calibrationSwitch2 ? 1 : 0);
    (void)params->SetColorMatrix(colorMatrixChoice == 1 ? 11 : 10, nullptr, nullptr);
    return Develop(storage, ownsStorage, params.get(), kind, width, height, colorSpaceOut, autoRedScale, autoBlueScale,
                   redScaleOut, blueScaleOut, nullptr, nullptr, nullptr);
}

// On success the caller takes over the opened file; on failure *storage is null. An unknown
// extension is not refused here: *kind stays -1, and Develop rejects it and drops the storage.
OvkZResult OvkRawDeveloper::OpenPath(const char* path, bool withRgb, int* kind, OvkZStorage** storage)
{
    *storage = nullptr;
    if (*kind == -1)
        *kind = KindFromPath(path, withRgb);
    // The path must fit the 512-byte buffer with its terminator; a longer
    // one is refused rather than cut (a cut path could name another file).
    if (path == nullptr || strnlen(path, kPathBufferSize) >= kPathBufferSize)
        return kOvkFailed;
    char buffer[kPathBufferSize];
    strcpy(buffer, path);
    std::unique_ptr<OvkZStorageFile> file(new (std::nothrow) OvkZStorageFile(buffer));
    if (file == nullptr)
        return kOvkFailed;
    // Until the release below, the unique_ptr still owns the file object, so a failed open deletes
    // it.
    const OvkZResult result = file->Open(1);
    if (result != kOvkOk)
        return result;
    *storage = file.release();
    return kOvkOk;
}

// A kind of -1 lets the extension decide; another value is used as it stands, whatever the path
// ends in. After success this object owns the file storage until Close.
OvkZResult OvkRawDeveloper::Open(const char* path, int* width, int* height, double exposureGain, double redGain,
                                 double blueGain, bool autoRedScale, bool autoBlueScale, double* redScaleOut,
                                 double* blueScaleOut, int kind, int reduction, bool calibrationSwitch1,
                                 int colorMatrixChoice, int* colorSpaceOut, bool calibrationSwitch2,
                                 bool whiteBalanceAbsolute, bool exposureAbsolute)
{
    // An exception from the calls inside becomes kOvkFailed, so a caller has only the result to
    // check.
    try {
        OvkZStorage* storage = nullptr;
        const OvkZResult result = OpenPath(path, false, &kind, &storage);
        if (result != kOvkOk)
            return result;
        return DevelopWithSettings(storage, true, kind, width, height, exposureGain, redGain, blueGain, autoRedScale,
                                   autoBlueScale, redScaleOut, blueScaleOut, reduction, calibrationSwitch1,
                                   colorMatrixChoice, colorSpaceOut, calibrationSwitch2, whiteBalanceAbsolute,
                                   exposureAbsolute);
    } catch (...) {
        return kOvkFailed;
    }
}

// Differs from Open in taking a ready parameter object, or null for the defaults, and in
// recognising .rgb and .pentax_raw1 by their extension.
OvkZResult OvkRawDeveloper::OpenEx(const char* path, const OvkRawDevelopParams* params, int kind, int* width,
                                   int* height, int* colorSpaceOut, bool autoRedScale, bool autoBlueScale,
                                   double* redScaleOut, double* blueScaleOut)
{
    try {
        OvkZStorage* storage = nullptr;
        const OvkZResult result = OpenPath(path, true, &kind, &storage);
        if (result != kOvkOk)
            return result;
        return Develop(storage, true, params, kind, width, height, colorSpaceOut, autoRedScale, autoBlueScale,
                       redScaleOut, blueScaleOut, nullptr, nullptr, nullptr);
    } catch (...) {
        return kOvkFailed;
    }
}

// Does the set-up for one picture; the rows come later from NextRow or NextRow16. The crop may be
// null and is given in delivered pixels, and the size and offsets are reported after the
// reduction. They are written before the later steps run, so they can be set although the call
// fails: only the result tells.
OvkZResult OvkRawDeveloper::Develop(OvkZStorage* storage, bool ownsStorage, const OvkRawDevelopParams* params, int kind,
                                    int* width, int* height, int* colorSpaceOut, bool autoRedScale, bool autoBlueScale,
                                    double* redScaleOut, double* blueScaleOut, const int32_t* crop, int* leftOut,
                                    int* topOut)
{
    using namespace ovkr_aw_developer;
    try {
        if (kind == -1) {
            DropHandedStorage(storage, ownsStorage);
            return kOvkRawNoKind;
        }
        // Declared at this level so that it lives until the call ends, as params may point at it.
        const OvkRawDevelopParams defaults;
        if (params == nullptr)
            params = &defaults;
        // Calibration data can only come with a calibration block, which no
        // caller can hand over: asking for either switch fails.
        if ((params->calibrationSwitch1 == 1 || params->calibrationSwitch2 == 1) && m_calibration == nullptr) {
            DropHandedStorage(storage, ownsStorage);
            return kOvkFailed;
        }
        std::unique_ptr<OvkFDevelopParamBlock> block(new (std::nothrow) OvkFDevelopParamBlock);
        if (block == nullptr) {
            DropHandedStorage(storage, ownsStorage);
            return kOvkFailed;
        }
        // The defaults go in first because the presets set only some of the fields and leave the
        // rest as they find them.
        OvkFDevelop::SetDefaultParamBlock(block.get());
        block->reduction = params->reduction;
        const int divisor = params->reduction;

        (void)Close();
        // These follow the Close above, which uses the old values to decide whether to delete the
        // previous storage. From here on the new storage is released through Close and no longer
        // through DropHandedStorage.
        m_ownsStorage = ownsStorage ? 1 : 0;
        m_storage = storage;
        m_storageHeld = storage != nullptr ? 1 : 0;

        if (kind == 42 && params->outputMode == kJpegOutputMode) {
            // The finished JPEG picture of a PEF file, delivered unchanged.
            m_jpegMode = 1;
            // Close closes the JPEG source but keeps the object, so a later JPEG picture uses it
            // again.
            if (m_jpegSource == nullptr)
                m_jpegSource.reset(new (std::nothrow) OvkRawPefJpegSource);
            if (m_jpegSource == nullptr || m_storage == nullptr)
                return kOvkFailed;
            int w = 0, h = 0;
            const OvkZResult opened = m_jpegSource->Open(m_storage, &w, &h);
            if (opened == kOvkOk) {
                if (width != nullptr)
                    *width = w;
                if (height != nullptr)
                    *height = h;
            }
            // After a failure too the storage stays in the members, and goes with the next Close
            // or the destructor.
            return opened;
        }

        OvkZResult result = kOvkFailed;
        m_source = CreateSource(kind);
        if (m_source == nullptr) {
            (void)Close();
            return kOvkFailed;
        }
        if (kind == 1000) {
            OvkRawSourceRgb* rgb = static_cast<OvkRawSourceRgb*>(m_source.get());
            (void)rgb->SetFixedSize(352, 287);
            (void)rgb->SetGamma(1.0);
        }
        OvkRawCropRect widened = {};
        const OvkRawCropRect* cropArg = nullptr;
        if (crop != nullptr) {
            WidenCrop(crop, divisor, &widened);
            cropArg = &widened;
        }
        // An offset the source does not write is thus reported as 0.
        m_left = m_top = 0;
        result = m_source->Open(m_storage, &m_width, &m_height, cropArg, &m_left, &m_top);
        if (result != kOvkOk) {
            (void)Close();
            return result;
        }
        if (divisor < 1) {
            (void)Close();
            return kOvkFailed;  // the pipeline refuses it too; stop before dividing
        }
        // The divisions drop the remainder: a raw width of 3001 at divisor 2 is delivered as 1500
        // pixels, and PullDevelop then takes 3000 samples from each raw row.
        if (divisor != 1) {
            m_width /= divisor;
            m_height /= divisor;
            m_left /= divisor;
            m_top /= divisor;
        }
        if (width != nullptr)
            *width = m_width;
        if (height != nullptr)
            *height = m_height;
        if (leftOut != nullptr)
            *leftOut = m_left;
        if (topOut != nullptr)
            *topOut = m_top;

        // When the source cannot tell its full size, the delivered picture counts as the whole
        // image.
        int fullWidth = 0, fullHeight = 0;
        if (m_source->GetFullSize(&fullWidth, &fullHeight) != kOvkOk) {
            fullWidth = m_width;
            fullHeight = m_height;
        }

        m_pipeline.reset(new (std::nothrow) OvkFDevelop);
        if (m_pipeline == nullptr || (result = m_pipeline->GetParamInfo(nullptr)) != kOvkOk) {
            // If the allocation failed, GetParamInfo was not called and result still holds the
            // kOvkOk from the source's Open, so the failure has to be set here.
            if (m_pipeline == nullptr)
                result = kOvkFailed;
            (void)m_source->Close();
            (void)Close();
            return result;
        }

        m_description.Init();
        m_description.left = m_left;
        m_description.top = m_top;
        m_description.width = m_width;
        m_description.height = m_height;
        // Three 16-bit samples a pixel, the layout PullRow writes.
        m_description.bitsPerPixel = 48;
        m_description.imageWidth = fullWidth;
        m_description.imageHeight = fullHeight;
        m_description.channelMode = 0;
        m_description.reservedFlag = 0;
        m_colorSpace = -1;

        // A source that fills the block itself answers kOvkOk, and the presets by kind are
        // skipped. Another answer is not an error; it sends the picture down the preset path
        // below.
        if (m_source->SetupDevelop(block.get(), params, &m_colorSpace) == kOvkOk) {
            if (colorSpaceOut != nullptr)
                *colorSpaceOut = -1;
        } else {
            m_shotInfoValid = 0;
            double overall = 1.0, red = 1.0, blue = 1.0;
            int curveIndex = 1;
            // The kind is tested before the cast to the Kyocera class. If the shot information
            // cannot be read, the gains stay at 1.0 and the curve index at 1, and developing goes
            // on.
            if (m_source->GetKind() == 70 &&
                static_cast<OvkRawSourceKyocera70*>(m_source.get())->ReadShotInfo(&m_shotInfo) == kOvkOk) {
                m_shotInfoValid = 1;
                curveIndex = m_shotInfo.curveCode;
                const int wbMode = params->GetWhiteBalance(nullptr, nullptr, nullptr);
                if (wbMode == 1 || wbMode == 3) {
                    red = m_shotInfo.redGain;
                    blue = m_shotInfo.blueGain;
                }
                const int exposure = params->GetExposure(nullptr);
                if (exposure == 1 || exposure == 3)
                    overall = m_shotInfo.greenLevel;
            }
            const int matrixMode = params->GetColorMatrix(nullptr, nullptr);
            const int alternative = matrixMode == 11 || matrixMode == 102 ? 1 : 0;
            // A curve mode within one of the known ranges wins over the camera's curve code.
            curveIndex = CurveIndexFromMode(params->GetCurveTables(nullptr, nullptr, nullptr), curveIndex);
            // The preset comes first and FillDevelopBlock second, so that the preset cannot
            // overwrite what the caller's parameters put into the block.
            result = ApplyKindPreset(block.get(), overall, red, blue, alternative, curveIndex, kind);
            if (result == kOvkOk)
                result = params->FillDevelopBlock(block.get());
            // On this path the caller receives the curve index through colorSpaceOut, even when
            // the preset has failed.
            if (colorSpaceOut != nullptr)
                *colorSpaceOut = curveIndex;
            if (result != kOvkOk) {
                (void)m_source->Close();
                (void)Close();
                return result;
            }
        }

        m_gainRed = block->gainRed;
        m_gainBlue = block->gainBlue;
        m_gainOverall = block->gainOverall;
        PrepareColorTransform(*block);

        // The scan runs only at full size. The two scale outputs are written nowhere else, so
        // without a scan they keep what the caller had in them.
        if (block->reduction == 1 && (autoRedScale || autoBlueScale)) {
            // The scan gets a copy because only the scales asked for are taken over: with
            // autoRedScale alone, blueScale stays as the source or the preset left it.
            std::unique_ptr<OvkFDevelopParamBlock> copy(new (std::nothrow) OvkFDevelopParamBlock);
            result = copy == nullptr ? kOvkFailed : OvkFDevelop::CopyParamBlock(copy.get(), block.get());
            if (result == kOvkOk) {
                m_rowCounter = 0;
                m_divisor = 1;
                result = m_pipeline->PreScan(&m_description, PullPreScan, this, copy.get(), 0);
            }
            if (result == kOvkOk) {
                if (autoRedScale)
                    block->redScale = copy->redScale;
                if (autoBlueScale)
                    block->blueScale = copy->blueScale;
                if (redScaleOut != nullptr)
                    *redScaleOut = block->redScale;
                if (blueScaleOut != nullptr)
                    *blueScaleOut = block->blueScale;
                // The second pass reads the picture again from its first row.
                (void)m_source->Close();
                (void)m_storage->Seek(0, kOvkSeekStart);
                result = m_source->Open(m_storage, nullptr, nullptr, nullptr, nullptr, nullptr);
            }
            if (result != kOvkOk) {
                (void)m_pipeline->Abort();
                (void)m_source->Close();
                (void)Close();
                return result;
            }
        }

        m_rowCounter = 0;
        // PullDevelop multiplies by this divisor, so it is set before the pipeline is given the
        // callback. Once built, the pipeline's own block is the authority and the value is read
        // back from it.
        m_divisor = block->reduction;
        // Bands where the block allows them; else the pipeline develops on
        // the caller's thread alone.
        m_pipeline->SetThreadCount(m_threadCount > 0 ? m_threadCount : ProcessorCount());
        result = m_pipeline->BuildPipeline(&m_description, nullptr, PullDevelop, block.get(), m_calibration,
                                           &m_shotInfo);
        if (result == kOvkOk) {
            m_divisor = m_pipeline->GetBlock().reduction;
            // Four 16-bit values a pixel, used by both NextRow and NextRow16. The cast keeps the
            // multiplication from being done in int.
            m_rowBuffer.reset(new (std::nothrow) uint16_t[static_cast<size_t>(m_width) * 4]);
            if (m_rowBuffer == nullptr)
                result = kOvkFailed;
        }
        if (result != kOvkOk) {
            (void)m_pipeline->Abort();
            (void)m_source->Close();
            (void)Close();
        }
        return result;
    } catch (...) {
        (void)Close();
        return kOvkFailed;
    }
}

// Describes the block to the colour transform with one channel and one matrix: the green gamma,
// the green output curve and matrix 0. A preset with seven sector matrices is therefore
// represented by its first.
void OvkRawDeveloper::PrepareColorTransform(const OvkFDevelopParamBlock& block)
{
    if (block.outCurvesOn != 0) {
        std::unique_ptr<OvkZPointW[]> points(new (std::nothrow) OvkZPointW[OvkFDevelopParamBlock::kCurveSize]);
        OvkZCurvePoints tone;
        bool built = false;
        if (points != nullptr) {
            for (int i = 0; i < OvkFDevelopParamBlock::kCurveSize; ++i) {
                // Full scale is 4087, so entry 0 lies at 0 and entry 4087 at 1.0.
                points[i].x = i / 4087.0;
                points[i].y = block.outCurves[1][i] / 4087.0;
            }
            built = tone.SetPoints(points.get(), OvkFDevelopParamBlock::kCurveSize, false) == kOvkOk;
        }
        // If the points could not be allocated or were refused, the transform goes on without a
        // tone curve and the develop call does not fail.
        m_colorTransform.SetInput(block.gammaG, 4087.0, built ? &tone : nullptr, 100.0, 1.0, 1.0, 1.0);
    } else {
        m_colorTransform.SetInput(block.gammaG, 4087.0, nullptr, 100.0, 1.0, 1.0, 1.0);
    }
    if (block.matrixCount > 0) {
        const OvkZMatrix3 output = block.GetMatrix(0);
        (void)m_colorTransform.SetMatrices(nullptr, &output);
    } else {
        (void)m_colorTransform.SetMatrices(nullptr, nullptr);
    }
}

// Copies each raw sample into all three channels, so a raw 500 becomes 500, 500, 500. The row must
// have room for 3 * samples values, and the source's row must hold at least that many samples.
OvkZResult OvkRawDeveloper::PullRow(void* row, int samples)
{
    if (m_source == nullptr)
        return kOvkFailed;
    // In bands a row call reads raw rows ahead of its own row; a stop is
    // seen here, on the caller's thread, before the next raw row is read.
    if (m_stopped != 0 || (m_progress != nullptr && m_progress->IsCancelled())) {
        // The stop is remembered, so later rows are refused even if the progress object no longer
        // reports it; Close clears it.
        m_stopped = 1;
        return kOvkFailed;
    }
    const uint16_t* raw = m_source->ReadRow();
    if (raw == nullptr)
        return kOvkFailed;
    uint16_t* out = static_cast<uint16_t*>(row);
    for (int i = 0; i < samples; ++i)
        out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = raw[i];
    return kOvkOk;
}

OvkZResult OvkRawDeveloper::PullDevelop(void* self, void* row)
{
    OvkRawDeveloper* developer = static_cast<OvkRawDeveloper*>(self);
    // The raw rows are the divisor times as wide as the delivered ones.
    return developer->PullRow(row, developer->m_width * developer->m_divisor);
}

// PreScan runs only at reduction 1, where m_width is still the raw width, so no factor is needed.
OvkZResult OvkRawDeveloper::PullPreScan(void* self, void* row)
{
    OvkRawDeveloper* developer = static_cast<OvkRawDeveloper*>(self);
    return developer->PullRow(row, developer->m_width);
}

// Can be repeated, since it leaves null pointers and cleared flags behind. The source and the
// pipeline go before the storage the source reads from. Some failure paths in Develop close the
// source and then call this, so a source has to accept a second Close.
OvkZResult OvkRawDeveloper::Close()
{
    if (m_jpegMode != 0 && m_jpegSource != nullptr)
        (void)m_jpegSource->Close();
    m_jpegMode = 0;
    if (m_source != nullptr) {
        (void)m_source->Close();
        m_source.reset();
    }
    if (m_pipeline != nullptr) {
        (void)m_pipeline->End();
        (void)m_pipeline->Abort();
        m_pipeline.reset();
    }
    m_rowBuffer.reset();
    m_stopped = 0;
    // A storage that was only lent is forgotten here and stays with the caller.
    if (m_ownsStorage != 0 && m_storageHeld != 0)
        delete m_storage;
    m_storage = nullptr;
    m_storageHeld = 0;
    m_ownsStorage = 0;
    return kOvkOk;
}

// Outside JPEG mode the row lies in a buffer that the next NextRow or NextRow16 overwrites and
// Close frees, so it must be used or copied before then. Null covers a stop, a failure and no open
// picture alike.
const uint8_t* OvkRawDeveloper::NextRow()
{
    if (m_jpegMode != 0)
        return m_jpegSource != nullptr ? m_jpegSource->ReadRow() : nullptr;
    if (m_pipeline == nullptr || m_rowBuffer == nullptr || m_stopped != 0)
        return nullptr;
    // A row developed before the stop is not handed out after it.
    if (m_pipeline->ProcessRow(this, m_rowBuffer.get()) != kOvkOk || m_stopped != 0)
        return nullptr;
    ++m_rowCounter;
    return reinterpret_cast<const uint8_t*>(m_rowBuffer.get());
}

// A picture opened in JPEG mode has no 16-bit rows, so the answer for it is null.
const uint16_t* OvkRawDeveloper::NextRow16()
{
    if (m_jpegMode != 0 || m_pipeline == nullptr || m_rowBuffer == nullptr || m_stopped != 0)
        return nullptr;
    // A failing pipeline answers null rather than a stale row.
    if (m_pipeline->ProcessRow16(this, m_rowBuffer.get()) != kOvkOk || m_stopped != 0)
        return nullptr;
    ++m_rowCounter;
    return m_rowBuffer.get();
}

// Gives the size after the reduction. It fails in JPEG mode, where the size is reported only
// through the width and height arguments of Develop.
OvkZResult OvkRawDeveloper::GetSize(int* width, int* height)
{
    if (m_source == nullptr || m_jpegMode != 0 || !m_source->IsOpen())
        return kOvkFailed;
    if (width != nullptr)
        *width = m_width;
    if (height != nullptr)
        *height = m_height;
    return kOvkOk;
}
