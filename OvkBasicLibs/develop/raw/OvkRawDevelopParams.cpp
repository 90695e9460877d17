// The raw development settings: setters and getters, and the tone tables
// built from sampled curves.
#include "OvkRawDevelopParams.h"

#include <math.h>
#include <string.h>

#include <memory>
#include <new>

#include "OvkFDevelopMath.h"

namespace {
namespace ovkr_aw_develop_params {

// True for the modes in which FillDevelopBlock reads curveTables, so the two lists must change
// together. Mode 20000 is left out on purpose: there the block's output curves are switched off
// and no table is needed.
bool BuildsTables(int mode)
{
    return (mode >= 10000 && mode <= 10999) || (mode >= 11000 && mode <= 11999) || mode == 20001 || mode == 20002;
}

// A plain copy of a curve (points as they are) or an empty one; false when
// the copy found no memory.
bool CopyCurve(const OvkZCurvePoints* from, OvkZCurvePoints* to)
{
    // A null curve or one with fewer than two points counts as success and leaves the target
    // empty, so old points cannot survive.
    if (from == nullptr || from->GetCount() < 2) {
        to->RemoveAll();
        return true;
    }
    *to = *from;
    return *to == *from;
}

// Lets the getters accept null for any value the caller does not want.
template <class T> void Give(T* out, const T& value)
{
    if (out != nullptr)
        *out = value;
}

}  // namespace ovkr_aw_develop_params
}  // namespace

bool OvkRawDevelopParams::IsGainMode(int mode)
{
    // The last part accepts the odd modes from 11 to 25: 13 passes, 12 does not. SetWhiteBalance
    // uses the test to decide whether to take gains and FillDevelopBlock to decide whether to
    // multiply by them.
    return mode == 3 || mode == 5 || (mode >= 11 && mode <= 25 && (mode & 1) != 0);
}

OvkZResult OvkRawDevelopParams::SetTmc(int setting, const int* mode, const int* coefficient, const int* redCoefficient)
{
    // Defaults go in first, so only setting 2 carries the caller's values and a null pointer there
    // means the default.
    tmcSetting = setting;
    tmcMode = 2;
    tmcCoefficient = 0;
    tmcRedCoefficient = 0;
    if (setting == 2) {
        if (mode != nullptr)
            tmcMode = *mode;
        if (coefficient != nullptr)
            tmcCoefficient = *coefficient;
        if (redCoefficient != nullptr)
            tmcRedCoefficient = *redCoefficient;
    }
    return kOvkOk;
}

OvkZResult OvkRawDevelopParams::SetShading(int setting, const double* strength, const OvkZCurvePoints* curveB,
                                           const OvkZCurvePoints* curveG, const OvkZCurvePoints* curveR)
{
    using namespace ovkr_aw_develop_params;
    if (setting != 1 && setting != 2)
        setting = 0;
    shadingSetting = setting;
    // Strength scales each gain's distance from 1.0 in FillDevelopBlock: 0.5 turns a gain of 1.4
    // into 1.2. The default of 1.0 therefore changes nothing.
    shadingStrength = setting != 0 && strength != nullptr ? *strength : 1.0;
    shadingCurveB.RemoveAll();
    shadingCurveG.RemoveAll();
    shadingCurveR.RemoveAll();
    // Setting 1 keeps the curves already in the block and applies only the strength, so none are
    // stored here.
    if (setting != 2)
        return kOvkOk;
    const bool copied = CopyCurve(curveB, &shadingCurveB) && CopyCurve(curveG, &shadingCurveG) &&
                        CopyCurve(curveR, &shadingCurveR);
    return copied ? kOvkOk : kOvkFErrGeneral;
}

int OvkRawDevelopParams::GetShading(double* strength, OvkZCurvePoints* curveB, OvkZCurvePoints* curveG,
                                    OvkZCurvePoints* curveR) const
{
    ovkr_aw_develop_params::Give(strength, shadingStrength);
    if (curveB != nullptr)
        *curveB = shadingCurveB;
    if (curveG != nullptr)
        *curveG = shadingCurveG;
    if (curveR != nullptr)
        *curveR = shadingCurveR;
    return shadingSetting;
}

OvkZResult OvkRawDevelopParams::SetDemosaic(int setting, const int* param, const uint8_t* flag, const int* dirParam,
                                            int param2)
{
    // Settings 101 and 201 need both of their pointers. With one missing they fall back to 100 or
    // 200, which select the same method but leave the block's thresholds as they are.
    // demosaicParam is shared by the two.
    if (setting == 101) {
        if (param != nullptr && flag != nullptr) {
            demosaicParam = *param;
            rdFlag = *flag;
        } else {
            setting = 100;
        }
    } else if (setting == 201) {
        if (param != nullptr && dirParam != nullptr) {
            demosaicParam = *param;
            sp0DirParam = *dirParam;
            sp0Param2 = param2;
        } else {
            setting = 200;
        }
    }
    demosaicSetting = setting;
    return kOvkOk;
}

