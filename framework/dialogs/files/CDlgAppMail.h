#ifndef CORVANE_CDLGAPPMAIL_H
#define CORVANE_CDLGAPPMAIL_H
// The e-mail dialog (template 170): the pictures selected in the browse
// window go to the system's mail program as attachments, as they are or as
// copies made smaller and/or turned into JPEG in the user's picture folder
// (folder kind 3). Only copies that were written are attached; two pictures
// that would share a copy's name get numbered names; a copy never takes the
// place of a source.
#include "afx.h"
#include "afxctrls.h"

class CBCT_ApplicationApp;

class CDlgAppMail : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppMail(CWnd* parent = nullptr);
    ~CDlgAppMail() override;
    INT_PTR DoModal() override;

    // Test seam: the selection taken in place of the browse window's (null:
    // the browse window's).
    static void SetSelectionForTest(const CStringArray* paths);

    const CStringArray& GetSelection() const { return m_Selection; }
    double GetAspect() const { return m_dAspect; }
    int HasMailProgram() const { return m_bMailProgram; }
    // The paths handed to the mail program by the last OK.
    const CStringArray& GetAttachments() const { return m_Attachments; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    afx_msg void OnResize();
    afx_msg void OnJpeg();
    afx_msg void OnSizeChange();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);

    void EnableSizeControls();
    // p and trunc(p / aspect) into the spin and the height.
    void CommitSize(BOOL always);
    void ShowMessage(UINT text);
    int SpinPos() const;

    CSpinButtonCtrl m_spSize;
    CStringArray m_Selection;
    CStringArray m_Attachments;
    CBCT_ApplicationApp* m_pApp;  // not owned
    double m_dAspect = 0;
    int m_bMailProgram = 0;
    int m_nMaxWidth = 0;
};

#endif
