// The batch-parameter file: one private-profile section per group of
// settings, each opened by an APPLY switch. Every value is text; numbers
// are read with a default for a missing key or a text that is no number.
#include "CBCT_EditData.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "windows.h"

namespace {
namespace cbct_edit_data_file {

// Room for one value with its terminating zero, so ReadText cuts a longer text to 255 characters.
const int kValueSize = 256;
// Counts in the file are bounded: a tone curve has at most one point per
// table entry, and the text settings take at most this many lines.
const int kMaxTonePoints = 256;
// ReadTextSection cuts TEXTLINE to this number, which keeps a huge count in the file from driving
// its loop.
const int kMaxTextLines = 256;

// Returns fallback when the section or key is missing; a key that is present but empty gives an
// empty text instead. Windows looks for a path without a directory in its own folder, so callers
// need to pass a full path.
CString ReadText(const char* path, const char* section, const char* key, const char* fallback)
{
    char buffer[kValueSize] = {};
    GetPrivateProfileStringA(section, key, fallback, buffer, kValueSize, path);
    return CString(buffer);
}

// True when text starts (after blanks) with a number that strtol/strtod take.
bool IsNumber(const char* text, bool real)
{
    // strtol and strtod leave end at the start of the text when they convert nothing, and that is
    // the whole test. Text after the number is ignored: "12abc" counts as a number, "abc" and an
    // empty text do not.
    char* end = nullptr;
    if (real)
        (void)strtod(text, &end);
    else
        (void)strtol(text, &end, 10);
    return end != text;
}

// Reads a whole number and stops at the first character that cannot belong to it, so "12.7" gives
// 12. A caller that must tell a missing key from a real 0 passes a fallback outside the valid
// range, as the ROTATE section does with -1.
int ReadInt(const char* path, const char* section, const char* key, int fallback)
{
    // The empty fallback makes a missing key fail the number test, so one check covers missing,
    // empty and non-numeric values alike.
    CString text = ReadText(path, section, key, "");
    if (!IsNumber(text, false))
        return fallback;
    return atoi(text);
}

// Works as ReadInt does, but through strtod and atof, so fractions and exponents are kept.
double ReadReal(const char* path, const char* section, const char* key, double fallback)
{
    CString text = ReadText(path, section, key, "");
    if (!IsNumber(text, true))
        return fallback;
    return atof(text);
}

// Tests mode codes whose accepted values are not one continuous range, such as 0, 1, 10 and 11 for
// white balance.
bool InSet(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

// File code of COLOR_FILTER -> the application settings' colour-filter value.
int MapColorFilter(int code)
{
    // The file code is the index: code 0 gives 11, code 3 gives 0 and code 12 gives 3. A code
    // outside 0 to 12 gets 11, the same as code 0.
    static const int kValues[13] = {11, 9, 10, 0, 1, 7, 12, 8, 5, 6, 4, 2, 3};
    return (code >= 0 && code < 13) ? kValues[code] : 11;
}

// Keeps the low eight bits and does not clamp: 300 becomes 44 and -1 becomes 255.
unsigned char Byte(int v)
{
    return static_cast<unsigned char>(v);
}

// Supplies the FONTSTYLE fallback from the system's GUI font, or an empty name if that font cannot
// be queried. The stock font belongs to the system, so it is not deleted here.
CString DefaultFontFace()
{
    LOGFONTA font = {};
    if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font) == 0)
        return CString();
    return CString(font.lfFaceName);
}

}  // namespace cbct_edit_data_file
}  // namespace

// Common start of the sections that carry a batch filter. It stores the APPLY switch even when
// that is 0, and its result tells the caller whether to read the rest of the section. setBatch
// picks the setter in m_Setting that belongs to this section.
bool CBCT_EditData::ReadApplyAndBatch(const char* path, const char* section, int index,
                                      void (OvkETalvornAppSettingParam::*setBatch)(const unsigned char*))
{
    using namespace cbct_edit_data_file;
    m_nApply[index] = ReadInt(path, section, "APPLY", 0);
    // With the switch off, the batch filter and the section's other values stay as they were
    // before the read.
    if (!m_nApply[index])
        return false;
    m_nBatchFilter[index] = ReadInt(path, section, "BATFILTER", 0);
    // m_nBatchFilter keeps the whole number, while the setting receives only its low byte.
    unsigned char batch = Byte(m_nBatchFilter[index]);
    (m_Setting.*setBatch)(&batch);
    return true;
}

