#ifndef OVKZCOLORTRANSFORM_H
#define OVKZCOLORTRANSFORM_H
// Small linear algebra in doubles, three-channel curve sets and the colour
// transform: the description of a colour pipeline for 16-bit (or narrower)
// three-channel pixels that bakes itself into 16-bit tables and 10-bit
// fixed-point matrices for the row loops of the raw development, the engine
// and the metadata colour code.
//
// Channels are indexed 0, 1, 2: blue, green, red in the library's pixels. A
// colour is a row vector c, transformed as c M: output channel j is
// c0 M[0][j] + c1 M[1][j] + c2 M[2][j].
#include <stdint.h>

#include "OvkZCurve.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"

struct OvkZVector3 {
    double x = 0.0, y = 0.0, z = 0.0;

    OvkZVector3() { }
    OvkZVector3(double a, double b, double c) : x(a), y(b), z(c) { }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    OvkZVector3 operator-(const OvkZVector3& o) const { return OvkZVector3(x - o.x, y - o.y, z - o.z); }
    OvkZVector3 operator*(double f) const { return OvkZVector3(x * f, y * f, z * f); }
    // Divides each component; answers the result.
    OvkZVector3 operator/=(double f);
    double Length() const;
    // |this - other| below 1e-10 |this|; a zero vector is near nothing.
    bool IsNear(const OvkZVector3& other) const;
};

struct OvkZVector2 {
    double x = 0.0, y = 0.0;

    OvkZVector2() { }
    OvkZVector2(double a, double b) : x(a), y(b) { }
    OvkZVector2 operator*(double f) const { return OvkZVector2(x * f, y * f); }
};

struct OvkZMatrix3 {
    OvkZVector3 row[3];  // row i is the image of unit colour i

    OvkZMatrix3() { }
    static OvkZMatrix3 FromRows(const OvkZVector3& r0, const OvkZVector3& r1, const OvkZVector3& r2);
    static const OvkZMatrix3& Identity();
    static const OvkZMatrix3& Zero();

    double Determinant() const;                              // rule of Sarrus
    OvkZVector3 MultiplyVector(const OvkZVector3& c) const;  // c M
    // A point as the row vector (x, y, 1) times this matrix (the translation
    // in the last row): x' = m0 x + m3 y + m6, y' = m1 x + m4 y + m7.
    void TransformPoint(OvkZPointW* out, const OvkZPointW& p) const;
    OvkZMatrix3 operator*(double f) const;
    OvkZVector3 operator*(const OvkZVector3& c) const { return MultiplyVector(c); }
    // The product P with c P = (c B) A for this matrix A: B first, then A.
    OvkZMatrix3 operator*(const OvkZMatrix3& b) const;
    OvkZMatrix3& operator*=(const OvkZMatrix3& b);
    // The usual row-by-column product (this next): a colour times it is the
    // colour times this matrix, then times next.
    OvkZMatrix3 Then(const OvkZMatrix3& next) const { return next * *this; }
    // The inverse by Cramer's rule; -10101 (nothing written) for a
    // determinant of exactly 0.
    [[nodiscard]] OvkZResult Invert(OvkZMatrix3* out) const;
    // Every row within 1e-10 (relative to the row's length) of the unit row.
    bool IsIdentity() const;
};

// p = t^e, l = t s; the larger for e > 1, else the smaller. With s = 1/16
// (e > 1) or 16 (otherwise) it gives a straight segment near black.
double OvkGammaWithSlope(double t, double exponent, double slope);

// Three curves over a normalised domain with their level normalisation.
class OvkZRgbCurves {
public:
    OvkZRgbCurves() = default;

    // Each channel through its curve, scaled by S = overall x max x scale /
    // 100 (and the channel factor for channels 0 and 2). Empty curves pass
    // values through.
    void Apply(const OvkZVector3& in, OvkZVector3* out) const;
    // Points in level units, normalised so the brightest point of each
    // channel lies on the diagonal. 0, -1 when a channel has no points or
    // cannot be normalised (a brightest point at 0 or a zero scale), or a
    // curve's own status; channels are set in order 0, 1, 2 and the first
    // failure stops.
    [[nodiscard]] OvkZResult SetFromPoints(const OvkZPointW* points0, int count0, const OvkZPointW* points1, int count1,
                                           const OvkZPointW* points2, int count2);
    // result curve c = this curve c after the other's; levels from this set.
    OvkZResult Compose(const OvkZRgbCurves& other, OvkZRgbCurves* result) const;
    void RemoveAll();
    void SetLevels(double maxLevel, double scale, double factor2, double factor0, double overall);
    // Any curve with more than one point.
    bool HasCurves() const;

