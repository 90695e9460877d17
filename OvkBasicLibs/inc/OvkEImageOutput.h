#ifndef OVKEIMAGEOUTPUT_H
#define OVKEIMAGEOUTPUT_H
// Writing engine images to files. The output base holds the choices (pixel
// kind, Exif mode, thumbnail, preview, colour profile, Exif version); the
// writer base opens the file, renders the picture and makes thumbnails; the
// TIFF and JPEG bases write with the library's own metadata layer; the
// maker's writers build the file's Exif data with the maker's metadata
// library and fall back to their base's writing when it fails; the plain
// writer hands the picture to the file-format layer by extension.
//
// Calling order: SetImage, the setters, Open (path), Write (rect or none,
// progress) any number of times, Close; then delete (or Dispose). One
// thread uses a writer; inside Write a JPEG writer may make the thumbnail on
// a second thread (MakeThumbnail, joined before Write goes on). Results: 0, -1 (not started, no image, a kind or
// thumbnail mode refused, an Exif block that cannot be built), or a code of
// the storage, the metadata layer or the JPEG codec passed through.
#include <stdint.h>

#include "OvkBHJHeldScan.h"
#include "OvkBHJQuantTables.h"
#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObject.h"

class OvkEImageServer;
class OvkEImageServerTccb;
class OvkZJpegAppSegments;
class OvkZProgress;
class OvkZStorage;
class OvkZStorageFile;
class OvkZTccb;
class OvkZTiffExif;

// Pixel kinds of SetPixelKind.
enum : int32_t {
    kOvkEKindAsImage = -2,     // as the image is
    kOvkEKindAsSettings = -3,  // as the image's settings request
    kOvkEKindRgb8 = 25,
    kOvkEKindJpeg420 = 28,
    kOvkEKindJpeg422 = 29,
    kOvkEKindJpeg444 = 30,
    kOvkEKindRgb16 = 49,
};

class OvkEImageOutput : public OvkZObjContents {
public:
    OvkEImageOutput() { }
    OvkEImageOutput(const OvkEImageOutput&) = delete;
    OvkEImageOutput& operator=(const OvkEImageOutput&) = delete;

    bool Dispose() override { return true; }
    ~OvkEImageOutput() override { }
    virtual void Hook(intptr_t value) { (void)value; }
    // Mode 1 the metadata's own profile, 2 the stored bytes, 3 the
    // metadata's or else the stored; any other none. Lent.
    virtual const OvkZTypedBuffer<uint8_t>* GetProfileToEmbed(const OvkZTiffExif* metadata) const;
    virtual OvkZResult SetImage(OvkEImageServerTccb* image);  // not owned
    virtual OvkZResult SetPixelKind(int32_t kind);
    virtual OvkZResult SetExifMode(int32_t mode);
    virtual OvkZResult SetThumbnail(int32_t mode, int32_t width, int32_t height);
    virtual OvkZResult SetPreview(int32_t flag, int32_t width, int32_t height);
    // Modes 2 and 3 copy new bytes (length above 0); none or length 0 frees
    // them; the held bytes again with another length: -1.
    virtual OvkZResult SetProfileMode(int32_t mode, const uint8_t* bytes, int32_t length);
    // 544 (Exif 2.20) or 545 (2.21); anything else -1, the code kept.
    virtual OvkZResult SetCode(int32_t code);
    virtual OvkZResult Open(const char* path) = 0;
    virtual OvkZResult Close() = 0;
    virtual OvkZResult Write(const OvkZRect* rect, OvkZProgress* progress) = 0;

    int32_t GetProfileMode() const { return m_profileMode; }
    const OvkZTypedBuffer<uint8_t>& GetStoredProfile() const { return m_profile; }
    OvkEImageServerTccb* GetImage() const { return m_image; }
    int32_t GetPixelKind() const { return m_pixelKind; }
    int32_t GetExifMode() const { return m_exifMode; }
    int32_t GetThumbnailMode() const { return m_thumbnailMode; }
    int32_t GetCode() const { return m_code; }

protected:
    int32_t m_profileMode = 1;
    OvkZTypedBuffer<uint8_t> m_profile;
    OvkEImageServerTccb* m_image = nullptr;  // not owned
    int32_t m_pixelKind = -1;
    int32_t m_exifMode = 3;
    int32_t m_thumbnailMode = 2;
    int32_t m_thumbnailWidth = 160;
    int32_t m_thumbnailHeight = 120;
    int32_t m_previewFlag = 0;
    int32_t m_previewWidth = 640;
    int32_t m_previewHeight = 480;
    int32_t m_code = 544;
};

class OvkEImageOutputWriter : public OvkEImageOutput {
public:
    OvkEImageOutputWriter() { }
    // Closes a file still open.
    bool Dispose() override;
    ~OvkEImageOutputWriter() override;

