// Overlaying the user's raw development settings on a develop parameter
// block that the raw kind's preset or the raw source's camera set-up has
// filled: group by group the setting code switches the group off, keeps the
// preset's values, replaces them, or combines the two.
//
// The colour step runs before the output tables (which use its gammas); the
// head (level curves and gains) runs last.
#include "OvkRawDevelopParams.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "OvkFDevelopMath.h"

namespace {
namespace ovkr_aw_develop_params_fill {

// Gains of 0 make the divisions below infinite: both conversions hold them.
using OvkFDevelopMath::RoundInt32;
using OvkFDevelopMath::TruncU16;

const double kInv4087 = 0.00024467824810374357;  // the double nearest 1 / 4087
const double kInv4095 = 0.0002442002442002442;   // the double nearest 1 / 4095

// floor(4087 x fraction^exponent + 0.5) inside lo .. hi (NaN gives lo): a
// gamma of 0 or below would reach past any table.
int32_t PowerLevel(double fraction, double exponent, int32_t lo, int32_t hi)
{
    return OvkFDevelopMath::RoundClamp(4087.0 * pow(fraction, exponent), lo, hi);
}

// Entry j of the set's table, which works on gamma-encoded values, decoded
// to the block's linear scale.
uint16_t Decoded(const uint16_t* table, int32_t j, double gamma)
{
    return uint16_t(PowerLevel(table[j] * kInv4087, gamma, 0, 65535));
}

}  // namespace ovkr_aw_develop_params_fill
}  // namespace

