/*
 * Resolves mode-based develop settings into plain values for four kinds of source, then fills a
 * develop block from them. OvkRawCameraSetupDevelop runs the helpers on one private parameter
 * object. White balance, exposure, saturation and colour matrix each read their mode, combine the
 * user's value with the camera's and store the outcome back under setting 2. Later helpers depend
 * on earlier ones: a preset white balance changes the divisor used by the exposure, and sharpening
 * needs the resolved exposure. CameraBlock then reads the gains and the matrix back from the same
 * object, so it has to run after them.
 */
#include "OvkRawSourceCamera.h"

#include "OvkRawDevelopParams.h"
#include "OvkZColorTransform.h"
#include "OvkZCurve.h"
#include "OvkZTiffExifMakerNote.h"

#include <math.h>

#include <memory>
#include <new>

// The camera develop set-up of the sources that prepare the develop block
// themselves: the user's settings (a local copy) adjusted by what the file
// says, the camera's part of the block, then the settings laid over it.

namespace {
namespace ovkr_aw_camera_setup {

// The Mamiya camera matrix, stored transposed.
const double kMamiyaStored[3][3] = {
    {2.134545, -1.096463, -0.038083}, {-0.230441, 1.652633, -0.422192}, {0.209964, -1.664493, 2.454529}};

// PEF preset white balances by mode pair (10/11, 12/13, ...): the index of
// the note's tag from 525 on.
const int kPefPresetTag[8] = {0, 2, 1, 4, 6, 5, 3, 7};

// PEF sharpening by exposure index: the third value at 3,200 and above, and
// the (p, q) pairs of the bands below, per strength column.
const int kPefT3200[7] = {130, 120, 110, 100, 90, 80, 70};
// In each pair p applies at the lower end of the band and q at the upper end. The q column here
// repeats kPefT3200, and the q column of the 800 band repeats this p column, so the value does not
// jump at a band edge. Change the tables together.
const int kPefBand1600[7][2] = {{125, 130}, {115, 120}, {105, 110}, {95, 100}, {85, 90}, {75, 80}, {65, 70}};
const int kPefBand800[7][2] = {{90, 125}, {85, 115}, {80, 105}, {75, 95}, {70, 85}, {65, 75}, {60, 65}};
const int kPefBand400[7] = {90, 85, 80, 75, 70, 65, 60};

// Takes nine values in row order, the layout of camera.matrix and of the table behind
// OvkRawMamiyaMatrix.
OvkZMatrix3 MatrixOf(const double* m)
{
    return OvkZMatrix3::FromRows(OvkZVector3(m[0], m[1], m[2]), OvkZVector3(m[3], m[4], m[5]),
                                 OvkZVector3(m[6], m[7], m[8]));
}

// Converting a double outside the int range is undefined in C++, so both ends saturate first.
// Inside the range the fraction is dropped towards zero: 117.5 gives 117.
int Truncate(double v)
{
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int>(v);
}

// Mode 0 means unity gains, 2 keeps the user's gains, 3 multiplies them by the camera's, and a
// mode not handled here takes the camera's alone. A PEF preset also replaces *cg, which the caller
// passes on to Exposure and to the exposure index.
void WhiteBalance(OvkRawSetupKind kind, const OvkRawCameraValues& camera, OvkRawDevelopParams* p, double* cg)
{
    double r = 1.0, b = 1.0;
    const int mode = p->GetWhiteBalance(&r, &b, nullptr);
    if (mode == 0) {
        r = b = 1.0;
    } else if (mode == 2) {
    } else if (mode == 3) {
        r *= camera.red;
        b *= camera.blue;
    } else if (kind == OvkRawSetupKind::kPef && mode >= 10 && mode <= 25) {
        // Even modes take the preset as it is, odd ones scale it by the user's gains. Mode 13
        // gives (13 - 10) / 2 = 1, so tag index 2, multiplied; mode 25 reaches the last entry, 7.
        const double* preset = camera.presets[kPefPresetTag[(mode - 10) / 2]];
        if (mode % 2 == 0) {
            r = preset[0];
            b = preset[1];
        } else {
            r *= preset[0];
            b *= preset[1];
        }
        *cg = preset[2];
    } else {
        r = camera.red;
        b = camera.blue;
    }
    (void)p->SetWhiteBalance(2, &r, &b, nullptr);
}

// Must follow WhiteBalance, which may have changed cg. Setting 0 gives 1, 2 keeps the user's gain,
// 3 multiplies it by cg, and others use cg itself. For Mamiya cg stays out of it and other
// settings fall back to 1.
void Exposure(OvkRawSetupKind kind, double cg, OvkRawDevelopParams* p)
{
    double g = 1.0;
    const int setting = p->GetExposure(&g);
    if (kind == OvkRawSetupKind::kMamiya) {
        if (setting != 2 && setting != 3)
            g = 1.0;
    } else if (setting == 0) {
        g = 1.0;
    } else if (setting == 3) {
        g *= cg;
    } else if (setting != 2) {
        g = cg;
    }
    (void)p->SetExposure(2, &g);
}

void Saturation(OvkRawSetupKind kind, const OvkRawCameraValues& camera, OvkRawDevelopParams* p)
{
    int s = 100;
    const int setting = p->GetSaturation(&s);
    if (kind == OvkRawSetupKind::kPef) {
        // The note's value 0 becomes 50 percent, 2 becomes 256, anything else 100. Setting 101
        // scales the user's percentage by this: 256 with 50 gives 128. The product is formed in 64
        // bits so that it cannot overflow before the division.
        const int u = camera.saturation == 0 ? 50 : camera.saturation == 2 ? 256 : 100;
        if (setting == 0)
            s = 100;
        else if (setting == 101)
            s = static_cast<int>(static_cast<int64_t>(u) * s / 100);
        else if (setting != 2)
            s = u;
    } else if (kind == OvkRawSetupKind::kMamiya) {
        if (setting == 0)
            s = 100;
    } else {
        // TRF and NEF leave the saturation setting and its mode as the user gave them.
        return;
    }
    (void)p->SetSaturation(2, s);
}

// The new matrix, the colour space it chose (-1 none) and the gamma.
void ColorMatrix(OvkRawSetupKind kind, const OvkRawCameraValues& camera, OvkRawDevelopParams* p, int* space,
                 double* gammaOut)
{
    OvkZMatrix3 m;
    double gamma = 2.2;
    const int mode = p->GetColorMatrix(&m, &gamma);
    const OvkZMatrix3& identity = OvkZMatrix3::Identity();
    OvkZMatrix3 result = identity;
    int s = -1;
    // Modes 0 and 2 bypass the camera matrix for all kinds, keep the gamma read from the settings
    // and report no colour space.
    if (mode == 0) {
        result = identity;
    } else if (mode == 2) {
        result = m;
    } else if (kind == OvkRawSetupKind::kTrf || kind == OvkRawSetupKind::kNef) {
        // The two kinds share the mode numbers but not their meaning. For TRF, 11 and 12 report
        // spaces 1 and 2, as do 102 and 103 with the user's matrix chained on. NEF treats those
        // four like the default, space 0, and reports -1 for 100 and 101.
        const bool trf = kind == OvkRawSetupKind::kTrf;
        const OvkZMatrix3 c = MatrixOf(camera.matrix);
        switch (mode) {
        case 11:
        case 12:
            result = c.Then(identity);
            s = trf ? mode - 10 : 0;
            break;
        case 100:
        case 101:
            result = c.Then(m);
            s = trf ? 0 : -1;
            break;
        case 102:
        case 103:
            result = trf ? c.Then(m) : c.Then(identity);
            s = trf ? mode - 101 : 0;
            break;
        default:  // 10 and any other
            result = c.Then(identity);
            s = 0;
            break;
        }
    } else if (kind == OvkRawSetupKind::kPef) {
        const OvkZMatrix3 a = MatrixOf(camera.matrix), b = MatrixOf(camera.matrixB);
        // The file's colour space picks between the two camera matrices, but only for modes that
        // name neither. Modes 10 and 101 force the first, 11 and 102 the second. When the user's
        // matrix is chained on (100 to 102), no space is reported.
        const bool second = camera.colorSpace != 0;
        const OvkZMatrix3& k = second ? b : a;
        const int kSpace = second ? 1 : 0;
        switch (mode) {
        case 10:
            result = a.Then(identity);
            s = 0;
            break;
        case 11:
            result = b.Then(identity);
            s = 1;
            break;
        case 100:
            result = k.Then(m);
            break;
        case 101:
            result = a.Then(m);
            break;
        case 102:
            result = b.Then(m);
            break;
        default:  // 12, 103 and any other
            result = k.Then(identity);
            s = kSpace;
            break;
        }
        // The factor is 1/2.2, so a gamma of 2.2 becomes about 1. It is skipped for curve modes
        // 20000 to 20002, and modes 0 and 2 never get here.
        const int curveMode = p->GetCurveTables(nullptr, nullptr, nullptr);
        if (curveMode < 20000 || curveMode > 20002)
            gamma *= 0.45454545454545453;
    } else {  // Mamiya: every rebuilt matrix also takes gamma 2.2
        const OvkZMatrix3 t = MatrixOf(OvkRawMamiyaMatrix());
        if (mode == 101) {
            result = t.Then(m);
        } else {
            result = t.Then(identity);
            s = 0;
        }
        gamma = 2.2;
    }
    (void)p->SetColorMatrix(2, &result, &gamma);
    *space = s;
    *gammaOut = gamma;
}

// Unlike the other helpers, this one normally stores the values back under the setting they came
// with; only the Mamiya fallback changes it, to 10. NEF settings stay untouched. The exposure
// index matters for PEF alone.
void Sharpen(OvkRawSetupKind kind, const OvkRawCameraValues& camera, double exposureIndex, OvkRawDevelopParams* p)
{
    int v[7] = {};
    uint8_t flag = 0;
    const int setting = p->GetSharpen(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &flag);
    // GetSharpen does not hand out the last two values, yet SetSharpen takes them, so they are
    // read directly and passed back unchanged.
    int v8 = p->sharpenValues[7], v9 = p->sharpenValues[8];
    switch (kind) {
    case OvkRawSetupKind::kTrf:
        if ((setting != 10 && setting != 11) || flag == 0)
            return;
        {
            // The old v[2] is kept because v[3] is computed from it, not from the scaled one. With
            // v[2] = 32, v[3] = 112 and ISO 400, v[2] becomes 128 and v[3] becomes 2 * (112 - 32)
            // = 160.
            const int old = v[2];
            v[2] = static_cast<int>(static_cast<int64_t>(v[2]) * camera.iso / 100);
            v[3] = 2 * (v[3] - old);
            flag = 0;
        }
        break;
    case OvkRawSetupKind::kNef:
        return;
    case OvkRawSetupKind::kPef: {
        if (setting != 10 && setting != 11 && setting != 101)
            return;
        const int old = v[2];
        if (flag != 0) {
            // The mean of the four black values, rescaled from 4096 to 4087, with both divisions
            // truncating. Four values of 128 sum to 512, which scales to 510 and gives 127.
            const int sum = camera.secondBlack[0] + camera.secondBlack[1] + camera.secondBlack[2] +
                            camera.secondBlack[3];
            v[2] = (sum * 4087 / 4096) / 4;
            flag = 0;
            if (setting == 101) {
                // Only setting 101 lets the file's sharpness scale the strength; a sharpness other
                // than 0, 1 or 2 turns the strength to 0.
                const int factor = camera.sharpness == 0   ? 256
                                   : camera.sharpness == 1 ? 512
                                   : camera.sharpness == 2 ? 1024
                                                           : 0;
                v[0] = static_cast<int>(static_cast<int64_t>(v[0]) * factor);
            }
        } else {
            OvkRawPefNoiseSharpen(Truncate(exposureIndex), v[0], &v[2], &v[4]);
        }
        v[3] = 2 * (v[3] - old);
        break;
    }
    case OvkRawSetupKind::kMamiya:
        if (setting != 10 && setting != 11 && setting != 101) {
            // Without one of the three accepted settings, a fixed set replaces the user's values,
            // except v[1], which is carried over.
            const int values[7] = {128, v[1], 16, 96, 0, 64, 1};
            for (int i = 0; i < 7; ++i)
                v[i] = values[i];
            flag = 0;
            (void)p->SetSharpen(10, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &flag, &v8, &v9);
            return;
        }
        break;
    }
    (void)p->SetSharpen(setting, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &flag, &v8, &v9);
}

// Samples the curve through count points (x increasing) into the three
// output tables; the tables are switched on even when the points cannot be
// stored.
void OutputCurve(OvkFDevelopParamBlock* block, const OvkZPointW* points, int count)
{
    block->outCurvesOn = 1;
    OvkZCurvePoints curve;
    if (points == nullptr || curve.SetPoints(points, count, false) != kOvkOk)
        return;
    // Index 4087 corresponds to x = 1, and the curve's result is scaled by the same 4087 and
    // rounded to nearest: 0.5 becomes 2044. Clamping comes before the cast because a value outside
    // 16 bits would not convert properly.
    for (int i = 0; i < OvkFDevelopParamBlock::kCurveSize; ++i) {
        double v = floor(curve.Interpolate(i / 4087.0) * 4087.0 + 0.5);
        v = v < 0.0 ? 0.0 : v > 65535.0 ? 65535.0 : v;
        for (int ch = 0; ch < 3; ++ch)
            block->outCurves[ch][i] = static_cast<uint16_t>(v);
    }
}

// Modes that name a curve win; any other mode falls back to the number found in the file's note.
int TrfCurveNumber(int mode, int fromNote)
{
    switch (mode) {
    case 0:
    case 10000:
    case 11000:
    case 20000:
    case 20001:
    case 20002:
        return 0;
    case 1:
    case 10001:
    case 11001:
        return 1;
    case 2:
    case 10002:
    case 11002:
        return 2;
    default:
        return fromNote;
    }
}

void CameraBlock(OvkRawSetupKind kind, const OvkRawCameraValues& camera, const OvkRawDevelopParams& p, double gamma,
                 OvkFDevelopParamBlock* block)
{
    const int w = camera.white;
    block->whiteB = block->whiteG = block->whiteR = w;
    block->curves.scale = 100.0;
    block->curves.maxLevel = w;
    block->curves.factor0 = block->curves.factor2 = block->curves.overall = 1.0;
    const bool mamiya = kind == OvkRawSetupKind::kMamiya;
    // The block's first channel takes black[3] and its last black[0]; black[2] is not used. Mamiya
    // starts from a black of 0.
    const int black[3] = {mamiya ? 0 : camera.black[3], mamiya ? 0 : camera.black[1], mamiya ? 0 : camera.black[0]};
    OvkZPointW points[3][3];
    // Levels up to black map to 0 and white maps to itself. With black 128 and white 4095 the
    // points are (0, 0), (128, 0) and (4095, 4095).
    for (int ch = 0; ch < 3; ++ch) {
        points[ch][0] = OvkZPointW(0, 0);
        points[ch][1] = OvkZPointW(black[ch], 0);
        points[ch][2] = OvkZPointW(w, w);
    }
    (void)block->curves.SetFromPoints(points[0], 3, points[1], 3, points[2], 3);

    // These are the resolved gains, camera share included, so the camera's values must not be
    // applied again here.
    double r = 1.0, b = 1.0, g = 1.0;
    (void)p.GetWhiteBalance(&r, &b, nullptr);
    (void)p.GetExposure(&g);
    block->gainRed = r;
    block->gainBlue = b;
    block->gainOverall = g;
    OvkZMatrix3 m;
    (void)p.GetColorMatrix(&m, nullptr);
    block->SetMatrix(0, m);
    block->matrixCount = 1;

    // Starting values only: FillDevelopBlock runs after this function and has the last word on the
    // block.
    static const int kSharp[7] = {384, 3, 32, 112, 0, 64, 200};
    for (int i = 0; i < 7; ++i)
        block->sharpParams[i] = kSharp[i];
    block->sharpOnLuma = 0;
    block->noiseCutLevel = block->noiseCut2 = block->noiseCut4 = block->noiseCut5 = 0;
    block->pointCount = 0;
    block->preSharpStrength = 0;
    block->refinePasses = 0;
    block->nrLevel = 3;
    block->highlightSoftClip = 1;
    switch (kind) {
    case OvkRawSetupKind::kTrf:
        block->demosaicMethod = 0;
        block->demosaicThreshold = 300;
        block->rdRatioMode = 1;
        break;
    case OvkRawSetupKind::kNef:
    case OvkRawSetupKind::kPef:
        block->demosaicMethod = 0;
        block->demosaicThreshold = 100;
        block->rdRatioMode = 0;
        break;
    case OvkRawSetupKind::kMamiya:
        block->demosaicMethod = 4;
        block->demosaicThreshold = 200;
        block->rdRatioMode = 1;
        // Set for Mamiya alone; for the other kinds both fields keep what the block held on entry.
        block->sp0FlatThreshold = 150;
        block->sp0ImpulseLimit = 0;
        break;
    }
    block->gammaB = block->gammaG = block->gammaR = gamma;

    // Finish works on the block's own list, as the camera values are const. Without defects the
    // block's list is left as it was.
    if (kind == OvkRawSetupKind::kPef && camera.defects != nullptr) {
        block->defectList = *camera.defects;
        block->defectList.Finish();
    }

    if (kind == OvkRawSetupKind::kTrf) {
        const int number = TrfCurveNumber(p.GetCurveTables(nullptr, nullptr, nullptr), camera.toneCurveNumber);
        int count = 0;
        const uint16_t* table = OvkZTiffExifTalvorn::GetToneTable(&count, nullptr, number);
        // At least two entries are required, since the x positions divide by count - 1. A missing
        // table or a failed allocation leaves the pointer null, which OutputCurve accepts.
        std::unique_ptr<OvkZPointW[]> points(table != nullptr && count > 1 ? new (std::nothrow) OvkZPointW[count]
                                                                           : nullptr);
        if (points != nullptr) {
            for (int i = 0; i < count; ++i)
                points[i] = OvkZPointW(i / static_cast<double>(count - 1), table[i] / 65535.0);
        }
        OutputCurve(block, points.get(), count);
    } else if (kind == OvkRawSetupKind::kPef) {
        const int count = OvkRawSourcePef::kToneTableSize;
        std::unique_ptr<OvkZPointW[]> points(camera.toneTable != nullptr ? new (std::nothrow) OvkZPointW[count]
                                                                         : nullptr);
        if (points != nullptr) {
            // The PEF table holds levels up to 255, so y is divided by 255, while x places entry
            // 4095 at 1.
            for (int i = 0; i < count; ++i)
                points[i] = OvkZPointW(i / 4095.0, camera.toneTable[i] / 255.0);
        }
        OutputCurve(block, points.get(), count);
    } else {
        block->outCurvesOn = 0;
    }
}

}  // namespace ovkr_aw_camera_setup
}  // namespace

