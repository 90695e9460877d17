#ifndef OVKFCMY3_H
#define OVKFCMY3_H
// The colour correction filter: cyan, magenta and yellow corrections per
// colour channel, a brightness shift, a contrast gain about a centre level
// and a shadow lift, folded into one table of 4,096 levels per channel when
// the filter is set up; and its analysis pass, which measures a picture on
// 15 x 15 blocks, writes automatic corrections into a parameter block and
// logs its decisions. Rows of 48 and 64 bits (linear 0 .. 4087); channel 0,
// 1, 2 are blue, green and red in the log. One thread per filter object.
#include <stddef.h>
#include <stdint.h>

#include "OvkFPointFilter.h"
#include "OvkZObject.h"

// Parameter block, layout version 1, stored raw (little-endian int32 on the
// 12-bit level scale unless said otherwise). The fields are not range-checked.
struct OvkFCMY3Block {
    int32_t cyan;            // channel 2 is shifted by brightness - cyan
    int32_t magenta;         // channel 1 is shifted by brightness - magenta
    int32_t yellow;          // channel 0 is shifted by brightness - yellow
    int32_t brightness;      // shift of the middle tones of every channel
    int32_t contrast;        // contrast gain, 256 = 1.0
    int32_t contrastCenter;  // the level the contrast keeps in place
    int32_t levelOffset;     // added to every level before the contrast
    int32_t blackContrast;   // shadow lift at level 512
    int32_t midLift;         // lift at level 1536
    int32_t highLift;        // lift at level 2560
    uint8_t reserved[240];
};
static_assert(sizeof(OvkFCMY3Block) == 280, "the block is 280 bytes");

// The analysis settings (89 int32, 356 bytes); not stored with the block.
struct OvkFCMY3PreScanParams {
    int32_t rangeThreshold;          // 127: brightest and darkest blocks must differ by more
    int32_t darkTarget;              // 1634: a mean brightness below is raised
    int32_t brightTarget;            // 3065: a mean brightness above is lowered
    int32_t brightnessMin;           // -2043
    int32_t brightnessMax;           // 2043
    int32_t brightnessGain;          // 256 = 1.0
    int32_t contrastLow;             // 170: a spread (256 = full range) below raises contrast
    int32_t contrastHigh;            // 219: a spread above lowers it
    int32_t centerOffset;            // 0: added to the contrast centre found
    int32_t contrastMin;             // 128
    int32_t contrastMax;             // 512
    int32_t contrastGain;            // 256 = 1.0
    int32_t minSelectedPercent;      // 5: of the blocks, neutral highlights needed for a colour correction
    int32_t chromaLimit;             // 583: a block at or above is not neutral
    int32_t brightnessLimit;         // 2724: a highlight is brighter
    int32_t colorGain;               // 256 = 1.0
    int32_t cyanOffset;              // 0
    int32_t magentaOffset;           // 0
    int32_t yellowOffset;            // 0
    int32_t activityWeight;          // 192: weight of a block's activity in its score
    int32_t chromaWeight;            // 64: weight of its balanced chroma
    int32_t highlightScoreFraction;  // 64: blocks above this / 256 of the mean score are checked for blown highlights
    int32_t activityDivisor;         // 256
    int32_t blackContrastMax;        // 0: the largest shadow lift; 0 switches the lift off
    int32_t blackPercentLow;         // 0: percentage of dark blocks where the lift starts
    int32_t blackPercentHigh;        // 0: where it reaches blackContrastMax
    int32_t midLiftPercent;          // 71: midLift as a percentage of blackContrast
    int32_t highLiftPercent;         // 42: highLift as a percentage of blackContrast
    int32_t reserved[61];
};
static_assert(sizeof(OvkFCMY3PreScanParams) == 356, "the analysis settings are 356 bytes");

// One analysis block: the channel sums while sampling, then the means.
struct OvkFCMY3BlockStat {
    int32_t mean0, mean1, mean2;
    int32_t count;  // samples; in the mean record the sum of the scores
    int32_t brightness;
    int32_t chroma;
    int32_t activity;  // sum of neighbour differences, then normalised
    int32_t score;
};

class OvkFCMY3 : public OvkFPointFilter {
public:
    static const int32_t kBlockSize = 280;
    static const int32_t kVersion = 1;
    static const int32_t kGrid = 15;  // blocks per row and per column
    static const int32_t kBlocks = kGrid * kGrid;
    static const int32_t kLevels = 4096;
    // Pictures this narrow or low in either direction are not analysed.
    static const int32_t kSmallestUnanalysed = 29;

    OvkFCMY3();
    ~OvkFCMY3() override;

