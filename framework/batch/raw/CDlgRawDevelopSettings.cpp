// The settings model of the raw development dialog: each group of controls
// edits one setting of the development parameters. A Default box applies
// the picture's own (as shot) setting and its label shows it. A change
// develops the preview again only when it changes the effective setting:
// every development reads the whole raw file again, so these comparisons
// are what keeps the dialog responsive.
#include "CDlgRawDevelop.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_Calc.h"
#include "OvkETalvornParams.h"
#include "RawDevelopFields.h"
#include "RawRes.h"

#include <commctrl.h>
#include <math.h>
#include <stdlib.h>

namespace {
namespace cdlg_raw_develop_settings {

// ApplyWhiteBalance indexes this table with the selection of the preset list, so its order must
// match that list's entries.
const int kPresetKelvin[12] = {3000, 3300, 3600, 3900, 4000, 4300, 4500, 4800, 5300, 6000, 6600, 7500};

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

// A typed exposure read as C's atof does. A text that names no finite
// number ("nan", "inf", in any case and with a sign) gives false and the
// slider's value stays; run-time libraries differ in whether atof reads
// those names, so they are refused by name as well.
bool ParseExposure(const CString& text, double* value)
{
    // The name test works on a trimmed, lower-case copy with one leading sign removed, so " -INF"
    // is caught. Only the first three letters count, which also covers "infinity".
    CString word = text;
    word.TrimLeft();
    word.MakeLower();
    if (!word.IsEmpty() && (word[0] == '+' || word[0] == '-'))
        word = word.Mid(1);
    if (word.Left(3) == "nan" || word.Left(3) == "inf")
        return false;
    // atof reads the leading number and ignores the rest: "1.5 EV" gives 1.5. Text with no number,
    // an empty one included, gives 0.0 and counts as valid. A number too large for a double
    // becomes infinite and is refused by the next test.
    const double v = atof(text);
    if (!isfinite(v))
        return false;
    *value = v;
    return true;
}

}  // namespace cdlg_raw_develop_settings
}  // namespace

int CDlgRawDevelop::GetPresetKelvin(int index)
{
    using namespace cdlg_raw_develop_settings;
    // The list reports -1 when nothing is selected; that and any other index outside the table
    // give 3000.
    return index >= 0 && index < 12 ? kPresetKelvin[index] : 3000;
}

int CDlgRawDevelop::SliderPos(int id)
{
    return static_cast<int>(SendDlgItemMessage(id, TBM_GETPOS, 0, 0));
}

void CDlgRawDevelop::SetSliderPos(int id, int position)
{
    SendDlgItemMessage(id, TBM_SETPOS, TRUE, position);
}

void CDlgRawDevelop::SetSliderRange(int id, int low, int high)
{
    // The lower end is set without a redraw and the upper end with one, so the slider is painted
    // once with both ends in place.
    SendDlgItemMessage(id, TBM_SETRANGEMIN, FALSE, low);
    SendDlgItemMessage(id, TBM_SETRANGEMAX, TRUE, high);
}

// Shows a slider position in its value field without touching the development parameters. Exposure
// positions are tenths of an EV, so 7 reads "0.7 EV". Contrast and sharpness get a plus sign when
// positive, so 3 reads "+3" outside set-up.
void CDlgRawDevelop::SetReadout(int sliderId, int position, bool atSetUp)
{
    using namespace cdlg_raw_develop_settings;
    CString text;
    switch (sliderId) {
    case IDC_RAW_SLD_EXPOSURE:
        text.Format(atSetUp ? "%1.1fEV" : "%1.1f EV", position / 10.0);
        SetExposureText(text);
        return;
    case IDC_RAW_SLD_STEP:
        text.Format("%d %s", position, static_cast<const char*>(Text(20187)));
        SetDlgItemText(IDC_RAW_ST_STEP_VALUE, text);
        return;
    case IDC_RAW_SLD_SAT:
        if (atSetUp)
            text.Format("CS%d", position);
        else
            text.Format("%s%d", static_cast<const char*>(Text(20229)), position);
        SetDlgItemText(IDC_RAW_ST_SAT_VALUE, text);
        return;
    case IDC_RAW_SLD_CONTRAST:
    case IDC_RAW_SLD_SHARP:
        text.Format(!atSetUp && position > 0 ? "+%d" : "%d", position);
        SetDlgItemText(sliderId == IDC_RAW_SLD_CONTRAST ? IDC_RAW_ST_CONTRAST_VALUE : IDC_RAW_ST_SHARP_VALUE, text);
        return;
    default:
        return;
    }
}

// The field's own update notification follows only what the user types.
void CDlgRawDevelop::SetExposureText(const CString& text)
{
    // Setting the text notifies the dialog before the call returns, so OnExposureUpdate runs
    // inside it and must see the mark. A counter, unlike a flag, also survives nested writes.
    ++m_nWritingExposure;
    SetDlgItemText(IDC_RAW_ED_EXPOSURE, text);
    --m_nWritingExposure;
}

