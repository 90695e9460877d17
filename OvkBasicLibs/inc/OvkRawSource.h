#ifndef OVKRAWSOURCE_H
#define OVKRAWSOURCE_H
// Raw sources: readers of one camera raw layout each, handing out the
// sensor mosaic row by row as unsigned 16-bit samples. The raw developer
// creates the member for a raw kind and drives it; a source never owns the
// stream it reads.
#include "OvkFDevelopParamBlock.h"
#include "OvkFGamma.h"
#include "OvkZError.h"
#include "OvkZStorage.h"

#include <stdint.h>

#include <memory>

class OvkRawDevelopParams;

// Code of Seek and Read when no stream is attached.
enum : OvkZResult { kOvkRawNoStorage = static_cast<OvkZResult>(55535) };

// The crop argument of Open: for the cropping members a rectangle {left,
// top, right, bottom} in raw pixels (or null); for every other member a flag
// that must be null.
struct OvkRawCropRect {
    int32_t left, top, right, bottom;
};

class OvkRawSource {
public:
    OvkRawSource() = default;
    OvkRawSource(const OvkRawSource&) = delete;
    OvkRawSource& operator=(const OvkRawSource&) = delete;
    // Detaches the stream (seeking it back to where it was attached).
    virtual ~OvkRawSource();

    // Attaches storage (not owned), reads what the member needs and gives
    // the delivered size and the crop origin (either pointer may be null).
    // 0, -1 or the stream's code; a failed Open leaves the source closed.
    virtual OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                            int* top);
    // Frees the member's buffers and detaches the stream.
    virtual OvkZResult Close();
    // The next row from the top (valid until the next call), or null when
    // not open or the read fails.
    virtual const uint16_t* ReadRow();
    // ReadRow count times: -1 at the first null, else 0.
    virtual OvkZResult SkipRows(int count);
    // The delivered size; -1 when not open. Either pointer may be null.
    virtual OvkZResult GetSize(int* width, int* height);
    // The whole picture's size for cropping members; -1 otherwise.
    virtual OvkZResult GetFullSize(int* width, int* height);
    // The raw kind served; -1 for members that do not say.
    virtual int GetKind() const { return -1; }
    // Fills block from params and the camera values; -1 when the member
    // leaves the block to the developer's presets.
    virtual OvkZResult SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace);

    // Detaches first, then keeps storage and its position as the base.
    void Attach(OvkZStorage* storage);
    // Seeks a held stream back to the base position and forgets it; the
    // seek's result, 0 when none was held.
    OvkZResult Detach();
    // Origin kOvkSeekStart counts from the base position.
    OvkZResult Seek(int offset, int origin);
    // count bytes; got (when given) the bytes read.
    OvkZResult Read(void* buffer, int count, int* got);
    bool IsOpen() const { return m_storage != nullptr; }

protected:
    // Opening step of the layouts that cannot crop: left and top answer 0, a
    // crop is refused, an open source is closed and storage attached. Fails
    // on a crop or without storage.
    OvkZResult AttachWhole(OvkZStorage* storage, const OvkRawCropRect* crop, int* left, int* top);
    // Reads exactly count bytes: 0 or -1 (also for a short read).
    OvkZResult ReadAll(void* buffer, int count);
    OvkZStorage* GetStorage() const { return m_storage; }
    // 12-bit pairs packed in three bytes (b0 b1 b2: b0 x 16 + b1 / 16 and
    // (b1 mod 16) x 256 + b2), each times scale, written from column 1 on
    // while the column is below width - 1; then the edge columns copy their
    // neighbours of the same filter colour two columns in.
    static void UnpackShifted12(const uint8_t* in, int bytes, uint16_t* row, int width, int scale);
    // Column 0 takes column 2, column width - 1 takes column width - 3.
    static void CopyEdgeColumns(uint16_t* row, int width);

private:
    OvkZStorage* m_storage = nullptr;  // not owned
    int32_t m_basePosition = 0;
};

// How a fixed-layout member stores its samples.
enum class OvkRawFixedCoding : int32_t {
    kPacked12x8,     // 12-bit pairs in 3 bytes, times 8, edge columns copied
    kFujiBlack,      // LE 16-bit minus the phase black, times 64
    kMinus130Edges,  // LE 16-bit minus 130, edge columns copied
    kTalvorn10,      // BE top ten bits, minus 2048, / 4
    kMinus128,       // LE 16-bit minus 128
    kBottomUp8,      // bytes after one leading byte, times 128, last row first
    kChinon10,       // LE top ten bits from byte 2, minus 2048, / 2
    kPlain,          // LE 16-bit unchanged
};

struct OvkRawFixedLayout {
    int32_t kind;
    int32_t header;  // byte of the first row from the base; -1: none (no seek)
    int32_t width, height;
    OvkRawFixedCoding coding;
};