OvkZResult OvkRawDevelopParams::SetNoiseReduction(int setting)
{
    // Any value is stored, but FillDevelopBlock acts only on 0 to 3; others keep the block's
    // level.
    nrSetting = setting;
    return kOvkOk;
}

OvkZResult OvkRawDevelopParams::SetWhiteBalance(int mode, const double* redGain, const double* blueGain,
                                                const double* temperature)
{
    // Gains relative to the camera's when camera white balance was on.
    if (mode == 1000)
        mode = wbMode == 1 || wbMode == 3 ? 3 : 2;
    // Neutral values are needed in every mode, because FillDevelopBlock copies both gains into the
    // block whenever there are level curves, whatever the mode.
    wbGainRed = 1.0;
    wbGainBlue = 1.0;
    colorTemperature = 0.0;
    if (mode == 2 || IsGainMode(mode)) {  // mode 7 applies gains but takes none
        if (redGain != nullptr)
            wbGainRed = *redGain;
        if (blueGain != nullptr)
            wbGainBlue = *blueGain;
    }
    if (mode == 6 && temperature != nullptr)
        colorTemperature = *temperature;
    // Stored last because mode 1000 is resolved from the previous mode. After 1 or 3 it becomes 3,
    // which multiplies the block's gains; otherwise it becomes 2, which first resets them to 1.0.
    wbMode = mode;
    return kOvkOk;
}

// Returns the resolved mode, so after a call with 1000 the caller sees 2 or 3.
int OvkRawDevelopParams::GetWhiteBalance(double* redGain, double* blueGain, double* temperature) const
{
    using namespace ovkr_aw_develop_params;
    Give(redGain, wbGainRed);
    Give(blueGain, wbGainBlue);
    Give(temperature, colorTemperature);
    return wbMode;
}

OvkZResult OvkRawDevelopParams::SetExposure(int setting, const double* gain)
{
    exposureSetting = setting;
    exposureGain = 1.0;
    // Setting 2 replaces the block's overall gain and 3 multiplies it: with 1.5 in the block, a
    // gain of 2.0 gives 2.0 or 3.0.
    if ((setting == 2 || setting == 3) && gain != nullptr)
        exposureGain = *gain;
    return kOvkOk;
}

int OvkRawDevelopParams::GetExposure(double* gain) const
{
    ovkr_aw_develop_params::Give(gain, exposureGain);
    return exposureSetting;
}

OvkZResult OvkRawDevelopParams::SetColorMatrix(int mode, const OvkZMatrix3* matrix, const double* gammaValue)
{
    colorMatrixMode = mode;
    // Identity is the fallback, so mode 100, which takes no matrix but is still multiplied in,
    // leaves the block's matrices unchanged by this factor.
    OvkFDevelopParamBlock::FromMatrix(OvkZMatrix3::Identity(), userMatrix);
    // A given gamma wins in any mode; without one, mode 0 gets 1.0 and the others 2.2.
    // FillDevelopBlock passes it on only for modes 0, 2 and 100 to 199.
    gamma = gammaValue != nullptr ? *gammaValue : mode == 0 ? 1.0 : 2.2;
    if ((mode == 2 || (mode >= 101 && mode <= 199)) && matrix != nullptr)
        OvkFDevelopParamBlock::FromMatrix(*matrix, userMatrix);
    return kOvkOk;
}

int OvkRawDevelopParams::GetColorMatrix(OvkZMatrix3* matrix, double* gammaValue) const
{
    if (matrix != nullptr)
        *matrix = OvkFDevelopParamBlock::ToMatrix(userMatrix);
    ovkr_aw_develop_params::Give(gammaValue, gamma);
    return colorMatrixMode;
}

OvkZResult OvkRawDevelopParams::SetSaturation(int setting, int value)
{
    if (setting == 2 || setting == 101) {
        // Checked before anything is stored, so a refused call keeps the earlier setting and
        // value. Zero is allowed and gives grey; with setting 2, a value of 50 puts about 0.667 on
        // the matrix diagonal and 0.167 elsewhere.
        if (value < 0)
            return kOvkFErrGeneral;
        saturation = value;
    }
    saturationSetting = setting;
    return kOvkOk;
}

int OvkRawDevelopParams::GetSaturation(int* value) const
{
    ovkr_aw_develop_params::Give(value, saturation);
    return saturationSetting;
}

