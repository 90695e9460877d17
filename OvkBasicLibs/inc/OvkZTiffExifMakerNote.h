#ifndef OVKZTIFFEXIFMAKERNOTE_H
#define OVKZTIFFEXIFMAKERNOTE_H
// TIFF/Exif containers with a camera maker's private directory, the value of
// the Exif MakerNote entry (37500, UNDEFINED): the base that finds, edits,
// writes and dumps that directory, and one class per maker that knows how its
// notes begin, where their offsets count from and which camera values raw
// development and the engine take from them.
//
// The container does not guess the maker: its user constructs the class that
// fits the file and reads the file through it. Every container answers a kind
// code (GetKind) and its name (GetKindName).
#include <stdint.h>

#include "OvkZCurve.h"
#include "OvkZGeometry.h"
#include "OvkZObjRef.h"
#include "OvkZTiffExif.h"

class OvkZCRW;
class OvkZPixelDefectList;

// ---------------------------------------------------------------------------
// Base

class OvkZTiffExifWithMakerNote : public OvkZTiffExif {
public:
    enum : int {
        kKindWithMakerNote = 10,
        kKindTalvorn = 20,
        kKindPentax = 30,
        kKindMamiya = 40,
        kKindNikon = 50,
        kKindMinolta = 60,
        kKindFuji = 70,
        kKindCanon = 80,
    };
    // FindMakerNoteDirectory's answer that ends the search.
    static const int kStopSearch = 0x7FFFFFFF;

    OvkZTiffExifWithMakerNote() = default;
    // The container, then the maker note (tags copied deeply).
    OvkZTiffExifWithMakerNote(const OvkZTiffExifWithMakerNote& other);
    ~OvkZTiffExifWithMakerNote() override = default;

    int GetKind() const override { return kKindWithMakerNote; }
    // The container's read, then the maker note of the first Exif directory
    // whose MakerNote the class recognises. A damaged maker note leaves the
    // maker note empty and never fails the read.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage) override;
    // Two passes: the first places the MakerNote value, the second writes it
    // again with the directory's offsets relative to the maker-note base. A
    // maker note that cannot be built leaves the MakerNote entry as it is.
    [[nodiscard]] OvkZResult Write(OvkZStorage* storage) override;
    int PrepareForWrite() override;
    [[nodiscard]] OvkZResult CollectRegions(OvkZMapAnalize* map) const override;
    [[nodiscard]] OvkZResult DumpContents(OvkZTiffExifOutputProc callback, void* context) const override;

    // Where the maker's directory starts inside the MakerNote value (0 or
    // more); negative: not this maker's note (the next Exif directory is
    // tried); kStopSearch: the search ends.
    virtual int FindMakerNoteDirectory(const uint8_t* bytes, int length) = 0;
    // Bytes before the directory in a written maker note, and writing them.
    virtual int GetMakerNoteHeaderSize() const = 0;
    [[nodiscard]] virtual OvkZResult WriteMakerNoteHeader(uint8_t* buffer) const = 0;
    // The stream position the directory's offsets count from, given the TIFF
    // header's position and the value's offset from it: here the header's.
    virtual int GetMakerNoteBase(int headerPosition, int valueOffset) const;
    // The whole MakerNote value: header, then the directory serialised with
    // its offsets reduced by (adjustment - header size). -1 for an empty
    // directory or a header size below 0.
    [[nodiscard]] virtual OvkZResult BuildMakerNoteData(OvkZTypedBuffer<uint8_t>* out, int adjustment);
    // A MakerNote entry (37500, UNDEFINED) holding that value.
    [[nodiscard]] virtual OvkZResult BuildMakerNoteTag(OvkZTiffExifTag* out, int adjustment);
    // The container's CopyFrom, then the other's maker note.
    [[nodiscard]] virtual OvkZResult CopyMakerNoteFrom(const OvkZTiffExifWithMakerNote& other);
    // The byte order the directory is read in: here the stored one.
    virtual uint8_t GetMakerNoteByteOrder() const { return m_makerNoteByteOrder; }

