#include "CDlgAppFileMsgs.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_DialogSetup.h"
#include "DialogsRes.h"

BEGIN_MESSAGE_MAP(CDlgAppSameFileMsg, CDialog)
END_MESSAGE_MAP()

namespace {
namespace cdlg_app_same_file_msg {

// The choices' ids are not in ascending order: each is handled by itself.
const int kChoiceIds[3] = {IDC_RD_SAME_SKIP, IDC_RD_SAME_OVERWRITE, IDC_RD_SAME_RENAME};

}  // namespace cdlg_app_same_file_msg
}  // namespace

CDlgAppSameFileMsg::CDlgAppSameFileMsg(CWnd* parent)
    : CDialog(IDD_APP_SAME_FILE_MSG, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

INT_PTR CDlgAppSameFileMsg::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

BOOL CDlgAppSameFileMsg::OnInitDialog()
{
    using namespace cdlg_app_same_file_msg;
    CDialog::OnInitDialog();
    InitString();
    InitPosition();
    m_nChoice = 0;
    CBCT_DialogSetup::SetChoice(m_hWnd, kChoiceIds, 3, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_CHK_SAME_ALL, BM_SETCHECK, m_bApplyAll ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// Only OK stores the answer; Esc and the close box leave choice 0 and the
// box as it was before the dialog opened.
void CDlgAppSameFileMsg::OnOK()
{
    using namespace cdlg_app_same_file_msg;
    m_nChoice = CBCT_DialogSetup::GetChoice(m_hWnd, kChoiceIds, 3, m_nChoice);
    m_bApplyAll = ::IsDlgButtonChecked(m_hWnd, IDC_CHK_SAME_ALL) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}

void CDlgAppSameFileMsg::InitString()
{
    using namespace cdlg_app_same_file_msg;
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10385));
    // The path goes in as an argument, never as the format itself.
    CString message;
    message.Format(CBCT_ApplicationApp::LoadStringData(40022), static_cast<const char*>(m_strFilePath));
    ::SetDlgItemTextA(m_hWnd, IDC_ST_SAME_MESSAGE, message);
    for (int i = 0; i < 3; ++i)
        ::SetDlgItemTextA(m_hWnd, kChoiceIds[i], CBCT_ApplicationApp::LoadStringData(10284 + i));
    ::SetDlgItemTextA(m_hWnd, IDC_CHK_SAME_ALL, CBCT_ApplicationApp::LoadStringData(10287));
}

// Each choice and the box keep their place and get their text's one-line
// width plus 13 dialog units; the first two choices the text's height but at
// least 13 units, the third and the box 13 units.
void CDlgAppSameFileMsg::InitPosition()
{
    using namespace cdlg_app_same_file_msg;
    const int ids[4] = {kChoiceIds[0], kChoiceIds[1], kChoiceIds[2], IDC_CHK_SAME_ALL};
    for (int i = 0; i < 4; ++i)
        CBCT_DialogSetup::FitToText(m_hWnd, ids[i],
                                    i < 2 ? CBCT_DialogSetup::kTextHeight : CBCT_DialogSetup::kUnitHeight);
}
