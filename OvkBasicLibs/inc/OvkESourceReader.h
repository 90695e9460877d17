#ifndef OVKESOURCEREADER_H
#define OVKESOURCEREADER_H
// Source readers: engine image servers opened on a picture file (by path or
// on an open stream) that read the file's header and metadata at opening and
// then deliver the picture row by row, or find a picture embedded in the file
// (thumbnail or preview). The JPEG, TIFF and Photoshop readers live here; the
// camera raw readers in OvkERawReader.h, the factory that picks a reader by
// extension in OvkESourceReaderFactory.h.
//
// Every file comes from outside: a reader checks each header value before it
// sizes a buffer or computes a file offset, and refuses (-1) what it cannot
// read safely. Status answers: 0 success, -1 refusal (not open, already open,
// format not accepted, layout not supported), -2 a JPEG row asked out of
// order or beyond the height, -3 a JPEG row that cannot be decoded, or the
// stream's or metadata layer's code unchanged.
//
// Pixels: format 32 (bytes blue, green, red, fourth) for 8-bit pictures, 64
// (four 16-bit values in the same order) for 16-bit ones; the fourth channel
// holds the fourth white level.
#include <stdint.h>

#include <memory>

#include "OvkEImageServer.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObjRef.h"
#include "OvkZObject.h"
#include "OvkZPathString.h"
#include "OvkZString.h"

class OvkBHJDIBWriter;
class OvkBHJpegReadStorage;
class OvkEImageSettings;
class OvkZPSFile;
class OvkZStorage;
class OvkZStorageFile;
class OvkZTiffExif;
class OvkZTiffExifIFD;
struct OvkBHJHeaderInfo;

// A row of n 3-byte pixels made 4-byte ones: the three bytes kept in order,
// or with swap the first and third exchanged (RGB triples to blue, green,
// red), then fourth. In and out do not overlap. The SSE2 form is used; the
// portable form is what a test compares it with, byte for byte. Shared by
// every reader whose rows come 3 bytes a pixel.
void OvkEThreeToFourBytes(const uint8_t* in, uint8_t* out, int64_t n, bool swap, uint8_t fourth);
void OvkEThreeToFourBytesPortable(const uint8_t* in, uint8_t* out, int64_t n, bool swap, uint8_t fourth);

// Flag bits of the preview requests (ReadPreviewFile, GetPreview,
// ExtractPreview).
enum : int32_t {
    kOvkEPreviewExifThumbnail = 0x0001,   // the Exif (IFD1) thumbnail
    kOvkEPreviewMakerThumbnail = 0x00F0,  // the maker's own preview
    kOvkEPreviewLarge = 0x0700,           // the larger maker previews
    kOvkEPreviewThirdIfd = 0x1000,        // the third image directory
    kOvkEPreviewThumbnailRequest = 0x00F1,
};

// Largest side a reader accepts: bounds rows (row buffers of 8 bytes a pixel)
// and keeps 32-bit pixel arithmetic of the engine away from overflow.
const int32_t kOvkEMaxReaderSide = 65535;

// The base of every server that is opened on a file. The row protocol is
// refused here (a reader of a format supplies it).
class OvkEPathSource : public OvkEImageServer {
public:
    OvkEPathSource() { }

    OvkZResult SetSettings(const OvkEImageSettings* settings) override;
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    OvkZResult NextRow(void* row) override;
    OvkZResult EndRows() override;

