#ifndef OVKRAWSOURCECAMERA_H
#define OVKRAWSOURCECAMERA_H
// Raw sources of camera files whose structure the metadata readers parse
// (the program's own .trf, NEF, PEF, the Mamiya backs, CRW, MRW and the
// Pentax TIFF), the camera develop set-up that some of them run on the
// values they read, and the source of the JPEG picture a PEF file carries.
#include "OvkRawSource.h"
#include "OvkZGeometry.h"
#include "OvkZObjRef.h"
#include "OvkZPixelDefectList.h"

#include <stdint.h>

#include <memory>

class OvkBGDtiffv34;
class OvkZTiffExif;
class OvkBHJpegReadStorage;
class OvkBHJDIBWriter;
struct OvkBHJHeaderInfo;

// The widest and tallest picture the camera sources accept: sizes from a
// file beyond it are damage, not a sensor.
const int kOvkRawMaxSide = 1 << 18;

// The camera values a develop set-up combines with the user's settings.
struct OvkRawCameraValues {
    double red = 1.0, blue = 1.0;                     // white-balance gains
    double green = 1.0;                               // the exposure default
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};   // the camera matrix (PEF: the first)
    double matrixB[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // PEF: the second
    uint16_t black[4] = {};
    uint16_t secondBlack[4] = {};
    int32_t white = 4095;
    int32_t iso = 100;
    int32_t colorSpace = 0;                        // PEF: the note's choice (0 or not)
    int32_t saturation = -1, sharpness = -1;       // PEF: note settings, -1 absent
    double presets[8][3] = {};                     // PEF: red, blue, green scale of the eight presets
    uint16_t toneCurveNumber = 1;                  // .trf
    const uint8_t* toneTable = nullptr;            // PEF: 4,096 bytes; not owned
    const OvkZPixelDefectList* defects = nullptr;  // PEF; not owned
};

// Which member's row of the set-up tables applies.
enum class OvkRawSetupKind : int32_t { kTrf, kNef, kPef, kMamiya };

// Fills block from a copy of params adjusted by the camera values; writes
// -1 or the chosen colour space (0, 1, 2) to *colorSpace (may be null).
// Answers FillDevelopBlock's result.
OvkZResult OvkRawCameraSetupDevelop(OvkRawSetupKind kind, const OvkRawCameraValues& camera,
                                    OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace);
// The third and fifth sharpening values of a PEF picture for the exposure
// index e and the strength s.
void OvkRawPefNoiseSharpen(int e, int s, int* third, int* fifth);
// The camera matrix of the Mamiya backs, built once.
const double* OvkRawMamiyaMatrix();

// Where a strip-stored source finds its rows: up to a fixed number of strip
// offsets and the rows per strip, both from the file.
class OvkRawStripTable {
public:
    // Copies the offsets: false for none, more than limit or a rows-per-strip
    // value below 1.
    bool Set(const uint32_t* offsets, int count, int rowsPerStrip, int limit);
    // The offset of row of a strip (its row within the strip: rowInStrip)
    // measured in stored rows of rowBytes; false when the strip index lies
    // beyond the table.
    bool RowOffset(int strip, int rowInStrip, int64_t rowBytes, int64_t* offset) const;
    int Count() const { return m_count; }
    int RowsPerStrip() const { return m_rowsPerStrip; }
    uint32_t First() const { return m_count > 0 ? m_offsets[0] : 0; }

private:
    std::unique_ptr<uint32_t[]> m_offsets;
    int32_t m_count = 0;
    int32_t m_rowsPerStrip = 0;
};