    // Maker-note tags (directory 0 only; any other answers -1).
    virtual int GetMakerNoteTagCount() const { return m_makerNote.GetTagCount(); }
    [[nodiscard]] virtual OvkZResult GetMakerNoteTagAt(OvkZTiffExifTag* out, int index) const;
    [[nodiscard]] virtual OvkZResult FindMakerNoteTag(OvkZTiffExifTag* out, int number) const;
    [[nodiscard]] virtual OvkZResult GetMakerNoteInteger(int* out, int directory, int number) const;
    // Replaces the first tag with the number, or inserts a copy in order.
    [[nodiscard]] virtual OvkZResult SetMakerNoteTag(const OvkZTiffExifTag& tag, int directory);
    // 0 removed, 1 no such tag, -1 another directory.
    [[nodiscard]] virtual OvkZResult RemoveMakerNoteTag(int directory, int number);
    // Stores the table; null stores the class's own table (none here).
    virtual OvkZResult SetMakerNoteTagNames(const OvkZTiffExifTagName* table);
    virtual const OvkZTiffExifTagName* GetMakerNoteTagNames() const { return m_makerNoteTagNames; }

    // The stored maker-note directory itself and its base.
    const OvkZTiffExifIFD& GetMakerNoteIfd() const { return m_makerNote; }
    int GetMakerNoteBasePosition() const { return m_makerNoteBase; }

protected:
    // Read over a stream that answers from memory.
    OvkZResult ReadWithMakerNote(OvkZStorage* storage);
    // The byte order a written directory uses: the container's. A maker whose
    // notes have a fixed order answers it.
    virtual int GetMakerNoteWriteOrder() const { return m_byteOrder; }
    // The stored MakerNote entry of the first Exif directory with one.
    const OvkZTiffExifTag* FindMakerNoteEntry() const;
    // A tag of the maker note of the type, with at least n values, or null.
    const OvkZTiffExifTag* FindMakerNoteTyped(uint16_t number, uint32_t type, uint32_t n) const;
    // The first value of a maker-note tag as an integer, or missing.
    int MakerNoteIntegerOr(uint16_t number, int missing) const;
    // The MakerNote value: the header, the directory serialised with its
    // offsets reduced by (adjustment - header size), then the trailer bytes.
    OvkZResult BuildMakerNoteValue(OvkZTypedBuffer<uint8_t>* out, int adjustment, const uint8_t* trailer,
                                   int trailerLength);
    // The copy a class's Clone made, or null (the copy deleted) when memory
    // ran out while it was made: it lacks tags or directories of this
    // container, or complete is false.
    OvkZTiffExif* KeepCompleteCopy(OvkZTiffExifWithMakerNote* copy, bool complete) const;
    // The class's own maker-note name table, installed by its constructor.
    void SetOwnTagNames(const OvkZTiffExifTagName* table)
    {
        m_ownTagNames = table;
        m_makerNoteTagNames = table;
    }

    int32_t m_makerNoteBase = 0;
    OvkZTiffExifIFD m_makerNote;
    uint8_t m_makerNoteByteOrder = 1;
    const OvkZTiffExifTagName* m_makerNoteTagNames = nullptr;  // not owned (static tables)
    const OvkZTiffExifTagName* m_ownTagNames = nullptr;        // not owned; what null sets back
};

// ---------------------------------------------------------------------------
// The program's own cameras: "TALVO", 0, version, 0, then the directory

class OvkZTiffExifTalvorn : public OvkZTiffExifWithMakerNote {
public:
    OvkZTiffExifTalvorn();
    OvkZTiffExifTalvorn(const OvkZTiffExifTalvorn& other);
    ~OvkZTiffExifTalvorn() override = default;

    OvkZTiffExif* Clone() const override;
    int GetKind() const override { return kKindTalvorn; }
    // Also hands the tone curve and the colour matrix to the colour transform
    // and reads the application-mode directory.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage) override;
    [[nodiscard]] OvkZResult DumpContents(OvkZTiffExifOutputProc callback, void* context) const override;
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override;
    int GetMakerNoteHeaderSize() const override { return 8; }
    [[nodiscard]] OvkZResult WriteMakerNoteHeader(uint8_t* buffer) const override;

