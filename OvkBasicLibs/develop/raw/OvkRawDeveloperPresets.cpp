/*
 * Fills a develop parameter block with the calibration for one raw kind: levels, point scales,
 * colour matrices, sharpening, noise settings, gamma and tone curves. ApplyKindPreset switches on
 * the kind and puts the block together from small helpers that each write a group of fields. Black
 * levels must be set before the point scales or level curves computed from them, and CommonTail
 * comes last. Some kinds prefer black levels, matrices or tone tables held by the developer when
 * these are marked valid. Tone points and output curves use a scale on which 4087 is full.
 */
#include "OvkRawDeveloper.h"

#include "OvkZSpline.h"

#include <math.h>

// The develop presets by raw kind: the calibration of each camera family.
// Values marked "chosen" are this build's neutral calibration where the
// camera family's own measurement is not at hand: tone points on the
// diagonal, sector matrices of identity, a straight spline.

namespace {
namespace ovkr_aw_developer_presets {

typedef double Matrix[3][3];

// Each column adds up to about 1, here 1.441 - 0.456 + 0.015. With the pixel as a row vector on
// the left, as in PatchMatrix, equal channels stay equal, so a change to one entry has to be
// balanced within its column.
const Matrix kMatrix21 = {{1.441, -0.271, 0.029}, {-0.456, 1.343, -0.57}, {0.015, -0.072, 1.541}};
const Matrix kMatrix40 = {{1.92, -0.55, -0.16}, {-0.88, 1.71, -0.29}, {-0.04, -0.16, 1.45}};
const Matrix kMatrix41 = {{1.2976, -0.1125, -0.0202}, {-0.1976, 1.2135, -0.7581}, {-0.0999, -0.101, 1.7783}};
// Given in 255ths.
const Matrix kMatrix61 = {{391, -78, 27}, {-110, 368, -178}, {-25, -34, 407}};
// Stored transposed; the presets store the transpose of these.
const Matrix kMatrix51 = {{2.257, -1.225, -0.032}, {-0.33, 1.594, -0.263}, {0.293, -1.746, 2.453}};
// In this matrix and the one before it the rows add up to about 1, so storing the transpose gives
// them the same column rule as the others.
const Matrix kMatrix52 = {
    {2.134545, -1.096463, -0.038083}, {-0.230441, 1.652633, -0.422192}, {0.209964, -1.664493, 2.454529}};

// Each row is one patch with its three levels on the 8-bit scale. Row i here belongs to row i of
// kPatchTarget30, because PatchMatrix finds the matrix that takes the one set to the other.
const Matrix kPatchResponse30 = {{137, 81, 50}, {94, 140, 95}, {62, 61, 170}};
const Matrix kPatchTarget30 = {{173, 77, 44}, {80, 162, 74}, {33, 44, 214}};
const double kMatrixScale30 = 0.8873873873873874;

// Tone points: rows of XB, XG, XR, YB, YG, YR in 8-bit levels.
const uint8_t kTone30[4][6] = {{34, 33, 35, 21, 23, 23},
                               {94, 93, 92, 112, 113, 113},
                               {137, 136, 135, 159, 160, 160},
                               {185, 187, 187, 204, 206, 206}};
// Chosen: points on the diagonal at even steps.
const uint8_t kDiagonalLevels[10] = {0, 28, 57, 85, 113, 142, 170, 198, 227, 255};

// Kind 61's curve 0 at entries 0, 256, 512, 768 and 1023 of its 1,024.
const double kCurve61Knots[5][2] = {{0, 0}, {256, 1478}, {512, 2791}, {768, 3557}, {1023, 4087}};

// Chosen: kind 90's spline points on the diagonal (X, Y in 8-bit levels).
const double kSpline90[5][2] = {{0, 0}, {64, 64}, {128, 128}, {192, 192}, {255, 255}};

// Chosen: the corner gains of the shading of kinds 100 and 101 (blue,
// green, red), reached along 1 + (corner - 1) r^2.
const double kShadingCorner[2][3] = {{2.3, 3.1, 4.5}, {2.4, 3.0, 4.2}};

// Takes an 8-bit level to linear light, with 0 giving 0 and 255 giving 1. A level above 255 is not
// clamped: the 265 used for kind 50 gives about 1.084 at gamma 2.1.
double Level(double v, double gamma)
{
    return pow(v / 255.0, gamma);
}

// Runs after a kind's own settings and so has the last word on these three fields. Kind 50 calls
// it itself in order to change nrLevel afterwards.
void CommonTail(OvkFDevelopParamBlock* block)
{
    block->preSharpStrength = 0;
    block->refinePasses = 0;
    block->nrLevel = 3;
}

// A negative threshold or flag leaves that field as it was, so the plain call changes only the
// method and the passes.
void Rd(OvkFDevelopParamBlock* block, int threshold = -1, int flag = -1)
{
    block->demosaicMethod = 0;
    block->refinePasses = 0;
    if (threshold >= 0)
        block->demosaicThreshold = threshold;
    if (flag >= 0)
        block->rdRatioMode = static_cast<uint8_t>(flag);
}

// The arguments come in blue, green, red order. PointScalesW and LevelCurves read these fields, so
// this has to run before them.
void Blacks(OvkFDevelopParamBlock* block, int b, int g, int r)
{
    block->blackB = b;
    block->blackG = g;
    block->blackR = r;
}

void White(OvkFDevelopParamBlock* block, int w)
{
    block->whiteB = block->whiteG = block->whiteR = w;
}

void Gamma(OvkFDevelopParamBlock* block, double gamma)
{
    block->gammaB = block->gammaG = block->gammaR = gamma;
}

// Writes only as many leading entries as the list has, and the rest keep their earlier values. The
// list must not be longer than sharpParams.
void Sharp(OvkFDevelopParamBlock* block, std::initializer_list<int> values)
{
    int i = 0;
    for (int v : values)
        block->sharpParams[i++] = v;
}

void Noise(OvkFDevelopParamBlock* block, int level, int second, int fourth, int fifth)
{
    block->noiseCutLevel = level;
    block->noiseCut2 = second;
    block->noiseCut4 = fourth;
    block->noiseCut5 = fifth;
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2, and holds values outside the 32-bit range at
// its ends. The negated test also catches a NaN, which gives INT32_MIN; converting it directly
// would be undefined.
int32_t Trunc(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(v);
}

// Finds the raw level that reaches w once the gains are applied, measured from the black level.
// With w 4095, black 0, overall gain 1 and red gain 2, red gets 2047. A gain of 0 makes the
// quotient infinite when w is above black, and Trunc holds it at INT32_MAX.
void PointScalesW(OvkFDevelopParamBlock* block, double w, double g, double b, double c)
{
    block->pointScaleB = Trunc((w - block->blackB) / g / c + block->blackB);
    block->pointScaleG = Trunc((w - block->blackG) / g + block->blackG);
    block->pointScaleR = Trunc((w - block->blackR) / g / b + block->blackR);
}

// p and r in blue, green, red order.
void PointScalesK(OvkFDevelopParamBlock* block, double k, const double p[3], const double r[3], double gamma, double g,
                  double b, double c)
{
    // Each scale is k times the ratio of two linear levels, divided by the gains. For kind 100
    // green, 185 against 222 at gamma 2.2 is about 0.6696, and times 32767 that gives 21940. Black
    // levels do not enter, and the presets that come here set them to 0.
    double s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = k * Level(p[i], gamma) / Level(r[i], gamma);
    block->pointScaleB = Trunc(s[0] / g / c);
    block->pointScaleG = Trunc(s[1] / g);
    block->pointScaleR = Trunc(s[2] / g / b);
}

// Each row holds three x levels and then three y levels, both in blue, green, red order. They are
// made linear and scaled to 4087: the first blue pair of kind 30, 34 and 21, becomes 108 and 45 at
// gamma 1.8.
void TonePoints(OvkFDevelopParamBlock* block, const uint8_t (*rows)[6], int n, double gamma)
{
    block->pointCount = n;
    for (int j = 0; j < n; ++j) {
        for (int ch = 0; ch < 3; ++ch) {
            block->Points(ch)[j].x = Trunc(4087.0 * Level(rows[j][ch], gamma));
            block->Points(ch)[j].y = Trunc(4087.0 * Level(rows[j][3 + ch], gamma));
        }
    }
}

// The count must be from 2 to 10: the rows array holds ten, and a count of 1 would divide by zero.
void DiagonalTonePoints(OvkFDevelopParamBlock* block, int n, double gamma)
{
    uint8_t rows[10][6];
    for (int j = 0; j < n; ++j) {
        // The index spreads n points over the ten levels and reaches both ends. For n of 7 it runs
        // 0, 1, 3, 4, 6, 7, 9, which gives the levels 0, 28, 85, 113, 170, 198 and 255.
        const uint8_t v = n == 2 ? (j == 0 ? 0 : 255) : kDiagonalLevels[j * 9 / (n - 1)];
        for (int k = 0; k < 6; ++k)
            rows[j][k] = v;
    }
    TonePoints(block, rows, n, gamma);
}

// Writes one matrix slot only; matrixCount is left to the caller. The scale brings a matrix such
// as kMatrix61 to unit size, where 391 / 255 is about 1.533.
void SetTable(OvkFDevelopParamBlock* block, int slot, const Matrix& m, double scale = 1.0, bool transpose = false)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            block->colorMatrices[slot][i][j] = (transpose ? m[j][i] : m[i][j]) * scale;
}

// M with R M = T, every level v taken as (v / 255)^gamma first; the inverse
// of R goes to *inverse when given.
OvkZMatrix3 PatchMatrix(const Matrix& response, const Matrix& target, double gamma, OvkZMatrix3* inverse)
{
    Matrix r, t;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = Level(response[i][j], gamma);
            t[i][j] = Level(target[i][j], gamma);
        }
    }
    // Starting from zero settles the singular case: the inverse stays zero, and the matrix
    // returned below is zero with it.
    OvkZMatrix3 rInverse = OvkZMatrix3::Zero();
    (void)OvkFDevelopParamBlock::ToMatrix(r).Invert(&rInverse);  // singular: zero, as Invert leaves it
    if (inverse != nullptr)
        *inverse = rInverse;
    return rInverse.Then(OvkFDevelopParamBlock::ToMatrix(t));
}

