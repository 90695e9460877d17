#include "CDlgAppFileMsgs.h"

#include "CBCT_ApplicationApp.h"
#include "DialogsRes.h"

BEGIN_MESSAGE_MAP(CDlgAppSameFileMsg, CDialog)
END_MESSAGE_MAP()

namespace {

// The choices' ids are not in ascending order: each is handled by itself.
const int kChoiceIds[3] = {IDC_RD_SAME_SKIP, IDC_RD_SAME_OVERWRITE, IDC_RD_SAME_RENAME};

}  // namespace

CDlgAppSameFileMsg::CDlgAppSameFileMsg(CWnd* parent)
    : CDialog(IDD_APP_SAME_FILE_MSG, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

INT_PTR CDlgAppSameFileMsg::DoModal()
{
    const int motion = m_pApp != nullptr ? m_pApp->GetKeyMotion() : 0;
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(motion);
    return result;
}

BOOL CDlgAppSameFileMsg::OnInitDialog()
{
    CDialog::OnInitDialog();
    InitString();
    InitPosition();
    m_nChoice = 0;
    for (int i = 0; i < 3; ++i)
        ::SendDlgItemMessageA(m_hWnd, kChoiceIds[i], BM_SETCHECK, i == 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_CHK_SAME_ALL, BM_SETCHECK, m_bApplyAll ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

// Only OK stores the answer; Esc and the close box leave choice 0 and the
// box as it was before the dialog opened.
void CDlgAppSameFileMsg::OnOK()
{
    for (int i = 0; i < 3; ++i) {
        if (::IsDlgButtonChecked(m_hWnd, kChoiceIds[i]) == BST_CHECKED)
            m_nChoice = i;
    }
    m_bApplyAll = ::IsDlgButtonChecked(m_hWnd, IDC_CHK_SAME_ALL) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}

void CDlgAppSameFileMsg::InitString()
{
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
    RECT units = {13, 13, 0, 0};
    ::MapDialogRect(m_hWnd, &units);
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    const int ids[4] = {kChoiceIds[0], kChoiceIds[1], kChoiceIds[2], IDC_CHK_SAME_ALL};
    for (int i = 0; i < 4; ++i) {
        HWND item = ::GetDlgItem(m_hWnd, ids[i]);
        char text[512] = "";
        ::GetWindowTextA(item, text, sizeof text);
        SIZE extent = {0, 0};
        ::GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
        RECT r;
        ::GetWindowRect(item, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        int height = units.top;
        if (i < 2 && extent.cy > height)
            height = extent.cy;
        ::MoveWindow(item, r.left, r.top, extent.cx + units.left, height, FALSE);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
}
