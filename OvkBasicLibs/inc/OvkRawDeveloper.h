#ifndef OVKRAWDEVELOPER_H
#define OVKRAWDEVELOPER_H
// The raw developer: opens one camera raw picture through the raw source of
// its kind, prepares the develop block from the user's settings (or the
// kind's preset) and hands out developed rows one per call.
#include "OvkFBase.h"
#include "OvkFDevelop.h"
#include "OvkFDevelopParamBlock.h"
#include "OvkRawDevelopParams.h"
#include "OvkRawSource.h"
#include "OvkZColorTransform.h"
#include "OvkZStorage.h"

#include <stdint.h>

#include <memory>

class OvkRawPefJpegSource;
class OvkZProgress;

// Develop without a raw kind.
enum : OvkZResult { kOvkRawNoKind = static_cast<OvkZResult>(55529) };

class OvkRawDeveloper {
public:
    enum { kPathBufferSize = 512, kToneTableSize = 4096, kCropMargin = 12 };

    OvkRawDeveloper();
    OvkRawDeveloper(const OvkRawDeveloper&) = delete;
    OvkRawDeveloper& operator=(const OvkRawDeveloper&) = delete;
    virtual ~OvkRawDeveloper();

    // Develop with a temporary settings set built from plain values (white
    // balance mode 2 when whiteBalanceAbsolute, else 3; exposure likewise;
    // colour-matrix mode 11 when colorMatrixChoice is 1, else 10).
    virtual OvkZResult DevelopWithSettings(OvkZStorage* storage, bool ownsStorage, int kind, int* width, int* height,
                                           double exposureGain, double redGain, double blueGain, bool autoRedScale,
                                           bool autoBlueScale, double* redScaleOut, double* blueScaleOut, int reduction,
                                           bool calibrationSwitch1, int colorMatrixChoice, int* colorSpaceOut,
                                           bool calibrationSwitch2, bool whiteBalanceAbsolute, bool exposureAbsolute);
    // Opens path and DevelopWithSettings on it; kind -1 is taken from the
    // extension (".rgb" is not recognised here). Paths of 512 bytes or more
    // answer -1.
    virtual OvkZResult Open(const char* path, int* width, int* height, double exposureGain, double redGain,
                            double blueGain, bool autoRedScale, bool autoBlueScale, double* redScaleOut,
                            double* blueScaleOut, int kind, int reduction, bool calibrationSwitch1,
                            int colorMatrixChoice, int* colorSpaceOut, bool calibrationSwitch2,
                            bool whiteBalanceAbsolute, bool exposureAbsolute);
    // Starts a development of the picture at storage's position (owned when
    // ownsStorage). crop: null or {left, top, right, bottom} in delivered
    // pixels. Every out pointer may be null. 0; 55529 without a kind; -1 or
    // the source's, pipeline's code. A failure leaves the developer closed.
    virtual OvkZResult Develop(OvkZStorage* storage, bool ownsStorage, const OvkRawDevelopParams* params, int kind,
                               int* width, int* height, int* colorSpaceOut, bool autoRedScale, bool autoBlueScale,
                               double* redScaleOut, double* blueScaleOut, const int32_t* crop, int* leftOut,
                               int* topOut);
    // Opens path and Develop on it; kind -1 from the extension.
    virtual OvkZResult OpenEx(const char* path, const OvkRawDevelopParams* params, int kind, int* width, int* height,
                              int* colorSpaceOut, bool autoRedScale, bool autoBlueScale, double* redScaleOut,
                              double* blueScaleOut);
    // Back to closed; 0.
    virtual OvkZResult Close();
    // The next row of width pixels (blue, green, red, 255), or null.
    virtual const uint8_t* NextRow();
    // The next row of width 16-bit pixels (blue, green, red, 65535), or
    // null in JPEG mode or when the pipeline fails.
    virtual const uint16_t* NextRow16();
    // The delivered size; -1 when no raw source is open.
    virtual OvkZResult GetSize(int* width, int* height);

    // The threads later developments develop their rows on, in bands
    // (OvkFDevelop::SetThreadCount; the rows are the same bytes with any
    // count). 0, the default: one a processor of the machine.
    void SetThreadCount(int threads) { m_threadCount = threads < 0 ? 0 : threads; }
    // Asked before each raw row is read, on the thread calling the row
    // calls: when it is cancelled the read stops and NextRow and NextRow16
    // answer null until the next development. Not owned; null for none.
    void SetProgress(OvkZProgress* progress) { m_progress = progress; }
    // Whether the progress stopped the current development.
    bool IsStopped() const { return m_stopped != 0; }

