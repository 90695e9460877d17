#include "CDlgAppRotateMessage.h"

#include "CBCT_ApplicationApp.h"
#include "CBCT_DialogSetup.h"
#include "DialogsRes.h"

BEGIN_MESSAGE_MAP(CDlgAppRotateMessage, CDialog)
END_MESSAGE_MAP()

namespace {
namespace cdlg_app_rotate_message {

const int kChoiceIds[3] = {IDC_RD_ROTATE_TRIM, IDC_RD_ROTATE_RECODE, IDC_RD_ROTATE_CANCEL};

}  // namespace cdlg_app_rotate_message
}  // namespace

CDlgAppRotateMessage::CDlgAppRotateMessage(CWnd* parent)
    : CDialog(IDD_APP_ROTATE_MESSAGE, parent), m_pApp(CBCT_ApplicationApp::GetApp())
{ }

INT_PTR CDlgAppRotateMessage::DoModal()
{
    return CBCT_DialogSetup::DoModal(this, m_pApp);
}

BOOL CDlgAppRotateMessage::OnInitDialog()
{
    using namespace cdlg_app_rotate_message;
    CDialog::OnInitDialog();
    InitString();
    InitPosition();
    m_nChoice = m_nEnableFirst ? 0 : 1;
    if (!m_nEnableFirst)
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RD_ROTATE_TRIM), FALSE);
    CBCT_DialogSetup::SetChoice(m_hWnd, kChoiceIds, 3, m_nChoice);
    return TRUE;
}

void CDlgAppRotateMessage::OnOK()
{
    using namespace cdlg_app_rotate_message;
    m_nChoice = CBCT_DialogSetup::GetChoice(m_hWnd, kChoiceIds, 3, m_nChoice);
    CDialog::OnOK();
}

void CDlgAppRotateMessage::InitString()
{
    using namespace cdlg_app_rotate_message;
    SetWindowText(CBCT_ApplicationApp::LoadStringData(10504));
    ::SetDlgItemTextA(m_hWnd, IDC_ST_ROTATE_MESSAGE, CBCT_ApplicationApp::LoadStringData(10280));
    for (int i = 0; i < 3; ++i)
        ::SetDlgItemTextA(m_hWnd, kChoiceIds[i], CBCT_ApplicationApp::LoadStringData(10281 + i));
}

// Each choice as wide as its text on one line plus 13 dialog units and at
// least 13 units high; a first choice of 500 pixels or more keeps the
// template's size (it wraps). A first choice that would reach past the
// template's width (the dialog's right edge, in a wider font) keeps that
// width and wraps over as many lines as it needs: on one line it would be
// cut by the dialog.
void CDlgAppRotateMessage::InitPosition()
{
    using namespace cdlg_app_rotate_message;
    for (int i = 0; i < 3; ++i)
        CBCT_DialogSetup::FitToText(m_hWnd, kChoiceIds[i],
                                    i == 0 ? CBCT_DialogSetup::kWrap : CBCT_DialogSetup::kTextHeight, i == 0 ? 500 : 0);
}