    // Version 1, size 280; makes sure of the shared tables; the analysis
    // settings back to their defaults, both steps 1, the window 300 x 300. 0.
    OvkZResult GetParamInfo(int32_t* info) override;
    // The analysis over 48- or 64-bit rows pulled from the top: writes the
    // corrections it finds into block (280 bytes) and logs its decisions. 0;
    // 35535 for another format (the log is freed first); -1 without a
    // description, pull or block; -10003 when the row buffer cannot be had;
    // a failing pull's code (block then unchanged).
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    // All zero, contrast 256, contrastCenter 2043. 0; -1 for a null block.
    OvkZResult GetDefaultParameter(void* block) override;
    // Checks the format (35535), copies the block (null: the defaults), the
    // description and the pull, builds the tables and decides whether the
    // block changes pixels. 0.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    OvkZResult End() override;    // no longer changes pixels; 0
    OvkZResult Abort() override;  // frees the log; 0
    // 0 for 48 and 64, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // Copies 356 bytes of analysis settings, or the defaults for null. 0.
    // GetParamInfo resets them: set them after it.
    OvkZResult SetPreScanParams(const void* params);
    // Channels 0 to 2 of count pixels of the set-up format through the
    // tables (values above 4095 by formula); nothing before Setup or after
    // End, or when the block changes nothing. 0.
    OvkZResult ApplyToPixels(void* pixels, int32_t count);
    // Three 256-entry byte tables for 8-bit rows: out_c[i] = back_c[v], v =
    // table_c[in_c[i]] (255 for v above 4087). in: three consecutive tables
    // of 256 levels (channel 0 first); back: three consecutive tables of
    // 4,088 bytes. Nothing written for a null out0. 0; -1 when out1, out2,
    // in or back is missing.
    OvkZResult BuildByteTables(uint8_t* out0, uint8_t* out1, uint8_t* out2, const uint16_t* in,
                               const uint8_t* back) const;
    // Whether a block changes pixels: brightness, cyan, magenta, yellow or
    // levelOffset not 0, or contrast not 256 (the lift alone does not).
    static bool HasEffect(const void* block);
    // The defaults of GetDefaultParameter without a filter. 0; -1 for null.
    static OvkZResult InitBlock(void* block);
    // null frees the log; "" changes nothing; else the text is appended.
    void AppendLog(const char* text);
    // The analysis log (lines ending in a line feed, Japanese words in
    // Shift-JIS), or null when nothing was logged. Valid until the next
    // PreScan, AppendLog or Abort.
    const char* GetLog() const { return m_log.GetData(); }
    // The channel's tone function (0 .. 2) at a level, by formula over the
    // set-up tables; other channels answer the level.
    int32_t MapLevel(int32_t level, int32_t channel) const;

    // The analysis's block records (row by row from the top) and the
    // brightest, darkest and mean records of the last PreScan.
    const OvkFCMY3BlockStat& GetBlockStat(int32_t index) const { return m_blocks[index]; }
    const OvkFCMY3BlockStat& GetBrightest() const { return m_brightest; }
    const OvkFCMY3BlockStat& GetDarkest() const { return m_darkest; }
    const OvkFCMY3BlockStat& GetMean() const { return m_mean; }
    bool IsActive() const { return m_active != 0; }

    // Sampling steps of the analysis (below 1: derived from the window, at
    // most 16) and the analysis window; set by the caller after GetParamInfo.
    int32_t stepX = 1;
    int32_t stepY = 1;
    int32_t windowWidth = 300;
    int32_t windowHeight = 300;

protected:
    void ChangePixels(void* pixels, int32_t count) override;

private:
    // The tone function over the analysis: the current brightness for every
    // channel, no lift.
    int64_t Tone(int64_t x) const;
    // map_c of the set-up tables at any level.
    int64_t Map(int64_t v, int channel) const;
    void BuildTables();
    void Log(const char* format, ...);

    int32_t m_bytesPerPixel = 0;
    OvkFCMY3Block m_params = {};
    OvkFCMY3PreScanParams m_preScan = {};
    int64_t m_offsetTable[3][kLevels] = {};  // wide: stored blocks may hold any int32
    int64_t m_gainTable[kLevels] = {};
    uint16_t m_lut[3][kLevels] = {};
    OvkFCMY3BlockStat m_blocks[kBlocks] = {};
    OvkFCMY3BlockStat m_brightest = {}, m_darkest = {}, m_mean = {};
    uint8_t m_active = 0;
    OvkZTypedBuffer<char> m_log;  // zero-terminated; empty: nothing logged
};

#endif
