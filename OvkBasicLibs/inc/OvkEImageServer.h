#ifndef OVKEIMAGESERVER_H
#define OVKEIMAGESERVER_H
// Engine image servers: reference-counted objects that each stand for one
// picture and deliver it row by row. A source server reads a file,
// processing servers take one source each and change its rows on the way,
// and the engine image (OvkEImageServerTccb) finally holds the picture in an
// image buffer; it is what every exported engine function takes or answers.
//
// Row protocol: BeginRows once, NextRow once per row from the top of the
// rectangle to its bottom, EndRows once (also after a failing NextRow). A
// server serves one row sequence at a time, on one thread; only the
// reference count (OvkZObjContents) may change on any thread.
//
// Pixel formats: 17 (2 bytes), 24 (8-bit RGB), 32 (8-bit RGBA), 48 (16-bit
// RGB), 64 (16-bit RGBA); 0 none. Channels in memory are blue, green, red and
// a fourth. Status answers: 0 success, -1 (or a code passed up) failure, 1 a
// cancel through the progress object.
#include <stdint.h>

#include "OvkZError.h"
#include "OvkZGeometry.h"
#include "OvkZObjRef.h"
#include "OvkZObject.h"

class OvkEImageSettings;
class OvkZProgress;
class OvkZTccb;
class OvkZTccbSection;
class OvkZTiffExif;

// Type identifiers answered by GetTypeId. The bases (OvkEImageServer,
// OvkEProcessServer, OvkETransformServer) have none: they are never made alone.
enum OvkEServerTypeId : int32_t {
    kOvkETypeImageServerTccb = 102,
    kOvkETypeFormatReader = 201,
    kOvkETypeTiffIfdReader = 211,
    kOvkETypeJpegStreamReader = 212,
    kOvkETypeTiffSourceReader = 221,
    kOvkETypeJpegSourceReader = 222,
    kOvkETypePsdSourceReader = 231,
    kOvkETypeSourceReader = 240,
    kOvkETypeFileReadServer = 241,
    kOvkETypeJpegFileServer = 242,
    kOvkETypeRawReader = 251,
    kOvkETypeTrfReader = 261,
    kOvkETypePefReader = 262,
    kOvkETypeNefReader = 263,
    kOvkETypeMrwReader = 264,
    kOvkETypeRafReader = 265,
    kOvkETypeCrwReader = 266,
    kOvkETypeMefReader = 267,
    kOvkETypeTalvornRawReader = 291,
    kOvkETypeTalvornTiffReader = 292,
    kOvkETypeTalvornJpegReader = 293,
    kOvkETypeRangeInput = 301,
    kOvkETypeToneOutput = 302,
    kOvkETypeColorServer = 303,
    kOvkETypeWhiteBalanceServer = 304,
    kOvkETypeLineFilterServer = 306,
    kOvkETypeHsvServer = 307,
    kOvkETypeMonochromeServer = 309,
    kOvkETypeZoomServer = 310,
    kOvkETypeSepiaServer = 312,
    kOvkETypeSmartSharpServer = 313,
    kOvkETypeColorBalanceServer = 315,
    kOvkETypeLensServer = 316,
    kOvkETypeNoiseCutServer = 317,
};

// Four channel levels in the pixel's channel order (blue, green, red, the
// fourth channel).
struct OvkELevels {
    uint16_t c[4] = {0, 0, 0, 0};

    OvkELevels() { }
    OvkELevels(uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3) : c{c0, c1, c2, c3} { }
    static OvkELevels All(uint16_t v) { return OvkELevels(v, v, v, v); }
    bool operator==(const OvkELevels& o) const
    {
        return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2] && c[3] == o.c[3];
    }
    bool operator!=(const OvkELevels& o) const { return !(*this == o); }
};

// Bits and bytes per pixel of a format code; 0 for any other code.
int32_t OvkEBitsOfFormat(int32_t format);
int32_t OvkEBytesOfFormat(int32_t format);

// Deletes a buffer through its section (null is ignored) and clears the
// pointer.
void OvkEFreeBuffer(OvkZTccb*& buffer);

// The base of every server. The result buffer, the settings object and the
// metadata object are owned; the progress object is not. At construction the
// settings and the metadata are clones of the engine's defaults (none when
// the engine has none).
class OvkEImageServer : public OvkZObjContents {
public:
    OvkEImageServer();
    OvkEImageServer(const OvkEImageServer&) = delete;
    OvkEImageServer& operator=(const OvkEImageServer&) = delete;

    // Frees the result buffer; answers true (the last holder deletes).
    bool Dispose() override;
    ~OvkEImageServer() override;

