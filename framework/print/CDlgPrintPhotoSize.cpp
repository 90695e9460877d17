// The photo page's print size: units and their conversions, the two size
// fields with their spins, typed sizes committed by timer, Enter or lost
// focus, the spin arrows and the display rule that keeps the last shown
// value's finest digit, so that a click of one step never shows x.9 or x.1.
#include "CDlgPrintPages.h"

#include "CBCT_Calc.h"
#include "CDlgAppPrint.h"
#include "PrintRes.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
namespace cdlg_print_photo_size {

// The exact reciprocal of 25.4, so this and the 25.4 in PrintPixelsToSize undo each other apart
// from rounding.
constexpr double kInchPerMillimetre = 0.03937007874015748;
constexpr UINT_PTR kTimerHeight = 1;
constexpr UINT_PTR kTimerWidth = 2;

// Cuts a size down to what its field can show, so later comparisons and conversions use the number
// the user sees.
double ReadBack(const CString& text)
{
    return atof(text);
}

// One decimal of a fraction, as its "%.1f" text reads back.
double Round1(double x)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.1f", x);
    return atof(buffer);
}

// As Round1 with two decimals, for the hundredths digit that inch sizes show.
double Round2(double x)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.2f", x);
    return atof(buffer);
}

// Sums and differences of decimal fractions are rarely exact in binary, so equality needs a
// tolerance; 1e-6 is far below the finest shown digit, 0.01.
bool Same(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

}  // namespace cdlg_print_photo_size
}  // namespace

