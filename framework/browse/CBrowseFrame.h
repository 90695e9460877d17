#ifndef CORVANE_CBROWSEFRAME_H
#define CORVANE_CBROWSEFRAME_H
// The browse frame: the top-level window of the browse side. It holds the
// form view CBCT_View (with the whole pane tree), reaches every pane through
// cached getters, keeps its position in the registry, pushes browse status
// changes down the tree and takes the frame interface's keys.
#include "AppRes.h"
#include "CTalFrame.h"

#include "afx.h"

class CBCT_ApplicationApp;
class CBCT_ThumbnailWnd;
class CBCT_View;
class CAppCtrlView;
class CAppMainWnd;
class CAppDisplay1View;
class CAppDisplay2View;
class CAppCollectionView;
class CAppPropertyView;
class CAppColAView;
class CAppColBView;

// Posted by the frame to itself: list the first folder in the grid.
#define WM_BCT_SHOWFIRSTFOLDER (WM_USER + 208)
// The batch dialog is gone (posted to its owner).
#define WM_BCT_BATCHCLOSED (WM_USER + 107)
// The outside camera and card detection: wParam 1 or 2 a card on drive
// lParam (0 = A), 3 the camera number lParam.
#define WM_BCT_DEVICEARRIVAL (WM_USER + 300)

class CBrowseFrame : public CFrameWnd, public CTalFrame {
    DECLARE_DYNCREATE(CBrowseFrame)
    DECLARE_MESSAGE_MAP()
public:
    CBrowseFrame();
    ~CBrowseFrame() override;

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    // The browse key map: WM_KEYDOWN only; other messages go on (handled
    // FALSE, answer FALSE).
    BOOL PrePreTranslateMessage(MSG* msg, BOOL* handled) override;

    // Pushes a browse status to every pane (none yet).
    void ChangeStatus(int status);
    BOOL IsBatchDlgOpen() const;
    BOOL IsCaptureWndOpen() const;
    CBCT_View* GetBCTView() { return m_pBCTView; }
    CWnd* GetAppView();
    CAppCtrlView* GetCtrlView();
    CAppMainWnd* GetAppMainWnd();
    CAppDisplay1View* GetDisplay1View();
    CAppDisplay2View* GetDisplay2View();
    CAppCollectionView* GetCollectionView();
    CAppPropertyView* GetPropertyView();
    // Collection A and B panes (the cache may be set to stand-in panes).
    CWnd* GetColAView();
    CWnd* GetColBView();
    // Refreshes the browse window after file operations.
    void UpdateThumbnail();
    BOOL PreTranslateMessage(MSG* msg) override;

    // The registry key of the window position (under HKEY_CURRENT_USER).
    static CString GetPositionKey();

    // The display pane's grid (null before the panes exist).
    CBCT_ThumbnailWnd* GetDisplayGrid();

    CBCT_View* m_pBCTView = nullptr;  // not owned; the view enters itself here
    CWnd* m_pBatchDlg = nullptr;      // not owned; the dialog deletes itself
    int m_bIconicSeen = 0;
    int m_bPositionSaved = 0;
    int m_bImportRunning = 0;
    CWnd* m_pColAView = nullptr;  // cached panes, not owned
    CWnd* m_pColBView = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg LRESULT OnShowFirstFolder(WPARAM, LPARAM);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);
    afx_msg LRESULT OnDeviceArrival(WPARAM, LPARAM);
    afx_msg void OnBarCommand();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    // Moves the file list between the display pane's grid and the folder
    // pane's grid for a status change.
    void MoveFileList(int status, int previous);

    CBCT_ApplicationApp* m_pApp;  // not owned
    CBCT_View* m_pOwnedView = nullptr;  // owned: deleted with the frame object
    CWnd* m_pAppView = nullptr;         // cached panes, not owned
    CAppDisplay1View* m_pDisplay1View = nullptr;
    CAppDisplay2View* m_pDisplay2View = nullptr;
    CAppCtrlView* m_pCtrlView = nullptr;
    CAppCollectionView* m_pCollectionView = nullptr;
    CAppPropertyView* m_pPropertyView = nullptr;
    CAppMainWnd* m_pAppMainWnd = nullptr;
};

#endif