void CDlgRawDevelop::InitSlider()
{
    // In tenths of an EV, so the range is -2.0 to +2.0 EV and the page step below is 0.3 EV.
    SetSliderRange(IDC_RAW_SLD_EXPOSURE, -20, 20);
    SendDlgItemMessage(IDC_RAW_SLD_EXPOSURE, TBM_SETPAGESIZE, 0, 3);
    SetSliderRange(IDC_RAW_SLD_STEP, -7, 7);
    // The saturation slider starts at 0 and spans the distance between the picture's limits:
    // limits of 10 and 14 give 0 to 4. A negative distance collapses to 0. Contrast and sharpness
    // use the picture's limits directly.
    const int satRange = static_cast<int>(m_DefaultData.GetDefaultSaturationMax() -
                                          m_DefaultData.GetDefaultSaturationMin());
    SetSliderRange(IDC_RAW_SLD_SAT, 0, satRange > 0 ? satRange : 0);
    SetSliderRange(IDC_RAW_SLD_CONTRAST, static_cast<int>(m_DefaultData.GetDefaultContrastMin()),
                   static_cast<int>(m_DefaultData.GetDefaultContrastMax()));
    SetSliderRange(IDC_RAW_SLD_SHARP, static_cast<int>(m_DefaultData.GetDefaultSharpnessMin()),
                   static_cast<int>(m_DefaultData.GetDefaultSharpnessMax()));
    // Positions are set after the ranges because a track bar forces its position into the range it
    // has at that moment.
    static const int kSliders[] = {IDC_RAW_SLD_EXPOSURE, IDC_RAW_SLD_STEP, IDC_RAW_SLD_SAT, IDC_RAW_SLD_CONTRAST,
                                   IDC_RAW_SLD_SHARP};
    for (int id : kSliders) {
        SetSliderPos(id, 0);
        SetReadout(id, 0, true);
    }
}

void CDlgRawDevelop::OnHScroll(UINT code, UINT position, CScrollBar* bar)
{
    // The layer hands the sending control as a window object.
    HWND slider = bar != nullptr ? reinterpret_cast<CWnd*>(bar)->GetSafeHwnd() : nullptr;
    // Without a sending control there is no id to act on, so the message is ignored.
    if (slider == nullptr)
        return;
    const int id = ::GetDlgCtrlID(slider);
    // Marks a movement in progress: while it is set, ApplyExposure and OnExposureUpdate return at
    // once. Dragging therefore updates just the readout, and the development waits for
    // OnSliderReleased.
    m_nScroll = 1;
    const int low = static_cast<int>(::SendMessageA(slider, TBM_GETRANGEMIN, 0, 0));
    const int high = static_cast<int>(::SendMessageA(slider, TBM_GETRANGEMAX, 0, 0));
    int pos = static_cast<int>(::SendMessageA(slider, TBM_GETPOS, 0, 0));
    // The message carries the thumb position as 16 bits, so negative values need the cast to
    // short: 65531 becomes -5.
    if (code == TB_THUMBPOSITION)
        pos = static_cast<int>(static_cast<short>(position));
    else if (code == TB_TOP)
        pos = low;
    else if (code == TB_BOTTOM)
        pos = high;
    pos = pos < low ? low : (pos > high ? high : pos);
    // An arrow step that does not end on the limit it moves toward is applied at once; other
    // movements change the readout and wait for the release.
    const bool lineStep = (code == TB_LINEUP && pos > low) || (code == TB_LINEDOWN && pos < high);
    if (lineStep)
        m_nScroll = 0;
    // Must come before ApplySlider: for the exposure it writes the field, and ApplyExposure takes
    // its value from that text rather than from the slider.
    SetReadout(id, pos, false);
    if (lineStep)
        ApplySlider(id);
}

void CDlgRawDevelop::ApplySlider(int id)
{
    switch (id) {
    case IDC_RAW_SLD_EXPOSURE:
        ApplyExposure();
        break;
    // The step slider has no setting of its own; it is the second half of a white balance given as
    // temperature and step.
    case IDC_RAW_SLD_STEP:
        ApplyWhiteBalance();
        break;
    case IDC_RAW_SLD_SAT:
        ApplySaturation();
        break;
    case IDC_RAW_SLD_CONTRAST:
        ApplyContrast();
        break;
    case IDC_RAW_SLD_SHARP:
        ApplySharpness();
        break;
    default:
        break;
    }
}

void CDlgRawDevelop::OnSliderReleased(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const int id = static_cast<int>(header->idFrom);
    // ApplyExposure does nothing while m_nScroll is set, so the mark must be cleared before the
    // final position is applied.
    if (id == IDC_RAW_SLD_EXPOSURE)
        m_nScroll = 0;
    ApplySlider(id);
}

// ---------------------------------------------------------------------------
// Exposure

