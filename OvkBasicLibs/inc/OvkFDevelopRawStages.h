#ifndef OVKFDEVELOPRAWSTAGES_H
#define OVKFDEVELOPRAWSTAGES_H
// The development stages that work on the raw CFA rows before the demosaic
// step (48-bit rows, the raw sample in all three channels or, after the
// level tables, in its own channel): the first raw stage, the listed
// defective pixels, the radial shading and the red and blue rescaling. Each
// counts its own rows, so it must see the picture from its first row.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkFDevelopParamBlock.h"
#include "OvkZCurve.h"
#include "OvkZPixelDefectList.h"
#include "OvkZObject.h"

// The first raw stage: each sample corrected by a share of a neighbour (row
// above or below, pixel left or right) or, mode 4, the greens by the sums of
// their red and blue neighbours. Reads the first sample of each pixel and
// writes its result into all three. Record: OvkFDevelopTMCParams.
class OvkFDevelopTMC : public OvkFBuffer {
public:
    // Version 1, size 272. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // block: an OvkFDevelopTMCParams; the defaults (zero, mode 3). 0.
    OvkZResult GetDefaultParameter(void* block) override;
    // 35530 reserved flag, 35535 format, else the 3-line window's result.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // The next corrected row; -1 (row untouched) for a mode outside 0 .. 4.
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult Abort() override { return kOvkOk; }
    // 0 for 48, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    static void SetDefaults(OvkFDevelopTMCParams* params);

    // The SSE2 form (the default: modes 0 .. 3 with coefficients of -32767
    // .. 32511) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    OvkFDevelopTMCParams m_params;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowIndex = 0;
    bool m_vector = true;
};

// Radial shading: every sample multiplied by its channel's gain at the
// squared distance from the centre. No base class beyond the protocol: the
// stage pulls its rows straight into the output row. Record:
// OvkFDevelopSTParams. PreScan measures a record from a picture.
class OvkFDevelopST : public OvkFBase {
public:
    // Version 1, size 3,360. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // Rings of the picture around its centre, each channel's gain the centre
    // ring's mean level over the ring's. Rings without a sample of a channel
    // are left out of that channel's points, and a mean level of 0 gives a
    // gain of 1. The pull's error, -1 for an empty picture or no memory.
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // block: an OvkFDevelopSTParams; zero, centre -100000. 0.
    OvkZResult GetDefaultParameter(void* block) override;
    // 35530, 35535; -1 for a count above 64 or a curve that cannot be had.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override { return kOvkOk; }
    OvkZResult Abort() override { return kOvkOk; }
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    static void SetDefaults(OvkFDevelopSTParams* params);

    // The SSE2 form (the default) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

    enum { kRings = 32 };

private:
    OvkFDevelopSTParams m_params;
    OvkFImageDescription m_description = {};
    OvkFPullFunc m_pull = nullptr;
    OvkZCurvePoints m_curves[3];
    bool m_corrected[3] = {};
    int m_sameAs[3] = {0, 1, 2};  // the first channel with the same curve
    // Three rows of gains by column: slot c holds curve c's when channel c
    // has a curve of its own, else gains of 1 (null: worked out per pixel).
    OvkZTypedBuffer<double> m_gains;
    double m_centreX = 0.0;
    double m_centreY = 0.0;
    int32_t m_rowIndex = 0;
    bool m_vector = true;
};

// Red and blue rescaling about the picture centre (lateral colour shift):
// red samples by redScale, blue by blueScale, horizontally when a row comes
// into the 9-line window and vertically when it leaves as output. Record:
// OvkFDevelopRSParams. PreScan measures both factors.
class OvkFDevelopRS : public OvkFBuffer {
public:
    enum { kWindowLines = 9, kBandHalf = 200 };

    // Version 1, size 272. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // The factors in 0.998 .. 1.002 that make each band row's colour
    // differences smoothest; the record's factor becomes (mean + 1) / 2.
    // Rows too narrow to measure are left out. 0, the pull's error, or -1
    // without memory.
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // block: an OvkFDevelopRSParams; both factors 1. 0.
    OvkZResult GetDefaultParameter(void* block) override;
    // 35530, 35535, the window's result, -1 without memory.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // -1 for a row whose vertical source lies outside the window.
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override;
    OvkZResult Abort() override;
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Source coordinate of target i for factor f about centre c; the
    // correction fades beyond quarter from the centre.
    static double SourceOf(double i, double c, double quarter, double f);
    // One CFA row resampled horizontally (target starts as a copy of
    // source): the red samples of an even row, the blue of an odd one.
    static void ResampleRow(const uint16_t* source, uint16_t* target, int32_t width, double f, bool redRow);

