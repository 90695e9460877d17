#ifndef CORVANE_CDLGAPPOPTION_H
#define CORVANE_CDLGAPPOPTION_H
// The options dialog of the browse window (template 747) and its five
// pages: outside editor and resident mode (861), browse (749), full screen
// (750), colour classes (751) and colour management (748). The pages are
// child dialogs and members of the dialog; each reads the application's
// option record when it is created and writes it back when the dialog
// saves (apply or OK). Only the resident mode goes to the registry at once;
// the application writes the settings file at exit.
#include "CBCT_Button.h"
#include "CBCT_ComboBox.h"
#include "CBCT_FileTree.h"
#include "CBCT_FontCombo.h"
#include "CBCT_SmallCtrls.h"

#include "afx.h"
#include "afxctrls.h"

class CBCT_ApplicationApp;
class CDlgAppOptionSetting;

// The base of every page: the application object, the owning dialog, the
// "options changed" signal, load and save.
class CDlgAppOptionPage : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppOptionPage(UINT templateId);
    ~CDlgAppOptionPage() override;

    void SetDlgSetting(CDlgAppOptionSetting* dialog) { m_pDlgSetting = dialog; }
    CDlgAppOptionSetting* GetDlgSetting() const { return m_pDlgSetting; }

    // Fills the controls from the option record (at set-up).
    virtual void InitOptionData() { }
    // Writes the controls back into the option record.
    virtual void SaveOptionData() { }

    // Enter and Escape belong to the dialog that holds the page.
    void OnOK() override { }
    void OnCancel() override { }

protected:
    // The owning dialog's apply button is enabled (when the dialog is set).
    void OptionChanged();
    // Check boxes and radio buttons take the width of their text in the
    // dialog font plus 13 dialog units and the larger of the text height
    // and 13 dialog units, without moving.
    void FitToText(const int* ids, int count);
    // The width and height of 13 dialog units in pixels, and a text's
    // extent in the dialog font.
    SIZE DialogSquare() const;
    SIZE TextExtent(const CString& text) const;
    // Text 35000 used as a format with the given text as its argument.
    static CString Label(UINT number);

    CBCT_ApplicationApp* m_pApp;                    // not owned
    CDlgAppOptionSetting* m_pDlgSetting = nullptr;  // not owned
};

// Tab 0: the outside editor and the resident mode (registry).
class CDlgAppOptionResident : public CDlgAppOptionPage {
    DECLARE_MESSAGE_MAP()
public:
    CDlgAppOptionResident();

    BOOL OnInitDialog() override;
    void InitOptionData() override;
    void SaveOptionData() override;

    // The registry key of the resident mode under HKEY_CURRENT_USER for the
    // application's edition.
    static CString GetResidentKey();
    // The stored resident mode (low byte; 0 when the key or value is missing).
    static int ReadResidentMode();
    // Writes the mode; 0, or the system's error code when the key or the
    // value cannot be written.
    static LONG WriteResidentMode(int mode);
    // Test seam: the root key (null: HKEY_CURRENT_USER).
    static void SetRegistryRootForTest(HKEY root);

    afx_msg void OnRdEditor();
    afx_msg void OnBtnOtherApp();
    afx_msg void OnChanged();
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void EnableEditor(int extApp);
    void InitPosition();

    CBCT_NormalButton m_rdEditorList;
    CBCT_NormalButton m_rdEditorOther;
    CBCT_NormalButton m_grpEditor;
    CBCT_Edit m_edOtherApp;
    CBCT_NormalComboBox m_cmbEditor;
    CBCT_NormalButton m_btnOtherApp;
    CBCT_NormalButton m_grpResident;
    CBCT_NormalButton m_rdResident0;
    CBCT_NormalButton m_rdResident2;
    CBCT_NormalButton m_rdResident1;
    int m_nEditorRadio = 0;
    int m_nResidentRadio = 0;
};

// Tab 4: colour management of the engine's output, the screen and printing.
class CDlgAppOptionColor : public CDlgAppOptionPage {
    DECLARE_MESSAGE_MAP()
public:
    CDlgAppOptionColor();

    BOOL OnInitDialog() override;
    void InitOptionData() override;
    void SaveOptionData() override;

    afx_msg void OnChanged();
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* dx) override;

    CBCT_NormalButton m_chkColorSpace;
    CBCT_NormalButton m_chkMonitor;
    CBCT_NormalButton m_chkPrinter;
    CBCT_NormalButton m_grpPrinter;
    CBCT_NormalButton m_grpColorSpace;
    CBCT_NormalButton m_grpMonitor;
};

