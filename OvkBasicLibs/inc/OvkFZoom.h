#ifndef OVKFZOOM_H
#define OVKFZOOM_H
// The resize operation: an area operation that turns source rows delivered
// one at a time into target rows of another size, through one of seventeen
// row kernels chosen at set-up from the two ratios, the sample depth, the
// channel count and the mode. Exact fixed-point arithmetic throughout: every
// form of a kernel (portable or vector) gives the same values.
//
// Calling order: construct; Setup or SetupStaged; ProcessRow once for each
// target row from the top; End; then a new set-up or destruction. One thread
// at a time; a staged chain runs on the caller's thread.
#include <stdint.h>

#include "OvkFAreaBase.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"

class OvkZLookUpTableSet;
class OvkZTccb;
class OvkZTccbSequential;

// Progress of OvkFZoom::ZoomTccbRect: a band of target rows written; a
// nonzero answer stops the zoom and becomes its code.
typedef int (*OvkFZoomProgressFunc)(void* context, const OvkZRect& band, const OvkZRect& target);

// Sums count source rows from row first (rows above the picture read as its
// first row, rows below as its last, as the zoom's window repeats them) per
// sample into sums (source width x channels values) and tells whether every
// alpha byte of them is 255; false when the rows cannot be had.
typedef bool (*OvkFZoomRowSumsFunc)(void* context, int32_t first, int32_t count, int32_t* sums, bool* opaque);
// Copies the pixels of source columns x0 .. x1 - 1 of the same rows, row after
// row, into out; false when they cannot be had.
typedef bool (*OvkFZoomRowPixelsFunc)(void* context, int32_t first, int32_t count, int32_t x0, int32_t x1,
                                      uint8_t* out);

// Mode values of the request (mode & 0xFE).
enum OvkFZoomMode : int32_t {
    kOvkZoomModeAdaptive = 0,      // adaptive enlarging, area-average reduction
    kOvkZoomModeAlpha = 2,         // alpha-weighted kernels for 4-channel pictures (also 32)
    kOvkZoomModeNearest = 4,       // nearest neighbour whenever the size changes
    kOvkZoomModeLinear = 8,        // plain linear enlarging (also 64)
    kOvkZoomModeLinearAlpha = 10,  // linear enlarging and the alpha-weighted kernels
    kOvkZoomModeBox = 16,          // as 8; 8-bit area reductions take the box average
};

// The kernels by index (2, 4 and 6 are not used).
enum OvkFZoomKernel : int32_t {
    kOvkZoomNone = -1,
    kOvkZoomCopy = 0,
    kOvkZoomEnlargeDeep = 1,
    kOvkZoomEnlargeAlpha = 3,
    kOvkZoomNearest = 5,
    kOvkZoomAreaAverage = 7,
    kOvkZoomBoxAverage = 8,
    kOvkZoomAreaAverageAlpha = 9,
    kOvkZoomBoxAverageAlpha = 10,
    kOvkZoomAreaAverage3 = 11,
    kOvkZoomBoxAverage3 = 12,
    kOvkZoomAreaAverageExact = 13,
    kOvkZoomAreaAverageExact16 = 14,
    kOvkZoomAreaAverage16x3 = 15,
    kOvkZoomBoxAverage16x3 = 16,
    kOvkZoomEnlargeLinear = 17,
    kOvkZoomEnlargeAdaptive = 18,
    kOvkZoomHalve = 19,
};

class OvkFZoom : public OvkFAreaBase {
public:
    OvkFZoom();
    ~OvkFZoom() override;

