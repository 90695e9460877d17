// The colour-management page: the engine's colour-profile output, colour
// matching on the screen and on the printer.
#include "CDlgAppOption.h"

#include "CBCT_ApplicationApp.h"
#include "DialogsRes.h"
#include "OvkEExport.h"

// Shows three on/off settings as check boxes and copies them back on saving. OnInitDialog binds
// the controls through the base class, sets and fits their texts, then loads the states from the
// application's option data. A click only reports a change to the owning dialog; the option data
// and the engine are not touched until SaveOptionData runs.
BEGIN_MESSAGE_MAP(CDlgAppOptionColor, CDlgAppOptionPage)
ON_WM_SIZE()
ON_BN_CLICKED(IDC_CHK_COLOR_SPACE, OnChanged)
ON_BN_CLICKED(IDC_CHK_MONITOR, OnChanged)
ON_BN_CLICKED(IDC_CHK_PRINTER, OnChanged)
END_MESSAGE_MAP()

namespace {
namespace cdlg_app_option_color {

const int kCheckIds[] = {IDC_CHK_COLOR_SPACE, IDC_CHK_MONITOR, IDC_CHK_PRINTER};

}  // namespace cdlg_app_option_color
}  // namespace

CDlgAppOptionColor::CDlgAppOptionColor() : CDlgAppOptionPage(IDD_APP_OPTION_COLOR) { }

void CDlgAppOptionColor::DoDataExchange(CDataExchange* dx)
{
    CDlgAppOptionPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_CHK_COLOR_SPACE, m_chkColorSpace);
    DDX_Control(dx, IDC_CHK_MONITOR, m_chkMonitor);
    DDX_Control(dx, IDC_CHK_PRINTER, m_chkPrinter);
    DDX_Control(dx, IDC_GRP_PRINTER, m_grpPrinter);
    DDX_Control(dx, IDC_GRP_COLORSPACE, m_grpColorSpace);
    DDX_Control(dx, IDC_GRP_MONITOR_, m_grpMonitor);
}

BOOL CDlgAppOptionColor::OnInitDialog()
{
    using namespace cdlg_app_option_color;
    CDlgAppOptionPage::OnInitDialog();
    m_grpColorSpace.SetWindowText(CBCT_ApplicationApp::LoadStringData(20155));
    m_chkColorSpace.SetWindowText(CBCT_ApplicationApp::LoadStringData(20158));
    m_grpMonitor.SetWindowText(CBCT_ApplicationApp::LoadStringData(20159));
    m_chkMonitor.SetWindowText(CBCT_ApplicationApp::LoadStringData(20261));
    m_grpPrinter.SetWindowText(CBCT_ApplicationApp::LoadStringData(20161));
    m_chkPrinter.SetWindowText(CBCT_ApplicationApp::LoadStringData(20262));
    // Fitting measures the text each control holds, so it has to follow the SetWindowText calls.
    FitToText(kCheckIds, 3);
    InitOptionData();
    return TRUE;
}

void CDlgAppOptionColor::InitOptionData()
{
    if (m_pApp == nullptr)
        return;
    const CBCT_OptionData& options = m_pApp->GetOptionData();
    // Any nonzero value shows as checked and is saved as 1, so a stored 5 comes back as 1.
    m_chkColorSpace.SetCheck(options.m_nUseColorSpace ? BST_CHECKED : BST_UNCHECKED);
    m_chkMonitor.SetCheck(options.m_nMonitorProfile ? BST_CHECKED : BST_UNCHECKED);
    m_chkPrinter.SetCheck(options.m_nPrinterProfile ? BST_CHECKED : BST_UNCHECKED);
}

void CDlgAppOptionColor::OnSize(UINT type, int cx, int cy)
{
    using namespace cdlg_app_option_color;
    CDlgAppOptionPage::OnSize(type, cx, cy);
    // WM_SIZE can arrive while the dialog is being created, before DoDataExchange has bound the
    // check boxes; fitting waits until then.
    if (m_chkPrinter.GetSafeHwnd() != nullptr)
        FitToText(kCheckIds, 3);
}

void CDlgAppOptionColor::OnChanged()
{
    OptionChanged();
}

void CDlgAppOptionColor::SaveOptionData()
{
    // Without a window there are no check boxes to read, so the stored options stay as they are.
    if (GetSafeHwnd() == nullptr || m_pApp == nullptr)
        return;
    CBCT_OptionData& options = m_pApp->GetOptionData();
    options.m_nUseColorSpace = m_chkColorSpace.GetCheck() == BST_CHECKED ? 1 : 0;
    options.m_nMonitorProfile = m_chkMonitor.GetCheck() == BST_CHECKED ? 1 : 0;
    options.m_nPrinterProfile = m_chkPrinter.GetCheck() == BST_CHECKED ? 1 : 0;
    // The engine receives the colour-space flag, already reduced to 0 or 1; the monitor and
    // printer flags are just stored here.
    Tal_SetOutputICCMethod(options.m_nUseColorSpace);
}