// What the camera sources share: the row and input buffers, the picture's
// size and the delivered rectangle (the whole picture for members that do
// not crop), and the steps of their Open.
class OvkRawSourceCamera : public OvkRawSource {
public:
    ~OvkRawSourceCamera() override;
    // Frees both buffers and detaches the stream; the detach result.
    OvkZResult Close() override;
    // The delivered rectangle's size; -1 when not open.
    OvkZResult GetSize(int* width, int* height) override;
    // The whole picture's size for members that crop; -1 otherwise.
    OvkZResult GetFullSize(int* width, int* height) override;

protected:
    explicit OvkRawSourceCamera(bool crops) : m_crops(crops) { }
    // Closes the source and answers code.
    OvkZResult Refuse(OvkZResult code = kOvkFailed);
    // Closes an open source and attaches storage; kOvkRawNoStorage without.
    OvkZResult AttachCamera(OvkZStorage* storage);
    // The delivered rectangle: the picture (m_width x m_height) within crop
    // (when given); false when it is empty.
    bool SetCrop(const OvkRawCropRect* crop);
    // Row buffer of rowSamples, input buffer of inputBytes (none for 0);
    // false when either cannot be had.
    bool Allocate(int rowSamples, int inputBytes);
    // The delivered size and origin into the caller's pointers (any null).
    void GiveCrop(int* width, int* height, int* left, int* top) const;
    // Reads the stream with the metadata reader (null: none could be made,
    // -1); the reader's code, the source closed on any failure.
    OvkZResult ReadMetadata(OvkZTiffExif* exif, OvkZStorage* storage);
    // The picture's size when both lie in 1..kOvkRawMaxSide.
    bool TakeSize(int width, int height);
    // IFD0's size, one sample a pixel of bits or otherBits bits (the one met
    // into *bits when given) and its strips (at most maxStrips).
    bool TakeStrips(const OvkZTiffExif& exif, int bits, int otherBits, int maxStrips, int* bitsOut);
    // The file's CFA pattern as a phase; 0 without one.
    static int CfaPhaseOf(const OvkZTiffExif& exif);

    std::unique_ptr<uint16_t[]> m_row;
    std::unique_ptr<uint8_t[]> m_input;
    int32_t m_readLength = 0;
    int32_t m_width = 0, m_height = 0;
    OvkZRect m_crop;
    OvkRawStripTable m_strips;  // members stored in strips

private:
    bool m_crops;
};

// Kind 61: the program's own TIFF-based raw files, 12 or 16 bits, possibly in
// interleaved fields; crops with an even left edge.
class OvkRawSourceTrf : public OvkRawSourceCamera {
public:
    OvkRawSourceTrf() : OvkRawSourceCamera(true) { }
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    const uint16_t* ReadRow() override;
    int GetKind() const override { return 61; }
    OvkZResult SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace) override;
    const OvkRawCameraValues& GetCamera() const { return m_camera; }

private:
    int32_t m_currentRow = 0;
    int32_t m_bits = 0;
    int32_t m_fields = 1;
    int32_t m_cfaPhase = -1;
    OvkRawCameraValues m_camera;
    int32_t m_sampleShift = 0;
    uint8_t m_bigEndian = 0;
};

// Kind 42: PEF files, IFD0 of 12-bit samples in big-endian words; crops.
class OvkRawSourcePef : public OvkRawSourceCamera {
public:
    enum { kToneTableSize = 4096 };
    OvkRawSourcePef() : OvkRawSourceCamera(true) { }
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    const uint16_t* ReadRow() override;
    int GetKind() const override { return 42; }
    OvkZResult SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace) override;
    const OvkRawCameraValues& GetCamera() const { return m_camera; }

private:
    int32_t m_currentRow = 0;
    OvkRawCameraValues m_camera;
    uint8_t m_toneTable[kToneTableSize] = {};
    OvkZPixelDefectList m_defects;
};

// Kind 50: a 6,658-byte header, then 3,072 x 2,048 big-endian samples less
// each row's black.
class OvkRawSourceMamiya50 : public OvkRawSourceRows {
public:
    enum { kHeader = 6658, kWidth = 3072, kHeight = 2048 };

protected:
    OvkZResult SeekToRows() override;
    void DeliveredSize(int32_t* width, int32_t* height) const override;
    int StoredRowBytes() const override { return kWidth * 2; }
    bool ReadsInPlace() const override { return true; }
    // Rows past the picture have no data.
    OvkZResult PositionRow() override { return m_rowCounter < kHeight ? kOvkOk : kOvkFailed; }
    void ConvertRow() override;
};