    // A new, closed reader of the own class (null when memory runs out).
    virtual OvkEPathSource* NewInstance() const = 0;
    // The preview picture of a file given by path into holder (emptied
    // first): an engine image, or nothing. Default: OpenPath, GetPreview,
    // ClosePath.
    virtual void ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags);
    // The preview of the open file; default none.
    virtual void GetPreview(OvkZObjRef* holder, int32_t flags);
    // OpenPath with the path of a path object.
    virtual OvkZResult OpenNamed(const OvkZPathString& name, int32_t format) { return OpenPath(name, format); }
    virtual OvkZResult OpenPath(const char* path, int32_t format) = 0;
    virtual OvkZResult ClosePath() = 0;
    virtual OvkZResult OpenStorage(OvkZStorage* storage, int32_t format);
    virtual OvkZResult CloseStorage();
    virtual OvkZStorage* GetStorage() const { return nullptr; }
    // Puts a cache of blockCount blocks of blockSize bytes between the reader
    // and the file that later OpenPath calls open (for slow drives; 0 blocks:
    // none). Readers that read their file by other means ignore it.
    virtual void SetReadCache(int32_t blockSize, int32_t blockCount)
    {
        (void)blockSize;
        (void)blockCount;
    }
    // OpenStorage on a stream that the reader owns from then on: ClosePath
    // deletes it, and a failed open deletes it at once. path (may be null)
    // names the file the stream stands for in the settings. Default: the
    // stream is deleted and -1 answered.
    virtual OvkZResult AdoptStorage(OvkZStorage* storage, const char* path, int32_t format);
};

// The common base of the format readers: opening by path or by an open
// stream, the header, the row protocol over the format's row reader, and the
// embedded previews.
class OvkEFormatReader : public OvkEPathSource {
public:
    OvkEFormatReader() { }
    ~OvkEFormatReader() override;

    int32_t GetTypeId() const override { return kOvkETypeFormatReader; }
    bool Dispose() override;
    void GetBounds(OvkZRect* out) override { *out = m_bounds; }
    int32_t GetPixelFormat() override { return m_format; }
    int32_t GetBitsPerPixel() override { return OvkEBitsOfFormat(m_format); }
    int32_t GetBytesPerPixel() override { return OvkEBytesOfFormat(m_format); }
    void GetBlackLevels(OvkELevels* out) override { *out = m_black; }
    void GetWhiteLevels(OvkELevels* out) override { *out = m_white; }
    // -1 when not open. The read rectangle becomes the bounds (within rect
    // when given; an empty overlap is all zero); the progress range is its
    // row count.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    // -1 when not open, or (row cleared, no advance) when the current row is
    // above the bounds or at the read rectangle's bottom. A row below the
    // bounds is cleared; 1 when the progress cancels.
    OvkZResult NextRow(void* row) override;
    OvkZResult EndRows() override;
    // Refused (-1) while open.
    OvkZResult SetScaleFactor(int32_t factor) override;
    bool QueryMark() override { return true; }

    // Closes first; keeps the path for the settings; answers the open's
    // failure or OpenStorage's answer.
    OvkZResult OpenPath(const char* path, int32_t format) override;
    // CloseStorage, then the own file stream goes; CloseStorage's code.
    OvkZResult ClosePath() override;
    // -1 when open already or without a stream. Reads the header into a
    // clone of the settings, which becomes the server's settings on success.
    OvkZResult OpenStorage(OvkZStorage* storage, int32_t format) override;
    // -1 when not open; the format's close failing keeps the reader open.
    OvkZResult CloseStorage() override;
    OvkZStorage* GetStorage() const override { return m_storage; }
    void SetReadCache(int32_t blockSize, int32_t blockCount) override;
    OvkZResult AdoptStorage(OvkZStorage* storage, const char* path, int32_t format) override;
    void ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags) override;
    void GetPreview(OvkZObjRef* holder, int32_t flags) override;

    // The preview of a stream the reader has not opened: the server's
    // metadata class reads it, then ExtractPreview.
    virtual void GetPreviewFromStorage(OvkZObjRef* holder, OvkZStorage* storage, int32_t flags);
    // Reads the header: the pixel format, bounds and levels out; the file's
    // metadata goes into settings.
    virtual OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                  OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings) = 0;
    // Writes the read rectangle's columns of row rowIndex into row.
    virtual OvkZResult ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                               const OvkZRect& readRect, const OvkELevels& black, const OvkELevels& white,
                               int32_t rowIndex) = 0;
    virtual OvkZResult CloseFormat() = 0;
    // Finds and decodes a preview picture (see the flag bits) into holder:
    // an engine image, or a reader opened on the stream (valid while the
    // stream is). Null stream or metadata: none.
    virtual void ExtractPreview(OvkZObjRef* holder, OvkZStorage* storage, OvkZTiffExif* metadata, int32_t flags);

    bool IsOpen() const { return m_open != 0; }

