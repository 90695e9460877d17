/*
 * Serves as the hidden endpoint for activation, firmware update and destruction messages, passing
 * each to the application object when there is one and otherwise doing nothing of its own.
 */
#include "CMainFrame.h"

#include "CBCT_ApplicationApp.h"

// The message map keeps this variable's address, not its value, so the number may be registered
// after the map is built.
UINT g_BCT_ActivateMessage = 0;

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_DESTROY()
ON_REGISTERED_MESSAGE(g_BCT_ActivateMessage, OnActivateMessage)
ON_MESSAGE(WM_BCT_FIRMWAREUPDATE, OnFirmwareUpdate)
END_MESSAGE_MAP()

LRESULT CMainFrame::OnActivateInstance(WPARAM wParam, LPARAM)
{
    if (CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp())
        app->ActiveWindow(static_cast<int>(wParam), nullptr);
    return 0;
}

void CMainFrame::OnDestroy()
{
    // The handle is still valid during WM_DESTROY, so the user windows go before the frame does.
    if (CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp()) {
        if (app->IsEnableEditWnd())
            app->GetEditWnd()->DestroyWindow();
        if (app->IsEnableCaptureWnd())
            app->GetCaptureWnd()->DestroyWindow();
        if (app->IsEnableBrowseWnd())
            app->GetBrowseWnd()->DestroyWindow();
    }
    Default();
}

LRESULT CMainFrame::OnFirmwareUpdate(WPARAM, LPARAM)
{
    CBCT_ApplicationApp* app = CBCT_ApplicationApp::GetApp();
    if (app == nullptr)
        return 0;
    CWnd* owner = app->IsEnableBrowseWnd() ? app->GetBrowseWnd() : this;
    app->OnFirmwareUpdateRequest(owner);
    return 0;
}
