#ifndef OVKRAWDEVELOPPARAMS_H
#define OVKRAWDEVELOPPARAMS_H
// The user's raw development settings and how they overlay the develop
// parameter block that a raw kind's preset or a raw source's camera set-up
// has filled. Most settings come as a setting code (0 off, 1 keep the kind's
// value, 2 use the given value, 3 combine both; per field below) and a value.
//
// A plain value type: copies take their own curve points and tables. One
// caller at a time.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkFDevelopParamBlock.h"
#include "OvkZColorTransform.h"
#include "OvkZCurve.h"

class OvkRawDevelopParams {
public:
    enum { kTableSize = 4088 };

    OvkRawDevelopParams() = default;
    // Copies take their own curve points and tables.
    OvkRawDevelopParams(const OvkRawDevelopParams& other) = default;
    OvkRawDevelopParams& operator=(const OvkRawDevelopParams& other) = default;
    ~OvkRawDevelopParams() = default;

    // Setters answer 0 unless said otherwise; a null pointer argument is a
    // value not given. Each setter first resets the values it owns.

    // setting 0 off, 1 the kind's, 2 the given mode and coefficients (mode,
    // coefficient and red coefficient become 2, 0, 0 unless setting 2 gives them).
    OvkZResult SetTmc(int setting, const int* mode, const int* coefficient, const int* redCoefficient);
    // 0: no shading (strength 1, no curves); 1: the kind's points scaled by
    // strength (default 1); 2: the curves (radius fraction, gain; blue,
    // green, red) copied as given, scaled by strength; any other setting is
    // stored as 0. -1 when a curve cannot be copied (the setting stays).
    OvkZResult SetShading(int setting, const double* strength, const OvkZCurvePoints* curveB,
                          const OvkZCurvePoints* curveG, const OvkZCurvePoints* curveR);
    int GetShading(double* strength, OvkZCurvePoints* curveB, OvkZCurvePoints* curveG, OvkZCurvePoints* curveR) const;
    // 0-5 bilinear with that many refine passes, 10 nearest neighbour, 100
    // and 101 RD, 200 and 201 SP0 (101 and 201 with their values; without
    // them they fall back to 100 and 200); other values keep the kind's.
    OvkZResult SetDemosaic(int setting, const int* param, const uint8_t* flag, const int* dirParam, int param2);
    OvkZResult SetNoiseReduction(int setting);
    // 1 camera, 2 the given gains instead, 3 the camera's times the given, 6
    // a colour temperature (stored only); 1000 becomes 3 after 1 or 3, else 2.
    OvkZResult SetWhiteBalance(int mode, const double* redGain, const double* blueGain, const double* temperature);
    int GetWhiteBalance(double* redGain, double* blueGain, double* temperature) const;
    // 2 the given gain instead of the kind's, 3 times the kind's.
    OvkZResult SetExposure(int setting, const double* gain);
    int GetExposure(double* gain) const;
    // 0 automatic, 1 the kind's, 2 the user matrix, 100-199 the kind's times
    // the user matrix (101-199 take a given matrix); 11 and 102 also ask for
    // the kind's alternative matrix. Gamma: the given one, else 2.2, or 1.0
    // for mode 0.
    OvkZResult SetColorMatrix(int mode, const OvkZMatrix3* matrix, const double* gamma);
    int GetColorMatrix(OvkZMatrix3* matrix, double* gamma) const;
    // Settings 2 and 101 refuse a negative value with -1 (nothing changed).
    OvkZResult SetSaturation(int setting, int value);
    int GetSaturation(int* value) const;
    // setting, strength, size, values 3 to 7, flag, values 8 and 9.
    OvkZResult SetSharpen(int setting, const int* strength, const int* size, const int* value3, const int* value4,
                          const int* value5, const int* value6, const int* value7, const uint8_t* flag,
                          const int* value8, const int* value9);
    int GetSharpen(int* strength, int* size, int* value3, int* value4, int* value5, int* value6, int* value7,
                   uint8_t* flag) const;
    OvkZResult SetOLNoiseCut(uint8_t on);
    // Tone tables (index and value on 0 .. 4087) and how they meet the kind's
    // output tables. Modes 10000-10999, 11000-11999, 20001 and 20002 build
    // the tables from count samples of each array scaled by maximum: count
    // 4087 scales 4088 samples directly, count below 2 makes the mode 20000
    // (tables kept), any other count interpolates. -1 for a maximum of 0,
    // missing arrays or memory (the mode is stored, the tables stay).
    OvkZResult SetCurveTables(int mode, const uint16_t* t1, const uint16_t* t2, const uint16_t* t3, uint16_t maximum,
                              int count);
    // Copies the tables into the non-null 4088-entry arrays; answers the mode.
    int GetCurveTables(uint16_t* t1, uint16_t* t2, uint16_t* t3) const;
    OvkZResult SetReduction(int reduction);
    OvkZResult SetCalibrationSwitch1(int on);
    OvkZResult SetCalibrationSwitch2(int on);

    // Overlays these settings on a block filled for the raw kind. Always 0
    // (-1 for a null block). Shading curves longer than the block's 64
    // points give their first 64.
    OvkZResult FillDevelopBlock(OvkFDevelopParamBlock* block) const;

    // White-balance modes that take gains and apply them as mode 3 does
    // (3, 5 and the odd modes 11 to 25).
    static bool IsGainMode(int mode);

    // Fields in order; public for the raw sources' camera set-ups, which
    // copy a set and adjust it.
    int tmcSetting = 1;
    int tmcMode = 0;
    int tmcCoefficient = 0;
    int tmcRedCoefficient = 0;
    int shadingSetting = 0;
    double shadingStrength = 0.0;
    OvkZCurvePoints shadingCurveB;
    OvkZCurvePoints shadingCurveG;
    OvkZCurvePoints shadingCurveR;
    int demosaicSetting = 1000;
    int nrSetting = 1000;
    int demosaicParam = 100;
    int sp0DirParam = 150;
    int noiseCutColourLevel = 30;
    uint8_t rdFlag = 0;
    int wbMode = 1;
    double wbGainRed = 1.0;
    double wbGainBlue = 1.0;
    double colorTemperature = 5500.0;
    int exposureSetting = 1;
    double exposureGain = 1.0;
    int colorMatrixMode = 1;
    double userMatrix[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double gamma = 2.2;
    OvkZRgbCurves levelRecord;  // handed to the block when a curve has two or more points
    int saturationSetting = 0;
    int saturation = 100;
    int sharpenSetting = 1;
    int sharpenValues[9] = {0, 0, 32, 112, 128, 64, 200, -1, 0};
    uint8_t sharpenFlag = 0;
    uint8_t olNoiseCut = 0;
    int noiseCutSetting = 0;
    int noiseCutStrength = 0;
    int sp0Param2 = 0;
    int noiseCutFarDivisor = 128;
    int noiseCut2Setting = 1;  // keeps the kind's fourth and fifth noise-cut values
    int noiseCutIsolatedStrength = 0;
    int noiseCutIsolatedLevel = 30;
    int dgcSetting = 1;
    int dgcParam = 0;
    int curveMode = 999;
    uint16_t curveTables[3][kTableSize] = {};
    int highlightSetting = 0;
    int reduction = 1;
    int calibrationSwitch1 = 0;
    int calibrationSwitch2 = 0;
    int outputMode = 0;  // 0-3 to the block; 100 delivers a .pef file's JPEG picture
};

#endif