void CDlgRawDevelop::ApplyExposure()
{
    if (m_nScroll)
        return;
    CancelGrayPoint();
    CString typed;
    // The field's text is the source of the value, and slider and parameters follow it. "1.5 EV"
    // becomes 15 tenths, the slider goes to 15 and SetExposure gets 1.5. "3" becomes 30, is
    // limited to 20 and is shown as "2.0 EV".
    GetDlgItemText(IDC_RAW_ED_EXPOSURE, typed);
    double ev = 0.0;
    double v = 0.0;
    if (cdlg_raw_develop_settings::ParseExposure(typed, &ev)) {
        v = ev * 10.0;
    } else {
        v = SliderPos(IDC_RAW_SLD_EXPOSURE);  // "nan", "inf": the slider's value stays
    }
    const int low = static_cast<int>(SendDlgItemMessage(IDC_RAW_SLD_EXPOSURE, TBM_GETRANGEMIN, 0, 0));
    const int high = static_cast<int>(SendDlgItemMessage(IDC_RAW_SLD_EXPOSURE, TBM_GETRANGEMAX, 0, 0));
    if (v > high)
        v = high;
    if (v < low)
        v = low;
    CString text;
    text.Format("%1.1f EV", v / 10.0);
    SetExposureText(text);
    // Selects the whole text, so the next thing typed replaces it.
    SendDlgItemMessage(IDC_RAW_ED_EXPOSURE, EM_SETSEL, 0, -1);
    SendDlgItemMessage(IDC_RAW_ED_EXPOSURE, EM_SCROLLCARET, 0, 0);
    // The slider holds whole tenths, cut toward zero, while SetExposure gets the uncut value: for
    // 1.25 the slider goes to 12 and the parameters get 1.25.
    SetSliderPos(IDC_RAW_SLD_EXPOSURE, static_cast<int>(v));
    (void)Develop().SetExposure(1, v / 10.0);
    // Set-up also comes through here; the parameters are set then, but no preview is developed.
    if (!m_nInitializing)
        RedevelopPreview();
}

void CDlgRawDevelop::OnExposureUpdate()
{
    // Lets through what the user types and ignores text written by SetExposureText or while a
    // slider is moving.
    if (m_nScroll || m_nWritingExposure)
        return;
    CString typed;
    GetDlgItemText(IDC_RAW_ED_EXPOSURE, typed);
    double ev = 0.0;
    if (typed.IsEmpty() || !cdlg_raw_develop_settings::ParseExposure(typed, &ev))
        return;  // "nan", "inf": the slider stays
    const int low = static_cast<int>(SendDlgItemMessage(IDC_RAW_SLD_EXPOSURE, TBM_GETRANGEMIN, 0, 0));
    const int high = static_cast<int>(SendDlgItemMessage(IDC_RAW_SLD_EXPOSURE, TBM_GETRANGEMAX, 0, 0));
    // While typing, the slider follows whole EVs: "1.7" puts it at 10. The tenths arrive with
    // ApplyExposure, which puts it at 17. No parameter changes here.
    long n = atol(typed) * 10L;
    n = n < low ? low : (n > high ? high : n);
    SetSliderPos(IDC_RAW_SLD_EXPOSURE, static_cast<int>(n));
}

void CDlgRawDevelop::OnExposureKillFocus()
{
    CString typed;
    GetDlgItemText(IDC_RAW_ED_EXPOSURE, typed);
    // A text with "EV" has already been formatted by SetReadout or ApplyExposure and is left as it
    // is.
    if (typed.Find("EV") >= 0)
        return;
    CString text;
    // When the focus goes to the slider, the field shows the slider's position. Otherwise it
    // returns to the exposure held in the parameters, so typed text that was not applied is
    // dropped.
    if (::GetFocus() == ::GetDlgItem(GetSafeHwnd(), IDC_RAW_SLD_EXPOSURE)) {
        text.Format("%1.1f EV", SliderPos(IDC_RAW_SLD_EXPOSURE) / 10.0);
    } else {
        int mode = 0;
        double ev = 0.0;
        (void)Develop().GetExposure(&mode, &ev);
        text.Format("%1.1f EV", ev);
    }
    SetExposureText(text);
}

// ---------------------------------------------------------------------------
// White balance

void CDlgRawDevelop::EnableWhiteBalancePreset(bool enable)
{
    CancelGrayPoint();
    // The preset controls and the grey point controls exclude each other: one call turns one set
    // on and the other off, so they cannot both be left usable.
    static const int kPreset[] = {IDC_RAW_CMB_WB_PRESET, IDC_RAW_ST_STEP_LABEL, IDC_RAW_SLD_STEP,
                                  IDC_RAW_ST_STEP_VALUE};
    for (int id : kPreset)
        Enable(id, enable);
    Enable(IDC_RAW_BTN_GRAYPOINT, !enable);
    Enable(IDC_RAW_ST_RGB, !enable);
}