protected:
    OvkZRect m_bounds;
    OvkZRect m_readRect;
    int32_t m_format = -1;
    OvkELevels m_black;
    OvkELevels m_white;
    int32_t m_currentRow = 0;
    OvkZStorage* m_storage = nullptr;  // not owned unless it is m_ownFile
    uint8_t m_open = 0;
    OvkZStorageFile* m_ownFile = nullptr;  // owned: the stream OpenPath opened
    // owned: the cache over m_ownFile, or an adopted stream; it goes before
    // m_ownFile, which a cache reads from.
    OvkZStorage* m_ownStream = nullptr;
    int32_t m_cacheBlockSize = 0;
    int32_t m_cacheBlocks = 0;

private:
    void DropOwnStreams();
};

// Photoshop files: the composite picture, 8 bits a channel.
class OvkEPsdReader : public OvkEFormatReader {
public:
    OvkEPsdReader();
    ~OvkEPsdReader() override;
    int32_t GetTypeId() const override { return kOvkETypePsdSourceReader; }
    OvkEPathSource* NewInstance() const override;
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
    OvkZResult ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                       const OvkZRect& readRect, const OvkELevels& black, const OvkELevels& white,
                       int32_t rowIndex) override;
    OvkZResult CloseFormat() override;

private:
    OvkZPSFile* m_file = nullptr;  // owned
};

// A JPEG stream from the stream's position, decoded row by row; rows are
// served once each, in increasing order.
class OvkEJpegStreamReader : public OvkEFormatReader {
public:
    OvkEJpegStreamReader();
    ~OvkEJpegStreamReader() override;
    int32_t GetTypeId() const override { return kOvkETypeJpegStreamReader; }
    OvkEPathSource* NewInstance() const override;
    // Requests -2 and 32. A stream that is not YCbCr is refused unless the
    // accept-any flag is set.
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
    OvkZResult ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                       const OvkZRect& readRect, const OvkELevels& black, const OvkELevels& white,
                       int32_t rowIndex) override;
    OvkZResult CloseFormat() override;
    virtual void SetAcceptAnyColourSpace(uint8_t flag) { m_acceptAny = flag; }

protected:
    OvkZResult ReadStreamHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds,
                                OvkELevels* black, OvkELevels* white, OvkEImageSettings* settings);
    OvkZResult ReadStreamRow(void* row, const OvkZRect& readRect, const OvkELevels& white, int32_t rowIndex);
    // Row rowIndex decoded and handed to the row sink as it is set (rows
    // before it passed over); row is only passed on. ReadStreamRow's codes.
    OvkZResult DecodeStreamRow(void* row, int32_t rowIndex);
    OvkZResult CloseStream();
    void FreeDecoder();

    OvkBHJpegReadStorage* m_decoder = nullptr;  // owned
    OvkBHJDIBWriter* m_sink = nullptr;          // owned; expands its rows into the caller's
    OvkBHJHeaderInfo* m_header = nullptr;       // owned
    uint8_t m_decoding = 0;
    int32_t m_nextRow = -1;
    uint8_t m_acceptAny = 0;
};

// A JPEG file: its Exif data first, then the stream.
class OvkEJpegReader : public OvkEJpegStreamReader {
public:
    int32_t GetTypeId() const override { return kOvkETypeJpegSourceReader; }
    OvkEPathSource* NewInstance() const override;
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
    // The rows of the rectangle (the bounds for null) decoded straight into
    // the tiles of a new result buffer, one tile row locked at a time: the
    // same pixels and answers as the row protocol's render, without the
    // copy of each row into the tiles. Not open: as the base.
    OvkZResult Render(const OvkZRect* rect, OvkZProgress* progress) override;
};

