#ifndef OVKFDEVELOPDEFECT_H
#define OVKFDEVELOPDEFECT_H
// Sensor calibration: the calibration block measured from one kind of sensor
// (three readout zones split at two seam columns, zone gains, defective
// pixels, a flat-field gain map, six dark frames, seam profiles), the scan
// that measures it from calibration shots, and the development stage that
// corrects raw rows with it.
//
// Rows are 48-bit raw rows (the raw sample in all three channels). The colour
// code of a pixel follows OvkFDevelopCfa (0 blue, 1 and 2 green, 3 red); the
// stage and the scan count rows from 0 at the top of what they pull.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkFDevelopParamBlock.h"
#include "OvkZObject.h"

// One defective pixel: its position and its sample as a percentage of its
// zone's mean.
struct OvkFDevelopDefectEntry {
    int32_t column;
    int32_t row;
    int32_t ratio;
};

// The shooting conditions of one dark frame.
struct OvkFDevelopDarkCapture {
    uint8_t sensitivityCode;  // thirds of a stop
    double exposureTime;      // seconds
};

// The calibration block: in memory only, passed by pointer (about 84 MiB,
// nearly all of it the pixel map). Fields keep their order with native sizes;
// the unused tail is sized so the whole block is kSize bytes. Cleared and
// given its defaults by OvkFDevelopDefect::GetDefaultParameter, never by a
// constructor (a block is allocated raw and then filled).
struct OvkFDevelopDefectParamBlock {
    enum {
        kVersion = 1,
        kSize = 88577088,
        kZones = 3,
        kCodes = 4,
        kMaxDefects = 27000,
        kDarkCaptures = 6,
        kSeamCaptures = 3,
        kSeamPositions = 7,  // seam - 3 .. seam + 3
        kMaxRows = 2048,     // the rows of pixelMap and seamProfiles
        kMaxColumns = 3072,  // the columns of pixelMap
        kMapValues = 7       // the flat-field gain, then dark captures 1 .. 6
    };

    int32_t zoneMeans[kZones][kCodes];  // mode 0
    int32_t seamColumn1;                // first column of zone 2
    int32_t seamColumn2;                // first column of zone 3
    int32_t zoneRect1[4];               // left, top, right, bottom (exclusive)
    int32_t zoneRect2[4];
    int32_t zoneRect3[4];
    int32_t scanLeft, scanTop, scanRight, scanBottom;  // modes 0 and 1 (right, bottom exclusive)
    int32_t detectThreshold;                           // percent off the zone mean that makes a defect (mode 1)
    int32_t classThreshold2;                           // percent off above which a defect is of class 2
    int32_t classThreshold3;                           // ... of class 3
    int32_t edgeAcross;  // largest rise across a class 1 or 2 pixel that still counts as smooth
    int32_t edgeBeside;  // largest rise beside it
    int32_t zoneGain2;   // 4096 = 1.0 (mode 1)
    int32_t zoneGain3;
    int32_t defectCount;                          // used entries of defects
    OvkFDevelopDefectEntry defects[kMaxDefects];  // sorted by row, then column
    uint8_t darkEnable;                           // dark subtraction wanted
    uint8_t seamEnable;                           // seam correction wanted
    int32_t flatTargets[kCodes];                  // mode 2: target level by colour code
    uint8_t gainMapPresent;                       // mode 2 ran
    uint8_t darkPresent;                          // one of modes 3 .. 8 ran
    uint8_t seamPresent;                          // one of modes 9 .. 11 ran
    OvkFDevelopDarkCapture darkCaptures[kDarkCaptures];
    uint8_t seamCodes[kSeamCaptures];
    int32_t seamZoneMeans[kZones][kCodes][kSeamCaptures];
    uint16_t seamProfiles[kMaxRows][kSeamPositions][2][kSeamCaptures];
    uint16_t pixelMap[kMaxRows][kMaxColumns][kMapValues];
    uint8_t reserved[252];
};
static_assert(sizeof(OvkFDevelopDefectParamBlock) == OvkFDevelopDefectParamBlock::kSize,
              "the calibration block keeps its size");

// The stage and the scan. Calling order of a run: GetParamInfo;
// SetupWithShotInfo (or Setup); ProcessRow once per row, top to bottom; End.
// Scan and PreScan may be called on any object between runs.
class OvkFDevelopDefect : public OvkFBuffer {
public:
    enum { kWindowLines = 5 };

    ~OvkFDevelopDefect() override = default;