// Kind 51: TIFF strips of 16-bit words with a Mamiya maker note.
class OvkRawSourceMamiya51 : public OvkRawSourceCamera {
public:
    enum { kMaxStrips = 3072 };
    OvkRawSourceMamiya51() : OvkRawSourceCamera(false) { }
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    const uint16_t* ReadRow() override;
    int GetKind() const override { return 51; }

private:
    int32_t m_rowsDelivered = 0;
    int32_t m_stripIndex = 0;
    int32_t m_rowsInStrip = 0;
    OvkRawCameraValues m_camera;  // read, not used
};

// Kind 52: headerless 4,008 x 5,344 big-endian samples; crops.
class OvkRawSourceMamiya52 : public OvkRawSourceCamera {
public:
    enum { kWidth = 4008, kHeight = 5344 };
    OvkRawSourceMamiya52() : OvkRawSourceCamera(true) { }
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    const uint16_t* ReadRow() override;
    // The whole picture's size, cropped or not.
    OvkZResult GetSize(int* width, int* height) override { return GetFullSize(width, height); }
    int GetKind() const override { return 52; }
    OvkZResult SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace) override;

private:
    int32_t m_currentRow = 0;
};

// The members whose delivered mosaic is moved to red at even rows and
// columns by the file's CFA pattern (0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR).
struct OvkRawCfaShift {
    int32_t row;     // source row = delivered row - row
    int32_t column;  // columns the picture moves right
    static OvkRawCfaShift ForPhase(int phase);
};

// Kind 22: NEF files, 12-bit packed strips (layouts 1 and 34714) or Nikon
// compressed data (34713) in the first sub-IFD.
class OvkRawSourceNef : public OvkRawSourceCamera {
public:
    enum { kMaxStrips = 256 };
    OvkRawSourceNef() : OvkRawSourceCamera(false) { }
    ~OvkRawSourceNef() override;
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    OvkZResult Close() override;
    const uint16_t* ReadRow() override;
    int GetKind() const override { return 22; }
    OvkZResult SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace) override;

    int StartDecoder(OvkZStorage* storage);
    int DecodeRow(uint16_t* destination, int count);
    OvkZResult EndDecoder();
    int GetLayout() const { return m_layout; }
    int GetCfaPhase() const { return m_cfaPhase; }
    const OvkRawCameraValues& GetCamera() const { return m_camera; }

private:
    int32_t m_rowCounter = 0;
    int32_t m_cfaPhase = -1;
    int32_t m_layout = -1;
    OvkZObjRef m_decoder;
    OvkRawCameraValues m_camera;
};

// Kind 220: Canon CRW files decoded by the Canon decompressor.
class OvkRawSourceCrw : public OvkRawSourceCamera {
public:
    OvkRawSourceCrw() : OvkRawSourceCamera(false) { }
    ~OvkRawSourceCrw() override;
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    // Always 0.
    OvkZResult Close() override;
    const uint16_t* ReadRow() override;
    int GetKind() const override { return 220; }
    OvkZResult SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace) override;

    OvkZResult StartDecoder(OvkZStorage* storage, const uint8_t* table, int length);
    OvkZResult DecodeRow(uint16_t* destination, int count, int height);
    OvkZResult EndDecoder();

private:
    int32_t m_rowCounter = 0;
    int32_t m_cfaPhase = -1;
    OvkZObjRef m_decoder;
    int32_t m_dataOffset = 0;
    OvkRawCameraValues m_camera;
    std::unique_ptr<uint8_t[]> m_table;
    int32_t m_tableLength = 0;
    uint8_t m_tableBigEndian = 0;
};

