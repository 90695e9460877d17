#ifndef CORVANE_CBROWSEPANES_H
#define CORVANE_CBROWSEPANES_H
// The browse window's fixed tree of panes below the form view: static
// splitters whose column and row sizes follow the browse status word, the
// application's mode word and its remembered widths. Nothing is created or
// destroyed while the window lives; a status change only moves splitters.
//
//   CBCT_ViewWnd        1x2  folder pane | CAppCtrlView
//   CAppCtrlView        form view 524 holding CAppMainWnd
//   CAppMainWnd         1x2  CAppDisplay1View | CAppDisplay2View
//   CAppDisplay2View    1x2  CAppCollectionView | CAppPropertyView
//   CAppCollectionView  2x1  CAppColAView over CAppColBView
//
// Every splitter sits 2 pixels outside its host on each side so that its
// border is never seen; an empty column or row is pushed a further 8 pixels
// out together with its bar. Interface thread only.
#include "BrowseRes.h"
#include "CBCT_SmallCtrls.h"
#include "CDlgAppCol.h"
#include "CDlgBCTProperty.h"
#include "CDlgVLBMode.h"

#include "afx.h"

#include <memory>

class CBCT_ApplicationApp;
class CBCT_ThumbnailWnd;
class CAppDisplay1View;

// The browse status word's base state: the first of 1, 2, 4, 8 and 0x10
// that is set, else 0.
int BrowseBaseState(int status);

// What the pane tree asks of the folder pane (the application view in
// column 0 of CBCT_ViewWnd). The application view implements it; until it
// does, the column holds an empty window and these calls are skipped.
class CBrowseFolderPane {
public:
    virtual ~CBrowseFolderPane() = default;
    virtual void ChangeStatus(int status) = 0;
    // The folder pane's own thumbnail grid (single image and light box).
    virtual CBCT_ThumbnailWnd* GetFolderGrid() = 0;
    // Steps through the full-screen or light-box sequence (Alt+arrows, the
    // bar's previous and next buttons).
    virtual int SelectPrevPicture() { return 0; }
    // The folder text of the light-box strip (a folder, or the search
    // result's caption).
    virtual void SetStripFolderText(const CString& text) { (void)text; }
    virtual int SelectNextPicture(int wrap)
    {
        (void)wrap;
        return 0;
    }
};

// Builds the window of the folder pane as a child of the splitter with the
// pane id; null when it cannot. The default makes an empty window.
typedef CWnd* (*BrowseFolderPaneFactory)(CWnd* splitter, UINT id);

// Collection A or B as a pane: hosts the collection window, which it keeps
// at its own size.
class CAppColPane : public CFormView {
    DECLARE_MESSAGE_MAP()
public:
    explicit CAppColPane(UINT templateId);
    ~CAppColPane() override;
    BOOL CreatePane(CWnd* parent, UINT id);
    // Shows or hides the hosted window before the pane itself.
    void ShowPane(int show);
    virtual CDlgAppColA* GetDialog() = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);
    void FitDialog();

    CBCT_ApplicationApp* m_pApp;  // not owned
};

class CAppColAView : public CAppColPane {
public:
    CAppColAView();
    CDlgAppColA* GetDialog() override { return &m_dlgColA; }

protected:
    CDlgAppColA m_dlgColA;
};

class CAppColBView : public CAppColPane {
public:
    CAppColBView();
    CDlgAppColA* GetDialog() override { return &m_dlgColB; }

protected:
    CDlgAppColB m_dlgColB;
};

// A window holding one static splitter of two panes (the collection and
// display-2 hosts): the splitter's creation, the posted set-up and the
// background. A member of the family makes its two panes and lays them out.
class CBrowseSplitHost : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    ~CBrowseSplitHost() override;
    BOOL CreatePane(CWnd* parent, UINT id);
    CBCT_Splitter* GetSplitter() { return &m_Splitter; }

protected:
    CBrowseSplitHost(int rows, int columns, int splitType);
    // Makes the two panes in the splitter and gives them their first sizes.
    virtual BOOL CreatePanes() = 0;
    // Runs once the window is up (posted from OnCreate).
    virtual void OnInitialPanes() { }
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);

    CBCT_ApplicationApp* m_pApp;  // not owned
    CBCT_Splitter m_Splitter;

private:
    int m_nRows;
    int m_nColumns;
    int m_nSplitType;
};

// Collection A over collection B.
class CAppCollectionView : public CBrowseSplitHost {
    DECLARE_MESSAGE_MAP()
public:
    CAppCollectionView();
    ~CAppCollectionView() override;
    void ChangeStatus(int status, int keepGrids);
    void ShowWindow(int show);
    void SetPositionLock(int lock) { m_nPositionLock = lock; }
    int GetPositionLock() const { return m_nPositionLock; }
    CAppColAView* GetColAView() { return m_pColA.get(); }
    CAppColBView* GetColBView() { return m_pColB.get(); }
    int IsFullPane() const { return m_bFullPane; }

protected:
    BOOL CreatePanes() override;
    afx_msg void OnSize(UINT type, int cx, int cy);

    int m_bFullPane = 0;
    int m_nPositionLock = 0;
    std::unique_ptr<CAppColAView> m_pColA;
    std::unique_ptr<CAppColBView> m_pColB;
};