OvkZResult OvkRawDevelopParams::SetSharpen(int setting, const int* strength, const int* size, const int* value3,
                                           const int* value4, const int* value5, const int* value6, const int* value7,
                                           const uint8_t* flag, const int* value8, const int* value9)
{
    static const int kDefaults[9] = {0, 3, 32, 112, 128, 64, 200, -1, 0};
    // Every call starts from the defaults, so values from an earlier call never linger.
    memcpy(sharpenValues, kDefaults, sizeof sharpenValues);
    sharpenFlag = 0;
    sharpenSetting = setting;
    const bool smart = setting == 10 || setting == 11 || setting == 101;
    if (smart) {
        const int* given[7] = {value3, value4, value5, value6, value7, value8, value9};
        // value3 to value9 go to slots 2 to 8; slots 0 and 1 belong to strength and size, which
        // the plain settings 2 and 3 also take.
        const int slot[7] = {2, 3, 4, 5, 6, 7, 8};
        for (int i = 0; i < 7; ++i)
            if (given[i] != nullptr)
                sharpenValues[slot[i]] = *given[i];
        if (flag != nullptr)
            sharpenFlag = *flag;
    }
    if (smart || setting == 2 || setting == 3) {
        if (strength != nullptr)
            sharpenValues[0] = *strength;
        if (size != nullptr)
            sharpenValues[1] = *size;
    }
    return kOvkOk;
}

int OvkRawDevelopParams::GetSharpen(int* strength, int* size, int* value3, int* value4, int* value5, int* value6,
                                    int* value7, uint8_t* flag) const
{
    // Covers slots 0 to 6 only; the values set through value8 and value9 are not handed back.
    int* out[7] = {strength, size, value3, value4, value5, value6, value7};
    for (int i = 0; i < 7; ++i)
        ovkr_aw_develop_params::Give(out[i], sharpenValues[i]);
    ovkr_aw_develop_params::Give(flag, sharpenFlag);
    return sharpenSetting;
}

OvkZResult OvkRawDevelopParams::SetOLNoiseCut(uint8_t on)
{
    olNoiseCut = on;
    return kOvkOk;
}

OvkZResult OvkRawDevelopParams::SetCurveTables(int mode, const uint16_t* t1, const uint16_t* t2, const uint16_t* t3,
                                               uint16_t maximum, int count)
{
    curveMode = mode;
    // Other modes ignore the samples and keep the tables already stored.
    if (!ovkr_aw_develop_params::BuildsTables(mode))
        return kOvkOk;
    // One sample cannot span the range and would make count - 1 zero below. The mode becomes
    // 20000, which turns the output curves off, and the call succeeds even with null tables.
    if (count < 2) {
        curveMode = 20000;
        return kOvkOk;
    }
    const uint16_t* source[3] = {t1, t2, t3};
    if (maximum == 0 || t1 == nullptr || t2 == nullptr || t3 == nullptr)
        return kOvkFErrGeneral;
    if (count == 4087) {
        // The samples are the table's entries, scaled directly.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < kTableSize; ++i) {
                // The largest product, 65535 x 4087, fits in 32 bits. The division truncates: 128
                // with a maximum of 255 gives 2051.
                const uint32_t v = uint32_t(source[k][i]) * 4087u / maximum;
                curveTables[k][i] = uint16_t(v > 65535u ? 65535u : v);  // samples above the maximum
            }
        return kOvkOk;
    }
    std::unique_ptr<OvkZPointW[]> points[3];
    for (int k = 0; k < 3; ++k) {
        points[k].reset(new (std::nothrow) OvkZPointW[static_cast<size_t>(count)]);
        if (!points[k])
            return kOvkFErrGeneral;
    }
    OvkZCurvePoints curve[3];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < count; ++i) {
            // Samples are spread evenly over 0 to 1: five of them land at 0, 0.25, 0.5, 0.75 and
            // 1.
            points[k][i].x = double(i) / double(count - 1);
            points[k][i].y = double(source[k][i]) / double(maximum);
        }
        if (curve[k].SetPoints(points[k].get(), count, true) != kOvkOk)
            return kOvkFErrGeneral;
    }
    // Starts only once all three curves exist, so a failure above leaves the stored tables whole.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < kTableSize; ++j) {
            // Entry j stands for j / 4087, the scale FillDevelopBlock uses for its lookups.
            // Clamping before the cast keeps a result outside 16 bits from wrapping.
            curveTables[k][j] = uint16_t(
                OvkFDevelopMath::RoundClamp(4087.0 * curve[k].Interpolate(j / 4087.0), 0, 65535));
        }
    return kOvkOk;
}

// Each non-null buffer must have room for a whole table of kTableSize entries.
int OvkRawDevelopParams::GetCurveTables(uint16_t* t1, uint16_t* t2, uint16_t* t3) const
{
    uint16_t* out[3] = {t1, t2, t3};
    for (int k = 0; k < 3; ++k)
        if (out[k] != nullptr)
            memcpy(out[k], curveTables[k], sizeof curveTables[k]);
    return curveMode;
}

OvkZResult OvkRawDevelopParams::SetReduction(int value)
{
    // FillDevelopBlock copies this into the block unconditionally; no value means keeping the
    // preset's.
    reduction = value;
    return kOvkOk;
}

OvkZResult OvkRawDevelopParams::SetCalibrationSwitch1(int on)
{
    calibrationSwitch1 = on;
    return kOvkOk;
}

OvkZResult OvkRawDevelopParams::SetCalibrationSwitch2(int on)
{
    calibrationSwitch2 = on;
    return kOvkOk;
}
