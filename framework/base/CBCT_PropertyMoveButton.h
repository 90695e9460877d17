#ifndef CORVANE_CBCT_PROPERTYMOVEBUTTON_H
#define CORVANE_CBCT_PROPERTYMOVEBUTTON_H
// One row of the property panel: a name at the left and a value at the
// right of a two-pixel divider that the user drags sideways. The parent
// learns the new divider offset when the drag ends and keeps its rows'
// dividers aligned with MoveDelimit.
#include "afx.h"
#include "afxctrls.h"
#include "afxstatic.h"

// Sent to the parent when a drag ends: wParam the divider offset, lParam the
// row's control id.
#define WM_BCT_DELIMIT_MOVED (WM_USER + 162)

class CBCT_PropertyMoveButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    // The divider's width and the gap between each text and its area's
    // edges, in pixels.
    enum { kDividerWidth = 2, kTextInset = 5 };

    CBCT_PropertyMoveButton() = default;

    // Once, after the button exists: the hidden divider window and the
    // owner-drawn style. A row narrower than 100 pixels is laid out as 100.
    void CreateControls();
    // Places the areas and the divider window from the offset.
    void InitPosition();
    // A positive x becomes the offset; the divider is then placed within
    // [30, width - right room - 2] (no repaint).
    void MoveDelimit(int x);
    void SettingBackColor(COLORREF colour) { m_crBack = colour; }
    void SettingTextColor(COLORREF colour) { m_crText = colour; }
    void SetTextString(const char* text);
    void SetTextStringEx(const char* text, int bLeft);
    void SetLimitRight(int limit) { m_nLimitRight = limit; }
    CRect GetDelimitRect() const { return m_rcDelimit; }
    int GetDelimitPos() const { return m_nDelimitPos; }
    CRect GetLeftRect() const { return m_rcLeft; }
    CRect GetRightRect() const { return m_rcRight; }
    // The value (right) and the label (left) as set.
    const CString& GetValueText() const { return m_strText; }
    const CString& GetLabelText() const { return m_strTextEx; }
    BOOL IsDragging() const { return m_bDragging; }

    virtual void DrawItem(LPDRAWITEMSTRUCT item);

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnSize(UINT type, int cx, int cy);
    // Places the areas for a divider at client x (clamped).
    void PlaceAt(int x);
    int ClampDivider(int x) const;

    COLORREF m_crBack = static_cast<COLORREF>(-1);
    COLORREF m_crText = 0;
    CRect m_rcLeft;
    CRect m_rcRight;
    CRect m_rcDelimit;
    CString m_strText;
    CString m_strTextEx;
    CString m_strShownText;
    CString m_strShownTextEx;
    BOOL m_bDragging = FALSE;
    BOOL m_bOverDelimit = FALSE;
    CStatic m_wndDelimit;
    POINT m_ptDragStart = {0, 0};
    int m_nDelimitPos = 115;
    int m_nLimitRight = -1;
};

#endif