// Takes the white balance from the controls in a fixed order: the Default box first, then the
// limits of a restricted picture, then the radio buttons. It reads the values in force beforehand,
// so that branches can return without a new development when nothing would change.
void CDlgRawDevelop::ApplyWhiteBalance()
{
    CancelGrayPoint();
    const int s = SliderPos(IDC_RAW_SLD_STEP);
    int mode = 0, step = 0;
    double ratio1 = 0.0, ratio2 = 0.0, temperature = 0.0;
    (void)Develop().GetWhiteBalance(&mode, &ratio1, &ratio2, &temperature, &step);
    const int picked = raw_fields::GreyFlag(m_EditData);

    if (Checked(IDC_RAW_CHK_WB_DEFAULT)) {
        static const int kOff[] = {IDC_RAW_RD_WB_PRESET,  IDC_RAW_RD_WB_GRAY, IDC_RAW_CMB_WB_PRESET,
                                   IDC_RAW_ST_STEP_LABEL, IDC_RAW_SLD_STEP,   IDC_RAW_ST_STEP_VALUE,
                                   IDC_RAW_BTN_GRAYPOINT, IDC_RAW_ST_RGB};
        for (int id : kOff)
            Enable(id, false);
        // With no grey point picked and the picture's own temperature and step already in force, a
        // reset would develop the same preview again.
        if (!picked && m_DefaultData.GetDefaultRawWhiteTemperature() == static_cast<long>(temperature) &&
            m_DefaultData.GetDefaultRawWhiteStep() == step)
            return;
        (void)Develop().ResetWhiteBalance();
        RedevelopPreview();
        return;
    }
    // A restricted picture keeps the grey point as its only choice beside Default, so the preset
    // controls go off and both the radio button and m_nWhiteBalance are moved to it.
    if (m_nRestricted) {
        static const int kOff[] = {IDC_RAW_CMB_WB_PRESET, IDC_RAW_ST_STEP_LABEL, IDC_RAW_SLD_STEP,
                                   IDC_RAW_ST_STEP_VALUE, IDC_RAW_RD_WB_PRESET};
        for (int id : kOff)
            Enable(id, false);
        Enable(IDC_RAW_RD_WB_GRAY, true);
        Enable(IDC_RAW_BTN_GRAYPOINT, true);
        Enable(IDC_RAW_ST_RGB, true);
        CheckRadioButton(IDC_RAW_RD_WB_PRESET, IDC_RAW_RD_WB_GRAY, IDC_RAW_RD_WB_GRAY);
        m_nWhiteBalance = 1;
        // The grey ratios in the record are already the gains in force, so there is nothing to
        // develop.
        if (mode == 0 && step == 0 && ratio1 == raw_fields::GreyRatio1(m_EditData) &&
            ratio2 == raw_fields::GreyRatio2(m_EditData) && temperature == 0.0)
            return;
        // Until a point has been picked there are no gains to apply, and the preview stays as it
        // is.
        if (picked) {
            (void)Develop().SetWhiteBalanceGains(raw_fields::GreyRatio1(m_EditData),
                                                 raw_fields::GreyRatio2(m_EditData));
            RedevelopPreview();
        }
        return;
    }
    Enable(IDC_RAW_RD_WB_PRESET, true);
    Enable(IDC_RAW_RD_WB_GRAY, true);
    ReadRadios();
    if (m_nWhiteBalance == 0) {
        EnableWhiteBalancePreset(true);
        // List entry 5 gives 4300 K; with the step slider at -2 the parameters get 4300 and -2.
        const int kelvin = GetPresetKelvin(
            static_cast<int>(SendDlgItemMessage(IDC_RAW_CMB_WB_PRESET, CB_GETCURSEL, 0, 0)));
        // Mode 11 marks a white balance set by temperature. It has to be compared as well, since
        // equal numbers in another mode are a different setting.
        if (kelvin == temperature && s == step && mode == 11)
            return;
        (void)Develop().SetWhiteBalanceTemperature(static_cast<double>(kelvin), s);
        RedevelopPreview();
        return;
    }
    EnableWhiteBalancePreset(false);
    if (picked)
        (void)Develop().SetWhiteBalanceGains(raw_fields::GreyRatio1(m_EditData), raw_fields::GreyRatio2(m_EditData));
    RedevelopPreview();
}

void CDlgRawDevelop::OnChkWhiteBalanceDefault()
{
    ApplyWhiteBalance();
}

void CDlgRawDevelop::OnSelchangeWhiteBalancePreset()
{
    ApplyWhiteBalance();
}

void CDlgRawDevelop::OnRdWhiteBalancePreset()
{
    ReadRadios();
    ApplyWhiteBalance();
    EnableWhiteBalancePreset(true);
}

void CDlgRawDevelop::OnRdWhiteBalanceGray()
{
    // Only the controls switch: the white balance changes when a point is
    // picked.
    ReadRadios();
    EnableWhiteBalancePreset(false);
}

// ---------------------------------------------------------------------------
// Saturation

void CDlgRawDevelop::OnChkSaturationDefault()
{
    CancelGrayPoint();
    const BOOL checked = Checked(IDC_RAW_CHK_SAT_DEFAULT);
    // The box is also stored in the record, because SyncControls ticks it from this flag and not
    // from the saturation code.
    raw_fields::SaturationDefault(m_EditData) = checked ? 1 : 0;
    static const int kGroup[] = {IDC_RAW_RD_SAT_LEVEL, IDC_RAW_RD_SAT_PRESET, IDC_RAW_SLD_SAT, IDC_RAW_ST_SAT_VALUE,
                                 IDC_RAW_CMB_SAT_PRESET};
    if (checked) {
        (void)Develop().SetSaturation(0);
        for (int id : kGroup)
            Enable(id, false);
        RedevelopPreview();
        return;
    }
    // The whole group is turned on first; ApplySaturationMode then turns off the half that the
    // radio buttons do not select.
    for (int id : kGroup)
        Enable(id, true);
    ApplySaturationMode();
}

