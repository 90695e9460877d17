#ifndef CBCT_EDITDATA_H
#define CBCT_EDITDATA_H
// One complete set of edit and development settings of a picture (the
// engine's three parameter objects, the framework's per-section copy with
// apply flags, tone curves, text settings, edit layers and the as-shot
// values of a raw file), and one edit layer: a rectangle with its own image
// buffer. A set is stored in a batch-parameter file (private-profile text).
#include "afx.h"
#include "afxcoll.h"

#include "CBCT_ToneCurve.h"
#include "OvkETalvornParams.h"

class OvkZTccb;

class CBCT_EditLayerData {
public:
    CBCT_EditLayerData() { }
    // Copies give the new layer a buffer of its own (as CopyData does), so
    // that no two layers ever hand the same buffer back to its section.
    CBCT_EditLayerData(const CBCT_EditLayerData& other);
    CBCT_EditLayerData& operator=(const CBCT_EditLayerData& other);
    virtual ~CBCT_EditLayerData() { RemoveData(); }

    // Gives the buffer back to its section and clears the pointer.
    void RemoveData();
    // Rectangle and both values copied; this layer's buffer released; a
    // source buffer is duplicated (4 bytes a pixel, white with alpha 0 where
    // the source has no pixels). A buffer that cannot be made leaves none.
    void CopyData(const CBCT_EditLayerData* source);

    RECT m_rect = {0, 0, 0, 0};
    OvkZTccb* m_pTccb = nullptr;  // owned (given back to its section)
    int m_nValue1 = 0;
    int m_nValue2 = 0;
};

class CBCT_EditData {
public:
    // Index of each section's apply flag, in the order of the flags.
    enum ApplyIndex {
        kApplyRaw,
        kApplySize,
        kApplyStrain,
        kApplyShade,
        kApplyNoise,
        kApplyFilter,
        kApplyRotate,
        kApplyTone,
        kApplyBright,
        kApplyGamma,
        kApplyColor,
        kApplySharpness,
        kApplyHue,
        kApplyText,
        kApplyTrim,
        kApplyCount
    };
    // Batch-filter flags: RawParameter, SIZE, STRAIN, SHADE, NOISE, FILTER,
    // ROTATE (the first seven apply indexes).
    enum { kBatchFilterCount = 7 };
    // Change flags the batch-parameter reader keeps for the raw values.
    enum ChangeIndex {
        kChangeExposure,
        kChangeWhiteBalance,
        kChangeSaturation,
        kChangeContrast,
        kChangeSharpness,
        kChangeColorSpace,
        kChangeCount = 8
    };

    CBCT_EditData();
    CBCT_EditData(const CBCT_EditData&) = delete;
    CBCT_EditData& operator=(const CBCT_EditData&) = delete;
    virtual ~CBCT_EditData();

    void Init();
    // Copies every group; layers and rectangles are rebuilt as copies of
    // the source's (nothing when source is null or this set).
    void CopyData(const CBCT_EditData* source);
    // Deletes every layer (its buffer given back) and every rectangle.
    void RemoveData();
    // Batch-parameter file. A missing file reads as an empty one.
    void ReadFileData(CString path);
    // Writes the sections whose apply flag is set; the others stay as the
    // file holds them. FALSE when the file could not be written.
    BOOL WriteFileData(CString path);

    void SetDefaultExposureBiasEV(double v) { m_dDefaultExposureBias = v; }
    double GetDefaultExposureBiasEV() const { return m_dDefaultExposureBias; }
    void SetDefaultRawShade(int v) { m_nDefaultRawShade = v; }
    int GetDefaultRawShade() const { return m_nDefaultRawShade; }
    void SetDefaultContrast(long v) { m_nDefaultContrast = v; }
    long GetDefaultContrast() const { return m_nDefaultContrast; }
    void SetDefaultSharp(long v) { m_nDefaultSharp = v; }
    long GetDefaultSharp() const { return m_nDefaultSharp; }
    void SetDefaultNoiseCancel(int v) { m_nDefaultNoiseCancel = v; }
    int GetDefaultNoiseCancel() const { return m_nDefaultNoiseCancel; }
    void SetDefaultRawWhiteBalance(long v) { m_nDefaultWhiteBalance = v; }
    long GetDefaultRawWhiteBalance() const { return m_nDefaultWhiteBalance; }
    void SetDefaultRawWhiteStep(long v) { m_nDefaultWhiteStep = v; }
    long GetDefaultRawWhiteStep() const { return m_nDefaultWhiteStep; }
    void SetDefaultRawWhiteTemperature(long v) { m_nDefaultWhiteTemperature = v; }
    long GetDefaultRawWhiteTemperature() const { return m_nDefaultWhiteTemperature; }
    void SetDefaultSaturation(long v) { m_nDefaultSaturation = v; }
    long GetDefaultSaturation() const { return m_nDefaultSaturation; }
    void SetDefaultColorSpace(long v) { m_nDefaultColorSpace = v; }
    long GetDefaultColorSpace() const { return m_nDefaultColorSpace; }
    void SetDefaultSaturationRange(long max, long min)
    {
        m_nSaturationMax = max;
        m_nSaturationMin = min;
    }
    void SetDefaultContrastRange(long max, long min)
    {
        m_nContrastMax = max;
        m_nContrastMin = min;
    }
    void SetDefaultSharpRange(long max, long min)
    {
        m_nSharpMax = max;
        m_nSharpMin = min;
    }
    long GetDefaultSaturationMax() const { return m_nSaturationMax; }
    long GetDefaultSaturationMin() const { return m_nSaturationMin; }
    long GetDefaultContrastMax() const { return m_nContrastMax; }
    long GetDefaultContrastMin() const { return m_nContrastMin; }
    long GetDefaultSharpnessMax() const { return m_nSharpMax; }
    long GetDefaultSharpnessMin() const { return m_nSharpMin; }
    void SetCurrentNoise(long v) { m_nCurrentNoise = v; }
    long GetCurrentNoise() const { return m_nCurrentNoise; }

