#ifndef CORVANE_CDLGAPPSEARCH_H
#define CORVANE_CDLGAPPSEARCH_H
// The search dialog (template 171): finds pictures under a folder, or on
// every drive, by file name, shooting-date range, Exif comment and colour
// class, and shows them in a thumbnail grid of the browse window as a
// search-result folder. The search runs on the interface thread while the
// wait message (CDlgBCTMessage) is up; only that dialog's messages are
// dispatched meanwhile, and its Cancel ends the search. The date filter
// reads the head of each picture and parses its shooting date on date
// workers (CBCT_SearchDates), to which the walk hands each picture as it is
// found; asked for none, on the search's thread. The results keep the
// walk's order.
//
// Colour classes come from the class files of the application's class
// folders: 2, 4 and 8 for the three classes, 128 for files in no class file.
#include "CBCT_Button.h"
#include "CBCT_SmallCtrls.h"

#include "afx.h"
#include "afxtempl.h"

#include <memory>
#include <vector>

class CBCT_ApplicationApp;
class CBCT_SearchDates;
class CDlgBCTMessage;

class CDlgAppSearch : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit CDlgAppSearch(CWnd* parent = nullptr);
    ~CDlgAppSearch() override;

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    // The search (the start button).
    void OnOK() override;

    // Whether at least one criteria box is checked.
    BOOL IsSearchEnabled();
    // The plain search and the class search of a start folder, into the
    // result lists.
    void SearchFolder(CString folder, CStringArray* paths, CArray<int, int>* classes);
    void SearchClass(CString folder, CStringArray* paths, CArray<int, int>* classes);
    // Walks a folder and its sub-folders, adding the supported pictures
    // whose names pass the name test. With the date criterion and date
    // workers each picture found has its head read and goes to the workers
    // at once (FilterDate takes the answers).
    void FindFiles(CString folder, CStringArray* paths);
    // Keep only the results shot inside the date range / whose comment holds
    // the comment text; a removed result takes its class number with it.
    // With date workers the dates are parsed on them (the walk's answers
    // when it queued the path), the results kept in their order, as one
    // thread keeps them.
    void FilterDate(CStringArray* paths, CArray<int, int>* classes);
    void FilterComment(CStringArray* paths, CArray<int, int>* classes);
    // Dispatches the wait dialog's queued messages (at most once in 10 ms;
    // the step hook and the cancel check at every call) and answers whether
    // the search was cancelled.
    int PumpMessages();

    // The name test with the name edit's pattern.
    BOOL IsMatchName(const CString& name) const;
    static BOOL IsMatchName(const CString& pattern, const CString& name);
    // Whether a class folder lies at or under the start folder (whole
    // folder names, letter case ignored).
    static BOOL IsUnderFolder(const CString& classFolder, const CString& start);

    // The results of the last search that found something (paths and
    // their class numbers, in step).
    const CStringArray& GetResultPaths() const { return m_arrLastPaths; }
    const CArray<int, int>& GetResultClasses() const { return m_arrLastClasses; }
    CDlgBCTMessage* GetWaitDialog() const { return m_pMessageDlg; }
    int IsCancelled() const { return m_bCancelled; }

    // Test seam: called at every cancel check while a search runs.
    typedef void (*StepHook)(CDlgAppSearch* dialog);
    static void SetStepHookForTest(StepHook hook);
    // Workers that read and parse the dates: 0 and 1 none, the search's own
    // thread reads and parses them; more that many workers (the default two).
    // Under Wine each picture's open, first read and close wait for the wine
    // server in turn; two workers overlap those waits with each other and
    // with the walk's own, where a core is free for them: the 2,000-picture
    // benchmark on two workers took 0.67 of one thread's time at load 5-6
    // (0.31 s) and 0.37 s against 0.50 s at load 7-8; on a busy machine,
    // where no core is free, 0.89-1.18 of one thread (load 15-20; medians
    // of 5, alternately).
    int m_nDateThreads = 2;
    // The time the searches of this object spent in each stage on the
    // search's thread, in seconds, added up while a caller has set
    // m_pStageTimes (the benchmark); the clock is not read otherwise. The
    // date workers' parses are not in it; the search's waits for their
    // answers are.
    struct StageTimes {
        double walk = 0;     // listing the folders, and the wait dialog's messages
        double names = 0;    // the format and name tests of each entry
        double paths = 0;    // each found picture's path built and added to the results
        double open = 0;     // opening each picture for its date
        double read = 0;     // reading its head, and closing it
        double dates = 0;    // the date from the head (or handing it to a worker, waiting for the answer)
        double results = 0;  // dropping the results out of the range
    };
    StageTimes* m_pStageTimes = nullptr;  // not owned

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void ArrangeControls();
    void EnableStart();
    // The selected class folders' entries that pass the name test.
    struct ClassEntry {
        CString path;
        int classNo;
    };
    void ReadClassEntries(const CString& start, std::vector<ClassEntry>* entries);
    void WalkFolder(const CString& folder, CStringArray* paths);
    // The first and the last second of the date range, as SecondsKey orders them.
    void GetDateKeys(__int64* from, __int64* to) const;
    SYSTEMTIME GetPickerDate(int id);
    void SetToRange();

    afx_msg void OnChkName();
    afx_msg void OnChkDate();
    afx_msg void OnChkComment();
    afx_msg void OnChkClass();
    afx_msg void OnBtnReference();
    afx_msg void OnBtnHelp();
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg void OnDateTimeChangeFrom(NMHDR* header, LRESULT* result);

    CBCT_NormalButton m_btnHelp;
    CStatic m_stDateIcon;
    CWnd m_dtpTo;
    CWnd m_dtpFrom;
    CBCT_ClassButton m_chkNone;
    CBCT_ClassButton m_chkClass2;
    CBCT_ClassButton m_chkClass1;
    CBCT_ClassButton m_chkClass3;
    CBCT_NormalButton m_grpCriteria;
    CBCT_NormalButton m_btnStart;
    CBCT_NormalButton m_btnCancel;
    CBCT_Static m_grpFolder;
    CBCT_Edit m_edFolder;
    CBCT_Edit m_edName;
    CBCT_Edit m_edComment;
    CBCT_NormalButton m_chkByName;
    CBCT_NormalButton m_chkByDate;
    CBCT_NormalButton m_chkByComment;
    CBCT_NormalButton m_chkByClass;
    CBCT_NormalButton m_btnReference;
    CBCT_ApplicationApp* m_pApp;              // not owned
    CDlgBCTMessage* m_pMessageDlg = nullptr;  // deletes itself with its window
    int m_bCancelled = 0;
    ULONGLONG m_nLastPump = 0;  // GetTickCount64 of the wait dialog's last look at its queue; 0 none yet

    // The criteria of the running search, read from the controls at its start.
    CString m_strPattern;
    BOOL m_bByName = FALSE;
    BOOL m_bByDate = FALSE;
    BOOL m_bByComment = FALSE;
    CString m_strComment;
    SYSTEMTIME m_dateFrom = {};
    SYSTEMTIME m_dateTo = {};
    CStringArray m_arrLastPaths;
    CArray<int, int> m_arrLastClasses;
    HICON m_hDateIcon = nullptr;  // shared resource icon
    // The date workers started by the walk, and the range they test.
    std::unique_ptr<CBCT_SearchDates> m_pDates;
    __int64 m_nDatesFrom = 0, m_nDatesTo = 0;
};

#endif