// Kind 210: Minolta MRW files, 16-bit big-endian words.
class OvkRawSourceMrw : public OvkRawSourceCamera {
public:
    OvkRawSourceMrw() : OvkRawSourceCamera(false) { }
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    // Always 0.
    OvkZResult Close() override;
    const uint16_t* ReadRow() override;
    int GetKind() const override { return 210; }
    OvkZResult SetupDevelop(OvkFDevelopParamBlock* block, const OvkRawDevelopParams* params, int* colorSpace) override;

private:
    int32_t m_rowCounter = 0;
    int32_t m_cfaPhase = -1;
    int32_t m_dataOffset = 0;
    OvkRawCameraValues m_camera;
};

// The Pentax maker data of a Pentax TIFF: nine bytes of note entry 1 and
// sixteen of entry 2.
struct OvkRawPentaxMakerData {
    uint8_t bytes[25] = {};
    // A note that starts "PENTAX", version 1, then a directory at byte 8
    // (offsets from the note's start). 0 or -1.
    OvkZResult Parse(const uint8_t* note, int length, uint16_t byteOrder);
    // 0x4949 little-endian, 0x4D4D big-endian, any other order 0.
    static uint16_t ReadUInt16(const uint8_t* bytes, uint16_t byteOrder);
};

// A Pentax raw file that is a plain one-channel TIFF (12 bits packed or 16
// bits), read through the codec library's TIFF decoder by the file's path.
class OvkRawSourcePentaxTiff : public OvkRawSource {
public:
    OvkRawSourcePentaxTiff();
    ~OvkRawSourcePentaxTiff() override;
    OvkZResult Open(OvkZStorage* storage, int* width, int* height, const OvkRawCropRect* crop, int* left,
                    int* top) override;
    OvkZResult Close() override;
    const uint16_t* ReadRow() override;
    OvkZResult GetSize(int* width, int* height) override;
    // The maker data of the file at path: 0, or -1 when the file has no
    // readable Pentax note.
    OvkZResult ReadMakerData(const char* path);
    const OvkRawPentaxMakerData* GetMakerData() const { return m_makerData.get(); }
    bool IsSourceOpen() const { return m_open != 0; }

private:
    std::unique_ptr<OvkBGDtiffv34> m_decoder;
    std::unique_ptr<uint16_t[]> m_row;
    std::unique_ptr<uint8_t[]> m_packed;
    int32_t m_width = -1, m_height = -1;
    int32_t m_rowCounter = 0;
    int32_t m_bits = 0;
    uint8_t m_open = 0;
    uint8_t m_reading = 0;
    std::unique_ptr<OvkRawPentaxMakerData> m_makerData;
};

// Kind 40: the Pentax TIFF with samples scaled to 16 bits.
class OvkRawSourcePentax40 : public OvkRawSourcePentaxTiff {
public:
    const uint16_t* ReadRow() override;
};

// The JPEG picture of a PEF file (the third directory's tag 513), decoded
// row by row into 4-byte pixels (the decoder's three bytes, then 255).
class OvkRawPefJpegSource {
public:
    OvkRawPefJpegSource();
    OvkRawPefJpegSource(const OvkRawPefJpegSource&) = delete;
    OvkRawPefJpegSource& operator=(const OvkRawPefJpegSource&) = delete;
    virtual ~OvkRawPefJpegSource();
    // 0 with the picture's size (either pointer may be null), -1 on any
    // failure or when already open.
    virtual OvkZResult Open(OvkZStorage* storage, int* width, int* height);
    // 0 when it was open, else -1.
    virtual OvkZResult Close();
    // The next row, or null at the end, on an error or when not open.
    virtual const uint8_t* ReadRow();

private:
    void Release();

    std::unique_ptr<OvkBHJpegReadStorage> m_decoder;
    std::unique_ptr<OvkBHJDIBWriter> m_writer;
    std::unique_ptr<OvkBHJHeaderInfo> m_header;
    std::unique_ptr<uint8_t[]> m_line;
    std::unique_ptr<uint8_t[]> m_output;
    int32_t m_width = 0, m_height = 0;
    int32_t m_rowsRead = 0;
    uint8_t m_open = 0;
};

#endif
