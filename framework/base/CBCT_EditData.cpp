/*
 * Sets up, duplicates and tears down a set of picture edit settings together with the layers and
 * rectangles it owns. Init gives the settings their starting values, CopyData replaces them with
 * another set's and rebuilds the owned lists as deep copies, and RemoveData empties those lists. A
 * layer's pixel buffer belongs to a section and is given back there, so copying a layer makes a
 * new buffer through DuplicatePixels. Settings are copied member by member, so a new one needs a
 * line in both Init and CopyData.
 */
#include "CBCT_EditData.h"

#include <string.h>

#include <vector>

#include "CBCT_ApplicationApp.h"
#include "OvkEExport.h"
#include "OvkZTccb.h"
#include "OvkZTccbSection.h"

namespace {
namespace cbct_edit_data {

// A new 4-byte buffer holding the source's pixels over its rectangle, the
// rest white with alpha 0; null when it cannot be made.
OvkZTccb* DuplicatePixels(OvkZTccb* source)
{
    static const unsigned char kWhite[4] = {0xFF, 0xFF, 0xFF, 0x00};
    OvkZTccb* copy = Tal_OvkXTccbHost_CreateTccb(4, kWhite, 4, 0, nullptr);
    // Without a started buffer host the source's own section serves.
    if (copy == nullptr && source->GetSection() != nullptr)
        copy = source->GetSection()->CreateTccb(4, kWhite, 4);
    if (copy == nullptr)
        return nullptr;
    const OvkZRect rect = source->GetRect();
    const int32_t width = rect.right - rect.left;
    // An empty source, or one without 4 bytes a pixel, counts as success and gives a buffer with
    // no pixels copied. The row code below depends on 4 bytes a pixel.
    if (width <= 0 || rect.bottom <= rect.top || source->GetPixelSize() != 4)
        return copy;
    // One row is carried at a time: a rectangle from x 10 to 14 is 4 wide and needs 16 bytes,
    // however tall it is.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    OvkZArraySize size;
    size.width = width;
    size.height = 1;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        // The same line rectangle serves reading and writing, so the pixels keep their position;
        // caller describes the row array, which starts at 0.
        OvkZRect line(rect.left, y, rect.right, y + 1);
        OvkZRect caller(0, 0, width, 1);
        if (source->ReadRect(line, caller, row.data(), size) != kOvkOk ||
            copy->WriteRect(line, caller, row.data(), size) != kOvkOk) {
            // A half-filled buffer goes back to its section, so the result has all the rows or is
            // null.
            copy->GetSection()->DeleteTccb(copy);
            return nullptr;
        }
    }
    return copy;
}

// T must be the type the pointers were stored as. Deleting through void* would run no destructor,
// and a layer's buffer would not be given back.
template <typename T> void DeleteAll(CPtrArray& array)
{
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        delete static_cast<T*>(array[i]);
    array.RemoveAll();
}

}  // namespace cbct_edit_data
}  // namespace

CBCT_EditLayerData::CBCT_EditLayerData(const CBCT_EditLayerData& other)
{
    // The member initialisers have already made m_pTccb null, so the RemoveData inside CopyData
    // has nothing to release.
    CopyData(&other);
}

CBCT_EditLayerData& CBCT_EditLayerData::operator=(const CBCT_EditLayerData& other)
{
    CopyData(&other);
    return *this;
}

// Clearing the pointer makes a second call harmless, as when the destructor follows an explicit
// call.
void CBCT_EditLayerData::RemoveData()
{
    if (m_pTccb != nullptr && m_pTccb->GetSection() != nullptr)
        (void)m_pTccb->GetSection()->DeleteTccb(m_pTccb);
    m_pTccb = nullptr;
}

void CBCT_EditLayerData::CopyData(const CBCT_EditLayerData* source)
{
    // A layer copied onto itself must stop here, since RemoveData below would release the very
    // buffer that is to be duplicated.
    if (source == nullptr || source == this)
        return;
    m_rect = source->m_rect;
    m_nValue1 = source->m_nValue1;
    m_nValue2 = source->m_nValue2;
    RemoveData();
    if (source->m_pTccb != nullptr)
        m_pTccb = cbct_edit_data::DuplicatePixels(source->m_pTccb);
}

