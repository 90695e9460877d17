#ifndef CORVANE_CAPPDISPLAY1VIEW_H
#define CORVANE_CAPPDISPLAY1VIEW_H
// The display pane of the browse window: the thumbnail list of the current
// folder (status bit 1), one picture large with its information text and
// its class, collection and rotate controls (bit 2), or the compact light
// box of the small panes 6 and 7 with its mode bar (bit 4 with 0x100). A
// form view on template 525; the browse status reaches it through
// ChangeStatus. Class and collection changes made here are written back to
// every grid that lists the picture. Interface thread only.
#include "afx.h"

#include "CAppImagePaneHost.h"
#include "CAppImageWnd.h"
#include "CBCT_Button.h"
#include "CBCT_ComboBox.h"
#include "CBCT_FileData.h"
#include "CBCT_SmallCtrls.h"
#include "CBCT_ThumbnailWnd.h"
#include "CDlgVLBMode.h"

class CBCT_ApplicationApp;

// Posted by the pane to itself when its information combo box would drop.
const UINT WM_BCT_POPUPTHUMBDATA = WM_USER + 126;

class CAppDisplay1View : public CFormView, public CAppImagePaneHost {
    DECLARE_MESSAGE_MAP()
public:
    // Information kinds (command ids).
    enum { kInfoPosition = 50000, kInfoName = 50026, kInfoDate = 50027, kInfoZoom = 50028 };

    CAppDisplay1View();
    ~CAppDisplay1View() override;

    // A child of the parent filling the rectangle; the set-up runs from the
    // posted initial view.
    BOOL CreatePane(CWnd* parent, const RECT& rect, UINT id);

    void ChangeStatus(int status);
    void ChangeClassState();
    // Draws the blue frame of a current pane at once (1 grid, 7 main, 6 the
    // light box).
    void DrawCurrentView(int pane, int);
    // Shows the buffer fitted in the main pane with a copy of the record.
    void DisplayViewInage(OvkYTccb* buffer, CBCT_FileData* record);
    // Clears the main pane and the view image.
    void InitViewImage();
    // The text of an information kind.
    CString CalcThumbData(int kind);
    // Copies the record (when given) and shows its marks and information.
    void DisplayThumbData(CBCT_FileData* record);
    // Writes the pane's record into every grid that lists it.
    void ChangeThumbData();
    // 2, 4, 8 or 128; write stores the record once more in the main grid.
    void SetClassState(int classNumber, int write);
    // 1 collection A, other B.
    void SetCollection(int which);
    void ChangeRotateDirection(int flag);

    // The pane's parts, for its owners and tests.
    CAppImageWnd* GetMainPane() override { return m_pMainWnd; }
    CAppImageWnd* GetSmallPaneWnd(int index) { return index == 0 ? &m_SmallWnd1 : &m_SmallWnd2; }
    CBCT_ThumbnailWnd* GetGrid() { return &m_ThumbWnd; }
    CBCT_FileData* GetFileData() { return &m_FileData; }
    int GetStatus() const { return m_nStatus; }
    int GetInfoKind() const { return m_nInfoKind; }
    int GetMenuPane() const { return m_nMenuPane; }

    // CAppImagePaneHost: the small panes and the mode bar.
    CAppImageWnd* GetSmallPane(int index) override;
    CDlgVLBMode* GetVLBModeBar() override;

    CBCT_Static m_Static;
    CBCT_NormalComboBox m_cmbInfo;     // 1234
    CBCT_ClassButton m_chkClassY;      // 2134
    CBCT_ClassButton m_chkClassR;      // 2197
    CBCT_ClassButton m_chkClassB;      // 2139
    CBCT_MouseOverButton m_chkColB;    // 2196
    CBCT_MouseOverButton m_chkColA;    // 2195
    CBCT_MouseOverButton m_btnRotate;  // 2194
    CBCT_FileData m_FileData;
    CBCT_ThumbnailWnd m_ThumbWnd;
    CAppImageWnd m_SmallWnd1;            // pane 6
    CAppImageWnd m_SmallWnd2;            // pane 7
    CAppImageWnd* m_pMainWnd = nullptr;  // owned; pane 4
    CDlgVLBMode m_VLBMode;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    void PostNcDestroy() override { }

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnInitialView(WPARAM, LPARAM);
    afx_msg void OnDropDownInfo();
    afx_msg LRESULT OnPopupThumbData(WPARAM, LPARAM);
    afx_msg LRESULT OnImageWndLButtonDown(WPARAM pane, LPARAM shift);
    afx_msg LRESULT OnImageWndLButtonDblClick(WPARAM pane, LPARAM);
    afx_msg LRESULT OnShiftDblClickImage(WPARAM pane, LPARAM);
    afx_msg LRESULT OnImageWndZoomChange(WPARAM step, LPARAM);
    afx_msg LRESULT OnImageWndRButtonDown(WPARAM pane, LPARAM point);
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);
    afx_msg void OnChkA();
    afx_msg void OnChkB();
    afx_msg void OnChkClassB();
    afx_msg void OnChkClassR();
    afx_msg void OnChkClassY();
    afx_msg void OnBtnRotate();

    void InitPosition();
    void InitThumbWnd();
    void InitString();
    void ClipOutDC(CDC* dc, CWnd* wnd);

private:
    CAppImagePaneHost* AppViewHost();
    // Grid code 6: the full screen, the property pane and the data panel
    // follow the selection.
    void OnGridSelectionChanged();
    // A class button was toggled (its class, the button).
    void ClassClicked(int classNumber, CBCT_ClassButton* button);
    void CollectionClicked(int which);
    BOOL MainGridReadOnly();
    void ShowClassMessage();
    void DestroyMenus();

    CBCT_ApplicationApp* m_pApp = nullptr;  // not owned
    int m_nPictCount = 0;
    int m_nPictPos = 0;
    HMENU m_hInfoMenu = nullptr;  // owned
    int m_nInfoKind = kInfoName;
    HMENU m_hContextMenu = nullptr;  // owned, with its submenus
    HMENU m_hClassMenu = nullptr;
    HMENU m_hRotateMenu = nullptr;
    int m_nMenuPane = -1;
    int m_nStatus = 0;
    BOOL m_bInitialised = FALSE;
    HICON m_hIcons[10] = {};  // shared by the panels, not owned
};

#endif