// Chosen sector tables: each sector's response equals its target, so every
// sector matrix and selector is the identity.
void SectorMatrices(OvkFDevelopParamBlock* block, int count, double gamma)
{
    // Level turns 255 into 1 and 0 into 0 at the gamma used here, so this is the identity once
    // converted, and its inverse is the identity too.
    const Matrix grey = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    block->matrixCount = count;
    for (int i = 0; i < count; ++i) {
        OvkZMatrix3 inverse;
        block->SetMatrix(i, PatchMatrix(grey, grey, gamma, &inverse));
        OvkFDevelopParamBlock::FromMatrix(inverse, block->inverseMatrices[i]);
    }
}

// Describes each channel by three points: zero, the black level still at zero, and the clip level
// mapped to itself. The black levels must already be in the block; where one is 0, the first two
// points coincide.
void LevelCurves(OvkFDevelopParamBlock* block, int clip)
{
    block->curves.scale = 100.0;
    block->curves.maxLevel = clip;
    block->curves.factor2 = block->curves.factor0 = block->curves.overall = 1.0;
    OvkZPointW points[3][3];
    const int black[3] = {block->blackB, block->blackG, block->blackR};
    for (int ch = 0; ch < 3; ++ch) {
        points[ch][0].x = 0, points[ch][0].y = 0;
        points[ch][1].x = black[ch], points[ch][1].y = 0;
        points[ch][2].x = clip, points[ch][2].y = clip;
    }
    (void)block->curves.SetFromPoints(points[0], 3, points[1], 3, points[2], 3);
}

