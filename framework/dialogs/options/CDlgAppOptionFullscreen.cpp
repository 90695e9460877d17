// The full-screen page: background colour and margin, automatic rotation,
// the slide-show interval and loop, and the monitor of the view.
#include "CDlgAppOption.h"

#include "CBCT_ApplicationApp.h"
#include "CDlgAppFullscreen.h"
#include "DialogsRes.h"

#include <commctrl.h>

#include <cstdlib>

namespace {
namespace cdlg_app_option_fullscreen {

int g_monitorCount = 0;  // test seam; 0: the system's

// The buttons whose size follows their text; group boxes, static labels and edits are not in the
// list and keep their size.
const int kFitIds[] = {
    IDC_RD_BLACK,    IDC_RD_GLAY,     IDC_RD_WHITE,     IDC_CHK_OPT_MARGIN,       IDC_CHK_OPT_AUTOROTATE,
    IDC_RD_ROTATE_R, IDC_RD_ROTATE_L, IDC_CHK_OPT_LOOP, IDC_CHK_OPT_SELECTMONITOR};

CString FullscreenText(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

}  // namespace cdlg_app_option_fullscreen
}  // namespace

BEGIN_MESSAGE_MAP(CDlgAppOptionFullscreen, CDlgAppOptionPage)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_CHK_OPT_SELECTMONITOR, OnChkSelectMonitor)
ON_BN_CLICKED(IDC_CHK_OPT_AUTOROTATE, OnChkAutoRotate)
ON_BN_CLICKED(IDC_CHK_OPT_LOOP, OnChanged)
ON_BN_CLICKED(IDC_CHK_OPT_MARGIN, OnChanged)
ON_BN_CLICKED(IDC_RD_BLACK, OnChanged)
ON_BN_CLICKED(IDC_RD_ROTATE_L, OnChanged)
ON_BN_CLICKED(IDC_RD_GLAY, OnChanged)
ON_BN_CLICKED(IDC_RD_WHITE, OnChanged)
ON_BN_CLICKED(IDC_RD_ROTATE_R, OnChanged)
ON_EN_CHANGE(IDC_ED_OPT_MONITOR, OnChanged)
ON_EN_CHANGE(IDC_ED_OPT_INTERVAL, OnChangeInterval)
END_MESSAGE_MAP()

CDlgAppOptionFullscreen::CDlgAppOptionFullscreen() : CDlgAppOptionPage(IDD_APP_OPTION_FULLSCREEN) { }

// Takes effect the next time InitOptionData asks for the count, so it has to be set before the
// page is opened. Zero or a negative count goes back to the system's number.
void CDlgAppOptionFullscreen::SetMonitorCountForTest(int count)
{
    using namespace cdlg_app_option_fullscreen;
    g_monitorCount = count;
}

// The result is at least 1: GetSystemMetrics returns 0 on failure, and that becomes 1, so the
// up-down does not get a range ending below its start.
int CDlgAppOptionFullscreen::MonitorCount()
{
    using namespace cdlg_app_option_fullscreen;
    if (g_monitorCount > 0)
        return g_monitorCount;
    const int count = GetSystemMetrics(SM_CMONITORS);
    return count > 0 ? count : 1;
}

void CDlgAppOptionFullscreen::DoDataExchange(CDataExchange* dx)
{
    CDlgAppOptionPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_SPN_OPT_INTERVAL, m_spnInterval);
    DDX_Control(dx, IDC_SPN_OPT_MONITOR, m_spnMonitor);
    DDX_Control(dx, IDC_ED_OPT_INTERVAL, m_edInterval);
    // OnSize tests this control to learn whether the page is ready, so it should remain the last
    // one bound.
    DDX_Control(dx, IDC_ED_OPT_MONITOR, m_edMonitor);
}