void CDlgRawDevelop::ApplySaturationMode()
{
    CancelGrayPoint();
    ReadRadios();
    // Saturation is one code: 0 is the picture's own, 10 to 16 are slider levels and 20 to 23 are
    // list presets. Slider position 2 gives 12 and list entry 3 gives 23. The value -1 means the
    // control holds nothing usable, and the parameters keep their code.
    int value = -1;
    if (m_nSaturation == 0) {
        Enable(IDC_RAW_SLD_SAT, true);
        Enable(IDC_RAW_ST_SAT_VALUE, true);
        Enable(IDC_RAW_CMB_SAT_PRESET, false);
        const int position = SliderPos(IDC_RAW_SLD_SAT);
        if (position >= 0 && position <= 6)
            value = 10 + position;
    } else {
        Enable(IDC_RAW_SLD_SAT, false);
        Enable(IDC_RAW_ST_SAT_VALUE, false);
        Enable(IDC_RAW_CMB_SAT_PRESET, true);
        const int selection = static_cast<int>(SendDlgItemMessage(IDC_RAW_CMB_SAT_PRESET, CB_GETCURSEL, 0, 0));
        if (selection >= 0 && selection <= 3)
            value = 20 + selection;
    }
    if (value >= 0)
        (void)Develop().SetSaturation(value);
    RedevelopPreview();
}

void CDlgRawDevelop::ApplySaturation()
{
    CancelGrayPoint();
    const int position = SliderPos(IDC_RAW_SLD_SAT);
    if (position >= 0 && position <= 6)
        (void)Develop().SetSaturation(10 + position);
    // The slider's position is kept in the record beside the code held by the parameters.
    raw_fields::SaturationPosition(m_EditData) = position;
    RedevelopPreview();
}

void CDlgRawDevelop::OnSelchangeSaturationPreset()
{
    CancelGrayPoint();
    const int selection = static_cast<int>(SendDlgItemMessage(IDC_RAW_CMB_SAT_PRESET, CB_GETCURSEL, 0, 0));
    // With no selection the list gives -1, and the code in force is kept.
    if (selection >= 0 && selection <= 3)
        (void)Develop().SetSaturation(20 + selection);
    RedevelopPreview();
}

// ---------------------------------------------------------------------------
// Contrast and sharpness

void CDlgRawDevelop::ApplyContrast()
{
    CancelGrayPoint();
    const int a = SliderPos(IDC_RAW_SLD_CONTRAST);
    int mode = 0, value = 0;
    (void)Develop().GetContrast(&mode, &value);
    const int picture = static_cast<int>(m_DefaultData.GetDefaultContrast());
    if (Checked(IDC_RAW_CHK_CONTRAST_DEFAULT)) {
        Enable(IDC_RAW_SLD_CONTRAST, false);
        Enable(IDC_RAW_ST_CONTRAST_VALUE, false);
        // The slider already stands at the picture's own contrast, so the effective setting is the
        // same and the costly development is skipped.
        if (a == picture)
            return;
        (void)Develop().SetContrast(0, static_cast<int>(m_EditData.GetDefaultContrast()));
    } else {
        Enable(IDC_RAW_SLD_CONTRAST, true);
        Enable(IDC_RAW_ST_CONTRAST_VALUE, true);
        // Mode 1 is an explicit value and mode 0 the picture's own. With an own contrast of 2,
        // unticking the box with the slider at 2 changes nothing, while the slider at 1 goes on to
        // SetContrast(1, 1).
        if ((mode == 1 && a == value) || (mode == 0 && a == picture))
            return;
        (void)Develop().SetContrast(1, a);
    }
    raw_fields::ContrastValue(m_EditData) = a;
    RedevelopPreview();
}

// Follows the same scheme as ApplyContrast, with mode 0 for the picture's own value and 1 for an
// explicit one; a change to the comparison in one probably belongs in the other.
void CDlgRawDevelop::ApplySharpness()
{
    CancelGrayPoint();
    const int a = SliderPos(IDC_RAW_SLD_SHARP);
    int mode = 0, value = 0;
    (void)Develop().GetSharpness(&mode, &value);
    const int picture = static_cast<int>(m_DefaultData.GetDefaultSharp());
    if (Checked(IDC_RAW_CHK_SHARP_DEFAULT)) {
        Enable(IDC_RAW_SLD_SHARP, false);
        Enable(IDC_RAW_ST_SHARP_VALUE, false);
        if (a == picture)
            return;
        (void)Develop().SetSharpness(0, picture);
    } else {
        Enable(IDC_RAW_SLD_SHARP, true);
        Enable(IDC_RAW_ST_SHARP_VALUE, true);
        if ((mode == 1 && a == value) || (mode == 0 && a == picture))
            return;
        (void)Develop().SetSharpness(1, a);
    }
    RedevelopPreview();
}

// ---------------------------------------------------------------------------
// Colour space, noise cancel, engine

void CDlgRawDevelop::OnChkColorSpaceDefault()
{
    const BOOL checked = Checked(IDC_RAW_CHK_COLORSPACE_DEFAULT);
    Enable(IDC_RAW_CMB_COLORSPACE, !checked);
    // The flag has to follow the box, since SyncControls restores the box from it when it fills
    // the controls again.
    raw_fields::ColorSpaceDefault(m_EditData) = checked ? 1 : 0;
    ApplyColorSpace();
}

