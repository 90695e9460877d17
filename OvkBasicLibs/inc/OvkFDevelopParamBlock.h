#ifndef OVKFDEVELOPPARAMBLOCK_H
#define OVKFDEVELOPPARAMBLOCK_H
// The parameter block of the development pipeline (OvkFDevelop) and the
// records it carries for its stages: which stages the pipeline builds and the
// settings of each. The block lives only in memory and is never stored; its
// fields keep their order with native sizes (it holds owning pointers).
//
// Channel order everywhere: 0 blue, 1 green, 2 red. Samples of the pipeline
// are linear in the working range 0 .. 4087.
#include <stdint.h>

#include "OvkZColorTransform.h"
#include "OvkZPixelDefectList.h"

// Settings of the first raw stage (OvkFDevelopTMC): 272 bytes, version 1.
struct OvkFDevelopTMCParams {
    int32_t tmcMode = 3;             // 0 row above, 1 row below, 2 left, 3 right, 4 green balance
    int32_t tmcCoefficient = 0;      // above 0 switches the stage on; weight in 1/256
    int32_t tmcBlueCoefficient = 0;  // mode 4, weight in 1/16384
    int32_t tmcRedCoefficient = 0;   // mode 4, weight in 1/16384
    uint8_t reserved[256] = {};
};
static_assert(sizeof(OvkFDevelopTMCParams) == 272, "the TMC record is 272 bytes");

// One point of a radial shading curve.
struct OvkFDevelopShadingPoint {
    double radius;  // fraction of the half diagonal, 0 .. 1
    double gain;
};

// Settings of the radial shading stage (OvkFDevelopST): 3,360 bytes,
// version 1. A channel is corrected when its count is above 1.
struct OvkFDevelopSTParams {
    enum { kMaxPoints = 64 };
    double shadingCentreX = -100000.0;  // not above -100000: the picture's centre
    double shadingCentreY = -100000.0;
    int32_t shadingCountB = 0;  // points in use, 0 .. 64
    int32_t shadingCountG = 0;
    int32_t shadingCountR = 0;
    OvkFDevelopShadingPoint shadingPointsB[kMaxPoints] = {};
    OvkFDevelopShadingPoint shadingPointsG[kMaxPoints] = {};
    OvkFDevelopShadingPoint shadingPointsR[kMaxPoints] = {};
    uint8_t reserved[256] = {};

    // Counts and point arrays by channel (0 blue, 1 green, 2 red).
    int32_t& Count(int channel) { return channel == 0 ? shadingCountB : channel == 1 ? shadingCountG : shadingCountR; }
    OvkFDevelopShadingPoint* Points(int channel)
    {
        return channel == 0 ? shadingPointsB : channel == 1 ? shadingPointsG : shadingPointsR;
    }
};
static_assert(sizeof(OvkFDevelopSTParams) == 3360, "the shading record is 3,360 bytes");

// Settings of the red and blue rescaling stage (OvkFDevelopRS): 272 bytes,
// version 1. The pipeline's PreScan reads the two factors back from it.
struct OvkFDevelopRSParams {
    double redScale = 1.0;
    double blueScale = 1.0;
    uint8_t reserved[256] = {};
};
static_assert(sizeof(OvkFDevelopRSParams) == 272, "the rescaling record is 272 bytes");

// The shooting record a raw source fills for the calibration stage: 160
// bytes, texts zero-terminated.
struct OvkFDevelopShotInfo {
    char text1[11];
    char text2[12];
    char text3[12];
    char text4[21];
    uint8_t sensitivityCode;  // sensitivity step in thirds of a stop
    double exposureTime;      // seconds
    double redGain;
    double blueGain;
    double greenLevel;
    uint8_t curveCode;
    uint8_t code2;
    uint8_t code3;
    double value1;
    double value2;
    double value3;
    double value4;
    char text5[16];
    char text6[7];
};
static_assert(sizeof(OvkFDevelopShotInfo) == 160, "the shooting record is 160 bytes");

// The calibration block of the sensor calibration stage; the pipeline only
// hands it on by pointer.
struct OvkFDevelopDefectParamBlock;

// A point of the level tables' point lists (x in 0 .. 4087 before scaling).
struct OvkFDevelopLevelPoint {
    int32_t x;
    int32_t y;
};

// The block. Constructed with the defaults (those of SetDefaultParamBlock);
// copies are deep (OvkFDevelop::CopyParamBlock reports a copy that cannot
// be had). Ranges the pipeline relies on are held by the pipeline itself:
// pointCount is taken in 0 .. 32, matrixCount in 0 .. 16, refinePasses in
// 0 .. 5, and a reduction below 1 is refused.
struct OvkFDevelopParamBlock {
    enum { kVersion = 1, kMaxLevelPoints = 32, kMaxMatrices = 16, kCurveSize = 4088 };

