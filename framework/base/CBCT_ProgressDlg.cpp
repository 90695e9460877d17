/*
 * Shows the progress of a job and carries the user's Cancel back to the code running it. Type and
 * maxima must be set before the window is created, since OnInitDialog lays out and fills the
 * controls from them. While the job runs, DispatchOwnMessages lets a click reach OnCancel, which
 * only raises a flag if a window to tell is set. After EndDisp the same OnCancel posts the end
 * message and destroys the window, and the object with it.
 */
#include "CBCT_ProgressDlg.h"

#include "CBCT_ApplicationApp.h"

#include <vector>

BEGIN_MESSAGE_MAP(CBCT_ProgressDlg, CDialog)
ON_BN_CLICKED(IDC_BCT_PROGRESS_FOLDER, OnBtnFolder)
END_MESSAGE_MAP()

namespace {
namespace cbct_progress_dlg {

CString Text(UINT number)
{
    return CBCT_ApplicationApp::LoadStringData(number);
}

}  // namespace cbct_progress_dlg
}  // namespace

CBCT_ProgressDlg::CBCT_ProgressDlg(CWnd* parent)
    : CDialog(IDD_BCT_PROGRESS, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

void CBCT_ProgressDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, IDC_BCT_PROGRESS_MESSAGE, m_stMessage);
    DDX_Control(dx, IDC_BCT_PROGRESS_COUNT, m_stCount);
    DDX_Control(dx, IDC_BCT_PROGRESS_BAR, m_ctlProgress);
    DDX_Control(dx, IDC_BCT_PROGRESS_FOLDER, m_btnFolder);
}

BOOL CBCT_ProgressDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the control members; they have no window
    // before it.
    CDialog::OnInitDialog();
    m_btnFolder.ShowWindow(SW_HIDE);
    InitString();
    InitPosition();
    return TRUE;
}

void CBCT_ProgressDlg::InitString()
{
    using namespace cbct_progress_dlg;
    // The whole 32-bit range: a maximum cut to 16 bits would fill the bar
    // early and leave it full.
    m_ctlProgress.SetRange32(0, m_nProgressMax);
    m_ctlProgress.SetPos(0);
    // Rows are dialog types; the columns are the caption, the message and the folder button's
    // text, with 0 where no text is loaded.
    static const UINT kTexts[4][3] = {{10134, 10288, 10290}, {10041, 10291, 0}, {10134, 40055, 0}, {11002, 11003, 0}};
    if (m_nDlgType >= 0 && m_nDlgType <= 3) {
        SetWindowText(Text(kTexts[m_nDlgType][0]));
        m_stMessage.SetWindowText(Text(kTexts[m_nDlgType][1]));
        if (m_nDlgType == 0)
            m_btnFolder.SetWindowText(Text(kTexts[0][2]));
    }
    m_btnCancel.SetWindowText(Text(10014));
    SetCountPos(0);
}

void CBCT_ProgressDlg::InitPosition()
{
    if (m_nDlgType < 1 || m_nDlgType > 3)
        return;
    CRect client;
    GetClientRect(&client);
    CRect button;
    m_btnCancel.GetWindowRect(&button);
    ScreenToClient(&button);
    // The folder button stays hidden for these types, so Cancel is centred: a client width of 300
    // and a button of 80 give x = 110.
    int x = (client.Width() - button.Width()) / 2;
    m_btnCancel.MoveWindow(x, button.top, button.Width(), button.Height());
}

void CBCT_ProgressDlg::SetProgressPos(int pos)
{
    m_ctlProgress.SetPos(pos);
}

// For position 3 of 40, type 1 shows "3 / 40" followed by string 10292, while type 2 shows "3 %"
// and ignores the maximum.
void CBCT_ProgressDlg::SetCountPos(int pos)
{
    using namespace cbct_progress_dlg;
    CString text;
    if (m_nDlgType == 1)
        text.Format("%d / %d %s", pos, m_nCountMax, static_cast<const char*>(Text(10292)));
    else if (m_nDlgType == 2)
        text.Format("%d %%", pos);
    else
        text.Format("%d / %d", pos, m_nCountMax);
    m_stCount.SetWindowText(text);
}

void CBCT_ProgressDlg::PumpMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, m_hWnd, 0, 0, PM_REMOVE))
        ::DispatchMessageA(&msg);
}

void CBCT_ProgressDlg::DispatchOwnMessages()
{
    // A local copy of the handle, because a dispatched message may destroy the window and delete
    // this object; the loop below touches no member.
    HWND progress = m_hWnd;
    if (progress == nullptr)
        return;
    // The window may go while its messages run (Cancel after the end): the
    // list is taken first and the window checked before every message.
    std::vector<HWND> windows(1, progress);
    for (HWND child = ::GetWindow(progress, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        windows.push_back(child);
    MSG msg;
    for (HWND window : windows) {
        while (::IsWindow(progress) && ::PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
            // Keyboard handling such as Tab and Esc is done by IsDialogMessage; a message it has
            // processed must not be dispatched again.
            if (!::IsDialogMessageA(progress, &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
    }
}

void CBCT_ProgressDlg::EndDisp()
{
    using namespace cbct_progress_dlg;
    m_btnCancel.SetWindowText(Text(10503));
    // Must be set before OnCancel, which would otherwise only record a cancel request when a
    // window is to be told.
    m_bEnd = TRUE;
    if (m_nDlgType == 0) {
        m_btnFolder.ShowWindow(SW_SHOW);
        m_stMessage.SetWindowText(Text(10289));
        RedrawWindow();
        PumpMessages();
    } else if (m_nDlgType >= 1 && m_nDlgType <= 3) {
        // Destroys the window and deletes this object before returning, so for types 1 to 3 the
        // owner's pointer is dead after EndDisp.
        OnCancel();
    }
}

void CBCT_ProgressDlg::OnCancel()
{
    if (m_pParentWnd) {
        if (!m_bEnd) {
            m_bCancel = TRUE;
            return;
        }
        if (m_pParentWnd->GetSafeHwnd())
            m_pParentWnd->PostMessage(WM_BCT_PROGRESS_END, 0, 0);
    }
    // DestroyWindow replaces the base handler, whose EndDialog is meant for modal dialogs.
    DestroyWindow();
}

void CBCT_ProgressDlg::OnBtnFolder()
{
    if (m_pParentWnd && m_pParentWnd->GetSafeHwnd())
        m_pParentWnd->PostMessage(WM_BCT_PROGRESS_END, 1, 0);
    // After the end, the told window thus receives wParam 1 first and then 0.
    OnCancel();
}

void CBCT_ProgressDlg::PostNcDestroy()
{
    // A modeless dialog that owns itself.
    delete this;
}
