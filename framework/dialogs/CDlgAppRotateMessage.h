#ifndef CORVANE_CDLGAPPROTATEMESSAGE_H
#define CORVANE_CDLGAPPROTATEMESSAGE_H
// The rotation question: how baseline JPEG pictures whose width or height is
// not a multiple of 8 are turned. Choice 0 trims the edge blocks and turns
// losslessly, 1 decodes, turns and encodes again, 2 cancels the command.
// The caller reads m_nChoice after DoModal, whatever DoModal answered.
#include "afx.h"

class CBCT_ApplicationApp;

class CDlgAppRotateMessage : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppRotateMessage(CWnd* parent = nullptr);
    ~CDlgAppRotateMessage() override { }

    // 0 withdraws the first choice (the dialog then opens on the second);
    // call before DoModal.
    void SetEnableFirst(int enable) { m_nEnableFirst = enable; }
    // The modal run with the application's key-motion flag cleared.
    INT_PTR DoModal() override;

    int m_nChoice = -1;  // 0, 1 or 2 once the dialog opened
    int m_nEnableFirst = 1;
    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned; null without one

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void InitString();
    void InitPosition();
};

#endif
