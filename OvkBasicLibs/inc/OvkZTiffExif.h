#ifndef OVKZTIFFEXIF_H
#define OVKZTIFFEXIF_H
// The TIFF/Exif container of one picture: the IFD chain and the Exif,
// interoperability, sub- and GPS directories, the IFD1 thumbnail, the IPTC
// records and the ICC profile. Shared by reference (OvkZObjContents); read
// from TIFF files and from JPEG files (APP1 Exif, APP2 ICC, APP13 Photoshop).
#include <memory>
#include <stdint.h>

#include "OvkZColorTransform.h"
#include "OvkZError.h"
#include "OvkZIptc.h"
#include "OvkZList.h"
#include "OvkZObject.h"
#include "OvkZTiffExifIFD.h"

class OvkZMapAnalize;
class OvkZStorage;

// What the typed accessors answer for a missing value.
const int kOvkTiffExifMissing = INT32_MIN;  // 0x80000000
const double kOvkTiffExifMissingReal = -1e10;

// One family of directories: a count and a list that owns its directories.
// Every operation checks the directory index against the count first.
class OvkZTiffExifIfdFamily {
public:
    OvkZTiffExifIfdFamily() = default;
    OvkZTiffExifIfdFamily(const OvkZTiffExifIfdFamily&) = delete;
    OvkZTiffExifIfdFamily& operator=(const OvkZTiffExifIfdFamily&) = delete;
    ~OvkZTiffExifIfdFamily() { RemoveAll(); }

    int GetCount() const { return m_count; }
    // The stored directory itself, null for a bad index.
    OvkZTiffExifIFD* At(int index) const;

    [[nodiscard]] OvkZResult Get(OvkZTiffExifIFD* out, int index) const;
    [[nodiscard]] OvkZResult Set(const OvkZTiffExifIFD& ifd, int index);
    // index -1 appends; 0..count inserts there.
    [[nodiscard]] OvkZResult Insert(const OvkZTiffExifIFD& ifd, int index);
    [[nodiscard]] OvkZResult Remove(int index);
    void RemoveAll();
    // Appends a directory element made by the caller (ownership passes).
    void Adopt(OvkZTiffExifIFDElement* element);

    int GetTagCount(int d) const;
    [[nodiscard]] OvkZResult GetTagAt(OvkZTiffExifTag* out, int d, int i) const;
    [[nodiscard]] OvkZResult SetTagAt(const OvkZTiffExifTag& tag, int d, int i);
    [[nodiscard]] OvkZResult FindTag(OvkZTiffExifTag* out, int d, uint16_t number, int* index) const;
    [[nodiscard]] OvkZResult SetTag(const OvkZTiffExifTag& tag, int d);
    // 0 without change when the number is present, else inserted as SetTag.
    [[nodiscard]] OvkZResult AddTag(const OvkZTiffExifTag& tag, int d);
    [[nodiscard]] OvkZResult RemoveTagAt(int d, int i);
    // 0 removed, 1 not there, -1 bad d.
    [[nodiscard]] OvkZResult RemoveTag(int d, uint16_t number);
    [[nodiscard]] OvkZResult GetTagReal(double* out, int d, uint16_t number) const;
    [[nodiscard]] OvkZResult GetTagInteger(int* out, int d, uint16_t number) const;

private:
    int m_count = 0;
    mutable OvkZList m_list;  // of OvkZTiffExifIFDElement; lookups move its remembered position
};