// Source kinds of a TIFF directory.
enum : int32_t {
    kOvkETiffKindBilevel = 1,
    kOvkETiffKindGrey = 8,
    kOvkETiffKindRgb8 = 25,
    kOvkETiffKindRgb16 = 49,
};

// One TIFF image directory: uncompressed strips, or a JPEG stream inside the
// TIFF. Strip rows are served in any order.
class OvkETiffIfdReader : public OvkEJpegStreamReader {
public:
    OvkETiffIfdReader() { }
    ~OvkETiffIfdReader() override;
    int32_t GetTypeId() const override { return kOvkETypeTiffIfdReader; }
    OvkEPathSource* NewInstance() const override;
    const int32_t* GetScaleFactors() const override;
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
    OvkZResult ReadRow(OvkZStorage* storage, void* row, int32_t format, const OvkZRect& bounds,
                       const OvkZRect& readRect, const OvkELevels& black, const OvkELevels& white,
                       int32_t rowIndex) override;
    OvkZResult CloseFormat() override;

    // A negative offset is refused (-1); otherwise the directory is read as
    // the JPEG stream at that file offset.
    virtual OvkZResult SetJpegOffset(int32_t offset);
    // Takes the layout of a directory (see the .cpp for the accepted ones);
    // -1 for a layout that is not supported or a directory without strips.
    virtual OvkZResult SelectDirectory(const OvkZTiffExifIFD* directory, uint32_t baseOffset, uint8_t byteSwap);
    virtual OvkZResult SetStripLayout(int32_t format, int32_t kind, const OvkZRect& bounds, const OvkELevels& black,
                                      const OvkELevels& white, int32_t rowsPerStrip,
                                      const OvkZTypedBuffer<uint32_t>& stripOffsets, int32_t layout,
                                      int32_t photometric, uint8_t byteSwap);

    int32_t GetSourceKind() const { return m_kind; }
    int32_t GetPhotometric() const { return m_photometric; }
    int32_t GetRowsPerStrip() const { return m_rowsPerStrip; }

    // A row of n pixels turned into 4-byte pixels (blue, green, red, then
    // fourth): from RGB triples, or from grey bytes each XORed with flip
    // first. The SSE2 forms are used; the portable forms are what a test
    // compares them with, byte for byte.
    static void RgbRowToBgra(const uint8_t* in, uint8_t* out, int64_t n, uint8_t fourth);
    static void RgbRowToBgraPortable(const uint8_t* in, uint8_t* out, int64_t n, uint8_t fourth);
    static void GreyRowToBgra(const uint8_t* in, uint8_t* out, int64_t n, uint8_t flip, uint8_t fourth);
    static void GreyRowToBgraPortable(const uint8_t* in, uint8_t* out, int64_t n, uint8_t flip, uint8_t fourth);

    // The most bytes of rows read from the file in one read (at least one
    // row): each read costs far more than its bytes under Wine.
    static const int64_t kRowRunBytes = 512 * 1024;

protected:
    OvkZRect m_fullBounds;
    OvkZRect m_scaledBounds;
    int32_t m_tiffFormat = -1;
    int32_t m_kind = -1;
    OvkELevels m_tiffBlack;
    OvkELevels m_tiffWhite;
    int32_t m_rowsPerStrip = 0;
    OvkZTypedBuffer<uint32_t> m_stripOffsets;
    int32_t m_layout = 1;
    int32_t m_photometric = -1;
    OvkZTypedBuffer<uint8_t> m_stripRow;
    uint8_t m_byteSwap = 0;
    int64_t m_jpegOffset = -1;

private:
    // The file offset of a source row of rowBytes bytes; -1 past the strip
    // table.
    int64_t SourceRowOffset(int64_t sourceRow, int64_t rowBytes) const;
    // Points bytes at count bytes of a source row from byte first: inside
    // the run of whole rows read ahead from the row on, as many as lie one
    // behind the other in the file up to kRowRunBytes, or, when the file
    // does not hold the whole row, read alone into the row buffer.
    OvkZResult SourceRowBytes(OvkZStorage* storage, int64_t sourceRow, int64_t rowBytes, int64_t first, int64_t count,
                              const uint8_t** bytes);
    void DropRowRun();

