// The colour transform: settings, derived matrices and the baking of the
// 16-bit tables and fixed-point matrices that the row loops read.
#include "OvkZColorTransform.h"

#include <math.h>

#include <initializer_list>

namespace {
namespace ovkz_color_transform {

double Clamp(double v, double lo, double hi)
{
    if (!(v > lo))  // NaN included
        return lo;
    return v > hi ? hi : v;
}

// floor(x + 0.5) saturated to 0..65535.
uint16_t ToLevel(double x)
{
    // Rounds halves up, so 12.5 becomes 13. The negated test below also sends NaN to 0, and the
    // limits come before the cast because converting a double outside the range of uint16_t is
    // undefined.
    double r = floor(x + 0.5);
    if (!(r > 0.0))
        return 0;
    return r > 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

// floor(m * 1024 + 0.5) saturated to the signed 32-bit range.
int32_t ToFixed(double m)
{
    // Fixed point with 10 fractional bits: 1.0 becomes 1024 and -0.3 becomes -307. NaN and values
    // out of range are dealt with before the cast.
    double r = floor(m * 1024.0 + 0.5);
    if (r != r)
        return 0;
    if (r <= -2147483648.0)
        return INT32_MIN;
    if (r >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

// Ordered by output channel: the coefficients that form output 0 first.
void Bake(const OvkZMatrix3& m, int32_t* fixed)
{
    // This transposes the matrix. row[i][j] is the share of input i in output j, so row[0][2]
    // lands in fixed[6], the first coefficient of output 2.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            fixed[3 * j + i] = ToFixed(m.row[i][j]);
}

void CopyCurve(OvkZCurvePoints* to, const OvkZCurvePoints* from)
{
    // A null source means no curve and empties the target, unlike a refused curve, which leaves it
    // alone.
    if (!from) {
        to->RemoveAll();
        return;
    }
    // A curve of one point is refused and the previous curve stays.
    (void)to->SetPoints(from->GetPoints(), from->GetCount(), false);
}

// A copy of a curve set (null: no curves); in use when it has any curve.
void TakeCurves(const OvkZRgbCurves* set, OvkZRgbCurves* own, bool* inUse)
{
    if (set) {
        *own = *set;
        *inUse = own->HasCurves();
    } else {
        own->RemoveAll();
        *inUse = false;
    }
}

}  // namespace ovkz_color_transform
}  // namespace

OvkZColorTransform::OvkZColorTransform()
{
    Reset();
}

OvkZColorTransform::OvkZColorTransform(const OvkZColorTransform& other)
{
    // Tables are not copied, so the new object has to run BuildTables before its tables can be
    // read.
    CopySettings(other);
}

OvkZColorTransform& OvkZColorTransform::operator=(const OvkZColorTransform& other)
{
    if (this != &other) {
        // The old tables belong to the settings about to be replaced. CopySettings clears only the
        // valid flag and does not release the buffers.
        FreeTables();
        CopySettings(other);
    }
    return *this;
}

OvkZColorTransform::~OvkZColorTransform()
{
    FreeTables();
}

// Every setting, curve and matrix; never the tables.
void OvkZColorTransform::CopySettings(const OvkZColorTransform& o)
{
    m_colorMatrix = o.m_colorMatrix;
    for (int c = 0; c < 3; ++c)
        m_gain[c] = o.m_gain[c];
    m_colorMatrixActive = o.m_colorMatrixActive;
    m_gainedMatrix = o.m_gainedMatrix;
    m_setAInUse = o.m_setAInUse;
    m_setA = o.m_setA;
    m_setBInUse = o.m_setBInUse;
    m_setB = o.m_setB;
    m_exponentFlag = o.m_exponentFlag;
    m_outputExponent = o.m_outputExponent;
    m_setCInUse = o.m_setCInUse;
    m_setC = o.m_setC;
    m_maxLevel = o.m_maxLevel;
    m_gamma = o.m_gamma;
    m_highlight = o.m_highlight;
    m_tone = o.m_tone;
    m_inverseTone = o.m_inverseTone;
    m_inputMatrixActive = o.m_inputMatrixActive;
    m_inputMatrix = o.m_inputMatrix;
    m_outputMatrixActive = o.m_outputMatrixActive;
    m_outputMatrix = o.m_outputMatrix;
    m_outputScale = o.m_outputScale;
    m_outputFactor2 = o.m_outputFactor2;
    m_outputFactor0 = o.m_outputFactor0;
    m_outputOverall = o.m_outputOverall;
    m_tablesValid = false;
}

void OvkZColorTransform::Reset()
{
    ResetMatrices();
    ClearCurveSetA();
    ClearCurveSetB();
    ClearCurveSetC();
    m_maxLevel = 255.0;
    m_gamma = 1.0;
    m_highlight = false;
    ResetScale();
    ClearToneCurve();
    SetInputMatrix(nullptr);
    SetOutputMatrix(nullptr);
    FreeTables();
    m_outputScale = 100.0;
    m_outputFactor2 = 1.0;
    m_outputFactor0 = 1.0;
    m_outputOverall = 1.0;
}

void OvkZColorTransform::RebuildInverseTone()
{
    // When the new tone curve has no inverse, the old inverse must go too, or Linearize would keep
    // undoing a curve that is no longer set.
    if (m_inverseTone.SetInverse(m_tone) != kOvkOk)
        m_inverseTone.RemoveAll();
}

void OvkZColorTransform::SetInput(double gamma, double maxLevel, const OvkZCurvePoints* tone, double scale,
                                  double factor2, double factor0, double overall)
{
    FreeTables();
    m_gamma = gamma;
    m_maxLevel = maxLevel;
    ovkz_color_transform::CopyCurve(&m_tone, tone);
    // Has to follow the copy of the tone curve, since the inverse is made from m_tone.
    RebuildInverseTone();
    m_outputScale = scale;
    m_outputFactor2 = factor2;
    m_outputFactor0 = factor0;
    m_outputOverall = overall;
    // The curve sets carry levels of their own, so a change here must be passed on to all three.
    for (OvkZRgbCurves* set : {&m_setA, &m_setB, &m_setC})
        set->SetLevels(maxLevel, scale, factor2, factor0, overall);
}

void OvkZColorTransform::SetMaxValue(double maxLevel)
{
    // The length of the tables depends on the maximum level, not just their contents.
    FreeTables();
    m_maxLevel = maxLevel;
    m_setA.maxLevel = m_setB.maxLevel = m_setC.maxLevel = maxLevel;
}

void OvkZColorTransform::SetGamma(const double* gamma)
{
    FreeTables();
    if (gamma)
        m_gamma = *gamma;
}

void OvkZColorTransform::SetToneCurve(const OvkZCurvePoints* tone)
{
    FreeTables();
    ovkz_color_transform::CopyCurve(&m_tone, tone);
    RebuildInverseTone();
}

void OvkZColorTransform::SetToneCurve(const OvkZCurvePoints& tone, const OvkZCurvePoints& inverse)
{
    // Both curves are stored as given and no inverse is computed, so the caller must pass two that
    // belong together.
    FreeTables();
    m_tone = tone;
    m_inverseTone = inverse;
}

void OvkZColorTransform::ClearToneCurve()
{
    FreeTables();
    m_tone.RemoveAll();
    m_inverseTone.RemoveAll();
}

void OvkZColorTransform::SetMatrix(const OvkZMatrix3* matrix, const double* ratio2, const double* ratio0,
                                   const double* gain1)
{
    // Null arguments leave their part of the state as it is. Gain 1 is settled before the ratios
    // because they are relative to it: gains 1, 2, 3 with a new gain 1 of 4 become 2, 4, 6, and a
    // ratio2 of 0.5 then sets gain 2 to 2.
    if (matrix)
        m_colorMatrix = *matrix;
    if (gain1) {
        // Gains 0 and 2 keep their ratio to gain 1; from a gain 1 of 0 there
        // is no ratio to keep, and they stay as they are.
        if (m_gain[1] != 0.0) {
            double k = *gain1 / m_gain[1];
            m_gain[2] *= k;
            m_gain[0] *= k;
        }
        m_gain[1] = *gain1;
    }
    if (ratio2)
        m_gain[2] = m_gain[1] * *ratio2;
    if (ratio0)
        m_gain[0] = m_gain[1] * *ratio0;
    UpdateColorMatrix();
}

OvkZResult OvkZColorTransform::SetChannelGains(double a, double b, double c, double level, bool normalise)
{
    double k = 1.0;
    if (normalise) {
        // Scales the gains so that 3a + 6b + c equals 10, which keeps the weighted grey of a
        // neutral pixel at level 1. With a = b = c = 2 the sum is 20, k is 0.5 and each gain
        // equals level. A sum near zero is refused before anything is changed.
        double sum = 3.0 * a + 6.0 * b + c;
        if (sum >= -1e-10 && sum <= 1e-10)
            return kOvkFailed;
        k = 10.0 / sum;
    }
    m_colorMatrix = OvkZMatrix3::Identity();
    m_gain[2] = level * k * a;
    m_gain[1] = level * k * b;
    m_gain[0] = level * k * c;
    UpdateColorMatrix();
    return kOvkOk;
}

void OvkZColorTransform::ResetMatrices()
{
    // Resets the colour matrix and its gains only; the input and output matrices have their own
    // setters.
    m_colorMatrix = OvkZMatrix3::Identity();
    m_gain[0] = m_gain[1] = m_gain[2] = 1.0;
    UpdateColorMatrix();
}

OvkZResult OvkZColorTransform::SetMonochrome(const OvkZVector3* weights)
{
    OvkZVector3 w = weights ? *weights : OvkZVector3(1.0, 6.0, 3.0);
    double s = w.x + w.y + w.z;
    if (s >= -1e-10 && s <= 1e-10)
        return kOvkFailed;
    // The weights now add up to 1, and each is repeated along its row, so all three outputs get
    // the same weighted sum. The default 1, 6, 3 turns 100, 200, 50 into 10 + 120 + 15 = 145.
    w /= s;
    OvkZMatrix3 m = OvkZMatrix3::FromRows(OvkZVector3(w.x, w.x, w.x), OvkZVector3(w.y, w.y, w.y),
                                          OvkZVector3(w.z, w.z, w.z));
    // Passing 1 for the gain and both ratios sets every gain to 1, so that earlier gains can't
    // tint the grey.
    const double one = 1.0;
    SetMatrix(&m, &one, &one, &one);
    return kOvkOk;
}

OvkZResult OvkZColorTransform::SetToned(const OvkZVector3* weights, const OvkZVector3* tone)
{
    // Also checks the weights, which makes the division by their sum below possible. If the tone
    // is refused later, the plain grey matrix set here remains.
    OvkZResult status = SetMonochrome(weights);
    if (status != kOvkOk)
        return status;
    OvkZVector3 w = weights ? *weights : OvkZVector3(1.0, 6.0, 3.0);
    w /= w.x + w.y + w.z;
    OvkZVector3 t = tone ? *tone : OvkZVector3(56.0, 146.0, 230.0);
    double s = t.x + t.y + t.z;
    if (s >= -1e-10 && s <= 1e-10)
        return kOvkFailed;
    // Brings the mean of the tone to 1, so it colours the grey without changing the average of the
    // channels. The default adds up to 432, giving factors of about 0.39, 1.01 and 1.60; a grey of
    // 100 becomes roughly 39, 101, 160.
    t = t * (3.0 / s);
    OvkZMatrix3 m = OvkZMatrix3::FromRows(t * w.x, t * w.y, t * w.z);
    const double one = 1.0;
    SetMatrix(&m, &one, &one, &one);
    return kOvkOk;
}

void OvkZColorTransform::SetInputMatrix(const OvkZMatrix3* matrix)
{
    FreeTables();
    m_inputMatrix = matrix ? *matrix : OvkZMatrix3::Identity();
    // A matrix that is given but equals the identity counts as inactive, the same as null.
    m_inputMatrixActive = matrix ? !m_inputMatrix.IsIdentity() : false;
}

void OvkZColorTransform::SetOutputMatrix(const OvkZMatrix3* matrix)
{
    FreeTables();
    m_outputMatrix = matrix ? *matrix : OvkZMatrix3::Identity();
    m_outputMatrixActive = matrix ? !m_outputMatrix.IsIdentity() : false;
}

OvkZResult OvkZColorTransform::SetMatrices(const OvkZMatrix3* input, const OvkZMatrix3* output)
{
    // With just one matrix given, the other becomes its inverse. If it can't be inverted, the
    // function returns before either setting changes. Two nulls reset both to the identity.
    if ((input != nullptr) != (output != nullptr)) {
        OvkZMatrix3 inverse;
        OvkZResult status = input ? input->Invert(&inverse) : output->Invert(&inverse);
        if (status != kOvkOk)
            return status;
        // Works on a copy, because the first setter would overwrite the second matrix if the
        // pointer led to a matrix of this object.
        OvkZMatrix3 given = input ? *input : *output;
        SetInputMatrix(input ? &given : &inverse);
        SetOutputMatrix(input ? &inverse : &given);
        return kOvkOk;
    }
    OvkZMatrix3 in = input ? *input : OvkZMatrix3::Identity();
    OvkZMatrix3 out = output ? *output : OvkZMatrix3::Identity();
    SetInputMatrix(input ? &in : nullptr);
    SetOutputMatrix(output ? &out : nullptr);
    return kOvkOk;
}

void OvkZColorTransform::SetCurveSetA(const OvkZRgbCurves* set)
{
    FreeTables();
    ovkz_color_transform::TakeCurves(set, &m_setA, &m_setAInUse);
}

void OvkZColorTransform::SetCurveSetB(const OvkZRgbCurves* set)
{
    FreeTables();
    ovkz_color_transform::TakeCurves(set, &m_setB, &m_setBInUse);
}

void OvkZColorTransform::SetCurveSetC(const OvkZRgbCurves* set)
{
    FreeTables();
    if (!set) {
        m_setC.RemoveAll();
        m_setCInUse = false;
        return;
    }
    // Takes the curves one by one, leaving out the levels held in the given set.
    for (int c = 0; c < 3; ++c)
        m_setC.curve[c] = set->curve[c];
    // Curve set C always takes the transform's own output normalisation.
    m_setC.SetLevels(m_maxLevel, m_outputScale, m_outputFactor2, m_outputFactor0, m_outputOverall);
    m_setCInUse = m_setC.HasCurves();
}

void OvkZColorTransform::SetOutputExponent(double exponent)
{
    FreeTables();
    m_outputExponent = exponent;
}

void OvkZColorTransform::ResetScale()
{
    m_outputExponent = 1.0;
    m_exponentFlag = false;
}

void OvkZColorTransform::UpdateColorMatrix()
{
    FreeTables();
    // Gain i scales row i, which is the contribution of input channel i to all outputs. The active
    // flag is judged on this product, so gains that cancel the matrix out also make it inactive.
    for (int i = 0; i < 3; ++i)
        m_gainedMatrix.row[i] = m_colorMatrix.row[i] * m_gain[i];
    m_colorMatrixActive = !m_gainedMatrix.IsIdentity();
}

void OvkZColorTransform::Combine(const OvkZColorTransform& other, OvkZColorTransform* result) const
{
    // c P = (c G_other) G_this: the other's gained matrix first.
    OvkZMatrix3 product = m_gainedMatrix * other.m_gainedMatrix;
    // The product is already computed at this point, so result may be this object or the other
    // one.
    if (result != this)
        *result = *this;
    else
        result->FreeTables();
    result->m_colorMatrix = product;
    // The product already contains the gains of both transforms; keeping the old ones would apply
    // them twice.
    result->m_gain[0] = result->m_gain[1] = result->m_gain[2] = 1.0;
    result->UpdateColorMatrix();
}

void OvkZColorTransform::FreeTables()
{
    // BuildTables returns at once while the tables are marked valid, so setters that change what
    // is baked call this first. Otherwise the old tables would stay in use.
    m_linear.Free();
    for (int c = 0; c < 3; ++c) {
        m_tableA[c].Free();
        m_tableB[c].Free();
        m_output[c].Free();
    }
    m_spare.Free();
    m_tablesValid = false;
}

int OvkZColorTransform::TableSizeFor(double maxLevel)
{
    // One entry for each level from 0 up to the rounded-up maximum: 255 gives 256 entries, and so
    // does 254.2. The small tolerance keeps an excess from rounding errors from adding an entry.
    // Negative values and NaN give 1 entry, and 65536 is the limit.
    double top = ceil(maxLevel - 1e-10);
    if (!(top >= 0.0))
        top = 0.0;
    if (top > 65535.0)
        top = 65535.0;
    return static_cast<int>(top) + 1;
}

void OvkZColorTransform::BuildTables()
{
    using namespace ovkz_color_transform;
    if (m_tablesValid)
        return;
    const int n = TableSizeFor(m_maxLevel);
    OvkZTypedBuffer<uint16_t>* tables[10] = {&m_linear,    &m_tableA[0], &m_tableA[1], &m_tableA[2], &m_tableB[0],
                                             &m_tableB[1], &m_tableB[2], &m_output[0], &m_output[1], &m_output[2]};
    for (OvkZTypedBuffer<uint16_t>* t : tables)
        if (!t->SetSize(n, 1)) {
            // No status is returned. After a failed allocation all tables are gone and
            // m_tablesValid stays false.
            FreeTables();
            return;
        }
    for (int i = 0; i < n; ++i) {
        // The same level goes into all three channels, so one pass samples each channel's curve.
        // Every stage starts from level i itself and not from the result of the stage before,
        // which keeps the tables independent.
        OvkZVector3 v(i, i, i), out;
        Linearize(v, &out);
        // One table is enough here, as Linearize treats the three channels alike.
        m_linear[i] = ToLevel(out.x);
        m_setA.Apply(v, &out);
        for (int c = 0; c < 3; ++c)
            m_tableA[c][i] = ToLevel(out[c]);
        ApplyCurveSetB(v, &out);
        for (int c = 0; c < 3; ++c)
            m_tableB[c][i] = ToLevel(out[c]);
        ToOutput(v, &out);
        for (int c = 0; c < 3; ++c)
            m_output[c][i] = ToLevel(out[c]);
    }
    // The matrices mix channels and can't be expressed as tables per channel, so they are baked as
    // coefficients.
    Bake(m_inputMatrix, m_fixedInput);
    Bake(m_gainedMatrix, m_fixedColor);
    Bake(m_outputMatrix, m_fixedOutput);
    m_tablesValid = true;
}

void OvkZColorTransform::Linearize(const OvkZVector3& in, OvkZVector3* out) const
{
    using namespace ovkz_color_transform;
    OvkZVector3 result;
    // ToOutput chooses its slope by the same rule from 1 / gamma. A gamma of 2 gives 1/16 here and
    // 16 there, so the two are reciprocal.
    double slope = m_gamma > 1.0 ? 1.0 / 16.0 : 16.0;
    for (int c = 0; c < 3; ++c) {
        // Clamping comes after the division, so a maximum level of 0 with input 0, which gives
        // NaN, ends up as 0.
        double t = Clamp(in[c] / m_maxLevel, 0.0, 1.0);
        double u = OvkGammaWithSlope(t, m_gamma, slope);
        result[c] = Clamp(m_inverseTone.Interpolate(u) * m_maxLevel, 0.0, m_maxLevel);
    }
    *out = result;
}

void OvkZColorTransform::ApplyCurveSetB(const OvkZVector3& in, OvkZVector3* out) const
{
    m_setB.Apply(in, out);
}

void OvkZColorTransform::ToOutput(const OvkZVector3& in, OvkZVector3* out) const
{
    using namespace ovkz_color_transform;
    OvkZVector3 w;
    double e = 1.0 / m_gamma;
    double slope = e > 1.0 ? 1.0 / 16.0 : 16.0;
    for (int c = 0; c < 3; ++c) {
        // Runs the steps of Linearize backwards: the tone curve first, then the inverse gamma. The
        // output exponent and curve set C follow as additions of this direction. The clamp keeps a
        // tone curve that overshoots within 0..1 before the powers.
        double t = Clamp(m_tone.Interpolate(in[c] / m_maxLevel), 0.0, 1.0);
        double u = OvkGammaWithSlope(t, e, slope);
        w[c] = pow(u, m_outputExponent) * m_maxLevel;
    }
    m_setC.Apply(w, out);
}

int OvkZStepColorToward(uint16_t current[3], const uint16_t target[3], int rate)
{
    // A return of 0 here means nothing was moved, not that the target has been reached.
    if (rate <= 0)
        return 0;
    bool moved = false;
    for (int c = 0; c < 3; ++c) {
        const int d = static_cast<int>(target[c]) - current[c];
        if (d == 0)
            continue;
        int step = d;
        // Moves by rate / 255 of the distance, rounded away from zero, so a channel that differs
        // moves by at least 1 and never passes the target. From 100 to 110 at rate 64 the step is
        // (640 + 254) / 255 = 3; the way down mirrors this with -3. A rate of 255 or more jumps
        // straight to the target.
        if (rate < 255)
            step = d > 0 ? (rate * d + 254) / 255 : -((254 - rate * d) / 255);
        current[c] = static_cast<uint16_t>(current[c] + step);
        moved = true;
    }
    return moved ? 3 : 0;
}