void CDlgRawDevelop::ApplyColorSpace()
{
    CancelGrayPoint();
    int current = 0;
    (void)Develop().GetColorSpace(&current);
    const int picture = static_cast<int>(m_DefaultData.GetDefaultColorSpace());
    if (Checked(IDC_RAW_CHK_COLORSPACE_DEFAULT)) {
        Enable(IDC_RAW_CMB_COLORSPACE, false);
        // Code 3 stands for the picture's own colour space. An explicit code equal to that space
        // gives the same result, so neither case develops again.
        if (current == 3 || current == picture)
            return;
        (void)Develop().SetColorSpace(3);
        RedevelopPreview();
        return;
    }
    Enable(IDC_RAW_CMB_COLORSPACE, true);
    const int e = static_cast<int>(SendDlgItemMessage(IDC_RAW_CMB_COLORSPACE, CB_GETCURSEL, 0, 0));
    // The own setting is resolved to the real space before comparing. If the picture's space is 1,
    // choosing entry 1 does nothing and choosing entry 2 develops again.
    if (current == 3)
        current = picture;
    if (e == current)
        return;
    (void)Develop().SetColorSpace(e >= 0 && e <= 2 ? e : 3);
    RedevelopPreview();
}

void CDlgRawDevelop::OnChkNoiseDefault()
{
    const BOOL checked = Checked(IDC_RAW_CHK_NOISE_DEFAULT);
    Enable(IDC_RAW_RD_NOISE_ON, !checked);
    Enable(IDC_RAW_RD_NOISE_OFF, !checked);
    ApplyNoiseCancel();
}

void CDlgRawDevelop::OnRdNoise()
{
    ReadRadios();
    ApplyNoiseCancel();
}

void CDlgRawDevelop::ApplyNoiseCancel()
{
    CancelGrayPoint();
    int c = 0;
    (void)Develop().GetNoiseReduction(&c);
    ReadRadios();
    // The radio value and the parameter code differ: 0 in the parameters is the picture's own
    // setting, so radio value 0 is stored as 2 and radio value 1 as 1.
    const int r = m_nNoiseCancel;
    const int p = m_DefaultData.GetDefaultNoiseCancel();
    if (Checked(IDC_RAW_CHK_NOISE_DEFAULT)) {
        Enable(IDC_RAW_RD_NOISE_ON, false);
        Enable(IDC_RAW_RD_NOISE_OFF, false);
        // Either the explicit choice matches the picture's own, or the own setting is already in
        // force; in both cases the result would be the same.
        if (p == r || c == 0)
            return;
        (void)Develop().SetNoiseReduction(0);
        RedevelopPreview();
        return;
    }
    Enable(IDC_RAW_RD_NOISE_ON, true);
    Enable(IDC_RAW_RD_NOISE_OFF, true);
    if (c == 0 && p == r) {
        // The picture's own setting made explicit: the picture does not change.
        (void)Develop().SetNoiseReduction(r == 0 ? 2 : 1);
        return;
    }
    // The selected radio button already matches the stored code, so a repeated click costs no
    // development.
    if ((r == 0 && c == 2) || (r == 1 && c == 1))
        return;
    (void)Develop().SetNoiseReduction(r == 0 ? 2 : 1);
    RedevelopPreview();
}

void CDlgRawDevelop::ApplyDevelopEngine()
{
    CancelGrayPoint();
    ReadRadios();
    // Radio value 0 selects engine 1 and radio value 1 selects engine 2.
    SetDevelopEngine(m_nDevelopEngine == 1 ? 2 : 1);
    RedevelopPreview();
}

// Writes the engine to both the development parameters and the record. Change it through here, or
// the two can disagree.
void CDlgRawDevelop::SetDevelopEngine(int engine)
{
    (void)Develop().SetOutputMode(engine);
    raw_fields::DevelopEngine(m_EditData) = engine;
}

// ---------------------------------------------------------------------------
// Loading a picture

void CDlgRawDevelop::EnableAllSettings(bool enable)
{
    // The exposure, noise, white balance Default and grey point controls are not in this list, so
    // they stay as they are for a restricted picture.
    static const int kSettings[] = {
        IDC_RAW_CHK_SAT_DEFAULT,
        IDC_RAW_RD_SAT_LEVEL,
        IDC_RAW_RD_SAT_PRESET,
        IDC_RAW_SLD_SAT,
        IDC_RAW_ST_SAT_VALUE,
        IDC_RAW_CMB_SAT_PRESET,
        IDC_RAW_CHK_CONTRAST_DEFAULT,
        IDC_RAW_SLD_CONTRAST,
        IDC_RAW_ST_CONTRAST_VALUE,
        IDC_RAW_CHK_SHARP_DEFAULT,
        IDC_RAW_SLD_SHARP,
        IDC_RAW_ST_SHARP_VALUE,
        IDC_RAW_CHK_COLORSPACE_DEFAULT,
        IDC_RAW_CMB_COLORSPACE,
        IDC_RAW_RD_WB_PRESET,
        IDC_RAW_CMB_WB_PRESET,
        IDC_RAW_ST_STEP_LABEL,
        IDC_RAW_SLD_STEP,
        IDC_RAW_ST_STEP_VALUE,
    };
    for (int id : kSettings)
        Enable(id, enable);
    // The radio button and m_nWhiteBalance move together, since ApplyWhiteBalance must not find a
    // preset selected when the preset controls are off.
    if (!enable) {
        CheckRadioButton(IDC_RAW_RD_WB_PRESET, IDC_RAW_RD_WB_GRAY, IDC_RAW_RD_WB_GRAY);
        m_nWhiteBalance = 1;
    }
}