// Loads the sections one after another into the members, m_Setting, m_Filter and m_Develop.
// Nothing is reset first: a section that is switched off changes its switch but leaves its other
// values alone, so reading a second file into the same object builds on the first.
void CBCT_EditData::ReadFileData(CString pathText)
{
    using namespace cbct_edit_data_file;
    // path points into pathText, the by-value parameter, and stays valid until this method returns
    // as long as pathText is not modified.
    const char* path = pathText;
    const char* section;

    // RawParameter.
    ReadRawSection(path);

    section = "SIZE";
    if (ReadApplyAndBatch(path, section, kApplySize, &OvkETalvornAppSettingParam::SetSizeBatchFilter)) {
        int size = ReadInt(path, section, "SIZE", 0);
        // 0 stands for a missing or unreadable size, and both the held size and the filter's
        // resize then stay unchanged.
        if (size != 0) {
            m_nSize = size;
            (void)m_Filter.SetResize(0, size);
        }
    }

    section = "ROTATE";
    if (ReadApplyAndBatch(path, section, kApplyRotate, &OvkETalvornAppSettingParam::SetRotateBatchFilter)) {
        // -1 marks a missing key, because 0 is a value the file may give. Negative numbers are
        // ignored in the same way.
        int angle = ReadInt(path, section, "ROTATE", -1);
        if (angle > -1) {
            m_nRotate = angle;
            // Records that the angle came from a file, which m_nRotate alone cannot show when it
            // is 0. The flag is only raised here, not cleared.
            m_nRotateRead = 1;
        }
        // Follows the same scheme as the angle: 0 is accepted and marked as read, while a missing
        // or negative value changes nothing.
        int reverse = ReadInt(path, section, "REVERSE", -1);
        if (reverse > -1) {
            m_nReverse = reverse;
            m_nReverseRead = 1;
        }
    }

    section = "STRAIN";
    if (ReadApplyAndBatch(path, section, kApplyStrain, &OvkETalvornAppSettingParam::SetStrainBatchFilter)) {
        // Any non-zero AUTO is stored as 1 here, whereas the SHADE and NOISE sections keep the
        // number as read.
        m_nStrainAuto = ReadInt(path, section, "AUTO", 0) != 0 ? 1 : 0;
        m_dStrain = ReadReal(path, section, "STRAIN", 0.0);
    }

    section = "SHADE";
    if (ReadApplyAndBatch(path, section, kApplyShade, &OvkETalvornAppSettingParam::SetShadeBatchFilter)) {
        m_nShadingAuto = ReadInt(path, section, "AUTO", 0);
        m_dShading = ReadReal(path, section, "SHADING", 0.0);
    }

    section = "NOISE";
    if (ReadApplyAndBatch(path, section, kApplyNoise, &OvkETalvornAppSettingParam::SetNoiseBatchFilter)) {
        m_nNoiseAuto = ReadInt(path, section, "AUTO", 0);
        m_nNoise = ReadInt(path, section, "NOISE", 0);
    }

    ReadFilterSection(path);

    section = "BRIGHT";
    // This section has no batch filter, so it does not go through ReadApplyAndBatch.
    m_nApply[kApplyBright] = ReadInt(path, section, "APPLY", 0);
    {
        // The switch is handed on before it is tested, so that m_Setting also learns when
        // brightness is off.
        unsigned char on = Byte(m_nApply[kApplyBright]);
        m_Setting.SetBrightApply(&on);
    }
    if (m_nApply[kApplyBright]) {
        // Both values go to m_Setting and to m_Filter. WriteFileData later takes them from
        // m_Filter and only the switch from m_Setting.
        int bright = ReadInt(path, section, "BRIGHT", 0);
        int contrast = ReadInt(path, section, "CONTRAST", 0);
        m_Setting.SetBright(&bright);
        m_Setting.SetContrast(&contrast);
        (void)m_Filter.SetBrightness(1, bright);
        (void)m_Filter.SetContrastOffset(1, contrast);
    }

    section = "COLOR";
    m_nApply[kApplyColor] = ReadInt(path, section, "APPLY", 0);
    if (m_nApply[kApplyColor]) {
        m_nColorRed = ReadInt(path, section, "R", 0);
        m_nColorGreen = ReadInt(path, section, "G", 0);
        m_nColorBlue = ReadInt(path, section, "B", 0);
        // Only the low eight bits are kept, so the result lies in 0 to 255: 256 becomes 0 and -1
        // becomes 255.
        m_nColorBrightness = ReadInt(path, section, "BRIGHTNESS", 0) & 0xFF;
    }

    section = "GAMMA";
    m_nApply[kApplyGamma] = ReadInt(path, section, "APPLY", 0);
    // A missing GAMMA gives 1.0, the neutral exponent. The value is held in m_Filter alone, and
    // WriteFileData asks for it there.
    if (m_nApply[kApplyGamma])
        (void)m_Filter.SetGamma(1, ReadReal(path, section, "GAMMA", 1.0));

    section = "SHARPNESS";
    m_nApply[kApplySharpness] = ReadInt(path, section, "APPLY", 0);
    // This is separate from the SHARPNESS key of the RawParameter section, which goes to m_Develop
    // and m_nRawSharpness.
    if (m_nApply[kApplySharpness])
        m_nSharpness = ReadInt(path, section, "SHARPNESS", 0);

    section = "HUE";
    m_nApply[kApplyHue] = ReadInt(path, section, "APPLY", 0);
    if (m_nApply[kApplyHue]) {
        m_nHue = ReadInt(path, section, "HUE", 0);
        m_nSaturation = ReadInt(path, section, "SATURATION", 0);
        m_nHueBrightness = ReadInt(path, section, "BRIGHTNESS", 0);
    }

    // The section name must stay spelled this way, because WriteFileData uses the same spelling
    // and existing files are found by it.
    section = "TRIMING";
    m_nApply[kApplyTrim] = ReadInt(path, section, "APPLY", 0);
    if (m_nApply[kApplyTrim]) {
        m_nTrimX = ReadInt(path, section, "POINT_X", 0);
        m_nTrimY = ReadInt(path, section, "POINT_Y", 0);
        m_nTrimWidth = ReadInt(path, section, "TRIM_WIDTH", 0);
        m_nTrimHeight = ReadInt(path, section, "TRIM_HEIGHT", 0);
    }

    ReadToneSections(path);
    ReadTextSection(path);
}