    // Does nothing in every server.
    virtual void Hook(intptr_t value);
    // ClearPixel on count pixels of the format's size; -1 for a format other
    // than 17, 24, 32, 48 and 64.
    virtual OvkZResult ClearPixels(void* pixels, int32_t format, int32_t count);
    // Zeroes one pixel of format 24, 32, 48 or 64; any other format (17
    // included) leaves it. 0.
    virtual OvkZResult ClearPixel(void* pixel, int32_t format);
    virtual OvkZTiffExif* GetMetadata() const { return m_metadata; }
    // Another object: keeps a clone of it (a failed clone answers -1 and
    // keeps the old one). Null: a fresh clone of the engine's default (-1
    // without one).
    virtual OvkZResult SetMetadata(const OvkZTiffExif* metadata);
    // Stores the progress object (not owned) and begins it with the range;
    // null only forgets it.
    virtual void BeginProgress(OvkZProgress* progress, int32_t range);
    // The absolute position; 1 when the progress asks to cancel, else 0.
    virtual OvkZResult StepProgress(int32_t position);
    // Ends the progress (it reports 100) and forgets it; 0.
    virtual OvkZResult EndProgress();
    virtual int32_t GetScaleFactor() const { return m_scaleFactor; }

    virtual int32_t GetTypeId() const = 0;
    virtual void GetBounds(OvkZRect* out) = 0;
    virtual int32_t GetPixelFormat() = 0;
    virtual int32_t GetBitsPerPixel() = 0;
    virtual int32_t GetBytesPerPixel() = 0;
    virtual void GetBlackLevels(OvkELevels* out) = 0;
    virtual void GetWhiteLevels(OvkELevels* out) = 0;
    virtual void* GetAuxObject() { return nullptr; }
    // The bounds through GetBounds, also into out when given.
    virtual OvkZRect QueryBounds(OvkZRect* out = nullptr);
    // A settings object: the own one is replaced by its clone (none when
    // the clone fails). Null: the own object is reset. 0.
    virtual OvkZResult SetSettings(const OvkEImageSettings* settings);
    virtual OvkEImageSettings* GetSettings() { return m_settings; }

    // The row protocol (-1 in the base). rect null: the bounds.
    virtual OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress);
    virtual OvkZResult NextRow(void* row);
    virtual OvkZResult EndRows();
    // Pulls the rows of the bounds (within rect when given) into a new result
    // buffer of 4-byte pixels for 32 bits per pixel or 8-byte pixels for 48
    // and 64 in the default section; -1 for another depth or without a
    // section; the row protocol's or the buffer's code.
    virtual OvkZResult Render(const OvkZRect* rect, OvkZProgress* progress);
    virtual OvkZTccb* GetResultBuffer() { return m_result; }
    // Frees the result buffer; 0.
    virtual OvkZResult FreeResult();
    // Zero-terminated list of the scale factors accepted; here only 1.
    virtual const int32_t* GetScaleFactors() const;
    // 0 when the factor is in the list, else -1 (nothing changed).
    virtual OvkZResult SetScaleFactor(int32_t factor);
    // The placement when one was set; else scale = the scale factor and no
    // offset for a factor above 0, the identity otherwise.
    virtual void GetPlacement(OvkZZoomTransform* out) const;
    virtual void SetPlacement(const OvkZZoomTransform& transform);
    virtual bool QueryMark() { return false; }
    virtual OvkZResult SetUserFlag(uint8_t value);
    // Makes holder hold a new reference to the attached buffer: 0, or -1
    // (holder emptied) when none is attached.
    virtual OvkZResult GetAttachedBuffer(OvkZObjRef* holder);
    // Drops the attached buffer reference; 0.
    virtual OvkZResult DetachBuffer();

    // Holds a counted reference to buffer (null: none), for the owner that
    // hands the server a buffer it keeps alive.
    void AttachBuffer(OvkZTccb* buffer);
    uint8_t GetUserFlag() const { return m_userFlag; }
    bool IsPlacementSet() const { return m_placementSet != 0; }
    OvkZProgress* GetProgress() const { return m_progress; }

protected:
    OvkZTccb* m_result = nullptr;             // owned, freed through its section
    OvkEImageSettings* m_settings = nullptr;  // owned
    OvkZTiffExif* m_metadata = nullptr;       // owned
    OvkZProgress* m_progress = nullptr;       // not owned
    int32_t m_scaleFactor = 1;
    OvkZZoomTransform m_placement;
    uint8_t m_placementSet = 0;
    uint8_t m_userFlag = 0;
    OvkZObjRef m_attached;  // the contents part of an image buffer
};

// The forwarding base of every processing server: bounds, format, levels,
// settings and rows are the source's. The counted source keeps the source
// alive while it is attached; the plain pointer is what calls go through.
class OvkEProcessServer : public OvkEImageServer {
public:
    OvkEProcessServer() { }
    ~OvkEProcessServer() override;

    // Without a source: a zero rectangle, 0, -1, -1, zero levels, null.
    void GetBounds(OvkZRect* out) override;
    int32_t GetPixelFormat() override;
    int32_t GetBitsPerPixel() override;
    int32_t GetBytesPerPixel() override;
    void GetBlackLevels(OvkELevels* out) override;
    void GetWhiteLevels(OvkELevels* out) override;
    void* GetAuxObject() override;
    OvkZRect QueryBounds(OvkZRect* out = nullptr) override;
    // Refused (-1): a processing server answers its source's settings.
    OvkZResult SetSettings(const OvkEImageSettings* settings) override;
    OvkEImageSettings* GetSettings() override;
    // -1 without a source; otherwise the own bounds (or rect) become the
    // requested rectangle and the source begins its rows over it.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    OvkZResult NextRow(void* row) override;
    OvkZResult EndRows() override;
    bool QueryMark() override;