// Brings the controls into line with the parameters and the record. It changes no development
// parameter, and ticking a box from code sends no click, so the handlers stay quiet and nothing is
// developed.
void CDlgRawDevelop::SyncControls()
{
    const bool on = !m_nRestricted;
    static const int kGroups[] = {IDC_RAW_CHK_SAT_DEFAULT,
                                  IDC_RAW_RD_SAT_LEVEL,
                                  IDC_RAW_RD_SAT_PRESET,
                                  IDC_RAW_SLD_SAT,
                                  IDC_RAW_ST_SAT_VALUE,
                                  IDC_RAW_CMB_SAT_PRESET,
                                  IDC_RAW_CHK_CONTRAST_DEFAULT,
                                  IDC_RAW_SLD_CONTRAST,
                                  IDC_RAW_ST_CONTRAST_VALUE,
                                  IDC_RAW_CHK_SHARP_DEFAULT,
                                  IDC_RAW_SLD_SHARP,
                                  IDC_RAW_ST_SHARP_VALUE,
                                  IDC_RAW_CHK_COLORSPACE_DEFAULT,
                                  IDC_RAW_CMB_COLORSPACE,
                                  IDC_RAW_RD_WB_PRESET,
                                  IDC_RAW_CMB_WB_PRESET,
                                  IDC_RAW_ST_STEP_LABEL,
                                  IDC_RAW_SLD_STEP,
                                  IDC_RAW_ST_STEP_VALUE};
    // The groups are first set by the restriction alone, because an earlier picture may have left
    // some of them off. The sections below then turn off what the current settings do not use.
    for (int id : kGroups)
        Enable(id, on);

    int mode = 0, value = 0;
    (void)Develop().GetContrast(&mode, &value);
    // Mode 0 means the picture's own value, so the box is ticked and the slider and its readout go
    // off. Sharpness reuses the same two variables.
    CheckDlgButton(IDC_RAW_CHK_CONTRAST_DEFAULT, mode == 0 ? BST_CHECKED : BST_UNCHECKED);
    if (mode == 0) {
        Enable(IDC_RAW_SLD_CONTRAST, false);
        Enable(IDC_RAW_ST_CONTRAST_VALUE, false);
    }
    (void)Develop().GetSharpness(&mode, &value);
    CheckDlgButton(IDC_RAW_CHK_SHARP_DEFAULT, mode == 0 ? BST_CHECKED : BST_UNCHECKED);
    if (mode == 0) {
        Enable(IDC_RAW_SLD_SHARP, false);
        Enable(IDC_RAW_ST_SHARP_VALUE, false);
    }
    int noise = 0;
    (void)Develop().GetNoiseReduction(&noise);
    CheckDlgButton(IDC_RAW_CHK_NOISE_DEFAULT, noise == 0 ? BST_CHECKED : BST_UNCHECKED);
    Enable(IDC_RAW_RD_NOISE_ON, noise != 0);
    Enable(IDC_RAW_RD_NOISE_OFF, noise != 0);

    int space = 0;
    (void)Develop().GetColorSpace(&space);
    const int spaceDefault = raw_fields::ColorSpaceDefault(m_EditData);
    CheckDlgButton(IDC_RAW_CHK_COLORSPACE_DEFAULT, spaceDefault ? BST_CHECKED : BST_UNCHECKED);
    // Either mark is enough to turn the list off, the code 3 in the parameters or the flag in the
    // record, while the box follows the flag alone.
    if (space == 3 || spaceDefault)
        Enable(IDC_RAW_CMB_COLORSPACE, false);

    int saturation = 0;
    (void)Develop().GetSaturation(&saturation);
    CheckDlgButton(IDC_RAW_CHK_SAT_DEFAULT, raw_fields::SaturationDefault(m_EditData) ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(IDC_RAW_RD_SAT_LEVEL, IDC_RAW_RD_SAT_PRESET,
                     saturation >= 20 ? IDC_RAW_RD_SAT_PRESET : IDC_RAW_RD_SAT_LEVEL);
    // Codes from 20 up are list presets and lower ones are slider levels. The member is set with
    // the radio buttons so that both name the same half.
    m_nSaturation = saturation >= 20 ? 1 : 0;
    if (saturation == 0) {
        static const int kOff[] = {IDC_RAW_RD_SAT_LEVEL, IDC_RAW_RD_SAT_PRESET, IDC_RAW_SLD_SAT, IDC_RAW_ST_SAT_VALUE,
                                   IDC_RAW_CMB_SAT_PRESET};
        for (int id : kOff)
            Enable(id, false);
    } else if (saturation >= 20) {
        Enable(IDC_RAW_SLD_SAT, false);
        Enable(IDC_RAW_ST_SAT_VALUE, false);
    } else {
        Enable(IDC_RAW_CMB_SAT_PRESET, false);
    }

    int wbMode = 0, step = 0;
    double r1 = 0.0, r2 = 0.0, temperature = 0.0;
    (void)Develop().GetWhiteBalance(&wbMode, &r1, &r2, &temperature, &step);
    // Mode 0 is the picture's own white balance, 11 a temperature from the preset list, and any
    // other mode is treated as a grey point.
    CheckDlgButton(IDC_RAW_CHK_WB_DEFAULT, wbMode == 0 ? BST_CHECKED : BST_UNCHECKED);
    if (wbMode == 0) {
        static const int kOff[] = {IDC_RAW_RD_WB_PRESET,  IDC_RAW_RD_WB_GRAY, IDC_RAW_CMB_WB_PRESET,
                                   IDC_RAW_ST_STEP_LABEL, IDC_RAW_SLD_STEP,   IDC_RAW_ST_STEP_VALUE};
        for (int id : kOff)
            Enable(id, false);
        Enable(IDC_RAW_BTN_GRAYPOINT, false);
    } else if (wbMode == 11) {
        static const int kOnIds[] = {IDC_RAW_CMB_WB_PRESET, IDC_RAW_ST_STEP_LABEL, IDC_RAW_SLD_STEP,
                                     IDC_RAW_ST_STEP_VALUE};
        // Uses the restriction again rather than plain true, or a restricted picture would get its
        // preset controls back.
        for (int id : kOnIds)
            Enable(id, on);
        Enable(IDC_RAW_BTN_GRAYPOINT, false);
    } else {
        Enable(IDC_RAW_CMB_WB_PRESET, false);
        Enable(IDC_RAW_ST_STEP_LABEL, false);
        Enable(IDC_RAW_SLD_STEP, false);
        Enable(IDC_RAW_ST_STEP_VALUE, true);
        Enable(IDC_RAW_ST_PICTURE_WB, true);
        Enable(IDC_RAW_BTN_GRAYPOINT, true);
    }
    // Must come last: the white balance section can turn the step value on regardless of the
    // restriction, and this call turns it off again.
    if (m_nRestricted)
        EnableAllSettings(false);
}

void CDlgRawDevelop::SetDefaultLabels()
{
    using namespace cdlg_raw_develop_settings;
    const CString byDefault = Text(20017);
    const CString stepUnit = Text(20187);
    const long t = m_DefaultData.GetDefaultRawWhiteTemperature();
    const long s = m_DefaultData.GetDefaultRawWhiteStep();
    CString wb;
    // Three cases: temperature 0 means the white balance has a name instead of a number, -1 leaves
    // the label empty, and other values are shown in kelvin.
    if (t == 0) {
        // The picture's own white balance by name, as the property texts show
        // it; the label keeps its blanks when there is no step.
        wb = CBCT_Calc::GetRawWhiteBalanceString(&m_DefaultData, 0, s);
        if (s == 0)
            wb += "   ";
    } else if (t != -1) {
        // A plus sign is written out only here, as a negative step brings its own sign. 5300 with
        // step 2 reads "5300 K    +2" followed by the unit, and with step -1 "5300 K    -1".
        if (s > 0)
            wb.Format("%ld K    +%ld %s", t, s, static_cast<const char*>(stepUnit));
        else if (s < 0)
            wb.Format("%ld K    %ld %s", t, s, static_cast<const char*>(stepUnit));
        else
            wb.Format("%ld K    ", t);
    }
    SetDlgItemText(IDC_RAW_ST_PICTURE_WB, wb);

    CString text;
    const long saturation = m_DefaultData.GetDefaultSaturation();
    // Levels are shown from 0 and presets from 1: code 12 gives level 2 (12 - 10) and code 21
    // gives preset 2 (21 - 19). Any other code shows the default text alone.
    if (saturation >= 10 && saturation <= 14)
        text.Format("%s (%s%ld)", static_cast<const char*>(byDefault), static_cast<const char*>(Text(20229)),
                    saturation - 10);
    else if (saturation >= 20 && saturation <= 23)
        text.Format("%s (%s%ld)", static_cast<const char*>(byDefault), static_cast<const char*>(Text(20230)),
                    saturation - 19);
    else
        text.Format("%s", static_cast<const char*>(byDefault));
    SetDlgItemText(IDC_RAW_CHK_SAT_DEFAULT, text);

    const long contrast = m_DefaultData.GetDefaultContrast();
    // Only positive values get a plus sign: 2 reads "(+2)", 0 reads "(0)" and -1 reads "(-1)".
    // Sharpness below uses the same test.
    text.Format(contrast < 1 ? "%s (%ld)" : "%s (+%ld)", static_cast<const char*>(byDefault), contrast);
    SetDlgItemText(IDC_RAW_CHK_CONTRAST_DEFAULT, text);
    const long sharp = m_DefaultData.GetDefaultSharp();
    text.Format(sharp < 1 ? "%s (%ld)" : "%s (+%ld)", static_cast<const char*>(byDefault), sharp);
    SetDlgItemText(IDC_RAW_CHK_SHARP_DEFAULT, text);

    text.Format("%s (%s)", static_cast<const char*>(byDefault),
                static_cast<const char*>(Text(m_DefaultData.GetDefaultNoiseCancel() == 0 ? 20237 : 20236)));
    SetDlgItemText(IDC_RAW_CHK_NOISE_DEFAULT, text);

    const long space = m_DefaultData.GetDefaultColorSpace();
    // The three names have consecutive text numbers, so space 1 loads text 20042. A value outside
    // 0 to 2 gives an empty name, and the label then ends in "()".
    const CString spaceName = space >= 0 && space <= 2 ? Text(static_cast<UINT>(20041 + space)) : CString();
    text.Format("%s (%s)", static_cast<const char*>(byDefault), static_cast<const char*>(spaceName));
    SetDlgItemText(IDC_RAW_CHK_COLORSPACE_DEFAULT, text);
}
