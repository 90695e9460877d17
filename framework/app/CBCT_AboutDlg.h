#ifndef CORVANE_CBCT_ABOUTDLG_H
#define CORVANE_CBCT_ABOUTDLG_H
// The About dialog: the edition's splash picture with the version text, at
// least 420 pixels wide, the OK button centred below it.
#include "CBCT_BitmapStatic.h"

#include "afx.h"

class CBCT_AboutDlg : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CBCT_AboutDlg(CWnd* parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();

    CBCT_BitmapStatic m_picture;
};

#endif