const double* OvkRawMamiyaMatrix()
{
    using namespace ovkr_aw_camera_setup;
    // Built on first use; a function-local static is initialised once even
    // when two threads develop at the same time.
    struct Table {
        double m[9];
        Table()
        {
            // Swaps rows and columns, so m[1] is kMamiyaStored[1][0], -0.230441. The stored rows
            // each add up to about 1; in the returned matrix it is the columns that do.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[3 * r + c] = kMamiyaStored[c][r];
        }
    };
    static const Table table;
    return table.m;
}

void OvkRawPefNoiseSharpen(int e, int s, int* third, int* fifth)
{
    using namespace ovkr_aw_camera_setup;
    const int column = s <= 32 ? 0 : s <= 128 ? 1 : s <= 224 ? 2 : s <= 320 ? 3 : s <= 416 ? 4 : s <= 512 ? 5 : 6;
    double t = 40.0, f = 25.0;
    if (e >= 3200) {
        t = kPefT3200[column];
        f = 128.0;
    } else if (e >= 1600) {
        // The weight o is 1 at the bottom of a band and 0 at the top; the factor is one over the
        // band's width, here 1600.
        const double o = (3200 - e) * 0.000625;
        t = o * kPefBand1600[column][0] + (1 - o) * kPefBand1600[column][1];
        f = o * 96 + (1 - o) * 128;
    } else if (e >= 800) {
        const double o = (1600 - e) * 0.00125;
        t = o * kPefBand800[column][0] + (1 - o) * kPefBand800[column][1];
        f = o * 64 + (1 - o) * 96;
    } else if (e >= 400) {
        const double o = (800 - e) * 0.0025;
        t = (1 - o) * kPefBand400[column] + o * 51;
        f = o * 25 + (1 - o) * 64;
    } else if (e >= 200) {
        const double o = (400 - e) * 0.005;
        t = (1 - o) * 51 + o * 40;
        f = 25.0;
    }
    if (third != nullptr)
        *third = Truncate(t);
    if (fifth != nullptr)
        *fifth = Truncate(f);
}

