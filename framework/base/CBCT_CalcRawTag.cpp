// The development settings a raw file records in its maker's note (as shot,
// and adjusted with an edited-settings mask), read into edit data and
// written back, and the display texts of those values and of the text-layer
// placeholders.
//
// Mask bits: 0-1 white balance (1 temperature and step, 2 gains), 2
// saturation, 3 contrast, 4 sharpness, 5 colour space, 6 the develop
// parameter's two-state mode, 7 the second two-state setting.
#include "CBCT_Calc.h"

#include <math.h>

#include "CBCT_ApplicationApp.h"
#include "CBCT_EditData.h"
#include "CBCT_FileData.h"
#include "CBCT_FileDataInternal.h"
#include "OvkETalExifLib.h"
#include "OvkETalvornParams.h"

namespace {
namespace cbct_calc_raw_tag {

using CBCT_FileDataInternal::Opened;
using CBCT_FileDataInternal::Text;

// Saturation as the framework codes it: presets 1-4 as 20-23, levels -2 to
// +2 as 10-14.
long PresetCode(int32_t preset)
{
    // Preset 3 becomes 22; a number outside 1-4 becomes 0, which the callers take as no
    // saturation.
    return preset >= 1 && preset <= 4 ? 19 + preset : 0;
}

long LevelCode(int32_t level)
{
    // Level -1 becomes 11. An out-of-range level is not clamped but gives 0.
    return level >= -2 && level <= 2 ? 12 + level : 0;
}

// Code 12 reads "CS2" and code 20 "CM1"; a code outside both ranges, 0 included, gives an empty
// text.
CString SaturationText(long code)
{
    CString text;
    if (code >= 10 && code <= 16)
        text.Format("CS%ld", code - 10);
    else if (code >= 20 && code <= 23)
        text.Format("CM%ld", code - 19);
    return text;
}

// A minus comes with the number itself, so only the plus has to be added: 2 gives "+2", 0 gives
// "0", -1 gives "-1".
CString SignedText(long value)
{
    CString text;
    text.Format(value > 0 ? "+%ld" : "%ld", value);
    return text;
}

}  // namespace cbct_calc_raw_tag
}  // namespace

// ---------------------------------------------------------------------------
// Reading