// Most settings here follow one pattern: fetch the value m_Develop holds, read the file's value,
// return to the held one if the new one is not accepted, compare the two, then store. The
// comparison has to come before the store, or the old value would be gone and no change could be
// seen.
void CBCT_EditData::ReadRawSection(const char* path)
{
    using namespace cbct_edit_data_file;
    const char* section = "RawParameter";
    m_nApply[kApplyRaw] = ReadInt(path, section, "APPLY", 0);
    // Passed on before the early return, so m_Setting is also told when raw development is off.
    unsigned char on = Byte(m_nApply[kApplyRaw]);
    m_Setting.SetRawApply(&on);
    if (!m_nApply[kApplyRaw])
        return;
    m_nBatchFilter[kApplyRaw] = ReadInt(path, section, "BATFILTER", 0);
    unsigned char batch = Byte(m_nBatchFilter[kApplyRaw]);
    m_Setting.SetRawBatchFilter(&batch);

    int exposureMode = 0;
    double bias = 0.0;
    (void)m_Develop.GetExposure(&exposureMode, &bias);
    // The bias also decides the exposure mode stored below: 0.7 gives mode 1, while 0.0 or a
    // missing key gives mode 0. WriteFileData does the reverse and writes 0.0 when the mode is 0.
    double newBias = ReadReal(path, section, "EXPOSUREBIAS", 0.0);
    if (newBias != bias)
        m_nChange[kChangeExposure] = 0;
    (void)m_Develop.SetExposure(newBias != 0.0 ? 1 : 0, newBias);

    // White balance: a mode outside 0, 1, 10, 11 keeps the held one.
    int wbMode = 0, wbStep = 0;
    double wbRed = 0.0, wbBlue = 0.0, temperature = 0.0;
    (void)m_Develop.GetWhiteBalance(&wbMode, &wbRed, &wbBlue, &temperature, &wbStep);
    // A missing key reads as 0, which is an accepted mode. Only a number such as 5, present but
    // outside the four, brings back the held mode.
    int mode = ReadInt(path, section, "WHITEBALANCE_MODE", 0);
    if (!InSet(mode, {0, 1, 10, 11}))
        mode = wbMode;
    double newTemperature = ReadReal(path, section, "COLORTEMP", 0.0);
    int newStep = ReadInt(path, section, "COLORTEMP_STEP", 0);
    int grey[3] = {ReadInt(path, section, "GLAYPOINT_R", 0), ReadInt(path, section, "GLAYPOINT_G", 0),
                   ReadInt(path, section, "GLAYPOINT_B", 0)};
    double newRed = ReadReal(path, section, "WBR", 0.0);
    double newBlue = ReadReal(path, section, "WBB", 0.0);
    // The mode, temperature and step are compared with m_Develop, the grey point with m_Setting.
    // This must run before the setters below overwrite either side.
    if (mode != wbMode || newTemperature != temperature || newStep != wbStep || grey[0] != m_Setting.GetGreyRed() ||
        grey[1] != m_Setting.GetGreyGreen() || grey[2] != m_Setting.GetGreyBlue())
        m_nChange[kChangeWhiteBalance] = 1;
    // The comparison above used the full numbers; the setting receives only the low byte of each.
    unsigned char g[3] = {Byte(grey[0]), Byte(grey[1]), Byte(grey[2])};
    m_Setting.SetGreyRed(&g[0]);
    m_Setting.SetGreyGreen(&g[1]);
    m_Setting.SetGreyBlue(&g[2]);
    // The engine's setters each set their own mode; the last one called
    // leaves the mode the file gave.
    (void)m_Develop.ResetWhiteBalance();
    // Mode 0 ends with the reset alone. For the other modes temperature and gains are both stored,
    // and the call made last decides: mode 1 ends on the gains, mode 10 on automatic, and mode 11
    // sets the temperature a second time so that it comes last.
    if (mode != 0) {
        (void)m_Develop.SetWhiteBalanceTemperature(newTemperature, newStep);
        (void)m_Develop.SetWhiteBalanceGains(newRed, newBlue);
        if (mode == 10)
            (void)m_Develop.SetWhiteBalanceAuto();
        else if (mode == 11)
            (void)m_Develop.SetWhiteBalanceTemperature(newTemperature, newStep);
    }
    // Raised for mode 1 only; another mode does not clear it here.
    if (mode == 1)
        m_nWhiteBalanceGains = 1;

    int saturation = 0;
    (void)m_Develop.GetSaturation(&saturation);
    int newSaturation = ReadInt(path, section, "SATURATION_MODE", 0);
    // Accepted are 0, 10 to 16 and 20 to 23. A value such as 17 falls in the gap and keeps the
    // held saturation, so it raises no change flag either.
    if (!(newSaturation == 0 || (newSaturation >= 10 && newSaturation <= 16) ||
          (newSaturation >= 20 && newSaturation <= 23)))
        newSaturation = saturation;
    if (newSaturation != saturation)
        m_nChange[kChangeSaturation] = 1;
    (void)m_Develop.SetSaturation(newSaturation);

    int contrastMode = 0, contrast = 0;
    (void)m_Develop.GetContrast(&contrastMode, &contrast);
    int newContrastMode = ReadInt(path, section, "CONTRAST_MODE", 0);
    if (!InSet(newContrastMode, {0, 1}))
        newContrastMode = contrastMode;
    // Only the mode is checked against a set; the amount is passed on as read, with 0 for a
    // missing key.
    int newContrast = ReadInt(path, section, "CONTRAST", 0);
    if (newContrastMode != contrastMode || newContrast != contrast)
        m_nChange[kChangeContrast] = 1;
    (void)m_Develop.SetContrast(newContrastMode, newContrast);
    // A copy for the framework. WriteFileData takes the contrast from m_Develop, so changing this
    // member alone does not change the file.
    m_nRawContrast = newContrast;

    int sharpMode = 0, sharp = 0;
    (void)m_Develop.GetSharpness(&sharpMode, &sharp);
    // Handled like contrast: a mode other than 0 or 1 keeps the held one, and a difference in
    // either mode or amount raises the flag.
    int newSharpMode = ReadInt(path, section, "SHARPNESS_MODE", 0);
    if (!InSet(newSharpMode, {0, 1}))
        newSharpMode = sharpMode;
    int newSharp = ReadInt(path, section, "SHARPNESS", 0);
    if (newSharpMode != sharpMode || newSharp != sharp)
        m_nChange[kChangeSharpness] = 1;
    (void)m_Develop.SetSharpness(newSharpMode, newSharp);
    m_nRawSharpness = newSharp;

    int noiseMode = 0;
    (void)m_Develop.GetNoiseReduction(&noiseMode);
    int newNoiseMode = ReadInt(path, section, "NOISE_MODE", 0);
    // Noise modes run from 0 to 2, and unlike the settings around it a new mode raises no change
    // flag here.
    if (!InSet(newNoiseMode, {0, 1, 2}))
        newNoiseMode = noiseMode;
    (void)m_Develop.SetNoiseReduction(newNoiseMode);
    // NOISE is a key of its own, handed on after the mode has been stored. When writing, it is not
    // read back but derived from the noise mode.
    SetCurrentNoise(ReadInt(path, section, "NOISE", 0));

    int colorSpace = 0;
    (void)m_Develop.GetColorSpace(&colorSpace);
    int newColorSpace = ReadInt(path, section, "COLORSPACE_MODE", 0);
    // The accepted values 0 to 3 have no gaps, so a plain range test is enough.
    if (newColorSpace < 0 || newColorSpace > 3)
        newColorSpace = colorSpace;
    if (newColorSpace != colorSpace)
        m_nChange[kChangeColorSpace] = 1;
    (void)m_Develop.SetColorSpace(newColorSpace);
    m_nRawColorSpace = newColorSpace;

    // The development engine (1 the maker's raw library, 2 the engine's own
    // development) is the develop set's output mode; the framework keeps a
    // copy. A value outside the two keeps both as they were.
    int engine = ReadInt(path, section, "DEVELOPENGINE", 0);
    // A missing key reads as 0 and therefore leaves both values untouched.
    if (InSet(engine, {1, 2})) {
        (void)m_Develop.SetOutputMode(engine);
        m_nDevelopEngine = engine;
    }
}

