#ifndef CORVANE_CBROWSEFRAME_H
#define CORVANE_CBROWSEFRAME_H
// The browse frame: the top-level window of the browse side. This first
// slice is the frame itself (creation from resource 128, the edition's
// title, the saved position, closing and the frame interface); the panes,
// menus and tool bar join it later, and until then its pane getters answer
// null.
#include "AppRes.h"
#include "CTalFrame.h"

#include "afx.h"

class CBCT_ApplicationApp;
class CBCT_ApplicationView;
class CBCT_ThumbnailWnd;

// Posted by the frame to itself: list the first folder in the grid.
#define WM_BCT_SHOWFIRSTFOLDER (WM_USER + 208)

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
    CWnd* GetBCTView() { return nullptr; }
    CWnd* GetAppView();
    CWnd* GetCtrlView() { return nullptr; }
    CWnd* GetAppMainWnd() { return nullptr; }
    CWnd* GetDisplay1View() { return nullptr; }
    CWnd* GetDisplay2View() { return nullptr; }
    CWnd* GetCollectionView() { return nullptr; }
    CWnd* GetPropertyView() { return nullptr; }
    CWnd* GetColAView() { return m_pColAView; }
    CWnd* GetColBView() { return m_pColBView; }

    // The registry key of the window position (under HKEY_CURRENT_USER).
    static CString GetPositionKey();

    // The display pane's grid until the panes come: the first folder's
    // pictures in a role-0 grid over the whole client area.
    CBCT_ThumbnailWnd* GetDisplayGrid() const { return m_pDisplayGrid; }
    static const UINT kDisplayGridId = 4660;
    // The application view left of the grid (folder tree and shortcuts).
    CBCT_ApplicationView* GetApplicationView() const { return m_pAppView; }
    static const UINT kAppViewId = 101;

    CWnd* m_pBatchDlg = nullptr;  // not owned; the dialog deletes itself
    // The collection panes, set by whoever builds them (not owned).
    CWnd* m_pColAView = nullptr;
    CWnd* m_pColBView = nullptr;
    int m_bIconicSeen = 0;
    int m_bPositionSaved = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg LRESULT OnShowFirstFolder(WPARAM, LPARAM);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);

    CBCT_ApplicationApp* m_pApp;                  // not owned
    CBCT_ThumbnailWnd* m_pDisplayGrid = nullptr;  // owned
    CBCT_ApplicationView* m_pAppView = nullptr;   // owned
    void LayoutSlice(int cx, int cy);
};

#endif