int CBCT_Calc::GetRawTagParam(CString path, CBCT_EditData* edit)
{
    using namespace cbct_calc_raw_tag;
    // The answer 0 covers a null edit, a file that cannot be opened and a file without recorded
    // edits; callers cannot tell these apart.
    if (edit == nullptr)
        return 0;
    Opened tags;
    if (!tags.Open(path, 7))
        return 0;
    ITalImgProperty* p = tags.p;
    ITalImgProperty2* p2 = tags.p2;
    OvkETalvornDevelopParameter& develop = edit->m_Develop;
    int answer = 0;

    int32_t n = 0;
    int32_t d = 0;
    // The getters answer 0 for success. A zero denominator is taken as a bias of 0.0 instead of
    // being divided by.
    if (p->GetExposureBias(&n, &d) == 0) {
        const double bias = d != 0 ? static_cast<double>(n) / d : 0.0;
        edit->SetDefaultExposureBiasEV(bias);
        // The mode is read first and handed back unchanged, so the as-shot bias alone does not
        // mark the exposure as edited.
        int mode = 0;
        double old = 0.0;
        (void)develop.GetExposure(&mode, &old);
        (void)develop.SetExposure(mode, bias);
    }
    // This must follow the as-shot bias, which it overrides with mode 1. ChangeRowTag writes 0/0
    // for an unedited exposure, and that pair is rejected here.
    if (p2->GetEditedPair(&n, &d) == 0 && d != 0 && n != 0) {
        (void)develop.SetExposure(1, static_cast<double>(n) / d);
        answer = 1;
    }
    int32_t mask = 0;
    if (p2->GetMakerValue(kTalMakerEditedMask, &mask) == 0) {
        // A mask of 45 (32 + 8 + 4 + 1) flags white balance, saturation, contrast and colour
        // space, but not sharpness.
        const int wb = mask & 3;
        edit->m_nChange[CBCT_EditData::kChangeWhiteBalance] = wb == 1 || wb == 2;
        edit->m_nChange[CBCT_EditData::kChangeSaturation] = (mask & 4) != 0;
        edit->m_nChange[CBCT_EditData::kChangeContrast] = (mask & 8) != 0;
        edit->m_nChange[CBCT_EditData::kChangeSharpness] = (mask & 16) != 0;
        edit->m_nChange[CBCT_EditData::kChangeColorSpace] = (mask & 32) != 0;
        // Bits 6 and 7 have no change flag above, yet they too make the answer 1.
        if (mask != 0)
            answer = 1;
    } else {
        // With the mask back at 0, every bit test below fails and only as-shot values are used.
        mask = 0;
    }

    int32_t v = 0;
    // The low 16 bits are the part GetRawWhiteBalanceString compares with its preset numbers.
    if (p2->GetWhiteBalancePreset(0, &v) == 0)
        edit->SetDefaultRawWhiteBalance(v & 0xFFFF);
    // -1 marks a missing as-shot temperature; GetRawWhiteBalanceString turns it into an empty
    // text.
    edit->SetDefaultRawWhiteTemperature(p2->GetWhiteBalanceTemperature(0, &v) == 0 ? v : -1);
    if (p2->GetWhiteBalanceStep(0, &v) == 0)
        edit->SetDefaultRawWhiteStep(v);
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    // The first argument selects the set: 0 above is as shot, 1 here is adjusted. Both adjusted
    // values must be readable before either is stored.
    if (mask & 1) {
        int32_t t = 0;
        int32_t s = 0;
        if (p2->GetWhiteBalanceTemperature(1, &t) == 0 && p2->GetWhiteBalanceStep(1, &s) == 0) {
            edit->m_nCurrentWhiteTemperature = t;
            edit->m_nCurrentWhiteStep = s;
            (void)develop.SetWhiteBalanceTemperature(t, s);
        }
    } else if ((mask & 2) && p2->GetAdjustedGains(&r, &g, &b) == 0) {
        // The gains are relative to green: 150, 100, 120 give red 1.5 and blue 1.2. A zero green
        // would divide by zero.
        if (g != 0)
            (void)develop.SetWhiteBalanceGains(static_cast<double>(r) / g, static_cast<double>(b) / g);
        // The setting takes the three values as bytes, so only the low 8 bits of each are kept.
        // ChangeRowTag writes the gains back from these bytes.
        const unsigned char bytes[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                        static_cast<unsigned char>(b)};
        edit->m_Setting.SetGreyRed(&bytes[0]);
        edit->m_Setting.SetGreyGreen(&bytes[1]);
        edit->m_Setting.SetGreyBlue(&bytes[2]);
        edit->m_nWhiteBalanceGains = 1;
    } else {
        // Also reached when bit 1 is set but the gains cannot be read. It relies on the defaults
        // having been stored above.
        edit->m_nCurrentWhiteTemperature = edit->GetDefaultRawWhiteTemperature();
        edit->m_nCurrentWhiteStep = edit->GetDefaultRawWhiteStep();
    }

    // Saturation: a preset (1-4) or, with setting 0, a level.
    int32_t shotSet = -1;
    // shotSet starts at -1 to stand for "not read", which selects neither the preset here nor the
    // level below.
    if (p2->GetMakerValue(kTalMakerShotSaturationSet, &shotSet) == 0 && shotSet >= 1)
        edit->SetDefaultSaturation(PresetCode(shotSet));
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    if (p2->GetShotSetting(kTalShotSaturation, &value, &minimum, &maximum) == 0) {
        // The range setter takes the maximum first, the reverse of the order in which
        // GetShotSetting delivers the two.
        edit->SetDefaultSaturationRange(maximum, minimum);
        if (shotSet == 0)
            edit->SetDefaultSaturation(LevelCode(value));
    }
    // 0 means that no usable adjusted value was found; the as-shot saturation is then used even if
    // mask bit 2 is set.
    long adjustedSaturation = 0;
    int32_t adjSet = 0;
    // The adjusted level is stored already shifted to 0-4, unlike the as-shot level of -2 to +2,
    // so LevelCode does not fit here: a stored 3 becomes 13, which is level +1.
    if (p2->GetMakerValue(kTalMakerAdjSaturationSet, &adjSet) == 0) {
        if (adjSet >= 1)
            adjustedSaturation = PresetCode(adjSet);
        else if (p2->GetMakerValue(kTalMakerAdjSaturation, &v) == 0 && v >= 0 && v <= 4)
            adjustedSaturation = 10 + v;
    }
    if ((mask & 4) && adjustedSaturation != 0) {
        edit->m_nCurrentSaturation = adjustedSaturation;
        (void)develop.SetSaturation(static_cast<int>(adjustedSaturation));
    } else {
        // The default must be complete by now, because it is copied and not looked up later.
        edit->m_nCurrentSaturation = edit->GetDefaultSaturation();
    }

    // Contrast and sharpness: the as-shot triple, the adjusted value.
    struct Tone {
        // Selector for GetShotSetting; maker below is the separate number for GetMakerValue.
        int32_t shot;
        int32_t maker;
        // The bit of the edited-settings mask that makes the adjusted value count.
        int32_t bit;
        void (CBCT_EditData::*setDefault)(long);
        void (CBCT_EditData::*setRange)(long, long);
        OvkZResult (OvkETalvornDevelopParameter::*setDevelop)(int, int);
        // Pointer to the edit data member that holds the value in force, as shot or adjusted.
        long CBCT_EditData::*current;
    };
    // The members of a row must belong to the same setting. The compiler would not notice a
    // mix-up, since both rows use identical types.
    static const Tone kTones[2] = {
        {kTalShotContrast, kTalMakerAdjContrast, 8, &CBCT_EditData::SetDefaultContrast,
         &CBCT_EditData::SetDefaultContrastRange, &OvkETalvornDevelopParameter::SetContrast,
         &CBCT_EditData::m_nCurrentContrast},
        {kTalShotSharpness, kTalMakerAdjSharpness, 16, &CBCT_EditData::SetDefaultSharp,
         &CBCT_EditData::SetDefaultSharpRange, &OvkETalvornDevelopParameter::SetSharpness,
         &CBCT_EditData::m_nCurrentSharp},
    };
    for (const Tone& t : kTones) {
        int32_t shot = 0;
        // With shot value 0, the mask bit set and adjusted value 2, the default stays 0 while the
        // current value goes from 0 to 2. The as-shot step therefore has to come first.
        if (p2->GetShotSetting(t.shot, &shot, &minimum, &maximum) == 0) {
            (edit->*t.setDefault)(shot);
            (edit->*t.setRange)(maximum, minimum);
            edit->*t.current = shot;
        }
        if ((mask & t.bit) && p2->GetMakerValue(t.maker, &v) == 0) {
            edit->*t.current = v;
            (void)(develop.*t.setDevelop)(1, v);
        }
    }

    if (p2->GetMakerValue(kTalMakerShotColorSpace, &v) == 0)
        edit->SetDefaultColorSpace(v);
    // The adjusted colour space goes into the develop parameter only; the as-shot one stays in the
    // edit data as the default.
    if ((mask & 32) && p2->GetMakerValue(kTalMakerAdjColorSpace, &v) == 0)
        (void)develop.SetColorSpace(v);
    // A stored 0 is mode 1 and any other value mode 2. ChangeRowTag stores 1 for mode 2, so that
    // mode survives a round trip.
    if ((mask & 64) && p2->GetMakerValue(kTalMakerAdjOutputMode, &v) == 0)
        (void)develop.SetOutputMode(v == 0 ? 1 : 2);
    if (p2->GetNoiseReduction(&v) == 0)
        edit->SetDefaultNoiseCancel(v);
    // Coded the other way round from the output mode: non-zero is 1 and zero is 2, which leaves 0
    // for "not recorded".
    if ((mask & 128) && p2->GetMakerValue(kTalMakerAdjSecondMode, &v) == 0)
        edit->m_nSecondMode = v != 0 ? 1 : 2;
    // When query 1 can be read, a value of 0 turns shading on. Otherwise it is enough that query 2
    // succeeds, whatever value it delivers.
    if (p2->GetFlagQuery(1, &v) == 0)
        edit->SetDefaultRawShade(v == 0 ? 1 : 0);
    else
        edit->SetDefaultRawShade(p2->GetFlagQuery(2, &v) == 0 ? 1 : 0);
    return answer;
}

