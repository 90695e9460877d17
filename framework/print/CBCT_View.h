#ifndef CORVANE_CBCT_VIEW_H
#define CORVANE_CBCT_VIEW_H
// The browse form view's print job: the print dialog hands the view the
// pictures and the rectangles of one page (SetPrintPath), and the view
// prints every page to the default printer under a progress report that
// can cancel it. The same class is the browse frame's form view (dialog
// 753): the pane tree above a bar of small controls (CBCT_ViewBrowse.cpp).
#include "CBCT_FileData.h"
#include "CBCT_PrintLayoutData.h"
#include "CBCT_PrintText.h"
#include "CBrowsePanes.h"
#include "CBCT_Button.h"
#include "CBCT_ComboBox.h"
#include "CommandRes.h"  // ID_FILE_PRINT, which the print dialog sends the view

#include "afx.h"

#include <functional>
#include <memory>
#include <vector>

// What the job reports to (its progress dialog) and asks whether to stop.
class CBCT_PrintProgress {
public:
    virtual ~CBCT_PrintProgress() = default;
    virtual void SetPage(int page) { (void)page; }
    virtual void SetItem(int item) { (void)item; }
    // Dispatches the dialog's pending messages; true once Cancel was pressed.
    virtual bool Cancelled() { return false; }
    virtual void Finish(int pages, int items)
    {
        (void)pages;
        (void)items;
    }
};

// The size a picture of w x h is reduced to for a cell of cw x ch: divided
// by the smaller of the two ratios when the cell is narrower and lower than
// the picture, else unchanged.
CSize PrintReducedSize(int w, int h, int cw, int ch);

// Where the last job's time went, in seconds (the benchmark prints it).
struct CBCT_PrintJobTimes {
    double reading = 0;   // the workers' reads and reductions, summed over the workers
    double waiting = 0;   // the job's thread waiting for a picture still being read
    double progress = 0;  // the job's thread giving the progress each cell (its repaints), beside the drawing
    double drawing = 0;   // the pages' drawing threads: pictures and texts (a printer driver encodes them here)
    double pictures = 0;  // of the drawing: the fitted pictures' StretchDIBits (photos cut to the cell apart)
    double spooling = 0;  // StartDoc, StartPage, EndPage, EndDoc (AbortDoc): the driver's pages and the spooler
    double total = 0;     // the whole document
    // The job's timeline, in seconds from its start (a page drawn on its
    // own: from the page's start); 0 for what did not happen.
    double documentAt = 0;   // StartDoc answered
    double pageAt = 0;       // the first StartPage answered
    double dialogAt = 0;     // the progress dialog made and shown
    double firstReadAt = 0;  // the first picture read (on a worker)
    double firstDrawAt = 0;  // the drawing thread starting its first drawing
    double lastDrawAt = 0;   // the drawing thread ending its last drawing
    double drawIdle = 0;     // the drawing thread waiting for a drawing between its first and its last
    double longestIdle = 0;  // the longest of those waits
    double contextAt = 0;    // the printer context made (a job of OnFilePrint, which counts from its call)
    double readersAt = 0;    // the reading started (its thread, which makes the workers, made)
    double firstRowAt = 0;   // the first row of cells all taken by the job's thread (an index or contact sheet)
    double pageDrawnAt = 0;  // the last page's drawing thread ended
    double endPageAt = 0;    // the last EndPage answered
    double endDocAt = 0;     // EndDoc answered (the spooler has sent the document to the port)
    // The drawing thread's drawings in their order (a row of cells or a
    // part of one in a band, or a cell): when the job's thread queued it,
    // when the drawing thread began and ended it, and its cells.
    struct Drawing {
        double queuedAt = 0, startAt = 0, endAt = 0;
        int cells = 0;
    };
    std::vector<Drawing> drawings;
};

class CBCT_View : public CFormView {
public:
    explicit CBCT_View(CBCT_PrintLayoutData* record) : CFormView(kTemplateId), m_pRecord(record) { }
    ~CBCT_View() override;

    // Replaces the job: paths, picture cells, the printable area, copies
    // of the file records (CBCT_FileData*; the list may be null), the
    // contact line height and the text cells (may be null).
    void SetPrintPath(CStringArray* paths, CArray<CRect>* pictureCells, CRect printableArea, CPtrArray* records,
                      int contactLineHeight, CArray<CRect>* textCells);
    // The job on the default printer; nothing without cells, paths or
    // printer. Without m_pProgress the job shows the progress dialog
    // (template 860) owned by the record's print dialog.
    void OnFilePrint();
    // The job on a printer context the caller made; answers the pages sent
    // (0 when aborted or nothing to print).
    int PrintDocument(CDC* printer);