    OvkZCurvePoints curve[3];
    double scale = 100.0;  // a percentage
    double maxLevel = 65535.0;
    double factor2 = 1.0;  // channel 2
    double factor0 = 1.0;  // channel 0
    double overall = 1.0;
};

// The colour pipeline: input tone and gamma, input matrix, colour matrix with
// per-channel gains, curve sets A, B and C, output gamma and exponent, output
// matrix. Every setter but ResetScale drops the baked tables; BuildTables
// bakes them again. Owned and used by one thread at a time.
class OvkZColorTransform {
public:
    OvkZColorTransform();
    OvkZColorTransform(const OvkZColorTransform& other);  // settings only, no tables
    OvkZColorTransform& operator=(const OvkZColorTransform& other);
    ~OvkZColorTransform();

    void Reset();

    // Input side: gamma, max level, tone curve (null clears), and the output
    // normalisation (scale and factors) that curve sets A, B and C take too.
    void SetInput(double gamma, double maxLevel, const OvkZCurvePoints* tone, double scale, double factor2,
                  double factor0, double overall);
    void SetMaxValue(double maxLevel);
    void SetGamma(const double* gamma);  // null keeps the gamma
    void SetToneCurve(const OvkZCurvePoints* tone);
    // The same with the tone's inverse made beforehand (SetInverse of the
    // very curve), for readers that set one of a few fixed curves per file.
    void SetToneCurve(const OvkZCurvePoints& tone, const OvkZCurvePoints& inverse);
    void ClearToneCurve();

    // Any argument may be null. gain1 rescales gains 0 and 2 with it; the
    // ratios set gains 2 and 0 relative to gain 1.
    void SetMatrix(const OvkZMatrix3* matrix, const double* ratio2, const double* ratio0, const double* gain1);
    // a, b, c are the red, green and blue gains; normalising makes 0.3 red +
    // 0.6 green + 0.1 blue equal the level. -1 (nothing changed) when
    // normalising gains that sum to zero.
    OvkZResult SetChannelGains(double a, double b, double c, double level, bool normalise);
    void ResetMatrices();
    // Weights (null: 1, 6, 3) of the luminance written into every channel.
    OvkZResult SetMonochrome(const OvkZVector3* weights);
    // The luminance times a tone (null: 56, 146, 230, a sepia) per channel.
    OvkZResult SetToned(const OvkZVector3* weights, const OvkZVector3* tone);
    void SetInputMatrix(const OvkZMatrix3* matrix);
    void SetOutputMatrix(const OvkZMatrix3* matrix);
    void ResetInputMatrix() { SetInputMatrix(nullptr); }
    void ResetOutputMatrix() { SetOutputMatrix(nullptr); }
    // With exactly one given, the other is its inverse (-10101 and nothing
    // changed for a singular one).
    [[nodiscard]] OvkZResult SetMatrices(const OvkZMatrix3* input, const OvkZMatrix3* output);

    // Curve sets A and B are copied whole (levels included); C takes the
    // transform's output scale, max level and factors. Null clears a set.
    void SetCurveSetA(const OvkZRgbCurves* set);
    void SetCurveSetB(const OvkZRgbCurves* set);
    void SetCurveSetC(const OvkZRgbCurves* set);
    void ClearCurveSetA() { SetCurveSetA(nullptr); }
    void ClearCurveSetB() { SetCurveSetB(nullptr); }
    void ClearCurveSetC() { SetCurveSetC(nullptr); }

    void SetOutputExponent(double exponent);
    void ResetScale();  // output exponent 1.0, exponent flag false; keeps the tables
    void UpdateColorMatrix();

    // A copy of this transform whose colour matrix applies the other's
    // gained matrix first and then this one's, with gains 1.0.
    void Combine(const OvkZColorTransform& other, OvkZColorTransform* result) const;

    // Bakes the tables when they are not valid; after an allocation failure
    // every table is empty and the tables stay invalid.
    void BuildTables();
    void FreeTables();

    // The stages that the tables hold, in doubles.
    void Linearize(const OvkZVector3& in, OvkZVector3* out) const;
    void ApplyCurveSetB(const OvkZVector3& in, OvkZVector3* out) const;
    void ToOutput(const OvkZVector3& in, OvkZVector3* out) const;