// Fills display items 9 to 13 of the record from a temporary edit data object. The answer is that
// of the tag reading alone; when the tags cannot be opened, the texts are still set from the
// values the edit data then holds.
int CBCT_Calc::GetRawTagParam(CString path, CBCT_FileData* record)
{
    using namespace cbct_calc_raw_tag;
    if (record == nullptr || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES)
        return 0;
    CBCT_EditData edit;
    const int answer = GetRawTagParam(path, &edit);
    // Load_TEF_TSF overwrites the develop parameter before GetRawApply can be asked, so the one
    // read from the tags is saved first and put back when the answer is 0. The loaded filter and
    // setting stay.
    OvkETalvornDevelopParameter kept = edit.m_Develop;
    if (Load_TEF_TSF(path, nullptr, &edit.m_Develop, &edit.m_Filter, &edit.m_Setting) == 0 &&
        edit.m_Setting.GetRawApply() == 0)
        edit.m_Develop = kept;

    int mode = 0;
    double red = 0.0;
    double blue = 0.0;
    double temperature = 0.0;
    int step = 0;
    (void)edit.m_Develop.GetWhiteBalance(&mode, &red, &blue, &temperature, &step);
    // Mode 0 shows the as-shot white balance and mode 1 a fixed text for gains. In other modes the
    // temperature counts only if the mask flagged a white balance change; otherwise the as-shot
    // values are shown again.
    if (mode == 0)
        record->SetExifInfo(
            9, GetRawWhiteBalanceString(&edit, edit.GetDefaultRawWhiteTemperature(), edit.GetDefaultRawWhiteStep()));
    else if (mode == 1)
        record->SetExifInfo(9, Text(20030));
    else if (edit.m_nChange[CBCT_EditData::kChangeWhiteBalance])
        record->SetExifInfo(9, GetRawWhiteBalanceString(&edit, static_cast<long>(temperature), step));
    else
        record->SetExifInfo(
            9, GetRawWhiteBalanceString(&edit, edit.GetDefaultRawWhiteTemperature(), edit.GetDefaultRawWhiteStep()));

    // Saturation codes start at 10, so 0 can safely mean "none" here.
    const long saturation = edit.m_nCurrentSaturation != 0 ? edit.m_nCurrentSaturation : edit.GetDefaultSaturation();
    record->SetExifInfo(10, SaturationText(saturation));
    // Zero is a real contrast value, so the change flag has to decide here and not a test for 0;
    // the same goes for sharpness below.
    record->SetExifInfo(11, SignedText(edit.m_nChange[CBCT_EditData::kChangeContrast] ? edit.m_nCurrentContrast
                                                                                      : edit.GetDefaultContrast()));
    record->SetExifInfo(12, SignedText(edit.m_nChange[CBCT_EditData::kChangeSharpness] ? edit.m_nCurrentSharp
                                                                                       : edit.GetDefaultSharp()));
    int space = -1;
    (void)edit.m_Develop.GetColorSpace(&space);
    // Values 0, 1 and 2 select texts 20041 to 20043; any other value leaves item 13 as it was.
    if (space >= 0 && space <= 2)
        record->SetExifInfo(13, Text(20041 + space));
    return answer;
}