// What the members that read one stored row of fixed length per delivered
// row share: the row and input buffers, the delivered size, the row count and
// the read length (in this order after the base). Open, Close, ReadRow and
// GetSize are one body for all of them; a member says where its rows start,
// its size, how long a stored row is and how it turns into samples.
class OvkRawSourceRows : public OvkRawSource {
public:
    ~OvkRawSourceRows() override;

    // Refuses a crop, attaches, moves to the first row (SeekToRows), sizes
    // and allocates both buffers; a failure closes the source and answers -1.
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    // Frees both buffers; the result of detaching the stream.
    OvkZResult Close() override;
    // Reads one stored row and converts it; null when not open or the read
    // (or PositionRow) fails.
    const uint16_t* ReadRow() override;
    // Sets and gives the member's size; -1 when not open.
    OvkZResult GetSize(int* width, int* height) override;

protected:
    // Called by Open with the stream attached, before the size is set.
    virtual OvkZResult SeekToRows() = 0;
    virtual void DeliveredSize(int32_t* width, int32_t* height) const = 0;
    // Bytes of one stored row at the size set.
    virtual int StoredRowBytes() const = 0;
    // True when the stored row is read straight into the row buffer (no
    // input buffer) and converted in place.
    virtual bool ReadsInPlace() const { return false; }
    // Called before each read; a failure ends the row with null.
    virtual OvkZResult PositionRow() { return kOvkOk; }
    // Turns the stored row (input buffer, or the row buffer when read in
    // place) into the delivered samples of row m_rowCounter.
    virtual void ConvertRow() = 0;

    std::unique_ptr<uint16_t[]> m_row;
    std::unique_ptr<uint8_t[]> m_input;
    int32_t m_width = 0, m_height = 0;
    int32_t m_rowCounter = 0;
    int32_t m_readLength = 0;
};

// The eight members whose layout the camera fixes (kinds 21, 30, 41, 60, 80,
// 90, 100 and 101, 200). They parse no metadata and leave the develop block
// to the developer.
class OvkRawSourceFixed : public OvkRawSourceRows {
public:
    explicit OvkRawSourceFixed(const OvkRawFixedLayout& layout) : m_layout(layout) { }

    // The layout of a kind, or null when no fixed-layout member serves it.
    static const OvkRawFixedLayout* FindLayout(int kind);

protected:
    OvkZResult SeekToRows() override;
    void DeliveredSize(int32_t* width, int32_t* height) const override;
    int StoredRowBytes() const override;
    bool ReadsInPlace() const override;
    OvkZResult PositionRow() override;
    void ConvertRow() override;

private:
    OvkRawFixedLayout m_layout;
    int32_t m_storageLength = 0;  // bottom-up layout: chooses the size
};

// Kinds 70 and 74: a 2,048-byte header holding the shot record, one skipped
// row, then 2,046 rows of 3,072 packed 12-bit samples.
class OvkRawSourceKyocera70 : public OvkRawSourceRows {
public:
    enum { kHeaderSize = 2048, kWidth = 3072, kHeight = 2046, kRowBytes = kWidth * 3 / 2 };

    // Seeks over count rows: -1 when the seek fails or the rows run out.
    OvkZResult SkipRows(int count) override;
    int GetKind() const override { return 70; }
    // The shot record from the header read by Open; -1 when not open.
    OvkZResult ReadShotInfo(OvkFDevelopShotInfo* info) const;

protected:
    OvkZResult SeekToRows() override;
    void DeliveredSize(int32_t* width, int32_t* height) const override;
    int StoredRowBytes() const override { return kRowBytes; }
    void ConvertRow() override;

private:
    uint8_t m_header[kHeaderSize] = {};
};

// Kinds 72 and 73: one skipped row, then 1,638 rows of 2,460 LE 16-bit words.
class OvkRawSourceKyocera72 : public OvkRawSourceRows {
public:
    enum { kWidth = 2460, kHeight = 1638, kRowBytes = kWidth * 2 };

protected:
    OvkZResult SeekToRows() override;
    void DeliveredSize(int32_t* width, int32_t* height) const override;
    int StoredRowBytes() const override { return kRowBytes; }
    void ConvertRow() override;
};

// Kind 1000: headerless 3-byte pixels of a size the caller fixes; the first
// byte of each pixel goes through an 8-to-12-bit gamma table.
class OvkRawSourceRgb : public OvkRawSource {
public:
    ~OvkRawSourceRgb() override;

    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    OvkZResult Close() override;
    const uint16_t* ReadRow() override;
    OvkZResult GetSize(int* width, int* height) override;
    int GetKind() const override { return 1000; }
    // Both take effect at the next Open; 0.
    OvkZResult SetGamma(double gamma);
    OvkZResult SetFixedSize(int width, int height);

private:
    std::unique_ptr<uint16_t[]> m_row;
    std::unique_ptr<uint8_t[]> m_input;  // one stored row of 3-byte pixels
    int32_t m_width = 0, m_height = 0;
    int32_t m_rowCounter = 0;
    double m_gamma = 1.0;
    OvkFGamma8to12 m_table;
};

#endif
