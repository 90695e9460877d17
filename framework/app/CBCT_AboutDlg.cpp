/*
 * Adjusts the dialog's template at run time and puts the picture into it. OnInitDialog first
 * widens the window, then makes it taller, and places the picture last, because that step works
 * from the client rectangle the earlier steps leave behind. Once the picture control is attached,
 * OnPaint makes it redraw whenever the dialog itself has been painted.
 */
#include "CBCT_AboutDlg.h"

#include "AppRes.h"
#include "CBCT_ApplicationApp.h"
#include "CBCT_SplashDlg.h"

namespace {
namespace cbct_about_dlg {

const int kMinimumWidth = 420;
const int kPictureSize = 400;

}  // namespace cbct_about_dlg
}  // namespace

BEGIN_MESSAGE_MAP(CBCT_AboutDlg, CDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CBCT_AboutDlg::CBCT_AboutDlg(CWnd* parent) : CDialog(IDD_BCT_ABOUT, parent) { }

BOOL CBCT_AboutDlg::OnInitDialog()
{
    using namespace cbct_about_dlg;
    CDialog::OnInitDialog();
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    const bool viewer = app && app->GetEditionType() == 0;
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    RECT window, button = {};
    ::GetWindowRect(m_hWnd, &window);
    if (ok) {
        ::GetWindowRect(ok, &button);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&button), 2);
    }
    // Without an OK button the rectangle stays all zero, so both sizes are 0 and the layout still
    // works.
    const int buttonWidth = button.right - button.left;
    const int buttonHeight = button.bottom - button.top;
    if (window.right - window.left < kMinimumWidth) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, kMinimumWidth, window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER);
        CenterWindow();
        if (ok)
            ::SetWindowPos(ok, nullptr, kMinimumWidth / 2 - buttonWidth / 2, button.top, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // The template's height (230 units) leaves less than the picture's 400
    // pixels above the button in the dialog font: the dialog grows to hold
    // the picture with 5 pixels around it and the button below it, so that
    // the picture does not run under the button.
    const int needed = kPictureSize + 5 + 5 + buttonHeight + 5;
    // The client rectangle starts at 0, so bottom is its height. A button 25 pixels high needs
    // 440; a client height of 380 makes the window 60 pixels taller.
    if (client.bottom < needed) {
        ::GetWindowRect(m_hWnd, &window);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left,
                       window.bottom - window.top + needed - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
        CenterWindow();
        ::GetClientRect(m_hWnd, &client);
        // The button is measured again because the widening step may have moved it; only its top
        // changes here.
        if (ok) {
            ::GetWindowRect(ok, &button);
            ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&button), 2);
            ::SetWindowPos(ok, nullptr, button.left, client.bottom - 5 - buttonHeight, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    if (m_picture.SubclassDlgItem(IDC_BCT_ABOUT_PICTURE, this)) {
        // With 440 pixels and a 25-pixel button, 410 remain above it, which puts the picture's top
        // at 5.
        const int height = client.bottom - buttonHeight - 5;
        ::MoveWindow(m_picture.GetSafeHwnd(), (client.right - kPictureSize) / 2, (height - kPictureSize) / 2,
                     kPictureSize, kPictureSize, TRUE);
        m_picture.LoadBitmapFile(CBCT_SplashDlg::GetPicturePath());
    }
    SetWindowText(CBCT_ApplicationApp::LoadStringData(viewer ? 11001 : 11000));
    return TRUE;
}

void CBCT_AboutDlg::OnPaint()
{
    // The default handling validates the window; without it Windows would keep sending WM_PAINT.
    Default();
    if (m_picture.GetSafeHwnd())
        ::InvalidateRect(m_picture.GetSafeHwnd(), nullptr, TRUE);
}
