#ifndef CORVANE_CDLGBCTMESSAGE_H
#define CORVANE_CDLGBCTMESSAGE_H
// The wait message: a small modeless dialog (template 26004) with one line
// of text and a Cancel button, shown while a long operation runs on the
// interface thread. Cancel only records the request; the operation polls
// IsCanceled between steps (pumping this window's messages) and destroys
// the window when it ends. The object deletes itself in PostNcDestroy, so
// it is always made with new.
#include "afx.h"
#include "afxctrls.h"

class CDlgBCTMessage : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgBCTMessage(CWnd* parent = nullptr);

    // Owner and text; called before the window is created.
    void InitDlg(CWnd* owner, CString text);
    // Nonzero shows the busy (application-starting) cursor over the dialog.
    void SetStartingCursor(int on) { m_bStartingCursor = on; }
    // 1 once Cancel (or Escape) was pressed.
    int IsCanceled() const { return m_bCanceled; }

    BOOL OnInitDialog() override;
    void OnCancel() override;
    // Enter neither ends the dialog nor cancels: only the owner ends it.
    void OnOK() override { }

protected:
    void PostNcDestroy() override;
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);

    CButton m_btnCancel;
    CStatic m_stMessage;
    CWnd* m_pOwner = nullptr;  // not owned
    CString m_strMessage;
    int m_bCanceled = 0;
    int m_bStartingCursor = 0;
    HCURSOR m_hCursor = nullptr;  // shared system cursor
};

#endif
