#ifndef OVKFAREABASE_H
#define OVKFAREABASE_H
// Area operations: filters that compute each output row from a window of
// several source rows (the zoom OvkFZoom, the rotation OvkFRotate). The base
// measures source and target, derives the steps between them, keeps a ring of
// source rows with the first row repeated above the picture and the last one
// below it, and pulls source rows on demand from a per-row callback or from
// another area operation chained in front of it.
//
// Samples: 24 and 32 bits per pixel (and 8, grey) hold bytes; 48 and 64 (and
// 16) hold 16-bit values in the library's 12-bit range 0 .. 4087.
#include <stdint.h>

#include "OvkFBase.h"
#include "OvkZRealZoom.h"

class OvkFAreaBase;

// Restarts the source at its top row; 0 on success.
typedef OvkZResult (*OvkFAreaResetFunc)(void* context);
// Skips count source rows; answers how many were skipped.
typedef int32_t (*OvkFAreaSkipFunc)(void* context, int32_t count);

// The request record of the area operations (GetDefaultParameter fills the
// defaults shown). Fields in their fixed order, native sizes.
struct OvkFAreaParamBlock {
    int32_t outputWidth;         // -1: output size from the scale
    int32_t outputHeight;        // used when the width is not -1
    int32_t outputBitsPerPixel;  // -1: as the source
    int32_t reserved;            // read by no area operation
    double scale;                // 1.0: output size factor when the width is -1
    double angle;                // 0: the rotation's angle in degrees (the zoom does not read it)
    double centerOffsetX;        // 0: the rotation's centre offset from the source's middle
    double centerOffsetY;        // 0
    OvkFAreaBase* sourceObject;  // null: the operation chained in front (not owned)
    int32_t mode;                // 0: the subclass's mode bits
    OvkFAreaResetFunc reset;     // null
    OvkFAreaSkipFunc skip;       // null
    void* context;               // null: first argument of the callbacks
    uint8_t fillColor[4];        // 255, 255, 255, 0: blue, green, red, alpha of uncovered pixels
    int32_t subclassValue;       // 1: not read by the base
    double xOrigin;              // 0: source x of the first output column (zoom)
    double yOrigin;              // 0: source y of the first output row (zoom)
    double xStep;                // -1.0: explicit source columns per output column, -1 none
    double yStep;                // -1.0: explicit source rows per output row, -1 none
    int32_t subclassValue2;      // 0: not read by the base
    uint8_t fillColorMode;       // 0: 1 through the gamma table, 2 fillColor16, other the bytes scaled
    uint16_t fillColor16[4];     // 4087, 4087, 4087, 0
    double gamma;                // 1.8: gamma of the fill colour for mode 1
};

class OvkFAreaBase : public OvkFBase, public OvkZAreaBase {
public:
    // Layout version of the request record that GetParamInfo reports.
    static const int32_t kParamVersion = 0;

    OvkFAreaBase();
    ~OvkFAreaBase() override;
    OvkFAreaBase(const OvkFAreaBase&) = delete;
    OvkFAreaBase& operator=(const OvkFAreaBase&) = delete;

    // ---- the filter protocol
    // Frees the buffers and answers {0, size of the request record}.
    OvkZResult GetParamInfo(int32_t* info) override;
    OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                       int32_t reserved) override;
    OvkZResult GetDefaultParameter(void* block) override;
    // Measures source and target: 0; -1 without a request, for a source or
    // target without pixels, sizes past the 32-bit range, steps that are not
    // positive, or no memory; 35535 for a depth it refuses or a change of the
    // channel count.
    OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                     void* block) override;
    // Stores the context (when not null) and the row; the subclasses make the row.
    OvkZResult ProcessRow(void* context, void* row) override;
    // Counters, callbacks and flags as at the start of Setup; buffers kept.
    OvkZResult End() override;
    OvkZResult Abort() override;  // frees the buffers
    // 0 for 8, 24, 32, 48 and 64 bits per pixel, else 35535.
    OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) override;

    // ---- output rows
    // Makes row the next output row: true when it is the current one, false
    // beyond the output height; backwards through Rewind.
    virtual bool SeekRow(int32_t row);
    // Passes over count output rows (at most those left); answers how many.
    virtual int32_t SkipOutputRows(int32_t count);
    // The address of output pixel (x, y), or null (this base has none).
    virtual const void* GetPixelAt(int32_t x, int32_t y);
    virtual bool HasPixelAccess();
    virtual int32_t GetOutputWidth() const { return m_outputWidth; }
    virtual int32_t GetOutputHeight() const { return m_outputHeight; }

    // ---- the source window
    // Moves the window down by rows source rows (see the .cpp); false when a
    // source row cannot be had.
    virtual bool AdvanceWindow(int32_t rows);
    // Passes over count source rows; answers how many were passed over.
    virtual int32_t SkipSourceRows(int32_t count);
    // Restarts the source through the reset callback; false without one.
    virtual bool Rewind();
    // The ring index of any distance, in 0 .. ring rows - 1.
    virtual int32_t WrapRing(int32_t index) const;
    virtual uint8_t* GetRingRow(int32_t ringIndex) const;
    // Pixel pixelIndex (clamped to the row) of the window row at offset from
    // the ring position.
    virtual uint8_t* GetPixel(int32_t pixelIndex, int32_t offset) const;
    // One sample: 8-bit samples as they are, 16-bit ones shifted right by 4.
    virtual int32_t GetSampleNarrow(int32_t pixelIndex, int32_t offset, int32_t channel) const;
    // Every sample of the pixel, one integer each.
    virtual void GetPixelSamples(int32_t pixelIndex, int32_t offset, int32_t* out) const;
    // One raw 8-bit or 16-bit sample.
    virtual int32_t GetSample(int32_t pixelIndex, int32_t offset, int32_t channel) const;
    // The next source row into buffer: the per-row callback, else the source
    // object's ProcessRow; 0 when a row came.
    virtual OvkZResult ReadSourceRow(void* context, void* buffer);

    // The output description on its own (Setup's last step).
    void FillOutputDescription(OvkFImageDescription* out) const;
    // mode = bits | (mode & ~mask).
    static void SetModeBits(OvkFAreaParamBlock* block, int32_t mask, int32_t bits);

    // Replaces the two processor flags read at construction (MMX, SSE) that
    // choose the vector forms; tests run the portable forms through it.
    void SetProcessorFlags(bool mmx, bool sse)
    {
        m_hasMmx = mmx;
        m_hasSse = sse;
    }

    // State read by callers and tests.
    int32_t GetRowsRead() const { return m_rowsRead; }
    int32_t GetRowsDone() const { return m_rowsDone; }
    int32_t GetRingRows() const { return m_ringRows; }
    int32_t GetRingCentre() const { return m_ringCentre; }
    int32_t GetRingPosition() const { return m_ringPos; }
    double GetXStep() const { return m_xStep; }
    double GetYStep() const { return m_yStep; }
    double GetYPosition() const { return m_yPos; }
    int32_t GetSourceWidth() const { return m_width; }
    int32_t GetSourceHeight() const { return m_height; }
    int32_t GetChannels() const { return m_samplesPerPixel; }
    bool IsSourceNarrow() const { return m_sourceNarrow != 0; }
    bool IsOutputNarrow() const { return m_outputNarrow != 0; }
    const uint16_t* GetFillColor16() const { return m_fill16; }