    // Close, then a new file stream for the path opened for writing with
    // creation and Begin; on any failure Close and the failure.
    OvkZResult Open(const char* path) override;
    // End, then closes and deletes the stream Open made.
    OvkZResult Close() override;
    // Renders the image (over rect or its bounds) into a local engine image,
    // makes the thumbnail and preview pictures, keeps IFD0 and IFD1 only for
    // Exif modes 2 and 3, and writes the file through WriteFile.
    OvkZResult Write(const OvkZRect* rect, OvkZProgress* progress) override;
    // -1 without an image or when started; CheckKind's refusal.
    virtual OvkZResult Begin(OvkZStorage* storage);
    virtual OvkZResult End();
    // 0 when the base writes the kind from the image (bits per sample out
    // when asked), else -1.
    virtual OvkZResult CheckKind(OvkEImageServer* image, int32_t kind, int32_t* bits = nullptr) = 0;
    virtual OvkZResult WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t kind,
                                 int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail, int32_t previewFlag,
                                 OvkZTccb* preview, const OvkZRect& previewRect) = 0;
    virtual OvkZResult Finish() { return kOvkOk; }
    // A new buffer of 4-byte pixels holding the picture scaled into the box
    // (a width or height below 1 follows the picture's proportions; both
    // given: a fixed box with black bands) and turned by the orientation
    // (in: -1 chooses 6 when picture and box lie differently; out: the one
    // used). covered receives the box area the picture covers. Null on
    // failure. Write may call it on a thread of its own while the writer's
    // thread codes the scan: it reads the image and changes nothing else.
    virtual OvkZTccb* MakeThumbnail(OvkEImageServer* image, const OvkZRect* rect, int32_t width, int32_t height,
                                    OvkZRect* covered, int32_t* orientation);

    bool IsStarted() const { return m_started != 0; }
    OvkZStorage* GetStorage() const { return m_storage; }

protected:
    // Empties the stream for a second attempt at the file: the file Open
    // made is opened again, truncated; another stream is rewound and cut to
    // length 0. 0 or the stream's code.
    OvkZResult RestartStorage(OvkZStorage* storage);

    OvkZStorage* m_storage = nullptr;  // not owned (Open's own stream is m_file)
    uint8_t m_started = 0;
    OvkZStorageFile* m_file = nullptr;  // owned
};

class OvkEImageOutputTiff : public OvkEImageOutputWriter {
public:
    // Kind -3 takes the settings' request; -2 gives 8 bits for a 32-bit
    // image and 16 for a 64-bit one; 25 gives 8 for 32-bit; 49 gives 16 for
    // 32- or 64-bit; anything else -1.
    OvkZResult CheckKind(OvkEImageServer* image, int32_t kind, int32_t* bits = nullptr) override;
    // An uncompressed RGB TIFF, one strip per row, with its directories
    // built by the library's metadata layer.
    OvkZResult WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t kind,
                         int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail, int32_t previewFlag,
                         OvkZTccb* preview, const OvkZRect& previewRect) override;

protected:
    // CheckKind, then whether rows of that depth over the rectangle stay
    // within the file size a TIFF can address (bits out). 0 or -1.
    OvkZResult CheckSize(OvkEImageServer* image, int32_t kind, const OvkZRect& rect, int32_t* bits);
};

class OvkEImageOutputJpeg : public OvkEImageOutputWriter {
public:
    enum QUALITY_TYPE : int32_t {
        kQualityReuse = 0,  // the picture's own quantisation when it has one
        kQualityValue = 1,  // always from the value
    };
    // Kind -3 takes the settings' request; 28, 29, 30 and -2 need a 32-bit
    // image.
    OvkZResult CheckKind(OvkEImageServer* image, int32_t kind, int32_t* bits = nullptr) override;
    OvkZResult WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t kind,
                         int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail, int32_t previewFlag,
                         OvkZTccb* preview, const OvkZRect& previewRect) override;
    // Type 2: -2; another type outside 0 and 1: -1; a value outside 0..100:
    // -3; else both stored, 0.
    virtual OvkZResult SetQuality(int32_t value, int32_t type);

    int32_t GetQuality() const { return m_quality; }
    int32_t GetQualityType() const { return m_qualityType; }
    int32_t GetFormatWord() const { return m_formatWord; }

    // Whether Write codes the picture's scan on its own thread while the
    // thumbnail is made on a second one, for Exif modes 2 and 3 (the file's
    // bytes are the same either way): -1, the default, for a picture of a
    // megapixel or more on more than one processor; 0 never; 1 whenever a
    // thumbnail is made.
    void SetScanAhead(int32_t mode) { m_scanAhead = mode < -1 ? -1 : (mode > 1 ? 1 : mode); }
    int32_t GetScanAhead() const { return m_scanAhead; }
    // Write's steps: whether to code ahead for the local image; the coding
    // (a failure, memory included, holds nothing, and the file is then coded
    // as usual); the held data dropped.
    bool WantsScanAhead(OvkEImageServerTccb* local) const;
    void CodeScanAhead(OvkEImageServerTccb* local);
    void DropScan() { m_held.Clear(); }
    // Bytes held by the last coding ahead (0 when none is held).
    int32_t GetHeldScanLength() const { return m_held.GetLength(); }
    // Whether the last encoding wrote a scan coded ahead.
    bool WroteScanAhead() const { return m_wroteHeld; }