    // One page of the kind on the printer with the origin; 1 when complete,
    // 0 when cancelled while drawing.
    int PrintPhoto(CDC* printer, int page, CPoint origin);
    int PrintIndex(CDC* printer, int page, CPoint origin);
    int PrintContact(CDC* printer, int page, CPoint origin);
    // Header and footer items; 1 when the kind has any, else 0.
    int PrintHeader(CDC* printer, int page, int pages, CPoint origin);

    // Reads a picture at full size; false when it cannot be read. The job
    // reduces it to its cell itself. Empty (the default): the job reads
    // each file reduced to its cell as it decodes (ReadPrintPictureForCell).
    std::function<bool(const CString& path, CBCT_PrintPicture* out)> m_fnReadPicture;
    CBCT_PrintProgress* m_pProgress = nullptr;  // not owned
    // The job's own read of one picture for its cell (ReadPrintPictureForCell's
    // arguments), called on the read workers; empty (the default):
    // ReadPrintPictureForCell. Must be safe on several threads at once.
    std::function<bool(const CString& path, CSize cell, int turnMode, CBCT_PrintPicture* out)> m_fnReadForCell;
    // With the job's own reading: 1 reads on the interface thread alone,
    // 0 one worker per core (the page's pictures read ahead), n n workers.
    int m_nReadThreads = 0;

    CStringArray m_aPrintPaths;
    CArray<CRect> m_aPrintCells;
    CArray<CRect> m_aPrintTextCells;
    CRect m_rcPrintArea;
    int m_nContactLineHeight = 0;
    // The view's copies of the pictures' file records; entry k belongs to
    // path k. Their texts (file name, date, information lines) are printed.
    std::vector<std::unique_ptr<CBCT_FileData>> m_aPrintFileData;
    // Pages actually started and ended by the last job, and reads made.
    int m_nPagesPrinted = 0;
    int m_nPicturesRead = 0;
    // The stages of the last job (PrintDocument), or of the pages drawn on
    // their own since the last job.
    CBCT_PrintJobTimes m_jobTimes;

    // ---- the browse form view
    static const UINT kTemplateId = 753;
    enum { kThumbDataCount = 50000, kThumbDataSize = 50001 };
    // The browse frame's view: prints with the application's print record.
    CBCT_View();
    // A child of the frame with the id; the set-up runs at once.
    BOOL CreateView(CWnd* frame, UINT id);
    // Shows, hides and places the bar's controls for a status, then
    // InitPosition.
    void ChangeStatus(int status);
    // Places the pane tree above the bar (the whole client in states 8, 0x10).
    void InitPosition();
    // The largest height among the bar's controls and palettes.
    int GetMaxBottomCtrl();
    CBCT_ViewWnd* GetViewWnd() { return m_wndView.GetSafeHwnd() != nullptr ? &m_wndView : nullptr; }
    void CreateViewWnd();
    void InitString();
    void DisplayThumbData();
    // The thumbnail-data line of a choice (file count or total size).
    CString CalcThumbData(int kind);
    // Refreshes the shown folder, the property data and the folder tree.
    void UpdateThumbnail();
    void SetPictNum(int current, int total);
    void SetPositionLock(int lock) { m_nPositionLock = lock; }
    int GetPositionLock() const { return m_nPositionLock; }
    void SetAppPringDlg(CWnd* dialog) { m_pPrintDlg = dialog; }
    // The print record the job prints with (not owned).
    CBCT_PrintLayoutData* GetRecord() const { return m_pRecord; }
    int GetThumbDataKind() const { return m_nThumbDataKind; }
    // Total bytes of the files (64-bit, from the directory; no file opened).
    static ULONGLONG SumFileSizes(const CStringArray& paths);