// Tab 1: the start-up folder, the listed file kinds, the orientation tag
// and the direction of the rotate commands.
class CDlgAppOptionBrowse : public CDlgAppOptionPage {
    DECLARE_MESSAGE_MAP()
public:
    // The file-kind rows: their texts and the bits of "DisplayFileType".
    enum { kFileKindRows = 7 };
    static const UINT kRowText[kFileKindRows];
    static const int kRowBit[kFileKindRows];

    CDlgAppOptionBrowse();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void InitOptionData() override;
    void SaveOptionData() override;

    CBCT_CheckListBox& GetFileKindList() { return m_lstFileKind; }

    afx_msg void OnRdFolder();
    afx_msg LRESULT OnCheckListClick(WPARAM, LPARAM);
    afx_msg void OnBtnBrowse();
    afx_msg void OnChanged();
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitPosition();

    CStatic m_stPlace;
    CBCT_NormalButton m_rdRight;
    CBCT_NormalButton m_rdLeft;
    CBCT_NormalButton m_grpDirection;
    CBCT_NormalButton m_rdExifTag;
    CBCT_NormalButton m_rdExifData;
    CBCT_NormalButton m_rdFolderSelect;
    CBCT_NormalButton m_rdFolderLast;
    CBCT_NormalButton m_grpStartup;
    CBCT_NormalButton m_grpFileKind;
    CBCT_NormalButton m_grpExif;
    CBCT_Edit m_edFolder;
    CBCT_NormalButton m_btnBrowse;
    CBCT_CheckListBox m_lstFileKind;
};

// Tab 2: background, margin, automatic rotation, slide show and monitor.
class CDlgAppOptionFullscreen : public CDlgAppOptionPage {
    DECLARE_MESSAGE_MAP()
public:
    CDlgAppOptionFullscreen();

    BOOL OnInitDialog() override;
    void InitOptionData() override;
    void SaveOptionData() override;

    // Test seam: the number of monitors (0: the system's).
    static void SetMonitorCountForTest(int count);
    static int MonitorCount();

    afx_msg void OnChkSelectMonitor();
    afx_msg void OnChkAutoRotate();
    afx_msg void OnChanged();
    afx_msg void OnChangeInterval();
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitPosition();
    void ApplyMonitorChoice();
    void ApplyRotateChoice();

    CSpinButtonCtrl m_spnInterval;
    CSpinButtonCtrl m_spnMonitor;
    CBCT_Edit m_edInterval;
    CBCT_Edit m_edMonitor;
    // Set while the page rewrites the interval edit itself.
    BOOL m_bIntervalRewrite = FALSE;
};

// Tab 3: the colour classes' faces (colour, mark or text), their font and
// the deletion of stored class data under a folder.
class CDlgAppOptionClass : public CDlgAppOptionPage {
    DECLARE_MESSAGE_MAP()
public:
    // A class's mark combo keeps at most this many marks.
    enum { kMaxMarks = 20, kMarkSide = 11 };

    explicit CDlgAppOptionClass(CWnd* parent = nullptr);
    ~CDlgAppOptionClass() override;

    BOOL OnInitDialog() override;
    void InitOptionData() override;
    void SaveOptionData() override;
    void InitDateRange();
    void InitPosition();
    void InitString();
    void InitComString();
    void ChangeEnableClass();
    // The colour chooser and the mark file chooser for class 0, 1 or 2.
    void SelectColorDlg(int classIndex);
    void SelectBMPDlg(int classIndex);
    void FileTreeFocus();
    CString GetMyComputerName();
    static int CheckFolder(void* owner, const char* root, const char* path);
    int CheckFolder(CString root, CString path);

    // Whether a picture file is a usable class mark: 11 x 11 pixels, every
    // pixel pure black or pure white.
    static BOOL IsValidMarkFile(const CString& path);

    // Test seams: the mark file chooser and the colour chooser. A chooser
    // answers TRUE and the choice, or FALSE for Cancel. Null: the system's.
    typedef BOOL (*ChooseFileProc)(CWnd* owner, CString* path);
    typedef BOOL (*ChooseColorProc)(CWnd* owner, COLORREF preset, COLORREF* chosen);
    static void SetChoosersForTest(ChooseFileProc file, ChooseColorProc colour);

