/*
 * Shows a message with a Cancel button; Cancel only raises a flag and leaves the window open, so
 * the running operation must notice it and destroy the window.
 */
#include "CDlgBCTMessage.h"

#include "CBCT_ApplicationApp.h"
#include "DialogsRes.h"

BEGIN_MESSAGE_MAP(CDlgBCTMessage, CDialog)
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CDlgBCTMessage::CDlgBCTMessage(CWnd* parent) : CDialog(IDD_BCT_MESSAGE, parent) { }

// Must precede window creation, since OnInitDialog copies the text to the control just once.
void CDlgBCTMessage::InitDlg(CWnd* owner, CString text)
{
    m_pOwner = owner;
    m_strMessage = text;
}

BOOL CDlgBCTMessage::OnInitDialog()
{
    CDialog::OnInitDialog();
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    // Without an application object the edition counts as 2, giving caption 11000; only edition 0
    // gets 11001.
    const int edition = app != nullptr ? app->GetEditionType() : 2;
    SetWindowText(CBCT_ApplicationApp::LoadStringData(edition != 0 ? 11000 : 11001));
    m_stMessage.SubclassDlgItem(IDC_ST_BCT_MESSAGE, this);
    m_btnCancel.SubclassDlgItem(IDCANCEL, this);
    m_stMessage.SetWindowText(m_strMessage);
    m_btnCancel.SetWindowText(CBCT_ApplicationApp::LoadStringData(10014));
    m_hCursor = ::LoadCursorA(nullptr, IDC_APPSTARTING);
    if (m_bStartingCursor)
        ::SetCursor(m_hCursor);
    return TRUE;
}

void CDlgBCTMessage::OnCancel()
{
    // The operation that owns the dialog ends it; pressing Cancel again
    // changes nothing.
    m_bCanceled = 1;
}

BOOL CDlgBCTMessage::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Mouse moves ask for the cursor again; TRUE stops default handling from replacing it.
    if (m_bStartingCursor && m_hCursor != nullptr) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

void CDlgBCTMessage::PostNcDestroy()
{
    // Requires allocation with new; pointers to the dialog dangle afterwards.
    delete this;
}