// ---------------------------------------------------------------------------
// Writing

void CBCT_Calc::ExposureRational(double value, int32_t* numerator, int32_t* denominator)
{
    // Tenfold steps until the value is whole, the denominator kept at 1,000
    // or less: 0.3 is 3/10, 0.25 is 25/100, and a value such as 1/3 becomes
    // the rounded 333/1000 instead of a numerator that overflows.
    int32_t d = 1;
    double scaled = value;
    // The tolerance absorbs binary rounding, since a decimal fraction times ten is seldom exact.
    // 0.25 goes through 2.5 to 25, stopping at denominator 100. Adding 0.5 before floor rounds
    // negative values to the nearest whole too: -333.33 becomes -333.
    while (d < 1000 && fabs(scaled - floor(scaled + 0.5)) > 1e-9) {
        scaled *= 10.0;
        d *= 10;
    }
    *numerator = static_cast<int32_t>(floor(scaled + 0.5));
    *denominator = d;
}

// Writes the develop settings into the maker's note, in the source itself when inPlace is set and
// otherwise in a fresh copy at destination. Nothing is reported on failure; if the tags of the
// copy cannot be opened, the plain copy stays behind.
void CBCT_Calc::ChangeRowTag(CString source, CString destination, OvkETalvornDevelopParameter* develop,
                             CBCT_EditData* edit, int inPlace)
{
    using namespace cbct_calc_raw_tag;
    if (develop == nullptr || edit == nullptr)
        return;
    CString target = source;
    if (!inPlace) {
        const CString folder = GetFolderPath(destination);
        const DWORD attributes = GetFileAttributesA(folder);
        if (folder.IsEmpty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
        CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
        if (app != nullptr && !app->m_fnCheckFreeSpace(folder, source))
            return;
        // FALSE lets the copy overwrite an existing destination.
        if (!CopyFileA(source, destination, FALSE))
            return;
        const DWORD copied = GetFileAttributesA(destination);
        // CopyFile carries the source's read-only attribute over, which would block writing the
        // tags into the copy.
        if (copied != INVALID_FILE_ATTRIBUTES && (copied & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(destination, FILE_ATTRIBUTE_NORMAL);
        target = destination;
    }
    {
        // This block ends the life of tags before the file time is set below; a later write-back
        // would change the time again.
        Opened tags;
        if (!tags.Open(target, 8))
            return;
        ITalImgProperty2* p2 = tags.p2;
        // The mask is built from zero and written last, so bits of an earlier edit vanish. Their
        // old values may remain in the note, but GetRawTagParam ignores them without the bit.
        int32_t m = 0;
        int mode = 0;
        double bias = 0.0;
        (void)develop->GetExposure(&mode, &bias);
        // An unedited exposure is written as 0/0, which also wipes an earlier edited pair.
        // Exposure has no mask bit, so the pair itself must tell.
        int32_t n = 0;
        int32_t d = 0;
        if (mode != 0)
            ExposureRational(bias, &n, &d);
        (void)p2->SetEditedPair(n, d);

        double red = 0.0;
        double blue = 0.0;
        double temperature = 0.0;
        int step = 0;
        (void)develop->GetWhiteBalance(&mode, &red, &blue, &temperature, &step);
        // The gains come from the grey bytes of the setting, not from the red and blue factors
        // just read. Bits 0 and 1 exclude each other, hence the plain assignments to m.
        if (mode == 1) {
            (void)p2->SetAdjustedGains(edit->m_Setting.GetGreyRed(), edit->m_Setting.GetGreyGreen(),
                                       edit->m_Setting.GetGreyBlue());
            m = 2;
        } else if (mode != 0) {
            (void)p2->SetAdjustedWhiteBalance(static_cast<int32_t>(temperature), 0, step);
            m = 1;
        }
        int saturation = 0;
        int32_t current = 0;
        (void)develop->GetSaturation(&saturation);
        // The value read into current is not used; the read only tests that the note has this
        // entry. Without it saturation is skipped and bit 2 stays clear.
        if (saturation != 0 && p2->GetMakerValue(kTalMakerAdjSaturationSet, &current) == 0) {
            // A level needs the set entry at 0, or the reader would take the preset instead. Code
            // 13 is stored as level 3, code 21 as preset 2.
            if (saturation >= 10 && saturation <= 16) {
                (void)p2->SetMakerValue(kTalMakerAdjSaturationSet, 0);
                (void)p2->SetMakerValue(kTalMakerAdjSaturation, saturation - 10);
            } else if (saturation >= 20 && saturation <= 23) {
                (void)p2->SetMakerValue(kTalMakerAdjSaturationSet, saturation - 19);
            }
            m |= 4;
        }
        int value = 0;
        (void)develop->GetContrast(&mode, &value);
        if (mode != 0) {
            (void)p2->SetMakerValue(kTalMakerAdjContrast, value);
            m |= 8;
        }
        (void)develop->GetSharpness(&mode, &value);
        if (mode != 0) {
            (void)p2->SetMakerValue(kTalMakerAdjSharpness, value);
            m |= 16;
        }
        (void)develop->GetColorSpace(&value);
        // Colour space has no mode to ask; 3 is the one value that is not written and leaves bit 5
        // clear.
        if (value != 3) {
            (void)p2->SetMakerValue(kTalMakerAdjColorSpace, value);
            m |= 32;
        }
        (void)develop->GetOutputMode(&value);
        // Only mode 2 is recorded. For mode 1 the bit stays clear, and reading the file back
        // leaves the mode untouched.
        if (value == 2) {
            (void)p2->SetMakerValue(kTalMakerAdjOutputMode, 1);
            m |= 64;
        }
        if (edit->m_nSecondMode != 0) {
            (void)p2->SetMakerValue(kTalMakerAdjSecondMode, edit->m_nSecondMode == 1 ? 1 : 0);
            m |= 128;
        }
        (void)p2->SetMakerValue(kTalMakerAdjExtra, edit->m_nDevelopEngine & 0xFFFF);
        (void)p2->SetMakerValue(kTalMakerEditedMask, m);
    }
    // The write-back happens when the file object goes; then the file's time
    // moves to now.
    HANDLE file = CreateFileA(target, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // Only the last-write time is set; the null pointers leave creation and access time alone.
        SetFileTime(file, nullptr, nullptr, &now);
        CloseHandle(file);
    }
}

// ---------------------------------------------------------------------------
// Texts

CString CBCT_Calc::GetRawWhiteBalanceString(CBCT_EditData* edit, long temperature, long step)
{
    using namespace cbct_calc_raw_tag;
    CString text;
    const CString unit = Text(20187);
    // A negative temperature means unknown, 0 means the preset name is to be shown, and a positive
    // one is shown in kelvin.
    if (temperature < 0)
        return text;
    if (temperature == 0) {
        // Without edit data the name stays empty and only a non-zero step is shown.
        CString name;
        if (edit != nullptr) {
            switch (edit->GetDefaultRawWhiteBalance()) {
            case 0:
                name = Text(10506);
                break;
            case 256:
                name = Text(30132);
                break;
            case 257:
                name = Text(30133);
                break;
            case 258:
                name = Text(30134);
                break;
            case 259:
                name = Text(30135);
                break;
            default:
                name = "---";
                break;
            }
        }
        if (step > 0)
            text.Format("%s   +%ld%s", static_cast<const char*>(name), step, static_cast<const char*>(unit));
        else if (step < 0)
            text.Format("%s   %ld%s", static_cast<const char*>(name), step, static_cast<const char*>(unit));
        else
            text = name;
        return text;
    }
    struct Class {
        long from;
        int cls;
    };
    static const Class kClasses[] = {{7500, 11}, {6600, 10}, {6000, 9}, {5300, 8}, {4800, 7}, {4500, 6},
                                     {4300, 5},  {4000, 4},  {3900, 3}, {3600, 2}, {3300, 1}};
    // 3000 has to match exactly; it lies below the lowest limit in the table, so the loop leaves
    // its class 0 alone.
    int cls = temperature == 3000 ? 0 : 8;
    // The first limit reached wins, so the table must stay in falling order: 5600 passes over
    // 7500, 6600 and 6000 and stops at 5300, class 8.
    for (const Class& c : kClasses) {
        if (temperature >= c.from) {
            cls = c.cls;
            break;
        }
    }
    // Indexed by class; 0 marks a class between two presets, which gets no name. 5000 K is class 7
    // and shows only the number, while 4600 K is class 6 and shows text 20025.
    static const UINT kPresets[12] = {20022, 0, 20023, 0, 20024, 0, 20025, 0, 20026, 20027, 10496, 20029};
    CString name;
    // Text 35028 serves as a format and must hold exactly one %s.
    if (kPresets[cls] != 0)
        name.Format(Text(35028), static_cast<const char*>(Text(kPresets[cls])));
    if (step > 0)
        text.Format("%ld K %s +%ld%s", temperature, static_cast<const char*>(name), step,
                    static_cast<const char*>(unit));
    else if (step < 0)
        text.Format("%ld K %s %ld%s", temperature, static_cast<const char*>(name), step,
                    static_cast<const char*>(unit));
    else
        text.Format("%ld K %s", temperature, static_cast<const char*>(name));
    return text;
}

CString CBCT_Calc::GetPopupMenuString(int item)
{
    using namespace cbct_calc_raw_tag;
    // The position is the item number callers pass, so entries must not be reordered, and the
    // range check below must follow the table's size.
    static const UINT kItems[24] = {20101, 10097, 10098, 10099, 10100, 10101, 10103, 10108, 10104, 20033, 20040, 20012,
                                    20128, 30143, 30010, 30036, 20108, 20110, 20111, 20112, 20113, 20114, 20115, 20116};
    CString text;
    if (item < 0 || item > 23)
        return text;
    // Text 20189 is a format as well and receives the item's text as its only string.
    text.Format(Text(20189), static_cast<const char*>(Text(kItems[item])));
    return text;
}

// Reads the file anew on each call; with a record already loaded, GetExifString_Ex avoids that.
CString CBCT_Calc::GetExifString(int item, CString path)
{
    CBCT_FileData record(path);
    (void)record.ReadExifData(1);
    return GetExifString_Ex(item, path, &record);
}

// Items 21 and 22 are date texts built here, 21 with the time where there is one. The others come
// from the record's display texts, stored one place higher: item 8 is display text 9, the white
// balance.
CString CBCT_Calc::GetExifString_Ex(int item, CString /*unused*/, CBCT_FileData* record)
{
    if (record == nullptr)
        return CString();
    if (item == 21 || item == 22) {
        // "---" in display text 23 leads to the file's date being used in place of the shooting
        // date.
        COleDateTime date = record->GetExifInfo(23) == "---" ? record->m_FileDate : record->m_ShootDate;
        CString text = GetTimeString(&date, item == 21 ? 0 : 1, 0);
        // YYYYMMDD_hhmmss or YYYYMMDD made readable.
        if (text.GetLength() >= 8) {
            // The second position already counts the first slash: YYYYMMDD becomes YYYY/MMDD, then
            // YYYY/MM/DD.
            text.Insert(4, '/');
            text.Insert(7, '/');
        }
        // The 15 characters of YYYYMMDD_hhmmss have grown to 17 by the two slashes. The underscore
        // is now at 10, and the colons go in at 13 and 16, the latter counting the former.
        if (item == 21 && text.GetLength() >= 17) {
            text.SetAt(10, ' ');
            text.Insert(13, ':');
            text.Insert(16, ':');
        }
        return text;
    }
    // The check is on item + 1 because that is the index actually read.
    if (item < 0 || item + 1 >= CBCT_FileData::kDisplayItems)
        return CString();
    return record->GetExifInfo(item + 1);
}