    // Version 1, size kSize; makes sure of the shared tone tables. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // Scan(description, pull, context, block, mode, no shooting record).
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t mode) override;
    // block: kSize bytes; cleared, then the defaults. 0; -1 for null.
    OvkZResult GetDefaultParameter(void* block) override;
    // SetupWithShotInfo(description, out, pull, block, no shooting record).
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // The next corrected row (48 bits); a pull error is answered unchanged.
    OvkZResult ProcessRow(void* context, void* row) override;
    // Frees the raw row, then the window. 0.
    OvkZResult End() override;
    // Frees the raw row. 0.
    OvkZResult Abort() override;
    // 0 for 48, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Measures what mode asks for from the pulled rows of a calibration shot
    // (48 bits, from the top) into calibration:
    //   0 zone means; 1 defects and zone gains (needs mode 0's means);
    //   2 flat-field gain map; 3 .. 8 dark frames 1 .. 6; 9 .. 11 seam captures.
    // shotInfo: null or the shot's record (sensitivity and exposure time).
    // 0; the first pull error (what was stored stays, the mode's presence
    // flag is set); other modes do nothing and answer 0. Refused with -1
    // before anything is pulled or written: no description or block, a
    // picture larger than the map (kMaxColumns x kMaxRows) or empty, a scan
    // area outside the shot (modes 0, 1), a zone mean of 0 (mode 1), seam
    // columns whose seven-column profiles leave the row (modes 9 .. 11), no
    // memory; 35535 for rows other than 48 bits.
    OvkZResult Scan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context,
                    OvkFDevelopDefectParamBlock* calibration, int32_t mode, const OvkFDevelopShotInfo* shotInfo);

    // Prepares a run. description: the raw rows (48 bits); out: null or a
    // copy of it; pull: the raw rows, called with ProcessRow's context;
    // calibration: not owned, read only, must outlive the run; shotInfo: null
    // (the record is then all zero) or copied. 0; 35530 reserved flag; 35535
    // format; -1 for no calibration block, a picture larger than the map or
    // empty, or the window's failure.
    OvkZResult SetupWithShotInfo(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                                 OvkFDevelopDefectParamBlock* calibration, const OvkFDevelopShotInfo* shotInfo);

    // Corrects raw row y (width pixels of three samples, width within the
    // map) into a window line of four u16 a pixel: three samples and the
    // defect class 0 .. 3. *cursor walks the sorted defect list and starts
    // at 0 for row 0.
    static void CorrectRow(const OvkFDevelopDefectParamBlock& calibration, const OvkFDevelopShotInfo& shot, int32_t y,
                           const uint16_t* raw, uint16_t* line, int32_t width, int32_t* cursor);
    // A sample of a seam pixel from its three seam captures: q the zone means
    // of the captures, p the pixel's own values in them, gain the
    // sensitivity gain (4096 = 1.0), h the sample. Held in 0 .. 65535.
    static int32_t SeamValue(int32_t q0, int32_t q1, int32_t q2, int32_t p0, int32_t p1, int32_t p2, int64_t gain,
                             int32_t h);
    // The samples of pixel c of the window lines l2 (with l0 and l4 two rows
    // above and below; four u16 a pixel, the fourth non-zero where the pixel
    // is itself defective) from its same-colour neighbours that are not:
    // the 3 x 3 of them two apart, reaching further along the row when fewer
    // than four are found. out (three samples) keeps l2's pixel when none is.
    static void ReplacePixel(uint16_t* out, const uint16_t* l0, const uint16_t* l2, const uint16_t* l4, int32_t c,
                             int32_t width);
    // True when pixel c's first sample lies outside the range of the first
    // samples of up to three unflagged same-colour pixels on either side
    // (and when there are none).
    static bool IsOutlier(const uint16_t* line, int32_t c, int32_t width);

    // The size check shared by the stage and the scan.
    static bool FitsMap(int32_t width, int32_t height)
    {
        return width >= 1 && height >= 1 && width <= OvkFDevelopDefectParamBlock::kMaxColumns &&
               height <= OvkFDevelopDefectParamBlock::kMaxRows;
    }

private:
    static OvkZResult PullStep(void* self, void* row);

    OvkFDevelopDefectParamBlock* m_calibration = nullptr;  // not owned
    OvkFImageDescription m_input = {};
    OvkFPullFunc m_rawPull = nullptr;
    void* m_pullContext = nullptr;  // the current ProcessRow's
    int32_t m_rowIndex = 0;         // raw rows pulled and corrected since set-up
    int32_t m_outputRow = 0;
    int32_t m_defectCursor = 0;
    OvkZTypedBuffer<uint16_t> m_rawRow;
    OvkFDevelopShotInfo m_shotInfo = {};
};

#endif