    // The base set-up, then the kernel, its window, tables and buffers: 0;
    // the base's error; -1 when memory runs out (nothing is left allocated,
    // no kernel); -10002 for a vertical enlargement beyond 1,024 times (the
    // enlarging kernels step in 1/1,024 rows).
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // As Setup, but a reduction to less than half along both axes becomes a
    // chain of zooms that halve the picture first (each stage owned by the
    // next). The intermediate stages keep the source depth.
    OvkZResult SetupStaged(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                           void* block);
    // The next target row (target width x target bytes per pixel) into row;
    // a non-null context replaces the callback context. 0, or -1 when the
    // kernel fails (no set-up, a source row missing, copy or nearest past the
    // last target row).
    OvkZResult ProcessRow(void* context, void* row) override;
    // Reset, then the base's end.
    OvkZResult End() override;
    // Passes over n target rows (at most those left) without the source;
    // answers how many.
    int32_t SkipOutputRows(int32_t count) override;
    int32_t SkipRows(int32_t count) { return SkipOutputRows(count); }
    // The base's rewind, with the batch cache dropped.
    bool Rewind() override;
    // Frees every kernel table and buffer; the stage objects stay.
    void Reset();

    int32_t GetKernel() const { return m_kernel; }
    // After a set-up (which drops them): the box kernel with the alpha test
    // (8-bit, 4 channels) on processors with the vector forms takes the sums
    // of its rows from sums and the pixels of its target pixels that are not
    // all opaque from pixels rather than from the window (the same values);
    // when either fails, the window. Null: always the window.
    void SetRowSums(OvkFZoomRowSumsFunc sums, OvkFZoomRowPixelsFunc pixels, void* context)
    {
        m_rowSumsFunc = sums;
        m_rowPixelsFunc = pixels;
        m_rowSumsContext = context;
    }

    // Draws the source buffer into the target rectangle, the transform
    // mapping source to target coordinates (null: the identity). Without a
    // transform, at a unit scale or with quality 0 or 1 the raster's
    // nearest-pixel copy does the work with the copy kind (0 copy, 1 blend,
    // 2 over, 3 alpha product) and the table; an empty rectangle answers 0.
    // Otherwise the picture is resampled (quality 2 linear, 3 adaptive, both
    // alpha-weighted) and written through a row writer whose channel mode
    // follows the copy kind and the table: -10402 when a buffer's pixels are
    // not 4 bytes, -10409 when the zoom or the writer cannot start or a row
    // is missing, else the writer's code. The target's image rectangle grows
    // over the target rectangle.
    [[nodiscard]] static OvkZResult ZoomTccb(OvkZTccb* source, OvkZTccb* target, const OvkZRect& targetRect,
                                             const OvkZZoomTransform* transform, int copyKind, int quality,
                                             const OvkZLookUpTableSet* table);
    // Resamples the source rectangle onto the target rectangle (any sizes;
    // both buffers of the same pixel size, else the code is -1), reporting
    // bands of 32 rows to the callback (may be null) as rows are written.
    // True exactly when the code, stored through result when given, is 0.
    static bool ZoomTccbRect(OvkZTccb* source, const OvkZRect& sourceRect, OvkZTccb* target, const OvkZRect& targetRect,
                             int quality, void* progressContext, OvkFZoomProgressFunc progress, OvkZResult* result);
    // The first stage of a staged set-up, or null.
    OvkFZoom* GetFirstStage() const { return m_stage; }
    // Whether the vector form of the chosen kernel runs.
    bool UsesVectorForm() const { return m_vector; }

    // One row of the chosen kernel; true when the row was written.
    typedef bool (OvkFZoom::*Kernel)(uint8_t* row);

    // Kernels of the copy, nearest-neighbour and enlarging family
    // (OvkFZoomEnlarge.cpp).
    bool RowCopy(uint8_t* row);
    bool RowNearest(uint8_t* row);
    bool RowEnlargeLinear(uint8_t* row);
    bool RowEnlargeAdaptive(uint8_t* row);
    bool RowEnlargeDeep(uint8_t* row);
    bool RowEnlargeAlpha(uint8_t* row);
    // Reducing kernels (OvkFZoomReduce.cpp). The 3-channel and 16-bit
    // kernels 11 and 15 run RowAreaAverage, 12 and 16 RowBoxAverage, 14
    // RowAreaAverageExact: the same arithmetic in their depths and channels.
    bool RowAreaAverage(uint8_t* row);
    bool RowBoxAverage(uint8_t* row);
    bool RowAreaAverageAlpha(uint8_t* row);
    bool RowBoxAverageAlpha(uint8_t* row);
    bool RowAreaAverageExact(uint8_t* row);
    bool RowHalve(uint8_t* row);

private:
    // Kernel choice, window size and look-ahead (first match wins).
    void ChooseKernel();
    bool BuildTables();
    bool AllocateKernelBuffers();
    void FreeStages();