    [[nodiscard]] virtual OvkZResult AssignFrom(const OvkZTiffExifTalvorn& other);
    virtual uint8_t GetVersion() const { return m_version; }
    // The JPEG thumbnail (0x0100, UNDEFINED).
    [[nodiscard]] virtual OvkZResult GetThumbnailFile(OvkZTypedBuffer<uint8_t>* out) const;
    // 0 and the values, or -1 (outputs untouched) when the tag is missing, of
    // another type or too short. Null outputs are skipped; GetCameraId needs
    // its output.
    [[nodiscard]] virtual OvkZResult GetSpecialFunction(int* a, int* b, int* c) const;
    [[nodiscard]] virtual OvkZResult GetMacroMode(int16_t* out) const;
    [[nodiscard]] virtual OvkZResult GetAngleOfView(int* numerator, int* denominator) const;
    [[nodiscard]] virtual OvkZResult GetCameraId(OvkZString* out) const;
    [[nodiscard]] virtual OvkZResult GetFocusMode(int16_t* out) const;
    // (p / 256) x (q / 64) of WBR and WBB, 1.0 each when missing; 0.
    virtual OvkZResult GetWhiteBalance(double* red, double* blue) const;
    // Nine values row by row; the identity when missing; 0.
    virtual OvkZResult GetColorMatrix(double* matrix) const;
    // Four optical-black levels; zeros when missing; 0.
    virtual OvkZResult GetObCorrect(uint16_t* levels) const;
    // 1 when missing; 0.
    virtual OvkZResult GetToneMode(uint16_t* out) const;
    // The distortion points of the macro or the normal set; an empty curve
    // when missing; 0.
    virtual OvkZResult GetDistortionCurve(OvkZCurvePoints* curve) const;
    // Three (x, y) points per set (six doubles each) and the counts (3, or 0
    // with the points untouched when the entry is not six SSHORTs); 0.
    virtual OvkZResult GetDistortion(double* macro, int* macroCount, double* normal, int* normalCount) const;
    // -1 when missing.
    virtual int GetOutputImageWidth() const;
    virtual int GetOutputImageHeight() const;
    virtual int GetNumOfField() const;
    virtual int GetValidBitsPerPixel() const;

    const OvkZTiffExifIFD& GetApplicationModeIfd() const { return m_applicationMode; }

    // Tone table mode (0, 1 or 2; table 1 for any other mode): 1,024 levels
    // 0..65535, non-decreasing. count and maximum may be null.
    static const uint16_t* GetToneTable(int* count, int* maximum, int mode);
    static const OvkZTiffExifTagName* GetTagNames();
    static const OvkZTiffExifTagName* GetApplicationModeTagNames();

private:
    uint8_t m_version = 0;
    OvkZTiffExifIFD m_applicationMode;
};

// ---------------------------------------------------------------------------
// Pentax: "AOC", 0, "MM" or "II", the directory, then an embedded preview

class OvkZTiffExifPentax : public OvkZTiffExifWithMakerNote {
public:
    OvkZTiffExifPentax();
    OvkZTiffExifPentax(const OvkZTiffExifPentax& other);
    ~OvkZTiffExifPentax() override = default;