// Turns the file's filter mode, colour code and mono choice into one colour-filter value, then
// gives the result to m_Setting and the mono and sepia parts to m_Filter as well.
void CBCT_EditData::ReadFilterSection(const char* path)
{
    using namespace cbct_edit_data_file;
    const char* section = "FILTER";
    m_nApply[kApplyFilter] = ReadInt(path, section, "APPLY", 0);
    unsigned char on = Byte(m_nApply[kApplyFilter]);
    // Comes before the early return, so that a switched-off filter also reaches m_Setting.
    m_Setting.SetFilterApply(&on);
    if (!m_nApply[kApplyFilter])
        return;
    m_nBatchFilter[kApplyFilter] = ReadInt(path, section, "BATFILTER", 0);
    unsigned char batch = Byte(m_nBatchFilter[kApplyFilter]);
    m_Setting.SetFilterBatchFilter(&batch);
    int filterMode = ReadInt(path, section, "FILTER_MODE", 0);
    int code = ReadInt(path, section, "COLOR_FILTER", 0);
    int mono = ReadInt(path, section, "MONO", 0);
    // 22 is the value for a missing key, and WriteFileData falls back to the same number; keep the
    // two alike.
    int sepia = ReadInt(path, section, "SEPIA", 22);
    int colorFilter = MapColorFilter(code);
    // In filter mode 1 with a code above 7, the mono choice replaces the mapped value: code 8 maps
    // to 5, but with MONO 1 it becomes 6. The test on mono also keeps the index inside the
    // three-entry table, so a MONO of 3 leaves the mapped value in place.
    if (filterMode == 1 && code > 7 && mono >= 0 && mono <= 2) {
        static const int kMonoFilters[3] = {5, 6, 4};
        colorFilter = kMonoFilters[mono];
    }
    // The full number is kept for writing the file, since m_Setting and m_Filter receive only on
    // or off.
    m_nMono = mono;
    m_Setting.SetFilterMode(&filterMode);
    m_Setting.SetColorFilter(&colorFilter);
    unsigned char monoOn = Byte(mono != 0 ? 1 : 0);
    m_Setting.SetMonoApplied(&monoOn);
    // The sepia value goes to both sides whatever the mode; the switch given to m_Filter is on
    // only for filter mode 1.
    m_Setting.SetSepia(&sepia);
    (void)m_Filter.SetMonochrome(monoOn);
    (void)m_Filter.SetSepia(Byte(filterMode == 1 ? 1 : 0), sepia);
}