BOOL CDlgAppOptionFullscreen::OnInitDialog()
{
    using namespace cdlg_app_option_fullscreen;
    // The base call runs DoDataExchange, which binds the up-downs and edits; using m_spnInterval
    // before it would act on a control without a window.
    CDlgAppOptionPage::OnInitDialog();
    SetDlgItemText(IDC_GRP_OPT_BACKGROUND, FullscreenText(20098));
    SetDlgItemText(IDC_RD_BLACK, FullscreenText(10167));
    SetDlgItemText(IDC_RD_GLAY, FullscreenText(10168));
    SetDlgItemText(IDC_RD_WHITE, FullscreenText(10169));
    SetDlgItemText(IDC_CHK_OPT_MARGIN, FullscreenText(10170));
    SetDlgItemText(IDC_GRP_OPT_ROTATE, FullscreenText(10171));
    SetDlgItemText(IDC_CHK_OPT_AUTOROTATE, FullscreenText(10172));
    // The texts set through Label are put into the common label format; the others are shown as
    // loaded.
    SetDlgItemText(IDC_ST_OPT_DIRECTION, Label(10236));
    SetDlgItemText(IDC_RD_ROTATE_R, FullscreenText(10524));
    SetDlgItemText(IDC_RD_ROTATE_L, FullscreenText(10525));
    SetDlgItemText(IDC_GRP_OPT_SLIDE, FullscreenText(10021));
    SetDlgItemText(IDC_ST_OPT_INTERVAL, Label(10175));
    SetDlgItemText(IDC_ST_OPT_SECONDS, FullscreenText(30078));
    SetDlgItemText(IDC_CHK_OPT_LOOP, FullscreenText(10176));
    SetDlgItemText(IDC_GRP_OPT_MONITOR, FullscreenText(10179));
    SetDlgItemText(IDC_CHK_OPT_SELECTMONITOR, FullscreenText(10177));
    SetDlgItemText(IDC_ST_OPT_MONITOR, FullscreenText(10178));
    // Runs after all the texts are set, because the sizes are measured from them.
    InitPosition();
    // The up-downs write their buddies' numbers themselves; the rewrite
    // flag keeps those writes from counting as the user's changes.
    m_bIntervalRewrite = TRUE;
    // The range has to be in place before InitOptionData sets the position, since the up-down
    // holds a position to its range: a stored interval of 90 shows as 60.
    m_spnInterval.SetRange32(1, 60);
    InitOptionData();
    // Cleared here as well as in OnChangeInterval, because the handler may not have run, for
    // instance when there is no application object. A flag left set would swallow the user's first
    // change.
    m_bIntervalRewrite = FALSE;
    // Both calls read the check boxes, so they follow InitOptionData, which sets them.
    ApplyMonitorChoice();
    ApplyRotateChoice();
    return TRUE;
}