// Entry i of kind 61's 1,024-entry curve number index.
double Curve61(int index, int i)
{
    // Only index 0 uses the knots, so an index outside 0 to 3 also gets the straight rise.
    if (index != 0)
        return i * 4087.0 / 1023.0;  // chosen: curves 1 and 2 (and 3) rise straight
    for (int k = 1; k < 5; ++k) {
        if (i <= kCurve61Knots[k][0]) {
            const double x0 = kCurve61Knots[k - 1][0], y0 = kCurve61Knots[k - 1][1];
            const double x1 = kCurve61Knots[k][0], y1 = kCurve61Knots[k][1];
            // Interpolates between the two knots around i. Entry 128 of the first stretch, from 0
            // to 1478 over 256 steps, gives 739.
            return y0 + (y1 - y0) * (i - x0) / (x1 - x0);
        }
    }
    return 4087.0;
}

// Fills the output curves in two steps: the spline is first sampled into tables indexed by
// gamma-coded level, and these are then rewritten to take and give linear levels.
void Spline90(OvkFDevelopParamBlock* block)
{
    double xs[5], ys[5];
    for (int i = 0; i < 5; ++i) {
        // The factor is 4087 / 255, which puts x on the table's index scale while y stays in 8-bit
        // levels.
        xs[i] = kSpline90[i][0] * 16.027450980392157;
        ys[i] = kSpline90[i][1];
    }
    OvkZSpline2 spline;
    // A refused spline leaves the output curves and their switch as they were.
    if (spline.SetUp(5, xs, ys, 0.0, 8192) == 0)
        return;
    double x = 0, y = 0;
    while (spline.Next(&x, &y)) {
        // Samples outside the table are skipped, since x becomes an index below; written this way,
        // the test drops a NaN as well.
        if (!(x >= 0.0 && x <= 4087.0))
            continue;
        double v = y / 255.0;
        v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
        const uint16_t entry = static_cast<uint16_t>(Trunc(4087.0 * v));
        for (int ch = 0; ch < 3; ++ch)
            block->outCurves[ch][Trunc(x)] = entry;
    }
    for (int ch = 0; ch < 3; ++ch) {
        uint16_t* table = block->outCurves[ch];
        // The table is rewritten in place, which works only in rising order: h is never below i,
        // so the entry read has not yet been converted. For i of 1000, h is 2155, and a diagonal
        // curve brings the result back to about 1000.
        for (int i = 0; i <= 4087; ++i) {
            int h = Trunc(4087.0 * pow(i / 4087.0, 1.0 / 2.2));
            h = h > 4087 ? 4087 : h;
            table[i] = static_cast<uint16_t>(Trunc(4087.0 * pow(table[h] / 4087.0, 2.2)));
        }
    }
    block->outCurvesOn = 0;
}