    CBCT_ComboBox& GetColorCombo(int classIndex) { return *m_pColorCombo[classIndex]; }
    CBCT_ComboBox& GetMarkCombo(int classIndex) { return *m_pMarkCombo[classIndex]; }

    afx_msg void OnRdClass();
    afx_msg void OnSelchangeCmbColor1();
    afx_msg void OnSelchangeCmbColor2();
    afx_msg void OnSelchangeCmbColor3();
    afx_msg void OnSelchangeCmbImage1();
    afx_msg void OnSelchangeCmbImage2();
    afx_msg void OnSelchangeCmbImage3();
    afx_msg void OnChangeEdText1();
    afx_msg void OnChangeEdText2();
    afx_msg void OnChangeEdText3();
    afx_msg void OnSelchangeCmbFont();
    afx_msg void OnChkSelectdayDataDelete();
    afx_msg void OnBtnDelete();
    afx_msg LRESULT OnRDNotify(WPARAM code, LPARAM data);
    afx_msg void OnSize(UINT type, int cx, int cy);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void ColorChanged(int classIndex);
    void MarkChanged(int classIndex);
    void TextChanged(int classIndex);
    int ClassTypeRadio() const;

    CStatic m_stTreePlace;
    CBCT_Static m_stFont;
    CWnd m_dtpDay;
    CBCT_FontCombo m_cmbFont;
    CBCT_Edit m_edTextB;
    CBCT_Edit m_edTextY;
    CBCT_Edit m_edTextR;
    CBCT_ComboBox m_cmbMarkB;
    CBCT_ComboBox m_cmbMarkY;
    CBCT_ComboBox m_cmbMarkR;
    CBCT_ComboBox m_cmbColorB;
    CBCT_ComboBox m_cmbColorY;
    CBCT_ComboBox m_cmbColorR;
    CBCT_NormalButton m_rdText;
    CBCT_NormalButton m_rdMark;
    CBCT_NormalButton m_rdColor;
    CBCT_Static m_stFolder;
    CBCT_NormalButton m_grpDelete;
    CBCT_NormalButton m_grpType;
    CBCT_NormalButton m_chkSelectDay;
    CBCT_NormalButton m_btnDelete;
    int m_nClassType = -1;
    CString m_strLastText[3];
    CBCT_FileTree m_FileTree;
    CString m_strFolder;
    BOOL m_bTreeCreated = FALSE;

    CBCT_ComboBox* m_pColorCombo[3] = {&m_cmbColorR, &m_cmbColorY, &m_cmbColorB};
    CBCT_ComboBox* m_pMarkCombo[3] = {&m_cmbMarkR, &m_cmbMarkY, &m_cmbMarkB};
    CBCT_Edit* m_pTextEdit[3] = {&m_edTextR, &m_edTextY, &m_edTextB};
};

// The tabbed options dialog.
class CDlgAppOptionSetting : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    enum { kPageCount = 5 };
    static const int kHelpTopic[kPageCount];

    explicit CDlgAppOptionSetting(CWnd* parent = nullptr);
    ~CDlgAppOptionSetting() override;

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void EnableAdhibitionBtn(int enable);
    BOOL IsAdhibitionEnabled() const;
    // Shows the page of the selected tab and hides the others.
    void OnSelChanged();
    // Saves every page and refreshes the browse window.
    void SaveOptionData();
    // The page of a tab index (null outside 0..4).
    CDlgAppOptionPage* GetPage(int tab);
    int GetCurrentTab() const;
    // Selects a tab as a click on it would.
    void SelectTab(int tab);
    // How many times the pages were saved (for tests and diagnostics).
    int GetSaveCount() const { return m_nSaveCount; }

    CDlgAppOptionResident m_pageResident;
    CDlgAppOptionFullscreen m_pageFullscreen;
    CDlgAppOptionBrowse m_pageBrowse;
    CDlgAppOptionClass m_pageClass;
    CDlgAppOptionColor m_pageColor;

    afx_msg void OnSelchangeTabOption(NMHDR* header, LRESULT* result);
    afx_msg void OnBtnAdhibition();
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);

protected:
    void DoDataExchange(CDataExchange* dx) override;

    CBCT_NormalButton m_btnHelp;
    CBCT_NormalButton m_btnApply;
    CBCT_NormalButton m_btnOK;
    CBCT_NormalButton m_btnCancel;
    CWnd m_tabOption;
    CBCT_ApplicationApp* m_pApp;  // not owned
    int m_nSaveCount = 0;
};

#endif