class OvkZTiffExif : public OvkZObjContents,
                     public OvkZTiffExifBasicFunctions,
                     public OvkZTiffExifTypeDefine,
                     public OvkZStorageTools {
public:
    OvkZTiffExif();
    // A deep copy of everything the other container holds
    // (OvkZTiffExifWrite.cpp); the copy has no references.
    OvkZTiffExif(const OvkZTiffExif& other);
    OvkZTiffExif& operator=(const OvkZTiffExif&) = delete;
    ~OvkZTiffExif() override;

    // Copying (OvkZTiffExifWrite.cpp). CopyFrom makes this container a deep
    // copy of the other (itself: no change); -1 when memory runs out. Clone
    // answers a new container (the caller owns it) or null.
    [[nodiscard]] virtual OvkZResult CopyFrom(const OvkZTiffExif* other);
    virtual OvkZTiffExif* Clone() const;
    // The metadata of a picture being written, derived from this container
    // (OvkZTiffExifThumbnail.cpp): a new container the caller owns, or null.
    // Negative sizes take IFD0's, negative sample layouts the source's (8
    // bits, 3 samples when missing). The sample-value arrays hold 3 values.
    // The Exif version's four hexadecimal digits are its text (0x220: "0220").
    // BuildTiffIfds: an uncompressed TIFF of one strip per row whose pixel
    // rows follow the metadata block.
    virtual OvkZTiffExif* BuildTiffIfds(int width, int height, int bitsPerSample, int samplesPerPixel,
                                        const uint16_t* minValues, const uint16_t* maxValues, int xResolution,
                                        int yResolution, int thumbnailWidth, int thumbnailHeight,
                                        const OvkZTypedBuffer<uint8_t>* thumbnail, uint8_t thumbnailIsJpeg,
                                        uint8_t exifOutput, uint8_t adobeRgb, int exifVersion) const;
    // BuildStandardIfds: a JPEG file's APP1 Exif block.
    virtual OvkZTiffExif* BuildStandardIfds(int width, int height, int xResolution, int yResolution, int thumbnailWidth,
                                            int thumbnailHeight, const OvkZTypedBuffer<uint8_t>* thumbnail,
                                            uint8_t thumbnailIsJpeg, uint8_t exifOutput, uint8_t adobeRgb,
                                            int ycbcrPositioning, int exifVersion) const;

    // The kind code of the container's class (0 for this plain container;
    // the maker-note classes answer their own) and its name: "Base",
    // "WithMakerNote", "Talvorn", "Pentax", "Mamiya", "Nikon", "Minolta",
    // "Fuji" or "Canon" for 0, 10, ..., 80, "UNKNOWN" for any other code.
    // GetKindName maps whatever GetKind answers and is not overridden.
    virtual int GetKind() const { return 0; }
    virtual const char* GetKindName() const;

    // Settings.
    virtual OvkZResult SetReadThumbnail(uint8_t flag);
    // Tolerant reading (off by default): a secondary directory (IFD1 and the
    // rest of the chain, interoperability, GPS, sub-directories) that cannot
    // be read is dropped and the rest is kept, and a JPEG that ends before
    // its start of scan keeps the segments read up to the end. Strict
    // reading answers the failure's code.
    void SetReadTolerant(bool on) { m_readTolerant = on; }
    bool IsReadTolerant() const { return m_readTolerant; }
    virtual OvkZResult SetTagNameTable(const OvkZTiffExifTagName* table);
    virtual const OvkZTiffExifTagName* GetTagNameTable() const { return m_tagNameTable; }

    // Reading: a TIFF file or a JPEG file from the storage's position.
    [[nodiscard]] virtual OvkZResult Read(OvkZStorage* storage);
    [[nodiscard]] virtual OvkZResult ReadFile(const char* path);

    // Writing (OvkZTiffExifWrite.cpp). The TIFF block is laid out as IFD0,
    // the Exif, interoperability and GPS directories, IFD1, the thumbnail,
    // IFD2 and on, each directory followed by its values; sub-directories are
    // not written. PrepareForWrite puts the pointer, IPTC, ICC and thumbnail
    // entries in place and answers the bytes Write will produce (-1 beyond
    // 31 bits). Write writes at the storage's position, which becomes the
    // TIFF header position; a JPEG's block (stream kind 0) larger than one
    // APP1 segment can hold is refused with kOvkErrBadArgument before
    // anything is written.
    virtual int PrepareForWrite();
    [[nodiscard]] virtual OvkZResult Write(OvkZStorage* storage);
    [[nodiscard]] virtual OvkZResult WriteToMemory(OvkZTypedBuffer<uint8_t>* out);
    // In-place updates of the stream this container was last read from:
    // the value bytes of the tag with the given tag's number in main or
    // Exif directory d are overwritten. The type and count must be those in
    // the stream, and the stream must still hold, where the container found
    // it, the directory entry and the value read; else -1 and nothing is
    // written.
    [[nodiscard]] virtual OvkZResult UpdateTag(OvkZStorage* storage, const OvkZTiffExifTag& tag, int d);
    [[nodiscard]] virtual OvkZResult UpdateExifTag(OvkZStorage* storage, const OvkZTiffExifTag& tag, int d);
    // IFD0's Orientation becomes the value (1..8), or with compose the stored
    // orientation followed by the value (ComposeOrientation).
    [[nodiscard]] virtual OvkZResult UpdateOrientation(OvkZStorage* storage, int value, uint8_t compose);

    // Thumbnail.
    [[nodiscard]] virtual OvkZResult GetThumbnail(OvkZTypedBuffer<uint8_t>* out) const;
    [[nodiscard]] virtual OvkZResult GetRgbThumbnail(OvkZTypedBuffer<uint8_t>* out, int* width, int* height) const;
    virtual int GetThumbnailSize() const { return m_thumbnail.GetCount(); }
    virtual bool HasThumbnail() const;
    virtual bool HasJpegThumbnail() const { return HasThumbnail() && m_thumbnailIsJpeg; }
    virtual bool HasRgbThumbnail() const { return HasThumbnail() && !m_thumbnailIsJpeg; }
    // IFD1 thumbnails (OvkZTiffExifThumbnail.cpp); null or empty bytes free
    // the thumbnail. A JPEG stream, or width x 3 x height bytes of RGB rows
    // (top row first): -1 for another byte count. A negative resolution of
    // the RGB form keeps IFD1's (72 dpi when it has none).
    [[nodiscard]] virtual OvkZResult SetJpegThumbnail(const OvkZTypedBuffer<uint8_t>* bytes, int xResolution,
                                                      int yResolution);
    [[nodiscard]] virtual OvkZResult SetRgbThumbnail(const OvkZTypedBuffer<uint8_t>* bytes, int width, int height,
                                                     int xResolution, int yResolution);

    // IPTC records: GetIptc answers a new copy (the caller owns it) or null;
    // GetIptcRecords lends the container's own (valid until the records
    // change or the container goes), for readers that only look.
    virtual OvkZIptcRecord* GetIptc() const;
    const OvkZIptcRecord* GetIptcRecords() const { return m_iptc; }  // not owned
    [[nodiscard]] virtual OvkZResult SetIptc(const OvkZIptcRecord* records);
    virtual bool IsIptcLong() const { return m_iptcLong != 0; }
    virtual OvkZResult SetIptcLong(uint8_t flag);

    // ICC profile: the container's own buffer (valid until the profile
    // changes), or null when no bytes are held.
    virtual const OvkZTypedBuffer<uint8_t>* GetIccProfile() const;
    [[nodiscard]] virtual OvkZResult SetIccProfile(const OvkZTypedBuffer<uint8_t>* profile);
    [[nodiscard]] virtual OvkZResult SetIccProfileBytes(const uint8_t* bytes, int length);

    // The colour-processing record; Read sets its input level to the largest
    // sample value of the picture (255.0 for JPEG files).
    virtual OvkZColorTransform* GetColorTransform() { return &m_colorTransform; }
    virtual const OvkZColorTransform* GetColorTransform() const { return &m_colorTransform; }
    // Copies the record's settings (null: the defaults) and drops the cached
    // tables (OvkZTiffExifWrite.cpp). Answers 0.
    virtual OvkZResult SetColorTransform(const OvkZColorTransform* record);

    // Main directories (the IFD chain).
    [[nodiscard]] OvkZResult GetIfd(OvkZTiffExifIFD* out, int index) const { return m_main.Get(out, index); }
    OvkZTiffExifIFD* GetIfdPointer(int* headerPosition, int index) const;
    [[nodiscard]] OvkZResult SetIfd(const OvkZTiffExifIFD& ifd, int index) { return m_main.Set(ifd, index); }
    [[nodiscard]] OvkZResult InsertIfd(const OvkZTiffExifIFD& ifd, int index) { return m_main.Insert(ifd, index); }
    [[nodiscard]] OvkZResult RemoveIfd(int index) { return m_main.Remove(index); }
    void RemoveAllIfds() { m_main.RemoveAll(); }
    // Exif directories.
    [[nodiscard]] OvkZResult GetExifIfd(OvkZTiffExifIFD* out, int index) const { return m_exif.Get(out, index); }
    OvkZTiffExifIFD* GetExifIfdPointer(int* headerPosition, int index) const;
    [[nodiscard]] OvkZResult SetExifIfd(const OvkZTiffExifIFD& ifd, int index) { return m_exif.Set(ifd, index); }
    [[nodiscard]] OvkZResult InsertExifIfd(const OvkZTiffExifIFD& ifd, int index) { return m_exif.Insert(ifd, index); }
    [[nodiscard]] OvkZResult RemoveExifIfd(int index) { return m_exif.Remove(index); }
    void RemoveAllExifIfds() { m_exif.RemoveAll(); }
    // Interoperability directories.
    [[nodiscard]] OvkZResult GetInteropIfd(OvkZTiffExifIFD* out, int index) const { return m_interop.Get(out, index); }
    OvkZTiffExifIFD* GetInteropIfdPointer(int* headerPosition, int index) const;
    [[nodiscard]] OvkZResult SetInteropIfd(const OvkZTiffExifIFD& ifd, int index) { return m_interop.Set(ifd, index); }
    [[nodiscard]] OvkZResult InsertInteropIfd(const OvkZTiffExifIFD& ifd, int index)
    {
        return m_interop.Insert(ifd, index);
    }
    [[nodiscard]] OvkZResult RemoveInteropIfd(int index) { return m_interop.Remove(index); }
    void RemoveAllInteropIfds() { m_interop.RemoveAll(); }
    // Sub-directories.
    [[nodiscard]] OvkZResult GetSubIfd(OvkZTiffExifIFD* out, int index) const { return m_sub.Get(out, index); }
    OvkZTiffExifIFD* GetSubIfdPointer(int* headerPosition, int index) const;
    [[nodiscard]] OvkZResult SetSubIfd(const OvkZTiffExifIFD& ifd, int index) { return m_sub.Set(ifd, index); }
    [[nodiscard]] OvkZResult InsertSubIfd(const OvkZTiffExifIFD& ifd, int index) { return m_sub.Insert(ifd, index); }
    [[nodiscard]] OvkZResult RemoveSubIfd(int index) { return m_sub.Remove(index); }
    void RemoveAllSubIfds() { m_sub.RemoveAll(); }
    // GPS directories.
    [[nodiscard]] OvkZResult GetGpsIfd(OvkZTiffExifIFD* out, int index) const { return m_gps.Get(out, index); }
    OvkZTiffExifIFD* GetGpsIfdPointer(int* headerPosition, int index) const;
    [[nodiscard]] OvkZResult SetGpsIfd(const OvkZTiffExifIFD& ifd, int index) { return m_gps.Set(ifd, index); }
    [[nodiscard]] OvkZResult InsertGpsIfd(const OvkZTiffExifIFD& ifd, int index) { return m_gps.Insert(ifd, index); }
    [[nodiscard]] OvkZResult RemoveGpsIfd(int index) { return m_gps.Remove(index); }
    void RemoveAllGpsIfds() { m_gps.RemoveAll(); }

    // Header.
    uint8_t GetByteOrder() const { return m_byteOrder; }
    OvkZResult SetByteOrder(uint8_t order)
    {
        m_byteOrder = order;
        return kOvkOk;
    }
    uint8_t IsTiffStream() const { return m_streamKind; }
    OvkZResult SetTiffStream(uint8_t kind)
    {
        m_streamKind = kind;
        return kOvkOk;
    }
    uint16_t GetMagic() const { return m_magic; }
    OvkZResult SetMagic(uint16_t magic)
    {
        m_magic = magic;
        return kOvkOk;
    }
    uint32_t GetTiffHeaderPosition() const { return m_tiffHeaderPosition; }
    int GetIfdCount() const { return m_main.GetCount(); }
    // JPEG segment positions of the last Read (-1 when none).
    int GetSoiPosition() const { return m_soiPosition; }
    int GetApp1Position() const { return m_app1Position; }
    int GetApp1Length() const { return m_app1Length; }

    // Tags of main directory d.
    int GetTagCount(int d) const { return m_main.GetTagCount(d); }
    [[nodiscard]] OvkZResult GetTagAt(OvkZTiffExifTag* out, int d, int i) const { return m_main.GetTagAt(out, d, i); }
    [[nodiscard]] OvkZResult SetTagAt(const OvkZTiffExifTag& tag, int d, int i) { return m_main.SetTagAt(tag, d, i); }
    [[nodiscard]] OvkZResult FindTag(OvkZTiffExifTag* out, int d, uint16_t number, int* index) const
    {
        return m_main.FindTag(out, d, number, index);
    }
    [[nodiscard]] OvkZResult SetTag(const OvkZTiffExifTag& tag, int d) { return m_main.SetTag(tag, d); }
    [[nodiscard]] OvkZResult AddTag(const OvkZTiffExifTag& tag, int d) { return m_main.AddTag(tag, d); }
    [[nodiscard]] OvkZResult RemoveTagAt(int d, int i) { return m_main.RemoveTagAt(d, i); }
    [[nodiscard]] OvkZResult RemoveTag(int d, uint16_t number) { return m_main.RemoveTag(d, number); }
    // Tags of Exif directory d.
    int GetExifIfdCount() const { return m_exif.GetCount(); }
    int GetExifTagCount(int d) const { return m_exif.GetTagCount(d); }
    [[nodiscard]] OvkZResult GetExifTagAt(OvkZTiffExifTag* out, int d, int i) const
    {
        return m_exif.GetTagAt(out, d, i);
    }
    [[nodiscard]] OvkZResult SetExifTagAt(const OvkZTiffExifTag& tag, int d, int i)
    {
        return m_exif.SetTagAt(tag, d, i);
    }
    [[nodiscard]] OvkZResult FindExifTag(OvkZTiffExifTag* out, int d, uint16_t number, int* index) const
    {
        return m_exif.FindTag(out, d, number, index);
    }
    [[nodiscard]] OvkZResult SetExifTag(const OvkZTiffExifTag& tag, int d) { return m_exif.SetTag(tag, d); }
    [[nodiscard]] OvkZResult AddExifTag(const OvkZTiffExifTag& tag, int d) { return m_exif.AddTag(tag, d); }
    [[nodiscard]] OvkZResult RemoveExifTagAt(int d, int i) { return m_exif.RemoveTagAt(d, i); }
    [[nodiscard]] OvkZResult RemoveExifTag(int d, uint16_t number) { return m_exif.RemoveTag(d, number); }
    // Tags of interoperability directory d.
    int GetInteropIfdCount() const { return m_interop.GetCount(); }
    int GetInteropTagCount(int d) const { return m_interop.GetTagCount(d); }
    [[nodiscard]] OvkZResult GetInteropTagAt(OvkZTiffExifTag* out, int d, int i) const
    {
        return m_interop.GetTagAt(out, d, i);
    }
    [[nodiscard]] OvkZResult SetInteropTagAt(const OvkZTiffExifTag& tag, int d, int i)
    {
        return m_interop.SetTagAt(tag, d, i);
    }
    [[nodiscard]] OvkZResult FindInteropTag(OvkZTiffExifTag* out, int d, uint16_t number, int* index) const
    {
        return m_interop.FindTag(out, d, number, index);
    }
    [[nodiscard]] OvkZResult SetInteropTag(const OvkZTiffExifTag& tag, int d) { return m_interop.SetTag(tag, d); }
    [[nodiscard]] OvkZResult RemoveInteropTagAt(int d, int i) { return m_interop.RemoveTagAt(d, i); }
    [[nodiscard]] OvkZResult RemoveInteropTag(int d, uint16_t number) { return m_interop.RemoveTag(d, number); }
    // Tags of sub-directory d.
    int GetSubIfdCount() const { return m_sub.GetCount(); }
    int GetSubIfdTagCount(int d) const { return m_sub.GetTagCount(d); }
    [[nodiscard]] OvkZResult GetSubIfdTagAt(OvkZTiffExifTag* out, int d, int i) const
    {
        return m_sub.GetTagAt(out, d, i);
    }
    [[nodiscard]] OvkZResult SetSubIfdTagAt(const OvkZTiffExifTag& tag, int d, int i)
    {
        return m_sub.SetTagAt(tag, d, i);
    }
    [[nodiscard]] OvkZResult FindSubIfdTag(OvkZTiffExifTag* out, int d, uint16_t number, int* index) const
    {
        return m_sub.FindTag(out, d, number, index);
    }
    [[nodiscard]] OvkZResult SetSubIfdTag(const OvkZTiffExifTag& tag, int d) { return m_sub.SetTag(tag, d); }
    [[nodiscard]] OvkZResult RemoveSubIfdTagAt(int d, int i) { return m_sub.RemoveTagAt(d, i); }
    [[nodiscard]] OvkZResult RemoveSubIfdTag(int d, uint16_t number) { return m_sub.RemoveTag(d, number); }
    // Tags of GPS directory d.
    int GetGpsIfdCount() const { return m_gps.GetCount(); }
    int GetGpsTagCount(int d) const { return m_gps.GetTagCount(d); }
    [[nodiscard]] OvkZResult GetGpsTagAt(OvkZTiffExifTag* out, int d, int i) const { return m_gps.GetTagAt(out, d, i); }
    [[nodiscard]] OvkZResult SetGpsTagAt(const OvkZTiffExifTag& tag, int d, int i) { return m_gps.SetTagAt(tag, d, i); }
    [[nodiscard]] OvkZResult FindGpsTag(OvkZTiffExifTag* out, int d, uint16_t number, int* index) const
    {
        return m_gps.FindTag(out, d, number, index);
    }
    [[nodiscard]] OvkZResult SetGpsTag(const OvkZTiffExifTag& tag, int d) { return m_gps.SetTag(tag, d); }
    [[nodiscard]] OvkZResult RemoveGpsTagAt(int d, int i) { return m_gps.RemoveTagAt(d, i); }
    [[nodiscard]] OvkZResult RemoveGpsTag(int d, uint16_t number) { return m_gps.RemoveTag(d, number); }

    // The first value of a tag as a real or an integer: 0, or -1 when the
    // directory or the tag is missing or the value has no such conversion.
    [[nodiscard]] OvkZResult GetTagReal(double* out, int d, uint16_t number) const
    {
        return m_main.GetTagReal(out, d, number);
    }
    [[nodiscard]] OvkZResult GetTagInteger(int* out, int d, uint16_t number) const
    {
        return m_main.GetTagInteger(out, d, number);
    }
    [[nodiscard]] OvkZResult GetExifTagReal(double* out, int d, uint16_t number) const
    {
        return m_exif.GetTagReal(out, d, number);
    }
    [[nodiscard]] OvkZResult GetExifTagInteger(int* out, int d, uint16_t number) const
    {
        return m_exif.GetTagInteger(out, d, number);
    }
    [[nodiscard]] OvkZResult GetSubIfdTagReal(double* out, int d, uint16_t number) const
    {
        return m_sub.GetTagReal(out, d, number);
    }
    [[nodiscard]] OvkZResult GetSubIfdTagInteger(int* out, int d, uint16_t number) const
    {
        return m_sub.GetTagInteger(out, d, number);
    }

    // ---------------------------------------------------------------------
    // Typed accessors (OvkZTiffExifAccess.cpp). A missing value, or one of a
    // form the accessor does not accept, reads as 0x80000000 or -1 for
    // integers (kOvkTiffExifMissing marks the first), -1e10 for reals and an
    // empty text for texts; array getters answer 0 or -1.

    // Main directory d.
    int IsReducedResolution(int d) const;
    int GetImageWidth(int d) const;
    int GetImageLength(int d) const;
    int GetBitsPerSample(int d) const;
    int GetCompression(int d) const;
    int GetPhotometricInterpretation(int d) const;
    [[nodiscard]] OvkZResult GetMake(OvkZString* out, int d) const;
    [[nodiscard]] OvkZResult GetModel(OvkZString* out, int d) const;
    [[nodiscard]] OvkZResult GetStripOffsets(OvkZTypedBuffer<uint32_t>* out, int d) const;
    // Clockwise degrees and whether a left-right mirror comes first.
    [[nodiscard]] OvkZResult GetRotation(int* angle, uint8_t* mirror, int d) const;
    int GetOrientation(int d) const;
    // 1 (nothing added) when directory d has no Orientation entry.
    [[nodiscard]] OvkZResult SetOrientation(int value, int d);
    int GetSamplesPerPixel(int d) const;
    int GetRowsPerStrip(int d) const;
    [[nodiscard]] OvkZResult GetStripByteCounts(OvkZTypedBuffer<uint32_t>* out, int d) const;
    [[nodiscard]] OvkZResult GetMinSampleValue(OvkZTypedBuffer<uint16_t>* out, int d) const;
    [[nodiscard]] OvkZResult GetMaxSampleValue(OvkZTypedBuffer<uint16_t>* out, int d) const;
    double GetXResolution(int d) const;
    double GetYResolution(int d) const;
    int GetResolutionUnit(int d) const;
    OvkZString GetSoftware(int d) const;
    [[nodiscard]] OvkZResult SetSoftware(const char* text, int d);
    OvkZString GetDateTime(int d) const;
    // A null text stores the current local time.
    [[nodiscard]] OvkZResult SetDateTime(const char* text, int d);
    int GetJpegInterchangeFormat(int d) const;
    int GetJpegInterchangeFormatLength(int d) const;
    [[nodiscard]] OvkZResult GetReferenceBlackWhite(OvkZTypedBuffer<uint32_t>* out, int d) const;
    int GetExifIfdPointer(int d) const;
    [[nodiscard]] OvkZResult SetMake(const char* text, int d);
    [[nodiscard]] OvkZResult SetModel(const char* text, int d);

    // Exif directory 0.
    double GetExposureTime() const;
    double GetFNumber() const;
    int GetExposureProgram() const;
    int GetPixelXDimension() const;
    int GetPixelYDimension() const;
    int GetIsoSpeed() const;
    OvkZString GetExifVersion() const;
    OvkZString GetDateTimeOriginal() const;
    double GetShutterSpeedValue() const;
    double GetApertureValue() const;
    double GetExposureBiasValue() const;
    double GetSubjectDistance() const;
    int GetMeteringMode() const;
    // Bits 0..2 of Flash; mode bits 3..4, function bit 5, red-eye bit 6.
    int GetFlash(int* mode, int* function, int* redEye) const;
    int GetColorSpace() const;  // 65535 when missing
    double GetFocalLength() const;
    OvkZString GetSubSecTimeOriginal() const;
    // The colour filter pattern: columns x rows colour codes (0 red, 1 green, 2 blue).
    [[nodiscard]] OvkZResult GetCfaPattern(int* columns, int* rows, OvkZTypedBuffer<uint8_t>* out) const;
    // 0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR of a 2 x 2 pattern; -1 otherwise.
    int GetCfaPatternKind() const;
    int GetExposureMode() const;
    // ExposureTime, else 2^-ShutterSpeedValue, within 0.00001..10000 s.
    double GetEffectiveExposureTime() const;
    // FNumber, else 2^(ApertureValue / 2), within 0.1..100.
    double GetEffectiveFNumber() const;
    // Interoperability directory 0.
    OvkZString GetInteropIndex() const;
    OvkZString GetInteropVersion() const;
    int GetRelatedImageWidth() const;
    int GetRelatedImageLength() const;

    // Sub-directory d.
    int GetSubIfdImageWidth(int d) const;
    int GetSubIfdImageLength(int d) const;
    int GetSubIfdBitsPerSample(int d) const;
    int GetSubIfdCompression(int d) const;
    [[nodiscard]] OvkZResult GetSubIfdStripOffsets(OvkZTypedBuffer<uint32_t>* out, int d) const;
    int GetSubIfdSamplesPerPixel(int d) const;
    int GetSubIfdRowsPerStrip(int d) const;
    [[nodiscard]] OvkZResult GetSubIfdStripByteCounts(OvkZTypedBuffer<uint32_t>* out, int d) const;
    int GetSubIfdOrientation(int d) const;
    int GetSubIfdJpegInterchangeFormat(int d) const;

    // GPS directory 0.
    [[nodiscard]] OvkZResult GetGpsVersionId(uint8_t out[4]) const;
    OvkZString GetGpsVersionText() const;
    [[nodiscard]] OvkZResult GetGpsLatitudeRef(OvkZString* out) const;
    int GetGpsLatitudeHemisphere() const;  // 0 north, 1 south
    [[nodiscard]] OvkZResult GetGpsLatitude(OvkZTypedBuffer<OvkZTiffExifRational>* out) const;
    [[nodiscard]] OvkZResult GetGpsLatitudeDms(double* degrees, double* minutes, double* seconds) const;
    [[nodiscard]] OvkZResult GetGpsLongitudeRef(OvkZString* out) const;
    int GetGpsLongitudeHemisphere() const;  // 0 east, 1 west
    [[nodiscard]] OvkZResult GetGpsLongitude(OvkZTypedBuffer<OvkZTiffExifRational>* out) const;
    [[nodiscard]] OvkZResult GetGpsLongitudeDms(double* degrees, double* minutes, double* seconds) const;
    int IsGpsAboveSeaLevel() const;  // 0 above, -1 otherwise
    double GetGpsAltitude() const;
    // 1 for sRGB output (JPEG: interoperability index "R98"; TIFF: ColorSpace 1), else -1.
    virtual int GetColorSpaceKind() const;

    // Exif orientations 1..8 (1 normal, 2 mirrored left-right, 3 turned 180,
    // 4 mirrored top-bottom, 5 transposed, 6 turned 90 clockwise, 7
    // transversed, 8 turned 90 counter-clockwise).
    // The orientation of applying first's transformation, then second's; -1 outside 1..8.
    static int ComposeOrientation(int first, int second);
    // Clockwise degrees and whether a left-right mirror comes first; -1
    // (outputs untouched) outside 1..8.
    static OvkZResult OrientationToRotation(int orientation, int* angle, uint8_t* mirror);
    // 0, 90, 180, 270 or -90 degrees; -1 for any other angle.
    static int RotationToOrientation(int angle, uint8_t mirror);
    static int IsValidOrientation(int value);
    // The value when valid, else 1 with fallBack set or -1.
    static int CheckOrientation(int value, uint8_t fallBack);

    // ---------------------------------------------------------------------
    // Display texts (OvkZTiffExifText.cpp). Japanese terms are Shift-JIS
    // (code page 932) bytes; a missing value gives an empty text, or the
    // spaces of the padded forms. The integer argument of some is ignored.
    static OvkZString FormatFNumber(double f);
    static OvkZString FormatExposureTime(double seconds);
    static OvkZString FormatExposureBias(double ev);

    OvkZString GetExposureTimeText(int ignored = 0) const;
    OvkZString GetFNumberText(int ignored = 0) const;
    OvkZString GetExposureProgramText() const;
    OvkZString GetIsoSpeedText() const;
    OvkZString GetShutterSpeedText(int ignored = 0) const;
    OvkZString GetApertureText(int ignored = 0) const;
    OvkZString GetExposureBiasText(int ignored = 0) const;
    OvkZString GetSubjectDistanceText() const;
    OvkZString GetMeteringModeText() const;
    OvkZString GetFlashText() const;
    OvkZString GetFocalLengthText() const;
    OvkZString GetEffectiveExposureTimeText(int ignored = 0) const;
    OvkZString GetEffectiveFNumberText(int ignored = 0) const;
    // DateTimeOriginal as "YYYY/MM/DD hh:mm:ss", then "." and SubSecTimeOriginal.
    OvkZString GetShootingDateText() const;
    // Effective F-number and exposure time in fixed columns.
    OvkZString GetExposureSummaryText(int ignored = 0) const;
    // The short program name, then the bias (not after "Manual").
    OvkZString GetProgramAndBiasText(int ignored = 0) const;
    OvkZString GetShootingDateString() const { return GetShootingDateText(); }
    // Make and model of IFD0, the make left out when the model begins with it.
    OvkZString GetCameraName() const;
    OvkZString GetFlashShortText() const;
    OvkZString GetFocalLengthString() const { return GetFocalLengthText(); }
    OvkZString GetGpsLatitudeText() const;
    OvkZString GetGpsLongitudeText() const;
    OvkZString GetGpsAltitudeText() const;

    // ---------------------------------------------------------------------
    // Dumps (OvkZTiffExifDump.cpp); 0 or a failure code.
    // Calls the callback with (text, context); nothing without a callback.
    virtual void Output(const char* text, OvkZTiffExifOutputProc callback, void* context) const;
    // Adds the byte ranges the metadata references, by stream position.
    [[nodiscard]] virtual OvkZResult CollectRegions(OvkZMapAnalize* map) const;
    // The header, every directory with its tags, the thumbnail and IPTC lines.
    [[nodiscard]] virtual OvkZResult DumpContents(OvkZTiffExifOutputProc callback, void* context) const;
    // The byte map of the stream: referenced ranges, overlaps and gaps in
    // position order; with the stream read from (null: no hex bytes, no
    // embedded-JPEG scan, no marker walk) also what lies beyond the regions.
    [[nodiscard]] virtual OvkZResult DumpStructure(OvkZTiffExifOutputProc callback, void* context,
                                                   OvkZStorage* storage) const;
    // DumpContents into a text file, which replaces the file only once it is
    // complete.
    [[nodiscard]] virtual OvkZResult DumpToFile(const char* path) const;
    // The directory regions of one directory at base + its offset: count,
    // entries, next field and out-of-line values, labelled with name.
    static OvkZResult AddDirectoryRegions(OvkZMapAnalize* map, const OvkZTiffExifIFD& ifd, const char* name,
                                          uint32_t base, const OvkZTiffExifTagName* table);

protected:
    // Steps of Read (OvkZTiffExifRead.cpp); ReadFromStream is Read over a
    // stream that answers from memory.
    OvkZResult ReadFromStream(OvkZStorage* storage);
    OvkZResult WalkJpegMarkers(OvkZStorage* storage, int start, bool* exifFound);
    struct JpegWalk;
    // One marker and its segment; *malformed tells a bad marker sequence
    // from a stream that ended.
    OvkZResult WalkJpegSegment(OvkZStorage* storage, JpegWalk* walk, bool* exifFound, bool* malformed);
    OvkZResult ReadTiffStructure(OvkZStorage* storage);
    OvkZResult ReadPointedFamily(OvkZStorage* storage, OvkZTiffExifIfdFamily* family, uint32_t offset,
                                 OvkZTiffExifReadLimits* limits);
    OvkZResult ReadThumbnailBytes(OvkZStorage* storage);
    OvkZResult CopyToThumbnail(const OvkZTypedBuffer<uint8_t>& bytes);
    OvkZResult ReadTiffIptcAndIcc();
    // Takes records just parsed from the file as SetIptc would take a copy of
    // them (the kept IPTC stream cleared), without the copy.
    void AdoptIptc(std::unique_ptr<OvkZIptcRecord> records);
    void SetColorInput();
    // Steps of writing (OvkZTiffExifWrite.cpp).
    struct WriteLayout;
    OvkZResult PlaceWriteEntries(bool strict);
    bool ComputeWriteLayout(WriteLayout* layout) const;
    bool WritesThumbnail() const;
    OvkZResult UpdateFamilyTag(OvkZStorage* storage, OvkZTiffExifIfdFamily* family, const OvkZTiffExifTag& tag, int d);
    // Steps of the thumbnail setters and the builders (OvkZTiffExifThumbnail.cpp).
    // IFD1, made when missing, for a thumbnail of these bytes (copied in);
    // null without IFD0 or memory.
    OvkZTiffExifIFD* StartThumbnail(const OvkZTypedBuffer<uint8_t>& bytes);
    void SetOutputResolution(int xResolution, int yResolution);
    OvkZResult SetOutputThumbnail(int width, int height, const OvkZTypedBuffer<uint8_t>* bytes, uint8_t isJpeg);
    void SetAdobeRgbValues(int exifVersion);

    uint8_t m_readThumbnail = 0;
    uint8_t m_thumbnailIsJpeg = 0;
    int32_t m_thumbnailWidth = 0;
    int32_t m_thumbnailHeight = 0;
    OvkZTypedBuffer<uint8_t> m_thumbnail;
    OvkZIptcRecord* m_iptc = nullptr;  // owned
    uint8_t m_iptcLong = 0;
    OvkZTypedBuffer<uint8_t> m_iccProfile;
    const OvkZTiffExifTagName* m_tagNameTable = nullptr;  // not owned; null = the standard table
    uint8_t m_byteOrder = 1;
    uint8_t m_streamKind = 1;
    uint16_t m_magic = 42;
    int32_t m_soiPosition = -1;
    int32_t m_app1Position = -1;
    int32_t m_app1Length = -1;
    OvkZTiffExifIfdFamily m_main;
    OvkZTiffExifIfdFamily m_exif;
    OvkZTiffExifIfdFamily m_interop;
    OvkZTiffExifIfdFamily m_sub;
    OvkZTiffExifIfdFamily m_gps;
    uint32_t m_tiffHeaderPosition = 0;
    OvkZColorTransform m_colorTransform;
    bool m_readTolerant = false;
    // The IPTC-NAA value bytes of a TIFF file as read, written back unchanged
    // while the records are the ones read from them (SetIptc clears them).
    OvkZTypedBuffer<uint8_t> m_iptcStream;
};

#endif
