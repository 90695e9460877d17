#ifndef CORVANE_CBCT_BUTTON_H
#define CORVANE_CBCT_BUTTON_H
// The framework's buttons. All but CBCT_NormalButton are owner-drawn, and
// all take the stock DEFAULT_GUI_FONT when they subclass their control.
//
// - CBCT_ClassButton: the colour-class button; its face is a colour, a
//   16 x 16 picture made from an image file, or a text; a toggle unless in
//   push mode.
// - CBCT_MouseOverButton: a flat icon button that lights up under the mouse
//   and, with a target window, repeats a stepped value while held down.
// - CBCT_NormalButton: a plain push button of the framework's own class.
// - CBCT_StaticButton: a flat text button with its own colours.
// - CBCT_PropertyButton: an item of the property panel.
#include "afx.h"
#include "afxctrls.h"

// Stepped value of a held CBCT_MouseOverButton, sent to its target: wParam
// the button's control id, lParam the new value.
const UINT WM_BCT_STEPVALUE = WM_USER + 10;
// Key messages the application core forwards to the focused windows.
const UINT WM_BCT_KEYDOWN = 0x47C;
const UINT WM_BCT_KEYUP = 0x49E;

class CBCT_ClassButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    enum { kNone = -1, kColor = 0, kPicture = 1, kText = 2 };
    enum { kFaceSide = 16, kFaceBytes = kFaceSide * kFaceSide * 4 };

    CBCT_ClassButton() { }
    ~CBCT_ClassButton() override { ReleasePicture(); }

    void ChangeColorButton(COLORREF color);
    void ChangeTextButton(CString text);
    // Type 1 with the picture's top-left 11 x 11 pixels in both faces. A
    // ".bmp" file must be a bitmap whose headers and rows lie inside it;
    // any other file goes through the image reader. A file that cannot be
    // read leaves the button without a picture.
    void ChangeBMPButton(CString path);
    BOOL GetBCTCheck() const { return m_bBCTCheck; }
    void SetBCTCheck(BOOL check);
    BOOL GetBCTPush() const { return m_bBCTPush; }
    // Also clears the tick.
    void SetBCTPush(BOOL push);
    int GetButtonType() const { return m_nButtonType; }

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    // One ring: left and top edges in the first colour, right and bottom in
    // the second.
    void DrawButton(CDC* dc, CRect rect, DWORD crTopLeft, DWORD crBottomRight);

    BOOL m_bBCTCheck = FALSE;
    BOOL m_bBCTPush = FALSE;
    int m_nButtonType = kNone;
    COLORREF m_crColor = 0;
    CString m_strText;
    CString m_strPath;
    BYTE* m_pFileData = nullptr;  // a ".bmp" file read whole; owned (malloc)
    BITMAPFILEHEADER* m_pFileHeader = nullptr;
    BITMAPINFOHEADER* m_pInfoHeader = nullptr;
    BITMAPINFO* m_pBitmapInfo = nullptr;  // owned (delete[]) unless it lies in m_pFileData
    BYTE* m_pBits = nullptr;              // owned (delete[]) unless it lies in m_pFileData
    BYTE* m_pFaceChecked = nullptr;       // kFaceBytes; owned
    BYTE* m_pFaceUnchecked = nullptr;     // kFaceBytes; owned

protected:
    void PreSubclassWindow() override;
    afx_msg void OnLButtonUp(UINT flags, CPoint point);

private:
    void ReleasePicture();
    void Repaint();
};

class CBCT_MouseOverButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    CBCT_MouseOverButton(int value = 0, int decrement = 0, int step = 1, int minimum = -10000, int maximum = 10000);

    void SetParameters(HWND target, int value, int decrement, int step, int minimum, int maximum);
    // The normal icon and the drawing size; answers the previous image.
    HICON SetIcon(HICON icon, CSize size);
    void SetHotIcon(HICON icon) { m_hHotIcon = icon; }
    void SetThirdIcon(HICON icon) { m_hThirdIcon = icon; }
    void SetDisabledIcon(HICON icon) { m_hDisabledIcon = icon; }
    void SetHotDisabledIcon(HICON icon) { m_hHotDisabledIcon = icon; }
    void SetCheck(BOOL check);
    BOOL GetCheck() const { return m_bCheck; }
    void SetNotMouseOver(BOOL off) { m_bNotMouseOver = off; }
    int GetValue() const { return m_nValue; }

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    // A forwarded key: Shift repaints (the third icon) and answers 1.
    virtual LRESULT OnBCT_KEYUP(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnBCT_KEYDOWN(WPARAM wParam, LPARAM lParam);

    // The wait before step n (1-based) of the auto-repeat, in milliseconds.
    static DWORD RepeatDelay(int step);

    HWND m_hWndTarget = nullptr;  // not owned
    int m_nMax;
    int m_nMin;
    int m_nStep;
    int m_bDecrement;
    int m_nValue;
    HICON m_hHotIcon = nullptr;  // icons are the caller's
    HICON m_hThirdIcon = nullptr;
    HICON m_hDisabledIcon = nullptr;
    HICON m_hHotDisabledIcon = nullptr;
    int m_cxIcon = 16;
    int m_cyIcon = 16;
    BOOL m_bCheck = FALSE;
    BOOL m_bNotMouseOver = FALSE;
    BOOL m_bHot = FALSE;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
};

class CBCT_NormalButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    BOOL PreTranslateMessage(MSG* msg) override { return CButton::PreTranslateMessage(msg); }

protected:
    void PreSubclassWindow() override;
};

class CBCT_StaticButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    void SetBaseColor(COLORREF base, COLORREF check);
    void SetCheckButton(BOOL check);
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    COLORREF m_crBase = static_cast<COLORREF>(-1);  // -1 none
    COLORREF m_crCheck = static_cast<COLORREF>(-1);
    BOOL m_bCheckButton = FALSE;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnClicked();
};

class CBCT_PropertyButton : public CButton {
    DECLARE_MESSAGE_MAP()
public:
    void SetCtrlColor(COLORREF back, COLORREF text);
    void SetDisabledColor(COLORREF color);
    void SetTextPos(int position) { m_nTextPos = position; }
    void SetEnableRectangle(BOOL enable) { m_bEnableRectangle = enable; }
    // The icon beside the text (the caller's), its size and side (0 left,
    // 2 right).
    void SetBCTIcon(HICON icon, CSize size, int side);
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    int m_cxIcon = 12;
    int m_cyIcon = 12;
    COLORREF m_crBack = 0;
    COLORREF m_crText = RGB(255, 255, 255);
    HICON m_hItemIcon = nullptr;
    int m_nTextPos = 0;  // 0 left, 1 centre, 2 right
    BOOL m_bEnableRectangle = FALSE;
    int m_nIconSide = 0;
    COLORREF m_crDisabled = static_cast<COLORREF>(-1);

protected:
    void PreSubclassWindow() override;
};

// Gives a button the stock GUI font and sets and clears style bits.
void CBCT_PrepareButton(CButton* button, DWORD add, DWORD remove);

#endif
