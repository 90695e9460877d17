#ifndef CORVANE_CDLGAPPCOL_H
#define CORVANE_CDLGAPPCOL_H
// Collections A and B: the collection windows (CDlgAppColA, CDlgAppColB,
// templates 134 and 135), the collection-add bar (CDlgAppColAdd, template
// 161) and the colour-class filter bar (CDlgAppColor, template 162).
//
// A collection is an ordered list of full paths kept by the application
// object (CBCT_ApplicationApp::GetCollection), compared without regard to
// case and held in memory only. Each collection has a pane window (view
// mode 0, in the browse window's collection pane) and a strip window (view
// mode 1, in the application view); each window shows the list in its own
// thumbnail grid and the other windows learn of changes through the
// collection marks of the file records (bit 1 A, bit 2 B). Everything runs
// on the interface thread.
#include "CBCT_Button.h"
#include "CBCT_ComboBox.h"
#include "CBCT_SmallCtrls.h"

#include "afx.h"

class CBCT_ApplicationApp;
class CBCT_ThumbnailWnd;

class CDlgAppColA : public CDialog {
    DECLARE_DYNAMIC(CDlgAppColA)
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppColA(CWnd* parent = nullptr);
    ~CDlgAppColA() override;

    // Adds the current browse selection.
    virtual void AddThumbnails();
    // Adds the files that are not in the collection yet (letter case
    // ignored); the list stays the caller's.
    virtual void AddThumbnails(CStringArray* paths);
    // Removes those of the files that are in the collection.
    virtual void DeleteThumbnails(CStringArray* paths);
    // Counts the files, enables the save and show/return buttons and writes
    // the summary of the kind (50000 count, 50001 total size).
    void CalcThumbData(int kind);
    void DisplayThumbData() { CalcThumbData(m_nThumbDataKind); }
    // The summary text CalcThumbData wrote last.
    CString GetThumbDataText() const { return m_strThumbData; }
    void m_fnChangeReturnBtn();
    void SetZoomDisplay(int zoomed);
    void DrawCurrentView(int active);
    BOOL ShowWindow(int show);
    void SetViewMode(int mode) { m_nViewMode = mode; }
    int GetViewMode() const { return m_nViewMode; }
    int GetBeforeStatus() const { return m_nBeforeStatus; }
    void SetBeforeStatus(int status) { m_nBeforeStatus = status; }
    void InitPosition();
    CBCT_ThumbnailWnd* GetThumbWnd() const { return m_pThumbWnd; }
    // The full paths of the grid's files in grid order.
    void GetAllFiles(CStringArray* paths) const;

    // 0 for collection A, 1 for collection B.
    int GetCollectionIndex() const { return m_nWhich; }
    int GetMarkBit() const { return m_nWhich == 0 ? 1 : 2; }
    int GetShowStatusBit() const { return m_nWhich == 0 ? 8 : 0x10; }
    int GetStripStatus() const { return m_nWhich == 0 ? 0x102 : 0x202; }
    int GetPaneNumber() const { return m_nWhich == 0 ? 2 : 3; }

    // The pane window (view mode 0) or strip window (view mode 1) of a
    // collection while it exists; windows register themselves when they
    // open and leave when they close.
    static CDlgAppColA* GetPaneWindow(int which);
    static CDlgAppColA* GetStripWindow(int which);

    // The collection dialog inside a collection pane: the pane itself or one
    // of its children; null when there is none.
    static CDlgAppColA* FromPane(CWnd* pane);

    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    afx_msg void OnBtnTitle();
    afx_msg void OnBtnAuthentication();
    afx_msg void OnDropdownCmbData();
    afx_msg void OnBtnOk();
    afx_msg LRESULT OnPopupThumbData(WPARAM, LPARAM);
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);

protected:
    CDlgAppColA(UINT templateId, int which, CWnd* parent);
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();

    // The grid of the other collection's pane window; null when none.
    CBCT_ThumbnailWnd* GetOtherPaneGrid() const;
    CStringArray& Collection() const;
    void DrawFrame(CDC* dc, BOOL active);

    CBCT_NormalComboBox m_cmbData;
    CBCT_NormalButton m_btnAuthentication;
    CBCT_MouseOverButton m_btnTitle;
    CBCT_NormalButton m_btnOK;
    CBCT_ThumbnailWnd* m_pThumbWnd = nullptr;  // owned
    CBCT_ApplicationApp* m_pApp;               // not owned
    int m_nBeforeStatus = 0;
    HMENU m_hThumbDataMenu = nullptr;  // owned
    int m_nThumbDataKind = 50000;
    int m_nViewMode = 0;
    int m_nWhich = 0;
    CString m_strThumbData;
    HICON m_hIcon = nullptr;  // shared resource icons
    HICON m_hHotIcon = nullptr;
};

class CDlgAppColB : public CDlgAppColA {
    DECLARE_DYNAMIC(CDlgAppColB)
public:
    explicit CDlgAppColB(CWnd* parent = nullptr);
    static CDlgAppColB* FromPane(CWnd* pane);
};

// The collection-add bar: a caption, the add buttons of A and B and their
// counts, onto which shell files can be dropped.
class CDlgAppColAdd : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppColAdd(CWnd* parent = nullptr);
    ~CDlgAppColAdd() override;

    // Writes the count as "%d" into the A count (which 0) or the B count (1).
    void SetCount(int which, int count);
    // SetCount on every open bar (each host's bar shows the same counts).
    static void SetCountOfAll(int which, int count);
    CString GetCountText(int which) const;
    void InitPosition();
    BOOL OnInitDialog() override;

    int m_bSmallMode = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnBtnAddA();
    afx_msg void OnBtnAddB();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();

    CBCT_Static m_stCountB;
    CBCT_Static m_stCountA;
    CBCT_Static m_stCaption;
    CBCT_MouseOverButton m_btnB;
    CBCT_MouseOverButton m_btnA;
    CBCT_ApplicationApp* m_pApp;  // not owned
};

// The colour-class filter bar: all, red, yellow, blue and unclassified.
class CDlgAppColor : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppColor(CWnd* parent = nullptr);

    // Applies one button's bit (1 all, 2 red, 4 yellow, 8 blue, 0x80
    // unclassified) to the filter word and redraws the buttons; with apply
    // the word goes to the application.
    void ChangeClassCheck(int bit, int apply);
    // The class buttons' faces from the application's class settings.
    void ChangeClassState();
    void SetSmallMode(int small);
    int GetSmallMode() const { return m_bSmallMode; }
    int GetFilterWord() const { return m_nClassCheck; }
    void InitPosition();
    BOOL OnInitDialog() override;

    // Test seam and host hook: whether the application view's filter lock
    // is set (null: no lock).
    typedef BOOL (*FilterLockProc)();
    static void SetFilterLockProc(FilterLockProc proc);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnChkAll();
    afx_msg void OnChkRed();
    afx_msg void OnChkYellow();
    afx_msg void OnChkBlue();
    afx_msg void OnChkNone();

    CBCT_ClassButton m_chkNone;
    CBCT_MouseOverButton m_chkAll;
    CBCT_ClassButton m_chkYellow;
    CBCT_ClassButton m_chkRed;
    CBCT_ClassButton m_chkBlue;
    CBCT_Static m_stCaption;
    int m_bSmallMode = 0;
    int m_nClassCheck = 1;
    CBCT_ApplicationApp* m_pApp;  // not owned
    HICON m_hAllIcon = nullptr;   // shared resource icons
    HICON m_hAllHotIcon = nullptr;
};

#endif