    OvkZTiffExif* Clone() const override;
    // The builders also record the written picture's kind (ImagQuality 3 for
    // TIFF, 2 for JPEG) and colour space in the maker note of their result.
    OvkZTiffExif* BuildTiffIfds(int width, int height, int bitsPerSample, int samplesPerPixel,
                                const uint16_t* minValues, const uint16_t* maxValues, int xResolution, int yResolution,
                                int thumbnailWidth, int thumbnailHeight, const OvkZTypedBuffer<uint8_t>* thumbnail,
                                uint8_t thumbnailIsJpeg, uint8_t exifOutput, uint8_t adobeRgb,
                                int exifVersion) const override;
    OvkZTiffExif* BuildStandardIfds(int width, int height, int xResolution, int yResolution, int thumbnailWidth,
                                    int thumbnailHeight, const OvkZTypedBuffer<uint8_t>* thumbnail,
                                    uint8_t thumbnailIsJpeg, uint8_t exifOutput, uint8_t adobeRgb, int ycbcrPositioning,
                                    int exifVersion) const override;
    int GetKind() const override { return kKindPentax; }
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage) override;
    int GetColorSpaceKind() const override;
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override;
    int GetMakerNoteHeaderSize() const override { return 6; }
    [[nodiscard]] OvkZResult WriteMakerNoteHeader(uint8_t* buffer) const override;
    // With an embedded image its bytes follow the directory and tags 0x0002,
    // 0x0003, 0x003E and 0x0004 describe them; without one those tags go.
    [[nodiscard]] OvkZResult BuildMakerNoteData(OvkZTypedBuffer<uint8_t>* out, int adjustment) override;

    virtual void AssignFrom(const OvkZTiffExifPentax& other);
    virtual int GetEmbeddingImageOffset() const;
    virtual OvkZResult GetImagQuality(int* out) const;
    virtual OvkZResult GetTag000C(int* out) const;
    virtual OvkZResult GetTag000D(int* out) const;
    virtual OvkZResult GetTag000E(int16_t* out) const;
    virtual OvkZResult GetTag0014(int16_t* out) const;
    // The ISO speed of tag 0x0014's index 0..24; -1 (output untouched) otherwise.
    [[nodiscard]] virtual OvkZResult GetIsoSpeed(int* out) const;
    virtual OvkZResult GetTag0019(int* out) const;
    virtual OvkZResult GetTag001F(int* out) const;
    virtual OvkZResult GetTag0020(int* out) const;
    virtual OvkZResult GetTag0021(int* out) const;
    virtual OvkZResult GetTag0033(int* a, int* b, int* c) const;
    virtual OvkZResult GetTag0034(int* a, int* b, int* c, int* d) const;
    [[nodiscard]] virtual OvkZResult GetSensorSize(int16_t* width, int16_t* height) const;
    virtual int GetColorSpaceUserSelect() const;  // 0 sRGB, 1 Adobe RGB, -1 missing
    [[nodiscard]] virtual OvkZResult GetRawValidImageTopLeft(int16_t* left, int16_t* top) const;
    [[nodiscard]] virtual OvkZResult GetRawValidImageXYSize(int16_t* width, int16_t* height) const;
    virtual double GetDevelopGain() const;
    virtual OvkZResult GetTag003F(int* first, uint8_t* second) const;
    virtual OvkZResult GetObCorrect(uint16_t* levels) const;
    virtual OvkZResult GetWbGain(double* red, double* blue, double* green) const;
    virtual OvkZResult GetZeroLevels(uint16_t* levels) const;
    virtual OvkZResult GetColorMatrices(double* srgb, double* adobeRgb) const;
    // The matrix of the selected colour space; -1 (output untouched) otherwise.
    [[nodiscard]] virtual OvkZResult GetColorMatrix(double* matrix) const;
    virtual OvkZResult GetWbFine(double* red, double* blue, double* green) const;
    virtual OvkZResult GetWbShady(double* red, double* blue, double* green) const;
    virtual OvkZResult GetWbCloudy(double* red, double* blue, double* green) const;
    virtual OvkZResult GetWbTungsten(double* red, double* blue, double* green) const;
    virtual OvkZResult GetWbFluorescentDayLight(double* red, double* blue, double* green) const;
    virtual OvkZResult GetWbFluorescentDayTimeWhite(double* red, double* blue, double* green) const;
    virtual OvkZResult GetWbFluorescentWhite(double* red, double* blue, double* green) const;
    virtual OvkZResult GetWbFlash(double* red, double* blue, double* green) const;
    // The 4,096-byte tone table; -1 (buffer untouched) when missing.
    [[nodiscard]] virtual OvkZResult GetToneTbl(uint8_t* table) const;
    // Fills the list from the white and black defect lists of the note.
    [[nodiscard]] virtual OvkZResult GetPixelDefects(OvkZPixelDefectList* list) const;
    // A copy of the preview to embed (null or empty: none) with its size and
    // the part of it that shows the picture (null: all of it); 0.
    virtual OvkZResult SetEmbeddingImage(const OvkZTypedBuffer<uint8_t>* image, int width, int height,
                                         const OvkZRect* valid);

    const OvkZTypedBuffer<uint8_t>& GetEmbeddingImage() const { return m_embedded; }
    static const OvkZTiffExifTagName* GetTagNames();
    // The matrix used when a colour-matrix entry is missing (row order).
    static const double kDefaultColorMatrix[9];

private:
    OvkZResult WbGainOf(uint16_t number, double* red, double* blue, double* green) const;
    OvkZResult UnsignedShortOf(uint16_t number, int* out) const;
    OvkZResult MatrixOf(uint16_t number, double* matrix) const;
    OvkZTiffExif* MarkOutput(OvkZTiffExif* built, int quality, uint8_t adobeRgb) const;

    OvkZTypedBuffer<uint8_t> m_embedded;
    OvkZRect m_imageRect;
    OvkZRect m_validRect;
};

// ---------------------------------------------------------------------------
// Canon: a plain directory; CRW raw files through the CIFF reader

class OvkZTiffExifCanon : public OvkZTiffExifWithMakerNote {
public:
    OvkZTiffExifCanon();
    OvkZTiffExifCanon(const OvkZTiffExifCanon& other);
    ~OvkZTiffExifCanon() override = default;