    // The common frame: fills the window so that its newest line is source
    // row floor(sourceY) + ahead - 1; false when a row cannot be had.
    bool FillWindow();
    // Window line k: source row floor(sourceY) + k.
    const uint8_t* Line(int32_t k) const;
    // After a row: target rows produced + 1, sourceY + ry.
    void Advance()
    {
        ++m_rowsDone;
        m_yPos += m_yStep;
    }

    // Shared bodies of the enlarging kernels.
    template <class Src> bool EnlargeVertical(int mode);
    template <class Src, class Dst> void EnlargeHorizontal(uint8_t* row, int mode, const int32_t* line);
    template <class Src, class Dst> void EnlargeAlphaHorizontal(uint8_t* row, const int32_t* line);
    template <class Src, class Dst> void Across(uint8_t* row, int kind, const int32_t* line);
    bool EnlargeRow(uint8_t* row, int mode);
    // Shared bodies of the reducing kernels.
    template <class Src, class Dst> bool AreaAverage(uint8_t* row);
    template <class Src, class Dst> bool BoxAverage(uint8_t* row);
    // The same on a window already filled, without advancing.
    template <class Src, class Dst> bool AreaAverageRows(uint8_t* row, bool vector, bool emptyIsZero);
    template <class Src, class Dst> bool BoxAverageRows(uint8_t* row, bool vector);
    template <class Src, class Dst> void BoxAverageColumns(uint8_t* row, int32_t nRows, bool vector);
    template <class Dst> bool AlphaAverage(uint8_t* row, bool box);
    template <class Dst> bool BoxAlphaAverage(uint8_t* row);
    template <class Dst>
    static void AlphaPixel(const void* weightedRows, int32_t n, const void* span, bool box, int32_t base, Dst* out);
    template <class Src, class Dst> bool AreaAverageExact(uint8_t* row);
    // kind 0 area, 1 box, 2 double precision, in the set-up's depths.
    template <class Src, class Dst> bool Average(uint8_t* row, int kind);
    bool AverageByDepth(uint8_t* row, int kind);
    void RowWeights(int32_t* first, int32_t* top, int32_t* last, int32_t* bottom) const;
    void BoxRows(int32_t* first, int32_t* last) const;

    int32_t m_kernel = kOvkZoomNone;
    int32_t m_cacheRowLength = 0;  // values in one cached row, or the scratch row's size
    int32_t m_cachedRowsLeft = 0;
    int32_t* m_nextCachedRow = nullptr;
    OvkZTypedBuffer<uint8_t> m_work;  // the batch cache (int32 values) or the scratch row
    OvkZTypedBuffer<int32_t> m_lowerWeights;
    OvkZTypedBuffer<int32_t> m_upperWeights;
    uint8_t m_linearOnly = 0;
    double m_xOrigin = 0.0;
    double m_yOrigin = 0.0;
    int64_t m_xOrigin1024 = 0;
    uint8_t m_alpha = 0;
    int64_t m_xOrigin20 = 0;
    int64_t m_xOrigin16 = 0;
    int32_t m_mode = 0;
    OvkZTypedBuffer<int32_t> m_accumulator;    // (channels + 1) per target pixel
    OvkZTypedBuffer<int32_t> m_columnWeights;  // source width + 1, in 1/256
    OvkZTypedBuffer<int32_t> m_columnBounds;   // target width + 1
    Kernel m_routine = nullptr;
    OvkZTypedBuffer<double> m_accumulatorExact;
    OvkZTypedBuffer<double> m_columnWeightsExact;
    OvkFAreaParamBlock* m_firstRequest = nullptr;   // owned (staged set-up)
    OvkFAreaParamBlock* m_secondRequest = nullptr;  // owned
    OvkFZoom* m_stage = nullptr;                    // owned first-stage zoom
    OvkFImageDescription* m_stageSource = nullptr;  // owned second-stage source description