    virtual void GetRequestRect(OvkZRect* out) const { *out = m_request; }
    // Stores the plain pointer; 0. Servers override it to check a new
    // source or take things over from it.
    virtual OvkZResult AttachSource(OvkEImageServer* server);
    // AttachSource, and when it answers 0 the counted reference moves to the
    // new source. Answers AttachSource's result.
    virtual OvkZResult SetSource(OvkZObjRef source);
    virtual OvkEImageServer* GetSource() const { return m_source; }

protected:
    OvkZRect m_request;
    OvkZObjRef m_sourceRef;
    OvkEImageServer* m_source = nullptr;  // not owned: m_sourceRef (or the caller) keeps it
};

class OvkFBSBitmap;
class OvkTccbScanAccess;

// The engine image: the picture in an image buffer (owned, freed through its
// section), its format (-1 until a buffer is set, then 0, 32 or 64), levels
// and bounds. Rows are read straight from the buffer's tiles.
class OvkEImageServerTccb : public OvkEImageServer {
public:
    OvkEImageServerTccb();
    ~OvkEImageServerTccb() override;

    int32_t GetTypeId() const override { return kOvkETypeImageServerTccb; }
    void GetBounds(OvkZRect* out) override { *out = m_bounds; }
    int32_t GetPixelFormat() override { return m_format; }
    int32_t GetBitsPerPixel() override { return OvkEBitsOfFormat(m_format); }
    int32_t GetBytesPerPixel() override { return OvkEBytesOfFormat(m_format); }
    void GetBlackLevels(OvkELevels* out) override { *out = m_black; }
    void GetWhiteLevels(OvkELevels* out) override { *out = m_white; }
    // -1 without a picture buffer; the row reader's code when it cannot be
    // opened over the rectangle.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    // The next row into row (null only advances the progress); 1 when the
    // progress asks to cancel.
    OvkZResult NextRow(void* row) override;
    OvkZResult EndRows() override;
    // The picture buffer is the result: nothing to render or free.
    OvkZResult Render(const OvkZRect* rect, OvkZProgress* progress) override;
    OvkZTccb* GetResultBuffer() override { return m_picture; }
    OvkZResult FreeResult() override;

    // Replaces the picture by a copy of the rectangle of buffer (a tile-
    // sharing duplicate of it all without a rectangle; none for a null
    // buffer). Bounds: rect, else the copy's rectangle. Levels: the given
    // ones, else black zero and white 255 (4-byte pixels) or 65,535 (8-byte
    // pixels). 0, or -1 when the copy cannot be made (no picture then).
    virtual OvkZResult SetBuffer(OvkZTccb* buffer, const OvkZRect* rect, const OvkELevels* black,
                                 const OvkELevels* white);
    // Makes this engine image a copy of what source delivers over rect (its
    // bounds for null), turned upright by orientation (composed with the
    // source settings' orientation when composeOrientation is set) while
    // the tiles are written; see the .cpp. 0 or a failure code; a failure
    // leaves no picture.
    virtual OvkZResult Build(OvkEImageServer* source, const OvkZRect* rect, bool renderRows, OvkZProgress* progress,
                             bool composeOrientation, int32_t orientation, bool keepOrigin);

    OvkZTccb* GetPicture() const { return m_picture; }

    // A drawing object of the picture for a layer: a copy of the rectangle
    // of the result (a tile-sharing duplicate of it all for null) in a new
    // resampling bitmap object placed with the picture's top-left corner at
    // the origin. 32-bit pictures need black levels 0 and white 255 in the
    // colour channels; 64-bit ones equal levels in the three colour
    // channels, and are mapped linearly from those levels to 8 bits (the
    // fourth channel from its own levels). Null on any failure; the caller
    // owns the object.
    OvkFBSBitmap* CreateBitmapObject(const OvkZRect* rect);

protected:
    void CloseReader();
    // Build's turning path: the source's rows written through a scan
    // accessor in the orientation into a new buffer of its pixel size.
    OvkZResult BuildTurned(OvkEImageServer* source, const OvkZRect& area, OvkZProgress* progress, int32_t orientation,
                           bool keepOrigin, const OvkELevels& black, const OvkELevels& white);

    OvkZTccb* m_picture = nullptr;  // owned, freed through its section
    int32_t m_format = -1;
    OvkELevels m_black;
    OvkELevels m_white;
    OvkZRect m_bounds;
    OvkTccbScanAccess* m_reader = nullptr;  // owned while rows are served
    int32_t m_rowCounter = 0;
};

// The section that engine buffers are made in: the image host's default
// section; null when the host has not started.
OvkZTccbSection* OvkEGetDefaultSection();

#endif