// Reads four channels, 0 for the curve shared by all components and 1 to 3 for red, green and
// blue. The points go to m_Setting as buffers and to m_ToneCurve as curves, and the curves are
// then combined into three 256-entry tables for m_Filter.
void CBCT_EditData::ReadToneSections(const char* path)
{
    using namespace cbct_edit_data_file;
    // One switch in TONE governs all four channels; the points themselves are in the sections
    // CHANNEL_0 to CHANNEL_3.
    m_nApply[kApplyTone] = ReadInt(path, "TONE", "APPLY", 0);
    unsigned char on = Byte(m_nApply[kApplyTone]);
    m_Setting.SetToneApply(&on);
    if (!m_nApply[kApplyTone])
        return;
    for (int n = 0; n < 4; ++n) {
        CString section;
        section.Format("CHANNEL_%d", n);
        // Without POINTNUM two points are looked for, enough for the two ends of a curve.
        int count = ReadInt(path, section, "POINTNUM", 2);
        if (count < 0)
            count = 0;
        if (count > kMaxTonePoints)
            count = kMaxTonePoints;
        // Each channel starts from a fresh curve, so points from an earlier read do not mix with
        // those of this file.
        CBCT_ToneCurve curve;
        curve.SetSize(256);
        std::vector<CBCT_TonePoint> points;
        for (int i = 0; i < count; ++i) {
            CString key;
            key.Format("POINT_%d", i);
            // A point the file does not hold leaves the curve as it is (a
            // missing channel thus stays the identity, not a flat black).
            CString text = ReadText(path, section, key, "");
            if (text.IsEmpty())
                continue;
            CBCT_TonePoint p;
            // The text has the form WriteFileData produces: "12 - 34" splits at the dash into "12
            // " and " 34", and atoi skips the leading blank. Without a dash only x is set, and y
            // keeps the value a new point starts with.
            int dash = text.Find('-');
            if (dash < 0) {
                p.x = atoi(text);
            } else {
                p.x = atoi(text.Left(dash));
                p.y = atoi(text.Mid(dash + 1));
            }
            // Points outside the table are held at its edges.
            p.x = p.x < 0 ? 0 : (p.x > 255 ? 255 : p.x);
            p.y = p.y < 0 ? 0 : (p.y > 255 ? 255 : p.y);
            points.push_back(p);
        }
        // Points 0 and 1 replace the two end points; further ones follow in
        // file order.
        for (size_t i = 0; i < points.size(); ++i) {
            if (i < 2)
                curve.SetPoint(static_cast<int>(i), points[i].x, points[i].y);
            else
                curve.AddPoint(points[i].x, points[i].y);
        }
        OvkETalvornPointBuffer buffer;
        // The setting gets the points as a buffer one row high. With no points, or if the buffer
        // cannot be sized, it is not filled, but the setter below is still called.
        if (!points.empty() && buffer.SetSize(static_cast<int>(points.size()), 1) != nullptr) {
            for (size_t i = 0; i < points.size(); ++i)
                buffer[static_cast<int>(i)] = OvkZPoint(points[i].x, points[i].y);
        }
        switch (n) {
        case 0:
            m_Setting.SetMasterCurve(buffer);
            break;
        case 1:
            m_Setting.SetRedCurve(buffer);
            break;
        case 2:
            m_Setting.SetGreenCurve(buffer);
            break;
        default:
            m_Setting.SetBlueCurve(buffer);
            break;
        }
        m_ToneCurve[n].Copy(&curve);
    }
    // All four curves are built before the first lookup, because each colour table also reads the
    // curve of channel 0.
    for (int n = 0; n < 4; ++n)
        m_ToneCurve[n].Build();
    // Each colour table passes through its own curve, then the curve of all
    // components; both lookups stay inside the tables.
    const CBCT_ToneCurve& all = m_ToneCurve[0];
    for (int k = 1; k <= 3; ++k) {
        for (int i = 0; i < 256; ++i) {
            // The result of the first curve is the index into the second, so it is clamped to that
            // curve's size. If red maps 100 to 120 and the shared curve maps 120 to 140, then
            // m_ToneTable[0][100] becomes 140.
            int v = m_ToneCurve[k].GetValue(i);
            v = v < 0 ? 0 : (v >= all.GetSize() ? all.GetSize() - 1 : v);
            // The index is k - 1 because channel 0 has no table of its own; its effect is already
            // contained in the other three.
            m_ToneTable[k - 1][i] = static_cast<unsigned char>(all.GetValue(v) & 0xFF);
        }
    }
    (void)m_Filter.SetToneTables(1, m_ToneTable[0], m_ToneTable[1], m_ToneTable[2]);
}