    // Beyond the recorded state: the window's look-ahead, the vertical work
    // rows of the reducing kernels and the vector-form switch.
    int32_t m_windowLines = 0;
    int32_t m_ahead = 0;
    bool m_vector = false;
    OvkZTypedBuffer<int32_t> m_columnSums;  // per source sample: the full rows' sums or weighted sums
    OvkZTypedBuffer<int32_t> m_rowSums;     // per source sample: the weighted vertical sum
    OvkZTypedBuffer<int32_t> m_spans;       // per target column: first, weight, inner end, last weight
    OvkFZoomRowSumsFunc m_rowSumsFunc = nullptr;
    OvkFZoomRowPixelsFunc m_rowPixelsFunc = nullptr;
    OvkZTypedBuffer<uint8_t> m_spanPixels;  // the pixels of one target pixel's span
    void* m_rowSumsContext = nullptr;       // not owned
};

// Feeds one zoom from a rectangle of an image buffer through a row reader:
// opened once per zoom, ended before it is dropped. One thread at a time.
class OvkFZoomDriver {
public:
    OvkFZoomDriver() { }
    // End, then the zoom's own destruction.
    ~OvkFZoomDriver() { End(); }
    OvkFZoomDriver(const OvkFZoomDriver&) = delete;
    OvkFZoomDriver& operator=(const OvkFZoomDriver&) = delete;

    // Sets the zoom up to produce the target rectangle from the source seen
    // through the transform (source to target), reading the source only
    // where the target needs it plus a margin of 1 (quality 2) or 3 pixels.
    // False when already open, when the reader cannot start or the zoom
    // refuses the set-up.
    bool BeginTransform(OvkZTccb* source, const OvkZRect& targetRect, const OvkZZoomTransform& transform, int quality);
    // The same for a source rectangle onto a target rectangle of any size.
    bool BeginRect(OvkZTccb* source, const OvkZRect& sourceRect, const OvkZRect& targetRect, int quality);
    // Closes the reader; when open, ends and aborts the zoom.
    void End();

    bool IsOpen() const { return m_open; }
    OvkFZoom& GetZoom() { return m_zoom; }
    const OvkFAreaParamBlock& GetRequest() const { return m_request; }
    const OvkFImageDescription& GetDescription() const { return m_description; }
    // The zoom's row callback: the reader's next row, -10409 past the last.
    static OvkZResult PullRow(void* context, void* row);
    // The zoom's row sums: straight from the source's tiles.
    static bool SumRows(void* context, int32_t first, int32_t count, int32_t* sums, bool* opaque);
    static bool CopyRows(void* context, int32_t first, int32_t count, int32_t x0, int32_t x1, uint8_t* out);
    // Whether zooms opened from now on take their row sums from the tiles
    // (the default) or from their window. A buffer zoomed into itself takes
    // the window: it holds its rows before the writer can change them.
    void SetTileSums(bool on) { m_tileSums = on; }

private:
    // The common set-up once the request holds the sizes, origins and steps.
    bool Open(OvkZTccb* source, const OvkZRect& sourceRect);
    // Request defaults, target size and mode; false when the zoom reports
    // another request layout.
    bool Prepare(OvkZTccb* source, const OvkZRect& targetRect, int quality);

    OvkZTccb* m_source = nullptr;            // not owned; set while open
    OvkZTccbSequential* m_reader = nullptr;  // owned through m_source
    OvkFZoom m_zoom;
    bool m_open = false;
    bool m_tileSums = true;
    OvkZRect m_sourceRect;
    OvkFImageDescription m_description = {};
    OvkFAreaParamBlock m_request = {};
    int32_t m_rowLength = 0;
};

#endif