OvkZResult OvkRawDevelopParams::FillDevelopBlock(OvkFDevelopParamBlock* block) const
{
    using namespace ovkr_aw_develop_params_fill;
    if (block == nullptr)
        return kOvkFErrGeneral;
    OvkFDevelopParamBlock& b = *block;

    // 1. First raw stage.
    if (tmcSetting == 0) {
        b.tmcParams.tmcMode = 2;
        b.tmcParams.tmcCoefficient = b.tmcParams.tmcBlueCoefficient = b.tmcParams.tmcRedCoefficient = 0;
    } else if (tmcSetting == 2) {
        b.tmcParams.tmcMode = tmcMode;
        b.tmcParams.tmcCoefficient = b.tmcParams.tmcBlueCoefficient = tmcCoefficient;
        b.tmcParams.tmcRedCoefficient = tmcRedCoefficient;
    }

    // 2, 3. Shading: the block holds the reciprocal of the fall-off, at most
    // its 64 points per channel.
    OvkFDevelopSTParams& st = b.shadingParams;
    if (shadingSetting == 2) {
        const OvkZCurvePoints* curves[3] = {&shadingCurveB, &shadingCurveG, &shadingCurveR};
        for (int c = 0; c < 3; ++c) {
            int32_t n = curves[c]->GetCount();
            n = n > OvkFDevelopSTParams::kMaxPoints ? OvkFDevelopSTParams::kMaxPoints : n;
            st.Count(c) = n;
            for (int32_t i = 0; i < n; ++i) {
                st.Points(c)[i].radius = curves[c]->GetPoints()[i].x;
                st.Points(c)[i].gain = 1.0 / curves[c]->GetPoints()[i].y;
            }
        }
    } else if (shadingSetting != 1) {
        st.shadingCountB = st.shadingCountG = st.shadingCountR = 0;
    }
    if (shadingSetting == 1 || shadingSetting == 2) {
        const double s = shadingStrength, one = 1.0;
        if (memcmp(&s, &one, sizeof s) != 0)  // any value but exactly 1.0
            for (int c = 0; c < 3; ++c) {
                int32_t n = st.Count(c);
                n = n < 0 ? 0 : n > OvkFDevelopSTParams::kMaxPoints ? OvkFDevelopSTParams::kMaxPoints : n;
                for (int32_t i = 0; i < n; ++i)
                    st.Points(c)[i].gain = s * (st.Points(c)[i].gain - 1.0) + 1.0;
            }
    }

    // 4. Demosaic.
    if (demosaicSetting >= 0 && demosaicSetting <= 5) {
        b.demosaicMethod = 2;
        b.refinePasses = demosaicSetting;
    } else if (demosaicSetting == 10) {
        b.demosaicMethod = 3;
    } else if (demosaicSetting == 100 || demosaicSetting == 101) {
        b.demosaicMethod = 0;
        b.refinePasses = 0;
        if (demosaicSetting == 101) {
            b.demosaicThreshold = demosaicParam;
            b.rdRatioMode = rdFlag;
        }
    } else if (demosaicSetting == 200 || demosaicSetting == 201) {
        b.demosaicMethod = 4;
        b.refinePasses = 0;
        if (demosaicSetting == 201) {
            b.demosaicThreshold = demosaicParam;
            b.sp0FlatThreshold = sp0DirParam;
            b.sp0ImpulseLimit = sp0Param2;
        }
    }

    // 5. NR.
    if (nrSetting >= 0 && nrSetting <= 3)
        b.nrLevel = nrSetting;

    // 6. White balance: the point scales shrink as the gains grow.
    if (wbMode == 2) {
        b.gainRed = 1.0;
        b.gainBlue = 1.0;
    }
    if (wbMode == 2 || wbMode == 7 || IsGainMode(wbMode)) {
        b.pointScaleB = RoundInt32(b.pointScaleB / wbGainBlue);
        b.pointScaleR = RoundInt32(b.pointScaleR / wbGainRed);
        b.gainBlue *= wbGainBlue;
        b.gainRed *= wbGainRed;
    }

    // 7. Exposure.
    if (exposureSetting == 2)
        b.gainOverall = 1.0;
    if (exposureSetting == 2 || exposureSetting == 3) {
        b.pointScaleB = TruncU16(b.pointScaleB / exposureGain);
        b.pointScaleG = TruncU16(b.pointScaleG / exposureGain);
        b.pointScaleR = TruncU16(b.pointScaleR / exposureGain);
        b.gainOverall *= exposureGain;
    }

    // 8. Saturation: every row sums to 1; 0 % gives the grey mean.
    OvkZMatrix3 s = OvkZMatrix3::Identity();
    if (saturationSetting == 2 && saturation != 100) {
        const double u = (100 - saturation) * 0.0033333333333333335;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s.row[i][j] = i == j ? 1.0 - 2.0 * u : u;
    }

    // 9. Colour matrices.
    const OvkZMatrix3 user = OvkFDevelopParamBlock::ToMatrix(userMatrix);
    int32_t count = b.matrixCount > OvkFDevelopParamBlock::kMaxMatrices ? OvkFDevelopParamBlock::kMaxMatrices
                                                                        : b.matrixCount;
    bool gammasSet = true;
    if (colorMatrixMode == 2) {
        b.matrixCount = 1;
        b.SetMatrix(0, user.Then(s));
    } else if (colorMatrixMode >= 100 && colorMatrixMode <= 199) {
        if (count < 1) {
            b.matrixCount = 1;
            b.SetMatrix(0, user.Then(s));
        } else {
            for (int32_t i = 0; i < count; ++i)
                b.SetMatrix(i, b.GetMatrix(i).Then(user).Then(s));
        }
    } else if (colorMatrixMode == 0) {
        const OvkZMatrix3& unit = OvkZMatrix3::Identity();
        if (s.row[0].IsNear(unit.row[0]) && s.row[1].IsNear(unit.row[1]) && s.row[2].IsNear(unit.row[2])) {
            b.matrixCount = 0;
        } else {
            b.matrixCount = 1;
            b.SetMatrix(0, s);
        }
    } else {
        gammasSet = false;
        if (count < 1) {
            b.matrixCount = 1;
            b.SetMatrix(0, s);
        } else {
            for (int32_t i = 0; i < count; ++i)
                b.SetMatrix(i, b.GetMatrix(i).Then(s));
        }
    }
    if (gammasSet)
        b.gammaR = b.gammaG = b.gammaB = gamma;

    // 10. Final sharpening.
    if (sharpenSetting == 0) {
        b.sharpParams[0] = 0;
    } else if (sharpenSetting == 2 || sharpenSetting == 3) {
        b.sharpParams[0] = sharpenValues[0];
        b.sharpParams[1] = sharpenValues[1];
        b.sharpParams[2] = -1;  // plain OvkFSharp
        b.sharpOnLuma = sharpenSetting == 2 ? 1 : 0;
    } else if (sharpenSetting == 10 || sharpenSetting == 11) {
        memcpy(b.sharpParams, sharpenValues, sizeof b.sharpParams);
        b.sharpOnLuma = sharpenSetting == 10 ? 1 : 0;
    }

    // 11 - 13. Noise stages.
    b.olNoiseCut = olNoiseCut != 0 ? 1 : 0;
    if (noiseCutSetting == 0) {
        b.noiseCutLevel = 0;
    } else if (noiseCutSetting == 2) {
        b.noiseCutLevel = noiseCutStrength;
        b.noiseCut2 = noiseCutColourLevel;
        b.noiseCut3 = noiseCutFarDivisor;
    }
    if (noiseCut2Setting == 0) {
        b.noiseCut4 = 0;
    } else if (noiseCut2Setting == 2) {
        b.noiseCut4 = noiseCutIsolatedStrength;
        b.noiseCut5 = noiseCutIsolatedLevel;
    }
    if (dgcSetting == 0) {
        b.dgcOn = 0;
    } else if (dgcSetting == 2) {
        b.dgcParam = dgcParam;
        b.dgcOn = dgcParam != 0 ? 1 : 0;
    }

    // 14. Output mode.
    b.outputMode = outputMode >= 1 && outputMode <= 3 ? outputMode : 0;

    // 15. Output tables. The block's tables run to 4095, the set's index to
    // 4087; gamma-encoded lookups are held inside the set's table.
    const double g[3] = {b.gammaB, b.gammaG, b.gammaR};
    auto replaceThroughGamma = [&]() {
        b.outCurvesOn = 1;
        for (int k = 0; k < 3; ++k)
            for (int32_t i = 0; i < kTableSize; ++i) {
                const int32_t j = PowerLevel(i * kInv4087, 1.0 / g[k], 0, 4087);
                b.outCurves[k][i] = Decoded(curveTables[k], j, g[k]);
            }
    };
    if (curveMode == 20001) {
        b.outCurvesOn = 1;
        memcpy(b.outCurves, curveTables, sizeof b.outCurves);
    } else if (curveMode >= 10000 && curveMode <= 10999) {
        if (b.outCurvesOn != 0) {
            for (int k = 0; k < 3; ++k)
                for (int32_t i = 0; i < kTableSize; ++i) {
                    const int32_t j = int32_t(b.outCurves[k][i]) * 4087 / 4095;
                    b.outCurves[k][i] = curveTables[k][j > 4087 ? 4087 : j];
                }
        } else {
            b.outCurvesOn = 1;
            memcpy(b.outCurves, curveTables, sizeof b.outCurves);
        }
    } else if (curveMode == 20002) {
        replaceThroughGamma();
    } else if (curveMode >= 11000 && curveMode <= 11999) {
        if (b.outCurvesOn != 0) {
            for (int k = 0; k < 3; ++k)
                for (int32_t i = 0; i < kTableSize; ++i) {
                    const int32_t j = PowerLevel(b.outCurves[k][i] * kInv4095, 1.0 / g[k], 0, 4087);
                    b.outCurves[k][i] = Decoded(curveTables[k], j, g[k]);
                }
        } else {
            replaceThroughGamma();
        }
    } else if (curveMode == 20000) {
        b.outCurvesOn = 0;
    }

    // 16, 17.
    if (highlightSetting == 1)
        b.highlightSoftClip = 0;
    else if (highlightSetting == 2)
        b.highlightSoftClip = 1;
    b.reduction = reduction;

    // 18. Head: the level curves with the gains as given.
    if (levelRecord.HasCurves()) {
        b.curves = levelRecord;
        b.gainRed = wbGainRed;
        b.gainBlue = wbGainBlue;
        b.gainOverall = exposureGain;
    }
    return kOvkOk;
}