    CBCT_Static m_stCounter;              // 1298
    CBCT_NormalComboBox m_cmbData;        // 1234
    CBCT_MouseOverButton m_chkShortcut;   // 2192
    CBCT_MouseOverButton m_btnUpdate;     // 1853
    CBCT_MouseOverButton m_btnNext;       // 1289
    CBCT_MouseOverButton m_btnNewFolder;  // 1175
    CBCT_MouseOverButton m_btnBefore;     // 2193
    CDlgViewZoom m_dlgZoom;
    CDlgVLBMode m_dlgVLBMode;
    CDlgAppColAdd m_dlgColAdd;
    CDlgAppColor m_dlgColor;

protected:
    DECLARE_MESSAGE_MAP()
    void DoDataExchange(CDataExchange* dx) override;
    void OnInitialUpdate() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg LRESULT OnPopupThumbData(WPARAM, LPARAM);
    afx_msg void OnDropdownCmbData();
    afx_msg void OnBtnUpdate();
    afx_msg void OnChkshortcut();
    afx_msg void OnBtnBef();
    afx_msg void OnBtnNext();
    afx_msg void OnBtnNewfolder();
    afx_msg void OnBrowsePrint();

    CBCT_ApplicationApp* m_pBrowseApp = nullptr;  // not owned
    CBCT_ViewWnd m_wndView;
    CWnd* m_pPrintDlg = nullptr;  // not owned
    int m_nPositionLock = 0;
    HMENU m_hThumbDataMenu = nullptr;  // owned
    int m_nThumbDataKind = kThumbDataCount;
    HICON m_hIcons[8] = {};  // shared by the panels, not owned

private:
    // ---- PrintDocument's steps, in their order. The job (JobRun) holds
    // what one step hands the next.
    struct JobRun;
    // The counters and times emptied; the job's clock started.
    void StartJobClock(JobRun& job);
    // Cells, pictures, copies and pages; false with nothing to print.
    bool SizeJob(JobRun& job);
    // The read-ahead over every picture of the job, unless the pictures
    // are read on the job's thread.
    void StartJobReading(JobRun& job);
    // Colour management and StartDoc; false (colour management off again)
    // when the document cannot start.
    bool StartDocument(JobRun& job);
    // The progress the job reports to: the caller's, or its own dialog.
    void StartJobProgress(JobRun& job);
    // Every page with its header and footer; false when a page was
    // cancelled while drawing (the document aborted).
    bool PrintPages(JobRun& job);
    // EndDoc after complete pages, else AbortDoc (nothing counts printed).
    void EndDocument(JobRun& job, bool complete);
    // The job's reading, progress and cells let go; its times closed.
    void EndJob(JobRun& job);
    // A driver or spooler call, its time added to the job's spooling.
    int Spool(const std::function<int()>& call);

    // ---- PrintPage's steps. The page (PageRun) holds its reading, its
    // drawing thread and the row of cells being gathered.
    struct PageRun;
    int PrintPage(CDC* printer, int page, CPoint origin, int kind);
    // Gives the progress the cell; true when the job was cancelled.
    bool CellCancelled(PageRun& run, int cell);
    // Picture g for the cell, read ahead or here (its texts from its
    // record); false when the job was cancelled while it waited.
    bool TakePicture(PageRun& run, int cell, long long g);
    // The cell's picture to the drawing thread, alone or in its row.
    void QueueCell(PageRun& run, int cell);
    // The row gathered so far to the drawing thread: one band when its
    // pictures can be composed, then each cell's texts.
    void QueueRow(PageRun& run);
    // Picture and texts of cell `index` of a page (the texts alone when
    // its picture was drawn in its row's band); run on the page's drawing
    // thread, which alone uses the printer context meanwhile.
    void DrawCell(CDC* printer, CPoint origin, int kind, int index, const CBCT_PrintPicture& picture,
                  bool pictureDrawn);
    bool LoadForCell(int picture, CRect cell, CBCT_PrintPicture* out);
    // Shows the job's progress dialog when it is still to be shown (once).
    void ShowProgress();
    void SetTextsFromRecord(int picture, CBCT_PrintPicture* out) const;

    CBCT_PrintLayoutData* m_pRecord;               // not owned (the application's)
    CBCT_PrintProgress* m_pJobProgress = nullptr;  // the running job's; not owned
    // While PrintDocument runs with the job's own reading: the read-ahead
    // over every picture of the job. Not owned (PrintDocument's).
    struct JobReading;
    JobReading* m_pJobReading = nullptr;
    // The running job's progress dialog still to be shown: PrintPage calls it
    // once the first cells are queued for drawing. Empty otherwise.
    std::function<void()> m_fnShowProgress;
    double m_jobStart = 0;   // the start of the job (or the page drawn on its own) the timeline counts from
    double m_callStart = 0;  // OnFilePrint's call, which the job it prints counts from; 0 otherwise
};

#endif
