#ifndef CORVANE_CMENUBAREX_H
#define CORVANE_CMENUBAREX_H
// The frame's black menu bar: a control bar that shows every top-level entry
// of a menu as a flat button, wraps them into rows or a column as the bar is
// docked or floated, tracks them by mouse and keyboard like the system's
// menu bar, and in an MDI frame shows the maximised child's icon and caption
// buttons. CSubWnd lets several hooks share one window's procedure; the bar
// hooks its frame and the MDI client through it.
#include "afx.h"
#include "afxbars.h"
#include "afxmenu.h"
#include "afxtempl.h"

class CMenuBarEx;

// Item styles and states.
enum : BYTE {
    MISTYLE_TRACKABLE = 0x01,  // hit-tested and reachable by arrows
    MISTYLE_WRAPPABLE = 0x02,  // may end a row
};
enum : BYTE {
    MISTATE_HOT = 0x01,
    MISTATE_PRESSED = 0x02,
    MISTATE_HORZ = 0x04,
    MISTATE_HIDDEN = 0x08,
    MISTATE_WRAP = 0x10,  // a new row starts after this item
    MISTATE_INACTIVE = 0x20,
};

class CMenuBarItem {
public:
    CMenuBarItem() = default;
    virtual void Update(CDC* dc) = 0;
    // Places the item at (x, y); answers the x just past it.
    virtual int Layout(int x, int y, BOOL bHorz) = 0;
    virtual void TrackPopup(CWnd* bar, CWnd* wndSentCmd) = 0;
    virtual ~CMenuBarItem() = default;

    void ModifyState(BYTE remove, BYTE add) { m_fsState = static_cast<BYTE>((m_fsState & ~remove) | add); }
    CSize GetHorizontalSize() const { return (m_fsState & MISTATE_HIDDEN) ? CSize(0, 0) : m_sizeHorz; }
    BOOL IsTrackable() const { return (m_fsStyle & MISTYLE_TRACKABLE) != 0; }
    BOOL IsHidden() const { return (m_fsState & MISTATE_HIDDEN) != 0; }

    BYTE m_fsStyle = 0;
    BYTE m_fsState = 0;
    CRect m_rcItem;
    CSize m_sizeHorz;
    char m_cAccessKey = 0;

protected:
    // The general rule: horizontal bit from bHorz, an empty rectangle when
    // hidden, else the stored size (swapped when vertical, unless the item
    // keeps its shape in both orientations) at (x, y).
    int LayoutGeneral(int x, int y, BOOL bHorz, BOOL swapWhenVertical = TRUE);
};

class CMenuBarButton : public CMenuBarItem {
public:
    // Builds the button of one top-level entry; caption replaces its text.
    CMenuBarButton(HMENU menu, int position, const char* caption);
    void Update(CDC* dc) override;
    int Layout(int x, int y, BOOL bHorz) override { return LayoutGeneral(x, y, bHorz); }
    void TrackPopup(CWnd* bar, CWnd* wndSentCmd) override;

    CString m_strBtn;
    CPoint m_ptLineFrom;  // access-key underline of vertical text
    CPoint m_ptLineTo;
    HMENU m_hSubMenu = nullptr;  // not owned (part of the bar's menu)
    UINT m_nID = static_cast<UINT>(-1);
};

class CMenuBarChildIcon : public CMenuBarItem {
public:
    explicit CMenuBarChildIcon(CMenuBarEx* bar);
    ~CMenuBarChildIcon() override;
    void Update(CDC* dc) override;
    int Layout(int x, int y, BOOL bHorz) override;
    void TrackPopup(CWnd* bar, CWnd* wndSentCmd) override;
    // Shows the item when the active child is maximised; loads the icon once.
    void UpdateVisibility(BOOL maximized);

    CMenuBarEx* m_pBar;          // not owned
    HICON m_hIcon = nullptr;     // owned
    HICON m_hDocIcon = nullptr;  // the system's IDI_WINLOGO; shared
};

