#ifndef CORVANE_CBCT_PROGRESSDLG_H
#define CORVANE_CBCT_PROGRESSDLG_H
// The modeless progress window of long jobs on the interface thread. The
// owner sets type, maxima and the window to tell, creates it from template
// 860, reports each step, polls GetCancel and ends with EndDisp. The object
// deletes itself when its window is destroyed.
#include "BaseRes.h"
#include "CBCT_Button.h"
#include "CBCT_SmallCtrls.h"

#include "afx.h"
#include "afxext.h"

class CBCT_ApplicationApp;

// Posted to the told window: wParam 1 the folder button was pressed, 0 the
// finished dialog was closed.
#define WM_BCT_PROGRESS_END (WM_USER + 145)

class CBCT_ProgressDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CBCT_ProgressDlg(CWnd* parent = nullptr);

    // 0 conversion with a folder button, 1 counted job, 2 percentage,
    // 3 counted job of its own texts; other values keep the template's texts.
    void SetDlgType(int type) { m_nDlgType = type; }
    void SetProgressMax(int max) { m_nProgressMax = max; }
    void SetCountMax(int max) { m_nCountMax = max; }
    void SetParentWnd(CWnd* wnd) { m_pParentWnd = wnd; }
    BOOL GetCancel() const { return m_bCancel; }
    // Dispatches what is pending for the window and its controls only, so
    // that Cancel works between the steps of a run on the interface thread
    // while the owner stays disabled. Nothing happens without a window.
    void DispatchOwnMessages();
    void SetProgressPos(int pos);
    void SetCountPos(int pos);
    void EndDisp();

    CBCT_NormalButton m_btnCancel;
    CBCT_Static m_stMessage;
    CBCT_Static m_stCount;
    CProgressCtrl m_ctlProgress;
    CBCT_NormalButton m_btnFolder;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    afx_msg void OnBtnFolder();
    void InitString();
    void InitPosition();
    void PumpMessages();

    CBCT_ApplicationApp* m_pApp;  // not owned
    int m_nProgressMax = 0;
    int m_nCountMax = 0;
    int m_nDlgType = -1;
    // The window told about the end (hides the dialog's own parent field).
    CWnd* m_pParentWnd = nullptr;  // not owned
    BOOL m_bEnd = FALSE;
    BOOL m_bCancel = FALSE;
};

#endif
