#ifndef CORVANE_AFXBARS_H
#define CORVANE_AFXBARS_H
// Control bars and the frames that hold them: CControlBar (a child strip of
// a frame, docked along an edge or floating in a mini frame, with fixed or
// dynamic layout, borders and idle command updates), the tool bar over the
// common control, a rebar, the mini frame and the MDI frame. The frame
// places its bars along their edges (RecalcLayout) and gives the rest to
// its MDI client.
#include "afxframe.h"
#include "afxwin.h"

#include <commctrl.h>

// Bar styles (the low 16 bits and the gripper bit are the bar's own).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// Layout modes of CalcDynamicLayout.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

// Sent by the frame to its bars when idle: wParam TRUE disables commands
// without a handler.
#define WM_IDLEUPDATECMDUI 0x0363

// The first child id of an MDI client's window list.
#define AFX_IDM_FIRST_MDICHILD 0xFF00
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_MENUBAR 0xE801

class CControlBar;

// The drag of a bar (the layer keeps no drag of its own; m_pDC is set only
// while a drag draws its frame).
class CDockContext {
public:
    CDC* m_pDC = nullptr;  // not owned
};

class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
    DECLARE_MESSAGE_MAP()
public:
    CControlBar() = default;
    ~CControlBar() override;

    void SetBorders(int left = 0, int top = 0, int right = 0, int bottom = 0);
    void SetBorders(const RECT& r) { SetBorders(r.left, r.top, r.right, r.bottom); }
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style);
    BOOL IsFloating() const { return (m_dwStyle & CBRS_FLOATING) != 0; }
    BOOL IsHorzDocked() const { return !IsFloating() && (m_dwStyle & CBRS_ORIENT_HORZ) != 0; }
    BOOL IsVertDocked() const { return !IsFloating() && (m_dwStyle & CBRS_ORIENT_VERT) != 0; }
    // The frame the bar was created in (or the one set since).
    CFrameWnd* GetDockingFrame() const { return m_pDockSite; }

    // Size of the bar docked (bHorz) or stretched across its frame.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    virtual CSize CalcDynamicLayout(int nLength, DWORD dwMode);
    virtual void DoPaint(CDC* dc);
    virtual void DrawBorders(CDC* dc, CRect& rect);
    // The client rectangle less the borders (and a gripper when docked).
    virtual void CalcInsideRect(CRect& rect, BOOL bHorz) const;
    // Only the four border widths (turned for a vertical bar).
    void InsetByBorders(CRect& rect, BOOL bHorz) const;
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;

    int m_cxLeftBorder = 6;
    int m_cxRightBorder = 6;
    int m_cyTopBorder = 2;
    int m_cyBottomBorder = 2;
    int m_nMRUWidth = 32767;  // width last chosen while floating
    DWORD m_dwStyle = 0;
    BOOL m_bAutoDelete = FALSE;
    CFrameWnd* m_pDockSite = nullptr;        // not owned
    CDockContext* m_pDockContext = nullptr;  // owned; null without a drag

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    void PostNcDestroy() override;
};

// A tool bar: the bar's window is the common tool bar control.
class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
    DECLARE_MESSAGE_MAP()
public:
    CToolBar() = default;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
    // The image list of the buttons from a bitmap resource of images of
    // the given size (magenta or the top-left pixel as mask colour).
    BOOL SetBitmapImages(HBITMAP bitmap, int cx, int cy, COLORREF mask);
    // Buttons from command ids (ID_SEPARATOR 0 for separators); image i for
    // the i-th command.
    BOOL SetButtons(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    void DoPaint(CDC*) override { }

    BOOL m_bDelayedButtonLayout = FALSE;  // the buttons' layout is due
    HIMAGELIST m_hImages = nullptr;       // owned

    ~CToolBar() override;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A rebar: bands of child windows over the common rebar control.
class CReBar : public CControlBar {
    DECLARE_DYNAMIC(CReBar)
public:
    CReBar() = default;
    BOOL Create(CWnd* parent, DWORD ctrlStyle = RBS_BANDBORDERS,
                DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP, UINT id = 0xE81B);
    BOOL AddBar(CWnd* bar, const char* text = nullptr);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override { }
    void DoPaint(CDC*) override { }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A small floating frame with a thin caption; a floating bar sits in one.
class CMiniFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniFrameWnd)
    DECLARE_MESSAGE_MAP()
public:
    CMiniFrameWnd() = default;
    BOOL Create(const char* className, const char* title, DWORD style, const RECT& rect, CWnd* parent = nullptr,
                UINT id = 0);
    void RecalcLayout(BOOL notify = TRUE) override;
    void PostNcDestroy() override { delete this; }

protected:
    afx_msg void OnClose();
};

// An MDI frame: its client window holds the child frames; the frame's
// default procedure is DefFrameProc.
class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
    DECLARE_MESSAGE_MAP()
public:
    CMDIFrameWnd() = default;
    // Makes the MDI client (the window list goes into windowMenu).
    BOOL CreateClient(HMENU windowMenu = nullptr);
    // The active child and whether it is maximised; null when none.
    HWND MDIGetActive(BOOL* maximized = nullptr) const;
    CWnd* GetActiveFrame() override;
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    HWND m_hWndMDIClient = nullptr;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
};

// The layer's record of the message being handled on this thread (window,
// message, wParam, lParam), which Default() and GetCurrentMessage use;
// window hooks outside the layer's procedure keep it up to date.
MSG& AfxGetThreadLastMessage();

// Puts a bar into a new mini frame at the screen point (floating), or back
// docked into its frame along the given alignment.
void AfxFloatControlBar(CControlBar* bar, CPoint screenPoint);
void AfxDockControlBar(CControlBar* bar, DWORD alignment);

#endif