    OvkZTiffExif* Clone() const override;
    int GetKind() const override { return kKindCanon; }
    // A CRW file is read as one (Make and Model taken from it); anything else
    // as a TIFF or JPEG file.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage) override;
    [[nodiscard]] OvkZResult DumpContents(OvkZTiffExifOutputProc callback, void* context) const override;
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override;
    int GetMakerNoteHeaderSize() const override { return 0; }
    [[nodiscard]] OvkZResult WriteMakerNoteHeader(uint8_t*) const override { return kOvkOk; }

    [[nodiscard]] virtual OvkZResult AssignFrom(const OvkZTiffExifCanon& other);
    virtual int HasCrw() const { return m_crw.IsEmpty() ? 0 : 1; }
    // A new reference to the CRW object in *out (released there first), or none.
    virtual void GetCrw(OvkZObjRef* out) const;
    // The CRW object's values; -1 without one.
    virtual int GetThumbnailOffset() const;
    virtual int GetScreennailOffset() const;
    virtual int GetRawDataOffset() const;
    virtual int GetRawWidth() const;
    virtual int GetRawHeight() const;
    [[nodiscard]] virtual OvkZResult GetDecoderTable(OvkZTypedBuffer<uint8_t>* out) const;
    // Maker-note tag 0x0081; 0x80000000 when missing.
    virtual int GetLosslessJpegRawOffset() const;
    // The ASCII text of maker-note tag 0x0006; empty when missing.
    virtual OvkZString GetMakerNoteModel() const;

    static const OvkZTiffExifTagName* GetTagNames();

private:
    OvkZCRW* Crw() const;

    OvkZObjRef m_crw;  // one reference to the CRW object of a CRW file
};

// ---------------------------------------------------------------------------
// Fuji: "FUJIFILM" and the directory's offset; RAF raw files

class OvkZTiffExifFuji : public OvkZTiffExifWithMakerNote {
public:
    static const int kRafHeaderSize = 108;

    OvkZTiffExifFuji();
    OvkZTiffExifFuji(const OvkZTiffExifFuji& other);
    ~OvkZTiffExifFuji() override = default;

    OvkZTiffExif* Clone() const override;
    int GetKind() const override { return kKindFuji; }
    // A RAF file's header, then the Exif data of the JPEG it embeds;
    // any other file from the position as a TIFF or JPEG file.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage) override;
    [[nodiscard]] OvkZResult CollectRegions(OvkZMapAnalize* map) const override;
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override;
    int GetMakerNoteHeaderSize() const override { return 12; }
    [[nodiscard]] OvkZResult WriteMakerNoteHeader(uint8_t* buffer) const override;
    // The maker note's own start.
    int GetMakerNoteBase(int headerPosition, int valueOffset) const override;
    uint8_t GetMakerNoteByteOrder() const override { return 0; }

    [[nodiscard]] virtual OvkZResult AssignFrom(const OvkZTiffExifFuji& other);
    // The RAF header's JpegImageOffset; -1 for another file.
    virtual int GetJpegImageOffset() const;

    bool IsRaf() const { return m_raf != 0; }
    static const OvkZTiffExifTagName* GetTagNames();

protected:
    int GetMakerNoteWriteOrder() const override { return 0; }

private:
    uint8_t m_raf = 0;
    uint8_t m_rafHeader[kRafHeaderSize] = {};
    int32_t m_directoryOffset = 0;
};

// ---------------------------------------------------------------------------
// Minolta: a plain directory; MRW raw files; the JPEG screen nail

class OvkZTiffExifMinolta : public OvkZTiffExifWithMakerNote {
public:
    static const int kMrwHeaderSize = 48;

    OvkZTiffExifMinolta();
    OvkZTiffExifMinolta(const OvkZTiffExifMinolta& other);
    ~OvkZTiffExifMinolta() override = default;

    OvkZTiffExif* Clone() const override;
    int GetKind() const override { return kKindMinolta; }
    // An MRW file's header, then the TIFF data after it; any other file from
    // the position as a TIFF or JPEG file.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage) override;
    [[nodiscard]] OvkZResult CollectRegions(OvkZMapAnalize* map) const override;
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override;
    int GetMakerNoteHeaderSize() const override { return 0; }
    [[nodiscard]] OvkZResult WriteMakerNoteHeader(uint8_t*) const override { return kOvkOk; }