    int GetLayerCount() const { return static_cast<int>(m_Layers.GetSize()); }
    CBCT_EditLayerData* GetLayer(int i) const;  // not owned by the caller
    // Appends a layer; the set owns it from now on.
    void AddLayer(CBCT_EditLayerData* layer) { m_Layers.Add(layer); }

    double m_dFactor1 = 1.0;
    double m_dFactor2 = 1.0;
    OvkETalvornDevelopParameter m_Develop;
    OvkETalvornFilterParameter m_Filter;
    OvkETalvornAppSettingParam m_Setting;

    // The framework's section values.
    int m_nRawFlag1 = 1;
    int m_nRawFlag2 = 1;
    int m_nRawContrast = 0;
    int m_nRawSharpness = 0;
    int m_nRawColorSpace = 0;
    int m_nDevelopEngine = 0;
    int m_nWhiteBalanceGains = 0;  // 1 when the file's white-balance mode was 1
    int m_nRawValues[8] = {};
    int m_nMono = 0;
    int m_nSize = 0;  // long side in pixels
    double m_dStrain = 0.0;
    int m_nStrainAuto = 1;
    int m_nStrainValues[2] = {};
    double m_dShading = 0.0;
    int m_nShadingAuto = 1;
    int m_nShadingValues[2] = {};
    int m_nNoise = 0;
    int m_nNoiseAuto = 1;
    double m_dNoiseFactor = 1.0;
    int m_nColorRed = 0;
    int m_nColorGreen = 0;
    int m_nColorBlue = 0;
    int m_nColorBrightness = 0;
    int m_nSharpness = 0;
    int m_nHue = 0;
    int m_nSaturation = 0;
    int m_nHueBrightness = 0;
    int m_nRotate = 90;
    int m_nReverse = 1;
    int m_nRotateRead = 0;   // 1 once a file gave the angle
    int m_nReverseRead = 0;  // 1 once a file gave the mirror flag
    int m_nRotateValues[2] = {};
    int m_nTrimWidth = 0;
    int m_nTrimHeight = 0;
    int m_nTrimX = 0;
    int m_nTrimY = 0;
    int m_nTrimValues[2] = {};

    CString m_strText;
    int m_nTextValue = 8;

    CBCT_ToneCurve m_ToneCurve[4];      // channel 0 all components, 1-3 red, green, blue
    unsigned char m_ToneTable[3][256];  // red, green, blue
    int m_nFurther[24] = {};
    int m_nLayerArea = 0;
    RECT m_rcLayerArea = {0, 0, 0, 0};
    CPtrArray m_Layers;  // CBCT_EditLayerData*, owned
    int m_nBatchFilter[kBatchFilterCount] = {};
    int m_nApply[kApplyCount] = {};
    int m_nState[2] = {};
    int m_nChange[kChangeCount] = {};

    double m_dDefaultExposureBias = 0.0;
    CString m_strValue1;
    CString m_strValue2;
    int m_nDefaultRawShade = 0;
    long m_nDefaultContrast = 0;
    long m_nDefaultSharp = 0;
    int m_nDefaultNoiseCancel = 0;
    long m_nDefaultWhiteBalance = 0;
    long m_nDefaultWhiteStep = 0;
    long m_nDefaultWhiteTemperature = 0;
    long m_nDefaultSaturation = 0;
    long m_nDefaultColorSpace = 0;
    long m_nSaturationMax = 2;
    long m_nSaturationMin = -2;
    long m_nContrastMax = 2;
    long m_nContrastMin = -2;
    long m_nSharpMax = 3;
    long m_nSharpMin = -3;
    long m_nCurrentNoise = 0;
    // What a raw file's tags make current (the adjusted value, else the
    // as-shot one): white balance, saturation code, contrast, sharpness, and
    // the second two-state development setting (0 untouched, 1 on, 2 off).
    long m_nCurrentWhiteTemperature = 0;
    long m_nCurrentWhiteStep = 0;
    long m_nCurrentSaturation = 0;
    long m_nCurrentContrast = 0;
    long m_nCurrentSharp = 0;
    int m_nSecondMode = 0;

    CPtrArray m_Rects1;  // RECT*, owned
    CPtrArray m_Rects2;  // RECT*, owned

private:
    // Reads a section's APPLY into its flag and, when set, BATFILTER into
    // the batch flag and the setting; answers whether the section applies.
    bool ReadApplyAndBatch(const char* path, const char* section, int index,
                           void (OvkETalvornAppSettingParam::*setBatch)(const unsigned char*));
    void ReadRawSection(const char* path);
    void ReadFilterSection(const char* path);
    void ReadToneSections(const char* path);
    void ReadTextSection(const char* path);
};

#endif
