#ifndef OVKYTOOLTIP_H
#define OVKYTOOLTIP_H
// Hints of the Windows layer: the bitmaps of an icon or cursor, a common
// tool tip that takes the place of the thread's tool tip so that long hints
// wrap and stay on screen, and a self-drawn hint window shown at a point
// for a set time while the mouse stays in a hot rectangle. All of them run
// on the user-interface thread of their windows.
#include <windows.h>

#include "afxcmn.h"
#include "afxcoll.h"
#include "afxstring.h"
#include "afxwin.h"

// Owns the two bitmaps of an ICONINFO record; they are deleted whenever the
// record is cleared or refilled.
class OvkYIconInfo {
public:
    // Filled from the icon or cursor when one is given.
    explicit OvkYIconInfo(HICON icon = nullptr);
    ~OvkYIconInfo() { Clear(); }
    OvkYIconInfo(const OvkYIconInfo&) = delete;
    OvkYIconInfo& operator=(const OvkYIconInfo&) = delete;

    // Deletes both bitmaps and clears the record.
    void Clear();
    // Clears, then fills from the handle; GetIconInfo's answer (0 for null).
    BOOL Attach(HICON icon);
    // Width and height of the colour bitmap (or of the mask), as absolute
    // values; (0, 0) without that bitmap or when it cannot be read.
    SIZE GetSize(bool colour) const;
    const ICONINFO& GetInfo() const { return m_info; }

private:
    ICONINFO m_info;
};

// The common-controls tip that replaces the thread's tool tip. One exists
// per process at a time (the installed flag); the thread's slot owns it.
class OvkYToolTipCtrl : public CToolTipCtrl {
public:
    OvkYToolTipCtrl() = default;
    ~OvkYToolTipCtrl() override = default;

    // Creates a control for the owner (the thread's main window for null)
    // with the given automatic delay and puts it in the thread's slot,
    // destroying the one there. Nothing while a control of this class exists.
    static void Install(CWnd* owner, UINT delay);
    // Installs a control for the owner's top-level window when a mouse
    // message (moves and button releases, no button down) comes from the
    // owner or one of its children and the slot's tip belongs elsewhere.
    static void OnMouseMessage(const MSG* message, CWnd* owner, UINT delay);
    static bool IsInstalled();
    // The position remembered for the next move (empty while none is).
    static RECT GetTipPosition();

    // Sizing of a proposed change for a text measured as measured (the
    // DT_CALCRECT rectangle): when the text is taller than the proposal,
    // the window grows by grow.cx on the left and right and grow.cy at the
    // top and bottom, and its place is chosen on the screen beside the last
    // queried point (above it, or below, or left of it) clear of the
    // cursor's hot spot; that place goes into tipPosition and the change
    // takes the new size. False when the proposal stands.
    static bool ArrangeTip(WINDOWPOS* pos, const RECT& measured, SIZE grow, SIZE screen, POINT hotSpot, POINT lastPoint,
                           RECT* tipPosition);

    BOOL IsOwnPaint() const { return m_ownPaint; }
    POINT GetLastPoint() const { return m_lastPoint; }

protected:
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnWindowFromPoint(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    BOOL m_ownPaint = FALSE;     // the control sized its window itself and paints it
    POINT m_lastPoint = {0, 0};  // the last point queried while the tip was hidden
};

// A pop-up window that hands the activation back and forwards mouse input
// to its owner.
class OvkYPopupWnd : public CWnd {
public:
    OvkYPopupWnd() = default;
    ~OvkYPopupWnd() override = default;

    // Stores the owner and creates the window of a plain class (class style
    // 0) with the title, style and rectangle, owned by the owner's window.
    virtual BOOL Create(CWnd* owner, const RECT& rect, const char* title, DWORD style);
    CWnd* GetPopupOwner() const { return m_owner; }

protected:
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    // Sends a mouse message to the owner with the key-state word and the
    // point (client coordinates of this window) in the owner's coordinates.
    void ForwardToOwner(UINT message, UINT flags, POINT point);
    DECLARE_MESSAGE_MAP()

    CWnd* m_owner = nullptr;           // receives forwarded mouse messages; not owned
    HWND m_previousCapture = nullptr;  // held the capture before this window; not owned
};

// The self-drawn hint: lines of 14 pixels in MS PGothic 12, shown below (or
// above) a point for a time while the mouse stays in the hot rectangle.
class OvkYToolTipWnd : public OvkYPopupWnd {
public:
    enum : UINT_PTR { kTimer = 0x1234 };
    enum { kLineHeight = 14, kFontHeight = 12 };

    OvkYToolTipWnd();
    ~OvkYToolTipWnd() override = default;

    // Shows the text at the point (screen coordinates) for time
    // milliseconds, below the point (22 pixels down), above it near the
    // bottom of the screen, or with its top at the point with atPoint.
    // Nothing unless the window exists, the text is not empty and the hot
    // rectangle holds the point. Takes the mouse capture.
    void ShowTip(const char* text, POINT point, const RECT& hot, UINT time, BOOL atPoint);
    // Hides the hint and gives the capture back; the timer runs on.
    void HideTip();

    const CString& GetText() const { return m_text; }
    const CStringArray& GetLines() const { return m_lines; }
    BOOL IsCapturing() const { return m_capturing; }
    BOOL IsTimerRunning() const { return m_timerRunning; }

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CString m_face;  // "MS PGothic" in the Shift-JIS code page
    COLORREF m_textColor;
    COLORREF m_backColor;
    BOOL m_capturing = FALSE;
    BOOL m_timerRunning = FALSE;
    CString m_text;
    POINT m_point = {0, 0};
    RECT m_hot = {0, 0, 0, 0};
    CStringArray m_lines;
};

#endif
