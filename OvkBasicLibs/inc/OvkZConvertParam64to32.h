#ifndef OVKZCONVERTPARAM64TO32_H
#define OVKZCONVERTPARAM64TO32_H
// The description of a conversion of 16-bit pixels (four 16-bit channels)
// into 8-bit pixels: input curves, a 3 x 3 colour matrix, output curves and
// an alpha curve, each curve a range mapping with an optional gamma table.
#include <stdint.h>

#include "OvkZColorTransform.h"
#include "OvkZError.h"
#include "OvkZPixel.h"

// One tone curve: values of the input range map onto the output range,
// straight or through a table of the gamma power. Owns its table when
// ownsTable is set; copies take their own table.
struct OvkZCurveTable {
    OvkZCurveTable() { }
    OvkZCurveTable(const OvkZCurveTable& other);
    OvkZCurveTable& operator=(const OvkZCurveTable& other);
    ~OvkZCurveTable();

    // Sets the ranges and the gamma; a gamma of exactly 1.0 maps straight and
    // keeps no table, any other gamma builds a table of tableSize entries.
    // -10003 when the table cannot be allocated and -10002 for a table of
    // fewer than 2 entries; the old table then stays (the ranges are new).
    [[nodiscard]] OvkZResult SetParameters(double gammaValue, double inMin, double inMax, double outMin, double outMax,
                                           int32_t size);
    // The value through the curve; an inactive curve only clamps to the
    // output range.
    double Map(double value) const;

    bool active = false;        // the curve does more than clamp
    int32_t tableSize = 0;      // 0 without a table
    uint16_t* table = nullptr;  // owned when ownsTable is set
    bool ownsTable = false;
    double gamma = 1.0;
    double inputMin = 0.0, inputMax = 0.0;
    double outputMin = 0.0, outputMax = 0.0;
    double inputSpan = 0.0;   // inputMax - inputMin
    double outputSpan = 0.0;  // outputMax - outputMin
    double indexScale = 0.0;  // (tableSize - 1) / inputSpan
    double tableScale = 0.0;  // outputSpan / 65535
    double slope = 0.0;       // outputSpan / inputSpan

private:
    void FreeTable();
};

// The whole mapping. Owns its curves; whoever keeps a description keeps its
// own clone. Channels are numbered in buffer order, 3 is alpha.
struct OvkZConvertParam64to32 {
    OvkZConvertParam64to32();
    OvkZConvertParam64to32(const OvkZConvertParam64to32& other);  // deep: curves and tables copied
    OvkZConvertParam64to32& operator=(const OvkZConvertParam64to32& other);
    ~OvkZConvertParam64to32();

    // A heap copy, null when memory is short.
    OvkZConvertParam64to32* Clone() const;

    // Switches the input curves on in the one-curve mode and sets input curve
    // 0 (made when missing) with 65,536 table entries.
    [[nodiscard]] OvkZResult SetInputCurve(double gammaValue, double inMin, double inMax, double outMin, double outMax);
    // Switches the alpha curve on and sets it straight (gamma 1.0).
    [[nodiscard]] OvkZResult SetAlphaCurve(double inMin, double inMax, double outMin, double outMax);
    // The curve in a slot, made (identity over 0 .. 65535) when missing; null
    // when memory is short. Slots 0 to 2.
    OvkZCurveTable* EnsureInputCurve(int index);
    OvkZCurveTable* EnsureOutputCurve(int index);
    OvkZCurveTable* EnsureAlphaCurve();

    // Input curves, matrix, output curves and alpha curve, in that order.
    void Apply(const double in[4], double out[4]) const;
    // One 16-bit pixel to an 8-bit one: each result below 0 gives 0, above
    // 255 gives 255, otherwise it is truncated.
    OvkZPixel32 ConvertPixel(const uint16_t src[4]) const;
    // count pixels in order; answers 0.
    int ConvertRow(uint8_t* dst, const uint16_t* src, int count) const;

    bool inputCurvesOn = false;
    bool oneInputCurve = true;            // input curve 0 serves all three colour channels
    OvkZCurveTable* inputCurves[3] = {};  // owned
    bool outputCurvesOn = false;
    bool oneOutputCurve = true;
    OvkZCurveTable* outputCurves[3] = {};  // owned
    bool alphaCurveOn = false;
    OvkZCurveTable* alphaCurve = nullptr;  // owned
    bool matrixOn = false;
    OvkZMatrix3 matrix;  // element (3 j + i) is row[j][i]; colour as a row vector times it

private:
    void FreeCurves();
    bool CopyCurvesFrom(const OvkZConvertParam64to32& other);
};

#endif
