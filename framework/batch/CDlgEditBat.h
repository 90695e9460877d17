#ifndef CORVANE_CDLGEDITBAT_H
#define CORVANE_CDLGEDITBAT_H
// The modeless batch dialog: which pictures (a folder, a list, or the
// pictures open in the edit window), with which processing (the edit
// window's settings or a parameter file) and where and how the results are
// saved (folder, own name or naming rule, format, compression, comment).
// OK checks the settings, runs the batch job and ends the dialog, which
// tells its owner with WM_USER+107 and deletes itself.
#include "CBCT_BatchEngineIO.h"
#include "CBCT_BatchJob.h"
#include "CBCT_DropTarget.h"
#include "CBCT_EditData.h"
#include "CBCT_NameRule.h"
#include "afx.h"
#include "afxctrls.h"

#include <set>
#include <string>

// What the dialog needs of the edit window that owns it: the pictures open
// in it, in order, and its current picture. The edit frame answers
// WM_USER+155 by filling the edit settings whose address wParam carries.
class CBCT_EditPictures {
public:
    virtual ~CBCT_EditPictures() = default;
    virtual int GetPictureCount() = 0;
    virtual CString GetPicturePath(int index) = 0;
    virtual CString GetCurrentPicturePath() = 0;
};

const UINT WM_BAT_END = WM_USER + 107;        // to the owner; wParam 19 after OK or Cancel
const UINT WM_BAT_EDITPARAM = WM_USER + 155;  // to the owner: fill the edit settings

class CBCT_ProgressDlg;
class OvkEImageServerTccb;

class CDlgEditBat : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgEditBat(CWnd* parent = nullptr);
    CDlgEditBat(UINT templateId, CWnd* parent);  // the template number is not used
    ~CDlgEditBat() override;

    void SetParentWnd(CWnd* owner) { m_pOwner = owner; }  // not owned
    void SetEditMode(int mode) { m_nEditMode = mode; }
    // The engine's side of the run (not owned); without one the run reads,
    // filters and saves through the engine with the dialog's parameter set.
    void SetPictureIO(CBCT_BatchPictureIO* io) { m_pIO = io; }

    // The drop target registered on the dialog window.
    CBCT_DropTarget& DropTarget() { return m_dropTarget; }

    // Creates the window from its template.
    BOOL Create(CWnd* parent = nullptr) { return CDialog::Create(IDD, parent); }

    int CheckBasePicture();
    int SearchDir(CString folder);
    static bool FileFormatCheck(CString name);
    CString GetFisrtFileName();
    void SetBrowseFile(CStringArray&) { }
    static CString GetFormatStyle(int entry);
    // The batch run over the built sources.
    void OriginalFileNameConvert();
    // Naming of the source at file index (from 0) with the dialog's rule.
    CString GetConvertFileName_Ex(int kind, int fileIndex, int item);
    CString GetConvertFileName(CString separator, int fileIndex, int item);
    static CString CheckDataString(CString text);
    CString ConvertDateString(int withTime, CString token, int fileIndex, int unused);
    // The engine's side of one source (see CBCT_BatchEngineIO.h).
    int ReadFileParameter(CString path);
    OvkEImageServerTccb* ReadFileImage(int fileIndex);
    OvkEImageServerTccb* ParameterLinkFilter(OvkEImageServerTccb* image);
    void ExceptBatFilterMode();
    // The browse window's selection and the collections' selections
    // listed, in listed-pictures mode (called right after creation).
    void SetThumbnailName();

    static DROPEFFECT CALLBACK DragOverCallBack(COleDataObject* data, DWORD keyState, CPoint point, CWnd* owner);
    static BOOL CALLBACK DragDropCallBack(COleDataObject* data, DROPEFFECT effect, DWORD keyState, CPoint point,
                                          CWnd* owner);

    // State of the run.
    int m_nBaseMode = 0;
    int m_nProcessMode = 0;
    int m_nSaveNameMode = 0;
    CString m_strComment;
    NameConvertionRule m_rule;
    CStringArray m_Sources;
    CStringArray m_Outputs;
    CStringArray m_BrowseFiles;
    CBCT_EditData m_EditData;                 // the run's parameter set
    CBCT_ProgressDlg* m_pProgress = nullptr;  // while a run shows it; frees itself
    int m_nEditMode = 1;
    CWnd* m_pOwner = nullptr;  // not owned

    enum { IDD = 289 };

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    // Seams: whether a folder takes files, and the folder chooser.
    virtual BOOL IsWritableFolder(const CString& folder);
    virtual BOOL ChooseFolder(int mode, CString& folder);
    // The selected files (folders left out) of the browse window's grid and
    // of collection A's and B's grids.
    virtual void GetBrowseSelections(CStringArray* browse, CStringArray* collectionA, CStringArray* collectionB);

    afx_msg void OnBtnSaveFolderSelect();
    afx_msg void OnBtnSelectFolder();
    afx_msg void OnRdBaseFolder();
    afx_msg void OnRdProcessMode();
    afx_msg void OnRdSaveMode();
    afx_msg void OnBtnNameConvention();
    afx_msg void OnChkComment();
    afx_msg void OnBtnPictureAdd();
    afx_msg void OnBtnPictureDelete();
    afx_msg void OnBtnProcessingRef();
    afx_msg void OnBtnHelp();
    afx_msg void OnSelchangeCmbEditBatSaveFileFormat();
    afx_msg void OnCloseupCmbEditBatSaveFileFormat() { }
    afx_msg void OnClose();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);

private:
    void ReadControls();
    void Message(UINT text);
    BOOL m_fnDropHitTest(CPoint point);
    void m_fnDropAddList(int count, HDROP drop);
    void SearchDirOnce(const CString& folder, std::set<std::string>& seen);
    void EndWith(WPARAM code);
    void PumpProgress();
    CBCT_NameSource SourceRecord(int fileIndex);

    CListBox m_list;
    CComboBox m_format;
    CComboBox m_compression;
    CBCT_DropTarget m_dropTarget;
    CBCT_BatchPictureIO* m_pIO = nullptr;  // not owned
    BOOL m_bEnded = FALSE;                 // WM_USER+107 already sent for this end
};

#endif
