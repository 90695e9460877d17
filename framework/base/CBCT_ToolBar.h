#ifndef CORVANE_CBCT_TOOLBAR_H
#define CORVANE_CBCT_TOOLBAR_H
// The browse frame's tool bar, customised through the common control's
// Customize dialog: buttons removed, added and reordered, Reset back to the
// buttons of the start, and an extra row under the dialog for the icon size
// (CBCT_ToolCustomDlg, which takes the dialog over while it is created).
#include "afx.h"
#include "afxbars.h"
#include "afxctrls.h"
#include "afxstatic.h"

// Posted to the dock-site frame when customisation changed the icon size
// (wParam the new IconOptions).
#define WM_BCT_TOOLBAR_ICONSIZE (WM_USER + 129)

class CBCT_ToolCustomDlg;

// One entry of the customisation table (CBCT_ToolBar::CToolBarButtonInfo).
struct CBCT_ToolBarButtonInfo {
    TBBUTTON tbButton;
    CString strText;  // the tool tip: the string resource's part after its last newline
    BOOL bInitiallyVisible;
};
// The table is never stored; through an archive an entry is its button
// record, its text and its flag.
template <>
void SerializeElements<CBCT_ToolBarButtonInfo>(CArchive& ar, CBCT_ToolBarButtonInfo* elements, INT_PTR count);

class CBCT_ToolBar : public CToolBar {
    DECLARE_MESSAGE_MAP()
public:
    enum TextOptions { toNone = -1, toTextLabels = 0, toTextOnRight = 1, toNoTextLabels = 2 };
    enum IconOptions { ioSmallIcons = 0, ioLargeIcons = 1 };

    typedef CBCT_ToolBarButtonInfo CToolBarButtonInfo;

    CBCT_ToolBar() = default;
    void SetFrameWnd(CFrameWnd* frame) { m_pDockSite = frame; }
    void SetTextOptions(TextOptions options) { m_eTextOptions = options; }
    TextOptions GetTextOptions() const { return m_eTextOptions; }
    void SetIconOptions(IconOptions options) { m_eIconOptions = options; }
    IconOptions GetIconOptions() const { return m_eIconOptions; }
    // Builds the table from the bar's buttons, then the extra entries.
    void SetToolBarInfoForCustomization(const CArray<CToolBarButtonInfo, const CToolBarButtonInfo&>* extra = nullptr);
    const CArray<CToolBarButtonInfo, const CToolBarButtonInfo&>& GetButtonInfo() const { return m_arrButtonInfo; }

    static LRESULT CALLBACK CBTProc(int code, WPARAM wParam, LPARAM lParam);
    static CBCT_ToolCustomDlg* m_pCustomizeDlg;  // owned while the dialog runs
    static HHOOK m_hCBTHook;

protected:
    // Fills the bar with the button face: the flat control leaves its ground
    // to the window behind it, and the frame behind this bar erases nothing,
    // so a button the mouse left would keep its hot picture.
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnCustomize(WPARAM wParam, LPARAM lParam);
    afx_msg void OnToolBarQueryDelete(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarQueryInsert(NMHDR* header, LRESULT* result);
    afx_msg void OnInitCustomize(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarGetButtonInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarGetButtonInfoW(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarReset(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarBeginAdjust(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarEndAdjust(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarChange(NMHDR* header, LRESULT* result);
    afx_msg void OnToolBarCustomHelp(NMHDR* header, LRESULT* result);

    // The table entry of a TBN_GETBUTTONINFO item, copied into the
    // notification's button; null past the table's end.
    const CToolBarButtonInfo* ButtonInfoFor(int item, TBBUTTON* button) const;

    CArray<CToolBarButtonInfo, const CToolBarButtonInfo&> m_arrButtonInfo;
    TextOptions m_eTextOptions = toNone;
    IconOptions m_eIconOptions = ioLargeIcons;
};

// The Customize dialog taken over while it is created: two labelled lists
// under its own controls (the text-label list is kept hidden).
class CBCT_ToolCustomDlg : public CWnd {
    DECLARE_DYNAMIC(CBCT_ToolCustomDlg)
    DECLARE_MESSAGE_MAP()
public:
    CBCT_ToolCustomDlg(CBCT_ToolBar* toolBar, CBCT_ToolBar::TextOptions text, CBCT_ToolBar::IconOptions icon);
    CBCT_ToolBar::IconOptions GetIconOptions() const { return m_eIconOptions; }
    CBCT_ToolBar::TextOptions GetTextOptions() const { return m_eTextOptions; }

    CBCT_ToolBar* m_pToolBar;  // not owned
    CComboBox m_cbIconOptions;
    CComboBox m_cbTextOptions;
    CStatic m_stIconOptions;
    CStatic m_stTextOptions;
    CBCT_ToolBar::TextOptions m_eTextOptions;
    CBCT_ToolBar::IconOptions m_eIconOptions;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg LRESULT OnInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTextOptions();
    afx_msg void OnIconOptions();
};

#endif