    [[nodiscard]] virtual OvkZResult AssignFrom(const OvkZTiffExifMinolta& other);
    // The MRW header's values; -1 for another file.
    virtual int GetRawWidth() const;
    virtual int GetRawHeight() const;
    virtual int GetRawImageOffset() const;
    // Tag 0x0081 with its first byte made 0xFF; -1 when missing.
    [[nodiscard]] virtual OvkZResult GetJpegScreenNail(OvkZTypedBuffer<uint8_t>* out) const;
    // Tag 0x0088 + the TIFF header position, tag 0x0089; -1 when missing.
    virtual int GetJpegScreenNailOffset() const;
    virtual int GetJpegScreenNailLength() const;
    // The screen nail from tag 0x0081, else from the storage at offset and
    // length (checked against the storage).
    [[nodiscard]] virtual OvkZResult ReadJpegScreenNail(OvkZTypedBuffer<uint8_t>* out, OvkZStorage* storage) const;

    bool IsMrw() const { return m_mrw != 0; }
    static const OvkZTiffExifTagName* GetTagNames();

private:
    uint8_t m_mrw = 0;
    uint8_t m_mrwHeader[kMrwHeaderSize] = {};
};

// ---------------------------------------------------------------------------
// Nikon: a plain directory, or "Nikon" with an embedded TIFF header

class OvkZTiffExifNikon : public OvkZTiffExifWithMakerNote {
public:
    // Bytes kept of a header-form note: "Nikon", its version bytes and the
    // embedded TIFF header; notes whose directory starts later are refused.
    static const int kMaxHeaderSize = 64;

    OvkZTiffExifNikon();
    OvkZTiffExifNikon(const OvkZTiffExifNikon& other);
    ~OvkZTiffExifNikon() override = default;

    OvkZTiffExif* Clone() const override;
    int GetKind() const override { return kKindNikon; }
    // Also reads the sub-image directory that tag 0x0011 points to.
    [[nodiscard]] OvkZResult Read(OvkZStorage* storage) override;
    [[nodiscard]] OvkZResult CollectRegions(OvkZMapAnalize* map) const override;
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override;
    // The header read with the note (0 for the plain form or without one).
    int GetMakerNoteHeaderSize() const override;
    [[nodiscard]] OvkZResult WriteMakerNoteHeader(uint8_t* buffer) const override;
    int GetMakerNoteBase(int headerPosition, int valueOffset) const override;

    [[nodiscard]] virtual OvkZResult AssignFrom(const OvkZTiffExifNikon& other);
    // The sub-image directory (null when it has no tags) and the base.
    virtual const OvkZTiffExifIFD* GetSubImageIfd(int* base, int directory) const;
    [[nodiscard]] virtual OvkZResult FindSubImageTag(OvkZTiffExifTag* out, int directory, int number, int* index) const;
    [[nodiscard]] virtual OvkZResult GetSubImageInteger(int* out, int directory, int number) const;
    // The four version characters as a number ("0210": 210); -1.
    virtual int GetVersion() const;
    virtual double GetWhiteBalanceScale() const { return 1.0; }
    virtual OvkZResult GetObCorrect(uint16_t* levels) const;
    virtual OvkZResult GetWhiteBalance(double* red, double* blue, double* green) const;
    virtual OvkZResult GetColorMatrix(double* matrix) const;

    // 0 plain form, 10 + offset header form, -1 none or rejected.
    int GetHeaderResult() const { return m_headerResult; }
    static const OvkZTiffExifTagName* GetTagNames();

private:
    int32_t m_headerResult = -1;
    uint8_t m_header[kMaxHeaderSize] = {};
    OvkZTiffExifIFD m_subImage;
};

// ---------------------------------------------------------------------------
// Mamiya: "TALVO", 0, 1, 0, then the directory; fixed development values

class OvkZTiffExifMamiya : public OvkZTiffExifWithMakerNote {
public:
    OvkZTiffExifMamiya() = default;
    OvkZTiffExifMamiya(const OvkZTiffExifMamiya& other) = default;
    ~OvkZTiffExifMamiya() override = default;

    OvkZTiffExif* Clone() const override;
    int GetKind() const override { return kKindMamiya; }
    int FindMakerNoteDirectory(const uint8_t* bytes, int length) override;
    int GetMakerNoteHeaderSize() const override { return 8; }
    [[nodiscard]] OvkZResult WriteMakerNoteHeader(uint8_t* buffer) const override;

    [[nodiscard]] virtual OvkZResult AssignFrom(const OvkZTiffExifMamiya& other);
    virtual OvkZResult GetWhiteBalance(double* red, double* blue) const;
    virtual OvkZResult GetColorMatrix(double* matrix) const;
    virtual OvkZResult GetObCorrect(uint16_t* levels) const;
    virtual OvkZResult GetToneMode(uint16_t* out) const;
};

#endif