    // Level curves of the three channels (curve[0] blue): when any has more
    // than one point the level tables come from them, else from the point
    // lists. The five doubles are carried along, not read by the pipeline.
    OvkZRgbCurves curves;
    double gainRed = 1.0;   // curve path: gain of channel 2
    double gainBlue = 1.0;  // curve path: gain of channel 0
    double gainOverall = 1.0;
    int32_t blackB = 0, blackG = 0, blackR = 0;  // point-list path: levels below give 0
    // Point-list path: the input level of a point x of 4087.
    int32_t pointScaleB = 65535, pointScaleG = 65535, pointScaleR = 65535;
    int32_t pointCount = 0;  // points used of each list, 0 .. 32
    OvkFDevelopLevelPoint pointsB[kMaxLevelPoints] = {};
    OvkFDevelopLevelPoint pointsG[kMaxLevelPoints] = {};
    OvkFDevelopLevelPoint pointsR[kMaxLevelPoints] = {};
    // White clip levels: when all three are above 0 the tables are clipped
    // at the smallest of table0[whiteB], table1[whiteG], table2[whiteR],
    // else at 4087. whiteB also normalises the curve path and scales the
    // 8-bit CFA view.
    int32_t whiteB = 0, whiteG = 0, whiteR = 0;
    OvkFDevelopTMCParams tmcParams;
    OvkZPixelDefectList defectList;  // a non-empty list builds OvkFDevelopDefectOVK (without calibration)
    OvkFDevelopSTParams shadingParams;
    double redScale = 1.0;  // outside 1 +- 1e-10 either builds OvkFDevelopRS
    double blueScale = 1.0;
    int32_t preSharpStrength = 30;  // above 0: OvkFSharp before the demosaic step
    int32_t demosaicMethod = 0;     // 0 RD, 3 NN, 4 SP0, any other BL
    int32_t demosaicThreshold = 100;
    uint8_t rdRatioMode = 0;
    int32_t sp0FlatThreshold = 200;
    int32_t sp0ImpulseLimit = 0;
    int32_t refinePasses = 0;  // OvkFDevelopRefine passes; above 5 gives 5
    int32_t nrLevel = 3;       // not 0: OvkFDevelopNR
    uint8_t olNoiseCut = 0;    // not 0: OvkFDevelopOLNoiseCut
    int32_t matrixCount = 0;   // 0 none, 1 one matrix, 2 .. 16 chosen per pixel by the selectors
    // Colour matrices: [i][j] is the share of input channel i in output
    // channel j (a pixel is a row vector times the matrix).
    double colorMatrices[kMaxMatrices][3][3] = {};
    // Selectors (the inverses of each hue sector's reference matrix), same storage.
    double inverseMatrices[kMaxMatrices][3][3] = {};
    uint8_t colorConvert = 0;                                  // not 0: OvkFDevelopCC
    int32_t sharpParams[9] = {0, 9, -1, 112, 0, 0, 0, -1, 0};  // final sharpening
    uint8_t sharpOnLuma = 1;                                   // final sharpening on luma and colour differences
    int32_t noiseCutLevel = 0;  // above 0: OvkFNoiseCut, with the next four its first five fields
    int32_t noiseCut2 = 30;
    int32_t noiseCut3 = 128;
    int32_t noiseCut4 = 255;
    int32_t noiseCut5 = 30;
    uint8_t dgcOn = 0;  // not 0: OvkFDevelopDGC then OvkFDevelopAVGC
    int32_t dgcParam = 0;
    uint16_t outCurves[3][kCurveSize] = {};  // output curves, applied when outCurvesOn
    uint8_t outCurvesOn = 0;
    double gammaB = 1.8, gammaG = 1.8, gammaR = 1.8;  // output gammas (tables with exponent 1 / gamma)
    uint8_t highlightSoftClip = 1;                    // compress samples above 4087 before the output
    double preGamma = 1.0;                            // outside 1 +- 1e-10: power tables before the demosaic step
    double postGamma = 1.0;                           // outside 1 +- 1e-10: power tables in the colour-matrix step
    int32_t reduction = 1;                            // n: each output pixel from an n x n block of raw samples
    // 0 developed rows, 1 CFA view, 2 direction view, 3 noise-reduction
    // marks, 5 DGC gain view, 6 reduced CFA rows; anything else delivers nothing.
    int32_t outputMode = 0;
    uint8_t reserved[256] = {};

    // Point list and scale by channel.
    OvkFDevelopLevelPoint* Points(int channel) { return channel == 0 ? pointsB : channel == 1 ? pointsG : pointsR; }
    const OvkFDevelopLevelPoint* Points(int channel) const
    {
        return channel == 0 ? pointsB : channel == 1 ? pointsG : pointsR;
    }
    // Matrix i of colorMatrices (or inverseMatrices) as a matrix, and back.
    OvkZMatrix3 GetMatrix(int i) const { return ToMatrix(colorMatrices[i]); }
    void SetMatrix(int i, const OvkZMatrix3& m) { FromMatrix(m, colorMatrices[i]); }
    OvkZMatrix3 GetSelector(int i) const { return ToMatrix(inverseMatrices[i]); }
    static OvkZMatrix3 ToMatrix(const double (&m)[3][3]);
    static void FromMatrix(const OvkZMatrix3& m, double (&out)[3][3]);
};

#endif
