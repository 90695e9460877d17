#include "CDlgAppRotateMessage.h"

#include "CBCT_ApplicationApp.h"
#include "DialogsRes.h"

BEGIN_MESSAGE_MAP(CDlgAppRotateMessage, CDialog)
END_MESSAGE_MAP()

namespace {

const int kChoiceIds[3] = {IDC_RD_ROTATE_TRIM, IDC_RD_ROTATE_RECODE, IDC_RD_ROTATE_CANCEL};

}  // namespace

CDlgAppRotateMessage::CDlgAppRotateMessage(CWnd* parent)
    : CDialog(IDD_APP_ROTATE_MESSAGE, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

INT_PTR CDlgAppRotateMessage::DoModal()
{
    const int motion = m_pApp != nullptr ? m_pApp->GetKeyMotion() : 0;
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(0);
    INT_PTR result = CDialog::DoModal();
    if (m_pApp != nullptr)
        m_pApp->SetKeyMotion(motion);
    return result;
}

BOOL CDlgAppRotateMessage::OnInitDialog()
{
    CDialog::OnInitDialog();
    InitString();
    InitPosition();
    m_nChoice = m_nEnableFirst ? 0 : 1;
    if (!m_nEnableFirst)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RD_ROTATE_TRIM), FALSE);
    // The choices' ids are not in ascending order: each is set by itself.
    for (int i = 0; i < 3; ++i)
        ::SendDlgItemMessageA(m_hWnd, kChoiceIds[i], BM_SETCHECK, i == m_nChoice ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

void CDlgAppRotateMessage::OnOK()
{
    for (int i = 0; i < 3; ++i) {
        if (::IsDlgButtonChecked(m_hWnd, kChoiceIds[i]) == BST_CHECKED)
            m_nChoice = i;
    }
    CDialog::OnOK();
}

void CDlgAppRotateMessage::InitString()
{
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10504));
    ::SetDlgItemTextA(m_hWnd, IDC_ST_ROTATE_MESSAGE, CBCT_ApplicationApp::LoadStringData(10280));
    for (int i = 0; i < 3; ++i)
        ::SetDlgItemTextA(m_hWnd, kChoiceIds[i], CBCT_ApplicationApp::LoadStringData(10281 + i));
}

// Each choice as wide as its text on one line plus 13 dialog units and at
// least 13 units high; a first choice of 500 pixels or more keeps the
// template's size (it wraps).
void CDlgAppRotateMessage::InitPosition()
{
    RECT units = {13, 13, 0, 0};
    ::MapDialogRect(m_hWnd, &units);
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
    for (int i = 0; i < 3; ++i) {
        HWND item = ::GetDlgItem(m_hWnd, kChoiceIds[i]);
        char text[512] = "";
        ::GetWindowTextA(item, text, sizeof text);
        SIZE extent = {0, 0};
        ::GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
        if (i == 0 && extent.cx >= 500)
            continue;
        RECT r;
        ::GetWindowRect(item, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        const int height = extent.cy > units.top ? extent.cy : units.top;
        ::MoveWindow(item, r.left, r.top, extent.cx + units.left, height, FALSE);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
}
