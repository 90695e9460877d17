#ifndef CORVANE_CBCT_SMALLCTRLS_H
#define CORVANE_CBCT_SMALLCTRLS_H
// The framework's own thin control classes for dialogs and views: a check
// list box that tells a window about clicks, plain and number-only edit
// boxes, a static control that takes dropped files into a collection, a
// splitter that can be locked and a string array sorted without regard to
// letter case.
#include "afx.h"
#include "afxctrls.h"
#include "afxext.h"

#include <clocale>

// Posted to the parent window (wParam 0, lParam 0) before a click is handled.
#define WM_BCT_CHECKLIST_CLICK (WM_USER + 103)

class CBCT_CheckListBox : public CCheckListBox {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_CheckListBox() = default;
    void SetParentWindow(CWnd* parent) { m_pParentWindow = parent; }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);

    CWnd* m_pParentWindow = nullptr;  // not owned
};

class CBCT_Edit : public CEdit {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_Edit() = default;

protected:
    void PreSubclassWindow() override;
};

// An edit box that lets through only what a signed decimal number is made
// of: digits, one decimal point (the C library locale's), a leading sign,
// and backspace. Every other character, control characters included, is
// dropped.
class CBCT_EditExp : public CEdit {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_EditExp();
    // Whether a character typed with the selection [start, end) goes in;
    // the rules of OnChar, apart from the window.
    BOOL AcceptsChar(UINT ch, int start, int end) const;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnChange();

    CString m_strText;  // the text as of the last change
    BOOL m_bHasSign = FALSE;
    BOOL m_bHasPoint = FALSE;
    struct lconv* m_pLocale;  // not owned: the C library's
};

// A static control onto which files are dropped to add them to collection A
// (type 0) or B (type 1); type -1 takes no drops.
class CBCT_Static : public CStatic {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_Static() = default;
    void SetStaticType(int type);
    int GetStaticType() const { return m_nStaticType; }

protected:
    void PreSubclassWindow() override;
    afx_msg void OnDropFiles(HDROP drop);

    int m_nStaticType = -1;
};

// A splitter that a lock keeps from being dragged; dropping a bar lays the
// browse window's panes out again (not for split type 3).
class CBCT_Splitter : public CSplitterWnd {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_Splitter() = default;
    void SetSplitterLock(BOOL lock) { m_bSplitterLock = lock; }
    BOOL GetSplitterLock() const { return m_bSplitterLock; }
    void SetBCTSplitType(int type) { m_nBCTSplitType = type; }
    void RecalcLayout() override { CSplitterWnd::RecalcLayout(); }
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { CWnd::MoveWindow(x, y, cx, cy, repaint); }

protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);

    BOOL m_bSplitterLock = FALSE;
    int m_nBCTSplitType = -1;
};

// A string array with a bubble sort that ignores letter case (_stricmp).
class CBCT_SortStringArray : public CStringArray {
public:
    CBCT_SortStringArray() = default;
    void Sort();

protected:
    BOOL CompareAndSwap(int i);
};

#endif