protected:
    // The quantisation the writing uses: from the quality value, or with
    // quality type 0 the settings' output options when they hold tables.
    OvkBHJQuantTables QuantTablesFor(OvkEImageServerTccb* image) const;
    // The encoding of the writers (format word as scan mode, no restart
    // markers, averaged chroma, standard tables): the scan coded ahead when
    // it was coded from this buffer with these settings, else the encoder.
    OvkZResult EncodeScan(OvkZTccb* buffer, OvkZStorage* storage, const OvkBHJQuantTables& quant, int32_t sampling,
                          const OvkZJpegAppSegments* segments, int32_t formatWord);

    int32_t m_formatWord = 1;  // the encoder's scan mode
    int32_t m_quality = 75;
    int32_t m_qualityType = 0;
    int32_t m_scanAhead = -1;
    OvkBHJHeldScan m_held;  // during one Write
    bool m_wroteHeld = false;
};

// The maker's writers: the file's Exif data built by the maker's metadata
// library, the base's own writing when the library cannot make its Exif
// writer or fails (a full disk, 0xD697, is answered at once).
class OvkETalvornJpegWriter : public OvkEImageOutputJpeg {
public:
    OvkZResult WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t kind,
                         int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail, int32_t previewFlag,
                         OvkZTccb* preview, const OvkZRect& previewRect) override;
    virtual OvkZResult SetExifOption(uint8_t flag);
    uint8_t GetExifOption() const { return m_exifOption; }

private:
    uint8_t m_exifOption = 0;
};

class OvkETalvornTiffWriter : public OvkEImageOutputTiff {
public:
    OvkZResult WriteFile(OvkZStorage* storage, OvkEImageServerTccb* image, const OvkZRect& rect, int32_t kind,
                         int32_t exifMode, int32_t thumbnailMode, OvkZTccb* thumbnail, int32_t previewFlag,
                         OvkZTccb* preview, const OvkZRect& previewRect) override;
    virtual OvkZResult SetExifOption(uint8_t flag);
    uint8_t GetExifOption() const { return m_exifOption; }

private:
    uint8_t m_exifOption = 0;
};

// Writes the rendered picture through the file-format layer, which picks
// the format by the path's extension.
class OvkEImageOutputFile : public OvkEImageOutput {
public:
    // Stores the path: -1 without an image or for a null path.
    OvkZResult Open(const char* path) override;
    OvkZResult Close() override;
    OvkZResult Write(const OvkZRect* rect, OvkZProgress* progress) override;

private:
    OvkZTypedBuffer<char> m_path;
};

// The largest file a TIFF writer produces: its strip offsets are 32-bit,
// and the file stream addresses 31 bits.
const int64_t kOvkETiffMaxFile = 0x7FFFFFFF;
// Whether a header of headerBytes and h rows of w pixels of three samples
// of bits each stay within kOvkETiffMaxFile.
bool OvkETiffFits(int64_t headerBytes, int32_t w, int32_t h, int32_t bits);
// Writes count bytes: the stream's code, or kOvkErrStreamShortWrite for a
// short write.
OvkZResult OvkEWriteAll(OvkZStorage* storage, const void* data, int32_t count);

// Save formats (OvkETalvorn::_WRITE_FORMAT) and thumbnail codes
// (_WRITE_THUMBNAIL).
enum : int32_t {
    kOvkEWriteTiff8 = 0,
    kOvkEWriteTiff16 = 1,
    kOvkEWriteTiffAsImage = 2,
    kOvkEWriteJpeg = 3,
    kOvkEWriteTiff8Plain = 4,
    kOvkEWriteTiff16Plain = 5,
    kOvkEWriteTiffAsImagePlain = 6,
    kOvkEWriteJpegPlain = 7,
    kOvkEWriteByExtension = 8,
    kOvkEWriteByExtension2 = 9,
};

// Saves an engine image as a file in one of the formats above: the writer
// and its settings from the format table, the output profile from the
// engine's output ICC method; the file is written beside the target and
// replaces it only when complete. 0, -1 for an unknown format or a writer
// that cannot be made or opened, or the writer's code.
OvkZResult OvkETalvorn_SaveFile(const char* path, OvkEImageServerTccb* image, int32_t format, int32_t thumbnail,
                                int32_t qualityType, int32_t quality);
// The Exif orientation of a file written in place (OvkEWriteOrientation).
OvkZResult OvkETalvorn_SetFileOrientation(const char* path, int32_t angle, uint8_t compose, uint8_t mirror);
// The depth-change forwarders of the entry points: a new engine image.
OvkEImageServerTccb* OvkETalvorn_Convert08Channel(OvkEImageServer* image);
OvkEImageServerTccb* OvkETalvorn_Convert16Channel(OvkEImageServer* image);
// Sets the engine's output ICC method.
void OvkETalvorn_SetOutputIccMethod(int32_t value);

#endif