    // The kind of a path's extension (case ignored); -1 for none. withRgb:
    // ".rgb" counts (OpenEx) or not (Open).
    static int KindFromPath(const char* path, bool withRgb);
    // A new raw source for kind, or null when no member serves it.
    static std::unique_ptr<OvkRawSource> CreateSource(int kind);
    // Widens a crop rectangle in delivered pixels by the divisor and the
    // margin, keeping left and top even.
    static void WidenCrop(const int32_t* crop, int divisor, OvkRawCropRect* out);

    // Stores the three gains, then fills block with the kind's preset. 0 for
    // a kind with a preset, else -1 (gains already stored).
    OvkZResult ApplyKindPreset(OvkFDevelopParamBlock* block, double gain, double redGain, double blueGain,
                               int alternativeMatrix, int curveIndex, int kind);

    // After Develop.
    double GetGainRed() const { return m_gainRed; }
    double GetGainBlue() const { return m_gainBlue; }
    double GetGainOverall() const { return m_gainOverall; }
    int GetColorSpace() const { return m_colorSpace; }
    const OvkZColorTransform& GetColorTransform() const { return m_colorTransform; }
    const OvkFDevelopShotInfo* GetShotInfo() const { return m_shotInfoValid ? &m_shotInfo : nullptr; }
    const OvkRawSource* GetSource() const { return m_source.get(); }

private:
    static OvkZResult PullDevelop(void* self, void* row);
    static OvkZResult PullPreScan(void* self, void* row);
    OvkZResult PullRow(void* row, int samples);
    // Takes kind from the extension when it is -1, then opens the file.
    OvkZResult OpenPath(const char* path, bool withRgb, int* kind, OvkZStorage** storage);
    // Drops a storage handed over before the developer took it.
    static void DropHandedStorage(OvkZStorage* storage, bool ownsStorage);
    void PrepareColorTransform(const OvkFDevelopParamBlock& block);

    std::unique_ptr<OvkRawSource> m_source;
    OvkZStorage* m_storage = nullptr;  // owned when m_ownsStorage
    uint8_t m_storageHeld = 0;
    std::unique_ptr<OvkFDevelop> m_pipeline;
    std::unique_ptr<uint16_t[]> m_rowBuffer;  // 4 samples a pixel
    int32_t m_width = 0, m_height = 0;
    int32_t m_left = 0, m_top = 0;
    int32_t m_rowCounter = 0;
    int32_t m_divisor = 1;  // the current pipeline block's
    OvkFImageDescription m_description = {};
    OvkFDevelopDefectParamBlock* m_calibration = nullptr;  // owned; nothing sets it
    uint8_t m_ownsStorage = 0;
    OvkFDevelopShotInfo m_shotInfo = {};
    uint8_t m_shotInfoValid = 0;
    // Camera data a preset may read; nothing fills it, so the presets take
    // their built-in values.
    uint16_t m_cameraToneTables[4][kToneTableSize] = {};
    uint8_t m_cameraToneTablesValid = 0;
    double m_cameraMatrix[3][3] = {};
    double m_cameraMatrixAlt[3][3] = {};
    uint8_t m_cameraMatrixValid = 0;
    uint16_t m_cameraBlackLevels[4] = {};  // red, green, unused, blue
    uint8_t m_cameraBlackLevelsValid = 0;
    int32_t m_cameraClipLevel = 0;
    double m_gainRed = 1.0, m_gainBlue = 1.0, m_gainOverall = 1.0;
    OvkZColorTransform m_colorTransform;
    int32_t m_colorSpace = -1;
    uint8_t m_jpegMode = 0;                             // PEF pictures developed from their embedded JPEG
    int32_t m_threadCount = 0;                          // 0: the machine's processors
    OvkZProgress* m_progress = nullptr;                 // not owned
    uint8_t m_stopped = 0;                              // the progress was cancelled during this development
    std::unique_ptr<OvkRawPefJpegSource> m_jpegSource;  // made at the first JPEG-mode development

    friend class OvkRawDeveloperTestAccess;
};

#endif