    // Tables (valid after BuildTables): N entries indexed by input level.
    bool AreTablesValid() const { return m_tablesValid; }
    int GetTableSize() const { return m_linear.GetCount(); }
    static int TableSizeFor(double maxLevel);
    const uint16_t* GetLinearTable() const { return m_linear.GetData(); }
    const uint16_t* GetCurveTableA(int c) const { return m_tableA[c].GetData(); }
    const uint16_t* GetCurveTableB(int c) const { return m_tableB[c].GetData(); }
    const uint16_t* GetOutputTable(int c) const { return m_output[c].GetData(); }
    // Nine values each: the coefficients of output channel 0, then 1, then 2,
    // times 1,024; output j = (c0 F[3j] + c1 F[3j+1] + c2 F[3j+2]) / 1024.
    const int32_t* GetFixedInputMatrix() const { return m_fixedInput; }
    const int32_t* GetFixedColorMatrix() const { return m_fixedColor; }
    const int32_t* GetFixedOutputMatrix() const { return m_fixedOutput; }

    const OvkZMatrix3& GetColorMatrix() const { return m_colorMatrix; }
    const OvkZMatrix3& GetGainedMatrix() const { return m_gainedMatrix; }
    const OvkZMatrix3& GetInputMatrix() const { return m_inputMatrix; }
    const OvkZMatrix3& GetOutputMatrix() const { return m_outputMatrix; }
    double GetGain(int c) const { return m_gain[c]; }
    bool IsColorMatrixActive() const { return m_colorMatrixActive; }
    bool IsInputMatrixActive() const { return m_inputMatrixActive; }
    bool IsOutputMatrixActive() const { return m_outputMatrixActive; }
    double GetMaxValue() const { return m_maxLevel; }
    double GetGamma() const { return m_gamma; }
    double GetOutputExponent() const { return m_outputExponent; }
    bool GetExponentFlag() const { return m_exponentFlag; }
    void SetExponentFlag(bool on) { m_exponentFlag = on; }
    bool GetHighlightFlag() const { return m_highlight; }
    void SetHighlightFlag(bool on) { m_highlight = on; }  // read by the engine's output stage
    const OvkZCurvePoints& GetToneCurve() const { return m_tone; }
    const OvkZCurvePoints& GetInverseToneCurve() const { return m_inverseTone; }
    const OvkZRgbCurves& GetCurveSetA() const { return m_setA; }
    const OvkZRgbCurves& GetCurveSetB() const { return m_setB; }
    const OvkZRgbCurves& GetCurveSetC() const { return m_setC; }
    bool IsCurveSetAInUse() const { return m_setAInUse; }
    bool IsCurveSetBInUse() const { return m_setBInUse; }
    bool IsCurveSetCInUse() const { return m_setCInUse; }

private:
    void CopySettings(const OvkZColorTransform& other);
    void RebuildInverseTone();

    OvkZMatrix3 m_colorMatrix = OvkZMatrix3::Identity();
    double m_gain[3] = {1.0, 1.0, 1.0};
    bool m_colorMatrixActive = false;
    OvkZMatrix3 m_gainedMatrix = OvkZMatrix3::Identity();
    bool m_setAInUse = false;
    OvkZRgbCurves m_setA;
    bool m_setBInUse = false;
    OvkZRgbCurves m_setB;
    bool m_exponentFlag = false;
    double m_outputExponent = 1.0;
    bool m_setCInUse = false;
    OvkZRgbCurves m_setC;
    double m_maxLevel = 255.0;
    double m_gamma = 1.0;
    bool m_highlight = false;
    OvkZCurvePoints m_tone;
    OvkZCurvePoints m_inverseTone;
    bool m_inputMatrixActive = false;
    OvkZMatrix3 m_inputMatrix = OvkZMatrix3::Identity();
    bool m_outputMatrixActive = false;
    OvkZMatrix3 m_outputMatrix = OvkZMatrix3::Identity();
    double m_outputScale = 100.0;
    double m_outputFactor2 = 1.0;
    double m_outputFactor0 = 1.0;
    double m_outputOverall = 1.0;
    bool m_tablesValid = false;
    OvkZTypedBuffer<uint16_t> m_linear;
    OvkZTypedBuffer<uint16_t> m_tableA[3];
    int32_t m_fixedInput[9] = {};
    int32_t m_fixedColor[9] = {};
    OvkZTypedBuffer<uint16_t> m_tableB[3];
    int32_t m_fixedOutput[9] = {};
    OvkZTypedBuffer<uint16_t> m_output[3];
    OvkZTypedBuffer<uint16_t> m_spare;  // left empty by this class; freed with the others
};

// One step of three 16-bit colour values toward a target at a rate of
// 0 .. 255 (the share of the remaining difference, in 255ths, rounded away
// from zero so that any rate above 0 moves): rate 0 changes nothing, 255
// reaches the target. A rate outside 0 .. 255 is taken as the nearer end.
// Answers 3 when any value moved, else 0.
int OvkZStepColorToward(uint16_t current[3], const uint16_t target[3], int rate);

#endif