void CBCT_EditData::ReadTextSection(const char* path)
{
    using namespace cbct_edit_data_file;
    const char* section = "TEXT";
    m_nApply[kApplyText] = ReadInt(path, section, "APPLY", 0);
    unsigned char on = Byte(m_nApply[kApplyText]);
    // Set before the early return, so that m_Setting also learns when the text is off.
    m_Setting.SetTextApply(&on);
    if (!m_nApply[kApplyText])
        return;
    // The name of the GUI font is used only when the FONTSTYLE key is missing; a key left empty
    // gives an empty name.
    m_Setting.SetFontFace(OvkZString(ReadText(path, section, "FONTSTYLE", DefaultFontFace())));
    unsigned char red = Byte(ReadInt(path, section, "FONTCOLOR_RED", 0));
    unsigned char green = Byte(ReadInt(path, section, "FONTCOLOR_GREEN", 0));
    unsigned char blue = Byte(ReadInt(path, section, "FONTCOLOR_BLUE", 0));
    m_Setting.SetTextRed(&red);
    m_Setting.SetTextGreen(&green);
    m_Setting.SetTextBlue(&blue);
    int count = ReadInt(path, section, "TEXTLINE", 0);
    count = count < 0 ? 0 : (count > kMaxTextLines ? kMaxTextLines : count);
    OvkZStringList lines;
    // A missing LINE key adds an empty line instead of being skipped, so the later lines keep
    // their positions and the list has exactly count entries.
    for (int i = 0; i < count; ++i) {
        CString key;
        key.Format("LINE_%d", i);
        lines.AddTail(ReadText(path, section, key, ""));
    }
    m_Setting.SetTextLines(lines);
    int size = ReadInt(path, section, "FONTSIZE", 12);
    // 400 is the normal weight on the Windows scale, where bold is 700; the key holds a weight and
    // not a yes or no.
    int weight = ReadInt(path, section, "FONT_BOLD", 400);
    unsigned char italic = Byte(ReadInt(path, section, "FONT_ITALIC", 0));
    int left = ReadInt(path, section, "TEXTPOSITION_LEFT", 0);
    int top = ReadInt(path, section, "TEXTPOSITION_TOP", 0);
    int right = ReadInt(path, section, "TEXTPOSITION_RIGHT", 0);
    int bottom = ReadInt(path, section, "TEXTPOSITION_BOTTOM", 0);
    // A missing key gives 255, the top of the byte range, where most other numbers in this section
    // default to 0.
    unsigned char alpha = Byte(ReadInt(path, section, "TRANS", 255));
    // This SHADE is a key inside TEXT for the text's shadow and has nothing to do with the SHADE
    // section.
    unsigned char shade = Byte(ReadInt(path, section, "SHADE", 0));
    unsigned char insert = Byte(ReadInt(path, section, "INSERT_MODE", 0));
    int spaceHeight = ReadInt(path, section, "SPACE_HEIGHT", 0);
    int spaceWidth = ReadInt(path, section, "SPACE_WIDTH", 0);
    // The setters take addresses, which is why each value above was first read into a local of the
    // exact type.
    m_Setting.SetFontSize(&size);
    m_Setting.SetFontWeight(&weight);
    m_Setting.SetFontItalic(&italic);
    m_Setting.SetTextLeft(&left);
    m_Setting.SetTextTop(&top);
    m_Setting.SetTextRight(&right);
    m_Setting.SetTextBottom(&bottom);
    m_Setting.SetTextAlpha(&alpha);
    m_Setting.SetTextShadow(&shade);
    m_Setting.SetInsertMode(&insert);
    m_Setting.SetSpaceHeight(&spaceHeight);
    m_Setting.SetSpaceWidth(&spaceWidth);
}

