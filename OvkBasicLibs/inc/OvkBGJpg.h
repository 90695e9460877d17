#ifndef OVKBGJPG_H
#define OVKBGJPG_H
// The built-in JPEG reader of the file layer ("jpg", "jpeg", "jfif",
// "jpe"): the full picture decoded row by row through libjpeg (the glue's
// OvkB_JpegDecompress), or one eighth of the width and height decoded in one
// pass into 24-bit rows, the size thumbnail makers ask for (by the library's
// fast decoder where it takes the frame, else by the older JPEG decoder). It takes no Exif or thumbnail data from the file.
#include "OvkBGIO.h"
#include "OvkBGJDecoder.h"
#include "OvkBJpegGlue.h"

#include <memory>

class OvkBMRead;

// The glue's byte source over the reader's stream (not owned): OpenRead
// seeks it to the start.
class OvkBGIOR_JPEG3NoDLL_FIO : public OvkB_JpegFIO {
public:
    explicit OvkBGIOR_JPEG3NoDLL_FIO(OvkBMRead* stream) : m_stream(stream) { }
    int OpenRead() override;
    int Close() override;
    int Read(void* buffer, int count) override;

private:
    OvkBMRead* m_stream;  // not owned
    bool m_open = false;
};

// The older decoder over the reader's stream and progress object (both not
// owned); a non-zero answer of the progress object's Step cancels.
class JDec : public JPEGDecoder {
public:
    JDec(OvkBMRead* stream, OvkBProgress* progress) : m_stream(stream), m_progress(progress) { }
    int Read(void* destination, int count) override;
    bool Progress(int percent) override;

private:
    OvkBMRead* m_stream;       // not owned
    OvkBProgress* m_progress;  // not owned
};

// Result codes: -10000 - 10 x operation - step.
enum OvkBGJpgResult {
    kOvkBJpgLoadOpen = -10002,  // LoadImage: header or start of decompression
    kOvkBJpgLoadInfo = -10003,
    kOvkBJpgLoadCopy = -10004,
    kOvkBJpgLoadAgain = -10001,  // index other than 0, or already loaded
    kOvkBJpgNoReduction = -10011,
    kOvkBJpgBadSelector = -10012,
    kOvkBJpgBadSize = -10021,
    kOvkBJpgNoInfo = -10031,
    kOvkBJpgNotLoaded = -10041,
    kOvkBJpgBadInfoIndex = -10051,
    kOvkBJpgNoExtension = -10061,
    kOvkBJpgNoFilterText = -10062,
    kOvkBJpgBadKey = -10065,
    kOvkBJpgBadSetKey = -10071,
    kOvkBJpgNoFile = -10081,
    kOvkBJpgNoAdapter = -10082,
    kOvkBJpgNoContext = -10083,
    kOvkBJpgNotJpeg = -10084,
    kOvkBJpgNoReducedPicture = -10092,  // neither decoder could make the one-eighth picture
    kOvkBJpgNoRowBuffer = -10093,
    kOvkBJpgNoDecode = -10101,
    kOvkBJpgBadRowOrder = -10111,
    kOvkBJpgBadExtension = -10121,
    kOvkBJpgStartFailed = -10131,
};

class OvkBGIOR_JPG3NoDLL : public OvkBGIOR {
public:
    OvkBGIOR_JPG3NoDLL() = default;
    ~OvkBGIOR_JPG3NoDLL() override;

    int GetVersion() override { return 769; }
    OvkBResult GetName(char* buffer) override;
    // 0 "jpg", 1 "jpeg", 2 "jfif", 3 "jpe"; -10121 otherwise.
    OvkBResult SetExtensionIndex(int index);

    int GetInfoTextCount() override { return 1; }
    OvkBResult GetInfoText(int index, OvkBGAttrValue* value) override;
    OvkBResult GetAttribute(uint32_t key, OvkBGAttrValue* value) override;
    // Only the one-byte strict flag (warnings count as failures).
    OvkBResult SetAttribute(uint32_t key, const OvkBGAttrValue* value) override;
    // Tests that the file is a JPEG libjpeg reads.
    OvkBResult Open(const OvkBMPathName* path, const void* block, int size) override;
    OvkBResult Close() override;
    // Reads the geometry and bitmap information; the pixels come later.
    OvkBResult LoadImage(int index) override;
    int GetSizeCount() override;
    // Selector -3..1: 1 one eighth (when offered), -2 one eighth when
    // offered else full, -3, -1 and 0 full.
    OvkBResult GetImageDimensions(int* width, int* height, int selector) override;
    // The full size, or exactly one eighth of both (integer division).
    OvkBResult SetOutputSize(int width, int height) override;
    int GetBitmapInfoSize() override { return m_infoSize; }
    OvkBResult CopyBitmapInfo(void* destination) override;
    OvkBResult SetRowOrder(int order) override;  // only 1
    // Full size: a libjpeg decompression started. One eighth: the fast
    // decoder, or else the older one, makes the whole picture; a picture
    // neither can make (not 24-bit colour, a broken file) answers -10092 and
    // nothing is decoding.
    OvkBResult BeginDecode() override;
    OvkBResult EndDecode() override;
    OvkBResult StartRead() override;
    void* ReadLines(int count, int* done, void* destination) override;
    int GetHeight() override;
    int GetWidth() override;
    int GetBytesPerLine() override;
    int GetImageBytes() override;
    OvkBResult UnloadImage() override;
    int GetThumbnailSize() override { return 0; }
    OvkBResult CopyThumbnail(void*) override { return kOvkBOk; }

    bool IsReduced() const { return m_reduced; }
    // Whether the fast decoder made the one-eighth picture of the last
    // BeginDecode.
    bool IsReducedFast() const { return m_reducedFast; }

private:
    // A new adapter and context over the stream, strict flag copied; the
    // context has read the header and started decompression. 0, or the
    // code of the step that failed (both are freed then).
    int MakeContext();
    void FreeContext();
    // Whether the context's picture can come from a file of that size.
    bool Plausible(long long fileBytes) const;
    OvkBResult BeginReduced();
    // The one-eighth picture (width by rows, rows of rowBytes, top row first)
    // through the fast decoder from the stream's start; false when it does
    // not take the frame or fails.
    bool ReduceFast(OvkBMRead* stream, unsigned char* topDown, int width, int rows, size_t rowBytes);
    void SetInfoSize(bool reduced);

    int m_extension = 0;
    bool m_strict = false;
    std::unique_ptr<OvkBGIOR_JPEG3NoDLL_FIO> m_adapter;
    std::unique_ptr<OvkB_JpegDecompress> m_context;
    std::unique_ptr<unsigned char[]> m_info;  // BITMAPINFOHEADER and palette
    int m_infoSize = 0;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    int m_xResolution = 0;  // pixels per metre
    int m_yResolution = 0;
    bool m_noReduction = true;
    bool m_reduced = false;
    bool m_reducedFast = false;
    std::unique_ptr<unsigned char[]> m_reducedPicture;  // top row first
    std::unique_ptr<unsigned char[]> m_scratch;         // rows asked for without a destination
    size_t m_scratchSize = 0;
    bool m_decodingRows = false;
    int m_row = 0;
};

#endif