// The property pane: hosts the property window (dialog 293) and records its
// width as the state's property width.
class CAppPropertyView : public CFormView, public CBCT_PropertyPaneLink {
    DECLARE_MESSAGE_MAP()
public:
    CAppPropertyView();
    ~CAppPropertyView() override;
    BOOL CreatePane(CWnd* parent, UINT id);
    void SetPositionLock(int lock) { m_nPositionLock = lock; }
    int GetPositionLock() const { return m_nPositionLock; }
    void SetPropertyMode(int mode) { m_nPropertyMode = mode; }
    int GetPropertyMode() override { return m_nPropertyMode; }
    void InitPosition();
    void DrawCurrentView(int current);
    CDlgBCTProperty* GetDialog() { return &m_dlgProperty; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnPaint();
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);
    void FitDialog();

    CBCT_ApplicationApp* m_pApp;  // not owned
    CDlgBCTProperty m_dlgProperty;
    int m_nPositionLock = 0;
    int m_nPropertyMode = 0;
};

// Collections | properties.
class CAppDisplay2View : public CBrowseSplitHost {
    DECLARE_MESSAGE_MAP()
public:
    CAppDisplay2View();
    ~CAppDisplay2View() override;
    void ChangeStatus(int status);
    void ShowWindow(int show);
    CAppCollectionView* GetCollectionView() { return m_pCollection.get(); }
    CAppPropertyView* GetPropertyView() { return m_pProperty.get(); }

protected:
    BOOL CreatePanes() override;
    void OnInitialPanes() override;
    afx_msg void OnSize(UINT type, int cx, int cy);

    int m_nLastWidth[2] = {-1, -1};
    int m_nLastStatus = -1;
    int m_nLastMode = -1;
    CRect m_rcLast;
    std::unique_ptr<CAppCollectionView> m_pCollection;
    std::unique_ptr<CAppPropertyView> m_pProperty;
};

// Display pane | collections and properties.
class CAppMainWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CAppMainWnd();
    ~CAppMainWnd() override;
    BOOL CreatePane(CWnd* parent, const RECT& rect);
    void ChangeStatus(int status);
    CAppDisplay1View* GetLeftView() { return m_pDisplay1.get(); }
    CAppDisplay2View* GetRightView() { return m_pDisplay2.get(); }
    CBCT_Splitter* GetSplitter() { return &m_Splitter; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);

    CBCT_ApplicationApp* m_pApp;  // not owned
    CBCT_Splitter m_Splitter;
    int m_nLastWidth[2] = {-1, -1};
    int m_nLastStatus = -1;
    int m_nLastMode = -1;
    CRect m_rcLast;
    std::unique_ptr<CAppDisplay1View> m_pDisplay1;
    std::unique_ptr<CAppDisplay2View> m_pDisplay2;
};

// The right column of CBCT_ViewWnd: CAppMainWnd, a counter and four
// palettes that stay hidden.
class CAppCtrlView : public CFormView {
    DECLARE_MESSAGE_MAP()
public:
    CAppCtrlView();
    ~CAppCtrlView() override;
    BOOL CreatePane(CWnd* parent, UINT id);
    void ChangeStatus(int status);
    // "%d / %d" into the counter static.
    void SetCounterText(int current, int total);
    CAppMainWnd* GetMainWnd() { return &m_wndMain; }
    // The class filter bar (hidden palette).
    CDlgAppColor* GetColorBar() { return &m_dlgColor; }
    // The control view's light-box mode bar (the application view keeps
    // its pin-dependent controls in step).
    CDlgVLBMode& GetModeBar() { return m_dlgVLBMode; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);

    CBCT_ApplicationApp* m_pApp;  // not owned
    CBCT_Static m_stCounter;      // 1858
    CAppMainWnd m_wndMain;
    CDlgAppColor m_dlgColor;
    CDlgAppColAdd m_dlgColAdd;
    CDlgVLBMode m_dlgVLBMode;
    CDlgViewZoom m_dlgZoom;
};

// The splitter host at the top of the form view: folder pane | CAppCtrlView.
class CBCT_ViewWnd : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_ViewWnd();
    ~CBCT_ViewWnd() override;
    BOOL CreatePane(CWnd* parent, const RECT& rect, UINT id);
    void ChangeStatus(int status);
    CWnd* GetLeftView() { return m_pFolderPane; }
    CAppCtrlView* GetRightView() { return m_pCtrlView.get(); }
    CBCT_Splitter* GetSplitter() { return &m_Splitter; }
    int IsLightBox() const { return m_bLightBox; }
    int IsFullPane() const { return m_bFullPane; }

    // The factory of the folder pane's window; null restores the default.
    static void SetFolderPaneFactory(BrowseFolderPaneFactory factory);

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();

    CBCT_ApplicationApp* m_pApp;  // not owned
    CBCT_Splitter m_Splitter;
    int m_nLastStatus = -1;
    int m_nLastMode = -1;
    CRect m_rcLast;
    int m_bLightBox = 0;
    int m_bFullPane = 0;
    int m_bCreated = 0;
    CWnd* m_pFolderPane = nullptr;  // owned: m_pOwnedFolderPane, or the factory's (deletes itself)
    std::unique_ptr<CWnd> m_pOwnedFolderPane;
    std::unique_ptr<CAppCtrlView> m_pCtrlView;
};

#endif
