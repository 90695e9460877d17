#ifndef CORVANE_OVKNEDITWND_H
#define CORVANE_OVKNEDITWND_H
// The one-line edit a thumbnail grid lays over an item's file name to rename
// it in place. The owner learns the outcome through the browser's notify
// message: code 9 with the new name (lParam, valid during the call) or 0
// when cancelled, then code 56 once the edit has closed.
#include "afxctrls.h"
#include "afxgdi.h"
#include "afxwin.h"

class OvkNEditWnd : public CEdit {
public:
    enum : UINT { kCodeRenamed = 9, kCodeClosed = 56 };

    OvkNEditWnd();
    ~OvkNEditWnd() override;

    // Creates the control hidden over the rectangle; parent is the owner.
    BOOL Create(int left, int top, int right, int bottom, const CString& name, CWnd* parent, UINT id);
    // Opens the edit over the rectangle for the name (".lnk" kept out of
    // sight), focused and holding the mouse capture.
    void SetFileName(int left, int top, int right, int bottom, const CString& name);
    // Ends the edit with the typed name; FALSE when it stays open (a changed
    // extension refused or not confirmed).
    BOOL Commit();
    void Cancel();
    void CancelIfOpen();
    // Replaces the caption and question of the extension check (all edits).
    static void SetExtensionTexts(const CString& caption, const CString& question);

    BOOL PreTranslateMessage(MSG* msg) override;

    BOOL m_bCreated = FALSE;
    int m_rcEdit[4] = {0, 0, 0, 0};
    CString m_strFileName;
    CWnd* m_pNotifyWnd = nullptr;  // not owned
    CFont m_font;
    BOOL m_bCapture = FALSE;
    BOOL m_bShortcut = FALSE;
    HWND m_hWndPrevCapture = nullptr;
    BOOL m_bScrambledImage = FALSE;
    BOOL m_bConfirmExtension = TRUE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void ReleaseEditCapture();
    void TakeFocusAndCapture();
    void HideEdit();
    void Notify(UINT code, LPARAM value);
    void ClickOutside(UINT message, UINT flags, CPoint point);
    void DeleteNext();
};

#endif