void CDlgAppOptionFullscreen::InitOptionData()
{
    if (m_pApp == nullptr)
        return;
    const CBCT_OptionData& options = m_pApp->GetOptionData();
    const int background[3] = {IDC_RD_BLACK, IDC_RD_GLAY, IDC_RD_WHITE};
    // The colour is an index into the background array, 0 to 2, and SaveOptionData stores the same
    // numbers. A value outside that range, such as 7, selects the first button, so one of the
    // three is always checked.
    const int colour = options.m_nMarginColor >= 0 && options.m_nMarginColor <= 2 ? options.m_nMarginColor : 0;
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(background[i], i == colour ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHK_OPT_MARGIN, options.m_nDispMargin ? BST_CHECKED : BST_UNCHECKED);
    // Only 1 selects IDC_RD_ROTATE_L; every other value selects IDC_RD_ROTATE_R, which is saved as
    // 0.
    CheckDlgButton(IDC_RD_ROTATE_R, options.m_nAutoDirection == 1 ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(IDC_RD_ROTATE_L, options.m_nAutoDirection == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHK_OPT_AUTOROTATE, options.m_nAutoRotate ? BST_CHECKED : BST_UNCHECKED);
    m_spnInterval.SetPos32(options.m_nPlayInterval);
    CheckDlgButton(IDC_CHK_OPT_LOOP, options.m_nLoop ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_CHK_OPT_SELECTMONITOR, options.m_nSelectMonitor ? BST_CHECKED : BST_UNCHECKED);
    const int monitors = MonitorCount();
    if (monitors == 1) {
        GetDlgItem(IDC_CHK_OPT_SELECTMONITOR)->EnableWindow(FALSE);
        m_spnMonitor.SetRange32(1, 2);
    } else {
        // Numbers count from 1. With three monitors the range is 1..3, and a stored 5 is then held
        // at 3 by the SetPos32 below.
        m_spnMonitor.SetRange32(1, monitors);
    }
    m_spnMonitor.SetPos32(options.m_nMonitorNumber);
}

void CDlgAppOptionFullscreen::InitPosition()
{
    using namespace cdlg_app_option_fullscreen;
    FitToText(kFitIds, static_cast<int>(sizeof(kFitIds) / sizeof(kFitIds[0])));
}

void CDlgAppOptionFullscreen::OnSize(UINT type, int cx, int cy)
{
    CDlgAppOptionPage::OnSize(type, cx, cy);
    if (m_edMonitor.GetSafeHwnd() != nullptr)
        InitPosition();
}

// Makes the number controls follow the check box. It needs the box's final state, so it runs after
// loading and after each click.
void CDlgAppOptionFullscreen::ApplyMonitorChoice()
{
    const BOOL on = IsDlgButtonChecked(IDC_CHK_OPT_SELECTMONITOR) == BST_CHECKED;
    GetDlgItem(IDC_ST_OPT_MONITOR)->EnableWindow(on);
    m_spnMonitor.EnableWindow(on);
    m_edMonitor.EnableWindow(on);
}

// The direction has meaning only with automatic rotation, so its label and radio buttons are
// greyed without it; their checked state is kept.
void CDlgAppOptionFullscreen::ApplyRotateChoice()
{
    const BOOL on = IsDlgButtonChecked(IDC_CHK_OPT_AUTOROTATE) == BST_CHECKED;
    GetDlgItem(IDC_ST_OPT_DIRECTION)->EnableWindow(on);
    GetDlgItem(IDC_RD_ROTATE_R)->EnableWindow(on);
    GetDlgItem(IDC_RD_ROTATE_L)->EnableWindow(on);
}

void CDlgAppOptionFullscreen::OnChkSelectMonitor()
{
    ApplyMonitorChoice();
    OptionChanged();
}

void CDlgAppOptionFullscreen::OnChkAutoRotate()
{
    ApplyRotateChoice();
    OptionChanged();
}

void CDlgAppOptionFullscreen::OnChanged()
{
    OptionChanged();
}

// The typed interval: a number with extra characters (a leading zero) is
// written back plainly, and one outside 1..60 is handed to the up-down,
// which holds it at its range and writes its position into the edit.
void CDlgAppOptionFullscreen::OnChangeInterval()
{
    // The edit can report a change while the dialog is still being built, before both controls are
    // bound.
    if (m_spnInterval.GetSafeHwnd() == nullptr || m_edInterval.GetSafeHwnd() == nullptr)
        return;
    CString text;
    m_edInterval.GetWindowText(text);
    // atoi gives 0 for an empty edit or one without leading digits; 0 lies below the range, so the
    // up-down holds it at 1.
    const int number = atoi(text);
    CString formatted;
    formatted.Format("%d", number);
    // Here the up-down already agrees with the typed number, and only the spelling is left to
    // check. Equal lengths mean plain digits: the change is the user's and is reported, unless the
    // flag marks it as this handler's own write.
    if (number == m_spnInterval.GetPos32()) {
        if (formatted.GetLength() == text.GetLength()) {
            if (m_bIntervalRewrite)
                m_bIntervalRewrite = FALSE;
            else
                OptionChanged();
        } else {
            // With the position at 7 and "07" typed, the plain form has one character against two,
            // so "7" is written. That write sends EN_CHANGE and re-enters this method, which finds
            // equal lengths and clears the flag, so the flag must be set before the write.
            m_bIntervalRewrite = TRUE;
            m_edInterval.SetWindowText(formatted);
        }
        return;
    }
    // For a typed 75 the up-down goes to 60. Once 60 is in the edit, the notification from that
    // write finds number and position equal and ends in the branch above.
    m_spnInterval.SetPos32(number);
    // An up-down that kept its position may leave the edit as typed; the
    // edit then shows the position (its change runs this check again).
    CString now;
    m_edInterval.GetWindowText(now);
    if (now == text) {
        CString held;
        held.Format("%d", m_spnInterval.GetPos32());
        // Writing an equal text would only cause one more change notification.
        if (held != text)
            m_edInterval.SetWindowText(held);
    }
}

void CDlgAppOptionFullscreen::SaveOptionData()
{
    // A page without a window has nothing to read, and the stored options are kept.
    if (GetSafeHwnd() == nullptr || m_pApp == nullptr)
        return;
    CBCT_OptionData& options = m_pApp->GetOptionData();
    // Stays 0 when neither of the other two buttons is checked, matching the fallback in
    // InitOptionData.
    int background = 0;
    if (IsDlgButtonChecked(IDC_RD_GLAY) == BST_CHECKED)
        background = 1;
    else if (IsDlgButtonChecked(IDC_RD_WHITE) == BST_CHECKED)
        background = 2;
    const int direction = IsDlgButtonChecked(IDC_RD_ROTATE_L) == BST_CHECKED ? 1 : 0;
    options.m_nMarginColor = background;
    options.m_nDispMargin = IsDlgButtonChecked(IDC_CHK_OPT_MARGIN) == BST_CHECKED ? 1 : 0;
    // A full-screen view that is visible takes the new background and margin at once; otherwise
    // the values are only stored. Both are passed from the option data, so they have to be
    // assigned first.
    CDlgAppFullscreen* fullscreen = CDlgAppFullscreen::GetShown();
    if (fullscreen != nullptr && fullscreen->IsWindowVisible())
        fullscreen->ChangeBKMode(options.m_nMarginColor, options.m_nDispMargin);
    options.m_nAutoDirection = direction;
    options.m_nAutoRotate = IsDlgButtonChecked(IDC_CHK_OPT_AUTOROTATE) == BST_CHECKED ? 1 : 0;
    // Read from the up-down and not from the edit's text, so the stored interval stays within
    // 1..60.
    options.m_nPlayInterval = m_spnInterval.GetPos32();
    options.m_nLoop = IsDlgButtonChecked(IDC_CHK_OPT_LOOP) == BST_CHECKED ? 1 : 0;
    options.m_nSelectMonitor = IsDlgButtonChecked(IDC_CHK_OPT_SELECTMONITOR) == BST_CHECKED ? 1 : 0;
    // Stored even when the check box is off, so the number is still there when the box is checked
    // again; the rotation direction is kept the same way.
    options.m_nMonitorNumber = m_spnMonitor.GetPos32();
}
