#ifndef CORVANE_CDLGAPPCOMMENT_H
#define CORVANE_CDLGAPPCOMMENT_H
// The comment and shooting-date dialogs of the property window: each edits
// one value of the file shown and hands it on OK to the property window,
// which writes it into the file.
#include "afx.h"
#include "afxtime.h"

class CBCT_ApplicationApp;
class CBCT_FileData;
class CDlgBCTProperty;

class CDlgAppComment : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    enum { kMaxComment = 117, kHelpTopic = 2250 };

    explicit CDlgAppComment(CWnd* parent = nullptr);
    void SetDlgProperty(CDlgBCTProperty* property) { m_pDlgProperty = property; }
    INT_PTR DoModal() override;

    // The general panel's comment command: nothing without a property
    // window or when the record's file is missing; a read-only file gets
    // text 40038. Answers the dialog's result, 0 when it did not open.
    static int RunFor(CDlgBCTProperty* property, CWnd* parent);

    CString m_strComment;
    CDlgBCTProperty* m_pDlgProperty;  // not owned
    CBCT_ApplicationApp* m_pApp;      // not owned
    CBCT_FileData* m_pFileData;       // not owned

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
};

class CDlgAppShootDate : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    enum { kHelpTopic = 2260 };

    explicit CDlgAppShootDate(CWnd* parent = nullptr);
    void SetDlgProperty(CDlgBCTProperty* property) { m_pDlgProperty = property; }
    INT_PTR DoModal() override;

    // The general panel's shooting-date command (as CDlgAppComment::RunFor).
    static int RunFor(CDlgBCTProperty* property, CWnd* parent);

    CDlgBCTProperty* m_pDlgProperty;  // not owned
    CBCT_ApplicationApp* m_pApp;      // not owned
    CBCT_FileData* m_pFileData;       // not owned
    // The value handed on at the last OK.
    COleDateTime m_NewDate;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);

private:
    HICON m_hIcon = nullptr;  // shared resource icon; not destroyed
};

#endif