CBCT_EditData::CBCT_EditData()
{
    Init();
}

CBCT_EditData::~CBCT_EditData()
{
    RemoveData();
}

// Leaves m_Layers and both rectangle lists as they are; RemoveData is what empties them when a set
// is used again.
void CBCT_EditData::Init()
{
    m_dFactor1 = m_dFactor2 = 1.0;

    (void)m_Develop.Reset();
    (void)m_Develop.SetOutputMode(1);

    m_nRawFlag1 = m_nRawFlag2 = 1;
    m_nRawContrast = m_nRawSharpness = m_nRawColorSpace = m_nDevelopEngine = 0;
    m_nWhiteBalanceGains = 0;
    memset(m_nRawValues, 0, sizeof(m_nRawValues));
    m_nMono = m_nSize = 0;
    m_dStrain = 0.0;
    m_nStrainAuto = 1;
    memset(m_nStrainValues, 0, sizeof(m_nStrainValues));
    m_dShading = 0.0;
    m_nShadingAuto = 1;
    memset(m_nShadingValues, 0, sizeof(m_nShadingValues));
    m_nNoise = 0;
    m_nNoiseAuto = 1;
    m_dNoiseFactor = 1.0;
    m_nColorRed = m_nColorGreen = m_nColorBlue = m_nColorBrightness = 0;
    m_nSharpness = m_nHue = m_nSaturation = m_nHueBrightness = 0;
    // The two Read flags at 0 mark this angle and mirror flag as starting values, not ones given
    // by a file.
    m_nRotate = 90;
    m_nReverse = 1;
    m_nRotateRead = m_nReverseRead = 0;
    memset(m_nRotateValues, 0, sizeof(m_nRotateValues));
    m_nTrimWidth = m_nTrimHeight = m_nTrimX = m_nTrimY = 0;
    memset(m_nTrimValues, 0, sizeof(m_nTrimValues));
    m_strText.Empty();
    m_nTextValue = 8;

    for (int c = 0; c < 4; ++c)
        m_ToneCurve[c].SetSize(256);
    // Identity tables: level 100 stays 100. m_ToneTable has no initialiser in the class, so its
    // bytes are undefined until this loop has run, and it must run before SetToneTables receives
    // the tables.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            m_ToneTable[k][i] = static_cast<unsigned char>(i);

    // Every filter off, carrying the framework's values.
    (void)m_Filter.Reset();
    const unsigned char off = 0;
    (void)m_Filter.SetGamma(off, 1.0);
    (void)m_Filter.SetToneTables(off, m_ToneTable[0], m_ToneTable[1], m_ToneTable[2]);

    const unsigned char zero = 0;
    m_Setting.SetRawApply(&zero);
    m_Setting.SetFilterApply(&zero);
    m_Setting.SetToneApply(&zero);
    m_Setting.SetBrightApply(&zero);
    m_Setting.SetTextApply(&zero);
    m_Setting.SetGreyRed(&zero);
    m_Setting.SetGreyGreen(&zero);
    m_Setting.SetGreyBlue(&zero);
    (void)m_Setting.Reset();
    // These text and sepia values come after Reset, so that it cannot replace them.
    const unsigned char alpha = 255;
    m_Setting.SetTextAlpha(&alpha);
    const int fontSize = 20, weight = 400, sepia = 22;
    m_Setting.SetFontSize(&fontSize);
    m_Setting.SetFontWeight(&weight);
    m_Setting.SetFontItalic(&zero);
    m_Setting.SetSepia(&sepia);
    m_Setting.SetFontFace(OvkZString(CBCT_ApplicationApp::LoadStringData(16014)));

    memset(m_nFurther, 0, sizeof(m_nFurther));
    m_nLayerArea = 0;
    SetRectEmpty(&m_rcLayerArea);
    memset(m_nBatchFilter, 0, sizeof(m_nBatchFilter));
    memset(m_nApply, 0, sizeof(m_nApply));
    memset(m_nState, 0, sizeof(m_nState));
    memset(m_nChange, 0, sizeof(m_nChange));
    m_dDefaultExposureBias = 0.0;
    m_strValue1.Empty();
    m_strValue2.Empty();
    m_nDefaultRawShade = 0;
    m_nDefaultContrast = m_nDefaultSharp = 0;
    m_nDefaultNoiseCancel = 0;
    m_nDefaultWhiteBalance = m_nDefaultWhiteStep = m_nDefaultWhiteTemperature = 0;
    m_nDefaultSaturation = m_nDefaultColorSpace = 0;
    // These limits hold until the SetDefault...Range methods give others: -2 to 2 for saturation
    // and contrast, -3 to 3 for sharpness.
    m_nSaturationMax = 2;
    m_nSaturationMin = -2;
    m_nContrastMax = 2;
    m_nContrastMin = -2;
    m_nSharpMax = 3;
    m_nSharpMin = -3;
    m_nCurrentNoise = 0;
    m_nCurrentWhiteTemperature = 0;
    m_nCurrentWhiteStep = 0;
    m_nCurrentSaturation = 0;
    m_nCurrentContrast = 0;
    m_nCurrentSharp = 0;
    m_nSecondMode = 0;
}