class CMenuBarChildButtons : public CMenuBarItem {
public:
    explicit CMenuBarChildButtons(CMenuBarEx* bar);
    void Update(CDC*) override { }
    int Layout(int x, int y, BOOL bHorz) override { return LayoutGeneral(x, y, bHorz); }
    void TrackPopup(CWnd*, CWnd*) override { }
    void UpdateVisibility(BOOL maximized);
    // Places the three buttons in an area of length x height and draws them.
    void PlaceAndDraw(CDC* dc, int length, int height, BOOL bHorz);
    void DrawButton(CDC* dc, int index, BOOL pushed);
    // Mouse on the bar; TRUE when this item took the message.
    BOOL OnButtonDown(UINT flags, CPoint point);
    BOOL OnMouseMove(CPoint point);
    BOOL OnButtonUp(UINT flags, CPoint point);
    static CSize ButtonSize();

    CMenuBarEx* m_pBar;  // not owned
    CRect m_arrCaption[3];
    BOOL m_bDownInside = FALSE;
    int m_nPressed = -1;
};

// Subclass hooks that share one window: each hooked window's procedure is
// replaced once; the hooks of a window form a chain, the newest first.
class CSubWnd : public CObject {
    DECLARE_DYNAMIC(CSubWnd)
public:
    CSubWnd() = default;
    ~CSubWnd() override;
    // Attaches this hook to the window, or with null detaches it. TRUE.
    BOOL HookWindow(HWND hWnd);
    BOOL IsHooked() const { return m_hWnd != nullptr; }
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
    WNDPROC m_pOldWndProc = nullptr;
    CSubWnd* m_pNext = nullptr;  // not owned

    static LRESULT CALLBACK HookWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

class CMenuBarFrameHook : public CSubWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    CMenuBarEx* m_pMenuBar = nullptr;  // not owned
};

class CMenuBarClientHook : public CSubWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    CMenuBarEx* m_pMenuBar = nullptr;  // not owned
};

class CMenuBarEx : public CControlBar {
    DECLARE_DYNAMIC(CMenuBarEx)
    DECLARE_MESSAGE_MAP()
public:
    enum TrackingState { none = 0, button = 1, popup = 2, hot = 3 };