protected:
    // Makes a ring of rows x stride bytes and its row table, with the given
    // centre; the first fill is pending. False when memory runs out.
    bool AllocateRing(int32_t rows, int32_t centre);
    // Uses rows (not owned; rows row pointers) as the row table instead.
    void BorrowRows(uint8_t** rows, int32_t count);
    void FreeRing();
    void FreeBuffers();
    // Step 2 of Setup: counters, callbacks and flags cleared.
    void ResetState();

    // Copies one ring row over another.
    void CopyRingRow(int32_t from, int32_t to);

    OvkFPullFunc m_pull = nullptr;                              // per-row callback
    OvkFAreaResetFunc m_reset = nullptr;                        // from the request
    OvkFAreaSkipFunc m_skip = nullptr;                          // from the request
    const OvkFImageDescription* m_sourceDescription = nullptr;  // not owned
    OvkFImageDescription* m_outputDescription = nullptr;        // not owned
    OvkFAreaParamBlock* m_block = nullptr;                      // not owned
    void* m_context = nullptr;
    void* m_rowArgument = nullptr;           // the row of the last ProcessRow
    OvkFAreaBase* m_sourceObject = nullptr;  // not owned
    int32_t m_ringRows = 6;
    int32_t m_ringCentre = 3;
    bool m_hasMmx = false;  // processor feature bit 11
    bool m_hasSse = false;  // processor feature bit 12
    int32_t m_stride = 0;   // source row bytes rounded up to 4
    int32_t m_width = 0;    // source
    int32_t m_height = 0;
    int32_t m_bytesPerPixel = 0;    // source
    int32_t m_rowBytes = 0;         // source
    int32_t m_lastPixelOffset = 0;  // bytes per pixel x (width - 1)
    int32_t m_rowsRead = 0;         // source rows consumed (repeats below the picture count)
    int32_t m_sourceBits = 0;
    double m_yPos = 0.0;    // source row reached by the output rows
    double m_yStart = 0.0;  // where the y position starts again after Rewind
    int32_t m_samplesPerPixel = 0;
    int32_t m_rowsDone = 0;  // output rows
    int32_t m_outputHeight = 0;
    int32_t m_outputWidth = 0;
    int32_t m_outputBits = 0;
    int32_t m_outputBytesPerPixel = 0;
    uint8_t* m_rowBuffer = nullptr;  // owned; one stride
    int32_t m_ringPos = 0;           // added to window offsets before wrapping
    uint8_t** m_rows = nullptr;      // the ring's row table; owned unless borrowed
    uint8_t m_sourceNarrow = 1;      // source samples are 8-bit
    uint8_t m_outputNarrow = 1;      // output samples are 8-bit
    double m_yStep = 0.0;            // source rows per output row
    double m_xStep = 0.0;            // source columns per output column
    int64_t m_yStep1024 = 0;         // the steps in fixed point, truncated
    int64_t m_xStep1024 = 0;
    int64_t m_yStep20 = 0;  // x 2^20
    int64_t m_xStep20 = 0;
    int64_t m_xStep16 = 0;         // x 65,536
    int32_t* m_offsets = nullptr;  // owned; max(width, 1024) entries: i x bytes per pixel
    uint8_t m_firstFill = 1;
    uint8_t m_fill[4] = {255, 255, 255, 0};  // blue, green, red, alpha
    uint16_t m_fill16[4] = {4087, 4087, 4087, 0};

private:
    uint8_t* m_ringStore = nullptr;  // owned; ring rows x stride bytes
    bool m_rowsBorrowed = false;     // m_rows belongs to the subclass
    int32_t m_offsetCount = 0;
};

#endif