// The pointer stays valid until RemoveData or CopyData is called on this set, as both delete its
// layers.
CBCT_EditLayerData* CBCT_EditData::GetLayer(int i) const
{
    if (i < 0 || i >= GetLayerCount())
        return nullptr;
    return static_cast<CBCT_EditLayerData*>(m_Layers[i]);
}

void CBCT_EditData::RemoveData()
{
    using namespace cbct_edit_data;
    DeleteAll<CBCT_EditLayerData>(m_Layers);  // each layer gives its buffer back
    DeleteAll<RECT>(m_Rects1);
    DeleteAll<RECT>(m_Rects2);
}

void CBCT_EditData::CopyData(const CBCT_EditData* s)
{
    // Copying a set onto itself would reach RemoveData and delete the layers and rectangles before
    // they were read.
    if (s == nullptr || s == this)
        return;
    m_dFactor1 = s->m_dFactor1;
    m_dFactor2 = s->m_dFactor2;
    m_Develop = s->m_Develop;
    (void)m_Filter.Assign(s->m_Filter);
    (void)m_Setting.Assign(s->m_Setting);

    m_nRawFlag1 = s->m_nRawFlag1;
    m_nRawFlag2 = s->m_nRawFlag2;
    m_nRawContrast = s->m_nRawContrast;
    m_nRawSharpness = s->m_nRawSharpness;
    m_nRawColorSpace = s->m_nRawColorSpace;
    m_nDevelopEngine = s->m_nDevelopEngine;
    m_nWhiteBalanceGains = s->m_nWhiteBalanceGains;
    memcpy(m_nRawValues, s->m_nRawValues, sizeof(m_nRawValues));
    m_nMono = s->m_nMono;
    m_nSize = s->m_nSize;
    m_dStrain = s->m_dStrain;
    m_nStrainAuto = s->m_nStrainAuto;
    memcpy(m_nStrainValues, s->m_nStrainValues, sizeof(m_nStrainValues));
    m_dShading = s->m_dShading;
    m_nShadingAuto = s->m_nShadingAuto;
    memcpy(m_nShadingValues, s->m_nShadingValues, sizeof(m_nShadingValues));
    m_nNoise = s->m_nNoise;
    m_nNoiseAuto = s->m_nNoiseAuto;
    m_dNoiseFactor = s->m_dNoiseFactor;
    m_nColorRed = s->m_nColorRed;
    m_nColorGreen = s->m_nColorGreen;
    m_nColorBlue = s->m_nColorBlue;
    m_nColorBrightness = s->m_nColorBrightness;
    m_nSharpness = s->m_nSharpness;
    m_nHue = s->m_nHue;
    m_nSaturation = s->m_nSaturation;
    m_nHueBrightness = s->m_nHueBrightness;
    m_nRotate = s->m_nRotate;
    m_nReverse = s->m_nReverse;
    m_nRotateRead = s->m_nRotateRead;
    m_nReverseRead = s->m_nReverseRead;
    memcpy(m_nRotateValues, s->m_nRotateValues, sizeof(m_nRotateValues));
    m_nTrimWidth = s->m_nTrimWidth;
    m_nTrimHeight = s->m_nTrimHeight;
    m_nTrimX = s->m_nTrimX;
    m_nTrimY = s->m_nTrimY;
    memcpy(m_nTrimValues, s->m_nTrimValues, sizeof(m_nTrimValues));
    m_strText = s->m_strText;
    m_nTextValue = s->m_nTextValue;

    // The curves are objects and go through their own Copy, while the three tables are plain bytes
    // and move as one block of 768.
    for (int c = 0; c < 4; ++c)
        m_ToneCurve[c].Copy(&s->m_ToneCurve[c]);
    memcpy(m_ToneTable, s->m_ToneTable, sizeof(m_ToneTable));
    memcpy(m_nFurther, s->m_nFurther, sizeof(m_nFurther));
    m_nLayerArea = s->m_nLayerArea;
    m_rcLayerArea = s->m_rcLayerArea;
    memcpy(m_nBatchFilter, s->m_nBatchFilter, sizeof(m_nBatchFilter));
    memcpy(m_nApply, s->m_nApply, sizeof(m_nApply));
    memcpy(m_nState, s->m_nState, sizeof(m_nState));
    memcpy(m_nChange, s->m_nChange, sizeof(m_nChange));
    m_dDefaultExposureBias = s->m_dDefaultExposureBias;
    m_strValue1 = s->m_strValue1;
    m_strValue2 = s->m_strValue2;
    m_nDefaultRawShade = s->m_nDefaultRawShade;
    m_nDefaultContrast = s->m_nDefaultContrast;
    m_nDefaultSharp = s->m_nDefaultSharp;
    m_nDefaultNoiseCancel = s->m_nDefaultNoiseCancel;
    m_nDefaultWhiteBalance = s->m_nDefaultWhiteBalance;
    m_nDefaultWhiteStep = s->m_nDefaultWhiteStep;
    m_nDefaultWhiteTemperature = s->m_nDefaultWhiteTemperature;
    m_nDefaultSaturation = s->m_nDefaultSaturation;
    m_nDefaultColorSpace = s->m_nDefaultColorSpace;
    m_nSaturationMax = s->m_nSaturationMax;
    m_nSaturationMin = s->m_nSaturationMin;
    m_nContrastMax = s->m_nContrastMax;
    m_nContrastMin = s->m_nContrastMin;
    m_nSharpMax = s->m_nSharpMax;
    m_nSharpMin = s->m_nSharpMin;
    m_nCurrentNoise = s->m_nCurrentNoise;
    m_nCurrentWhiteTemperature = s->m_nCurrentWhiteTemperature;
    m_nCurrentWhiteStep = s->m_nCurrentWhiteStep;
    m_nCurrentSaturation = s->m_nCurrentSaturation;
    m_nCurrentContrast = s->m_nCurrentContrast;
    m_nCurrentSharp = s->m_nCurrentSharp;
    m_nSecondMode = s->m_nSecondMode;

    // The old lists must go first, or the source's layers and rectangles would be added behind
    // them.
    RemoveData();
    for (int i = 0; i < s->GetLayerCount(); ++i) {
        CBCT_EditLayerData* layer = new CBCT_EditLayerData;
        // A layer whose buffer could not be duplicated is added all the same, so layer count and
        // order match the source.
        layer->CopyData(s->GetLayer(i));
        m_Layers.Add(layer);
    }
    // Each RECT is allocated anew because both sets delete their own; sharing the pointers would
    // free them twice.
    for (INT_PTR i = 0; i < s->m_Rects1.GetSize(); ++i)
        m_Rects1.Add(new RECT(*static_cast<const RECT*>(s->m_Rects1[i])));
    for (INT_PTR i = 0; i < s->m_Rects2.GetSize(); ++i)
        m_Rects2.Add(new RECT(*static_cast<const RECT*>(s->m_Rects2[i])));
}