    OvkZTypedBuffer<uint8_t> m_rowRun;          // the rows read ahead
    const OvkZStorage* m_runStorage = nullptr;  // not owned; compared only
    int64_t m_runFirst = 0;                     // their first source row
    int64_t m_runRows = 0;                      // 0: none
    int64_t m_runRowBytes = 0;
};

// A TIFF file: the whole structure, then its first directory.
class OvkETiffReader : public OvkETiffIfdReader {
public:
    int32_t GetTypeId() const override { return kOvkETypeTiffSourceReader; }
    OvkEPathSource* NewInstance() const override;
    bool QueryMark() override { return false; }
    OvkZResult ReadHeader(OvkZStorage* storage, int32_t format, int32_t* formatOut, OvkZRect* bounds, OvkELevels* black,
                          OvkELevels* white, OvkEImageSettings* settings) override;
};

// The maker's JPEG reader: previews come through the maker's metadata
// library first.
class OvkETalvornJpegReader : public OvkEJpegReader {
public:
    int32_t GetTypeId() const override { return kOvkETypeTalvornJpegReader; }
    OvkEPathSource* NewInstance() const override;
    OvkZResult OpenPath(const char* path, int32_t format) override;
    OvkZResult ClosePath() override;
    void ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags) override;
    void GetPreview(OvkZObjRef* holder, int32_t flags) override;

private:
    OvkZString m_path;
};

// The maker's TIFF reader: refuses a first directory marked as a reduced-
// resolution picture; previews through the maker's metadata library first.
class OvkETalvornTiffReader : public OvkETiffReader {
public:
    int32_t GetTypeId() const override { return kOvkETypeTalvornTiffReader; }
    OvkEPathSource* NewInstance() const override;
    OvkZResult OpenPath(const char* path, int32_t format) override;
    OvkZResult ClosePath() override;
    void ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags) override;
    void GetPreview(OvkZObjRef* holder, int32_t flags) override;

private:
    OvkZString m_path;
};

// A JPEG stream at offset of an open stream (not owned; it must outlive the
// reader) with the orientation set: a new reader the caller owns, or null.
OvkEJpegStreamReader* OpenJpegAtOffset(OvkZStorage* storage, int32_t orientation, int64_t offset);
// A TIFF directory of an open stream (any JPEG colour space accepted).
OvkETiffIfdReader* OpenTiffDirectory(OvkZStorage* storage, int32_t orientation, const OvkZTiffExifIFD* directory,
                                     uint32_t baseOffset, uint8_t byteSwap);

// The base of whole-file readers, which load a complete picture buffer and
// serve it as an engine image.
class OvkESourceReader : public OvkEImageServerTccb {
public:
    int32_t GetTypeId() const override { return kOvkETypeSourceReader; }
    // Refused (-1): the reader sets its own settings and picture.
    OvkZResult SetSettings(const OvkEImageSettings* settings) override;
    OvkZResult SetBuffer(OvkZTccb* buffer, const OvkZRect* rect, const OvkELevels* black,
                         const OvkELevels* white) override;
    // Format 32 or -2. Reads the file's metadata into the settings, then the
    // picture through LoadBuffer; -1 without a picture.
    virtual OvkZResult OpenPath(const char* path, int32_t format);
    // A new picture buffer of the file (the caller owns it), or null.
    virtual OvkZTccb* LoadBuffer(const char* path) = 0;
};

#endif