    CMenuBarEx();
    ~CMenuBarEx() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_MENUBAR);
    BOOL CreateEx(CWnd* parent, DWORD style, CRect borders, UINT id = AFX_IDW_MENUBAR);
    BOOL LoadMenuBar(UINT resourceId);
    BOOL LoadMenuBar(UINT resourceId, CStringArray& captions);
    // Takes an MDI menu (the bar owns it from now); answers the previous one.
    HMENU LoadMenuA(HMENU hMenu, HMENU hWindowMenu);
    // Takes an existing menu without a resource (the bar owns it from now).
    BOOL SetMenuBar(HMENU hMenu, CStringArray* captions = nullptr);
    void InitItems();
    void InitItems(CStringArray& captions);
    void DeleteItems();
    void RefreshBar();
    void DoPaint(CDC* dc) override;
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    int GetItemCount() const { return static_cast<int>(m_arrItem.GetSize()); }
    BOOL IsValidIndex(int index) const { return index >= 0 && index < GetItemCount(); }
    CMenuBarItem* GetItem(int index) const { return IsValidIndex(index) ? m_arrItem[index] : nullptr; }
    int m_fnGetCurrentIndex() const { return m_nCurIndex; }
    TrackingState GetTrackingState() const { return m_nTrackingState; }
    HMENU GetMenuHandle() const { return m_hMenu; }
    void _DrawGripper(CDC* dc, const CRect& rect);
    void _CalcInsideRect(CRect& rect, BOOL bHorz) const;
    void CalcInsideRect(CRect& rect, BOOL bHorz) const override { _CalcInsideRect(rect, bHorz); }

    // Tracking
    BOOL TranslateFrameMessage(MSG* msg);
    void UpdateBar(TrackingState state = none, int index = -1);
    void TrackPopup(int index);
    static LRESULT CALLBACK MenuInputFilter(int code, WPARAM wParam, LPARAM lParam);
    BOOL OnMenuInput(MSG& msg);
    int HitTestOnTrack(CPoint point) const;
    BOOL MapAccessKey(char ch, int& index) const;
    int GetNextOrPrevButton(int index, BOOL bPrev) const;
    void OnMenuSelect(HMENU hMenu, UINT item);
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    void OnSetMenu(HMENU hMenu, HMENU hWindowMenu);
    LRESULT OnSetMenuNull(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    void OnFrameNcActivate(BOOL active);
    HWND GetActiveChildWnd(BOOL& maximized) const;
    void CheckActiveChildWndMaximized();
    HWND OleMenuDescriptor(BOOL& send, UINT msg, WPARAM wParam, LPARAM lParam);
    HWND GetCmdSentOleWnd();

    // Protected in spirit; open for the frame's layout and for tests.
    int WrapMenuBar(int count, int width);
    CSize CalcSize(int count);
    void SizeMenuBar(int length, BOOL vert);
    void CalcItemLayout(int count, BOOL vert);
    CSize CalcVertDockSize(int count);
    CSize CalcLayout(DWORD mode, int length = -1);
    int GetClipBoxLength(BOOL horz);
    // The width of the strip the bar draws along its right end (0 without
    // one): a docked bar's items wrap before it, not under it.
    int StripWidth() const;
    void Layout();
    BOOL IsOrientHorz() const { return (m_dwStyle & CBRS_ORIENT_HORZ) != 0 || IsFloating(); }
    // Creates the shared fonts (force: again); FALSE when one cannot be made.
    static BOOL InitGlobalFont(BOOL force);
    static HFONT HorzFont();
    static HFONT VertFont();
    static int FontHeight();
    static int RowHeight();
    static int TextMargin();

    static UINT WM_GETMENU;
    static UINT MB_SET_MENU_NULL;
    static CMenuBarEx* s_pMenuBar;  // the bar whose popup is open; not owned
    static HHOOK s_hMsgFilterHook;
    static int s_nTrackingIndex;
    static BOOL s_bTrackingWindowMenu;

    CBitmap m_bmpBack;
    BOOL m_bLoop = FALSE;
    int m_nCurIndex = -1;
    BOOL m_bIgnoreAltUp = FALSE;
    TrackingState m_nTrackingState = none;
    CTypedPtrArray<CPtrArray, CMenuBarItem*> m_arrItem;  // owned
    HWND m_hWndOldFocus = nullptr;
    HMENU m_hMenu = nullptr;  // owned
    CPoint m_ptMouse;
    BOOL m_bProcessRightArrow = TRUE;
    BOOL m_bProcessLeftArrow = TRUE;
    UINT_PTR m_nIDTimer = 0;
    CMenuBarFrameHook m_hookFrame;
    BOOL m_bFrameActive = FALSE;
    CMenuBarClientHook m_hookMDIClient;
    BOOL m_bMDIApp = FALSE;
    HWND m_hWndMDIClient = nullptr;
    CMenuBarChildButtons* m_pChildButtons = nullptr;  // in m_arrItem
    CMenuBarChildIcon* m_pChildIcon = nullptr;        // in m_arrItem
    BOOL m_bChildMaximized = FALSE;
    HMENU m_hWindowMenu = nullptr;  // not owned (part of m_hMenu)
    HWND m_hWndActiveChild = nullptr;
    DWORD m_dwExStyle = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnTimer(UINT_PTR id);
    void EraseNonClientEx();
    void DrawRaisedBorders(CDC* dc, CRect& rect);
    void RepaintItem(int index);
    CFrameWnd* OwnerFrame() const;
    CWnd* TopFrame() const;
    void BuildItems(CStringArray* captions);
};

#endif
