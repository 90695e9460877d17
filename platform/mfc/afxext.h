#ifndef CORVANE_AFXEXT_H
#define CORVANE_AFXEXT_H
// Further controls of the class layer: the progress bar over the common
// control, the check list box (an owner-drawn list box with a check box per
// item), a static splitter window of one row or one column of panes, and
// the rubber-band rectangle tracker.
#include "afxctrls.h"
#include "afxwin.h"

#include <commctrl.h>

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    CProgressCtrl() = default;
    // Both ends as 16-bit values (PBM_SETRANGE).
    void SetRange(short lower, short upper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper)); }
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, lower, upper); }
    void GetRange(int& lower, int& upper) const
    {
        PBRANGE range = {};
        SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
        lower = range.iLow;
        upper = range.iHigh;
    }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, pos)); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, delta)); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, step)); }
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

// Notification code of a check box clicked in a check list box.
#ifndef CLBN_CHKCHANGE
#define CLBN_CHKCHANGE 40
#endif

// A list box whose items carry a check box at the left. The control must be
// owner-drawn with fixed heights and strings (LBS_OWNERDRAWFIXED,
// LBS_HASSTRINGS); Create adds both. The check state lives in the object,
// one value per item, kept in step with inserts and deletions.
class CCheckListBox : public CListBox {
    DECLARE_DYNAMIC(CCheckListBox)
    DECLARE_MESSAGE_MAP()
public:
    CCheckListBox() = default;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // 0 unchecked, 1 checked (2 indeterminate with SetCheckStyle BS_AUTO3STATE).
    void SetCheck(int index, int check);
    int GetCheck(int index) const;
    void SetCheckStyle(UINT style) { m_nStyle = style; }
    UINT GetCheckStyle() const { return m_nStyle; }
    // The box's rectangle inside an item rectangle.
    static CRect CheckBoxRect(const RECT& item);

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void DrawItem(LPDRAWITEMSTRUCT item);
    afx_msg void MeasureItem(LPMEASUREITEMSTRUCT item);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);

private:
    UINT m_nStyle = BS_AUTOCHECKBOX;
};

// Pane ids of a splitter: AFX_IDW_PANE_FIRST + row * 16 + column.
#ifndef AFX_IDW_PANE_FIRST
#define AFX_IDW_PANE_FIRST 0xE900
#endif

// A static splitter of one row of columns or one column of rows. The panes
// are child windows with the pane ids; the bars between them are dragged
// with the left button (the bar follows on release). Sizes are the panes'
// ideal sizes, the last pane taking what is left.
class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
    DECLARE_MESSAGE_MAP()
public:
    CSplitterWnd() = default;

    // rows or cols must be 1; at most 16 of the other.
    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    CWnd* GetPane(int row, int col) const { return GetDlgItem(IdFromRowCol(row, col)); }
    void SetColumnInfo(int col, int ideal, int min);
    void SetRowInfo(int row, int ideal, int min);
    void GetColumnInfo(int col, int& ideal, int& min) const;
    void GetRowInfo(int row, int& ideal, int& min) const;
    // Places the panes and bars from the ideal sizes.
    virtual void RecalcLayout();
    // The bar under a client point (0 based), -1 for none.
    int HitTestBar(CPoint point) const;
    BOOL IsTracking() const { return m_nTrackBar >= 0; }

    int m_cxSplitter = 6;  // bar width
    int m_cySplitter = 6;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnCancelMode();

    BOOL Horizontal() const { return m_nRows == 1; }  // columns side by side
    CRect BarRect(int bar) const;

    int m_nRows = 0;
    int m_nCols = 0;
    int m_ideal[16] = {};
    int m_min[16] = {};
    int m_nTrackBar = -1;  // bar being dragged
    int m_nTrackStart = 0;
    int m_nTrackOrigin = 0;
};

// A rubber band the user drags with the mouse: TrackRubberBand captures the
// mouse from the press point, draws the band inverted (a focus rectangle)
// while the button is held and leaves the result in m_rect (not normalised
// when inversion is allowed). It ends at button up; Escape, a lost capture
// or a window that goes away cancel it. Interface thread only.
class CRectTracker {
public:
    enum StyleFlags { solidLine = 1, dottedLine = 2, hatchedBorder = 4, resizeInside = 8, resizeOutside = 16, hatchInside = 32 };

    CRectTracker() = default;
    CRectTracker(LPCRECT rect, UINT style) : m_rect(rect), m_nStyle(style) { }

    // TRUE when the band ended with the button up and is not empty (with
    // inversion refused, the band cannot cross the press point).
    BOOL TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert = TRUE);
    void GetTrueRect(LPRECT out) const { *out = m_rect; }

    CRect m_rect;
    UINT m_nStyle = dottedLine;
};

#endif
