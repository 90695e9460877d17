#ifndef CORVANE_CBCTGENERALVIEW_H
#define CORVANE_CBCTGENERALVIEW_H
// The general panel of the property window: a picture file's file and
// shooting values as rows of label and value in three sections the user
// folds and unfolds, a delimiter every row shares, and the two buttons that
// rewrite the file's shooting date and comment. A form view on template 812
// that the property dialog creates as its child, fills with
// SetPropertyData and marks with ChangeItalic. Interface thread only.
#include "afx.h"
#include "afxcmn.h"

#include "CBCT_Button.h"
#include "CBCT_PropertyMoveButton.h"

class CBCT_ApplicationApp;
class CBCT_FileData;
class CDlgBCTProperty;

// Sent by a row to its parent when its delimiter was dragged: wParam the
// offset, lParam the row's control id.
const UINT WM_BCT_MOVEDELIMIT = WM_USER + 162;

class CBCTGeneralView : public CFormView {
    DECLARE_MESSAGE_MAP()
public:
    enum { kRows = 29, kSection1 = 4, kSection2 = 17, kSection3 = 8 };

    CBCTGeneralView();
    ~CBCTGeneralView() override;

    // A child of the parent (WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 100,
    // 100) with the given control id.
    BOOL CreateView(CWnd* parent, UINT id);
    void SetDlgProperty(CDlgBCTProperty* owner) { m_pDlgProperty = owner; }
    CDlgBCTProperty* GetDlgProperty() const { return m_pDlgProperty; }

    // Once after creation: the rows, their labels, tool tips and measures.
    void InitPropertyItems();
    // Shows a record (null: nothing changes).
    void SetPropertyData(CBCT_FileData* data);
    // One flag per display string (0 to 27): flagged values of sections 1
    // and 2 show bold italic.
    void ChangeItalic(int* flags);
    // Places headers and rows.
    void RecalcLayout();

    // What the rows show, in order: the visible rows of every section.
    int GetRowCount() const;
    // Column 0 the label, 1 the value of the n-th visible row.
    CString GetRowText(int row, int column) const;
    // Test and owner access.
    CBCT_PropertyMoveButton* GetRow(int row) { return row >= 0 && row < kRows ? &m_Rows[row] : nullptr; }
    // The row of a section's item (-1 when absent).
    int GetItemRow(int section, int item) const;
    BOOL IsExpanded(int section) const { return section >= 1 && section <= 3 ? m_bExpanded[section - 1] : FALSE; }
    int GetButtonWidth() const { return m_nButtonWidth; }
    int GetRowHeight() const { return m_nRowHeight; }

    CBCT_PropertyButton m_BtnSection1;  // 1175
    CBCT_PropertyButton m_BtnSection2;  // 1853
    CBCT_PropertyButton m_BtnSection3;  // 2309
    CBCT_NormalButton m_BtnShootDate;   // 2311
    CBCT_NormalButton m_BtnComment;     // 1696

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override { delete this; }

    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnBtnSection1();
    afx_msg void OnBtnSection2();
    afx_msg void OnBtnSection3();
    afx_msg void OnBtnShootDate();
    afx_msg void OnBtnComment();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg LRESULT OnMoveDelimit(WPARAM offset, LPARAM id);

private:
    void InitString();
    void InitButtonWidth();
    void SaveScroll();
    void ToggleSection(int section);
    void MakePropertyPaneCurrent();
    // The row index of a row window (-1 for others) and its section.
    int RowOf(HWND hwnd) const;
    int SectionStart(int section) const;
    int SectionCount(int section) const;
    void FillRow(int row, const CString& label, const CString& value);
    // Whether a panel this wide keeps the date row's value whole with the
    // buttons beside the date and comment rows; *dateNeed the width the
    // date row needs for that (at least 190).
    bool ButtonsBeside(int width, int* dateNeed);

    CBCT_ApplicationApp* m_pApp = nullptr;      // not owned
    CDlgBCTProperty* m_pDlgProperty = nullptr;  // not owned
    CBCT_PropertyMoveButton m_Rows[kRows];
    CFont m_RowFonts[kRows];
    CToolTipCtrl m_ToolTip;
    CBrush m_brLight;
    CBrush m_brShadow;
    int m_bExpanded[3] = {1, 1, 1};
    int m_nScrollV = 0;
    int m_nScrollH = 0;
    int m_bPresent[kRows] = {};
    int m_nItemRow[kRows];
    int m_nButtonWidth = 100;
    int m_nRowHeight = 20;
    HICON m_hSectionIcon = nullptr;  // shared by the panels, not owned
    CString m_strLabels[kRows];
    CString m_strValues[kRows];
};

#endif