OvkZResult OvkRawCameraSetupDevelop(OvkRawSetupKind kind, const OvkRawCameraValues& camera,
                                    OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace)
{
    using namespace ovkr_aw_camera_setup;
    // Failures up to the copy return before the block or *colorSpace is written. From then on both
    // may have been changed, whatever the final call returns.
    if (block == nullptr || params == nullptr)
        return kOvkFailed;
    std::unique_ptr<OvkRawDevelopParams> p(new (std::nothrow) OvkRawDevelopParams(*params));
    if (p == nullptr)
        return kOvkFailed;
    double cg = kind == OvkRawSetupKind::kMamiya ? 1.0 : camera.green;
    WhiteBalance(kind, camera, p.get(), &cg);
    Exposure(kind, cg, p.get());
    Saturation(kind, camera, p.get());
    int space = -1;
    double gamma = 2.2;
    ColorMatrix(kind, camera, p.get(), &space, &gamma);
    if (colorSpace != nullptr)
        *colorSpace = space;
    double g = 1.0;
    (void)p->GetExposure(&g);
    // The ISO value scaled by how far the resolved gain departs from cg: at ISO 800 a gain of
    // twice cg gives 1600, and a gain equal to cg leaves 800. A zero cg yields index 0, which
    // selects the lowest noise values, 40 and 25.
    const double exposureIndex = cg != 0.0 ? camera.iso * g / cg : 0.0;
    Sharpen(kind, camera, exposureIndex, p.get());
    CameraBlock(kind, camera, *p, gamma, block);
    return p->FillDevelopBlock(block);
}