// Millimetres are rounded to the nearest pixel and inches are cut off. At 300 dpi, 104.0 mm is
// 1228.35 pixels, plus 0.5 and truncated 1228, and 4.00 inches is 1200.
int PrintSizeToPixels(double value, int unit, int resolution)
{
    using namespace cdlg_print_photo_size;
    // atof takes "inf", "nan" and negative numbers: none of them is a size.
    if (std::isnan(value) || value <= 0.0)
        return 0;
    double pixels = unit == kPrintUnitInch ? resolution * value : resolution * value * kInchPerMillimetre + 0.5;
    // Converting a double beyond the int range is undefined, so huge and infinite sizes stop at
    // INT_MAX, which callers then bring down to the spin's upper limit.
    if (!(pixels < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(pixels);
}

// The unrounded inverse of PrintSizeToPixels. Inches never fall below 0.01, the smallest value two
// decimals can show; millimetres have no such floor.
double PrintPixelsToSize(int pixels, int unit, int resolution)
{
    if (resolution <= 0)
        return 0.0;
    if (unit == kPrintUnitInch) {
        double inches = static_cast<double>(pixels) / resolution;
        return inches < 0.01 ? 0.01 : inches;
    }
    return pixels * 25.4 / resolution;
}

// Sets the precision the rest relies on: KeepStepFraction preserves the last digit printed here,
// hundredths for inches and tenths for millimetres.
CString FormatPrintSize(double value, int unit)
{
    CString text;
    text.Format(unit == kPrintUnitInch ? "%.2f" : "%.1f", value);
    return text;
}

double KeepStepFraction(double v, double last, int unit)
{
    using namespace cdlg_print_photo_size;
    const double fv = v - std::floor(v);
    const double fl = last - std::floor(last);
    if (unit == kPrintUnitInch) {
        // The hundredths part: the two-decimal text less the one-decimal text.
        const double hv = Round2(fv) - Round1(fv);
        const double hl = Round2(fl) - Round1(fl);
        if (!Same(hv, hl))
            v = v - hv + hl;
        return Round2(v);
    }
    const double tv = Round1(fv);
    const double tl = Round1(fl);
    if (!Same(tv, tl))
        v = v - tv + tl;
    return Round1(v);
}

// Pixels moved by one arrow click: a tenth of an inch or one millimetre. At 300 dpi these are 30
// and 12 (11.81 rounded). The integer division gives 0 below 10 dpi, one reason the step is raised
// to at least 1 where it is used.
int PrintUnitStep(int unit, int resolution)
{
    using namespace cdlg_print_photo_size;
    if (unit == kPrintUnitInch)
        return resolution / 10;
    return static_cast<int>(resolution * kInchPerMillimetre + 0.5);
}

// Before the window exists the record supplies the unit; afterwards the combo box does, and no
// selection counts as millimetres.
int CDlgPrintPhoto::Unit() const
{
    if (!GetSafeHwnd())
        return m_pRecord ? m_pRecord->m_nUnit : 0;
    int unit = static_cast<int>(SendDlgItemMessage(IDC_CMB_PRINT_UNIT, CB_GETCURSEL));
    return unit == kPrintUnitInch ? kPrintUnitInch : kPrintUnitMillimetre;
}

// Spin positions are printer pixels whatever unit is shown. The 32-bit messages are used because
// the older ones carry only 16 bits.
int CDlgPrintPhoto::Pos(int spin) const
{
    return static_cast<int>(SendDlgItemMessage(spin, UDM_GETPOS32, 0, 0));
}

void CDlgPrintPhoto::SetPos(int spin, int pos)
{
    SendDlgItemMessage(spin, UDM_SETPOS32, 0, pos);
}

void CDlgPrintPhoto::Range(int spin, int* low, int* high) const
{
    *low = 0;
    *high = 0;
    SendDlgItemMessage(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(low), reinterpret_cast<LPARAM>(high));
}

// Recomputes steps, limits and ratio for a new resolution and image size in pixels. The ranges
// must be in place before positions are set, because a spin confines a new position to its range.
void CDlgPrintPhoto::SetPrintSizeLimits(int width, int height, int resolution)
{
    if (!GetSafeHwnd() || resolution <= 0)
        return;
    m_nResolution = resolution;
    m_nInchStep = PrintUnitStep(kPrintUnitInch, resolution);
    m_nMillimetreStep = PrintUnitStep(kPrintUnitMillimetre, resolution);
    SIZE largest = {width, height};
    if (m_pPrintDlg)
        m_pPrintDlg->GetMaxPhotoSize(&largest);
    // Without margins the photo starts at the largest size. With the aspect box checked, the given
    // size is itself the limit, so both sides reach their ends together.
    if (m_pRecord && m_pRecord->m_nArrangeWithoutMargins) {
        width = largest.cx;
        height = largest.cy;
    } else if (Checked(IDC_CHK_PRINT_ASPECT)) {
        largest.cx = width;
        largest.cy = height;
    }
    // One step is the smallest size, and the upper limit is never below it, since a spin with its
    // limits reversed also reverses its arrows.
    const int step = std::max(Step(), 1);
    SendDlgItemMessage(IDC_SPN_PRINT_WIDTH, UDM_SETRANGE32, step, std::max<LONG>(largest.cx, step));
    SendDlgItemMessage(IDC_SPN_PRINT_HEIGHT, UDM_SETRANGE32, step, std::max<LONG>(largest.cy, step));
    if (width > 0)
        m_dSizeRatio = static_cast<double>(height) / width;
    const int w = Pos(IDC_SPN_PRINT_WIDTH);
    const int h = Pos(IDC_SPN_PRINT_HEIGHT);
    // With the size box checked, the current size stays if it fits within the new one on both
    // sides; otherwise the new size replaces it.
    if (Checked(IDC_CHK_PRINT_SIZE) && width >= w && height >= h) {
        ShowPrintSize(w, h);
        return;
    }
    SetPos(IDC_SPN_PRINT_WIDTH, width);
    SetPos(IDC_SPN_PRINT_HEIGHT, height);
    ShowPrintSize(width, height);
}

// Turns a pixel count into the text to show and records that value in last. The count is changed
// only when the digit rule or the range alters the value.
CString CDlgPrintPhoto::SideText(int* pixels, int spin, double* last)
{
    using namespace cdlg_print_photo_size;
    const int unit = Unit();
    // Rounding comes first so that the one-step test compares shown values: at 300 dpi, 1193
    // pixels is 101.007 mm, shown as 101.0, exactly one step from 100.0.
    double v = ReadBack(FormatPrintSize(PrintPixelsToSize(*pixels, unit, m_nResolution), unit));
    const double step = unit == kPrintUnitInch ? 0.1 : 1.0;
    // Nothing shown yet (opening, another unit): the value as it is.
    if (*last == 0.0 || Same(v, *last) || Same(std::fabs(v - *last), step)) {
        *last = v;
        return FormatPrintSize(v, unit);
    }
    v = KeepStepFraction(v, *last, unit);
    int low = 0, high = 0;
    Range(spin, &low, &high);
    int px = ToPrinterPixels(v);
    // Keeping the digit can push the size just past a limit; then the limit's own value is shown,
    // whatever its last digit.
    if (px < low || px > high) {
        px = px < low ? low : high;
        v = ReadBack(FormatPrintSize(PrintPixelsToSize(px, unit, m_nResolution), unit));
    }
    *pixels = px;
    *last = v;
    return FormatPrintSize(v, unit);
}

void CDlgPrintPhoto::ShowPrintSize(int width, int height)
{
    if (!GetSafeHwnd())
        return;
    CString w = SideText(&width, IDC_SPN_PRINT_WIDTH, &m_dLastWidth);
    CString h = SideText(&height, IDC_SPN_PRINT_HEIGHT, &m_dLastHeight);
    // Our own texts are no typing: their change notifications start no timer.
    m_bShowing = true;
    // The edit controls send their change notification before SetDlgItemText returns, so the flag
    // is needed only around these two calls.
    SetDlgItemText(IDC_ED_PRINT_WIDTH, w);
    SetDlgItemText(IDC_ED_PRINT_HEIGHT, h);
    m_bShowing = false;
    m_nPaper = Checked(IDC_RD_PRINT_PRECUT) ? 1 : 0;
    m_nDateFormat = Checked(IDC_RD_PRINT_DATE_TIME) ? 1 : 0;
    if (!m_pPrintDlg)
        return;
    // Precut paper is laid out without the typed size; otherwise the cells use the counts as
    // SideText may have adjusted them.
    if (m_nPaper == 1)
        m_pPrintDlg->UpdatePrintLayout(FALSE);
    else
        m_pPrintDlg->CalcPhotoCells(width, height);
}

void CDlgPrintPhoto::KillTimers()
{
    using namespace cdlg_print_photo_size;
    if (!GetSafeHwnd())
        return;
    KillTimer(kTimerHeight);
    KillTimer(kTimerWidth);
}

// Setting a running timer again restarts it, so the commit comes one second after the last
// keystroke, not after the first.
void CDlgPrintPhoto::OnChangeWidth()
{
    using namespace cdlg_print_photo_size;
    if (!m_bShowing && m_bInit)
        SetTimer(kTimerWidth, 1000);
}

void CDlgPrintPhoto::OnChangeHeight()
{
    using namespace cdlg_print_photo_size;
    if (!m_bShowing && m_bInit)
        SetTimer(kTimerHeight, 1000);
}

void CDlgPrintPhoto::OnKillFocusWidth()
{
    CommitWidth();
}

void CDlgPrintPhoto::OnKillFocusHeight()
{
    CommitHeight();
}

void CDlgPrintPhoto::OnTimer(UINT_PTR id)
{
    using namespace cdlg_print_photo_size;
    if (id == kTimerWidth)
        CommitWidth();
    else if (id == kTimerHeight)
        CommitHeight();
}

void CDlgPrintPhoto::CommitWidth()
{
    Commit(0);
}

void CDlgPrintPhoto::CommitHeight()
{
    Commit(1);
}

// which: 0 width, 1 height.
void CDlgPrintPhoto::Commit(int which)
{
    using namespace cdlg_print_photo_size;
    if (!GetSafeHwnd())
        return;
    // A window timer repeats until it is killed, so stopping it first gives one commit per pause,
    // and Enter or lost focus also cancels a pending one.
    KillTimer(which == 0 ? kTimerWidth : kTimerHeight);
    const int field = which == 0 ? IDC_ED_PRINT_WIDTH : IDC_ED_PRINT_HEIGHT;
    const int spin = which == 0 ? IDC_SPN_PRINT_WIDTH : IDC_SPN_PRINT_HEIGHT;
    double& last = which == 0 ? m_dLastWidth : m_dLastHeight;
    CString text;
    GetDlgItemText(field, text);
    const int unit = Unit();
    // Text without a leading number reads as 0 and so ends at the lower limit.
    const double typed = atof(text);
    // Only a finite number is reformatted; anything else goes to a limit.
    double v = std::isfinite(typed) ? ReadBack(FormatPrintSize(typed, unit)) : typed;
    int px = ToPrinterPixels(v);
    int low = 0, high = 0;
    Range(spin, &low, &high);
    const int other = Pos(which == 0 ? IDC_SPN_PRINT_HEIGHT : IDC_SPN_PRINT_WIDTH);
    if (px >= low && px <= high) {
        // An unchanged value stops here, so merely leaving the field causes no new layout and
        // keeps the no-margin setting.
        if (std::fabs(v - last) <= 0.0001)
            return;
        // Must be set before ApplySize: SideText then finds the typed value equal to last and
        // keeps its digit. Otherwise 57.3 typed after 100.0 would turn into 57.0.
        last = v;
        ApplySize(which, px, other, v);
        return;
    }
    px = px < low ? low : high;
    v = ReadBack(FormatPrintSize(PrintPixelsToSize(px, unit, m_nResolution), unit));
    m_bShowing = true;
    SetDlgItemText(field, FormatPrintSize(v, unit));
    m_bShowing = false;
    last = v;
    ApplySize(which, px, other, v);
}

void CDlgPrintPhoto::ApplySize(int which, int pixels, int other, double /*shown*/)
{
    int w = which == 0 ? pixels : other;
    int h = which == 0 ? other : pixels;
    // The other side follows from height over width: with a ratio of 0.75, a width of 1000 gives a
    // height of 750.
    if (Checked(IDC_CHK_PRINT_ASPECT) && m_dSizeRatio > 0.0) {
        if (which == 0)
            h = static_cast<int>(w * m_dSizeRatio);
        else
            w = static_cast<int>(h / m_dSizeRatio);
    }
    SetPos(IDC_SPN_PRINT_WIDTH, w);
    SetPos(IDC_SPN_PRINT_HEIGHT, h);
    // Read back because the spins may have confined the computed sizes to their ranges.
    w = Pos(IDC_SPN_PRINT_WIDTH);
    h = Pos(IDC_SPN_PRINT_HEIGHT);
    // A size chosen by hand ends the arrangement without margins; were the record's flag left set,
    // SetPrintSizeLimits would put the largest size back.
    SetChecked(IDC_CHK_PRINT_NO_MARGIN, false);
    if (m_pRecord)
        m_pRecord->m_nArrangeWithoutMargins = 0;
    if (m_pPrintDlg)
        m_pPrintDlg->CalcPhotoCells(w, h);
    ShowPrintSize(w, h);
}

void CDlgPrintPhoto::OnDeltaPosWidth(NMHDR* header, LRESULT* result)
{
    // The notification arrives before the spin moves, so iPos is the old position. A result of 0
    // lets the move happen, and the posted message does the real step afterwards.
    m_nSpinBefore = reinterpret_cast<NMUPDOWN*>(header)->iPos;
    *result = 0;
    PostMessage(WM_PRINT_SPIN_STEP, 1, 0);
}

void CDlgPrintPhoto::OnDeltaPosHeight(NMHDR* header, LRESULT* result)
{
    m_nSpinBefore = reinterpret_cast<NMUPDOWN*>(header)->iPos;
    *result = 0;
    PostMessage(WM_PRINT_SPIN_STEP, 1, 1);
}

LRESULT CDlgPrintPhoto::OnSpinStepMessage(WPARAM, LPARAM lParam)
{
    OnSpinStep(static_cast<int>(lParam), m_nSpinBefore);
    return 0;
}

void CDlgPrintPhoto::OnSpinStep(int which, int before)
{
    if (!GetSafeHwnd())
        return;
    const int s = std::max(Step(), 1);
    const int q = which == 0 ? IDC_SPN_PRINT_WIDTH : IDC_SPN_PRINT_HEIGHT;
    const int o = which == 0 ? IDC_SPN_PRINT_HEIGHT : IDC_SPN_PRINT_WIDTH;
    int qlow = 0, qhigh = 0, olow = 0, ohigh = 0;
    Range(q, &qlow, &qhigh);
    Range(o, &olow, &ohigh);
    const int qpos = Pos(q);
    const int opos = Pos(o);
    if ((qpos <= qlow && opos <= olow) || (qpos >= qhigh && opos >= ohigh))
        return;
    // The spin's own move gives only the direction; the distance is one unit step from the old
    // position. With a step of 12, a move from 1181 to 1182 becomes 1193.
    int a = qpos < before ? before - s : before + s;
    a = std::min(std::max(a, qlow), qhigh);
    int w = which == 0 ? a : opos;
    int h = which == 0 ? opos : a;
    if (Checked(IDC_CHK_PRINT_ASPECT) && m_dSizeRatio > 0.0) {
        if (which == 0)
            h = static_cast<int>(a * m_dSizeRatio);
        else
            w = static_cast<int>(a / m_dSizeRatio);
        SetPos(IDC_SPN_PRINT_WIDTH, w);
        SetPos(IDC_SPN_PRINT_HEIGHT, h);
    } else {
        SetPos(q, a);
    }
    w = Pos(IDC_SPN_PRINT_WIDTH);
    h = Pos(IDC_SPN_PRINT_HEIGHT);
    SetChecked(IDC_CHK_PRINT_NO_MARGIN, false);
    if (m_pRecord)
        m_pRecord->m_nArrangeWithoutMargins = 0;
    if (m_pPrintDlg)
        m_pPrintDlg->CalcPhotoCells(w, h);
    ShowPrintSize(w, h);
}

void CDlgPrintPhoto::OnSelchangeUnit()
{
    // The last values belong to the old unit. Zero makes SideText accept the new value as it is:
    // 1200 pixels at 300 dpi goes from 4.00 inches to 101.6 mm, not 101.0.
    m_dLastWidth = 0.0;
    m_dLastHeight = 0.0;
    if (m_pRecord)
        m_pRecord->m_nUnit = Unit();
    ShowPrintSize(Pos(IDC_SPN_PRINT_WIDTH), Pos(IDC_SPN_PRINT_HEIGHT));
}

void CDlgPrintPhoto::OnChkKeepAspect()
{
    const int w = Pos(IDC_SPN_PRINT_WIDTH);
    const int h = Pos(IDC_SPN_PRINT_HEIGHT);
    // The ratio is taken from the current size at every click of the box; a zero width keeps the
    // former one.
    if (w > 0)
        m_dSizeRatio = static_cast<double>(h) / w;
    if (m_pRecord)
        m_pRecord->m_nMaintainAspect = Checked(IDC_CHK_PRINT_ASPECT) ? 1 : 0;
    SIZE largest = {w, h};
    if (m_pPrintDlg)
        m_pPrintDlg->GetMaxPhotoSize(&largest);
    CSize upper(largest.cx, largest.cy);
    // With the ratio held, the limits come from fitting the current size's shape into the largest
    // area, not from that area itself.
    if (Checked(IDC_CHK_PRINT_ASPECT) && w > 0 && h > 0) {
        CRect fitted = CBCT_Calc::CalcFittingRect(CRect(0, 0, largest.cx, largest.cy), CRect(0, 0, w, h));
        upper = fitted.Size();
    }
    const int step = std::max(Step(), 1);
    SendDlgItemMessage(IDC_SPN_PRINT_WIDTH, UDM_SETRANGE32, step, std::max<LONG>(upper.cx, step));
    SendDlgItemMessage(IDC_SPN_PRINT_HEIGHT, UDM_SETRANGE32, step, std::max<LONG>(upper.cy, step));
}