    // Whether rows are resampled horizontally from the columns and blends
    // worked out once in Setup (the default) or worked out row by row; both
    // give the same rows.
    void UseColumnTables(bool on) { m_useTables = on; }
    // The SSE2 form (the default: four targets at a time, from the tables
    // and in the vertical step) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }
    // The described rows are a band of a taller area: its first row is the
    // area's row first (even), the area areaHeight rows high. The vertical
    // step then resamples about the area's centre, its sources held within
    // the area's last rows and the band's first: every row from the band's
    // fifth on is the one the whole area's run gives. first 0 and
    // areaHeight 0 (the default): the described rows are the whole area.
    // Kept over later Setups.
    void SetBand(int32_t first, int32_t areaHeight)
    {
        m_bandFirst = first;
        m_areaHeight = areaHeight;
    }

private:
    static OvkZResult PullStep(void* self, void* row);
    // PullStep's horizontal step of pulled row y (in m_row) into row on
    // its colour's tables, in SSE2 (m_colourRows allocated).
    void TableStepVector(int32_t y, const int32_t* columns, const double* blends, uint16_t* row);
    // ResampleRow's columns and blends for the factor of red (even) or blue
    // rows into the tables; false without memory (no tables then).
    bool MakeColumnTable(bool redRow);

    OvkFDevelopRSParams m_params;
    OvkFImageDescription m_input = {};
    OvkFPullFunc m_upstream = nullptr;
    void* m_context = nullptr;  // the current ProcessRow's, for the upstream pull
    int32_t m_pulledRows = 0;
    int32_t m_rowIndex = 0;
    int32_t m_bandFirst = 0;   // the area's row of the first described row
    int32_t m_areaHeight = 0;  // 0: the described height
    OvkZTypedBuffer<uint16_t> m_row;
    bool m_useTables = true;
    bool m_vector = true;
    // Per target column i of the row kind's parity (entry i / 2): the two
    // source columns (g, h; g == h for none) and the blend m.
    OvkZTypedBuffer<int32_t> m_tapColumns[2];  // red rows, blue rows
    OvkZTypedBuffer<double> m_tapBlends[2];
    // The SSE2 form's copy of each window row's samples of its colour at
    // that colour's columns as the horizontal step leaves them (entry
    // column / 2), row y in slot y % kWindowLines: the vertical step reads
    // them in order; slot kWindowLines holds a pulled row's sources. Null
    // for the portable form.
    OvkZTypedBuffer<uint16_t> m_colourRows;
    int32_t m_colourEntries = 0;
};

// Listed defective pixels: each listed position of the raw rows becomes the
// mean of its unlisted neighbours of the same colour (two apart). The list
// is the block's defectList, used by reference (not owned, finished).
class OvkFDevelopDefectOVK : public OvkFBuffer {
public:
    enum { kWindowLines = 5 };

    // Version 0, size 48. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    OvkZResult GetDefaultParameter(void* block) override
    {
        (void)block;
        return kOvkOk;
    }
    // block: the OvkZPixelDefectList. 35530, 35535, -1 for a null list or
    // no memory, else the window's result.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult ProcessRow(void* context, void* row) override;
    OvkZResult End() override;
    OvkZResult Abort() override;
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // The SSE2 form (the default) or the portable one; both give the same rows.
    void UseVectorPath(bool on) { m_vector = on; }

private:
    static OvkZResult PullStep(void* self, void* row);

    const OvkZPixelDefectList* m_list = nullptr;  // not owned
    OvkFImageDescription m_input = {};
    OvkFPullFunc m_upstream = nullptr;
    void* m_context = nullptr;
    int32_t m_pulledRows = 0;
    int32_t m_rowIndex = 0;
    OvkZTypedBuffer<uint16_t> m_row;
    // The columns of one list row: as many entries as the longest row of the
    // list names (at least the width), so no row is cut short.
    OvkZTypedBuffer<int32_t> m_columns;
    bool m_vector = true;
};

#endif
