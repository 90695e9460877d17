#ifndef CORVANE_CDLGRAWDEVELOPSAVE_H
#define CORVANE_CDLGRAWDEVELOPSAVE_H
// The raw save dialog and its develop-and-save run. The development dialog
// hands it the picture list and a copy of its settings; the user picks the
// folder, own or rule-made names, the format with its JPEG quality, the
// comment and whether the outputs open in the outside editor. OK checks
// the choices and runs SaveRawFiles, which develops every picture with the
// very parameters the preview used and writes it under a name reserved in
// the folder (nothing existing is ever replaced).
#include "CBCT_EditData.h"
#include "CBCT_NameRule.h"
#include "afx.h"
#include "afxctrls.h"

class CBCT_FolderNames;
class OvkEImageServerTccb;

class CDlgRawDevelopSave : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgRawDevelopSave(CWnd* parent = nullptr);
    ~CDlgRawDevelopSave() override;

    void SetFileList(const CStringArray& files);
    // Copies the record (CBCT_EditData::CopyData); the run develops with it.
    void SetEditData(CBCT_EditData* edit);
    INT_PTR DoModal() override;

    // The length check: OK is enabled when every composed path is at most
    // 254 characters; the first longer one disables it and shows text 40060.
    BOOL CheckFileNameLength();
    // The extension of a format entry: ".jpg" 0-1, ".tif" 2-4, ".bmp" 5,
    // ".trf" 6, ".tef" 7, empty above.
    static CString GetFormatStyle(int entry);

    // The run: true when it went through (also when single pictures
    // failed, which it names in one message at the end), false when it
    // refused to start (a raw copy of a restricted picture).
    bool SaveRawFiles();
    // The composed output path of a picture, before the name is made unique.
    CString GetSaveFilePath(int picture);
    // The picture developed for saving (owned by the caller), or null.
    OvkEImageServerTccb* ReadFileImage(int picture);
    // One name item and one separator, from the naming code the batch run
    // uses.
    CString GetConvertFileName_Ex(int kind, int picture, int slot);
    CString GetConvertFileName(CString separator, int picture, int slot);
    static CString CheckDataString(CString text);

    // The outputs the last run wrote (saved files only; raw copies too).
    const CStringArray& WrittenFiles() const { return m_written; }
    // Pictures of the last run that gave no output, in order.
    const CStringArray& FailedFiles() const { return m_failed; }

    // The state the run reads (the controls' values once the window exists).
    int m_nSaveNameMode = 0;  // 0 own names, 1 the rule
    NameConvertionRule m_rule;
    CStringArray m_Files;
    CBCT_EditData m_EditData;
    int m_nFormat = 0;   // format list entry
    int m_nQuality = 0;  // quality list entry, -1 none
    CString m_strFolder;
    CString m_strComment;
    BOOL m_bOpenEditor = FALSE;

    enum { IDD = 1024 };

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Seams for tests: whether a folder takes files, the folder chooser,
    // the rule dialog and the folder listing names are reserved in.
    virtual BOOL IsWritableFolder(const CString& folder);
    virtual BOOL ChooseFolder(CString& folder);
    virtual BOOL RunRuleDialog();
    virtual CBCT_FolderNames* CreateFolderNames(const CString& folder);

    afx_msg void OnBtnSaveFolderSelect();
    afx_msg void OnSelchangeCmbSaveFileFormat();
    afx_msg void OnBtnNameConvention();
    afx_msg void OnRdSaveMode();
    afx_msg void OnChkComment();
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);

private:
    void InitString();
    void InitPosition();
    void InitCombString();
    void ReadControls();
    void Message(UINT text);
    struct CBCT_NameSource SourceOf(int picture);

    CStringArray m_written;
    CStringArray m_failed;
    BOOL m_bControls = FALSE;  // the window's controls hold the state
};

#endif