// Writes each group whose switch is on. A group that is off is not touched, so whatever the file
// already holds for it remains. A null or empty path returns FALSE at once; a failed write does
// not stop the others but makes the result FALSE.
BOOL CBCT_EditData::WriteFileData(CString pathText)
{
    const char* path = pathText;
    if (path == nullptr || *path == '\0')
        return FALSE;
    // Drops the system's cached copy of the file before writing.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
    BOOL ok = TRUE;
    // A failure is remembered and not undone by later successes. An empty text writes an empty
    // value; only a null pointer would make Windows delete the key.
    auto put = [&](const char* section, const char* key, const CString& text) {
        if (!WritePrivateProfileStringA(section, key, text, path))
            ok = FALSE;
    };
    // The format can be replaced because two keys are written with a leading blank, which reading
    // drops again.
    auto putInt = [&](const char* section, const char* key, int value, const char* format = "%d") {
        CString text;
        text.Format(format, value);
        put(section, key, text);
    };
    auto putReal = [&](const char* section, const char* key, double value, const char* format) {
        CString text;
        text.Format(format, value);
        put(section, key, text);
    };

    // The member switch decides whether the section is written. The values come from where they
    // are held: the develop settings from m_Develop, the switch, batch filter and grey point from
    // m_Setting.
    if (m_nApply[kApplyRaw]) {
        const char* s = "RawParameter";
        int exposureMode = 0, wbMode = 0, step = 0, saturation = 0, contrastMode = 0, contrast = 0;
        int sharpMode = 0, sharp = 0, noiseMode = 0, colorSpace = 0;
        double bias = 0.0, red = 0.0, blue = 0.0, temperature = 0.0;
        (void)m_Develop.GetExposure(&exposureMode, &bias);
        (void)m_Develop.GetWhiteBalance(&wbMode, &red, &blue, &temperature, &step);
        (void)m_Develop.GetSaturation(&saturation);
        (void)m_Develop.GetContrast(&contrastMode, &contrast);
        (void)m_Develop.GetSharpness(&sharpMode, &sharp);
        (void)m_Develop.GetNoiseReduction(&noiseMode);
        (void)m_Develop.GetColorSpace(&colorSpace);
        putInt(s, "APPLY", m_Setting.GetRawApply());
        putInt(s, "BATFILTER", m_Setting.GetRawBatchFilter());
        // With the exposure mode off, 0.0 is written, which the reader turns back into mode 0; a
        // leftover bias would switch it on.
        putReal(s, "EXPOSUREBIAS", exposureMode ? bias : 0.0, "%f");
        putInt(s, "WHITEBALANCE_MODE", wbMode);
        putReal(s, "COLORTEMP", temperature, "%f");
        putInt(s, "COLORTEMP_STEP", step);
        putInt(s, "GLAYPOINT_R", m_Setting.GetGreyRed());
        putInt(s, "GLAYPOINT_G", m_Setting.GetGreyGreen());
        putInt(s, "GLAYPOINT_B", m_Setting.GetGreyBlue());
        putReal(s, "WBR", red, "%f");
        putReal(s, "WBB", blue, "%f");
        putInt(s, "SATURATION_MODE", saturation);
        putInt(s, "CONTRAST_MODE", contrastMode);
        putInt(s, "CONTRAST", contrast);
        putInt(s, "SHARPNESS_MODE", sharpMode);
        putInt(s, "SHARPNESS", sharp);
        putInt(s, "NOISE_MODE", noiseMode);
        // Derived from the noise mode just written: mode 2 gives 1, modes 0 and 1 give 0.
        putInt(s, "NOISE", (noiseMode != 0 && noiseMode != 1) ? 1 : 0);
        putInt(s, "COLORSPACE_MODE", colorSpace);
        // The engine written is the one the develop set holds; a set that
        // never chose one (output mode 0) writes the framework's copy.
        int engine = 0;
        (void)m_Develop.GetOutputMode(&engine);
        putInt(s, "DEVELOPENGINE", cbct_edit_data_file::InSet(engine, {1, 2}) ? engine : m_nDevelopEngine);
    }
    if (m_nApply[kApplySize]) {
        putInt("SIZE", "APPLY", m_nApply[kApplySize]);
        putInt("SIZE", "BATFILTER", m_Setting.GetSizeBatchFilter());
        putInt("SIZE", "SIZE", m_nSize);
    }
    if (m_nApply[kApplyRotate]) {
        putInt("ROTATE", "APPLY", m_nApply[kApplyRotate]);
        putInt("ROTATE", "BATFILTER", m_Setting.GetRotateBatchFilter());
        putInt("ROTATE", "ROTATE", m_nRotate);
        putInt("ROTATE", "REVERSE", m_nReverse);
    }
    if (m_nApply[kApplyStrain]) {
        putInt("STRAIN", "APPLY", m_nApply[kApplyStrain]);
        putInt("STRAIN", "BATFILTER", m_Setting.GetStrainBatchFilter());
        putInt("STRAIN", "AUTO", m_nStrainAuto);
        // One decimal is kept, so 1.26 is written as 1.3 and read back as that.
        putReal("STRAIN", "STRAIN", m_dStrain, "%3.1f");
    }
    if (m_nApply[kApplyShade]) {
        putInt("SHADE", "APPLY", m_nApply[kApplyShade]);
        putInt("SHADE", "BATFILTER", m_Setting.GetShadeBatchFilter());
        putInt("SHADE", "AUTO", m_nShadingAuto);
        putReal("SHADE", "SHADING", m_dShading, "%3.1f");
    }
    if (m_nApply[kApplyNoise]) {
        putInt("NOISE", "APPLY", m_nApply[kApplyNoise]);
        putInt("NOISE", "BATFILTER", m_Setting.GetNoiseBatchFilter());
        putInt("NOISE", "AUTO", m_nNoiseAuto);
        putInt("NOISE", "NOISE", m_nNoise);
    }
    if (m_nApply[kApplyFilter]) {
        unsigned char sepiaOn = 0;
        int sepia = 0;
        (void)m_Filter.GetSepia(&sepiaOn, &sepia);
        // The value in m_Filter has priority, then the one in m_Setting, and if both are 0 the
        // file gets 22.
        if (sepia == 0)
            sepia = m_Setting.GetSepia();
        putInt("FILTER", "APPLY", m_Setting.GetFilterApply());
        putInt("FILTER", "BATFILTER", m_Setting.GetFilterBatchFilter());
        putInt("FILTER", "FILTER_MODE", m_Setting.GetFilterMode());
        putInt("FILTER", "COLOR_FILTER", m_Setting.GetColorFilter());
        putInt("FILTER", "MONO", m_nMono);
        putInt("FILTER", "SEPIA", sepia != 0 ? sepia : 22);
    }
    if (m_nApply[kApplyBright]) {
        // Receives the on switches that the getters also return; they are not used, since APPLY
        // comes from m_Setting.
        unsigned char o = 0;
        int bright = 0, contrast = 0;
        (void)m_Filter.GetBrightness(&o, &bright);
        (void)m_Filter.GetContrastOffset(&o, &contrast);
        putInt("BRIGHT", "APPLY", m_Setting.GetBrightApply());
        putInt("BRIGHT", "BRIGHT", bright, " %d");
        putInt("BRIGHT", "CONTRAST", contrast);
    }
    if (m_nApply[kApplyColor]) {
        putInt("COLOR", "APPLY", m_nApply[kApplyColor]);
        putInt("COLOR", "R", m_nColorRed);
        putInt("COLOR", "G", m_nColorGreen);
        putInt("COLOR", "B", m_nColorBlue);
        putInt("COLOR", "BRIGHTNESS", m_nColorBrightness & 0xFF);
    }
    if (m_nApply[kApplyGamma]) {
        unsigned char o = 0;
        double gamma = 1.0;
        (void)m_Filter.GetGamma(&o, &gamma);
        putInt("GAMMA", "APPLY", m_nApply[kApplyGamma]);
        // Gamma is rounded to one decimal: 2.24 becomes 2.2.
        putReal("GAMMA", "GAMMA", gamma, "%2.1f");
    }
    if (m_nApply[kApplySharpness]) {
        putInt("SHARPNESS", "APPLY", m_nApply[kApplySharpness]);
        putInt("SHARPNESS", "SHARPNESS", m_nSharpness, " %d");
    }
    if (m_nApply[kApplyHue]) {
        putInt("HUE", "APPLY", m_nApply[kApplyHue]);
        putInt("HUE", "HUE", m_nHue);
        putInt("HUE", "SATURATION", m_nSaturation);
        putInt("HUE", "BRIGHTNESS", m_nHueBrightness);
    }
    if (m_nApply[kApplyText]) {
        const char* s = "TEXT";
        putInt(s, "APPLY", m_Setting.GetTextApply());
        put(s, "FONTSTYLE", CString(static_cast<const char*>(m_Setting.GetFontFace())));
        putInt(s, "FONTCOLOR_RED", m_Setting.GetTextRed());
        putInt(s, "FONTCOLOR_GREEN", m_Setting.GetTextGreen());
        putInt(s, "FONTCOLOR_BLUE", m_Setting.GetTextBlue());
        // The list is owned by this method from here on and is deleted below. A null list counts
        // as no lines, and deleting null does nothing.
        OvkZStringList* lines = m_Setting.GetTextLines();
        int count = lines != nullptr ? lines->GetCount() : 0;
        putInt(s, "TEXTLINE", count);
        for (int i = 0; i < count; ++i) {
            CString key;
            // Numbered from 0 as the reader expects. Higher LINE keys left from a longer text may
            // remain in the file, but TEXTLINE keeps them from being read.
            key.Format("LINE_%d", i);
            put(s, key, CString(static_cast<const char*>(lines->GetAt(i))));
        }
        delete lines;
        putInt(s, "FONTSIZE", m_Setting.GetFontSize());
        putInt(s, "FONT_BOLD", m_Setting.GetFontWeight());
        putInt(s, "FONT_ITALIC", m_Setting.GetFontItalic());
        putInt(s, "TEXTPOSITION_LEFT", m_Setting.GetTextLeft());
        putInt(s, "TEXTPOSITION_TOP", m_Setting.GetTextTop());
        putInt(s, "TEXTPOSITION_RIGHT", m_Setting.GetTextRight());
        putInt(s, "TEXTPOSITION_BOTTOM", m_Setting.GetTextBottom());
        putInt(s, "TRANS", m_Setting.GetTextAlpha());
        putInt(s, "SHADE", m_Setting.GetTextShadow());
        putInt(s, "INSERT_MODE", m_Setting.GetInsertMode());
        putInt(s, "SPACE_HEIGHT", m_Setting.GetSpaceHeight());
        putInt(s, "SPACE_WIDTH", m_Setting.GetSpaceWidth());
    }
    if (m_nApply[kApplyTrim]) {
        putInt("TRIMING", "APPLY", m_nApply[kApplyTrim]);
        putInt("TRIMING", "POINT_X", m_nTrimX);
        putInt("TRIMING", "POINT_Y", m_nTrimY);
        putInt("TRIMING", "TRIM_WIDTH", m_nTrimWidth);
        putInt("TRIMING", "TRIM_HEIGHT", m_nTrimHeight);
    }
    // The switch of TONE also covers the four channel sections, which have no APPLY of their own.
    if (m_nApply[kApplyTone]) {
        putInt("TONE", "APPLY", m_Setting.GetToneApply());
        for (int n = 0; n < 4; ++n) {
            CString section;
            section.Format("CHANNEL_%d", n);
            const CBCT_ToneCurve& curve = m_ToneCurve[n];
            // The count bounds what the reader takes, so surplus POINT keys from an earlier,
            // longer curve have no effect.
            putInt(section, "POINTNUM", curve.GetPointCount());
            for (int i = 0; i < curve.GetPointCount(); ++i) {
                CString key, text;
                key.Format("POINT_%d", i);
                // ReadToneSections splits this text at the first dash, so the form must stay in
                // step with it.
                text.Format("%d - %d", curve.GetPoint(i)->x, curve.GetPoint(i)->y);
                put(section, key, text);
            }
        }
    }
    // Flushes the system's cached copy once more after the last write. The result of this call is
    // not counted in ok.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
    return ok;
}
