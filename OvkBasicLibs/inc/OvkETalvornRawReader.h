#ifndef OVKETALVORNRAWREADER_H
#define OVKETALVORNRAWREADER_H
// The maker's raw source reader: develops a .trf file with a set of develop
// parameters, either through the engine's own raw reader (output modes 0
// and 2), to which the picture operations are then forwarded, or through
// the maker's raw library (output mode 1, and the fallback when the engine
// cannot develop), whose rows are fetched four at a time and converted to
// the requested format. Embedded thumbnails and previews come through the
// maker's metadata library.
#include <stdint.h>

#include "OvkESourceReader.h"
#include "OvkETalvornParams.h"
#include "OvkZString.h"

class ITalImgProperty;
class ITalImgProperty2;
class ITalRawImage;
class ITalUnknown;
class OvkETrfReader;
class OvkRawDevelopParams;
class OvkZCurvePoints;

// Bits of the applied-settings record kept while opening.
enum : int32_t {
    kOvkEAppliedTemperature = 0x01,
    kOvkEAppliedGains = 0x02,
    kOvkEAppliedSaturation = 0x04,
    kOvkEAppliedContrast = 0x08,
    kOvkEAppliedSharpness = 0x10,
    kOvkEAppliedColorSpace = 0x20,
    kOvkEAppliedEngine = 0x40,
    kOvkEAppliedNoise = 0x80,
};

class OvkETalvornRawReader : public OvkEPathSource {
public:
    OvkETalvornRawReader();
    ~OvkETalvornRawReader() override;

    int32_t GetTypeId() const override { return kOvkETypeTalvornRawReader; }
    // The inner reader's under the delegation rule, else the own bounds.
    void GetBounds(OvkZRect* out) override;
    int32_t GetPixelFormat() override { return m_format; }
    int32_t GetBitsPerPixel() override { return OvkEBitsOfFormat(m_format); }
    int32_t GetBytesPerPixel() override { return OvkEBytesOfFormat(m_format); }
    void GetBlackLevels(OvkELevels* out) override;
    void GetWhiteLevels(OvkELevels* out) override;
    OvkEImageSettings* GetSettings() override;
    // -1 while closed; forwarded under the delegation rule. A given
    // rectangle is cut to the bounds.
    OvkZResult BeginRows(const OvkZRect* rect, OvkZProgress* progress) override;
    OvkZResult NextRow(void* row) override;
    OvkZResult EndRows() override;
    OvkEPathSource* NewInstance() const override;
    void ReadPreviewFile(OvkZObjRef* holder, const char* path, int32_t flags) override;
    void GetPreview(OvkZObjRef* holder, int32_t flags) override;
    // Formats 32 and -2 (as 32) and 64. 0, or -1 for any failure.
    OvkZResult OpenPath(const char* path, int32_t format) override;
    // 0 when it was open, else -1.
    OvkZResult ClosePath() override;
    virtual void GetDevelopSettings(OvkETalvornDevelopParameter* out) const;
    // Null: the defaults. 0.
    virtual OvkZResult SetDevelopSettings(const OvkETalvornDevelopParameter* parameters);

    bool IsOpen() const { return m_open != 0; }
    // The applied-settings bits of the last opening (for tests).
    int32_t GetAppliedBits() const { return m_applied.bits; }
    // The inner reader while the engine develops, else null.
    OvkETrfReader* GetInnerReader() const { return m_inner; }

    // What opening sent, and records in the maker data.
    struct Applied {
        int32_t bits = 0;
        int32_t temperature = 0, step = 0;
        int32_t gains[3] = {0, 0, 0};
        int32_t saturation = 0, preset = 0;
        int32_t contrast = 0, sharpness = 0;
        int32_t colorSpace = 0;
        int32_t noise = 0;
    };

private:
    bool Delegates() const;
    void ReleaseLibraryObjects();
    // Closes and deletes the inner reader, if any.
    void DropInner();
    // Sends the settings to the raw-image interface (step by step as the
    // settings say); answers the colour-space choice (0-2, or 3 for none).
    int32_t SendSettings(int32_t* noiseFlag);
    OvkZResult DevelopByEngine(const char* path, int32_t format, int32_t colorSpace);
    OvkZResult DevelopByLibrary(const char* path, int32_t colorSpace);
    void SetColorSpace(OvkEImageSettings* settings, int32_t colorSpace);
    void RecordApplied(int32_t noiseFlag);

    OvkZRect m_bounds;
    OvkZRect m_readRect;
    int32_t m_format = -1;
    OvkELevels m_black;
    OvkELevels m_white;
    int32_t m_currentRow = 0;
    uint8_t m_open = 0;
    OvkETalvornDevelopParameter m_develop;
    OvkETrfReader* m_inner = nullptr;  // owned
    ITalUnknown* m_file = nullptr;
    ITalImgProperty* m_property = nullptr;
    ITalImgProperty2* m_property2 = nullptr;
    ITalRawImage* m_raw = nullptr;
    OvkZString m_path;
    int32_t m_bandRows = 4;
    int32_t m_bandWidth = 0;
    int32_t m_bandRowBytes = 0;
    int32_t m_bandStart = -1;
    OvkZTypedBuffer<uint16_t> m_band;
    uint8_t m_banding = 0;
    Applied m_applied;
};

// The development parameters of the engine's raw reader from what the
// camera recorded and the develop settings. 0, or -1 when the camera type,
// white balance, colour matrix or tone curve cannot be asked (what was set
// so far stays).
OvkZResult OvkETalvornFillDevelopParams(ITalImgProperty* property, ITalImgProperty2* property2, ITalRawImage* raw,
                                        OvkRawDevelopParams* parameters, const OvkETalvornDevelopParameter& settings);
// The camera class of a camera-type text (10, 20, 50, 100, or -1).
int32_t OvkETalvornCameraClass(const char* cameraType);
// The gain value of a camera class, and the sharpening strength of a gain.
int32_t OvkETalvornClassGain(int32_t cameraClass, int32_t gain);
int32_t OvkETalvornSharpStrength(int32_t gain);
// A tone curve of count values (0 .. 65,535) as points (i / (K - 1),
// v / 65,535), sampled every K / 512 values from 1,024 on and thinned with
// tolerance 1/512. -1 for fewer than two values.
OvkZResult OvkETalvornToneCurvePoints(const uint16_t* values, int32_t count, OvkZCurvePoints* out);

#endif
