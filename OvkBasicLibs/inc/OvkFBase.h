#ifndef OVKFBASE_H
#define OVKFBASE_H
// The filter protocol: the operations that every filter and every area
// operation of the library (zoom, rotation) answers, the description of the
// rows a filter receives, and the pull callback through which it takes them.
//
// Calling order of one run: GetParamInfo(null); optionally PreScan then
// Abort; GetMargins and CheckBitsPerPixel as needed; Setup; ProcessRow once
// per output row, top to bottom (or ProcessRowInPlace over the pixels); End,
// then Abort. A filter object may run again after End. One thread at a time.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"

// Results of the protocol: 16-bit codes, the unsigned value in the comment.
constexpr OvkZResult kOvkFErrReservedFlag = -30006;  // 35530: the description's reserved flag is set
constexpr OvkZResult kOvkFErrWindowSize = -30005;    // 35531: a line window outside 1 .. 63
constexpr OvkZResult kOvkFErrSourceLoad = -30004;    // 35532: the source rows cannot be held in memory
constexpr OvkZResult kOvkFErrNotSupported = -30002;  // 35534: the operation is not offered
constexpr OvkZResult kOvkFErrBitsPerPixel = -30001;  // 35535: the row format is refused
constexpr OvkZResult kOvkFErrBufferAccess = -31001;  // 34535: a buffer reader or writer cannot be opened
constexpr OvkZResult kOvkFErrGeneral = -1;           // 65535: bad size, scratch allocation, general refusal

// The rows a filter receives: callers clear the record (Init) and fill it;
// filters copy it whole. 300 bytes, laid out as stored by the protocol.
struct OvkFImageDescription {
    int32_t left;  // processed area in image coordinates
    int32_t top;
    int32_t width;         // pixels per row of the processed area
    int32_t height;        // number of rows
    int32_t reserved[2];   // always 0
    int32_t bitsPerPixel;  // 24, 32 (bytes) or 48, 64 (16-bit samples, 0 .. 4087)
    int32_t imageWidth;    // the whole image buffer
    int32_t imageHeight;
    uint8_t channelMode;   // 3 colour only, 4 colour and alpha, 5 alpha only, 0 not stated
    uint8_t reservedFlag;  // always 0
    uint8_t rest[262];     // zero

    // Clears the record and sets 24 bits per pixel.
    void Init();
};
static_assert(sizeof(OvkFImageDescription) == 300, "the description is a 300-byte record");

// Delivers the next row of the described area into row (null: the row is
// consumed, not copied); 0 on success, else an error the filter may pass on.
typedef OvkZResult (*OvkFPullFunc)(void* context, void* row);

// GetParamInfo's common body: makes sure of the shared tone tables; info
// (null or two int32) takes the layout version and the block size. 0.
OvkZResult OvkFAnswerParamInfo(int32_t* info, int32_t version, int32_t size);

// The protocol. The eight operations from GetParamInfo to CheckBitsPerPixel
// have no body here; the last three have the defaults shown.
class OvkFBase {
public:
    virtual ~OvkFBase() { }

    // info null or two int32: the parameter block's layout version and size.
    virtual OvkZResult GetParamInfo(int32_t* info) = 0;
    // An analysis pass that writes its findings into block; 35534 when the
    // filter has none. reserved is 0.
    virtual OvkZResult PreScan(const OvkFImageDescription* description, OvkFPullFunc pull, void* context, void* block,
                               int32_t reserved) = 0;
    // Fills the caller's block (of the reported size) with the defaults.
    virtual OvkZResult GetDefaultParameter(void* block) = 0;
    // Prepares a run over the described rows; out (null or) receives the
    // description of the rows the filter delivers.
    virtual OvkZResult Setup(const OvkFImageDescription* description, OvkFImageDescription* out, OvkFPullFunc pull,
                             void* block) = 0;
    // Delivers the next output row, pulling input through pull(context, ...).
    virtual OvkZResult ProcessRow(void* context, void* row) = 0;
    virtual OvkZResult End() = 0;
    // Releases what a PreScan or a run left; harmless after End.
    virtual OvkZResult Abort() = 0;
    // 0 when rows of this format are accepted, else 35535.
    virtual OvkZResult CheckBitsPerPixel(int32_t bitsPerPixel) = 0;
    virtual bool IsPointFilter() { return false; }
    virtual OvkZResult ProcessRowInPlace(void* /*pixels*/, int32_t /*count*/) { return kOvkFErrNotSupported; }
    // The neighbourhood one output pixel needs, relative to it (right and
    // bottom exclusive): {0, 0, 1, 1} for the pixel alone.
    virtual OvkZResult GetMargins(OvkZRect* out, const OvkFImageDescription* /*description*/, const void* /*block*/)
    {
        if (out != nullptr)
            out->Set(0, 0, 1, 1);
        return kOvkOk;
    }
};

// A filter with a sliding window of input lines: each NextLine delivers the
// window lines around the next output row (line windowLines / 2 is the input
// row at the output row's height); rows above the top and below the bottom
// repeat the first and the last row. Operations 2 to 6, 8 and 9 stay with the
// derived filter.
class OvkFBuffer : public OvkFBase {
public:
    enum { kMaxWindowLines = 63 };

    OvkFBuffer() { m_description.Init(); }
    ~OvkFBuffer() override { FreeLines(); }
    OvkFBuffer(const OvkFBuffer&) = delete;
    OvkFBuffer& operator=(const OvkFBuffer&) = delete;

    // Frees the window lines; 0.
    OvkZResult End() override;

    // (Re)starts the window over the described rows with lines lines. 0;
    // 35531 for lines outside 1 .. 63; -1 for a row that cannot be allocated
    // (width below 1, a row beyond 2 GB, no memory). Any failure leaves no
    // line buffers, and NextLine answers -1 until a window is set.
    virtual OvkZResult SetLineWindow(const OvkFImageDescription* description, OvkFPullFunc pull, int32_t lines);
    // Moves the window down one output row and copies its windowLines line
    // pointers into window (line 0 topmost). 0, the pull's code (the rows
    // pulled so far stay counted), or -1 without a window. The pointers stay
    // valid until the next NextLine, SetLineWindow or End.
    virtual OvkZResult NextLine(void* context, void** window);

    int32_t GetWindowLines() const { return m_windowLines; }
    int32_t GetRowsDelivered() const { return m_rowsDelivered; }
    int32_t GetRowsPulled() const { return m_rowsPulled; }

protected:
    void FreeLines();

    OvkFImageDescription m_description;  // the rows of the window
    OvkFPullFunc m_pull = nullptr;
    int32_t m_windowLines = 0;  // 0 while no window is set
    int32_t m_bytesPerPixel = 0;
    uint8_t* m_line[kMaxWindowLines] = {};                  // the window, line 0 the oldest
    OvkZTypedBuffer<uint8_t> m_lineStore[kMaxWindowLines];  // own the line bytes
    int32_t m_rowsDelivered = 0;                            // NextLine calls since SetLineWindow
    int32_t m_rowsPulled = 0;                               // input rows pulled since SetLineWindow
};

#endif
