#ifndef CORVANE_CBCTGENERALVIEW_H
#define CORVANE_CBCTGENERALVIEW_H
// The general panel of the property window: the file and shooting values of
// one record as rows of label and value, and the two buttons that rewrite
// the file's shooting date and comment. This form is the least the property
// window needs (a plain list of the shown rows); the sectioned view with
// its folding headers comes with the browse window's panes.
#include "afx.h"

class CBCT_FileData;
class CDlgBCTProperty;

class CBCTGeneralView : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CBCTGeneralView();

    // A child window of the parent from template 812 with the given id.
    BOOL CreateView(CWnd* parent, UINT id);
    void SetDlgProperty(CDlgBCTProperty* owner) { m_pDlgProperty = owner; }
    CDlgBCTProperty* GetDlgProperty() const { return m_pDlgProperty; }

    // Labels the buttons and makes the list's columns.
    void InitPropertyItems();
    // Shows every value of the record that is not "---" (null: unchanged).
    void SetPropertyData(CBCT_FileData* data);
    // One flag per display item (0-27): flagged values are marked as changed.
    void ChangeItalic(int* flags);

    // The shown rows (label, value).
    int GetRowCount() const;
    CString GetRowText(int row, int column) const;

    CWnd m_List;  // not a control of the record: the rows

protected:
    BOOL OnInitDialog() override;
    // Enter and Escape do not end a page of a modeless window.
    void OnOK() override { }
    void OnCancel() override { }
    void PostNcDestroy() override { delete this; }
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnBtnShootDate();
    afx_msg void OnBtnComment();

private:
    void Layout();

    CDlgBCTProperty* m_pDlgProperty = nullptr;  // not owned
    int m_nItalic[28];
    int m_nRowItem[32];
};

#endif