// Sets 32 shading points a channel, and also the red and blue scales and a matrix count of 0.
// Develop may still replace the two scales with those found by its scan.
void Shading(OvkFDevelopParamBlock* block, int which)
{
    OvkFDevelopSTParams& st = block->shadingParams;
    for (int ch = 0; ch < 3; ++ch) {
        st.Count(ch) = 32;
        for (int i = 0; i < 32; ++i) {
            // The radii run evenly from 0.011 to 0.99, so the full corner gain is not quite
            // reached: for a corner of 2.3 the last point has 1 + 1.3 * 0.9801, about 2.274.
            const double r = 0.011 + (0.99 - 0.011) * i / 31.0;
            st.Points(ch)[i].radius = r;
            st.Points(ch)[i].gain = 1.0 + (kShadingCorner[which][ch] - 1.0) * r * r;
        }
    }
    block->redScale = 0.997;
    block->blueScale = 1.004;
    block->matrixCount = 0;
}

}  // namespace ovkr_aw_developer_presets
}  // namespace

// The gains g, b and c are the overall, red and blue ones. Fields that a case does not set keep
// their values, so the block must hold the defaults on entry. For a kind without a case the call
// fails with the gains already written.
OvkZResult OvkRawDeveloper::ApplyKindPreset(OvkFDevelopParamBlock* block, double g, double b, double c,
                                            int alternativeMatrix, int curveIndex, int kind)
{
    using namespace ovkr_aw_developer_presets;
    if (block == nullptr)
        return kOvkFailed;
    block->gainRed = b;
    block->gainBlue = c;
    block->gainOverall = g;
    // Presets that take the developer's black levels (blue from the fourth,
    // green from the second, red from the first).
    auto cameraBlacks = [&]() {
        const uint16_t* l = m_cameraBlackLevels;
        if (m_cameraBlackLevelsValid != 0)
            Blacks(block, l[3], l[1], l[0]);
        else
            Blacks(block, 0, 0, 0);
    };
    // The scale applies to the built-in matrix only; a matrix from the camera is stored as it is.
    // The alternative choice has an effect only when the camera matrices are valid.
    auto cameraOrBuiltIn = [&](const Matrix& builtIn, double scale, bool alternative) {
        block->matrixCount = 1;
        if (m_cameraMatrixValid != 0)
            SetTable(block, 0, alternative ? m_cameraMatrixAlt : m_cameraMatrix);
        else
            SetTable(block, 0, builtIn, scale);
    };
    switch (kind) {
    case 21:
        Blacks(block, 0, 0, 0);
        PointScalesW(block, 32767, g, b, c);
        White(block, 32767);
        Rd(block, 50, 0);
        cameraOrBuiltIn(kMatrix21, 1.0, false);
        Sharp(block, {768, 3, 2, 4, 0, 64, 200});
        block->sharpOnLuma = 0;
        Noise(block, 0, 0, 0, 0);
        Gamma(block, 2.2);
        block->outCurvesOn = 0;
        block->highlightSoftClip = 0;
        block->preGamma = block->postGamma = 1.0;
        break;
    case 30: {
        Blacks(block, 0, 0, 0);
        const double p[3] = {185, 214, 166}, r[3] = {243, 244, 244};
        PointScalesK(block, 65535, p, r, 1.8, g, b, c);
        Rd(block);
        block->matrixCount = 1;
        block->SetMatrix(0, PatchMatrix(kPatchResponse30, kPatchTarget30, 1.8, nullptr) * kMatrixScale30);
        Sharp(block, {128, 7});
        Noise(block, 150, 20, 128, 40);
        Gamma(block, 1.8);
        TonePoints(block, kTone30, 4, 1.8);
        break;
    }
    case 40:
    case 41:
    case 51:
    case 52: {
        Blacks(block, 0, 0, 0);
        // Kind 40 works to a 16-bit full scale, the other three to a 12-bit one.
        const int w = kind == 40 ? 65535 : 4095;
        PointScalesW(block, w, g, b, c);
        // For kind 41 the white level lies below the 4095 used for its point scales.
        White(block, kind == 41 ? 3965 : w);
        if (kind == 52) {
            block->demosaicMethod = 4;
            block->refinePasses = 0;
            block->demosaicThreshold = 200;
            block->sp0FlatThreshold = 150;
            block->sp0ImpulseLimit = 0;
            block->rdRatioMode = 1;
        } else if (kind == 51) {
            Rd(block, 300, 1);
        } else {
            Rd(block);
        }
        block->matrixCount = 1;
        if (kind == 40)
            SetTable(block, 0, kMatrix40);
        if (kind == 41)
            SetTable(block, 0, kMatrix41);
        if (kind == 51)
            SetTable(block, 0, kMatrix51, 1.0, true);
        if (kind == 52)
            SetTable(block, 0, kMatrix52, 1.0, true);
        Sharp(block, {kind == 41 ? 128 : 0, 3});
        Noise(block, 0, 30, kind >= 51 ? 0 : 128, 40);
        Gamma(block, 2.2);
        block->highlightSoftClip = 0;
        break;
    }
    case 42:
    case 200: {
        cameraBlacks();
        const int clip = kind == 42 ? 4095 : 1023;
        // The black and clip levels go into curves here, and no point scales are computed.
        // LevelCurves reads the black levels that cameraBlacks has just set.
        LevelCurves(block, clip);
        block->gainRed = b;
        block->gainBlue = c;
        block->gainOverall = g;
        White(block, clip);
        if (kind == 200)
            Rd(block, -1, 1);
        else
            Rd(block);
        block->matrixCount = 1;
        SetTable(block, 0, kMatrix41);
        Sharp(block, {346, 3, 32, 112, kind == 42 ? 128 : 0, 64, 200});
        block->sharpOnLuma = 0;
        Noise(block, 0, 0, 0, 0);
        Gamma(block, kind == 42 ? 1.0 : 2.2);
        // Kind 42 puts camera table 0 into all three channels, whatever curveIndex says.
        if (kind == 42 && m_cameraToneTablesValid != 0) {
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < OvkFDevelopParamBlock::kCurveSize; ++i)
                    block->outCurves[ch][i] = m_cameraToneTables[0][i];
            block->outCurvesOn = 1;
        }
        block->highlightSoftClip = 1;
        break;
    }
    case 50: {
        Blacks(block, 0, 0, 0);
        const double p[3] = {135, 150, 179}, r[3] = {225, 246, 265};
        PointScalesK(block, 65535, p, r, 2.1, g, b, c);
        Rd(block);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                block->colorMatrices[0][i][j] = i == j ? 1.4 : -0.2;
        Gamma(block, 2.1);
        CommonTail(block);
        // Replaces the 3 that CommonTail has just set. The return right after it is needed,
        // because the shared call behind the switch would set it back.
        block->nrLevel = 2;
        return kOvkOk;
    }
    case 60: {
        Blacks(block, 0, 0, 0);
        const double p[3] = {142, 220, 223}, r[3] = {235, 235, 237};
        PointScalesK(block, 16383, p, r, 2.2, g, b, c);
        Rd(block);
        SectorMatrices(block, 7, 2.2);
        Sharp(block, {128, 3});
        Noise(block, 100, 30, 128, 40);
        block->dgcParam = 0;
        Gamma(block, 2.2);
        DiagonalTonePoints(block, 7, 2.2);
        block->highlightSoftClip = 0;
        block->preGamma = block->postGamma = 1.0;
        break;
    }
    case 61: {
        // The camera's black levels must be in place before PointScalesW measures the clip level
        // from them.
        cameraBlacks();
        PointScalesW(block, m_cameraClipLevel, g, b, c);
        White(block, m_cameraClipLevel);
        Rd(block, 300, 1);
        cameraOrBuiltIn(kMatrix61, 1.0 / 255.0, false);
        Sharp(block, {346, 3, 32, 112, 0, 64, 200});
        block->sharpOnLuma = 0;
        Noise(block, 0, 0, 0, 0);
        Gamma(block, 2.2);
        for (int i = 0; i < OvkFDevelopParamBlock::kCurveSize; ++i) {
            // Spreads 1,024 curve entries over the output table, entry 4087 meeting 1023. For
            // curve 0, entry 2000 takes position 500, where the interpolation gives about 2729.45
            // and rounding 2729.
            const double v = Curve61(curveIndex, i * 1023 / 4087);
            for (int ch = 0; ch < 3; ++ch)
                block->outCurves[ch][i] = static_cast<uint16_t>(v + 0.5);
        }
        block->outCurvesOn = 1;
        block->highlightSoftClip = 0;
        block->preGamma = block->postGamma = 1.0;
        break;
    }
    case 70:
    case 74:
        Blacks(block, 0, 0, 0);
        PointScalesW(block, 4095, g, b, c);
        White(block, 4095);
        Rd(block);
        cameraOrBuiltIn(kMatrix61, 1.0 / 255.0, alternativeMatrix == 1);
        Sharp(block, {64, 3});
        Noise(block, 100, 30, 128, 40);
        Gamma(block, 2.2);
        // The index may be a curve code read from the file, so it is checked against the four
        // tables before it is used. If it does not fit, the output curves and their switch keep
        // their earlier state.
        if (m_cameraToneTablesValid != 0 && curveIndex >= 0 && curveIndex < 4) {
            for (int ch = 0; ch < 3; ++ch)
                for (int i = 0; i < OvkFDevelopParamBlock::kCurveSize; ++i)
                    block->outCurves[ch][i] = m_cameraToneTables[curveIndex][i];
            block->outCurvesOn = 1;
        }
        block->highlightSoftClip = 0;
        break;
    case 72:
    case 73:
        Blacks(block, 0, 0, 0);
        PointScalesW(block, 4096, g, b, c);
        Rd(block);
        block->matrixCount = 0;
        Sharp(block, {75, 5});
        Noise(block, 100, 30, 128, 40);
        Gamma(block, 2.2);
        block->highlightSoftClip = 0;
        break;
    case 80: {
        Blacks(block, 0, 0, 0);
        const double p[3] = {227, 243, 162}, r[3] = {237, 237, 237};
        PointScalesK(block, 3967, p, r, 2.2, g, b, c);
        White(block, 3711);
        Rd(block);
        SectorMatrices(block, 6, 2.2);
        Sharp(block, {128, 5});
        Noise(block, 100, 30, 128, 40);
        Gamma(block, 2.2);
        DiagonalTonePoints(block, 6, 2.2);
        block->tmcParams.tmcMode = 1;
        block->tmcParams.tmcCoefficient = 25;
        block->highlightSoftClip = 0;
        break;
    }
    case 90: {
        Blacks(block, 0, 0, 0);
        const double p[3] = {234, 243, 223}, r[3] = {249, 238, 237};
        PointScalesK(block, 32767, p, r, 2.2, g, b, c);
        White(block, 32384);
        Rd(block);
        SectorMatrices(block, 7, 2.2);
        Sharp(block, {140, 5});
        Noise(block, 100, 64, 144, 50);
        Gamma(block, 2.2);
        // A count of 2 leaves just the end points, (0, 0) and (4087, 4087).
        DiagonalTonePoints(block, 2, 2.2);
        Spline90(block);
        break;
    }
    case 100:
    case 101: {
        Blacks(block, 0, 0, 0);
        const double p100[3] = {162, 185, 142}, p101[3] = {146, 190, 155}, r[3] = {222, 222, 222};
        PointScalesK(block, 32767, kind == 100 ? p100 : p101, r, 2.2, g, b, c);
        Rd(block);
        Sharp(block, {0, 5});
        Noise(block, 144, 30, 128, 50);
        Gamma(block, 2.2);
        DiagonalTonePoints(block, 10, 2.2);
        Shading(block, kind == 100 ? 0 : 1);
        break;
    }
    case 1000:
        Blacks(block, 0, 0, 0);
        // The gains do not enter these scales; for this kind they are found only in the gain
        // fields set at the top.
        block->pointScaleB = block->pointScaleG = block->pointScaleR = 4087;
        Rd(block);
        Gamma(block, 2.2);
        break;
    default:
        // Kinds such as 22, 210 and 220 have an extension but no case here, so Develop succeeds
        // for them only when the source's SetupDevelop fills the block itself.
        return kOvkFailed;
    }
    CommonTail(block);
    return kOvkOk;
}
