#ifndef CORVANE_CMAINFRAME_H
#define CORVANE_CMAINFRAME_H
// The hidden main frame: the application's main window, never shown. It
// takes a second start's request (the activation message), the firmware
// update request (0x4CF), and takes the user windows with it when it goes.
#include "afx.h"

// The firmware update request to the hidden frame.
#define WM_BCT_FIRMWAREUPDATE (WM_USER + 207)

// The registered number of "TALVORN_STUDIO_1_ACTIVE" (0 until registered).
extern UINT g_BCT_ActivateMessage;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
    DECLARE_MESSAGE_MAP()
public:
    CMainFrame() = default;
    // The activation message: opens the window of the start mode in wParam.
    virtual LRESULT OnActivateInstance(WPARAM wParam, LPARAM lParam);

protected:
    afx_msg void OnDestroy();
    afx_msg LRESULT OnActivateMessage(WPARAM wParam, LPARAM lParam) { return OnActivateInstance(wParam, lParam); }
    afx_msg LRESULT OnFirmwareUpdate(WPARAM wParam, LPARAM lParam);
};

#endif
